// An open table whose files another writer damages: every later read and write is refused with
// an error or reads what the files hold, and nothing is written where the files do not reach.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "child_process.h"
#include "xbase_fixture.h"

namespace qv::xbase::test {
namespace {

using DamageTest = XbaseTest;

// Runs body in a forked child whose address space may grow by 2 GB at most, so that a huge
// allocation fails there instead of swapping; the child's exit status is body's answer (true: 0).
// A crash is told by its signal. The cap counts from what the child has mapped already, which
// under the address sanitizer is terabytes of reserved shadow.
::testing::AssertionResult in_capped_child(const std::function<bool()>& body) {
  Child child([&](Child&) {
    unsigned long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(2) << 30);
    rlimit cap{limit, limit};
    setrlimit(RLIMIT_AS, &cap);
    _exit(body() ? 0 : 1);
  });
  if (!child.started()) return ::testing::AssertionFailure() << "no child";
  const int status = child.exit_status();
  if (WIFSIGNALED(status)) return ::testing::AssertionFailure() << "the child died of signal " << WTERMSIG(status);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return ::testing::AssertionFailure() << "a check failed in the child";
  return ::testing::AssertionSuccess();
}

std::uint32_t le32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(bytes[at + std::size_t(i)]);
  return v;
}

// The table T has fields F (C 200) and NOTE (memo) and 40 rows, whose F reads as its number: its
// rows span several pages, so that a read of one that is no longer in the file would find no
// page behind it. The damage is done while the table is open in this process, as another program
// would do it; then each path is taken on the open table.
TEST_F(DamageTest, AnOpenTableWhoseFileAnotherWriterDamagedRefusesWhatTheFileDoesNotHold) {
  constexpr std::uint32_t kRows = 40;
  const std::vector<FieldSpec> kFields = {{"F", 'C', 200, 0}, {"NOTE", 'M', 10, 0}};
  const std::vector<TagSpec> kTags = {{"F", "F", "", false, false}};
  const std::size_t kHeader = 32 + 2 * 32 + 1, kRow = 1 + 200 + 10;
  auto set_count = [](std::string& bytes, std::uint32_t n) {
    for (int i = 0; i < 4; ++i) bytes[4 + std::size_t(i)] = char(n >> (8 * i));
  };
  struct Damage {
    const char* what;
    std::function<void(std::string& dbf)> apply;
    std::uint32_t rows_there;  // whole rows the table file still holds
    bool reads;                // whether the reads are taken too (the count changed)
    bool holds_its_rows = false;  // the file still holds every row it counts: an append goes in
  };
  const Damage damages[] = {
      {"the table cut short after its first row", [&](std::string& b) { b.resize(kHeader + kRow); }, 1, false},
      {"the table cut short inside its second row", [&](std::string& b) { b.resize(kHeader + kRow + 5); }, 1, false},
      {"the table cut short after its first row, its count lowered to two",
       [&](std::string& b) {
         b.resize(kHeader + kRow);
         set_count(b, 2);
       },
       1, true},
      // Not damage, the boundary beside it: other programs write tables without the end mark.
      {"the end mark after the last row cut off", [&](std::string& b) { b.resize(kHeader + kRows * kRow); }, kRows,
       false, true},
      {"the count raised past the rows the file holds",
       [&](std::string& b) { set_count(b, kRows + 10); }, kRows, true},
      {"the count made huge", [&](std::string& b) { set_count(b, 0xFFFFFFF0u); }, kRows, true},
  };
  auto reads_as_written = [](Table& t, std::uint32_t r) {
    return r <= kRows && t.field("F").text() == std::to_string(r);
  };
  struct Path {
    const char* what;
    bool reads;
    // The open table after the damage; false when it answered what the file does not hold.
    std::function<bool(Table&, const Damage&)> take;
  };
  const Path paths[] = {
      {"walking the rows", true,
       [&](Table& t, const Damage& d) {
         const std::uint32_t there = d.rows_there;
         std::uint32_t walked = 0;
         for (int rc = t.top(); rc == 0; rc = t.skip(1))
           if (++walked > there || t.recno() > there || !reads_as_written(t, t.recno())) return false;
         return walked == there;
       }},
      {"going to a row past the rows there", true,
       [&](Table& t, const Damage& d) {
         return t.go(kRows + 5) != 0 && t.go(d.rows_there) == 0 && reads_as_written(t, d.rows_there);
       }},
      {"reading the last row", true,
       [&](Table& t, const Damage& d) {
         const int rc = t.bottom();
         return rc == 0 ? t.recno() <= d.rows_there && reads_as_written(t, t.recno()) : rc == kEof || rc == kErrFormat;
       }},
      {"appending a row", false,
       [&](Table& t, const Damage& d) {
         const std::uint32_t there = d.rows_there;
         // From a row the file still holds.
         if (t.go(1) != 0 || t.append_start() != 0) return false;
         if (t.field("F").assign("new") != 0) return false;
         const int rc = t.append();
         t.unlock();
         if (rc != 0) return rc == kErrFormat && !d.holds_its_rows;
         // A row that went in follows the rows the file holds, and every row reads back.
         const std::uint32_t added = t.recno();
         if (added != there + 1) return false;
         for (std::uint32_t r = 1; r < added; ++r)
           if (t.go(r) != 0 || !reads_as_written(t, r)) return false;
         return t.go(added) == 0 && t.field("F").text() == "new";
       }},
  };
  for (bool indexed : {false, true}) {
    for (const Damage& d : damages) {
      for (const Path& p : paths) {
        if (p.reads && !d.reads) continue;
        SCOPED_TRACE(std::string(indexed ? "indexed; " : "") + d.what + "; " + p.what);
        for (const char* f : {"T.DBF", "T.DBT", "T.MDX"}) std::filesystem::remove(native(f));
        {
          std::vector<std::vector<std::string>> rows;
          for (std::uint32_t r = 1; r <= kRows; ++r) rows.push_back({std::to_string(r), "note"});
          Table made;
          make_table(made, "T", kFields, rows, indexed ? kTags : std::vector<TagSpec>{});
        }
        std::string damaged = qv::test::read_file(native("T.DBF"));
        ASSERT_EQ(kHeader + kRows * kRow + 1, damaged.size());
        d.apply(damaged);
        EXPECT_TRUE(in_capped_child([&] {
          Context ctx;
          Table t;
          if (t.open(ctx, path("T")) != 0 || (indexed && t.open_index() != 0)) return false;
          if (t.go(kRows) != 0) return false;  // every row mapped before the damage
          qv::test::write_file(native("T.DBF"), damaged);
          return p.take(t, d);
        }));
        // A read leaves the file as the damage left it, and so does a refused append.
        const std::string after = qv::test::read_file(native("T.DBF"));
        if (after == damaged) continue;
        // An append that went in wrote only past the rows the file held, and counts them.
        EXPECT_EQ(std::string("appending a row"), p.what) << "the file changed";
        const std::size_t kept = kHeader + std::size_t(d.rows_there) * kRow;
        ASSERT_GE(after.size(), kept);
        EXPECT_EQ(damaged.substr(8, kept - 8), after.substr(8, kept - 8));
        EXPECT_EQ(kept + kRow + 1, after.size());
        EXPECT_EQ(d.rows_there + 1, le32(after, 4));
      }
    }
  }
}

// The memo file of an open table damaged by another writer: a memo read or written afterwards is
// refused or reads what it was given, and a refused write leaves the memo file as it was.
TEST_F(DamageTest, AnOpenTableWhoseMemoFileAnotherWriterDamagedRefusesWhatTheFileDoesNotHold) {
  const std::vector<FieldSpec> kFields = {{"F", 'C', 4, 0}, {"NOTE", 'M', 10, 0}};
  constexpr std::size_t kBlock = 512;
  auto set_next = [](std::string& bytes, std::uint32_t n) {
    for (int i = 0; i < 4; ++i) bytes[std::size_t(i)] = char(n >> (8 * i));
  };
  struct Damage {
    const char* what;
    std::function<void(std::string& dbt)> apply;
    bool second_memo_there;
  };
  const Damage damages[] = {
      {"the memo file cut short after its first memo", [&](std::string& b) { b.resize(2 * kBlock); }, false},
      {"the memo file cut short inside its second memo", [&](std::string& b) { b.resize(2 * kBlock + 6); }, false},
      {"the next free block made huge", [&](std::string& b) { set_next(b, 0xFFFFFFF0u); }, true},
      {"the next free block set past the end", [&](std::string& b) { set_next(b, 1000); }, true},
      {"the second memo's length made huge",
       [&](std::string& b) {
         for (int i = 0; i < 4; ++i) b[2 * kBlock + 4 + std::size_t(i)] = char(0xFFFFFFF0u >> (8 * i));
       },
       false},
  };
  struct Path {
    const char* what;
    std::function<bool(Table&, bool second_there)> take;
  };
  const Path paths[] = {
      {"reading the second row's memo",
       [&](Table& t, bool there) {
         std::string text;
         if (t.go(2) != 0) return false;
         const int rc = t.field("NOTE").memo(text);
         return there ? rc == 0 && text == "second" : rc == kErrFormat && !t.memo_problem().empty();
       }},
      {"writing a memo",
       [&](Table& t, bool) {
         if (t.go(1) != 0 || t.field("NOTE").set_memo("a new text") != 0) return false;
         const int rc = t.flush();
         t.unlock();
         if (rc != 0) return rc == kErrFormat;
         std::string text;
         return t.go(1) == 0 && t.field("NOTE").memo(text) == 0 && text == "a new text";
       }},
  };
  for (const Damage& d : damages) {
    for (const Path& p : paths) {
      SCOPED_TRACE(std::string(d.what) + "; " + p.what);
      for (const char* f : {"T.DBF", "T.DBT", "T.MDX"}) std::filesystem::remove(native(f));
      {
        Table made;
        make_table(made, "T", kFields, {{"a", "first"}, {"b", "second"}});
      }
      std::string damaged = qv::test::read_file(native("T.DBT"));
      ASSERT_EQ(3 * kBlock, damaged.size());
      d.apply(damaged);
      EXPECT_TRUE(in_capped_child([&] {
        Context ctx;
        Table t;
        if (t.open(ctx, path("T")) != 0 || t.go(2) != 0) return false;
        qv::test::write_file(native("T.DBT"), damaged);
        return p.take(t, d.second_memo_there);
      }));
      // A write that went in added its text after what the file held, and left that as it was.
      const std::string after = qv::test::read_file(native("T.DBT"));
      if (after == damaged) continue;
      EXPECT_EQ(std::string("writing a memo"), p.what) << "the memo file changed";
      ASSERT_GT(after.size(), damaged.size());
      EXPECT_EQ(damaged.substr(4), after.substr(4, damaged.size() - 4));
    }
  }
}

}  // namespace
}  // namespace qv::xbase::test
