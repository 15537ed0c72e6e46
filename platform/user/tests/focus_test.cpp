// Focus, activation, help and context menus.
#include <gmock/gmock.h>

#include "user/automation.h"
#include "user/testing.h"
#include "user_fixture.h"

using ::testing::ElementsAre;

namespace qv::user::test {
namespace {

// Records the focus, activation, help and context-menu messages that windows receive and checks
// who got them and in what order. The fixture builds one visible popup with two child windows of
// the logging class, which write to one shared log, so order across windows can be compared. Most
// tests clear the log after their setup, act through the API or an automation window, then filter
// the log down to the messages in question.
class Focus : public UserTest {
 protected:
  Focus() {
    register_logging_class();
    top_ = CreateWindowExA(0, "QvLog", "Top", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    a_ = child(1, 10, 10);
    b_ = child(2, 100, 10);
  }
  // top_ must exist before this is called. For a child window the menu argument carries the
  // control id.
  HWND child(int id, int x, int y) {
    return CreateWindowExA(0, "QvLog", "", WS_CHILD | WS_VISIBLE, x, y, 50, 20, top_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
  // The focus messages of the log as (window, message, other window).
  std::vector<std::tuple<HWND, std::string, HWND>> focus_messages() {
    std::vector<std::tuple<HWND, std::string, HWND>> out;
    for (const auto& m : message_log())
      if (m.msg == WM_SETFOCUS || m.msg == WM_KILLFOCUS)
        out.emplace_back(m.hwnd, message_name(m.msg), reinterpret_cast<HWND>(m.wparam));
    return out;
  }

  HWND top_, a_, b_;
};

TEST_F(Focus, SetFocusKillsTheOldWindowsFocusFirst) {
  SetFocus(a_);
  message_log().clear();
  EXPECT_EQ(SetFocus(b_), a_);
  EXPECT_EQ(GetFocus(), b_);
  using T = std::tuple<HWND, std::string, HWND>;
  EXPECT_THAT(focus_messages(), ElementsAre(T{a_, "WM_KILLFOCUS", b_}, T{b_, "WM_SETFOCUS", a_}));
  message_log().clear();
  SetFocus(nullptr);
  EXPECT_THAT(focus_messages(), ElementsAre(T{b_, "WM_KILLFOCUS", nullptr}));
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(Focus, FocusActivatesTheTopLevelWindowFirst) {
  HWND other = CreateWindowExA(0, "QvLog", "Other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(GetActiveWindow(), other);
  message_log().clear();
  // a_ sits in the inactive top_, so both activation messages come before the focus moves. The
  // focus then goes straight to a_, with no WM_SETFOCUS for top_ in between.
  SetFocus(a_);
  EXPECT_EQ(GetActiveWindow(), top_);
  std::vector<std::string> names;
  for (const auto& m : message_log())
    if (m.msg == WM_ACTIVATE || m.msg == WM_SETFOCUS || m.msg == WM_KILLFOCUS)
      names.push_back(message_name(m.msg) + (m.hwnd == other ? "(other)" : m.hwnd == top_ ? "(top)" : "(a)"));
  EXPECT_THAT(names, ElementsAre("WM_ACTIVATE(other)", "WM_ACTIVATE(top)", "WM_KILLFOCUS(other)", "WM_SETFOCUS(a)"));
}

TEST_F(Focus, DestroyingOrDisablingTheFocusedWindowTakesTheFocusAway) {
  SetFocus(a_);
  DestroyWindow(a_);
  // The focus ends up nowhere; it does not fall back to the sibling or the parent.
  EXPECT_EQ(GetFocus(), nullptr);
  SetFocus(b_);
  EnableWindow(b_, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(Focus, ActivationGoesToTheOwnerWhenAPopupCloses) {
  HWND popup = CreateWindowExA(0, "QvLog", "Popup", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, top_, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetActiveWindow(), popup);
  EXPECT_EQ(GetLastActivePopup(top_), popup);
  DestroyWindow(popup);
  EXPECT_EQ(GetActiveWindow(), top_);
  // With no owned popup left, the window itself is returned.
  EXPECT_EQ(GetLastActivePopup(top_), top_);
}

TEST_F(Focus, F1SendsHelpForTheFocusedControlAndDefWindowProcPassesItUp) {
  SetFocus(b_);
  message_log().clear();
  automation::Window(b_).press(VK_F1);
  std::vector<std::pair<HWND, int>> help;
  for (const auto& m : message_log())
    if (m.msg == WM_HELP) help.emplace_back(m.hwnd, m.help.iCtrlId);
  // DefWindowProcA hands WM_HELP to the parent, and the control id stays that of b_, 2.
  EXPECT_THAT(help, ElementsAre(std::pair{b_, 2}, std::pair{top_, 2}));
}

TEST_F(Focus, RightClickSendsContextMenuToTheControlAndItsParent) {
  message_log().clear();
  ASSERT_TRUE(automation::Window(a_).right_click());
  std::vector<std::pair<HWND, HWND>> menus;
  for (const auto& m : message_log())
    if (m.msg == WM_CONTEXTMENU) menus.emplace_back(m.hwnd, reinterpret_cast<HWND>(m.wparam));
  // The parent gets the message from the child's default handling, with WPARAM still naming a_.
  EXPECT_THAT(menus, ElementsAre(std::pair{a_, a_}, std::pair{top_, a_}));
  POINT p;
  GetCursorPos(&p);
  RECT r;
  GetWindowRect(a_, &r);
  EXPECT_TRUE(PtInRect(&r, p));
}

TEST_F(Focus, ContextHelpModeTurnsTheNextClickIntoHelp) {
  message_log().clear();
  ASSERT_TRUE(automation::Window(a_).context_help());
  int help_for_a = 0, clicks = 0;
  for (const auto& m : message_log()) {
    // Counting just a_ leaves out the copy that default handling passes to the parent.
    if (m.msg == WM_HELP && m.hwnd == a_) {
      EXPECT_EQ(m.help.hItemHandle, a_);
      ++help_for_a;
    }
    if (m.msg == WM_LBUTTONDOWN) ++clicks;
  }
  EXPECT_EQ(help_for_a, 1);
  EXPECT_EQ(clicks, 0);
  // The mode ends with that click.
  message_log().clear();
  automation::Window(a_).click();
  EXPECT_THAT(logged_names(a_), ::testing::Contains("WM_LBUTTONDOWN"));
}

TEST_F(Focus, ClickingAnInactiveWindowAsksMouseActivateThenActivates) {
  // Placed at 500, 500, clear of the 300 by 200 top_, so it does not cover a_.
  HWND other = CreateWindowExA(0, "QvLog", "Other", WS_POPUP | WS_VISIBLE, 500, 500, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(GetActiveWindow(), other);
  message_log().clear();
  automation::Window(a_).click();
  EXPECT_EQ(GetActiveWindow(), top_);
  std::vector<std::string> seq;
  for (const auto& n : logged_names(a_))
    if (n == "WM_MOUSEACTIVATE" || n == "WM_LBUTTONDOWN" || n == "WM_LBUTTONUP") seq.push_back(n);
  EXPECT_THAT(seq, ElementsAre("WM_MOUSEACTIVATE", "WM_LBUTTONDOWN", "WM_LBUTTONUP"));
  // A disabled control takes no click.
  EnableWindow(a_, FALSE);
  EXPECT_FALSE(automation::Window(a_).click());
}

TEST_F(Focus, WinHelpIsRecorded) {
  WinHelpA(top_, "C:\\HELP\\BOOK.HLP", HELP_CONTEXT, 77);
  const auto r = qv::user::testing::help_requests();
  // The request lands in a list that the test can read, with file, command and data unchanged.
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].window, top_);
  EXPECT_EQ(r[0].file, "C:\\HELP\\BOOK.HLP");
  EXPECT_EQ(r[0].command, static_cast<UINT>(HELP_CONTEXT));
  EXPECT_EQ(r[0].data, 77u);
}

}  // namespace
}  // namespace qv::user::test
