// Names, time spans and dates from the product resource library's templates; caller numbers and
// city codes.
#include <cstring>
#include <string>

#include "kernel/modules.h"
#include "kernel/module_data.h"
#include "qvhelp/qvhelp.h"
#include "qvhelp_fixture.h"
#include "text/locale.h"

namespace qvhelp::test {
namespace {

using Formatting = QvhelpTest;

// Exercises the functions that build display text. Names, time spans and dates are made by filling
// tokens in templates that the product resource library supplies, so those tests install a set of
// strings first and change or erase single entries to reach the fallbacks. Caller numbers and city
// codes are worked out from their arguments alone, and their tests install nothing. The formatting
// functions return 0 on success, -1 when an argument or template is missing and -2 when the buffer
// is too small.
TEST_F(Formatting, NamesFollowTheirStyleTemplate) {
  install_product_resources();
  // Style 7 has no template of its own and gets the result of style 0.
  const struct {
    UINT style;
    const char* out;
  } cases[] = {
      {0, "Ann Lee"}, {1, "Lee, Ann"}, {2, "Lee Ann"}, {7, "Ann Lee"}, {0x10001, "Lee, Ann"},  // low 16 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    char out[32];
    ASSERT_EQ(qvhelpGetFormattedName(c.style, "Ann", "Lee", out, sizeof out), 0);
    EXPECT_STREQ(out, c.out);
  }
}

TEST_F(Formatting, NameWithOnePartIsThatPartWithoutTheLibrary) {
  char out[32];
  ASSERT_EQ(qvhelpGetFormattedName(1, "", "Lee", out, sizeof out), 0);
  EXPECT_STREQ(out, "Lee");
  ASSERT_EQ(qvhelpGetFormattedName(1, "Ann", "", out, sizeof out), 0);
  EXPECT_STREQ(out, "Ann");
  // Only with both parts present is a template needed, and none is installed in this test.
  EXPECT_EQ(qvhelpGetFormattedName(1, "Ann", "Lee", out, sizeof out), -1);  // no library
  // Seven letters and a terminator do not fit in 4 bytes, and the name is refused rather than cut.
  EXPECT_EQ(qvhelpGetFormattedName(1, "", "Leeward", out, 4), -2);
  EXPECT_EQ(qvhelpGetFormattedName(1, nullptr, "Lee", out, sizeof out), -1);
}

TEST_F(Formatting, MissingStyleTemplateFallsBackAndTheBaseMoves) {
  Strings strings = product_strings();
  // A style's template has the number base + 2 + style. 904 is therefore style 2 under the initial
  // base of 900, and 2003 below is style 1 under base 2000.
  strings.erase(904);
  strings[2003] = "\\Last/\\First";
  install_product_resources(strings);
  char out[32];
  ASSERT_EQ(qvhelpGetFormattedName(2, "Ann", "Lee", out, sizeof out), 0);
  EXPECT_STREQ(out, "Ann Lee");
  qvhelpSetIntlResourceBase(0);  // ignored
  ASSERT_EQ(qvhelpGetFormattedName(1, "Ann", "Lee", out, sizeof out), 0);
  EXPECT_STREQ(out, "Lee, Ann");
  qvhelpSetIntlResourceBase(2000);
  ASSERT_EQ(qvhelpGetFormattedName(1, "Ann", "Lee", out, sizeof out), 0);
  EXPECT_STREQ(out, "Lee/Ann");
  // Style 0 is itself the fallback, so with 2002 absent nothing is left to try.
  EXPECT_EQ(qvhelpGetFormattedName(0, "Ann", "Lee", out, sizeof out), -1);  // neither 2002 nor a fallback
}

TEST_F(Formatting, TimeSpansFillPlainAndZeroFilledTokens) {
  Strings strings = product_strings();
  strings[905] = "\\ZHours:\\ZMinutes:\\ZSeconds";
  install_product_resources(strings);
  char out[64];
  ASSERT_EQ(qvhelpGetFormattedTimeSpan(1, 5, 7, out, sizeof out), 0);
  EXPECT_STREQ(out, "01:05:07");
  strings[905] = "\\Hours h \\Minutes min \\Seconds s";
  install_product_resources(strings);
  ASSERT_EQ(qvhelpGetFormattedTimeSpan(1, 5, 7, out, sizeof out), 0);
  EXPECT_STREQ(out, "1 h 5 min 7 s");
  // The finished text has only 13 characters, but the template has 32 before its terminator. The
  // size must hold the unexpanded template as well as the result.
  EXPECT_EQ(qvhelpGetFormattedTimeSpan(1, 5, 7, out, 32), -2);  // the template alone fills 32 bytes
  strings.erase(905);
  install_product_resources(strings);
  EXPECT_EQ(qvhelpGetFormattedTimeSpan(1, 5, 7, out, sizeof out), -1);
}

TEST_F(Formatting, DatesAndTimesUseTheLocaleFormats) {
  install_product_resources();
  // The third field is the day of the week: Thursday, 7 March 2024, 14:05:09.
  const SYSTEMTIME when = {2024, 3, 4, 7, 14, 5, 9, 0};
  char date[64], time[64];
  // The expected texts come from the same system functions and flags, so the test does not depend
  // on the locale of the machine.
  ASSERT_GT(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &when, nullptr, date, sizeof date), 0);
  ASSERT_GT(GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &when, nullptr, time, sizeof time), 0);
  const struct {
    UINT style;
    std::string out;
  } cases[] = {{0, std::string(date) + " " + time}, {2, date}, {3, time}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    char out[64];
    ASSERT_EQ(qvhelpGetFormattedDateTime(c.style, &when, DATE_SHORTDATE, TIME_NOSECONDS, out, sizeof out), 0);
    EXPECT_EQ(out, c.out);
  }
  Strings strings = product_strings();
  // 908 is the template of style 3, the time alone.
  strings.erase(908);
  install_product_resources(strings);
  char out[64];
  ASSERT_EQ(qvhelpGetFormattedDateTime(3, &when, DATE_SHORTDATE, TIME_NOSECONDS, out, sizeof out), 0);
  EXPECT_STREQ(out, date);  // style 2's template stands in
}

TEST_F(Formatting, ResourceLibraryIsFreedOnEveryPath) {
  install_product_resources();
  const size_t before = qv::kernel::live_module_count();
  char out[64];
  // The three calls cover a success, a buffer too small for the text and a null time. Their
  // results are ignored, as only the module count matters here.
  qvhelpGetFormattedName(1, "Ann", "Lee", out, sizeof out);
  qvhelpGetFormattedTimeSpan(1, 2, 3, out, 4);
  qvhelpGetFormattedDateTime(1, nullptr, 0, 0, out, sizeof out);
  EXPECT_EQ(qv::kernel::live_module_count(), before);
}

TEST_F(Formatting, CallerNumbersOfTenDigitsGetTheNorthAmericanForm) {
  // The long form has 17 characters, so 18 bytes are just enough and 17 are refused with the
  // output untouched. Numbers with fewer or more than ten digits, such as 1-503-555-1234 with
  // eleven, are copied as they are and cut if necessary.
  const struct {
    const char* number;
    int size;
    BOOL result;
    const char* out;  // nullptr: untouched
  } cases[] = {
      {"(503) 555-1234", 18, TRUE, "+1 (503) 555-1234"},
      {"5035551234", 64, TRUE, "+1 (503) 555-1234"},
      {"(503) 555-1234", 17, FALSE, nullptr},
      {"555-1234", 64, TRUE, "555-1234"},
      {"1-503-555-1234", 64, TRUE, "1-503-555-1234"},
      {"555-1234", 6, TRUE, "555-"},  // cut to size - 2
      {"555-1234", 1, TRUE, ""},
      {"123456789012345678901234", 64, TRUE, "123456789012345678901234"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    char out[64];
    // The fill makes an untouched buffer recognisable: it reads as 63 times x, closed by the
    // terminator in the last byte.
    std::memset(out, 'x', sizeof out);
    out[63] = '\0';
    EXPECT_EQ(qvhelpTranslateCallerIdNumber(c.number, out, c.size), c.result);
    EXPECT_STREQ(out, c.out ? c.out : std::string(63, 'x').c_str());
  }
  char out[8];
  EXPECT_FALSE(qvhelpTranslateCallerIdNumber(nullptr, out, sizeof out));
  EXPECT_FALSE(qvhelpTranslateCallerIdNumber("5035551234", nullptr, 18));
  EXPECT_FALSE(qvhelpTranslateCallerIdNumber("555", out, 0));
}

TEST_F(Formatting, CityCodesAreTheTextInParentheses) {
  // Letters compare without regard to case, an empty code never matches, and the longest code that
  // can match has 31 characters.
  const struct {
    const char* number;
    const char* code;
    BOOL equal;
  } cases[] = {
      {"(503) 555-1234", "503", TRUE},
      {"+44 (AB) 12", "ab", TRUE},
      {"(503) 555-1234", "50", FALSE},
      {"503 555-1234", "503", FALSE},
      {"() 555", "", FALSE},
      {")503(", "503", FALSE},
      // The latest "(" before the first ")" seen after it; the scan ends once both were seen.
      {"((503) 555", "503", TRUE},
      {"(5(03) 555", "03", TRUE},
      {"(1)(503) 555", "1", TRUE},
      {"(1)(503) 555", "503", FALSE},
      {")(503) 555", "503", FALSE},
      {"(12345678901234567890123456789012)", "12345678901234567890123456789012", FALSE},  // 32 characters
      {"(1234567890123456789012345678901)", "1234567890123456789012345678901", TRUE},
      {nullptr, "503", FALSE},
      {"(503)", nullptr, FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number ? c.number : "NULL");
    EXPECT_EQ(qvhelpCompareCityCodes(c.number, c.code), c.equal);
  }
}

}  // namespace
}  // namespace qvhelp::test
