// Registrations of windows and sinks with their own table objects, the entries each shows, and
// the delivery of change notifications to them.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "contactbook/address_book.h"
#include "contactbook/engine_helpers.h"
#include "contactbook/entries.h"
#include "contactbook/mapi_entry.h"
#include "contactbook/trace.h"
#include "kernel/file_watch.h"
#include "qvhelp/qvhelp.h"
#include "lookup_support.h"
#include "registry/store.h"
#include "service_state.h"
#include "trace_filter.h"
#include "window_points.h"

namespace {

constexpr int kNameBufferSize = 512;
constexpr int kProductNameSize = 256;

std::string ProductName() {
  char name[kProductNameSize] = {};
  if (!qvhelpGetProductName(name, kProductNameSize)) name[0] = '\0';
  // strnlen bounds the length should the name fill the whole buffer without a terminating zero. A
  // failed call yields an empty name, which is stored and compared like any other.
  return std::string(name, strnlen(name, kProductNameSize));
}

// A registration with no window, sink or sink object receives no notifications and serves just for
// its tables. Register and UnRegister both ask this, so the three members must not change in
// between, or the tables would take the wrong way out.
bool IsPrivate(HWND hWnd, ADDRSINKPROC pfnSink, LPVOID pvSinkObject) {
  return hWnd == nullptr && pfnSink == nullptr && pvSinkObject == nullptr;
}

// Where a registration's three tables stand now, with the default directory read once for the three.
struct TableLocations {
  std::string groups, people, members;
  // Compared as text, member by member; TakeSpareTables uses it to set the paths of the open
  // tables against those looked up anew.
  bool operator==(const TableLocations&) const = default;
};

TableLocations LocateTables() {
  qv::contactbook::TableLocator where;
  TableLocations at;
  at.groups = where.Path("Group Database", "GROUPINF");
  at.people = where.Path("Address Database", "ADDRESS");
  at.members = where.Path("Group Member Data", "GROUPDAT");
  return at;
}

template <class F>
void ForEachTable(CRegisteredObject& reg, F f) {
  // The loop cannot be stopped from within f, so callers that test the tables gather their verdict
  // in a captured flag.
  for (qv::xbase::Table* table : {&reg.m_recGROUPINF.data, &reg.m_recADDRESS.data, &reg.m_recGROUPDAT.data}) f(*table);
}

// A copy of the notified entry ID: sinks called during a scan may replace the entry's block.
struct EntryIdView {
  // A null pointer or a zero size gives an empty ID of size 0, which in turn matches the records
  // of entries without an ID.
  EntryIdView(const BYTE* from, ULONG n) : held(from && n ? std::vector<BYTE>(from, from + n) : std::vector<BYTE>()) {
    bytes = held.data();
    size = static_cast<ULONG>(held.size());
  }
  // The member bytes points into this object's own vector; a copied view would still point into
  // the vector of the first, so copying is ruled out.
  EntryIdView(const EntryIdView&) = delete;
  EntryIdView& operator=(const EntryIdView&) = delete;
  std::vector<BYTE> held;
  const BYTE* bytes = nullptr;
  ULONG size = 0;
};

// The entry's own entry ID when the entry is given, else the record's fields.
EntryIdView NotifiedEntryID(const tagADDR_NOTIF& notif) {
  // The braces build the view directly in the caller's variable. A named local could not be
  // returned, as the view can be neither copied nor moved.
  if (notif.pEntry) return {notif.pEntry->GetEntryID(), notif.pEntry->GetEntryIDSize()};
  return {notif.lpEntryID, notif.ulEntryIDSize};
}

// Both size and pointer must be there. This test sends a notification down the MAPI route, where
// the item is searched for in the tree by key and not through the notification records.
bool HasInstanceKey(const tagADDR_NOTIF& notif) { return notif.ulInstanceKeySize != 0 && notif.lpInstanceKey != nullptr; }

HTREEITEM FindMAPIItem(HWND hTree, const tagADDR_NOTIF& notif) {
  return FindMAPIEntryInTree(hTree, TreeView_GetRoot(hTree), notif.ulInstanceKeySize, notif.lpInstanceKey,
                             notif.ulParentInstanceKeySize, notif.lpParentInstanceKey);
}

// A MAPI member that left an own group names the group: only its item under that group's item
// goes, wherever else the same MAPI entry is shown.
HTREEITEM FindDeletedMAPIItem(HWND hTree, const tagADDR_NOTIF& notif) {
  // Without an own group as parent the whole tree is searched. With one, the group's item is found
  // first by its entry ID, passed in the place of an instance key, and then just its direct
  // children are compared. A group not shown, or one without the member, gives null, and
  // NotifyDeleted then makes no call.
  ADDR_ENTRY* group = notif.pParentEntry;
  if (group == nullptr || !group->IsKindOf(RUNTIME_CLASS(CGroupEntry))) return FindMAPIItem(hTree, notif);
  HTREEITEM groupItem =
      FindMAPIEntryInTree(hTree, TreeView_GetRoot(hTree), group->GetEntryIDSize(), group->GetEntryID(), 0, nullptr);
  HTREEITEM first = groupItem ? TreeView_GetChild(hTree, groupItem) : nullptr;
  for (HTREEITEM item = first; item; item = TreeView_GetNextSibling(hTree, item)) {
    ADDR_ENTRY* entry = GetTreeItemEntry(hTree, item);
    if (!IsMAPIEntry(entry)) continue;
    auto* mapi = static_cast<CMAPIEntry*>(entry);
    if (KeysEqual(notif.ulInstanceKeySize, notif.lpInstanceKey, MAPIEntryInstanceKeySize(mapi),
                  MAPIEntryInstanceKey(mapi)))
      return item;
  }
  return nullptr;
}

// The calls of a list-box registration (with the record's locator) and of a list control.
void CallListSinks(CRegisteredObject* reg, const tagADDR_NOTIF& source, const tagLB_INSERTSTRUCT& locator) {
  if (reg->m_dwType & LISTBOX_TYPE) {
    // Each call gets its own copy, because a sink may write to the record it is given; what the
    // list-box call changes must not reach the list-control call.
    tagADDR_NOTIF copy = source;
    copy.ListBoxItem = locator;
    reg->CallSink(&copy);
  }
  if (reg->m_dwType & LISTCTRL_TYPE) {
    tagADDR_NOTIF copy = source;
    reg->CallSink(&copy);
  }
}

}  // namespace

IMPLEMENT_DYNAMIC(CRegisteredObject, CObject)

std::uint64_t CNotificationList::IdHash(const BYTE* lpEntryID, ULONG ulSize) {
  // Eight bytes at a time, each word mixed in by a multiplication; the end as splitmix64 ends.
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ ulSize;
  ULONG at = 0;
  for (; lpEntryID && at + 8 <= ulSize; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, lpEntryID + at, 8);
    h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
  }
  // The last one to seven bytes. An ID of 24 bytes is three full words and skips this; one of 27
  // bytes leaves three bytes for the zeroed word.
  if (lpEntryID && at < ulSize) {
    std::uint64_t word = 0;
    std::memcpy(&word, lpEntryID + at, ulSize - at);
    h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
  }
  h ^= h >> 31;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 32);
}

// Gives the slot of the ID's chain, or the table's size when there is none; an empty table gives
// 0, which is its size too. Callers therefore test the result against m_byEntry.size(). The
// table's size is a power of two, so the mask replaces a division, and GrowEntries keeps free
// slots in it, without which a search for an absent ID would not end.
std::size_t CNotificationList::FindEntry(const BYTE* lpEntryID, ULONG ulSize, std::uint64_t hash) const {
  const std::size_t n = m_byEntry.size();
  if (n == 0) return 0;
  for (std::size_t slot = hash & (n - 1);; slot = (slot + 1) & (n - 1)) {
    const Chain& chain = m_byEntry[slot];
    if (!Used(chain)) return n;
    // The stored half of the hash spares most byte comparisons, and Matches decides. The oldest
    // record can speak for the chain because all records of a chain have the same entry ID.
    if (chain.hash == static_cast<std::uint32_t>(hash) && chain.oldest->Matches(lpEntryID, ulSize)) return slot;
  }
}

void CNotificationList::GrowEntries(std::size_t entries) {
  // The table is at most three quarters full: 16 slots take 12 entries, and a thirteenth (52 > 48)
  // doubles them to 32. It does not shrink here.
  std::size_t n = m_byEntry.empty() ? 16 : m_byEntry.size();
  while (entries * 4 > n * 3) n *= 2;
  if (n == m_byEntry.size()) return;
  ChainTable old(n, Chain{0, 0, nullptr, nullptr});
  old.swap(m_byEntry);
  for (const Chain& chain : old) {
    if (!Used(chain)) continue;
    // Slots depend on the table's size, so each chain in use is placed anew from its stored hash.
    // The IDs need not be compared, since no two chains share one.
    std::size_t slot = chain.hash & (n - 1);
    while (Used(m_byEntry[slot])) slot = (slot + 1) & (n - 1);
    m_byEntry[slot] = chain;
  }
}

// Linear probing without tombstones: the chains after the freed slot that would be found through
// it move back into it.
void CNotificationList::EraseEntry(std::size_t slot) {
  const std::size_t mask = m_byEntry.size() - 1;
  for (std::size_t next = (slot + 1) & mask; Used(m_byEntry[next]); next = (next + 1) & mask) {
    // With slot 5 freed and a chain at 6 whose home is 5, the chain moves to 5, since a search
    // from 5 would stop at the gap. If its home is 6, it stays. Across the end of a table of 16,
    // with slot 15 freed, a chain at 0 with home 15 moves and one with home 0 stays.
    const std::size_t home = m_byEntry[next].hash & mask;
    // Does `home` lie cyclically in (slot, next]? Then the chain stays where it is.
    const bool stays = slot <= next ? (home > slot && home <= next) : (home > slot || home <= next);
    if (stays) continue;
    m_byEntry[slot] = m_byEntry[next];
    slot = next;
  }
  // The gap has travelled to the last chain moved, so this slot is cleared and not the one first
  // passed in.
  m_byEntry[slot] = Chain{0, 0, nullptr, nullptr};
  --m_entries;
}

// Hands out a record removed earlier when there is one, which saves an allocation for each item
// shown. The caller fills it and gives it back through Add.
std::unique_ptr<CNotification> CNotificationList::Fresh() {
  if (m_spare.empty()) return std::make_unique<CNotification>();
  std::unique_ptr<CNotification> rec = std::move(m_spare.back());
  m_spare.pop_back();
  rec->entryID.clear();  // its room stays for the next ID
  // BeginNotification writes just the parts of the locator that the registration's type calls for,
  // so a reused record would otherwise keep the item handle or row of its former entry.
  std::memset(&rec->locator, 0, sizeof rec->locator);
  rec->serial = 0;
  rec->olderOfEntry = rec->newerOfEntry = nullptr;
  return rec;
}

CNotification* CNotificationList::Add(std::unique_ptr<CNotification> rec) {
  CNotification* added = rec.get();
  // Serials rise by one and clear() does not reset them, so m_byOrder stays sorted by serial and a
  // scan's end mark tells older records from those added during the scan.
  added->serial = m_next++;
  added->olderOfEntry = added->newerOfEntry = nullptr;
  const ULONG size = static_cast<ULONG>(added->entryID.size());
  const std::uint64_t hash = IdHash(added->entryID.data(), size);
  const std::size_t at = FindEntry(added->entryID.data(), size, hash);
  if (at < m_byEntry.size()) {
    // Another item for an entry already shown: the record goes to the newest end of the chain, so
    // a walk from the oldest meets rising serials, which NextOfEntry relies on.
    Chain& chain = m_byEntry[at];
    added->olderOfEntry = chain.newest;
    chain.newest->newerOfEntry = added;
    chain.newest = added;
  } else {
    // Room is made before the slot is sought, because growing moves every chain; a slot found in
    // the smaller table would no longer hold.
    GrowEntries(m_entries + 1);
    const std::size_t mask = m_byEntry.size() - 1;
    std::size_t slot = hash & mask;
    while (Used(m_byEntry[slot])) slot = (slot + 1) & mask;
    m_byEntry[slot] = Chain{static_cast<std::uint32_t>(hash), m_generation, added, added};
    ++m_entries;
  }
  // The list takes ownership here, and the raw pointer handed back is good until the record is
  // removed. The serial is kept in the slot as well, so the slot can still be searched past once
  // its record is gone.
  m_byOrder.push_back({added->serial, std::move(rec)});
  ++m_live;
  return added;
}

// The first position whose serial is not below from, or the size when there is none. Removed
// records leave their slots and serials behind, so the binary search still runs over a sorted
// array.
std::size_t CNotificationList::FirstSlotFrom(Serial from) const {
  return static_cast<std::size_t>(
      std::lower_bound(m_byOrder.begin(), m_byOrder.end(), from,
                       [](const Slot& slot, Serial serial) { return slot.serial < serial; }) -
      m_byOrder.begin());
}

void CNotificationList::Remove(CNotification* rec) {
  if (rec == nullptr) return;
  const std::size_t slot = FirstSlotFrom(rec->serial);
  // A record of another list, or one already removed, fails this test and is left alone, since its
  // serial does not lead back to the same pointer.
  if (slot >= m_byOrder.size() || m_byOrder[slot].rec.get() != rec) return;  // not one of these records
  const ULONG size = static_cast<ULONG>(rec->entryID.size());
  // Looked up before any link is changed, as FindEntry compares the ID through the chain's oldest
  // record, which may be this one.
  const std::size_t at = FindEntry(rec->entryID.data(), size, IdHash(rec->entryID.data(), size));
  // Four positions in the chain: a record in the middle joins its neighbours, the newest hands its
  // place to the one before, the oldest to the one after, and a lone record takes the entry out of
  // the table.
  if (rec->olderOfEntry) {
    rec->olderOfEntry->newerOfEntry = rec->newerOfEntry;
    if (rec->newerOfEntry) {
      rec->newerOfEntry->olderOfEntry = rec->olderOfEntry;
    } else if (at < m_byEntry.size()) {
      m_byEntry[at].newest = rec->olderOfEntry;
    }
  } else if (at < m_byEntry.size()) {
    if (CNotification* next = rec->newerOfEntry) {
      next->olderOfEntry = nullptr;
      m_byEntry[at].oldest = next;
    } else {
      EraseEntry(at);
    }
  }
  // The record is kept for Fresh and not destroyed, so a pointer held past this call may soon
  // describe another entry. Scans keep the serial or a copied locator instead.
  m_spare.push_back(std::move(m_byOrder[slot].rec));
  --m_live;
  // Empty slots are swept out once there are more than 64 slots and fewer than half hold a record:
  // with 65 slots, 32 live records bring it about and 33 do not. Positions shift then, so the
  // cursor is reset; serials do not change, so a running scan can go on.
  if (m_byOrder.size() > 64 && m_live * 2 < m_byOrder.size()) {
    std::erase_if(m_byOrder, [](const Slot& s) { return !s.rec; });
    m_cursor = 0;
  }
}

CNotification* CNotificationList::NextFrom(Serial from, Serial end) const {
  std::size_t slot;
  // m_cursor is a mere hint from the last answer. It is used when the serial sought falls between
  // its slot and the next one; otherwise a binary search finds the place. A plain walk thus moves
  // on one slot at a time.
  if (m_cursor < m_byOrder.size() && m_byOrder[m_cursor].serial < from &&
      (m_cursor + 1 == m_byOrder.size() || m_byOrder[m_cursor + 1].serial >= from)) {
    slot = m_cursor + 1;  // the next slot after the last answer
  } else {
    slot = FirstSlotFrom(from);
  }
  while (slot < m_byOrder.size() && !m_byOrder[slot].rec) ++slot;
  if (slot >= m_byOrder.size()) return nullptr;
  m_cursor = slot;
  return m_byOrder[slot].serial < end ? m_byOrder[slot].rec.get() : nullptr;
}

// Gives the entry's oldest record with a serial in [from, end), or null. A caller goes on with the
// serial of the last record plus one, which works even if that record has been removed in the
// meantime.
CNotification* CNotificationList::NextOfEntry(const BYTE* lpEntryID, ULONG ulSize, Serial from, Serial end) const {
  const std::size_t at = FindEntry(lpEntryID, ulSize, IdHash(lpEntryID, ulSize));
  if (at >= m_byEntry.size()) return nullptr;
  // An entry is shown a few times at most: its records are walked from the oldest.
  CNotification* rec = m_byEntry[at].oldest;
  while (rec && rec->serial < from) rec = rec->newerOfEntry;
  return rec && rec->serial < end ? rec : nullptr;
}

void CNotificationList::Prefetch(const BYTE* lpEntryID, ULONG ulSize) const {
  // Touches just the slot where the search for this ID would begin and changes nothing; an empty
  // table has no slot to name.
  if (!m_byEntry.empty()) __builtin_prefetch(&m_byEntry[IdHash(lpEntryID, ulSize) & (m_byEntry.size() - 1)]);
}

void CNotificationList::Reserve(std::size_t more) {
  // Counts each coming record as a new entry, the largest number of chains they can need; several
  // records of one entry leave slots over.
  GrowEntries(m_entries + more);
  m_byOrder.reserve(m_byOrder.size() + more);
}

void CNotificationList::clear() {
  // The records and the table's room stay for the next filling; its slots are left as they are,
  // of a generation gone by (after four thousand million emptyings they are written over once).
  if (m_entries != 0 && ++m_generation == 0) {
    std::fill(m_byEntry.begin(), m_byEntry.end(), Chain{0, 0, nullptr, nullptr});
    m_generation = 1;
  }
  m_entries = 0;
  m_spare.reserve(m_spare.size() + m_live);
  for (Slot& slot : m_byOrder)
    if (slot.rec) m_spare.push_back(std::move(slot.rec));
  m_byOrder.clear();
  m_live = 0;
  m_cursor = 0;
}

BOOL CNotification::Matches(const BYTE* lpEntryID, ULONG ulSize) const {
  if (ulSize != entryID.size()) return FALSE;
  // Two empty IDs are equal whatever the pointer, so entries without an ID share one chain.
  if (ulSize == 0) return TRUE;
  return lpEntryID != nullptr && std::memcmp(entryID.data(), lpEntryID, ulSize) == 0;
}

CRegisteredObject::CRegisteredObject(HWND hWnd, DWORD dwType, ADDRSINKPROC pfnSink, LPVOID pvSinkObject)
    : m_hWnd(hWnd), m_dwType(dwType), m_pvSinkObject(pvSinkObject), m_pvSinkFunction(pfnSink) {}

CRegisteredObject::~CRegisteredObject() {
  DebugOutputString(11, "CRegisteredObject::~CRegisteredObject %p", static_cast<void*>(this));
  m_Notifications.ForEach([this](const CNotification& rec) {
    DebugOutputString(11, "CRegisteredObject::~CRegisteredObject %p, Deleting Notification %p", static_cast<void*>(this),
                      static_cast<const void*>(&rec));
  });
  m_Notifications.clear();
  // UnRegister has already closed the tables by the time it deletes; this second call passes over
  // closed tables. It is needed where a spare is dropped or an opening failed.
  CloseTables();
}

BOOL CRegisteredObject::OpenTables(qv::xbase::Context& context) {
  context.clear_error();
  // Count and product are taken before the paths are looked up. A registry change in between
  // leaves an outdated count here, and TakeSpareTables then compares the paths again instead of
  // relying on them.
  m_nLocationCount = qv::registry::change_count();
  m_strLocationProduct = ProductName();
  const TableLocations at = LocateTables();
  bool ok = m_recGROUPINF.OpenAt(context, at.groups) == 0 && context.error() == 0;
  ok = ok && m_recADDRESS.OpenAt(context, at.people) == 0 && context.error() == 0;
  ok = ok && m_recGROUPDAT.OpenAt(context, at.members) == 0 && context.error() == 0;
  // The first failure stops the later opens, and the tables already open are closed, so the object
  // has all three or none. The error is cleared because the context is shared with other
  // registrations.
  if (!ok) {
    context.clear_error();
    CloseTables();
  }
  return ok ? TRUE : FALSE;
}

void CRegisteredObject::CloseTables() {
  m_PhoneLookups.clear();
  for (qv::xbase::Table* table : {&m_recGROUPINF.data, &m_recADDRESS.data, &m_recGROUPDAT.data}) {
    if (!table->is_open()) continue;
    if (table->changed() != 0) {
      // Changes are written while the lock is still held, so another process that gets the lock
      // next finds them in the file.
      table->flush();
      table->unlock();
    }
    table->close();
  }
}

LONG CRegisteredObject::CallSink(tagADDR_NOTIF* pNotif) {
  DebugOutputString(11, "CRegisteredObject %p, addrNotify %p", static_cast<void*>(this), static_cast<void*>(pNotif));
  void* sink = nullptr;
  static_assert(sizeof sink == sizeof m_pvSinkFunction);
  // A function pointer cannot be turned into void* by static_cast, so its bytes are copied for the
  // trace; the assertion above makes sure they fit.
  std::memcpy(&sink, &m_pvSinkFunction, sizeof sink);
  DebugOutputString(11, "m_pvSinkFunction %p, m_pvSinkObject %p", sink, m_pvSinkObject);
  // The key tells the sink which registration is meant. Without a sink the answer is 0, which
  // NotifyDeleted takes as no item removed.
  return m_pvSinkFunction ? m_pvSinkFunction(m_pvSinkObject, pNotif, m_wKey) : 0;
}

// Keys count up and skip 0 and every key still in use when the counter wraps.
WORD CAddressBook::TakeKey() {
  WORD key = m_wNextKey;
  // All 65536 values are tried once. With the counter at 0xFFFF and that key in use, the key wraps
  // to 0, which is skipped, and 1 is tried next. The 0 returned when none is free is Register's
  // failure value too.
  for (int tries = 0; tries <= 0xFFFF; ++tries, ++key) {
    void* existing = nullptr;
    if (key != 0 && !m_mapRegistrations.Lookup(key, existing)) return key;
  }
  return 0;
}

WORD CAddressBook::Register(HWND hWnd, DWORD dwType, ADDRSINKPROC pfnSink, LPVOID pvSinkObject) {
  CONTACTBOOK_MANAGE_STATE();
  WORD key = TakeKey();
  if (key == 0) return 0;
  // The key is settled first, so a spare is not taken out of store when no key is left. A private
  // registration without a usable spare opens its own tables below.
  CRegisteredObject* reg = IsPrivate(hWnd, pfnSink, pvSinkObject) ? TakeSpareTables() : nullptr;
  if (reg) {
    reg->m_dwType = dwType;
  } else {
    reg = new CRegisteredObject(hWnd, dwType, pfnSink, pvSinkObject);
    if (!reg->OpenTables(GetDatabaseApp()->m_context)) {
      delete reg;
      return 0;
    }
  }
  reg->m_wKey = key;
  m_mapRegistrations.SetAt(key, reg);
  // The counter moves on after success, so a key just given back is not handed out again until the
  // numbers come round.
  m_wNextKey = static_cast<WORD>(key + 1);
  return key;
}

void CAddressBook::UnRegister(WORD wKey) {
  CONTACTBOOK_MANAGE_STATE();
  CRegisteredObject* reg = FindRegistration(wKey);
  if (reg == nullptr) return;
  // The key goes out of the map before the object does, so that no lookup can find a registration
  // being torn down. Table pointers got through the key must not be used after this, as a private
  // registration's tables may serve the next caller.
  m_mapRegistrations.RemoveKey(wKey);
  if (IsPrivate(reg->m_hWnd, reg->m_pvSinkFunction, reg->m_pvSinkObject)) {
    KeepSpareTables(reg);
    return;
  }
  reg->CloseTables();
  delete reg;
}

// A caller lookup registers for every call: its tables are kept rather than opened anew each
// time. Other processes change the tables meanwhile as they do under a window's open tables.
CRegisteredObject* CAddressBook::TakeSpareTables() {
  // The member is emptied at once and the local owner deletes the spare on each early return,
  // which makes Register open fresh tables. While one is on loan, a second private registration
  // finds none here.
  std::unique_ptr<CRegisteredObject> spare(std::exchange(m_pSpareTables, nullptr));
  if (!spare) return nullptr;
  bool open = true;
  ForEachTable(*spare, [&](qv::xbase::Table& table) { open = open && table.is_open(); });
  if (!open) return nullptr;
  const std::uint64_t count = qv::registry::change_count();
  const std::string product = ProductName();
  // Any registry change moves the count, so a difference alone does not condemn the tables: the
  // paths are looked up again, and if they are the same, the new count and product are noted so
  // that the next call is quick.
  if (count != spare->m_nLocationCount || product != spare->m_strLocationProduct) {
    const TableLocations held{spare->m_recGROUPINF.data.path(), spare->m_recADDRESS.data.path(),
                              spare->m_recGROUPDAT.data.path()};
    if (LocateTables() != held) return nullptr;
    spare->m_nLocationCount = count;
    spare->m_strLocationProduct = product;
  }
  // The watch of the files tells of a table removed, made or moved in; only then are the paths
  // looked at.
  if (!m_pSpareWatch || m_pSpareWatch->may_have_changed(0)) {
    bool current = true;
    ForEachTable(*spare, [&](qv::xbase::Table& table) { current = current && table.names_its_file(); });
    if (!current) return nullptr;
  }
  // Marks these tables as on loan from the store; when they come back, KeepSpareTables can go on
  // using the watch it has for them.
  m_pTakenSpare = spare.get();
  // In file order, as a fresh open leaves them; every user positions them first.
  ForEachTable(*spare, [](qv::xbase::Table& table) { table.select_tag(qv::xbase::Tag()); });
  return spare.release();
}

// Takes ownership of the registration. It is deleted if one of its tables is closed; otherwise it
// becomes the one spare kept, in place of an earlier one.
void CAddressBook::KeepSpareTables(CRegisteredObject* pRegObject) {
  std::unique_ptr<CRegisteredObject> reg(pRegObject);
  reg->m_Notifications.clear();
  bool open = true;
  ForEachTable(*reg, [&](qv::xbase::Table& table) {
    open = open && table.is_open();
    // Written and unlocked now, since the tables stay open: a lock kept on an idle spare would
    // shut others out, and changes would stay unseen by them.
    if (table.is_open() && table.changed() != 0) table.flush();
    table.unlock();
  });
  // The mark is used up by whichever registration returns first. With A on loan and B opened
  // afresh, B's return stores B under a new watch; when A returns the mark is gone, so A replaces
  // B and gets a new watch as well.
  const bool taken = reg.get() == std::exchange(m_pTakenSpare, nullptr);
  if (!open) return;
  DropSpareTables();
  if (!taken) {
    // Tables opened afresh: a new watch, whose first look checks the paths.
    std::vector<std::filesystem::path> files;
    ForEachTable(*reg, [&](qv::xbase::Table& table) { files.push_back(table.native_file()); });
    m_pSpareWatch = std::make_unique<qv::kernel::FileWatch>();
    m_pSpareWatch->watch({std::move(files)}, false);
  }
  m_pSpareTables = reg.release();
}

void CAddressBook::DropSpareTables() {
  delete std::exchange(m_pSpareTables, nullptr);
  m_pTakenSpare = nullptr;
}

// The map keeps ownership; the pointer is good until UnRegister is called with the same key.
CRegisteredObject* CAddressBook::FindRegistration(WORD wKey) {
  void* object = nullptr;
  if (!m_mapRegistrations.Lookup(wKey, object)) return nullptr;
  return static_cast<CRegisteredObject*>(object);
}

HWND CAddressBook::GetWindowHandle(WORD wKey) {
  CRegisteredObject* reg = FindRegistration(wKey);
  return reg ? reg->m_hWnd : nullptr;
}

ADDRESS* CAddressBook::GetAddressTable(WORD wKey) {
  CRegisteredObject* reg = FindRegistration(wKey);
  return reg ? &reg->m_recADDRESS : nullptr;
}

GROUPINF* CAddressBook::GetGroupInfoTable(WORD wKey) {
  CRegisteredObject* reg = FindRegistration(wKey);
  return reg ? &reg->m_recGROUPINF : nullptr;
}

GROUPDAT* CAddressBook::GetGroupDataTable(WORD wKey) {
  CRegisteredObject* reg = FindRegistration(wKey);
  return reg ? &reg->m_recGROUPDAT : nullptr;
}

int CAddressBook::GetSortMode(WORD wKey) {
  CRegisteredObject* reg = FindRegistration(wKey);
  if (reg == nullptr) return 0;
  // The sort mode is kept by the root entry of the registration's own tree, so two trees may
  // differ. Without a registration, a root or a root entry the mode is 0.
  HTREEITEM root = GetQuorvaneRoot(wKey);
  auto* entry = root ? dynamic_cast<CRootEntry*>(GetTreeItemEntry(reg->m_hWnd, root)) : nullptr;
  return entry ? entry->GetSortMode() : 0;
}

// Notes that an item now shows the entry; EndNotification with the same entry takes the note away.
// The entry ID is copied, so the entry itself need not live on. What lLocator means depends on the
// registration's type: an insert structure, an LVITEM or a plain position.
BOOL CAddressBook::BeginNotification(WORD wKey, LPARAM lEntry, LPARAM lLocator) {
  CONTACTBOOK_MANAGE_STATE();
  CRegisteredObject* reg = FindRegistration(wKey);
  auto* entry = reinterpret_cast<ADDR_ENTRY*>(lEntry);
  if (reg == nullptr || entry == nullptr) return FALSE;
  std::unique_ptr<CNotification> rec = reg->m_Notifications.Fresh();
  const BYTE* id = entry->GetEntryID();
  ULONG size = entry->GetEntryIDSize();
  if (id && size) rec->entryID.assign(id, id + size);
  if (lLocator) {
    // Each locator whose bit the registration has: a list box's lies in the first bytes of a
    // tree's, so a registration of both keeps the whole insert structure.
    const DWORD type = reg->m_dwType;
    if (type & LISTBOX_TYPE) {
      std::memcpy(&rec->locator.ListBoxItem, reinterpret_cast<const void*>(lLocator), sizeof(tagLB_INSERTSTRUCT));
    }
    if (type & TREEVIEW_TYPE) {
      std::memcpy(&rec->locator.TreeItem, reinterpret_cast<const void*>(lLocator), sizeof(TV_INSERTSTRUCT));
    } else if (type & LISTCTRL_TYPE) {
      rec->locator.ListRow = reinterpret_cast<const LVITEM*>(lLocator)->iItem;
    }
  }
  // Stands outside the test for a nonzero locator above, because for an object list 0 is an
  // ordinary value and no missing pointer.
  if ((reg->m_dwType & OBLIST_TYPE) && !(reg->m_dwType & (LISTBOX_TYPE | TREEVIEW_TYPE | LISTCTRL_TYPE))) {
    rec->locator.ListPosition = lLocator;  // the list position itself, no pointer to one
  }
  reg->m_Notifications.Add(std::move(rec));
  return TRUE;
}

BOOL CAddressBook::EndNotification(WORD wKey, LPARAM lEntry, LPARAM lParentItem) {
  CONTACTBOOK_MANAGE_STATE();
  CRegisteredObject* reg = FindRegistration(wKey);
  if (reg == nullptr) return FALSE;
  auto* entry = reinterpret_cast<ADDR_ENTRY*>(lEntry);
  if (entry == nullptr) return TRUE;
  const BYTE* id = entry->GetEntryID();
  ULONG size = entry->GetEntryIDSize();
  const bool tree = (reg->m_dwType & TREEVIEW_TYPE) != 0;
  if (!tree) DebugOutputString(11, "CAddressBook::EndNotification, WINDOW_TYPE");
  auto& recs = reg->m_Notifications;
  const CNotificationList::Serial end = recs.End();
  for (CNotification* rec = recs.NextOfEntry(id, size, 0, end); rec;
       rec = recs.NextOfEntry(id, size, rec->serial + 1, end)) {
    // An entry may stand in a tree several times, say under the root and in two groups. With a
    // parent item given, the record whose item lies under it is sought, so the item must still be
    // in the tree; without one the oldest record goes.
    if (tree && lParentItem != 0) {
      HTREEITEM parent = TreeView_GetParent(reg->m_hWnd, rec->locator.TreeItem.item.hItem);
      if (reinterpret_cast<LPARAM>(parent) != lParentItem) continue;
    }
    DebugOutputString(11, "EndNotification::wKey %d,  pObject %p,  pNotifObject %p, lParam %p", wKey,
                      static_cast<void*>(entry), static_cast<void*>(rec), reinterpret_cast<void*>(lParentItem));
    recs.Remove(rec);
    DebugOutputString(11, "Deleted notification %p", static_cast<void*>(rec));
    // One call ends one showing of the entry. TRUE is returned even when no record fitted; FALSE
    // is kept for an unknown key.
    break;
  }
  return TRUE;
}

LONG WINAPI CAddressBook::DefaultCallback(LPVOID, tagADDR_NOTIF*, WORD) { return 0; }

// The item's text points into buffer, which must have kNameBufferSize bytes and live until the
// sink has returned. The mask is set afresh, so a caller that passes lParam adds TVIF_PARAM
// afterwards.
void CAddressBook::PrepareTreeItem(CRegisteredObject* reg, ADDR_ENTRY* entry, TVITEM& item, char* buffer) {
  // Ended before and after the call, so the text is a valid string both when ConstructName writes
  // nothing and when it fills the buffer.
  buffer[0] = '\0';
  entry->ConstructName(GetSortMode(reg->m_wKey), buffer);
  buffer[kNameBufferSize - 1] = '\0';
  item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  item.pszText = buffer;
  item.cchTextMax = kNameBufferSize;
  item.iImage = entry->GetImage(nullptr);
  item.iSelectedImage = entry->GetSelectedImage(nullptr);
}

void CAddressBook::NotifySinks(const tagADDR_NOTIF* pNotif) {
  CONTACTBOOK_MANAGE_STATE();
  DebugOutputString(4, "CAddressBook::NotifySinks entered");
  if (pNotif) {
    // Keys and IDs given by pointer may point into an entry's row that a sink or a reload
    // replaces: every registration reads these copies.
    tagADDR_NOTIF source = *pNotif;
    auto copyOf = [](const BYTE* bytes, ULONG size) {
      return bytes && size ? std::vector<BYTE>(bytes, bytes + size) : std::vector<BYTE>();
    };
    // Named locals, not temporaries: the pointers put into source stay valid until the last
    // registration has been served. Where there was nothing to copy, the notifier's own pointer
    // stays as it was.
    const std::vector<BYTE> entryID = copyOf(pNotif->lpEntryID, pNotif->ulEntryIDSize);
    const std::vector<BYTE> instanceKey = copyOf(pNotif->lpInstanceKey, pNotif->ulInstanceKeySize);
    const std::vector<BYTE> parentKey = copyOf(pNotif->lpParentInstanceKey, pNotif->ulParentInstanceKeySize);
    if (!entryID.empty()) source.lpEntryID = const_cast<BYTE*>(entryID.data());
    if (!instanceKey.empty()) source.lpInstanceKey = const_cast<BYTE*>(instanceKey.data());
    if (!parentKey.empty()) source.lpParentInstanceKey = const_cast<BYTE*>(parentKey.data());
    pNotif = &source;
    POSITION pos = m_mapRegistrations.GetStartPosition();
    while (pos) {
      WORD key = 0;
      void* object = nullptr;
      m_mapRegistrations.GetNextAssoc(pos, key, object);
      // Each handler makes its own copy of the record for its sink, so what one registration
      // writes to it does not reach the next.
      auto* reg = static_cast<CRegisteredObject*>(object);
      switch (pNotif->ulEvent) {
        case AB_ENTRY_ADDED: NotifyAdded(reg, *pNotif); break;
        case AB_ENTRY_DELETED: NotifyDeleted(reg, *pNotif); break;
        case AB_ENTRY_CHANGED: NotifyChanged(reg, *pNotif); break;
        case AB_EMPTY_TREE: {
          tagADDR_NOTIF copy = *pNotif;
          reg->CallSink(&copy);
          break;
        }
        case AB_TABLE_CHANGED: {
          tagADDR_NOTIF copy = *pNotif;
          SendTableChangedNotifications(reg, copy);
          break;
        }
        default: break;
      }
    }
  }
  DebugOutputString(4, "CAddressBook::NotifySinks returning");
}

void CAddressBook::NotifyAdded(CRegisteredObject* reg, const tagADDR_NOTIF& source) {
  tagADDR_NOTIF copy = source;
  const DWORD type = reg->m_dwType;
  const WORD key = reg->m_wKey;
  DebugOutputString(4, "CAddressBook::NotifySinks, AB_ENTRY_ADDED  for pRegObject %p, wKey %d\n",
                    static_cast<void*>(reg), key);
  // Every duplicate is noted here as soon as it is made. Before the sink is called, those it will
  // own are struck off, and the rest are deleted after the call, so each has one owner.
  std::vector<ADDR_ENTRY*> made;  // duplicates; those the sink does not receive are deleted
  char listName[kNameBufferSize] = {};
  char treeName[kNameBufferSize] = {};
  if ((type & OBLIST_TYPE) && copy.pEntry) {
    // The sink's entry replaces the notifier's in the copy, so the list box and tree steps below
    // duplicate this duplicate.
    if (ADDR_ENTRY* dup = copy.pEntry->Duplicate(this, key)) {
      made.push_back(dup);
      copy.pEntry = dup;
    }
  }
  if ((type & LISTBOX_TYPE) && copy.pEntry) {
    if (ADDR_ENTRY* dup = copy.pEntry->Duplicate(this, key)) {
      made.push_back(dup);
      dup->ConstructName(0, listName);
      listName[kNameBufferSize - 1] = '\0';
      copy.ListBoxItem.nIndex = 0;
      copy.ListBoxItem.dwItemData = reinterpret_cast<DWORD_PTR>(dup);
      copy.ListBoxItem.lpszText = listName;
    }
  }
  if ((type & TREEVIEW_TYPE) && copy.pEntry == nullptr && HasInstanceKey(copy) && copy.ulParentInstanceKeySize &&
      copy.lpParentInstanceKey) {
    // A row added to a MAPI table: this tree's own entry of the container makes the new entry.
    DebugOutputString(4, "TREEVIEW_TYPE");
    const HWND tree = reg->m_hWnd;
    HTREEITEM parentItem = FindMAPIEntryInTree(tree, TreeView_GetRoot(tree), copy.ulParentInstanceKeySize,
                                               copy.lpParentInstanceKey, 0, nullptr);
    auto* parent = dynamic_cast<CMAPIEntry*>(GetTreeItemEntry(tree, parentItem));
    CMAPIEntry* child =
        parent ? parent->CreateChildByInstanceKey(copy.ulInstanceKeySize, copy.lpInstanceKey, tree) : nullptr;
    if (child) {
      made.push_back(child);
      // Taken out, filled and put back, as PrepareTreeItem needs a reference and members of the
      // packed record cannot be bound to one. This branch leaves pEntry null, so the next one is
      // not entered as well.
      TVITEM item = copy.TreeItem.item;
      PrepareTreeItem(reg, child, item, treeName);
      item.mask |= TVIF_PARAM;
      item.lParam = reinterpret_cast<LPARAM>(child);
      copy.TreeItem.item = item;
      copy.TreeItem.hParent = parentItem;
      copy.pParentEntry = parent;
      copy.lpEntryID = child->GetEntryID();
      copy.ulEntryIDSize = child->GetEntryIDSize();
    }
  }
  if ((type & TREEVIEW_TYPE) && copy.pEntry) {
    DebugOutputString(4, "TREEVIEW_TYPE");
    if (ADDR_ENTRY* dup = copy.pEntry->Duplicate(this, key)) {
      made.push_back(dup);
      TVITEM item = copy.TreeItem.item;
      PrepareTreeItem(reg, dup, item, treeName);
      DebugOutputString(4, "Notifying %p  that  %s was added.\n", static_cast<void*>(reg), treeName);
      item.mask |= TVIF_PARAM;
      item.lParam = reinterpret_cast<LPARAM>(dup);
      copy.TreeItem.item = item;
      const HWND tree = reg->m_hWnd;
      HTREEITEM root = GetQuorvaneRoot(key);
      // The parent item is looked up in this registration's tree, since handles differ from tree
      // to tree. A parent key leads to a MAPI container, a group entry to that group's item, any
      // other parent to the root. An own entry without a parent goes to the root too, while a MAPI
      // entry without one keeps the hParent it came with.
      if (copy.ulParentInstanceKeySize && copy.lpParentInstanceKey) {
        copy.TreeItem.hParent = FindMAPIEntryInTree(tree, TreeView_GetRoot(tree), copy.ulParentInstanceKeySize,
                                                    copy.lpParentInstanceKey, 0, nullptr);
      } else if (copy.pParentEntry) {
        if (auto* group = dynamic_cast<CGroupEntry*>(copy.pParentEntry)) {
          copy.TreeItem.hParent = FindGroupTreeItem(tree, root, group->m_lGroupID);
        } else {
          copy.TreeItem.hParent = root;
        }
      } else if (!IsMAPIEntry(copy.pEntry)) {
        copy.TreeItem.hParent = root;
      }
      copy.lpEntryID = dup->GetEntryID();
      copy.ulEntryIDSize = dup->GetEntryIDSize();
    }
  }
  // Settled before the call, because the sink may write to the copy. Without a sink nobody takes
  // the duplicates over and all of them are deleted below.
  if (reg->m_pvSinkFunction) {
    std::set<ADDR_ENTRY*> handed;
    ADDR_ENTRY* entry = copy.pEntry;  // a member of the packed record is never bound by reference
    handed.insert(entry);
    // The tree's and the list box's fields share memory, so for a registration of both the lParam
    // written last is the one that counts.
    if ((type & TREEVIEW_TYPE)) handed.insert(reinterpret_cast<ADDR_ENTRY*>(copy.TreeItem.item.lParam));
    else if ((type & LISTBOX_TYPE)) handed.insert(reinterpret_cast<ADDR_ENTRY*>(copy.ListBoxItem.dwItemData));
    std::erase_if(made, [&](ADDR_ENTRY* e) { return handed.count(e) != 0; });
  }
  reg->CallSink(&copy);
  // Not before the call, as the sink may still read these entries while it runs.
  for (ADDR_ENTRY* e : made) delete e;
  if ((type & TREEVIEW_TYPE) && copy.bSelectForEditing) {
    DebugOutputString(4, "addrNotif.bSelectForEditing");
    // hItem is read after the call, so a handle the sink has stored in the record is the one
    // edited. The window test keeps other trees showing the new entry from opening a label too.
    if (reg->m_hWnd && reg->m_hWnd == copy.hwndOrigin) TreeView_EditLabel(reg->m_hWnd, copy.TreeItem.item.hItem);
  }
  DebugOutputString(4, "finished AB_ENTRY_ADDED case");
}

void CAddressBook::NotifyDeleted(CRegisteredObject* reg, const tagADDR_NOTIF& source) {
  const DWORD type = reg->m_dwType;
  DebugOutputString(4, "CAddressBook::NotifySinks, AB_ENTRY_DELETED for pRegObject %p, wKey %d\n",
                    static_cast<void*>(reg), reg->m_wKey);
  // The MAPI route ends here: one item at most is reported, and the records are not consulted even
  // if no item was found.
  if (HasInstanceKey(source)) {
    tagADDR_NOTIF copy = source;
    if (HTREEITEM item = FindDeletedMAPIItem(reg->m_hWnd, copy)) {
      copy.TreeItem.item.hItem = item;
      reg->CallSink(&copy);
    }
    return;
  }
  const EntryIdView id = NotifiedEntryID(source);
  DebugOutputString(4, "Entry %p, ulEntryIDSize %ld was deleted\n", static_cast<void*>(source.pEntry), id.size);
  const bool fromGroup = source.pParentEntry && (source.pParentEntry->IsKindOf(RUNTIME_CLASS(CGroupEntry)) ||
                                                 IsMAPIEntry(source.pParentEntry));
  // By position over the records as they stood at the start; a sink that removed its item
  // (nonzero) sends the scan back to the first record, where the records already called are
  // passed over. Without the level-11 traces of the records passed over, only the entry's own
  // records are visited.
  CNotificationList& recs = reg->m_Notifications;
  const CNotificationList::Serial end = recs.End();
  const bool traced = qv::contactbook::TracePasses(11);
  // Both ways lead to the same calls; the full walk just meets records of other entries too, which
  // the tests below pass over with a trace.
  auto next = [&](CNotificationList::Serial from) {
    return traced ? recs.NextFrom(from, end) : recs.NextOfEntry(id.bytes, id.size, from, end);
  };
  std::set<CNotificationList::Serial> called;
  CNotificationList::Serial pos = 0;
  int index = 0;
  while (CNotification* rec = next(pos)) {
    // Taken before the sinks run, because they may remove the record and have it reused under
    // another serial.
    pos = rec->serial + 1;
    const int at = index++;
    if (rec->entryID.size() != id.size) {
      DebugOutputString(11, "Notification %d,%p - ulEntryIDSize != ulEntryIDSize", at, static_cast<void*>(rec));
      continue;
    }
    if (!rec->Matches(id.bytes, id.size)) {
      DebugOutputString(11, "Notification %d,%p - (memcmp != 0)", at, static_cast<void*>(rec));
      continue;
    }
    // Say an entry has the records 3, 7 and 9, and the sink answers nonzero for 3. The scan starts
    // over from 0; if 3 is still there it is found in the set and skipped, and 7 comes next.
    if (!called.insert(rec->serial).second) continue;
    const auto locator = rec->locator;  // the sink may free the record
    bool restart = false;
    if (type & OBLIST_TYPE) {
      DebugOutputString(4, "Notifying pRegObject(OBLIST_TYPE)\n");
      tagADDR_NOTIF copy = source;
      reg->CallSink(&copy);
    }
    if (type & LISTBOX_TYPE) {
      DebugOutputString(4, "Notifying pRegObject(LISTBOX_TYPE)\n");
      tagADDR_NOTIF copy = source;
      copy.ListBoxItem = locator.ListBoxItem;
      restart = reg->CallSink(&copy) != 0;
    }
    if (type & LISTCTRL_TYPE) {
      tagADDR_NOTIF copy = source;
      reg->CallSink(&copy);
    }
    if (type & TREEVIEW_TYPE) {
      tagADDR_NOTIF copy = source;
      copy.TreeItem.item.hItem = locator.TreeItem.item.hItem;
      // A member leaving a group stays wherever else it is shown, so its item's parent must be an
      // entry with the same ID as the group left. With a person under the root and in groups A and
      // B, leaving A reports just the item under A.
      if (fromGroup) {
        DebugOutputString(4, "The entry is being deleted from a group.\n");
        HTREEITEM parent = TreeView_GetParent(reg->m_hWnd, locator.TreeItem.item.hItem);
        ADDR_ENTRY* parentEntry = parent ? GetTreeItemEntry(reg->m_hWnd, parent) : nullptr;
        if (parent == nullptr) {
          DebugOutputString(4, "The ui element pointed to by the notification has no parent\n");
          continue;
        }
        if (parentEntry == nullptr || !parentEntry->IsKindOf(RUNTIME_CLASS(CGroupEntry))) {
          DebugOutputString(4, "The entry pointed to be the parent of the ui element in the notification is not a group\n");
          continue;
        }
        const ULONG parentSize = source.pParentEntry->GetEntryIDSize();
        if (parentEntry->GetEntryIDSize() != parentSize) {
          DebugOutputString(4, "The parent entry of the ui element the notification had a different entry ID size.\n");
          continue;
        }
        // The sizes are equal by now, so the comparison stays inside both IDs; two empty ones
        // count as the same.
        if (parentSize && std::memcmp(parentEntry->GetEntryID(), source.pParentEntry->GetEntryID(), parentSize) != 0) {
          DebugOutputString(4, "The parent entry of the ui element the notification had a different entry ID.\n");
          continue;
        }
        reg->CallSink(&copy);
        return;  // one item leaves one group
      }
      restart = (reg->CallSink(&copy) != 0) || restart;
    }
    if (restart) {
      pos = 0;
      index = 0;
    }
  }
}

void CAddressBook::NotifyChanged(CRegisteredObject* reg, const tagADDR_NOTIF& source) {
  const DWORD type = reg->m_dwType;
  DebugOutputString(4, "CAddressBook::NotifySinks AB_ENTRY_CHANGED");
  if (HasInstanceKey(source) && (type & TREEVIEW_TYPE)) {
    tagADDR_NOTIF second = source;
    // Reports the item found by key along with its parent in this tree. Unlike NotifyDeleted, the
    // function then goes on to the records of the entry ID.
    if (HTREEITEM item = FindMAPIItem(reg->m_hWnd, second)) {
      HTREEITEM parent = TreeView_GetParent(reg->m_hWnd, item);
      second.TreeItem.item.hItem = item;
      second.TreeItem.hParent = parent;
      second.pParentEntry = parent ? GetTreeItemEntry(reg->m_hWnd, parent) : nullptr;
      reg->CallSink(&second);
    }
  }
  DebugOutputString(11, "pRegObject %p with type %d has %d notifications", static_cast<void*>(reg), type,
                    static_cast<int>(reg->m_Notifications.size()));
  // The entry's records as they stood at the start, in the order they were begun: one a sink
  // ends and begins again during its call is newer than the scan and not visited again.
  const EntryIdView id = NotifiedEntryID(source);
  CNotificationList& recs = reg->m_Notifications;
  const CNotificationList::Serial end = recs.End();
  for (CNotification* rec = recs.NextOfEntry(id.bytes, id.size, 0, end); rec;) {
    // Serial and locator are kept aside because the sink may end this record; the scan then goes
    // on from the serial and not from the record. The sinks' answers are not looked at here.
    const CNotificationList::Serial at = rec->serial;
    const auto locator = rec->locator;
    // A registration with both bits is called once for each, every time with a fresh copy.
    for (DWORD bit : {static_cast<DWORD>(OBLIST_TYPE), static_cast<DWORD>(WINDOW_TYPE)}) {
      if (!(type & bit)) continue;
      DebugOutputString(11, "CAddressBook::NotifySinks, pRegObject %p with WINDOW_TYPE, CNotification %p",
                        static_cast<void*>(reg), static_cast<void*>(rec));
      tagADDR_NOTIF copy = source;
      reg->CallSink(&copy);
    }
    CallListSinks(reg, source, locator.ListBoxItem);
    if (type & TREEVIEW_TYPE) {
      tagADDR_NOTIF copy = source;
      char name[kNameBufferSize] = {};
      copy.TreeItem.item.hItem = locator.TreeItem.item.hItem;
      if (copy.pEntry) {
        // hItem was set beforehand and comes along in this copy, while text and images are made
        // anew with this tree's sort mode. Without an entry the item goes out as the notifier
        // filled it, but for its handle.
        TVITEM item = copy.TreeItem.item;
        PrepareTreeItem(reg, copy.pEntry, item, name);
        copy.TreeItem.item = item;
      }
      DebugOutputString(11, "Notifying pRegObject %p", static_cast<void*>(reg));
      reg->CallSink(&copy);
      DebugOutputString(11, "Finished Notifying %p", static_cast<void*>(reg));
    }
    rec = recs.NextOfEntry(id.bytes, id.size, at + 1, end);
  }
}

// Makes each showing of the changed container in this tree start afresh: its items are reported
// deleted one by one and the container is then reloaded. Registrations that are not trees are
// passed over.
void CAddressBook::SendTableChangedNotifications(CRegisteredObject* reg, tagADDR_NOTIF& notif) {
  CONTACTBOOK_MANAGE_STATE();
  if (reg == nullptr || notif.ulEvent != AB_TABLE_CHANGED) return;
  DebugOutputString(4, "CAddressBook::NotifySinks AB_TABLE_CHANGED");
  if (!(reg->m_dwType & TREEVIEW_TYPE)) return;
  const EntryIdView id = NotifiedEntryID(notif);
  // The handles are gathered first, since the calls and reloads below may end and begin records
  // while the list would still be walked.
  std::vector<HTREEITEM> containers;
  const CNotificationList& recs = reg->m_Notifications;
  for (CNotification* rec = recs.NextOfEntry(id.bytes, id.size, 0, recs.End()); rec;
       rec = recs.NextOfEntry(id.bytes, id.size, rec->serial + 1, recs.End())) {
    containers.push_back(rec->locator.TreeItem.item.hItem);
  }
  for (HTREEITEM container : containers) {
    CPtrArray items;
    // Likewise collected before the first call, because a sink that deletes an item would break a
    // walk from sibling to sibling.
    WalkTreeItems(items, container, reg->m_hWnd);
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
      tagADDR_NOTIF each;
      std::memset(&each, 0, sizeof each);
      each = notif;
      // The sink sees an ordinary deletion aimed at one item; the other fields are still those of
      // the table notification.
      each.ulEvent = AB_ENTRY_DELETED;
      each.TreeItem.item.hItem = static_cast<HTREEITEM>(items.GetAt(i));
      reg->CallSink(&each);
    }
    // Comes after the deletions, so the fresh items are not mixed with the old ones. A container
    // shown twice with three items collected for each gives six calls and two reloads.
    ReloadMAPIEntry(reg->m_wKey, container, TRUE);
  }
}
