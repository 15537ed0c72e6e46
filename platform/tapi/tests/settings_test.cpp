// The simulator's settings in the platform root, with card numbers in an owner-only file.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "kernel/errors.h"
#include "tapi_fixture.h"

namespace qv::tapi::test {
namespace {

using TapiSettings = TapiTest;

// Checks how the simulator's settings are stored: devices, locations and cards in
// tapi/simulator.ini, card numbers apart in tapi/cardnumbers.ini. The tests save a configuration,
// damage or replace a file, and then look at four things: the damage text, what loading returns,
// whether a save is refused, and what repair moves aside. Damage has to be reported, must not be
// read as settings and must not be overwritten. Both files share one pattern of a head mark and an
// end mark, so the tests for the second mirror those for the first.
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
  // One line instead of the standard two, so that the device count below shows the saved file was
  // used.
  config.lines.resize(1);
  ASSERT_TRUE(save_simulator_settings(config));
  install_provider(nullptr);
  HLINEAPP app = 0;
  DWORD devices = 0;
  ASSERT_EQ(lineInitialize(&app, nullptr, record, "App", &devices), 0);
  EXPECT_EQ(devices, 1u);
  ASSERT_EQ(lineShutdown(app), 0);
}

// Written as it stands, the name would end its line and start a section [Line5] of its own.
TEST_F(TapiSettings, RefusesTextsThatWouldChangeTheFile) {
  SimulatorConfig config = standard_config();
  config.lines[0].name = "Line\r\n[Line5]";
  EXPECT_FALSE(save_simulator_settings(config));
}

// A settings file that exists is never taken as empty: an empty one lost what it held, and is
// neither read as no devices nor written over; a missing one is simply no settings yet.
TEST_F(TapiSettings, AnEmptySettingsFileIsDamageAndKept) {
  const auto file = root_.path() / "tapi" / "simulator.ini";
  // A missing file is no damage; the empty one written next is.
  EXPECT_EQ(simulator_settings_damage(), "");
  std::filesystem::create_directories(file.parent_path());
  qv::test::write_file(file, "");
  EXPECT_EQ(simulator_settings_damage(), "empty (0 bytes): the devices, locations and cards it held are lost");
  EXPECT_TRUE(load_simulator_settings().lines.empty());
  // Cleared first, so that the code read afterwards can only come from the save.
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(save_simulator_settings(standard_config()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
  // The refusal comes before either file is written: no numbers file appears beside the empty
  // settings file.
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "tapi" / "cardnumbers.ini"));

  std::filesystem::remove(file);
  ASSERT_TRUE(save_simulator_settings(standard_config()));
  EXPECT_EQ(simulator_settings_damage(), "");
}

// The settings file is written as the hives are: the head mark first, the end mark last, so a
// file cut at a line end is told from a whole one; every other damage shows in a line that is no
// section, key or comment the writer makes. An earlier writer's file, without marks, still reads.
constexpr char kHead[] = "; simulator settings written whole: its last line is \"; end of settings\"\r\n";
constexpr char kBody[] =
    "[Line0]\r\nName=Line A\r\nPermanentId=7\r\nAddress0=555-0100\r\n\r\n[Dialing]\r\nCurrentLocation=1\r\n";
constexpr char kEnd[] = "; end of settings\r\n";

// First checks that the writer sets both marks, then feeds the checker one damaged file after
// another and expects the exact text, with the number of the line where the damage shows.
TEST_F(TapiSettings, TheFileCarriesHeadAndEndMarksAndDamageIsToldByLine) {
  ASSERT_TRUE(save_simulator_settings(standard_config()));
  const auto file = root_.path() / "tapi" / "simulator.ini";
  const std::string written = qv::test::read_file(file);
  // rfind with position 0 tests for a prefix: it can match at the start of the file and nowhere
  // else.
  EXPECT_EQ(written.rfind(kHead, 0), 0u) << written;
  ASSERT_GE(written.size(), std::strlen(kEnd));
  EXPECT_EQ(written.substr(written.size() - std::strlen(kEnd)), kEnd);
  EXPECT_EQ(simulator_settings_damage(), "");

  const std::string whole = std::string(kHead) + kBody + kEnd;
  // The same text serves for a cut at a line end, inside a line and inside the end mark, because
  // in each the end mark is not whole.
  const std::string cut_short = "cut short: the end mark \"; end of settings\" that its head promises is missing";
  const std::string bad_head =
      "line 1: the head mark \"; simulator settings written whole: its last line is \"; end of settings\"\" is not "
      "there: the file's head is damaged";
  struct Case {
    const char* name;
    std::string bytes;
    std::string damage;
  } cases[] = {
      {"whole", whole, ""},
      {"the earlier writer's file, without marks", kBody, ""},
      {"cut at the line end before the end mark", std::string(kHead) + kBody, cut_short},
      {"cut inside a line", whole.substr(0, whole.find("Line A") + 3), cut_short},
      {"cut inside the end mark", whole.substr(0, whole.size() - 6), cut_short},
      {"a byte of the head mark changed", "; simulatOr" + whole.substr(11), bad_head},
      {"header bytes set huge", "; si" + std::string(60, '\xff') + whole.substr(64), bad_head},
      {"random bytes", "\x8f\x12\xe4\x01 [x" + std::string(40, '\x9c'), bad_head},
      {"first half twice", std::string(kHead) + "[Line0]\r\nName=Line A\r\n" + kHead + "[Line0]\r\nName=Line A\r\n",
       "line 4: a second head mark: part of the file is there twice"},
      {"a section name changed", std::string(kHead) + "[Lhne0]" + (kBody + 7) + kEnd,
       "line 2: [Lhne0] is no section of the simulator's settings"},
      {"a section twice", std::string(kHead) + kBody + "[Line0]\r\n" + kEnd, "line 9: [Line0] is there twice"},
      {"a section after a gap", std::string(kHead) + "[Line1]" + (kBody + 7) + kEnd, "line 2: [Line1] follows no [Line0]"},
      {"a key name changed", std::string(kHead) + "[Line0]\r\nNbme" + (kBody + 13) + kEnd,
       "line 3: \"Nbme\" is no key of its section"},
      {"a key twice", std::string(kHead) + "[Line0]\r\nName=A\r\nname=B\r\n" + kEnd,
       "line 4: \"name\" is there twice in its section"},
      {"a number changed", std::string(kHead) + "[Line0]\r\nPermanentId=w\r\n" + kEnd,
       "line 3: \"PermanentId\" holds no number (w)"},
      {"a line split", std::string(kHead) + "[Line0]\r\nName=Li\nne A\r\n" + kEnd,
       "line 4: neither a section, a key nor a comment"},
      {"text after the end mark", whole + "[Line1]\r\n", "line 10: text after the end mark \"; end of settings\""},
      {"a line end damaged into another byte", std::string(kHead) + "[Line0]\r\nName=Line A\rJPermanentId=7\r\n" + kEnd,
       "line 3: \"Name\" runs on into the next line (a damaged line end)"},
      {"an address after a gap", std::string(kHead) + "[Line0]\r\nName=Line A\r\nAddress0=1\r\nAddress2=3\r\n" + kEnd,
       "line 5: \"Address2\" follows no \"Address1\""},
      {"the first address missing", std::string(kHead) + "[Line0]\r\nName=Line A\r\nAddress1=2\r\n" + kEnd,
       "line 4: \"Address1\" follows no \"Address0\""},
      {"a NUL byte", std::string(kHead) + "[Line0]\r\nName=A" + std::string(1, '\0') + "B\r\n" + kEnd,
       "line 3: holds a NUL byte"},
  };
  for (const Case& c : cases) {
    qv::test::write_file(file, c.bytes);
    EXPECT_EQ(simulator_settings_damage(), c.damage) << c.name;
    // An empty text means the file is sound, so it must also load: the marked file and the one
    // without marks give the same line, with id 7.
    if (c.damage.empty()) {
      const SimulatorConfig loaded = load_simulator_settings();
      ASSERT_EQ(loaded.lines.size(), 1u) << c.name;
      EXPECT_EQ(loaded.lines[0].name, "Line A") << c.name;
      EXPECT_EQ(loaded.lines[0].permanent_id, 7u) << c.name;
      continue;
    }
    EXPECT_TRUE(load_simulator_settings().lines.empty()) << c.name << ": damage is never read as settings";
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(save_simulator_settings(standard_config())) << c.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID)) << c.name;
    // Compares the bytes, since the damaged file may be the last trace of what the user had set.
    EXPECT_EQ(qv::test::read_file(file), c.bytes) << c.name << ": damage is never written over";
  }
}

// One flipped bit anywhere in a file the writer made is told as damage, or every section and key
// it wrote is still read: changed, perhaps, as a hand edit changes them, but none lost in silence.
// Writes written to file with each of its bits flipped in turn; a file damage() tells of is counted,
// any other is handed to untold. The number of files told.
size_t flip_every_bit(const std::filesystem::path& file, const std::string& written, std::string (*damage)(),
                      const std::function<void(const std::string&, size_t, int)>& untold) {
  // Counts files, one for each flipped bit, so the result can reach eight times the size of the
  // text.
  size_t told = 0;
  for (size_t at = 0; at < written.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      // Starts from the sound text each time, so exactly one bit differs.
      std::string flipped = written;
      flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
      qv::test::write_file(file, flipped);
      if (!damage().empty()) {
        ++told;
      } else {
        // The flipped file is still on disk here, which lets the callback load it through the
        // normal reader.
        untold(flipped, at, bit);
      }
    }
  }
  return told;
}

// Two counts guard against silent loss: what the loader finds and how many lines look like keys.
// The second catches a key that the loader would miss without any device, place, card or address
// disappearing.
TEST_F(TapiSettings, EveryFlippedBitOfAWrittenFileIsToldOrLosesNothing) {
  ASSERT_TRUE(save_simulator_settings(standard_config()));
  const auto file = root_.path() / "tapi" / "simulator.ini";
  const std::string written = qv::test::read_file(file);
  // What the loader reads: the sections it walks and, in each, the keys it asks for.
  auto read_keys = [] {
    const SimulatorConfig c = load_simulator_settings();
    // Counts entries, not their contents: a flipped letter in a name changes nothing here, a lost
    // section does.
    size_t n = c.lines.size() + c.phones.size() + c.dialing.locations.size() + c.dialing.cards.size();
    for (const LineDevice& l : c.lines) n += l.addresses.size();
    return n;
  };
  const size_t whole = read_keys();
  // Makes sure the count means something. Two lines, a phone, two locations and a card make 6, the
  // second line's two addresses make 8, and the first line's address goes beyond that.
  ASSERT_GT(whole, 8u);
  // The lines that read as keys: neither a section, a comment nor blank, and holding '='.
  const auto key_count = [](const std::string& bytes) {
    size_t n = 0;
    for (size_t from = 0; from < bytes.size();) {
      // A last line without a newline gives npos, which min turns into the end of the text.
      const size_t end = std::min(bytes.find('\n', from), bytes.size());
      const std::string line = bytes.substr(from, end - from);
      const size_t first = line.find_first_not_of(" \t\r\v\f");
      // Judges a line by its first character that is not blank, so an indented comment or section
      // is not taken for a key.
      if (first != std::string::npos && line[first] != ';' && line[first] != '[' && line.find('=') != std::string::npos) ++n;
      from = end + 1;
    }
    return n;
  };
  const size_t keys = key_count(written);
  const size_t told = flip_every_bit(file, written, simulator_settings_damage, [&](const std::string& flipped, size_t at, int bit) {
    EXPECT_EQ(read_keys(), whole) << "a device, place, card or address lost: bit " << bit << " of byte " << at;
    // At least as many, not equally many: a flip can also make a line look like a key that did not
    // before.
    EXPECT_GE(key_count(flipped), keys) << "a key lost in silence: bit " << bit << " of byte " << at << " [" << flipped.substr(at < 24 ? 0 : at - 24, 48) << "]";
  });
  // Without this a checker that never reported anything could pass. The count must exceed one told
  // flip for each byte on average.
  EXPECT_GT(told, written.size());
}

// Repair moves a damaged file aside under a number that was free, and leaves a sound one alone.
TEST_F(TapiSettings, RepairKeepsADamagedFileAsANumberedCopy) {
  // The directory does not exist yet; the first repair must take that as nothing to do, not as an
  // error.
  const auto dir = root_.path() / "tapi";
  std::string problem;
  std::filesystem::path moved;
  EXPECT_EQ(repair_simulator_settings(problem, moved), static_cast<DWORD>(ERROR_SUCCESS)) << "no tapi/ yet";
  EXPECT_TRUE(moved.empty());
  std::filesystem::create_directories(dir);
  // Two differently damaged texts, so that the two copies can be told apart at the end.
  const std::string first = std::string(kHead) + kBody, second = "[Lhne0]\r\n";
  qv::test::write_file(dir / "simulator.ini", first);
  ASSERT_EQ(repair_simulator_settings(problem, moved), static_cast<DWORD>(ERROR_SUCCESS));
  // The number is the first free one. The second repair gets 2 because 1 is taken, and the first
  // copy must keep its bytes.
  EXPECT_EQ(moved, dir / "simulator.ini.damaged-1");
  EXPECT_EQ(problem, "cut short: the end mark \"; end of settings\" that its head promises is missing");
  // With the damaged file out of the way the next save starts from a missing file, which is
  // allowed.
  EXPECT_FALSE(std::filesystem::exists(dir / "simulator.ini"));
  qv::test::write_file(dir / "simulator.ini", second);
  ASSERT_EQ(repair_simulator_settings(problem, moved), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(moved, dir / "simulator.ini.damaged-2");
  EXPECT_EQ(qv::test::read_file(dir / "simulator.ini.damaged-1"), first);
  EXPECT_EQ(qv::test::read_file(dir / "simulator.ini.damaged-2"), second);

  ASSERT_TRUE(save_simulator_settings(standard_config()));
  const std::string sound = qv::test::read_file(dir / "simulator.ini");
  ASSERT_EQ(repair_simulator_settings(problem, moved), static_cast<DWORD>(ERROR_SUCCESS));
  // moved still held the path of the second copy; repair empties it when there was nothing to
  // move, so a caller can rely on it.
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(qv::test::read_file(dir / "simulator.ini"), sound);
}

// The card numbers file is checked as the settings file is: a card's number that does not read
// whole is told by its line, never shown, never written over and never dropped by the next save.
constexpr char kNumbersHead[] = "; card numbers written whole: its last line is \"; end of numbers\"\r\n";
constexpr char kNumbers[] = "[Numbers]\r\n7=12345678\r\n8=5550100\r\n9=4321\r\n";
constexpr char kNumbersEnd[] = "; end of numbers\r\n";

// The standard card with id 7 and two copies of it with their own ids and numbers, so that a
// mix-up between cards can be seen.
SimulatorConfig three_card_config() {
  SimulatorConfig c = standard_config();
  // Taken as a copy and not as a reference, because push_back may move the vector's elements.
  CallingCard card = c.dialing.cards.at(0);  // id 7, number 12345678
  c.dialing.cards.push_back(card);
  c.dialing.cards.back().permanent_id = 8;
  c.dialing.cards.back().number = SecretText("5550100");
  c.dialing.cards.push_back(card);
  c.dialing.cards.back().permanent_id = 9;
  c.dialing.cards.back().number = SecretText("4321");
  return c;
}

// Counts the cards that come back with a number. The cards themselves are in the other file, so a
// damaged numbers file gives 0 and not fewer cards.
size_t numbers_read() {
  size_t n = 0;
  for (const CallingCard& c : load_simulator_settings().dialing.cards) n += c.number.empty() ? 0 : 1;
  return n;
}

// The mode is part of the test: a file others can read would be reported for that, whatever its
// bytes are.
void write_private(const std::filesystem::path& file, const std::string& bytes) {
  qv::test::write_file(file, bytes);
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
}

// The settings file saved first stays sound throughout, because the checker compares the ids in
// the numbers file with the cards listed there.
TEST_F(TapiSettings, DamagedCardNumbersAreToldByLineKeptAndNeverWrittenOver) {
  ASSERT_TRUE(save_simulator_settings(three_card_config()));
  const auto file = root_.path() / "tapi" / "cardnumbers.ini";
  // The exact bytes are expected, so the hand-made cases below start from what the writer really
  // produces.
  EXPECT_EQ(qv::test::read_file(file), std::string(kNumbersHead) + kNumbers + kNumbersEnd);
  EXPECT_EQ(card_numbers_damage(), "");
  EXPECT_EQ(numbers_read(), 3u);

  const std::string head = kNumbersHead, end = kNumbersEnd;
  const std::string cut_short = "cut short: the end mark \"; end of numbers\" that its head promises is missing";
  // Several cases differ from a sound file in one bit: '8' becomes '9', '7' becomes '3' or '?',
  // '9' becomes ';', '=' becomes '9', and a newline becomes \x0b. That last literal is split
  // before the 8, which would otherwise be read as part of the hex escape.
  const struct {
    const char* what;
    std::string bytes, damage;
  } cases[] = {
      {"whole", head + kNumbers + end, ""},
      {"the earlier writer's file, without marks", kNumbers, ""},
      {"an id flipped into another card's", head + "[Numbers]\r\n7=12345678\r\n9=5550100\r\n9=4321\r\n" + end,
       "line 5: a card's id that is there twice"},
      {"an id flipped into no card's", head + "[Numbers]\r\n3=12345678\r\n8=5550100\r\n9=4321\r\n" + end,
       "line 3: a card's id that is no card of tapi/simulator.ini: the id is damaged"},
      {"an id flipped into no number", head + "[Numbers]\r\n?=12345678\r\n8=5550100\r\n9=4321\r\n" + end,
       "line 3: a card's id that is no number"},
      {"an id flipped into a comment", head + "[Numbers]\r\n7=12345678\r\n8=5550100\r\n;=4321\r\n" + end,
       "line 5: a comment the writer never writes: a card's line or a mark is damaged"},
      {"'=' flipped", head + "[Numbers]\r\n7912345678\r\n8=5550100\r\n9=4321\r\n" + end,
       "line 3: neither a section, a card's number nor a mark"},
      {"cut inside a line", head + "[Numbers]\r\n7=12345678\r\n8=555", cut_short},
      {"cut at a line end", head + "[Numbers]\r\n7=12345678\r\n", cut_short},
      {"zero length", "", "empty (0 bytes): the calling cards' numbers it held are lost"},
      {"random bytes", "\x8f\x01\x7fq9=\xff\xfe\r\n\x13", "line 1: the head mark \"; card numbers written whole: its last "
                                                       "line is \"; end of numbers\"\" is not there: the file's head is damaged"},
      {"only blank lines", "\r\n \r\n", "holds no numbers, only blank lines"},
      {"a line twice", head + "[Numbers]\r\n7=12345678\r\n7=12345678\r\n8=5550100\r\n9=4321\r\n" + end,
       "line 4: a card's id that is there twice"},
      {"[Numbers] twice", head + "[Numbers]\r\n7=12345678\r\n[Numbers]\r\n8=5550100\r\n9=4321\r\n" + end,
       "line 4: [Numbers] is there twice"},
      {"a number before [Numbers]", head + "7=12345678\r\n[Numbers]\r\n8=5550100\r\n9=4321\r\n" + end,
       "line 2: a card's number before [Numbers]"},
      {"a line end damaged into another byte", head + "[Numbers]\r\n7=12345678\r\x0b" "8=5550100\r\n9=4321\r\n" + end,
       "line 3: a card's number runs on into the next line (a damaged line end)"},
      {"the end mark twice", head + kNumbers + end + end, "line 7: text after the end mark \"; end of numbers\""},
      {"a second head mark", head + kNumbers + head + end, "line 6: a second head mark: part of the file is there twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_private(file, c.bytes);
    EXPECT_EQ(card_numbers_damage(), c.damage);
    // The text may end up in a message or a log, so it names a line but must not quote a card's
    // number from it.
    for (const char* number : {"12345678", "5550100", "4321"})
      EXPECT_EQ(card_numbers_damage().find(number), std::string::npos) << "a number shown";
    if (!c.damage.empty()) {
      // Even the lines that still read well are left out: with one id damaged, a number could
      // belong to another card.
      EXPECT_EQ(numbers_read(), 0u) << "the numbers of a damaged file are not used";
      SetLastError(0);
      EXPECT_FALSE(save_simulator_settings(three_card_config()));
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
      EXPECT_EQ(qv::test::read_file(file), c.bytes) << "written over";
    } else {
      // The file without marks counts too: it is sound and gives its three numbers.
      EXPECT_EQ(numbers_read(), 3u);
    }
  }
  write_private(file, std::string(kNumbersHead) + kNumbers + kNumbersEnd);
  // The contents are sound here; reading rights for the group are enough to have the file reported
  // and the save refused.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  EXPECT_EQ(card_numbers_damage(), "others than its owner can read it, or another user owns it: its numbers are not used");
  EXPECT_FALSE(save_simulator_settings(three_card_config())) << "a file whose numbers are not used is not written over";
  // A number that would break its line is refused before either file is touched.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  SimulatorConfig broken = three_card_config();
  // Written out, this text would end card 8's line and add a line "9=1", a second number for card
  // 9.
  broken.dialing.cards[1].number = SecretText("555\r\n9=1");
  SetLastError(0);
  EXPECT_FALSE(save_simulator_settings(broken));
  // A different code from the one for a damaged file: here the data to be saved is at fault, not
  // what is on disk.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_EQ(numbers_read(), 3u);
}

// The settings file stays as saved, so a flipped id is compared with the real cards. The check
// asks whether three numbers are there, not whether their digits are unchanged.
TEST_F(TapiSettings, EveryFlippedBitOfAWrittenNumbersFileIsToldOrLosesNoNumber) {
  ASSERT_TRUE(save_simulator_settings(three_card_config()));
  const auto file = root_.path() / "tapi" / "cardnumbers.ini";
  const std::string written = qv::test::read_file(file);
  ASSERT_EQ(numbers_read(), 3u);
  const size_t told = flip_every_bit(file, written, card_numbers_damage, [](const std::string&, size_t at, int bit) {
    EXPECT_EQ(numbers_read(), 3u) << "a card's number lost in silence: bit " << bit << " of byte " << at;
  });
  EXPECT_GT(told, written.size());
}

// Repair moves a damaged numbers file aside, owner-only as it must stay, and leaves a sound one.
// A host killed anywhere in a save that takes a card away or brings it back leaves both files
// sound, and every number of a card that stays.
TEST_F(TapiSettings, ASaveKilledAnywhereLeavesBothFilesSoundAndTheStayingCardsNumbers) {
  // The two configurations differ in card 8. Each save of the alternation therefore changes the
  // cards in one file and the numbers in the other, and a kill may fall between the two writes.
  const SimulatorConfig three = three_card_config();
  SimulatorConfig two = three;
  two.dialing.cards.erase(two.dialing.cards.begin() + 1);  // card 8 goes
  ASSERT_TRUE(save_simulator_settings(three));
  // The pause before the kill changes with the round, from 500 microseconds to under 9500: round 1
  // waits 897, and round 23 wraps round to 631. The files are not reset, so a round starts from
  // what the last kill left.
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child saves without end, the smaller set first, until it is killed. If a save fails it
    // leaves by _exit, so that it does not run the parent's test cleanup or flush its copied
    // output buffers.
    if (child == 0) {
      for (int i = 0;; ++i)
        if (!save_simulator_settings(i % 2 ? three : two)) ::_exit(3);
    }
    ::usleep(static_cast<useconds_t>(500 + round * 397 % 9000));
    ::kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so that nothing is still writing when the files are
    // read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Death by the signal is the expected end. A normal exit means that a save was refused,
    // possibly because of damage from an earlier round.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saves failed: exit " << WEXITSTATUS(status);
    EXPECT_EQ(simulator_settings_damage(), "");
    EXPECT_EQ(card_numbers_damage(), "");
    // Cards 7 and 9 are in both configurations and must have their own numbers at any moment. Card
    // 8 may be there or not, so it is not counted.
    size_t staying = 0;
    for (const CallingCard& c : load_simulator_settings().dialing.cards)
      if ((c.permanent_id == 7 && c.number.reveal() == "12345678") || (c.permanent_id == 9 && c.number.reveal() == "4321"))
        ++staying;
    EXPECT_EQ(staying, 2u);
  }
}

// Covers the three outcomes of a repair: nothing there, a sound file left as it is, and a damaged
// file moved to a numbered copy.
TEST_F(TapiSettings, RepairKeepsADamagedNumbersFileAsAnOwnerOnlyNumberedCopy) {
  const auto dir = root_.path() / "tapi";
  std::string problem;
  std::filesystem::path moved;
  EXPECT_EQ(repair_card_numbers(problem, moved), static_cast<DWORD>(ERROR_SUCCESS)) << "no tapi/ yet";
  EXPECT_TRUE(moved.empty());
  ASSERT_TRUE(save_simulator_settings(three_card_config()));
  const std::string sound = qv::test::read_file(dir / "cardnumbers.ini");
  ASSERT_EQ(repair_card_numbers(problem, moved), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(qv::test::read_file(dir / "cardnumbers.ini"), sound);

  const std::string cut = std::string(kNumbersHead) + kNumbers;
  // Both cases write the same cut text. With mode 0644 the access rights are reported and not the
  // missing end mark, so that check comes first.
  const struct {
    mode_t mode;
    const char* copy;
    const char* problem;
  } cases[] = {
      {0600, "cardnumbers.ini.damaged-1", "cut short: the end mark \"; end of numbers\" that its head promises is missing"},
      {0644, "cardnumbers.ini.damaged-2", "others than its owner can read it, or another user owns it: its numbers are not used"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.copy);
    qv::test::write_file(dir / "cardnumbers.ini", cut);
    // Sets the mode explicitly, since the mode write_file leaves depends on how the file was made.
    ASSERT_EQ(::chmod((dir / "cardnumbers.ini").c_str(), c.mode), 0);
    ASSERT_EQ(repair_card_numbers(problem, moved), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(moved, dir / c.copy);
    EXPECT_EQ(problem, c.problem);
    EXPECT_FALSE(std::filesystem::exists(dir / "cardnumbers.ini"));
    // Nothing is lost by a repair: the copy has the same bytes, and the numbers in it can still be
    // read by hand.
    EXPECT_EQ(qv::test::read_file(dir / c.copy), cut);
    struct stat st {};
    ASSERT_EQ(::stat((dir / c.copy).c_str(), &st), 0);
    // The copy still holds card numbers, so it ends up owner-only even when the damaged file was
    // open to others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // The same save is refused while a damaged file is in place, as the earlier test shows.
  ASSERT_TRUE(save_simulator_settings(three_card_config())) << "fresh numbers once the damaged file is aside";
  EXPECT_EQ(numbers_read(), 3u);
}

}  // namespace
}  // namespace qv::tapi::test
