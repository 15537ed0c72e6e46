// The tree view: insertion order, selection and its veto, label editing, deletion, expansion,
// right clicks and text callbacks, as the address book's tree and command window use them.
#include <gmock/gmock.h>

#include "control_parent.h"
#include "text/strings.h"
#include "user/automation.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace qv::user::test {
namespace {

// Drives a tree view window through the Win32 macros and checks the handles, states and notices
// that come back. Each test starts from an empty tree in tree_, which the helpers fill and read
// back. A test sets answer to decide what the parent replies, and reads what the parent was told
// out of notices_. Notices gather from every step, so a test clears them just before the step it
// counts and fetches the with_code results again afterwards. Handles are kept after deletion on
// purpose, to check that they no longer name anything.
class TreeView : public ControlTest {
 protected:
  TreeView() { tree_ = make(WC_TREEVIEWA, TVS_HASBUTTONS | TVS_LINESATROOT | TVS_EDITLABELS, 10, 10, 300, 300); }

  // The mask names both text and data, so the data is stored even when it is the default 0. The
  // text pointer is passed on untouched, which lets a caller give LPSTR_TEXTCALLBACKA instead of a
  // string. With no tree given the item goes into tree_. The result is null when the control
  // refuses the item.
  HTREEITEM insert(HTREEITEM parent, HTREEITEM after, const char* text, LPARAM data = 0, HWND tree = nullptr) {
    TVINSERTSTRUCTA is{};
    is.hParent = parent;
    is.hInsertAfter = after;
    is.item.mask = TVIF_TEXT | TVIF_PARAM;
    is.item.pszText = const_cast<char*>(text);
    is.item.lParam = data;
    return TreeView_InsertItem(tree ? tree : tree_, &is);
  }
  std::string text(HTREEITEM item) {
    char buf[64] = {};
    TVITEMA it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = buf;
    it.cchTextMax = sizeof buf;
    return TreeView_GetItem(tree_, &it) ? buf : "<none>";
  }
  // Follows the sibling chain from the first child, so it lists one level only, in the order the
  // tree holds it, and works on collapsed parents as well. An item without children gives an empty
  // list.
  std::vector<std::string> children(HTREEITEM parent = TVI_ROOT) {
    std::vector<std::string> out;
    for (HTREEITEM c = TreeView_GetChild(tree_, parent); c; c = TreeView_GetNextSibling(tree_, c))
      out.push_back(text(c));
    return out;
  }
  // The last argument TRUE asks for the rectangle of the label alone, so the point lies on the
  // text and not on the button or the empty part of the row. It is in client coordinates, as mouse
  // messages need. The item must be showing, since a hidden one has no rectangle and fails the
  // expectation.
  POINT centre(HTREEITEM item) {
    RECT r{};
    EXPECT_TRUE(TreeView_GetItemRect(tree_, item, &r, TRUE));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  // The helpers read this at each call, so a test that needs another style or size can destroy the
  // window and put a new one here.
  HWND tree_;
};

TEST_F(TreeView, InsertsFirstLastSortedOrAfterAnItem) {
  struct Step {
    const char* text;
    char where;  // F first, L last, S sorted, or '0'.. after the step of that number
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> order;
  };
  // In the last case "m" and "b" are placed by hand, so the siblings are not in order when "c"
  // arrives. The search runs from the front and stops at "m", the first label greater than "c",
  // giving c, m, b. It neither sorts the existing items nor looks on to "b". In the first case
  // "apple" equals "Apple" and so goes behind it.
  const Case cases[] = {
      {"sorted ignoring case, equal after", {{"banana", 'S'}, {"Apple", 'S'}, {"cherry", 'S'}, {"apple", 'S'}},
       {"Apple", "apple", "banana", "cherry"}},
      {"locale order, not byte order", {{"fig", 'S'}, {"\xE9" "clair", 'S'}, {"eclair", 'S'}},
       {"eclair", "\xE9" "clair", "fig"}},
      {"first and last", {{"b", 'L'}, {"a", 'F'}, {"c", 'L'}}, {"a", "b", "c"}},
      {"after an item", {{"a", 'L'}, {"c", 'L'}, {"b", '0'}}, {"a", "b", "c"}},
      {"sorted goes before the first greater sibling", {{"m", 'L'}, {"b", 'L'}, {"c", 'S'}}, {"c", "m", "b"}},
  };
  for (const Case& c : cases) {
    TreeView_DeleteAllItems(tree_);
    std::vector<HTREEITEM> made;
    for (const Step& s : c.steps) {
      // A digit indexes the handles made so far in this case, so it can only name an earlier step:
      // '0' puts "b" behind made[0], which is "a", and ahead of "c".
      HTREEITEM after = s.where == 'F' ? TVI_FIRST : s.where == 'L' ? TVI_LAST : s.where == 'S' ? TVI_SORT
                                                                                              : made[s.where - '0'];
      made.push_back(insert(TVI_ROOT, after, s.text));
      // Stops at a null handle, because a later step may use it as the item to insert after.
      ASSERT_NE(made.back(), nullptr) << c.what;
    }
    EXPECT_EQ(children(), c.order) << c.what;
  }
  HTREEITEM group = insert(TVI_ROOT, TVI_LAST, "Group");
  insert(group, TVI_SORT, "Zoe");
  insert(group, TVI_SORT, "Al");
  EXPECT_THAT(children(group), ElementsAre("Al", "Zoe"));
  EXPECT_EQ(insert(reinterpret_cast<HTREEITEM>(0x7777), TVI_LAST, "x"), nullptr) << "unknown parent";
}

// Follows one selection through four stages: taken, repeated, refused by message and by mouse, and
// at last allowed. Item "A" stays selected during the refusals, so each of them can be checked
// against a known old item.
TEST_F(TreeView, ParentCanRefuseASelectionChange) {
  HTREEITEM a = insert(TVI_ROOT, TVI_LAST, "A", 11);
  HTREEITEM b = insert(TVI_ROOT, TVI_LAST, "B", 22);
  ASSERT_TRUE(TreeView_SelectItem(tree_, a));
  ASSERT_EQ(with_code(TVN_SELCHANGED).size(), 1u);
  const Notice& first = *with_code(TVN_SELCHANGED)[0];
  EXPECT_EQ(first.tree.itemOld.hItem, nullptr);
  EXPECT_EQ(first.tree.itemNew.hItem, a);
  EXPECT_EQ(first.tree.itemNew.lParam, 11);
  EXPECT_EQ(first.tree.action, static_cast<UINT>(TVC_UNKNOWN));

  notices_.clear();
  // Selecting the selected item succeeds but tells the parent nothing, so a parent that reacts to
  // selection notices is not run again without a change.
  EXPECT_TRUE(TreeView_SelectItem(tree_, a)) << "the selected item again";
  EXPECT_TRUE(notices_.empty());

  // A nonzero reply to TVN_SELCHANGING forbids the change. The comparison yields 1 for that notice
  // and 0 for the rest, so the other messages keep their usual handling.
  answer = [](UINT msg, WPARAM, LPARAM lp) -> LRESULT {
    return msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == TVN_SELCHANGINGA;
  };
  EXPECT_FALSE(TreeView_SelectItem(tree_, b));
  EXPECT_EQ(TreeView_GetSelection(tree_), a);
  EXPECT_TRUE(with_code(TVN_SELCHANGED).empty());
  EXPECT_EQ(TreeView_GetItemState(tree_, b, TVIS_SELECTED), 0u);

  notices_.clear();
  ASSERT_TRUE(automation::Window(tree_).click_at(centre(b)));
  EXPECT_EQ(TreeView_GetSelection(tree_), a) << "a click is refused too";
  auto clicks = with_code(NM_CLICK);
  auto changing = with_code(TVN_SELCHANGINGA);
  ASSERT_EQ(clicks.size(), 1u);
  ASSERT_EQ(changing.size(), 1u);
  // The with_code results point at the recorded notices, so comparing two of the pointers compares
  // the order in which the notices arrived.
  EXPECT_LT(clicks[0], changing[0]) << "NM_CLICK comes before the selection moves";
  // The selected item was noted when NM_CLICK arrived. It is still the old one, so a parent that
  // handles the click must not take the current selection for the item clicked.
  EXPECT_EQ(clicks[0]->caret, a);
  EXPECT_EQ(changing[0]->tree.action, static_cast<UINT>(TVC_BYMOUSE));
  EXPECT_EQ(changing[0]->tree.itemOld.hItem, a);
  EXPECT_EQ(changing[0]->tree.itemNew.hItem, b);

  answer = nullptr;
  ASSERT_TRUE(automation::Window(tree_).click_at(centre(b)));
  EXPECT_EQ(TreeView_GetSelection(tree_), b);
  EXPECT_EQ(TreeView_GetItemState(tree_, a, TVIS_SELECTED), 0u);
  EXPECT_EQ(TreeView_GetItemState(tree_, b, TVIS_SELECTED), static_cast<UINT>(TVIS_SELECTED));
}

// Each case replaces the whole tree, starts an edit of "Group" and ends it in one of four ways.
// The parent has two say-so's: its reply to the begin notice can stop the edit box from being
// made, and its reply to the end notice decides whether the typed text becomes the label.
TEST_F(TreeView, EditsLabelsInAnEditControl) {
  enum class End { Return, Escape, FocusAway, EndNow };
  struct Case {
    const char* what;
    bool refuse_begin;
    End end;
    LRESULT accept;
    std::string typed;
    bool edit_made;
    bool no_text;
    std::string final_text;
  };
  // The two replies are independent of how the edit ends. In the third case the end notice carries
  // "Friends", yet the label stays "Group" because the reply is FALSE. In the Escape case the
  // reply would be TRUE, but the notice carries no text, so there is nothing to take.
  const Case cases[] = {
      {"refused at the start", true, End::Return, TRUE, "", false, false, "Group"},
      {"Return with the parent taking the text", false, End::Return, TRUE, "Friends", true, false, "Friends"},
      {"Return, the parent keeping the old text", false, End::Return, FALSE, "Friends", true, false, "Group"},
      {"Escape cancels", false, End::Escape, TRUE, "Friends", true, true, "Group"},
      {"losing the focus ends the edit", false, End::FocusAway, TRUE, "Team", true, false, "Team"},
      {"TVM_ENDEDITLABELNOW keeps the text", false, End::EndNow, TRUE, "Club", true, false, "Club"},
  };
  for (const Case& c : cases) {
    TreeView_DeleteAllItems(tree_);
    HTREEITEM group = insert(TVI_ROOT, TVI_LAST, "Group", 5);
    SetFocus(tree_);
    notices_.clear();
    answer = [&](UINT msg, WPARAM, LPARAM lp) -> LRESULT {
      if (msg != WM_NOTIFY) return 0;
      const UINT code = reinterpret_cast<NMHDR*>(lp)->code;
      // The senses are opposite: nonzero here refuses the edit, while nonzero for the end notice
      // below accepts the text.
      if (code == TVN_BEGINLABELEDITA) return c.refuse_begin;
      if (code == TVN_ENDLABELEDITA) return c.accept;
      return 0;
    };
    HWND edit = TreeView_EditLabel(tree_, group);
    EXPECT_EQ(edit != nullptr, c.edit_made) << c.what;
    auto begins = with_code(TVN_BEGINLABELEDITA);
    ASSERT_EQ(begins.size(), 1u) << c.what;
    EXPECT_EQ(begins[0]->text, "Group") << c.what;
    EXPECT_EQ(begins[0]->tree.itemNew.lParam, 5) << c.what;
    if (edit) {
      EXPECT_EQ(TreeView_GetEditControl(tree_), edit);
      EXPECT_EQ(automation::Window(edit).text(), "Group");
      EXPECT_EQ(GetFocus(), edit) << c.what;
      // Typing replaces the old label instead of adding to it, since the end notice is expected to
      // carry exactly the typed text and not "GroupFriends".
      automation::Window(edit).type(c.typed);
      switch (c.end) {
        case End::Return: automation::Window(edit).press(VK_RETURN); break;
        case End::Escape: automation::Window(edit).press(VK_ESCAPE); break;
        case End::FocusAway: SetFocus(parent_); break;
        // FALSE means that the edit is not cancelled, so the text goes to the parent just as it
        // does after Return.
        case End::EndNow: TreeView_EndEditLabelNow(tree_, FALSE); break;
      }
      // The edit control is gone as soon as the ending call returns, and its handle must not be
      // used from here on.
      EXPECT_FALSE(IsWindow(edit)) << c.what;
      EXPECT_EQ(TreeView_GetEditControl(tree_), nullptr) << c.what;
      auto ends = with_code(TVN_ENDLABELEDITA);
      ASSERT_EQ(ends.size(), 1u) << c.what;
      EXPECT_EQ(ends[0]->no_text, c.no_text) << c.what;
      // A cancelled edit reports a null text, which the parent has to tell apart from an empty
      // label, so there is no string to compare.
      if (!c.no_text) {
        EXPECT_EQ(ends[0]->text, c.typed) << c.what;
      }
    } else {
      EXPECT_TRUE(with_code(TVN_ENDLABELEDITA).empty()) << c.what;
    }
    EXPECT_EQ(text(group), c.final_text) << c.what;
  }
}

// The selection is put inside the subtree that goes, so that the deletion has to drop it. The
// parent learns of the loss only from the deletion notices, because no selection notice is sent.
TEST_F(TreeView, DeletesASubtreeParentsFirstAndDropsTheSelectionQuietly) {
  HTREEITEM root = insert(TVI_ROOT, TVI_LAST, "root", 1);
  HTREEITEM group = insert(root, TVI_LAST, "group", 2);
  HTREEITEM member = insert(group, TVI_LAST, "member", 3);
  HTREEITEM other = insert(root, TVI_LAST, "other", 4);
  ASSERT_TRUE(TreeView_SelectItem(tree_, member));
  notices_.clear();
  ASSERT_TRUE(TreeView_DeleteItem(tree_, group));
  std::vector<LPARAM> deleted;
  for (const Notice* n : with_code(TVN_DELETEITEMA)) deleted.push_back(n->tree.itemOld.lParam);
  // The group's data 2 comes before its member's 3. A parent that frees what the item data refers
  // to therefore sees the owner before what lies beneath it.
  EXPECT_THAT(deleted, ElementsAre(2, 3));
  EXPECT_TRUE(with_code(TVN_SELCHANGINGA).empty());
  EXPECT_TRUE(with_code(TVN_SELCHANGEDA).empty());
  EXPECT_EQ(TreeView_GetSelection(tree_), nullptr);
  EXPECT_THAT(children(root), ElementsAre("other"));
  EXPECT_EQ(text(member), "<none>") << "a deleted item's handle names nothing";
  EXPECT_FALSE(TreeView_DeleteItem(tree_, member));
  // Four items less the group and its member leave "root" and "other". The failed second deletion
  // of the member must not lower the count.
  EXPECT_EQ(TreeView_GetCount(tree_), 2u);
  EXPECT_EQ(TreeView_GetParent(tree_, other), root);
  EXPECT_EQ(TreeView_GetParent(tree_, root), nullptr);

  notices_.clear();
  TreeView_DeleteAllItems(tree_);
  EXPECT_EQ(with_code(TVN_DELETEITEMA).size(), 2u);
  EXPECT_EQ(TreeView_GetCount(tree_), 0u);
}

// The data values 1 to 7 are given in tree order, so the expected list reads as a plain count when
// each top-level item is followed by its whole subtree before the next one starts.
TEST_F(TreeView, DeletingAllItemsTellsEveryItemSubtreeBySubtreeAndTakesItemsInsertedMeanwhile) {
  HTREEITEM first = insert(TVI_ROOT, TVI_LAST, "first", 1);
  insert(insert(first, TVI_LAST, "group", 2), TVI_LAST, "member", 3);
  insert(first, TVI_LAST, "other", 4);
  insert(insert(TVI_ROOT, TVI_LAST, "second", 5), TVI_LAST, "child", 6);
  insert(TVI_ROOT, TVI_LAST, "third", 7);
  // While the first item's deletion is told, the parent adds one more at the top.
  bool added = false;
  answer = [&](UINT msg, WPARAM, LPARAM lp) -> LRESULT {
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == TVN_DELETEITEMA && !added) {
      // Set before the insertion and never cleared, because the late item's own deletion is told
      // as well. Without the flag each deletion would add another item and the tree would never
      // become empty.
      added = true;
      insert(TVI_ROOT, TVI_LAST, "late", 8);
    }
    return 0;
  };
  notices_.clear();
  TreeView_DeleteAllItems(tree_);
  answer = nullptr;
  std::vector<LPARAM> deleted;
  for (const Notice* n : with_code(TVN_DELETEITEMA)) deleted.push_back(n->tree.itemOld.lParam);
  // The late item joins the end of the top level while item 1 is being told, so it is reached
  // last, as 8. The deletion must therefore look for remaining items as it goes and not work from
  // a list made at the start.
  EXPECT_THAT(deleted, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
  EXPECT_EQ(TreeView_GetCount(tree_), 0u);
  EXPECT_EQ(TreeView_GetRoot(tree_), nullptr);
  EXPECT_EQ(text(first), "<none>");
  EXPECT_NE(insert(TVI_ROOT, TVI_LAST, "again"), nullptr) << "the emptied tree takes items";
  EXPECT_THAT(children(), ElementsAre("again"));
}

// Items deleted one by one among many, in an order unlike their insertion's: the others keep their
// labels (short and long) and data, a deleted item's handle names nothing, and an item inserted
// afterwards starts with nothing left over from a deleted one.
TEST_F(TreeView, ItemsDeletedAmongManyLeaveTheOthersWholeAndNothingBehind) {
  // The length goes by i modulo 10, so each run of ten items mixes empty, short and long labels.
  // Item 3 gives "#3" padded with x to 39 characters, item 10 gives an empty label, and item 1
  // keeps both its characters because the text is never cut below its number.
  auto label = [](int i) {
    static const std::size_t lengths[] = {0, 1, 38, 39, 40, 41, 42, 43, 44, 120};
    const std::size_t length = lengths[i % std::size(lengths)];
    std::string text = "#" + std::to_string(i);
    text.resize(std::max(text.size(), length), 'x');
    return length == 0 ? std::string() : text;
  };
  // Returns false and leaves text and data untouched when the handle names nothing. Its buffer is
  // larger than that of the fixture's text(), which would cut the labels of 120 characters.
  auto read = [this](HTREEITEM item, std::string& text, LPARAM& data) {
    char buf[512] = {};
    TVITEMA it{};
    it.mask = TVIF_TEXT | TVIF_PARAM;
    it.hItem = item;
    it.pszText = buf;
    it.cchTextMax = sizeof buf;
    if (!TreeView_GetItem(tree_, &it)) return false;
    text = buf;
    data = it.lParam;
    return true;
  };
  // Another tree takes items in between, so that this tree's handles are not consecutive.
  HWND other = make(WC_TREEVIEWA, 0, 0, 0, 100, 100);
  constexpr int kItems = 2000;
  std::vector<HTREEITEM> items;
  for (int i = 0; i < kItems; ++i) {
    items.push_back(insert(TVI_ROOT, TVI_LAST, label(i).c_str(), 1000 + i));
    ASSERT_NE(items.back(), nullptr);
    // Between one and five items go into the other tree, depending on i, so the gaps between this
    // tree's handles vary as well.
    for (int k = 0; k < 1 + i % 5; ++k) {
      TVINSERTSTRUCTA is{};
      is.hParent = TVI_ROOT;
      is.hInsertAfter = TVI_LAST;
      ASSERT_NE(TreeView_InsertItem(other, &is), nullptr);
    }
  }
  std::vector<bool> gone(kItems, false);
  std::size_t left = kItems;
  // Each round walks down from item 1999 in its own stride and skips what is already gone. The
  // counts left are 1714 after the stride of 7, 1143 after 3 and 572 after 2.
  for (int step : {7, 3, 2}) {
    for (int i = kItems - 1; i >= 0; i -= step) {
      // A gone item's handle would fail the assertion below, and counting it twice would put left
      // out of step with the tree.
      if (gone[i]) continue;
      ASSERT_TRUE(TreeView_DeleteItem(tree_, items[i])) << i;
      gone[i] = true;
      --left;
    }
    EXPECT_EQ(TreeView_GetCount(tree_), left);
    std::size_t seen = 0;
    for (int i = 0; i < kItems; ++i) {
      std::string text;
      LPARAM data = 0;
      if (gone[i]) {
        // Handles deleted in earlier rounds are tried again in each later one, so a handle that
        // came back to life through further deletions would be noticed.
        EXPECT_FALSE(read(items[i], text, data)) << i;
        continue;
      }
      ++seen;
      ASSERT_TRUE(read(items[i], text, data)) << i;
      EXPECT_EQ(text, label(i)) << i;
      EXPECT_EQ(data, 1000 + i) << i;
    }
    EXPECT_EQ(seen, left);
  }
  // A new item, given only a text, has no data, state or children of a deleted one.
  TVINSERTSTRUCTA is{};
  is.hParent = TVI_ROOT;
  is.hInsertAfter = TVI_FIRST;
  is.item.mask = TVIF_TEXT;
  is.item.pszText = const_cast<char*>("fresh");
  HTREEITEM fresh = TreeView_InsertItem(tree_, &is);
  ASSERT_NE(fresh, nullptr);
  for (HTREEITEM old : items) EXPECT_NE(fresh, old) << "handles are never reused";
  TVITEMA it{};
  it.mask = TVIF_PARAM | TVIF_STATE | TVIF_CHILDREN | TVIF_IMAGE;
  it.hItem = fresh;
  // Only the state bits named here are reported, so a narrow mask could hide a bit left over from
  // a deleted item.
  it.stateMask = 0xFFFF;
  ASSERT_TRUE(TreeView_GetItem(tree_, &it));
  EXPECT_EQ(it.lParam, 0);
  EXPECT_EQ(it.state, 0u);
  EXPECT_EQ(it.cChildren, 0);
  EXPECT_EQ(it.iImage, 0);
  // A label changed from long to short to long again reads back as last set.
  for (const std::string& text : {std::string(100, 'L'), std::string("short"), std::string(39, 's'), std::string(40, 'l'),
                                   std::string(44, 'L'), std::string(43, 's'), std::string(44, 'l'), std::string()}) {
    TVITEMA set{};
    set.mask = TVIF_TEXT;
    set.hItem = fresh;
    set.pszText = const_cast<char*>(text.c_str());
    ASSERT_TRUE(TreeView_SetItem(tree_, &set));
    std::string back;
    LPARAM data = 0;
    ASSERT_TRUE(read(fresh, back, data));
    EXPECT_EQ(back, text);
  }
}

// Each of many items (several slabs' worth) keeps its own label, images, children count and data
// through changes to its neighbours, deletions among them and items inserted in their room.
TEST_F(TreeView, EachOfManyItemsKeepsItsOwnLabelImagesAndChildrenCount) {
  // What the control should hold for one item. The tests change this record whenever they change
  // the item, so check() can compare the whole tree at any time.
  struct Item {
    HTREEITEM handle;
    std::string label;
    int image, selected, children;
    LPARAM data;
  };
  auto add = [this](int i, int base) {
    // Each field follows its own formula, so a value taken from a neighbour or from another field
    // shows. Item 7 with base 0 has the label "item 7" with seven dots, image 7, selected image
    // 15, children count 1 and data 21.
    Item item{nullptr, "item " + std::to_string(base + i) + std::string(i % 50, '.'), base + i, base + 2 * i + 1,
              i % 2, base + 3 * i};
    TVINSERTSTRUCTA is{};
    is.hParent = TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM;
    is.item.pszText = const_cast<char*>(item.label.c_str());
    is.item.iImage = item.image;
    is.item.iSelectedImage = item.selected;
    is.item.cChildren = item.children;
    is.item.lParam = item.data;
    item.handle = TreeView_InsertItem(tree_, &is);
    return item;
  };
  // A failed ASSERT leaves only this lambda, not the test around it, so the steps after a call
  // still run.
  auto check = [this](const std::vector<Item>& items) {
    for (std::size_t k = 0; k < items.size(); ++k) {
      const Item& want = items[k];
      char buf[128] = {};
      TVITEMA it{};
      it.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM;
      it.hItem = want.handle;
      it.pszText = buf;
      it.cchTextMax = sizeof buf;
      ASSERT_TRUE(TreeView_GetItem(tree_, &it)) << k;
      EXPECT_EQ(buf, want.label) << k;
      EXPECT_EQ(it.iImage, want.image) << k;
      EXPECT_EQ(it.iSelectedImage, want.selected) << k;
      EXPECT_EQ(it.cChildren, want.children) << k;
      EXPECT_EQ(it.lParam, want.data) << k;
    }
  };
  std::vector<Item> items;
  for (int i = 0; i < 1500; ++i) items.push_back(add(i, 0));
  ASSERT_NE(items.back().handle, nullptr);
  check(items);
  // Every third item's image changes alone; its label, selected image and count stay.
  for (std::size_t k = 0; k < items.size(); k += 3) {
    TVITEMA set{};
    set.mask = TVIF_IMAGE;
    set.hItem = items[k].handle;
    set.iImage = 77;
    ASSERT_TRUE(TreeView_SetItem(tree_, &set));
    // The expectation changes together with the control, and the other fields are left as they
    // were, so the next check also proves that a mask of TVIF_IMAGE touches nothing else.
    items[k].image = 77;
  }
  check(items);
  // Every fifth item goes, and new ones take its room.
  std::vector<Item> kept;
  for (std::size_t k = 0; k < items.size(); ++k) {
    // The unbraced else belongs to the k % 5 test, because the gtest assertion macros are written
    // to be used as a single statement in an if.
    if (k % 5 == 0) ASSERT_TRUE(TreeView_DeleteItem(tree_, items[k].handle));
    else kept.push_back(items[k]);
  }
  // The 300 new items match the 300 deleted, which brings the count back to 1500. Their base of
  // 50000 lies far above the numbers used before, so a number left over from a deleted item cannot
  // pass for a new one.
  for (int i = 0; i < 300; ++i) kept.push_back(add(i, 50000));
  ASSERT_EQ(TreeView_GetCount(tree_), 1500u);
  check(kept);
}

// A tree without a parent window, which tells nobody: a subtree deleted among others takes its
// items at every depth and leaves the rest whole; deleting all empties it, and it takes items again.
TEST_F(TreeView, WithoutAParentDeletesSubtreesAtEveryDepthAndThenAll) {
  // A popup with neither parent nor owner has no window to send notices to, so deletion runs here
  // without any replies from outside.
  HWND lone = CreateWindowExA(0, WC_TREEVIEWA, "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(lone, nullptr);
  auto add = [this, lone](HTREEITEM parent, const char* text, LPARAM data) {
    return insert(parent, TVI_LAST, text, data, lone);
  };
  auto data = [lone](HTREEITEM item) {
    TVITEMA it{};
    it.mask = TVIF_PARAM;
    it.hItem = item;
    // The items carry the data 1 to 8, so -1 can only mean that the handle names nothing.
    return TreeView_GetItem(lone, &it) ? it.lParam : LPARAM{-1};
  };
  HTREEITEM a = add(TVI_ROOT, "a", 1);
  HTREEITEM b = add(a, "b", 2);
  HTREEITEM c = add(b, "c", 3);
  HTREEITEM d = add(c, "d", 4);
  HTREEITEM e = add(b, "e", 5);
  HTREEITEM f = add(a, "f", 6);
  HTREEITEM g = add(TVI_ROOT, "g", 7);
  // The selected item lies two levels below the one deleted, so dropping the selection takes more
  // than comparing it with the deleted item itself.
  ASSERT_TRUE(TreeView_SelectItem(lone, d));
  ASSERT_TRUE(TreeView_DeleteItem(lone, b));
  // Deleting b takes c, d and e with it, which leaves a, f and g of the seven.
  EXPECT_EQ(TreeView_GetCount(lone), 3u);
  for (HTREEITEM gone : {b, c, d, e}) EXPECT_EQ(data(gone), -1);
  EXPECT_EQ(data(a), 1);
  EXPECT_EQ(data(f), 6);
  EXPECT_EQ(data(g), 7);
  // With b unlinked, its next sibling f must move up to be the first child of a.
  EXPECT_EQ(TreeView_GetChild(lone, a), f);
  EXPECT_EQ(TreeView_GetNextSibling(lone, f), nullptr);
  EXPECT_EQ(TreeView_GetSelection(lone), nullptr);
  EXPECT_EQ(TreeView_GetNextSibling(lone, a), g);

  ASSERT_TRUE(TreeView_SelectItem(lone, f));
  ASSERT_TRUE(TreeView_DeleteAllItems(lone));
  EXPECT_EQ(TreeView_GetCount(lone), 0u);
  EXPECT_EQ(TreeView_GetRoot(lone), nullptr);
  EXPECT_EQ(TreeView_GetSelection(lone), nullptr);
  for (HTREEITEM gone : {a, f, g}) EXPECT_EQ(data(gone), -1);
  HTREEITEM again = add(TVI_ROOT, "again", 8);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(TreeView_GetRoot(lone), again);
  EXPECT_EQ(data(again), 8);
  // This window is no child of the fixture's parent, so the test destroys it itself.
  DestroyWindow(lone);
}

// An emptied tree keeps its room for the next filling: the items of that filling start clean,
// with nothing of the items deleted before (labels long or short, data, state, images, children).
TEST_F(TreeView, ItemsOfARefillHoldNothingOfTheItemsDeletedBefore) {
  constexpr int kItems = 700;  // several slabs' worth
  // The second round already fills a tree that has been emptied once, so room is reused by fully
  // set items before the plain items below reuse it again.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kItems; ++i) {
      // Odd items get 60 to 66 letters and even ones a few characters: item 3 has 63 letters, item
      // 4 is "s4". The items inserted later thus follow both long and short labels.
      const std::string label = i % 2 ? std::string(60 + i % 7, 'L') : "s" + std::to_string(i);
      TVINSERTSTRUCTA is{};
      is.hParent = TVI_ROOT;
      is.hInsertAfter = TVI_LAST;
      is.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
      is.item.pszText = const_cast<char*>(label.c_str());
      is.item.lParam = 5000 + i;
      is.item.state = is.item.stateMask = TVIS_BOLD;
      is.item.iImage = is.item.iSelectedImage = 3;
      is.item.cChildren = 1;
      HTREEITEM item = TreeView_InsertItem(tree_, &is);
      ASSERT_NE(item, nullptr);
      // Every fiftieth item gets a child, 14 in a round, so that there are child links as well as
      // plain values to be left over.
      if (i % 50 == 0) insert(item, TVI_LAST, "child", 1);
    }
    ASSERT_TRUE(TreeView_DeleteAllItems(tree_));
    ASSERT_EQ(TreeView_GetCount(tree_), 0u);
  }
  std::vector<HTREEITEM> fresh;
  for (int i = 0; i < kItems; ++i) {
    TVINSERTSTRUCTA is{};
    is.hParent = TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    // Naming only the text leaves the other fields for the control to fill in, so the zeros
    // expected below come from the control and not from this structure.
    is.item.mask = TVIF_TEXT;
    is.item.pszText = const_cast<char*>("n");
    fresh.push_back(TreeView_InsertItem(tree_, &is));
    ASSERT_NE(fresh.back(), nullptr);
  }
  EXPECT_EQ(TreeView_GetCount(tree_), static_cast<UINT>(kItems));
  for (HTREEITEM item : fresh) {
    char buf[128] = {};
    TVITEMA it{};
    it.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    it.hItem = item;
    it.pszText = buf;
    it.cchTextMax = sizeof buf;
    it.stateMask = 0xFFFF;
    ASSERT_TRUE(TreeView_GetItem(tree_, &it));
    EXPECT_STREQ(buf, "n");
    EXPECT_EQ(it.lParam, 0);
    EXPECT_EQ(it.state, 0u);
    EXPECT_EQ(it.iImage, 0);
    EXPECT_EQ(it.iSelectedImage, 0);
    EXPECT_EQ(it.cChildren, 0);
    EXPECT_EQ(TreeView_GetChild(tree_, item), nullptr);
  }
}

// The walk over a subtree's item data: tree order with each item's parent, data changed through
// the pointer as TVM_SETITEM would, the item alone without the subtree flag, and nothing for an
// item that is gone or a window that is no tree view.
TEST_F(TreeView, VisitsASubtreesItemDataInTreeOrder) {
  HTREEITEM a = insert(TVI_ROOT, TVI_LAST, "a", 1);
  HTREEITEM b = insert(a, TVI_LAST, "b", 2);
  HTREEITEM c = insert(b, TVI_LAST, "c", 3);
  HTREEITEM d = insert(a, TVI_LAST, "d", 4);
  HTREEITEM e = insert(TVI_ROOT, TVI_LAST, "e", 5);
  struct Seen {
    HTREEITEM item, parent;
    LPARAM data;
    bool operator==(const Seen& o) const { return item == o.item && parent == o.parent && data == o.data; }
  };
  std::vector<Seen> seen;
  // It captures nothing, so it can be passed as a plain function pointer, and the list travels
  // through the context argument. The data is recorded before 100 is added, which makes each later
  // visit show how often the item was visited before.
  auto visit = [](HTREEITEM item, HTREEITEM parent, LPARAM* data, void* context) {
    static_cast<std::vector<Seen>*>(context)->push_back(Seen{item, parent, *data});
    *data += 100;
  };
  notices_.clear();
  ASSERT_TRUE(qv_TreeView_VisitItemData(tree_, a, TRUE, visit, &seen));
  // The walk stays inside the subtree: e, the next sibling of a, is not visited. A top-level
  // item's parent is given as null, not as TVI_ROOT.
  EXPECT_EQ(seen, (std::vector<Seen>{{a, nullptr, 1}, {b, a, 2}, {c, b, 3}, {d, a, 4}}));
  EXPECT_TRUE(notices_.empty()) << "nothing is notified";
  seen.clear();
  ASSERT_TRUE(qv_TreeView_VisitItemData(tree_, b, FALSE, visit, &seen));
  // The first walk left 102 in b. Without the subtree flag its child c is passed over, but the
  // parent a is still given.
  EXPECT_EQ(seen, (std::vector<Seen>{{b, a, 102}}));
  seen.clear();
  ASSERT_TRUE(qv_TreeView_VisitItemData(tree_, e, TRUE, visit, &seen));
  EXPECT_EQ(seen, (std::vector<Seen>{{e, nullptr, 5}}));
  // Only b was visited twice, so it holds 2 + 100 + 100 = 202. The others were visited once and
  // hold their first data plus 100.
  for (auto [item, data] : std::vector<std::pair<HTREEITEM, LPARAM>>{{a, 101}, {b, 202}, {c, 103}, {d, 104}, {e, 105}}) {
    TVITEMA it{};
    it.mask = TVIF_PARAM;
    it.hItem = item;
    ASSERT_TRUE(TreeView_GetItem(tree_, &it));
    EXPECT_EQ(it.lParam, data);
  }
  seen.clear();
  TreeView_DeleteItem(tree_, e);
  EXPECT_FALSE(qv_TreeView_VisitItemData(tree_, e, TRUE, visit, &seen));
  // TVI_ROOT stands for the top level and is no item, so it cannot be used to visit the whole
  // tree. A caller has to start from each top-level item in turn.
  EXPECT_FALSE(qv_TreeView_VisitItemData(tree_, TVI_ROOT, TRUE, visit, &seen));
  EXPECT_FALSE(qv_TreeView_VisitItemData(parent_, a, TRUE, visit, &seen));
  EXPECT_FALSE(qv_TreeView_VisitItemData(nullptr, a, TRUE, visit, &seen));
  EXPECT_TRUE(seen.empty());
}

// The mask alone decides. A parent may renew the data of many items without a flicker, but adding
// any shown field to the same call brings the repaint back.
TEST_F(TreeView, SettingOnlyAnItemsDataRepaintsNothing) {
  HTREEITEM item = insert(TVI_ROOT, TVI_LAST, "item", 1);
  struct Case {
    const char* what;
    UINT mask;
    bool repaints;
  };
  const Case cases[] = {
      {"the data", TVIF_PARAM, false},
      {"the data by handle", TVIF_HANDLE | TVIF_PARAM, false},
      {"the text", TVIF_TEXT, true},
      {"the data and the image", TVIF_PARAM | TVIF_IMAGE, true},
  };
  for (const Case& c : cases) {
    // Paints what is pending and then clears whatever is left, so that the update region checked
    // below can only come from this case's call.
    UpdateWindow(tree_);
    ValidateRect(tree_, nullptr);
    TVITEMA it{};
    it.mask = c.mask;
    it.hItem = item;
    // This is the text the item already has, so the third case shows that setting a text repaints
    // even when it does not change. The cases without TVIF_TEXT ignore it.
    it.pszText = const_cast<char*>("item");
    it.lParam = 2;
    ASSERT_TRUE(TreeView_SetItem(tree_, &it)) << c.what;
    EXPECT_EQ(GetUpdateRect(tree_, nullptr, FALSE) != FALSE, c.repaints) << c.what;
  }
  TVITEMA got{};
  got.mask = TVIF_PARAM;
  got.hItem = item;
  ASSERT_TRUE(TreeView_GetItem(tree_, &got));
  // The quiet calls must still have stored the data.
  EXPECT_EQ(got.lParam, 2);
}

// Whether the parent is told depends on who acts and on what went before. Messages from the
// program notify until the item has been expanded once, while the keyboard notifies even after
// that. A parent that fills a group on its first expansion relies on this.
TEST_F(TreeView, TvmExpandNotifiesOnlyUntilExpandedOnceButTheUserAlways) {
  HTREEITEM group = insert(TVI_ROOT, TVI_LAST, "group");
  HTREEITEM member = insert(group, TVI_LAST, "member");
  // Counts the notices before and after the change together, so one complete expansion or collapse
  // gives 2.
  auto expansions = [&] { return with_code(TVN_ITEMEXPANDINGA).size() + with_code(TVN_ITEMEXPANDEDA).size(); };

  EXPECT_FALSE(TreeView_Expand(tree_, member, TVE_EXPAND)) << "no children";
  answer = [](UINT msg, WPARAM, LPARAM lp) -> LRESULT {
    return msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == TVN_ITEMEXPANDINGA;
  };
  // A refused expansion does not count as the first one: the next attempt below still sends both
  // notices.
  EXPECT_FALSE(TreeView_Expand(tree_, group, TVE_EXPAND)) << "refused";
  EXPECT_EQ(TreeView_GetItemState(tree_, group, TVIS_EXPANDED), 0u);
  answer = nullptr;
  notices_.clear();
  EXPECT_TRUE(TreeView_Expand(tree_, group, TVE_EXPAND));
  EXPECT_EQ(expansions(), 2u);
  EXPECT_EQ(with_code(TVN_ITEMEXPANDEDA)[0]->tree.action, static_cast<UINT>(TVE_EXPAND));
  EXPECT_EQ(TreeView_GetNextVisible(tree_, group), member);

  notices_.clear();
  EXPECT_TRUE(TreeView_Expand(tree_, group, TVE_COLLAPSE));
  // The toggle opens the group again after the collapse, which leaves it expanded for the Left key
  // to close.
  EXPECT_TRUE(TreeView_Expand(tree_, group, TVE_TOGGLE));
  EXPECT_EQ(expansions(), 0u) << "expanded once: messages stay quiet";

  ASSERT_TRUE(TreeView_SelectItem(tree_, group));
  SetFocus(tree_);
  notices_.clear();
  automation::Window(tree_).press(VK_LEFT);
  EXPECT_EQ(TreeView_GetItemState(tree_, group, TVIS_EXPANDED), 0u);
  EXPECT_EQ(expansions(), 2u) << "the user's collapse";
  ASSERT_EQ(with_code(TVN_KEYDOWN).size(), 1u);
  EXPECT_LT(with_code(TVN_KEYDOWN)[0], with_code(TVN_ITEMEXPANDINGA)[0]);
}

// The clicked item differs from the selected one, so the drop highlight is what tells the parent
// which item the click meant. It lasts only while the notice runs, so a parent that needs it later
// must keep the handle.
TEST_F(TreeView, RightClickDropHighlightsTheItemWhileNmRclickRuns) {
  HTREEITEM a = insert(TVI_ROOT, TVI_LAST, "A");
  HTREEITEM b = insert(TVI_ROOT, TVI_LAST, "B");
  TreeView_SelectItem(tree_, a);
  notices_.clear();
  SendMessageA(tree_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(centre(b).x, centre(b).y));
  SendMessageA(tree_, WM_RBUTTONUP, 0, MAKELPARAM(centre(b).x, centre(b).y));
  auto rclicks = with_code(NM_RCLICK);
  ASSERT_EQ(rclicks.size(), 1u);
  EXPECT_EQ(rclicks[0]->drop, b);
  EXPECT_EQ(TreeView_GetDropHilight(tree_), nullptr) << "put back afterwards";
  ASSERT_EQ(codes(WM_CONTEXTMENU).size(), 1u) << "unanswered NM_RCLICK becomes WM_CONTEXTMENU";

  notices_.clear();
  answer = [](UINT msg, WPARAM, LPARAM lp) -> LRESULT {
    // A nonzero reply says that the parent has dealt with the click, and WM_CONTEXTMENU is then
    // not sent. Without it a parent showing its own menu would be asked for a second one.
    return msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == NM_RCLICK;
  };
  SendMessageA(tree_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(centre(a).x, centre(a).y));
  SendMessageA(tree_, WM_RBUTTONUP, 0, MAKELPARAM(centre(a).x, centre(a).y));
  EXPECT_TRUE(codes(WM_CONTEXTMENU).empty());
}

// Sorting has to compare labels the tree does not hold, so it asks the parent while the items are
// still being inserted. The handler must therefore be in place before the first insertion.
TEST_F(TreeView, AsksTheParentForCallbackTextsAndSortsByThem) {
  answer = [](UINT msg, WPARAM, LPARAM lp) -> LRESULT {
    if (msg != WM_NOTIFY || reinterpret_cast<NMHDR*>(lp)->code != TVN_GETDISPINFOA) return 0;
    auto* di = reinterpret_cast<NMTVDISPINFOA*>(lp);
    static const char* names[] = {"", "Miller", "Adams", "Baker"};
    // The item's data picks the name, so the data must stay between 0 and 3. The copy goes into
    // the buffer given with the notice and is cut to its size.
    if (di->item.mask & TVIF_TEXT) lstrcpynA(di->item.pszText, names[di->item.lParam], di->item.cchTextMax);
    return 0;
  };
  for (LPARAM who : {1, 2, 3}) insert(TVI_ROOT, TVI_SORT, LPSTR_TEXTCALLBACKA, who);
  EXPECT_THAT(children(), ElementsAre("Adams", "Baker", "Miller"));
  EXPECT_FALSE(with_code(TVN_GETDISPINFOA).empty());
}

// An item's callback fields come from the parent and the others from the item; the parent's
// TVIF_DI_SETITEM keeps what it answered, and only that, so that it is asked no more.
TEST_F(TreeView, TakesCallbackFieldsFromTheParentAndTheOthersFromTheItem) {
  struct Case {
    const char* what;
    bool text_callback;
    int image;       // as inserted (I_IMAGECALLBACK: asked)
    bool keep;       // the parent answers with TVIF_DI_SETITEM
    const char* text;  // read back, twice
    int image_read;
    std::size_t asked;  // TVN_GETDISPINFO notices over both reads
  };
  // Without keeping, each of the two reads asks once, giving 2. With keeping, the first answer is
  // stored and the second read finds it, giving 1. The last case also gives 1, because one notice
  // asks for both fields together.
  const Case cases[] = {
      {"text asked", true, 5, false, "answered", 5, 2},
      {"image asked", false, I_IMAGECALLBACK, false, "own", 9, 2},
      {"text asked and kept", true, 5, true, "answered", 5, 1},
      {"image asked and kept", false, I_IMAGECALLBACK, true, "own", 9, 1},
      {"both asked and kept", true, I_IMAGECALLBACK, true, "answered", 9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool keep = c.keep;
    answer = [keep](UINT msg, WPARAM, LPARAM lp) -> LRESULT {
      if (msg != WM_NOTIFY || reinterpret_cast<NMHDR*>(lp)->code != TVN_GETDISPINFOA) return 0;
      auto* di = reinterpret_cast<NMTVDISPINFOA*>(lp);
      if (di->item.mask & TVIF_TEXT) lstrcpynA(di->item.pszText, "answered", di->item.cchTextMax);
      if (di->item.mask & TVIF_IMAGE) di->item.iImage = 9;
      // Added after the mask has been used to see what is asked for, and without removing those
      // bits, since they tell the control which fields to keep.
      if (keep) di->item.mask |= TVIF_DI_SETITEM;
      return 0;
    };
    TVINSERTSTRUCTA is{};
    is.hParent = TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    is.item.pszText = c.text_callback ? LPSTR_TEXTCALLBACKA : const_cast<char*>("own");
    is.item.iImage = c.image;
    // This and the children count are given outright, so reading them back must not depend on the
    // parent. The count of 1 is reported although the item has no child.
    is.item.iSelectedImage = 6;
    is.item.cChildren = 1;
    HTREEITEM item = TreeView_InsertItem(tree_, &is);
    ASSERT_NE(item, nullptr);
    // Drops whatever the insertion told, so that the count below covers the two reads alone.
    notices_.clear();
    for (int read = 0; read < 2; ++read) {
      char buf[64] = {};
      TVITEMA it{};
      it.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
      it.hItem = item;
      it.pszText = buf;
      it.cchTextMax = sizeof buf;
      ASSERT_TRUE(TreeView_GetItem(tree_, &it));
      EXPECT_STREQ(buf, c.text) << read;
      EXPECT_EQ(it.iImage, c.image_read) << read;
      EXPECT_EQ(it.iSelectedImage, 6) << read;
      EXPECT_EQ(it.cChildren, 1) << read;
    }
    EXPECT_EQ(with_code(TVN_GETDISPINFOA).size(), c.asked);
  }
  // A label made a callback by TVM_SETITEM is asked for from then on.
  answer = [](UINT msg, WPARAM, LPARAM lp) -> LRESULT {
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == TVN_GETDISPINFOA) {
      auto* di = reinterpret_cast<NMTVDISPINFOA*>(lp);
      if (di->item.mask & TVIF_TEXT) lstrcpynA(di->item.pszText, "from the parent", di->item.cchTextMax);
    }
    return 0;
  };
  HTREEITEM plain = insert(TVI_ROOT, TVI_LAST, "plain");
  TVITEMA set{};
  set.mask = TVIF_TEXT;
  set.hItem = plain;
  set.pszText = LPSTR_TEXTCALLBACKA;
  ASSERT_TRUE(TreeView_SetItem(tree_, &set));
  EXPECT_EQ(text(plain), "from the parent");
  // A real string ends the callback: the parent's handler is still in place, but its answer no
  // longer shows.
  set.pszText = const_cast<char*>("own again");
  ASSERT_TRUE(TreeView_SetItem(tree_, &set));
  EXPECT_EQ(text(plain), "own again");
}

// Whether an item without children has a button to expand: its children count as given, or as
// its parent answers for I_CHILDRENCALLBACK.
TEST_F(TreeView, ExpandsAChildlessItemAsItsChildrenCountSays) {
  // The handler refers to this variable, so each case changes the parent's answer without setting
  // a new handler.
  int answered = 0;
  answer = [&answered](UINT msg, WPARAM, LPARAM lp) -> LRESULT {
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == TVN_GETDISPINFOA) {
      auto* di = reinterpret_cast<NMTVDISPINFOA*>(lp);
      if (di->item.mask & TVIF_CHILDREN) di->item.cChildren = answered;
    }
    return 0;
  };
  struct Case {
    int children;  // as inserted
    int answered;  // the parent's answer for I_CHILDRENCALLBACK
    bool expands;
  };
  // The second case has a parent that would answer 1, but the count was given as 0, so the
  // parent's answer plays no part and the item does not expand. Only I_CHILDRENCALLBACK makes the
  // answer decide.
  for (const Case& c : {Case{1, 0, true}, Case{0, 1, false}, Case{I_CHILDRENCALLBACK, 1, true},
                        Case{I_CHILDRENCALLBACK, 0, false}}) {
    SCOPED_TRACE(testing::Message() << "children " << c.children << ", answered " << c.answered);
    answered = c.answered;
    TVINSERTSTRUCTA is{};
    is.hParent = TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_CHILDREN;
    is.item.pszText = const_cast<char*>("item");
    is.item.cChildren = c.children;
    HTREEITEM item = TreeView_InsertItem(tree_, &is);
    ASSERT_NE(item, nullptr);
    notices_.clear();
    EXPECT_EQ(TreeView_Expand(tree_, item, TVE_EXPAND) != FALSE, c.expands);
    // An item without a button fails before the parent is told, so the parent has no chance to add
    // children to it at that point.
    EXPECT_EQ(with_code(TVN_ITEMEXPANDINGA).size(), c.expands ? 1u : 0u);
  }
}

TEST_F(TreeView, HitTestsItemsWhereTheirRectanglesAre) {
  HTREEITEM a = insert(TVI_ROOT, TVI_LAST, "Alpha");
  HTREEITEM b = insert(TVI_ROOT, TVI_LAST, "Beta");
  RECT ra{}, rb{};
  ASSERT_TRUE(TreeView_GetItemRect(tree_, a, &ra, TRUE));
  ASSERT_TRUE(TreeView_GetItemRect(tree_, b, &rb, TRUE));
  EXPECT_EQ(rb.top, ra.bottom);
  EXPECT_EQ(rb.bottom - rb.top, static_cast<LONG>(SendMessageA(tree_, TVM_GETITEMHEIGHT, 0, 0)));
  struct Case {
    POINT pt;
    HTREEITEM item;
    UINT flags;
  };
  // The flags must match exactly, not merely contain the expected bit. The areas beside the label
  // still name the item of their row, while points below the last row or above the client area
  // name none. The point 40 below "Beta" stays inside the 300 high window, so it is TVHT_NOWHERE
  // and not a point outside.
  const Case cases[] = {
      {centre(a), a, TVHT_ONITEMLABEL},
      {centre(b), b, TVHT_ONITEMLABEL},
      {POINT{rb.right + 5, rb.top + 1}, b, TVHT_ONITEMRIGHT},
      {POINT{2, ra.top + 1}, a, TVHT_ONITEMINDENT},
      {POINT{10, rb.bottom + 40}, nullptr, TVHT_NOWHERE},
      {POINT{10, -5}, nullptr, TVHT_ABOVE},
  };
  for (const Case& c : cases) {
    TVHITTESTINFO ht{};
    ht.pt = c.pt;
    EXPECT_EQ(TreeView_HitTest(tree_, &ht), c.item);
    EXPECT_EQ(ht.flags, c.flags) << c.pt.x << "," << c.pt.y;
  }
}

TEST_F(TreeView, DraggingAnItemSendsBeginDrag) {
  HTREEITEM a = insert(TVI_ROOT, TVI_LAST, "Alpha", 7);
  const POINT p = centre(a);
  SendMessageA(tree_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  // Twenty pixels each way is well beyond the usual drag distance, so the move counts as a drag
  // and not as an unsteady click.
  SendMessageA(tree_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x + 20, p.y + 20));
  SendMessageA(tree_, WM_LBUTTONUP, 0, MAKELPARAM(p.x + 20, p.y + 20));
  auto drags = with_code(TVN_BEGINDRAGA);
  ASSERT_EQ(drags.size(), 1u);
  EXPECT_EQ(drags[0]->tree.itemNew.hItem, a);
  EXPECT_EQ(drags[0]->tree.itemNew.lParam, 7);
  EXPECT_TRUE(with_code(NM_CLICK).empty()) << "a drag is no click";
  // Pressing the button alone does not select the item. A parent handling the drag must take the
  // item from the notice and not from the selection.
  EXPECT_EQ(TreeView_GetSelection(tree_), nullptr);
}

// Returns a positive number when a should come after b, so larger data goes first: 3, 2, 1. The
// third argument is the value the caller put in TVSORTCB, handed through unchanged.
int CALLBACK by_data_descending(LPARAM a, LPARAM b, LPARAM sort) {
  EXPECT_EQ(sort, 99);
  return a < b ? 1 : a > b ? -1 : 0;
}

TEST_F(TreeView, SortsChildrenByTextOrCallbackAndScrollsToItems) {
  DestroyWindow(tree_);
  // Only a few rows fit, so the later steps have to scroll. The new window takes the place of
  // tree_ because the helpers work on that.
  tree_ = make(WC_TREEVIEWA, 0, 320, 10, 100, 60, 101);  // a few rows high
  HTREEITEM group = insert(TVI_ROOT, TVI_LAST, "group");
  insert(group, TVI_LAST, "pear", 1);
  HTREEITEM fig = insert(group, TVI_LAST, "Fig", 3);
  insert(fig, TVI_LAST, "z", 0);
  insert(fig, TVI_LAST, "a", 0);
  insert(group, TVI_LAST, "apple", 2);
  ASSERT_TRUE(TreeView_SortChildren(tree_, group, FALSE));
  EXPECT_THAT(children(group), ElementsAre("apple", "Fig", "pear"));
  EXPECT_THAT(children(fig), ElementsAre("z", "a")) << "not recursive";
  // The last argument TRUE carries the sort down into Fig's children, which the call before left
  // as z, a.
  ASSERT_TRUE(TreeView_SortChildren(tree_, group, TRUE));
  EXPECT_THAT(children(fig), ElementsAre("a", "z"));
  TVSORTCB cb{group, by_data_descending, 99};
  ASSERT_TRUE(TreeView_SortChildrenCB(tree_, &cb, FALSE));
  // The data is 3 for Fig, 2 for apple and 1 for pear, so descending order differs from the order
  // by text.
  EXPECT_THAT(children(group), ElementsAre("Fig", "apple", "pear"));

  for (int i = 0; i < 20; ++i) insert(TVI_ROOT, TVI_LAST, "row");
  HTREEITEM last = insert(TVI_ROOT, TVI_LAST, "last");
  const UINT page = TreeView_GetVisibleCount(tree_);
  ASSERT_GT(page, 0u);
  // Adding rows below does not scroll the tree, which gives the scrolling that follows a known
  // start.
  EXPECT_EQ(TreeView_GetFirstVisible(tree_), group);
  TreeView_EnsureVisible(tree_, last);
  RECT r{};
  ASSERT_TRUE(TreeView_GetItemRect(tree_, last, &r, FALSE));
  RECT client;
  GetClientRect(tree_, &client);
  EXPECT_GE(r.top, 0);
  EXPECT_LE(r.bottom, client.bottom);
  EXPECT_EQ(TreeView_GetLastVisible(tree_), last);
  HTREEITEM a = TreeView_GetChild(tree_, fig);
  EXPECT_EQ(TreeView_GetItemState(tree_, group, TVIS_EXPANDED), 0u);
  // The item lies two closed levels down, so both group and fig must open before it has a row to
  // scroll to.
  TreeView_EnsureVisible(tree_, a);
  EXPECT_EQ(TreeView_GetItemState(tree_, group, TVIS_EXPANDED), static_cast<UINT>(TVIS_EXPANDED)) << "parents open";
  EXPECT_EQ(TreeView_GetItemState(tree_, fig, TVIS_EXPANDED), static_cast<UINT>(TVIS_EXPANDED));
  ASSERT_TRUE(TreeView_GetItemRect(tree_, a, &r, TRUE));
  EXPECT_GE(r.top, 0);
}

// A tree scrolled to its end that loses rows (a group collapsed, rows deleted) scrolls back so that
// its last page is full; one showing its first row keeps showing it, whatever is added or opened.
TEST_F(TreeView, KeepsItsFirstShownRowInRangeAsRowsComeAndGo) {
  DestroyWindow(tree_);
  tree_ = make(WC_TREEVIEWA, 0, 320, 10, 100, 60, 101);  // a few rows high
  HTREEITEM group = insert(TVI_ROOT, TVI_LAST, "group");
  for (int i = 0; i < 10; ++i) insert(group, TVI_LAST, "member");
  std::vector<HTREEITEM> roots{group};
  for (int i = 0; i < 20; ++i) roots.push_back(insert(TVI_ROOT, TVI_LAST, "row"));
  const int page = static_cast<int>(TreeView_GetVisibleCount(tree_));
  ASSERT_GT(page, 0);
  // The group's ten members alone must overfill the page. Otherwise opening it would not test that
  // the first row stays in place.
  ASSERT_LT(page, 10);
  TreeView_Expand(tree_, group, TVE_EXPAND);
  EXPECT_EQ(TreeView_GetFirstVisible(tree_), group) << "opening a group at the top";
  TreeView_EnsureVisible(tree_, roots.back());
  // Makes sure that the tree has really scrolled, since the check after the collapse would
  // otherwise start from the wrong place.
  ASSERT_NE(TreeView_GetFirstVisible(tree_), group);
  // 21 top-level rows once the group is closed: the first shown is the one a page before the end.
  TreeView_Expand(tree_, group, TVE_COLLAPSE);
  // The group and its 20 sibling rows are roots[0] to roots[20]. With a page of 3 rows, for
  // example, the first shown is roots[18], and roots[19] and roots[20] fill the rest.
  EXPECT_EQ(TreeView_GetFirstVisible(tree_), roots[21 - page]);
  for (int i = 0; i < 5; ++i) TreeView_DeleteItem(tree_, roots[20 - i]);
  // Deleting roots[20] down to roots[16] leaves 16 rows. With a page of 3 the last page then
  // starts at roots[13] and ends at roots[15].
  EXPECT_EQ(TreeView_GetFirstVisible(tree_), roots[16 - page]);
  // Given TVI_ROOT, the call empties the whole tree. The scroll position must go back to the start
  // with it, or the next filling would not show its first row.
  TreeView_DeleteItem(tree_, TVI_ROOT);
  HTREEITEM first = insert(TVI_ROOT, TVI_LAST, "first");
  for (int i = 0; i < 20; ++i) insert(TVI_ROOT, TVI_LAST, "row");
  EXPECT_EQ(TreeView_GetFirstVisible(tree_), first);
}

}  // namespace
}  // namespace qv::user::test
