// The call's property sheet: its pages' texts, the comments edited back, and the activity lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "call_list_ctrl.h"
#include "call_property_sheet.h"
#include "log_fixture.h"
#include "mfc/app.h"
#include "resources/dialog_template.h"
#include "user/automation.h"
#include "user/windows.h"
#include "user/testing.h"

namespace phonelog_test {
namespace {

namespace automation = qv::user::automation;
namespace res = qv::resources;

// Fixture for the sheet's tests. The pages and strings are put in place before MakeLog, and the
// last test drops its log, sets strings and makes a new log in that same order. Tests reach the
// modal sheet through a script whose handler runs while Properties has not yet returned.
class CallPropertySheetTest : public CallLogTest {
 protected:
  CallPropertySheetTest() {
    add_resources_ = AddCallPages;
    SetStrings({{11023, u"Call properties"}, {9603, u"%s at %s"}, {11078, u"%s for %s"}, {11079, u"%s, new"},
                {11080, u"Talk"}, {11081, u"Message"}, {11085, u"Fax"}});
    log_ = MakeLog();
  }
  ~CallPropertySheetTest() override {
    // The log goes before the windowing state is reset; left to its member destructor it would
    // outlive this body and go last.
    log_.reset();
    qv::user::testing::reset();
    CWnd::DeleteTempMap();
  }

  // Takes the call by value: the first Update writes the new identifier into this copy, so the
  // following ones find the same call and append their activities to it. A new call is appended,
  // so the last in the list is the one just added; the log owns it.
  CCLogInfo* Add(tagCLOGINFO call, std::vector<tagCLOGACTIVITYINFO> activities = {}) {
    EXPECT_TRUE(log_->Update(&call, nullptr));
    for (tagCLOGACTIVITYINFO activity : activities) log_->Update(&call, &activity);
    return Calls(*log_).back();
  }

  std::unique_ptr<CCallLog> log_;
};

TEST_F(CallPropertySheetTest, ShowsTheCallAndKeepsTheEditedComments) {
  tagCLOGINFO record = SampleCall("Alice Example");
  record.Result = 1;
  record.Direction = 1;
  record.Duration = 3725;
  tagCLOGACTIVITYINFO activity = SampleActivity();
  CCLogInfo* call = Add(record, {activity});

  std::string activities;
  auto script = std::make_unique<automation::Script>();
  script->on_dialog("Call properties", [&](automation::Dialog& d) {
    EXPECT_EQ(d.item(11031).text(), "Alice Example");
    EXPECT_EQ(d.item(11032).text(), "No answer");
    EXPECT_EQ(d.item(11033).text(), "Incoming");
    // 3725 seconds are 3600 + 2 * 60 + 5.
    EXPECT_EQ(d.item(11038).text(), "1 hour 2 minutes 5 seconds");
    EXPECT_FALSE(d.item(ID_APPLY_NOW).visible());
    EXPECT_FALSE(d.item(ID_HELP).visible());
    // The pages are tabs: a click on the third shows the activities.
    automation::Window tabs = d.item(AFX_IDC_TAB_CONTROL);
    EXPECT_EQ(tabs.send(TCM_GETITEMCOUNT), 3);
    RECT third{};
    // Tab indexes count from 0, so 2 is the third tab; the click goes to the middle of its
    // rectangle.
    tabs.send(TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&third));
    tabs.click_at(POINT{(third.left + third.right) / 2, (third.top + third.bottom) / 2});
    EXPECT_TRUE(d.item(1694).visible());
    activities = d.item(1694).text();
    // Selects the second page by index, which holds the comments field 11030, before typing into
    // it.
    d.send(PSM_SETCURSEL, 1);
    d.type(11030, "Call back\rafter lunch");  // Return: a line break
    d.click(IDOK);
  });
  // Properties returns after the sheet has ended, so the handler has filled activities by the time
  // it is checked below.
  EXPECT_EQ(call->Properties(nullptr), IDOK);
  EXPECT_EQ(activities.find("Talk at "), 0u) << activities;
  // The typed line break comes back as one space.
  EXPECT_STREQ(*call->GetComments(), "Call back after lunch");

  // Assigning alone would build the new script while the old one still exists, so the old one is
  // dropped first.
  script.reset();
  script = std::make_unique<automation::Script>();
  script->on_dialog("Call properties", [&](automation::Dialog& d) {
    d.send(PSM_SETCURSEL, 1);
    d.type(11030, "Changed");
    d.click(IDCANCEL);
  });
  EXPECT_EQ(call->Properties(nullptr), IDCANCEL);
  EXPECT_EQ(script->count(automation::Kind::Dialog), 1u);
  // Cancel drops what was typed, so the text accepted by the first sheet remains.
  EXPECT_STREQ(*call->GetComments(), "Call back after lunch");
}

TEST_F(CallPropertySheetTest, TheSheetsSystemMenuMovesAndClosesOnly) {
  CCLogInfo* call = Add(SampleCall());
  std::vector<UINT> items;
  automation::Script script;
  script.on_dialog("Call properties", [&](automation::Dialog& d) {
    HMENU menu = ::GetSystemMenu(d.hwnd(), FALSE);
    ASSERT_NE(menu, nullptr);
    // Every item is collected in menu order, so the comparison below also fails on an extra or
    // misplaced item.
    for (int n = 0; n < ::GetMenuItemCount(menu); ++n) items.push_back(::GetMenuItemID(menu, n));
    // Close from the system menu ends the sheet as Cancel does.
    d.send(WM_SYSCOMMAND, SC_CLOSE);
  });
  EXPECT_EQ(call->Properties(nullptr), IDCANCEL);
  EXPECT_EQ(items, (std::vector<UINT>{SC_MOVE, SC_CLOSE}));
}

TEST_F(CallPropertySheetTest, ActivityLinesTellKindStartDurationAndMark) {
  auto activity = [](DWORD kind, LONG start, LONG end, LONG duration, DWORD status) {
    tagCLOGACTIVITYINFO a = {};
    a.Kind = kind, a.StartTime = start, a.EndTime = end, a.Duration = duration, a.Status = status;
    return a;
  };
  // Kinds are single bits and name their text by bit position: 1 is bit 0 and gives string 11080,
  // 2 gives 11081, 32 is bit 5 and gives 11085. Kind 3 has two bits set and gets an empty name, so
  // its line begins with the space of "%s at %s". A duration of 0 leaves out the "for" part, and
  // Status 1 adds the mark.
  CCLogInfo* call = Add(SampleCall(), {activity(1, 0, 0, 0, 0), activity(2, 0, 65, 65, 1),
                                       activity(32, 0, 0, 0, 1), activity(3, 0, 0, 0, 0)});
  EXPECT_STREQ(CCallActivityInfoPage::ActivityText(call->GetActivityList()),
               "Talk at 12:00 AM 1/1/1970\r\n"
               "Message at 12:00 AM 1/1/1970 for 1 minute 5 seconds, new\r\n"
               "Fax at 12:00 AM 1/1/1970, new\r\n"
               " at 12:00 AM 1/1/1970\r\n");
  EXPECT_STREQ(CCallActivityInfoPage::ActivityText(Add(SampleCall())->GetActivityList()), "");
}

TEST_F(CallPropertySheetTest, FormatTextsThatReadOtherArgumentsStandAsTheyAre) {
  log_.reset();
  // The mark's format wraps the finished line last. As "%ls" is not accepted as a format for one
  // text, it stands for the whole line, and nothing of string 9603 shows in the result.
  SetStrings({{9603, u"%s %d %s"}, {11079, u"%ls"}});
  log_ = MakeLog();
  tagCLOGACTIVITYINFO marked = SampleActivity();
  // Without Status 1 the mark's string 11079 would not be used at all.
  marked.Status = 1;
  CCLogInfo* call = Add(SampleCall(), {marked});
  EXPECT_STREQ(CCallActivityInfoPage::ActivityText(call->GetActivityList()), "%ls\r\n");
}

}  // namespace
}  // namespace phonelog_test
