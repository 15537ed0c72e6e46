// GetDateFormat, GetTimeFormat and GetLocaleInfo for en-US.
#include <gtest/gtest.h>

#include <string>

#include "kernel/errors.h"
#include "kernel/time.h"
#include "text/locale.h"

namespace {

// Thursday, March 5, 2009, 14:07:09; the day of the week is deliberately wrong.
SYSTEMTIME sample(WORD hour = 14, WORD minute = 7, WORD second = 9) {
  SYSTEMTIME t{};
  t.wYear = 2009;
  t.wMonth = 3;
  t.wDay = 5;
  // 0 means Sunday, but the expected texts say Thursday, so the name has to be worked out from
  // year, month and day and this field ignored.
  t.wDayOfWeek = 0;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  return t;
}

// The returned count includes the terminator, hence n - 1. A failure gives "<failed>", which keeps
// it apart from a valid but empty result, whose count would be 1.
std::string date(DWORD flags, const char* picture, const SYSTEMTIME& t = sample()) {
  char buf[128];
  const int n = GetDateFormatA(LOCALE_USER_DEFAULT, flags, &t, picture, buf, sizeof buf);
  return n ? std::string(buf, n - 1) : "<failed>";
}

// Same contract as date(): the count includes the terminator, and 0 becomes "<failed>".
std::string time_of(DWORD flags, const char* picture, const SYSTEMTIME& t = sample()) {
  char buf[128];
  const int n = GetTimeFormatA(LOCALE_USER_DEFAULT, flags, &t, picture, buf, sizeof buf);
  return n ? std::string(buf, n - 1) : "<failed>";
}

}  // namespace

// No flags and no picture mean the short date. "y" is the year within its century without a
// leading zero, 9 for 2009 and 0 for 2000. Inside quotes a doubled apostrophe prints one; outside,
// each pair is itself a literal apostrophe, so in ''d'' the d is still replaced and gives '5'. A
// quote that is never closed runs to the end, which leaves its d as a letter.
TEST(DateFormat, StandardFormsAndPictures) {
  SYSTEMTIME y2000 = sample();
  y2000.wYear = 2000;
  struct Case {
    std::string got, expected;
  } cases[] = {
      {date(DATE_SHORTDATE, nullptr), "3/5/2009"},
      {date(0, nullptr), "3/5/2009"},
      {date(DATE_LONGDATE, nullptr), "Thursday, March 5, 2009"},
      {date(DATE_YEARMONTH, nullptr), "March 2009"},
      {date(0, "d dd ddd dddd"), "5 05 Thu Thursday"},
      {date(0, "M MM MMM MMMM"), "3 03 Mar March"},
      {date(0, "y yy yyyy gg"), "9 09 2009 A.D."},
      {date(0, "y", y2000), "0"},
      {date(0, "'Day' d 'of' MMMM"), "Day 5 of March"},
      {date(0, "dd'.'MM'.'yyyy"), "05.03.2009"},
      {date(0, "'it''s' yyyy, ''d''"), "it's 2009, '5'"},
      {date(0, "'unterminated d"), "unterminated d"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// On the 12-hour clock hour 0 prints as 12 AM and hour 12 as 12 PM. The flags also edit a picture
// given by the caller, and a dropped field takes its separator along: "HH'h'mm:ss" without seconds
// gives "14h07" with no trailing colon, and "tt h:mm" without the marker gives "2:07" with no
// leading blank.
TEST(TimeFormat, DefaultPictureAndFlags) {
  struct Case {
    std::string got, expected;
  } cases[] = {
      {time_of(0, nullptr), "2:07:09 PM"},
      {time_of(TIME_NOSECONDS, nullptr), "2:07 PM"},
      {time_of(TIME_NOMINUTESORSECONDS, nullptr), "2 PM"},
      {time_of(TIME_NOTIMEMARKER, nullptr), "2:07:09"},
      {time_of(TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER, nullptr), "14:07:09"},
      {time_of(TIME_NOSECONDS, nullptr, sample(0, 5, 0)), "12:05 AM"},
      {time_of(0, nullptr, sample(12, 0, 0)), "12:00:00 PM"},
      {time_of(0, "HH:mm:ss"), "14:07:09"},
      {time_of(0, "hh 'h' mm t"), "02 h 07 P"},
      {time_of(TIME_NOSECONDS, "HH'h'mm:ss"), "14h07"},
      {time_of(TIME_NOTIMEMARKER, "tt h:mm"), "2:07"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// "Thursday, March 5, 2009" has 23 characters, so the size query says 24. A buffer of 23 holds the
// text but not its terminator, which must count as too short and leave the old content in place.
// "2:07:09 PM" has 10 characters, hence 11.
TEST(DateFormat, SizeQueryAndShortBuffer) {
  const SYSTEMTIME t = sample();
  EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, &t, nullptr, nullptr, 0), 24);
  char buf[23] = "untouched";
  SetLastError(0);
  EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, &t, nullptr, buf, sizeof buf), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_STREQ(buf, "untouched");
  EXPECT_EQ(GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &t, nullptr, nullptr, 0), 11);
}

// The day is checked against its month and year: February 30 is refused, while February 29 passes
// in the leap year 2008. The two standard forms exclude each other, and a form flag may not be
// joined with a picture. The hour must be below 24, so 24:00:00 fails instead of rolling over to
// midnight.
TEST(DateFormat, RejectsBadDatesFlagsAndLocales) {
  SYSTEMTIME feb30 = sample();
  feb30.wMonth = 2;
  feb30.wDay = 30;
  SYSTEMTIME feb29 = sample();
  feb29.wYear = 2008;
  feb29.wMonth = 2;
  feb29.wDay = 29;
  const SYSTEMTIME t = sample();
  char buf[64];
  struct Case {
    LCID locale;
    DWORD flags;
    const SYSTEMTIME* date;
    const char* picture;
    DWORD error;
  } cases[] = {
      {LOCALE_USER_DEFAULT, 0, &feb30, nullptr, ERROR_INVALID_PARAMETER},
      {LOCALE_USER_DEFAULT, DATE_SHORTDATE | DATE_LONGDATE, &t, nullptr, ERROR_INVALID_FLAGS},
      {LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, "d", ERROR_INVALID_FLAGS},
      {LOCALE_USER_DEFAULT, 0x100, &t, nullptr, ERROR_INVALID_FLAGS},
      {0x0407, 0, &t, nullptr, ERROR_INVALID_PARAMETER},
  };
  // Each row must fail with its own error; clearing the last error first keeps an earlier row's
  // code from counting.
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(GetDateFormatA(c.locale, c.flags, c.date, c.picture, buf, sizeof buf), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The wrong weekday is still in this sample, so a valid date is not refused because of it.
  EXPECT_EQ(date(DATE_SHORTDATE, nullptr, feb29), "2/29/2008");
  SYSTEMTIME late = sample(24, 0, 0);
  SetLastError(0);
  EXPECT_EQ(GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &late, nullptr, buf, sizeof buf), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The result changes with the clock, so only lower bounds are checked. The shortest date, such as
// 1/1/2009, has 8 characters and a terminator, 9 in all, and the shortest time, such as 1:00:00
// AM, makes 11.
TEST(DateFormat, NullTimeMeansNow) {
  char d[64], t[64];
  EXPECT_GT(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, d, sizeof d), 8);
  EXPECT_GT(GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, t, sizeof t), 10);
  SYSTEMTIME now;
  GetLocalTime(&now);
  EXPECT_NE(std::string(d).find(std::to_string(now.wYear)), std::string::npos);
}

// The items agree with the formats above: the short date, long date and time pictures are the ones
// used when no picture is given. LOCALE_NOUSEROVERRIDE may be added to an item and does not change
// its value.
TEST(LocaleInfo, TheItemsTheLibrariesRead) {
  struct Case {
    LCTYPE type;
    const char* value;
  } cases[] = {
      {LOCALE_SSHORTDATE, "M/d/yyyy"}, {LOCALE_SLONGDATE, "dddd, MMMM d, yyyy"}, {LOCALE_STIMEFORMAT, "h:mm:ss tt"},
      {LOCALE_SDATE, "/"},             {LOCALE_STIME, ":"},                      {LOCALE_S1159, "AM"},
      {LOCALE_S2359, "PM"},            {LOCALE_IDATE, "0"},                      {LOCALE_ITIME, "0"},
      {LOCALE_SDECIMAL, "."},          {LOCALE_STHOUSAND, ","},                  {LOCALE_ICOUNTRY, "1"},
      {LOCALE_SLIST, ","},             {LOCALE_SSHORTDATE | LOCALE_NOUSEROVERRIDE, "M/d/yyyy"},
  };
  for (const auto& c : cases) {
    char buf[32];
    const int n = GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, c.type, buf, sizeof buf);
    // The count includes the terminator, so a one-character item such as "/" returns 2.
    EXPECT_EQ(n, static_cast<int>(std::string(c.value).size() + 1)) << c.type;
    EXPECT_STREQ(buf, c.value);
  }
  // A size of 0 with a null buffer only asks for the length: the picture has 18 characters, plus
  // the terminator.
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SLONGDATE, nullptr, 0), 19);
  char tiny[2];
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SLONGDATE, tiny, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SetLastError(0);
  // An unknown item is reported as invalid flags, not as an invalid parameter. Its error also
  // differs from that of the short buffer, although the same 2-byte buffer is passed, so the item
  // is judged before the size.
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, 0x9999, tiny, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}
