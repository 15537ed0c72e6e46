// Hives that do not read whole or cannot be read: refused, reported, never written over, and
// repaired by moving them aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "debug_capture.h"
#include "kernel/debug.h"
#include "kernel/platform_root.h"
#include "registry/registry.h"
#include "registry/repair.h"
#include "registry/store.h"
#include "registry_helpers.h"
#include "temp_root.h"

namespace {

using namespace std::string_literals;
using qv::test::DebugCapture;
using qv::test::dword_bytes;
using qv::test::kEmptyHive;
using qv::test::OwnedKey;
using qv::test::read_file;
using qv::test::reg_create;
using qv::test::reg_get;
using qv::test::reg_set;
using qv::test::write_file;

constexpr char kSound[] =
    "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept]\n\"Name\"=\"kept\"\n\"Count\"=dword:0000001f\n\n";

// kSound as the registry writes it: with its head and end marks.
const std::string kMarked =
    "REGEDIT4\n; hive written whole: its last line is \"; end of hive\"\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept]\n"
    "\"Name\"=\"kept\"\n\"Count\"=dword:0000001f\n\n; end of hive\n";

// gtest builds a new fixture for each test, so damage done to the hives under root_ does not carry
// over from one test to the next.
class DamagedHive : public ::testing::Test {
 protected:
  std::filesystem::path machine() const { return root_.path() / "system.reg"; }
  std::filesystem::path user() const { return root_.path() / "user.reg"; }
  // Puts bytes in place of the machine hive as another program would, and makes the registry
  // look at the files afresh.
  void damage(const std::string& bytes) {
    write_file(machine(), bytes);
    qv::kernel::set_platform_root(root_.path());
  }
  qv::test::TempRoot root_;
};

// Each case runs the same five API calls against one kind of damage, then compares the file byte
// for byte, so even a rewrite with equal meaning would fail.
TEST_F(DamagedHive, IsRefusedReportedAndLeftAsItIs) {
  std::string random;
  unsigned x = 12345;
  // A small generator with a fixed start gives the same bytes in each run. The unsigned product
  // wraps at 32 bits, and the shift takes the better mixed upper bits: the first step gives
  // 3554416254, whose bits above 16 are 54236, so the first byte is 0xdc.
  for (int i = 0; i < 4096; ++i) random.push_back(static_cast<char>((x = x * 1103515245 + 12345) >> 16));
  const std::string sound = kSound;
  struct Case {
    const char* what;
    std::string bytes;
    const char* line;  // as the debug output names it
  };
  const std::vector<Case> cases = {
      {"one junk line", sound + "junk\n", "line 7: not a section, value or comment"},
      {"cut inside a number", sound.substr(0, sound.find("001f")), "line 5: value line cut short"},
      {"cut inside a text", sound.substr(0, sound.find("kept\"")), "line 4: malformed value"},
      {"cut inside a section", sound.substr(0, sound.find("\\Kept")), "line 3: malformed section header"},
      {"a section of the other hive", sound + "[HKEY_CURRENT_USER\\X]\n", "line 7: section of another root"},
      {"random bytes", random, "line "},
      {"an empty file", "", "empty (0 bytes)"},
      {"a marked hive cut at a line end", kMarked.substr(0, kMarked.find("\n; end of hive")),
       "line 7: cut short: the end mark \"; end of hive\" that its head promises is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew before the damage, so that the count of lines below covers this case alone.
    DebugCapture debug;
    damage(c.bytes);
    OwnedKey k;
    HKEY made = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kept", 0, KEY_READ, k.out()), ERROR_BADDB);
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made,
                              nullptr),
              ERROR_BADDB);
    EXPECT_EQ(reg_set(HKEY_LOCAL_MACHINE, "v", REG_DWORD, dword_bytes(1)), ERROR_BADDB);
    EXPECT_EQ(reg_get(HKEY_LOCAL_MACHINE, "v").result, ERROR_BADDB);
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE"), ERROR_BADDB);
    EXPECT_EQ(read_file(machine()), c.bytes);
    // Once per state of the file, naming the file and the line.
    ASSERT_EQ(debug.lines.size(), 1u);
    // For the random bytes the expected text stops at "line ", which leaves the line and the kind
    // of problem open.
    EXPECT_NE(debug.lines[0].find(machine().string() + ": " + c.line), std::string::npos) << debug.lines[0];
    // The other hive goes on as before.
    EXPECT_EQ(reg_set(HKEY_CURRENT_USER, "v", REG_DWORD, dword_bytes(2)), ERROR_SUCCESS);
  }
}

// The handle is opened on a sound hive and kept through damage and recovery, without being opened
// again.
TEST_F(DamagedHive, OpenHandlesFailUntilTheFileReadsWholeAgain) {
  write_file(machine(), kSound);
  OwnedKey k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kept", 0, KEY_ALL_ACCESS, k.out()), ERROR_SUCCESS);
  // The s suffix makes the right side a std::string; two plain character arrays could not be
  // added.
  const std::string damaged = kSound + "\x01\x02\n"s;
  damage(damaged);
  EXPECT_EQ(reg_get(k.get(), "Name").result, ERROR_BADDB);
  // The literal holds its closing NUL explicitly, as the s suffix keeps it in the length.
  EXPECT_EQ(reg_set(k.get(), "Name", REG_SZ, "lost\0"s), ERROR_BADDB);
  EXPECT_EQ(read_file(machine()), damaged);
  // Putting sound text back is enough for the old handle to read and write again.
  damage(kSound);
  EXPECT_EQ(reg_get(k.get(), "Name").data, "kept\0"s);
  EXPECT_EQ(reg_set(k.get(), "Name", REG_SZ, "changed\0"s), ERROR_SUCCESS);
}

TEST_F(DamagedHive, OverTheSizeCapSaysItCannotBeRead) {
  write_file(user(), "REGEDIT4\n");
  // One byte over the cap: 64 * 1048576 + 1 = 67108865.
  std::filesystem::resize_file(user(), (64u << 20) + 1);  // sparse
  DebugCapture debug;
  OwnedKey k;
  // A file too large to read gives another error than one that reads but does not parse, which
  // gives ERROR_BADDB.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, k.out()), ERROR_CANTREAD);
  EXPECT_EQ(reg_get(HKEY_CURRENT_USER, "v").result, ERROR_CANTREAD);
  EXPECT_EQ(reg_set(HKEY_CURRENT_USER, "v", REG_DWORD, dword_bytes(1)), ERROR_CANTREAD);
  EXPECT_EQ(std::filesystem::file_size(user()), (64u << 20) + 1);
  ASSERT_EQ(debug.lines.size(), 1u);
  EXPECT_NE(debug.lines[0].find(user().string() + ": cannot be read: larger than the 64 MB"), std::string::npos)
      << debug.lines[0];
}

TEST_F(DamagedHive, RepairMovesEachDamagedHiveAsideAndStartsItAfresh) {
  const std::string junk = kSound + "junk\n"s;
  write_file(machine(), junk);
  // This name is taken, so the machine hive has to go to number 2, while the user hive still gets
  // number 1.
  write_file(root_.path() / "system.reg.damaged-1", "an earlier repair");
  write_file(user(), "REGEDIT4\n");
  std::filesystem::resize_file(user(), (64u << 20) + 1);

  std::vector<qv::registry::HiveRepair> repaired;
  ASSERT_EQ(qv::registry::repair_hives(root_.path(), repaired), ERROR_SUCCESS);
  // The checks by index rely on the repair taking the machine hive before the user hive.
  ASSERT_EQ(repaired.size(), 2u);
  EXPECT_EQ(repaired[0].hive, machine());
  EXPECT_EQ(repaired[0].moved_to, root_.path() / "system.reg.damaged-2");
  EXPECT_EQ(repaired[0].problem, "line 7: not a section, value or comment");
  EXPECT_EQ(repaired[1].hive, user());
  EXPECT_EQ(repaired[1].moved_to, root_.path() / "user.reg.damaged-1");
  EXPECT_EQ(read_file(root_.path() / "system.reg.damaged-1"), "an earlier repair");
  EXPECT_EQ(read_file(root_.path() / "system.reg.damaged-2"), junk);
  EXPECT_EQ(std::filesystem::file_size(root_.path() / "user.reg.damaged-1"), (64u << 20) + 1);
  EXPECT_EQ(read_file(machine()), kEmptyHive);
  EXPECT_EQ(read_file(user()), kEmptyHive);

  // The registry takes the fresh hives at once, and a sound root needs nothing.
  OwnedKey k(reg_create(HKEY_LOCAL_MACHINE, "SOFTWARE\\After"));
  EXPECT_EQ(reg_set(k.get(), "v", REG_DWORD, dword_bytes(1)), ERROR_SUCCESS);
  // The vector still holds two entries from the first call; it comes back empty because the repair
  // clears it at the start and passes over hives that load.
  ASSERT_EQ(qv::registry::repair_hives(root_.path(), repaired), ERROR_SUCCESS);
  EXPECT_TRUE(repaired.empty());
  // The value set after the first repair proves that the second one left the sound hive in place.
  EXPECT_EQ(reg_get(k.get(), "v").data, dword_bytes(1));
}

}  // namespace
