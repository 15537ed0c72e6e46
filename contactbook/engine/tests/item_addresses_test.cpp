// The records behind a tree item: a person alone, a group's members chained, nothing for an item
// without an own entry.
#include <gtest/gtest.h>

#include <string>

#include "service_fixture.h"
#include "user/commctrl.h"

namespace contactbook::test {
namespace {

class ItemAddresses : public ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    AddPeople({{{1, "Ann", "Archer"}}, {{2, "Bob", "Baker"}}, {{3, "Cid", "Cole"}}});
    AddGroup(1, "Friends");
    for (long p : {1L, 3L}) AddMember(1, p);
    tree_ = MakeTree();
    key_ = book_.Register(tree_, TREEVIEW_TYPE, CAddressBook::DefaultCallback, nullptr);
    ASSERT_TRUE(book_.InsertQVEntries(0, key_, 0, TRUE, FALSE));
  }
  void TearDown() override {
    book_.DeleteEntries(key_, FALSE);
    book_.UnRegister(key_);
  }
  HTREEITEM Item(const std::string& text) {
    for (HTREEITEM item = TreeView_GetRoot(tree_); item; item = TreeView_GetNextSibling(tree_, item))
      if (TreeItemText(tree_, item) == text) return item;
    return nullptr;
  }
  // The names of a result chain, freed as a host frees it.
  static std::string Names(tagADDR_RECORD& head) {
    std::string names;
    for (tagADDR_RECORD* r = &head; r && r->PERSON_ID != -1; r = r->lpNext) names += std::string(r->FIRST_NAME) + ";";
    FreeRecordChain(head);
    return names;
  }

  HWND tree_ = nullptr;
  WORD key_ = 0;
};

TEST_F(ItemAddresses, APersonAloneAGroupsMembersChained) {
  struct Case {
    const char* item;
    BOOL found;
    const char* names;
  } cases[] = {{"Baker, Bob", TRUE, "Bob;"}, {"Friends", TRUE, "Ann;Cid;"}};
  for (const Case& c : cases) {
    tagADDR_RECORD record;
    record.PERSON_ID = 42;
    EXPECT_EQ(book_.GetItemAddresses(record, tree_, Item(c.item), 0), c.found) << c.item;
    EXPECT_EQ(Names(record), c.names) << c.item;
  }
  tagADDR_RECORD record;
  EXPECT_FALSE(book_.GetItemAddresses(record, tree_, nullptr, 0));
  EXPECT_EQ(record.PERSON_ID, -1);
}

}  // namespace
}  // namespace contactbook::test
