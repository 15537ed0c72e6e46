// The property list with its in-place editors and masked edit: a value edited through the
// keyboard and stored in the ADDRESS row, row navigation, the mask's typing rules, and the
// masked edit's number round trip for every area-code length.
#include "contactbook/properties_list_ctrl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "contactbook/addr_columns.h"
#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "pic_edit.h"
#include "property_editors.h"
#include "qvhelp/qvhelp.h"
#include "service_fixture.h"
#include "user/automation.h"
#include "user/testing.h"

namespace contactbook::test {
namespace {

using qv::user::automation::Window;

// A window holding a button, the list and another button, passing the list's notifications on
// as the property dialog does.
class Host : public CWnd {
 public:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (list && header && header->idFrom == IDC_PROPERTY_LIST) {
      *pResult = list->HandleParentNotify(WM_NOTIFY, static_cast<UINT>(wParam), header);
      return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
  }
  CPropertiesListCtrl* list = nullptr;
};

class PropertyList : public ServiceTest {
 protected:
  void SetUp() override {
    qv::contactbook::ResetFeatureCache();
    ASSERT_TRUE(Start());
  }
  void TearDown() override {
    if (list_->m_hWnd) list_->DestroyWindow();
    if (host_.m_hWnd) host_.DestroyWindow();
    qv::contactbook::ResetFeatureCache();
  }

  void Open() {
    ASSERT_TRUE(host_.CreateEx(WS_EX_CONTROLPARENT, AfxRegisterWndClass(0), "Host", WS_POPUP | WS_VISIBLE, 0, 0, 500,
                               400, nullptr, nullptr));
    before_.Create("Before", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 60, 20), &host_, 100);
    host_.list = list_.get();
    ASSERT_TRUE(list_->Create(&book_, WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDRAWFIXED,
                             CRect(0, 30, 480, 330), &host_, IDC_PROPERTY_LIST));
    after_.Create("After", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 340, 60, 360), &host_, 101);
  }

  void ShowPerson(int id) {
    CPersonEntry person(id, book_.GetAddressTable(Tables()), nullptr);
    list_->SetEntry(&person);
  }

  std::string Field(int id, const char* name) {
    ADDRESS& table = *book_.GetAddressTable(Tables());
    EXPECT_EQ(table.data.top(), 0);
    EXPECT_EQ(table.data.seek(static_cast<double>(id)), 0);
    std::string text = table.data.field(name).text();
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, text.find_first_not_of(' '));
    return text;
  }

  Host host_;
  CButton before_, after_;
  std::unique_ptr<CPropertiesListCtrl> list_ = std::make_unique<CPropertiesListCtrl>();
};

TEST_F(PropertyList, EditsInPlaceAndStoresTheRow) {
  AddPeople({{{3, "Ann", "Lee", "Acme", {{0, "1", "503", "555-0100", "Home", 0}}}}});
  Open();
  ShowPerson(3);
  EXPECT_EQ(list_->GetItemCount(), 27);
  EXPECT_TRUE(list_->IsShowingPersonRows());
  char text[64] = {};
  list_->GetItemText(0, 1, text, sizeof text);
  EXPECT_STREQ(text, "Ann");

  // Tabbing into the list opens the first row with its text selected.
  Window(before_.m_hWnd).focus();
  ::SetFocus(list_->m_hWnd);
  CPropertyEdit* edit = list_->GetTextEditor();
  ASSERT_EQ(GetFocus(), edit->m_hWnd);
  EXPECT_EQ(edit->m_iItem, 0);
  EXPECT_EQ(Window(edit->m_hWnd).text(), "Ann");
  int start = -1, end = -1;
  edit->GetSel(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 3);

  struct Step {
    UINT key;
    const char* typed;
    int row_after;
  } steps[] = {{VK_TAB, "Anna", 1}, {VK_RETURN, "Li", 2}, {VK_UP, nullptr, 1}, {VK_DOWN, nullptr, 2},
               {VK_ESCAPE, nullptr, 2}};
  for (const Step& s : steps) {
    if (s.typed) Window(GetFocus()).type(s.typed);
    Window(GetFocus()).press(s.key);
    EXPECT_EQ(list_->GetTextEditor()->m_iItem, s.row_after) << s.key;
  }
  EXPECT_EQ(Field(3, "FIRST_NAME"), "Anna");
  EXPECT_EQ(Field(3, "LAST_NAME"), "Li");
  list_->GetItemText(1, 1, text, sizeof text);
  EXPECT_STREQ(text, "Li");

  // Shift+Tab on the first row looks for a control before the list in the host's parent (none
  // here) and keeps the edit; Tab on the last row moves on to the control after the list.
  Window(GetFocus()).press(VK_UP);
  Window(GetFocus()).press(VK_UP);
  EXPECT_EQ(edit->m_iItem, 0);
  Window(GetFocus()).press(VK_TAB, qv::user::automation::kShift);
  EXPECT_EQ(GetFocus(), edit->m_hWnd);
  EXPECT_EQ(edit->m_iItem, 0);
  Window(GetFocus()).press(VK_NEXT);
  Window(GetFocus()).press(VK_NEXT);
  Window(GetFocus()).press(VK_NEXT);
  const int last = list_->GetItemCount() - 1;
  EXPECT_EQ(list_->GetComboEditor()->m_iItem, last);
  Window(GetFocus()).press(VK_TAB);
  EXPECT_EQ(GetFocus(), after_.m_hWnd);
  EXPECT_FALSE(list_->GetComboEditor()->IsWindowVisible());
  EXPECT_FALSE(edit->IsWindowVisible());
}

TEST_F(PropertyList, NumberTypesAndPhoneNumbersOpenTheirEditors) {
  AddPeople({{{3, "Ann", "Lee", "", {{0, "1", "503", "555-0100", "Home", 0}}}}});
  Open();
  ShowPerson(3);
  // Rows 11 and 12: slot 1's number and its type (the sort row shown, no video-phone row).
  RECT rect;
  list_->GetEditRect(rect, 12);
  list_->GetComboEditor()->BeginEdit(rect, 12, list_->GetPersonDataColumn());
  CPropertyComboBox* combo = list_->GetComboEditor();
  EXPECT_EQ(combo->GetCount(), 4);
  EXPECT_EQ(combo->GetCurSel(), 0);
  combo->SetCurSel(2);
  combo->EndEdit();
  EXPECT_EQ(Field(3, "NUM_TYPE1"), "2");
  EXPECT_EQ(Field(3, "NT_STR1"), "01");
  // The same type again stores nothing.
  combo->BeginEdit(rect, 12, list_->GetPersonDataColumn());
  ADDRESS& table = *book_.GetAddressTable(Tables());
  ASSERT_EQ(table.data.top(), 0);
  ASSERT_EQ(table.data.seek(3.0), 0);
  table.NtStr(0).assign("x");
  table.data.flush();
  table.data.unlock();
  combo->EndEdit();
  EXPECT_EQ(Field(3, "NT_STR1"), "x");

  Window(list_->m_hWnd).click_at(POINT{rect.left + 10, rect.top - 5});
  CPicEdit* pic = list_->GetMaskedEditor();
  ASSERT_EQ(GetFocus(), pic->m_hWnd);
  EXPECT_EQ(pic->m_iItem, 11);
  EXPECT_EQ(pic->GetDisplayText(), CString("+ 1   (503) 555-0100"));
  // Leaving it unchanged stores nothing and marks no row.
  Window(before_.m_hWnd).focus();
  EXPECT_EQ(pic->m_arrChangedRows.GetSize(), 0);
  EXPECT_EQ(pic->m_arrSavedNumbers.GetSize(), 8);
  EXPECT_EQ(pic->m_arrSavedNumbers[0], CString("+ 1 (503) 555-0100"));
}

TEST_F(PropertyList, MaskedNumbersRoundTripForEveryAreaCodeLength) {
  struct Case {
    const char* digits;
    const char* typed;  // country, area code, local number as the mask takes them
    const char* area;
    const char* local;
  } cases[] = {{"3", "44 207946-0018", "207", "946-0018"},
               {"4", "44 2079946-0018", "2079", "946-0018"},
               {"5", "1  20345555-0100", "20345", "555-0100"},
               {"6", "61 203456555-0100", "203456", "555-0100"}};
  AddPeople({{{3, "Ann", "Lee", "", {}}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    qv::contactbook::ResetFeatureCache();
    qvhelpSetRegistryLocalString("", "AreaCodeDigits", c.digits);
    Open();
    ShowPerson(3);
    RECT rect;
    list_->GetEditRect(rect, 11);
    CPicEdit* pic = list_->GetMaskedEditor();
    pic->BeginEdit(rect, 11, list_->GetPersonDataColumn());
    Window(pic->m_hWnd).type(c.typed);
    Window(before_.m_hWnd).focus();
    EXPECT_EQ(Field(3, "NUM_AREA1"), c.area);
    EXPECT_EQ(Field(3, "NUM_1"), c.local);
    const CString shown = list_->GetPersonDataColumn()->GetString(11);
    EXPECT_STREQ(SplitAreaCode(shown), c.area);
    // Opened again, the box shows what was typed.
    pic->BeginEdit(rect, 11, list_->GetPersonDataColumn());
    CString data;
    pic->GetData(data, TRUE);
    EXPECT_STREQ(data, c.typed);
    Window(before_.m_hWnd).focus();
    list_->DestroyWindow();
    host_.DestroyWindow();
    list_ = std::make_unique<CPropertiesListCtrl>();
  }
}

TEST_F(PropertyList, GroupRowsAreNotEditedAndWidthsAreRemembered) {
  AddPeople({{{3, "Ann", "Lee", "", {}}}});
  AddGroup(9, "Team");
  AddMember(9, 3);
  const DWORD wide = 100000;
  qvhelpSetRegistryUserBinary("\\Contactbook", "PropDataColumnSize", &wide, sizeof wide);
  Open();
  RECT client;
  host_.GetClientRect(&client);
  EXPECT_EQ(list_->GetColumnWidth(0), 140);
  EXPECT_EQ(list_->GetColumnWidth(1), client.right);
  CGroupEntry group(9, nullptr, book_.GetAddressTable(Tables()), book_.GetGroupInfoTable(Tables()),
                    book_.GetGroupDataTable(Tables()));
  list_->SetEntry(&group);
  EXPECT_TRUE(list_->IsShowingGroupRows());
  ASSERT_EQ(list_->GetItemCount(), 1);
  char text[64] = {};
  list_->GetItemText(0, 1, text, sizeof text);
  EXPECT_STREQ(text, "Lee");
  Window(list_->m_hWnd).click();
  EXPECT_FALSE(list_->GetTextEditor()->IsWindowVisible());
  list_->SetColumnWidth(0, 90);
  list_->DestroyWindow();
  DWORD stored = 0;
  ASSERT_TRUE(qvhelpGetRegistryUserBinary("\\Contactbook", "PropDescColumnSize", &stored, sizeof stored));
  EXPECT_EQ(stored, 90u);
}

TEST_F(PropertyList, LeavingAPersonAsksAboutNumbersThatCannotBeDialled) {
  AddPeople({{{3, "Ann", "Lee", "", {{0, "1", "503", "555-0100", "Home", 0}}}}});
  struct Case {
    int answer;
    const char* number_after;
  } cases[] = {{IDNO, "555-0100"}, {IDYES, "-"}};
  for (const Case& c : cases) {
    Open();
    ShowPerson(3);
    CPicEdit* pic = list_->GetMaskedEditor();
    RECT rect;
    list_->GetEditRect(rect, 11);
    pic->BeginEdit(rect, 11, list_->GetPersonDataColumn());
    Window(pic->m_hWnd).type("1  503   -");
    Window(before_.m_hWnd).focus();
    ASSERT_EQ(pic->m_arrChangedRows.GetSize(), 1);
    EXPECT_EQ(Field(3, "NUM_1"), "-");
    std::vector<std::string> questions;
    qv::user::automation::Script script;
    script.on_message_box([&](qv::user::automation::Prompt& p) {
      questions.push_back(p.caption() + " | " + p.text());
      p.press(c.answer);
    });
    CPersonEntry person(3, book_.GetAddressTable(Tables()), nullptr);
    EXPECT_EQ(pic->CheckChangedNumbers(&person), -1);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "+1 (503)    - | This number cannot be dialed from the current location. Do you want to keep it?");
    EXPECT_EQ(Field(3, "NUM_1"), c.number_after);
    list_->DestroyWindow();
    host_.DestroyWindow();
    list_ = std::make_unique<CPropertiesListCtrl>();
  }
}

TEST_F(PropertyList, VideoPhoneRowComposesTypedNumbers) {
  qvhelpSetRegistryLocalString("\\ControlPanel", "VideoPhonePlatform", "Varnex Ostra 2.0");
  AddPeople({{{3, "Ann", "Lee", "", {}}}});
  struct Case {
    const char* typed;
    int button;  // 0: no composer expected
    const char* stored;
  } cases[] = {{"ann@example.org", 0, "ann@example.org"},
               {"+44 20 7946 0018", IDOK, "+44 (20) 7946 0018"},
               {"555 0199", IDCANCEL, "+44 (20) 7946 0018"}};
  Open();
  ShowPerson(3);
  ASSERT_EQ(list_->GetItemCount(), 28);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    int composers = 0;
    qv::user::automation::Script script;
    script.on_dialog(142, [&](qv::user::automation::Dialog& d) {
      ++composers;
      d.click(c.button);
    });
    RECT rect;
    list_->GetEditRect(rect, 11);
    list_->GetTextEditor()->BeginEdit(rect, 11, list_->GetPersonDataColumn());
    Window(list_->GetTextEditor()->m_hWnd).type(c.typed);
    Window(before_.m_hWnd).focus();
    EXPECT_EQ(composers, c.button ? 1 : 0);
    EXPECT_EQ(Field(3, "EMAIL_ADR1"), c.stored);
  }
}

class MaskedEdit : public ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.CreateEx(0, AfxRegisterWndClass(0), "Host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr,
                               nullptr));
    ASSERT_TRUE(edit_.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(0, 0, 200, 20), &host_, 557));
  }
  void TearDown() override {
    edit_.DestroyWindow();
    host_.DestroyWindow();
  }
  CWnd host_;
  CPicEdit edit_{nullptr};
};

TEST_F(MaskedEdit, TypingFillsPlaceholdersByTheirRules) {
  struct Case {
    const char* mask;
    const char* typed;
    const char* shown;
  } cases[] = {
      {"(999) 999-9999", "5035550123", "(503) 5550123 "},
      {"(999) 999/-9999", "5035550123", "(503) 555-0123"},
      {"999", "1a2", "12 "},
      {"UUL", "abC", "ABc"},
      {"N X", "?x!", "x !"},
      {"99", "1 2", "1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    edit_.SetMask(c.mask);
    Window(edit_.m_hWnd).type(c.typed);
    EXPECT_EQ(Window(edit_.m_hWnd).text(), c.shown);
  }
  EXPECT_TRUE(qv::user::testing::beeps().size() >= 1u);  // "1 2" into "99": no room for the last
}

TEST_F(MaskedEdit, KeysPullPushAndMoveAcrossLiterals) {
  edit_.SetMask("(999) 999");
  Window w(edit_.m_hWnd);
  w.type("123456");
  EXPECT_EQ(w.text(), "(123) 456");
  struct Step {
    UINT key;
    unsigned modifiers;
    const char* shown;
    int caret;
  } steps[] = {
      {VK_HOME, 0, "(123) 456", 1},     {VK_BACK, 0, "(123) 456", 1}, {VK_DELETE, 0, "(234) 56 ", 1},
      {VK_END, 0, "(234) 56 ", 9},      {VK_DELETE, 0, "(234) 56 ", 9}, {VK_LEFT, 0, "(234) 56 ", 8},
      {VK_BACK, 0, "(234) 5  ", 7},     {VK_BACK, 0, "(234)    ", 6},   {VK_BACK, 0, "(23 )    ", 3},
  };
  for (const Step& s : steps) {
    w.press(s.key, s.modifiers);
    EXPECT_EQ(w.text(), s.shown) << s.key;
    int start = -1, end = -1;
    edit_.GetSel(start, end);
    EXPECT_EQ(start, s.caret) << s.key;
  }
  // Overwrite mode replaces the character under the caret.
  w.press(VK_HOME);
  w.press(VK_INSERT);
  EXPECT_FALSE(edit_.m_bInsertMode);
  w.send(WM_CHAR, '9');
  EXPECT_EQ(w.text(), "(93 )    ");
  // Shift+Delete empties the whole box.
  w.press(VK_DELETE, qv::user::automation::kShift);
  EXPECT_EQ(w.text(), "(   )    ");
}

}  // namespace
}  // namespace contactbook::test
