// Freeing the entries of tree items: which items' entries go, in which order, and what the items
// hold afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "contactbook/entries.h"
#include "contactbook/items.h"
#include "contactbook/trace.h"
#include "service_fixture.h"
#include "user/commctrl.h"

namespace contactbook::test {
namespace {

// A person entry that writes its ID into a log when it is deleted.
class LoggedEntry : public CPersonEntry {
 public:
  LoggedEntry(LONG id, std::vector<LONG>* log) : CPersonEntry(id, nullptr, nullptr), log_(log) {}
  ~LoggedEntry() override { log_->push_back(m_lID); }

 private:
  std::vector<LONG>* log_;
};

// Item data in the range of the tree view's special handles, which is never an entry.
const LPARAM kSpecial = reinterpret_cast<LPARAM>(TVI_LAST);

// Run with item-level tracing (every item read by its label) and without.
class ItemFreeing : public ServiceTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    if (!GetParam()) {
      qv::test::write_file(root_.drive_c() / "windows" / "quorvane.ini", "[database]\r\nDebugLevel=4\r\nOutputDebug=1\r\n");
      DebugInitializeApp("quorvane.ini", "database");
    }
    tree_ = MakeTree();
  }
  void TearDown() override {
    // Entries the case did not free go with the tree.
    for (LPARAM data : AllData())
      if (data != 0 && data != kSpecial) delete reinterpret_cast<ADDR_ENTRY*>(data);
    DestroyWindow(tree_);
  }
  HTREEITEM Add(HTREEITEM parent, const char* text, LPARAM data) {
    TVINSERTSTRUCTA is{};
    is.hParent = parent;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_PARAM;
    is.item.pszText = const_cast<char*>(text);
    is.item.lParam = data;
    return TreeView_InsertItem(tree_, &is);
  }
  LPARAM Entry(LONG id) { return reinterpret_cast<LPARAM>(new LoggedEntry(id, &log_)); }
  LPARAM Data(HTREEITEM item) {
    TVITEMA it{};
    it.mask = TVIF_PARAM;
    it.hItem = item;
    EXPECT_TRUE(TreeView_GetItem(tree_, &it));
    return it.lParam;
  }
  // Every item's data, in tree order.
  std::vector<LPARAM> AllData() {
    std::vector<LPARAM> out;
    std::vector<HTREEITEM> stack;
    for (HTREEITEM top = TreeView_GetRoot(tree_); top; top = TreeView_GetNextSibling(tree_, top)) {
      stack.push_back(top);
      while (!stack.empty()) {
        HTREEITEM item = stack.back();
        stack.pop_back();
        out.push_back(Data(item));
        std::vector<HTREEITEM> kids;
        for (HTREEITEM c = TreeView_GetChild(tree_, item); c; c = TreeView_GetNextSibling(tree_, c)) kids.push_back(c);
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
      }
    }
    return out;
  }

  HWND tree_ = nullptr;
  std::vector<LONG> log_;
};

// A subtree's entries go (traced parents first, children in order; deleting one tells nobody, so
// untraced they may go in any order); an item without an entry (data 0) or with a special value
// frees nothing but its subtree still goes; the special value stays; every item stays in the
// tree; the item beside the subtree keeps its entry.
TEST_P(ItemFreeing, ASubtreeFreesItsEntriesInTreeOrderAndLeavesTheItems) {
  HTREEITEM a = Add(TVI_ROOT, "a", Entry(1));
  HTREEITEM b = Add(a, "b", Entry(2));
  Add(b, "c", Entry(3));
  Add(Add(a, "special", kSpecial), "d", Entry(4));
  Add(Add(a, "empty", 0), "e", Entry(5));
  Add(b, "c2", Entry(6));
  HTREEITEM f = Add(TVI_ROOT, "f", Entry(7));
  const LPARAM fEntry = Data(f);

  FreeListCtrlItem(nullptr, 0, tree_, a, TRUE);
  std::vector<LONG> deleted = log_;
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (std::vector<LONG>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(AllData(), (std::vector<LPARAM>{0, 0, 0, 0, kSpecial, 0, 0, 0, fEntry}));
  EXPECT_EQ(TreeView_GetCount(tree_), 9u);
  std::vector<std::string> freed = TracesWith("Freed Item ");
  for (std::string& line : freed) line.erase(line.find_last_not_of('\n') + 1);
  if (GetParam()) {
    EXPECT_EQ(freed, (std::vector<std::string>{"Freed Item a", "Freed Item b", "Freed Item c", "Freed Item c2",
                                               "Freed Item d", "Freed Item e"}));
  } else {
    EXPECT_TRUE(freed.empty());
  }

  // Freed again, nothing is left to free.
  FreeListCtrlItem(nullptr, 0, tree_, a, TRUE);
  EXPECT_EQ(log_.size(), 6u);

  // Without the children flag only the item's own entry goes.
  HTREEITEM g = Add(f, "g", Entry(8));
  FreeListCtrlItem(nullptr, 0, tree_, f, FALSE);
  EXPECT_EQ(log_.back(), 7);
  EXPECT_EQ(Data(f), 0);
  EXPECT_NE(Data(g), 0);
  FreeListCtrlItem(nullptr, 0, tree_, g, TRUE);
  EXPECT_EQ(log_.back(), 8);

  // An item that is gone, or no tree, frees nothing.
  HTREEITEM h = Add(TVI_ROOT, "h", 0);
  TreeView_DeleteItem(tree_, h);
  FreeListCtrlItem(nullptr, 0, tree_, h, TRUE);
  FreeListCtrlItem(nullptr, 0, nullptr, a, TRUE);
  EXPECT_EQ(log_.size(), 8u);
}

// However the entries lie in memory relative to the tree's order (in it, against it, in runs of
// both, shuffled), every entry of a subtree of many goes once and every item's data is 0 after.
TEST_P(ItemFreeing, EveryEntryGoesOnceWhateverOrderTheyLieIn) {
  constexpr int kEntries = 3000;
  struct Case {
    const char* name;
    std::function<void(std::vector<LoggedEntry*>&)> order;
  };
  const Case cases[] = {
      {"ascending", [](std::vector<LoggedEntry*>&) {}},
      {"descending", [](std::vector<LoggedEntry*>& v) { std::reverse(v.begin(), v.end()); }},
      {"runs both ways",
       [](std::vector<LoggedEntry*>& v) {
         for (std::size_t at = 0; at < v.size(); at += 700)
           if (at / 700 % 2) std::reverse(v.begin() + at, v.begin() + std::min(v.size(), at + 700));
       }},
      {"shuffled", [](std::vector<LoggedEntry*>& v) { std::shuffle(v.begin(), v.end(), std::mt19937(41)); }},
  };
  for (const Case& c : cases) {
    log_.clear();
    std::vector<LoggedEntry*> entries;
    for (int i = 0; i < kEntries; ++i) entries.push_back(new LoggedEntry(i + 1, &log_));
    std::sort(entries.begin(), entries.end(), std::less<>{});
    c.order(entries);
    HTREEITEM top = Add(TVI_ROOT, "top", 0);
    HTREEITEM group = nullptr;
    for (int i = 0; i < kEntries; ++i) {
      // Every tenth a group of the next few.
      const LPARAM data = reinterpret_cast<LPARAM>(entries[i]);
      if (i % 10 == 0) {
        group = Add(top, "group", data);
      } else {
        Add(group, "member", data);
      }
    }
    FreeListCtrlItem(nullptr, 0, tree_, top, TRUE);
    std::vector<LONG> deleted = log_;
    std::sort(deleted.begin(), deleted.end());
    std::vector<LONG> all(kEntries);
    std::iota(all.begin(), all.end(), 1);
    EXPECT_EQ(deleted, all) << c.name;
    const std::vector<LPARAM> data = AllData();
    EXPECT_EQ(std::count(data.begin(), data.end(), 0), static_cast<std::ptrdiff_t>(data.size())) << c.name;
    TreeView_DeleteItem(tree_, top);
  }
}

// An entry that frees another subtree's entries as it is deleted: the inner freeing, made while
// the outer one is deleting its entries, frees every entry of its own subtree, and the outer one
// still frees all of its own.
TEST_P(ItemFreeing, AFreeingInsideAnotherFreesBoth) {
  class FreeingEntry : public CPersonEntry {
   public:
    FreeingEntry(LONG id, std::function<void()> then) : CPersonEntry(id, nullptr, nullptr), then_(std::move(then)) {}
    ~FreeingEntry() override { then_(); }

   private:
    std::function<void()> then_;
  };
  HTREEITEM other = Add(TVI_ROOT, "other", Entry(100));
  for (int i = 0; i < 40; ++i) Add(other, "inner", Entry(101 + i));
  bool inner = false;
  HTREEITEM outer = Add(TVI_ROOT, "outer", 0);
  for (int i = 0; i < 40; ++i) Add(outer, "outer item", Entry(1 + i));
  Add(outer, "freeing", reinterpret_cast<LPARAM>(new FreeingEntry(0, [&] {
        inner = true;
        FreeListCtrlItem(nullptr, 0, tree_, other, TRUE);
      })));
  FreeListCtrlItem(nullptr, 0, tree_, outer, TRUE);
  EXPECT_TRUE(inner);
  std::vector<LONG> deleted = log_;
  std::sort(deleted.begin(), deleted.end());
  std::vector<LONG> expected;
  for (int i = 1; i <= 40; ++i) expected.push_back(i);
  for (int i = 100; i <= 140; ++i) expected.push_back(i);
  EXPECT_EQ(deleted, expected);
  const std::vector<LPARAM> data = AllData();
  EXPECT_EQ(std::count(data.begin(), data.end(), 0), static_cast<std::ptrdiff_t>(data.size()));
}

INSTANTIATE_TEST_SUITE_P(TracedOrNot, ItemFreeing, ::testing::Bool());

}  // namespace
}  // namespace contactbook::test
