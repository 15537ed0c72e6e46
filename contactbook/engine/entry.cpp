// The entry base: entry IDs, the deletion rule and the bodies every entry class may keep.
#include <cstring>

#include "contactbook/entries.h"
#include "contactbook/trace.h"
#include "kernel/memory.h"
#include "mfc/wnd.h"
#include "service_state.h"

// Gives the entry classes their common base, in which an entry owns one global memory block with
// its entry ID. AssignEntryID replaces the block, IsSame compares entries through it and the
// destructor releases it. Many of the other bodies only decline, returning null or FALSE, so a
// class overrides the actions it supports.
IMPLEMENT_DYNAMIC(ADDR_ENTRY, CObject)
IMPLEMENT_FIXED_ALLOC(CPersonEntry)

namespace {
// Item data in the top 64 KiB of the pointer range are the tree view's special handles.
constexpr ULONG_PTR kSpecialItemData = ~static_cast<ULONG_PTR>(0xFFFF);
}  // namespace

// The limit itself is excluded because TVI_ROOT, which is -0x10000 as a pointer value, equals it
// exactly.
ADDR_ENTRY* EntryFromItemData(LPARAM lParam) {
  auto value = static_cast<ULONG_PTR>(lParam);
  if (value == 0 || value >= kSpecialItemData) return nullptr;
  return reinterpret_cast<ADDR_ENTRY*>(lParam);
}

// Climbs the runtime class chain and compares names, so classes derived from CMAPIEntry match too
// and its declaration is not needed here.
BOOL IsMAPIEntry(const CObject* pObject) {
  if (pObject == nullptr) return FALSE;
  for (CRuntimeClass* c = pObject->GetRuntimeClass(); c; c = c->GetBaseClass()) {
    if (std::strcmp(c->m_lpszClassName, "CMAPIEntry") == 0) return TRUE;
  }
  return FALSE;
}

ADDR_ENTRY::ADDR_ENTRY() = default;

ADDR_ENTRY::~ADDR_ENTRY() {
  // A fixed block's handle is its address.
  if (m_lpEntryID) GlobalFree(m_lpEntryID);
  m_lpEntryID = nullptr;
}

ADDR_ENTRY* ADDR_ENTRY::NewPerson(CAddressBook*, ADDR_ENTRY*, BOOL, HWND) { return nullptr; }
ADDR_ENTRY* ADDR_ENTRY::NewGroup(CAddressBook*, ADDR_ENTRY*) { return nullptr; }
void ADDR_ENTRY::Insert(CTreeCtrl&) {}
CMenu* ADDR_ENTRY::CreateContextMenu(CWnd*, ADDR_ENTRY*) { return nullptr; }

// The root and an entry without a parent are refused. Otherwise a modifiable parent is enough;
// under a read-only parent only a container that is itself modifiable may go.
BOOL ADDR_ENTRY::CanBeDeleted(ADDR_ENTRY* pParent) {
  const BOOL root = IsKindOf(RUNTIME_CLASS(CRootEntry));
  DebugOutputString(4, "ADDR_ENTRY::CanBeDeleted pParent %p, bRoot = %d", static_cast<void*>(pParent), root);
  if (root || pParent == nullptr) return FALSE;
  if (pParent->IsModifiable(nullptr)) return TRUE;
  return IsContainer() && IsModifiable(nullptr);
}

BOOL ADDR_ENTRY::CanBeDragged() { return TRUE; }
BOOL ADDR_ENTRY::CanAccept(ADDR_ENTRY*) { return FALSE; }
BOOL ADDR_ENTRY::Accept(ADDR_ENTRY*) { return FALSE; }

BOOL ADDR_ENTRY::IsSame(ADDR_ENTRY* pOther) {
  if (pOther == nullptr) return FALSE;
  const ULONG size = GetEntryIDSize();
  if (pOther->GetEntryIDSize() != size) return FALSE;
  // Two entries that both have no ID count as the same.
  if (size == 0) return TRUE;
  const BYTE* mine = GetEntryID();
  const BYTE* theirs = pOther->GetEntryID();
  // Keeps null away from memcmp: with one pointer missing the entries differ, with both missing
  // they match.
  if (mine == nullptr || theirs == nullptr) return mine == theirs;
  return std::memcmp(mine, theirs, size) == 0;
}

LPBYTE ADDR_ENTRY::GetEntryID() {
  if (m_lpEntryID == nullptr) DebugOutputString(4, "Getting NULL m_lpEntryID\n");
  return m_lpEntryID;
}

ULONG ADDR_ENTRY::GetEntryIDSize() { return m_ulEntryIDSize; }

void ADDR_ENTRY::AssignEntryID(ULONG ulEntryType, LONG lRecordID) {
  if (m_lpEntryID) GlobalFree(GlobalHandle(m_lpEntryID));
  // Pointer and size are cleared before the allocation, so a failed one leaves an entry without an
  // ID instead of a pointer to freed memory.
  m_lpEntryID = nullptr;
  m_ulEntryIDSize = 0;
  auto* block = static_cast<LPBYTE>(GlobalAlloc(GPTR, sizeof(tagADDR_ENTRYID)));
  if (block == nullptr) return;
  // IsSame compares raw bytes, so the same entry type and record ID must give the same block;
  // members not set below stay zero.
  tagADDR_ENTRYID id{};
  std::memcpy(id.ProviderUID, kAddressBookProviderUID, sizeof id.ProviderUID);
  id.EntryType = ulEntryType;
  id.RecordID = lRecordID;
  std::memcpy(block, &id, sizeof id);
  m_lpEntryID = block;
  m_ulEntryIDSize = sizeof(tagADDR_ENTRYID);
}

HTREEITEM ADDR_ENTRY::InsertTreeViewEntry(CWnd*, HTREEITEM, HTREEITEM) { return nullptr; }
BOOL ADDR_ENTRY::EditTreeViewItem(CWnd*, HTREEITEM) { return FALSE; }
BOOL ADDR_ENTRY::InsertProperties(CEdit&) { return FALSE; }
BOOL ADDR_ENTRY::SetName(CAddressBook*, LPSTR) { return FALSE; }
