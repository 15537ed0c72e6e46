// List-box and tree items that hold entries, and what the host asks of an entry through them.
#include "contactbook/items.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "contactbook/trace.h"
#include "entry_support.h"
#include "kept_room.h"
#include "service_state.h"
#include "trace_filter.h"
#include "user/controls.h"
#include "window_points.h"

using namespace qv::contactbook;

LONG InsertItem(HWND hListBox, tagLB_INSERTSTRUCT& item) {
  auto index = static_cast<LONG>(SendMessageA(hListBox, LB_INSERTSTRING, static_cast<WPARAM>(item.nIndex),
                                              reinterpret_cast<LPARAM>(item.lpszText)));
  if (index >= 0) SendMessageA(hListBox, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(item.dwItemData));
  return index;
}

HTREEITEM InsertItem(HWND hTree, TV_INSERTSTRUCT& item) { return TreeView_InsertItem(hTree, &item); }

LONG UpdateItem(HWND hListBox, tagLB_INSERTSTRUCT& item) {
  SendMessageA(hListBox, LB_DELETESTRING, static_cast<WPARAM>(item.nIndex), 0);
  return InsertItem(hListBox, item);
}

LRESULT UpdateItem(HWND hTree, TV_INSERTSTRUCT& item) {
  return SendMessageA(hTree, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&item.item));
}

extern "C" {

namespace {

// FreeListCtrlItem below a parent the caller knows. The label and the parent's entry are read only
// for the trace: emptying a large tree asks the control for nothing it does not need.
void FreeTreeItem(CAddressBook* pAddressBook, WORD wKey, HWND hTree, HTREEITEM hItem, HTREEITEM parent,
                  BOOL bWithChildren) {
  const bool traced = qv::contactbook::TracePasses(11);
  char text[513];
  text[0] = '\0';
  TVITEM item;
  std::memset(&item, 0, sizeof item);
  item.mask = traced ? TVIF_TEXT | TVIF_PARAM : TVIF_PARAM;
  item.hItem = hItem;
  item.pszText = text;
  item.cchTextMax = 512;
  if (TreeView_GetItem(hTree, &item)) {
    if (ADDR_ENTRY* entry = EntryFromItemData(item.lParam)) {
      text[512] = '\0';
      TVITEM clear;
      std::memset(&clear, 0, sizeof clear);
      clear.mask = TVIF_PARAM;
      clear.hItem = hItem;
      TreeView_SetItem(hTree, &clear);
      if (pAddressBook) {
        pAddressBook->EndNotification(wKey, reinterpret_cast<LPARAM>(entry), reinterpret_cast<LPARAM>(parent));
      }
      if (traced) {
        ADDR_ENTRY* parentEntry = parent ? GetTreeItemEntry(hTree, parent) : nullptr;
        DebugOutputString(11, "Freeing Item %s, pEntry %p(with pParent %p), hItem %p(with hParent %p)", text,
                          static_cast<void*>(entry), static_cast<void*>(parentEntry), static_cast<void*>(hItem),
                          static_cast<void*>(parent));
      }
      delete entry;
      if (traced) DebugOutputString(11, "Freed Item %s\n", text);
    }
  }
  if (!bWithChildren) return;
  for (HTREEITEM child = TreeView_GetChild(hTree, hItem); child; child = TreeView_GetNextSibling(hTree, child)) {
    FreeTreeItem(pAddressBook, wKey, hTree, child, hItem, TRUE);
  }
}

// The entries of a subtree taken from their items in one walk of the tree, each item's data set
// to 0, then ended and deleted in the same order: what FreeTreeItem does item by item, without its
// four messages an item. FALSE, with nothing done, when the tree cannot be walked so.
struct Taken {
  ADDR_ENTRY* entry;
  HTREEITEM parent;
};

// The list of taken entries keeps its room on its thread for the next emptying, so that a large
// tree's list is not mapped afresh (each of its pages cleared by the system) every time; a call
// made while another's records end takes a list of its own.
using TakenList = KeptRoom<std::vector<Taken>>;

BOOL FreeTreeItemsAtOnce(CAddressBook* pAddressBook, WORD wKey, HWND hTree, HTREEITEM hItem, BOOL bWithChildren) {
  TakenList list;
  std::vector<Taken>& taken = *list;
  // Room for every item of the tree at once: growing by doubling copies the list again and again.
  if (bWithChildren) taken.reserve(static_cast<std::size_t>(TreeView_GetCount(hTree)));
  auto take = [](HTREEITEM, HTREEITEM parent, LPARAM* data, void* context) {
    if (ADDR_ENTRY* entry = EntryFromItemData(*data)) {
      *data = 0;
      static_cast<std::vector<Taken>*>(context)->push_back(Taken{entry, parent});
    }
  };
  if (!qv_TreeView_VisitItemData(hTree, hItem, bWithChildren, take, &taken)) return FALSE;
  if (pAddressBook) {
    for (const Taken& t : taken) {
      pAddressBook->EndNotification(wKey, reinterpret_cast<LPARAM>(t.entry), reinterpret_cast<LPARAM>(t.parent));
    }
  }
  // Deleting an entry tells nobody, so they go in the order of their addresses, which walks the
  // heap front to back however the tree ordered them. Entries made in the tree's order lie in
  // long runs of it already, front to back or back to front: then each run is taken from its
  // lower end, and nothing is sorted.
  const auto before = [](const Taken& a, const Taken& b) { return std::less<>{}(a.entry, b.entry); };
  auto run_end = [&](std::size_t from) {
    std::size_t to = from + 1;
    if (to == taken.size()) return to;
    const bool up = before(taken[from], taken[to]);
    while (to + 1 < taken.size() && before(taken[to], taken[to + 1]) == up) ++to;
    return to + 1;
  };
  std::size_t runs = 0;
  for (std::size_t at = 0; at < taken.size() && runs <= taken.size() / 64 + 1; at = run_end(at)) ++runs;
  if (runs <= taken.size() / 64 + 1) {
    for (std::size_t at = 0, end; at < taken.size(); at = end) {
      end = run_end(at);
      if (end - at > 1 && before(taken[end - 1], taken[at])) {
        for (std::size_t i = end; i-- > at;) delete taken[i].entry;
      } else {
        for (std::size_t i = at; i < end; ++i) delete taken[i].entry;
      }
    }
    return TRUE;
  }
  std::sort(taken.begin(), taken.end(), before);
  for (const Taken& t : taken) delete t.entry;
  return TRUE;
}

}  // namespace

void FreeListCtrlItem(CAddressBook* pAddressBook, WORD wKey, HWND hTree, HTREEITEM hItem, BOOL bWithChildren) {
  CONTACTBOOK_MANAGE_STATE();
  if (hTree == nullptr || hItem == nullptr) return;
  // The trace names every item by its label, which only the item by item walk reads.
  if (!qv::contactbook::TracePasses(11) && FreeTreeItemsAtOnce(pAddressBook, wKey, hTree, hItem, bWithChildren)) return;
  FreeTreeItem(pAddressBook, wKey, hTree, hItem, TreeView_GetParent(hTree, hItem), bWithChildren);
}

HTREEITEM FindTreeCtrlItem(HWND hTree, HTREEITEM hStart, ADDR_ENTRY* pEntry) {
  if (hTree == nullptr) return nullptr;
  if (hStart == nullptr) {
    for (HTREEITEM top = TreeView_GetRoot(hTree); top; top = TreeView_GetNextSibling(hTree, top)) {
      if (HTREEITEM found = FindTreeCtrlItem(hTree, top, pEntry)) return found;
    }
    return nullptr;
  }
  TVITEM item;
  std::memset(&item, 0, sizeof item);
  item.mask = TVIF_PARAM;
  item.hItem = hStart;
  if (TreeView_GetItem(hTree, &item) && item.lParam == reinterpret_cast<LPARAM>(pEntry)) return hStart;
  for (HTREEITEM child = TreeView_GetChild(hTree, hStart); child; child = TreeView_GetNextSibling(hTree, child)) {
    if (HTREEITEM found = FindTreeCtrlItem(hTree, child, pEntry)) return found;
  }
  return nullptr;
}

int FindListBoxItem(HWND, ADDR_ENTRY*) { return 0; }

BOOL WINAPI GetDisplayName(int nOrder, ADDR_ENTRY* pEntry, LPSTR lpszBuffer) {
  CONTACTBOOK_MANAGE_STATE();
  if (pEntry == nullptr) {
    if (lpszBuffer) lpszBuffer[0] = '\0';
    return TRUE;
  }
  return pEntry->ConstructName(nOrder, lpszBuffer);
}

BOOL WINAPI GetSpeedDialNumber(ADDR_ENTRY* pEntry, LONG* plNumber) {
  if (plNumber) *plNumber = 0;
  auto* person = dynamic_cast<CPersonEntry*>(pEntry);
  if (person == nullptr || !person->FindRow()) return FALSE;
  if (person->m_pADDRESS->SPEED_DIAL.as_long() == 0) return FALSE;
  if (plNumber) *plNumber = person->m_pADDRESS->BAUD_RATE.as_long();
  return TRUE;
}

BOOL WINAPI GetSortField(ADDR_ENTRY* pEntry, LPSTR lpszBuffer) {
  CONTACTBOOK_MANAGE_STATE();
  auto* person = dynamic_cast<CPersonEntry*>(pEntry);
  if (!IsSortTextEnabled() || person == nullptr || !person->FindRow()) return GetDisplayName(0, pEntry, lpszBuffer);
  std::string sort = person->m_pADDRESS->SORT.text();
  sort.erase(0, sort.find_first_not_of(' '));
  if (sort.empty()) return GetDisplayName(0, pEntry, lpszBuffer);
  CopyName(lpszBuffer, sort.c_str());
  return TRUE;
}

int WINAPI GetImageNumber(ADDR_ENTRY* pEntry) { return pEntry ? pEntry->GetImage(nullptr) : 0; }

CMenu* WINAPI ContextMenu(ADDR_ENTRY* pEntry) {
  CONTACTBOOK_MANAGE_STATE();
  return pEntry ? pEntry->CreateContextMenu(nullptr, nullptr) : nullptr;
}

}  // extern "C"
