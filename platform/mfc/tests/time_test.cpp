// CTime and CTimeSpan: construction, fields, arithmetic and formatting.
#include "mfc/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Local time is UTC in these tests, so that the expected texts do not depend on the machine.
class UtcTime : public ::testing::Test {
 protected:
  // Saves whether TZ was set as well as its value, because unset and empty both leave saved_ empty
  // but mean different things. The C library rereads the variable on tzset.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    saved_ = tz ? tz : "";
    had_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::string saved_;
  bool had_ = false;
};

}  // namespace

TEST_F(UtcTime, BuildsFromFieldsSystemTimeAndFileTime) {
  CTime t(2024, 2, 29, 13, 5, 9);
  EXPECT_EQ(t.GetTime(), 1709211909);
  EXPECT_EQ(t.GetYear(), 2024);
  EXPECT_EQ(t.GetMonth(), 2);
  EXPECT_EQ(t.GetDay(), 29);
  EXPECT_EQ(t.GetHour(), 13);
  EXPECT_EQ(t.GetMinute(), 5);
  EXPECT_EQ(t.GetSecond(), 9);
  EXPECT_EQ(t.GetDayOfWeek(), 5);  // Thursday; 1 is Sunday

  // The third field is the weekday counted from 0 for Sunday, so Thursday is 4 here but 5 from
  // GetDayOfWeek. The 500 milliseconds are dropped.
  SYSTEMTIME st{2024, 2, 4, 29, 13, 5, 9, 500};
  EXPECT_EQ(CTime(st), t);
  FILETIME ft{};
  // FILETIME counts 100-nanosecond ticks from 1601, and 11644473600 is the seconds from then to
  // 1970. The extra 1234567 ticks are under a second and must not change the result.
  unsigned long long ticks = (1709211909ULL + 11644473600ULL) * 10000000ULL + 1234567;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  EXPECT_EQ(CTime(ft), t);
}

TEST_F(UtcTime, FormatsWithTheRunTimesCodes) {
  CTime t(2024, 3, 7, 9, 4, 2);
  struct Case { const char* format; const char* want; };
  // The # flag drops leading zeros or picks the long date, and an unknown code such as %q stays in
  // the text.
  const Case cases[] = {
      {"%d.%m.%Y %H:%M:%S", "07.03.2024 09:04:02"},
      {"%#d/%#m/%y", "7/3/24"},
      {"%a %A %b %B", "Thu Thursday Mar March"},
      {"%I:%M %p", "09:04 AM"},
      {"%c", "03/07/24 09:04:02"},
      {"%x|%X", "03/07/24|09:04:02"},
      {"%#x", "Thursday, March 7, 2024"},
      {"%j %U %W %w", "067 09 10 4"},
      {"100%% %q", "100% %q"},
  };
  for (const Case& c : cases) EXPECT_STREQ(t.Format(c.format), c.want) << c.format;
  EXPECT_STREQ(CTime(0).FormatGmt("%Y-%m-%d %H:%M"), "1970-01-01 00:00");
  EXPECT_STREQ(CTime(2024, 3, 7, 12, 0, 0).Format("%I %p"), "12 PM");
}

TEST_F(UtcTime, ArithmeticWithSpans) {
  CTime start(2024, 12, 31, 23, 0, 0);
  CTimeSpan span(1, 2, 3, 4);
  // 31 December 23:00:00 plus 1 day 02:03:04 is 2 January 2025 01:03:04, which the year and day
  // checks below rely on.
  CTime end = start + span;
  EXPECT_EQ(end.GetYear(), 2025);
  EXPECT_EQ(end - start, span);
  EXPECT_EQ(end - span, start);
  EXPECT_TRUE(start < end);
  start += CTimeSpan(3600);
  EXPECT_EQ(start.GetHour(), 0);
  struct tm gmt;
  ASSERT_NE(end.GetGmtTm(&gmt), nullptr);
  EXPECT_EQ(gmt.tm_mday, 2);
}

TEST(TimeSpan, SplitsAndFormatsItsParts) {
  CTimeSpan s(2, 3, 4, 5);
  EXPECT_EQ(s.GetDays(), 2);
  EXPECT_EQ(s.GetHours(), 3);
  EXPECT_EQ(s.GetMinutes(), 4);
  EXPECT_EQ(s.GetSeconds(), 5);
  // Totals cover the whole span, 2 * 24 + 3 = 51 hours, while GetHours gives only the part beyond
  // full days.
  EXPECT_EQ(s.GetTotalHours(), 51);
  EXPECT_EQ(s.GetTotalMinutes(), 51 * 60 + 4);
  EXPECT_EQ(s.GetTotalSeconds(), (51 * 60 + 4) * 60 + 5);
  EXPECT_STREQ(s.Format("%D days %H:%M:%S (100%%)"), "2 days 03:04:05 (100%)");
  EXPECT_STREQ(CTimeSpan(59).Format("%M:%S"), "00:59");
  EXPECT_EQ(CTimeSpan(10) - CTimeSpan(25), CTimeSpan(-15));
}
