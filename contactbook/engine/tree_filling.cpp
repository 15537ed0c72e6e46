// Filling registered trees, member lists and object lists with the entries of the own database,
// emptying them again, and finding entries in a filled tree.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "contactbook/address_book.h"
#include "contactbook/engine_helpers.h"
#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "contactbook/items.h"
#include "contactbook/names.h"
#include "contactbook/queries.h"
#include "contactbook/sorted_pair_list.h"
#include "contactbook/trace.h"
#include "entry_support.h"
#include "kept_room.h"
#include "mfc/controls.h"
#include "mfc/wnd.h"
#include "service_state.h"
#include "user/commctrl.h"
#include "window_points.h"
#include "xbase/expression.h"
#include "xbase/relation.h"

using namespace qv::contactbook;

namespace {

constexpr UINT kRootCaption = 32056;
constexpr int kRootCaptionSize = 256;

int RowImage(ADDRESS& table) { return GetPersonRowImage(table); }

// One relation of a filling with its calculations; both are released on every return.
struct Filling {
  qv::xbase::Relation relation;
  CPtrList calcs;
  const char* name;
  int level;
  explicit Filling(const char* caller, int trace_level) : name(caller), level(trace_level) {}
  ~Filling() {
    relation.free();
    qv::xbase::Context& context = GetDatabaseApp()->m_context;
    POSITION pos = calcs.GetHeadPosition();
    while (pos) {
      void* calc = calcs.GetNext(pos);
      DebugOutputString(static_cast<WORD>(level), "%s, freeing expr4calc %p", name, calc);
      context.delete_calc(static_cast<qv::xbase::Calculation*>(calc));
    }
  }
};

HTREEITEM InsertEntryItem(HWND hTree, HTREEITEM hParent, HTREEITEM hAfter, const char* text, int image,
                          int selectedImage, ADDR_ENTRY* entry, TV_INSERTSTRUCT& is) {
  std::memset(&is, 0, sizeof is);
  is.hParent = hParent ? hParent : TVI_ROOT;
  is.hInsertAfter = hAfter;
  is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  is.item.pszText = const_cast<char*>(text);
  is.item.cchTextMax = static_cast<int>(std::strlen(text)) + 1;
  is.item.iImage = image;
  is.item.iSelectedImage = selectedImage;
  is.item.lParam = reinterpret_cast<LPARAM>(entry);
  HTREEITEM item = InsertItem(hTree, is);
  is.item.hItem = item;
  return item;
}

CString TrimmedText(const qv::xbase::Field& field) {
  std::string text = field.valid() ? field.text() : std::string();
  text.erase(0, text.find_first_not_of(' '));
  return CString(text.c_str());
}

// A member row lists a person only when its person, member and group rows all stand.
bool MemberRowShown(CRegisteredObject* reg) {
  if (reg->m_recGROUPINF.data.deleted() || reg->m_recGROUPDAT.data.deleted()) return false;
  if (reg->m_recADDRESS.data.recno() == 0 || reg->m_recADDRESS.data.deleted()) return false;
  return reg->m_recADDRESS.PERSON_ID.as_long() != 0;
}

// Master GROUPINF, slave GROUPDAT by GROUP_ID (every member row), below it ADDRESS by PERSON_ID.
bool MakeGroupRelation(CRegisteredObject* reg, qv::xbase::Relation& relation) {
  if (relation.init(reg->m_recGROUPINF.data) != 0) return false;
  const int members = relation.add_slave(0, reg->m_recGROUPDAT.data, "GROUP_ID", reg->m_recGROUPDAT.TAG_GROUP_ID);
  if (members <= 0 || relation.set_type(members, qv::xbase::kRelateScan) != 0) return false;
  const int people = relation.add_slave(members, reg->m_recADDRESS.data, "PERSON_ID", reg->m_recADDRESS.TAG_PERSON_ID);
  return people > 0 && relation.set_type(people, qv::xbase::kRelateExact) == 0;
}

// A person row as the tree filling reads it, in the table's order.
struct PersonRow {
  LONG id;
  int image;
  std::uint32_t record;
  std::uint32_t sortFieldEnd;  // where the row's sort field ends in the rows' sort field texts
};

// What the tree's filling gathers in name order for each item it inserts.
struct ShownRow {
  CPersonEntry* entry;
  const char* name;
  int image;
};

// What a filling of the tree works in, kept on the thread for the next filling: the rows as read,
// their sort fields one after the other, and what the items need in name order.
struct FillRoom {
  std::vector<PersonRow> rows;
  std::string sortFields;
  std::vector<ShownRow> shownRows;
  void clear() {
    rows.clear();
    sortFields.clear();
    shownRows.clear();
  }
};

// The field whose upper-cased text the name sort of `nSortMode` orders by (NameSortExpression).
const std::string& SortFieldText(const RowNameFormatter& names, int nSortMode) {
  return nSortMode == 1 || nSortMode == 4 ? names.FirstName() : names.LastName();
}

// The order of two rows in the relation's walk sorted by `expression` (the upper-cased sort
// field): by the keys, blank-padded to one length and compared byte by byte, then by record
// number. Rows whose sort fields read the same have the same key; only for the others is a key
// read, by moving the table to its row.
class SortedWalkOrder {
 public:
  SortedWalkOrder(qv::xbase::Table& table, LPCSTR expression, const std::vector<PersonRow>& rows,
                  const std::string& sortFields)
      : m_table(table), m_text(expression ? expression : ""), m_rows(rows), m_sortFields(sortFields) {}
  bool Moved() const { return m_moved; }
  bool Before(std::uint32_t a, std::uint32_t b) {
    if (SortField(a) == SortField(b)) return m_rows[a].record < m_rows[b].record;
    const std::string& ka = Key(a);
    const std::string& kb = Key(b);
    const std::size_t n = std::max(ka.size(), kb.size());
    for (std::size_t i = 0; i < n; ++i) {
      const auto ca = static_cast<unsigned char>(i < ka.size() ? ka[i] : ' ');
      const auto cb = static_cast<unsigned char>(i < kb.size() ? kb[i] : ' ');
      if (ca != cb) return ca < cb;
    }
    return m_rows[a].record < m_rows[b].record;
  }

 private:
  std::string_view SortField(std::uint32_t i) const {
    const std::size_t from = i ? m_rows[i - 1].sortFieldEnd : 0;
    return std::string_view(m_sortFields).substr(from, m_rows[i].sortFieldEnd - from);
  }
  const std::string& Key(std::uint32_t i) {
    auto [at, fresh] = m_keys.try_emplace(i);
    if (fresh) {
      if (!m_parsed) {
        m_key = qv::xbase::Expression::parse(m_table, m_text);
        m_parsed = true;
      }
      m_moved = true;
      if (m_key.valid() && m_table.go(m_rows[i].record) == qv::xbase::kOk) at->second = m_key.as_text();
    }
    return at->second;
  }
  qv::xbase::Table& m_table;
  std::string m_text;
  const std::vector<PersonRow>& m_rows;
  const std::string& m_sortFields;
  qv::xbase::Expression m_key;
  bool m_parsed = false;
  bool m_moved = false;
  std::unordered_map<std::uint32_t, std::string> m_keys;
};

CString FilterQuery(int nFilter, BOOL bDefaultOnly, qv::xbase::Table& calcTable, CPtrList& calcs, LPCSTR alias) {
  if (nFilter == 0) return CString();
  const DWORD mask = static_cast<DWORD>(nFilter);
  return bDefaultOnly ? BuildDefaultCapabilityQuery(mask, alias) : BuildCapabilityQuery(mask, calcTable, calcs, alias);
}

}  // namespace

BOOL CAddressBook::InsertQVEntries(WORD wFilter, WORD wKey, int nSortMode, BOOL bWithGroups, BOOL bDefaultOnly) {
  CONTACTBOOK_MANAGE_STATE();
  if (FindRegistration(wKey) == nullptr) return FALSE;
  if (m_lpMAPISession && !InsertQVRoot(wKey, nSortMode)) return FALSE;
  if (nSortMode == 3) return InsertQVCompanies(wKey, nSortMode, wFilter);
  if (!InsertQVPeople(wKey, nSortMode, wFilter, bDefaultOnly)) return FALSE;
  if (bWithGroups && !InsertQVGroups(wKey, nSortMode, wFilter, bDefaultOnly)) return FALSE;
  return TRUE;
}

BOOL CAddressBook::InsertQVRoot(WORD wKey, int nSortMode) {
  CONTACTBOOK_MANAGE_STATE();
  CRegisteredObject* reg = FindRegistration(wKey);
  if (reg == nullptr) return FALSE;
  char caption[kRootCaptionSize] = {};
  CopyName(caption, LoadText(kRootCaption), kRootCaptionSize);
  auto* root = new CRootEntry(&reg->m_recADDRESS, &reg->m_recGROUPINF, &reg->m_recGROUPDAT);
  root->SetSortMode(nSortMode);
  TV_INSERTSTRUCT is;
  if (!InsertEntryItem(reg->m_hWnd, TVI_ROOT, TVI_ROOT, caption, IMAGE_ROOT, IMAGE_ROOT_SELECTED, root, is)) {
    delete root;
    return FALSE;
  }
  BeginNotification(wKey, reinterpret_cast<LPARAM>(root), reinterpret_cast<LPARAM>(&is));
  return TRUE;
}

BOOL CAddressBook::InsertQVPeople(WORD wKey, int nSortMode, int nFilter, BOOL bDefaultOnly) {
  CONTACTBOOK_MANAGE_STATE();
  CRegisteredObject* reg = FindRegistration(wKey);
  if (reg == nullptr) return FALSE;
  ADDRESS& people = reg->m_recADDRESS;
  Filling f("InsertQVPeople", 11);
  if (f.relation.init(people.data) != 0 || !f.relation.valid() || f.relation.set_type(0, qv::xbase::kRelateScan) != 0) {
    return FALSE;
  }
  CString query = FilterQuery(nFilter, bDefaultOnly, people.data, f.calcs, nullptr);
  if (f.relation.top() != qv::xbase::kOk) return FALSE;
  if (!query.IsEmpty() && f.relation.set_query(static_cast<LPCSTR>(query)) != 0) return FALSE;
  if (!SetNameSortOrder(f.relation, nSortMode)) return FALSE;
  if (f.relation.lock() != 0) {
    DebugOutputString(4, "Could not lock master m_recADDRESS in InsertQVPeople\n");
    return FALSE;
  }
  DebugOutputString(4, "locked master in InsertQVpeople\n");
  auto shown = [&people] { return !people.data.deleted() && people.MAPI_ENTRY.as_long() == 0; };
  bool walkedUnsorted = false;
  if (reg->m_dwType & TREEVIEW_TYPE) {
    // The rows are read in file order and ordered at once, as a sorted pair list fed by the
    // relation's sorted walk orders them: pairs equal in both texts keep the walk's order.
    if (f.relation.set_sort({}) != 0) return FALSE;
    walkedUnsorted = true;
    CSortedPairOrder order;
    KeptRoom<FillRoom> room;
    std::vector<PersonRow>& rows = room->rows;
    std::string& sortFields = room->sortFields;
    RowNameFormatter names(nSortMode);
    // Every row's room at once: growing by doubling would leave as much again behind.
    const std::size_t count = people.data.record_count();
    rows.reserve(count);
    bool reserved = false;
    for (int rc = f.relation.top(); rc == qv::xbase::kOk; rc = f.relation.skip(1)) {
      if (!shown()) continue;
      CString name;
      names.Format(people, name);
      const CString sortText = nSortMode == 2 ? TrimmedText(people.SORT) : CString();
      const std::string& sortField = SortFieldText(names, nSortMode);
      if (!reserved) {
        // The names of the first row shown stand for the length of all.
        order.Reserve(count, static_cast<std::size_t>(std::max(name.GetLength(), sortText.GetLength())) + 8);
        sortFields.reserve(count * (sortField.size() + 4));
        reserved = true;
      }
      sortFields += sortField;
      rows.push_back({people.PERSON_ID.as_long(), RowImage(people), people.data.recno(),
                      static_cast<std::uint32_t>(sortFields.size())});
      const CString& key = sortText.IsEmpty() ? name : sortText;
      order.Add(std::string_view(name, static_cast<std::size_t>(name.GetLength())),
                std::string_view(key, static_cast<std::size_t>(key.GetLength())));
    }
    SortedWalkOrder walk(people.data, NameSortExpression(nSortMode), rows, sortFields);
    const std::vector<std::uint32_t> sequence =
        order.Order([&walk](std::uint32_t a, std::uint32_t b) { return walk.Before(a, b); });
    // Reading a tie's keys moved the table: it is left at the end of the walk, as a walk leaves it.
    if (walk.Moved() && f.relation.bottom() == qv::xbase::kOk) f.relation.skip(1);
    HTREEITEM root = GetQuorvaneRoot(wKey);
    // The entries are made in name order, so that the tree's order is theirs in memory as well,
    // which its walks then (and the close) read front to back. The rows are read in file order
    // and taken in name order: what the items need is gathered here, a few rows asked for ahead,
    // so that the filling below walks it front to back.
    std::vector<ShownRow>& shownRows = room->shownRows;
    shownRows.reserve(sequence.size());
    // The gathering does little for each row it reads, so it asks further ahead than the filling.
    constexpr std::size_t kGatherAhead = 16;
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
      if (i + kGatherAhead < sequence.size()) {
        __builtin_prefetch(&rows[sequence[i + kGatherAhead]]);
        order.PrefetchFirst(sequence[i + kGatherAhead]);
      }
      const std::uint32_t at = sequence[i];
      shownRows.push_back({new CPersonEntry(rows[at].id, &people, &reg->m_recGROUPDAT), order.First(at), rows[at].image});
    }
    reg->m_Notifications.Reserve(shownRows.size());
    for (std::size_t i = 0; i < shownRows.size(); ++i) {
      // The name and the entry ID a few items on, and the notification slot of the entry after
      // it, are asked for ahead.
      if (i + kAhead < shownRows.size()) {
        __builtin_prefetch(shownRows[i + kAhead].name);
        __builtin_prefetch(shownRows[i + kAhead].entry->GetEntryID());
      }
      if (i + 4 < shownRows.size())
        reg->m_Notifications.Prefetch(shownRows[i + 4].entry->GetEntryID(), shownRows[i + 4].entry->GetEntryIDSize());
      const ShownRow& row = shownRows[i];
      TV_INSERTSTRUCT is;
      if (InsertEntryItem(reg->m_hWnd, root, TVI_LAST, row.name, row.image, row.image, row.entry, is)) {
        BeginNotification(wKey, reinterpret_cast<LPARAM>(row.entry), reinterpret_cast<LPARAM>(&is));
      } else {
        delete row.entry;
      }
    }
  }
  if ((reg->m_dwType & OBLIST_TYPE) && reg->m_pvSinkObject) {
    if (walkedUnsorted && !SetNameSortOrder(f.relation, nSortMode)) return FALSE;
    auto* list = static_cast<CObList*>(reg->m_pvSinkObject);
    for (int rc = f.relation.top(); rc == qv::xbase::kOk; rc = f.relation.skip(1)) {
      if (!shown()) continue;
      auto* entry = new CPersonEntry(people.PERSON_ID.as_long(), &people, &reg->m_recGROUPDAT);
      POSITION at = list->AddTail(entry);
      BeginNotification(wKey, reinterpret_cast<LPARAM>(entry), reinterpret_cast<LPARAM>(at));
    }
  }
  if (f.relation.unlock() != 0) DebugOutputString(4, "Could not unlock master in InsertQVPeople\n");
  if (f.relation.free() != 0) DebugOutputString(4, "Could not free master in InsertQVPeople\n");
  return TRUE;
}

BOOL CAddressBook::InsertQVCompanies(WORD wKey, int nSortMode, int nFilter) {
  CONTACTBOOK_MANAGE_STATE();
  CRegisteredObject* reg = FindRegistration(wKey);
  if (reg == nullptr) return FALSE;
  ADDRESS& people = reg->m_recADDRESS;
  Filling f("InsertQVCompanies", 11);
  if (f.relation.init(people.data) != 0) return FALSE;
  CString query = FilterQuery(nFilter, FALSE, people.data, f.calcs, nullptr);
  query = query.IsEmpty() ? CString(".NOT. DELETED()") : query + " .AND. .NOT. DELETED()";
  if (f.relation.set_query(static_cast<LPCSTR>(query)) != 0) {
    DebugOutputString(4, "Queryset failed in InsertQVPerson\n");
    return FALSE;
  }
  if (!SetNameSortOrder(f.relation, nSortMode)) {
    DebugOutputString(4, "SortSet failed\n");
    return FALSE;
  }
  if (f.relation.lock() != 0) {
    DebugOutputString(4, "Could not lock master m_recADDRESS in FillAddressList\n");
    return FALSE;
  }
  DebugOutputString(4, "locked master in insertqvcompanies\n");
  HTREEITEM parent = GetQuorvaneRoot(wKey);
  HTREEITEM company = nullptr;
  CString lastCompany;
  for (int rc = f.relation.top(); rc == qv::xbase::kOk; rc = f.relation.skip(1)) {
    CString name = TrimmedText(people.COMPANY);
    if (name.IsEmpty()) continue;
    // Companies are sorted case-insensitively, so they are grouped the same way.
    if (company == nullptr || name.CompareNoCase(lastCompany) != 0) {
      auto* entry = new CCompanyEntry;
      TV_INSERTSTRUCT is;
      company = InsertEntryItem(reg->m_hWnd, parent, TVI_SORT, name, IMAGE_COMPANY, IMAGE_COMPANY_SELECTED, entry, is);
      if (company == nullptr) {
        delete entry;
        continue;
      }
      lastCompany = name;
    }
    CString person;
    FormatRowName(nSortMode, people, person);
    const int image = RowImage(people);
    auto* entry = new CPersonEntry(people.PERSON_ID.as_long(), &people, &reg->m_recGROUPDAT);
    TV_INSERTSTRUCT is;
    if (!InsertEntryItem(reg->m_hWnd, company, TVI_SORT, person, image, image, entry, is)) delete entry;
  }
  f.relation.unlock();
  return TRUE;
}

BOOL CAddressBook::InsertQVGroups(WORD wKey, int nSortMode, int nFilter, BOOL bDefaultOnly) {
  CONTACTBOOK_MANAGE_STATE();
  DebugOutputString(4, "CAddressBook::InsertQVGroups");
  if (nSortMode == 3) return FALSE;
  CRegisteredObject* reg = FindRegistration(wKey);
  if (reg == nullptr) return FALSE;
  ADDRESS& people = reg->m_recADDRESS;
  GROUPINF& groups = reg->m_recGROUPINF;
  const HWND tree = reg->m_hWnd;
  const HTREEITEM root = GetQuorvaneRoot(wKey);
  BOOL result = TRUE;
  {
    Filling f("InsertQVGroups", 4);
    if (!MakeGroupRelation(reg, f.relation)) return FALSE;
    const std::string alias = people.data.alias();
    CString query = FilterQuery(nFilter, bDefaultOnly, groups.data, f.calcs, alias.c_str());
    DebugOutputString(4, "CAddressBook::InsertQVGroups, strQuerySize %d", query.GetLength());
    DebugOutputString(4, "CAddressBook::InsertQVGroups strQuery %s", static_cast<LPCSTR>(query));
    if (!query.IsEmpty() && f.relation.set_query(static_cast<LPCSTR>(query)) != 0) {
      DebugOutputString(4, "CAddressBook::InsertQVGroups, Queryset failed");
      return FALSE;
    }
    if (f.relation.lock() != 0) {
      DebugOutputString(4, "Could not lock master for GROUPINF in FillAddressList");
      return FALSE;
    }
    DebugOutputString(4, "Locked master in InsertQVGroups");
    LONG lastGroup = 0;
    HTREEITEM groupItem = nullptr;
    for (int rc = f.relation.top(); rc == qv::xbase::kOk; rc = f.relation.skip(1)) {
      if (!MemberRowShown(reg)) continue;
      DebugOutputString(4, "pRegObject->m_f4NT_STR1=%s, pRegObject->m_f4NT_STR2 %s\n", people.NT_STR1.text().c_str(),
                        people.NT_STR2.text().c_str());
      CString groupName = TrimmedText(groups.GROUP_NAME);
      DebugOutputString(5, "CAddressBook::InsertQVGroups, Composite GROUP_NAME %s, FIRST_NAME %s",
                        static_cast<LPCSTR>(groupName), people.FIRST_NAME.text().c_str());
      const LONG groupID = groups.GROUP_ID.as_long();
      if (groupID != lastGroup || groupItem == nullptr) {
        auto* entry = new CGroupEntry(groupID, m_lpAddrBook, &people, &groups, &reg->m_recGROUPDAT);
        TV_INSERTSTRUCT is;
        groupItem = InsertEntryItem(tree, root, TVI_SORT, groupName, IMAGE_GROUP, IMAGE_GROUP_SELECTED, entry, is);
        if (groupItem == nullptr) {
          delete entry;
          continue;
        }
        BeginNotification(wKey, reinterpret_cast<LPARAM>(entry), reinterpret_cast<LPARAM>(&is));
        lastGroup = groupID;
      }
      if (people.MAPI_ENTRY.as_long() == 0) {
        CString name;
        FormatRowName(nSortMode, people, name);
        const int image = RowImage(people);
        auto* entry = new CPersonEntry(people.PERSON_ID.as_long(), &people, &reg->m_recGROUPDAT);
        TV_INSERTSTRUCT is;
        if (InsertEntryItem(tree, groupItem, TVI_SORT, name, image, image, entry, is)) {
          BeginNotification(wKey, reinterpret_cast<LPARAM>(entry), reinterpret_cast<LPARAM>(&is));
        } else {
          delete entry;
        }
      } else if (!InsertMAPIMember(wKey, people, groupItem)) {
        result = FALSE;
        break;
      }
    }
    if (f.relation.unlock() != 0) DebugOutputString(4, "master.unlock failed in InsertQVGroups");
    if (f.relation.free() != 0) DebugOutputString(4, "master.free failed in InsertQVGroups");
  }
  if (!result || nFilter != 0) return result;
  // Groups without members appear only without a filter.
  qv::xbase::Relation all;
  if (all.init(groups.data) != 0) return FALSE;
  if (all.lock() != 0) {
    DebugOutputString(4, "Could not lock master for GROUPINF in FillAddressList\n");
    all.free();
    return FALSE;
  }
  DebugOutputString(4, "Locked master in InsertQVGroups\n");
  for (int rc = all.top(); rc == qv::xbase::kOk; rc = all.skip(1)) {
    if (groups.data.deleted()) continue;
    const LONG groupID = groups.GROUP_ID.as_long();
    if (FindGroupTreeItem(tree, root ? root : TVI_ROOT, groupID)) continue;
    auto* entry = new CGroupEntry(groupID, m_lpAddrBook, &people, &groups, &reg->m_recGROUPDAT);
    CString groupName = TrimmedText(groups.GROUP_NAME);
    TV_INSERTSTRUCT is;
    if (InsertEntryItem(tree, root, TVI_SORT, groupName, IMAGE_GROUP, IMAGE_GROUP_SELECTED, entry, is)) {
      BeginNotification(wKey, reinterpret_cast<LPARAM>(entry), reinterpret_cast<LPARAM>(&is));
    } else {
      delete entry;
    }
  }
  all.unlock();
  all.free();
  return TRUE;
}

BOOL CAddressBook::InsertGroupMembers(LONG lGroupID, WORD wKey, int, int nFilter, BOOL bDefaultOnly) {
  CONTACTBOOK_MANAGE_STATE();
  CRegisteredObject* reg = FindRegistration(wKey);
  if (reg == nullptr || !(reg->m_dwType & LISTCTRL_TYPE)) return FALSE;
  ADDRESS& people = reg->m_recADDRESS;
  Filling f("InsertGroupMembers", 4);
  if (!MakeGroupRelation(reg, f.relation)) return FALSE;
  CString query;
  query.Format("(GROUP_ID = %ld)", static_cast<long>(lGroupID));
  const std::string alias = people.data.alias();
  CString filter = FilterQuery(nFilter, bDefaultOnly, people.data, f.calcs, alias.c_str());
  if (!filter.IsEmpty()) query += " .AND. " + filter;
  if (f.relation.set_query(static_cast<LPCSTR>(query)) != 0) {
    DebugOutputString(4, "Queryset failed in InsertGroupMembers\n");
    return FALSE;
  }
  if (f.relation.lock() != 0) {
    DebugOutputString(4, "Could not lock master for GROUPINF in FillAddressList\n");
    return FALSE;
  }
  int row = 0;
  for (int rc = f.relation.top(); rc == qv::xbase::kOk; rc = f.relation.skip(1)) {
    if (!MemberRowShown(reg)) continue;
    auto* entry = new CPersonEntry(people.PERSON_ID.as_long(), &people, &reg->m_recGROUPDAT);
    std::string first = people.FIRST_NAME.text();
    std::string last = people.LAST_NAME.text();
    LVITEM item;
    std::memset(&item, 0, sizeof item);
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.pszText = first.data();
    item.lParam = reinterpret_cast<LPARAM>(entry);
    const int index = ListView_InsertItem(reg->m_hWnd, &item);
    if (index < 0) {
      delete entry;
      continue;
    }
    ListView_SetItemText(reg->m_hWnd, index, 1, last.data());
    LVITEM locator;
    std::memset(&locator, 0, sizeof locator);
    locator.iItem = row;
    BeginNotification(wKey, reinterpret_cast<LPARAM>(entry), reinterpret_cast<LPARAM>(&locator));
    ++row;
  }
  if (f.relation.unlock() != 0) DebugOutputString(4, "master.unlock failed in InsertQVGroups");
  if (f.relation.free() != 0) DebugOutputString(4, "master.free failed in InsertQVGroups");
  return TRUE;
}

BOOL CAddressBook::RefillWithRestoredQVRoot(WORD wFilter, WORD wKey, int nSortOrder, BOOL bKeepMAPI) {
  CONTACTBOOK_MANAGE_STATE();
  CRegisteredObject* reg = FindRegistration(wKey);
  if (reg == nullptr || !(reg->m_dwType & TREEVIEW_TYPE)) return FALSE;
  CWaitCursor wait;
  const HWND tree = reg->m_hWnd;
  const HTREEITEM oldRoot = GetQuorvaneRoot(wKey);
  const bool expanded = oldRoot == nullptr || (TreeView_GetItemState(tree, oldRoot, TVIS_EXPANDED) & TVIS_EXPANDED);
  // The root keeps the selection of anything below it, at any depth (a group's member too).
  bool selectRoot = false;
  for (HTREEITEM item = TreeView_GetSelection(tree); oldRoot && item && !selectRoot;
       item = TreeView_GetParent(tree, item)) {
    selectRoot = item == oldRoot;
  }
  DeleteEntries(wKey, bKeepMAPI);
  if (!bKeepMAPI && m_lpMAPISession) InsertMAPIEntries(wKey);
  // The phone list, which fills its tree only through here, shows the own root with its persons
  // and (with the "Groups" setting) its groups also when no MAPI session is open; so the root is
  // made here without a session (with one InsertQVEntries makes it) and the groups are filled.
  if (!m_lpMAPISession && !InsertQVRoot(wKey, nSortOrder)) return FALSE;
  const BOOL groups = GetDatabaseApp()->m_dwGroups != 0;
  const BOOL filled = InsertQVEntries(wFilter, wKey, nSortOrder, groups, FALSE);
  if (const HTREEITEM root = GetQuorvaneRoot(wKey)) {
    if (expanded) TreeView_Expand(tree, root, TVE_EXPAND);
    if (selectRoot) TreeView_SelectItem(tree, root);
  }
  return filled;
}

BOOL CAddressBook::HasEntries(WORD wKey) {
  CONTACTBOOK_MANAGE_STATE();
  CRegisteredObject* reg = FindRegistration(wKey);
  if (reg == nullptr) return FALSE;
  qv::xbase::Relation relation;
  if (relation.init(reg->m_recADDRESS.data) != 0 || relation.set_query(".NOT. DELETED()") != 0) {
    relation.free();
    return FALSE;
  }
  if (relation.lock() != 0) {
    DebugOutputString(4, "Could not lock master m_recADDRESS in HasEntries\n");
    relation.free();
    return FALSE;
  }
  const BOOL any = relation.top() == qv::xbase::kOk;
  relation.unlock();
  relation.free();
  return any;
}

BOOL CAddressBook::DeleteEntries(WORD wKey, BOOL bOwnRootOnly) {
  CONTACTBOOK_MANAGE_STATE();
  CRegisteredObject* reg = FindRegistration(wKey);
  if (reg == nullptr) return FALSE;
  const DWORD type = reg->m_dwType;
  if ((type & OBLIST_TYPE) && reg->m_pvSinkObject) {
    auto* list = static_cast<CObList*>(reg->m_pvSinkObject);
    POSITION pos = list->GetHeadPosition();
    while (pos) {
      auto* entry = static_cast<ADDR_ENTRY*>(list->GetNext(pos));
      EndNotification(wKey, reinterpret_cast<LPARAM>(entry), 0);
      delete entry;
    }
    list->RemoveAll();
  }
  if (type == LISTCTRL_TYPE) {
    while (ListView_GetItemCount(reg->m_hWnd) > 0) {
      LVITEM item;
      std::memset(&item, 0, sizeof item);
      item.mask = LVIF_PARAM;
      item.iItem = 0;
      ListView_GetItem(reg->m_hWnd, &item);
      if (!ListView_DeleteItem(reg->m_hWnd, 0)) break;
      if (auto* entry = reinterpret_cast<ADDR_ENTRY*>(item.lParam)) {
        EndNotification(wKey, reinterpret_cast<LPARAM>(entry), 0);
        delete entry;
      }
    }
  }
  if (type & TREEVIEW_TYPE) {
    const HWND tree = reg->m_hWnd;
    HTREEITEM root = bOwnRootOnly ? GetQuorvaneRoot(wKey) : nullptr;
    if (root) {
      FreeListCtrlItem(this, wKey, tree, root, TRUE);
      TreeView_DeleteItem(tree, root);
    } else {
      // Emptying the whole tree ends every record of a registration that shows its entries only in
      // the tree (an object list's went above) in one pass: each names an item of this tree.
      const bool treeOnly = !(type & (LISTBOX_TYPE | LISTCTRL_TYPE));
      if (treeOnly) reg->m_Notifications.clear();
      CAddressBook* ending = treeOnly ? nullptr : this;
      for (HTREEITEM item = TreeView_GetRoot(tree); item; item = TreeView_GetNextSibling(tree, item)) {
        FreeListCtrlItem(ending, wKey, tree, item, TRUE);
      }
      TreeView_DeleteItem(tree, TVI_ROOT);
    }
  }
  return TRUE;
}

HTREEITEM CAddressBook::GetQuorvaneRoot(WORD wKey) {
  CRegisteredObject* reg = FindRegistration(wKey);
  if (reg == nullptr || reg->m_hWnd == nullptr) return nullptr;
  for (HTREEITEM item = TreeView_GetRoot(reg->m_hWnd); item; item = TreeView_GetNextSibling(reg->m_hWnd, item)) {
    ADDR_ENTRY* entry = GetTreeItemEntry(reg->m_hWnd, item);
    if (entry && entry->IsKindOf(RUNTIME_CLASS(CRootEntry))) return item;
  }
  return nullptr;
}

ADDR_ENTRY* CAddressBook::GetQuorvaneRootEntry(WORD wKey) {
  CRegisteredObject* reg = FindRegistration(wKey);
  if (reg == nullptr || reg->m_hWnd == nullptr) return nullptr;
  return GetTreeItemEntry(reg->m_hWnd, TreeView_GetRoot(reg->m_hWnd));
}

namespace {

HTREEITEM EntryItem(CAddressBook* book, CRegisteredObject* reg, ADDR_ENTRY* entry) {
  if (reg == nullptr || entry == nullptr) return nullptr;
  if ((reg->m_dwType & LISTBOX_TYPE) || !(reg->m_dwType & TREEVIEW_TYPE)) return nullptr;
  return FindTreeCtrlItem(reg->m_hWnd, book->GetQuorvaneRoot(reg->m_wKey), entry);
}

}  // namespace

ADDR_ENTRY* CAddressBook::GetChildByKey(WORD wKey, ADDR_ENTRY* pEntry) {
  CRegisteredObject* reg = FindRegistration(wKey);
  HTREEITEM item = EntryItem(this, reg, pEntry);
  return item ? GetTreeItemEntry(reg->m_hWnd, TreeView_GetChild(reg->m_hWnd, item)) : nullptr;
}

ADDR_ENTRY* CAddressBook::GetNextSiblingByKey(WORD wKey, ADDR_ENTRY* pEntry) {
  CRegisteredObject* reg = FindRegistration(wKey);
  HTREEITEM item = EntryItem(this, reg, pEntry);
  return item ? GetTreeItemEntry(reg->m_hWnd, TreeView_GetNextSibling(reg->m_hWnd, item)) : nullptr;
}
