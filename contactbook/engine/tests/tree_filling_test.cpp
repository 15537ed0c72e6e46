// Filling registered trees, member lists and object lists, and emptying them again.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "contactbook/entries.h"
#include "contactbook/items.h"
#include "mfc/collections.h"
#include "service_fixture.h"
#include "contactbook/engine_helpers.h"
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
