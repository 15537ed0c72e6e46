// The popup menu of lines and polylines, which the cover-page editor shows and owner-draws: the
// command 32785 with string 61500 from the resource chain, a separator, and "&Line Type" with
// six owner-drawn items whose item data tell the editor which line to draw.
#include <memory>

#include "faxutil/cover_objects.h"
#include "mfc/menu.h"
#include "mfc/string.h"

namespace {

constexpr UINT kCommandItem = 32785;
constexpr UINT kCommandText = 61500;
constexpr struct {
  UINT command;
  ULONG_PTR data;
} kLineTypes[] = {{32796, 0}, {32792, 1}, {32838, 2}, {32793, 3}, {32794, 5}, {32795, 7}};

// The menu, owned by the caller; NULL with nothing left allocated when it cannot be made.
CMenu* build_context_menu() {
  auto menu = std::make_unique<CMenu>();
  if (!menu->CreatePopupMenu()) return nullptr;
  CString text;
  text.LoadString(kCommandText);  // a missing string leaves the item without text
  menu->AppendMenu(MF_STRING, kCommandItem, text);
  menu->AppendMenu(MF_SEPARATOR);

  CMenu types;
  if (!types.CreatePopupMenu()) return nullptr;
  for (const auto& item : kLineTypes) {
    if (!types.AppendMenu(MF_OWNERDRAW, item.command, reinterpret_cast<LPCTSTR>(item.data))) return nullptr;
  }
  if (!menu->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(types.m_hMenu), "&Line Type")) return nullptr;
  types.Detach();  // the menu owns the popup now
  return menu.release();
}

void destroy_context_menu(CMenu*& menu) {
  if (!menu) return;
  HMENU types = ::GetSubMenu(menu->m_hMenu, 2);
  if (types && ::RemoveMenu(menu->m_hMenu, 2, MF_BYPOSITION)) ::DestroyMenu(types);
  delete menu;  // destroys the menu it holds
  menu = nullptr;
}

}  // namespace

CMenu* CLineInfo::CreateContextMenu() {
  m_pContextMenu = build_context_menu();
  return m_pContextMenu;
}

void CLineInfo::DeleteContextMenu() { destroy_context_menu(m_pContextMenu); }

CMenu* CPolyInfo::CreateContextMenu() {
  m_pContextMenu = build_context_menu();
  return m_pContextMenu;
}

void CPolyInfo::DeleteContextMenu() { destroy_context_menu(m_pContextMenu); }
