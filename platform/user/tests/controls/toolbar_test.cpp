// The toolbar (fixed geometry, bitmaps, states, clicks, tool tips through TTN_NEEDTEXT), the
// tooltip control on its own, and the progress bar.
#include <cairo.h>
#include <gmock/gmock.h>

#include "bmp_bytes.h"
#include "control_parent.h"
#include "kernel/modules.h"
#include "resources/module_builder.h"
#include "user/automation.h"
#include "user/layer.h"

using ::testing::ElementsAre;

namespace qv::user::test {
namespace {

// Tests a toolbar, its tooltip window and a progress bar by sending them messages and reading back
// rectangles, states, pixels and notifications. button() and separator() build the records from
// which the Toolbar fixture makes its row of twelve items. Tests address those items in two ways:
// by index, counting separators, for geometry and clicks, and by command for states. The recorded
// notices show what reached the parent, and answer supplies tip texts. The progress bar test
// stands apart with a window of its own.
TBBUTTON button(int image, int command, BYTE style = TBSTYLE_BUTTON) {
  TBBUTTON b{};
  b.iBitmap = image;
  b.idCommand = command;
  b.fsState = TBSTATE_ENABLED;
  b.fsStyle = style;
  return b;
}
// For a separator the image field carries the width instead of an image index. A width of 0 asks
// for the default, which the layout test shows to be 8 pixels.
TBBUTTON separator(int width = 0) { return button(width, 0, TBSTYLE_SEP); }

class Toolbar : public ControlTest {
 protected:
  Toolbar() {
    bar_ = make(TOOLBARCLASSNAMEA, TBSTYLE_TOOLTIPS | CCS_TOP, 0, 0, 0, 0, 599);
    // The toolbar has to know the size of the caller's button record before any buttons are added.
    SendMessageA(bar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // The phone list's row of buttons.
    const TBBUTTON buttons[] = {separator(), separator(), button(1, 40010), button(2, 40013), separator(),
                                separator(), button(3, 40014), separator(), button(4, 40012), separator(),
                                button(5, 40008), button(6, 40009)};
    EXPECT_TRUE(SendMessageA(bar_, TB_ADDBUTTONS, 12, reinterpret_cast<LPARAM>(buttons)));
  }
  // This expects the rectangle to exist, so it must not be used for a hidden button; the layout
  // test sends the message itself for that case.
  RECT item(int index) {
    RECT r{};
    EXPECT_TRUE(SendMessageA(bar_, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r))) << index;
    return r;
  }
  POINT centre(int index) {
    const RECT r = item(index);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  HWND bar_;
};

TEST_F(Toolbar, LaysOutButtonsAndSeparatorsWithFixedGeometry) {
  RECT wr, pr;
  GetWindowRect(bar_, &wr);
  GetClientRect(parent_, &pr);
  EXPECT_EQ(wr.right - wr.left, pr.right) << "spans the parent";
  EXPECT_EQ(wr.bottom - wr.top, 22 + 6);
  // Separators take 8 pixels and buttons 24. Two separators put the first button at 16, the next
  // one follows at 40, and the separator after it starts at 64.
  const int lefts[] = {0, 8, 16, 40, 64, 72, 80, 104, 112, 136, 144, 168};
  for (int i = 0; i < 12; ++i) {
    const RECT r = item(i);
    EXPECT_EQ(r.left, lefts[i]) << i;
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.bottom, 24);
  }
  EXPECT_EQ(SendMessageA(bar_, TB_COMMANDTOINDEX, 40014, 0), 6);
  EXPECT_EQ(SendMessageA(bar_, TB_COMMANDTOINDEX, 1, 0), -1);

  const TBBUTTON wide = separator(30);
  // The new separator goes in before index 6, so it takes over position 80 and pushes button 40014
  // to index 7.
  ASSERT_TRUE(SendMessageA(bar_, TB_INSERTBUTTON, 6, reinterpret_cast<LPARAM>(&wide)));
  EXPECT_EQ(item(6).right - item(6).left, 30);
  EXPECT_EQ(item(6).left, 80);
  EXPECT_EQ(item(7).left, 80 + 30) << "what follows moves on";
  SendMessageA(bar_, TB_HIDEBUTTON, 40010, TRUE);
  RECT hidden{};
  EXPECT_FALSE(SendMessageA(bar_, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&hidden)));
  // Button 40013 moves from 40 to 16, the place where the hidden one began.
  EXPECT_EQ(item(3).left, 16) << "a hidden button takes no room";
  ASSERT_TRUE(SendMessageA(bar_, TB_SETBUTTONSIZE, 0, MAKELPARAM(23, 22)));
  EXPECT_EQ(item(3).right - item(3).left, 23);
  TBBUTTON got{};
  ASSERT_TRUE(SendMessageA(bar_, TB_GETBUTTON, 7, reinterpret_cast<LPARAM>(&got)));
  // The hidden button still counts in the numbering: 40014 stays at index 7.
  EXPECT_EQ(got.idCommand, 40014);
}

TEST_F(Toolbar, AddsBitmapsFromResourcesAndHandles) {
  qv::resources::ModuleBuilder builder;
  // One strip holds seven images side by side, each 16 wide and 15 high.
  builder.add_bitmap(11111, bmp_file(7 * 16, 15, [](int x, int) { return RGB(x, 0, 0); }));
  HMODULE module = builder.load("toolbar-images");
  TBADDBITMAP from_module{module, 11111};
  // The result is the index of the first image added, or -1 on failure. The missing bitmap must
  // add nothing, which is why the standard set starts at 7 and the total is 7 + 15 = 22.
  EXPECT_EQ(SendMessageA(bar_, TB_ADDBITMAP, 7, reinterpret_cast<LPARAM>(&from_module)), 0);
  TBADDBITMAP missing{module, 4242};
  EXPECT_EQ(SendMessageA(bar_, TB_ADDBITMAP, 7, reinterpret_cast<LPARAM>(&missing)), -1);
  TBADDBITMAP standard{HINST_COMMCTRL, IDB_STD_SMALL_COLOR};
  EXPECT_EQ(SendMessageA(bar_, TB_ADDBITMAP, 15, reinterpret_cast<LPARAM>(&standard)), 7);
  HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageA(bar_, TB_GETIMAGELIST, 0, 0));
  EXPECT_EQ(ImageList_GetImageCount(images), 22);
  FreeLibrary(module);
}

// A disabled button is drawn greyed, as the common controls draw it: its image's shape in the
// shadow and highlight colours, none of the image's own colours; a checked one stays checked.
TEST_F(Toolbar, DrawsDisabledButtonsGreyed) {
  qv::resources::ModuleBuilder builder;
  // Seven images of a red square on the face colour.
  builder.add_bitmap(11111, bmp_file(7 * 16, 15, [](int x, int y) {
    // Within each 16-pixel cell, columns 4 to 11 and rows 4 to 10 are red: 8 by 7, or 56 pixels.
    // The thresholds of 40 below are measured against that.
    return (x % 16 >= 4 && x % 16 < 12 && y >= 4 && y < 11) ? RGB(255, 0, 0) : RGB(192, 192, 192);
  }));
  HMODULE module = builder.load("toolbar-grey");
  TBADDBITMAP images{module, 11111};
  ASSERT_EQ(SendMessageA(bar_, TB_ADDBITMAP, 7, reinterpret_cast<LPARAM>(&images)), 0);
  SendMessageA(bar_, TB_ENABLEBUTTON, 40013, FALSE);
  // Checked before it is disabled, so the test also shows that disabling leaves the check mark
  // alone.
  SendMessageA(bar_, TB_CHECKBUTTON, 40014, TRUE);
  SendMessageA(bar_, TB_ENABLEBUTTON, 40014, FALSE);
  InvalidateRect(bar_, nullptr, TRUE);
  // Paints at once, so that the surface read below already holds the new states.
  UpdateWindow(bar_);
  cairo_surface_t* s = window_surface(bar_);
  ASSERT_TRUE(s);
  // Cairo requires a flush before the pixels are read directly, so that pending drawing reaches
  // memory.
  cairo_surface_flush(s);
  // Counts the pixels of one colour in a button, leaving out its outermost ring so that the border
  // doesn't count. The stride is in bytes, so the row address is worked out before the cast to
  // 32-bit pixels, and the mask drops the top byte, which isn't part of the colour.
  auto count = [&](int index, std::uint32_t colour) {
    const RECT r = item(index);
    int n = 0;
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
      for (int x = r.left + 1; x < r.right - 1; ++x) {
        const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
        n += (reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF) == colour;
      }
    return n;
  };
  // These are cairo pixel values with red in the high byte, whereas RGB() puts red in the low
  // byte, so the two forms can't be swapped.
  constexpr std::uint32_t kRed = 0xFF0000, kShadow = 0x808080, kHighlight = 0xFFFFFF;
  // Index 2 (40010) enabled, 3 (40013) disabled, 6 (40014) checked and disabled.
  EXPECT_GT(count(2, kRed), 40);
  for (int index : {3, 6}) {
    EXPECT_EQ(count(index, kRed), 0) << index;
    EXPECT_GT(count(index, kShadow), 40) << index;
    EXPECT_GT(count(index, kHighlight), 10) << index;
  }
  EXPECT_TRUE(SendMessageA(bar_, TB_ISBUTTONCHECKED, 40014, 0));
  FreeLibrary(module);
}

TEST_F(Toolbar, ClicksEnabledButtonsAndKeepsCheckGroups) {
  ASSERT_TRUE(automation::Window(bar_).click_at(centre(3)));
  EXPECT_EQ(codes(WM_COMMAND), std::vector<UINT>{BN_CLICKED});
  // The notification carries the button's command as its id, not its index 3.
  EXPECT_EQ(notices_[0].id, 40013u);
  EXPECT_EQ(notices_[0].from, bar_);
  SendMessageA(bar_, TB_ENABLEBUTTON, 40013, FALSE);
  EXPECT_FALSE(SendMessageA(bar_, TB_ISBUTTONENABLED, 40013, 0));
  notices_.clear();
  automation::Window(bar_).click_at(centre(3));
  EXPECT_TRUE(notices_.empty()) << "a disabled button";

  const TBBUTTON group[] = {button(0, 1, TBSTYLE_CHECKGROUP), button(0, 2, TBSTYLE_CHECKGROUP),
                            button(0, 3, TBSTYLE_CHECK)};
  SendMessageA(bar_, TB_ADDBUTTONS, 3, reinterpret_cast<LPARAM>(group));
  // The fixture's items take indexes 0 to 11, so the added buttons are 12, 13 and 14. Clicking 13
  // must release 12, since neighbouring check group buttons allow one checked at a time.
  automation::Window(bar_).click_at(centre(12));
  automation::Window(bar_).click_at(centre(13));
  EXPECT_FALSE(SendMessageA(bar_, TB_ISBUTTONCHECKED, 1, 0));
  EXPECT_TRUE(SendMessageA(bar_, TB_ISBUTTONCHECKED, 2, 0));
  automation::Window(bar_).click_at(centre(14));
  automation::Window(bar_).click_at(centre(14));
  EXPECT_FALSE(SendMessageA(bar_, TB_ISBUTTONCHECKED, 3, 0)) << "a check button toggles";
  EXPECT_EQ(SendMessageA(bar_, TB_GETSTATE, 2, 0), TBSTATE_ENABLED | TBSTATE_CHECKED);
  // An unknown command gives -1, which can't be confused with a button that has no state bits set.
  EXPECT_EQ(SendMessageA(bar_, TB_GETSTATE, 99, 0), -1);
}

TEST_F(Toolbar, AsksItsParentForTheTipOfTheButtonUnderTheMouse) {
  HWND tips = reinterpret_cast<HWND>(SendMessageA(bar_, TB_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tips, nullptr);
  answer = [](UINT msg, WPARAM, LPARAM lp) -> LRESULT {
    auto* hdr = reinterpret_cast<NMHDR*>(lp);
    if (msg != WM_NOTIFY || hdr->code != TTN_NEEDTEXTA) return 0;
    auto* di = reinterpret_cast<NMTTDISPINFOA*>(lp);
    // The control reads the text through the pointer after this function has returned, so the
    // string must outlive the call.
    static std::string text;
    text = "tip " + std::to_string(hdr->idFrom);
    di->lpszText = text.data();
    return 0;
  };
  const POINT over = centre(3);
  SendMessageA(bar_, WM_MOUSEMOVE, 0, MAKELPARAM(over.x, over.y));
  auto asked = with_code(TTN_NEEDTEXTA);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]->id, 40013u) << "the button's command";
  EXPECT_TRUE(IsWindowVisible(tips));
  EXPECT_EQ(automation::Window(tips).text(), "tip 40013");
  // One pixel further is still inside the same button, so the parent must not be asked again.
  SendMessageA(bar_, WM_MOUSEMOVE, 0, MAKELPARAM(over.x + 1, over.y));
  EXPECT_EQ(with_code(TTN_NEEDTEXTA).size(), 1u) << "the same tool shows on";
  // The last button ends at 168 + 24 = 192, so 500 lies over no tool and the tip must go.
  SendMessageA(bar_, WM_MOUSEMOVE, 0, MAKELPARAM(500, 5));
  EXPECT_FALSE(IsWindowVisible(tips));

  // Once deactivated, the tooltip must neither show nor ask the parent, even over a button that
  // has a tip.
  SendMessageA(tips, TTM_ACTIVATE, FALSE, 0);
  notices_.clear();
  SendMessageA(bar_, WM_MOUSEMOVE, 0, MAKELPARAM(over.x, over.y));
  EXPECT_TRUE(notices_.empty()) << "inactive";
}

TEST_F(Toolbar, ToolTipsShowResourceTextsOfWholeWindows) {
  qv::resources::ModuleBuilder builder;
  builder.add_string(40016, u"View filter");
  HMODULE module = builder.load("tips");
  HWND tips = reinterpret_cast<HWND>(SendMessageA(bar_, TB_GETTOOLTIPS, 0, 0));
  HWND box = CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 200, 2, 90, 100, bar_,
                             reinterpret_cast<HMENU>(40016), nullptr, nullptr);
  TTTOOLINFOA ti{};
  // This shorter size ends the record after lpszText. It must be accepted just as the full size
  // is.
  ti.cbSize = TTTOOLINFOA_V1_SIZE;
  // TTF_IDISHWND makes uId a window handle, so the tool is the whole combo box and needs no
  // rectangle.
  ti.uFlags = TTF_IDISHWND | TTF_CENTERTIP;
  ti.hwnd = bar_;
  ti.uId = reinterpret_cast<UINT_PTR>(box);
  ti.hinst = module;
  // The text is a string resource id, to be looked up in the module given in hinst. That module
  // therefore has to stay loaded while the tool is in use.
  ti.lpszText = MAKEINTRESOURCEA(40016);
  // Tools may be registered already, so the later counts are compared with this one and not with
  // fixed numbers.
  const LRESULT before = SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0);
  ASSERT_TRUE(SendMessageA(tips, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
  EXPECT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), before + 1);
  // The message names the combo box as its window, which is how the tooltip finds the tool.
  MSG relayed{box, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 0, {}};
  SendMessageA(tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
  EXPECT_EQ(automation::Window(tips).text(), "View filter");
  TTTOOLINFOA current{};
  current.cbSize = sizeof current;
  ASSERT_TRUE(SendMessageA(tips, TTM_GETCURRENTTOOL, 0, reinterpret_cast<LPARAM>(&current)));
  EXPECT_EQ(current.uId, reinterpret_cast<UINT_PTR>(box));
  relayed.message = WM_LBUTTONDOWN;
  SendMessageA(tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
  EXPECT_FALSE(IsWindowVisible(tips)) << "a click hides the tip";

  ti.cbSize = 8;
  EXPECT_FALSE(SendMessageA(tips, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti))) << "a record too small";
  ti.cbSize = sizeof ti;
  // The tool is identified by its hwnd and uId, so it is found although the size now differs from
  // the one it was added with.
  SendMessageA(tips, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), before);
  notices_.clear();
  SendMessageA(box, WM_COMMAND, 0, 0);
  // Built as a combo box would send it to its parent: id in the low word, code in the high word,
  // the sender's handle in lParam. The toolbar must pass it on to its own parent.
  SendMessageA(bar_, WM_COMMAND, MAKEWPARAM(40016, CBN_CLOSEUP), reinterpret_cast<LPARAM>(box));
  EXPECT_EQ(with_code(CBN_CLOSEUP).size(), 1u) << "children's notifications go on to the parent";
  DestroyWindow(box);
  FreeLibrary(module);
}

class ProgressBar : public UserTest {};

TEST_F(ProgressBar, KeepsThePositionInsideItsRangeAndStepsRound) {
  HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_POPUP, 0, 0, 100, 10, nullptr, nullptr, nullptr, nullptr);
  struct Step {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    LRESULT result;
    int pos_after;
  };
  // The rows form a sequence, each starting from the position the last one left, and result is the
  // previous value. Setting 80 in a range up to 50 stops at 50. Stepping by 25 goes from 20 to 45,
  // and the next step would reach 70, so it wraps round to 70 - 50 = 20. Narrowing the range to 10
  // to 30 keeps 20, and setting 5 stops at 10.
  const Step steps[] = {
      {PBM_SETRANGE, 0, MAKELPARAM(0, 50), MAKELRESULT(0, 100), 0},
      {PBM_SETPOS, 20, 0, 0, 20},
      {PBM_SETPOS, 80, 0, 20, 50},
      {PBM_DELTAPOS, static_cast<WPARAM>(-30), 0, 50, 20},
      {PBM_SETSTEP, 25, 0, 10, 20},
      {PBM_STEPIT, 0, 0, 20, 45},
      {PBM_STEPIT, 0, 0, 45, 20},
      {PBM_SETRANGE32, 10, 30, MAKELRESULT(0, 50), 20},
      {PBM_SETPOS, 5, 0, 20, 10},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(SendMessageA(bar, s.msg, s.wp, s.lp), s.result) << s.msg;
    // Read after every message, since the result alone shows just the old value.
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), s.pos_after) << s.msg;
  }
  PBRANGE range{};
  // TRUE asks for the low limit as the result; the record receives both limits.
  EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), 10);
  EXPECT_EQ(range.iHigh, 30);
  DestroyWindow(bar);
}

}  // namespace
}  // namespace qv::user::test
