// The configuration and dialing-properties dialogs, answered through the automation interface.
#include "tapi_fixture.h"
#include "user/automation.h"
#include "user/msgbox.h"

namespace qv::tapi::test {
namespace {

using TapiDialogs = TapiTest;
namespace automation = qv::user::automation;

// Opens the two dialogs and answers them from a script instead of a user. A handler is registered
// under a dialog's title before the call that shows it, and runs while that call waits. What the
// dialog did is then read from the simulator's settings and the recorded events.
TEST_F(TapiDialogs, DialingPropertiesMakeTheChosenLocationCurrent) {
  const HLINEAPP app = line_app();
  {
    // The inner block ends the script's life, so that the second dialog further down finds nobody
    // to answer it.
    automation::Script script;
    script.on_dialog("Dialing Properties", [](automation::Dialog& d) {
      EXPECT_EQ(d.item(kNumberTextId).text(), "+1 (206) 555-1234");
      EXPECT_TRUE(d.select(kLocationListId, "Office"));
      d.click(IDOK);
    });
    ASSERT_EQ(lineTranslateDialog(app, 0, TAPI_CURRENT_VERSION, nullptr, "+1 (206) 555-1234"), 0);
    EXPECT_EQ(script.count(automation::Kind::Dialog), 1u);
  }
  // "Office" is the location with id 2.
  EXPECT_EQ(sim_->dialing().current_location, 2u);
  pump();
  const std::vector<Event> events = take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].p1, LINEDEVSTATE_TRANSLATECHANGE);

  // Unanswered, the dialog is cancelled and nothing changes.
  ASSERT_EQ(lineTranslateDialog(app, 0, TAPI_CURRENT_VERSION, nullptr, nullptr), 0);
  EXPECT_EQ(sim_->dialing().current_location, 2u);
  pump();
  EXPECT_TRUE(take().empty());
}

// The title is the line's name followed by "Properties"; with another title the handler would not
// run and the event would not count as answered.
TEST_F(TapiDialogs, ConfigDialogIsNamedAfterTheLine) {
  automation::Script script;
  script.on_dialog("Office Line Properties", [](automation::Dialog& d) { d.click(IDOK); });
  EXPECT_EQ(lineConfigDialog(0, nullptr, "tapi/line"), 0);
  ASSERT_EQ(script.events().size(), 1u);
  EXPECT_TRUE(script.events()[0].answered);
  EXPECT_EQ(lineConfigDialog(0, nullptr, "comm"), LINEERR_INVALDEVICECLASS);
  EXPECT_EQ(lineConfigDialog(5, nullptr, nullptr), LINEERR_BADDEVICEID);
}

}  // namespace
}  // namespace qv::tapi::test
