// Message maps and command routing: window messages, commands and their update-UI, control
// notifications and their reflection, registered messages, the module state handlers run in,
// and what a handler's exception turns into.
#include <string>
#include <vector>

#include "user/automation.h"
#include "user/commctrl.h"
#include "win_fixture.h"

namespace qv::mfc::test {
namespace {

// Both ends of the range belong to it: 0x8110 to 0x8112 are handled, and kRangeLast + 1, which is
// 0x8113, is not.
constexpr UINT kSave = 0x8101, kVirtual = 0x8102, kRangeFirst = 0x8110, kRangeLast = 0x8112;
constexpr int kButtonId = 10, kChildId = 11;
constexpr UINT kPing = WM_APP + 1, kThrowUser = WM_APP + 2, kThrowOther = WM_APP + 3;

// The map entry is matched against the value this variable has at dispatch, not the value it had
// when the map was built, so assigning it switches the entry on or off for existing windows.
UINT g_registered = 0;  // the registered message of the map below; 0 until it is registered

// Its handlers write to log in the order they run, so a test checks routing by comparing the whole
// vector or its last entry.
class CLogWnd : public CWnd {
 public:
  std::vector<std::string> log;
  BOOL save_enabled = TRUE;
  // Set by OnPing alone; it stays null until a kPing has been handled.
  AFX_MODULE_STATE* state_in_handler = nullptr;

  virtual void OnVirtual() { log.push_back("base virtual"); }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs) {
    log.push_back("create");
    // The base result goes back to window creation, where -1 would stop the window from being
    // made.
    return CWnd::OnCreate(cs);
  }
  afx_msg void OnSize(UINT, int cx, int cy) { log.push_back("size " + std::to_string(cx) + "x" + std::to_string(cy)); }
  // Mixes both arguments into the answer, so a lost or swapped-out one shows: 2 and 40 give 42.
  afx_msg LRESULT OnPing(WPARAM w, LPARAM l) {
    state_in_handler = AfxGetModuleState();
    return static_cast<LRESULT>(w) + l;
  }
  afx_msg LRESULT OnRegistered(WPARAM, LPARAM) {
    log.push_back("registered");
    return 7;
  }
  // The throw helpers do not return, which is why these two handlers have no return value.
  afx_msg LRESULT OnThrowUser(WPARAM, LPARAM) { AfxThrowUserException(); }
  afx_msg LRESULT OnThrowOther(WPARAM, LPARAM) { AfxThrowNotSupportedException(); }
  afx_msg void OnSave() { log.push_back("save"); }
  // Also consulted when the command itself arrives: with save_enabled FALSE a kSave command is
  // dropped before OnSave runs.
  afx_msg void OnUpdateSave(CCmdUI* ui) { ui->Enable(save_enabled); }
  // Logs the offset into the range, so kRangeFirst + 1 gives "range 1".
  afx_msg void OnRange(UINT id) { log.push_back("range " + std::to_string(id - kRangeFirst)); }
  afx_msg void OnButton() { log.push_back("button"); }
  // What is stored in result becomes the return value of the WM_NOTIFY that was sent; 5 tells this
  // handler apart from the 9 of CSelfButton.
  afx_msg void OnChildClick(NMHDR*, LRESULT* result) {
    log.push_back("child click");
    *result = 5;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLogWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_MESSAGE(kPing, OnPing)
  ON_MESSAGE(kThrowUser, OnThrowUser)
  ON_MESSAGE(kThrowOther, OnThrowOther)
  ON_REGISTERED_MESSAGE(g_registered, OnRegistered)
  ON_COMMAND(kSave, OnSave)
  ON_UPDATE_COMMAND_UI(kSave, OnUpdateSave)
  ON_COMMAND_RANGE(kRangeFirst, kRangeLast, OnRange)
  ON_COMMAND(kVirtual, OnVirtual)
  ON_BN_CLICKED(kButtonId, OnButton)
  ON_NOTIFY(NM_CLICK, kChildId, OnChildClick)
END_MESSAGE_MAP()

class CDerivedWnd : public CLogWnd {
 public:
  // Has no map entry in this class. The base map's entry for kVirtual names OnVirtual, and the
  // call through it is virtual, so it lands here.
  void OnVirtual() override { log.push_back("derived virtual"); }

 protected:
  afx_msg void OnSaveHere() { log.push_back("derived save"); }
  DECLARE_MESSAGE_MAP()
};

// Searched before the map of CLogWnd. Only kSave is taken here; other ids go on to the base map.
BEGIN_MESSAGE_MAP(CDerivedWnd, CLogWnd)
  ON_COMMAND(kSave, OnSaveHere)
END_MESSAGE_MAP()

// A child that answers its own notifications: NM_CLICK always, BN_CLICKED only partly.
class CSelfButton : public CButton {
 public:
  std::vector<std::string> log;
  BOOL pass_on = FALSE;

 protected:
  afx_msg void OnOwnClick(NMHDR*, LRESULT* result) {
    log.push_back("own click");
    *result = 9;
  }
  // TRUE means the notification is dealt with and stops here; FALSE passes it on to the parent's
  // map. Hence the negation of pass_on.
  afx_msg BOOL OnOwnCommand() {
    log.push_back("own command");
    return !pass_on;
  }
  afx_msg int OnCreate(LPCREATESTRUCT cs) {
    log.push_back("create");
    return CButton::OnCreate(cs);
  }
  afx_msg BOOL OnNcCreate(LPCREATESTRUCT cs) {
    log.push_back("nccreate");
    return CButton::OnNcCreate(cs);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSelfButton, CButton)
  ON_WM_NCCREATE()
  ON_WM_CREATE()
  ON_NOTIFY_REFLECT(NM_CLICK, OnOwnClick)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, OnOwnCommand)
END_MESSAGE_MAP()

class MessageMap : public WinTest {
 protected:
  template <class W>
  void Make(W& wnd) {
    // A failing ASSERT_TRUE leaves only this helper, not the test that called it, so the test
    // would carry on with an object that has no window.
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "log", WS_POPUP, 10, 10, 200, 100, nullptr, nullptr));
  }
  static LRESULT Notify(CWnd& parent, HWND from, UINT code) {
    // The header lives on the stack and the message carries its address, so it has to be sent and
    // never posted. The result is whatever the handler stored.
    NMHDR hdr{from, static_cast<UINT_PTR>(::GetDlgCtrlID(from)), code};
    return parent.SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
  }
};

TEST_F(MessageMap, WindowMessagesReachTheirHandlersWithTheirArguments) {
  CLogWnd wnd;
  Make(wnd);
  // A WS_POPUP window without border or caption has a client area as large as the window, so the
  // 200 by 100 passed to CreateEx comes back unchanged in WM_SIZE.
  EXPECT_EQ(wnd.log, (std::vector<std::string>{"create", "size 200x100"}));
  EXPECT_EQ(wnd.SendMessage(kPing, 2, 40), 42);
  wnd.SetWindowText("kept");  // no entry: the default procedure keeps the text
  CString text;
  wnd.GetWindowText(text);
  EXPECT_STREQ(text, "kept");
}

TEST_F(MessageMap, RegisteredMessageEntryAnswersOnceItsNumberIsKnown) {
  CLogWnd wnd;
  Make(wnd);
  const UINT message = ::RegisterWindowMessageA("qvMfcTestRegistered");
  g_registered = 0;
  // While the variable is 0 the entry matches nothing, so the default procedure answers 0.
  EXPECT_EQ(wnd.SendMessage(message), 0);
  g_registered = ::RegisterWindowMessageA("QVMFCTESTREGISTERED");  // the same name, another case
  EXPECT_EQ(g_registered, message);
  EXPECT_EQ(wnd.SendMessage(message), 7);
  EXPECT_EQ(wnd.log.back(), "registered");
  // The variable is shared by every CLogWnd in the program, so it is put back for the tests that
  // run after this one.
  g_registered = 0;
}

TEST_F(MessageMap, CommandsRouteByIdRangeAndUpdateState) {
  struct Case {
    const char* name;
    UINT id;
    BOOL save_enabled;
    bool derived;
    std::vector<std::string> want;
  } cases[] = {
      {"menu command", kSave, TRUE, false, {"save"}},
      {"disabled by its update handler", kSave, FALSE, false, {}},
      {"inside the range", kRangeFirst + 1, TRUE, false, {"range 1"}},
      {"past the range", kRangeLast + 1, TRUE, false, {}},
      {"virtual handler through the base map", kVirtual, TRUE, true, {"derived virtual"}},
      {"the derived map's entry first", kSave, TRUE, true, {"derived save"}},
  };
  for (const Case& c : cases) {
    // Both objects are built each time, but only the chosen one gets a window. The reference has
    // the base type, so the derived cases also show that the map is found through the object and
    // not through the static type.
    CDerivedWnd derived;
    CLogWnd plain;
    CLogWnd& wnd = c.derived ? derived : plain;
    Make(wnd);
    // Drops the "create" and "size" entries that making the window logged.
    wnd.log.clear();
    wnd.save_enabled = c.save_enabled;
    // A zero high word and a zero lParam mark this as a menu command rather than a control's
    // notification.
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(c.id, 0), 0);
    EXPECT_EQ(wnd.log, c.want) << c.name;
    // Takes the window down while the whole object still exists, instead of leaving it to the base
    // destructor.
    wnd.DestroyWindow();
  }
}

TEST_F(MessageMap, ControlNotificationsGoToTheParentUnlessTheControlTakesThem) {
  CLogWnd parent;
  Make(parent);
  CButton plain;
  ASSERT_TRUE(plain.Create("plain", BS_PUSHBUTTON, CRect(0, 0, 50, 20), &parent, kButtonId));
  // CButton has no entry for its own click here, so the WM_COMMAND that the button sends ends in
  // the parent's ON_BN_CLICKED.
  plain.SendMessage(BM_CLICK);
  EXPECT_EQ(parent.log.back(), "button");

  CSelfButton self;
  ASSERT_TRUE(self.Create("self", BS_PUSHBUTTON, CRect(0, 30, 50, 50), &parent, kChildId));
  EXPECT_EQ(Notify(parent, self.m_hWnd, NM_CLICK), 9);  // reflected: the parent never sees it
  EXPECT_EQ(self.log.back(), "own click");
  EXPECT_NE(parent.log.back(), "child click");

  // ON_CONTROL_REFLECT_EX: a FALSE answer lets the parent's map see the command too.
  parent.log.clear();
  self.pass_on = TRUE;
  // The two halves of the message name different controls on purpose. Reflection goes by the
  // handle in lParam and reaches self, while the parent's map goes by the id in wParam. The real
  // id of self is kChildId, for which the parent has no BN_CLICKED entry, so kButtonId is needed
  // to see whether the command was passed on.
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(kButtonId, BN_CLICKED), reinterpret_cast<LPARAM>(self.m_hWnd));
  EXPECT_EQ(self.log.back(), "own command");
  EXPECT_EQ(parent.log, std::vector<std::string>{"button"});
  self.pass_on = FALSE;
  parent.log.clear();
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(kButtonId, BN_CLICKED), reinterpret_cast<LPARAM>(self.m_hWnd));
  EXPECT_TRUE(parent.log.empty());

  // A notification from a control without an object reaches the parent's ON_NOTIFY.
  HWND bare = ::CreateWindowExA(0, "BUTTON", "bare", WS_CHILD, 0, 60, 40, 20, parent.m_hWnd,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kChildId)), nullptr, nullptr);
  // self and bare share kChildId; with self gone, bare is the only child with that id.
  self.DestroyWindow();
  EXPECT_EQ(Notify(parent, bare, NM_CLICK), 5);
  EXPECT_EQ(parent.log.back(), "child click");
}

TEST_F(MessageMap, ObjectOfAForeignClassSeesItsCreationMessagesAndKeepsTheClass) {
  CLogWnd parent;
  Make(parent);
  CSelfButton check;
  ASSERT_TRUE(check.Create("check", BS_AUTOCHECKBOX, CRect(0, 0, 80, 20), &parent, kChildId));
  // WM_NCCREATE and WM_CREATE are sent while the window is still being created, so the object has
  // to be bound to the handle before creation returns; binding afterwards would leave this log
  // empty.
  EXPECT_EQ(check.log, (std::vector<std::string>{"nccreate", "create"}));
  char name[32];
  ::GetClassNameA(check.m_hWnd, name, sizeof name);
  EXPECT_STRCASEEQ(name, "BUTTON");
  check.SendMessage(BM_CLICK);  // the button's own procedure still does the work
  EXPECT_EQ(check.GetCheck(), BST_CHECKED);
}

TEST_F(MessageMap, HandlersRunInTheModuleStateTheObjectWasMadeIn) {
  // Stands for a second module with its own state, next to the application's.
  AFX_MODULE_STATE library(TRUE, "message map test library");
  CLogWnd wnd;
  {
    // Makes library the current state until the block ends; made_there gets its window under it.
    // The locals go in reverse order, so back_outside puts library back before made_there is
    // destroyed.
    AFX_MANAGE_STATE(&library);
    CLogWnd made_there;
    Make(made_there);
    AFX_MODULE_STATE* outside = AfxGetAppModuleState();
    // Switches to the application's state before sending, so that library can reach the handler
    // only through the object and not through the caller.
    AFX_MAINTAIN_STATE back_outside(outside);
    made_there.SendMessage(kPing);
    EXPECT_EQ(made_there.state_in_handler, &library);
    // Dispatch restores the caller's state when the handler is done.
    EXPECT_EQ(AfxGetModuleState(), outside);
  }
  // Made after the block, under the application's state, as the counterpart to made_there.
  Make(wnd);
  wnd.SendMessage(kPing);
  EXPECT_EQ(wnd.state_in_handler, AfxGetAppModuleState());
}

TEST_F(MessageMap, HandlerExceptionsAreReportedOnceAndUserExceptionsSilently) {
  // Has to exist before the first throw, since its count of message boxes is what tells a reported
  // exception from a silent one.
  qv::user::automation::Script script;
  CLogWnd wnd;
  Make(wnd);
  EXPECT_EQ(wnd.SendMessage(kThrowUser), 0);
  EXPECT_EQ(script.count(qv::user::automation::Kind::Message), 0u);
  EXPECT_EQ(wnd.SendMessage(kThrowOther), 0);
  // Exactly one: the other exception is reported once, and the user exception before it added
  // nothing. Both sends still return 0 to the caller.
  EXPECT_EQ(script.count(qv::user::automation::Kind::Message), 1u);
}

}  // namespace
}  // namespace qv::mfc::test
