// The feature helpers read through a resource library whose texts all differ: which string gives
// each display format and mask, the "exactly 1" and "first character 1" switch rules, the rows of
// a person's property list with the sort and video rows shown or hidden, the names of the number
// types and the defaults of a new person row.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "contactbook/address_book.h"
#include "contactbook/features.h"
#include "mfc/controls.h"
#include "qvhelp/qvhelp.h"
#include "service_fixture.h"
#include "telclass/telclass.h"
#include "user/controls.h"

namespace contactbook::test {
namespace {

constexpr const char* kVideoPlatform = "Varnex Ostra 2.0";

class FeatureStrings : public ServiceTest {
 protected:
  void SetUp() override {
    qv::contactbook::ResetFeatureCache();
    ASSERT_TRUE(Start());
  }
  void TearDown() override { qv::contactbook::ResetFeatureCache(); }

  static void ShowVideoRow(bool shown) {
    qvhelpSetRegistryLocalString("\\ControlPanel", "VideoPhonePlatform", shown ? kVideoPlatform : "");
  }
};

TEST_F(FeatureStrings, AreaCodeDigitsChooseTheirOwnFormatAndMask) {
  TestStrings strings({{40084, "five %s %s %s"}, {40085, "mask five"}, {40086, "three %s %s %s"},
                       {40087, "mask three"}, {40088, "four %s %s %s"}, {40089, "mask four"},
                       {40095, "six %s %s %s"}, {40096, "mask six"}});
  struct Case {
    const char* value;  // "AreaCodeDigits"; nullptr: no value
    const char* format;
    const char* mask;
  } cases[] = {
      {"4", "four %s %s %s", "mask four"},    {"5", "five %s %s %s", "mask five"},
      {"6", "six %s %s %s", "mask six"},      {"3", "three %s %s %s", "mask three"},
      {nullptr, "three %s %s %s", "mask three"}, {"7", "three %s %s %s", "mask three"},
      {"\t6 ", "six %s %s %s", "mask six"},
  };
  for (const Case& c : cases) {
    qv::contactbook::ResetFeatureCache();
    qvhelpSetRegistryLocalString("", "AreaCodeDigits", c.value ? c.value : "");
    CString format, mask;
    LoadPhoneNumberFormat(format);
    LoadPhoneNumberMask(mask);
    EXPECT_STREQ(format, c.format) << (c.value ? c.value : "(none)");
    EXPECT_STREQ(mask, c.mask) << (c.value ? c.value : "(none)");
  }
}

TEST_F(FeatureStrings, NameAndAddressOrderNeedExactlyOneAndSortTextAFirstOne) {
  struct Case {
    const char* text;  // nullptr: the string is missing
    BOOL exactlyOne;   // IsLastNameFirst, IsAddressCountryFirst
    BOOL firstIsOne;   // IsSortTextEnabled
  } cases[] = {
      {"1", TRUE, TRUE},    {"10", FALSE, TRUE}, {"1 ", FALSE, TRUE},  {" 1", FALSE, FALSE},
      {"0", FALSE, FALSE},  {"01", FALSE, FALSE}, {"", FALSE, FALSE},  {nullptr, FALSE, FALSE},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<UINT, const char*>> texts;
    if (c.text) texts = {{40091, c.text}, {40094, c.text}, {40082, c.text}};
    texts.push_back({1, "other"});
    TestStrings strings(texts);
    qv::contactbook::ResetFeatureCache();
    const std::string name = c.text ? "\"" + std::string(c.text) + "\"" : "(missing)";
    EXPECT_EQ(IsLastNameFirst(), c.exactlyOne) << name;
    EXPECT_EQ(IsAddressCountryFirst(), c.exactlyOne) << name;
    EXPECT_EQ(IsSortTextEnabled(), c.firstIsOne) << name;
  }
  // Each string is read once per process: another resource library later changes nothing.
  {
    TestStrings ones({{40091, "1"}, {40094, "0"}, {40082, "0"}});
    qv::contactbook::ResetFeatureCache();
    EXPECT_TRUE(IsLastNameFirst());
    EXPECT_FALSE(IsAddressCountryFirst());
    EXPECT_FALSE(IsSortTextEnabled());
  }
  TestStrings others({{40091, "0"}, {40094, "1"}, {40082, "1"}});
  EXPECT_TRUE(IsLastNameFirst());
  EXPECT_FALSE(IsAddressCountryFirst());
  EXPECT_FALSE(IsSortTextEnabled());
}

TEST_F(FeatureStrings, HiddenSortAndVideoRowsShiftTheRowsThatOfferNumberTypes) {
  HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  CComboBox box;
  box.Attach(combo);
  // The number-type rows of the full list are 13, 15, ..., 27; the sort row is 2, the video row 11.
  struct Case {
    bool sort, video;
    int rows;               // CountPersonPropertyRows
    std::vector<int> typed;  // the shown rows, among 0..27, whose list offers the number types
  } cases[] = {
      {true, true, 28, {13, 15, 17, 19, 21, 23, 25, 27}},
      {true, false, 27, {12, 14, 16, 18, 20, 22, 24, 26}},
      {false, true, 27, {12, 14, 16, 18, 20, 22, 24, 26}},
      {false, false, 26, {11, 13, 15, 17, 19, 21, 23, 25}},
  };
  for (const Case& c : cases) {
    TestStrings strings({{40082, c.sort ? "1" : "0"}, {42, "type 0"}, {46, "type 1"}, {48, "type 2"}, {82, "type 3"}});
    qv::contactbook::ResetFeatureCache();
    ShowVideoRow(c.video);
    EXPECT_EQ(CountPersonPropertyRows(), c.rows) << c.sort << c.video;
    std::vector<int> typed;
    for (int row = 0; row <= 27; ++row) {
      box.ResetContent();
      FillPropertyRowList(&box, row);
      if (box.GetCount() == 0) continue;
      typed.push_back(row);
      EXPECT_EQ(box.GetCount(), 4) << row;
    }
    EXPECT_EQ(typed, c.typed) << "sort " << c.sort << ", video " << c.video;
  }
  box.Detach();
  DestroyWindow(combo);
}

TEST_F(FeatureStrings, NumberTypeNamesInTypeOrder) {
  TestStrings strings({{42, "type 0"}, {46, "type 1"}, {48, "type 2"}, {82, "type 3"}, {47, "not a type"}});
  HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  CComboBox box;
  box.Attach(combo);
  FillNumberTypeList(&box);
  ASSERT_EQ(box.GetCount(), 4);
  for (int type = 0; type < 4; ++type) {
    CString listed, loaded;
    box.GetLBText(type, listed);
    LoadTypeString(loaded, type);
    EXPECT_STREQ(listed, ("type " + std::to_string(type)).c_str());
    EXPECT_STREQ(loaded, listed);
  }
  for (int type : {-1, 4, 5, 6}) {
    CString name = "stale";
    LoadTypeString(name, type);
    EXPECT_STREQ(name, "") << type;
  }
  box.Detach();
  DestroyWindow(combo);
}

TEST_F(FeatureStrings, NewRowTakesEachSlotsDescriptionTypeAndTheLocationsCountry) {
  TestStrings strings({{40099, "mail one"}, {40017, "slot 1"}, {40018, "slot 2"}, {84, "slot 3"},
                       {40019, "slot 4"}, {40020, "slot 5"}, {40021, "slot 6"}, {40022, "slot 7"},
                       {40023, "slot 8"}, {83, "not slot 3"}, {40024, "not slot 8"}});
  ADDRESS& table = *book_.GetAddressTable(Tables());
  // Without a current dialing location the country codes are left as they were.
  table.data.blank();
  table.NumCtry(0).assign("49");
  SetNewRecordDefaults(table);
  EXPECT_EQ(table.NumCtry(0).text(), "49");
  EXPECT_EQ(table.NumCtry(7).text(), "");

  std::unique_ptr<CTapiApp> app = StartTelephony(root_);  // the current location is in country 1
  ASSERT_TRUE(app);
  table.data.blank();
  SetNewRecordDefaults(table);
  EXPECT_EQ(table.EMAIL_DES1.text(), "mail one");
  const int types[8] = {0, 1, 0, 2, 0, 3, 0, 2};
  const char* digits[8] = {"0", "1", "0", "01", "0", "3", "0", "01"};
  for (int slot = 0; slot < 8; ++slot) {
    EXPECT_EQ(table.NumDes(slot).text(), "slot " + std::to_string(slot + 1)) << slot;
    EXPECT_EQ(table.NumType(slot).as_long(), types[slot]) << slot;
    EXPECT_EQ(table.NtStr(slot).text(), digits[slot]) << slot;
    EXPECT_EQ(table.NumCtry(slot).text(), "1") << slot;
  }
  EXPECT_EQ(table.DEF_TYPE.as_long(), 0);
  EXPECT_EQ(table.DEFNT_STR.text(), "0");
  // A number without a country code of its own takes the current location's.
  for (const char* number : {"+1 (503) 555-0123", "(503) 555-0123", "555-0123", ""}) {
    EXPECT_STREQ(SplitCountryCode(number), "1") << number;
  }
  EXPECT_STREQ(SplitCountryCode("+ 44 (20) 7946 0000"), "44");
  StopTelephony(app);
}

}  // namespace
}  // namespace contactbook::test
