// The list view in report view: owner-drawn rows, sorting by callback, search, text callbacks,
// states and their veto, scrolling by rows, and the header's and the mouse's notifications.
#include <gmock/gmock.h>

#include "control_parent.h"
#include "text/strings.h"
#include "user/automation.h"

using ::testing::ElementsAre;

namespace qv::user::test {
namespace {

// Builds report-view lists, changes them through the list view macros, and checks them by reading
// rows back and by the messages their parent received. list() makes the window with its columns,
// add() appends rows, and text() and texts() turn rows into strings that can be compared. The
// tests share notices_, cleared before the step of interest, and answer, through which a test
// replies in the parent's place. The order of steps matters in many tests, since later checks
// build on the rows, selection and scroll position left by earlier ones.
class ListView : public ControlTest {
 protected:
  HWND list(DWORD style, std::initializer_list<int> widths = {50, 70}) {
    HWND l = make(WC_LISTVIEWA, LVS_REPORT | style, 10, 10, 300, 200, 500);
    int col = 0;
    for (int w : widths) {
      LVCOLUMNA c{};
      c.mask = LVCF_TEXT | LVCF_WIDTH;
      c.cx = w;
      c.pszText = const_cast<char*>(col == 0 ? "Name" : "Number");
      EXPECT_EQ(ListView_InsertColumn(l, col, &c), col);
      ++col;
    }
    return l;
  }
  // Appends, because the item's index is the present count, and returns the index the control gave
  // the row.
  int add(HWND l, const char* text, LPARAM data, UINT state = 0) {
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    it.iItem = ListView_GetItemCount(l);
    it.pszText = const_cast<char*>(text);
    it.lParam = data;
    // Using the same bits as value and mask sets just the states asked for; with 0 no state is
    // touched.
    it.state = it.stateMask = state;
    return ListView_InsertItem(l, &it);
  }
  // The buffer starts zeroed, so an item that does not exist or has no text reads as an empty
  // string. Texts are cut at 63 characters.
  std::string text(HWND l, int item, int sub = 0) {
    char buf[64] = {};
    ListView_GetItemText(l, item, sub, buf, sizeof buf);
    return buf;
  }
  std::vector<std::string> texts(HWND l) {
    std::vector<std::string> out;
    for (int i = 0; i < ListView_GetItemCount(l); ++i) out.push_back(text(l, i));
    return out;
  }
  // The height is a difference of two screen coordinates, so it also serves in client coordinates,
  // where the rows begin below the header.
  int header_height(HWND l) {
    RECT r;
    GetWindowRect(ListView_GetHeader(l), &r);
    return r.bottom - r.top;
  }
};

TEST_F(ListView, ParentMeasuresAndDrawsOwnerDrawnRows) {
  // The height must be set before list(), because the control asks for it while it is being made;
  // that request is the first notice recorded.
  measure_height_ = 20;
  // The test never gives the list the focus; LVS_SHOWSELALWAYS keeps the selection showing without
  // it.
  HWND l = list(LVS_OWNERDRAWFIXED | LVS_SHOWSELALWAYS);
  ASSERT_FALSE(codes(WM_MEASUREITEM).empty());
  EXPECT_EQ(notices_[0].draw.CtlType, static_cast<UINT>(ODT_LISTVIEW));
  EXPECT_EQ(notices_[0].id, 500u);
  add(l, "a", 100);
  add(l, "b", 200, LVIS_SELECTED);
  add(l, "c", 300);
  notices_.clear();
  InvalidateRect(l, nullptr, TRUE);
  // UpdateWindow has the painting done before it returns, so the draw requests are already
  // recorded when the loop reads them.
  UpdateWindow(l);
  std::vector<const Notice*> draws;
  for (const Notice& n : notices_)
    if (n.msg == WM_DRAWITEM && n.from == l) draws.push_back(&n);
  ASSERT_EQ(draws.size(), 3u);
  const int top = header_height(l);
  EXPECT_GT(top, 0);
  for (UINT i = 0; i < 3; ++i) {
    const DRAWITEMSTRUCT& d = draws[i]->draw;
    EXPECT_EQ(d.CtlType, static_cast<UINT>(ODT_LISTVIEW));
    EXPECT_EQ(d.itemID, i);
    // The data follow the rows as 100, 200 and 300, which shows that each request carries its own
    // row's value.
    EXPECT_EQ(d.itemData, 100u * (i + 1));
    EXPECT_EQ(d.itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
    EXPECT_EQ(d.itemState & ODS_SELECTED, i == 1 ? static_cast<UINT>(ODS_SELECTED) : 0u);
    EXPECT_NE(d.hDC, nullptr);
    RECT bounds{};
    ASSERT_TRUE(ListView_GetItemRect(l, static_cast<int>(i), &bounds, LVIR_BOUNDS));
    EXPECT_TRUE(EqualRect(&bounds, &d.rcItem));
    EXPECT_EQ(d.rcItem.top, top + 20 * static_cast<int>(i));
    EXPECT_EQ(d.rcItem.bottom - d.rcItem.top, 20);
    // A row is as wide as its columns together, 50 + 70 = 120, and not as wide as the window.
    EXPECT_EQ(d.rcItem.right - d.rcItem.left, 120);
  }
  RECT sub{};
  // Column 1 runs from 50 to 120, and row 2 lies two rows of 20 below the header, hence the 40.
  ASSERT_TRUE(ListView_GetSubItemRect(l, 2, 1, LVIR_BOUNDS, &sub));
  EXPECT_EQ(sub.left, 50);
  EXPECT_EQ(sub.right, 120);
  EXPECT_EQ(sub.top, top + 40);
}

// A nonzero sort parameter turns the order round. The values are compared and not subtracted,
// since a difference of two LPARAMs need not fit in an int.
int CALLBACK by_data(LPARAM a, LPARAM b, LPARAM sort) {
  const int order = a < b ? -1 : a > b ? 1 : 0;
  return sort ? -order : order;
}
// Claims that a comes after b for both orders of the same pair, so no arrangement can satisfy it.
// The sort must still end and keep the rows.
int CALLBACK always_after(LPARAM, LPARAM, LPARAM) { return 1; }

TEST_F(ListView, SidewaysScrollIsTheWindowsHorizontalPosition) {
  HWND l = list(0, {200, 300});
  add(l, "a", 1);
  RECT client;
  GetClientRect(l, &client);
  // The columns are 200 + 300 = 500 wide, so scrolling ends when the last 500 pixels' right edge
  // meets the client area's right edge.
  const int furthest = 500 - client.right;
  struct Step {
    WPARAM wp;
    // Each step starts where the one before ended. A line is 8 pixels, a thumb position of 1000
    // stops at the furthest place, and a step left from 0 stays at 0.
    int pos;
  } steps[] = {{SB_LINERIGHT, 8}, {SB_LINERIGHT, 16}, {SB_LINELEFT, 8}, {MAKEWPARAM(SB_THUMBPOSITION, 1000), furthest},
               {MAKEWPARAM(SB_THUMBTRACK, 0), 0}, {SB_LINELEFT, 0}};
  for (const Step& step : steps) {
    SendMessageA(l, WM_HSCROLL, step.wp, 0);
    EXPECT_EQ(GetScrollPos(l, SB_HORZ), step.pos);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_POS | SIF_RANGE;
    ASSERT_TRUE(GetScrollInfo(l, SB_HORZ, &si));
    // The position is counted from the start of the range, so the check holds whatever minimum the
    // control chose.
    EXPECT_EQ(si.nPos - si.nMin, step.pos);
    RECT r{};
    r.left = LVIR_BOUNDS;
    ASSERT_TRUE(ListView_GetItemRect(l, 0, &r, LVIR_BOUNDS));
    // The content moves against the scroll position: at position 16 the row's left edge is at -16.
    EXPECT_EQ(r.left, -step.pos);
  }
  // The last step left the position at 0, so a scroll by 24 pixels ends at 24.
  ListView_Scroll(l, 24, 0);
  EXPECT_EQ(GetScrollPos(l, SB_HORZ), 24);
}

TEST_F(ListView, SortsByTheCallbackAndKeepsEachItemsState) {
  HWND l = list(0);
  add(l, "c", 3);
  add(l, "a", 1, LVIS_SELECTED | LVIS_FOCUSED);
  add(l, "b", 2);
  ASSERT_TRUE(ListView_SortItems(l, by_data, 0));
  EXPECT_THAT(texts(l), ElementsAre("a", "b", "c"));
  // The row "a" was selected and focused at index 1; both states must travel with it to index 0,
  // and to index 2 after the reversed sort.
  EXPECT_EQ(ListView_GetNextItem(l, -1, LVNI_SELECTED), 0);
  EXPECT_EQ(ListView_GetNextItem(l, -1, LVNI_FOCUSED), 0);
  ASSERT_TRUE(ListView_SortItems(l, by_data, 1)) << "the sort parameter reaches the callback";
  EXPECT_THAT(texts(l), ElementsAre("c", "b", "a"));
  EXPECT_EQ(ListView_GetNextItem(l, -1, LVNI_SELECTED), 2);
  ASSERT_TRUE(ListView_SortItems(l, always_after, 0));
  EXPECT_EQ(ListView_GetItemCount(l), 3) << "an inconsistent comparison loses nothing";
  EXPECT_FALSE(ListView_SortItems(l, nullptr, 0));
}

// Equal items keep their order in every arrangement, and a list already in order, or in strictly
// falling order, costs about one comparison an item.
TEST_F(ListView, SortKeepsEqualItemsInOrderAndAnOrderedListCostsOneComparisonAnItem) {
  // The counter is static because a lambda that captures something cannot be turned into the plain
  // function pointer the sort takes.
  static int compared = 0;
  // The data: the key times ten plus the item's first place; only the key is compared.
  auto by_key = [](LPARAM a, LPARAM b, LPARAM) -> int {
    ++compared;
    // The division drops the first place: 41 and 42 both compare as 4, so the sort cannot tell
    // equal keys apart and has to keep their order by itself.
    return static_cast<int>(a / 10 - b / 10);
  };
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::vector<std::string> order;  // the items' first places, after the sort
  };
  // Falling runs with equal keys are the delicate ones. For 5, 4, 4, 2, 2, turning the whole run
  // round would give places 4, 3, 2, 1, 0, but the equal pairs must stay in order, which gives 3,
  // 4, 1, 2, 0.
  const Case cases[] = {
      {"falling", {5, 4, 3, 2, 1}, {"4", "3", "2", "1", "0"}},
      {"falling with equal keys", {5, 4, 4, 2, 2}, {"3", "4", "1", "2", "0"}},
      {"rising", {1, 2, 3, 4, 5}, {"0", "1", "2", "3", "4"}},
      {"rising, one late", {1, 2, 4, 5, 3}, {"0", "1", "4", "2", "3"}},
      {"equal", {7, 7, 7}, {"0", "1", "2"}},
      {"mixed", {3, 1, 3, 2, 1, 2}, {"1", "4", "3", "5", "0", "2"}},
  };
  for (const Case& c : cases) {
    HWND l = list(0);
    for (std::size_t i = 0; i < c.keys.size(); ++i)
      add(l, std::to_string(i).c_str(), static_cast<LPARAM>(c.keys[i] * 10 + static_cast<int>(i)));
    ASSERT_TRUE(ListView_SortItems(l, by_key, 0)) << c.what;
    EXPECT_EQ(texts(l), c.order) << c.what;
    DestroyWindow(l);
  }
  for (bool rising : {true, false}) {
    HWND l = list(0);
    // The keys run from 0 to 999 when rising and from 1000 down to 1 when falling, with no two
    // equal, so each list is one strict run.
    for (int i = 0; i < 1000; ++i) add(l, "", static_cast<LPARAM>((rising ? i : 1000 - i) * 10));
    // The table above has already counted comparisons through the same variable.
    compared = 0;
    ASSERT_TRUE(ListView_SortItems(l, by_key, 0));
    // Showing that 1000 items are in order takes 999 comparisons of neighbours, so the bound
    // leaves room for two more and none for a full sort.
    EXPECT_LE(compared, 1001) << (rising ? "rising" : "falling");
    DestroyWindow(l);
  }
}

// LVM_SORTITEMSEX hands the comparison the items' positions before the sort, not their data.
TEST_F(ListView, SortsByPositionsBeforeTheSort) {
  HWND l = list(0);
  // The data lie far from the positions 0 to 3, so a comparison handed data by mistake would fail
  // the range check in by_rank.
  add(l, "c", 30);
  add(l, "a", 10, LVIS_SELECTED);
  add(l, "d", 40);
  add(l, "b", 20);
  // Position 0, "c", goes to place 2; "a" goes to 0, "d" to 3 and "b" to 1.
  static const int kRanks[] = {2, 0, 3, 1};  // the place each position goes to
  auto by_rank = [](LPARAM a, LPARAM b, LPARAM sort) -> int {
    EXPECT_EQ(sort, 7);
    EXPECT_TRUE(a >= 0 && a < 4 && b >= 0 && b < 4) << a << " " << b;
    return kRanks[a] - kRanks[b];
  };
  ASSERT_TRUE(ListView_SortItemsEx(l, by_rank, 7));
  EXPECT_THAT(texts(l), ElementsAre("a", "b", "c", "d"));
  EXPECT_EQ(ListView_GetNextItem(l, -1, LVNI_SELECTED), 0);
  EXPECT_FALSE(ListView_SortItemsEx(l, nullptr, 0));
}

// qv_ListView_SetItemOrder leaves the rows as LVM_SORTITEMSEX does for a comparison of the same
// ranks: each row with its data and states, the selection mark on the focused row, the list to be
// repainted, nothing notified. An order that is no permutation of the rows moves nothing.
TEST_F(ListView, TakesAWholeNewOrderAsASortLeavesIt) {
  struct Case {
    const char* what;
    std::vector<UINT> order;         // the position before of the row for each place
    bool taken;
    std::vector<std::string> texts;  // after the call
  };
  // For the order 2, 0, 3, 1 the first place takes the row from position 2, "c", then come "a",
  // "d" and "b". The refused orders have a repeated position, one out of range, or a length other
  // than the row count.
  const Case cases[] = {
      {"turned round", {3, 2, 1, 0}, true, {"d", "c", "b", "a"}},
      {"as it is", {0, 1, 2, 3}, true, {"a", "b", "c", "d"}},
      {"mixed", {2, 0, 3, 1}, true, {"c", "a", "d", "b"}},
      {"a position twice", {0, 0, 2, 3}, false, {"a", "b", "c", "d"}},
      {"a position beyond", {0, 1, 2, 4}, false, {"a", "b", "c", "d"}},
      {"too few", {1, 0, 2}, false, {"a", "b", "c", "d"}},
      {"too many", {1, 0, 2, 3, 4}, false, {"a", "b", "c", "d"}},
  };
  // Static for the same reason as a counter would be: by_rank must not capture, yet needs the
  // ranks of the present case.
  static std::vector<UINT> ranks;  // for the sort beside: the place each position goes to
  auto by_rank = [](LPARAM a, LPARAM b, LPARAM) -> int {
    return static_cast<int>(ranks[static_cast<size_t>(a)]) - static_cast<int>(ranks[static_cast<size_t>(b)]);
  };
  bool focus = true;  // whether a row has the focus
  // Fills both the list under test and the one beside it, so the two start out the same and may
  // differ only by how they were put in order.
  auto fill = [&](HWND l) {
    add(l, "a", 10);
    add(l, "b", 20, LVIS_SELECTED);
    add(l, "c", 30, LVIS_SELECTED | (focus ? LVIS_FOCUSED : 0));
    add(l, "d", 40);
    // The mark is put on row 1 while the focus, if there is one, is on row 2. A mark that follows
    // the focus can then be told from one that merely stayed with its row.
    SendMessageA(l, LVM_SETSELECTIONMARK, 0, 1);
  };
  // Joins text, data and the two states into one string per row, such as "b/20/2" for the selected
  // row "b", so that a row that lost one of them shows up in a single comparison.
  auto rows = [&](HWND l) {
    std::vector<std::string> out;
    for (int i = 0; i < ListView_GetItemCount(l); ++i) {
      LVITEMA it{};
      it.mask = LVIF_PARAM | LVIF_STATE;
      it.iItem = i;
      it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      ListView_GetItem(l, &it);
      out.push_back(text(l, i) + "/" + std::to_string(it.lParam) + "/" + std::to_string(it.state));
    }
    return out;
  };
  for (const Case& c : cases) {
    for (const bool focused_row : {true, false}) {
      SCOPED_TRACE(focused_row ? "a row has the focus" : "no row has the focus");
      focus = focused_row;
      HWND l = list(0);
      fill(l);
      // Painting now empties the update region, so an update rectangle found later was caused by
      // the order call.
      UpdateWindow(l);
      notices_.clear();
      EXPECT_EQ(qv_ListView_SetItemOrder(l, c.order.data(), static_cast<UINT>(c.order.size())), c.taken ? TRUE : FALSE)
          << c.what;
      EXPECT_EQ(texts(l), c.texts) << c.what;
      EXPECT_TRUE(notices_.empty()) << c.what;
      RECT update{};
      // An accepted order asks for a repaint even when it leaves the rows where they are, as in
      // the second case; a refused one asks for none.
      EXPECT_EQ(GetUpdateRect(l, &update, FALSE) != FALSE, c.taken) << c.what;
      if (c.taken) {
        HWND sorted = list(0);
        fill(sorted);
        ranks.assign(c.order.size(), 0);
        // Turns the order into its inverse, since the sort wants the place of each position. The
        // order 2, 0, 3, 1 becomes the ranks 1, 3, 0, 2.
        for (size_t k = 0; k < c.order.size(); ++k) ranks[c.order[k]] = static_cast<UINT>(k);
        ASSERT_TRUE(ListView_SortItemsEx(sorted, by_rank, 0));
        EXPECT_EQ(rows(l), rows(sorted)) << c.what;
        EXPECT_EQ(SendMessageA(l, LVM_GETSELECTIONMARK, 0, 0), SendMessageA(sorted, LVM_GETSELECTIONMARK, 0, 0))
            << c.what;
        if (!focused_row) {
          // The mark goes with the focus: with no row focused there is none.
          EXPECT_EQ(SendMessageA(l, LVM_GETSELECTIONMARK, 0, 0), -1) << c.what;
        }
        DestroyWindow(sorted);
      } else {
        // A refused order must leave the mark on row 1, where fill() put it.
        EXPECT_EQ(SendMessageA(l, LVM_GETSELECTIONMARK, 0, 0), 1) << c.what;
      }
      DestroyWindow(l);
    }
  }
  HWND l = list(0);
  EXPECT_TRUE(qv_ListView_SetItemOrder(l, nullptr, 0)) << "an empty list";
  add(l, "a", 1);
  // A null pointer passes above with a count of 0, but not here, where the count matches the one
  // row.
  EXPECT_FALSE(qv_ListView_SetItemOrder(l, nullptr, 1));
  const UINT one[] = {0};
  EXPECT_FALSE(qv_ListView_SetItemOrder(parent_, one, 1)) << "no list view";
}

// Each row's subitem texts stay with it as rows go, come and move: a new row starts with none,
// also where a row that went had some.
TEST_F(ListView, RowsKeepTheirOwnSubitemTextsThroughDeletesInsertsAndNewOrders) {
  HWND l = list(0);
  auto both = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < ListView_GetItemCount(l); ++i) out.push_back(text(l, i) + "|" + text(l, i, 1));
    return out;
  };
  for (const char* t : {"a", "b", "c", "d"}) {
    const int item = add(l, t, 0);
    // The temporary string lives until the end of the statement, which covers the whole call.
    ListView_SetItemText(l, item, 1, const_cast<char*>((std::string("1") + t).c_str()));
  }
  ASSERT_TRUE(ListView_DeleteItem(l, 1));
  // The new row lands at index 3, where "d" stood before the delete, so an old subitem text left
  // behind at that place would show up here.
  add(l, "e", 0);
  EXPECT_THAT(both(), ElementsAre("a|1a", "c|1c", "d|1d", "e|")) << "a new row has no subitem text";
  ListView_SetItemText(l, 3, 1, const_cast<char*>("1e"));
  ASSERT_TRUE(ListView_DeleteItem(l, 0));
  add(l, "f", 0);
  add(l, "g", 0);
  // "f" is left without a subitem text on purpose, so the new order below has to move an empty
  // entry as well.
  ListView_SetItemText(l, 4, 1, const_cast<char*>("1g"));
  EXPECT_THAT(both(), ElementsAre("c|1c", "d|1d", "e|1e", "f|", "g|1g"));
  // The rows are c, d, e, f, g; taking positions 4, 2, 0, 3, 1 gives g, e, c, f, d.
  const UINT order[] = {4, 2, 0, 3, 1};
  ASSERT_TRUE(qv_ListView_SetItemOrder(l, order, 5));
  EXPECT_THAT(both(), ElementsAre("g|1g", "e|1e", "c|1c", "f|", "d|1d"));
  // The rows were all added with data 0, so by_data answers 0 for each pair.
  ASSERT_TRUE(ListView_SortItems(l, by_data, 0)) << "all equal: nothing moves";
  EXPECT_THAT(both(), ElementsAre("g|1g", "e|1e", "c|1c", "f|", "d|1d"));
  ASSERT_TRUE(ListView_DeleteAllItems(l));
  add(l, "h", 0);
  add(l, "i", 0);
  EXPECT_THAT(both(), ElementsAre("h|", "i|"));
}

TEST_F(ListView, FindsItemsByDataAndText) {
  HWND l = list(0);
  add(l, "Home", 10);
  add(l, "home office", 20);
  add(l, "Work", 30);
  struct Case {
    UINT flags;
    const char* text;
    LPARAM data;
    int start;
    int found;
  };
  // The search begins after the start index, so -1 includes row 0. From 0, "home" must match a
  // whole text and "home office" does not, which gives -1; with LVFI_WRAP the search comes round
  // to row 0. With LVFI_PARTIAL the beginning is enough, and case does not count.
  const Case cases[] = {
      {LVFI_PARAM, nullptr, 30, -1, 2},        {LVFI_PARAM, nullptr, 99, -1, -1},
      {LVFI_STRING, "HOME", 0, -1, 0},         {LVFI_STRING, "home", 0, 0, -1},
      {LVFI_STRING | LVFI_WRAP, "home", 0, 0, 0},
      {LVFI_STRING | LVFI_PARTIAL, "hom", 0, 0, 1},
      {LVFI_STRING | LVFI_PARTIAL, "wo", 0, -1, 2},
      {LVFI_STRING, "hom", 0, -1, -1},
  };
  for (const Case& c : cases) {
    LVFINDINFOA fi{};
    fi.flags = c.flags;
    fi.psz = c.text;
    fi.lParam = c.data;
    EXPECT_EQ(ListView_FindItem(l, c.start, &fi), c.found) << (c.text ? c.text : "data") << " from " << c.start;
  }
}

TEST_F(ListView, AsksTheParentForCallbackTexts) {
  answer = [](UINT msg, WPARAM, LPARAM lp) -> LRESULT {
    if (msg != WM_NOTIFY || reinterpret_cast<NMHDR*>(lp)->code != LVN_GETDISPINFOA) return 0;
    auto* di = reinterpret_cast<NMLVDISPINFOA*>(lp);
    // Static, because the subitem branch hands out a pointer into this string and the list reads
    // it after the function has returned.
    static std::string shown;
    shown = "row" + std::to_string(di->item.iItem) + "/" + std::to_string(di->item.iSubItem) + "/" +
            std::to_string(di->item.lParam);
    // The parent may answer in two ways, and both are tried: copying into the buffer offered, or
    // putting its own pointer in its place.
    if (di->item.iSubItem == 0) lstrcpynA(di->item.pszText, shown.c_str(), di->item.cchTextMax);
    else di->item.pszText = const_cast<char*>(shown.c_str());  // the parent's own text
    return 0;
  };
  HWND l = list(0);
  add(l, LPSTR_TEXTCALLBACKA, 7);
  ListView_SetItemText(l, 0, 1, LPSTR_TEXTCALLBACKA);
  EXPECT_EQ(text(l, 0, 0), "row0/0/7");
  EXPECT_EQ(text(l, 0, 1), "row0/1/7");
  char small[4] = {};
  // Four bytes hold three characters and the terminating null, so "row0/1/7" arrives as "row".
  ListView_GetItemText(l, 0, 1, small, sizeof small);
  EXPECT_STREQ(small, "row") << "cut to the caller's buffer";
}

TEST_F(ListView, StateChangesCanBeRefusedAndSingleSelectionKeepsOne) {
  HWND l = list(LVS_SINGLESEL);
  for (LPARAM i = 0; i < 4; ++i) add(l, "x", i);
  ListView_SetItemState(l, 1, LVIS_SELECTED, LVIS_SELECTED);
  notices_.clear();
  ListView_SetItemState(l, 3, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(ListView_GetSelectedCount(l), 1u);
  EXPECT_EQ(ListView_GetNextItem(l, -1, LVNI_SELECTED), 3);
  auto changed = with_code(LVN_ITEMCHANGED);
  // Selecting row 3 makes two changes: row 1 loses the selection first, then row 3 gains it.
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0]->list.iItem, 1);
  EXPECT_EQ(changed[0]->list.uOldState, static_cast<UINT>(LVIS_SELECTED));
  EXPECT_EQ(changed[1]->list.iItem, 3);
  EXPECT_EQ(changed[1]->list.uNewState, static_cast<UINT>(LVIS_SELECTED));
  EXPECT_EQ(changed[1]->list.uChanged, static_cast<UINT>(LVIF_STATE));

  answer = [](UINT msg, WPARAM, LPARAM lp) -> LRESULT {
    // A nonzero answer to LVN_ITEMCHANGING forbids the change. Row 3 must then still be selected,
    // so a refused selection may not cost the old one.
    return msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == LVN_ITEMCHANGING;
  };
  ListView_SetItemState(l, 0, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(ListView_GetNextItem(l, -1, LVNI_SELECTED), 3) << "refused";
  // Later state changes would be refused as well if the reply stayed in place.
  answer = nullptr;

  struct Case {
    int start;
    UINT flags;
    int next;
  };
  // LVNI_ALL goes on to the next index, LVNI_ABOVE goes back by one, and LVNI_BELOW goes forward.
  // Together with LVNI_SELECTED the search passes over rows 1 and 2 to the selected row 3. The
  // start itself never counts.
  const Case cases[] = {{-1, LVNI_ALL, 0}, {0, LVNI_ALL, 1}, {3, LVNI_ALL, -1}, {2, LVNI_ABOVE, 1},
                        {0, LVNI_ABOVE, -1}, {2, LVNI_BELOW, 3}, {3, LVNI_BELOW, -1}, {0, LVNI_BELOW | LVNI_SELECTED, 3}};
  for (const Case& c : cases) EXPECT_EQ(ListView_GetNextItem(l, c.start, c.flags), c.next) << c.start << "/" << c.flags;
}

TEST_F(ListView, ScrollsByWholeRows) {
  HWND l = list(0);
  for (LPARAM i = 0; i < 30; ++i) add(l, "row", i);
  RECT first{}, client{};
  ListView_GetItemRect(l, 0, &first, LVIR_BOUNDS);
  GetClientRect(l, &client);
  const int row = first.bottom - first.top;
  const int page = ListView_GetCountPerPage(l);
  // The integer division counts whole rows; one cut off at the bottom is not part of the page.
  EXPECT_EQ(page, (client.bottom - header_height(l)) / row);
  EXPECT_EQ(ListView_GetTopIndex(l), 0);
  ASSERT_TRUE(ListView_EnsureVisible(l, 20, FALSE));
  // A row below the view becomes the last whole row shown. With a page of 10, row 20 would give a
  // top of 20 - 10 + 1 = 11.
  EXPECT_EQ(ListView_GetTopIndex(l), 20 - page + 1);
  ASSERT_TRUE(ListView_EnsureVisible(l, 5, FALSE));
  // A row above the view becomes the top row, so the list scrolls no further than it has to.
  EXPECT_EQ(ListView_GetTopIndex(l), 5);
  // The distance is in pixels, so two row heights take the top from 5 to 7.
  ListView_Scroll(l, 0, 2 * row);
  EXPECT_EQ(ListView_GetTopIndex(l), 7);
  RECT r{};
  ListView_GetItemRect(l, 7, &r, LVIR_BOUNDS);
  EXPECT_EQ(r.top, header_height(l));
  LVHITTESTINFO ht{};
  // One pixel into the row after row 7, and in the first column, which ends at 50.
  ht.pt = POINT{10, r.top + row + 1};
  EXPECT_EQ(ListView_HitTest(l, &ht), 8);
  EXPECT_EQ(ht.flags, static_cast<UINT>(LVHT_ONITEMLABEL));
  // At x = 60 the point is past the first column's 50 pixels, so it falls into subitem 1.
  ht.pt = POINT{60, r.top + 1};
  EXPECT_EQ(ListView_SubItemHitTest(l, &ht), 7);
  EXPECT_EQ(ht.iSubItem, 1);
}

TEST_F(ListView, PassesClicksKeysAndHeaderChangesToTheParent) {
  HWND l = list(0);
  add(l, "one", 1);
  add(l, "two", 2);
  HWND header = ListView_GetHeader(l);
  char cls[32] = {};
  GetClassNameA(GetWindow(l, GW_CHILD), cls, sizeof cls);
  EXPECT_STREQ(cls, WC_HEADERA) << "the header is the list's first child";
  EXPECT_EQ(Header_GetItemCount(header), 2);

  // The header's second item covers 50 to 120, so x = 75 hits it.
  ASSERT_TRUE(automation::Window(header).click_at(POINT{75, 5}));
  auto clicks = with_code(LVN_COLUMNCLICK);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0]->list.iSubItem, 1);
  EXPECT_EQ(with_code(HDN_ITEMCLICKA).size(), 1u) << "the header's own notification comes on too";
  SetWindowLongA(header, GWL_STYLE, GetWindowLongA(header, GWL_STYLE) & ~HDS_BUTTONS);
  notices_.clear();
  ASSERT_TRUE(automation::Window(header).click_at(POINT{75, 5}));
  EXPECT_TRUE(with_code(LVN_COLUMNCLICK).empty()) << "a header without buttons is not clicked";

  HDITEMA wide{};
  wide.mask = HDI_WIDTH;
  wide.cxy = 90;
  // The change goes to the header directly, past the list, which still has to report the new width
  // as its own and pass the notification on.
  Header_SetItem(header, 0, &wide);
  EXPECT_EQ(ListView_GetColumnWidth(l, 0), 90);
  EXPECT_EQ(with_code(HDN_ITEMCHANGEDA).size(), 1u);
  HDITEMA drawn{};
  drawn.mask = HDI_FORMAT;
  drawn.fmt = HDF_OWNERDRAW;
  Header_SetItem(header, 1, &drawn);
  notices_.clear();
  InvalidateRect(header, nullptr, TRUE);
  UpdateWindow(header);
  // Column 0 is not owner-drawn, so one request is expected and its itemID must be 1.
  ASSERT_EQ(codes(WM_DRAWITEM).size(), 1u) << "owner-drawn header items reach the list's parent";
  EXPECT_EQ(notices_[0].draw.CtlType, static_cast<UINT>(ODT_HEADER));
  EXPECT_EQ(notices_[0].draw.itemID, 1u);

  RECT r{};
  ListView_GetItemRect(l, 1, &r, LVIR_LABEL);
  notices_.clear();
  ASSERT_TRUE(automation::Window(l).click_at(POINT{r.left + 5, (r.top + r.bottom) / 2}));
  EXPECT_EQ(ListView_GetNextItem(l, -1, LVNI_SELECTED), 1);
  auto activate = with_code(NM_CLICK);
  ASSERT_EQ(activate.size(), 1u);
  EXPECT_EQ(activate[0]->list.iItem, 1);
  // This compares pointers to recorded notices, so the smaller one is the notice that arrived
  // earlier.
  EXPECT_LT(with_code(LVN_ITEMCHANGED)[0], activate[0]) << "selected before NM_CLICK";

  notices_.clear();
  automation::Window(l).press(VK_DELETE);
  ASSERT_EQ(with_code(LVN_KEYDOWN).size(), 1u);
  // The click above left row 1 selected, so one step up selects row 0.
  automation::Window(l).press(VK_UP);
  EXPECT_EQ(ListView_GetNextItem(l, -1, LVNI_SELECTED), 0);

  notices_.clear();
  ASSERT_TRUE(automation::Window(l).right_click());
  EXPECT_EQ(with_code(NM_RCLICK).size(), 1u);
  EXPECT_EQ(codes(WM_CONTEXTMENU).size(), 1u);
}

TEST_F(ListView, DeletingItemsTellsTheParentOfEach) {
  HWND l = list(0);
  for (LPARAM i = 1; i <= 3; ++i) add(l, "x", i * 10);
  notices_.clear();
  ASSERT_TRUE(ListView_DeleteItem(l, 1));
  ASSERT_EQ(with_code(LVN_DELETEITEM).size(), 1u);
  // The row at index 1 carried 2 * 10, so the notification names the deleted row's data and not
  // that of the row that moved up.
  EXPECT_EQ(with_code(LVN_DELETEITEM)[0]->list.lParam, 20);
  notices_.clear();
  ASSERT_TRUE(ListView_DeleteAllItems(l));
  EXPECT_EQ(with_code(LVN_DELETEALLITEMS).size(), 1u);
  // Two rows were left after the single delete, and each is told of in addition to the one notice
  // for the whole.
  EXPECT_EQ(with_code(LVN_DELETEITEM).size(), 2u);
  EXPECT_EQ(ListView_GetItemCount(l), 0);

  for (LPARAM i = 1; i <= 3; ++i) add(l, "x", i);
  answer = [](UINT msg, WPARAM, LPARAM lp) -> LRESULT {
    // A nonzero answer to LVN_DELETEALLITEMS tells the list to skip the notification for each
    // item.
    return msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == LVN_DELETEALLITEMS;
  };
  notices_.clear();
  // Destroying the window clears its rows too, so the parent is asked here without an explicit
  // delete.
  DestroyWindow(l);
  EXPECT_EQ(with_code(LVN_DELETEALLITEMS).size(), 1u);
  EXPECT_TRUE(with_code(LVN_DELETEITEM).empty()) << "the parent asked for no single notifications";
}

TEST_F(ListView, DestroysItsImageListsUnlessShared) {
  for (DWORD share : {0u, static_cast<DWORD>(LVS_SHAREIMAGELISTS)}) {
    HWND l = list(share);
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
    // The result is the list set before, and there was none.
    EXPECT_EQ(ListView_SetImageList(l, images, LVSIL_SMALL), nullptr);
    EXPECT_EQ(ListView_GetImageList(l, LVSIL_SMALL), images);
    DestroyWindow(l);
    // The destroy call doubles as the test of ownership. TRUE means the images outlived the window
    // and are freed here; FALSE means the list view had already destroyed them.
    EXPECT_EQ(ImageList_Destroy(images), share ? TRUE : FALSE) << "shared: the caller's to destroy";
  }
}

}  // namespace
}  // namespace qv::user::test
