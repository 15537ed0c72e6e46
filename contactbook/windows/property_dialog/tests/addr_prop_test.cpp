// The entry property dialog: modal through the person's Edit (pages stored on OK, their checks),
// modeless through the address book with a change made elsewhere arriving while it is open.
#include "contactbook/addr_prop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "contactbook/addr_columns.h"
#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "contactbook/properties_list_ctrl.h"
#include "property_editors.h"
#include "property_pages.h"
#include "kernel/files.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"
#include "row_edit.h"
#include "service_fixture.h"
#include "user/automation.h"
#include "user/commctrl.h"
#include "user/snapshot.h"
#include "user/testing.h"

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

// The allowed speed-dial numbers come from "MinSpeedDialNumber" and "MaxSpeedDialNumber": both
// ends are accepted and stored, one below or above is refused with string 40103 naming them.
TEST_F(PropertyDialog, SpeedDialLimitsComeFromTheSettingsAndBothEndsAreAllowed) {
  InstallSpeedDial();
  const DWORD lowest = 5, highest = 20;
  qvhelpSetRegistryLocalBinary("\\Contactbook", "MinSpeedDialNumber", &lowest, sizeof lowest);
  qvhelpSetRegistryLocalBinary("\\Contactbook", "MaxSpeedDialNumber", &highest, sizeof highest);
  struct Try {
    const char* number;
    bool accepted;
  } tries[] = {{"4", false}, {"5", true}, {"20", true}, {"21", false}};
  for (const Try& t : tries) {
    std::vector<std::string> messages;
    bool ended = false;
    Script script;
    script.on_message_box([&](Prompt& p) {
      messages.push_back(p.text());
      p.press(IDOK);
    });
    script.on_dialog(IDD_ADDR_PROP_MODAL, [&](Dialog& d) {
      d.check(IDC_SPEED_DIAL, true);
      d.type(IDC_SPEED_DIAL_NUMBER, t.number);
      d.click(IDOK);
      ended = d.ended();
      if (!ended) d.click(IDCANCEL);
    });
    CPersonEntry person(3, book_.GetAddressTable(Tables()), nullptr);
    EXPECT_EQ(person.Edit(nullptr, &book_) != FALSE, t.accepted) << t.number;
    EXPECT_EQ(ended, t.accepted) << t.number;
    if (t.accepted) {
      EXPECT_TRUE(messages.empty()) << t.number;
      EXPECT_EQ(Field(3, "BAUD_RATE"), t.number);
    } else {
      ASSERT_EQ(messages.size(), 1u) << t.number;
      EXPECT_EQ(messages[0], "Please enter a speed-dial number from 5 to 20.") << t.number;
    }
  }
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

// A person whose stored greeting file is gone fails the hidden caller-ID page's check on OK: the
// page and the details page are shown, the list shrinks, the focus goes to the page's first
// control (Do not ring, 1060) and the caller-ID flag and button stay off.
TEST_F(PropertyDialog, AFailedStoreOnTheHiddenCallerIdPageFocusesItsFirstControl) {
  SetMissingGreeting(*book_.GetAddressTable(Tables()), 3);
  std::vector<std::string> messages;
  Script script;
  script.on_message_box([&](Prompt& p) {
    messages.push_back(p.text());
    p.press(IDOK);
  });
  script.on_dialog(IDD_ADDR_PROP_MODAL, [&](Dialog& d) {
    auto* dialog = static_cast<CAddrProp*>(CWnd::FromHandlePermanent(d.hwnd()));
    ASSERT_FALSE(Shown(dialog->m_pCallerIdPage));
    CRect enlarged;
    dialog->m_pListCtrl->GetWindowRect(&enlarged);
    d.click(IDOK);
    EXPECT_FALSE(d.ended());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The greeting file cannot be found. Please choose an existing file.");  // string 30010
    EXPECT_TRUE(Shown(dialog->m_pCallerIdPage));
    EXPECT_TRUE(Shown(dialog->m_pDetailsPage));
    EXPECT_FALSE(Shown(dialog->m_pNotesPage));
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog->m_pCallerIdPage->m_hWnd, 1060));
    CRect shrunk;
    dialog->m_pListCtrl->GetWindowRect(&shrunk);
    EXPECT_LT(shrunk.Height(), enlarged.Height());
    EXPECT_FALSE(dialog->m_bViewCallerId);
    EXPECT_FALSE(dialog->m_tbSelection.IsButtonChecked(ID_VIEW_CALLER_ID));
    d.click(IDCANCEL);
  });
  CPersonEntry person(3, book_.GetAddressTable(Tables()), nullptr);
  EXPECT_FALSE(person.Edit(nullptr, &book_));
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

// The selection toolbar (56 x 44 pixels at the corner of placeholder 1150) lies above the
// property list in both templates, with the list enlarged and with a page shown.
TEST_F(PropertyDialog, TheSelectionToolbarLeavesThePropertyListWhole) {
  auto check = [](CAddrProp* dialog, const char* what) {
    CRect bar, list;
    dialog->m_tbSelection.GetWindowRect(&bar);
    EXPECT_EQ(bar.Width(), 56) << what;
    EXPECT_EQ(bar.Height(), 44) << what;
    for (bool shown : {false, true}) {
      if (shown) dialog->OnViewNotes();
      dialog->m_pListCtrl->GetWindowRect(&list);
      CRect both;
      EXPECT_FALSE(both.IntersectRect(&bar, &list)) << what << (shown ? " with the notes page" : " enlarged");
      EXPECT_GE(list.top, bar.bottom) << what;
    }
  };
  CPersonEntry person(3, book_.GetAddressTable(Tables()), nullptr);
  CAddrProp* modeless = book_.CreatePropertiesDlg(nullptr);
  ASSERT_NE(modeless, nullptr);
  modeless->SelectEntry(&person);
  check(modeless, "template 138");
  modeless->DestroyWindow();
  delete modeless;

  Script script;
  script.on_dialog(IDD_ADDR_PROP_MODAL, [&](Dialog& d) {
    check(static_cast<CAddrProp*>(CWnd::FromHandlePermanent(d.hwnd())), "template 139");
    d.click(IDCANCEL);
  });
  person.Edit(nullptr, &book_);
  EXPECT_EQ(script.count(qv::user::automation::Kind::Dialog), 1u);
}

// The help tables the dialog and its pages own: {control, help id} pairs ending with {0, 0} and
// the dialog's topic 66; F1 on the property list (554) opens its pairs, F1 elsewhere the topic.
TEST_F(PropertyDialog, HelpTablesOfTheDialogAndItsPages) {
  struct Table {
    const char* what;
    const DWORD* ids;
    std::vector<DWORD> expected;
    DWORD topic;
  } tables[] = {
      {"dialog", CAddrProp::m_nHelpIDs, {40006, 163, 40007, 164, 554, 166, 0, 0}, CAddrProp::m_dwDialogHelpID},
      {"caller ID",
       CCallerIdPropertySheet::m_nHelpIDs,
       {1060, 610, 1061, 612, 1065, 618, 1062, 611, 1066, 618, 1063, 613, 1064, 614, 1068, 205, 1067, 205, 0, 0},
       CCallerIdPropertySheet::m_dwDialogHelpID},
      {"notes", CNotesPropertySheet::m_nHelpIDs, {1009, 164, 0, 0}, CNotesPropertySheet::m_dwDialogHelpID},
      {"details", CDetailsPropertySheet::m_nHelpIDs, {1056, 609, 1122, 616, 0, 0},
       CDetailsPropertySheet::m_dwDialogHelpID},
  };
  for (const Table& t : tables) {
    EXPECT_EQ(std::vector<DWORD>(t.ids, t.ids + t.expected.size()), t.expected) << t.what;
    EXPECT_EQ(t.topic, 66u) << t.what;
  }
  CAddrProp* dialog = book_.CreatePropertiesDlg(nullptr);
  ASSERT_NE(dialog, nullptr);
  const std::size_t before = qv::user::testing::help_requests().size();
  for (int id : {554, 556}) {
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = id;
    info.hItemHandle = ::GetDlgItem(dialog->m_hWnd, id);
    dialog->SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  }
  auto requests = qv::user::testing::help_requests();
  requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(before));
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].command, static_cast<UINT>(HELP_WM_HELP));
  EXPECT_EQ(requests[0].data, reinterpret_cast<ULONG_PTR>(CAddrProp::m_nHelpIDs));
  EXPECT_EQ(requests[1].command, static_cast<UINT>(HELP_CONTEXT));
  EXPECT_EQ(requests[1].data, 66u);
  dialog->DestroyWindow();
  delete dialog;
}

// The details page's operation that gives one slot's item a new text keeps the item's place
// and the selection.
TEST_F(PropertyDialog, ASlotsDescriptionIsReplacedInPlaceAndTheSelectionKept) {
  CAddrProp* dialog = book_.CreatePropertiesDlg(nullptr);
  ASSERT_NE(dialog, nullptr);
  CPersonEntry person(3, book_.GetAddressTable(Tables()), nullptr);
  dialog->SelectEntry(&person);
  CDetailsPropertySheet* page = dialog->m_pDetailsPage;
  CComboBox& combo = page->m_cbDefault;
  ASSERT_EQ(combo.GetCount(), 8);  // NUM_DES1 to NUM_DES8
  ASSERT_EQ(combo.GetCurSel(), 0);
  auto text = [&](int i) {
    char buffer[64] = {};
    ::SendMessageA(combo.m_hWnd, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buffer));
    return std::string(buffer);
  };
  EXPECT_EQ(text(0), "Home");
  EXPECT_TRUE(page->SetSlotDescription(0, "Office"));
  EXPECT_TRUE(page->SetSlotDescription(5, "Cabin"));
  EXPECT_EQ(text(0), "Office");
  EXPECT_EQ(text(5), "Cabin");
  EXPECT_EQ(combo.GetItemData(5), 5u);
  EXPECT_EQ(combo.GetCount(), 8);
  EXPECT_EQ(combo.GetCurSel(), 0);
  EXPECT_FALSE(page->SetSlotDescription(8, "Mail"));  // no e-mail item without the video-phone platform
  EXPECT_EQ(combo.GetCount(), 8);
  dialog->DestroyWindow();
  delete dialog;
}

// Showing the caller-ID page puts the focus on Do not ring (1060); while ringing with another
// sound keeps that box disabled, on the page's next tab stop after it (1061).
TEST_F(PropertyDialog, TheCallerIdPageOpensOnDoNotRingOrTheNextControl) {
  ::CreateDirectoryA("C:\\SOUNDS", nullptr);
  HANDLE file = ::CreateFileA("C:\\SOUNDS\\BELL.WAV", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ::CloseHandle(file);
  for (bool other : {false, true}) {
    EditRow(*book_.GetAddressTable(Tables()), 3, [&](ADDRESS& t) {
      t.USE_OTHER.assign_long(other ? 1 : 0);
      t.OTHER_RING.assign(other ? "C:\\SOUNDS\\BELL.WAV" : "");
    });
    CAddrProp* dialog = book_.CreatePropertiesDlg(nullptr);
    ASSERT_NE(dialog, nullptr);
    CPersonEntry person(3, book_.GetAddressTable(Tables()), nullptr);
    dialog->SelectEntry(&person);
    dialog->OnViewCallerId();
    HWND page = dialog->m_pCallerIdPage->m_hWnd;
    EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(page, 1060)) != FALSE, !other);
    EXPECT_EQ(::GetDlgCtrlID(::GetFocus()), other ? 1061 : 1060) << other;
    EXPECT_EQ(::GetParent(::GetFocus()), page);
    dialog->DestroyWindow();
    delete dialog;
  }
}

// What SelectEntry shows: for a person the details page and both buttons; for a group or no
// entry no page at all, both buttons disabled, the list keeping its area.
TEST_F(PropertyDialog, TheSelectedEntryDecidesPagesAndButtons) {
  AddGroup(9, "Team");
  AddMember(9, 3);
  CAddrProp* dialog = book_.CreatePropertiesDlg(nullptr);
  ASSERT_NE(dialog, nullptr);
  CPersonEntry person(3, book_.GetAddressTable(Tables()), nullptr);
  CGroupEntry group(9, nullptr, book_.GetAddressTable(Tables()), book_.GetGroupInfoTable(Tables()),
                    book_.GetGroupDataTable(Tables()));
  struct Case {
    const char* what;
    ADDR_ENTRY* entry;
    bool person;
  } cases[] = {{"person", &person, true}, {"group", &group, false}, {"person again", &person, true},
               {"no entry", nullptr, false}};
  for (const Case& c : cases) {
    dialog->OnViewNotes();  // the list at its smaller area with the notes page
    CRect before;
    dialog->m_pListCtrl->GetWindowRect(&before);
    dialog->SelectEntry(c.entry);
    EXPECT_EQ(Shown(dialog->m_pDetailsPage), c.person) << c.what;
    EXPECT_EQ(Shown(dialog->m_pNotesPage), c.person) << c.what;
    EXPECT_FALSE(Shown(dialog->m_pCallerIdPage)) << c.what;
    EXPECT_EQ(dialog->m_tbSelection.IsButtonEnabled(ID_VIEW_NOTES) != FALSE, c.person) << c.what;
    EXPECT_EQ(dialog->m_tbSelection.IsButtonEnabled(ID_VIEW_CALLER_ID) != FALSE, c.person) << c.what;
    CRect after;
    dialog->m_pListCtrl->GetWindowRect(&after);
    EXPECT_EQ(after, before) << c.what;
    dialog->OnViewNotes();  // off again: the enlarged list
  }
  dialog->DestroyWindow();
  delete dialog;
}

// Notes while the caller-ID page is shown: the caller-ID page, its flag and its button go off,
// the notes page comes with the focus in its edit (1009), the list stays at its smaller area;
// notes off again enlarges the list and gives the focus to the list.
TEST_F(PropertyDialog, NotesTakeThePlaceOfTheCallerIdPage) {
  CAddrProp* dialog = book_.CreatePropertiesDlg(nullptr);
  ASSERT_NE(dialog, nullptr);
  CPersonEntry person(3, book_.GetAddressTable(Tables()), nullptr);
  dialog->SelectEntry(&person);
  CRect enlarged, small, now;
  dialog->m_pListCtrl->GetWindowRect(&enlarged);
  dialog->OnViewCallerId();
  EXPECT_TRUE(dialog->m_bViewCallerId);
  EXPECT_TRUE(Shown(dialog->m_pCallerIdPage));
  EXPECT_TRUE(dialog->m_tbSelection.IsButtonChecked(ID_VIEW_CALLER_ID));
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog->m_pCallerIdPage->m_hWnd, 1060));
  dialog->m_pListCtrl->GetWindowRect(&small);
  EXPECT_LT(small.Height(), enlarged.Height());

  dialog->OnViewNotes();
  EXPECT_FALSE(dialog->m_bViewCallerId);
  EXPECT_TRUE(dialog->m_bViewNotes);
  EXPECT_FALSE(Shown(dialog->m_pCallerIdPage));
  EXPECT_TRUE(Shown(dialog->m_pNotesPage));
  EXPECT_FALSE(dialog->m_tbSelection.IsButtonChecked(ID_VIEW_CALLER_ID));
  EXPECT_TRUE(dialog->m_tbSelection.IsButtonChecked(ID_VIEW_NOTES));
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog->m_pNotesPage->m_hWnd, 1009));
  dialog->m_pListCtrl->GetWindowRect(&now);
  EXPECT_EQ(now, small);

  dialog->OnViewNotes();
  EXPECT_FALSE(dialog->m_bViewNotes);
  EXPECT_FALSE(Shown(dialog->m_pNotesPage));
  dialog->m_pListCtrl->GetWindowRect(&now);
  EXPECT_EQ(now, enlarged);
  // The list, which opens its editor on the current row as it takes the focus.
  EXPECT_TRUE(::GetFocus() == dialog->m_pListCtrl->m_hWnd || ::IsChild(dialog->m_pListCtrl->m_hWnd, ::GetFocus()));
  dialog->DestroyWindow();
  delete dialog;
}

// With bit 1 of the interface flags: no caller-ID button and no caller-ID page toggle, the
// details page's default-number box (1056) hidden and disabled with its label (1174), and the
// default stored as the first e-mail address (index 8).
TEST_F(PropertyDialog, InterfaceBitOneLeavesOutCallerIdAndTheDefaultNumberBox) {
  GetDatabaseApp()->m_dwInterface = 2;
  qv::contactbook::ResetFeatureCache();
  CAddrProp* dialog = book_.CreatePropertiesDlg(nullptr);
  ASSERT_NE(dialog, nullptr);
  CPersonEntry person(3, book_.GetAddressTable(Tables()), nullptr);
  dialog->SelectEntry(&person);
  EXPECT_EQ(dialog->m_tbSelection.GetButtonCount(), 1);
  dialog->OnViewCallerId();
  EXPECT_FALSE(dialog->m_bViewCallerId);
  EXPECT_FALSE(Shown(dialog->m_pCallerIdPage));
  HWND details = dialog->m_pDetailsPage->m_hWnd;
  EXPECT_TRUE(Shown(dialog->m_pDetailsPage));
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(details, 1056)));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(details, 1056)));
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(details, 1174)));
  EXPECT_TRUE(dialog->RecordChanges(&person));
  EXPECT_EQ(Field(3, "DEF_NUM"), "8");
  // Loaded again, the stored default selects nothing in the box.
  dialog->SelectEntry(&person);
  EXPECT_EQ(dialog->m_pDetailsPage->m_cbDefault.GetCurSel(), CB_ERR);
  dialog->DestroyWindow();
  delete dialog;
  GetDatabaseApp()->m_dwInterface = 0;
  qv::contactbook::ResetFeatureCache();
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

namespace contactbook::test {
namespace {

// A memo file whose header names a next free block past its end refuses the note: OK tells the
// user which file and what is wrong and leaves the dialog open; Cancel then closes it, Edit
// answers FALSE, and the memo file is as it was.
TEST_F(PropertyDialog, ANoteTheMemoFileRefusesIsToldAndOkDoesNotClose) {
  ADDRESS& table = *book_.GetAddressTable(Tables());
  std::filesystem::path memo_file = table.data.native_file();
  memo_file.replace_extension(".DBT");
  {
    std::fstream f(memo_file, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f);
    const char next[4] = {char(0xE8), char(0x03), 0, 0};  // block 1000
    f.write(next, sizeof next);
  }
  const auto size_before = std::filesystem::file_size(memo_file);
  std::vector<std::string> messages;
  bool ended_by_ok = true;
  Script script;
  script.on_message_box([&](Prompt& p) {
    messages.push_back(p.text());
    p.press(IDOK);
  });
  script.on_dialog(IDD_ADDR_PROP_MODAL, [&](Dialog& d) {
    d.send(WM_COMMAND, ID_VIEW_NOTES);
    d.type(IDC_NOTES, "Call after six.");
    d.click(IDOK);
    ended_by_ok = d.ended();
    if (!d.ended()) d.click(IDCANCEL);
  });
  CPersonEntry person(3, &table, nullptr);
  EXPECT_FALSE(person.Edit(nullptr, &book_));
  EXPECT_FALSE(ended_by_ok);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("cannot be stored"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find(memo_file.string()), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("next free block lies past the end of the file"), std::string::npos) << messages[0];
  EXPECT_EQ(Field(3, "NOTES"), "");
  EXPECT_EQ(std::filesystem::file_size(memo_file), size_before);
}

}  // namespace
}  // namespace contactbook::test
