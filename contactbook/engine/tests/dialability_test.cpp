// Whether a record's default connection can be dialled, through the telephony simulator's line
// and the current skin's dial-string translation.
#include <cstring>
#include <memory>

#include "contactbook/lookups.h"
#include "qvhelp/qvhelp.h"
#include "dial_records.h"
#include "service_fixture.h"
#include "telclass/telclass.h"

namespace contactbook::test {
namespace {

class Dialability : public ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    app_ = StartTelephony(root_);
    ASSERT_TRUE(app_);
  }
  void TearDown() override { StopTelephony(app_); }

  static tagADDR_RECORD Number(const char* country, const char* area, const char* number, const char* description) {
    return NumberDefault(country, area, number, description);
  }

  std::unique_ptr<CTapiApp> app_;
};

TEST_F(Dialability, NumbersTheLineTranslatesAndEMailAddressesThatAreThere) {
  struct Case {
    const char* name;
    tagADDR_RECORD record;
    BOOL dialable;
  } cases[] = {
      {"country, area and number", Number("1", "206", "555-0199", "Home"), TRUE},
      {"without area code", Number("44", "", "20 7946 0000", "Office"), TRUE},
      {"without description", Number("1", "425", "555 0123", ""), TRUE},
      {"without country code", Number("", "206", "555-0199", "Home"), FALSE},
      {"no number", Number("1", "206", "", "Home"), FALSE},
      {"a country code the line cannot translate", Number("1234", "20", "5550199", "Home"), FALSE},
      {"nothing the skin keeps", Number("1", "", "#", "Home"), FALSE},
  };
  for (auto& c : cases) EXPECT_EQ(CanWeDialThisNumber(&c.record), c.dialable) << c.name;

  tagADDR_RECORD email;
  InitAddressRecord(&email);
  email.Default.DEF_NUM = DEF_NUM_FIRST_EMAIL + 1;
  PointDefaultConnection(&email);
  EXPECT_FALSE(CanWeDialThisNumber(&email));
  std::strcpy(email.EMail[1].EMAIL_ADR, "ada@example.com");
  EXPECT_TRUE(CanWeDialThisNumber(&email));
  email.Default.lpConnection = nullptr;
  EXPECT_FALSE(CanWeDialThisNumber(&email));
  EXPECT_FALSE(CanWeDialThisNumber(nullptr));
}

TEST_F(Dialability, ALineNameThatNamesNoLineFallsBackToLineZeroAndNoTelephonyAnswersFalse) {
  ASSERT_TRUE(qvhelpSetConfigString(nullptr, "TapiLineName", "No Such Line"));
  tagADDR_RECORD r = Number("1", "206", "555-0199", "Home");
  EXPECT_TRUE(CanWeDialThisNumber(&r));
  app_->lineShutdown();
  app_.reset();
  EXPECT_FALSE(CanWeDialThisNumber(&r));
  app_ = std::make_unique<CTapiApp>();
}

}  // namespace
}  // namespace contactbook::test

namespace contactbook::test {
namespace {

// Which of strings 9669 (with an area code) and 9670 (without) composes the number, and in which
// order the parts go in: a text that composes a number of country 1234, which the line cannot
// translate, answers FALSE where it is used.
TEST_F(Dialability, TheAreaCodeChoosesTheStringAndThePartsGoInInOrder) {
  const tagADDR_RECORD withArea = Number("1", "206", "555-0199", "Home");
  const tagADDR_RECORD withoutArea = Number("44", "", "20 7946 0000", "Office");
  struct Module {
    const char* name;
    std::vector<std::pair<UINT, std::string>> strings;
    BOOL withArea, withoutArea;
  } modules[] = {
      {"9669 composes", {{9669, "+%s (%s) %s"}, {9670, "+1234 (20) %s %s"}}, TRUE, FALSE},
      {"9670 composes", {{9669, "+1234 (20) %s %s %s"}, {9670, "+%s %s"}}, FALSE, TRUE},
  };
  for (const Module& m : modules) {
    SCOPED_TRACE(m.name);
    Stop();
    UseProductStringsWith(m.strings);
    ASSERT_TRUE(Start());
    tagADDR_RECORD a = withArea, b = withoutArea;
    PointDefaultConnection(&a);
    PointDefaultConnection(&b);
    EXPECT_EQ(CanWeDialThisNumber(&a), m.withArea);
    EXPECT_EQ(CanWeDialThisNumber(&b), m.withoutArea);
  }
  // Country, area, number in this order: 1234 as an area code or a number is no country code.
  Stop();
  UseProductStringsWith({{9669, "+%s (%s) %s"}, {9670, "+%s %s"}});
  ASSERT_TRUE(Start());
  tagADDR_RECORD areaLikeACountry = Number("1", "1234", "5550199", "Home");
  tagADDR_RECORD numberLikeACountry = Number("1", "", "1234", "Home");
  EXPECT_TRUE(CanWeDialThisNumber(&areaLikeACountry));
  EXPECT_TRUE(CanWeDialThisNumber(&numberLikeACountry));
}

}  // namespace
}  // namespace contactbook::test
