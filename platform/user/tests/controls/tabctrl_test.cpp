// The tab control: its items, the selection a click or an arrow key moves (which the parent may
// refuse), the row above the display area, hit testing.
#include <gmock/gmock.h>

#include "control_parent.h"
#include "user/automation.h"

using ::testing::ElementsAre;

namespace qv::user::test {
namespace {

// Runs a tab control with three tabs through inserting, deleting, selecting and hit testing. The
// fixture's helpers wrap the tab messages, and ClickTab takes its target from the rectangle the
// control reports, so clicks follow the layout. Notifications reach the parent, where codes()
// lists them in order and answer lets a test reply to them.
class TabControl : public ControlTest {
 protected:
  TabControl() {
    tabs_ = make(WC_TABCONTROLA, WS_TABSTOP, 10, 10, 300, 200);
    for (const char* text : {"Call", "Comments", "Activities"}) Insert(text);
  }
  int Insert(const char* text, LPARAM param = 0) {
    TCITEMA item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<char*>(text);
    item.lParam = param;
    // The current item count serves as the index, so each new tab goes to the end.
    return static_cast<int>(SendMessageA(tabs_, TCM_INSERTITEMA, SendMessageA(tabs_, TCM_GETITEMCOUNT, 0, 0),
                                         reinterpret_cast<LPARAM>(&item)));
  }
  std::string Text(int index) {
    char text[64] = "";
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    // The message fails for an index without a tab, and "(none)" keeps that apart from a tab with
    // an empty text.
    return SendMessageA(tabs_, TCM_GETITEMA, index, reinterpret_cast<LPARAM>(&item)) ? text : "(none)";
  }
  RECT Rect(int index) {
    RECT r{};
    SendMessageA(tabs_, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  bool ClickTab(int index) {
    const RECT r = Rect(index);
    return automation::Window(tabs_).click_at(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  int Selected() { return static_cast<int>(SendMessageA(tabs_, TCM_GETCURSEL, 0, 0)); }

  HWND tabs_ = nullptr;
};

TEST_F(TabControl, ItemsKeepTheirTextsAndTheFirstIsSelected) {
  EXPECT_EQ(SendMessageA(tabs_, TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(Selected(), 0);
  EXPECT_EQ(Text(1), "Comments");
  EXPECT_EQ(Text(3), "(none)");
  // Tabs lie side by side, each as wide as its text needs.
  EXPECT_EQ(Rect(1).left, Rect(0).right);
  // "Activities" is longer than "Call", so its tab must be wider.
  EXPECT_GT(Rect(2).right - Rect(2).left, Rect(0).right - Rect(0).left);
  EXPECT_TRUE(SendMessageA(tabs_, TCM_DELETEITEM, 0, 0));
  EXPECT_EQ(Text(0), "Comments");
  // The selection doesn't pass to a neighbour; it becomes -1 until something is selected again.
  EXPECT_EQ(Selected(), -1);  // the selected tab went
  // The result is the previous selection, here none. In the next call -1 means failure instead:
  // index 5 doesn't exist among the two remaining tabs, and tab 1 stays selected.
  EXPECT_EQ(SendMessageA(tabs_, TCM_SETCURSEL, 1, 0), -1);
  EXPECT_EQ(SendMessageA(tabs_, TCM_SETCURSEL, 5, 0), -1);
  EXPECT_EQ(Selected(), 1);
  EXPECT_TRUE(codes(WM_NOTIFY).empty());  // TCM_SETCURSEL notifies nothing
}

TEST_F(TabControl, ClicksAndArrowsMoveTheSelectionUnlessTheParentRefuses) {
  ASSERT_TRUE(ClickTab(2));
  EXPECT_EQ(Selected(), 2);
  EXPECT_THAT(codes(WM_NOTIFY), ElementsAre(TCN_SELCHANGING, TCN_SELCHANGE, static_cast<UINT>(NM_CLICK)));
  notices_.clear();
  automation::Window(tabs_).press(VK_LEFT);
  EXPECT_EQ(Selected(), 1);
  EXPECT_THAT(codes(WM_NOTIFY), ElementsAre(TCN_KEYDOWN, TCN_SELCHANGING, TCN_SELCHANGE));

  answer = [](UINT msg, WPARAM, LPARAM lp) -> LRESULT {
    // A nonzero reply to TCN_SELCHANGING refuses the change; everything else gets 0.
    return msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == TCN_SELCHANGING;
  };
  notices_.clear();
  ASSERT_TRUE(ClickTab(0));
  EXPECT_EQ(Selected(), 1);
  // The refused click is still reported as NM_CLICK, but TCN_SELCHANGE is missing because the
  // selection never moved.
  EXPECT_THAT(codes(WM_NOTIFY), ElementsAre(TCN_SELCHANGING, static_cast<UINT>(NM_CLICK)));
}

TEST_F(TabControl, DisplayAreaLiesBelowTheRowAndHitTestingFindsTabs) {
  RECT area{0, 0, 300, 200};
  // FALSE turns the control's rectangle into its display area and TRUE goes the other way, so
  // applying both must give back 0, 0, 300, 200.
  SendMessageA(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  EXPECT_GE(area.top, Rect(0).bottom);
  EXPECT_GT(area.left, 0);
  RECT back = area;
  SendMessageA(tabs_, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&back));
  EXPECT_EQ(back.left, 0);
  EXPECT_EQ(back.top, 0);
  EXPECT_EQ(back.right, 300);
  EXPECT_EQ(back.bottom, 200);

  const RECT second = Rect(1);
  TCHITTESTINFO hit{{second.left + 2, second.top + 2}, 0};
  EXPECT_EQ(SendMessageA(tabs_, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
  EXPECT_EQ(hit.flags, static_cast<UINT>(TCHT_ONITEMLABEL));
  // Twenty pixels below the top of the display area is well clear of the tab row.
  TCHITTESTINFO below{{5, area.top + 20}, 0};
  EXPECT_EQ(SendMessageA(tabs_, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&below)), -1);
  EXPECT_EQ(below.flags, static_cast<UINT>(TCHT_NOWHERE));
}

}  // namespace
}  // namespace qv::user::test
