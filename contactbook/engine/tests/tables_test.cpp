// The three tables: where they lie, their descriptors byte for byte, and open-or-create.
#include "contactbook/tables.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "address_layouts.h"
#include "engine_fixture.h"
#include "qvhelp/qvhelp.h"

namespace contactbook::test {
namespace {

using qv::contactbook::TablePath;

// Checks the path, format and creation of the three tables, each test on the fixture's own root.
// Paths are worked out from settings alone; the format is checked through the open tables' tags
// and then in the raw bytes of the closed files. The last two tests cover opening under harder
// conditions, with the index file gone and with several processes creating the same tables at
// once.
class Tables : public EngineTest {};

TEST_F(Tables, LocateByValueOrDefaultDirectory) {
  struct Case {
    const char* value;        // "Address Database", nullptr: none
    const char* default_dir;  // "DefaultDir"
    const char* path;
  } cases[] = {
      {"C:\\DATA\\ADDRESS.DBF", "C:\\DB", "C:\\DATA\\ADDRESS"},
      {nullptr, "C:\\DB", "C:\\DB\\ADDRESS"},
      {"X.DB", "C:\\DB\\", "C:\\DB\\ADDRESS"},
      {"", "C:\\DB\\", "C:\\DB\\ADDRESS"},
  };
  for (const Case& c : cases) {
    // Both settings are written for each case, so nothing carries over from the one before.
    qvhelpSetRegistryLocalString("", "DefaultDir", c.default_dir);
    qvhelpSetRegistryLocalString("\\Contactbook", "Address Database", c.value ? c.value : "");
    EXPECT_EQ(TablePath("Address Database", "ADDRESS"), c.path) << (c.value ? c.value : "(none)");
    // The upgrade's directory: the table's path up to its last backslash.
    EXPECT_EQ(qv::contactbook::TableDirectory("Address Database", "ADDRESS") + "\\ADDRESS", c.path);
  }
}

TEST_F(Tables, CreatedWithTheFormatsDescriptorsAndTags) {
  qv::xbase::Context context;
  ADDRESS address;
  GROUPINF groupinf;
  GROUPDAT groupdat;
  ASSERT_EQ(address.Open(context), 0);
  ASSERT_EQ(groupinf.Open(context), 0);
  ASSERT_EQ(groupdat.Open(context), 0);
  EXPECT_TRUE(address.NOTES.valid());
  struct TableCase {
    const char* file;
    qv::xbase::Table* table;
    std::vector<Descriptor> fields;
    std::vector<std::string> tags;
  } cases[] = {
      {"C:\\QVDATA\\ADDRESS.DBF", &address.data, kAddressFields,
       {"PERSON_ID", "FIRST_NAME", "LAST_NAME", "HNUM_1", "NT_STR1", "HNUM_2", "NT_STR2", "HNUM_3", "NT_STR3",
        "HNUM_4", "NT_STR4", "HNUM_5", "NT_STR5", "HNUM_6", "NT_STR6", "HNUM_7", "NT_STR7", "HNUM_8", "NT_STR8",
        "DEF_NUM", "DEFNT_STR"}},
      {"C:\\QVDATA\\GROUPINF.DBF", &groupinf.data, {{"GROUP_NAME", 'C', 35, false}, {"GROUP_ID", 'N', 20, true}},
       {"GROUP_ID"}},
      {"C:\\QVDATA\\GROUPDAT.DBF", &groupdat.data, {{"GROUP_ID", 'N', 20, true}, {"PERSON_ID", 'N', 20, true}},
       {"GROUP_ID", "PERSON_ID"}},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.file);
    // Fatal on a mismatch, because the loop below indexes the expected tags by the table's own
    // count.
    ASSERT_EQ(c.table->tag_count(), static_cast<int>(c.tags.size()));
    for (int i = 0; i < c.table->tag_count(); ++i) {
      qv::xbase::Tag tag = c.table->tag_at(i);
      EXPECT_EQ(tag.name(), c.tags[i]) << i;
      EXPECT_EQ(tag.expression(), c.tags[i]) << i;
      EXPECT_EQ(tag.filter(), "") << i;
      EXPECT_FALSE(tag.unique()) << i;
      EXPECT_FALSE(tag.descending()) << i;
    }
  }
  // Closed before the files are read as raw bytes, so that the tables no longer hold them open.
  address.Close();
  groupinf.Close();
  groupdat.Close();
  for (const TableCase& c : cases) {
    const std::string bytes = qv::test::read_file(native(c.file));
    // A 32-byte header comes first, then 32 bytes per field. With the two fields of GROUPINF the
    // end mark lies at offset 32 + 64 = 96, so the file must be longer than that.
    ASSERT_GT(bytes.size(), 32 + 32 * c.fields.size()) << c.file;
    EXPECT_EQ(bytes.substr(32, 32 * c.fields.size()), DescriptorBytes(c.fields)) << c.file;
    EXPECT_EQ(bytes[32 + 32 * c.fields.size()], '\x0D') << c.file;  // the header's end mark
  }
}

TEST_F(Tables, RebuildsMissingIndexKeepingRows) {
  {
    qv::xbase::Context context;
    ADDRESS address;
    ASSERT_EQ(address.Open(context), 0);
    // Appended in descending order, so that file order and key order differ.
    for (int id : {7, 3}) {
      address.data.append_start();
      address.PERSON_ID.assign_long(id);
      address.LAST_NAME.assign("Row");
      ASSERT_EQ(address.data.append(), 0);
    }
    address.Close();
  }
  // Only the index goes, and only after the first context is closed; the rows stay in the table
  // file.
  std::filesystem::remove(native("C:\\QVDATA\\ADDRESS.MDX"));
  qv::xbase::Context context;
  ADDRESS address;
  ASSERT_EQ(address.Open(context), 0);
  EXPECT_EQ(address.data.tag_count(), 21);
  EXPECT_EQ(address.data.record_count(), 2u);
  address.data.select_tag(address.TAG_PERSON_ID);
  ASSERT_EQ(address.data.top(), 0);
  // Id 3 was appended second, so finding it on top shows that the rebuilt tag orders the rows.
  EXPECT_EQ(address.PERSON_ID.as_long(), 3);
}

// Programs that start together on a fresh directory all open the tables: one makes each table
// with its index, the others open what it made.
TEST_F(Tables, ProgramsStartingTogetherAllOpenTheSameTables) {
  constexpr int kPrograms = 4, kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // A new directory each round, since the tables are only created where none exist yet.
    const std::string dir = "C:\\RACE" + std::to_string(round);
    std::filesystem::create_directories(native(dir));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kPrograms; ++i) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        // Each child has to close its own copy of the write end; while any copy stays open, read
        // does not report the end of the pipe.
        close(ready[1]);
        char go;
        if (read(ready[0], &go, 1) != 0) _exit(3);  // all start when the pipe closes
        qv::xbase::Context context;
        ADDRESS address;
        GROUPINF info;
        GROUPDAT data;
        const bool ok = address.OpenAt(context, dir + "\\ADDRESS") == 0 && address.data.tag_count() == 21 &&
                        info.OpenAt(context, dir + "\\GROUPINF") == 0 && data.OpenAt(context, dir + "\\GROUPDAT") == 0;
        // _exit leaves at once, without running the test program's exit handlers in the child.
        // Code 1 means a table did not open, 3 that the start signal went wrong.
        _exit(ok ? 0 : 1);
      }
      children.push_back(pid);
    }
    close(ready[0]);
    // Closing the last write end releases the waiting children together.
    close(ready[1]);
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      // WIFEXITED is checked first, so a child killed by a signal counts as a failure too.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a program could not open the tables";
    }
  }
}

}  // namespace
}  // namespace contactbook::test
