// Tidying a context menu in place, and copying a menu without its states.
#include "qvhelp/qvhelp.h"
#include "user/menus.h"

namespace {

// GetMenuItemID returns this value for an item that opens a submenu.
constexpr UINT kPopupId = static_cast<UINT>(-1);

bool is_separator(HMENU menu, int position) {
  return GetMenuItemID(menu, position) == 0 && !GetSubMenu(menu, position);
}

}  // namespace

// Grayed commands must go first, since removing them can leave separators at the top, side by side
// or at the end, which the later steps clear. The first loop runs backwards so that a deletion
// does not shift the positions still to be visited.
void WINAPI qvhelpCleanUpContextMenu(HMENU hMenu) {
  // Grayed commands go; disabled ones stay.
  for (int position = GetMenuItemCount(hMenu) - 1; position >= 0; --position) {
    const UINT id = GetMenuItemID(hMenu, position);
    if (id != 0 && id != kPopupId && (GetMenuState(hMenu, position, MF_BYPOSITION) & MF_GRAYED))
      DeleteMenu(hMenu, position, MF_BYPOSITION);
  }
  while (GetMenuItemCount(hMenu) > 0 && GetMenuItemID(hMenu, 0) == 0) DeleteMenu(hMenu, 0, MF_BYPOSITION);
  // Each run of separators shrinks to one.
  for (int position = 0; position < GetMenuItemCount(hMenu); ++position) {
    if (!is_separator(hMenu, position)) continue;
    // The next separator slides into the deleted one's position, so position stays put until one
    // is left.
    while (position + 1 < GetMenuItemCount(hMenu) && is_separator(hMenu, position + 1))
      DeleteMenu(hMenu, position, MF_BYPOSITION);
  }
  // Runs are already single here, so one deletion is enough at the end.
  const int count = GetMenuItemCount(hMenu);
  if (count > 0 && GetMenuItemID(hMenu, count - 1) == 0) DeleteMenu(hMenu, count - 1, MF_BYPOSITION);
}

// The caller owns the returned menu. NULL means that some item, at any depth, could not be copied.
HMENU WINAPI qvhelpCopyMenu(HMENU hMenu, BOOL bPopup) {
  HMENU copy = bPopup ? CreatePopupMenu() : CreateMenu();
  if (!copy) return nullptr;
  const int count = GetMenuItemCount(hMenu);
  for (int position = 0; position < count; ++position) {
    char text[256] = "";
    GetMenuStringA(hMenu, position, text, sizeof text, MF_BYPOSITION);
    const UINT id = GetMenuItemID(hMenu, position);
    HMENU sub = id == kPopupId ? GetSubMenu(hMenu, position) : nullptr;
    BOOL appended;
    if (id == 0) {
      appended = AppendMenuA(copy, MF_SEPARATOR, 0, nullptr);
    } else if (sub) {
      HMENU sub_copy = qvhelpCopyMenu(sub, TRUE);
      appended = sub_copy && AppendMenuA(copy, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub_copy), text);
      // An appended submenu belongs to its parent and is destroyed with it; one that was not
      // appended must be destroyed separately.
      if (sub_copy && !appended) DestroyMenu(sub_copy);
    } else {
      appended = AppendMenuA(copy, MF_STRING, id, text);
    }
    if (!appended) {
      DestroyMenu(copy);
      return nullptr;
    }
  }
  return copy;
}
