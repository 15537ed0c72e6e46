// IAddrBook::Details: a modal dialog answered through the automation interface.
#include "mapi_fixture.h"
#include "user/automation.h"
#include "user/msgbox_codes.h"

namespace qv::mapi::test {
namespace {

// Opens Details on entries of the sample book and lets a script answer the dialog. The call is
// modal and returns once the dialog is closed, so a handler has to be registered beforehand.
// Handlers store what they see in locals of the test, which are checked after the call; the button
// they click decides the result.
class MapiDetails : public MapiTest {
 protected:
  void SetUp() override {
    write(kSampleBook);
    logon();
  }
  HRESULT details(ULONG type, ULONG id, ULONG flags = DIALOG_MODAL) {
    std::vector<BYTE> eid = entry_id(type, id);
    ULONG_PTR parent = 0;
    return book->Details(&parent, nullptr, nullptr, static_cast<ULONG>(eid.size()),
                         reinterpret_cast<LPENTRYID>(eid.data()), nullptr, nullptr, nullptr, flags);
  }
};

TEST_F(MapiDetails, ShowsTheEntryAndAnswersHowItWasClosed) {
  qv::user::automation::Script script;
  std::string caption, first, second;
  script.on_dialog("Carol Clark", [&](qv::user::automation::Dialog& d) {
    caption = d.caption();
    first = d.item(100).text();
    second = d.item(101).text();
    d.click(IDOK);
  });
  EXPECT_EQ(details(MAPI_MAILUSER, 10), S_OK);
  EXPECT_EQ(caption, "Carol Clark");
  EXPECT_EQ(first, "Name: Carol Clark");
  EXPECT_EQ(second, "E-mail address: carol@example.com");

  // The script is still in scope and gets a second handler, chosen by the other caption.
  script.on_dialog("Friends", [&](qv::user::automation::Dialog& d) {
    second = d.item(101).text();
    d.click(IDCANCEL);
  });
  EXPECT_EQ(details(MAPI_DISTLIST, 20), MAPI_E_USER_CANCEL);
  EXPECT_EQ(second, "Members: 3");
}

TEST_F(MapiDetails, UnansweredDialogIsCancelledAndBadRequestsFail) {
  // No script exists in this test, so nothing clicks a button and the result is that of a cancel.
  EXPECT_EQ(details(MAPI_MAILUSER, 11), MAPI_E_USER_CANCEL);
  EXPECT_EQ(details(MAPI_MAILUSER, 99), MAPI_E_NOT_FOUND);
  EXPECT_EQ(details(MAPI_MAILUSER, 11, DIALOG_SDI), MAPI_E_NO_SUPPORT);
}

}  // namespace
}  // namespace qv::mapi::test
