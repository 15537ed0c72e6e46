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
#include "kernel/memory.h"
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

// A person's 27 rows outrun the list: it shows its vertical bar, and the bar's down arrow, pressed
// until nothing moves, brings the last row into view whole.
TEST_F(PropertyList, EveryRowOfAPersonCanBeScrolledIntoView) {
  AddPeople({{{3, "Ann", "Lee", "Acme", {{0, "1", "503", "555-0100", "Home", 0}}}}});
  Open();
  ShowPerson(3);
  ASSERT_EQ(list_->GetItemCount(), 27);
  ASSERT_TRUE(list_->GetStyle() & WS_VSCROLL);
  CRect client;
  list_->GetClientRect(&client);
  const int last = list_->GetItemCount() - 1;
  const auto last_shown = [&] {
    CRect row;
    list_->GetItemRect(last, &row, LVIR_BOUNDS);
    return row.top >= 0 && row.bottom <= client.bottom;
  };
  EXPECT_FALSE(last_shown());
  for (int press = 0; press < 40 && !last_shown(); ++press) {
    ASSERT_TRUE(Window(list_->m_hWnd).click_at(POINT{client.right + 8, client.bottom - 8}));
    qv::user::deliver_queued_messages();
  }
  EXPECT_TRUE(last_shown());
  EXPECT_GT(list_->GetTopIndex(), 0);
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
    const char* typed;  // country, area code, local number as the mask takes them: six positions
                        // for the country and the area code together, then the local number
    const char* area;
    const char* local;
  } cases[] = {{"3", "44 207946-0018", "207", "946-0018"},
               {"4", "442079946-0018", "2079", "946-0018"},
               {"5", "120345555-0100", "20345", "555-0100"},
               {"6", "203456555-0100", "203456", "555-0100"}};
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

// A country code longer than the mask's country positions (two with four area-code digits, one
// with five, none with six) is shown cut, and stored whole when the user changes only the local
// number; typed over, it is stored as typed.
TEST_F(PropertyList, ACountryCodeTheMaskCannotShowIsKeptWhenTheLocalNumberChanges) {
  struct Case {
    long id;
    const char* digits;
    const char* country;
    const char* area;
  } cases[] = {{30, "5", "49", "20345"}, {31, "6", "61", "203456"}, {32, "4", "353", "2079"}};
  for (const Case& c : cases)
    AddPeople({{{static_cast<int>(c.id), "Ann", "Lee", "", {{0, c.country, c.area, "555-0100", "Home", 0}}}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    qv::contactbook::ResetFeatureCache();
    qvhelpSetRegistryLocalString("", "AreaCodeDigits", c.digits);
    Open();
    ShowPerson(c.id);
    RECT rect;
    list_->GetEditRect(rect, 11);
    CPicEdit* pic = list_->GetMaskedEditor();
    // Opened and left unchanged: nothing is stored.
    pic->BeginEdit(rect, 11, list_->GetPersonDataColumn());
    Window(before_.m_hWnd).focus();
    EXPECT_EQ(pic->m_arrChangedRows.GetSize(), 0);
    // The local number typed over.
    pic->BeginEdit(rect, 11, list_->GetPersonDataColumn());
    Window w(pic->m_hWnd);
    w.press(VK_INSERT);
    w.press(VK_TAB);  // from the area code to the local number
    for (char ch : std::string("666")) w.send(WM_CHAR, static_cast<WPARAM>(ch));
    Window(before_.m_hWnd).focus();
    EXPECT_EQ(Field(c.id, "NUM_CTRY1"), c.country);
    EXPECT_EQ(Field(c.id, "NUM_AREA1"), c.area);
    EXPECT_EQ(Field(c.id, "NUM_1"), "666-0100");
    // A country code typed over in its positions is stored as typed.
    if (c.digits[0] != '6') {
      pic->BeginEdit(rect, 11, list_->GetPersonDataColumn());
      w.press(VK_HOME);
      w.send(WM_CHAR, '7');
      Window(before_.m_hWnd).focus();
      EXPECT_EQ(Field(c.id, "NUM_CTRY1").substr(0, 1), "7");
      EXPECT_NE(Field(c.id, "NUM_CTRY1"), c.country);
    }
    list_->DestroyWindow();
    host_.DestroyWindow();
    list_ = std::make_unique<CPropertiesListCtrl>();
  }
  qv::contactbook::ResetFeatureCache();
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

// A group shown after a person gives the list's two columns the captions of strings 40039 and
// 40040; a list whose second column cannot take its caption makes the display answer FALSE.
TEST_F(PropertyList, AGroupSetsItsCaptionsOrAnswersFalse) {
  AddPeople({{{3, "Ann", "Lee", "", {}}}});
  AddGroup(9, "Team");
  AddMember(9, 3);
  auto caption = [&](int column) {
    char text[100] = {};
    LVCOLUMN read{};
    read.mask = LVCF_TEXT;
    read.pszText = text;
    read.cchTextMax = sizeof text;
    return list_->GetColumn(column, &read) ? std::string(text) : std::string("(none)");
  };
  auto loaded = [&](UINT id) {
    char text[100] = {};
    EXPECT_GT(LoadStringA(book_.m_hResourceDll, id, text, sizeof text), 0);
    return std::string(text);
  };
  struct Case {
    const char* name;
    bool secondColumn;
    BOOL shown;
  } cases[] = {{"two columns", true, TRUE}, {"one column", false, FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    ShowPerson(3);
    ASSERT_EQ(caption(0), loaded(40037));
    if (!c.secondColumn) { ASSERT_TRUE(list_->DeleteColumn(1)); }
    CGroupEntry group(9, nullptr, book_.GetAddressTable(Tables()), book_.GetGroupInfoTable(Tables()),
                      book_.GetGroupDataTable(Tables()));
    EXPECT_EQ(group.UpdatePropertyListCtrlDisplay(list_.get(), FALSE), c.shown);
    if (c.shown) {
      EXPECT_EQ(caption(0), loaded(40039));
      EXPECT_EQ(caption(1), loaded(40040));
    }
    list_->DestroyWindow();
    host_.DestroyWindow();
    list_ = std::make_unique<CPropertiesListCtrl>();
  }
}

TEST_F(PropertyList, LeavingAPersonAsksAboutNumbersThatCannotBeDialled) {
  AddPeople({{{3, "Ann", "Lee", "", {{0, "1", "503", "555-0100", "Home", 0}}}}});
  struct Case {
    int answer;
    const char* typed;
    const char* number_after;
    const char* caption;  // string 40042, or 40105 without an area code
  } cases[] = {{IDNO, "1  503   -", "555-0100", "+1 (503)    -"},
               {IDYES, "1  503   -", "-", "+1 (503)    -"},
               {IDYES, "1        -", "-", "+1    -"}};
  for (const Case& c : cases) {
    Open();
    ShowPerson(3);
    CPicEdit* pic = list_->GetMaskedEditor();
    RECT rect;
    list_->GetEditRect(rect, 11);
    pic->BeginEdit(rect, 11, list_->GetPersonDataColumn());
    Window(pic->m_hWnd).type(c.typed);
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
    EXPECT_EQ(questions[0], std::string(c.caption) +
                                " | This number cannot be dialed from the current location. Do you want to keep it?");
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

// The composer's loop runs the host's code: the list may show another person meanwhile, or the
// window holding it may close. The number composed is then written nowhere.
TEST_F(PropertyList, AComposerWhoseRowWentWritesNothing) {
  qvhelpSetRegistryLocalString("\\ControlPanel", "VideoPhonePlatform", "Varnex Ostra 2.0");
  AddPeople({{{3, "Ann", "Lee", "", {}}}, {{4, "Bob", "Ray", "", {}}}});
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "the list closed" : "another person shown");
    Open();
    ShowPerson(3);
    int composers = 0;
    qv::user::automation::Script script;
    script.on_dialog(142, [&](qv::user::automation::Dialog& d) {
      ++composers;
      if (close) {
        list_->DestroyWindow();
      } else {
        ShowPerson(4);
      }
      if (d) d.click(IDOK);
    });
    RECT rect;
    list_->GetEditRect(rect, 11);
    list_->GetTextEditor()->BeginEdit(rect, 11, list_->GetPersonDataColumn());
    Window(list_->GetTextEditor()->m_hWnd).type("+44 20 7946 0018");
    Window(before_.m_hWnd).focus();
    EXPECT_EQ(composers, 1);
    EXPECT_EQ(Field(3, "EMAIL_ADR1"), "");
    EXPECT_EQ(Field(4, "EMAIL_ADR1"), "");
    if (list_->m_hWnd) list_->DestroyWindow();
    host_.DestroyWindow();
    list_ = std::make_unique<CPropertiesListCtrl>();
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

// Each telephone mask of the resources (chosen by "AreaCodeDigits" 3 to 6) has its first "("
// before the area code and the local number from position 12: from the keyboard the box opens on
// the area code, Tab goes on to the local number and a further Tab leaves the box's segments;
// Shift+Tab comes back to the area code.
TEST_F(MaskedEdit, TabGoesFromTheAreaCodeToTheLocalNumberInEveryMask) {
  for (const char* digits : {"3", "4", "5", "6"}) {
    SCOPED_TRACE(digits);
    qv::contactbook::ResetFeatureCache();
    qvhelpSetRegistryLocalString("", "AreaCodeDigits", digits);
    CString mask;
    LoadPhoneNumberMask(mask);
    const std::string m = static_cast<LPCSTR>(mask);
    ASSERT_GT(m.size(), 12u);
    const auto paren = m.find('(');
    ASSERT_NE(paren, std::string::npos);
    // The area code's input positions between the parentheses: as many as the setting's digits.
    EXPECT_EQ(m.find(')') - paren - 1, static_cast<size_t>(digits[0] - '0'));
    EXPECT_EQ(m.substr(12), "999-9999");
    edit_.SetMask(mask);
    Window w(edit_.m_hWnd);
    host_.SetFocus();
    w.focus();
    int start = -1, end = -1;
    edit_.GetSel(start, end);
    EXPECT_EQ(start, static_cast<int>(paren) + 1);
    w.press(VK_TAB);
    edit_.GetSel(start, end);
    EXPECT_EQ(start, 12);
    w.send(WM_CHAR, '5');
    EXPECT_EQ(w.text().substr(12, 1), "5");
    w.press(VK_TAB, qv::user::automation::kShift);
    edit_.GetSel(start, end);
    EXPECT_EQ(start, static_cast<int>(paren) + 1);
  }
  qv::contactbook::ResetFeatureCache();
}

// Copy and cut are the edit control's: Ctrl+Insert and Ctrl+C put the selected part of the shown
// text on the clipboard, literals and prompts included; Ctrl+X takes it off the window text only,
// and the mask's text comes back with the next refresh. Without Ctrl, C is a refused character
// at a digit position and Insert switches the mode.
TEST_F(MaskedEdit, CtrlInsertCAndXCopyAndCutTheShownText) {
  auto clipboard = [] {
    std::string text;
    if (!::OpenClipboard(nullptr)) return text;
    if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
      text = static_cast<const char*>(::GlobalLock(data));
      ::GlobalUnlock(data);
    }
    ::CloseClipboard();
    return text;
  };
  auto empty_clipboard = [] {
    ::OpenClipboard(nullptr);
    ::EmptyClipboard();
    ::CloseClipboard();
  };
  edit_.SetMask("(999) 999-99");
  Window w(edit_.m_hWnd);
  w.focus();
  w.type("12345");
  ASSERT_EQ(w.text(), "(123) 45    ");
  struct Key {
    UINT key;
    const char* copied;
  } copies[] = {{VK_INSERT, "(123) 4"}, {'C', "(123) 4"}};
  for (const Key& k : copies) {
    empty_clipboard();
    edit_.SetSel(0, 7);
    const BOOL mode = edit_.m_bInsertMode;
    w.press(k.key, qv::user::automation::kControl);
    EXPECT_EQ(clipboard(), k.copied) << k.key;
    EXPECT_EQ(w.text(), "(123) 45    ") << k.key;
    EXPECT_EQ(edit_.m_bInsertMode, mode) << k.key;
  }
  empty_clipboard();
  edit_.SetSel(1, 4);
  w.press('X', qv::user::automation::kControl);
  EXPECT_EQ(clipboard(), "123");
  EXPECT_EQ(w.text(), "() 45    ");
  CString data;
  edit_.GetData(data, TRUE);
  EXPECT_STREQ(data, "12345");  // the input itself is untouched
  edit_.SetSel(6, 6);
  w.send(WM_CHAR, '6');  // the next refresh shows the mask again
  EXPECT_EQ(w.text(), "(123) 645   ");
  // Without Ctrl.
  empty_clipboard();
  edit_.SetSel(6, 6);
  w.press('C');
  w.send(WM_CHAR, 'c');
  EXPECT_EQ(w.text(), "(123) 645   ");
  EXPECT_EQ(clipboard(), "");
  const BOOL mode = edit_.m_bInsertMode;
  w.press(VK_INSERT);
  EXPECT_NE(edit_.m_bInsertMode, mode);
}

// The in-place edit's character set: its first character separates ranges; characters below
// "/" (47) are never tested against it.
TEST_F(MaskedEdit, ThePropertyEditsCharacterSetLetsOnlyItsItemsThrough) {
  struct Case {
    const char* set;
    const char* typed;
    const char* kept;
  } cases[] = {
      {"", "a1/Z~ ", "a1/Z~ "},        // an empty set accepts everything
      {"-0-9", "a1 .5/b9", "1 .59"},   // only the digits, and what is below "/"
      {"-ax-z", "abxyz1w", "axyz"},    // the single item a and the range x to z
      {"-", "a1/ .Z", " ."},           // the separator alone: nothing from "/" up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    CPropertyEdit edit(nullptr);
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(0, 30, 200, 50), &host_, 558));
    edit.m_strCharSet = c.set;
    Window w(edit.m_hWnd);
    w.focus();
    w.type(c.typed);
    EXPECT_EQ(w.text(), c.kept);
    edit.DestroyWindow();
  }
}

}  // namespace
}  // namespace contactbook::test
