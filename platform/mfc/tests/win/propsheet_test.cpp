// Property sheets: pages made when first shown, validation on leaving a page, Apply enabled by
// changed pages, OK and Cancel over the pages that were shown, the sheet's own creation styles.
#include <string>
#include <vector>

#include "debug_capture.h"
#include "kernel/modules.h"
#include "user/automation.h"
#include "win_fixture.h"

namespace qv::mfc::test {
namespace {

using qv::user::automation::Dialog;
using qv::user::automation::Script;

constexpr int kGeneral = 200, kMore = 201;
// Different on the two pages, because the tests look up both controls through the sheet's dialog
// and not through a page.
constexpr int kValue = 10, kFlag = 20;

// One log for all pages, so the order between pages can be checked too. The fixture clears it
// before each test.
std::vector<std::string> g_log;

// Each override logs before it calls the base, so a refused OnKillActive or OnApply still leaves
// its entry.
class CLoggedPage : public CPropertyPage {
 public:
  CLoggedPage(UINT id, const char* name) : CPropertyPage(id), name_(name) {}
  BOOL OnSetActive() override {
    g_log.push_back(name_ + " set active");
    return CPropertyPage::OnSetActive();
  }
  // The base runs the page's data exchange; a failed check makes it return FALSE, which keeps the
  // page active.
  BOOL OnKillActive() override {
    g_log.push_back(name_ + " kill active");
    return CPropertyPage::OnKillActive();
  }
  BOOL OnApply() override {
    g_log.push_back(name_ + " apply");
    return CPropertyPage::OnApply();
  }
  void OnReset() override { g_log.push_back(name_ + " reset"); }

 private:
  std::string name_;
};

class CGeneralPage : public CLoggedPage {
 public:
  CGeneralPage() : CLoggedPage(kGeneral, "general") {}
  int m_nValue = 5;

 protected:
  // The check directly follows the transfer of the same control, so a failure puts the focus back
  // there. 1 and 99 themselves are allowed: 7 and 50 pass, 500 is refused.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, kValue, m_nValue);
    DDV_MinMaxInt(pDX, m_nValue, 1, 99);
  }
  // SetModified is what enables the Apply button of the sheet.
  afx_msg void OnChange() { SetModified(); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CGeneralPage, CLoggedPage)
  ON_EN_CHANGE(kValue, OnChange)
END_MESSAGE_MAP()

class CMorePage : public CLoggedPage {
 public:
  CMorePage() : CLoggedPage(kMore, "more") {}
  int m_nFlag = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override { DDX_Check(pDX, kFlag, m_nFlag); }
};

class CContextHelpSheet : public CPropertySheet {
 public:
  using CPropertySheet::CPropertySheet;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override {
    // Changed before the base call, so the base and the creation after it both see the added
    // style.
    cs.dwExStyle |= WS_EX_CONTEXTHELP;
    return CPropertySheet::PreCreateWindow(cs);
  }
};

class PropertySheet : public WinTest {
 protected:
  PropertySheet() {
    g_log.clear();
    builder_.add_dialog(res::ResourceId(kGeneral),
                        dialog(u"General", {item(0x81, kValue, WS_TABSTOP | WS_BORDER)}, WS_CHILD | WS_CAPTION));
    builder_.add_dialog(res::ResourceId(kMore),
                        dialog(u"More", {item(0x80, kFlag, WS_TABSTOP | BS_AUTOCHECKBOX, u"Flag")}, WS_CHILD | WS_CAPTION));
    LoadResources();
    // The order of the calls gives the page indexes: general is 0 and more is 1.
    sheet_.AddPage(&general_);
    sheet_.AddPage(&more_);
  }

  CContextHelpSheet sheet_{"Settings"};
  CGeneralPage general_;
  CMorePage more_;
};

TEST_F(PropertySheet, OkValidatesTheActivePageAndAppliesEveryPageShown) {
  Script script;
  script.on_dialog("Settings", [&](Dialog& d) {
    EXPECT_TRUE(d.item(ID_HELP).visible());
    // Filling the page on its first display must not count as a change.
    EXPECT_FALSE(d.item(ID_APPLY_NOW).enabled());
    d.type(kValue, "7");
    EXPECT_TRUE(d.item(ID_APPLY_NOW).enabled());  // the page said it changed
    // Moving the selection leaves the first page through its check; a nonzero answer means the
    // switch took place. The page left is hidden rather than destroyed, so kValue can still be
    // looked up.
    EXPECT_TRUE(d.send(PSM_SETCURSEL, 1));
    EXPECT_EQ(sheet_.GetActiveIndex(), 1);
    EXPECT_FALSE(d.item(kValue).visible());
    d.check(kFlag);
    d.click(IDOK);
  });
  EXPECT_EQ(sheet_.DoModal(), IDOK);
  // OK first leaves the active page, which validates it, and only then applies the shown pages in
  // index order. The first page was already validated by the switch, so it has one "kill active"
  // entry.
  EXPECT_EQ(g_log, (std::vector<std::string>{"general set active", "general kill active", "more set active",
                                             "more kill active", "general apply", "more apply"}));
  EXPECT_EQ(general_.m_nValue, 7);
  EXPECT_EQ(more_.m_nFlag, 1);
  EXPECT_EQ(general_.m_hWnd, nullptr);
}

TEST_F(PropertySheet, ApplyKeepsTheSheetOpenAndTurnsItselfOff) {
  Script script;
  script.on_dialog("Settings", [&](Dialog& d) {
    d.type(kValue, "8");
    d.click(ID_APPLY_NOW);
    EXPECT_FALSE(d.ended());
    EXPECT_FALSE(d.item(ID_APPLY_NOW).enabled());
    EXPECT_EQ(general_.m_nValue, 8);
    d.click(IDCANCEL);
  });
  EXPECT_EQ(sheet_.DoModal(), IDCANCEL);
  // Apply validates and applies the page without leaving it, so no second "set active" follows.
  // Cancel then resets only the shown page, and the value 8 that was applied stays in the member.
  EXPECT_EQ(g_log, (std::vector<std::string>{"general set active", "general kill active", "general apply", "general reset"}));
}

TEST_F(PropertySheet, PageThatFailsItsCheckStaysActive) {
  Script script;
  // Answers the message box that the failed check puts up; it appears while the sheet's callback
  // is still running.
  script.on_message_box("", IDOK);
  script.on_dialog("Settings", [&](Dialog& d) {
    d.type(kValue, "500");
    EXPECT_FALSE(d.send(PSM_SETCURSEL, 1));
    EXPECT_EQ(sheet_.GetActiveIndex(), 0);
    d.click(IDOK);  // the same check keeps OK from ending the sheet
    EXPECT_FALSE(d.ended());
    d.type(kValue, "50");
    d.click(IDOK);
  });
  EXPECT_EQ(sheet_.DoModal(), IDOK);
  // One box for the refused switch and one for the refused OK; the final OK with 50 raises none.
  EXPECT_EQ(script.count(qv::user::automation::Kind::Message), 2u);
  EXPECT_EQ(general_.m_nValue, 50);
  EXPECT_EQ(more_.m_nFlag, 0);  // never shown, never applied
}

TEST_F(PropertySheet, UnansweredSheetIsCancelledAndResetsOnlyPagesShown) {
  // With no window yet, this only chooses the page the sheet will open on.
  sheet_.SetActivePage(1);
  EXPECT_EQ(sheet_.GetActiveIndex(), 1);
  EXPECT_EQ(sheet_.DoModal(), IDCANCEL);
  // Cancelling does not validate, so there is no "kill active", and the first page, never shown,
  // has no entry at all.
  EXPECT_EQ(g_log, (std::vector<std::string>{"more set active", "more reset"}));
}

TEST_F(PropertySheet, SheetsCreationStylesGoThroughPreCreateWindow) {
  DWORD exstyle = 0;
  Script script;
  // The style is read in the callback because the window no longer exists after DoModal. The
  // callback presses nothing, so the sheet ends as an unanswered one.
  script.on_dialog("Settings", [&](Dialog& d) { exstyle = static_cast<DWORD>(::GetWindowLongA(d.hwnd(), GWL_EXSTYLE)); });
  sheet_.DoModal();
  EXPECT_TRUE(exstyle & WS_EX_CONTEXTHELP);
}

// A class-library exception out of the sheet's loop goes on to the caller of DoModal, with the
// owner enabled again and the sheet and its pages taken down; the sheet then runs as before.
TEST_F(PropertySheet, AnExceptionOutOfTheLoopLeavesTheOwnerEnabledAndNoWindow) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  // Names the window that DoModal disables while the sheet is open and has to enable again on
  // every way out.
  sheet_.m_pParentWnd = &owner;
  HWND shown = nullptr;
  bool caught = false;
  {
    // The block ends this script and its callback before the second one registers for the same
    // title.
    Script script;
    script.on_dialog("Settings", [&](Dialog& d) {
      shown = d.hwnd();
      AfxThrowNotSupportedException();
    });
    try {
      sheet_.DoModal();
    } catch (CException* e) {
      caught = e->IsKindOf(RUNTIME_CLASS(CNotSupportedException)) != FALSE;
      // Class-library exceptions are caught by pointer and released with Delete, which lets the
      // object decide whether its memory is to be freed.
      e->Delete();
    }
  }
  EXPECT_TRUE(caught);
  EXPECT_TRUE(owner.IsWindowEnabled());
  EXPECT_NE(shown, nullptr);
  EXPECT_FALSE(::IsWindow(shown));
  EXPECT_EQ(sheet_.m_hWnd, nullptr);
  EXPECT_EQ(general_.m_hWnd, nullptr);

  // Starts as true, so the later EXPECT_FALSE holds only if the callback ran and found the owner
  // disabled.
  bool ownerEnabledWhileOpen = true;
  Script again;
  again.on_dialog("Settings", [&](Dialog& d) {
    ownerEnabledWhileOpen = owner.IsWindowEnabled() != FALSE;
    d.type(kValue, "7");
    d.click(IDOK);
  });
  EXPECT_EQ(sheet_.DoModal(), IDOK);
  EXPECT_EQ(general_.m_nValue, 7);
  EXPECT_FALSE(ownerEnabledWhileOpen);
  EXPECT_TRUE(owner.IsWindowEnabled());
}

// A click on the middle of tab n of the sheet's tab control.
bool ClickTab(const Dialog& d, int n) {
  qv::user::automation::Window tabs = d.item(AFX_IDC_TAB_CONTROL);
  // TCM_GETITEMRECT fills this in the client coordinates of the tab control; the midpoint keeps
  // the click off the tab's edges.
  RECT r{};
  tabs.send(TCM_GETITEMRECT, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(&r));
  return tabs.click_at(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

TEST_F(PropertySheet, TabsNameThePagesAndSwitchThem) {
  CLoggedPage titled(kMore, "titled");
  // Without this flag pszTitle is not used and the tab would take its text from the template's
  // caption, "More".
  titled.m_psp.dwFlags |= PSP_USETITLE;
  titled.m_psp.pszTitle = "Own title";
  sheet_.AddPage(&titled);
  std::vector<std::string> titles;
  Script script;
  script.on_message_box("", IDOK);
  script.on_dialog("Settings", [&](Dialog& d) {
    qv::user::automation::Window tabs = d.item(AFX_IDC_TAB_CONTROL);
    ASSERT_TRUE(tabs);
    for (int n = 0; n < static_cast<int>(tabs.send(TCM_GETITEMCOUNT)); ++n) {
      char text[32] = "";
      TCITEM item{};
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = sizeof text;
      tabs.send(TCM_GETITEMA, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(&item));
      titles.push_back(text);
    }
    // The page lies in the tabs' display area.
    RECT page{}, area{};
    ::GetWindowRect(general_.m_hWnd, &page);
    ::GetWindowRect(tabs.hwnd(), &area);
    // FALSE turns the tab control's window rectangle into its display area. Both rectangles are in
    // screen coordinates, so their corners can be compared directly.
    tabs.send(TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    EXPECT_EQ(page.top, area.top);
    EXPECT_EQ(page.left, area.left);

    ASSERT_TRUE(ClickTab(d, 1));
    EXPECT_EQ(sheet_.GetActiveIndex(), 1);
    EXPECT_TRUE(d.item(kFlag).visible());
    d.send(PSM_SETCURSEL, 0);
    EXPECT_EQ(tabs.send(TCM_GETCURSEL), 0);  // the tabs follow the page shown
    d.type(kValue, "500");
    ASSERT_TRUE(ClickTab(d, 2));
    EXPECT_EQ(sheet_.GetActiveIndex(), 0);  // the page's check fails: it stays, and so does its tab
    EXPECT_EQ(tabs.send(TCM_GETCURSEL), 0);
    // A valid value is needed first: switching by keyboard goes through the same check that has
    // just refused the click.
    d.type(kValue, "9");
    d.item(kValue).press(VK_TAB, qv::user::automation::kControl);
    EXPECT_EQ(sheet_.GetActiveIndex(), 1);
    // Sent to kFlag because its page is now the one shown; Ctrl+Tab goes forward and
    // Ctrl+Shift+Tab back.
    d.item(kFlag).press(VK_TAB, qv::user::automation::kControl | qv::user::automation::kShift);
    EXPECT_EQ(sheet_.GetActiveIndex(), 0);
    d.click(IDCANCEL);
  });
  EXPECT_EQ(sheet_.DoModal(), IDCANCEL);
  // The first two texts come from the template captions, the third from pszTitle, although that
  // page shares the template of "More".
  EXPECT_EQ(titles, (std::vector<std::string>{"General", "More", "Own title"}));
}

TEST_F(PropertySheet, ModelessSheetHasNoButtonsAndShowsItsStartPage) {
  // The last argument is the index of the start page, so more opens first and general has no
  // window until it is selected.
  CPropertySheet modeless("Modeless", nullptr, 1);
  CGeneralPage general;
  CMorePage more;
  modeless.AddPage(&general);
  modeless.AddPage(&more);
  ASSERT_TRUE(modeless.Create());
  EXPECT_EQ(::GetDlgItem(modeless.m_hWnd, IDOK), nullptr);
  EXPECT_EQ(modeless.GetActivePage(), &more);
  EXPECT_EQ(general.m_hWnd, nullptr);
  EXPECT_TRUE(modeless.SetActivePage(&general));
  EXPECT_NE(general.m_hWnd, nullptr);
  // A modeless sheet is ended by its caller, and its pages' windows go with it.
  modeless.DestroyWindow();
  EXPECT_EQ(more.m_hWnd, nullptr);
}

}  // namespace
}  // namespace qv::mfc::test

namespace qv::mfc::test {
namespace {

// A template cut short in its resource, with the bytes cut off in the next resource, so that a
// read past the resource would find a whole template.
void add_cut_template(res::ModuleBuilder& builder, int id, const res::DialogTemplate& t) {
  // The last 6 bytes go into the second resource and the rest into the first, so the two together
  // hold the template exactly once, with nothing changed but the recorded size.
  const std::vector<std::uint8_t> whole = res::write_dialog_template(t);
  builder.add_raw(res::ResourceId(res::kTypeDialog), res::ResourceId(id), res::kDefaultResourceLanguage,
                  std::vector<std::uint8_t>(whole.begin(), whole.end() - 6));
  builder.add_raw(res::ResourceId(res::kTypeRcdata), res::ResourceId(id), res::kDefaultResourceLanguage,
                  std::vector<std::uint8_t>(whole.end() - 6, whole.end()));
}

class CutTemplates : public WinTest {
 protected:
  CutTemplates() {
    // Only this template is cut. The other page is whole, so a failure can come only from the
    // first one.
    add_cut_template(builder_, kGeneral,
                     dialog(u"General", {item(0x81, kValue, WS_TABSTOP | WS_BORDER)}, WS_CHILD | WS_CAPTION));
    builder_.add_dialog(res::ResourceId(kMore),
                        dialog(u"More", {item(0x80, kFlag, WS_TABSTOP | BS_AUTOCHECKBOX, u"Flag")}, WS_CHILD | WS_CAPTION));
    LoadResources();
  }
};

// A sheet whose page's template does not fit its resource is not made, and the module is named;
// so is a dialog made from such a template through LockResource.
TEST_F(CutTemplates, SheetAndDialogFromATemplateThatDoesNotFitFailNamingTheModule) {
  // Must be in place before the sheet is tried, because the reports are read back from it
  // afterwards.
  qv::test::DebugCapture debug;
  {
    CPropertySheet sheet("Settings");
    CLoggedPage general(kGeneral, "general"), more(kMore, "more");
    sheet.AddPage(&general);
    sheet.AddPage(&more);
    // -1 says that the sheet could not be made, as opposed to IDCANCEL for one that was shown and
    // cancelled.
    EXPECT_EQ(sheet.DoModal(), -1);
    EXPECT_EQ(sheet.m_hWnd, nullptr);
  }
  char name[MAX_PATH] = "";
  ASSERT_GT(GetModuleFileNameA(module_, name, sizeof name), 0u);
  // One report although the sheet has two pages, since only one of the templates is cut.
  EXPECT_EQ(debug.count({name, "does not fit its resource", "property page"}), 1u) << debug.all();
  {
    CDialog dlg;
    EXPECT_FALSE(dlg.Create(MAKEINTRESOURCE(kGeneral)));
    EXPECT_EQ(dlg.m_hWnd, nullptr);
  }
  // Type 5 is the dialog resource type and 200 is kGeneral, so the report identifies the resource
  // as well as the module.
  EXPECT_EQ(debug.count({name, "does not fit its resource", "dialog template (type 5, name 200"}), 1u) << debug.all();
}

}  // namespace
}  // namespace qv::mfc::test
