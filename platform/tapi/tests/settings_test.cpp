// The simulator's settings in the platform root, with card numbers in an owner-only file.
#include <sys/stat.h>

#include <filesystem>

#include "kernel/errors.h"
#include "tapi_fixture.h"

namespace qv::tapi::test {
namespace {

using TapiSettings = TapiTest;

TEST_F(TapiSettings, RoundTripKeepsCardNumbersInAnOwnerOnlyFile) {
  ASSERT_TRUE(save_simulator_settings(standard_config()));
  const auto dir = root_.path() / "tapi";
  struct stat st {};
  ASSERT_EQ(::stat((dir / "cardnumbers.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(qv::test::read_file(dir / "simulator.ini").find("12345678"), std::string::npos);

  const SimulatorConfig loaded = load_simulator_settings();
  ASSERT_EQ(loaded.lines.size(), 2u);
  EXPECT_EQ(loaded.lines[1].name, "Fax Line");
  EXPECT_EQ(loaded.lines[1].addresses, (std::vector<std::string>{"555-0101", "555-0102"}));
  EXPECT_EQ(loaded.lines[0].permanent_id, 100u);
  ASSERT_EQ(loaded.phones.size(), 1u);
  EXPECT_EQ(loaded.phones[0].hook_switch_devs, PHONEHOOKSWITCHDEV_HANDSET | PHONEHOOKSWITCHDEV_SPEAKER);
  ASSERT_EQ(loaded.dialing.locations.size(), 2u);
  EXPECT_EQ(loaded.dialing.locations[0].toll_prefixes, "976,900");
  EXPECT_EQ(loaded.dialing.locations[1].long_distance_access, "9,");
  EXPECT_EQ(loaded.dialing.current_location, 1u);
  ASSERT_EQ(loaded.dialing.cards.size(), 1u);
  EXPECT_EQ(loaded.dialing.cards[0].number.reveal(), "12345678");
  EXPECT_EQ(loaded.dialing.cards[0].long_distance_rule, "0800123456,,FG,,H");

  ASSERT_EQ(::chmod((dir / "cardnumbers.ini").c_str(), 0644), 0);
  EXPECT_TRUE(load_simulator_settings().dialing.cards[0].number.empty()) << "a file others can read is not used";
}

TEST_F(TapiSettings, WithoutAProviderTheSimulatorComesFromThePlatformRoot) {
  SimulatorConfig config = standard_config();
  config.lines.resize(1);
  ASSERT_TRUE(save_simulator_settings(config));
  install_provider(nullptr);
  HLINEAPP app = 0;
  DWORD devices = 0;
  ASSERT_EQ(lineInitialize(&app, nullptr, record, "App", &devices), 0);
  EXPECT_EQ(devices, 1u);
  ASSERT_EQ(lineShutdown(app), 0);
}

TEST_F(TapiSettings, RefusesTextsThatWouldChangeTheFile) {
  SimulatorConfig config = standard_config();
  config.lines[0].name = "Line\r\n[Line5]";
  EXPECT_FALSE(save_simulator_settings(config));
}

// A settings file that exists is never taken as empty: an empty one lost what it held, and is
// neither read as no devices nor written over; a missing one is simply no settings yet.
TEST_F(TapiSettings, AnEmptySettingsFileIsDamageAndKept) {
  const auto file = root_.path() / "tapi" / "simulator.ini";
  EXPECT_EQ(simulator_settings_damage(), "");
  std::filesystem::create_directories(file.parent_path());
  qv::test::write_file(file, "");
  EXPECT_EQ(simulator_settings_damage(), "empty (0 bytes): the devices, locations and cards it held are lost");
  EXPECT_TRUE(load_simulator_settings().lines.empty());
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(save_simulator_settings(standard_config()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "tapi" / "cardnumbers.ini"));

  std::filesystem::remove(file);
  ASSERT_TRUE(save_simulator_settings(standard_config()));
  EXPECT_EQ(simulator_settings_damage(), "");
}

}  // namespace
}  // namespace qv::tapi::test
