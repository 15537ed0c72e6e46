// Tree walks, entry IDs of items and entries for the host, field labels and field texts.
#include "contactbook/engine_helpers.h"

#include "contactbook/entries.h"
#include "entry_support.h"
#include "service_state.h"
#include "window_points.h"

namespace {

// Collects tree items, resolves them to entries for entry IDs, group searches and addressability,
// and turns captions and database fields into display text. Walk adds each child before descending
// into it, so a parent comes before its descendants; hParent itself is not added and the array is
// not cleared first. The two sinks let this one walk fill either array type.
template <class Array>
void Walk(Array& items, HTREEITEM hParent, HWND hTree) {
  for (HTREEITEM child = TreeView_GetChild(hTree, hParent); child; child = TreeView_GetNextSibling(hTree, child)) {
    items.Add(child);
    Walk(items, child, hTree);
  }
}

struct DWordItems {
  CDWordArray& items;
  void Add(HTREEITEM item) { items.Add(static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(item))); }
};

struct PtrItems {
  CPtrArray& items;
  void Add(HTREEITEM item) { items.Add(item); }
};

// The result decides whether the pair counts: when the ID pointer is null, the size has already
// been written although FALSE is returned. With the base class's GetEntryID the pair points into
// the entry's own block, so it is good only until the entry is destroyed or gets a new ID.
BOOL EntryIDOf(ADDR_ENTRY* entry, tagENTRYID_PAIR* pair) {
  if (entry == nullptr || pair == nullptr) return FALSE;
  ULONG size = entry->GetEntryIDSize();
  if (size == 0) return FALSE;
  pair->ulEntryIDSize = size;
  LPBYTE id = entry->GetEntryID();
  if (id == nullptr) return FALSE;
  pair->lpEntryID = id;
  return TRUE;
}

}  // namespace

void WalkTreeItems(CDWordArray& items, HTREEITEM hParent, HWND hTree) {
  DWordItems sink{items};
  Walk(sink, hParent, hTree);
}

void WalkTreeItems(CPtrArray& items, HTREEITEM hParent, HWND hTree) {
  PtrItems sink{items};
  Walk(sink, hParent, hTree);
}

// Looks at direct children only and returns the first match; items without an entry or of another
// class fail the cast and are passed over.
HTREEITEM FindGroupTreeItem(HWND hTree, HTREEITEM hParent, LONG lGroupID) {
  for (HTREEITEM child = TreeView_GetChild(hTree, hParent); child; child = TreeView_GetNextSibling(hTree, child)) {
    auto* group = dynamic_cast<CGroupEntry*>(GetTreeItemEntry(hTree, child));
    if (group && group->m_lGroupID == lGroupID) return child;
  }
  return nullptr;
}

extern "C" {

BOOL WINAPI GetEntryID(IAddrBook*, HWND hTree, HTREEITEM hItem, tagENTRYID_PAIR* pEntryID) {
  return EntryIDOf(GetTreeItemEntry(hTree, hItem), pEntryID);
}

BOOL WINAPI GetAddrEntryID(IAddrBook*, DWORD, ADDR_ENTRY* pEntry, tagENTRYID_PAIR* pEntryID) {
  return EntryIDOf(pEntry, pEntryID);
}

BOOL IsAddressable(HWND hTree, HTREEITEM hItem) {
  ADDR_ENTRY* entry = GetTreeItemEntry(hTree, hItem);
  if (entry == nullptr || !entry->IsKindOf(RUNTIME_CLASS(ADDR_ENTRY))) return FALSE;
  return entry->IsAddressable();
}

}  // extern "C"

CFieldLabel::CFieldLabel(qv::xbase::Field* pField, UINT nStringID, BOOL bBracketed) : m_pField(pField) {
  CONTACTBOOK_MANAGE_STATE();
  m_strCaption = qv::contactbook::LoadText(nStringID);
  if (bBracketed) m_strCaption = "[" + m_strCaption + "]";
}

// Trailing blanks and zero bytes are dropped while inner blanks stay, so "Ann Lee   " gives "Ann
// Lee". An invalid field gives an empty text.
void GetFieldText(CString& strText, const qv::xbase::Field& field) {
  std::string text(field.valid() ? std::string(field.raw()) : std::string());
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  strText = text.c_str();
}
