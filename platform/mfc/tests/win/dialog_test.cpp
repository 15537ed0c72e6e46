// CDialog: modal dialogs answered through automation, data exchange in both directions, failed
// checks (pDX->Fail) that keep the dialog open on the control, modeless and in-memory dialogs.
#include <string>

#include <cstring>

#include "kernel/debug.h"
#include "kernel/memory.h"
#include "resources/lookup.h"
#include "user/automation.h"
#include "user/dialog_origin.h"
#include "win_fixture.h"

namespace qv::mfc::test {
namespace {

using qv::user::automation::Dialog;
using qv::user::automation::Script;

constexpr int kTemplate = 100;
// The template, the exchange and the tests share these ids. The two radio buttons form one group
// that starts at kRadioA.
constexpr int kAge = 10, kName = 11, kCheck = 12, kRadioA = 13, kRadioB = 14, kColour = 15, kList = 16;

// The starting values are chosen to be visible in the controls, so a test can tell a loaded
// control from an untouched one.
class CEntryDlg : public CDialog {
 public:
  CEntryDlg() : CDialog(kTemplate) {}

  int m_nAge = 30;
  CString m_strName = "Ann";
  int m_nCheck = 1;
  int m_nRadio = 1;
  CString m_strColour = "Green";
  int m_nList = 0;
  CEdit m_nameEdit;
  // Counts the name edit's change notifications that were routed to this object.
  int changes = 0;

 protected:
  // The lists are filled before the base class runs, because the base loads the members into the
  // controls. With empty lists there would be no "Green" and no item 0 to select.
  BOOL OnInitDialog() override {
    for (const char* c : {"Blue", "Green", "Red"}) SendDlgItemMessage(kColour, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c));
    for (const char* t : {"One", "Two", "Three"}) SendDlgItemMessage(kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    return CDialog::OnInitDialog();
  }
  // One function serves both directions: it loads the controls when the dialog starts and stores
  // them when OK is pressed. The direction is carried by pDX.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, kName, m_nameEdit);
    DDX_Text(pDX, kAge, m_nAge);
    // A check has to follow the exchange of its own control, because a failure returns the focus
    // to the control exchanged last.
    DDV_MinMaxInt(pDX, m_nAge, 0, 150);
    DDX_Text(pDX, kName, m_strName);
    // When loading, this sets the edit's limit to 8 characters. When storing, it checks the length
    // of the text.
    DDV_MaxChars(pDX, m_strName, 8);
    DDX_Check(pDX, kCheck, m_nCheck);
    // The member is the position in the group, not a control id: 0 stands for kRadioA and 1 for
    // kRadioB.
    DDX_Radio(pDX, kRadioA, m_nRadio);
    DDX_CBString(pDX, kColour, m_strColour);
    // This exchanges the position in the list, while the combo box above exchanges the text.
    DDX_LBIndex(pDX, kList, m_nList);
  }
  afx_msg void OnNameChange() { ++changes; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CEntryDlg, CDialog)
  ON_EN_CHANGE(kName, OnNameChange)
END_MESSAGE_MAP()

class DialogTest : public WinTest {
 protected:
  // WS_GROUP on kRadioA opens the radio group and the one on kColour closes it, so the group is
  // exactly the two radio buttons. The class codes are the standard dialog atoms: 0x80 button,
  // 0x81 edit, 0x83 list box, 0x85 combo box.
  DialogTest() {
    builder_.add_dialog(res::ResourceId(kTemplate),
                        dialog(u"Entry", {item(0x81, kAge, WS_TABSTOP | WS_BORDER, u"", 4, 4),
                                          item(0x81, kName, WS_TABSTOP | WS_BORDER, u"", 4, 20),
                                          item(0x80, kCheck, WS_TABSTOP | BS_AUTOCHECKBOX, u"Check", 4, 36),
                                          item(0x80, kRadioA, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, u"A", 4, 52),
                                          item(0x80, kRadioB, BS_AUTORADIOBUTTON, u"B", 70, 52),
                                          item(0x85, kColour, WS_TABSTOP | WS_GROUP | CBS_DROPDOWNLIST, u"", 4, 68, 60, 60),
                                          item(0x83, kList, WS_TABSTOP | LBS_NOTIFY, u"", 80, 4, 60, 40),
                                          item(0x80, IDOK, WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, u"OK", 140, 90, 40, 14),
                                          item(0x80, IDCANCEL, WS_TABSTOP, u"Cancel", 140, 106, 40, 14)}));
    LoadResources();
  }
};

TEST_F(DialogTest, ModalDialogDrivenToOkStoresWhatTheControlsShow) {
  CEntryDlg dlg;
  Script script;
  // Stays -1 if the dialog's callback never runs, so the 0 expected below also proves that it ran.
  int changes_after_load = -1;
  // The callback runs inside DoModal, while the dialog is open, so it can compare the controls
  // with the members of dlg.
  script.on_dialog(kTemplate, [&](Dialog& d) {
    // Loaded from the members; the edit's change notifications were not routed meanwhile.
    EXPECT_EQ(d.item(kAge).text(), "30");
    EXPECT_EQ(d.item(kName).text(), "Ann");
    EXPECT_EQ(d.item(kCheck).check_state(), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(d.item(kRadioB).check_state(), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(d.item(kColour).text(), "Green");
    // Taken before the typing below, which does raise notifications.
    changes_after_load = dlg.changes;
    d.type(kAge, "42");
    d.type(kName, "Bob");
    d.check(kCheck, false);
    d.click(kRadioA);
    // The start of an item's text is enough to select it: "Bl" finds "Blue", and "Thr" finds
    // "Three", which is index 2.
    d.select(kColour, "Bl");
    d.select(kList, "Thr");
    d.click(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(changes_after_load, 0);
  // The exact number depends on how many changes the typing causes, so the test asks just for more
  // than none.
  EXPECT_GT(dlg.changes, 0);
  EXPECT_EQ(dlg.m_nAge, 42);
  EXPECT_STREQ(dlg.m_strName, "Bob");
  EXPECT_EQ(dlg.m_nCheck, 0);
  EXPECT_EQ(dlg.m_nRadio, 0);
  EXPECT_STREQ(dlg.m_strColour, "Blue");
  EXPECT_EQ(dlg.m_nList, 2);
  // The members can still be read after the window is gone, because they were stored before the
  // dialog closed.
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_EQ(dlg.m_nameEdit.m_hWnd, nullptr);  // the bound control went with the dialog
  EXPECT_EQ(script.count(qv::user::automation::Kind::Dialog), 1u);
}

TEST_F(DialogTest, FailedCheckKeepsTheDialogOpenOnTheControlWithItsTextSelected) {
  // Each row has a text that must be refused and one that must pass. 151 is one past the upper
  // bound and 150 is the bound itself. "Bartholomew" has 11 characters against a limit of 8.
  struct Case {
    int control;
    const char* bad;
    const char* good;
    const char* message_part;
  } cases[] = {
      {kAge, "4x2", "42", "integer"},
      {kAge, "151", "150", "between 0 and 150"},
      // Typing stops at the limit the check set; the text can still be set past it.
      {kName, "Bartholomew", "Bart", "no more than 8 characters"},
  };
  for (const Case& c : cases) {
    CEntryDlg dlg;
    Script script;
    std::string shown;
    // The message box opens from within the click on OK. This rule answers it there, so that the
    // click can return to the dialog's callback.
    script.on_message_box([&](qv::user::automation::Prompt& p) {
      shown = p.text();
      p.press(IDOK);
    });
    script.on_dialog(kTemplate, [&](Dialog& d) {
      d.item(c.control).send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.bad));
      d.click(IDOK);
      // The refused OK has come back and the dialog is still running, so the input can be
      // corrected and OK clicked again.
      EXPECT_FALSE(d.ended()) << c.bad;
      EXPECT_TRUE(d.item(c.control).focused()) << c.bad;
      DWORD start = 0, end = 0;
      d.item(c.control).send(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
      EXPECT_EQ(start, 0u) << c.bad;
      // The selection runs from 0 to the text's length, for example 0 to 3 for "4x2", so new
      // typing replaces the bad text.
      EXPECT_EQ(end, std::string(c.bad).size()) << c.bad;
      d.type(c.control, c.good);
      d.click(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK) << c.bad;
    EXPECT_NE(shown.find(c.message_part), std::string::npos) << shown;
    // Exactly one message means that the corrected text passed without another complaint.
    EXPECT_EQ(script.count(qv::user::automation::Kind::Message), 1u) << c.bad;
  }
}

TEST_F(DialogTest, UnansweredModalDialogIsCancelledAndChangesNothing) {
  CEntryDlg dlg;
  // With no script to answer it, the dialog is cancelled. Cancelling doesn't store the controls,
  // so the members keep their starting values.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.m_nAge, 30);
  EXPECT_STREQ(dlg.m_strName, "Ann");

  CDialog missing(999);
  // The resources have no template 999. The -1 can't be mistaken for the id of a button.
  EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(DialogTest, LoadingLimitsTheEditToTheCheckedLength) {
  CEntryDlg dlg;
  // Create runs OnInitDialog, and the loading there binds the name edit and sets its limit before
  // this call returns.
  ASSERT_TRUE(dlg.Create(kTemplate));
  EXPECT_EQ(dlg.m_nameEdit.GetLimitText(), 8u);
  EXPECT_STREQ(CString([&] {
                 CString s;
                 dlg.GetDlgItemText(kAge, s);
                 return s;
               }()),
               "30");
  // No modal loop ends this dialog, so the test destroys the window while its object still exists.
  dlg.DestroyWindow();
}

// A class-library exception inside the modal loop, out of the dialog's message pre-translation
// or out of the code answering the dialog, ends DoModal with -1: the exception is deleted, the
// owner is enabled again, no window is left, and the dialog runs again as before.
TEST_F(DialogTest, AnExceptionInTheModalLoopGivesMinusOneAndLeavesNothingBehind) {
  // Static because a local class can't use the automatic variables of the function around it.
  static int deleted;
  struct CCountedException : CException {
    // The library throws exceptions by pointer and leaves it to the catcher to delete them, so
    // this destructor shows whether that happened.
    ~CCountedException() override { ++deleted; }
  };
  // The exception comes either from the dialog's handling of a key message or from the script's
  // callback.
  enum class From { PreTranslation, Answer };
  struct CThrowingDlg : CEntryDlg {
    bool armed = false;
    BOOL PreTranslateMessage(MSG* pMsg) override {
      if (armed && pMsg->message == WM_KEYDOWN) {
        // Disarmed before the throw, so that the same object can be run a second time and handle
        // its keys normally.
        armed = false;
        throw new CCountedException;
      }
      return CEntryDlg::PreTranslateMessage(pMsg);
    }
  };
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  for (From from : {From::PreTranslation, From::Answer}) {
    SCOPED_TRACE(from == From::PreTranslation ? "pre-translation" : "answer");
    deleted = 0;
    CThrowingDlg dlg;
    // The constructor of CEntryDlg takes no parent, so the owner is set directly. It must be set
    // before DoModal, which disables it.
    dlg.m_pParentWnd = &owner;
    dlg.armed = from == From::PreTranslation;
    HWND shown = nullptr;
    // Starts as true, so the false expected below shows that the callback ran and found the owner
    // disabled.
    bool ownerEnabledWhileOpen = true;
    {
      Script script;
      script.on_dialog(kTemplate, [&](Dialog& d) {
        // The handle is kept before anything can throw, because dlg no longer has it once DoModal
        // has returned.
        shown = d.hwnd();
        ownerEnabledWhileOpen = owner.IsWindowEnabled() != FALSE;
        if (from == From::Answer) throw new CCountedException;
        // The Tab key gives the armed PreTranslateMessage its WM_KEYDOWN. In the other case the
        // callback has already thrown and doesn't get here.
        d.press(VK_TAB);
      });
      EXPECT_EQ(dlg.DoModal(), -1);
    }
    // One throw must give one deletion: 0 would mean that the exception was leaked.
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(ownerEnabledWhileOpen);
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_NE(shown, nullptr);
    EXPECT_FALSE(::IsWindow(shown));
    EXPECT_EQ(dlg.m_hWnd, nullptr);

    Script again;
    // The second run uses the same dialog object and presses Tab again. It would fail if the first
    // run had left a window, a disabled owner or a stale state behind.
    again.on_dialog(kTemplate, [&](Dialog& d) {
      ownerEnabledWhileOpen = owner.IsWindowEnabled() != FALSE;
      d.type(kAge, "42");
      d.press(VK_TAB);
      d.click(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nAge, 42);
    EXPECT_FALSE(ownerEnabledWhileOpen);
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_EQ(dlg.m_hWnd, nullptr);
  }
}

// A modeless dialog whose OnInitDialog ends or destroys it is not made: Create answers FALSE and
// no window is left. A modal one ended there returns its result from DoModal.
TEST_F(DialogTest, ModelessDialogEndedByItsInitialisationIsNotMade) {
  // The bytes live until the end of the test, so they outlast the modeless dialogs and the modal
  // one made from them.
  std::vector<std::uint8_t> bytes = res::write_dialog_template(dialog(u"Init", {item(0x81, kAge, WS_TABSTOP)}));
  enum class Init { Keep, End, Destroy };
  struct CInitDlg : CDialog {
    Init how = Init::Keep;
    BOOL OnInitDialog() override {
      // The base class runs first, so the dialog is fully set up when it is ended or destroyed.
      CDialog::OnInitDialog();
      if (how == Init::End) EndDialog(IDCANCEL);
      if (how == Init::Destroy) DestroyWindow();
      // After DestroyWindow there is no window left, so nothing touches it between that call and
      // this return.
      return TRUE;
    }
  };
  struct Case {
    Init how;
    BOOL created;
  } cases[] = {{Init::Keep, TRUE}, {Init::End, FALSE}, {Init::Destroy, FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.how));
    CInitDlg dlg;
    dlg.how = c.how;
    EXPECT_EQ(dlg.CreateIndirect(reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), nullptr), c.created);
    // The object's handle must agree with the result: a dialog that was not made may not keep one.
    EXPECT_EQ(dlg.m_hWnd != nullptr, c.created == TRUE);
    if (dlg.m_hWnd) dlg.DestroyWindow();
  }
  // The same ending means something else here. The value given to EndDialog becomes the result of
  // DoModal, so IDCANCEL is expected and not the -1 of a failure.
  CInitDlg modal;
  modal.how = Init::End;
  ASSERT_TRUE(modal.InitModalIndirect(reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), nullptr));
  EXPECT_EQ(modal.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, ModelessDialogFromMemoryTemplateWithAParent) {
  // WS_CHILD places the dialog inside its parent window, and DS_CONTROL lets it act as a part of
  // that window, with its controls in the parent's tab order.
  std::vector<std::uint8_t> bytes =
      res::write_dialog_template(dialog(u"Memory", {item(0x81, kAge, WS_TABSTOP | WS_BORDER)}, WS_CHILD | DS_CONTROL));
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "p", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr));
  struct CPane : CDialog {
    BOOL initialised = FALSE;
    BOOL OnInitDialog() override {
      initialised = TRUE;
      return CDialog::OnInitDialog();
    }
  } pane;
  ASSERT_TRUE(pane.CreateIndirect(reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), &parent));
  EXPECT_TRUE(pane.initialised);
  EXPECT_EQ(::GetParent(pane.m_hWnd), parent.m_hWnd);
  EXPECT_NE(pane.GetDlgItem(kAge), nullptr);
  // The handle must lead to the pane's own object. A temporary wrapper would not do, as messages
  // would miss the overrides of CPane.
  EXPECT_EQ(CWnd::FromHandlePermanent(pane.m_hWnd), &pane);
}

// A dialog's start-up that meets damage of its template (a control its code needs is missing, a
// copy of the template that does not fit) names the module and the template, and fails.
TEST_F(DialogTest, AStartUpThatMeetsItsTemplatesDamageNamesTheModuleAndTheTemplate) {
  constexpr int kDamaged = 101;
  // The template has control 10 and lacks control 11, which both ways of starting the dialog ask
  // for.
  builder_.add_dialog(res::ResourceId(kDamaged), dialog(u"Damaged", {item(0x81, kAge, WS_TABSTOP)}));
  // The fixture has already loaded its resources once, so they are loaded again to include the
  // template just added.
  LoadResources();
  // Type 5 is RT_DIALOG. The text stops after the comma because the rest of the parenthesis is not
  // compared.
  const std::string named = "win-test-resources: the dialog template (type 5, name 101, ";
  struct CNeedy : CDialog {
    bool exchange = true;
    CEdit edit;
    CNeedy() : CDialog(kDamaged) {}
    BOOL OnInitDialog() override {
      // This way leaves out the base class, so no data exchange runs and the missing control is
      // met by SubclassDlgItem instead.
      if (!exchange) return edit.SubclassDlgItem(kName, this) ? TRUE : FALSE;
      return CDialog::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* pDX) override {
      CString name;
      DDX_Text(pDX, kName, name);
    }
  };
  enum class Start { Exchange, Subclass, CutCopy };
  const struct {
    Start start;
    const char* said;
  } cases[] = {
      {Start::Exchange, "has no control 11 that the dialog's code exchanges data with"},
      {Start::Subclass, "has no control 11 that the dialog's code needs"},
      {Start::CutCopy, "does not fit its resource"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    std::string notes;
    // The sink writes into a local string by reference, so the previous one is put back before
    // that string goes out of scope.
    auto previous = qv::kernel::set_debug_sink([&](std::string_view text) { notes += text; });
    CNeedy dlg;
    dlg.exchange = c.start == Start::Exchange;
    if (c.start == Start::CutCopy) {
      // The copy a caller makes of the template (to change its style), one byte short.
      const std::vector<std::uint8_t> bytes(
          res::find(module_, RT_DIALOG, MAKEINTRESOURCE(kDamaged)).begin(),
          res::find(module_, RT_DIALOG, MAKEINTRESOURCE(kDamaged)).end() - 1);
      HGLOBAL block = ::GlobalAlloc(GMEM_FIXED, bytes.size());
      std::memcpy(::GlobalLock(block), bytes.data(), bytes.size());
      {
        // A block of memory doesn't show which resource it was copied from. This object supplies
        // the module and the template's name while it is in scope, so it must enclose the
        // CreateIndirect call.
        const qv::user::TemplateOrigin origin(module_,
                                              qv::user::dialog_resource_name(module_, MAKEINTRESOURCE(kDamaged)));
        EXPECT_FALSE(dlg.CreateIndirect(static_cast<LPCDLGTEMPLATE>(::GlobalLock(block)), nullptr));
      }
      ::GlobalUnlock(block);
      ::GlobalUnlock(block);
      ::GlobalFree(block);
    } else {
      // The result is not checked here. The notes below are what counts, and a window that was
      // made after all is destroyed before them.
      dlg.Create(kDamaged, nullptr);
    }
    qv::kernel::set_debug_sink(previous);
    if (dlg.m_hWnd) dlg.DestroyWindow();
    EXPECT_NE(notes.find(named), std::string::npos) << notes;
    EXPECT_NE(notes.find(c.said), std::string::npos) << notes;
  }
}

}  // namespace
}  // namespace qv::mfc::test
