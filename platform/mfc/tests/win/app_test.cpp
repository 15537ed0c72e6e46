// The application's side of the window half: the message pump with its PreTranslateMessage
// chain, idle work and thread messages; the class library's window classes; the wait cursor;
// message boxes of AfxMessageBox through the user area.
#include <string>
#include <vector>

#include "kernel/threads.h"
#include "resources/dialog_template.h"
#include "user/automation.h"
#include "user/testing.h"
#include "win_fixture.h"

namespace qv::mfc::test {
namespace {

constexpr UINT kThreadPing = WM_APP + 10;
// Both the filter windows and the application write to this one log, so a comparison checks the
// order of events across them, not just what each of them saw.
std::vector<std::string> g_log;

// A window that logs the keys offered to it and takes those it is told to.
class CFilterWnd : public CWnd {
 public:
  CFilterWnd(std::string name, UINT takes) : name_(std::move(name)), takes_(takes) {}
  BOOL PreTranslateMessage(MSG* pMsg) override {
    if (pMsg->message != WM_KEYDOWN) return FALSE;
    g_log.push_back(name_ + " " + std::to_string(pMsg->wParam));
    // TRUE stops the walk, so a key taken here is not offered to the parent. The key is logged
    // before this decision, so the log holds the offers and not just the keys taken.
    return pMsg->wParam == takes_;
  }

 private:
  std::string name_;
  UINT takes_;
};

class CPumpApp : public CWinApp {
 public:
  CPumpApp() : CWinApp("pump test") {}
  // Run returns this value. It differs from the 0 given to PostQuitMessage, so a result of 3 shows
  // that ExitInstance had the last word.
  int ExitInstance() override { return 3; }
  BOOL OnIdle(LONG lCount) override {
    g_log.push_back("idle " + std::to_string(lCount));
    BOOL more = CWinApp::OnIdle(lCount);
    // The quit is posted once the base class has no more idle work. In the run test the base asks
    // for more at count 0 and is done at count 1, so the log ends with "idle 0", "idle 1".
    if (!more) ::PostQuitMessage(0);
    return more;
  }

 protected:
  afx_msg void OnThreadPing(WPARAM w, LPARAM) { g_log.push_back("thread " + std::to_string(w)); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPumpApp, CWinApp)
  ON_THREAD_MESSAGE(kThreadPing, OnThreadPing)
END_MESSAGE_MAP()

class AppTest : public WinTest {
 protected:
  // The log is a namespace variable and outlives a test, so it is emptied before the next one
  // starts.
  AppTest() { g_log.clear(); }
};

TEST_F(AppTest, RunOffersMessagesUpTheWindowChainThenIdlesUntilQuit) {
  CPumpApp app;
  CFilterWnd main("main", 'M'), child("child", 'C');
  ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  ASSERT_TRUE(child.Create(AfxRegisterWndClass(0), "child", WS_CHILD, CRect(0, 0, 10, 10), &main, 1));
  // The pump offers a message to its target window and then to the parents, as far as the main
  // window. Here that gives child first, then main.
  app.m_pMainWnd = &main;
  // 'C' is 67 and stops at the child. 'M' is 77, passes the child and is taken by main. 'X' is 88,
  // is offered to both and taken by neither.
  for (WPARAM key : {'C', 'M', 'X'}) ::PostMessageA(child.m_hWnd, WM_KEYDOWN, key, 0);
  ::PostThreadMessageA(::GetCurrentThreadId(), kThreadPing, 4, 0);
  EXPECT_EQ(app.Run(), 3);
  EXPECT_EQ(g_log, (std::vector<std::string>{"child 67", "child 77", "main 77", "child 88", "main 88", "thread 4",
                                             "idle 0", "idle 1"}));
  // The windows are declared after the application and so are destroyed before it. Clearing the
  // pointer keeps the application from holding a dead main window.
  app.m_pMainWnd = nullptr;
}

TEST_F(AppTest, TheClassLibrarysFrameOrViewClassMakesAHiddenCommandWindow) {
  CWnd command;
  // The class comes from the library and is not registered here. Without WS_VISIBLE the popup
  // stays hidden, yet FindWindow can still reach it by class and title.
  ASSERT_TRUE(command.CreateEx(0, AFX_WNDFRAMEORVIEW_CLASS, "AddrCmdTarget", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  EXPECT_EQ(::FindWindowA(AFX_WNDFRAMEORVIEW_CLASS, "AddrCmdTarget"), command.m_hWnd);
  EXPECT_FALSE(command.IsWindowVisible());
  char name[32];
  ::GetClassNameA(command.m_hWnd, name, sizeof name);
  EXPECT_STREQ(name, "AfxFrameOrView");
  // The same style, cursor and background give the same registered class.
  EXPECT_STREQ(AfxRegisterWndClass(CS_DBLCLKS), AfxRegisterWndClass(CS_DBLCLKS));
  // The style is part of what tells two registered classes apart, so a different style must give a
  // different name.
  EXPECT_STRNE(AfxRegisterWndClass(CS_DBLCLKS), AfxRegisterWndClass(0));
}

TEST_F(AppTest, WaitCursorShowsWhileItLivesAndNests) {
  HCURSOR arrow = ::LoadCursorA(nullptr, IDC_ARROW);
  HCURSOR wait = ::LoadCursorA(nullptr, IDC_WAIT);
  ::SetCursor(arrow);
  {
    CWaitCursor outer;
    EXPECT_EQ(::GetCursor(), wait);
    {
      CWaitCursor inner;
      ::SetCursor(arrow);
      // The wait cursor is set when the object is made, and it doesn't defend itself against a
      // later SetCursor. Restore puts it back.
      inner.Restore();
      EXPECT_EQ(::GetCursor(), wait);
    }
    // The end of the inner object must not end the wait, because the outer one is still alive.
    EXPECT_EQ(::GetCursor(), wait);
  }
  // The last object to go gives back the cursor that was showing before the first one was made,
  // here the arrow.
  EXPECT_EQ(::GetCursor(), arrow);
}

TEST_F(AppTest, AfxMessageBoxIsAnsweredThroughTheUserArea) {
  CPumpApp app;
  qv::user::automation::Script script;
  // The rule matches on part of the text: "Really" answers "Really delete?".
  script.on_message_box("Really", IDYES);
  EXPECT_EQ(AfxMessageBox("Really delete?", MB_YESNO), IDYES);
  // No rule fits this text, so the box is cancelled. It is still recorded, which makes two events
  // below.
  EXPECT_EQ(AfxMessageBox("Unanswered", MB_YESNOCANCEL), IDCANCEL);
  ASSERT_EQ(script.events().size(), 2u);
  EXPECT_EQ(script.events()[0].title, "pump test");  // the application's name is the caption
}

}  // namespace
}  // namespace qv::mfc::test

namespace qv::mfc::test {
namespace {

class CHelpApp : public CWinApp {
 public:
  CHelpApp() : CWinApp("help test") {}
  DECLARE_MESSAGE_MAP()
};

// The help command reaches the base class's OnHelp through this entry in the application's own
// map.
BEGIN_MESSAGE_MAP(CHelpApp, CWinApp)
  ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

TEST_F(AppTest, HelpCommandOpensTheHelpIndexAndDialogsTakeTheAppsColours) {
  CHelpApp app;
  app.m_pszHelpFilePath = strdup("C:\\QV\\ADDRESS.HLP");
  EXPECT_TRUE(app.OnCmdMsg(ID_HELP, CN_COMMAND, nullptr, nullptr));
  auto requests = qv::user::testing::help_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].file, "C:\\QV\\ADDRESS.HLP");
  EXPECT_EQ(requests[0].command, 0x0003u);  // HELP_INDEX

  // The dialog manager asks the dialog for its background brush when it erases it.
  std::vector<std::uint8_t> bytes = res::write_dialog_template(res::DialogTemplate{});
  CDialog plain;
  ASSERT_TRUE(plain.CreateIndirect(reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), nullptr));
  // Sends the erase message directly with its own DC, then reads a pixel just inside the client
  // area. No paint cycle or visible window is needed.
  auto background = [](HWND dlg) {
    HDC dc = ::GetDC(dlg);
    ::SendMessageA(dlg, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    COLORREF pixel = ::GetPixel(dc, 2, 2);
    ::ReleaseDC(dlg, dc);
    return pixel;
  };
  // Measured before any colour is set, as the baseline for the last comparison.
  const COLORREF standard = background(plain.m_hWnd);
  app.SetDialogBkColor(RGB(192, 192, 192), RGB(0, 0, 0));
  CDialog grey;
  ASSERT_TRUE(grey.CreateIndirect(reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), nullptr));
  EXPECT_EQ(background(grey.m_hWnd), RGB(192, 192, 192));
  // The dialog already exists when the colour changes. Its next erase must show the new colour, so
  // the brush is asked for at that moment and not kept from creation.
  app.SetDialogBkColor(RGB(0, 128, 0));
  EXPECT_EQ(background(grey.m_hWnd), RGB(0, 128, 0));
  EXPECT_NE(standard, RGB(0, 128, 0));
  // The switch lives in the module state and not in the application object, so it is turned off
  // here for the dialogs of later tests.
  AfxGetModuleState()->m_bDialogColors = FALSE;
}

}  // namespace
}  // namespace qv::mfc::test
