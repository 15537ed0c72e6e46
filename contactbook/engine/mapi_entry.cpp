// Entries of a MAPI address book and the advise sink of their tables.
#include "contactbook/mapi_entry.h"

#include <cstring>

#include "../windows/message_boxes.h"
#include "checked_format.h"
#include "contactbook/queries.h"
#include "contactbook/trace.h"
#include "entry_support.h"
#include "mapi/buffers.h"
#include "mapi/codes.h"
#include "mfc/menu.h"
#include "mfc/wnd.h"
#include "service_state.h"
#include "window_points.h"
#include "xbase/relation.h"

using namespace qv::contactbook;

// Presents rows of a MAPI address book as entries of a tree and turns table events into the
// address book's own notifications. An entry owns one row; AdviseTable opens the container behind
// it and its table, and children are then made from that table's rows, each opening its own
// container in turn. A sink registered on the table holds a plain pointer back to its entry, so
// the entry unadvises it before it goes. Notifications travel from the table through the sink to
// CAddressBook::NotifySinks.
IMPLEMENT_DYNAMIC(CMAPIEntry, ADDR_ENTRY)

namespace {

constexpr UINT kDeleteQuery = 31030;

// The order must match the kCol indexes, since rows are read by position. AdviseTable sets these
// columns on the table, and CopyRow relies on kMAPIColumns being the full length of a row.
SizedSPropTagArray(kMAPIColumns, kColumns) = {
    kMAPIColumns, {PR_DISPLAY_NAME, PR_ENTRYID, PR_OBJECT_TYPE, PR_DISPLAY_TYPE, PR_INSTANCE_KEY}};

LPSPropTagArray Columns() { return reinterpret_cast<LPSPropTagArray>(&kColumns); }

// A table reports a column it cannot supply with type PT_ERROR in the tag, so the type is tested
// before the value union is read.
bool HasValue(LPSPropValue row, int column, ULONG type) {
  return row && PROP_TYPE(row[column].ulPropTag) == type;
}

struct ImageByType {
  ULONG displayType;
  int image, selected;
};
// The pairs are the plain and the selected image: DT_DISTLIST shows 6, and 7 while selected.
// DT_MAILUSER is 0, which is also what GetDisplayType answers without a value, so such entries get
// image 20.
constexpr ImageByType kImages[] = {{DT_MAILUSER, 20, 20},       {DT_DISTLIST, 6, 7},        {DT_ORGANIZATION, 31, 32},
                                   {DT_PRIVATE_DISTLIST, 14, 15}, {DT_REMOTE_MAILUSER, 21, 21}, {DT_MODIFIABLE, 22, 23},
                                   {DT_GLOBAL, 8, 9},           {DT_LOCAL, 10, 11},         {DT_WAN, 18, 19}};
// Used for display types the table does not list, such as DT_FORUM; its own displayType is never
// compared.
constexpr ImageByType kOtherImage = {0, 16, 17};

const ImageByType& ImageFor(ULONG displayType) {
  for (const auto& i : kImages) {
    if (i.displayType == displayType) return i;
  }
  return kOtherImage;
}

// The property array of the table's next row, kept when the row set is freed; NULL for none.
LPSPropValue NextRow(LPMAPITABLE table) {
  LPSRowSet rows = nullptr;
  if (FAILED(table->QueryRows(1, 0, &rows)) || rows == nullptr) return nullptr;
  LPSPropValue row = nullptr;
  if (rows->cRows > 0) {
    row = rows->aRow[0].lpProps;
    // With the pointer cleared FreeProws releases the row set but not the properties. The caller
    // now owns them and must release them with MAPIFreeBuffer.
    rows->aRow[0].lpProps = nullptr;
  }
  FreeProws(rows);
  return row;
}

// A copy of a row in one MAPI buffer, texts and bytes included; NULL when memory runs out.
LPSPropValue CopyRow(LPSPropValue row) {
  LPSPropValue copy = nullptr;
  if (FAILED(MAPIAllocateBuffer(sizeof(SPropValue) * kMAPIColumns, reinterpret_cast<LPVOID*>(&copy)))) return nullptr;
  // This copies numbers completely but leaves text and binary pointers aimed at the source row;
  // the loop replaces those with copies.
  std::memcpy(copy, row, sizeof(SPropValue) * kMAPIColumns);
  for (int i = 0; i < kMAPIColumns; ++i) {
    SPropValue& v = copy[i];
    const ULONG type = PROP_TYPE(v.ulPropTag);
    const void* from = nullptr;
    ULONG size = 0;
    if (type == PT_STRING8 && v.Value.lpszA) {
      from = v.Value.lpszA;
      // The terminating zero is counted, so "Ann" takes 4 bytes.
      size = static_cast<ULONG>(std::strlen(v.Value.lpszA) + 1);
    } else if (type == PT_BINARY && v.Value.bin.cb && v.Value.bin.lpb) {
      from = v.Value.bin.lpb;
      size = v.Value.bin.cb;
    } else {
      continue;
    }
    LPVOID to = nullptr;
    // Memory from MAPIAllocateMore belongs to the first buffer, so one MAPIFreeBuffer on the copy
    // releases everything, here and later in SetRow.
    if (FAILED(MAPIAllocateMore(size, copy, &to))) {
      MAPIFreeBuffer(copy);
      return nullptr;
    }
    std::memcpy(to, from, size);
    if (type == PT_STRING8) v.Value.lpszA = static_cast<LPSTR>(to);
    else v.Value.bin.lpb = static_cast<LPBYTE>(to);
  }
  return copy;
}

void Notify(CMAPIEntry* entry, tagADDR_NOTIF& notif) {
  if (entry->m_pAddressBook) entry->m_pAddressBook->NotifySinks(&notif);
}

}  // namespace

// Takes over lpRow, which must be a MAPI buffer because SetRow releases it with MAPIFreeBuffer. A
// null row stands for the top of the tree, whose object type has to be set afterwards.
CMAPIEntry::CMAPIEntry(CAddressBook* pAddressBook, IAddrBook* pAddrBook, LPSPropValue lpRow)
    : m_lpAddrBook(pAddrBook), m_pAddressBook(pAddressBook) {
  // The entry keeps its own reference: a tree may still show it after the host's MAPILogoff
  // released the service's, and its commands then still reach a live book.
  if (m_lpAddrBook) m_lpAddrBook->AddRef();
  SetRow(lpRow);
}

CMAPIEntry::~CMAPIEntry() {
  MAPIFreeBuffer(m_lpShownProps);
  if (m_lpPropObject) m_lpPropObject->Release();
  m_lpShownProps = nullptr;
  m_lpPropObject = nullptr;
  SetRow(nullptr);
  // m_pSink is set only when Advise succeeded, so the connection number is valid here. This must
  // come before the table is released and the entry is gone, since the sink reaches the entry
  // through a plain pointer.
  if (m_pSink && m_lpTable) m_lpTable->Unadvise(m_ulConnection);  // the table releases the sink
  m_pSink = nullptr;
  if (m_lpTable) m_lpTable->Release();
  if (m_lpContainer) m_lpContainer->Release();
  m_lpTable = nullptr;
  m_lpContainer = nullptr;
  if (m_lpAddrBook) m_lpAddrBook->Release();
  m_lpAddrBook = nullptr;
}

// Replaces the row and takes ownership of the new one; passing the current row again does not free
// it. Pointers obtained earlier from GetDisplayName, GetEntryID or GetInstanceKey die with the old
// row.
void CMAPIEntry::SetRow(LPSPropValue lpRow) {
  // The entry-ID members point into the row, never at a global block of the base.
  if (m_lpRow && m_lpRow != lpRow) MAPIFreeBuffer(m_lpRow);
  m_lpRow = lpRow;
  m_lpEntryID = nullptr;
  m_ulEntryIDSize = 0;
  if (lpRow == nullptr) {
    m_ulObjType = 0;
    m_ulRowCount = 0;
    return;
  }
  // RowObjectType reads m_lpRow, so the row must already be stored.
  m_ulObjType = RowObjectType();
  if (HasValue(lpRow, kColEntryID, PT_BINARY)) {
    m_lpEntryID = lpRow[kColEntryID].Value.bin.lpb;
    m_ulEntryIDSize = lpRow[kColEntryID].Value.bin.cb;
  }
  m_ulRowCount = 0;
}

// The type as the row states it, or 0 without one. It can differ from m_ulObjType, which
// AdviseTable overwrites with the type OpenEntry reports and which the top of the tree carries
// without a row.
ULONG CMAPIEntry::RowObjectType() const {
  return HasValue(m_lpRow, kColObjectType, PT_LONG) ? m_lpRow[kColObjectType].Value.ul : 0;
}

LPCSTR CMAPIEntry::GetDisplayName() const {
  return HasValue(m_lpRow, kColDisplayName, PT_STRING8) ? m_lpRow[kColDisplayName].Value.lpszA : "";
}

LPBYTE CMAPIEntry::GetInstanceKey() const {
  return HasValue(m_lpRow, kColInstanceKey, PT_BINARY) ? m_lpRow[kColInstanceKey].Value.bin.lpb : nullptr;
}

ULONG CMAPIEntry::GetInstanceKeySize() const {
  return HasValue(m_lpRow, kColInstanceKey, PT_BINARY) ? m_lpRow[kColInstanceKey].Value.bin.cb : 0;
}

ULONG CMAPIEntry::GetDisplayType() const {
  return HasValue(m_lpRow, kColDisplayType, PT_LONG) ? m_lpRow[kColDisplayType].Value.ul : 0;
}

// The copy gets its own row and reference to the MAPI book but no container, table or sink; it
// needs its own AdviseTable. Null means the row could not be copied.
ADDR_ENTRY* CMAPIEntry::Duplicate(CAddressBook* pAddressBook, WORD) {
  LPSPropValue row = nullptr;
  if (m_lpRow && (row = CopyRow(m_lpRow)) == nullptr) return nullptr;
  auto* copy = new CMAPIEntry(pAddressBook ? pAddressBook : m_pAddressBook, m_lpAddrBook, row);
  // Without a row SetRow leaves the type at 0, and AdviseTable would then return without opening
  // anything.
  if (row == nullptr) copy->m_ulObjType = m_ulObjType;  // the top of the tree keeps its type
  return copy;
}

LPBYTE CMAPIEntry::GetEntryID() { return m_lpEntryID; }
ULONG CMAPIEntry::GetEntryIDSize() { return m_ulEntryIDSize; }

BOOL CMAPIEntry::Edit(CWnd* pParent, CAddressBook*) {
  CONTACTBOOK_MANAGE_STATE();
  if (m_lpAddrBook == nullptr) return FALSE;
  ULONG_PTR parent = reinterpret_cast<ULONG_PTR>(pParent ? pParent->m_hWnd : nullptr);
  const HRESULT hr = m_lpAddrBook->Details(&parent, nullptr, nullptr, m_ulEntryIDSize,
                                           reinterpret_cast<LPENTRYID>(m_lpEntryID), nullptr, nullptr, nullptr,
                                           DIALOG_MODAL);
  // Cancelling the dialog shows no message, yet the function still answers FALSE.
  if (FAILED(hr) && hr != MAPI_E_USER_CANCEL) MsgBoxIds(pParent, 40027, 40034, MB_ICONEXCLAMATION);
  return SUCCEEDED(hr) ? TRUE : FALSE;
}

// What is deleted depends on the parent. Under a CGroupEntry only the membership row is marked and
// the MAPI entry itself stays; under another CMAPIEntry the container is asked to delete the
// entry.
BOOL CMAPIEntry::Delete(CAddressBook* pAddressBook, ADDR_ENTRY* pParent) {
  CONTACTBOOK_MANAGE_STATE();
  if (auto* group = dynamic_cast<CGroupEntry*>(pParent)) {
    if (group->m_pADDRESS == nullptr || group->m_pGROUPDAT == nullptr) return FALSE;
    CString query;
    if (!FormatChecked(query, kDeleteQuery, EscapeLiteralText(GetDisplayName())) || query.IsEmpty()) {
      return FALSE;
    }
    qv::xbase::Relation relation;
    if (relation.init(group->m_pADDRESS->data) != 0) return FALSE;
    // The query selects persons by display name, and each leads to its memberships by PERSON_ID.
    // The scan type visits every membership of a person, not just the first, because the wanted
    // group may come later.
    const int node = relation.add_slave(0, group->m_pGROUPDAT->data, "PERSON_ID", group->m_pGROUPDAT->TAG_PERSON_ID);
    if (node <= 0 || relation.set_type(node, qv::xbase::kRelateScan) != 0 ||
        !SetQueryFromString(relation, query, kDeleteQuery)) {
      relation.free();
      return FALSE;
    }
    if (relation.lock() != 0) {
      DebugOutputString(4, "CMAPIEntry::Delete - master.lock()\n");
      relation.free();
      return FALSE;
    }
    qv::xbase::Table& members = group->m_pGROUPDAT->data;
    for (int rc = relation.top(); rc == qv::xbase::kOk; rc = relation.skip(1)) {
      if (members.recno() == 0 || members.deleted()) continue;
      // A person in groups 3 and 7 who is removed from 7 yields both rows; the one for 3 is passed
      // over, the one for 7 is marked and the walk ends.
      if (group->m_pGROUPDAT->GROUP_ID.as_long() != group->m_lGroupID) continue;
      members.mark_deleted();
      break;
    }
    relation.unlock();
    relation.free();
    // Nobody can copy a MAPI entry for the notification, so the entry announces itself.
    if (pAddressBook) {
      tagADDR_NOTIF notif;
      std::memset(&notif, 0, sizeof notif);
      notif.ulEvent = AB_ENTRY_DELETED;
      notif.pParentEntry = group;
      notif.ulInstanceKeySize = GetInstanceKeySize();
      // The key still points into this entry's row, so the entry must live until NotifySinks
      // returns.
      notif.lpInstanceKey = GetInstanceKey();
      pAddressBook->NotifySinks(&notif);
    }
    return TRUE;
  }
  if (pParent == nullptr) {
    DebugOutputString(4, "CMAPIEntry::Delete returns FALSE, has no parent entry\n");
    return FALSE;
  }
  auto* parent = dynamic_cast<CMAPIEntry*>(pParent);
  // The parent's container exists only after its AdviseTable has run.
  if (parent == nullptr || parent->m_lpTable == nullptr || parent->m_lpContainer == nullptr) return FALSE;
  SBinary id{m_ulEntryIDSize, m_lpEntryID};
  ENTRYLIST list{1, &id};
  const HRESULT hr = static_cast<LPABCONT>(parent->m_lpContainer)->DeleteEntries(&list, 0);
  // DeleteEntries can answer MAPI_W_PARTIAL_COMPLETION, which SUCCEEDED would accept; comparing
  // with S_OK reports it as not deleted. No notice is sent here: the parent's sink passes on the
  // table's own row event.
  return hr == S_OK ? TRUE : FALSE;
}

// The entry has no say of its own beyond not being a container; the parent decides. The parent is
// asked with null for its own parent, and this override answers FALSE to that.
BOOL CMAPIEntry::IsModifiable(ADDR_ENTRY* pParent) {
  return m_lpRow && RowObjectType() != MAPI_ABCONT && pParent && pParent->IsModifiable(nullptr);
}

BOOL CMAPIEntry::IsAddressable() {
  return m_lpRow && (RowObjectType() == MAPI_MAILUSER || RowObjectType() == MAPI_DISTLIST);
}

// A distribution list is both addressable and a container, but only MAPI_ABCONT counts as
// hierarchy.
BOOL CMAPIEntry::IsContainer() {
  return m_lpRow && (RowObjectType() == MAPI_ABCONT || RowObjectType() == MAPI_DISTLIST);
}

BOOL CMAPIEntry::IsHierarchy() { return m_lpRow && RowObjectType() == MAPI_ABCONT; }

CMenu* CMAPIEntry::CreateContextMenu(CWnd*, ADDR_ENTRY* pParent) {
  CONTACTBOOK_MANAGE_STATE();
  // The delete command is offered only when the parent allows it.
  return CanBeDeleted(pParent) ? BuildEntryMenu({{29000, ID_ENTRY_PHONE_LIST}, {29001, ID_ENTRY_DELETE}})
                               : BuildEntryMenu({{29000, ID_ENTRY_PHONE_LIST}});
}

// The argument is the parent, as CreateContextMenu passes it. On top of the base class's rule,
// members of a distribution list cannot be deleted.
BOOL CMAPIEntry::CanBeDeleted(ADDR_ENTRY* pEntry) {
  if (!ADDR_ENTRY::CanBeDeleted(pEntry)) return FALSE;
  auto* mapi = dynamic_cast<CMAPIEntry*>(pEntry);
  return !(mapi && mapi->RowObjectType() == MAPI_DISTLIST);
}

// Only other MAPI entries can be dropped here, and address book containers are refused.
BOOL CMAPIEntry::CanAccept(ADDR_ENTRY* pDropped) {
  auto* mapi = dynamic_cast<CMAPIEntry*>(pDropped);
  return mapi && mapi->m_ulObjType != MAPI_ABCONT && IsContainer();
}

BOOL CMAPIEntry::Accept(ADDR_ENTRY* pDropped) {
  DebugOutputString(4, "CMAPIEntry::Accept %p", static_cast<void*>(pDropped));
  auto* mapi = dynamic_cast<CMAPIEntry*>(pDropped);
  if (mapi == nullptr || !IsContainer()) return FALSE;
  SBinary id{mapi->m_ulEntryIDSize, mapi->m_lpEntryID};
  ENTRYLIST list{1, &id};
  if (m_ulObjType == MAPI_DISTLIST || m_ulObjType == MAPI_ABCONT) {
    // The copy goes through the open container, so a drop fails until AdviseTable has opened this
    // entry.
    if (m_lpContainer == nullptr) return FALSE;
    if (FAILED(static_cast<LPABCONT>(m_lpContainer)->CopyEntries(&list, 0, nullptr, 1))) return FALSE;
  }
  DebugOutputString(4, "CMAPIEntry::Accept returning TRUE");
  return TRUE;
}

BOOL CMAPIEntry::ConstructName(int, LPSTR lpszBuffer) {
  CopyName(lpszBuffer, GetDisplayName());
  return TRUE;
}

int CMAPIEntry::GetImage(void*) { return ImageFor(GetDisplayType()).image; }
int CMAPIEntry::GetSelectedImage(void*) { return ImageFor(GetDisplayType()).selected; }

HRESULT CMAPIEntry::OpenHierarchyTable() {
  return m_lpContainer ? m_lpContainer->GetHierarchyTable(0, &m_lpTable) : MAPI_E_NOT_FOUND;
}

HRESULT CMAPIEntry::OpenContentsTable() {
  return m_lpContainer ? m_lpContainer->GetContentsTable(0, &m_lpTable) : MAPI_E_NOT_FOUND;
}

// Opens the container and its table once; later calls return at the first line. Entries that
// cannot hold others answer S_OK with nothing opened, so callers may call it on every child. The
// result reports OpenEntry only.
HRESULT CMAPIEntry::AdviseTable(HWND hWnd, BOOL bAdvise) {
  if (m_lpContainer) return S_OK;
  if (m_ulObjType != MAPI_ABCONT && m_ulObjType != MAPI_DISTLIST) return S_OK;
  if (m_lpAddrBook == nullptr) return MAPI_E_NOT_FOUND;
  ULONG type = 0;
  LPUNKNOWN unknown = nullptr;
  // Zero length and a null ID ask MAPI for the root container, which is what an entry without a
  // row stands for.
  const HRESULT hr = m_lpAddrBook->OpenEntry(m_lpRow ? m_ulEntryIDSize : 0,
                                             m_lpRow ? reinterpret_cast<LPENTRYID>(m_lpEntryID) : nullptr, nullptr, 0,
                                             &type, &unknown);
  if (FAILED(hr)) return hr;
  m_ulObjType = type;
  m_lpContainer = static_cast<LPMAPICONTAINER>(unknown);
  // The root lists its containers through the hierarchy table, while any entry with a row lists
  // its contents.
  HRESULT step = m_lpRow ? OpenContentsTable() : OpenHierarchyTable();
  if (SUCCEEDED(step)) step = m_lpTable->GetRowCount(1, &m_ulRowCount);
  // The columns must be set before rows are fetched, or the kCol positions would not fit them.
  if (SUCCEEDED(step)) step = m_lpTable->SetColumns(Columns(), 0);
  if (m_lpTable && bAdvise) {
    auto* sink = new IQVMAPIAdviseSink(hWnd, this);
    // This reference keeps the sink alive across Advise. When Advise fails, the Release below
    // gives it up and m_pSink stays unset, so the destructor does not unadvise.
    sink->AddRef();
    if (FAILED(m_lpTable->Advise(fnevTableModified, sink, &m_ulConnection))) {
      DebugOutputString(1, "Could not advise m_pIMAPITable %p", static_cast<void*>(m_lpTable));
    } else {
      m_pSink = sink;
    }
    sink->Release();  // the table holds its own reference
  }
  return hr;
}

// The index counts from 0, and the call moves the table's cursor. Past the end there is no row to
// read: with 3 rows, index 3 gives null. The caller owns the returned row.
LPSPropValue CMAPIEntry::GetRowAt(ULONG ulIndex) {
  if (m_lpTable == nullptr) return nullptr;
  LONG sought = 0;
  if (FAILED(m_lpTable->SeekRow(BOOKMARK_BEGINNING, static_cast<LONG>(ulIndex), &sought))) return nullptr;
  return NextRow(m_lpTable);
}

CMAPIEntry* CMAPIEntry::CreateChildAt(ULONG ulIndex, HWND hWnd) {
  LPSPropValue row = GetRowAt(ulIndex);
  if (row == nullptr) return nullptr;
  // The child takes over the row, and the caller owns the child. It is returned even if opening
  // its own container fails.
  auto* child = new CMAPIEntry(m_pAddressBook, m_lpAddrBook, row);
  child->AdviseTable(hWnd, TRUE);
  return child;
}

// Makes a child for the row that a notification named by its instance key. The key bytes are only
// borrowed for the search.
CMAPIEntry* CMAPIEntry::CreateChildByInstanceKey(ULONG cbKey, LPBYTE lpKey, HWND hWnd) {
  if (m_lpTable == nullptr) return nullptr;
  SPropValue key{};
  key.ulPropTag = PR_INSTANCE_KEY;
  key.Value.bin.cb = cbKey;
  key.Value.bin.lpb = lpKey;
  SRestriction restriction{};
  restriction.rt = RES_PROPERTY;
  restriction.res.resProperty.relop = RELOP_EQ;
  restriction.res.resProperty.ulPropTag = PR_INSTANCE_KEY;
  restriction.res.resProperty.lpProp = &key;
  // FindRow leaves the cursor on the match, so NextRow reads exactly that row.
  if (FAILED(m_lpTable->FindRow(&restriction, BOOKMARK_BEGINNING, 0))) return nullptr;
  LPSPropValue row = NextRow(m_lpTable);
  if (row == nullptr) return nullptr;
  auto* child = new CMAPIEntry(m_pAddressBook, m_lpAddrBook, row);
  child->AdviseTable(hWnd, TRUE);
  return child;
}

// Asks the table for its present count; the stored count changes only when the caller passes the
// result to SetRowCount.
BOOL CMAPIEntry::QueryRowCount(ULONG* pulCount) {
  if (m_lpTable == nullptr || pulCount == nullptr) return FALSE;
  return SUCCEEDED(m_lpTable->GetRowCount(1, pulCount)) ? TRUE : FALSE;
}

CMAPIEntry* CMAPIEntry::NewFromTemplate(CWnd*, int) { return nullptr; }

LPBYTE MAPIEntryInstanceKey(CMAPIEntry* pEntry) { return pEntry ? pEntry->GetInstanceKey() : nullptr; }
ULONG MAPIEntryInstanceKeySize(CMAPIEntry* pEntry) { return pEntry ? pEntry->GetInstanceKeySize() : 0; }

// The entry is held as a plain pointer and must outlive the registration, which its destructor
// ends with Unadvise.
IQVMAPIAdviseSink::IQVMAPIAdviseSink(HWND hWnd, CMAPIEntry* pEntry) : m_hWnd(hWnd), m_pMAPIEntry(pEntry) {
  DebugOutputString(4, "IQVMAPIAdviseSink::IQVMAPIAdviseSink %p, m_pMAPIEntry %p, table %p", static_cast<void*>(this),
                    static_cast<void*>(pEntry), static_cast<void*>(pEntry ? pEntry->m_lpTable : nullptr));
}

STDMETHODIMP IQVMAPIAdviseSink::QueryInterface(REFIID, LPVOID* ppvObj) {
  if (ppvObj) *ppvObj = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) IQVMAPIAdviseSink::AddRef() { return ++m_cRef; }

STDMETHODIMP_(ULONG) IQVMAPIAdviseSink::Release() {
  // The count is kept in a local because the member is gone after the delete.
  const ULONG count = --m_cRef;
  if (count == 0) delete this;
  return count;
}

// Translates each table event into a tagADDR_NOTIF for the entry's address book. Keys taken from
// the notification belong to MAPI and last only for this call, so a receiver that needs them later
// must copy them.
STDMETHODIMP_(ULONG) IQVMAPIAdviseSink::OnNotify(ULONG cNotif, LPNOTIFICATION lpNotifications) {
  CONTACTBOOK_MANAGE_STATE();
  for (ULONG i = 0; i < cNotif && lpNotifications; ++i) {
    const NOTIFICATION& n = lpNotifications[i];
    if (n.ulEventType != fnevTableModified) continue;
    DebugOutputString(4, "IQVMAPIAdviseSink::OnNotify");
    const TABLE_NOTIFICATION& tab = n.info.tab;
    tagADDR_NOTIF notif;
    std::memset(&notif, 0, sizeof notif);
    switch (tab.ulTableEvent) {
      // After these events single rows can no longer be followed, so only the watched entry is
      // named, by its entry ID.
      case TABLE_CHANGED:
      case TABLE_SORT_DONE:
      case TABLE_RELOAD:
        DebugOutputString(4, "TABLE_CHANGED");
        notif.ulEvent = AB_TABLE_CHANGED;
        notif.lpEntryID = m_pMAPIEntry->GetEntryID();
        notif.ulEntryIDSize = m_pMAPIEntry->GetEntryIDSize();
        Notify(m_pMAPIEntry, notif);
        break;
      case TABLE_ROW_ADDED:
        DebugOutputString(4, "TABLE_ROW_ADDED");
        DebugOutputString(4, "lpNotifications[ulIndex].info.tab.propIndex.cb = %d\n", tab.propIndex.Value.bin.cb);
        DebugOutputString(4, "lpNotifications[ulIndex].info.tab.propIndex.lpb = %p\n",
                          static_cast<void*>(tab.propIndex.Value.bin.lpb));
        DebugOutputString(4, "lpNotifications[ulIndex].info.tab.propPrior.lpb = %p\n",
                          static_cast<void*>(tab.propPrior.Value.bin.lpb));
        DebugOutputString(4, "lpNotifications[ulIndex].info.tab.propPrior.cb = %d\n", tab.propPrior.Value.bin.cb);
        DebugOutputString(4, "lpNotifications[ulIndex].info.tab.row.cValues = %d\n", tab.row.cValues);
        DebugOutputString(4, "lpNotifications[ulIndex].info.tab.row.lpProps = %p\n",
                          static_cast<void*>(tab.row.lpProps));
        SendEntryAddedNotification(n);
        break;
      case TABLE_ROW_DELETED: {
        DebugOutputString(4, "TABLE_ROW_DELETED");
        ULONG count = 0;
        // If the count cannot be read, this event is dropped and the loop goes on with the next
        // one.
        if (!m_pMAPIEntry->QueryRowCount(&count)) break;
        notif.ulEvent = AB_ENTRY_DELETED;
        notif.ulInstanceKeySize = tab.propIndex.Value.bin.cb;
        notif.lpInstanceKey = tab.propIndex.Value.bin.lpb;
        notif.ulParentInstanceKeySize = m_pMAPIEntry->GetInstanceKeySize();
        notif.lpParentInstanceKey = m_pMAPIEntry->GetInstanceKey();
        Notify(m_pMAPIEntry, notif);
        // The stored count is updated after the notice: when 5 rows become 4, receivers still see
        // 5 while they remove the item.
        m_pMAPIEntry->SetRowCount(count);
        break;
      }
      case TABLE_ROW_MODIFIED:
        DebugOutputString(4, "TABLE_ROW_MODIFIED");
        notif.ulEvent = AB_ENTRY_CHANGED;
        // The entry ID is that of the watched container; the changed row is identified by the
        // instance key alone.
        notif.lpEntryID = m_pMAPIEntry->GetEntryID();
        notif.ulEntryIDSize = m_pMAPIEntry->GetEntryIDSize();
        notif.ulInstanceKeySize = tab.propIndex.Value.bin.cb;
        notif.lpInstanceKey = tab.propIndex.Value.bin.lpb;
        notif.ulParentInstanceKeySize = m_pMAPIEntry->GetInstanceKeySize();
        notif.lpParentInstanceKey = m_pMAPIEntry->GetInstanceKey();
        Notify(m_pMAPIEntry, notif);
        break;
      default:
        DebugOutputString(4, "Unhandled case");
        break;
    }
  }
  return 0;
}

// The new row reaches every tree that shows the watched entry: NotifySinks makes each tree its
// own entry of the row under the watched entry's item.
void IQVMAPIAdviseSink::SendEntryAddedNotification(const NOTIFICATION& n) {
  DebugOutputString(4, "IQVMAPIAdviseSink::%p , m_pMAPIEntry %p, %s, SendEntryAddedNotification\n",
                    static_cast<void*>(this), static_cast<void*>(m_pMAPIEntry), m_pMAPIEntry->GetDisplayName());
  ULONG count = 0;
  // Here the count is updated before the notice, unlike for a deleted row: when 5 rows become 6,
  // receivers already see 6.
  if (m_pMAPIEntry->QueryRowCount(&count)) m_pMAPIEntry->SetRowCount(count);
  tagADDR_NOTIF notif;
  std::memset(&notif, 0, sizeof notif);
  notif.ulEvent = AB_ENTRY_ADDED;
  notif.ulInstanceKeySize = n.info.tab.propIndex.Value.bin.cb;
  // Only the key of the new row is passed on, not its properties, so the row has to be fetched
  // again through it.
  notif.lpInstanceKey = n.info.tab.propIndex.Value.bin.lpb;
  notif.ulParentInstanceKeySize = m_pMAPIEntry->GetInstanceKeySize();
  notif.lpParentInstanceKey = m_pMAPIEntry->GetInstanceKey();
  // TVI_SORT makes the tree control place the new item alphabetically among its siblings.
  notif.TreeItem.hInsertAfter = TVI_SORT;
  Notify(m_pMAPIEntry, notif);
}
