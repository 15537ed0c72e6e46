// Production indexes: tags, key order, seeks, movement, persistence, staleness and damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <random>

#include "debug_capture.h"
#include "xbase_fixture.h"

namespace qv::xbase::test {
namespace {

using IndexTest = XbaseTest;

const std::vector<FieldSpec> kFields = {{"ID", 'N', 6, 0}, {"NAME", 'C', 8, 0}};

std::vector<std::string> walk(Table& t, const char* field) {
  std::vector<std::string> out;
  for (int rc = t.top(); rc == 0; rc = t.skip(1)) out.push_back(t.field(field).text());
  return out;
}

std::vector<std::uint32_t> walk_recnos(Table& t) {
  std::vector<std::uint32_t> out;
  for (int rc = t.top(); rc == 0; rc = t.skip(1)) out.push_back(t.recno());
  return out;
}

TEST_F(IndexTest, TagsOrderNumbersAsNumbersAndKeepDuplicatesInRecordOrder) {
  Table t;
  make_table(t, "T", kFields, {{"100", "b"}, {"9", "a"}, {"-5", "b"}, {"10", "a"}, {"9", "c"}},
             {{"ID", "ID", "", false, false},
              {"NAME", "NAME", "", false, false},
              {"DESC", "NAME", "", false, true},
              {"UNIQ", "NAME", "", true, false},
              {"BIG", "ID", "ID >= 10", false, false}});
  struct Case {
    const char* tag;
    std::vector<std::uint32_t> recnos;
  } cases[] = {
      {"ID", {3, 2, 5, 4, 1}},      // -5, 9, 9, 10, 100
      {"NAME", {2, 4, 1, 3, 5}},    // a a b b c, ties by record
      {"DESC", {5, 1, 3, 2, 4}},    // c b b a a, ties still by record
      {"UNIQ", {2, 1, 5}},          // the first row of each name
      {"BIG", {4, 1}},              // 10, 100
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    t.select_tag(t.tag(c.tag));
    EXPECT_EQ(c.recnos, walk_recnos(t));
  }
}

TEST_F(IndexTest, MovementFollowsTheSelectedTagTheFirstTagOrRecordOrder) {
  Table t;
  make_table(t, "T", kFields, {{"3", "x"}, {"1", "z"}, {"2", "y"}},
             {{"NAME", "NAME", "", false, false}, {"ID", "ID", "", false, false}});
  EXPECT_EQ((std::vector<std::string>{"x", "y", "z"}), walk(t, "NAME"));  // first tag
  t.select_tag(t.tag("ID"));
  EXPECT_EQ((std::vector<std::string>{"z", "y", "x"}), walk(t, "NAME"));
  ASSERT_EQ(0, t.bottom());
  EXPECT_EQ("x", t.field("NAME").text());
  EXPECT_EQ(0, t.skip(-1));
  EXPECT_EQ("y", t.field("NAME").text());
  EXPECT_EQ(0, t.skip(-1));
  EXPECT_EQ(kBof, t.skip(-1));
  EXPECT_EQ("z", t.field("NAME").text());  // the first row stays current
  Table plain;  // a handle that did not open the index moves in record order
  ASSERT_EQ(0, plain.open(ctx_, path("T")));
  EXPECT_EQ((std::vector<std::string>{"x", "z", "y"}), walk(plain, "NAME"));
}

TEST_F(IndexTest, SeekAnswersZeroOnlyOnAnExactKey) {
  Table t;
  make_table(t, "T", kFields, {{"10", "smith"}, {"20", "smithers"}, {"30", "jones"}},
             {{"ID", "ID", "", false, false}, {"NAME", "NAME", "", false, false}});
  t.select_tag(t.tag("ID"));
  struct NumCase {
    double key;
    int rc;
    std::uint32_t recno;
  } nums[] = {{20, kOk, 2}, {15, kAfter, 2}, {5, kAfter, 1}, {31, kEof, 0}};
  for (const auto& c : nums) {
    EXPECT_EQ(c.rc, t.seek(c.key)) << c.key;
    EXPECT_EQ(c.recno, t.recno()) << c.key;
  }
  t.select_tag(t.tag("NAME"));
  struct TextCase {
    const char* key;
    int rc;
    std::uint32_t recno;
  } texts[] = {{"smith", kOk, 1}, {"smith   ", kOk, 1}, {"smi", kAfter, 1}, {"smithers", kOk, 2},
               {"smithersx", kAfter, 0}, {"zz", kEof, 0}};
  for (const auto& c : texts) {
    int rc = t.seek(c.key);
    EXPECT_EQ(c.rc, rc) << c.key;
    if (c.recno) {
      EXPECT_EQ(c.recno, t.recno()) << c.key;
    }
  }
  Table plain;
  ASSERT_EQ(0, plain.open(ctx_, path("T")));
  EXPECT_EQ(kErrTag, plain.seek(10.0));
}

TEST_F(IndexTest, KeepsOrderThroughManyInsertsAndKeyChanges) {
  Table t;
  make_table(t, "T", kFields, {}, {{"ID", "ID", "", false, false}, {"NAME", "NAME", "", false, false}});
  std::mt19937 rng(7);
  std::vector<int> ids;
  for (int i = 0; i < 3000; ++i) {
    int id = int(rng() % 100000);
    ids.push_back(id);
    ASSERT_EQ(0, t.append_start());
    t.blank();
    ASSERT_EQ(0, t.field("ID").assign_long(id));
    ASSERT_EQ(0, t.field("NAME").assign("n" + std::to_string(id % 977)));
    ASSERT_EQ(0, t.append());
  }
  ASSERT_EQ(0, t.unlock());
  // Change every third row's key.
  for (std::uint32_t r = 1; r <= 3000; r += 3) {
    ASSERT_EQ(0, t.go(r));
    int id = int(rng() % 100000);
    ids[r - 1] = id;
    ASSERT_EQ(0, t.field("ID").assign_long(id));
  }
  ASSERT_EQ(0, t.flush());
  t.close();
  ASSERT_EQ(0, t.open(ctx_, path("T")));
  ASSERT_EQ(0, t.open_index());
  t.select_tag(t.tag("ID"));
  std::vector<std::pair<int, std::uint32_t>> expected;
  for (std::uint32_t r = 1; r <= ids.size(); ++r) expected.push_back({ids[r - 1], r});
  std::sort(expected.begin(), expected.end());
  std::vector<std::pair<int, std::uint32_t>> got;
  for (int rc = t.top(); rc == 0; rc = t.skip(1)) got.push_back({t.field("ID").as_long(), t.recno()});
  EXPECT_EQ(expected, got);
  std::vector<std::pair<int, std::uint32_t>> back;
  for (int rc = t.bottom(); rc == 0; rc = t.skip(-1)) back.push_back({t.field("ID").as_long(), t.recno()});
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(expected, back);
}

TEST_F(IndexTest, MissingOrForeignIndexFailsToOpen) {
  Table t;
  make_table(t, "T", kFields, {{"1", "a"}});
  EXPECT_EQ(kErrOpen, t.open_index());
  EXPECT_EQ(kErrOpen, ctx_.error());
  ctx_.clear_error();
  qv::test::write_file(native("T.MDX"), std::string(8192, '\x01'));
  EXPECT_EQ(kErrFormat, t.open_index());
  EXPECT_EQ(kErrFormat, ctx_.error());
  ctx_.clear_error();
  // Creating replaces the foreign file.
  std::vector<TagSpec> tags = {{"ID", "ID", "", false, false}};
  ASSERT_EQ(0, t.create_index(tags));
  EXPECT_EQ(kOk, t.seek(1.0));
}

TEST_F(IndexTest, StaleIndexIsRebuiltFromItsOwnTagsButNotReadOnly) {
  Table t;
  make_table(t, "T", kFields, {{"1", "a"}}, {{"ID", "ID", "", false, false}});
  t.close();
  std::string old_index = qv::test::read_file(native("T.MDX"));
  ASSERT_EQ(0, t.open(ctx_, path("T")));
  ASSERT_EQ(0, t.open_index());
  for (int id : {2, 3}) {
    ASSERT_EQ(0, t.append_start());
    ASSERT_EQ(0, t.field("ID").assign_long(id));
    ASSERT_EQ(0, t.append());
  }
  t.close();
  qv::test::write_file(native("T.MDX"), old_index);  // an index from before the appends

  Context reader;
  reader.settings().read_only = true;
  Table ro;
  ASSERT_EQ(0, ro.open(reader, path("T")));
  EXPECT_EQ(kErrStale, ro.open_index());
  ro.close();
  EXPECT_EQ(old_index, qv::test::read_file(native("T.MDX")));

  ASSERT_EQ(0, t.open(ctx_, path("T")));
  ASSERT_EQ(0, t.open_index());
  EXPECT_EQ(1, t.tag_count());
  EXPECT_EQ(kOk, t.seek(3.0));
  EXPECT_EQ(3u, t.recno());
}

TEST_F(IndexTest, OpeningReadsTheSameBytesWhateverTheRowCount) {
  auto bytes_to_open = [&](const std::string& base, int rows) {
    Table t;
    std::vector<std::vector<std::string>> data;
    for (int i = 0; i < rows; ++i) data.push_back({std::to_string(i), "n" + std::to_string(i)});
    make_table(t, base, kFields, data, {{"ID", "ID", "", false, false}, {"NAME", "NAME", "", false, false}});
    t.close();
    Context fresh;
    Table u;
    EXPECT_EQ(0, u.open(fresh, path(base)));
    EXPECT_EQ(0, u.open_index());
    return fresh.stats().bytes_read;
  };
  std::uint64_t small = bytes_to_open("SMALL", 10);
  std::uint64_t large = bytes_to_open("LARGE", 4000);
  EXPECT_EQ(small, large);
  EXPECT_LT(large, 16u * 1024u);
}

// Rows whose IDs are a permutation of 1..n and whose names repeat every 1500 rows.
void append_rows(Table& t, int n) {
  for (int i = 1; i <= n; ++i) {
    ASSERT_EQ(0, t.append_start());
    t.blank();
    ASSERT_EQ(0, t.field("ID").assign_long((i * 7919) % n + 1));
    ASSERT_EQ(0, t.field("NAME").assign("name" + std::to_string((i * 31) % 1500)));
    ASSERT_EQ(0, t.append());
  }
  ASSERT_EQ(0, t.unlock());
}

TEST_F(IndexTest, ARebuildSortsInRunsWithinItsMemoryBudget) {
  ctx_.settings().sort_memory = 64 << 10;
  Table t;
  const std::vector<FieldSpec> wide = {{"ID", 'N', 6, 0}, {"NAME", 'C', 40, 0}};
  ASSERT_EQ(0, t.create(ctx_, path("T"), wide));
  const int n = 4000;
  append_rows(t, n);
  ctx_.reset_stats();
  // The keys come to 4000 * (12 + 44 + 44 + 12) bytes, seven times the budget.
  ASSERT_EQ(0, t.create_index(std::vector<TagSpec>{{"ID", "ID", "", false, false},
                                                   {"NAME", "NAME", "", false, false},
                                                   {"UNIQ", "NAME", "", true, false},
                                                   {"DESC", "ID", "", false, true}}));
  EXPECT_GT(ctx_.stats().sort_peak, 0u);
  EXPECT_LE(ctx_.stats().sort_peak, 64u << 10);
  struct Key {
    int id;
    std::string name;
    std::uint32_t recno;
  };
  std::vector<Key> rows;
  for (int i = 1; i <= n; ++i)
    rows.push_back({(i * 7919) % n + 1, "name" + std::to_string((i * 31) % 1500), std::uint32_t(i)});
  auto order = [&](auto less, bool unique_names) {
    std::vector<Key> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), less);
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < sorted.size(); ++i)
      if (!unique_names || i == 0 || sorted[i].name != sorted[i - 1].name) out.push_back(sorted[i].recno);
    return out;
  };
  auto by_name = [](const Key& a, const Key& b) { return a.name < b.name; };
  struct Case {
    const char* tag;
    std::vector<std::uint32_t> recnos;
  } cases[] = {
      {"ID", order([](const Key& a, const Key& b) { return a.id < b.id; }, false)},
      {"NAME", order(by_name, false)},
      {"UNIQ", order(by_name, true)},  // the first row of each name, across the runs
      {"DESC", order([](const Key& a, const Key& b) { return a.id > b.id; }, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    t.select_tag(t.tag(c.tag));
    EXPECT_EQ(c.recnos, walk_recnos(t));
  }
}

TEST_F(IndexTest, ARebuildThatFailsAnswersAnErrorAndLeavesAnIndexThatALaterOpenRebuilds) {
  Table t;
  ASSERT_EQ(0, t.create(ctx_, path("T"), kFields, std::vector<TagSpec>{{"ID", "ID", "", false, false}}));
  append_rows(t, 500);
  t.close();
  auto set_mark = [&] {
    std::string mdx = qv::test::read_file(native("T.MDX"));
    mdx[20] = char(mdx[20] | 1);
    qv::test::write_file(native("T.MDX"), mdx);
  };
  auto is_marked = [&] { return (qv::test::read_file(native("T.MDX"))[20] & 1) != 0; };
  set_mark();
  int writes = 0;
  struct Case {
    const char* what;
    std::function<int()> hook;
    int rc;
  } cases[] = {
      {"a write fails", [&] { return ++writes == 3 ? 1 : 0; }, kErrWrite},
      {"memory runs out", [&]() -> int {
         if (++writes == 3) throw std::bad_alloc();
         return 0;
       },
       kErrMemory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writes = 0;
    Context failing;
    failing.set_write_hook(c.hook);
    Table u;
    ASSERT_EQ(0, u.open(failing, path("T")));
    EXPECT_EQ(c.rc, u.open_index());
    EXPECT_TRUE(is_marked());
  }
  ASSERT_EQ(0, t.open(ctx_, path("T")));
  ASSERT_EQ(0, t.open_index());
  EXPECT_FALSE(is_marked());
  std::vector<std::uint32_t> expected(500);
  for (int i = 1; i <= 500; ++i) expected[std::size_t((i * 7919) % 500)] = std::uint32_t(i);
  EXPECT_EQ(expected, walk_recnos(t));
}

// Trees that grow at their end (rising keys, a key every row shares, in batches as an import
// appends) with now and then a key that goes elsewhere, a key changed, rows that another context
// appends between the batches, and the index made anew by another context part way: every row is
// found through both tags, forward, backward and by seek.
// The key is wide, so that leaves and branches hold few entries and split many times.
TEST_F(IndexTest, TreesThatGrowAtTheirEndKeepEveryRowInOrder) {
  const std::vector<FieldSpec> fields = {{"KEY", 'C', 200, 0}, {"GRP", 'C', 4, 0}};
  const std::vector<TagSpec> tags = {{"KEY", "KEY", "", false, false}, {"GRP", "GRP", "", false, false}};
  struct Case {
    const char* what;
    std::function<std::string(int)> key;
  } cases[] = {
      {"rising keys", [](int i) { return "k" + std::to_string(100000 + i); }},
      {"one key for every row", [](int) { return std::string("same"); }},
      {"rising, every seventh low", [](int i) { return i % 7 ? "k" + std::to_string(100000 + i) : "a" + std::to_string(i); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = "G" + std::to_string(&c - cases);
    Table t;
    ASSERT_EQ(0, t.create(ctx_, path(base), fields, tags));
    Context other;
    Table u;
    ASSERT_EQ(0, u.open(other, path(base)));
    ASSERT_EQ(0, u.open_index());
    std::vector<std::string> keys;
    constexpr int kRows = 2400;
    for (int i = 0; i < kRows; ++i) {
      if (i % 100 == 0) {
        ASSERT_EQ(0, t.unlock());
        keys.push_back(c.key(i) + "u");
        ASSERT_EQ(0, u.append_start());
        u.blank();
        ASSERT_EQ(0, u.field("KEY").assign(keys.back()));
        ASSERT_EQ(0, u.field("GRP").assign("g"));
        ASSERT_EQ(0, u.append());
        ASSERT_EQ(0, u.unlock());
      }
      if (i % 200 == 0) {
        ASSERT_TRUE(t.lock_append() == 0 && t.hold_index_changes() == 0);
      }
      if (i == kRows / 2) {
        ASSERT_EQ(0, t.unlock());
        ASSERT_EQ(0, u.create_index(tags));
      }
      ASSERT_EQ(0, t.append_start());
      t.blank();
      keys.push_back(c.key(i));
      ASSERT_EQ(0, t.field("KEY").assign(keys.back()));
      ASSERT_EQ(0, t.field("GRP").assign("g"));
      ASSERT_EQ(0, t.append());
      if (i % 11 == 10) {  // an earlier row's key moves to the end, or to the front
        const std::uint32_t r = std::uint32_t(1 + (i * 13) % keys.size());
        keys[r - 1] = i % 2 ? c.key(kRows + i) : "0" + std::to_string(i);
        ASSERT_EQ(0, t.go(r));
        ASSERT_EQ(0, t.field("KEY").assign(keys[r - 1]));
        ASSERT_EQ(0, t.flush());
      }
    }
    ASSERT_EQ(0, t.unlock());
    t.close();
    u.close();
    const int rows = int(keys.size());
    std::vector<std::pair<std::string, std::uint32_t>> expected;
    for (std::uint32_t r = 1; r <= keys.size(); ++r) expected.push_back({keys[r - 1], r});
    std::sort(expected.begin(), expected.end());
    Context fresh;
    ASSERT_EQ(0, t.open(fresh, path(base)));
    ASSERT_EQ(0, t.open_index());
    ASSERT_EQ(std::uint32_t(rows), t.record_count());
    t.select_tag(t.tag("KEY"));
    std::vector<std::pair<std::string, std::uint32_t>> got, back;
    for (int rc = t.top(); rc == 0; rc = t.skip(1)) got.push_back({t.field("KEY").text(), t.recno()});
    EXPECT_EQ(expected, got);
    for (int rc = t.bottom(); rc == 0; rc = t.skip(-1)) back.push_back({t.field("KEY").text(), t.recno()});
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(expected, back);
    for (std::size_t k = 0; k < keys.size(); k += 37) {
      EXPECT_EQ(0, t.seek(keys[k])) << keys[k];
      EXPECT_EQ(keys[k], t.field("KEY").text());
    }
    t.select_tag(t.tag("GRP"));
    std::vector<std::uint32_t> in_order(keys.size());
    for (int i = 0; i < rows; ++i) in_order[std::size_t(i)] = std::uint32_t(i + 1);
    EXPECT_EQ(in_order, walk_recnos(t));
  }
}

// An index far larger than the pages its file object keeps in memory, changed under one hold
// (more changed pages than the cache holds) and then row by row (pages dropped and read again):
// every row is found in order.
TEST_F(IndexTest, AnIndexLargerThanItsCacheKeepsEveryRowUnderAHoldAndWithout) {
  const std::vector<FieldSpec> fields = {{"KEY", 'C', 240, 0}, {"REST", 'C', 240, 0}};
  Table t;
  ASSERT_EQ(0, t.create(ctx_, path("BIG"), fields, std::vector<TagSpec>{{"KEY", "KEY+REST", "", false, false}}));
  std::mt19937 rng(11);
  std::vector<std::pair<std::string, std::uint32_t>> expected;
  auto append = [&] {
    const std::string key = "k" + std::to_string(rng() % 1000000);
    ASSERT_EQ(0, t.append_start());
    t.blank();
    ASSERT_EQ(0, t.field("KEY").assign(key));
    ASSERT_EQ(0, t.append());
    expected.push_back({key, t.recno()});
  };
  ASSERT_TRUE(t.lock_append() == 0 && t.hold_index_changes() == 0);
  for (int i = 0; i < 40000; ++i) ASSERT_NO_FATAL_FAILURE(append());
  ASSERT_EQ(0, t.unlock());
  t.close();
  EXPECT_GT(std::filesystem::file_size(native("BIG.MDX")), std::uintmax_t(2) * 4096 * 4096);  // twice the pages kept
  Context second;  // starts with no page in memory
  ASSERT_EQ(0, t.open(second, path("BIG")));
  ASSERT_EQ(0, t.open_index());
  for (int i = 0; i < 6000; ++i) {
    ASSERT_NO_FATAL_FAILURE(append());
    ASSERT_EQ(0, t.unlock());
  }
  t.close();
  std::sort(expected.begin(), expected.end());
  Context fresh;
  ASSERT_EQ(0, t.open(fresh, path("BIG")));
  ASSERT_EQ(0, t.open_index());
  t.select_tag(t.tag("KEY"));
  std::vector<std::pair<std::string, std::uint32_t>> got;
  for (int rc = t.top(); rc == 0; rc = t.skip(1)) got.push_back({t.field("KEY").text(), t.recno()});
  EXPECT_EQ(expected, got);
}

}  // namespace
}  // namespace qv::xbase::test

namespace qv::xbase::test {
namespace {

// Appends the row of ID id and NAME "n<id>" (within the append lock the caller releases).
void add_row(Table& t, int id) {
  ASSERT_EQ(0, t.append_start());
  t.blank();
  ASSERT_EQ(0, t.field("ID").assign_long(id));
  ASSERT_EQ(0, t.field("NAME").assign("n" + std::to_string(id)));
  ASSERT_EQ(0, t.append());
}

// The damage was told once, naming the index and a page, and the bytes as found were kept as
// "<index>.unread-1".
void expect_told_and_kept(const qv::test::DebugCapture& debug, const std::filesystem::path& index,
                          const std::string& found) {
  const std::string kept = index.string() + ".unread-1";
  EXPECT_EQ(1u, debug.count({index.string() + ": page ", "kept as " + kept,
                             "the table's next open makes it anew from the table, which loses nothing"}))
      << debug.all();
  EXPECT_TRUE(found == qv::test::read_file(kept)) << "the bytes kept are the bytes found";
}

// Writes the file's first half twice over it and answers the bytes written.
std::string write_first_half_twice(const std::filesystem::path& file) {
  const std::string whole = qv::test::read_file(file);
  const std::string half = whole.substr(0, whole.size() / 2);
  qv::test::write_file(file, half + half);
  return half + half;
}

// Another program (or the disk) leaves the header counting pages far past the file's end while
// this one has the index open. A change that finds it tells the damage once, keeps the bytes as
// found, makes the index anew from the table and goes on, losing nothing; a read answers
// kErrFormat, and a writable context's next access makes it anew.
TEST_F(IndexTest, AHeaderCountingPagesPastTheFilesEndIsToldKeptAndMadeAnew) {
  Table t;
  make_table(t, "T", kFields, {}, {{"ID", "ID", "", false, false}});
  int rows = 0;
  while (rows < 600) add_row(t, ++rows);
  ASSERT_EQ(0, t.unlock());
  t.close();
  // A sound index, which holds exactly the pages it counts, is read as it is, not made anew.
  const std::string before = qv::test::read_file(native("T.MDX"));
  ASSERT_EQ(0u, before.size() % 4096);
  ASSERT_EQ(0, t.open(ctx_, path("T")));
  ASSERT_EQ(0, t.open_index());
  ASSERT_EQ(kOk, t.seek(600.0));
  EXPECT_TRUE(before == qv::test::read_file(native("T.MDX"))) << "a sound index was made anew";
  const auto damage = [&](std::uint64_t counter_step) {
    std::string b = qv::test::read_file(native("T.MDX"));
    const std::uint32_t pages = 0xFFFFFFF0u;
    std::memcpy(&b[16], &pages, 4);
    std::uint64_t counter = 0;
    std::memcpy(&counter, &b[24], 8);
    counter += counter_step;
    std::memcpy(&b[24], &counter, 8);
    qv::test::write_file(native("T.MDX"), b);
    return b;
  };
  ASSERT_EQ(kOk, t.seek(1.0));
  const std::string damaged = damage(1);
  {
    qv::test::DebugCapture debug;
    // Rising keys fill the last leaf and split it: the change takes new pages.
    for (int n = 0; n < 800; ++n) add_row(t, ++rows);
    ASSERT_EQ(0, t.unlock());
    const std::string kept = native("T.MDX").string() + ".unread-1";
    EXPECT_EQ(1u, debug.count({native("T.MDX").string() + ": the header counts 4294967280 pages",
                               "the file holds", "kept as " + kept, "makes it anew from the table"}))
        << debug.all();
    EXPECT_TRUE(damaged == qv::test::read_file(kept)) << "the bytes kept are the bytes found";
  }
  for (int id = 1; id <= rows; ++id) ASSERT_EQ(kOk, t.seek(double(id))) << id;
  t.close();

  // Found by a read: kErrFormat, and a read-only context leaves the file as found; a writable
  // one marks it, and its next access makes it anew.
  const std::string sound = qv::test::read_file(native("T.MDX"));
  Context reader;
  reader.settings().read_only = true;
  Table ro;
  ASSERT_EQ(0, ro.open(reader, path("T")));
  ASSERT_EQ(0, ro.open_index());
  ASSERT_EQ(kOk, ro.seek(1.0));
  const std::string again = damage(1);
  EXPECT_EQ(kErrFormat, ro.seek(2.0));
  ro.close();
  EXPECT_TRUE(again == qv::test::read_file(native("T.MDX"))) << "a read-only context changed the index";
  qv::test::write_file(native("T.MDX"), sound);
  Context writer;
  ASSERT_EQ(0, t.open(writer, path("T")));
  ASSERT_EQ(0, t.open_index());
  ASSERT_EQ(kOk, t.seek(1.0));
  damage(1);
  EXPECT_EQ(kErrFormat, t.seek(2.0));
  for (int id = 1; id <= rows; ++id) ASSERT_EQ(kOk, t.seek(double(id))) << id;
  std::vector<std::uint32_t> recnos = walk_recnos(t);
  EXPECT_EQ(std::size_t(rows), recnos.size());
}

// An index whose header still reads but whose pages repeat (its first half written twice) is
// found at the first page that is not what its tree says: the change fails, the file and the
// page are named, the bytes as found are kept as "<index>.unread-1" (the mark the change set
// taken out again), and the table's next open makes the index anew from the table.
TEST_F(IndexTest, AnIndexWhosePagesRepeatIsNamedKeptAsFoundAndMadeAnew) {
  Table t;
  make_table(t, "T", kFields, {}, {{"ID", "ID", "", false, false}, {"NAME", "NAME", "", false, false}});
  for (int id = 2; id <= 4000; id += 2) add_row(t, id);
  ASSERT_EQ(0, t.unlock());
  t.close();
  ASSERT_GT(qv::test::read_file(native("T.MDX")).size(), 8u * 4096) << "the trees span pages";
  const std::string damaged = write_first_half_twice(native("T.MDX"));

  Context found;  // another program's engine, which has cached nothing of the file
  ASSERT_EQ(0, t.open(found, path("T")));
  ASSERT_EQ(0, t.open_index());
  qv::test::DebugCapture debug;
  int rc = 0;
  // Keys between the others, so that each append descends its trees to their later pages.
  for (int id = 3999; id > 0 && rc == 0; id -= 398) {
    ASSERT_EQ(0, t.append_start());
    t.blank();
    ASSERT_EQ(0, t.field("ID").assign_long(id));
    ASSERT_EQ(0, t.field("NAME").assign("n" + std::to_string(id)));
    rc = t.append();
  }
  EXPECT_EQ(kErrFormat, rc) << debug.all();
  t.unlock();
  t.close();
  expect_told_and_kept(debug, native("T.MDX"), damaged);

  Context next;
  ASSERT_EQ(0, t.open(next, path("T")));
  ASSERT_EQ(0, t.open_index());
  t.select_tag(t.tag("ID"));
  std::vector<std::uint32_t> recnos = walk_recnos(t);
  ASSERT_FALSE(recnos.empty());
  std::vector<int> ids;
  for (int r = t.top(); r == 0; r = t.skip(1)) ids.push_back(t.field("ID").as_long());
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(recnos.size(), t.record_count());
  EXPECT_EQ(kOk, t.seek(1500.0));
}

}  // namespace
}  // namespace qv::xbase::test

namespace qv::xbase::test {
namespace {

// An index of one tag whose file holds an even number of pages, its first half written twice:
// each copied page lands on a page boundary and is a page of that very tag, so it reads as a
// page of the tree, only with other keys and other links. A seek that meets one answers
// kErrFormat, naming the file and the page, never a wrong row or "not found"; the bytes as found
// are kept as "<index>.unread-1", and the next open makes the index anew from the table.
TEST_F(IndexTest, AnIndexWhoseRepeatedHalfLinesUpOnPagesIsFoundAsItsPagesAreUsed) {
  Table t;
  make_table(t, "T", kFields, {}, {{"ID", "ID", "", false, false}});
  int rows = 0;
  while (rows < 4000) add_row(t, ++rows);
  ASSERT_EQ(0, t.unlock());
  t.close();
  std::string whole = qv::test::read_file(native("T.MDX"));
  // One more leaf's worth of rows when the count of pages is odd.
  if (whole.size() / 4096 % 2 != 0) {
    ASSERT_EQ(0, t.open(ctx_, path("T")));
    ASSERT_EQ(0, t.open_index());
    const std::size_t pages = whole.size() / 4096;
    while (qv::test::read_file(native("T.MDX")).size() / 4096 == pages) add_row(t, ++rows);
    ASSERT_EQ(0, t.unlock());
    t.close();
    whole = qv::test::read_file(native("T.MDX"));
  }
  ASSERT_EQ(0u, whole.size() % 4096);
  ASSERT_EQ(0u, whole.size() / 4096 % 2) << "an even count of pages";
  ASSERT_GE(whole.size() / 4096, 10u) << "the tree spans pages";
  const std::string damaged = write_first_half_twice(native("T.MDX"));

  Context found;  // another program's engine, which has cached nothing of the file
  ASSERT_EQ(0, t.open(found, path("T")));
  ASSERT_EQ(0, t.open_index());
  qv::test::DebugCapture debug;
  int format_errors = 0;
  std::vector<int> wrong;
  for (int id = 1; id <= rows; ++id) {
    const int rc = t.seek(double(id));
    if (rc == kErrFormat) ++format_errors;
    else if (rc != kOk || t.field("ID").as_long() != id) wrong.push_back(id);
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " seeks answered a wrong row or none, the first for " << (wrong.empty() ? 0 : wrong[0]);
  EXPECT_GT(format_errors, 0);
  // Made anew once: reading it again in the same context changes nothing on disk.
  const std::string remade = qv::test::read_file(native("T.MDX"));
  for (int id = 1; id <= rows; id += 7) ASSERT_EQ(kOk, t.seek(double(id))) << id;
  EXPECT_TRUE(remade == qv::test::read_file(native("T.MDX"))) << "a read made the index anew again";
  t.close();
  expect_told_and_kept(debug, native("T.MDX"), damaged);

  Context next;
  ASSERT_EQ(0, t.open(next, path("T")));
  ASSERT_EQ(0, t.open_index());
  for (int id = 1; id <= rows; ++id) {
    ASSERT_EQ(kOk, t.seek(double(id))) << id;
    ASSERT_EQ(id, t.field("ID").as_long());
  }
  std::vector<int> ids;
  for (int r = t.top(); r == 0; r = t.skip(1)) ids.push_back(int(t.field("ID").as_long()));
  EXPECT_EQ(std::size_t(rows), ids.size());
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  t.close();

  // The way down to the last row meets a copied page too. A read-only context answers
  // kErrFormat and leaves the file as it is; a writable one makes it anew.
  qv::test::write_file(native("T.MDX"), damaged);
  Context reader;
  reader.settings().read_only = true;
  ASSERT_EQ(0, t.open(reader, path("T")));
  ASSERT_EQ(0, t.open_index());
  EXPECT_EQ(kErrFormat, t.bottom());
  EXPECT_EQ(kErrFormat, t.bottom());
  t.close();
  EXPECT_TRUE(damaged == qv::test::read_file(native("T.MDX"))) << "a read-only context changed the index";
  Context writer;
  ASSERT_EQ(0, t.open(writer, path("T")));
  ASSERT_EQ(0, t.open_index());
  EXPECT_EQ(kErrFormat, t.bottom());
  ASSERT_EQ(kOk, t.bottom());
  EXPECT_EQ(rows, t.field("ID").as_long());
}

}  // namespace
}  // namespace qv::xbase::test
