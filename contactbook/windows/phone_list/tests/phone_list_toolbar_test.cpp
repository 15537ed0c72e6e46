// The phone list's toolbar: the font its boxes are measured in by Windows version, the boxes
// placed over separators of the button row, the view filter box hidden by interface bit 1, and
// the tool tip texts of boxes and buttons.
#include "phone_list_toolbar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>

#include "contactbook/address_book.h"
#include "kernel/testing.h"
#include "phone_list_fixture.h"

namespace contactbook::test {
namespace {

// Builds a phone list toolbar in a popup window and checks the placement, font and texts of its
// two boxes. Make creates parent and bar, adds twelve items and then calls PlaceCombos. The tests
// compare the boxes with the items in the bar's client coordinates and take expected character
// sizes from StockFontSize. The Windows version and the interface bits are process-wide settings,
// so a test sets them before the bar is built and TearDown puts them back.
SIZE StockFontSize(int object) {
  HDC screen = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(screen, ::GetStockObject(object));
  TEXTMETRICA tm{};
  ::GetTextMetricsA(screen, &tm);
  ::SelectObject(screen, old);
  ::ReleaseDC(nullptr, screen);
  return SIZE{tm.tmAveCharWidth, tm.tmHeight};
}

class ToolBar : public PhoneListTest {
 protected:
  // The bar's window goes before its object and before the parent, so the object never outlives a
  // window destroyed from outside. The base class tears down last because GetDatabaseApp is still
  // used here.
  void TearDown() override {
    qv::kernel::testing::set_windows_version(0);
    if (bar_ && bar_->m_hWnd) bar_->DestroyWindow();
    bar_.reset();
    if (parent_) DestroyWindow(parent_);
    GetDatabaseApp()->m_dwInterface = 0;
    PhoneListTest::TearDown();
  }
  // The bar with the phone list's buttons: separators at 0, 1, 4, 5, 7 and 9.
  void Make() {
    parent_ = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 600, 300, nullptr, nullptr, nullptr, nullptr);
    bar_ = std::make_unique<CPhoneListToolBar>();
    const RECT none{0, 0, 0, 0};
    ASSERT_TRUE(bar_->Create(WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | CCS_TOP, none, CWnd::FromHandle(parent_),
                             IDC_PHONE_LIST_TOOLBAR));
    ASSERT_NE(bar_->AddBitmap(7, 11111), -1);
    // A zero marks a separator. Only buttons advance the image counter, so 40010 gets image 1,
    // 40013 image 2 and 40009 image 6, the last of the seven images added above.
    const int commands[] = {0, 0, 40010, 40013, 0, 0, 40014, 0, 40012, 0, 40008, 40009};
    TBBUTTON buttons[12];
    std::memset(buttons, 0, sizeof buttons);
    int image = 1;
    for (int i = 0; i < 12; ++i) {
      buttons[i].idCommand = commands[i];
      buttons[i].iBitmap = commands[i] ? image++ : 0;
      buttons[i].fsState = TBSTATE_ENABLED;
      buttons[i].fsStyle = commands[i] ? TBSTYLE_BUTTON : TBSTYLE_SEP;
    }
    ASSERT_TRUE(bar_->AddButtons(12, buttons));
    // The buttons must be in the bar already, since the boxes are placed relative to these two
    // commands.
    bar_->PlaceCombos(40010, 40014);
  }
  RECT ItemRect(int index) {
    RECT r{};
    bar_->GetItemRect(index, &r);
    return r;
  }
  // GetWindowRect answers in screen coordinates; converting them to the bar's client area makes
  // the result comparable with ItemRect.
  RECT BoxRect(CWnd& box) {
    RECT r{};
    box.GetWindowRect(&r);
    bar_->ScreenToClient(&r);
    return r;
  }

  HWND parent_ = nullptr;
  std::unique_ptr<CPhoneListToolBar> bar_;
};

TEST_F(ToolBar, BoxesAreMeasuredInTheFontOfTheWindowsVersion) {
  struct Case {
    BYTE major;
    int font;
    BOOL newShell;
  } cases[] = {{3, ANSI_VAR_FONT, FALSE}, {4, DEFAULT_GUI_FONT, TRUE}, {5, DEFAULT_GUI_FONT, TRUE}};
  for (const Case& c : cases) {
    // The version is set before the constructor runs because the font is read from the bar right
    // after construction, without a window.
    qv::kernel::testing::set_windows_version(c.major, 10, 1000);
    CPhoneListToolBar bar;
    EXPECT_EQ(bar.m_nFontObject, c.font);
    EXPECT_EQ(bar.m_bNewShell, c.newShell);
    const SIZE size = StockFontSize(c.font);
    EXPECT_EQ(bar.m_sizeChar.cx, size.cx);
    EXPECT_EQ(bar.m_sizeChar.cy, size.cy);
  }
  qv::kernel::testing::set_windows_version(3, 51, 1057);
  Make();
  const SIZE size = StockFontSize(ANSI_VAR_FONT);
  // Widths are counted in average characters: with an average width of 5 the view box would be 75
  // pixels wide and the sort box 90.
  EXPECT_EQ(BoxRect(bar_->m_cbView).right - BoxRect(bar_->m_cbView).left, 15 * size.cx);
  EXPECT_EQ(BoxRect(bar_->m_cbSort).right - BoxRect(bar_->m_cbSort).left, 18 * size.cx);
  // A stock object has one handle, so comparing handles is enough to show which font the box uses.
  EXPECT_EQ(reinterpret_cast<HGDIOBJ>(bar_->m_cbSort.SendMessage(WM_GETFONT)), ::GetStockObject(ANSI_VAR_FONT));
}

TEST_F(ToolBar, BoxesStandOverTheSeparatorsBeforeTheirButtonsWithRoomAfterThem) {
  Make();
  // The second separator before the button: item 1, and the second item after the print button.
  const int viewAt = 1, sortAt = static_cast<int>(bar_->CommandToIndex(40013)) + 2;
  // The sort position is looked up rather than fixed, because separators inserted after the view
  // box move the later items. The view box stands before them and stays at item 1.
  for (auto [box, command, at] : {std::tuple{&bar_->m_cbView, 40010, viewAt}, std::tuple{&bar_->m_cbSort, 40014, sortAt}}) {
    const int index = static_cast<int>(bar_->CommandToIndex(command));
    const RECT placed = BoxRect(*box);
    // The button stays clear of the box by at least half a separator.
    EXPECT_EQ(placed.left, ItemRect(at).left) << command;
    // Item 0 is a separator without a box over it, so its width serves as the unit for the gap.
    const int separator = ItemRect(0).right - ItemRect(0).left;
    EXPECT_GE(ItemRect(index).left - placed.right, separator / 2) << command;
    TBBUTTON under{};
    bar_->GetButton(at, &under);
    EXPECT_EQ(under.fsStyle & TBSTYLE_SEP, TBSTYLE_SEP);
    RECT client{};
    bar_->GetClientRect(&client);
    // The division drops the remainder: a box 21 high in a client area 28 high has its top at 3.
    EXPECT_EQ(placed.top, (client.bottom - (placed.bottom - placed.top)) / 2);
  }
  // Separators were added after each box: more items than the twelve the bar was given.
  EXPECT_GT(bar_->GetButtonCount(), 12);
  EXPECT_TRUE(bar_->m_cbView.GetStyle() & WS_VISIBLE);
}

TEST_F(ToolBar, InterfaceBitOneHidesAndDisablesTheViewFilterBoxInItsPlace) {
  // The value 2 is bit 1. It is set before Make so that the bar is built with it.
  GetDatabaseApp()->m_dwInterface = 2;
  Make();
  EXPECT_FALSE(bar_->m_cbView.GetStyle() & WS_VISIBLE);
  EXPECT_FALSE(bar_->m_cbView.IsWindowEnabled());
  EXPECT_EQ(BoxRect(bar_->m_cbView).left, ItemRect(1).left);
}

TEST_F(ToolBar, ToolTipsNameTheBoxesAndTheButtonsByTheirIds) {
  Make();
  CToolTipCtrl* tips = bar_->GetToolTips();
  ASSERT_NE(tips, nullptr);
  for (auto [box, text] : {std::pair{&bar_->m_cbView, "Show"}, std::pair{&bar_->m_cbSort, "Sort by"}}) {
    char buffer[80] = {};
    TOOLINFOA info{};
    info.cbSize = sizeof info;
    info.hwnd = bar_->m_hWnd;
    // The tool is looked up by the box's window handle, not by a command number as the buttons
    // below are.
    info.uId = reinterpret_cast<UINT_PTR>(box->m_hWnd);
    info.lpszText = buffer;
    tips->SendMessage(TTM_GETTEXTA, sizeof buffer, reinterpret_cast<LPARAM>(&info));
    EXPECT_STREQ(buffer, text);
  }
  for (auto [command, text] : {std::pair{40014, "Dial"}, std::pair{40010, "New person"}, std::pair{40009, "Export"}}) {
    // The request is sent straight to the bar, so no mouse has to hover. The text pointer starts
    // null, which lets the assertion below show that the bar answered.
    NMTTDISPINFOA request{};
    request.hdr.hwndFrom = tips->m_hWnd;
    request.hdr.idFrom = static_cast<UINT_PTR>(command);
    request.hdr.code = TTN_NEEDTEXTA;
    bar_->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&request));
    ASSERT_NE(request.lpszText, nullptr);
    EXPECT_STREQ(request.lpszText, text);
  }
}

}  // namespace
}  // namespace contactbook::test
