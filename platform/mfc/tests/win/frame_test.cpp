// Frames: loading from resources, toolbars laid out at the top and updated at idle time, menu
// items enabled by their handlers and picked from popup menus, tool tips and fly-by text, the
// route of a command to the application.
#include <string>
#include <vector>

#include "bmp_bytes.h"
#include "user/automation.h"
#include "win_fixture.h"

namespace qv::mfc::test {
namespace {

using qv::user::automation::PopupMenu;
using qv::user::automation::Script;

// The menu is shared by kFrame and kFullFrame. Icon and accelerators are added for kFullFrame
// alone, and the title string for kFrame alone.
constexpr UINT kFrame = 300, kToolbarBitmap = 301, kFullFrame = 302;
// The four commands differ in who answers: the frame with an update handler, the frame without
// one, nobody, and the application.
constexpr UINT kEnabledByUpdate = 0x8201, kHandled = 0x8202, kUnhandled = 0x8203, kForTheApp = 0x8204;

std::vector<std::string> g_log;

class CTestFrame : public CFrameWnd {
 public:
  // The flag belongs to the test and must outlive the frame. It lets a test see that the frame
  // deleted itself, when the pointer to it can no longer be used.
  explicit CTestFrame(bool* deleted = nullptr) : deleted_(deleted) {}
  ~CTestFrame() override {
    if (deleted_) *deleted_ = true;
  }
  BOOL first_enabled = FALSE;
  CToolBar m_toolBar;

 protected:
  // The answer follows a member that the tests change, so a new state shows up at the next update.
  afx_msg void OnUpdateFirst(CCmdUI* ui) { ui->Enable(first_enabled); }
  afx_msg void OnFirst() { g_log.push_back("first"); }
  afx_msg void OnHandled() { g_log.push_back("handled"); }
  DECLARE_MESSAGE_MAP()

 private:
  bool* deleted_;
};

BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
  ON_UPDATE_COMMAND_UI(kEnabledByUpdate, OnUpdateFirst)
  ON_COMMAND(kEnabledByUpdate, OnFirst)
  ON_COMMAND(kHandled, OnHandled)
END_MESSAGE_MAP()

class CFrameApp : public CWinApp {
 public:
  CFrameApp() : CWinApp("frame test") {}

 protected:
  afx_msg void OnForTheApp() { g_log.push_back("application"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFrameApp, CWinApp)
  ON_COMMAND(kForTheApp, OnForTheApp)
END_MESSAGE_MAP()

// A .bmp file of 3 images of 16 x 15, 24 bits per pixel.
std::vector<std::uint8_t> toolbar_bmp() {
  // Each row is rounded up to a multiple of 4 bytes, as the format requires. Here 48 * 3 = 144 is
  // one already, so 15 rows take 2160 bytes and the file 2214.
  const int width = 48, height = 15, row = ((width * 3 + 3) / 4) * 4;
  const std::uint32_t size = 54 + static_cast<std::uint32_t>(row * height);
  std::vector<std::uint8_t> bmp(size, 0);
  // Writes numbers lowest byte first: the size 2214, or 0x08A6, becomes A6 08 00 00.
  auto put = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bmp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  bmp[0] = 'B', bmp[1] = 'M';
  put(2, size, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, width, 4);
  put(22, height, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  return bmp;
}

class Frame : public WinTest {
 protected:
  Frame() {
    g_log.clear();
    // The part before the line break becomes the frame's title.
    builder_.add_string(kFrame, u"Call list\nCalls");
    // For a command, the part before the line break is the message in the status bar and the part
    // after it is the tool tip.
    builder_.add_string(kHandled, u"Handle the thing\nHandle");
    res::MenuTemplate menu;
    menu.items.push_back(res::MenuItem::submenu(
        u"&File", {res::MenuItem::command(u"First", static_cast<WORD>(kEnabledByUpdate)),
                   res::MenuItem::command(u"Handled", static_cast<WORD>(kHandled)),
                   res::MenuItem::command(u"Unhandled", static_cast<WORD>(kUnhandled))}));
    builder_.add_menu(res::ResourceId(kFrame), menu);
    builder_.add_bitmap(res::ResourceId(kToolbarBitmap), toolbar_bmp());
    builder_.add_menu(res::ResourceId(kFullFrame), menu);
    builder_.add_icon(res::ResourceId(kFullFrame), qv::user::test::ico_file(16, 16, [](int, int) { return RGB(0, 0, 255); }));
    // FVIRTKEY makes the entry match a key code instead of a character, as F2 has no character.
    const std::vector<res::Accelerator> keys = {{FVIRTKEY, VK_F2, static_cast<WORD>(kHandled)}};
    builder_.add_accelerators(res::ResourceId(kFullFrame), keys);
    LoadResources();
  }

  // Frames are made with new because they delete themselves when their window is destroyed. After
  // a failed LoadFrame the object is already gone, so null is returned and nothing is deleted
  // here.
  CTestFrame* Open() {
    auto* frame = new CTestFrame;
    if (!frame->LoadFrame(kFrame, WS_OVERLAPPEDWINDOW)) return nullptr;
    return frame;
  }

  // Must exist while the frames do: it receives the commands they don't handle, and its OnIdle
  // updates the toolbars.
  CFrameApp app_;
};

TEST_F(Frame, LoadFrameTakesTitleAndMenuAndFailsWithoutTheMenu) {
  CTestFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  CString title;
  frame->GetWindowText(title);
  EXPECT_STREQ(title, "Call list");
  ASSERT_NE(frame->GetMenu(), nullptr);
  EXPECT_EQ(frame->GetMenu()->GetSubMenu(0)->GetMenuItemID(1), kHandled);

  bool deleted = false;
  auto* missing = new CTestFrame(&deleted);
  // No menu has the id 350, so loading must fail.
  EXPECT_FALSE(missing->LoadFrame(kFrame + 50));
  EXPECT_TRUE(deleted);  // a frame that could not be made deletes itself

  deleted = false;
  auto* closing = new CTestFrame(&deleted);
  ASSERT_TRUE(closing->LoadFrame(kFrame));
  // The message is sent and not posted, so the window and the frame object are gone when the call
  // returns. The frame must not be used after it.
  closing->SendMessage(WM_CLOSE);
  EXPECT_TRUE(deleted);
  frame->DestroyWindow();
}

TEST_F(Frame, LoadFrameTakesTheIconAndAcceleratorsTheResourcesHave) {
  auto* full = new CTestFrame;
  ASSERT_TRUE(full->LoadFrame(kFullFrame));
  const auto icon = reinterpret_cast<HICON>(full->SendMessage(WM_GETICON, ICON_BIG));
  EXPECT_NE(icon, nullptr);
  // There is one icon resource, and it serves both sizes.
  EXPECT_EQ(reinterpret_cast<HICON>(full->SendMessage(WM_GETICON, ICON_SMALL)), icon);
  // The message is built by hand and passed straight to the frame, so the accelerator is tested
  // without a message loop.
  MSG key{full->m_hWnd, WM_KEYDOWN, VK_F2, 0, 0, {}};
  EXPECT_TRUE(full->PreTranslateMessage(&key));
  // The command has been handled by the time PreTranslateMessage returns, so no queue has to be
  // emptied first.
  EXPECT_EQ(g_log, (std::vector<std::string>{"handled"}));
  MSG other{full->m_hWnd, WM_KEYDOWN, VK_F3, 0, 0, {}};
  EXPECT_FALSE(full->PreTranslateMessage(&other));

  CTestFrame* plain = Open();
  ASSERT_NE(plain, nullptr);
  // The resources of kFrame have no icon and no accelerators. The frame still loads and simply
  // goes without them.
  EXPECT_EQ(plain->SendMessage(WM_GETICON, ICON_BIG), 0);
  EXPECT_EQ(plain->m_hAccelTable, nullptr);
  plain->DestroyWindow();
  full->DestroyWindow();
}

TEST_F(Frame, ToolbarLiesAlongTheTopAndIdleTimeUpdatesItsButtons) {
  CTestFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  // The separator takes position 1 but no image, so the bitmap's three images go to the buttons at
  // positions 0, 2 and 3.
  const UINT buttons[] = {kEnabledByUpdate, ID_SEPARATOR, kHandled, kUnhandled};
  ASSERT_TRUE(frame->m_toolBar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY));
  ASSERT_TRUE(frame->m_toolBar.LoadBitmap(kToolbarBitmap));
  ASSERT_TRUE(frame->m_toolBar.SetButtons(buttons, 4));
  frame->m_toolBar.EnableDocking(CBRS_ALIGN_ANY);
  frame->EnableDocking(CBRS_ALIGN_ANY);
  frame->DockControlBar(&frame->m_toolBar);
  frame->ShowWindow(SW_SHOW);

  CRect client, bar;
  frame->GetClientRect(&client);
  frame->m_toolBar.GetWindowRect(&bar);
  // The bar's rectangle comes in screen coordinates and has to be converted before it can be
  // compared with the client area.
  frame->ScreenToClient(&bar);
  EXPECT_EQ(bar.left, 0);
  EXPECT_EQ(bar.top, 0);
  EXPECT_EQ(bar.Width(), client.Width());
  EXPECT_EQ(bar.Height(), frame->m_toolBar.m_sizeButton.cy + 6);

  struct Case {
    // The rows change the one flag that has an update handler. The other two buttons must stay as
    // they are: kHandled enabled because it has a command handler, kUnhandled disabled because it
    // has none.
    BOOL first_enabled;
    BOOL want_first, want_handled, want_unhandled;
  } cases[] = {{FALSE, FALSE, TRUE, FALSE}, {TRUE, TRUE, TRUE, FALSE}};
  CToolBarCtrl& ctrl = frame->m_toolBar.GetToolBarCtrl();
  for (const Case& c : cases) {
    frame->first_enabled = c.first_enabled;
    // The first idle step is where the update handlers are asked, so calling it directly replaces
    // a running message loop.
    app_.OnIdle(0);
    EXPECT_EQ(ctrl.IsButtonEnabled(kEnabledByUpdate), c.want_first);
    EXPECT_EQ(ctrl.IsButtonEnabled(kHandled), c.want_handled);
    EXPECT_EQ(ctrl.IsButtonEnabled(kUnhandled), c.want_unhandled);
  }
  // Positions count the separator too, so kHandled is found at 2 and kUnhandled at 3.
  EXPECT_EQ(frame->m_toolBar.GetItemID(2), kHandled);
  EXPECT_EQ(frame->m_toolBar.GetButtonStyle(3) & TBBS_DISABLED, static_cast<UINT>(TBBS_DISABLED));

  // The first separator widened to hold a control, as toolbars with a combo box do.
  frame->m_toolBar.SetButtonInfo(1, 999, TBBS_SEPARATOR, 120);
  CRect sep;
  frame->m_toolBar.GetItemRect(1, &sep);
  // For a separator the image number is taken as a width in pixels, hence the 120 passed above.
  EXPECT_EQ(sep.Width(), 120);
  frame->DestroyWindow();
}

TEST_F(Frame, PopupMenuItemsFollowTheirHandlersAndThePickArrivesAfterTheMenuClosed) {
  CTestFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  frame->first_enabled = FALSE;
  Script script;
  std::vector<UINT> states;
  script.on_popup_menu([&](PopupMenu& m) {
    // The mask keeps the two flags that make an item unavailable, so other state bits can't
    // disturb the comparison.
    for (const PopupMenu::Item& i : m.items()) states.push_back(i.state & (MF_GRAYED | MF_DISABLED));
    // A disabled item can't be picked and leaves the menu open, so the next pick still works.
    EXPECT_FALSE(m.pick(kEnabledByUpdate));
    EXPECT_TRUE(g_log.empty());
    EXPECT_TRUE(m.pick(kHandled));
    EXPECT_TRUE(g_log.empty());  // still open: the command is posted
  });
  CMenu* popup = frame->GetMenu()->GetSubMenu(0);
  // The frame is the menu's owner, so it updates the items as the menu opens and receives the
  // chosen command.
  ASSERT_TRUE(popup->TrackPopupMenu(TPM_RIGHTBUTTON, 10, 10, frame));
  // The at() call throws if the callback never ran and the vector is empty, where an index would
  // read past the end.
  EXPECT_NE(states.at(0), 0u);
  EXPECT_EQ(states.at(1), 0u);
  EXPECT_NE(states.at(2), 0u);  // no handler anywhere: grayed
  // The pick was posted as a command, so it reaches its handler when the queue is emptied here.
  qv::user::deliver_queued_messages();
  EXPECT_EQ(g_log, std::vector<std::string>{"handled"});
  frame->DestroyWindow();
}

TEST_F(Frame, ToolTipAndFlyByTextComeFromTheCommandsString) {
  CTestFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  CStatic status;
  // A static control with the status bar's id takes the bar's place: the frame looks for its
  // message window by that id.
  ASSERT_TRUE(status.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 20), frame, AFX_IDW_STATUS_BAR));
  CToolTipCtrl tips;
  ASSERT_TRUE(tips.Create(frame));
  // Filled in by hand as a tool tip control would do when it needs a text. The id in the header is
  // the command whose string is wanted.
  TOOLTIPTEXTA tip{};
  tip.hdr.hwndFrom = tips.m_hWnd;
  tip.hdr.idFrom = kHandled;
  tip.hdr.code = TTN_NEEDTEXTA;
  // Sent directly, so the frame's answer is in the structure when the call returns.
  frame->SendMessage(WM_NOTIFY, kHandled, reinterpret_cast<LPARAM>(&tip));
  EXPECT_STREQ(tip.lpszText, "Handle");
  frame->SetMessageText(kHandled);
  CString text;
  status.GetWindowText(text);
  EXPECT_STREQ(text, "Handle the thing");
  // Clears the text, or the fly-by check below would pass on what the line above had left there.
  frame->SetMessageText("");

  // Fly-by: the mouse over a toolbar button shows the button's message.
  const UINT buttons[] = {kHandled};
  // CBRS_FLYBY turns on the message for the button under the mouse. The first case set its text
  // directly and didn't need a toolbar.
  ASSERT_TRUE(frame->m_toolBar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_FLYBY));
  ASSERT_TRUE(frame->m_toolBar.SetButtons(buttons, 1));
  CRect button;
  frame->m_toolBar.GetItemRect(0, &button);
  // Mouse positions are relative to the toolbar's client area, as is the button's rectangle, so
  // its centre is used unconverted.
  frame->m_toolBar.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(button.CenterPoint().x, button.CenterPoint().y));
  status.GetWindowText(text);
  EXPECT_STREQ(text, "Handle the thing");
  frame->DestroyWindow();
}

TEST_F(Frame, CommandNobodyInTheFrameHandlesGoesToTheApplication) {
  CTestFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  frame->SendMessage(WM_COMMAND, kForTheApp);
  frame->SendMessage(WM_COMMAND, kHandled);
  // One entry for each command: the first passes the frame and ends at the application, the second
  // is handled in the frame.
  EXPECT_EQ(g_log, (std::vector<std::string>{"application", "handled"}));
  frame->DestroyWindow();
}

}  // namespace
}  // namespace qv::mfc::test
