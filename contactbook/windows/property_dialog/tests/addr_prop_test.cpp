// The entry property dialog: modal through the person's Edit (pages stored on OK, their checks),
// modeless through the address book with a change made elsewhere arriving while it is open.
#include "contactbook/addr_prop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "contactbook/addr_columns.h"
#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "contactbook/properties_list_ctrl.h"
#include "property_editors.h"
#include "property_pages.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"
#include "service_fixture.h"
#include "user/automation.h"
#include "user/commctrl.h"
#include "user/snapshot.h"

#include <cairo.h>

namespace contactbook::test {
namespace {

using qv::user::automation::Dialog;
using qv::user::automation::Prompt;
using qv::user::automation::Script;

bool Shown(CWnd* pWnd) { return pWnd && (pWnd->GetStyle() & WS_VISIBLE); }

class PropertyDialog : public ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    AddPeople({{{3, "Ann", "Lee", "Acme", {{0, "1", "503", "555-0100", "Home", 0}}}},
               {{4, "Bob", "Ray", "", {{0, "1", "503", "555-0101", "Home", 0}}}}});
    SetSpeedDial(4, 7);
  }

  void SetSpeedDial(int id, int number) {
    ADDRESS& table = *book_.GetAddressTable(Tables());
    ASSERT_EQ(table.data.top(), 0);
    ASSERT_EQ(table.data.seek(static_cast<double>(id)), 0);
    table.SPEED_DIAL.assign_long(1);
    table.BAUD_RATE.assign_long(number);
    table.data.flush();
    table.data.unlock();
  }

  std::string Field(int id, const char* name) {
    ADDRESS& table = *book_.GetAddressTable(Tables());
    EXPECT_EQ(table.data.top(), 0);
    EXPECT_EQ(table.data.seek(static_cast<double>(id)), 0);
    auto field = table.data.field(name);
    std::string text = field.type() == 'M' ? field.memo() : field.text();
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, text.find_first_not_of(' '));
    return text;
  }

  void InstallSpeedDial() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Miravo\\KESTRAL SERVER", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
};

TEST_F(PropertyDialog, ModalStoresEveryPageOnOkAfterItsChecks) {
  InstallSpeedDial();
  // Ann keeps her own number 12; Cy, with a first name only, holds 8.
  AddPeople({{{5, "Cy", ""}}});
  SetSpeedDial(5, 8);
  SetSpeedDial(3, 12);
  std::vector<std::string> messages;
  Script script;
  script.on_message_box([&](Prompt& p) {
    messages.push_back(p.text());
    p.press(IDOK);
  });
  script.on_dialog(IDD_ADDR_PROP_MODAL, [&](Dialog& d) {
    d.send(WM_COMMAND, ID_VIEW_NOTES);
    ASSERT_TRUE(d.item(IDC_NOTES).visible());
    d.type(IDC_NOTES, "Call after six.");
    EXPECT_EQ(d.item(IDC_NOTES).text(), "Call after six.");
    struct Try {
      const char* number;
      const char* message;  // empty: accepted
    } tries[] = {{"0", "from 1 to 99"},
                 {"100", "from 1 to 99"},
                 {"x", "from 1 to 99"},
                 {"7", "Speed-dial number 7 already belongs to Ray, Bob."},
                 {"8", "Speed-dial number 8 already belongs to Cy."},
                 {"12a", ""}};
    d.check(IDC_SPEED_DIAL, true);
    for (const Try& t : tries) {
      messages.clear();
      d.type(IDC_SPEED_DIAL_NUMBER, t.number);
      d.click(IDOK);
      if (*t.message) {
        ASSERT_EQ(messages.size(), 1u) << t.number;
        EXPECT_NE(messages[0].find(t.message), std::string::npos) << messages[0];
        EXPECT_FALSE(d.ended());
      } else {
        EXPECT_TRUE(messages.empty()) << t.number;
        EXPECT_TRUE(d.ended());
      }
    }
  });
  CPersonEntry person(3, book_.GetAddressTable(Tables()), nullptr);
  EXPECT_TRUE(person.Edit(nullptr, &book_));
  EXPECT_EQ(Field(3, "NOTES"), "Call after six.");
  EXPECT_EQ(Field(3, "SPEED_DIAL"), "1");
  EXPECT_EQ(Field(3, "BAUD_RATE"), "12");
}

TEST_F(PropertyDialog, MissingCallerIdFilesKeepTheDialogOpen) {
  std::vector<std::string> messages;
  int focus = 0;
  Script script;
  script.on_message_box([&](Prompt& p) {
    messages.push_back(p.text());
    p.press(IDOK);
  });
  script.on_dialog(IDD_ADDR_PROP_MODAL, [&](Dialog& d) {
    d.send(WM_COMMAND, ID_VIEW_CALLER_ID);
    d.check(IDC_USE_OTHER, true);
    d.check(IDC_USE_DIFFG, true);
    d.type(IDC_RING_FILE, "C:\\none\\ring.wav");
    d.type(IDC_GREETING_FILE, "C:\\none\\hello.wav");
    d.click(IDOK);
    focus = GetDlgCtrlID(GetFocus());
    EXPECT_FALSE(d.ended());
    // Ringing with another sound keeps Do not ring disabled; once off, Do not ring disables it.
    EXPECT_FALSE(d.item(IDC_DONOT_RING).enabled());
    d.check(IDC_USE_OTHER, false);
    d.check(IDC_DONOT_RING, true);
    EXPECT_FALSE(d.item(IDC_USE_OTHER).enabled());
    EXPECT_FALSE(d.item(IDC_RING_FILE).enabled());
    d.check(IDC_USE_DIFFG, false);
    messages.clear();
    d.click(IDOK);
    EXPECT_TRUE(d.ended());
  });
  CPersonEntry person(3, book_.GetAddressTable(Tables()), nullptr);
  EXPECT_TRUE(person.Edit(nullptr, &book_));
  EXPECT_EQ(focus, IDC_GREETING_FILE);
  EXPECT_EQ(Field(3, "DONOT_RING"), "1");
  EXPECT_EQ(Field(3, "USE_OTHER"), "0");
}

TEST_F(PropertyDialog, DefaultMovesToTheFirstFilledConnectionOnce) {
  Person mail;
  mail.id = 5;
  mail.first = "Cy";
  mail.email1 = "cy@example.org";
  // A DEF_NUM that names no connection of the record falls back to the first item.
  Person stray{7, "Ed", "", "", {{0, "1", "503", "555-0104", "Home", 2}}};
  stray.def_num = 13;
  struct Case {
    Person person;
    const char* def_num;
    const char* def_type;
  } cases[] = {{mail, "8", "6"}, {{6, "Di", "", "", {{2, "1", "503", "555-0102", "Work", 1}}}, "2", "1"}, {stray, "0", "2"}};
  for (const Case& c : cases) {
    AddPeople({{c.person}});
    Script script;
    script.on_dialog(IDD_ADDR_PROP_MODAL, [](Dialog& d) { d.click(IDOK); });
    CPersonEntry person(c.person.id, book_.GetAddressTable(Tables()), nullptr);
    EXPECT_TRUE(person.Edit(nullptr, &book_));
    EXPECT_EQ(Field(c.person.id, "DEF_NUM"), c.def_num);
    EXPECT_EQ(Field(c.person.id, "DEF_TYPE"), c.def_type);
  }
}

TEST_F(PropertyDialog, ModalShowsAChangeMadeElsewhereWhileOpen) {
  std::string before, after;
  Script script;
  script.on_dialog(IDD_ADDR_PROP_MODAL, [&](Dialog& d) {
    HWND list = d.item(IDC_PROPERTY_LIST).hwnd();
    char text[64] = {};
    ListView_GetItemText(list, 1, 1, text, sizeof text);
    before = text;
    WORD other = book_.Register(nullptr, WINDOW_TYPE, nullptr, nullptr);
    CQuorvaneDataColumn column(&book_, book_.GetAddressTable(other), "Value");
    CPersonEntry elsewhere(3, book_.GetAddressTable(other), nullptr);
    column.SetEntry(&elsewhere);
    if (elsewhere.FindRow()) column.SetString(1, "Leigh");
    book_.UnRegister(other);
    ListView_GetItemText(list, 1, 1, text, sizeof text);
    after = text;
    d.click(IDCANCEL);
  });
  CPersonEntry person(3, book_.GetAddressTable(Tables()), nullptr);
  EXPECT_FALSE(person.Edit(nullptr, &book_));
  EXPECT_EQ(before, "Lee");
  EXPECT_EQ(after, "Leigh");
  EXPECT_EQ(Field(3, "LAST_NAME"), "Leigh");
}

TEST_F(PropertyDialog, APageOfItsOwnIsRegisteredUntilDestroyed) {
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "Host", WS_POPUP, 0, 0, 400, 100, nullptr, nullptr));
  CDetailsPropertySheet page(&host);
  ASSERT_TRUE(page.Create(&book_, IDD_DETAILS_PAGE, &host));
  ASSERT_NE(page.m_wKey, 0);
  EXPECT_NE(book_.GetAddressTable(page.m_wKey), nullptr);
  CPersonEntry person(3, book_.GetAddressTable(page.m_wKey), nullptr);
  ASSERT_TRUE(book_.BeginNotification(page.m_wKey, reinterpret_cast<LPARAM>(&person), 0));
  ADDR_NOTIF notif{};
  notif.ulEvent = AB_ENTRY_CHANGED;
  notif.pEntry = &person;
  book_.NotifySinks(&notif);
  EXPECT_EQ(TracesWith("CDetailsPropertySheet::AddrCallback").size(), 1u);
  book_.EndNotification(page.m_wKey, reinterpret_cast<LPARAM>(&person), 0);
  const WORD key = page.m_wKey;
  page.DestroyWindow();
  EXPECT_EQ(book_.GetAddressTable(key), nullptr);
  host.DestroyWindow();
}

TEST_F(PropertyDialog, DefaultChosenInTheListIsStoredOnlyWhenThePageChecksPass) {
  InstallSpeedDial();
  AddPeople({{{6, "Di", "Fox", "", {{0, "1", "503", "555-0102", "Home", 0}, {1, "1", "503", "555-0103", "Work", 1}}}}});
  std::vector<std::string> messages;
  Script script;
  script.on_message_box([&](Prompt& p) {
    messages.push_back(p.text());
    p.press(IDOK);
  });
  CAddrProp* dialog = book_.CreatePropertiesDlg(nullptr);
  ASSERT_NE(dialog, nullptr);
  dialog->ShowWindow(SW_SHOW);
  CPersonEntry person(6, book_.GetAddressTable(Tables()), nullptr);
  dialog->SelectEntry(&person);
  Dialog page(dialog->m_pDetailsPage->m_hWnd);
  ASSERT_TRUE(page.check(IDC_SPEED_DIAL, true));
  struct Step {
    const char* number;
    size_t messages;
    const char* def_num;
    const char* baud_rate;
  } steps[] = {{"0", 1, "0", ""}, {"5", 0, "1", "5"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.number);
    messages.clear();
    page.type(IDC_SPEED_DIAL_NUMBER, s.number);
    page.item(IDC_DEFAULT_NUMBER).send(CB_SETCURSEL, 1);  // "Work"
    page.send(WM_COMMAND, MAKEWPARAM(IDC_DEFAULT_NUMBER, CBN_CLOSEUP),
              reinterpret_cast<LPARAM>(page.item(IDC_DEFAULT_NUMBER).hwnd()));
    EXPECT_EQ(messages.size(), s.messages);
    EXPECT_EQ(Field(6, "DEF_NUM"), s.def_num);
    EXPECT_EQ(Field(6, "BAUD_RATE"), s.baud_rate);
  }
  dialog->DestroyWindow();
  delete dialog;
}

TEST(MessageTemplates, FitOnlyTheKindsOfTheirInserts) {
  using qv::contactbook::FormatArg;
  const auto Int = FormatArg::Int, Text = FormatArg::Text;
  struct Case {
    const char* text;
    std::initializer_list<FormatArg> args;
    bool fits;
  } cases[] = {
      {"Please enter a number from %1!d! to %2!d!.", {Int, Int}, true},
      {"Number %1!d! already belongs to %2.", {Int, Text}, true},
      {"%2 has %1!d!, 100%% sure%n", {Int, Text}, true},
      {"No inserts at all", {}, true},
      {"from %1!s! to %2!d!", {Int, Int}, false},  // a number read as a text
      {"Number %1 already", {Int, Text}, false},    // no form: a text
      {"%3 is not given", {Int, Text}, false},
      {"%1!*d! reads a width", {Int}, false},
      {"%1!d never closes", {Int}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageTemplateFits(c.text, c.args), c.fits) << c.text;
}

TEST_F(PropertyDialog, ComposerRunsOnceThoughTheFocusComesBackToTheList) {
  qvhelpSetRegistryLocalString("\\ControlPanel", "VideoPhonePlatform", "Varnex Ostra 2.0");
  qv::contactbook::ResetFeatureCache();
  CAddrProp* dialog = book_.CreatePropertiesDlg(nullptr);
  ASSERT_NE(dialog, nullptr);
  dialog->ShowWindow(SW_SHOW);
  CPersonEntry person(3, book_.GetAddressTable(Tables()), nullptr);
  dialog->SelectEntry(&person);
  CPropertiesListCtrl* list = dialog->m_pListCtrl;
  int row = 0;
  while (PersonPropertyFromRow(row) != 11) ++row;
  struct Case {
    const char* typed;
    int button;
    const char* stored;
  } cases[] = {{"+44 20 7946 0018", IDOK, "+44 (20) 7946 0018"}, {"555 0199", IDCANCEL, "+44 (20) 7946 0018"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    int composers = 0;
    Script script;
    script.on_dialog(142, [&](Dialog& d) {
      ++composers;
      d.click(c.button);
    });
    RECT rect;
    list->GetEditRect(rect, row);
    CPropertyEdit* edit = list->GetTextEditor();
    edit->BeginEdit(rect, row, list->GetPersonDataColumn());
    qv::user::automation::Window(edit->m_hWnd).type(c.typed);
    // The dialog gives the focus back to the list when the composer closes.
    qv::user::automation::Window(dialog->m_hWnd).focus();
    EXPECT_EQ(composers, 1);
    EXPECT_NE(edit->m_iItem, row);  // the focus then opens the list's first row, as tabbing in does
    EXPECT_EQ(Field(3, "EMAIL_ADR1"), c.stored);
  }
  dialog->DestroyWindow();
  delete dialog;
  qv::contactbook::ResetFeatureCache();
}

TEST_F(PropertyDialog, ModelessShowsChangesMadeElsewhere) {
  CAddrProp* dialog = book_.CreatePropertiesDlg(nullptr);
  ASSERT_NE(dialog, nullptr);
  CPersonEntry person(3, book_.GetAddressTable(Tables()), nullptr);
  dialog->SelectEntry(&person);
  CPropertiesListCtrl* list = dialog->m_pListCtrl;
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(Shown(dialog->m_pDetailsPage));
  EXPECT_FALSE(Shown(dialog->m_pNotesPage));
  EXPECT_TRUE(dialog->m_tbSelection.IsButtonEnabled(ID_VIEW_NOTES));
  char text[64] = {};
  list->GetItemText(0, 1, text, sizeof text);
  EXPECT_STREQ(text, "Ann");

  // Another window stores a new first name and announces it.
  WORD other = book_.Register(nullptr, WINDOW_TYPE, nullptr, nullptr);
  CQuorvaneDataColumn column(&book_, book_.GetAddressTable(other), "Value");
  CPersonEntry elsewhere(3, book_.GetAddressTable(other), nullptr);
  column.SetEntry(&elsewhere);
  ASSERT_TRUE(elsewhere.FindRow());
  ASSERT_TRUE(column.SetString(0, "Annie"));
  list->GetItemText(0, 1, text, sizeof text);
  EXPECT_STREQ(text, "Annie");
  book_.UnRegister(other);

  // No entry: the list is empty and the pages hidden.
  dialog->SelectEntry(nullptr);
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_FALSE(Shown(dialog->m_pDetailsPage));
  EXPECT_FALSE(dialog->m_tbSelection.IsButtonEnabled(ID_VIEW_NOTES));
  EXPECT_TRUE(dialog->RecordChanges(nullptr));
  dialog->DestroyWindow();
  delete dialog;
}

// The toolbar's two images stand on the button face: their background colour is the one a
// toolbar masks, so none of it shows.
TEST_F(PropertyDialog, ToolbarImagesShowNoBackgroundColour) {
  CAddrProp* dialog = book_.CreatePropertiesDlg(nullptr);
  ASSERT_NE(dialog, nullptr);
  CPersonEntry person(3, book_.GetAddressTable(Tables()), nullptr);
  dialog->SelectEntry(&person);
  dialog->ShowWindow(SW_SHOW);
  cairo_surface_t* picture = qv::user::compose_window(dialog->GetSafeHwnd());
  ASSERT_NE(picture, nullptr);
  CRect bar;
  dialog->m_tbSelection.GetWindowRect(&bar);
  dialog->ScreenToClient(&bar);
  CRect window, client;
  dialog->GetWindowRect(&window);
  dialog->GetClientRect(&client);
  dialog->ClientToScreen(&client);
  bar.OffsetRect(client.left - window.left, client.top - window.top);
  cairo_surface_flush(picture);
  const unsigned char* data = cairo_image_surface_get_data(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  int magenta = 0, pixels = 0;
  for (int y = std::max<int>(0, bar.top); y < std::min<int>(bar.bottom, cairo_image_surface_get_height(picture)); ++y)
    for (int x = std::max<int>(0, bar.left); x < std::min<int>(bar.right, cairo_image_surface_get_width(picture)); ++x) {
      const auto pixel = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x) & 0xFFFFFF;
      ++pixels;
      if (pixel == 0xFF00FF) ++magenta;
    }
  cairo_surface_destroy(picture);
  EXPECT_GT(pixels, 0);
  EXPECT_EQ(magenta, 0);
  dialog->DestroyWindow();
  delete dialog;
}

}  // namespace
}  // namespace contactbook::test
