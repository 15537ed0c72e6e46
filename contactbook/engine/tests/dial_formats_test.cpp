// Which of the two number formats the dialability check composes a number with, and in which
// order it gives them the parts, seen through a resource library whose two formats differ.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "contactbook/lookups.h"
#include "resources/module_builder.h"
#include "dial_records.h"
#include "resource_library.h"
#include "service_fixture.h"
#include "telclass/telclass.h"

namespace contactbook::test {
namespace {

// A telephony line translates only a number of the form "+country (area) number" or
// "+country number" with a country code of at most three digits, so a format that puts a part in
// the wrong place, or that was not meant for the record, composes a number the line refuses.
class DialFormats : public ServiceTest {
 protected:
  void TearDown() override {
    StopTelephony(app_);
  }

  // The service started on a resource library holding only the two formats.
  void StartWith(const char16_t* withArea, const char16_t* withoutArea) {
    StopTelephony(app_);
    Stop();
    qv::resources::ModuleBuilder module;
    module.add_string(9669, withArea);
    module.add_string(9670, withoutArea);
    UseResourceLibrary(module, root_, "DIALRES.DLL");
    ASSERT_TRUE(Start());
    app_ = StartTelephony(root_);
    ASSERT_TRUE(app_);
  }

  static tagADDR_RECORD Number(const char* country, const char* area, const char* number) {
    return NumberDefault(country, area, number, "Home", 0);
  }

  std::unique_ptr<CTapiApp> app_;
};

TEST_F(DialFormats, AnAreaCodeTakesString9669AndNoneString9670) {
  struct Case {
    const char16_t* withArea;
    const char16_t* withoutArea;
    BOOL areaDialable, noAreaDialable;
  } cases[] = {
      // Only the format with area code composes a number the line translates.
      {u"+%s (%s) %s", u"+%s+%s", TRUE, FALSE},
      // Only the format without area code does.
      {u"+%s+%s+%s", u"+%s %s", FALSE, TRUE},
  };
  for (const Case& c : cases) {
    StartWith(c.withArea, c.withoutArea);
    tagADDR_RECORD withArea = Number("1", "206", "555-0199");
    tagADDR_RECORD withoutArea = Number("44", "", "555-0199");
    EXPECT_EQ(CanWeDialThisNumber(&withArea), c.areaDialable);
    EXPECT_EQ(CanWeDialThisNumber(&withoutArea), c.noAreaDialable);
  }
}

TEST_F(DialFormats, PartsGoInTheOrderCountryAreaNumber) {
  // A four-digit area code read as the country code, or a number with a hyphen read as the
  // country or area code, is refused: only country, area, number in this order translates.
  StartWith(u"+%s (%s) %s", u"+%s %s");
  tagADDR_RECORD withArea = Number("1", "2061", "555-0199");
  EXPECT_TRUE(CanWeDialThisNumber(&withArea));
  tagADDR_RECORD withoutArea = Number("1", "", "555-0199");
  EXPECT_TRUE(CanWeDialThisNumber(&withoutArea));

  // What a swapped order would compose is refused by the line, so the checks above can fail.
  tagADDR_RECORD areaFirst = Number("2061", "1", "555-0199");
  EXPECT_FALSE(CanWeDialThisNumber(&areaFirst));
  tagADDR_RECORD numberFirst = Number("555-0199", "", "1");
  EXPECT_FALSE(CanWeDialThisNumber(&numberFirst));
}

TEST_F(DialFormats, WithoutAnyLineNothingIsDialable) {
  StartWith(u"+%s (%s) %s", u"+%s %s");
  tagADDR_RECORD number = Number("1", "206", "555-0199");
  ASSERT_TRUE(CanWeDialThisNumber(&number));
  // The same dialing location, but no line to name and no line 0 to fall back to.
  StopTelephony(app_);
  app_ = StartTelephony(root_, false);
  ASSERT_TRUE(app_);
  EXPECT_FALSE(CanWeDialThisNumber(&number));
}

}  // namespace
}  // namespace contactbook::test
