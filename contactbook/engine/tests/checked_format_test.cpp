// Resource texts used as printf formats are filled only when their conversions fit the arguments.
#include <gtest/gtest.h>

#include "checked_format.h"

namespace {

using qv::contactbook::FormatChecked;

TEST(CheckedFormat, ConversionsMustTakeTheArgumentsInOrder) {
  struct Case {
    const char* format;
    BOOL fits;
    const char* result;
  } cases[] = {
      {"+%s (%s) %s", TRUE, "+1 (206) 555"},
      {"%s-%s", TRUE, "1-206"},            // fewer conversions than arguments
      {"100%% %-3s|", TRUE, "100% 1  |"},  // flags, widths, a literal percent
      {"%s %s %s %s", FALSE, ""},          // one more than given
      {"%d %s %s", FALSE, ""},             // a number where a text is given
      {"%*s", FALSE, ""},                  // a width read from the arguments
      {"%n", FALSE, ""},
      {"%ls", FALSE, ""},
      {"%s %f", FALSE, ""},
      {"%", FALSE, ""},
  };
  for (const Case& c : cases) {
    CString out = "old";
    EXPECT_EQ(FormatChecked(out, c.format, "1", "206", "555"), c.fits) << c.format;
    EXPECT_STREQ(static_cast<LPCSTR>(out), c.result) << c.format;
  }
  CString out;
  EXPECT_TRUE(FormatChecked(out, "(TRIM(HNUM_%d) = '%s')", 3, "555"));
  EXPECT_STREQ(static_cast<LPCSTR>(out), "(TRIM(HNUM_3) = '555')");
  EXPECT_TRUE(FormatChecked(out, "%02ld:%hx", 7, 255));
  EXPECT_STREQ(static_cast<LPCSTR>(out), "07:ff");
  EXPECT_FALSE(FormatChecked(out, "%lld", 7));
  EXPECT_FALSE(FormatChecked(out, nullptr, 7));
}

}  // namespace
