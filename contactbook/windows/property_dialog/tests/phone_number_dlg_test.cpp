// The phone-number composer: free-form numbers split and composed, and the dialog's checks.
#include "phone_number_dlg.h"

#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.h"
#include "user/automation.h"

namespace contactbook::test {
namespace {

using qv::user::automation::Dialog;
using qv::user::automation::Script;

class Composer : public EngineTest {};

TEST_F(Composer, SplitsAndComposesFreeFormNumbers) {
  // The digit runs fill the parts in order, whatever separates them: in "+1 (555) 123-456" the
  // dash makes 456 the extension, and in "1 2 3 4 5" the fifth run is dropped. With fewer than
  // four runs and no "+", the first run is the area code, so "123" alone gives no local number.
  // Empty parentheses hold the area's place, so "+44 () 123" keeps 123 local.
  struct Case {
    const char* number;
    const char *country, *area, *local, *extension;
    const char* composed;
  } cases[] = {
      {"+1 (555) 123 89", "1", "555", "123", "89", "+1 (555) 123 89"},
      {"+1 (555) 123-456", "1", "555", "123", "456", "+1 (555) 123 456"},
      {"(555) 123", "", "555", "123", "", "+ (555) 123 "},
      {"555 123", "", "555", "123", "", "+ (555) 123 "},
      {"123", "", "123", "", "", "+ (123)  "},
      {"+44 () 123", "44", "", "123", "", "+44 () 123 "},
      {"1 2 3 4 5", "1", "2", "3", "4", "+1 (2) 3 4"},
      {"", "", "", "", "", "+ ()  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    CPhoneNumberDlg dlg(nullptr);
    dlg.m_strNumber = c.number;
    dlg.ParseNumber();
    EXPECT_STREQ(dlg.m_strCountry, c.country);
    EXPECT_STREQ(dlg.m_strArea, c.area);
    EXPECT_STREQ(dlg.m_strLocal, c.local);
    EXPECT_STREQ(dlg.m_strExtension, c.extension);
    // Composing keeps the punctuation and blanks of empty parts, so an empty number becomes "+ ()
    // ".
    dlg.ComposeNumber();
    EXPECT_STREQ(dlg.m_strComposed, c.composed);
  }
  // Parts set directly, without ParseNumber: outer blanks are trimmed, and a part holding anything
  // but digits shows as a single "?".
  CPhoneNumberDlg dlg(nullptr);
  dlg.m_strCountry = " 1 ";
  dlg.m_strArea = "5x5";
  dlg.ComposeNumber();
  EXPECT_STREQ(dlg.m_strComposed, "+1 (?)  ");
}

TEST_F(Composer, OkChecksThePartsAsTyped) {
  // A control of 0 types nothing, so the parsed parts are checked as they are. The check is
  // stricter than composing: the blank in " 555" is refused, not trimmed.
  struct Case {
    const char* number;
    int control;
    const char* typed;
    const char* message;  // empty: accepted
    int focus;
    const char* composed;
  } cases[] = {
      {"(555) 123", 0, "", "country code and a local number", IDC_PHONE_COUNTRY, nullptr},
      {"+1 (555)", 0, "", "country code and a local number", IDC_PHONE_LOCAL, nullptr},
      {"+1 (555) 123", IDC_PHONE_AREA, " 555", "only the digits", IDC_PHONE_AREA, nullptr},
      {"+1 (555) 123", IDC_PHONE_EXTENSION, "7a", "only the digits", IDC_PHONE_EXTENSION, nullptr},
      {"(555) 123", IDC_PHONE_COUNTRY, "44", "", 0, "+44 (555) 123 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    std::string preview, message;
    int focus = 0;
    // The handlers must be in place before DoModal, which returns only once the dialog has ended.
    Script script;
    script.on_message_box([&](qv::user::automation::Prompt& p) {
      message = p.text();
      p.press(IDOK);
    });
    script.on_dialog(IDD_PHONE_NUMBER, [&](Dialog& d) {
      if (c.control) d.type(c.control, c.typed);
      preview = d.item(IDC_PHONE_PREVIEW).text();
      d.click(IDOK);
      // Read while the dialog is still up: a refused OK has moved the focus to the part at fault.
      focus = GetDlgCtrlID(GetFocus());
    });
    CPhoneNumberDlg dlg(nullptr);
    dlg.m_strNumber = c.number;
    INT_PTR result = dlg.DoModal();
    if (*c.message) {
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      EXPECT_EQ(focus, c.focus);
      EXPECT_EQ(result, IDCANCEL);
      // After a refusal the caller gets back the number handed in, not the parts typed.
      EXPECT_STREQ(dlg.m_strComposed, c.number);
    } else {
      EXPECT_TRUE(message.empty());
      EXPECT_EQ(result, IDOK);
      EXPECT_STREQ(dlg.m_strComposed, c.composed);
      EXPECT_EQ(preview, c.composed);
    }
  }
}

TEST_F(Composer, CancelReturnsTheNumberHandedIn) {
  Script script;
  std::string preview;
  script.on_dialog(IDD_PHONE_NUMBER, [&](Dialog& d) {
    d.type(IDC_PHONE_LOCAL, "99x");
    preview = d.item(IDC_PHONE_PREVIEW).text();
    d.click(IDCANCEL);
  });
  CPhoneNumberDlg dlg(nullptr);
  dlg.m_strNumber = "+1 (555) 123";
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(preview, "+1 (555) ? ");
  // No trailing blank here: the text was handed back, not composed again.
  EXPECT_STREQ(dlg.m_strComposed, "+1 (555) 123");
}

}  // namespace
}  // namespace contactbook::test
