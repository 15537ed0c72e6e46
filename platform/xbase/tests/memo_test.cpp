// Memo files: exact text round trips, updates, older block sizes and damaged files.
#include <gtest/gtest.h>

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

TEST_F(MemoTest, DamagedMemoReadsEmptyAndMissingMemoFileFailsTheOpen) {
  Table t;
  make_table(t, "M", kFields, {{"n", "some text"}});
  t.close();
  std::string memo = qv::test::read_file(native("M.DBT"));
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"length past the end", [&] { std::string s = memo; s[512 + 4] = '\x7F'; s[512 + 7] = '\x7F'; return s; }()},
      {"length below the block header", [&] { std::string s = memo; s[512 + 4] = 2; return s; }()},
      {"truncated to the header", memo.substr(0, 512)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qv::test::write_file(native("M.DBT"), c.bytes);
    ASSERT_EQ(0, t.open(ctx_, path("M")));
    EXPECT_EQ("", t.field("NOTES").memo());
    t.close();
  }
  std::filesystem::remove(native("M.DBT"));
  EXPECT_EQ(kErrOpen, t.open(ctx_, path("M")));
}

}  // namespace
}  // namespace qv::xbase::test
