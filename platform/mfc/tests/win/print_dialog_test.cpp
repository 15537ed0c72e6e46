// CPrintDialog as the class of its dialog: a derived class on a custom print template gets
// OnInitDialog, its command handlers and data exchange, and the common dialog still reads the
// range and copies from the standard controls when OK passes.
#include "gdi/printers.h"
#include "user/automation.h"
#include "win_fixture.h"

namespace qv::mfc::test {
namespace {

using qv::user::automation::PrintDialog;
using qv::user::automation::Script;

constexpr int kPrintTemplate = 130;

class CRangePrintDialog : public CPrintDialog {
 public:
  // FALSE asks for the print dialog, not the setup one. PD_RETURNDC is taken out so that DoModal
  // hands back no device context; the test makes one itself with CreatePrinterDC.
  explicit CRangePrintDialog(HINSTANCE hInst) : CPrintDialog(FALSE, PD_COLLATE | PD_HIDEPRINTTOFILE) {
    m_pd.Flags |= PD_ENABLEPRINTTEMPLATE;
    m_pd.Flags &= ~static_cast<DWORD>(PD_RETURNDC);
    // The template is looked up in this module, so hInst must be the one whose resources hold
    // kPrintTemplate.
    m_pd.hInstance = hInst;
    m_pd.lpPrintTemplateName = MAKEINTRESOURCE(kPrintTemplate);
  }

  BOOL m_bSelection = TRUE;  // the range the dialog starts with
  int init_calls = 0;
  int all_clicks = 0;
  int ok_calls = 0;
  // Records whether both buttons had windows right after the base OnInitDialog, for checking once
  // the dialog is gone.
  bool bound_at_init = false;
  CButton m_btnSelection;
  CButton m_btnAll;

 protected:
  BOOL OnInitDialog() override {
    ++init_calls;
    // Has to come first: it runs the data exchange that binds the two buttons, and SetCheck needs
    // their windows.
    CPrintDialog::OnInitDialog();
    bound_at_init = m_btnSelection.m_hWnd != nullptr && m_btnAll.m_hWnd != nullptr;
    m_btnSelection.SetCheck(m_bSelection ? 1 : 0);
    m_btnAll.SetCheck(m_bSelection ? 0 : 1);
    return TRUE;
  }
  void DoDataExchange(CDataExchange* pDX) override {
    CPrintDialog::DoDataExchange(pDX);
    // On the first exchange DDX_Control binds the member to the control. In this template rad2 is
    // the selection and rad1 is everything.
    DDX_Control(pDX, rad2, m_btnSelection);
    DDX_Control(pDX, rad1, m_btnAll);
  }
  void OnOK() override {
    ++ok_calls;
    // Without the base call the choice would not reach the common dialog, which reads range and
    // copies when OK passes.
    CPrintDialog::OnOK();
  }
  afx_msg void OnAll() { ++all_clicks; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRangePrintDialog, CPrintDialog)
  ON_BN_CLICKED(rad1, OnAll)
END_MESSAGE_MAP()

class PrintDialogTest : public WinTest {
 protected:
  PrintDialogTest() {
    // The ids are the standard ones of the common dialog: cmb4 for the printer, rad1 and rad2 for
    // the range, edt3 for the copies. WS_GROUP on rad1 and on edt3 bounds the radio group, so
    // checking one button clears the other.
    builder_.add_dialog(
        res::ResourceId(kPrintTemplate),
        dialog(u"Print entries",
               {item(0x85, cmb4, WS_TABSTOP | CBS_DROPDOWNLIST, u"", 4, 4, 120, 60),
                item(0x80, rad1, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, u"All entries", 4, 24),
                item(0x80, rad2, BS_AUTORADIOBUTTON, u"Selected entry", 4, 38),
                item(0x81, edt3, WS_TABSTOP | WS_GROUP | WS_BORDER, u"", 4, 54, 30),
                item(0x80, IDOK, WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, u"OK", 140, 90, 40, 14),
                item(0x80, IDCANCEL, WS_TABSTOP, u"Cancel", 140, 106, 40, 14)}));
    LoadResources();
    EXPECT_TRUE(qv::gdi::add_printer("Front Desk"));
  }
};

TEST_F(PrintDialogTest, DerivedClassInitialisesHandlesClicksAndTheCommonDialogReadsTheChoice) {
  // SetCheck sends no BN_CLICKED, so the third case starts on "All entries" with no click counted;
  // only the second case, which really clicks rad1, expects 1.
  struct Case {
    BOOL start_with_selection;
    bool click_all;
    bool expect_selection;
    int expect_all_clicks;
  } cases[] = {
      {TRUE, false, true, 0},
      {TRUE, true, false, 1},
      {FALSE, false, false, 0},
  };
  for (const Case& c : cases) {
    CRangePrintDialog dlg(module_);
    dlg.m_bSelection = c.start_with_selection;
    Script script;
    // The callback runs inside DoModal, while the dialog is open; its captures refer to dlg and c,
    // which outlive that call.
    script.on_print_dialog([&](PrintDialog& p) {
      EXPECT_EQ(p.item(rad2).check_state(), c.start_with_selection ? 1u : 0u);
      EXPECT_EQ(p.item(rad1).check_state(), c.start_with_selection ? 0u : 1u);
      EXPECT_EQ(CWnd::FromHandlePermanent(p.hwnd()), &dlg);
      if (c.click_all) {
        EXPECT_TRUE(p.click(rad1));
      }
      EXPECT_TRUE(p.copies(2));
      EXPECT_TRUE(p.ok());
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.init_calls, 1);
    EXPECT_TRUE(dlg.bound_at_init);
    EXPECT_EQ(dlg.ok_calls, 1);
    EXPECT_EQ(dlg.all_clicks, c.expect_all_clicks);
    EXPECT_EQ(dlg.PrintSelection() != FALSE, c.expect_selection);
    ASSERT_NE(dlg.GetDevMode(), nullptr);
    EXPECT_EQ(dlg.GetDevMode()->dmCopies, 2);
    EXPECT_STREQ(dlg.GetDeviceName(), "Front Desk");
    // dlg outlives its window, so dialog and button members must be unbound again by now.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_btnAll.m_hWnd, nullptr);
    HDC dc = dlg.CreatePrinterDC();
    EXPECT_NE(dc, nullptr);
    // The caller owns the device context from CreatePrinterDC.
    if (dc) ::DeleteDC(dc);
  }
}

TEST_F(PrintDialogTest, CancelAndUnansweredEndTheDialogThroughTheCommonDialog) {
  // In the second round no callback is registered, and a dialog nobody answers must end like a
  // cancelled one: no OnOK and no device mode.
  for (bool press_cancel : {true, false}) {
    CRangePrintDialog dlg(module_);
    Script script;
    if (press_cancel) script.on_print_dialog([](PrintDialog& p) { p.cancel(); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.init_calls, 1);
    EXPECT_EQ(dlg.ok_calls, 0);
    EXPECT_EQ(dlg.GetDevMode(), nullptr);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
  }
}

}  // namespace
}  // namespace qv::mfc::test
