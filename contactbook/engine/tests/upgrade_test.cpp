// Older ADDRESS tables written from the format's layouts, backed up and upgraded with their rows,
// memo text and slots; every failing step and every kill leaves one whole table in the directory.
#include "contactbook/upgrade.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "address_layouts.h"
#include "contactbook/layouts.h"
#include "contactbook/tables.h"
#include "engine_fixture.h"
#include "qvhelp/qvhelp.h"
#include "text/codepage.h"
#include "xbase/context.h"

namespace contactbook::test {
namespace {

constexpr const char* kDir = "C:\\QVDATA";
// The table's path without an extension; the tests append .DBF, .DBT or .MDX to reach the table,
// its memo file and its index.
constexpr const char* kPath = "C:\\QVDATA\\ADDRESS";

class Upgrade : public EngineTest {
 protected:
  // Several hooks capture locals of the running test by reference. Clearing the hook here covers a
  // test that an ASSERT ends before it clears the hook itself, so no later call runs into dead
  // variables.
  void TearDown() override { qv::contactbook::testing::set_upgrade_file_hook(nullptr); }

  // SetUp runs once per test, not once per loop pass, so the loops call this before each case. A
  // BACKUP left from the pass before would push the next backup on to another name.
  void Fresh() {
    std::filesystem::remove_all(native(kDir));
    std::filesystem::create_directories(native(kDir));
  }

  // An old table with its version's index flags, an index file that is no index of ours beside
  // it, and files that are not the address table's.
  void WriteOld(int version, const std::vector<OldRow>& rows) {
    WriteOlderTable(kPath, native(std::string(kPath) + ".DBF"), version, rows);
    // The filler bytes make the index recognisable: comparing them afterwards tells the old index
    // put back from one built anew.
    qv::test::write_file(native(std::string(kPath) + ".MDX"), std::string(2048, '\x5A'));
    qv::test::write_file(native("C:\\QVDATA\\ADDRESS.TXT"), "not the table's");
    qv::test::write_file(native("C:\\QVDATA\\GROUPINF.DBF"), "group table");
  }

  // Two live rows with notes around a deleted one.
  void WriteTypical(int version) {
    // The memo has an inner line break, two leading blanks on its second line and two trailing
    // blanks. The conversion must drop the trailing ones and keep the rest.
    OldRow a{{{"FIRST_NAME", "Ann"}, {"LAST_NAME", "Lee"}, {"NUM_1", "555-0100"}}, {{"PERSON_ID", 7}},
             "line one\r\n  trailing  "};
    OldRow gone{{{"FIRST_NAME", "Gone"}}, {{"PERSON_ID", 8}}, "", true};
    OldRow b{{{"FIRST_NAME", "Bo"}}, {{"PERSON_ID", 9}}, "b's notes"};
    WriteOld(version, {a, gone, b});
  }

  // The typical rows in a current table.
  void ExpectTypicalConverted() {
    CAddressLayoutV6 current;
    EXPECT_TRUE(current.Detect(kDir));
    qv::xbase::Context context;
    ADDRESS t;
    ASSERT_EQ(t.Open(context), 0);
    // Three rows were written, so a count of 2 shows that the deleted row 8 was dropped and not
    // carried over as a deleted record. The skip from person 7 must therefore land on person 9.
    EXPECT_EQ(t.data.record_count(), 2u);
    ASSERT_EQ(t.data.top(), 0);
    EXPECT_EQ(t.PERSON_ID.as_long(), 7);
    EXPECT_EQ(t.NUM_1.text(), "555-0100");
    EXPECT_EQ(t.NOTES.memo(), "line one\r\n  trailing");
    ASSERT_EQ(t.data.skip(1), 0);
    EXPECT_EQ(t.PERSON_ID.as_long(), 9);
    EXPECT_EQ(t.NOTES.memo(), "b's notes");
  }

  struct Files {
    std::string dbf, dbt, mdx;
    // Equal means that all three files match byte for byte, so one comparison shows whether a
    // failed upgrade disturbed the table, its memo or its index.
    bool operator==(const Files&) const = default;
  };
  Files Old() { return {Bytes(".DBF"), Bytes(".DBT"), Bytes(".MDX")}; }

  std::string Bytes(const char* ext) { return qv::test::read_file(native(std::string(kPath) + ext)); }
  bool Has(const char* name) { return std::filesystem::exists(native(std::string("C:\\QVDATA\\") + name)); }
};

// Each version from 1 to 5 is written, upgraded, compared with its backup and read back through
// the current table class. A second upgrade of the result must then change nothing.
TEST_F(Upgrade, ConvertsEveryOlderLayoutWithRowsAndMemo) {
  for (int version = 1; version <= 5; ++version) {
    SCOPED_TRACE(version);
    Fresh();
    OldRow a{{{"FIRST_NAME", "Ann"}, {"LAST_NAME", "Lee"}, {"ZIP", "1234567890"}, {"NUM_1", "555-0100"}},
             {{"PERSON_ID", 7}, {"SPEED_DIAL", 1}, {"BAUD_RATE", 12}},
             "line one\r\n  trailing  "};
    // A field is filled only from the version given here on: TITLE from 3, SORT from 4. For older
    // versions the checks below expect the new field to be blank; version 2, for example, yields
    // neither title nor sort text.
    if (version >= 3) a.texts["TITLE"] = "Chief";
    if (version >= 4) a.texts["SORT"] = "LEE-A";
    if (version == 1) a.texts["NUM_TYPE1"] = "Voice";
    OldRow gone{{{"FIRST_NAME", "Gone"}}, {{"PERSON_ID", 8}}, "", true};
    OldRow b{{{"FIRST_NAME", "Bo"}}, {{"PERSON_ID", 9}}, ""};
    WriteOld(version, {a, gone, b});
    // Taken before the upgrade, because the upgrade puts the new files under the same names. The
    // backup is compared with these bytes and so must still hold the deleted row.
    const Files old = Old();

    ASSERT_TRUE(UpgradeAddressDatabase(kDir));
    EXPECT_EQ(qv::test::read_file(native("C:\\QVDATA\\BACKUP\\ADDRESS.DBF")), old.dbf);
    EXPECT_EQ(qv::test::read_file(native("C:\\QVDATA\\BACKUP\\ADDRESS.DBT")), old.dbt);
    EXPECT_EQ(qv::test::read_file(native("C:\\QVDATA\\BACKUP\\ADDRESS.MDX")), old.mdx);
    EXPECT_EQ(qv::test::read_file(native("C:\\QVDATA\\ADDRESS.TXT")), "not the table's");
    EXPECT_EQ(qv::test::read_file(native("C:\\QVDATA\\GROUPINF.DBF")), "group table");
    // The whole listing is compared, so a work directory or temporary file left behind fails the
    // test just as a lost file does.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(native(kDir))) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"ADDRESS.DBF", "ADDRESS.DBT", "ADDRESS.MDX", "ADDRESS.TXT", "BACKUP",
                                            "GROUPINF.DBF"}));
    CAddressLayoutV6 current;
    EXPECT_TRUE(current.Detect(kDir));  // a restart finds it current

    qv::xbase::Context context;
    ADDRESS t;
    ASSERT_EQ(t.Open(context), 0);
    EXPECT_EQ(t.data.record_count(), 2u);
    ASSERT_EQ(t.data.top(), 0);
    EXPECT_EQ(t.PERSON_ID.as_long(), 7);
    EXPECT_EQ(t.ZIP.text(), "1234567890");  // a 10-character ZIP arrives whole
    EXPECT_EQ(t.NUM_1.text(), "555-0100");
    EXPECT_EQ(t.BAUD_RATE.as_long(), 12);
    EXPECT_EQ(t.SPEED_DIAL.as_long(), 1);
    EXPECT_EQ(t.NOTES.memo(), "line one\r\n  trailing");  // the memo loses its trailing blanks
    EXPECT_EQ(t.TITLE.text(), version >= 3 ? "Chief" : "");
    EXPECT_EQ(t.SORT.text(), version >= 4 ? "LEE-A" : "");
    ASSERT_EQ(t.data.skip(1), 0);
    EXPECT_EQ(t.PERSON_ID.as_long(), 9);
    // Closed before the next run so that the upgrade does not meet a table this test still holds
    // open.
    t.Close();
    EXPECT_TRUE(UpgradeAddressDatabase(kDir));  // current now: nothing more happens
    // BACKUP is taken by now, so another conversion would have made BACKUP01. Its absence shows
    // that the second call returned TRUE without copying anything.
    EXPECT_FALSE(Has("BACKUP01"));
  }
}

TEST_F(Upgrade, Version1RowLandsInEightSlots) {
  OldRow row{{{"NUM_TYPE1", "Voice"}, {"NUM_1", "111"}, {"NUM_DES1", "Home line"}, {"NUM_TYPE2", "Fax"},
              {"NUM_2", "222"}, {"NUM_CTRY2", "44"}, {"NUM_TYPE4", "fax"}, {"NUM_4", "444"}, {"DEF_TYPE", "Fax"}},
             {{"PERSON_ID", 1}, {"DEF_NUM", 3}}, ""};
  WriteOld(1, {row});
  ASSERT_TRUE(UpgradeAddressDatabase(kDir));
  qv::xbase::Context context;
  ADDRESS t;
  ASSERT_EQ(t.Open(context), 0);
  ASSERT_EQ(t.data.top(), 0);
  // Old slots 1..5 land in new slots 1, 2, 3, 7, 8; old slot 4 is "fax", not "Fax".
  struct Slot {
    const char* number;
    // Slots copied from the old row keep their country as it was, blank included. The three new
    // slots in between start with country 1 and a ready description.
    const char* country;
    // The old type text is matched with its case: Voice gives 0 and Fax gives 1, while fax and a
    // blank text match neither and give 6.
    int type;
    // The type as text, which is not simply the number printed: 0 and 1 give "0" and "1", but 6
    // gives "4".
    const char* digits;
    const char* description;
  } slots[] = {{"111", "", 0, "0", "Home line"}, {"222", "44", 1, "1", ""},  {"", "", 6, "4", ""},
               {"", "1", 0, "0", "Work Fax"},     {"", "1", 0, "0", "Mobile"}, {"", "1", 0, "0", "Pager"},
               {"444", "", 6, "4", ""},           {"", "", 6, "4", ""}};
  // The index counts from 0, so s = 6 is new slot 7, where the number 444 of old slot 4 must turn
  // up.
  for (int s = 0; s < 8; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(t.Num(s).text(), slots[s].number);
    EXPECT_EQ(t.NumCtry(s).text(), slots[s].country);
    EXPECT_EQ(t.NumType(s).as_long(), slots[s].type);
    EXPECT_EQ(t.NtStr(s).text(), slots[s].digits);
    EXPECT_EQ(t.NumDes(s).text(), slots[s].description);
  }
  // DEF_NUM counts from 0 in both tables: the 3 written above means old slot 4, and the 6 expected
  // here means new slot 7. Copying the number unchanged would make one of the added slots the
  // default.
  EXPECT_EQ(t.DEF_NUM.as_long(), 6);  // old slot 4 is new slot 7
  EXPECT_EQ(t.DEF_TYPE.as_long(), 1);
  EXPECT_EQ(t.DEFNT_STR.text(), "1");
}

TEST_F(Upgrade, BackupTakesTheFirstFreeNameWithoutLimit) {
  struct Case {
    // The loop below runs from 0 to this number. With -1 it makes nothing and BACKUP is free; with
    // 1 it makes BACKUP and BACKUP01; with 99 it uses up the two-digit names, so the next one is
    // BACKUP100.
    int taken;  // BACKUP and BACKUP01 .. BACKUPnn exist (one of them as a file)
    const char* backup;
  } cases[] = {{-1, "BACKUP"}, {1, "BACKUP02"}, {99, "BACKUP100"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backup);
    Fresh();
    WriteTypical(3);
    for (int n = 0; n <= c.taken; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, n == 0 ? "BACKUP" : "BACKUP%02d", n);
      if (n == 1) qv::test::write_file(native(std::string("C:\\QVDATA\\") + name), "a file takes the name too");
      else std::filesystem::create_directories(native(std::string("C:\\QVDATA\\") + name));
    }
    ASSERT_TRUE(UpgradeAddressDatabase(kDir));
    EXPECT_TRUE(Has((std::string(c.backup) + "\\ADDRESS.DBF").c_str()));
    EXPECT_FALSE(Has((std::string(c.backup) + "\\BACKUP").c_str()));  // directories are not copied
    ExpectTypicalConverted();
  }
}

TEST_F(Upgrade, WhatCannotBeConvertedStaysWithoutBackup) {
  struct Case {
    const char* what;
    // Whether ADDRESS.DBF is there, before the call and after it: a refused upgrade neither
    // removes a table nor creates one.
    bool table;
  } cases[] = {{"no table", false}, {"unknown layout", true}, {"no live row", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    if (std::string(c.what) == "unknown layout") {
      // Both field names occur in the address table too, but this short list fits none of its
      // layouts, so the table must be left as it is.
      std::vector<qv::xbase::FieldSpec> foreign = {{"NAME", 'C', 10, 0}, {"NOTES", 'M', 10, 0}};
      qv::xbase::Context context;
      qv::xbase::Table table;
      ASSERT_EQ(table.create(context, kPath, foreign), 0);
    } else if (std::string(c.what) == "no live row") {
      // The only row is marked deleted. With nothing to carry over, the upgrade must refuse before
      // it makes a backup or a work directory.
      WriteOld(4, {OldRow{{}, {{"PERSON_ID", 1}}, "", true}});
    }
    const Files old = Old();
    EXPECT_FALSE(UpgradeAddressDatabase(kDir));
    EXPECT_TRUE(Old() == old);
    EXPECT_EQ(Has("ADDRESS.DBF"), c.table);
    EXPECT_FALSE(Has("BACKUP"));
    EXPECT_FALSE(Has("UPGRADE"));
  }
}

TEST_F(Upgrade, FailuresKeepTheOldTable) {
  struct Case {
    const char* what;
    // This also fixes the order of steps: the lock and a foreign UPGRADE directory are noticed
    // before the backup, while copying and making the work directory come after BACKUP exists.
    bool backup;  // a backup directory is made before the failure
  } cases[] = {{"locked", false}, {"copy fails", true}, {"no work directory", true}, {"a foreign UPGRADE", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    WriteTypical(3);
    const Files old = Old();
    qv::xbase::Context other;
    qv::xbase::Table holder;
    const std::string what = c.what;
    if (what == "locked") {
      // The lock is held through a context of its own, so the upgrade meets it as it would meet
      // another user's.
      ASSERT_EQ(holder.open(other, kPath), 0);
      ASSERT_EQ(holder.lock_file(), 0);
    } else if (what == "copy fails") {
      // A file that lists but cannot be read.
      std::filesystem::create_symlink("/proc/self/mem", native("C:\\QVDATA\\UNREADABLE"));
    } else if (what == "a foreign UPGRADE") {
      // An UPGRADE directory holding someone else's file is not a leftover to clear away: the
      // upgrade must fail and leave the directory and its file alone.
      qv::test::write_file(native("C:\\QVDATA\\UPGRADE\\mine.txt"), "mine");
    } else {
      // The hook is called before a file operation with its kind and path, and answering true
      // makes that operation fail. Here only the making of UPGRADE is refused.
      qv::contactbook::testing::set_upgrade_file_hook([](const char* kind, const std::string& path) {
        return std::string(kind) == "mkdir" && path.ends_with("UPGRADE");
      });
    }
    EXPECT_FALSE(UpgradeAddressDatabase(kDir));
    EXPECT_TRUE(Old() == old);
    EXPECT_EQ(Has("BACKUP"), c.backup);
    EXPECT_EQ(Has("UPGRADE"), what == "a foreign UPGRADE");
    if (what == "a foreign UPGRADE") {
      EXPECT_EQ(qv::test::read_file(native("C:\\QVDATA\\UPGRADE\\mine.txt")), "mine");
    }
    // The lock and the hook must be gone before the next pass, which empties the directory and
    // writes a new table.
    holder.close();
    qv::contactbook::testing::set_upgrade_file_hook(nullptr);
  }
}

TEST_F(Upgrade, DeleteMatchingFilesTakesOnlyPlainFilesOfThePattern) {
  struct Case {
    const char* pattern;
    std::set<std::string> left;
  } cases[] = {
      {"ADDRESS.*", {"ADDRESSX.DBF", "GROUPINF.DBF", "GROUPDAT.DBF", "ADDRESS.DIR"}},
      {"GROUP.*", {"ADDRESS.DBF", "ADDRESS.DBT", "ADDRESSX.DBF", "GROUPINF.DBF", "GROUPDAT.DBF", "ADDRESS.DIR"}},
      {"NOTHING.*", {"ADDRESS.DBF", "ADDRESS.DBT", "ADDRESSX.DBF", "GROUPINF.DBF", "GROUPDAT.DBF", "ADDRESS.DIR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Fresh();
    for (const char* name : {"ADDRESS.DBF", "address.dbt", "ADDRESSX.DBF", "GROUPINF.DBF", "GROUPDAT.DBF"})
      qv::test::write_file(native(std::string("C:\\QVDATA\\") + name), name);
    std::filesystem::create_directories(native("C:\\QVDATA\\ADDRESS.DIR"));
    // TRUE is expected for NOTHING.* as well: finding no file to delete is not a failure.
    EXPECT_TRUE(DeleteMatchingFiles(kDir, c.pattern));
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(native(kDir)))
      left.insert(qv::text::to_upper(entry.path().filename().string()));
    EXPECT_EQ(left, c.left);
  }
}

// Runs one upgrade with the nth file operation refused (0: none); counts the operations.
int RunFailing(int nth, BOOL* result) {
  int count = 0;
  // The count is raised before the comparison, so it starts at 1 and nth = 0 refuses nothing. It
  // goes on after the refusal and includes the operations of any putting back.
  qv::contactbook::testing::set_upgrade_file_hook([&](const char*, const std::string&) { return ++count == nth; });
  *result = UpgradeAddressDatabase(kDir);
  // The hook refers to the local count, so it must be removed before this function returns.
  qv::contactbook::testing::set_upgrade_file_hook(nullptr);
  return count;
}

TEST_F(Upgrade, EveryRefusedFileOperationLeavesOneWholeTable) {
  WriteTypical(2);
  BOOL result = FALSE;
  // A run without refusals finds how many file operations an upgrade makes; the loop then refuses
  // each of them in turn on a freshly written table.
  const int operations = RunFailing(0, &result);
  ASSERT_TRUE(result);
  ASSERT_GE(operations, 8);  // backup, copies, work directory, journal, the swap, the clean-up
  for (int nth = 1; nth <= operations; ++nth) {
    SCOPED_TRACE(nth);
    Fresh();
    WriteTypical(2);
    const Files old = Old();
    RunFailing(nth, &result);
    // Either answer is allowed, since a refusal during the clean-up, for example, need not undo a
    // finished swap. What counts is that the files agree with the answer.
    if (result) {
      ExpectTypicalConverted();
    } else {
      // The old table whole, its index included; no new file beside it.
      EXPECT_TRUE(Old() == old);
    }
    // Whatever was left is finished at the next start.
    EXPECT_TRUE(UpgradeAddressDatabase(kDir));
    EXPECT_FALSE(Has("UPGRADE"));
    ExpectTypicalConverted();
  }
}

TEST_F(Upgrade, FailedSwapPutsTheOldFilesBackForEachRename) {
  WriteTypical(5);
  std::vector<std::string> moves;
  // This hook refuses nothing and only records the target of each move, which gives the order of
  // the swap.
  qv::contactbook::testing::set_upgrade_file_hook([&](const char* kind, const std::string& path) {
    if (std::string(kind) == "move") moves.push_back(path);
    return false;
  });
  ASSERT_TRUE(UpgradeAddressDatabase(kDir));
  // The journal, the memo file, the table, the index.
  ASSERT_EQ(moves.size(), 4u);
  // The journal gets its final name before any table file moves. A SWAP file in UPGRADE therefore
  // tells the next start that a swap may be half done.
  EXPECT_TRUE(moves[0].ends_with("UPGRADE\\SWAP"));
  EXPECT_TRUE(moves[1].ends_with("QVDATA\\ADDRESS.DBT"));
  EXPECT_TRUE(moves[2].ends_with("QVDATA\\ADDRESS.DBF"));
  EXPECT_TRUE(moves[3].ends_with("QVDATA\\ADDRESS.MDX"));
  struct Case {
    const char* refused;
    // Only a failed index move still counts as success, because an index can be built again from
    // the table. For the other three the old files must be back.
    BOOL result;
  } cases[] = {{"UPGRADE\\SWAP", FALSE}, {"QVDATA\\ADDRESS.DBT", FALSE}, {"QVDATA\\ADDRESS.DBF", FALSE},
               {"QVDATA\\ADDRESS.MDX", TRUE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    Fresh();
    WriteTypical(5);
    const Files old = Old();
    // Only the first matching move is refused. A later move to the same path, such as one that
    // puts an old file back, has to go through, or the test would block the recovery it checks.
    bool refused_once = false;
    qv::contactbook::testing::set_upgrade_file_hook([&](const char* kind, const std::string& path) {
      if (refused_once || std::string(kind) != "move" || !path.ends_with(c.refused)) return false;
      refused_once = true;
      return true;
    });
    EXPECT_EQ(UpgradeAddressDatabase(kDir), c.result);
    qv::contactbook::testing::set_upgrade_file_hook(nullptr);
    EXPECT_FALSE(Has("UPGRADE"));
    if (c.result) {
      EXPECT_FALSE(Has("ADDRESS.MDX"));  // the first open builds the index
      ExpectTypicalConverted();
    } else {
      EXPECT_TRUE(Old() == old);
    }
  }
}

// Runs an upgrade in a child process with the hook set there: the child's exit code (0 when the
// upgrade returned, -1 when it did not exit).
constexpr int kKilled = 9;
int UpgradeInChild(qv::contactbook::testing::UpgradeFileHook hook) {
  // The child works on a copy of this process's memory but on the same files. Counters in a hook
  // therefore stay unchanged in the parent, which can judge the outcome only by the exit code and
  // the directory.
  const pid_t child = fork();
  if (child == 0) {
    qv::contactbook::testing::set_upgrade_file_hook(std::move(hook));
    UpgradeAddressDatabase(kDir);
    // Leaving through _exit skips destructors and exit handlers and keeps the child from going on
    // with the remaining tests.
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(Upgrade, KilledAtAnyStepTheNextStartFinishes) {
  WriteTypical(4);
  BOOL result = FALSE;
  const int operations = RunFailing(0, &result);
  ASSERT_TRUE(result);
  int journals = 0, swapped_halfway = 0;
  for (int nth = 1; nth <= operations; ++nth) {
    SCOPED_TRACE(nth);
    Fresh();
    WriteTypical(4);
    const Files old = Old();
    int count = 0;
    ASSERT_EQ(UpgradeInChild([&](const char*, const std::string&) {
                // The process ends inside the hook, before the nth operation is carried out: nth =
                // 1 dies with nothing done, and nth = 5 with four operations done.
                if (++count == nth) _exit(kKilled);
                return false;
              }),
              kKilled);
    // Until the backup directory exists, nothing of the old table may have changed.
    ASSERT_TRUE(Has("BACKUP") || Old() == old);
    if (Has("UPGRADE\\SWAP")) ++journals;
    // The journal is there but the new memo file has left the work directory: the memo was moved
    // and the process died before the swap was finished and cleared up. These counts prove that
    // the loop really reached that stage.
    if (Has("UPGRADE\\SWAP") && !Has("UPGRADE\\ADDRESS.DBT")) ++swapped_halfway;
    EXPECT_TRUE(UpgradeAddressDatabase(kDir));
    EXPECT_FALSE(Has("UPGRADE"));
    ExpectTypicalConverted();
    EXPECT_EQ(qv::test::read_file(native("C:\\QVDATA\\GROUPINF.DBF")), "group table");
  }
  // Some deaths fell inside the swap, with the new memo file already in place.
  EXPECT_GT(journals, 0);
  EXPECT_GT(swapped_halfway, 0);
}

// Killed while putting the old files back after the table's rename failed: the next start still
// ends with one whole table.
TEST_F(Upgrade, KilledWhilePuttingBackTheNextStartFinishes) {
  int interrupted = 0;
  // The bound may exceed the number of operations that follow the refusal. The child then returns
  // normally with exit code 0, and the pass is not counted as interrupted.
  for (int nth = 1; nth <= 12; ++nth) {
    SCOPED_TRACE(nth);
    Fresh();
    WriteTypical(4);
    // Stays -1 until the table's rename is refused, then counts the operations after it. With nth
    // = 1 the child dies at the very first step of putting back.
    int after = -1;
    const int status = UpgradeInChild([&](const char* kind, const std::string& path) {
      // Tested before the refusal below, so the refused rename itself is not counted. Once the
      // count has begun, no further move is refused.
      if (after >= 0 && ++after == nth) _exit(kKilled);
      if (after < 0 && std::string(kind) == "move" && path.ends_with("QVDATA\\ADDRESS.DBF")) {
        after = 0;
        return true;
      }
      return false;
    });
    if (status == kKilled) ++interrupted;
    EXPECT_TRUE(UpgradeAddressDatabase(kDir));
    EXPECT_FALSE(Has("UPGRADE"));
    ExpectTypicalConverted();
  }
  EXPECT_GE(interrupted, 4);  // the memo file taken back, the index restored, the journal, the clean-up
}

TEST_F(Upgrade, ConfiguredDirectoryByTheCaseRules) {
  // The setting names a file, while the upgrade works on a directory, so the file name has to be
  // cut off first.
  qvhelpSetRegistryLocalString("\\Contactbook", "Address Database", "C:\\OTHER\\ADDRESS.DBF");
  const std::string dir = qv::contactbook::TableDirectory("Address Database", "ADDRESS");
  ASSERT_EQ(dir, "C:\\OTHER");
  std::filesystem::create_directories(native("C:\\OTHER"));
  // The files are named in lower case although the setting says ADDRESS. They must be found all
  // the same, and the backup keeps the name in the case it has on disk.
  WriteOlderTable("C:\\OTHER\\address", native("C:\\OTHER\\address.DBF"), 5, {OldRow{{}, {{"PERSON_ID", 3}}}});

  ASSERT_TRUE(UpgradeAddressDatabase(dir.c_str()));
  EXPECT_TRUE(std::filesystem::exists(native("C:\\OTHER\\BACKUP\\address.DBF")));
  CAddressLayoutV6 current;
  // The directory is given with a trailing backslash here and without one above; both forms must
  // work.
  EXPECT_TRUE(current.Detect("C:\\OTHER\\"));
  qv::xbase::Context context;
  ADDRESS t;
  // Open is given no path, so reading person 3 shows that it follows the setting to the upgraded
  // table.
  ASSERT_EQ(t.Open(context), 0);
  ASSERT_EQ(t.data.top(), 0);
  EXPECT_EQ(t.PERSON_ID.as_long(), 3);
}

}  // namespace
}  // namespace contactbook::test
