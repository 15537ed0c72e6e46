// Dialogs from templates: creation, tab and group order, the default button, keyboard
// navigation, child panes, dialog units, modal runs and the item helpers.
#include <gmock/gmock.h>

#include "kernel/modules.h"
#include "resources/module_builder.h"
#include "test_controls.h"
#include "user/automation.h"
#include "user/layer.h"
#include "user/testing.h"
#include "user_fixture.h"

using ::testing::ElementsAre;
namespace res = qv::resources;

namespace qv::user::test {
namespace {

// Builds dialog templates in memory, packs two of them into a loadable module and drives the
// resulting dialogs to check what a Win32 program would observe. Modeless tests feed keys through
// IsDialogMessageA and read back focus, styles and the command ids that reach the dialog
// procedure. Modal tests register answers on an automation script before the blocking call, since
// nothing after that call runs until the dialog ends. The dialog procedures are plain functions
// without a context pointer, so they report through globals that are cleared before use.
constexpr int kFirst = 10, kSecond = 11, kRadioA = 20, kRadioB = 21, kLabel = 30;
constexpr int kDialogId = 100, kPaneId = 101;

// The row comes from the id: 10 gives 4 + 14 * 2 = 32 and 11 gives 46. Rows repeat after eight
// ids, so ids 10 and 2 share row 32, and tests pick controls by id rather than by position.
res::DialogItem control(const char16_t* cls, int id, DWORD style, std::u16string title = u"") {
  res::DialogItem i;
  i.window_class = res::NameOrOrdinal::of(std::u16string(cls));
  i.title = res::NameOrOrdinal::of(std::move(title));
  i.id = static_cast<DWORD>(id);
  i.style = WS_CHILD | WS_VISIBLE | style;
  i.x = 4;
  i.y = static_cast<SHORT>(4 + 14 * (id % 8));
  i.cx = 40;
  i.cy = 12;
  return i;
}

// Two edits, a radio group, a label without a tab stop, OK (the default) and Cancel.
res::DialogTemplate details_template() {
  res::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 200;
  t.cy = 120;
  t.title = u"Details";
  t.font = res::DialogFont{8, 0, false, 1, u"MS Sans Serif"};
  // The item order is the tab order. WS_GROUP opens a group that runs to the next WS_GROUP, so the
  // two radio buttons form one group that kLabel ends. Tests index this list, with 2 as kRadioA
  // and 5 as OK, so inserting an item ahead of them shifts what they change.
  t.items = {control(u"QvEdit", kFirst, WS_TABSTOP | WS_GROUP), control(u"QvEdit", kSecond, WS_TABSTOP),
             control(u"QvButton", kRadioA, WS_TABSTOP | WS_GROUP | 9), control(u"QvButton", kRadioB, 9),
             control(u"QvButton", kLabel, WS_GROUP, u"&Label"), control(u"QvButton", IDOK, WS_TABSTOP | WS_GROUP | 1),
             control(u"QvButton", IDCANCEL, WS_TABSTOP)};
  return t;
}

res::DialogTemplate pane_template() {
  res::DialogTemplate t;
  t.style = WS_CHILD | WS_VISIBLE | DS_CONTROL | WS_CAPTION;
  t.cx = 100;
  t.cy = 40;
  t.items = {control(u"QvEdit", 40, WS_TABSTOP), control(u"QvEdit", 41, WS_TABSTOP)};
  return t;
}

// What the procedures observed, read by the test body afterwards. owner_enabled_while_open starts
// true, so a test that expects false also proves the sample was taken; it is taken just when owner
// was set.
struct Seen {
  LPARAM init_param = 0;
  std::vector<int> commands;
  std::string first_text;
  bool owner_enabled_while_open = true;
  HWND owner = nullptr;
};
Seen g_seen;

// Ends the dialog on OK or Cancel, with the command id as the result of the modal call. Text and
// owner state are sampled before EndDialog, while the controls still exist and the owner is still
// disabled. TRUE for WM_INITDIALOG leaves the first focus to the dialog manager.
INT_PTR CALLBACK details_proc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_INITDIALOG:
      g_seen.init_param = l;
      return TRUE;
    case WM_COMMAND:
      g_seen.commands.push_back(LOWORD(w));
      if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
        char buf[64];
        GetDlgItemTextA(dlg, kFirst, buf, sizeof buf);
        g_seen.first_text = buf;
        if (g_seen.owner) g_seen.owner_enabled_while_open = IsWindowEnabled(g_seen.owner);
        EndDialog(dlg, LOWORD(w));
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// Records commands and leaves the dialog open.
INT_PTR CALLBACK record_proc(HWND, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_INITDIALOG) g_seen.init_param = l;
  if (msg == WM_COMMAND) g_seen.commands.push_back(LOWORD(w));
  return msg == WM_INITDIALOG || msg == WM_COMMAND;
}

// Answers WM_INITDIALOG and nothing else, so a Cancel command reaches it without leading to
// EndDialog.
INT_PTR CALLBACK stubborn_proc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// Gives each test a module with both templates and a visible owner window. The control classes are
// registered before a dialog is created, because the templates name them and creation fails on an
// unknown class.
class Dialogs : public UserTest {
 protected:
  Dialogs() {
    register_test_controls();
    register_logging_class();
    g_seen = {};
    module_ = res::ModuleBuilder().add_dialog(kDialogId, details_template()).add_dialog(kPaneId, pane_template()).load("dialogs.dll");
    owner_ = CreateWindowExA(0, "QvLog", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr,
                             nullptr, nullptr);
  }
  ~Dialogs() override {
    qv::user::testing::reset();
    FreeLibrary(module_);
  }

  // The template lacks WS_VISIBLE, so the dialog is shown here, which also activates it and
  // settles the focus. 1234 should come back as the LPARAM of WM_INITDIALOG. With record_proc the
  // dialog survives Enter and Escape, so one test can send several keys.
  HWND modeless(DLGPROC proc = record_proc) {
    HWND d = CreateDialogParamA(module_, MAKEINTRESOURCE(kDialogId), owner_, proc, 1234);
    ShowWindow(d, SW_SHOW);
    return d;
  }
  // Sends a key through IsDialogMessage, as a modeless dialog's loop does.
  static void key(HWND dlg, UINT vk) {
    // The message is built by hand for the focused window, not queued. Draining the queue
    // afterwards lets messages posted in response take effect before the caller checks.
    MSG m{GetFocus(), WM_KEYDOWN, vk, 1, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageA(dlg, &m));
    MSG pending;
    while (PeekMessageA(&pending, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessageA(dlg, &pending)) DispatchMessageA(&pending);
  }
  static int focus_id() { return GetDlgCtrlID(GetFocus()); }

  HMODULE module_;
  HWND owner_;
};

TEST_F(Dialogs, TemplateItemsBecomeChildrenInTabOrder) {
  HWND d = modeless();
  ASSERT_TRUE(d);
  EXPECT_EQ(g_seen.init_param, 1234);
  char caption[32];
  GetWindowTextA(d, caption, sizeof caption);
  EXPECT_STREQ(caption, "Details");
  char cls[16];
  GetClassNameA(d, cls, sizeof cls);
  EXPECT_STREQ(cls, "#32770");
  std::vector<int> ids;
  for (HWND h = GetWindow(d, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) ids.push_back(GetDlgCtrlID(h));
  EXPECT_THAT(ids, ElementsAre(kFirst, kSecond, kRadioA, kRadioB, kLabel, IDOK, IDCANCEL));
  // WM_INITDIALOG answered TRUE: the first tab stop has the focus once the dialog is active.
  EXPECT_EQ(focus_id(), kFirst);
  EXPECT_EQ(SendMessageA(d, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
  EXPECT_EQ(GetParent(d), owner_);
}

TEST_F(Dialogs, TabAndGroupOrderSkipControlsWithoutTabStops) {
  HWND d = modeless();
  auto next = [&](int id, bool back) { return GetDlgCtrlID(GetNextDlgTabItem(d, GetDlgItem(d, id), back)); };
  EXPECT_EQ(next(kFirst, false), kSecond);
  EXPECT_EQ(next(kSecond, false), kRadioA);
  // kRadioB and kLabel lie between but lack WS_TABSTOP.
  EXPECT_EQ(next(kRadioA, false), IDOK);
  EXPECT_EQ(next(IDCANCEL, false), kFirst);
  EXPECT_EQ(next(kFirst, true), IDCANCEL);
  EXPECT_EQ(GetDlgCtrlID(GetNextDlgGroupItem(d, GetDlgItem(d, kRadioA), FALSE)), kRadioB);
  // The group wraps: kLabel starts the next one, so the step from kRadioB returns to kRadioA.
  EXPECT_EQ(GetDlgCtrlID(GetNextDlgGroupItem(d, GetDlgItem(d, kRadioB), FALSE)), kRadioA);
  // Hidden and disabled controls are passed over.
  EnableWindow(GetDlgItem(d, kSecond), FALSE);
  ShowWindow(GetDlgItem(d, kRadioA), SW_HIDE);
  EXPECT_EQ(next(kFirst, false), IDOK);
}

TEST_F(Dialogs, KeysMoveFocusAndPressButtons) {
  HWND d = modeless();
  key(d, VK_TAB);
  EXPECT_EQ(focus_id(), kSecond);
  EXPECT_EQ(GetWindowLongPtrA(GetDlgItem(d, kSecond), GWLP_USERDATA), 1);  // its text was selected
  key(d, VK_TAB);
  EXPECT_EQ(focus_id(), kRadioA);
  key(d, VK_DOWN);  // within the group; a radio button is checked as the focus arrives
  EXPECT_EQ(focus_id(), kRadioB);
  EXPECT_EQ(IsDlgButtonChecked(d, kRadioB), 1u);
  // A radio button has the focus, so Enter goes to the default button, OK; Escape sends IDCANCEL.
  key(d, VK_RETURN);
  key(d, VK_ESCAPE);
  // Tabbing onto kRadioA left no command, while the arrow key clicked kRadioB.
  EXPECT_THAT(g_seen.commands, ElementsAre(kRadioB, IDOK, IDCANCEL));
}

TEST_F(Dialogs, DefaultButtonFollowsFocusedPushButtonsAndDmSetDefId) {
  HWND d = modeless();
  HWND ok = GetDlgItem(d, IDOK), cancel = GetDlgItem(d, IDCANCEL);
  // The low four style bits hold the button type, and 1 is the default push button.
  auto is_default = [](HWND b) { return (GetWindowLongA(b, GWL_STYLE) & 0xF) == 1; };
  SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(cancel), TRUE);
  EXPECT_TRUE(is_default(cancel));
  EXPECT_FALSE(is_default(ok));
  key(d, VK_RETURN);  // the focused push button is pressed
  // An edit cannot be the default, so the role returns from Cancel to OK.
  SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(d, kFirst)), TRUE);
  EXPECT_TRUE(is_default(ok));
  EXPECT_FALSE(is_default(cancel));
  SendMessageA(d, DM_SETDEFID, IDCANCEL, 0);
  EXPECT_TRUE(is_default(cancel));
  key(d, VK_RETURN);
  // One press came from the focused Cancel button, the other from the edit by way of the new
  // default.
  EXPECT_THAT(g_seen.commands, ElementsAre(IDCANCEL, IDCANCEL));
}

TEST_F(Dialogs, EnterWithoutDefaultButtonSendsIdOkAndMnemonicsFindLabels) {
  res::DialogTemplate t = details_template();
  t.items[5].style &= ~0xFu;  // OK is a plain push button now
  std::vector<std::uint8_t> bytes = res::write_dialog_template(t);
  HWND d = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(bytes.data()), owner_, record_proc, 0);
  ShowWindow(d, SW_SHOW);
  // Without a default button the answer is a plain 0, lacking DC_HASDEFID, yet Enter below still
  // yields IDOK.
  EXPECT_EQ(SendMessageA(d, DM_GETDEFID, 0, 0), 0);
  key(d, VK_RETURN);
  EXPECT_THAT(g_seen.commands, ElementsAre(IDOK));
  // Alt+L: the "&Label" button is clicked.
  MSG m{GetFocus(), WM_SYSCHAR, 'l', 1, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageA(d, &m));
  EXPECT_THAT(g_seen.commands, ElementsAre(IDOK, kLabel));
}

TEST_F(Dialogs, ChildPaneJoinsItsParentsTabOrder) {
  HWND d = modeless();
  // The pane is created last, as a child of d, so its two edits come after Cancel and before the
  // wrap to kFirst: 2, 40, 41, 10.
  HWND pane = CreateDialogParamA(module_, MAKEINTRESOURCE(kPaneId), d, nullptr, 0);
  ASSERT_TRUE(pane);
  EXPECT_TRUE(GetWindowLongA(pane, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared. The
  // template asked for a caption, and DS_CONTROL dropped it.
  EXPECT_FALSE((GetWindowLongA(pane, GWL_STYLE) & WS_CAPTION) == WS_CAPTION);
  auto next_id = [&](HWND from) { return GetDlgCtrlID(GetNextDlgTabItem(d, from, FALSE)); };
  EXPECT_EQ(next_id(GetDlgItem(d, IDCANCEL)), 40);
  EXPECT_EQ(next_id(GetDlgItem(pane, 40)), 41);
  EXPECT_EQ(next_id(GetDlgItem(pane, 41)), kFirst);
  SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(d, IDCANCEL)), TRUE);
  key(d, VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(pane, 40));
}

TEST_F(Dialogs, DialogUnitsFollowTheTemplateFont) {
  HWND d = CreateDialogParamA(module_, MAKEINTRESOURCE(kDialogId), owner_, nullptr, 0);  // no procedure
  ASSERT_TRUE(d);
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(d, WM_GETFONT, 0, 0));
  ASSERT_TRUE(font);
  const SIZE base = qv::user::dialog_base_units(font);
  // Four horizontal units equal one base width and eight vertical units one base height, so left 4
  // maps to base.cx and bottom 16 to 2 * base.cy.
  RECT r{4, 8, 8, 16};
  ASSERT_TRUE(MapDialogRect(d, &r));
  EXPECT_EQ(r.left, base.cx);
  EXPECT_EQ(r.top, base.cy);
  EXPECT_EQ(r.right, 2 * base.cx);
  EXPECT_EQ(r.bottom, 2 * base.cy);
  RECT client;
  GetClientRect(d, &client);
  // The template's 200 by 120 units describe the client area; caption and frame come on top.
  RECT expected{0, 0, 200, 120};
  MapDialogRect(d, &expected);
  EXPECT_EQ(client.right, expected.right);
  EXPECT_EQ(client.bottom, expected.bottom);
  // Controls get the dialog's font.
  EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageA(d, kFirst, WM_GETFONT, 0, 0)), font);
  EXPECT_FALSE(MapDialogRect(owner_, &r));
  const LONG units = GetDialogBaseUnits();
  EXPECT_GT(LOWORD(units), 0);
  EXPECT_GT(HIWORD(units), LOWORD(units));
}

TEST_F(Dialogs, CreationDataReachesTheControl) {
  res::DialogTemplate t = details_template();
  t.items[2].creation_data = {1, 2, 3, 4, 5, 6};
  std::vector<std::uint8_t> bytes = res::write_dialog_template(t);
  last_creation_data().clear();
  HWND d = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(bytes.data()), owner_, details_proc, 0);
  ASSERT_TRUE(d);
  // The control sees a 16-bit count, low byte first (6, 0), followed by the six bytes.
  EXPECT_THAT(last_creation_data(), ElementsAre(6, 0, 1, 2, 3, 4, 5, 6));
  // The items after it were read correctly.
  EXPECT_TRUE(GetDlgItem(d, IDCANCEL));
}

TEST_F(Dialogs, ModalDialogDrivenToOk) {
  automation::Script s;
  g_seen.owner = owner_;
  s.on_dialog("Details", [](automation::Dialog& d) {
    EXPECT_TRUE(d.type(kFirst, "Ann"));
    EXPECT_TRUE(d.click(IDOK));
  });
  // The handler above runs inside this call; by the time it returns, the owner is enabled and
  // active again.
  EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCE(kDialogId), owner_, details_proc, 0), IDOK);
  EXPECT_EQ(g_seen.first_text, "Ann");
  EXPECT_FALSE(g_seen.owner_enabled_while_open);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  EXPECT_EQ(GetActiveWindow(), owner_);
  ASSERT_EQ(s.events().size(), 1u);
  EXPECT_EQ(s.events()[0].kind, automation::Kind::Dialog);
  EXPECT_EQ(s.events()[0].title, "Details");
  EXPECT_EQ(s.events()[0].result, IDOK);
  EXPECT_TRUE(s.events()[0].answered);
}

TEST_F(Dialogs, UnansweredModalDialogIsCancelled) {
  // No script exists here, so nobody can answer; the call still returns, and the procedure sees
  // exactly one Cancel.
  EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCE(kDialogId), owner_, details_proc, 0), IDCANCEL);
  EXPECT_THAT(g_seen.commands, ElementsAre(IDCANCEL));
  // Even a procedure that ignores Cancel cannot hold the caller.
  automation::Script s;
  EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCE(kDialogId), owner_, stubborn_proc, 0), IDCANCEL);
  ASSERT_EQ(s.events().size(), 1u);
  EXPECT_FALSE(s.events()[0].answered);
  EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCE(999), owner_, details_proc, 0), -1);
}

TEST_F(Dialogs, ModalDialogAnsweredByKeysAndTemplateId) {
  automation::Script s;
  // This script matches the template id, not the title. After Tab the focus is in the second edit,
  // so Enter reaches OK as the default button.
  s.on_dialog(kDialogId, [](automation::Dialog& d) {
    d.type(kFirst, "x");
    d.press(VK_TAB);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), kSecond);
    d.press(VK_RETURN);
  });
  EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCE(kDialogId), owner_, details_proc, 0), IDOK);
  EXPECT_EQ(g_seen.first_text, "x");
}

TEST_F(Dialogs, ItemHelpersReadAndWriteThroughTheControls) {
  HWND d = modeless();
  // The translated flag tells a real zero from a failure, since a failed read also returns 0.
  // Spaces around the number are accepted, trailing letters are not. The limits depend on the sign
  // flag: 4294967295 fits unsigned and 4294967296 does not, while 2147483648 is one past the
  // signed maximum.
  struct Case {
    const char* text;
    BOOL is_signed;
    UINT value;
    BOOL translated;
  } cases[] = {{"42", FALSE, 42, TRUE},       {"  -17 ", TRUE, static_cast<UINT>(-17), TRUE}, {"-17", FALSE, 0, FALSE},
               {"12a", FALSE, 0, FALSE},      {"", FALSE, 0, FALSE},  {"4294967296", FALSE, 0, FALSE},
               {"2147483648", TRUE, 0, FALSE}, {"4294967295", FALSE, 4294967295u, TRUE}};
  for (const auto& c : cases) {
    SetDlgItemTextA(d, kFirst, c.text);
    // Neither TRUE nor FALSE, so a call that leaves the flag alone fails the check.
    BOOL ok = -1;
    EXPECT_EQ(GetDlgItemInt(d, kFirst, &ok, c.is_signed), c.value) << c.text;
    EXPECT_EQ(ok, c.translated) << c.text;
  }
  SetDlgItemInt(d, kSecond, static_cast<UINT>(-5), TRUE);
  char buf[16];
  EXPECT_EQ(GetDlgItemTextA(d, kSecond, buf, sizeof buf), 2u);
  EXPECT_STREQ(buf, "-5");
  CheckRadioButton(d, kRadioA, kRadioB, kRadioB);
  EXPECT_EQ(IsDlgButtonChecked(d, kRadioA), 0u);
  EXPECT_EQ(IsDlgButtonChecked(d, kRadioB), 1u);
  CheckDlgButton(d, kRadioA, 1);
  EXPECT_EQ(IsDlgButtonChecked(d, kRadioA), 1u);
  // A missing item returns 0 and also empties the buffer, which still held -5.
  EXPECT_EQ(GetDlgItemTextA(d, 999, buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "");
}

// Results of contact_proc. The fixture resets g_seen but not this, so the test clears it before
// the dialog runs.
struct ContactSeen {
  std::string name;
  UINT private_check = 0;
  std::vector<std::string> classes;
};
ContactSeen g_contact;

INT_PTR CALLBACK contact_proc(HWND dlg, UINT msg, WPARAM w, LPARAM) {
  if (msg == WM_INITDIALOG) {
    for (HWND h = GetWindow(dlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
      char cls[32];
      GetClassNameA(h, cls, sizeof cls);
      g_contact.classes.push_back(cls);
    }
    return TRUE;
  }
  if (msg == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
    char buf[64];
    GetDlgItemTextA(dlg, 1001, buf, sizeof buf);
    g_contact.name = buf;
    g_contact.private_check = IsDlgButtonChecked(dlg, 1002);
    EndDialog(dlg, LOWORD(w));
    return TRUE;
  }
  return FALSE;
}

TEST_F(Dialogs, RescompTemplateMakesThePredefinedControlsAndIsDrivenToOk) {
  HMODULE module = LoadLibraryA(QV_USER_TEST_DIALOGS);
  ASSERT_TRUE(module);
  g_contact = {};
  automation::Script s;
  s.on_dialog("Contact", [](automation::Dialog& d) {
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 1001);
    EXPECT_TRUE(d.type(1001, "Ann Lee"));
    d.press(VK_TAB);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 1002);
    EXPECT_TRUE(d.check(1002));
    EXPECT_TRUE(d.find_text("Name:"));  // the label, found without its '&'
    d.press(VK_RETURN);                 // the default button
  });
  EXPECT_EQ(DialogBoxParamA(module, MAKEINTRESOURCE(200), owner_, contact_proc, 0), IDOK);
  EXPECT_THAT(g_contact.classes,
              ElementsAre("Static", "Edit", "Button", "ListBox", "ScrollBar", "ComboBox", "Button", "Button"));
  EXPECT_EQ(g_contact.name, "Ann Lee");
  EXPECT_EQ(g_contact.private_check, 1u);
  FreeLibrary(module);
}

}  // namespace
}  // namespace qv::user::test
