// The journal of a large hive: sets appended and read back with the hive, folded into the hive by
// the next whole write, a record cut short by a killed writer, and a damaged journal.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hive_file.h"
#include "kernel/platform_root.h"
#include "registry/registry.h"
#include "registry/repair.h"
#include "registry/store.h"
#include "registry_helpers.h"
#include "temp_root.h"

namespace {

using namespace std::string_literals;
using qv::test::dword_bytes;
using qv::test::kEmptyHive;
using qv::test::in_child;
using qv::test::OwnedKey;
using qv::test::read_file;
using qv::test::reg_create;
using qv::test::reg_get;
using qv::test::reg_set;
using qv::test::write_file;
using qv::test::WritesFail;

// Every set goes to the journal while it is smaller than the hive.
class HiveJournal : public ::testing::Test {
 protected:
  // The threshold belongs to the process and not to the root, so the destructor has to set it back
  // for the tests that follow.
  HiveJournal() { qv::registry::testing::set_journal_threshold(0); }
  ~HiveJournal() override { qv::registry::testing::set_journal_threshold(qv::registry::kJournalThreshold); }
  std::filesystem::path hive() const { return root_.path() / "user.reg"; }
  std::filesystem::path journal() const { return root_.path() / "user.reg.journal"; }
  // A new root generation on the same directory: the registry reads the files afresh.
  void reopen() { qv::kernel::set_platform_root(root_.path()); }
  qv::test::TempRoot root_;
};

// Lists the names in the order the registry enumerates them, which lets a test check the order as
// well as the content.
std::vector<std::string> value_names(HKEY key) {
  std::vector<std::string> names;
  char name[64];
  // The call replaces size with the length of the name it found, so the loop sets it back to the
  // full buffer before each call.
  DWORD size = sizeof name;
  for (DWORD i = 0; RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
       ++i, size = sizeof name)
    names.emplace_back(name);
  return names;
}

TEST_F(HiveJournal, SetsAreAppendedReadBackWithTheHiveAndFoldedIntoItByTheNextWholeWrite) {
  OwnedKey k(reg_create(HKEY_CURRENT_USER, "Software\\J"));
  // The padding makes the hive larger than the journal will grow here: the three records below
  // take 51 + 42 + 51 = 144 bytes, less than the 200 letters alone.
  ASSERT_EQ(reg_set(k.get(), "pad", REG_SZ, std::string(200, 'p') + '\0'), ERROR_SUCCESS);
  const std::string hive_before = read_file(hive());
  ASSERT_EQ(reg_set(k.get(), "a", REG_DWORD, dword_bytes(1)), ERROR_SUCCESS);
  ASSERT_EQ(reg_set(k.get(), "b", REG_SZ, "two\0"s), ERROR_SUCCESS);
  // The second set of "a" is appended as a record of its own. The earlier one stays in the file,
  // and the later one wins when the journal is read.
  ASSERT_EQ(reg_set(k.get(), "a", REG_DWORD, dword_bytes(3)), ERROR_SUCCESS);
  EXPECT_EQ(read_file(hive()), hive_before);
  EXPECT_EQ(read_file(journal()),
            "[HKEY_CURRENT_USER\\Software\\J]\n\"a\"=dword:00000001\n\n"
            "[HKEY_CURRENT_USER\\Software\\J]\n\"b\"=\"two\"\n\n"
            "[HKEY_CURRENT_USER\\Software\\J]\n\"a\"=dword:00000003\n\n");

  reopen();
  EXPECT_EQ(reg_get(k.get(), "a").data, dword_bytes(3));
  EXPECT_EQ(reg_get(k.get(), "b").data, "two\0"s);
  // Setting "a" again changed its data but not its place in the order.
  EXPECT_EQ(value_names(k.get()), (std::vector<std::string>{"pad", "a", "b"}));
  // Another process reads them, and what it appends is seen here.
  ASSERT_EQ(in_child([] {
              OwnedKey c(reg_create(HKEY_CURRENT_USER, "Software\\J"));
              return reg_get(c.get(), "a").data == dword_bytes(3) &&
                     reg_set(c.get(), "c", REG_BINARY, "\x01\x02"s) == ERROR_SUCCESS;
            }),
            0);
  // The handle here was open before the child appended, and it finds the new record without a
  // reopen.
  EXPECT_EQ(reg_get(k.get(), "c").data, "\x01\x02"s);

  // A delete does not go to the journal. It writes the hive whole with the records taken in, and
  // the journal is then removed.
  ASSERT_EQ(RegDeleteValueA(k.get(), "b"), ERROR_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(journal()));
  EXPECT_EQ(read_file(hive()),
            "REGEDIT4\n; hive written whole: its last line is \"; end of hive\"\n\n[HKEY_CURRENT_USER\\Software]\n\n"
            "[HKEY_CURRENT_USER\\Software\\J]\n\"pad\"=\"" +
                std::string(200, 'p') + "\"\n\"a\"=dword:00000003\n\"c\"=hex:01,02\n\n; end of hive\n");
}

TEST_F(HiveJournal, GrowsNoLargerThanTheHiveAndLosesNothingWhenFolded) {
  OwnedKey k(reg_create(HKEY_CURRENT_USER, "Grow"));
  int folded = 0;
  bool had_journal = false;
  // Many small sets take the pair of files through several rounds of filling the journal and
  // folding it.
  for (DWORD i = 0; i < 300; ++i) {
    ASSERT_EQ(reg_set(k.get(), ("v" + std::to_string(i)).c_str(), REG_DWORD, dword_bytes(i)), ERROR_SUCCESS);
    const bool has_journal = std::filesystem::exists(journal());
    if (has_journal) { EXPECT_LE(std::filesystem::file_size(journal()), std::filesystem::file_size(hive())) << i; }
    // A journal that was there after the last set and is gone after this one has been folded into
    // the hive.
    if (had_journal && !has_journal) ++folded;
    had_journal = has_journal;
  }
  // At least two folds, so that a journal started after a fold is covered too.
  EXPECT_GE(folded, 2);
  // Forces the values to come from the files instead of from what the registry holds in memory.
  reopen();
  for (DWORD i = 0; i < 300; ++i) EXPECT_EQ(reg_get(k.get(), ("v" + std::to_string(i)).c_str()).data, dword_bytes(i));
}

TEST_F(HiveJournal, RecordCutShortIsNotReadAndTheNextSetCutsItOff) {
  write_file(hive(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\T]\n\"pad\"=\"" + std::string(200, 'p') + "\"\n\n");
  const std::string first = "[HKEY_CURRENT_USER\\T]\n\"x\"=dword:00000001\n\n";
  // The first cut falls inside the number. The second has a complete value line and lacks just the
  // blank line that ends a record, so it must not count either.
  for (const std::string cut : {"[HKEY_CURRENT_USER\\T]\n\"y\"=dword:0000", "[HKEY_CURRENT_USER\\T]\n\"y\"=dword:00000002\n"}) {
    SCOPED_TRACE(cut);
    write_file(journal(), first + cut);
    reopen();
    OwnedKey k;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "T", 0, KEY_ALL_ACCESS, k.out()), ERROR_SUCCESS);
    EXPECT_EQ(reg_get(k.get(), "x").data, dword_bytes(1));
    // The record cut short is passed over without an error, while the complete one before it is
    // still read.
    EXPECT_EQ(reg_get(k.get(), "y").result, ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(reg_set(k.get(), "z", REG_DWORD, dword_bytes(2)), ERROR_SUCCESS);
    // The new record follows the last complete one directly. Had the cut bytes stayed, it would
    // have been glued to them and made the journal unreadable.
    EXPECT_EQ(read_file(journal()), first + "[HKEY_CURRENT_USER\\T]\n\"z\"=dword:00000002\n\n");
  }
}

// A reader that already holds the hive reads only what was added to the journal; it must not take
// what a reader of the whole journal refuses. A second "REGEDIT4" line is no header in the middle of
// a journal.
TEST_F(HiveJournal, WhatIsAppendedIsTakenOnlyWhereTheWholeJournalReadsWhole) {
  write_file(hive(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\T]\n\"pad\"=\"" + std::string(200, 'p') + "\"\n\n");
  const std::string first = "[HKEY_CURRENT_USER\\T]\n\"x\"=dword:00000001\n\n";
  write_file(journal(), first);
  reopen();
  OwnedKey k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "T", 0, KEY_ALL_ACCESS, k.out()), ERROR_SUCCESS);
  // This read makes the registry hold the hive and the first record, so that the next read meets
  // the journal as one that has grown.
  ASSERT_EQ(reg_get(k.get(), "x").data, dword_bytes(1));
  {
    // Appends behind the back of the registry. The block closes the stream, which brings the text
    // into the file before the next read.
    std::ofstream more(journal(), std::ios::binary | std::ios::app);
    more << "REGEDIT4\n\n[HKEY_CURRENT_USER\\T]\n\"y\"=dword:00000002\n\n";
  }
  EXPECT_EQ(reg_get(k.get(), "y").result, ERROR_BADDB);
  OwnedKey again;
  // A fresh open gets the same answer as the handle that was already open.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "T", 0, KEY_ALL_ACCESS, again.out()), ERROR_BADDB);
}

TEST_F(HiveJournal, AppendThatCannotBeWrittenChangesNothing) {
  OwnedKey k(reg_create(HKEY_CURRENT_USER, "Full"));
  // A hive of more than 2000 bytes leaves room for the journal, so the sets below are appends and
  // not whole writes.
  ASSERT_EQ(reg_set(k.get(), "pad", REG_SZ, std::string(2000, 'p') + '\0'), ERROR_SUCCESS);
  ASSERT_EQ(reg_set(k.get(), "v", REG_DWORD, dword_bytes(1)), ERROR_SUCCESS);
  const std::string hive_before = read_file(hive()), journal_before = read_file(journal());
  // A file size limit stops the append half-way, as a full disk would.
  EXPECT_EQ(in_child([&] {
              ::signal(SIGXFSZ, SIG_IGN);
              // Leaves room for 40 more bytes, while the 300 bytes of data alone need at least 600
              // hex digits. The limit holds for the whole process, which is why a child sets it,
              // and SIGXFSZ is ignored so that the write fails instead of ending the child.
              const rlimit limit{journal_before.size() + 40, journal_before.size() + 40};
              return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 &&
                     reg_set(k.get(), "big", REG_BINARY, std::string(300, 'x')) == ERROR_CANTWRITE &&
                     reg_get(k.get(), "big").result == ERROR_FILE_NOT_FOUND &&
                     reg_get(k.get(), "v").data == dword_bytes(1);
            }),
            0);
  {
    WritesFail guard;
    EXPECT_EQ(reg_set(k.get(), "v", REG_DWORD, dword_bytes(2)), ERROR_CANTWRITE);
  }
  EXPECT_EQ(read_file(hive()), hive_before);
  // Equal bytes show that the part written before the limit was taken back out of the journal.
  EXPECT_EQ(read_file(journal()), journal_before);
  EXPECT_EQ(reg_get(k.get(), "v").data, dword_bytes(1));
  EXPECT_EQ(reg_get(k.get(), "big").result, ERROR_FILE_NOT_FOUND);
}

TEST_F(HiveJournal, DamagedJournalIsRefusedLeftAloneAndMovedAsideByTheRepair) {
  const std::string sound = "REGEDIT4\n\n[HKEY_CURRENT_USER\\T]\n\"pad\"=\"" + std::string(200, 'p') + "\"\n\n";
  const std::string damaged = "[HKEY_CURRENT_USER\\T]\n\"x\"=dword:00000001\n\n[HKEY_CURRENT_USER\\T]\nnot a value\n\n";
  write_file(hive(), sound);
  write_file(journal(), damaged);
  reopen();
  OwnedKey k;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "T", 0, KEY_ALL_ACCESS, k.out()), ERROR_BADDB);
  EXPECT_EQ(reg_set(HKEY_CURRENT_USER, "v", REG_DWORD, dword_bytes(1)), ERROR_BADDB);
  // The hive itself is sound, yet it is not served without its journal, as that would silently
  // drop acknowledged sets.
  EXPECT_EQ(read_file(hive()), sound);
  EXPECT_EQ(read_file(journal()), damaged);

  std::vector<qv::registry::HiveRepair> repaired;
  ASSERT_EQ(qv::registry::repair_hives(root_.path(), repaired), ERROR_SUCCESS);
  ASSERT_EQ(repaired.size(), 1u);
  // With both files moved, the report names the place of the hive, not that of the journal.
  EXPECT_EQ(repaired[0].moved_to, root_.path() / "user.reg.damaged-1");
  EXPECT_EQ(repaired[0].problem, "its journal user.reg.journal: line 5: not a section, value or comment");
  EXPECT_EQ(read_file(root_.path() / "user.reg.damaged-1"), sound);
  EXPECT_EQ(read_file(root_.path() / "user.reg.journal.damaged-1"), damaged);
  EXPECT_EQ(read_file(hive()), kEmptyHive);
  // The old journal must be gone, or its records would be read on top of the fresh hive.
  EXPECT_FALSE(std::filesystem::exists(journal()));
  EXPECT_EQ(reg_set(HKEY_CURRENT_USER, "v", REG_DWORD, dword_bytes(1)), ERROR_SUCCESS);
}

}  // namespace
