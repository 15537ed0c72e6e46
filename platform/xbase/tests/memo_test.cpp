// Memo files: exact text round trips, updates, older block sizes and damaged files.
#include <gtest/gtest.h>

#include "debug_capture.h"
#include "xbase_fixture.h"

namespace qv::xbase::test {
namespace {

using MemoTest = XbaseTest;

const std::vector<FieldSpec> kFields = {{"NAME", 'C', 10, 0}, {"NOTES", 'M', 10, 0}};

TEST_F(MemoTest, KeepsTextExactlyAcrossReopen) {
  const std::string texts[] = {"line one\r\nline two  \r\n   ", "", std::string(1500, 'x') + "end", "a"};
  Table t;
  std::vector<std::vector<std::string>> rows;
  for (const auto& s : texts) rows.push_back({"n", s});
  make_table(t, "M", kFields, rows);
  t.close();
  ASSERT_EQ(0, t.open(ctx_, path("M")));
  for (const auto& s : texts) {
    EXPECT_EQ(s, t.field("NOTES").memo());
    EXPECT_EQ(s.size(), t.field("NOTES").memo_length());
    t.skip(1);
  }
  EXPECT_TRUE(t.eof());
}

TEST_F(MemoTest, ChangedMemoIsWrittenOnFlushAndLengthCanBeSet) {
  Table t;
  make_table(t, "M", kFields, {{"n", "old text"}});
  ASSERT_EQ(0, t.top());
  ASSERT_EQ(0, t.field("NOTES").set_memo("new text that is longer than the old one"));
  EXPECT_EQ("new text that is longer than the old one", t.field("NOTES").memo());
  ASSERT_EQ(0, t.field("NOTES").set_memo_length(8));
  ASSERT_EQ(0, t.flush());
  Table other;
  ASSERT_EQ(0, other.open(ctx_, path("M")));
  EXPECT_EQ("new text", other.field("NOTES").memo());
  ASSERT_EQ(0, t.field("NOTES").set_memo(""));
  ASSERT_EQ(0, t.flush());
  ASSERT_EQ(0, other.top());
  EXPECT_EQ(0u, other.field("NOTES").memo_length());
  EXPECT_EQ(std::string(10, ' '), other.field("NOTES").raw());
}

// A dBASE IV memo file with 64-byte blocks, as older writers made them.
TEST_F(MemoTest, ReadsWithTheBlockSizeOfTheHeader) {
  Table t;
  make_table(t, "OLD", kFields, {{"n", ""}});
  ASSERT_EQ(0, t.top());
  t.close();
  std::string memo(64 * 3, '\0');
  memo[0] = 3;   // next free block
  memo[20] = 64;  // block size
  std::string block = std::string("\xFF\xFF\x08\x00", 4) + std::string("\x0D\x00\x00\x00", 4) + "hello";
  memo.replace(64, block.size(), block);
  qv::test::write_file(native("OLD.DBT"), memo);
  std::string dbf = qv::test::read_file(native("OLD.DBF"));
  std::size_t field = dbf.find('\x0D', 32) + 1 + 1 + 10;  // first record, after flag and NAME
  dbf.replace(field, 10, "         1");
  qv::test::write_file(native("OLD.DBF"), dbf);
  ASSERT_EQ(0, t.open(ctx_, path("OLD")));
  EXPECT_EQ("hello", t.field("NOTES").memo());
}

// The record's memo field of the first row of a table made by make_table with kFields.
void set_memo_pointer(const std::filesystem::path& dbf_path, const std::string& digits) {
  std::string dbf = qv::test::read_file(dbf_path);
  std::size_t field = dbf.find('\x0D', 32) + 1 + 1 + 10;  // first record, after flag and NAME
  dbf.replace(field, 10, std::string(10 - digits.size(), ' ') + digits);
  qv::test::write_file(dbf_path, dbf);
}

// Damage reads as an empty note, but is said: the read answers kErrFormat and a line names the
// file and the block or record.
TEST_F(MemoTest, DamagedMemoIsReportedAndMissingMemoFileFailsTheOpen) {
  Table t;
  make_table(t, "M", kFields, {{"n", "some text"}});
  t.close();
  const std::string memo = qv::test::read_file(native("M.DBT"));
  struct Case {
    const char* what;
    std::string bytes;
    std::string pointer;
    const char* reason;
    const char* file = "M.DBT";
  } cases[] = {
      {"length past the end", [&] { std::string s = memo; s[512 + 4] = '\x7F'; s[512 + 7] = '\x7F'; return s; }(), "1",
       "memo block 1:"},
      {"length below the block header", [&] { std::string s = memo; s[512 + 4] = 2; return s; }(), "1", "memo block 1:"},
      {"truncated to the header", memo.substr(0, 512), "1", "memo block 1:"},
      {"truncated inside the text", memo.substr(0, 512 + 12), "1", "memo block 1:"},
      {"block mark flipped", [&] { std::string s = memo; s[512] = '\x7F'; return s; }(), "1", "memo block 1:"},
      {"pointer past the end", memo, "4000", "memo block 4000:"},
      {"pointer that is no number", memo, "x1", "the memo field NOTES holds \"        x1\"", "M.DBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qv::test::write_file(native("M.DBT"), c.bytes);
    set_memo_pointer(native("M.DBF"), c.pointer);
    ASSERT_EQ(0, t.open(ctx_, path("M")));
    qv::test::DebugCapture debug;
    EXPECT_EQ("", t.field("NOTES").memo());
    std::string out = "left over";
    EXPECT_EQ(kErrFormat, t.field("NOTES").memo(out));
    EXPECT_EQ("", out);
    EXPECT_EQ(2u, debug.count({native(c.file).string(), c.reason})) << debug.all();
    t.close();
  }
  std::filesystem::remove(native("M.DBT"));
  EXPECT_EQ(kErrOpen, t.open(ctx_, path("M")));
}

TEST_F(MemoTest, SoundMemoReadsWithoutAWord) {
  Table t;
  make_table(t, "M", kFields, {{"n", "some text"}, {"e", ""}});
  qv::test::DebugCapture debug;
  std::string out;
  ASSERT_EQ(0, t.top());
  EXPECT_EQ(0, t.field("NOTES").memo(out));
  EXPECT_EQ("some text", out);
  ASSERT_EQ(0, t.skip(1));
  EXPECT_EQ(0, t.field("NOTES").memo(out));
  EXPECT_EQ("", out);
  EXPECT_TRUE(debug.lines.empty()) << debug.all();
}

// A header whose next free block lies far past the file's end is damage, not a place to write:
// writing there would make a file of terabytes with holes.
TEST_F(MemoTest, NextFreeBlockPastTheEndIsRefusedAndNothingIsWritten) {
  Table t;
  make_table(t, "M", kFields, {{"n", "some text"}});
  t.close();
  std::string memo = qv::test::read_file(native("M.DBT"));
  memo.replace(0, 4, std::string("\x00\x00\x00\x7F", 4));  // block 0x7F000000: 1 TiB in
  qv::test::write_file(native("M.DBT"), memo);
  const std::string dbf = qv::test::read_file(native("M.DBF"));
  ASSERT_EQ(0, t.open(ctx_, path("M")));
  qv::test::DebugCapture debug;
  ASSERT_EQ(0, t.append_start());
  t.blank();
  ASSERT_EQ(0, t.field("NAME").assign("second"));
  ASSERT_EQ(0, t.field("NOTES").set_memo("more text"));
  EXPECT_EQ(kErrFormat, t.append());
  t.unlock();
  EXPECT_EQ(1u, debug.count({native("M.DBT").string(), "next free block"})) << debug.all();
  ASSERT_EQ(0, t.top());
  ASSERT_EQ(0, t.field("NOTES").set_memo("changed"));
  EXPECT_EQ(kErrFormat, t.flush());
  t.close();
  EXPECT_EQ(memo, qv::test::read_file(native("M.DBT")));
  EXPECT_EQ(dbf, qv::test::read_file(native("M.DBF")));
}

}  // namespace
}  // namespace qv::xbase::test
