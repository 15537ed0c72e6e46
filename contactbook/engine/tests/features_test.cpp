// Feature switches, the area-code digit count, the parts of a displayed number, property rows
// and the defaults of a new person.
#include "contactbook/features.h"

#include <gtest/gtest.h>

#include <span>
#include <utility>

#include "contactbook/address_book.h"
#include "contactbook/names.h"
#include "mfc/controls.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"
#include "service_fixture.h"
#include "user/controls.h"

namespace contactbook::test {
namespace {

// What the switches read can stay cached for the life of the process, so the fixture empties the
// cache on both sides of each test. Without that, a value read in one test could answer in the
// next.
class Features : public ServiceTest {
 protected:
  void SetUp() override {
    qv::contactbook::ResetFeatureCache();
    ASSERT_TRUE(Start());
  }
  void TearDown() override { qv::contactbook::ResetFeatureCache(); }
};

// The value is matched as text once the blanks around it are off: " 5 " counts as 5, while "05"
// and "7" fall back to 3. In the expected masks the nines of the country and area parts add up to
// six, so 4 area digits leave two for the country and 6 leave none.
TEST_F(Features, AreaCodeDigitsChooseMaskAndFormat) {
  struct Case {
    const char* value;
    int digits;
    const char* mask;
  } cases[] = {{" 5 ", 5, "+ 9 (99999) 999-9999"}, {"05", 3, "+ 999 (999) 999-9999"},
               {"7", 3, "+ 999 (999) 999-9999"},  {"4", 4, "+ 99 (9999) 999-9999"},
               {"6", 6, "+  (999999) 999-9999"},  {nullptr, 3, "+ 999 (999) 999-9999"}};
  for (const Case& c : cases) {
    // The count is kept after its first reading, so without this reset the later cases would still
    // answer 5.
    qv::contactbook::ResetFeatureCache();
    if (c.value) qvhelpSetRegistryLocalString("", "AreaCodeDigits", c.value);
    else qvhelpSetRegistryLocalString("", "AreaCodeDigits", "");
    EXPECT_EQ(GetAreaCodeDigits(), c.digits) << (c.value ? c.value : "(none)");
    CString mask, format;
    LoadPhoneNumberMask(mask);
    LoadPhoneNumberFormat(format);
    EXPECT_STREQ(mask, c.mask);
    EXPECT_STREQ(format, "+ %s (%s) %s");
  }
  // Read once per process.
  qvhelpSetRegistryLocalString("", "AreaCodeDigits", "5");
  // No reset stands between the write and this call, so the 3 cached by the last case still
  // answers.
  EXPECT_EQ(GetAreaCodeDigits(), 3);
}

// The country code is read only after a plus and a blank: "+ 1" gives "1", while "+1" gives the
// fallback. The area is what stands between the parentheses and the local number what follows
// them. Without parentheses the whole text is the local number.
TEST_F(Features, DisplayedNumbersSplit) {
  struct Case {
    const char* number;
    const char* country;
    const char* area;
    const char* local;
  } cases[] = {{"+ 1 (503) 555-0123", "1", "503", "555-0123"},
               {"+1 (503) 555-0123", "0", "503", "555-0123"},  // no current location: "0"
               {"555-0123", "0", "", "555-0123"},
               {"", "0", "", ""},
               {"+ 44 (20)", "44", "20", ""}};
  for (const Case& c : cases) {
    EXPECT_STREQ(SplitCountryCode(c.number), c.country) << c.number;
    EXPECT_STREQ(SplitAreaCode(c.number), c.area) << c.number;
    EXPECT_STREQ(SplitLocalNumber(c.number), c.local) << c.number;
  }
}

// The cache is not reset between the writes here, so a registry change has to show in the very
// next call: a false answer must not be kept.
TEST_F(Features, SwitchesFromRegistryAndSettings) {
  EXPECT_FALSE(IsVideoPhonePlatform());
  // The platform name is compared with regard to case, so the lower-case spelling does not switch
  // it on.
  qvhelpSetRegistryLocalString("\\ControlPanel", "VideoPhonePlatform", "varnex ostra 2.0");
  EXPECT_FALSE(IsVideoPhonePlatform());
  qvhelpSetRegistryLocalString("\\ControlPanel", "VideoPhonePlatform", "Varnex Ostra 2.0");
  EXPECT_TRUE(IsVideoPhonePlatform());

  EXPECT_FALSE(IsKestralServerInstalled());
  HKEY key = nullptr;
  // The key's existence alone decides; it is closed again without a value being written into it.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Miravo\\KESTRAL SERVER", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(IsKestralServerInstalled());

  // Caller ID needs an interface setting of 0 and a DisableCallerID that is not set. A missing
  // value counts as not disabled, so {0, -1} is enabled, while {2, -1} is refused by its interface
  // alone.
  struct Case {
    DWORD iface;
    int disable;  // -1: no value
    BOOL enabled;
  } cases[] = {{1, 0, FALSE}, {2, -1, FALSE}, {0, 1, FALSE}, {0, 0, TRUE}, {0, -1, TRUE}};
  for (const Case& c : cases) {
    GetDatabaseApp()->m_dwInterface = c.iface;
    if (c.disable >= 0) {
      const DWORD value = static_cast<DWORD>(c.disable);
      qvhelpSetRegistryLocalBinary("\\Features", "DisableCallerID", &value, 4);
    } else {
      // Without this the 0 stored by the case before would still be there, and the missing value
      // would not be tried.
      RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnex Corporation\\Quorvane\\Features");
    }
    EXPECT_EQ(IsCallerIdEnabled(), c.enabled) << c.iface << " " << c.disable;
  }
  GetDatabaseApp()->m_dwInterface = 0;
  // The product's strings: the sort text on, the name and address orders off.
  EXPECT_TRUE(IsSortTextEnabled());
  EXPECT_FALSE(IsLastNameFirst());
  EXPECT_FALSE(IsAddressCountryFirst());
  EXPECT_STREQ(LoadFieldCaption(0), "First Name");
  EXPECT_STREQ(LoadFieldCaption(5), "Address 1");
}

TEST_F(Features, PropertyRowsAndTheirLists) {
  EXPECT_EQ(CountPersonPropertyRows(), 27);  // sort row shown, video-phone row hidden
  HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  CComboBox box;
  box.Attach(combo);
  struct Case {
    int row;
    int items;
  };
  // Without the video-phone row the rows from 11 on stand one further in the full list: the shown
  // row 12 is the full row 13, a number type; the shown row 11 the full row 12, a number.
  const Case hidden[] = {{10, 0}, {11, 0}, {12, 4}, {13, 0}, {24, 4}, {26, 4}};
  const Case shown[] = {{13, 4}, {12, 0}, {27, 4}, {1, 0}};
  // Rows count from 0, so row 26 of 27 and row 27 of 28 are the same last row; showing the
  // video-phone row moves it by one, and its four types move with it.
  const std::pair<bool, std::span<const Case>> views[] = {{false, hidden}, {true, shown}};
  // The hidden view has to run first, as it relies on the platform value not being written yet.
  for (const auto& [video, cases] : views) {
    if (video) {
      qvhelpSetRegistryLocalString("\\ControlPanel", "VideoPhonePlatform", "Varnex Ostra 2.0");
      EXPECT_EQ(CountPersonPropertyRows(), 28);
    }
    for (const Case& c : cases) {
      // Emptied first, so that the count is what this row alone puts in.
      box.ResetContent();
      FillPropertyRowList(&box, c.row);
      EXPECT_EQ(box.GetCount(), c.items) << c.row << (video ? " with the video row" : "");
    }
  }
  box.ResetContent();
  FillNumberTypeList(&box);
  CString name;
  box.GetLBText(3, name);
  EXPECT_STREQ(name, "Pager");
  LoadTypeString(name, 2);
  EXPECT_STREQ(name, "Voice/Fax");
  // The string still holds "Voice/Fax" here, so the empty result shows that a type without a name
  // clears it.
  LoadTypeString(name, 4);
  EXPECT_STREQ(name, "");
  box.Detach();
}

// With a resource module whose texts all differ: each digit count takes its own mask and display
// format, and the string switches read "exactly 1" (name and address order) and "first character
// 1" (sort text).
TEST_F(Features, EachDigitCountTakesItsOwnStringsAndTheSwitchesReadTheirRules) {
  // In each pair the mask's string number is one above its format's: 3 digits take 40087 and
  // 40086. The product's own format reads the same for the counts tried above, so only texts that
  // differ can show a mixed-up choice.
  struct Digits {
    const char* value;
    const char* mask;
    const char* format;
  } digits[] = {{"3", "#40087", "#40086"}, {"4", "#40089", "#40088"}, {"5", "#40085", "#40084"},
                {"6", "#40096", "#40095"}};
  {
    // The inner block ends this set's life before the switch cases below put in theirs.
    TestStrings strings({{40084, "#40084"}, {40085, "#40085"}, {40086, "#40086"}, {40087, "#40087"},
                         {40088, "#40088"}, {40089, "#40089"}, {40095, "#40095"}, {40096, "#40096"}});
    for (const Digits& d : digits) {
      qv::contactbook::ResetFeatureCache();
      qvhelpSetRegistryLocalString("", "AreaCodeDigits", d.value);
      CString mask, format;
      LoadPhoneNumberMask(mask);
      LoadPhoneNumberFormat(format);
      EXPECT_STREQ(mask, d.mask) << d.value;
      EXPECT_STREQ(format, d.format) << d.value;
    }
  }
  // Blanks count here, unlike in AreaCodeDigits: "1 " passes the first-character rule but not the
  // exact one, and " 1" fails both.
  struct Switch {
    const char* text;
    BOOL exact, first;
  } switches[] = {{"1", TRUE, TRUE}, {"10", FALSE, TRUE}, {"1 ", FALSE, TRUE}, {" 1", FALSE, FALSE},
                  {"0", FALSE, FALSE}, {"", FALSE, FALSE}};
  for (const Switch& w : switches) {
    TestStrings strings({{40091, w.text}, {40094, w.text}, {40082, w.text}});
    qv::contactbook::ResetFeatureCache();
    EXPECT_EQ(IsLastNameFirst(), w.exact) << "[" << w.text << "]";
    EXPECT_EQ(IsAddressCountryFirst(), w.exact) << "[" << w.text << "]";
    EXPECT_EQ(IsSortTextEnabled(), w.first) << "[" << w.text << "]";
  }
  qv::contactbook::ResetFeatureCache();
}

// The bit of value 2 decides: settings 2 and 3 give a default number of 8, settings 0 and 1 give
// 0.
TEST_F(Features, NewRowDefaultConnectionFollowsTheInterfaceSetting) {
  ADDRESS& table = *book_.GetAddressTable(Tables());
  for (DWORD iface : {0u, 1u, 2u, 3u}) {
    GetDatabaseApp()->m_dwInterface = iface;
    // The record is emptied each round, so that the defaults seen come from this setting and not
    // from the round before.
    table.data.blank();
    SetNewRecordDefaults(table);
    EXPECT_EQ(table.DEF_NUM.as_long(), (iface & 2) ? 8 : 0) << iface;
    EXPECT_EQ(table.NumCtry(0).text(), "");  // no current dialing location
  }
  GetDatabaseApp()->m_dwInterface = 0;
}

}  // namespace
}  // namespace contactbook::test
