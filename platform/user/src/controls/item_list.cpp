// Items of list boxes and combo boxes.
#include "item_list.h"

#include <cstring>

#include "common.h"

namespace qv::user::controls {

// Keeps the items behind a list or combo box and tells the owner about item data. A message
// parameter becomes an item in make(), and insert() places it; when strings_ is false, the
// parameter itself is the item data and the text stays empty. Removal runs through remove(), also
// from clear(), so WM_DELETEITEM is sent from one place.
ListItem ItemList::make(LPARAM lparam) const {
  ListItem item;
  if (strings_)
    item.text = text_arg(lparam);
  else
    item.data = static_cast<ULONG_PTR>(lparam);
  return item;
}

int ItemList::insert(HWND control, HWND owner, int index, ListItem item, bool sorted) {
  if (sorted) {
    int pos = count();
    for (int i = 0; i < count(); ++i) {
      int order;
      if (strings_) {
        order = compare_text(item.text, at(i).text);
      } else {
        COMPAREITEMSTRUCT cis{};
        cis.CtlType = type_;
        cis.CtlID = control_id(control);
        cis.hwndItem = control;
        // The new item has no index yet, so it is passed as -1.
        cis.itemID1 = static_cast<UINT>(-1);
        cis.itemData1 = item.data;
        cis.itemID2 = static_cast<UINT>(i);
        cis.itemData2 = at(i).data;
        order = owner ? static_cast<int>(SendMessageA(owner, WM_COMPAREITEM, cis.CtlID, reinterpret_cast<LPARAM>(&cis)))
                      : 0;
      }
      // Only a strictly smaller item stops the scan, so equal items keep their order of arrival:
      // "b" added to a, b, c gets index 2.
      if (order < 0) {
        pos = i;
        break;
      }
    }
    index = pos;
  } else if (index < 0) {
    index = count();
  } else if (index > count()) {
    return -1;
  }
  items_.insert(items_.begin() + index, std::move(item));
  return index;
}

bool ItemList::remove(HWND control, HWND owner, int index) {
  if (!valid(index)) return false;
  const ULONG_PTR data = at(index).data;
  // The item leaves the list before the owner is told, so the data is copied first and itemID is
  // the index it had.
  items_.erase(items_.begin() + index);
  if (data && owner) {
    DELETEITEMSTRUCT dis{};
    dis.CtlType = type_;
    dis.CtlID = control_id(control);
    dis.itemID = static_cast<UINT>(index);
    dis.hwndItem = control;
    dis.itemData = data;
    SendMessageA(owner, WM_DELETEITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
  }
  return true;
}

// Removing from the end means no remaining item moves.
void ItemList::clear(HWND control, HWND owner) {
  while (!items_.empty()) remove(control, owner, count() - 1);
}

int ItemList::find(int start, LPARAM key, bool exact) const {
  if (!strings_)
    return search_wrapping(count(), start, [&](int i) { return at(i).data == static_cast<ULONG_PTR>(key); });
  const std::string wanted = text_arg(key);
  return search_wrapping(count(), start, [&](int i) {
    return exact ? equals_ignoring_case(at(i).text, wanted) : starts_with_ignoring_case(at(i).text, wanted);
  });
}

int ItemList::copy_text(int index, char* out) const {
  if (!valid(index) || !out) return -1;
  // Without strings the caller gets the raw item data, with no terminating zero.
  if (!strings_) {
    std::memcpy(out, &at(index).data, sizeof(ULONG_PTR));
    return static_cast<int>(sizeof(ULONG_PTR));
  }
  const std::string& t = at(index).text;
  // The terminator is copied but not counted in the result, so the buffer needs text_length() + 1
  // bytes.
  std::memcpy(out, t.c_str(), t.size() + 1);
  return static_cast<int>(t.size());
}

int ItemList::text_length(int index) const {
  if (!valid(index)) return -1;
  return strings_ ? static_cast<int>(at(index).text.size()) : static_cast<int>(sizeof(ULONG_PTR));
}

}  // namespace qv::user::controls
