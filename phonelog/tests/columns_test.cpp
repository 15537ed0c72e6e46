// The eleven columns: titles, texts within their fields, images, and the date, time and duration
// texts with resource strings used as format texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "columns.h"
#include "log_fixture.h"
#include "resource_text.h"

namespace phonelog_test {
namespace {

// Runs the column tests in UTC, because the expected clock texts depend on the process's time
// zone, and puts the former zone back afterwards.
class CallLogColumns : public CallLogTest {
 protected:
  CallLogColumns() {
    const char* tz = std::getenv("TZ");
    // Copied before setenv runs, which may change or free the text that getenv pointed to.
    saved_tz_ = tz ? tz : "";
    // Tells an unset TZ from an empty one; saved_tz_ is empty in both cases, but they are restored
    // differently.
    had_tz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~CallLogColumns() override {
    if (had_tz_) {
      setenv("TZ", saved_tz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // The C library takes up the changed variable here, so later tests do not go on in UTC.
    tzset();
  }

  // The log whose constructor made the columns and chose the resource library.
  std::unique_ptr<CCallLog> Log() { return MakeLog(); }
  // The index counts from 0 in display order and must name an existing column, as GetAt needs a
  // valid position.
  static CCLogColumn* Column(CCallLog& log, int n) {
    return static_cast<CCLogColumn*>(log.GetColumnList().GetAt(log.GetColumnList().FindIndex(n)));
  }

 private:
  std::string saved_tz_;
  bool had_tz_ = false;
};

TEST_F(CallLogColumns, ElevenColumnsWithTheirTitles) {
  auto log = Log();
  const char* titles[] = {"", "", "", "", "Name", "Number", "Time", "Duration", "Result", "Location", "Comments"};
  ASSERT_EQ(log->GetNumbDataElements(), 11);
  for (int n = 0; n < 11; ++n) EXPECT_STREQ(Column(*log, n)->GetTitle(), titles[n]) << n;
}

TEST_F(CallLogColumns, ShowEachCallsFields) {
  auto log = Log();
  tagCLOGINFO call = SampleCall();
  CString comments = "about the call";
  const char* texts[] = {"",        "",           "", "", "Alice Example", "5551234", "10:13 PM 11/14/2023",
                         "01:02:05", "Busy" /* string 11002 + Result 2 */, "Home", "about the call"};
  for (int n = 0; n < 11; ++n) {
    CCLogColumn* column = Column(*log, n);
    EXPECT_STREQ(column->GetText(&call, &comments), texts[n]) << n;
    EXPECT_STREQ(column->GetTextPtr(&call, &comments), texts[n]) << n;
  }
  // Text columns point into the record; the comments column at the comments.
  EXPECT_EQ(Column(*log, 4)->GetTextPtr(&call, &comments), call.TextB);
  // EXPECT_EQ compares the addresses here, not the characters, so a copy with the same text would
  // fail.
  EXPECT_EQ(Column(*log, 10)->GetTextPtr(&call, &comments), static_cast<LPCTSTR>(comments));
  // Without comments the column gives an empty text, not a null pointer.
  EXPECT_STREQ(Column(*log, 10)->GetTextPtr(&call, nullptr), "");
}

TEST_F(CallLogColumns, ReadTextsWithinTheirFields) {
  auto log = Log();
  tagCLOGINFO call = SampleCall();
  std::memset(call.TextA, 'a', sizeof call.TextA);  // no terminator: TextB follows directly
  std::memset(call.TextB, 'b', sizeof call.TextB);
  std::memset(call.TextC, 'c', sizeof call.TextC);
  // Kept to show that the columns do not end a text by writing a terminator into the caller's
  // record.
  const tagCLOGINFO untouched = call;
  const struct {
    int column;
    char fill;
    size_t width;
  } cases[] = {{4, 'b', 138}, {5, 'a', 37}, {9, 'c', 50}};
  for (const auto& c : cases) {
    // A read running past its field would pick up another letter or a greater length.
    const std::string expected(c.width, c.fill);
    EXPECT_EQ(std::string(Column(*log, c.column)->GetText(&call, nullptr)), expected);
    EXPECT_EQ(std::string(Column(*log, c.column)->GetTextPtr(&call, nullptr)), expected);
  }
  EXPECT_EQ(std::memcmp(&call, &untouched, sizeof call), 0);
}

TEST_F(CallLogColumns, ResultTextsAndTheirBufferLimit) {
  // Result texts are string 11002 plus the value, so these are the texts for results 5 and 6.
  SetStrings({{11007, std::u16string(99, u'r')}, {11008, std::u16string(100, u's')}});
  auto log = Log();
  CCLogColumn* result = Column(*log, 8);
  tagCLOGINFO call = SampleCall();
  const struct {
    DWORD value;
    size_t text;
    // Length by way of GetTextPtr, which has a limit that GetText has not: 99 characters come
    // through, but 100 give an empty text rather than a cut one. Result 3 has no string, so both
    // forms are empty.
    size_t pointed;
  } cases[] = {{0, 8, 8}, {4, 10, 10}, {5, 99, 99}, {6, 100, 0}, {3, 0, 0}};
  for (const auto& c : cases) {
    call.Result = c.value;
    EXPECT_EQ(static_cast<size_t>(result->GetText(&call, nullptr).GetLength()), c.text) << c.value;
    EXPECT_EQ(std::strlen(result->GetTextPtr(&call, nullptr)), c.pointed) << c.value;
  }
}

TEST_F(CallLogColumns, NegativeTimesAndDurationsShowNothing) {
  auto log = Log();
  tagCLOGINFO call = SampleCall();
  call.CallTime = -1;
  call.Duration = -5;
  EXPECT_STREQ(Column(*log, 6)->GetText(&call, nullptr), "");
  EXPECT_STREQ(Column(*log, 7)->GetTextPtr(&call, nullptr), "");
}

TEST_F(CallLogColumns, ImagesOfDirectionAndActivities) {
  auto log = Log();
  // Column 0 shows the direction, 5 or 6. Activity bits 1 and 8 give image 1 in column 1, bits 2
  // and 4 give 3 in column 2, and 32 gives 4 in column 3; bit 16 gives none, which is -1.
  // Highlighted images are 7 higher: activity 8 with Result 2 turns 1 into 8, and an activity with
  // Status 1 turns 1, 3 and 4 into 8, 10 and 11.
  const struct {
    DWORD direction, activities, result, status;
    int images[4];  // columns 0 to 3
  } cases[] = {
      {0, 0, 0, 0, {5, -1, -1, -1}},
      {1, 8, 4, 0, {6, 1, -1, -1}},
      {1, 8, 2, 0, {6, 8, -1, -1}},
      {0, 1 | 2 | 32, 0, 0, {5, 1, 3, 4}},
      {0, 4 | 32, 0, 0, {5, -1, 3, 4}},
      {0, 1 | 4 | 32, 4, 1, {5, 8, 10, 11}},  // an activity with Status 1 highlights
      {0, 16, 9, 0, {5, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    tagCLOGINFO record = SampleCall();
    record.Direction = c.direction;
    record.Activities = c.activities;
    record.Result = c.result;
    tagCLOGACTIVITYINFO activity = SampleActivity();
    activity.Status = c.status;
    ASSERT_EQ(log->Update(&record, &activity), 1);
    // Each case adds another call to the same log, so the one under test is at the tail.
    CCLogInfo* call = static_cast<CCLogInfo*>(log->GetCallList().GetTail());
    for (int n = 0; n < 4; ++n) EXPECT_EQ(Column(*log, n)->GetImage(call), c.images[n]) << c.activities << " " << n;
  }
  // A null call asks for the header's image: the three activity columns give their plain image,
  // the others none.
  const int header[] = {-1, 1, 3, 4, -1, -1, -1, -1, -1, -1, -1};
  for (int n = 0; n < 11; ++n) EXPECT_EQ(Column(*log, n)->GetImage(nullptr), header[n]) << n;
}

TEST_F(CallLogColumns, DurationsInWordsFixedAndMinutes) {
  auto log = Log();
  // In words, parts that are zero are left out, except that a duration of 0 still gives "0 minutes
  // "; the trailing space belongs to the hour and minute texts. The fixed form does not wrap hours
  // into days: 360000 / 3600 is 100. The minutes form drops the remainder, so 3725 seconds are 62
  // minutes with 5 seconds lost. A negative duration is empty in all three.
  const struct {
    LONG seconds;
    const char* words;
    const char* fixed;
    const char* minutes;
  } cases[] = {
      {3725, "1 hour 2 minutes 5 seconds", "01:02:05", "62 minutes "},
      {0, "0 minutes ", "00:00:00", "0 minutes "},
      {59, "59 seconds", "00:00:59", "0 minutes "},
      {61, "1 minute 1 second", "00:01:01", "1 minute "},
      {7200, "2 hours ", "02:00:00", "120 minutes "},
      {360000, "100 hours ", "100:00:00", "6000 minutes "},
      {-1, "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(FormatDuration(CTimeSpan(c.seconds), FALSE, FALSE), c.words) << c.seconds;
    EXPECT_STREQ(FormatDuration(CTimeSpan(c.seconds), TRUE, FALSE), c.fixed) << c.seconds;
    EXPECT_STREQ(FormatDuration(CTimeSpan(c.seconds), FALSE, TRUE), c.minutes) << c.seconds;
  }
}

TEST_F(CallLogColumns, DateAndTimeInTheUsersLocale) {
  auto log = Log();
  EXPECT_STREQ(FormatDateTime(CTime(1700000000), TRUE), "10:13 PM 11/14/2023");
  EXPECT_STREQ(FormatDateTime(CTime(1700000000), FALSE), "10:13 PM Tuesday, November 14, 2023");
  // Zero is a valid time, the start of 1970; a negative one gives the empty text.
  EXPECT_STREQ(FormatDateTime(CTime(0), TRUE), "12:00 AM 1/1/1970");
  EXPECT_STREQ(FormatDateTime(CTime(-1), TRUE), "");
}

TEST_F(CallLogColumns, BufferFormsCutToTheBuffer) {
  auto log = Log();
  char buffer[64];
  EXPECT_EQ(FormatDateTime(CTime(0), TRUE, buffer, sizeof buffer), 17);
  EXPECT_STREQ(buffer, "12:00 AM 1/1/1970");
  // The size includes the terminator, so 6 leaves room for 5 characters, and the result counts
  // what was written without it.
  EXPECT_EQ(FormatDateTime(CTime(0), TRUE, buffer, 6), 5);
  EXPECT_STREQ(buffer, "12:00");
  EXPECT_EQ(FormatDuration(CTimeSpan(3725), TRUE, FALSE, buffer, sizeof buffer), 8);
  EXPECT_STREQ(buffer, "01:02:05");
  // Room for the terminator alone gives an empty text and 0.
  EXPECT_EQ(FormatDuration(CTimeSpan(3725), TRUE, FALSE, buffer, 1), 0);
  EXPECT_STREQ(buffer, "");
}

TEST_F(CallLogColumns, FormatTextsThatDoNotTakeOneIntegerStandAsTheyAre) {
  SetStrings({{11058, u"%s hour"}, {11059, u"%d %d hours"}, {11025, u"%n minute"}, {11026, u"%.*d second"},
              {11027, u"%I64d seconds"}, {11060, u"%5.3ld%% minutes"}});
  auto log = Log();
  // 3661 seconds use the singular texts for hour, minute and second. Each is refused as a format
  // and joined as it stands, with no separator added.
  EXPECT_STREQ(FormatDuration(CTimeSpan(3600 + 60 + 1), FALSE, FALSE), "%s hour%n minute%.*d second");
  // 7202 seconds have no minutes, so the plural hour text is followed directly by the one for
  // seconds.
  EXPECT_STREQ(FormatDuration(CTimeSpan(7200 + 2), FALSE, FALSE), "%d %d hours%I64d seconds");
  // This format does take one integer: 2 becomes 002 by the precision of 3, is padded to a width
  // of 5, and %% gives one percent sign.
  EXPECT_STREQ(FormatDuration(CTimeSpan(120), FALSE, FALSE), "  002% minutes");

  // Accepted are texts with no conversion or a single integer one, with flags, width, precision
  // and the sizes hh, h or l; %% does not count. A star is refused because it reads an argument of
  // its own, and so is a conversion left unfinished at the end.
  const struct {
    const char* format;
    bool takes;
  } cases[] = {
      {"plain", true},   {"%d", true},      {"%-05u", true},  {"%hd", true},  {"%hhx", true}, {"%lX", true},
      {"%%%c%%", true},  {"%d%d", false},   {"%s", false},    {"%*d", false}, {"%lld", false}, {"%f", false},
      {"%p", false},     {"%n", false},     {"100%", false},  {"%l", false},  {"%.*d", false},
  };
  for (const auto& c : cases) EXPECT_EQ(qv::phonelog::reads_at_most_one_int(c.format), c.takes) << c.format;
}

TEST_F(CallLogColumns, MissingStringsGiveEmptyTexts) {
  auto log = Log();
  // Filled beforehand to show that a failed load empties the text instead of leaving the old one.
  CString text = "stale";
  EXPECT_FALSE(LoadResString(12345, text));
  EXPECT_STREQ(text, "");
  // The index is added to the first identifier: 11002 + 40 is 11042, for which there is no string.
  EXPECT_STREQ(LoadIndexedString(11002, 40), "");
}

}  // namespace
}  // namespace phonelog_test
