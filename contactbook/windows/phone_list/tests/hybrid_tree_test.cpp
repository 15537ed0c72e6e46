// The entry tree following the service's notifications, and the lookups of entries in trees.
#include "hybrid_tree_ctrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "contactbook/entries.h"
#include "phone_list_fixture.h"
#include "window_points.h"

namespace contactbook::test {
namespace {

// File scope, because ParentProc is a plain callback with no access to the fixture. Code that
// checks an exact count must reset it first.
int g_emptied = 0;  // selection changes without items that the tree's parent got

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY) {
    const auto* tv = reinterpret_cast<const NMTREEVIEW*>(lParam);
    // Each WM_NOTIFY structure starts with an NMHDR, so the code can be read through this cast.
    // The item fields are read only once the code shows that they are there.
    if (tv->hdr.code == TVN_SELCHANGING && tv->itemNew.hItem == nullptr && tv->itemOld.hItem == nullptr) ++g_emptied;
  }
  // The default answer to TVN_SELCHANGING is 0, which lets the selection change go ahead.
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Runs a real CHybridTreeCtrl, filled from the book, under a parent window that counts the empty
// selection changes.
class EntryTree : public PhoneListTest {
 protected:
  void SetUp() override {
    PhoneListTest::SetUp();
    g_emptied = 0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = "QvTreeParent";
    // The class stays registered for the process, so in a later test this call fails and
    // CreateWindowExA uses the class already there.
    RegisterClassA(&wc);
    parent_ = CreateWindowExA(0, "QvTreeParent", "", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
    const RECT area{0, 0, 200, 280};
    ASSERT_TRUE(tree_.Create(&book_, WS_VISIBLE | TVS_EDITLABELS | TVS_SHOWSELALWAYS, area, CWnd::FromHandle(parent_),
                             IDC_ENTRY_TREE));
    // The refill addresses the tree by its key, so Create has to come first.
    ASSERT_TRUE(book_.RefillWithRestoredQVRoot(0, tree_.GetKey(), 0, FALSE));
  }
  void TearDown() override {
    // The window may be gone already: a test can destroy it, and TearDown also runs after a failed
    // SetUp. The entries are deleted first because the key reads 0 once the window is destroyed.
    if (tree_.m_hWnd) {
      book_.DeleteEntries(tree_.GetKey(), FALSE);
      tree_.DestroyWindow();
    }
    DestroyWindow(parent_);
    PhoneListTest::TearDown();
  }
  // Looks only at the direct children of the first root item, and gives null when none has the
  // text.
  HTREEITEM Item(const std::string& text) {
    for (HTREEITEM item = tree_.GetChildItem(tree_.GetRootItem()); item; item = tree_.GetNextSiblingItem(item)) {
      if (TreeItemText(tree_.m_hWnd, item) == text) return item;
    }
    return nullptr;
  }
  void Notify(ULONG event, ADDR_ENTRY* entry) {
    tagADDR_NOTIF notif;
    std::memset(&notif, 0, sizeof notif);
    notif.ulEvent = event;
    notif.pEntry = entry;
    // The zeroed structure names no insert position. TVI_SORT is what puts "Moe, Di" between "Lee,
    // Ann" and "Ray, Bob".
    if (event == AB_ENTRY_ADDED) notif.TreeItem.hInsertAfter = TVI_SORT;
    book_.NotifySinks(&notif);
  }
  // Changes the stored row only and notifies nobody, so the caller has to send AB_ENTRY_CHANGED. A
  // failed ASSERT here leaves this helper, not the test that called it.
  void Rename(long id, const char* first) {
    ADDRESS& table = *book_.GetAddressTable(Tables());
    ASSERT_EQ(table.data.top(), 0);
    ASSERT_EQ(table.data.seek(static_cast<double>(id)), 0);
    table.FIRST_NAME.assign(first);
    table.data.flush();
    table.data.unlock();
  }

  HWND parent_ = nullptr;
  CHybridTreeCtrl tree_;
};

TEST_F(EntryTree, FollowsAddedChangedAndDeletedEntries) {
  EXPECT_EQ(Dump(tree_.m_hWnd), "Address Book\n  Lee, Ann\n  Ray, Bob\n  Zed, Cy\n");
  ADDRESS* table = book_.GetAddressTable(Tables());

  // Added: inserted in order, made visible and selected.
  AddPeople({{{6, "Di", "Moe", ""}}});
  CPersonEntry added(6, table, nullptr);
  Notify(AB_ENTRY_ADDED, &added);
  EXPECT_EQ(Dump(tree_.m_hWnd), "Address Book\n  Lee, Ann\n  Moe, Di\n  Ray, Bob\n  Zed, Cy\n");
  EXPECT_EQ(tree_.GetSelectedItem(), Item("Moe, Di"));

  // Changed: the item takes the new name.
  Rename(4, "Rob");
  // A new object with the same id: the tree has to recognise the person by entry ID, not by
  // address.
  CPersonEntry changed(4, table, nullptr);
  Notify(AB_ENTRY_CHANGED, &changed);
  EXPECT_NE(Item("Ray, Rob"), nullptr);
  EXPECT_EQ(Item("Ray, Bob"), nullptr);

  // Deleted while selected: the item and its entry go, nothing stays selected, and the parent
  // hears of a selection change without items.
  CPersonEntry deleted(6, table, nullptr);
  Notify(AB_ENTRY_DELETED, &deleted);
  EXPECT_EQ(Item("Moe, Di"), nullptr);
  EXPECT_EQ(tree_.GetSelectedItem(), nullptr);
  // Counted since SetUp, so the refill, the insertion with its selection and the rename added
  // nothing.
  EXPECT_EQ(g_emptied, 1);
}

TEST_F(EntryTree, ForeignKeysChangeNothingAndDestroyingEndsTheRegistration) {
  tagADDR_NOTIF notif;
  std::memset(&notif, 0, sizeof notif);
  notif.ulEvent = 8;
  // The callback returns 0 for a foreign key and for its own, so the trace and the surviving root
  // item are what tell the two apart.
  EXPECT_EQ(CHybridTreeCtrl::AddrCallback(&tree_, &notif, static_cast<WORD>(tree_.GetKey() + 100)), 0);
  EXPECT_FALSE(TracesWith("improper callback in CHybridTreeCtrl").empty());
  EXPECT_NE(tree_.GetRootItem(), nullptr);
  // Event 8 empties the tree.
  EXPECT_EQ(CHybridTreeCtrl::AddrCallback(&tree_, &notif, tree_.GetKey()), 0);
  EXPECT_EQ(tree_.GetRootItem(), nullptr);

  // Sent to every registration, it empties the tree, also after a refill.
  ASSERT_TRUE(book_.RefillWithRestoredQVRoot(0, tree_.GetKey(), 0, FALSE));
  ASSERT_NE(tree_.GetRootItem(), nullptr);
  // Drops whatever the direct callback above counted, leaving only the next notification.
  g_emptied = 0;
  Notify(8, nullptr);
  EXPECT_EQ(tree_.GetRootItem(), nullptr);
  EXPECT_EQ(g_emptied, 1) << "the parent empties what it shows";
  Notify(8, nullptr);  // an empty tree stays empty
  EXPECT_EQ(tree_.GetRootItem(), nullptr);

  // Read before the window goes, since GetKey gives 0 afterwards.
  const WORD key = tree_.GetKey();
  tree_.DestroyWindow();
  EXPECT_EQ(book_.FindRegistration(key), nullptr);
  EXPECT_EQ(tree_.GetKey(), 0);
}

// ---- lookups ----------------------------------------------------------------------------------

class TreeLookups : public PhoneListTest {
 protected:
  void SetUp() override {
    PhoneListTest::SetUp();
    tree_ = MakeTree();
  }
  void TearDown() override {
    DestroyWindow(tree_);
    PhoneListTest::TearDown();
  }
  // A null parent adds a top-level item. TVI_LAST keeps the order of the calls, and every item has
  // the same text, so only the item data can tell them apart.
  HTREEITEM Add(HTREEITEM parent, LPARAM data) {
    TV_INSERTSTRUCT is;
    std::memset(&is, 0, sizeof is);
    is.hParent = parent ? parent : TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_PARAM;
    is.item.pszText = const_cast<char*>("x");
    is.item.lParam = data;
    return TreeView_InsertItem(tree_, &is);
  }
  // The vector owns the entries. When it grows it moves the pointers, not the entries, so the
  // addresses kept as item data stay valid.
  LPARAM Person(long id) {
    people_.push_back(std::make_unique<CPersonEntry>(id, nullptr, nullptr));
    return reinterpret_cast<LPARAM>(people_.back().get());
  }
  // Searches with a temporary entry, so a match must come from the entry ID's bytes.
  HTREEITEM Find(HTREEITEM first, long id, ULONG cbParent = 0, const BYTE* parent = nullptr) {
    CPersonEntry sought(id, nullptr, nullptr);
    return FindMAPIEntryInTree(tree_, first, sought.GetEntryIDSize(), sought.GetEntryID(), cbParent, parent);
  }

  HWND tree_ = nullptr;
  std::vector<std::unique_ptr<CPersonEntry>> people_;
};

TEST_F(TreeLookups, FindsOwnEntriesInAnyDepthAndSkipsItemsWithoutEntries) {
  EXPECT_EQ(Find(nullptr, 1), nullptr);
  EXPECT_EQ(Find(TreeView_GetRoot(tree_), 1), nullptr);  // empty tree

  // root: [none, top-range data, a(1) > b(2) > c(3)], sibling: d(4) > e(5)
  HTREEITEM root = Add(nullptr, 0);
  HTREEITEM empty = Add(root, 0);
  // Five below the highest pointer-sized value, 0xFFFFFFFA in 32 bits: not null, yet not to be
  // taken for an entry's address.
  HTREEITEM special = Add(root, static_cast<LPARAM>(~static_cast<ULONG_PTR>(0) - 5));
  HTREEITEM a = Add(root, Person(1));
  HTREEITEM b = Add(a, Person(2));
  HTREEITEM c = Add(b, Person(3));
  HTREEITEM d = Add(nullptr, Person(4));
  HTREEITEM e = Add(d, Person(5));
  const BYTE parentKey[] = {1, 2, 3};
  // A search covers the first item, its descendants, and the later siblings with theirs. From
  // root, id 5 is found under the sibling d; from d, id 3 is not found because root comes earlier;
  // from c, id 1 is not found because the search never climbs.
  struct Case {
    HTREEITEM first;
    long id;
    HTREEITEM found;
  } cases[] = {
      {root, 1, a}, {root, 3, c}, {root, 5, e}, {d, 5, e}, {d, 3, nullptr}, {b, 2, b}, {c, 1, nullptr},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Find(k.first, k.id), k.found) << k.id;
    // Own entries are found whatever the parent key asks for.
    EXPECT_EQ(Find(k.first, k.id, sizeof parentKey, parentKey), k.found) << k.id;
  }
  EXPECT_EQ(GetTreeItemEntry(tree_, empty), nullptr);
  EXPECT_EQ(GetTreeItemEntry(tree_, special), nullptr);
  EXPECT_EQ(GetTreeItemEntry(tree_, a), people_[0].get());
  EXPECT_EQ(GetTreeItemEntry(tree_, nullptr), nullptr);
}

TEST_F(TreeLookups, KeysAndParentKeys) {
  const BYTE one[] = {1, 2, 3}, two[] = {1, 2, 4};
  struct Case {
    ULONG size1;
    const BYTE* key1;
    ULONG size2;
    const BYTE* key2;
    BOOL equal;
  } cases[] = {
      {3, one, 3, one, TRUE}, {3, one, 3, two, FALSE}, {2, one, 2, two, TRUE},
      {3, one, 2, one, FALSE}, {0, nullptr, 0, nullptr, TRUE}, {0, one, 0, two, TRUE},
  };
  // Sizes must agree, then only that many bytes count: {1, 2, 3} and {1, 2, 4} are equal at size 2
  // and differ at size 3. At size 0 the pointers do not matter.
  for (const Case& c : cases) EXPECT_EQ(KeysEqual(c.size1, c.key1, c.size2, c.key2), c.equal);

  HTREEITEM root = Add(nullptr, Person(1));
  HTREEITEM child = Add(root, Person(2));
  // An empty parent key asks for nothing, so an item without a parent passes, but a null item
  // still fails.
  EXPECT_TRUE(IsParentInstanceKey(tree_, root, 0, nullptr));
  EXPECT_FALSE(IsParentInstanceKey(tree_, nullptr, 0, nullptr));
  EXPECT_FALSE(IsParentInstanceKey(tree_, root, 3, one));   // no parent
  EXPECT_FALSE(IsParentInstanceKey(tree_, child, 3, one));  // the parent is no MAPI entry
}

}  // namespace
}  // namespace contactbook::test
