// The move of QUORVANE.INI's configurations into the registry.
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "profile/profile.h"

#include "qvhelp/qvhelp.h"
#include "qvhelp_fixture.h"
#include "registry/registry.h"
#include "registry/store.h"

namespace qvhelp::test {
namespace {

using Migration = QvhelpTest;

// Two configurations of an earlier version, a section nobody lists, and the general settings.
const char* const kOldIni =
    "[Quorvane]\r\n"
    "DefaultDir=C:\\QUORVANE\r\n"
    "Configs=Home; Office;\r\n"
    "LastConfig=Office\r\n"
    "\r\n"
    "[Config:Home]\r\n"
    "PlaybackDevice=2\r\n"
    "LocalSystemName=KITCHEN\r\n"
    "AnswerRings=6\r\n"
    "CallerIdEnable=0\r\n"
    "RingFilename=bell.wav\r\n"
    "LocalAreaCode=503\r\n"
    "\r\n"
    "[Config:Office]\r\n"
    "PollingPeriod=30\r\n"
    "Greeting=office.wav\r\n"
    "\r\n"
    "[Config:Attic]\r\n"
    "AnswerRings=9\r\n";

// Names of the INI file's sections, or of one section's keys, each followed by ';'.
std::string joined(const char* section) {
  // With a null key name the profile function lists the section's keys instead of reading a value.
  char list[1024];
  const DWORD got = section ? GetPrivateProfileStringA(section, nullptr, "", list, sizeof list, "QUORVANE.INI")
                            : GetPrivateProfileSectionNamesA(list, sizeof list, "QUORVANE.INI");
  std::string out;
  // Both calls fill the buffer with names that each end in a null byte, with one more null after
  // the last. The walk steps over one name and its terminator at a time, and the test against the
  // returned length ends it at once when nothing was copied.
  for (const char* p = list; p < list + got && *p; p += std::strlen(p) + 1) out += std::string(p) + ";";
  return out;
}
std::string ini_sections() { return joined(nullptr); }
std::string ini_keys(const char* section) { return joined(section); }

const char* const kLine = "\\Configurations\\Home\\Ring1";

TEST_F(Migration, MovesEveryListedConfigurationAndTheLastOneUsed) {
  write_ini("QUORVANE.INI", kOldIni);
  ASSERT_TRUE(qvhelpMoveConfigurationsToRegistry());

  const std::string home = "\\Configurations\\Home", office = "\\Configurations\\Office";
  // The rows mix values from the INI file with defaults for keys it lacks. Home has AnswerRings=6
  // there, for example, but no DefAudioMaxLength, which must arrive as 180.
  const struct {
    std::string key;
    const char* name;
    int value;
  } ints[] = {
      {home, "PlaybackDevice", 2},          {home, "DefAudioMaxLength", 180},
      {home + "\\Ring1", "AnswerRings", 6}, {home + "\\Ring1", "CallerIdDisplay", 0},
      {home + "\\Ring1", "CallerIdLookup", 3}, {office, "PollingPeriod", 30},
      {office, "SingleMailbox", 1},         {office + "\\Ring1", "HoldRepeatInterval", 60},
  };
  for (const auto& c : ints) {
    SCOPED_TRACE(c.key + " " + c.name);
    EXPECT_EQ(stored_int(HKEY_CURRENT_USER, c.key, c.name), c.value);
  }
  // An empty default is stored too: TerminalFilename must exist with an empty text, not be absent.
  const struct {
    std::string key;
    const char* name;
    const char* text;
  } texts[] = {
      {home, "LocalSystemName", "KITCHEN"},          {home + "\\Ring1", "RingFilename", "bell.wav"},
      {home + "\\Ring1", "LocalAreaCode", "503"},    {home + "\\Ring1", "Greeting", "greet.wav"},
      {office, "TerminalFilename", ""},              {office + "\\Ring1", "Greeting", "office.wav"},
      {office + "\\Ring1", "HoldFilename", "onhold.wav"},
  };
  for (const auto& c : texts) {
    SCOPED_TRACE(c.key + " " + c.name);
    EXPECT_EQ(stored_text(HKEY_CURRENT_USER, c.key, c.name), c.text);
  }
  // The value is stored as CallerIdDisplay, which the rows above expect to be 0, and nothing may
  // remain under the old name.
  EXPECT_FALSE(stored_int(HKEY_CURRENT_USER, home + "\\Ring1", "CallerIdEnable"));  // renamed on the way
  char current[64];
  ASSERT_TRUE(qvhelpGetCurrentConfigurationName(current, sizeof current));
  EXPECT_STREQ(current, "Office");

  // The moved sections are gone, as are Configs and LastConfig. Attic is not in the list, so its
  // section stays and no key is made for it, and DefaultDir is not part of the move.
  EXPECT_EQ(ini_sections(), "Quorvane;Config:Attic;");
  EXPECT_EQ(ini_keys("Quorvane"), "DefaultDir;");
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, "\\Configurations\\Attic"));
  // A second run finds nothing to move.
  ASSERT_TRUE(qvhelpMoveConfigurationsToRegistry());
  EXPECT_EQ(qvhelpGetConfigurationCount(), 2);
}

TEST_F(Migration, RefusedRegistryWritesLoseNothing) {
  write_ini("QUORVANE.INI", kOldIni);
  // From here registry writes fail until the flag is cleared, which must happen before the second
  // attempt below.
  qv::registry::set_writes_fail(true);
  EXPECT_FALSE(qvhelpMoveConfigurationsToRegistry());
  qv::registry::set_writes_fail(false);
  // The whole file is compared, so a section or key deleted before its values were safely stored
  // would show up here.
  EXPECT_EQ(read_ini("QUORVANE.INI"), kOldIni);
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, "\\Configurations"));

  // Since nothing was lost, the same call moves everything once the registry accepts writes.
  ASSERT_TRUE(qvhelpMoveConfigurationsToRegistry());
  EXPECT_EQ(stored_int(HKEY_CURRENT_USER, kLine, "AnswerRings"), 6);
  char current[64];
  ASSERT_TRUE(qvhelpGetCurrentConfigurationName(current, sizeof current));
  EXPECT_STREQ(current, "Office");
}

TEST_F(Migration, NamesThatCannotMoveStayListed) {
  write_ini("QUORVANE.INI",
            "[Quorvane]\r\nConfigs=Home;Bad\\Name;\r\n[Config:Home]\r\nAnswerRings=6\r\n"
            "[Config:Bad\\Name]\r\nAnswerRings=5\r\n");
  // One name that cannot move makes the result FALSE, yet Home has been moved all the same. A
  // backslash separates keys in a registry path, so Bad\Name cannot be the name of a single key.
  EXPECT_FALSE(qvhelpMoveConfigurationsToRegistry());
  EXPECT_EQ(ini_sections(), "Quorvane;Config:Bad\\Name;");
  char list[64];
  GetPrivateProfileStringA("Quorvane", "Configs", "", list, sizeof list, "QUORVANE.INI");
  // The list is rewritten with what is left, so a later run would meet only the name that failed.
  EXPECT_STREQ(list, "Bad\\Name;");
  EXPECT_EQ(stored_int(HKEY_CURRENT_USER, kLine, "AnswerRings"), 6);
}

TEST_F(Migration, DefaultsNeverReplaceValuesMovedBefore) {
  write_ini("QUORVANE.INI", "[Quorvane]\r\nConfigs=Home;\r\n[Config:Home]\r\nAnswerRings=6\r\n");
  ASSERT_TRUE(qvhelpMoveConfigurationsToRegistry());
  // Differs from the default of 2 that the first move stored, so a default written again by the
  // second move would be noticed.
  ASSERT_TRUE(qvhelpSetConfigLineInt("Home", 1, "TollSaverRings", 5));
  // An old program lists Home again, and its section is gone.
  write_ini("QUORVANE.INI", "[Quorvane]\r\nConfigs=Home;\r\n[Config:Home]\r\nScreenCalls=1\r\n");
  ASSERT_TRUE(qvhelpMoveConfigurationsToRegistry());
  // The second INI section has neither AnswerRings nor TollSaverRings. The defaults 4 and 2 must
  // not replace the stored 6 and 5.
  EXPECT_EQ(stored_int(HKEY_CURRENT_USER, kLine, "AnswerRings"), 6);
  EXPECT_EQ(stored_int(HKEY_CURRENT_USER, kLine, "TollSaverRings"), 5);
  EXPECT_EQ(stored_int(HKEY_CURRENT_USER, kLine, "ScreenCalls"), 1);  // what the INI file has still moves
}

TEST_F(Migration, ListRulesAndALastConfigOutsideTheList) {
  std::string many;
  // Each piece has 17 characters, so the sixteen together make 272. A list read through a fixed
  // buffer of 256 bytes would lose the last names.
  for (int i = 10; i < 26; ++i) many += "Configuration" + std::to_string(i) + "; ";  // beyond 256 bytes
  write_ini("QUORVANE.INI", "[Quorvane]\r\nConfigs=" + many + "Lab\r\nLastConfig=Garage\r\n");
  ASSERT_TRUE(qvhelpMoveConfigurationsToRegistry());
  // Sixteen and not seventeen: a name counts only when a semicolon ends it, and Lab has none.
  EXPECT_EQ(qvhelpGetConfigurationCount(), 16);
  // None of these names has a section in the file, so the configuration is created from defaults
  // alone. The last name is checked because a cut list would lose it first.
  EXPECT_EQ(stored_int(HKEY_CURRENT_USER, "\\Configurations\\Configuration25\\Ring1", "AnswerRings"), 4);
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, "\\Configurations\\Lab"));  // no semicolon after it
  char current[64];
  ASSERT_TRUE(qvhelpGetCurrentConfigurationName(current, sizeof current));
  // LastConfig is taken over as it stands, without a check that the name is in the list.
  EXPECT_STREQ(current, "Garage");
  EXPECT_EQ(ini_keys("Quorvane"), "");
}

TEST_F(Migration, OneSectionIntoANewConfiguration) {
  // A text beyond 255 bytes moves whole: the section is deleted afterwards.
  const std::string arguments(300, 'a');
  // HoldRepeat=0 is the opposite of its default 1, so a zero that is present in the file must not
  // be taken for a missing key.
  write_ini("QUORVANE.INI", "[Config:Spare]\r\nHoldRepeat=0\r\nTerminalArguments=" + arguments + "\r\n");
  ASSERT_TRUE(qvhelpMoveConfigurationSectionToRegistry("Spare"));
  EXPECT_EQ(stored_int(HKEY_CURRENT_USER, "\\Configurations\\Spare\\Ring1", "HoldRepeat"), 0);
  EXPECT_EQ(stored_text(HKEY_CURRENT_USER, "\\Configurations\\Spare", "TerminalArguments"), arguments);
  // The file does not mention this value, so moving a single section fills in defaults just as the
  // full move does.
  EXPECT_EQ(stored_int(HKEY_CURRENT_USER, "\\Configurations\\Spare", "PlaybackDevice"), 1);
  EXPECT_EQ(ini_sections(), "");
  EXPECT_FALSE(qvhelpMoveConfigurationSectionToRegistry("A\\B"));
}

// The 29 keys of a configuration section, in the order they are moved: INI key, integer or
// text, default, the registry value that receives it, and whether it goes to the line key of
// line 1 (else the configuration's own key).
struct MovedValue {
  const char* ini;
  bool integer;
  int default_int;
  const char* default_text;
  const char* registry;
  bool line1;
};
// The order of the rows matters, because the test below compares it with the order in which the
// registry lists the values. CallerIdEnable is the only row whose registry name differs from its
// INI name.
const MovedValue kMovedValues[] = {
    {"PlaybackDevice", true, 1, nullptr, "PlaybackDevice", false},
    {"SpinTapeWheels", true, 1, nullptr, "SpinTapeWheels", false},
    {"DefAudioLimitLength", true, 1, nullptr, "DefAudioLimitLength", false},
    {"DefAudioMaxLength", true, 180, nullptr, "DefAudioMaxLength", false},
    {"LocalSystemName", false, 0, "", "LocalSystemName", false},
    {"PollingPeriod", true, 15, nullptr, "PollingPeriod", false},
    {"SingleMailbox", true, 1, nullptr, "SingleMailbox", false},
    {"TerminalFilename", false, 0, "", "TerminalFilename", false},
    {"TerminalArguments", false, 0, "", "TerminalArguments", false},
    {"TerminalDirectory", false, 0, "", "TerminalDirectory", false},
    {"AnswerRings", true, 4, nullptr, "AnswerRings", true},
    {"TollSaverRings", true, 2, nullptr, "TollSaverRings", true},
    {"FCPOnRing", true, 1, nullptr, "FCPOnRing", true},
    {"FCPWhen", true, 1, nullptr, "FCPWhen", true},
    {"PAFOnRing", true, 1, nullptr, "PAFOnRing", true},
    {"RingFilename", false, 0, "modring.wav", "RingFilename", true},
    {"PAFWhen", true, 2, nullptr, "PAFWhen", true},
    {"ScreenCalls", true, 0, nullptr, "ScreenCalls", true},
    {"CallerIdEnable", true, 1, nullptr, "CallerIdDisplay", true},
    {"CallerIdLookup", true, 3, nullptr, "CallerIdLookup", true},
    {"HoldPlayAudio", true, 1, nullptr, "HoldPlayAudio", true},
    {"HoldRepeat", true, 1, nullptr, "HoldRepeat", true},
    {"HoldRepeatInterval", true, 60, nullptr, "HoldRepeatInterval", true},
    {"HoldFilename", false, 0, "onhold.wav", "HoldFilename", true},
    {"HoldCourtesyWhen", true, 2, nullptr, "HoldCourtesyWhen", true},
    {"HoldCourtesyFilename", false, 0, "courtesy.wav", "HoldCourtesyFilename", true},
    {"LocalAreaCode", false, 0, "", "LocalAreaCode", true},
    {"LocalPhoneNumber", false, 0, "", "LocalPhoneNumber", true},
    {"Greeting", false, 0, "greet.wav", "Greeting", true},
};

// The value names under the per-user product key + subkey, in the registry's order.
std::vector<std::string> value_names(const std::string& subkey) {
  std::vector<std::string> names;
  HKEY key = nullptr;
  // A key that cannot be opened gives an empty list, which then fails the comparison with the
  // expected names.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, (kProductKey + subkey).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return names;
  for (DWORD i = 0;; ++i) {
    char name[256];
    // RegEnumValueA replaces the size with the length of the name it returned, so it has to be set
    // again for every call.
    DWORD size = sizeof name;
    // The end of the values is reported as an error code, and any other error ends the loop in the
    // same way.
    if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name);
  }
  RegCloseKey(key);
  return names;
}

TEST_F(Migration, EveryValueOfTheTableArrivesWithItsDefaultOrItsIniValue) {
  // Empty is listed without a section of its own; Full has every key, each with a value of its own.
  std::string full = "[Config:Full]\r\n";
  // Row i gets the integer 100 + i or the text "text" followed by i, so PlaybackDevice is 100 and
  // LocalSystemName is text4. As no two rows share a value, one stored under the wrong name cannot
  // pass.
  for (size_t i = 0; i < std::size(kMovedValues); ++i) {
    const MovedValue& v = kMovedValues[i];
    full += std::string(v.ini) + "=" + (v.integer ? std::to_string(100 + i) : "text" + std::to_string(i)) + "\r\n";
  }
  write_ini("QUORVANE.INI", "[Quorvane]\r\nConfigs=Empty;Full;\r\n" + full);
  ASSERT_TRUE(qvhelpMoveConfigurationsToRegistry());
  // Guards the table itself: a row lost from it would otherwise shrink the test without a failure.
  ASSERT_EQ(std::size(kMovedValues), 29u);
  for (const char* config : {"Empty", "Full"}) {
    const std::string key = std::string("\\Configurations\\") + config;
    // These collect the expected names for the configuration's own key and for its line key, in
    // table order.
    std::vector<std::string> own, line1;
    for (size_t i = 0; i < std::size(kMovedValues); ++i) {
      const MovedValue& v = kMovedValues[i];
      SCOPED_TRACE(std::string(config) + " " + v.ini);
      const std::string at = v.line1 ? key + "\\Ring1" : key;
      // Empty has no section in the file, so each of its values must be the default.
      const bool defaulted = std::string(config) == "Empty";
      if (v.integer)
        EXPECT_EQ(stored_int(HKEY_CURRENT_USER, at, v.registry), defaulted ? v.default_int : static_cast<int>(100 + i));
      else
        EXPECT_EQ(stored_text(HKEY_CURRENT_USER, at, v.registry),
                  defaulted ? std::string(v.default_text) : "text" + std::to_string(i));
      (v.line1 ? line1 : own).emplace_back(v.registry);
    }
    // Nothing else is written, and the values stand in the order they were moved.
    EXPECT_EQ(value_names(key), own);
    // Comparing whole lists catches extra values and a changed order, which the lookups by name
    // above would miss.
    EXPECT_EQ(value_names(key + "\\Ring1"), line1);
  }
}

TEST_F(Migration, MissingIniFileMovesNothing) {
  // No INI file is written in this test. Having nothing to move counts as success, and not even
  // the parent key may be created.
  ASSERT_TRUE(qvhelpMoveConfigurationsToRegistry());
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, "\\Configurations"));
}

}  // namespace
}  // namespace qvhelp::test
