// Older ADDRESS layouts written from their templates, recognised, and upgraded with their rows,
// memo text and slots intact; the failure paths keep every byte of the old table.
#include "contactbook/upgrade.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "contactbook/layouts.h"
#include "contactbook/tables.h"
#include "engine_fixture.h"
#include "qvhelp/qvhelp.h"
#include "xbase/context.h"

namespace contactbook::test {
namespace {

using qv::contactbook::LayoutCheck;
using qv::contactbook::LayoutFields;

constexpr const char* kPath = "C:\\QVDATA\\ADDRESS";

struct OldRow {
  std::map<std::string, std::string> texts;
  std::map<std::string, int> numbers;
  std::string notes;
  bool deleted = false;
};

class Upgrade : public EngineTest {
 protected:
  // An old table from its layout's descriptors, its index flags set as that version's index had
  // them, and an index file that is no index of ours beside it.
  void WriteOld(int version, const std::vector<OldRow>& rows) {
    std::vector<qv::xbase::FieldSpec> specs;
    for (const auto& f : LayoutFields(version)) specs.push_back({f.name, f.type, f.width, 0});
    {
      qv::xbase::Context context;
      qv::xbase::Table table;
      ASSERT_EQ(table.create(context, kPath, specs), 0);
      for (const OldRow& row : rows) {
        ASSERT_EQ(table.append_start(), 0);
        table.blank();
        for (const auto& [name, text] : row.texts) {
          ASSERT_TRUE(table.field(name).valid()) << name;
          table.field(name).assign(text);
        }
        for (const auto& [name, n] : row.numbers) table.field(name).assign_long(n);
        if (!row.notes.empty()) table.field("NOTES").set_memo(row.notes);
        ASSERT_EQ(table.append(), 0);
        if (row.deleted) table.mark_deleted();
        table.unlock();
      }
    }
    std::string bytes = qv::test::read_file(native(std::string(kPath) + ".DBF"));
    auto fields = LayoutFields(version);
    for (std::size_t i = 0; i < fields.size(); ++i) bytes[32 + 32 * i + 31] = fields[i].indexed ? 1 : 0;
    qv::test::write_file(native(std::string(kPath) + ".DBF"), bytes);
    qv::test::write_file(native(std::string(kPath) + ".MDX"), std::string(2048, '\x5A'));
    qv::test::write_file(native("C:\\QVDATA\\ADDRESS.TXT"), "not the table's");
    qv::test::write_file(native("C:\\QVDATA\\GROUPINF.DBF"), "group table");
  }

  std::string Bytes(const char* ext) { return qv::test::read_file(native(std::string(kPath) + ext)); }
  bool HasDir(const char* name) { return std::filesystem::is_directory(native(std::string("C:\\QVDATA\\") + name)); }
};

TEST_F(Upgrade, TemplatesAndDetection) {
  const std::size_t sizes[] = {2368, 3392, 3424, 3456, 3456, 3456};
  for (int v = 1; v <= 6; ++v) EXPECT_EQ(MakeAddressLayout(v)->Template().size(), sizes[v - 1]) << v;
  EXPECT_EQ(MakeAddressLayout(6)->Examine(kPath), LayoutCheck::Missing);
  qv::xbase::Context context;
  ADDRESS table;
  ASSERT_EQ(table.Open(context), 0);
  table.Close();
  for (int v = 1; v <= 6; ++v)
    EXPECT_EQ(MakeAddressLayout(v)->Examine(kPath), v == 6 ? LayoutCheck::Match : LayoutCheck::Other) << v;
  EXPECT_TRUE(UpgradeAddressDatabase());
  EXPECT_FALSE(HasDir("BACKUP"));
}

TEST_F(Upgrade, ConvertsEveryOlderLayoutWithRowsAndMemo) {
  for (int version = 1; version <= 5; ++version) {
    SCOPED_TRACE(version);
    std::filesystem::remove_all(native("C:\\QVDATA"));
    std::filesystem::create_directories(native("C:\\QVDATA"));
    OldRow a{{{"FIRST_NAME", "Ann"}, {"LAST_NAME", "Lee"}, {"ZIP", "1234567890"}, {"NUM_1", "555-0100"}},
             {{"PERSON_ID", 7}, {"SPEED_DIAL", 1}, {"BAUD_RATE", 12}},
             "line one\r\n  trailing  "};
    if (version >= 3) a.texts["TITLE"] = "Chief";
    if (version >= 4) a.texts["SORT"] = "LEE-A";
    if (version == 1) a.texts["NUM_TYPE1"] = "Voice";
    OldRow gone{{{"FIRST_NAME", "Gone"}}, {{"PERSON_ID", 8}}, "", true};
    OldRow b{{{"FIRST_NAME", "Bo"}}, {{"PERSON_ID", 9}}, ""};
    WriteOld(version, {a, gone, b});
    ASSERT_EQ(MakeAddressLayout(version)->Examine(kPath), LayoutCheck::Match);
    const std::string old_dbf = Bytes(".DBF");

    ASSERT_TRUE(UpgradeAddressDatabase());
    EXPECT_EQ(qv::test::read_file(native("C:\\QVDATA\\BACKUP\\ADDRESS.DBF")), old_dbf);
    EXPECT_EQ(qv::test::read_file(native("C:\\QVDATA\\BACKUP\\ADDRESS.MDX")), std::string(2048, '\x5A'));
    EXPECT_EQ(qv::test::read_file(native("C:\\QVDATA\\ADDRESS.TXT")), "not the table's");
    EXPECT_EQ(qv::test::read_file(native("C:\\QVDATA\\GROUPINF.DBF")), "group table");
    EXPECT_FALSE(HasDir("UPGRADE"));
    EXPECT_EQ(MakeAddressLayout(6)->Examine(kPath), LayoutCheck::Match);  // a restart finds it current

    qv::xbase::Context context;
    ADDRESS t;
    ASSERT_EQ(t.Open(context), 0);
    EXPECT_EQ(t.data.record_count(), 2u);
    ASSERT_EQ(t.data.top(), 0);
    EXPECT_EQ(t.PERSON_ID.as_long(), 7);
    EXPECT_EQ(t.ZIP.text(), "1234567890");
    EXPECT_EQ(t.NUM_1.text(), "555-0100");
    EXPECT_EQ(t.BAUD_RATE.as_long(), 12);
    EXPECT_EQ(t.NOTES.memo(), "line one\r\n  trailing  ");
    EXPECT_EQ(t.TITLE.text(), version >= 3 ? "Chief" : "");
    EXPECT_EQ(t.SORT.text(), version >= 4 ? "LEE-A" : "");
    ASSERT_EQ(t.data.skip(1), 0);
    EXPECT_EQ(t.PERSON_ID.as_long(), 9);
    t.Close();
    EXPECT_TRUE(UpgradeAddressDatabase());  // current now: nothing more happens
    EXPECT_FALSE(HasDir("BACKUP01"));
  }
}

TEST_F(Upgrade, Version1SlotsMoveIntoEightWithTheirTypesAndDescriptions) {
  OldRow row{{{"NUM_TYPE1", "Voice"}, {"NUM_1", "111"}, {"NUM_DES1", "Home line"}, {"NUM_TYPE2", "Fax"},
              {"NUM_2", "222"}, {"NUM_CTRY2", "44"}, {"NUM_TYPE4", "fax"}, {"NUM_4", "444"}, {"DEF_TYPE", "Fax"}},
             {{"PERSON_ID", 1}, {"DEF_NUM", 3}}, ""};
  WriteOld(1, {row});
  ASSERT_TRUE(UpgradeAddressDatabase());
  qv::xbase::Context context;
  ADDRESS t;
  ASSERT_EQ(t.Open(context), 0);
  ASSERT_EQ(t.data.top(), 0);
  // Old slots 1..5 land in new slots 1, 2, 3, 7, 8 (old slot 4 is "fax", not "Fax": any other type).
  struct Slot {
    int slot;
    const char* number;
    const char* country;
    int type;
    const char* digits;
    const char* description;
  } slots[] = {{0, "111", "", 0, "0", "Home line"}, {1, "222", "44", 1, "1", ""},   {2, "", "", 6, "4", ""},
               {3, "", "1", 0, "0", "Work Fax"},     {4, "", "1", 0, "0", "Mobile"}, {5, "", "1", 0, "0", "Pager"},
               {6, "444", "", 6, "4", ""},           {7, "", "", 6, "4", ""}};
  for (const Slot& s : slots) {
    SCOPED_TRACE(s.slot);
    EXPECT_EQ(t.Num(s.slot).text(), s.number);
    EXPECT_EQ(t.NumCtry(s.slot).text(), s.country);
    EXPECT_EQ(t.NumType(s.slot).as_long(), s.type);
    EXPECT_EQ(t.NtStr(s.slot).text(), s.digits);
    EXPECT_EQ(t.NumDes(s.slot).text(), s.description);
  }
  EXPECT_EQ(t.DEF_NUM.as_long(), 6);  // old slot 4 is new slot 7
  EXPECT_EQ(t.DEF_TYPE.as_long(), 1);
  EXPECT_EQ(t.DEFNT_STR.text(), "1");
}

TEST_F(Upgrade, FailuresKeepTheOldTable) {
  OldRow row{{{"FIRST_NAME", "Ann"}}, {{"PERSON_ID", 1}}, "notes"};
  struct Case {
    const char* what;
    bool backup;  // a backup directory is made before the failure
  } cases[] = {{"locked", false}, {"copy fails", true}, {"a row fails", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(native("C:\\QVDATA"));
    std::filesystem::create_directories(native("C:\\QVDATA"));
    WriteOld(3, {row, row});
    const std::string dbf = Bytes(".DBF"), dbt = Bytes(".DBT"), mdx = Bytes(".MDX");
    qv::xbase::Context other;
    qv::xbase::Table holder;
    qv::xbase::Context context;
    if (std::string(c.what) == "locked") {
      ASSERT_EQ(holder.open(other, kPath), 0);
      ASSERT_EQ(holder.lock_file(), 0);
    } else if (std::string(c.what) == "copy fails") {
      // A file that lists but cannot be read.
      std::filesystem::create_symlink("/proc/self/mem", native("C:\\QVDATA\\UNREADABLE"));
    } else {
      context.inject_fault(qv::xbase::Fault::Append, qv::xbase::kErrWrite, 1);
    }
    EXPECT_FALSE(qv::contactbook::UpgradeAddressTable(kPath, context));
    EXPECT_EQ(Bytes(".DBF"), dbf);
    EXPECT_EQ(Bytes(".DBT"), dbt);
    EXPECT_EQ(Bytes(".MDX"), mdx);
    EXPECT_EQ(HasDir("BACKUP"), c.backup);
    EXPECT_FALSE(HasDir("UPGRADE"));
    holder.close();
  }
}

TEST_F(Upgrade, UnknownLayoutStaysAndEmptyTableConvertsIntoNextFreeBackup) {
  std::vector<qv::xbase::FieldSpec> foreign = {{"NAME", 'C', 10, 0}};
  {
    qv::xbase::Context context;
    qv::xbase::Table table;
    ASSERT_EQ(table.create(context, kPath, foreign), 0);
  }
  const std::string dbf = Bytes(".DBF");
  EXPECT_FALSE(UpgradeAddressDatabase());
  EXPECT_EQ(Bytes(".DBF"), dbf);
  EXPECT_FALSE(HasDir("BACKUP"));

  // An old table without live rows becomes an empty current one; taken backup names are skipped.
  std::filesystem::remove(native(std::string(kPath) + ".DBF"));
  WriteOld(4, {});
  std::filesystem::create_directories(native("C:\\QVDATA\\BACKUP"));
  qv::test::write_file(native("C:\\QVDATA\\BACKUP01"), "a file takes the name too");
  ASSERT_TRUE(UpgradeAddressDatabase());
  EXPECT_EQ(MakeAddressLayout(6)->Examine(kPath), LayoutCheck::Match);
  EXPECT_TRUE(std::filesystem::exists(native("C:\\QVDATA\\BACKUP02\\ADDRESS.DBF")));
}

TEST_F(Upgrade, WorksOnTheConfiguredTableByTheCaseRules) {
  std::filesystem::create_directories(native("C:\\OTHER"));
  {
    std::vector<qv::xbase::FieldSpec> specs;
    for (const auto& f : LayoutFields(5)) specs.push_back({f.name, f.type, f.width, 0});
    qv::xbase::Context context;
    qv::xbase::Table table;
    ASSERT_EQ(table.create(context, "C:\\OTHER\\people", specs), 0);
    table.append_start();
    table.field("PERSON_ID").assign_long(3);
    ASSERT_EQ(table.append(), 0);
  }
  std::string bytes = qv::test::read_file(native("C:\\OTHER\\people.DBF"));
  auto fields = LayoutFields(5);
  for (std::size_t i = 0; i < fields.size(); ++i) bytes[32 + 32 * i + 31] = fields[i].indexed ? 1 : 0;
  qv::test::write_file(native("C:\\OTHER\\people.DBF"), bytes);
  qvhelpSetRegistryLocalString("\\Contactbook", "Address Database", "C:\\OTHER\\PEOPLE.DBF");

  ASSERT_TRUE(UpgradeAddressDatabase());
  EXPECT_TRUE(std::filesystem::exists(native("C:\\OTHER\\BACKUP\\people.DBF")));
  EXPECT_EQ(MakeAddressLayout(6)->Examine("C:\\OTHER\\PEOPLE"), LayoutCheck::Match);
  EXPECT_FALSE(std::filesystem::exists(native(std::string(kPath) + ".DBF")));  // the default place is not touched
  qv::xbase::Context context;
  ADDRESS t;
  ASSERT_EQ(t.Open(context), 0);
  ASSERT_EQ(t.data.top(), 0);
  EXPECT_EQ(t.PERSON_ID.as_long(), 3);
}

}  // namespace
}  // namespace contactbook::test
