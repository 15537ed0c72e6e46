// MAPI entries in a registered tree: containers, mail users and lists read from the provider's
// file, followed through the provider's table notifications, and MAPI members of own groups.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "contactbook/engine_helpers.h"
#include "contactbook/items.h"
#include "contactbook/mapi_entry.h"
#include "kernel/memory.h"
#include "mapi/mapi.h"
#include "mapi/provider.h"
#include "service_fixture.h"
#include "user/commctrl.h"
#include "window_points.h"

namespace contactbook::test {
namespace {

constexpr const char* kBook =
    "QVMAPIAB\t1\n"
    "container\t1\t0\tContacts\n"
    "container\t2\t0\tWork\n"
    "mailuser\t3\t1\tAnn Archer\n"
    "mailuser\t4\t1\tBob Baker\n"
    "distlist\t5\t1\tFriends\n"
    "member\t5\t3\n"
    "mailuser\t6\t2\tCid Cole\n";

// The entry tree's part: insert what is added, free and delete what is deleted.
struct TreeSink {
  static LONG WINAPI Sink(LPVOID object, tagADDR_NOTIF* notif, WORD key) {
    auto* self = static_cast<TreeSink*>(object);
    self->events.push_back(ULONG{notif->ulEvent});
    if (notif->ulEvent == AB_ENTRY_ADDED && notif->TreeItem.item.lParam) {
      TV_INSERTSTRUCT is;
      std::memcpy(&is, &notif->TreeItem, sizeof is);  // the record is packed
      is.item.hItem = InsertItem(self->tree, is);
      notif->TreeItem.item.hItem = is.item.hItem;
      self->book->BeginNotification(key, is.item.lParam, reinterpret_cast<LPARAM>(&is));
    } else if (notif->ulEvent == AB_ENTRY_DELETED && notif->TreeItem.item.hItem) {
      FreeListCtrlItem(self->book, key, self->tree, notif->TreeItem.item.hItem, TRUE);
      TreeView_DeleteItem(self->tree, notif->TreeItem.item.hItem);
      return 1;
    }
    return 0;
  }
  CAddressBook* book;
  HWND tree;
  std::vector<ULONG> events;
};

class MAPIEntries : public ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    PlaceMAPISession(kBook);
    tree_ = MakeTree();
    sink_ = {&book_, tree_, {}};
    key_ = book_.Register(tree_, TREEVIEW_TYPE, TreeSink::Sink, &sink_);
  }
  void TearDown() override {
    book_.DeleteEntries(key_, FALSE);
    book_.UnRegister(key_);
    EXPECT_TRUE(book_.MAPILogoff(nullptr));
  }
  template <class T>
  T* Open(ULONG type, ULONG id, ULONG flags = MAPI_MODIFY) {
    std::vector<BYTE> eid = qv::mapi::entry_id(type, id);
    ULONG got = 0;
    LPUNKNOWN unknown = nullptr;
    EXPECT_EQ(book_.m_lpAddrBook->OpenEntry(static_cast<ULONG>(eid.size()), reinterpret_cast<LPENTRYID>(eid.data()),
                                            nullptr, flags, &got, &unknown),
              S_OK);
    return static_cast<T*>(unknown);
  }
  HTREEITEM ItemNamed(const char* name) {
    std::vector<HTREEITEM> all;
    CPtrArray items;
    WalkTreeItems(items, TVI_ROOT, tree_);
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
      char text[130] = {};
      TVITEMA item{};
      item.mask = TVIF_TEXT;
      item.hItem = static_cast<HTREEITEM>(items.GetAt(i));
      item.pszText = text;
      item.cchTextMax = sizeof text;
      TreeView_GetItem(tree_, &item);
      if (std::strcmp(text, name) == 0) return item.hItem;
    }
    return nullptr;
  }

  HWND tree_ = nullptr;
  WORD key_ = 0;
  TreeSink sink_{};
};

TEST_F(MAPIEntries, ContainersWithTheirEntriesAndListMembers) {
  ASSERT_TRUE(book_.InsertMAPIEntries(key_));
  EXPECT_EQ(Dump(tree_), "Contacts\n  Ann Archer\n  Bob Baker\n  Friends\n    Ann Archer\nWork\n  Cid Cole\n");
  auto* contacts = dynamic_cast<CMAPIEntry*>(GetTreeItemEntry(tree_, ItemNamed("Contacts")));
  auto* friends = dynamic_cast<CMAPIEntry*>(GetTreeItemEntry(tree_, ItemNamed("Friends")));
  auto* bob = dynamic_cast<CMAPIEntry*>(GetTreeItemEntry(tree_, ItemNamed("Bob Baker")));
  ASSERT_TRUE(contacts && friends && bob);
  struct Case {
    CMAPIEntry* entry;
    BOOL addressable, container, hierarchy;
    int image, selected;
  } cases[] = {{contacts, FALSE, TRUE, TRUE, 22, 23}, {friends, TRUE, TRUE, FALSE, 6, 7}, {bob, TRUE, FALSE, FALSE, 20, 20}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.entry->IsAddressable(), c.addressable) << c.entry->GetDisplayName();
    EXPECT_EQ(c.entry->IsContainer(), c.container) << c.entry->GetDisplayName();
    EXPECT_EQ(c.entry->IsHierarchy(), c.hierarchy) << c.entry->GetDisplayName();
    EXPECT_EQ(c.entry->GetImage(nullptr), c.image);
    EXPECT_EQ(c.entry->GetSelectedImage(nullptr), c.selected);
  }
  EXPECT_EQ(contacts->GetStoredRowCount(), 3u);
  EXPECT_EQ(bob->m_lpContainer, nullptr);  // a mail user opens nothing
  EXPECT_EQ(contacts->AdviseTable(tree_, TRUE), S_OK);
  char name[260];
  EXPECT_TRUE(bob->ConstructName(3, name));
  EXPECT_STREQ(name, "Bob Baker");
  // A copy has its own row: the same name and entry ID, no container or table.
  std::unique_ptr<ADDR_ENTRY> copy(bob->Duplicate(&book_, key_));
  auto* mapiCopy = dynamic_cast<CMAPIEntry*>(copy.get());
  ASSERT_NE(mapiCopy, nullptr);
  EXPECT_STREQ(mapiCopy->GetDisplayName(), "Bob Baker");
  EXPECT_NE(mapiCopy->m_lpRow, bob->m_lpRow);
  EXPECT_EQ(std::vector<BYTE>(mapiCopy->GetEntryID(), mapiCopy->GetEntryID() + mapiCopy->GetEntryIDSize()),
            qv::mapi::entry_id(MAPI_MAILUSER, 4));
  EXPECT_EQ(mapiCopy->m_lpTable, nullptr);
  EXPECT_TRUE(bob->IsModifiable(contacts) == FALSE);  // the container is no modifiable parent
  EXPECT_TRUE(bob->CanBeDeleted(contacts) == FALSE);
  EXPECT_FALSE(bob->Edit(nullptr, &book_));  // the details dialog is cancelled
}

TEST_F(MAPIEntries, FollowsTheProvidersNotifications) {
  ASSERT_TRUE(book_.InsertMAPIEntries(key_));
  // A new mail user in Contacts, Ann deleted (also from Friends), Bob renamed.
  auto* contacts = Open<IABContainer>(MAPI_ABCONT, 1);
  std::vector<BYTE> tmpl = qv::mapi::template_entry_id(MAPI_MAILUSER);
  LPMAPIPROP made = nullptr;
  ASSERT_EQ(contacts->CreateEntry(static_cast<ULONG>(tmpl.size()), reinterpret_cast<LPENTRYID>(tmpl.data()), 0, &made),
            S_OK);
  SPropValue value{};
  value.ulPropTag = PR_DISPLAY_NAME;
  value.Value.lpszA = const_cast<char*>("Dee Drew");
  ASSERT_EQ(made->SetProps(1, &value, nullptr), S_OK);
  ASSERT_EQ(made->SaveChanges(0), S_OK);
  made->Release();
  std::vector<BYTE> ann = qv::mapi::entry_id(MAPI_MAILUSER, 3);
  SBinary annID{static_cast<ULONG>(ann.size()), ann.data()};
  ENTRYLIST list{1, &annID};
  ASSERT_EQ(contacts->DeleteEntries(&list, 0), S_OK);
  contacts->Release();
  sink_.events.clear();
  qv::mapi::deliver_notifications();
  EXPECT_EQ(Dump(tree_), "Contacts\n  Bob Baker\n  Dee Drew\n  Friends\nWork\n  Cid Cole\n");
  EXPECT_EQ(sink_.events, (std::vector<ULONG>{AB_ENTRY_ADDED, AB_ENTRY_DELETED, AB_ENTRY_DELETED}));

  // A change by hand is reported as a changed table: the container's items are made again.
  std::string changed = kBook;
  changed += "mailuser\t7\t2\tEve Evans\n";
  qv::test::write_file(qv::mapi::address_book_file(), changed);
  ULONG count = 0;
  auto* work = dynamic_cast<CMAPIEntry*>(GetTreeItemEntry(tree_, ItemNamed("Work")));
  ASSERT_NE(work, nullptr);
  work->QueryRowCount(&count);
  qv::mapi::deliver_notifications();
  const std::string tree = Dump(tree_);
  EXPECT_NE(tree.find("Work\n  Cid Cole\n  Eve Evans\n"), std::string::npos) << tree;
  EXPECT_EQ(book_.ReloadMAPIEntry(key_, ItemNamed("Cid Cole"), FALSE), FALSE);  // a mail user has no container
}

TEST_F(MAPIEntries, MAPIMembersOfOwnGroups) {
  AddPeople({{{1, "Own", "Person"}}});
  AddMAPIPerson(2, "Cid Cole");
  ADDRESS& people = *book_.GetAddressTable(Tables());
  AddGroup(1, "Mixed");
  AddMember(1, 1);
  AddMember(1, 2);
  ASSERT_TRUE(book_.InsertQVGroups(key_, 0, 0, FALSE));
  EXPECT_EQ(Dump(tree_), "Mixed\n  Cid Cole\n  Person, Own\n");
  // Deleting the MAPI member from the group marks its membership and takes its item away.
  HTREEITEM group = ItemNamed("Mixed");
  auto* groupEntry = dynamic_cast<CGroupEntry*>(GetTreeItemEntry(tree_, group));
  auto* member = dynamic_cast<CMAPIEntry*>(GetTreeItemEntry(tree_, ItemNamed("Cid Cole")));
  ASSERT_TRUE(groupEntry && member);
  ASSERT_TRUE(member->Delete(&book_, groupEntry));
  EXPECT_EQ(Dump(tree_), "Mixed\n  Person, Own\n");
  // The group's record chain keeps every member.
  tagADDR_RECORD head;
  InitAddressRecord(&head);
  CGroupEntry fresh(1, book_.m_lpAddrBook, &people, book_.GetGroupInfoTable(Tables()), book_.GetGroupDataTable(Tables()));
  AddMember(1, 2);
  ASSERT_TRUE(fresh.ConvertToAddressRecord(&head));
  tagADDR_RECORD* member2 = head.lpNext;  // the record is packed: compare copies
  ASSERT_NE(member2, nullptr);
  EXPECT_EQ(LONG{member2->PERSON_ID}, 2);
  EXPECT_GT(ULONG{member2->ulEntryIDSize}, 0u);
  GlobalFree(GlobalHandle(head.lpNext->lpEntryID));
  FreeRecordChain(head);
}

TEST_F(MAPIEntries, SessionOperations) {
  ULONG size = 0;
  LPBYTE id = nullptr;
  EXPECT_TRUE(ResolveDisplayNameToEntryID(book_.m_lpAddrBook, nullptr, "ann archer", &size, &id));
  EXPECT_EQ(std::vector<BYTE>(id, id + size), qv::mapi::entry_id(MAPI_MAILUSER, 3));
  GlobalFree(GlobalHandle(id));
  EXPECT_FALSE(ResolveDisplayNameToEntryID(book_.m_lpAddrBook, nullptr, "Nobody", &size, &id));
  EXPECT_FALSE(ResolveDisplayNameToEntryID(nullptr, nullptr, "Ann Archer", &size, &id));
  EXPECT_FALSE(book_.MAPILogon(nullptr));
  EXPECT_EQ(TracesWith("MAPI is not supported").size(), 1u);
  GetDatabaseApp()->m_dwMAPI = 1;
  EXPECT_FALSE(book_.MAPILogon(nullptr));
  EXPECT_EQ(TracesWith("MAPI is not supported").size(), 1u);
  GetDatabaseApp()->m_dwMAPI = 0;
  // A sink answers no interface, and passes over what it does not handle.
  CMAPIEntry top(&book_, book_.m_lpAddrBook, nullptr);
  auto* sink = new IQVMAPIAdviseSink(tree_, &top);
  sink->AddRef();
  void* out = this;
  EXPECT_EQ(sink->QueryInterface(IID_IUnknown, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  NOTIFICATION error{};
  error.ulEventType = fnevTableModified;
  error.info.tab.ulTableEvent = TABLE_ERROR;
  sink_.events.clear();
  EXPECT_EQ(sink->OnNotify(1, &error), 0u);
  EXPECT_TRUE(sink_.events.empty());
  EXPECT_EQ(TracesWith("Unhandled case").size(), 1u);
  EXPECT_EQ(sink->Release(), 0u);
  // Without a session nothing opens.
  EXPECT_TRUE(book_.MAPILogoff(nullptr));
  EXPECT_FALSE(book_.MAPIGetAB(nullptr));
  EXPECT_FALSE(book_.InsertMAPIEntries(key_));
  EXPECT_EQ(Dump(tree_), "");
}

}  // namespace
}  // namespace contactbook::test
