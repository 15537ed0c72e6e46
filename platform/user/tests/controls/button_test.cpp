// Buttons: check states by type, automatic radio groups, clicks by mouse, keyboard and BM_CLICK,
// dialog codes and the default push button — alone and inside a dialog from a template.
#include <gmock/gmock.h>

#include "control_parent.h"
#include "resources/dialog_template.h"
#include "user/automation.h"

using ::testing::ElementsAre;
namespace res = qv::resources;

namespace qv::user::test {
namespace {

// Creates real button controls under a parent that records their notifications, then drives them
// by messages, simulated input and the dialog manager. Most tests clear the recorded notices after
// setup so that later checks see only what the next action caused, and read state back through
// messages such as BM_GETCHECK. The last test builds a dialog template in memory, because default
// buttons, arrow keys and Enter depend on the dialog manager as well as on the controls.
class Button : public ControlTest {
 protected:
  HWND button(DWORD style, int id = 100, const char* text = "B") { return make("Button", style, 10, 10, 80, 20, id, text); }
  static UINT check(HWND b) { return static_cast<UINT>(SendMessageA(b, BM_GETCHECK, 0, 0)); }
};

TEST_F(Button, ClicksChangeTheCheckByType) {
  struct Case {
    const char* what;
    DWORD type;
    // One expected state for each click; its length also sets how many clicks are made and how
    // many BN_CLICKED notices must arrive.
    std::vector<UINT> after_each_click;
  };
  const Case cases[] = {
      {"automatic check box", BS_AUTOCHECKBOX, {1, 0, 1}},
      {"automatic 3-state", BS_AUTO3STATE, {1, 2, 0}},
      {"plain check box", BS_CHECKBOX, {0, 0}},
      {"automatic radio", BS_AUTORADIOBUTTON, {1, 1}},
      {"plain radio", BS_RADIOBUTTON, {0}},
      {"push button", BS_PUSHBUTTON, {0}},
  };
  for (const Case& c : cases) {
    HWND b = button(c.type);
    // Drops anything recorded while the button was created or the previous one destroyed, so the
    // count below covers only this button's clicks.
    notices_.clear();
    std::vector<UINT> seen;
    for (std::size_t i = 0; i < c.after_each_click.size(); ++i) {
      ASSERT_TRUE(automation::Window(b).click()) << c.what;
      seen.push_back(check(b));
    }
    EXPECT_EQ(seen, c.after_each_click) << c.what;
    // Plain types leave their check alone but still notify, since changing it is the parent's job.
    EXPECT_EQ(with_code(BN_CLICKED).size(), c.after_each_click.size()) << c.what;
    DestroyWindow(b);
  }
  // BM_SETCHECK is limited by the type: a two-state check box turns the indeterminate value into
  // checked, and a push button ignores the request.
  struct Set {
    DWORD type;
    WPARAM value;
    UINT result;
  };
  const Set sets[] = {{BS_3STATE, BST_INDETERMINATE, BST_INDETERMINATE}, {BS_CHECKBOX, BST_INDETERMINATE, BST_CHECKED},
                      {BS_PUSHBUTTON, BST_CHECKED, BST_UNCHECKED}, {BS_RADIOBUTTON, BST_CHECKED, BST_CHECKED}};
  for (const Set& s : sets) {
    HWND b = button(s.type);
    SendMessageA(b, BM_SETCHECK, s.value, 0);
    EXPECT_EQ(check(b), s.result) << s.type;
    DestroyWindow(b);
  }
}

// A group runs from one WS_GROUP control up to the next, so the first three buttons form one group
// and the fourth starts another.
TEST_F(Button, AutomaticRadioButtonsUncheckTheRestOfTheirGroup) {
  HWND r1 = button(BS_AUTORADIOBUTTON | WS_GROUP, 1);
  HWND r2 = button(BS_AUTORADIOBUTTON, 2);
  HWND r3 = button(BS_AUTORADIOBUTTON, 3);
  HWND other = button(BS_AUTORADIOBUTTON | WS_GROUP, 4);
  // Setting a check by message sends no BN_CLICKED, so the single notice expected below comes from
  // BM_CLICK alone.
  SendMessageA(r1, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageA(other, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageA(r3, BM_CLICK, 0, 0);
  EXPECT_EQ(check(r1), 0u);
  EXPECT_EQ(check(r2), 0u);
  EXPECT_EQ(check(r3), 1u);
  EXPECT_EQ(check(other), 1u) << "another group";
  ASSERT_EQ(with_code(BN_CLICKED).size(), 1u);
  EXPECT_EQ(with_code(BN_CLICKED)[0]->id, 3u);
}

TEST_F(Button, IsClickedByMouseSpaceAndBmClickButNotWhenDisabled) {
  // BS_NOTIFY is needed for the focus notice; without it only BN_CLICKED would be sent.
  HWND b = button(BS_PUSHBUTTON | BS_NOTIFY);
  SendMessageA(b, BM_CLICK, 0, 0);
  EXPECT_THAT(codes(WM_COMMAND), ElementsAre(BN_SETFOCUS, BN_CLICKED)) << "a click takes the focus";
  notices_.clear();
  // Space works in two halves: the key going down pushes the button in, and only its release
  // clicks it.
  SendMessageA(b, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0) & (BST_PUSHED | BST_FOCUS), BST_PUSHED | BST_FOCUS);
  SendMessageA(b, WM_KEYUP, VK_SPACE, 0);
  EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
  EXPECT_THAT(codes(WM_COMMAND), ElementsAre(BN_CLICKED));

  notices_.clear();
  const POINT inside{5, 5};
  SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inside.x, inside.y));
  // The button is 80 by 20, so (200, 200) lies outside it, and letting go there abandons the
  // press.
  SendMessageA(b, WM_LBUTTONUP, 0, MAKELPARAM(200, 200));
  EXPECT_TRUE(with_code(BN_CLICKED).empty()) << "released outside";

  EnableWindow(b, FALSE);
  // Cleared after disabling, because that step may itself send notices.
  notices_.clear();
  SendMessageA(b, BM_CLICK, 0, 0);
  EXPECT_TRUE(with_code(BN_CLICKED).empty());
}

TEST_F(Button, AnswersDialogCodesAndTakesTheDefaultStyle) {
  struct Case {
    DWORD type;
    LRESULT code;
  };
  // Dialog codes tell the dialog manager how to treat each control. An owner-drawn button reports
  // itself as an ordinary push button, and a group box as static.
  const Case cases[] = {
      {BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON}, {BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
      {BS_OWNERDRAW, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},  {BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
      {BS_CHECKBOX, DLGC_BUTTON},                           {BS_GROUPBOX, DLGC_STATIC},
  };
  for (const Case& c : cases) {
    HWND b = button(c.type);
    EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), c.code) << c.type;
    DestroyWindow(b);
  }
  HWND b = button(BS_PUSHBUTTON | WS_TABSTOP);
  // BM_SETSTYLE changes the button type and must leave the window styles alone, so the mask below
  // includes WS_TABSTOP to show that it survives.
  SendMessageA(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(GetWindowLongA(b, GWL_STYLE) & (BS_TYPEMASK | WS_TABSTOP), BS_DEFPUSHBUTTON | WS_TABSTOP);
  EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);

  HWND drawn = button(BS_OWNERDRAW, 7);
  // Pushes the button in before painting, so the draw request must carry ODS_SELECTED.
  SendMessageA(drawn, BM_SETSTATE, TRUE, 0);
  notices_.clear();
  // Paints at once instead of waiting for the message loop, so the draw request is recorded before
  // the next line.
  UpdateWindow(drawn);
  ASSERT_EQ(codes(WM_DRAWITEM).size(), 1u);
  EXPECT_EQ(notices_[0].draw.CtlType, static_cast<UINT>(ODT_BUTTON));
  EXPECT_EQ(notices_[0].draw.CtlID, 7u);
  EXPECT_EQ(notices_[0].draw.itemState & ODS_SELECTED, static_cast<UINT>(ODS_SELECTED));
}

// The dialog manager with the real controls: default button, Enter, radio arrows, check helpers.
std::vector<int> g_commands;
// Records the control id from the low word of each command. Only WM_INITDIALOG returns TRUE, so
// the dialog manager sets the first focus.
INT_PTR CALLBACK command_proc(HWND, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_COMMAND) g_commands.push_back(LOWORD(wp));
  return msg == WM_INITDIALOG;
}

// Spreads the controls vertically by id: id 20 gives 4 + 14 * (20 % 16) = 60 and id 21 gives 74.
// Ids that are equal modulo 16 would overlap.
res::DialogItem item(WORD cls, int id, DWORD style, std::u16string title = u"") {
  res::DialogItem i;
  i.window_class = res::NameOrOrdinal::of(cls);
  i.title = res::NameOrOrdinal::of(std::move(title));
  i.id = static_cast<DWORD>(id);
  i.style = WS_CHILD | WS_VISIBLE | style;
  i.x = 4;
  i.y = static_cast<SHORT>(4 + 14 * (id % 16));
  i.cx = 60;
  i.cy = 12;
  return i;
}

TEST_F(Button, WorksWithTheDialogManager) {
  res::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
  t.cx = 200;
  t.cy = 200;
  t.title = u"Real controls";
  t.font = res::DialogFont{8, 0, false, 1, u"MS Sans Serif"};
  // Ordinal 0x81 is the edit class and 0x80 the button class. The three radio buttons form one
  // group because WS_GROUP on the first opens it and WS_GROUP on OK closes it.
  t.items = {item(0x81, 10, WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL),
             item(0x80, 20, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, u"&Voice"),
             item(0x80, 21, BS_AUTORADIOBUTTON, u"&Data"), item(0x80, 22, BS_AUTORADIOBUTTON, u"&Fax"),
             item(0x80, IDOK, WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, u"OK"),
             item(0x80, IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, u"Cancel")};
  const std::vector<std::uint8_t> bytes = res::write_dialog_template(t);
  // The list is global, so earlier commands have to be removed before the dialog starts adding its
  // own.
  g_commands.clear();
  HWND dlg = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(bytes.data()), parent_,
                                        command_proc, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  // Builds a key press for the focused control and offers it to the dialog manager first, as a
  // modeless dialog's message loop must. It then drains the queue the same way, so posted results
  // have arrived before the checks that follow.
  auto key = [&](UINT vk) {
    MSG m{GetFocus(), WM_KEYDOWN, vk, 1, 0, {0, 0}};
    if (!IsDialogMessageA(dlg, &m)) DispatchMessageA(&m);
    MSG pending;
    while (PeekMessageA(&pending, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessageA(dlg, &pending)) DispatchMessageA(&pending);
  };
  HWND ok = GetDlgItem(dlg, IDOK), cancel = GetDlgItem(dlg, IDCANCEL);
  EXPECT_EQ(GetWindowLongA(ok, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  // Moving the default swaps both button styles: OK falls back to a plain push button while Cancel
  // takes the default style.
  SendMessageA(dlg, DM_SETDEFID, IDCANCEL, 0);
  EXPECT_EQ(GetWindowLongA(ok, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  EXPECT_EQ(GetWindowLongA(cancel, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);

  SetFocus(GetDlgItem(dlg, 10));
  key(VK_RETURN);
  // Cancel is the expected command because DM_SETDEFID made it the default above.
  EXPECT_THAT(g_commands, ::testing::Contains(IDCANCEL)) << "Enter in a single-line edit presses the default";

  SetFocus(GetDlgItem(dlg, 20));
  // An arrow key moves the focus within the group, and the automatic radio button that receives it
  // checks itself and unchecks the old one.
  key(VK_DOWN);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 21);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 21), 1u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 20), 0u);
  // The first two ids give the range to clear and the third the one to check, so 21 is unchecked
  // and 22 checked.
  CheckRadioButton(dlg, 20, 22, 22);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 22), 1u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 21), 0u);

  automation::Dialog d(dlg);
  EXPECT_TRUE(d.type(10, "Ann"));
  EXPECT_EQ(automation::Window(GetDlgItem(dlg, 10)).text(), "Ann");
  char buf[16] = {};
  GetDlgItemTextA(dlg, 10, buf, sizeof buf);
  EXPECT_STREQ(buf, "Ann");
  // A modeless dialog is ended with DestroyWindow; EndDialog is for modal ones.
  DestroyWindow(dlg);
}

}  // namespace
}  // namespace qv::user::test
