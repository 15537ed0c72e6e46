// Filling registered trees, member lists and object lists, and emptying them again.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "contactbook/entries.h"
#include "contactbook/items.h"
#include "mfc/collections.h"
#include "mfc/app.h"
#include "service_fixture.h"
#include "user/controls.h"
#include "contactbook/engine_helpers.h"
#include "window_points.h"
#include "kernel/files.h"
#include "user/commctrl.h"

namespace contactbook::test {
namespace {

// Ann and Bob work for one company written in two cases, Cid has none, Dee sorts first by her
// sort text, Eve is deleted and the MAPI stand-in shows in no name view. Bob has a fax number
// and Ann an e-mail address. Group 1 holds Ann, the deleted Eve and a missing person 99; group
// 2 is empty; group 3 is deleted.
class Filling : public ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    Person ann{1, "Ann", "Archer", "Acme"};
    ann.email1 = "ann@example.com";
    Person bob{2, "Bob", "Baker", "ACME"};
    bob.phones = {{1, "1", "503", "555-0101", "Fax", 1}};
    AddPeople({{ann},
               {bob},
               {{3, "Cid", "Cole"}},
               {{4, "Dee", "Drew", "Zeta"}, "Aardvark"},
               {{5, "Eve", "Evans", "Acme"}, "", 0, true},
               {{6, "Max", "Mapi"}, "", 1}});
    AddGroup(1, "Friends");
    AddGroup(2, "Empty");
    AddGroup(3, "Gone", true);
    for (long p : {1L, 5L, 99L}) AddMember(1, p);
    tree_ = MakeTree();
    key_ = book_.Register(tree_, TREEVIEW_TYPE, CAddressBook::DefaultCallback, nullptr);
  }
  void TearDown() override {
    book_.DeleteEntries(key_, FALSE);
    book_.UnRegister(key_);
  }
  std::string Fill(int sort, WORD filter, BOOL groups) {
    book_.DeleteEntries(key_, FALSE);
    EXPECT_TRUE(book_.InsertQVEntries(filter, key_, sort, groups, FALSE));
    return Dump(tree_);
  }

  HWND tree_ = nullptr;
  WORD key_ = 0;
};

// The sort text of the sort-text view is taken trimmed: leading blanks do not put Zoe first.
TEST_F(Filling, SortTextIsTakenWithoutLeadingBlanks) {
  AddPeople({{{7, "Zoe", "Zulu"}, "   Bz"}});
  EXPECT_EQ(Fill(2, 0, FALSE), "Drew, Dee\nArcher, Ann\nBaker, Bob\nZulu, Zoe\nCole, Cid\n");
}

// Persons whose names tie stand as the name sort reads them: by the name ignoring case, then by
// the name with case (lower before upper), then by the upper-cased sort field blank-padded (the
// last name, the first name in the first-name orders), then in the table's order. Expected: the
// person IDs top to bottom.
TEST_F(Filling, PersonsWhoseNamesTieStandInTheNameSortsOrder) {
  EmptyAddressTable();
  AddPeople({{{11, "", "Smith, Jo"}},  // last name only: "Smith, Jo" in every order
             {{12, "Jo", "Smith"}},
             {{13, "Jo Smith", ""}},   // first name only: "Jo Smith" in every order
             {{14, "Jo", "Smith"}},    // as 12, later in the table
             {{15, "Jo", "smith"}},    // as 12 but for the case of the last name
             {{16, "", ""}},           // no name: "?,?"
             {{17, "", ""}}});
  struct Case {
    int sort;
    const char* names;
    const char* ids;
  } cases[] = {
      // Keys SMITH, JO (11), SMITH (12, 14, 15), blank (13, 16, 17).
      {0, "?,?\n?,?\nJo Smith\nsmith, Jo\nSmith, Jo\nSmith, Jo\nSmith, Jo\n", "16 17 13 15 12 14 11"},
      // Keys blank (11, 16, 17), JO (12, 14, 15), JO SMITH (13).
      {1, "?,?\n?,?\nJo smith\nJo Smith\nJo Smith\nJo Smith\nSmith, Jo\n", "16 17 15 12 14 13 11"},
      // The sort-text order without sort texts reads as the last-name order, the other first-name
      // order as the first one.
      {2, "?,?\n?,?\nJo Smith\nsmith, Jo\nSmith, Jo\nSmith, Jo\nSmith, Jo\n", "16 17 13 15 12 14 11"},
      {4, "?,?\n?,?\nJo smith\nJo Smith\nJo Smith\nJo Smith\nSmith, Jo\n", "16 17 15 12 14 13 11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sort);
    EXPECT_EQ(Fill(c.sort, 0, FALSE), c.names);
    std::string ids;
    for (HTREEITEM item = TreeView_GetRoot(tree_); item; item = TreeView_GetNextSibling(tree_, item)) {
      ADDR_ENTRY* entry = GetTreeItemEntry(tree_, item);
      ASSERT_NE(entry, nullptr);
      ASSERT_EQ(entry->GetEntryIDSize(), sizeof(tagADDR_ENTRYID));
      tagADDR_ENTRYID id;
      std::memcpy(&id, entry->GetEntryID(), sizeof id);
      ids += (ids.empty() ? "" : " ") + std::to_string(id.RecordID);
    }
    EXPECT_EQ(ids, c.ids);
  }
}

// A refill keeps the root expanded as it was, and selected when the selection lay on it or
// anywhere below it, a group's member two levels down too; the groups come back with it.
TEST_F(Filling, RefillRestoresTheRootsStateFromAnySelectionBelowIt) {
  GetDatabaseApp()->m_dwGroups = 1;
  struct Case {
    const char* name;
    bool expand;
    int select;  // 0 nothing, 1 the root, 2 a person under it, 3 a member of a group
    bool rootSelected;
  } cases[] = {{"collapsed, nothing selected", false, 0, false},
               {"root", true, 1, true},
               {"person", true, 2, true},
               {"group member", true, 3, true},
               {"collapsed with a member selected", false, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(book_.RefillWithRestoredQVRoot(0, key_, 0, TRUE));
    HTREEITEM root = book_.GetQuorvaneRoot(key_);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Dump(tree_),
              "Address Book\n  Archer, Ann\n  Baker, Bob\n  Cole, Cid\n  Drew, Dee\n  Empty\n  Friends\n    Archer, Ann\n");
    HTREEITEM friends = TreeView_GetChild(tree_, root);
    while (friends && TreeItemText(tree_, friends) != "Friends") friends = TreeView_GetNextSibling(tree_, friends);
    ASSERT_NE(friends, nullptr);
    const HTREEITEM targets[] = {nullptr, root, TreeView_GetChild(tree_, root), TreeView_GetChild(tree_, friends)};
    TreeView_SelectItem(tree_, targets[c.select]);
    TreeView_Expand(tree_, root, c.expand ? TVE_EXPAND : TVE_COLLAPSE);
    ASSERT_TRUE(book_.RefillWithRestoredQVRoot(0, key_, 0, TRUE));
    root = book_.GetQuorvaneRoot(key_);
    EXPECT_EQ((TreeView_GetItemState(tree_, root, TVIS_EXPANDED) & TVIS_EXPANDED) != 0, c.expand);
    EXPECT_EQ(TreeView_GetSelection(tree_) == root, c.rootSelected);
  }
  GetDatabaseApp()->m_dwGroups = 0;
}

// The images each kind of item shows, read back from the tree: the root 27/28, a group 29/30, a
// company 31/32, and a person the image of its default connection for both: number type 0 image
// 0, types 1 and 2 image 1, type 3 image 24, types 4 and 5 image 2, type 6 and an e-mail default 3.
TEST_F(Filling, EveryItemShowsTheImagesOfItsKind) {
  std::vector<PersonRow> more;
  const int types[] = {1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 6; ++i) {
    Person p{20 + i, "T" + std::to_string(types[i]), "Type"};
    p.phones = {{2, "1", "206", "555-01" + std::to_string(10 + i), "", types[i]}};
    p.def_num = 2;
    more.push_back({p});
  }
  Person mail{30, "Mo", "Mail"};
  mail.email1 = "mo@example.com";
  mail.def_num = 8;
  more.push_back({mail});
  AddPeople(more);
  auto images = [&](HTREEITEM item) {
    TVITEMA tv{};
    tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv.hItem = item;
    EXPECT_TRUE(TreeView_GetItem(tree_, &tv));
    return std::to_string(tv.iImage) + "/" + std::to_string(tv.iSelectedImage);
  };
  auto child = [&](HTREEITEM parent, const std::string& text) {
    HTREEITEM item = parent ? TreeView_GetChild(tree_, parent) : TreeView_GetRoot(tree_);
    while (item && TreeItemText(tree_, item) != text) item = TreeView_GetNextSibling(tree_, item);
    return item;
  };
  ASSERT_TRUE(book_.InsertQVRoot(key_, 0));
  ASSERT_TRUE(book_.InsertQVPeople(key_, 0, 0, FALSE));
  ASSERT_TRUE(book_.InsertQVGroups(key_, 0, 0, FALSE));
  HTREEITEM root = child(nullptr, "Address Book");
  ASSERT_NE(root, nullptr);
  struct Case {
    const char* name;
    const char* images;
  } cases[] = {{"Archer, Ann", "0/0"}, {"Type, T1", "1/1"}, {"Type, T2", "1/1"}, {"Type, T3", "24/24"},
               {"Type, T4", "2/2"},    {"Type, T5", "2/2"}, {"Type, T6", "3/3"}, {"Mail, Mo", "3/3"},
               {"Friends", "29/30"}};
  EXPECT_EQ(images(root), "27/28");
  for (const Case& c : cases) {
    HTREEITEM item = child(root, c.name);
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_EQ(images(item), c.images) << c.name;
  }
  EXPECT_EQ(images(child(child(root, "Friends"), "Archer, Ann")), "0/0");
  book_.DeleteEntries(key_, FALSE);
  ASSERT_TRUE(book_.InsertQVRoot(key_, 3));
  ASSERT_TRUE(book_.InsertQVCompanies(key_, 3, 0));
  HTREEITEM acme = child(child(nullptr, "Address Book"), "Acme");
  ASSERT_NE(acme, nullptr);
  EXPECT_EQ(images(acme), "31/32");
}

// The list-box helpers: an item goes in at the record's index with the record's item data, an
// update replaces the item at that index, and the list box's own error comes back unchanged.
TEST_F(Filling, ListBoxItemsGoInAtTheirIndexWithTheirData) {
  HWND list = CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  auto text = [&](int i) {
    char buffer[64] = {};
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
    return std::string(buffer);
  };
  auto data = [&](int i) { return SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0); };
  struct Step {
    bool update;
    int index;
    const char* text;
    DWORD_PTR data;
    LONG answer;
  } steps[] = {{false, 0, "Baker, Bob", 0x20, 0}, {false, 0, "Archer, Ann", 0x10, 0}, {false, -1, "Cole, Cid", 0x30, 2},
               {true, 1, "Baker, Bo", 0x21, 1},    {false, 9, "Nowhere", 0x90, LB_ERR}};
  for (const Step& s : steps) {
    tagLB_INSERTSTRUCT item{s.index, s.data, s.text};
    EXPECT_EQ(s.update ? UpdateItem(list, item) : InsertItem(list, item), s.answer) << s.text;
  }
  ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(text(0), "Archer, Ann");
  EXPECT_EQ(text(1), "Baker, Bo");
  EXPECT_EQ(text(2), "Cole, Cid");
  EXPECT_EQ(data(0), 0x10);
  EXPECT_EQ(data(1), 0x21);
  EXPECT_EQ(data(2), 0x30);
  DestroyWindow(list);
}

TEST_F(Filling, TreeBySortOrderAndFilter) {
  struct Case {
    int sort;
    WORD filter;
    BOOL groups;
    const char* tree;
  } cases[] = {
      {0, 0, FALSE, "Archer, Ann\nBaker, Bob\nCole, Cid\nDrew, Dee\n"},
      {1, 0, FALSE, "Ann Archer\nBob Baker\nCid Cole\nDee Drew\n"},
      {2, 0, FALSE, "Drew, Dee\nArcher, Ann\nBaker, Bob\nCole, Cid\n"},
      {3, 0, FALSE, "Acme\n  Archer, Ann\n  Baker, Bob\nZeta\n  Drew, Dee\n"},
      {0, 0, TRUE, "Archer, Ann\nBaker, Bob\nCole, Cid\nDrew, Dee\nEmpty\nFriends\n  Archer, Ann\n"},
      {0, CAPABILITY_FAX, TRUE, "Baker, Bob\n"},
      {1, CAPABILITY_EMAIL, TRUE, "Ann Archer\nFriends\n  Ann Archer\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fill(c.sort, c.filter, c.groups), c.tree) << c.sort << " " << c.filter << " " << c.groups;
  }
  EXPECT_EQ(book_.GetQuorvaneRoot(key_), nullptr);
}

TEST_F(Filling, RootOnlyWithAMAPISession) {
  // The session is only tested for presence here.
  book_.m_lpMAPISession = reinterpret_cast<IMAPISession*>(this);
  const std::string tree = Fill(1, CAPABILITY_FAX, TRUE);
  book_.m_lpMAPISession = nullptr;
  EXPECT_EQ(tree, "Address Book\n  Bob Baker\n");
  HTREEITEM root = book_.GetQuorvaneRoot(key_);
  ASSERT_NE(root, nullptr);
  auto* rootEntry = dynamic_cast<CRootEntry*>(book_.GetQuorvaneRootEntry(key_));
  ASSERT_NE(rootEntry, nullptr);
  EXPECT_EQ(rootEntry->GetSortMode(), 1);
  EXPECT_EQ(book_.GetSortMode(key_), 1);
  ADDR_ENTRY* bob = book_.GetChildByKey(key_, rootEntry);
  ASSERT_NE(bob, nullptr);
  EXPECT_TRUE(bob->IsKindOf(RUNTIME_CLASS(CPersonEntry)));
  EXPECT_EQ(book_.GetNextSiblingByKey(key_, bob), nullptr);
  CPersonEntry stranger(2, nullptr, nullptr);
  EXPECT_EQ(book_.GetChildByKey(key_, &stranger), nullptr);
  // The root and every entry below it were recorded, and are ended again with their items.
  EXPECT_EQ(book_.FindRegistration(key_)->m_Notifications.size(), 2u);
  EXPECT_TRUE(book_.DeleteEntries(key_, TRUE));
  EXPECT_EQ(Dump(tree_), "");
  EXPECT_TRUE(book_.FindRegistration(key_)->m_Notifications.empty());
}

// Emptying the whole tree ends the record of every item in it: the root, each person, each group
// and a person shown again as a group's member.
TEST_F(Filling, EmptyingTheWholeTreeEndsEveryRecord) {
  GetDatabaseApp()->m_dwGroups = 1;
  ASSERT_TRUE(book_.RefillWithRestoredQVRoot(0, key_, 0, TRUE));
  GetDatabaseApp()->m_dwGroups = 0;
  EXPECT_EQ(book_.FindRegistration(key_)->m_Notifications.size(), 8u);
  EXPECT_TRUE(book_.DeleteEntries(key_, FALSE));
  EXPECT_EQ(Dump(tree_), "");
  EXPECT_EQ(TreeView_GetCount(tree_), 0u);
  EXPECT_TRUE(book_.FindRegistration(key_)->m_Notifications.empty());
  // Filled again, the tree records its items afresh.
  ASSERT_TRUE(book_.RefillWithRestoredQVRoot(0, key_, 0, TRUE));
  EXPECT_EQ(book_.FindRegistration(key_)->m_Notifications.size(), 5u);
}

TEST_F(Filling, EmptyTableFillsNothing) {
  const WORD other = book_.Register(tree_, TREEVIEW_TYPE, nullptr, nullptr);
  EXPECT_TRUE(book_.HasEntries(other));
  Stop();
  std::filesystem::remove_all(native("C:\\QVDATA"));
  CreateDirectoryA(kDataDir, nullptr);
  ASSERT_TRUE(Start());
  key_ = book_.Register(tree_, TREEVIEW_TYPE, nullptr, nullptr);
  EXPECT_FALSE(book_.HasEntries(key_));
  EXPECT_FALSE(book_.InsertQVEntries(0, key_, 0, TRUE, FALSE));
  EXPECT_EQ(Dump(tree_), "");
}

TEST_F(Filling, GroupMembersIntoAListControl) {
  HWND list = MakeListView();
  const WORD key = book_.Register(list, LISTCTRL_TYPE, nullptr, nullptr);
  struct Case {
    long group;
    int filter;
    int rows;
  } cases[] = {{1, 0, 1}, {1, CAPABILITY_FAX, 0}, {1, CAPABILITY_EMAIL, 1}, {2, 0, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(book_.DeleteEntries(key, FALSE));
    EXPECT_TRUE(book_.InsertGroupMembers(c.group, key, 0, c.filter, FALSE));
    EXPECT_EQ(ListView_GetItemCount(list), c.rows) << c.group << " " << c.filter;
  }
  ASSERT_TRUE(book_.InsertGroupMembers(1, key, 0, 0, FALSE));
  char text[64] = {};
  ListView_GetItemText(list, 0, 1, text, sizeof text);
  EXPECT_STREQ(text, "Archer");
  EXPECT_FALSE(book_.InsertGroupMembers(1, key_, 0, 0, FALSE));  // a tree registration
  EXPECT_TRUE(book_.DeleteEntries(key, FALSE));
  EXPECT_EQ(ListView_GetItemCount(list), 0);
  EXPECT_TRUE(book_.FindRegistration(key)->m_Notifications.empty());
  book_.UnRegister(key);
}

TEST_F(Filling, ObjectListGetsOnePersonEntryEach) {
  CObList list;
  const WORD key = book_.Register(nullptr, OBLIST_TYPE, CAddressBook::DefaultCallback, &list);
  ASSERT_TRUE(book_.InsertQVPeople(key, 0, 0, FALSE));
  EXPECT_EQ(list.GetCount(), 4);
  EXPECT_EQ(book_.FindRegistration(key)->m_Notifications.size(), 4u);
  EXPECT_TRUE(book_.DeleteEntries(key, FALSE));
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_TRUE(book_.FindRegistration(key)->m_Notifications.empty());
  // A list box is filled by the host; DeleteEntries leaves it alone.
  const WORD box = book_.Register(nullptr, LISTBOX_TYPE, nullptr, nullptr);
  EXPECT_TRUE(book_.DeleteEntries(box, FALSE));
  EXPECT_FALSE(book_.DeleteEntries(0, FALSE));
  book_.UnRegister(key);
  book_.UnRegister(box);
}

TEST_F(Filling, ItemsAreFoundByTheirVeryEntry) {
  Fill(0, 0, TRUE);
  HTREEITEM friends = TreeView_GetNextSibling(tree_, TreeView_GetNextSibling(tree_, TreeView_GetNextSibling(tree_,
                          TreeView_GetNextSibling(tree_, TreeView_GetNextSibling(tree_, TreeView_GetRoot(tree_))))));
  ASSERT_NE(friends, nullptr);
  HTREEITEM member = TreeView_GetChild(tree_, friends);
  TVITEMA item{};
  item.mask = TVIF_PARAM;
  item.hItem = member;
  TreeView_GetItem(tree_, &item);
  auto* entry = reinterpret_cast<ADDR_ENTRY*>(item.lParam);
  EXPECT_EQ(FindTreeCtrlItem(tree_, nullptr, entry), member);
  CPersonEntry same(1, nullptr, nullptr);
  EXPECT_EQ(FindTreeCtrlItem(tree_, nullptr, &same), nullptr);
  EXPECT_NE(FindGroupTreeItem(tree_, TVI_ROOT, 1), nullptr);
  EXPECT_EQ(FindGroupTreeItem(tree_, TVI_ROOT, 3), nullptr);
  EXPECT_EQ(FindGroupTreeItem(tree_, friends, 1), nullptr);
  tagENTRYID_PAIR pair{};
  ASSERT_TRUE(GetEntryID(nullptr, tree_, member, &pair));
  EXPECT_EQ(LPBYTE{pair.lpEntryID}, entry->GetEntryID());  // the pair is packed: compare a copy
  EXPECT_TRUE(IsAddressable(tree_, friends));
  EXPECT_FALSE(IsAddressable(tree_, nullptr));
  // Freeing one item frees its entry and ends its record; the item stays.
  const std::size_t before = book_.FindRegistration(key_)->m_Notifications.size();
  FreeListCtrlItem(&book_, key_, tree_, friends, TRUE);
  EXPECT_EQ(book_.FindRegistration(key_)->m_Notifications.size(), before - 2);
  EXPECT_EQ(FindTreeCtrlItem(tree_, nullptr, entry), nullptr);
}

}  // namespace
}  // namespace contactbook::test
