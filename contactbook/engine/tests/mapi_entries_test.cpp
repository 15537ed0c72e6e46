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
#include "mfc/menu.h"
#include "mapi/provider.h"
#include "service_fixture.h"
#include "text/codepage.h"
#include "user/automation.h"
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
    TVITEMA shown{};  // the tree's item shows the same pair
    shown.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    shown.hItem = ItemNamed(c.entry->GetDisplayName());
    ASSERT_TRUE(TreeView_GetItem(tree_, &shown));
    EXPECT_EQ(shown.iImage, c.image);
    EXPECT_EQ(shown.iSelectedImage, c.selected);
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

// Names up to the provider's limit of 4096 bytes: the tree's items take them cut to their 130-byte
// text, a name buffer of 260 bytes to 259, and neither cut splits a double-byte character.
TEST_F(MAPIEntries, LongDisplayNamesAreCutToEveryBuffer) {
  struct Case {
    std::size_t length;
    std::size_t item;  // bytes of the item's text
    std::size_t name;  // bytes that ConstructName gives
  } cases[] = {{129, 129, 129}, {130, 129, 130}, {259, 129, 259}, {4096, 129, 259}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string name(c.length, 'n');
    book_.DeleteEntries(key_, FALSE);
    ASSERT_TRUE(book_.MAPILogoff(nullptr));
    PlaceMAPISession("QVMAPIAB\t1\ncontainer\t1\t0\t" + name + "\nmailuser\t3\t1\t" + name + "\n");
    ASSERT_TRUE(book_.InsertMAPIEntries(key_));
    HTREEITEM contacts = TreeView_GetRoot(tree_);
    HTREEITEM person = TreeView_GetChild(tree_, contacts);
    ASSERT_NE(person, nullptr);
    EXPECT_EQ(TreeItemText(tree_, person), name.substr(0, c.item));
    auto* entry = dynamic_cast<CMAPIEntry*>(GetTreeItemEntry(tree_, person));
    ASSERT_NE(entry, nullptr);
    std::vector<char> buffer(300, '#');
    EXPECT_TRUE(entry->ConstructName(0, buffer.data()));
    EXPECT_EQ(std::string(buffer.data()), name.substr(0, std::min<std::size_t>(c.name, 259)));
    EXPECT_EQ(buffer[260], '#');  // nothing written past the 260 bytes
    // A reload writes the item's text the same way.
    EXPECT_TRUE(book_.ReloadMAPIEntry(key_, contacts, FALSE));
    EXPECT_EQ(TreeItemText(tree_, contacts), name.substr(0, c.item));
  }
}

TEST_F(MAPIEntries, ACutNeverSplitsADoubleByteCharacter) {
  ASSERT_TRUE(qv::text::set_code_page(qv::text::kShiftJis));
  struct Restore {
    ~Restore() { qv::text::set_code_page(qv::text::kWindowsLatin1); }
  } restore;
  // 128 single bytes, then a double-byte character over bytes 129 and 130: the item's 129 bytes
  // end before it; 258 single bytes put the next one over bytes 259 and 260 of a 260-byte name.
  const std::string kana = "\x82\xa0";  // one hiragana letter
  const std::string itemName = std::string(128, 'a') + kana + "tail";
  const std::string longName = std::string(258, 'b') + kana + "tail";
  PlaceMAPISession("QVMAPIAB\t1\ncontainer\t1\t0\tContacts\nmailuser\t3\t1\t" + itemName + "\nmailuser\t4\t1\t" +
                   longName + "\n");
  ASSERT_TRUE(book_.InsertMAPIEntries(key_));
  HTREEITEM first = TreeView_GetChild(tree_, TreeView_GetRoot(tree_));
  HTREEITEM second = TreeView_GetNextSibling(tree_, first);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(TreeItemText(tree_, first), std::string(128, 'a'));
  EXPECT_EQ(TreeItemText(tree_, second), std::string(129, 'b'));
  char buffer[260];
  ASSERT_TRUE(GetTreeItemEntry(tree_, second)->ConstructName(0, buffer));
  EXPECT_EQ(std::string(buffer), std::string(258, 'b'));
  ASSERT_TRUE(GetTreeItemEntry(tree_, first)->ConstructName(0, buffer));
  EXPECT_EQ(std::string(buffer), itemName);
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

// The same MAPI member in two own groups: leaving one takes only that group's item away, from
// the first group as from the last; the other group keeps its item and its row.
TEST_F(MAPIEntries, AMemberLeavingOneOfTwoGroupsStaysInTheOther) {
  AddMAPIPerson(2, "Cid Cole");
  AddGroup(1, "First");
  AddGroup(2, "Second");
  AddMember(1, 2);
  AddMember(2, 2);
  for (const char* left : {"First", "Second"}) {
    SCOPED_TRACE(left);
    book_.DeleteEntries(key_, FALSE);
    ASSERT_TRUE(book_.InsertQVGroups(key_, 0, 0, FALSE));
    ASSERT_EQ(Dump(tree_), "First\n  Cid Cole\nSecond\n  Cid Cole\n");
    HTREEITEM group = ItemNamed(left);
    auto* groupEntry = dynamic_cast<CGroupEntry*>(GetTreeItemEntry(tree_, group));
    auto* member = dynamic_cast<CMAPIEntry*>(GetTreeItemEntry(tree_, TreeView_GetChild(tree_, group)));
    ASSERT_TRUE(groupEntry && member);
    ASSERT_TRUE(member->Delete(&book_, groupEntry));
    const std::string kept = std::strcmp(left, "First") == 0 ? "First\nSecond\n  Cid Cole\n" : "First\n  Cid Cole\nSecond\n";
    EXPECT_EQ(Dump(tree_), kept);
    book_.DeleteEntries(key_, FALSE);
    ASSERT_TRUE(book_.InsertQVGroups(key_, 0, 0, FALSE));
    EXPECT_EQ(Dump(tree_), kept) << "the rows say the same";
    AddMember(std::strcmp(left, "First") == 0 ? 1 : 2, 2);
  }
}

// Part of a tree still shows MAPI entries after the host logged off: each keeps its own
// reference to the address book, so their operations reach a live book or fail cleanly.
TEST_F(MAPIEntries, EntriesShownAfterTheLogoffStillWork) {
  ASSERT_TRUE(book_.InsertMAPIEntries(key_));
  auto entry = [&](const char* name) { return dynamic_cast<CMAPIEntry*>(GetTreeItemEntry(tree_, ItemNamed(name))); };
  CMAPIEntry* contacts = entry("Contacts");
  CMAPIEntry* bob = entry("Bob Baker");
  CMAPIEntry* cid = entry("Cid Cole");
  ASSERT_TRUE(contacts && bob && cid);
  ASSERT_TRUE(book_.MAPILogoff(nullptr));
  EXPECT_EQ(book_.m_lpAddrBook, nullptr);
  qv::user::automation::Script script;
  EXPECT_FALSE(bob->Edit(nullptr, &book_));  // the details dialog opens and is cancelled
  EXPECT_EQ(script.count(qv::user::automation::Kind::Message), 0u);
  char name[260] = {};
  EXPECT_TRUE(cid->ConstructName(0, name));
  EXPECT_STREQ(name, "Cid Cole");
  ULONG rows = 0;
  EXPECT_TRUE(contacts->QueryRowCount(&rows));
  std::unique_ptr<ADDR_ENTRY> copy(bob->Duplicate(&book_, key_));
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->Edit(nullptr, &book_));
  EXPECT_TRUE(bob->Delete(&book_, contacts));
  qv::mapi::deliver_notifications();
  EXPECT_EQ(ItemNamed("Bob Baker"), nullptr);
}

// A provider's file damaged after the logon: the fill answers FALSE and leaves no item behind.
TEST_F(MAPIEntries, ADamagedBookFailsTheFillAndLeavesNothing) {
  qv::test::write_file(qv::mapi::address_book_file(), "QVMAPIAB\t1\ncontainer\t1\n");
  EXPECT_FALSE(book_.InsertMAPIEntries(key_));
  EXPECT_EQ(Dump(tree_), "");
  EXPECT_TRUE(book_.FindRegistration(key_)->m_Notifications.empty());
}

// What a MAPI entry accepts, deletes and offers: containers take a mail user or a list dropped
// on them, never a container; a mail user is deleted from its container through the provider and
// not without a parent; the menu offers Delete only where the parent is modifiable; a failed
// details dialog is told in message box 40027/40034 with the exclamation icon.
TEST_F(MAPIEntries, AcceptDeleteMenuAndDetails) {
  ASSERT_TRUE(book_.InsertMAPIEntries(key_));
  auto entry = [&](const char* name) { return dynamic_cast<CMAPIEntry*>(GetTreeItemEntry(tree_, ItemNamed(name))); };
  CMAPIEntry* contacts = entry("Contacts");
  CMAPIEntry* work = entry("Work");
  CMAPIEntry* friends = entry("Friends");
  CMAPIEntry* bob = entry("Bob Baker");
  CMAPIEntry* cid = entry("Cid Cole");
  ASSERT_TRUE(contacts && work && friends && bob && cid);
  CPersonEntry person(1, book_.GetAddressTable(Tables()), book_.GetGroupDataTable(Tables()));
  struct Accepting {
    CMAPIEntry* target;
    ADDR_ENTRY* dropped;
    BOOL can;
  } accepting[] = {{contacts, bob, TRUE}, {contacts, work, FALSE}, {friends, cid, TRUE},
                   {bob, cid, FALSE},     {contacts, &person, FALSE}};
  for (const Accepting& a : accepting) {
    EXPECT_EQ(a.target->CanAccept(a.dropped), a.can) << a.target->GetDisplayName();
  }
  EXPECT_FALSE(contacts->Accept(&person));
  EXPECT_TRUE(friends->Accept(cid));
  EXPECT_EQ(TracesWith("CMAPIEntry::Accept returning TRUE").size(), 1u);
  qv::mapi::deliver_notifications();

  // The menus: 40020 always, 40012 only under a modifiable parent.
  CGroupEntry group(1, book_.m_lpAddrBook, book_.GetAddressTable(Tables()), book_.GetGroupInfoTable(Tables()),
                    book_.GetGroupDataTable(Tables()));
  auto commands = [](CMenu* menu) {
    std::vector<UINT> ids;
    for (int i = 0; menu && i < static_cast<int>(menu->GetMenuItemCount()); ++i) ids.push_back(menu->GetMenuItemID(i));
    if (menu) {
      menu->DestroyMenu();
      delete menu;
    }
    return ids;
  };
  EXPECT_EQ(commands(bob->CreateContextMenu(nullptr, contacts)), std::vector<UINT>{40020});
  EXPECT_EQ(commands(bob->CreateContextMenu(nullptr, &group)), (std::vector<UINT>{40020, 40012}));

  EXPECT_FALSE(bob->Delete(&book_, nullptr));
  EXPECT_EQ(TracesWith("CMAPIEntry::Delete returns FALSE, has no parent entry").size(), 1u);
  EXPECT_FALSE(bob->Delete(&book_, &person));
  EXPECT_TRUE(bob->Delete(&book_, contacts));
  qv::mapi::deliver_notifications();
  EXPECT_EQ(ItemNamed("Bob Baker"), nullptr);

  // Details of an entry the provider does not know.
  std::unique_ptr<ADDR_ENTRY> copy(cid->Duplicate(&book_, key_));
  auto* stranger = dynamic_cast<CMAPIEntry*>(copy.get());
  ASSERT_NE(stranger, nullptr);
  stranger->GetEntryID()[stranger->GetEntryIDSize() - 1] ^= 0x5A;
  UINT type = 0;
  qv::user::automation::Script script;
  script.on_message_box([&](qv::user::automation::Prompt& box) {
    type = box.type();
    box.press(IDOK);
  });
  EXPECT_FALSE(stranger->Edit(nullptr, &book_));
  ASSERT_EQ(script.count(qv::user::automation::Kind::Message), 1u);
  char text[256] = {}, caption[256] = {};
  ASSERT_GT(LoadStringA(book_.m_hResourceDll, 40027, text, sizeof text), 0);
  ASSERT_GT(LoadStringA(book_.m_hResourceDll, 40034, caption, sizeof caption), 0);
  EXPECT_EQ(script.events().back().text, text);
  EXPECT_EQ(script.events().back().title, caption);
  EXPECT_EQ(type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
}

// The membership query of a MAPI member is string 31030 filled with its display name: a text that
// asks for more than the name is refused and nothing is deleted; one that selects by the name
// deletes the membership.
class MAPIMembershipQuery : public ServiceTest {
 protected:
  void Run(const std::string& query, BOOL deleted) {
    UseProductStringsWith({{31030, query}});
    ASSERT_TRUE(Start());
    PlaceMAPISession(kBook);
    AddMAPIPerson(2, "Cid Cole");
    AddGroup(1, "Mixed");
    AddMember(1, 2);
    HWND tree = MakeTree();
    TreeSink sink{&book_, tree, {}};
    const WORD key = book_.Register(tree, TREEVIEW_TYPE, TreeSink::Sink, &sink);
    ASSERT_TRUE(book_.InsertQVGroups(key, 0, 0, FALSE));
    HTREEITEM group = TreeView_GetRoot(tree);
    auto* groupEntry = dynamic_cast<CGroupEntry*>(GetTreeItemEntry(tree, group));
    auto* member = dynamic_cast<CMAPIEntry*>(GetTreeItemEntry(tree, TreeView_GetChild(tree, group)));
    ASSERT_TRUE(groupEntry && member);
    EXPECT_EQ(member->Delete(&book_, groupEntry), deleted);
    EXPECT_EQ(Dump(tree), deleted ? "Mixed\n" : "Mixed\n  Cid Cole\n");
    book_.DeleteEntries(key, FALSE);
    book_.UnRegister(key);
    EXPECT_TRUE(book_.MAPILogoff(nullptr));
  }
};

TEST_F(MAPIMembershipQuery, ATextAskingForMoreThanTheNameDeletesNothing) {
  Run("(TRIM(DISP_NAME) = '%s') .AND. (TRIM(DISP_NAME) = '%s')", FALSE);
}

TEST_F(MAPIMembershipQuery, ATextOfAnotherFormSelectsByTheName) { Run("'%s' = TRIM(DISP_NAME)", TRUE); }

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
