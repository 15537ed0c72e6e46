// The items of a list box or of a combo box's list: texts or item data, sorted insertion, the
// string search and the owner's WM_COMPAREITEM/WM_DELETEITEM.
#pragma once

#include <string>
#include <vector>

#include "user/windows.h"

namespace qv::user::controls {

struct ListItem {
  std::string text;
  ULONG_PTR data = 0;
  bool selected = false;
  UINT height = 0;  // owner-drawn variable height
};

class ItemList {
 public:
  // `type` is ODT_LISTBOX or ODT_COMBOBOX; `strings` false for owner-drawn boxes without
  // LBS_/CBS_HASSTRINGS, whose "strings" are item data.
  ItemList(UINT type, bool strings) : type_(type), strings_(strings) {}

  bool strings() const { return strings_; }
  int count() const { return static_cast<int>(items_.size()); }
  bool valid(int i) const { return i >= 0 && i < count(); }
  ListItem& at(int i) { return items_[static_cast<std::size_t>(i)]; }
  const ListItem& at(int i) const { return items_[static_cast<std::size_t>(i)]; }
  std::vector<ListItem>& items() { return items_; }

  // The item an LB_/CB_ADDSTRING or _INSERTSTRING lParam describes.
  ListItem make(LPARAM lparam) const;
  // Inserts at index (-1: the end); sorted, by its order instead (WM_COMPAREITEM to the owner
  // for boxes without strings). The index, or -1 when index is beyond the end.
  int insert(HWND control, HWND owner, int index, ListItem item, bool sorted);
  // Removes one item (WM_DELETEITEM for item data other than 0). False for a bad index.
  bool remove(HWND control, HWND owner, int index);
  void clear(HWND control, HWND owner);

  // LB_/CB_FINDSTRING (prefix) and _FINDSTRINGEXACT.
  int find(int start, LPARAM key, bool exact) const;
  // LB_GETTEXT/CB_GETLBTEXT into an unbounded caller buffer; the length, or -1.
  int copy_text(int index, char* out) const;
  int text_length(int index) const;

 private:
  UINT type_;
  bool strings_;
  std::vector<ListItem> items_;
};

}  // namespace qv::user::controls
