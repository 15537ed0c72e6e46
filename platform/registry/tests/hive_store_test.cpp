// The hive files behind the API: persistence, the file's text, failed writes, other processes,
// hand edits, and one set of hives per platform root.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "kernel/platform_root.h"
#include "hive_file.h"
#include "regedit_format.h"
#include "registry/registry.h"
#include "registry/store.h"
#include "registry_helpers.h"
#include "temp_root.h"

namespace {

using namespace std::string_literals;
using qv::test::dword_bytes;
using qv::test::in_child;
using qv::test::OwnedKey;
using qv::test::read_file;
using qv::test::reg_create;
using qv::test::reg_get;
using qv::test::reg_set;
using qv::test::write_file;
using qv::test::WritesFail;

class RegistryStore : public ::testing::Test {
 protected:
  // Runs after the body of the test, when its local OwnedKey objects are gone, and before root_ is
  // destroyed. A handle still counted here was therefore left open by the test or by the registry.
  void TearDown() override { EXPECT_EQ(qv::registry::open_key_count(), 0u) << "a key was left open"; }
  // A new root generation on the same directory: the registry forgets everything it held.
  void reopen() { qv::kernel::set_platform_root(root_.path()); }
  // Sorted, because a directory is listed in no fixed order and the result is compared with a
  // fixed list.
  std::vector<std::string> files_in_root() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root_.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  qv::test::TempRoot root_;
};

TEST_F(RegistryStore, SurvivesAReopenWithEveryTypeAndExactBytes) {
  struct Case {
    const char* name;
    DWORD type;
    std::string bytes;
  };
  // Holds each byte value from 0 to 255 once, so a byte that the text format mangles would show in
  // the binary case.
  std::string all_bytes;
  for (int i = 0; i < 256; ++i) all_bytes.push_back(static_cast<char>(i));
  // The order matters, as the values are later enumerated by index. The cases include texts
  // without a closing NUL or with one inside, an unusual type number and the unnamed default
  // value. The ANSI literal is split after \xdf because the following "e" would otherwise be read
  // as another hex digit.
  const std::vector<Case> cases = {
      {"text", REG_SZ, "C:\\QUORVANE\\\0"s},
      {"text without NUL", REG_SZ, "Home"},
      {"empty text without NUL", REG_SZ, ""},
      {"text with CR LF", REG_SZ, "line 1\r\nline 2\0"s},
      {"text with NUL inside", REG_SZ, "a\0b"s},
      {"quotes", REG_SZ, "say \"\\\"\0"s},
      {"ANSI", REG_SZ, "Stra\xdf" "e caf\xe9\0"s},
      {"expand", REG_EXPAND_SZ, "%WINDIR%\\x\0"s},
      {"multi", REG_MULTI_SZ, "one\0two\0\0"s},
      {"binary", REG_BINARY, all_bytes},
      {"dword", REG_DWORD, dword_bytes(0x8000001f)},
      {"none", REG_NONE, ""},
      {"odd type", 0x12345, "\x01\x02"s},
      {"", REG_SZ, "default\0"s},
  };
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    OwnedKey k(reg_create(root, "Software\\Store"));
    for (const Case& c : cases) ASSERT_EQ(reg_set(k.get(), c.name, c.type, c.bytes), ERROR_SUCCESS) << c.name;
  }
  // From here on the values have to come from the files.
  reopen();
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    OwnedKey k;
    // Another spelling of the same path, since key names are matched without regard to case.
    ASSERT_EQ(RegOpenKeyExA(root, "SOFTWARE\\STORE", 0, KEY_READ, k.out()), ERROR_SUCCESS);
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].name);
      char name[64];
      DWORD name_size = sizeof name;
      // Value i comes back at index i, so the file keeps the order in which the values were set.
      ASSERT_EQ(RegEnumValueA(k.get(), static_cast<DWORD>(i), name, &name_size, nullptr, nullptr, nullptr, nullptr),
                ERROR_SUCCESS);
      EXPECT_STREQ(name, cases[i].name);
      DWORD type = 0;
      std::string stored;
      // Compares the type and the exact bytes, which also tells a text stored without its NUL from
      // one stored with it.
      ASSERT_EQ(qv::registry::stored_value(k.get(), cases[i].name, type, stored), ERROR_SUCCESS);
      EXPECT_EQ(type, cases[i].type);
      EXPECT_EQ(stored, cases[i].bytes);
    }
  }
}

TEST_F(RegistryStore, WritesEachHiveAsReadableRegedit4) {
  {
    OwnedKey k(reg_create(HKEY_CURRENT_USER, "Software\\Varnex Corporation\\Phone"));
    ASSERT_EQ(reg_set(k.get(), "DefaultDir", REG_SZ, "C:\\QV\0"s), ERROR_SUCCESS);
    // Five bytes without a closing NUL. A quoted text could not show that difference, so the hive
    // holds them as hex(1) and adds a comment with the readable text.
    ASSERT_EQ(reg_set(k.get(), "Name", REG_SZ, "Phone"), ERROR_SUCCESS);
    // The number 1 as four little-endian bytes. With the type REG_BINARY it is written as
    // hex:01,00,00,00 and not as a dword.
    ASSERT_EQ(reg_set(k.get(), "Size", REG_BINARY, dword_bytes(1)), ERROR_SUCCESS);
    OwnedKey m(reg_create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Machine"));
  }
  EXPECT_EQ(qv::registry::user_hive_path(), root_.path() / "user.reg");
  // The text is compared whole: parent keys get sections of their own even without values,
  // backslashes in data are doubled, and the end mark is the last line.
  EXPECT_EQ(read_file(root_.path() / "user.reg"),
            "REGEDIT4\n"
            "; hive written whole: its last line is \"; end of hive\"\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software]\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Varnex Corporation]\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Varnex Corporation\\Phone]\n"
            "\"DefaultDir\"=\"C:\\\\QV\"\n"
            "; Name (REG_SZ, no NUL): Phone\n"
            "\"Name\"=hex(1):50,68,6f,6e,65\n"
            "\"Size\"=hex:01,00,00,00\n"
            "\n"
            "; end of hive\n");
  const std::string machine = read_file(qv::registry::machine_hive_path());
  EXPECT_NE(machine.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Machine]\n"), std::string::npos);
  // Each root goes to its own file, so nothing of the user hive may appear in the machine hive.
  EXPECT_EQ(machine.find("HKEY_CURRENT_USER"), std::string::npos);
}

TEST_F(RegistryStore, FailedWritesChangeNeitherTheFileNorTheRegistry) {
  OwnedKey k(reg_create(HKEY_CURRENT_USER, "Fault"));
  ASSERT_EQ(reg_set(k.get(), "v", REG_DWORD, dword_bytes(1)), ERROR_SUCCESS);
  const std::string before = read_file(root_.path() / "user.reg");
  {
    // Lives to the end of the block; the set, the create and both deletes have to fail while it
    // does.
    WritesFail guard;
    OwnedKey made;
    EXPECT_EQ(reg_set(k.get(), "v", REG_DWORD, dword_bytes(2)), ERROR_CANTWRITE);
    EXPECT_EQ(RegCreateKeyExA(k.get(), "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, made.out(), nullptr),
              ERROR_CANTWRITE);
    EXPECT_EQ(RegDeleteValueA(k.get(), "v"), ERROR_CANTWRITE);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Fault"), ERROR_CANTWRITE);
  }
  EXPECT_EQ(read_file(root_.path() / "user.reg"), before);
  // The file alone would not show a change that stayed in memory after its write had failed, so
  // the value is read back through the API too.
  EXPECT_EQ(reg_get(k.get(), "v").data, dword_bytes(1));
  OwnedKey missing;
  EXPECT_EQ(RegOpenKeyExA(k.get(), "New", 0, KEY_READ, missing.out()), ERROR_FILE_NOT_FOUND);
  // The failures leave the key usable: the next set succeeds once writes work again.
  EXPECT_EQ(reg_set(k.get(), "v", REG_DWORD, dword_bytes(3)), ERROR_SUCCESS);
}

TEST_F(RegistryStore, FailedSetsInAKeyOfManyValuesLeaveItAsItWas) {
  OwnedKey k(reg_create(HKEY_CURRENT_USER, "ManyFault"));
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    names.push_back("v" + std::to_string(i));
    ASSERT_EQ(reg_set(k.get(), names.back().c_str(), REG_DWORD, dword_bytes(static_cast<DWORD>(i))), ERROR_SUCCESS);
  }
  const std::string before = read_file(root_.path() / "user.reg");
  {
    WritesFail guard;
    // Another spelling of v7 with another type, so a failed replacement has to give back both the
    // type and the data. The length 4 keeps the closing NUL.
    EXPECT_EQ(reg_set(k.get(), "V7", REG_SZ, std::string("new\0", 4)), ERROR_CANTWRITE);
    // A new name, so undoing this set means removing the value again and not restoring an old one.
    EXPECT_EQ(reg_set(k.get(), "v40", REG_DWORD, dword_bytes(40)), ERROR_CANTWRITE);
  }
  EXPECT_EQ(read_file(root_.path() / "user.reg"), before);
  const qv::test::RegRead seven = reg_get(k.get(), "v7");
  EXPECT_EQ(seven.type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(seven.data, dword_bytes(7));
  EXPECT_EQ(reg_get(k.get(), "v40").result, ERROR_FILE_NOT_FOUND);
  // The same set as the one that failed, now with writes working. A trace of the first attempt
  // could show as a second entry or a wrong place in the list.
  ASSERT_EQ(reg_set(k.get(), "v40", REG_DWORD, dword_bytes(40)), ERROR_SUCCESS);
  names.push_back("v40");
  std::vector<std::string> listed;
  char name[16];
  DWORD size = sizeof name;
  // size goes back to the full buffer each time, as the call leaves the length of the name in it.
  for (DWORD i = 0; RegEnumValueA(k.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
       ++i, size = sizeof name)
    listed.push_back(name);
  // 41 names in the order of their first set, so neither failed set moved, doubled or dropped an
  // entry.
  EXPECT_EQ(listed, names);
}

TEST_F(RegistryStore, WriteInterruptedHalfWayKeepsTheOldFile) {
  OwnedKey k(reg_create(HKEY_CURRENT_USER, "Interrupted"));
  ASSERT_EQ(reg_set(k.get(), "v", REG_DWORD, dword_bytes(1)), ERROR_SUCCESS);
  const auto hive = root_.path() / "user.reg";
  const std::string before = read_file(hive);
  // A file size limit makes the write of the new hive stop half-way, as a full disk would.
  EXPECT_EQ(in_child([&] {
              ::signal(SIGXFSZ, SIG_IGN);
              // Room for the old hive and 64 bytes more, while 4096 bytes of data need at least
              // 8192 hex digits. Set in a child, as the limit would otherwise hold for the tests
              // that follow.
              const rlimit limit{before.size() + 64, before.size() + 64};
              return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 &&
                     reg_set(k.get(), "big", REG_BINARY, std::string(4096, 'x')) == ERROR_CANTWRITE &&
                     reg_get(k.get(), "big").result == ERROR_FILE_NOT_FOUND &&
                     reg_get(k.get(), "v").data == dword_bytes(1);
            }),
            0);
  EXPECT_EQ(read_file(hive), before);
  // No temporary file of the broken write is left beside the hive and its lock file.
  EXPECT_EQ(files_in_root(), (std::vector<std::string>{"drive_c", "user.reg", "user.reg.lock"}));
  EXPECT_EQ(reg_get(k.get(), "big").result, ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryStore, RootThatCannotBeWrittenFailsWritesWithAnError) {
  // A plain file where the path needs a directory: nothing can be created below it, whatever
  // rights the test runs with.
  write_file(root_.path() / "not-a-dir", "");
  qv::kernel::set_platform_root(root_.path() / "not-a-dir" / "root");
  OwnedKey k;
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "K", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.out(), nullptr),
            ERROR_CANTWRITE);
  // A hive that does not exist reads as one without keys, so the open reports a missing key and
  // not a read error.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_READ, k.out()), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryStore, HiveThatCannotBeReadIsNeverReplaced) {
  const auto hive = root_.path() / "user.reg";
  write_file(hive, "REGEDIT4\n");
  std::filesystem::resize_file(hive, (64u << 20) + 1);  // sparse, beyond what a hive may be
  OwnedKey k;
  // Creating the key would mean writing the hive anew, and that would destroy content which could
  // not be read first.
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "K", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.out(), nullptr),
            ERROR_CANTREAD);
  EXPECT_EQ(std::filesystem::file_size(hive), (64u << 20) + 1);
}

TEST_F(RegistryStore, SeesWhatAnotherProcessChanged) {
  // Both handles stay open in this process while children change the keys behind them.
  OwnedKey shared(reg_create(HKEY_CURRENT_USER, "Shared")), doomed(reg_create(HKEY_CURRENT_USER, "Shared\\Doomed"));
  ASSERT_EQ(reg_set(shared.get(), "n", REG_DWORD, dword_bytes(0)), ERROR_SUCCESS);
  // Two same-size rewrites within one clock tick: the file system hands the old inode back and
  // the time stays, so only the change counter tells.
  const auto hive = root_.path() / "user.reg";
  for (DWORD i = 1; i <= 5; ++i) {
    ASSERT_EQ(in_child([&] {
                // Keeps the times of the hive from before the two sets, to be put back afterwards.
                struct stat before {};
                OwnedKey k;
                bool ok = ::stat(hive.c_str(), &before) == 0 &&
                          RegOpenKeyExA(HKEY_CURRENT_USER, "Shared", 0, KEY_SET_VALUE, k.out()) == ERROR_SUCCESS &&
                          reg_set(k.get(), "n", REG_DWORD, dword_bytes(1000 + i)) == ERROR_SUCCESS &&
                          reg_set(k.get(), "n", REG_DWORD, dword_bytes(i)) == ERROR_SUCCESS;
                // With the old times restored, the time stamps give no hint. The size does not
                // either, since a dword takes eight hex digits for any number: 1001 is 000003e9
                // and 1 is 00000001.
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                return ok && ::utimensat(AT_FDCWD, hive.c_str(), times, 0) == 0;
              }),
              0);
    // Read through the old handle, without a reload or a reopen.
    ASSERT_EQ(reg_get(shared.get(), "n").data, dword_bytes(i));
  }
  ASSERT_EQ(in_child([] {
              OwnedKey made(reg_create(HKEY_CURRENT_USER, "Shared\\FromChild"));
              return made.get() && RegDeleteKeyA(HKEY_CURRENT_USER, "Shared\\Doomed") == ERROR_SUCCESS;
            }),
            0);
  // The handle outlives its key, and using it reports the deletion instead of a missing value.
  EXPECT_EQ(reg_get(doomed.get(), "x").result, ERROR_KEY_DELETED);
  OwnedKey from_child;
  EXPECT_EQ(RegOpenKeyExA(shared.get(), "FromChild", 0, KEY_READ, from_child.out()), ERROR_SUCCESS);
}

// The change count stays while nothing changes and moves for a change made here, in another
// process (to either hive, through the whole file and through the journal) and for a new root.
TEST_F(RegistryStore, ChangeCountMovesForEveryChangeAndOnlyThen) {
  OwnedKey k(reg_create(HKEY_LOCAL_MACHINE, "Counted"));
  ASSERT_EQ(reg_set(k.get(), "n", REG_DWORD, dword_bytes(0)), ERROR_SUCCESS);
  // The starting point for the comparisons; last is moved on after each change.
  std::uint64_t last = qv::registry::change_count();
  ASSERT_EQ(reg_get(k.get(), "n").data, dword_bytes(0));
  EXPECT_EQ(qv::registry::change_count(), last) << "a read changed the count";
  EXPECT_EQ(reg_set(k.get(), "n", REG_DWORD, dword_bytes(0)), ERROR_SUCCESS);
  EXPECT_EQ(qv::registry::change_count(), last) << "setting the same bytes is no change";
  // The order matters: the first two changes work on the value set above, and the third opens the
  // key from a child and so needs it to be there. The fourth changes the user hive, to show that
  // one count covers both hives.
  const std::function<bool()> changes[] = {
      [&] { return reg_set(k.get(), "n", REG_DWORD, dword_bytes(1)) == ERROR_SUCCESS; },
      [&] { return RegDeleteValueA(k.get(), "n") == ERROR_SUCCESS; },
      [&] {
        return in_child([] {
                 OwnedKey c;
                 return RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Counted", 0, KEY_SET_VALUE, c.out()) == ERROR_SUCCESS &&
                        reg_set(c.get(), "n", REG_DWORD, dword_bytes(2)) == ERROR_SUCCESS;
               }) == 0;
      },
      [&] {
        return in_child([] {
                 OwnedKey c(reg_create(HKEY_CURRENT_USER, "FromChild"));
                 return c.get() != nullptr;
               }) == 0;
      },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    ASSERT_TRUE(changes[i]()) << i;
    const std::uint64_t now = qv::registry::change_count();
    EXPECT_NE(now, last) << "change " << i;
    // Asking a second time gives the same number, so looking at the count does not move it.
    EXPECT_EQ(qv::registry::change_count(), now) << "change " << i;
    last = now;
  }
  // With the journal in use, another process's set reaches this one as a record.
  qv::registry::testing::set_journal_threshold(0);
  // A set made here first, so that the child's record is a change to a value this process already
  // holds.
  ASSERT_EQ(reg_set(k.get(), "j", REG_DWORD, dword_bytes(0)), ERROR_SUCCESS);
  last = qv::registry::change_count();
  const int child = in_child([] {
    OwnedKey c;
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Counted", 0, KEY_SET_VALUE, c.out()) == ERROR_SUCCESS &&
           reg_set(c.get(), "j", REG_DWORD, dword_bytes(3)) == ERROR_SUCCESS;
  });
  // Set back before the assertions, which would leave the test early when they fail.
  qv::registry::testing::set_journal_threshold(qv::registry::kJournalThreshold);
  ASSERT_EQ(child, 0);
  // Shows that the journal was really in use; otherwise the check below would repeat the case of
  // the whole file.
  ASSERT_TRUE(std::filesystem::exists(qv::registry::machine_hive_path().string() + ".journal"));
  EXPECT_NE(qv::registry::change_count(), last) << "a journal record from another process";
  last = qv::registry::change_count();
  // The key is closed while its root is still the current one, and the handle is then cleared so
  // that OwnedKey does not close it a second time.
  RegCloseKey(k.get());
  *k.out() = nullptr;
  // Becomes the platform root as soon as it is made, without a write to any key.
  qv::test::TempRoot other;
  EXPECT_NE(qv::registry::change_count(), last) << "a new platform root";
}

// A forked child shares what the parent watches the files with; it must not take the parent's
// notices of a change, the child's own included.
TEST_F(RegistryStore, ForkedChildLeavesTheParentToSeeItsChanges) {
  OwnedKey k(reg_create(HKEY_CURRENT_USER, "Watched"));
  ASSERT_EQ(reg_set(k.get(), "n", REG_DWORD, dword_bytes(0)), ERROR_SUCCESS);
  // Brings the parent up to date, so that later it has to notice the child's change to read the
  // right value.
  ASSERT_EQ(reg_get(k.get(), "n").data, dword_bytes(0));
  // Repeated, because a parent could miss a later change after having seen the first.
  for (DWORD i = 1; i <= 3; ++i) {
    ASSERT_EQ(in_child([&] {
                bool ok = reg_set(k.get(), "n", REG_DWORD, dword_bytes(i)) == ERROR_SUCCESS;
                // Several reads in the child give it the chance to use up a notice that the parent
                // still needs.
                for (int q = 0; q < 3; ++q) ok = ok && reg_get(k.get(), "n").data == dword_bytes(i);
                return ok;
              }),
              0);
    EXPECT_EQ(reg_get(k.get(), "n").data, dword_bytes(i));
  }
}

TEST_F(RegistryStore, WritersInSeveralProcessesLoseNoChange) {
  // Four writers with ten values each, under names that do not overlap, so exactly 40 values must
  // be there at the end.
  constexpr int kProcesses = 4, kWrites = 10;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    // The child ends by _exit, so the fixture and its root are torn down by the parent alone.
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < kWrites; ++i) {
        // Created or opened anew for each write, so the race covers creating the key as well as
        // setting values.
        OwnedKey k(reg_create(HKEY_CURRENT_USER, "Race"));
        const std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
        ok = ok && reg_set(k.get(), name.c_str(), REG_DWORD, dword_bytes(static_cast<DWORD>(i))) == ERROR_SUCCESS;
      }
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  OwnedKey k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Race", 0, KEY_READ, k.out()), ERROR_SUCCESS);
  DWORD values = 0;
  // Counting is enough, as the names differ: a writer that saved an outdated hive would drop
  // values of the others.
  ASSERT_EQ(RegQueryInfoKeyA(k.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, static_cast<DWORD>(kProcesses * kWrites));
}

TEST_F(RegistryStore, ReadsAHiveEditedByHand) {
  const auto hive = root_.path() / "user.reg";
  // Windows line ends, no marks and no sections for the parent keys: a hive typed by hand may lack
  // all that the registry itself would write.
  write_file(hive,
             "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Hand]\r\n\"Text\"=\"typed by hand\"\r\n"
             "\"N\"=dword:0000002a\r\n");
  OwnedKey k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Hand", 0, KEY_READ, k.out()), ERROR_SUCCESS);
  EXPECT_EQ(reg_get(k.get(), "Text").data, "typed by hand\0"s);
  // 0x2a is 42.
  EXPECT_EQ(reg_get(k.get(), "N").data, dword_bytes(42));

  // The text differs in length from the first, so the change is noticed without a reload. N is no
  // longer in the file and has to disappear from the registry too.
  write_file(hive, "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Hand]\n\"Text\"=\"changed\"\n");
  EXPECT_EQ(reg_get(k.get(), "Text").data, "changed\0"s);
  EXPECT_EQ(reg_get(k.get(), "N").result, ERROR_FILE_NOT_FOUND);
  // The same size, written in place within one clock tick, needs a reload to be seen for sure.
  write_file(hive, "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Hand]\n\"Text\"=\"CHANGED\"\n");
  qv::registry::reload();
  EXPECT_EQ(reg_get(k.get(), "Text").data, "CHANGED\0"s);
}

TEST_F(RegistryStore, EachPlatformRootHasItsOwnHives) {
  {
    // The handle is closed at the end of the block, before the root changes.
    OwnedKey k(reg_create(HKEY_LOCAL_MACHINE, "SOFTWARE\\First"));
    ASSERT_NE(k.get(), nullptr);
  }
  {
    // Makes another directory the platform root for this block, with no hives in it yet.
    qv::test::TempRoot other;
    OwnedKey k;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\First", 0, KEY_READ, k.out()), ERROR_FILE_NOT_FOUND);
  }
  // Goes back to the first directory, where the key must still be in its file.
  reopen();
  OwnedKey k;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\First", 0, KEY_READ, k.out()), ERROR_SUCCESS);
}

}  // namespace
