// The help-aware dialog bases: F1 and the "?" button routed through the help-id table, right
// clicks that stop at the dialog, child panes made from templates, and the property page and
// sheet forms.
#include "contactbook/help_dialogs.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "user/automation.h"
#include "user/testing.h"
#include "windows_fixture.h"

namespace contactbook::test {
namespace {

using qv::user::automation::Dialog;
using qv::user::automation::Script;
using qv::user::testing::HelpRequest;

constexpr UINT kDialog = 100, kPane = 101, kPage = 102, kExtendedPane = 104;
constexpr int kNotes = 1009, kOther = 1010, kPaneFirst = 40, kPaneSecond = 41;
constexpr DWORD kDialogHelp = 66;
const char kHelpFile[] = "C:\\QV\\CONTACTS.HLP";

// A table is a list of pairs, control id then help context id, closed by a pair of zeros. Here
// control 1009 maps to context 163.
const DWORD kNotesTable[] = {kNotes, 163, 0, 0};
// The closing pair stands first, so the entry for kNotes behind it must not be found.
const DWORD kEndsAtOnce[] = {0, 0, kNotes, 163, 0, 0};
// The pairs (1009, 0) and (0, 164) each hold one zero and must not end the search. It has to go on
// to (1010, 170) and stop at the pair that is zero in both halves.
const DWORD kHalfZeroPairs[] = {kNotes, 0, 0, 164, kOther, 170, 0, 0};

// Dialog whose help table is chosen by each test. The table pointer is kept as given, not copied,
// so a test can compare it with the pointer that arrives in the help call; null stands for a
// dialog without a table.
class CTableDialog : public CHelpDialog {
 public:
  CTableDialog(const DWORD* table, CWnd* parent = nullptr) : CHelpDialog(kDialog, parent), table_(table) {}
  // Not owned. It has to be set before DoModal, because OnInitDialog reads it once; left null, the
  // dialog opens without a pane.
  CChildDlg* pane = nullptr;

 protected:
  const DWORD* GetHelpIDs() override { return table_; }
  DWORD GetDialogHelpID() const override { return kDialogHelp; }
  BOOL OnInitDialog() override;

 private:
  const DWORD* table_;
};

// Child pane with its own table and dialog help id. Both differ from those of CTableDialog, so an
// answer from the pane could not be taken for one from the dialog around it.
class CPane : public CChildDlg {
 public:
  explicit CPane(CWnd* parent) : CChildDlg(kPane, parent) {}

 protected:
  const DWORD* GetHelpIDs() override { return kPaneTable; }
  DWORD GetDialogHelpID() const override { return 77; }
  static const DWORD kPaneTable[];
};
const DWORD CPane::kPaneTable[] = {kPaneFirst, 500, 0, 0};

BOOL CTableDialog::OnInitDialog() {
  BOOL result = CHelpDialog::OnInitDialog();
  // The pane is created after the base class has set up the dialog's own controls, so its window
  // comes last among the children and its fields follow Cancel in the tab order.
  if (pane) pane->CreateIndirect(kPane, this);
  return result;
}

// The table lists kNotes, while the page's template holds just kOther. A request from the page's
// edit is therefore always for a control that the table lacks.
class CHelpPage : public CHelpPropertyPage {
 public:
  CHelpPage() : CHelpPropertyPage(kPage) {}

 protected:
  const DWORD* GetHelpIDs() override { return kNotesTable; }
};

// Logs the context menus that reach it.
class CLogParent : public CWnd {
 public:
  int context_menus = 0;

 protected:
  afx_msg void OnContextMenu(CWnd*, CPoint) { ++context_menus; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CLogParent, CWnd)
  ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

class HelpDialogs : public WindowsTest {
 protected:
  HelpDialogs() {
    // The order of the items is the tab order: kNotes comes first, so it gets the focus when the
    // dialog opens and is where Tab arrives after wrapping round.
    builder_.add_dialog(res::ResourceId(kDialog),
                        dialog(u"Entry", {item(0x81, kNotes, WS_TABSTOP | WS_BORDER), item(0x81, kOther, WS_TABSTOP | WS_BORDER, u"", 4, 20),
                                          item(0x80, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, u"OK", 4, 36),
                                          item(0x80, IDCANCEL, WS_TABSTOP, u"Cancel", 70, 36)},
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME));
    // A pane's template without DS_CONTROL: the pane sets it.
    builder_.add_dialog(res::ResourceId(kPane),
                        dialog(u"", {item(0x81, kPaneFirst, WS_TABSTOP | WS_BORDER), item(0x81, kPaneSecond, WS_TABSTOP | WS_BORDER, u"", 4, 20)},
                               WS_CHILD | WS_VISIBLE));
    builder_.add_dialog(res::ResourceId(kPage), dialog(u"Page", {item(0x81, kOther, WS_TABSTOP | WS_BORDER)}, WS_CHILD));
    // An extended template keeps its style at another offset than a plain one, so a pane that adds
    // DS_CONTROL has to handle both forms. This one leaves the flag out as well.
    res::DialogTemplate extended = dialog(u"", {item(0x81, kPaneFirst, WS_TABSTOP)}, WS_CHILD | WS_VISIBLE);
    extended.extended = true;
    builder_.add_dialog(res::ResourceId(kExtendedPane), extended);
    UseBuilder();
  }

  // Runs the dialog with `act` as the user and returns the help calls it made.
  std::vector<HelpRequest> Helped(const DWORD* table, const std::function<void(Dialog&)>& act) {
    // The script has to be in place before DoModal, which does not return until the handler has
    // run and ended the dialog.
    Script script;
    script.on_dialog(kDialog, [&](Dialog& d) {
      act(d);
      d.end(IDCANCEL);
    });
    CTableDialog dlg(table);
    dlg.DoModal();
    // The list holds what was recorded since the last reset, so a test that calls this more than
    // once resets in between.
    return qv::user::testing::help_requests();
  }
};

// Traces a request for each kind of table. With kNotesTable, a request on 1009 gives HELP_WM_HELP
// for the control's window, with the table as data. A request on 1010 finds no entry and falls
// back to HELP_CONTEXT for the dialog's window, with 66 as data.
TEST_F(HelpDialogs, HelpRequestIsLookedUpInTheTable) {
  struct Case {
    const char* name;
    const DWORD* table;
    int control;
    UINT command;
    bool on_control;  // else on the dialog
  } cases[] = {
      {"control in the table", kNotesTable, kNotes, HELP_WM_HELP, true},
      {"control not in the table", kNotesTable, kOther, HELP_CONTEXT, false},
      {"table ending at once", kEndsAtOnce, kNotes, HELP_CONTEXT, false},
      {"no table", nullptr, kNotes, HELP_CONTEXT, false},
      {"pairs with one zero go on", kHalfZeroPairs, kOther, HELP_WM_HELP, true},
  };
  for (const Case& c : cases) {
    // Without this the requests of earlier cases would still be counted, and the check for exactly
    // one call would fail from the second case on.
    qv::user::testing::reset();
    HWND control = nullptr, dialog = nullptr;
    std::vector<HelpRequest> calls = Helped(c.table, [&](Dialog& d) {
      control = d.item(c.control).hwnd();
      dialog = d.hwnd();
      d.help(c.control);
    });
    ASSERT_EQ(calls.size(), 1u) << c.name;
    EXPECT_EQ(calls[0].command, c.command) << c.name;
    EXPECT_EQ(calls[0].file, kHelpFile) << c.name;
    EXPECT_EQ(calls[0].window, c.on_control ? control : dialog) << c.name;
    // The table is compared by address: the help call must carry the very array that GetHelpIDs
    // returned.
    EXPECT_EQ(calls[0].data, c.on_control ? reinterpret_cast<ULONG_PTR>(c.table) : kDialogHelp) << c.name;
  }
}

TEST_F(HelpDialogs, QuestionMarkButtonAsksLikeF1AndTheDialogHasIt) {
  DWORD exstyle = 0;
  bool first_focused = false;
  std::vector<HelpRequest> calls = Helped(kNotesTable, [&](Dialog& d) {
    // Style and focus are read inside the handler, since the dialog's window is gone once DoModal
    // returns.
    exstyle = static_cast<DWORD>(::GetWindowLongA(d.hwnd(), GWL_EXSTYLE));
    first_focused = d.item(kNotes).focused();
    d.item(kNotes).context_help();
  });
  EXPECT_TRUE(exstyle & WS_EX_CONTEXTHELP);
  EXPECT_TRUE(first_focused);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_WM_HELP));
}

TEST_F(HelpDialogs, ChildPaneCarriesDsControlAndJoinsItsParentsTabOrder) {
  // Tracing must start before the pane is constructed, because the line looked for at the end is
  // written by the constructor.
  StartTrace();
  Script script;
  std::vector<int> focus_path;
  DWORD pane_style = 0;
  script.on_dialog(kDialog, [&](Dialog& d) {
    // The pane has no id to look it up by, so its window is reached as the parent of one of its
    // edits.
    HWND pane_window = ::GetParent(d.item(kPaneFirst).hwnd());
    pane_style = static_cast<DWORD>(::GetWindowLongA(pane_window, GWL_STYLE));
    // Starting from Cancel, the last control of the dialog itself, three Tabs should enter the
    // pane at 40, go on to 41 and wrap round to 1009. Without DS_CONTROL the pane's fields would
    // not be part of that round.
    d.item(IDCANCEL).focus();
    for (int i = 0; i < 3; ++i) {
      d.press(VK_TAB);
      focus_path.push_back(::GetDlgCtrlID(::GetFocus()));
    }
    d.end(IDOK);
  });
  CTableDialog dlg(kNotesTable);
  CPane pane(&dlg);
  dlg.pane = &pane;
  dlg.DoModal();
  EXPECT_TRUE(pane_style & DS_CONTROL);
  EXPECT_EQ(focus_path, (std::vector<int>{kPaneFirst, kPaneSecond, kNotes}));
  CString line;  // the address as the Windows formatter writes %p
  line.Format("CChildDlg::CChildDlg %p\n", static_cast<void*>(&pane));
  // The search matches the start of a trace line, so text after the address line does not matter.
  EXPECT_NE(std::find_if(trace_.begin(), trace_.end(), [&](const std::string& t) { return t.rfind(line, 0) == 0; }),
            trace_.end())
      << ::testing::PrintToString(trace_);
}

TEST_F(HelpDialogs, PaneFromAMissingOrExtendedTemplate) {
  CLogParent parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "p", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr));
  CPane missing(&parent);
  // No template has the id 4242. The call must fail and leave neither a handle in the object nor a
  // stray child under the parent.
  EXPECT_FALSE(missing.CreateIndirect(4242, &parent));
  EXPECT_EQ(missing.m_hWnd, nullptr);
  EXPECT_EQ(::GetWindow(parent.m_hWnd, GW_CHILD), nullptr);

  CPane extended(&parent);
  ASSERT_TRUE(extended.CreateIndirect(kExtendedPane, &parent));
  EXPECT_TRUE(extended.GetStyle() & DS_CONTROL);
  EXPECT_NE(extended.GetDlgItem(kPaneFirst), nullptr);
}

TEST_F(HelpDialogs, RightClickStopsAtTheHelpDialog) {
  CLogParent parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  CPane help_pane(&parent);
  ASSERT_TRUE(help_pane.CreateIndirect(kPane, &parent));
  qv::user::automation::Window(help_pane.GetDlgItem(kPaneFirst)->m_hWnd).right_click();
  EXPECT_EQ(parent.context_menus, 0);

  // A plain pane lets it through to the parent.
  help_pane.DestroyWindow();
  // The same click on an ordinary CDialog raises the count to 1. This shows that the parent does
  // count menus that reach it, so the 0 above is the help pane's doing. DS_CONTROL is given here
  // by hand, since CDialog does not add it.
  CDialog plain;
  std::vector<std::uint8_t> bytes = res::write_dialog_template(
      dialog(u"", {item(0x81, kPaneFirst, WS_TABSTOP | WS_BORDER)}, WS_CHILD | WS_VISIBLE | DS_CONTROL));
  ASSERT_TRUE(plain.CreateIndirect(reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), &parent));
  qv::user::automation::Window(plain.GetDlgItem(kPaneFirst)->m_hWnd).right_click();
  EXPECT_EQ(parent.context_menus, 1);
}

// Runs a sheet once with a help page and once with a plain one. With the help page, the requests
// on kOther and on OK each yield a HELP_WM_HELP call with the page's table, although neither
// control is listed in it; there is no fallback to a dialog help id.
TEST_F(HelpDialogs, PropertyPageAlwaysOpensItsTableAndTheSheetPassesRequestsOn) {
  struct Sheet {
    bool help_page;
  } sheets[] = {{true}, {false}};
  for (const Sheet& s : sheets) {
    qv::user::testing::reset();
    CHelpPropertySheet sheet("Entry properties");
    CHelpPage help_page;
    CPropertyPage plain_page(kPage);
    sheet.AddPage(s.help_page ? static_cast<CPropertyPage*>(&help_page) : &plain_page);
    Script script;
    DWORD exstyle = 0;
    // Starts at -1 so that the 0 expected later can come only from the sheet's answer to the
    // message.
    LRESULT answer = -1;
    script.on_dialog("Entry properties", [&](Dialog& d) {
      exstyle = static_cast<DWORD>(::GetWindowLongA(d.hwnd(), GWL_EXSTYLE));
      d.help(kOther);  // not in the page's table
      answer = d.send(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(d.hwnd()), 0);
      d.help(IDOK);  // the sheet's own button: the sheet hands it to the page
    });
    sheet.DoModal();
    EXPECT_TRUE(exstyle & WS_EX_CONTEXTHELP);
    EXPECT_EQ(answer, 0);
    const std::vector<HelpRequest> calls = qv::user::testing::help_requests();
    if (s.help_page) {
      ASSERT_EQ(calls.size(), 2u);
      for (const HelpRequest& call : calls) {
        EXPECT_EQ(call.command, static_cast<UINT>(HELP_WM_HELP));
        EXPECT_EQ(call.data, reinterpret_cast<ULONG_PTR>(kNotesTable));
      }
    } else {
      EXPECT_TRUE(calls.empty());  // a page that does not answer: the request ends at the sheet
    }
  }
}

}  // namespace
}  // namespace contactbook::test
