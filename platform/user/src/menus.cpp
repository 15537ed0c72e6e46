// Menus as data, menu templates, window menus, and popup menus tracked through automation.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "resources/lookup.h"
#include "resources/menu_template.h"
#include "resources/resources.h"
#include "text/codepage.h"
#include "user/automation.h"
#include "user/menus.h"
#include "dialog_manager.h"

using namespace qv::user::detail;

namespace {

// One menu entry. A submenu is held by handle and looked up in the table when needed, so it may
// stop resolving if that menu is destroyed separately.
struct Item {
  UINT flags = 0;  // MF_ type and state bits (MF_POPUP for submenus)
  // Zero for separators made by make_item. For popups made there it is the submenu handle cut to a
  // UINT.
  UINT id = 0;
  HMENU submenu = nullptr;
  std::string text;
  // Application data, or the raw lpNewItem value when the item is a bitmap, owner-drawn or a
  // separator.
  ULONG_PTR data = 0;
  HBITMAP checked = nullptr, unchecked = nullptr, bitmap = nullptr;
};

// The order of items is the menu order, and an index into it is the position used with
// MF_BYPOSITION.
struct Menu {
  bool popup = false;
  std::vector<Item> items;
};

// Bits that describe an item's state and type (the rest of uFlags are operation bits).
constexpr UINT kItemBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_BITMAP | MF_OWNERDRAW | MF_POPUP |
                           MF_MENUBARBREAK | MF_MENUBREAK | MF_SEPARATOR | MF_DEFAULT | MF_HELP | MF_HILITE |
                           MFT_RADIOCHECK | MFT_RIGHTORDER;

// Maps handles to menus. Handles are numbers counted up from next and are not handed out again, so
// a stale handle fails its lookup instead of reaching a newer menu. find does no locking: the
// caller must hold mutex for as long as it uses the returned pointer, since destroying a menu
// frees it.
class MenuTable {
 public:
  // Recursive because a holder may call functions that lock it again, as GetSystemMenu does with
  // CreatePopupMenu and AppendMenuA.
  std::recursive_mutex mutex;
  std::map<HMENU, std::shared_ptr<Menu>> menus;
  // Filled on demand by GetSystemMenu. An entry can outlive its menu, so the handle is checked
  // there before use.
  std::map<HWND, HMENU> system_menus;
  std::uintptr_t next = 0x40000;

  HMENU create(bool popup) {
    std::lock_guard lock(mutex);
    HMENU h = reinterpret_cast<HMENU>(next);
    next += 4;
    auto m = std::make_shared<Menu>();
    m->popup = popup;
    menus.emplace(h, m);
    return h;
  }
  Menu* find(HMENU h) {
    auto it = menus.find(h);
    return it == menus.end() ? nullptr : it->second.get();
  }
};

MenuTable& table() {
  static MenuTable t;
  return t;
}

// Lookup for the exported functions. The null result can go straight into locate, which passes it
// on with the error code already set. The caller holds the table lock.
Menu* menu_or_error(HMENU h) {
  Menu* m = table().find(h);
  if (!m) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return m;
}

// The menu and index of an item given by command (searched depth first) or position.
std::pair<Menu*, std::size_t> locate(Menu* m, UINT where, UINT flags) {
  if (!m) return {nullptr, 0};
  if (flags & MF_BYPOSITION) {
    // Positions refer to this menu only; submenus are not entered.
    if (where < m->items.size()) return {m, where};
    return {nullptr, 0};
  }
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    if (it.submenu) {
      // The contents of a submenu are tried before the popup item's own id and before later
      // siblings. If the first entry is a popup containing id 7 and the second entry is itself id
      // 7, the nested one is found. Callers must therefore use the returned menu, not the one they
      // passed in.
      if (auto found = locate(table().find(it.submenu), where, flags); found.first) return found;
      if (it.id == where) return {m, i};
    } else if (it.id == where && !(it.flags & MF_SEPARATOR)) {
      return {m, i};
    }
  }
  return {nullptr, 0};
}

// Removes a menu and all menus below it; an unknown handle is ignored. The caller holds the table
// lock.
void destroy_tree(HMENU h) {
  auto& t = table();
  auto it = t.menus.find(h);
  if (it == t.menus.end()) return;
  // This copy keeps the items alive for the loop below after the table entry is gone. Erasing
  // first also ends the recursion if a submenu leads back to this menu, because the second lookup
  // finds nothing.
  auto m = it->second;
  t.menus.erase(it);
  for (auto& item : m->items)
    if (item.submenu) destroy_tree(item.submenu);
}

// Turns the InsertMenuA style arguments into an Item. The flags decide what id and text mean: for
// a popup, id is the submenu handle, and for a bitmap, owner-drawn item or separator, text is an
// opaque value.
Item make_item(UINT flags, UINT_PTR id, LPCSTR text) {
  Item item;
  // Drops operation bits such as MF_BYPOSITION, which say where to put the item and must not be
  // stored as its state.
  item.flags = flags & kItemBits;
  if (flags & MF_POPUP) {
    item.submenu = reinterpret_cast<HMENU>(id);
    item.id = static_cast<UINT>(id);
  } else if (flags & MF_SEPARATOR) {
    item.id = 0;
  } else {
    item.id = static_cast<UINT>(id);
  }
  if ((flags & (MF_BITMAP | MF_OWNERDRAW)) || (flags & MF_SEPARATOR)) {
    // The pointer is kept as a number and not read, as it need not point to a string here.
    item.data = reinterpret_cast<ULONG_PTR>(text);
  } else if (text) {
    item.text = text;
  }
  return item;
}

bool is_menu_locked(HMENU h) { return table().find(h) != nullptr; }

// The byte length of a standard menu template of at most limit bytes, walked as its items say; 0
// when it is not a version 0 template, nests too deeply or does not fit.
std::size_t template_length(const std::uint8_t* p, std::size_t limit) {
  TemplateWords word(p, limit);
  if (word(0) != 0 || !word.fits()) return 0;
  // The first item follows the 4-byte header plus the offset given in the header's second word. An
  // offset of 0 starts the walk at byte 4.
  std::size_t pos = 4 + word(2);
  // Walks one menu level and recurses for popups. All levels advance the same pos, so it stands
  // behind the nested items when a call returns. Running out of bytes or nesting beyond
  // kMaxMenuDepth gives false, which makes the whole length 0.
  std::function<bool(int)> level = [&](int depth) -> bool {
    if (depth > qv::resources::kMaxMenuDepth) return false;
    for (;;) {
      const WORD flags = word(pos);
      pos += 2;
      // Only ordinary items carry an id word. An item with the text "A" takes 8 bytes (flags, id,
      // letter, terminator), so one starting at 4 ends at 12; a popup with the same text takes 6.
      if (!(flags & MF_POPUP)) pos += 2;
      while (word.fits() && word(pos) != 0) pos += 2;
      pos += 2;
      // Tested for each item before its flags are acted on, so a cut-off template ends the walk
      // instead of being followed further.
      if (!word.fits() || pos > limit) return false;
      // The children of a popup come directly after its text, before its next sibling.
      if ((flags & MF_POPUP) && !level(depth + 1)) return false;
      // Checked after the children, because a popup marked MF_END is the last item of its own
      // level but still has its submenu behind it.
      if (flags & MF_END) return true;
    }
  };
  return level(1) && word.fits() ? pos : 0;
}

// Creates the menu and fills it through AppendMenuA, converting each text from UTF-16 to ANSI.
HMENU build(const std::vector<qv::resources::MenuItem>& items, bool popup) {
  HMENU h = table().create(popup);
  for (const auto& item : items) {
    const std::string text = qv::text::utf16_to_ansi(item.text);
    if (item.popup) {
      // The submenu is built first because InsertMenuA accepts a popup only if its handle already
      // exists.
      HMENU sub = build(item.items, true);
      AppendMenuA(h, MF_POPUP | item.flags, reinterpret_cast<UINT_PTR>(sub), text.c_str());
    } else if (item.is_separator()) {
      AppendMenuA(h, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(h, MF_STRING | item.flags, item.id, text.c_str());
    }
  }
  return h;
}

// Common end of LoadMenuA and LoadMenuIndirectA. Bytes that do not parse are reported, unless
// there are none, and give null with ERROR_INVALID_DATA; no menu has been created by then.
HMENU load_template(std::span<const std::uint8_t> bytes) {
  auto parsed = qv::resources::parse_menu_template(bytes);
  if (!parsed) {
    if (!bytes.empty()) report_template(bytes.data(), "menu template");
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return build(parsed->items, false);
}

}  // namespace

namespace qv::user::detail {

void destroy_menu_of_window(HMENU menu) { DestroyMenu(menu); }

}  // namespace qv::user::detail

HMENU WINAPI CreateMenu() { return table().create(false); }
HMENU WINAPI CreatePopupMenu() { return table().create(true); }

// Destroys the submenus too, so a submenu that should survive has to be detached with RemoveMenu
// first.
BOOL WINAPI DestroyMenu(HMENU hMenu) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  if (!menu_or_error(hMenu)) return FALSE;
  destroy_tree(hMenu);
  return TRUE;
}

BOOL WINAPI IsMenu(HMENU hMenu) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  return is_menu_locked(hMenu);
}

// Puts the new item in front of the one named by uPosition, or at the end if uPosition is -1.
BOOL WINAPI InsertMenuA(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  Menu* m = menu_or_error(hMenu);
  if (!m) return FALSE;
  // Checked before anything changes, so a bad submenu handle leaves the menu as it was.
  if ((uFlags & MF_POPUP) && !t.find(reinterpret_cast<HMENU>(uIDNewItem))) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // A menu made with CreateMenu becomes a popup once it is attached to another.
  if (uFlags & MF_POPUP) t.find(reinterpret_cast<HMENU>(uIDNewItem))->popup = true;
  Item item = make_item(uFlags, uIDNewItem, lpNewItem);
  if ((uFlags & MF_BYPOSITION) || uPosition == static_cast<UINT>(-1)) {
    // Clamping turns positions past the end into an append: position 9 in a menu of three items
    // inserts at 3, and -1, the largest UINT, lands there too.
    const std::size_t at = std::min<std::size_t>(uPosition, m->items.size());
    m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return TRUE;
  }
  auto [owner, index] = locate(m, uPosition, MF_BYCOMMAND);
  if (!owner) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  // The command may have been found in a nested submenu, and the new item then goes into that
  // submenu rather than hMenu itself.
  owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
  return TRUE;
}

BOOL WINAPI AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
  return InsertMenuA(hMenu, static_cast<UINT>(-1), uFlags | MF_BYPOSITION, uIDNewItem, lpNewItem);
}

// Replaces an item in place. uFlags does double duty: its MF_BYPOSITION bit says how to find the
// item, and the rest describes the new one.
BOOL WINAPI ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto [owner, index] = locate(menu_or_error(hMnu), uPosition, uFlags);
  if (!owner) {
    // For a bad menu handle menu_or_error has already set its own error, which must not be
    // overwritten. The same test appears in remove_item.
    if (t.find(hMnu)) SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  Item& item = owner->items[index];
  const HMENU old_sub = item.submenu;
  Item replacement = make_item(uFlags, uIDNewItem, lpNewItem);
  // Only the check mark bitmaps carry over. Text, data, state and the item bitmap come from the
  // replacement.
  replacement.checked = item.checked;
  replacement.unchecked = item.unchecked;
  item = std::move(replacement);
  // The replaced submenu is destroyed with its item unless the new item uses the same handle.
  if (old_sub && old_sub != item.submenu) destroy_tree(old_sub);
  return TRUE;
}

namespace {

// Shared by DeleteMenu and RemoveMenu. With destroy false a submenu stays in the table, and the
// caller can attach it again or must destroy it.
BOOL remove_item(HMENU hMenu, UINT uPosition, UINT uFlags, bool destroy) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto [owner, index] = locate(menu_or_error(hMenu), uPosition, uFlags);
  if (!owner) {
    if (t.find(hMenu)) SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  // Read before the erase, since index refers to a different item or none afterwards.
  const HMENU sub = owner->items[index].submenu;
  owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
  if (destroy && sub) destroy_tree(sub);
  return TRUE;
}

}  // namespace

BOOL WINAPI DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) { return remove_item(hMenu, uPosition, uFlags, true); }
BOOL WINAPI RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) { return remove_item(hMenu, uPosition, uFlags, false); }

int WINAPI GetMenuItemCount(HMENU hMenu) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  Menu* m = menu_or_error(hMenu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  Menu* m = menu_or_error(hMenu);
  if (!m || nPos < 0 || static_cast<std::size_t>(nPos) >= m->items.size()) return static_cast<UINT>(-1);
  const Item& item = m->items[nPos];
  // A popup item has no command, so it answers -1 just like a bad position. A separator made with
  // InsertMenuA answers 0.
  return item.submenu ? static_cast<UINT>(-1) : item.id;
}

UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto [owner, index] = locate(menu_or_error(hMenu), uId, uFlags);
  if (!owner) return static_cast<UINT>(-1);
  const Item& item = owner->items[index];
  UINT state = item.flags & ~static_cast<UINT>(MF_POPUP);
  if (item.submenu) {
    const Menu* sub = t.find(item.submenu);
    // For a submenu the item count goes above the low byte. A plain popup with 3 items gives 0x10
    // | 0x300 = 0x310. A submenu that no longer resolves counts as 0 items.
    state |= MF_POPUP | (static_cast<UINT>(sub ? sub->items.size() : 0) << 8);
  }
  return state;
}

int WINAPI GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto [owner, index] = locate(menu_or_error(hMenu), uIDItem, flags);
  if (!owner) {
    if (lpString && cchMax > 0) lpString[0] = '\0';
    return 0;
  }
  const std::string& text = owner->items[index].text;
  // Without a usable buffer the full length is returned, not counting the terminator, so a caller
  // can size its buffer.
  if (!lpString || cchMax <= 0) return static_cast<int>(text.size());
  // One place is kept for the terminator: "Save" with cchMax 3 is cut to "Sa" and 2 is returned.
  const int n = std::min<int>(static_cast<int>(text.size()), cchMax - 1);
  std::memcpy(lpString, text.data(), n);
  lpString[n] = '\0';
  return n;
}

HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  Menu* m = menu_or_error(hMenu);
  if (!m || nPos < 0 || static_cast<std::size_t>(nPos) >= m->items.size()) return nullptr;
  return m->items[nPos].submenu;
}

// uEnable carries both the lookup mode and the new state. Both state bits are replaced together,
// so MF_ENABLED, which is 0, clears them. The result is the old pair of bits, or -1 if there is no
// such item.
BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto [owner, index] = locate(menu_or_error(hMenu), uIDEnableItem, uEnable);
  if (!owner) return -1;
  Item& item = owner->items[index];
  const UINT old = item.flags & (MF_GRAYED | MF_DISABLED);
  item.flags = (item.flags & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(old);
}

DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto [owner, index] = locate(menu_or_error(hMenu), uIDCheckItem, uCheck);
  // Distinguishes a missing item from an unchecked one, which returns 0.
  if (!owner) return static_cast<DWORD>(-1);
  Item& item = owner->items[index];
  const DWORD old = item.flags & MF_CHECKED;
  item.flags = (item.flags & ~static_cast<UINT>(MF_CHECKED)) | (uCheck & MF_CHECKED);
  return old;
}

BOOL WINAPI CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  Menu* m = menu_or_error(hmenu);
  if (!m) return FALSE;
  auto [owner, first_index] = locate(m, first, flags);
  auto [owner_last, last_index] = locate(m, last, flags);
  // The range must lie within one menu and run forwards, since the loop below walks the indices
  // between its ends.
  if (!owner || owner != owner_last || first_index > last_index) return FALSE;
  bool found = false;
  for (std::size_t i = first_index; i <= last_index; ++i) {
    Item& item = owner->items[i];
    const bool on = (flags & MF_BYPOSITION) ? i == check : item.id == check;
    found |= on;
    // With ids 10 to 12 and check 11, item 11 gets the check and the radio mark while 10 and 12
    // lose only MF_CHECKED. If check is outside the range, the whole range ends up unchecked and
    // FALSE is returned.
    item.flags = on ? (item.flags | MF_CHECKED | MFT_RADIOCHECK) : (item.flags & ~static_cast<UINT>(MF_CHECKED));
  }
  return found;
}

BOOL WINAPI SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  Menu* m = menu_or_error(hMenu);
  if (!m) return FALSE;
  // One past the last index means no target. If uItem is -1 it stays so, and the loop at the end
  // clears the default mark from every item.
  std::size_t target = m->items.size();
  if (uItem != static_cast<UINT>(-1)) {
    for (std::size_t i = 0; i < m->items.size(); ++i)
      if (fByPos ? i == uItem : (m->items[i].id == uItem && !m->items[i].submenu)) target = i;
    if (target == m->items.size()) {
      SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
      return FALSE;
    }
  }
  // Rewriting every item keeps at most one default per menu.
  for (std::size_t i = 0; i < m->items.size(); ++i)
    m->items[i].flags = i == target ? (m->items[i].flags | MF_DEFAULT) : (m->items[i].flags & ~static_cast<UINT>(MF_DEFAULT));
  return TRUE;
}

UINT WINAPI GetMenuDefaultItem(HMENU hMenu, UINT fByPos, UINT gmdiFlags) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  Menu* m = menu_or_error(hMenu);
  if (!m) return static_cast<UINT>(-1);
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    const Item& item = m->items[i];
    if (!(item.flags & MF_DEFAULT)) continue;
    // A disabled default hides the answer altogether unless the caller passes GMDI_USEDISABLED;
    // the search does not go on to another item.
    if ((item.flags & (MF_GRAYED | MF_DISABLED)) && !(gmdiFlags & GMDI_USEDISABLED)) return static_cast<UINT>(-1);
    return fByPos ? static_cast<UINT>(i) : item.id;
  }
  return static_cast<UINT>(-1);
}

// Fills in only the fields selected by fMask and leaves the others in mii untouched.
BOOL WINAPI GetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOA mii) {
  if (!mii) return FALSE;
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto [owner, index] = locate(menu_or_error(hmenu), item, fByPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!owner) return FALSE;
  const Item& it = owner->items[index];
  constexpr UINT kTypeBits = MFT_BITMAP | MFT_MENUBARBREAK | MFT_MENUBREAK | MFT_OWNERDRAW | MFT_RADIOCHECK |
                             MFT_SEPARATOR | MFT_RIGHTORDER | MFT_RIGHTJUSTIFY;
  if (mii->fMask & (MIIM_TYPE | MIIM_FTYPE)) mii->fType = it.flags & kTypeBits;
  if (mii->fMask & MIIM_STATE) mii->fState = it.flags & (MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT);
  if (mii->fMask & MIIM_ID) mii->wID = it.id;
  if (mii->fMask & MIIM_SUBMENU) mii->hSubMenu = it.submenu;
  if (mii->fMask & MIIM_CHECKMARKS) {
    mii->hbmpChecked = it.checked;
    mii->hbmpUnchecked = it.unchecked;
  }
  if (mii->fMask & MIIM_DATA) mii->dwItemData = it.data;
  if (mii->fMask & MIIM_BITMAP) mii->hbmpItem = it.bitmap;
  if (mii->fMask & (MIIM_TYPE | MIIM_STRING)) {
    if (mii->dwTypeData && mii->cch > 0) {
      // On input cch includes the terminator, on output it does not. With "&Restore" and cch 5,
      // four characters are copied and cch comes back as 4.
      const std::size_t n = std::min<std::size_t>(it.text.size(), mii->cch - 1);
      std::memcpy(mii->dwTypeData, it.text.data(), n);
      mii->dwTypeData[n] = '\0';
      mii->cch = static_cast<UINT>(n);
    } else {
      // A null buffer or a cch of 0 asks for the length alone; the caller then needs this many
      // characters plus one.
      mii->cch = static_cast<UINT>(it.text.size());
    }
  }
  return TRUE;
}

namespace {

// Writes the fields named by fMask into an item and keeps the rest. SetMenuItemInfoA applies it to
// an existing item, InsertMenuItemA to a blank one, where unnamed fields stay zero or empty. The
// caller holds the table lock.
void apply_info(Item& it, const MENUITEMINFOA& mii) {
  constexpr UINT kTypeBits = MFT_BITMAP | MFT_MENUBARBREAK | MFT_MENUBREAK | MFT_OWNERDRAW | MFT_RADIOCHECK |
                             MFT_SEPARATOR | MFT_RIGHTORDER | MFT_RIGHTJUSTIFY;
  if (mii.fMask & (MIIM_TYPE | MIIM_FTYPE)) it.flags = (it.flags & ~kTypeBits) | (mii.fType & kTypeBits);
  if (mii.fMask & MIIM_STATE)
    it.flags = (it.flags & ~static_cast<UINT>(MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT)) |
               (mii.fState & (MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT));
  if (mii.fMask & MIIM_ID) it.id = mii.wID;
  if (mii.fMask & MIIM_SUBMENU) {
    // Only the handle is exchanged. Unlike in ModifyMenuA, the former submenu is not destroyed and
    // remains in the table.
    it.submenu = mii.hSubMenu;
    // Keeps MF_POPUP in step with the presence of a submenu.
    it.flags = mii.hSubMenu ? (it.flags | MF_POPUP) : (it.flags & ~static_cast<UINT>(MF_POPUP));
  }
  if (mii.fMask & MIIM_CHECKMARKS) {
    it.checked = mii.hbmpChecked;
    it.unchecked = mii.hbmpUnchecked;
  }
  if (mii.fMask & MIIM_DATA) it.data = mii.dwItemData;
  if (mii.fMask & MIIM_BITMAP) it.bitmap = mii.hbmpItem;
  // MIIM_STRING sets the text whatever the type. The older MIIM_TYPE does so only for string
  // items, because for the other types dwTypeData need not be a string.
  const bool string_type = (mii.fMask & MIIM_STRING) || ((mii.fMask & MIIM_TYPE) && !(mii.fType & (MFT_BITMAP | MFT_SEPARATOR | MFT_OWNERDRAW)));
  if (string_type) it.text = mii.dwTypeData ? mii.dwTypeData : "";
}

}  // namespace

BOOL WINAPI SetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOA mii) {
  if (!mii) return FALSE;
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto [owner, index] = locate(menu_or_error(hmenu), item, fByPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!owner) return FALSE;
  apply_info(owner->items[index], *mii);
  return TRUE;
}

BOOL WINAPI InsertMenuItemA(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOA mii) {
  if (!mii) return FALSE;
  auto& t = table();
  std::lock_guard lock(t.mutex);
  Menu* m = menu_or_error(hmenu);
  if (!m) return FALSE;
  Item it;
  apply_info(it, *mii);
  if (fByPosition || item == static_cast<UINT>(-1)) {
    const std::size_t at = std::min<std::size_t>(item, m->items.size());
    m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
    return TRUE;
  }
  auto [owner, index] = locate(m, item, MF_BYCOMMAND);
  if (!owner) return FALSE;
  owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(index), std::move(it));
  return TRUE;
}

HMENU WINAPI LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName) {
  auto bytes = qv::resources::find(hInstance, RT_MENU, lpMenuName);
  if (bytes.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return load_template(bytes);
}

HMENU WINAPI LoadMenuIndirectA(const void* lpMenuTemplate) {
  if (!lpMenuTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const auto* p = static_cast<const std::uint8_t*>(lpMenuTemplate);
  std::optional<qv::resources::ResourceExtent> extent;
  // The caller gives a bare pointer, so the length is first measured by walking the template
  // within the memory limit. Only then can it be handed on as a span.
  const std::size_t n = template_length(p, template_memory_limit(p, extent));
  if (!n) {
    report_template(p, "menu template");
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return load_template({p, n});
}

HMENU WINAPI GetMenu(HWND hWnd) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(hWnd);
  // A child window has no menu bar, so it answers null whatever its menu field holds.
  return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

// Attaches a menu, or takes it away if hMenu is null. The previous menu is not destroyed and stays
// with the caller.
BOOL WINAPI SetMenu(HWND hWnd, HMENU hMenu) {
  if (hMenu && !IsMenu(hMenu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  {
    auto& wm = WindowManager::get();
    std::lock_guard lock(wm.mutex);
    auto w = wm.find(hWnd);
    if (!w || (w->style & WS_CHILD)) {
      SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    w->menu = hMenu;
  }
  // Called after the lock is released. The position, size and order stay as they are;
  // SWP_FRAMECHANGED makes the frame be worked out again, as a menu bar changes it.
  SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

BOOL WINAPI DrawMenuBar(HWND hWnd) { return IsWindow(hWnd); }

// Builds a window's system menu on first request and returns the same handle afterwards, so
// changes the application makes to it persist until a revert.
HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert) {
  if (!IsWindow(hWnd)) return nullptr;
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.system_menus.find(hWnd);
  // The application may have destroyed the menu itself. The stale entry is dropped so that a new
  // menu is built below.
  if (it != t.system_menus.end() && !t.find(it->second)) t.system_menus.erase(it), it = t.system_menus.end();
  if (bRevert) {
    if (it != t.system_menus.end()) {
      // A revert discards the customised menu and returns null. The next call without bRevert
      // builds the standard one again.
      destroy_tree(it->second);
      t.system_menus.erase(it);
    }
    return nullptr;
  }
  if (it != t.system_menus.end()) return it->second;
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_STRING, SC_RESTORE, "&Restore");
  AppendMenuA(m, MF_STRING, SC_MOVE, "&Move");
  AppendMenuA(m, MF_STRING, SC_SIZE, "&Size");
  AppendMenuA(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  AppendMenuA(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
  t.system_menus[hWnd] = m;
  return m;
}

// Runs a popup menu from start to finish within this call: it notifies the window, lets the
// automation handler choose, then reports the choice as the result or as a WM_COMMAND.
BOOL WINAPI TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS) {
  if (!IsMenu(hMenu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const bool notify = !(uFlags & TPM_NONOTIFY);
  if (notify) {
    SendMessageA(hwnd, WM_ENTERMENULOOP, TRUE, 0);
    // Sent before the popup object is made, so the window can still fill the menu or enable items.
    SendMessageA(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), MAKELPARAM(0, FALSE));
  }
  qv::user::automation::PopupMenu popup(hMenu, hwnd, POINT{x, y}, uFlags);
  ModalElement element(qv::user::automation::Kind::PopupMenu, window_text(hwnd));
  qv::user::automation::enter_loop({qv::user::automation::LoopKind::PopupMenu, nullptr, hwnd, window_text(hwnd)});
  // A menu whose owner went inside the loop picks nothing.
  if (!IsWindow(hwnd)) {
    // The element is closed on this path as well, but no closing messages are sent because their
    // window no longer exists.
    element.close("", 0);
    return uFlags & TPM_RETURNCMD ? 0 : TRUE;
  }
  if (auto* h = qv::user::automation::handler()) h->on_popup_menu(popup);
  // Taken before the closing messages. Zero means that nothing was chosen.
  const UINT picked = popup.picked();
  element.close("", picked);
  if (notify) {
    SendMessageA(hwnd, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), 0);
    SendMessageA(hwnd, WM_EXITMENULOOP, TRUE, 0);
  }
  // With TPM_RETURNCMD the command is only returned, not posted as well.
  if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(picked);
  // Posted rather than sent, so the window handles the command after the menu loop messages above.
  // TPM_NONOTIFY suppresses it too.
  if (picked && notify) PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(picked, 0), 0);
  return TRUE;
}

BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*) {
  return TrackPopupMenuEx(hMenu, uFlags, x, y, hWnd, nullptr);
}

// There is no loop to break off: TrackPopupMenuEx has its choice as soon as the handler returns.
BOOL WINAPI EndMenu() { return TRUE; }

namespace qv::user::automation {

// Copies the items under the lock, so the caller can read the list without holding it. Popup items
// report id 0 and are told apart by their submenu handle. An unknown menu gives an empty list.
std::vector<PopupMenu::Item> PopupMenu::items_of(HMENU menu) {
  std::vector<Item> out;
  auto& t = table();
  std::lock_guard lock(t.mutex);
  const Menu* m = t.find(menu);
  if (!m) return out;
  for (const auto& it : m->items)
    out.push_back(Item{it.submenu ? 0 : it.id, it.text, static_cast<UINT>(it.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT | MF_SEPARATOR)),
                       it.submenu});
  return out;
}

}  // namespace qv::user::automation
