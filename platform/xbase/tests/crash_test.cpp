// Writers killed at many points: every acknowledged change survives, table and index agree, and a
// process that holds the table open while the writer dies notices the unfinished change.
// QV_CRASH_RUNS sets the kills per workload (default 80).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "child_process.h"
#include "xbase_fixture.h"

namespace qv::xbase::test {
namespace {

const std::vector<FieldSpec> kFields = {
    {"ID", 'N', 8, 0}, {"NAME", 'C', 12, 0}, {"CITY", 'C', 8, 0}, {"NOTE", 'M', 10, 0}};
const std::vector<TagSpec> kTags = {{"ID", "ID", "", false, false},
                                    {"NAME", "NAME", "", false, false},
                                    {"CITY", "CITY", ".NOT. DELETED()", false, false}};

int crash_runs() {
  const char* env = std::getenv("QV_CRASH_RUNS");
  int n = env ? std::atoi(env) : 0;
  return n > 0 ? n : 80;
}

struct Row {
  int id = 0;
  std::string name, city, note;
  bool deleted = false;
};

// The i-th operation of the workload, over a table of `rows` rows: mostly appends, every fourth a
// key change, every eighth a deletion.
struct Op {
  enum Kind { Append, Update, Delete } kind = Append;
  std::uint32_t target = 0;
  Row row;
};

Op op_at(std::uint32_t i, std::uint32_t rows) {
  Op op;
  if (rows > 0 && i % 8 == 7) {
    op.kind = Op::Delete;
    op.target = 1 + (i * 29) % rows;
  } else if (rows > 0 && i % 4 == 3) {
    op.kind = Op::Update;
    op.target = 1 + (i * 13) % rows;
    op.row.name = "u" + std::to_string(i);
  } else {
    op.row = {int(i), "n" + std::to_string(i * 37 % 101), "c" + std::to_string(i % 7), "memo " + std::to_string(i)};
  }
  return op;
}

int apply(Table& t, const Op& op) {
  int rc = 0;
  switch (op.kind) {
    case Op::Append:
      if ((rc = t.append_start()) != 0) return rc;
      t.blank();
      if ((rc = t.field("ID").assign_long(op.row.id)) || (rc = t.field("NAME").assign(op.row.name)) ||
          (rc = t.field("CITY").assign(op.row.city)) || (rc = t.field("NOTE").set_memo(op.row.note)) ||
          (rc = t.append()))
        return rc;
      break;
    case Op::Update:
      if ((rc = t.go(op.target)) || (rc = t.field("NAME").assign(op.row.name))) return rc;
      break;
    case Op::Delete:
      if ((rc = t.go(op.target)) || (rc = t.mark_deleted())) return rc;
      break;
  }
  return t.unlock();
}

// What the table must hold: every acknowledged operation, and the one under way or not.
struct Model {
  std::vector<Row> rows;
  std::uint32_t next = 0;  // the first operation not known to have landed

  void apply(const Op& op) {
    if (op.kind == Op::Append) rows.push_back(op.row);
    else if (op.kind == Op::Update) rows[op.target - 1].name = op.row.name;
    else rows[op.target - 1].deleted = true;
    ++next;
  }
};

// Record numbers of a tag in its order, walked through the handle.
std::vector<std::uint32_t> walk(Table& t, const char* tag) {
  t.select_tag(t.tag(tag));
  std::vector<std::uint32_t> out;
  int rc = t.top();
  for (; rc == 0; rc = t.skip(1)) out.push_back(t.recno());
  EXPECT_EQ(kEof, rc) << tag;
  t.select_tag(Tag());
  return out;
}

std::string padded(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// Every tag holds exactly the rows a scan finds, in key order.
void expect_tags_agree(Table& t, const Model& m) {
  struct Keyed {
    std::string key;
    std::uint32_t recno;
    bool operator<(const Keyed& o) const { return key != o.key ? key < o.key : recno < o.recno; }
  };
  std::vector<Keyed> by_id, by_name, by_city;
  for (std::uint32_t r = 1; r <= m.rows.size(); ++r) {
    const Row& row = m.rows[r - 1];
    char id[16];
    std::snprintf(id, sizeof id, "%010d", row.id);
    by_id.push_back({id, r});
    by_name.push_back({padded(row.name, 12), r});
    if (!row.deleted) by_city.push_back({padded(row.city, 8), r});
  }
  for (auto* list : {&by_id, &by_name, &by_city}) std::sort(list->begin(), list->end());
  auto recnos = [](const std::vector<Keyed>& list) {
    std::vector<std::uint32_t> out;
    for (const auto& k : list) out.push_back(k.recno);
    return out;
  };
  EXPECT_EQ(recnos(by_id), walk(t, "ID"));
  EXPECT_EQ(recnos(by_name), walk(t, "NAME"));
  EXPECT_EQ(recnos(by_city), walk(t, "CITY"));
}

// Settles the operation that was under way when the writer died, then checks every row.
void check(Table& t, Model& m, std::uint32_t acknowledged_end, std::uint32_t issued_end) {
  ASSERT_GE(acknowledged_end, m.next);
  // Acknowledged operations landed: replay them on the model.
  while (m.next < acknowledged_end) m.apply(op_at(m.next, std::uint32_t(m.rows.size())));
  std::uint32_t count = t.record_count();
  if (m.next < issued_end) {
    Op op = op_at(m.next, std::uint32_t(m.rows.size()));
    bool landed = false;
    if (op.kind == Op::Append) {
      landed = count == m.rows.size() + 1;
    } else {
      ASSERT_EQ(0, t.go(op.target));
      landed = op.kind == Op::Update ? t.field("NAME").text() == op.row.name : t.deleted();
    }
    if (landed) m.apply(op);
  }
  ASSERT_EQ(m.rows.size(), count);
  for (std::uint32_t r = 1; r <= count; ++r) {
    const Row& row = m.rows[r - 1];
    ASSERT_EQ(0, t.go(r));
    ASSERT_EQ(row.id, t.field("ID").as_long()) << r;
    ASSERT_EQ(row.name, t.field("NAME").text()) << r;
    ASSERT_EQ(row.city, t.field("CITY").text()) << r;
    ASSERT_EQ(row.note, t.field("NOTE").memo()) << r;
    ASSERT_EQ(row.deleted, t.deleted()) << r;
  }
  expect_tags_agree(t, m);
}

// Kills this process at the n-th write of the context's files.
void die_at(Context& c, int n) {
  c.set_write_hook([n, writes = 0]() mutable {
    if (++writes == n) raise(SIGKILL);
    return 0;
  });
}

constexpr std::uint32_t kReady = 0xFFFFFFFFu;

// A writer on its own context that runs operations from `first` and acknowledges each one;
// `kill_at` > 0 kills it at that write of its files, else it says when it is ready to write.
void writer(Child& self, const std::string& table, std::uint32_t first, std::uint32_t ops, int kill_at) {
  Context c;
  if (kill_at > 0) die_at(c, kill_at);
  Table t;
  if (t.open(c, table) || t.open_index()) _exit(1);
  if (kill_at == 0) self.acknowledge(kReady);
  for (std::uint32_t i = first; i < first + ops; ++i) {
    if (apply(t, op_at(i, t.record_count()))) _exit(2);
    self.acknowledge(i);
  }
}

class CrashTest : public XbaseTest {
 protected:
  void crash_many(const std::string& base, bool random_kills, bool survivor);
};

// Runs writers that die at many points. With a survivor, the parent holds the table open the whole
// time and makes a change of its own after every death.
void CrashTest::crash_many(const std::string& base, bool random_kills, bool survivor) {
  Context& ctx = ctx_;
  Table holder;
  {
    Table t;
    ASSERT_EQ(0, t.create(ctx, path(base), kFields, kTags));
  }
  if (survivor) {
    ASSERT_EQ(0, holder.open(ctx, path(base)));
    ASSERT_EQ(0, holder.open_index());
  }
  Model m;
  std::mt19937 rng(base.size() * 7919u + (random_kills ? 1 : 0) + (survivor ? 2 : 0));
  const int runs = crash_runs();
  int killed = 0;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // A writer killed at random writes until it is killed: after a random number of its
    // acknowledgements and a random pause, wherever it then is.
    const std::uint32_t ops = random_kills ? 1000000 : 8;
    const std::uint32_t first = m.next;
    int kill_at = random_kills ? 0 : 1 + (run * 7) % 60;
    Child child([&](Child& self) { writer(self, path(base), first, ops, kill_at); });
    std::vector<std::uint32_t> acks;
    if (random_kills) {
      std::uint32_t n = 0;
      ASSERT_TRUE(child.next_number(n) && n == kReady);
      for (std::uint32_t k = rng() % 8; k > 0 && child.next_number(n); --k) acks.push_back(n);
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 60));
      child.kill_now();
    }
    int status = child.exit_status();
    killed += WIFSIGNALED(status) ? 1 : 0;
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
    for (std::uint32_t n : child.acknowledged()) acks.push_back(n);
    std::uint32_t acked_end = acks.empty() ? first : acks.back() + 1;
    if (survivor) {
      ASSERT_NO_FATAL_FAILURE(check(holder, m, acked_end, first + ops));
      // The survivor's own change goes through an index that it must first see is unfinished.
      Op op = op_at(m.next, std::uint32_t(m.rows.size()));
      ASSERT_EQ(0, apply(holder, op));
      m.apply(op);
      ASSERT_NO_FATAL_FAILURE(expect_tags_agree(holder, m));
    } else {
      Context fresh;
      Table t;
      ASSERT_EQ(0, t.open(fresh, path(base)));
      ASSERT_EQ(0, t.open_index());
      ASSERT_NO_FATAL_FAILURE(check(t, m, acked_end, first + ops));
    }
  }
  EXPECT_GT(killed, runs / 2);
}

TEST_F(CrashTest, WritersKilledAtEachWriteLoseNoAcknowledgedChange) {
  crash_many("ATWRITE", false, false);
}

TEST_F(CrashTest, WritersKilledAtRandomLoseNoAcknowledgedChange) { crash_many("RANDOM", true, false); }

TEST_F(CrashTest, AProcessHoldingTheTableOpenRepairsWhatADyingWriterLeft) {
  crash_many("SURVIVE", false, true);
  crash_many("SURVIVE2", true, true);
}

// Appends in batches whose index changes are held until each batch's unlock: a writer killed at
// any write leaves every acknowledged row, found through every tag, and the next writer goes on.
TEST_F(CrashTest, BatchedAppendsWithHeldIndexChangesLoseNoAcknowledgedRow) {
  const std::string base = "BATCHED";
  {
    Table t;
    ASSERT_EQ(0, t.create(ctx_, path(base), kFields, kTags));
  }
  auto row_of = [](std::uint32_t i) {
    return Row{int(i), "n" + std::to_string(i * 37 % 101), "c" + std::to_string(i % 7), "memo " + std::to_string(i)};
  };
  std::uint32_t next = 0;  // rows known to be in the table
  const int runs = crash_runs();
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::uint32_t first = next;
    const int kill_at = 1 + (run * 11) % 90;
    Child child([&](Child& self) {
      Context c;
      die_at(c, kill_at);
      Table t;
      if (t.open(c, path(base)) || t.open_index()) _exit(1);
      for (std::uint32_t i = first; i < first + 30; ++i) {
        if ((i - first) % 10 == 0 && (t.lock_append() || t.hold_index_changes())) _exit(2);
        const Row r = row_of(i);
        if (t.append_start()) _exit(3);
        t.blank();
        if (t.field("ID").assign_long(r.id) || t.field("NAME").assign(r.name) || t.field("CITY").assign(r.city) ||
            t.field("NOTE").set_memo(r.note) || t.append())
          _exit(4);
        self.acknowledge(i);
        if ((i - first) % 10 == 9 && t.unlock()) _exit(5);
      }
      t.unlock();
    });
    child.exit_status();
    const std::vector<std::uint32_t> acks = child.acknowledged();
    Context fresh;
    Table t;
    ASSERT_EQ(0, t.open(fresh, path(base)));
    ASSERT_EQ(0, t.open_index());
    const std::uint32_t count = t.record_count();
    ASSERT_GE(count, acks.empty() ? first : acks.back() + 1);
    Model m;
    for (std::uint32_t r = 0; r < count; ++r) m.rows.push_back(row_of(r));
    m.next = count;
    ASSERT_NO_FATAL_FAILURE(check(t, m, count, count));
    next = count;
  }
  EXPECT_GT(next, 30u);
}

const std::vector<FieldSpec> kSmall = {{"ID", 'N', 6, 0}, {"NAME", 'C', 8, 0}};

std::vector<std::vector<std::string>> numbered_rows(int n) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= n; ++i) rows.push_back({std::to_string((i * 37) % n + 1), "n" + std::to_string(i % 9)});
  return rows;
}

// Record numbers of rows in ID order.
std::vector<std::uint32_t> id_order(int n) {
  std::vector<std::pair<int, std::uint32_t>> keyed;
  for (int i = 1; i <= n; ++i) keyed.push_back({(i * 37) % n + 1, std::uint32_t(i)});
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::uint32_t> out;
  for (const auto& k : keyed) out.push_back(k.second);
  return out;
}

bool marked(const std::filesystem::path& index) { return (qv::test::read_file(index).at(20) & 1) != 0; }

std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A child that opens the table with its index and dies at the given write of its next step.
template <class Step>
int die_at_write(const std::string& table, int kill_at, Step step) {
  Child child([&](Child&) {
    Context c;
    Table u;
    if (u.open(c, table) || u.open_index()) _exit(1);
    die_at(c, kill_at);
    step(u);
    _exit(0);
  });
  return child.exit_status();
}

TEST_F(CrashTest, AnUnfinishedChangeIsNoticedOnTheNextAccessNotOnlyAtOpen) {
  Table t;
  make_table(t, "T", kSmall, numbered_rows(20), {{"ID", "ID", "", false, false}});
  Context reader;
  reader.settings().read_only = true;
  Table ro;
  ASSERT_EQ(0, ro.open(reader, path("T")));
  ASSERT_EQ(0, ro.open_index());
  // Writes of an append: the mark, the row, the count, then the index: it dies with the row
  // counted and not in the index.
  int status = die_at_write(path("T"), 4, [](Table& u) {
    u.append_start();
    u.field("ID").assign_long(21);
    u.append();
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(marked(native("T.MDX")));
  EXPECT_EQ(kErrStale, ro.seek(21.0));  // refused, never answered from a wrong index
  EXPECT_EQ(kErrStale, ro.top());
  // The survivor's next change finds the mark and repairs the index before its own change.
  ASSERT_EQ(0, t.append_start());
  ASSERT_EQ(0, t.field("ID").assign_long(22));
  ASSERT_EQ(0, t.append());
  ASSERT_EQ(0, t.unlock());
  EXPECT_FALSE(marked(native("T.MDX")));
  std::vector<std::uint32_t> expected = id_order(20);
  expected.push_back(21);
  expected.push_back(22);
  EXPECT_EQ(expected, walk(t, "ID"));
  EXPECT_EQ(kOk, ro.seek(21.0));
}

TEST_F(CrashTest, AnIndexMadeAnewByAWriterKilledPartWayIsRebuiltAtTheNextOpen) {
  Table t;
  make_table(t, "T", kSmall, numbered_rows(300), {{"ID", "ID", "", false, false}});
  t.close();
  const std::vector<TagSpec> more = {
      {"ID", "ID", "", false, false}, {"NAME", "NAME", "", false, false}, {"UNIQ", "NAME", "", true, false}};
  int killed = 0;
  for (int kill_at = 1; kill_at <= 16; ++kill_at) {
    SCOPED_TRACE("killed at write " + std::to_string(kill_at));
    int status = die_at_write(path("T"), kill_at, [&](Table& u) { u.create_index(more); });
    killed += WIFSIGNALED(status) ? 1 : 0;
    Context fresh;
    Table u;
    ASSERT_EQ(0, u.open(fresh, path("T")));
    ASSERT_EQ(0, u.open_index());
    EXPECT_TRUE(u.tag_count() == 1 || u.tag_count() == 3) << u.tag_count();
    EXPECT_EQ(id_order(300), walk(u, "ID"));
    if (u.tag_count() == 3) {
      EXPECT_EQ(9u, walk(u, "UNIQ").size());
    }
  }
  EXPECT_GT(killed, 8);
}

TEST_F(CrashTest, ACreatorKilledAtAnyWriteLeavesNoTableOrAWholeOne) {
  const std::filesystem::path dir = native("");
  int killed = 0;
  for (int kill_at = 1; kill_at <= 20; ++kill_at) {
    SCOPED_TRACE("killed at write " + std::to_string(kill_at));
    Child child([&](Child&) {
      Context c;
      die_at(c, kill_at);
      Table t;
      _exit(t.create(c, path("C"), kFields, kTags) == 0 ? 0 : 1);
    });
    int status = child.exit_status();
    killed += WIFSIGNALED(status) ? 1 : 0;
    ASSERT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) == 0);
    Context fresh;
    Table t;
    int rc = t.open(fresh, path("C"));
    if (rc == 0) {
      ASSERT_EQ(0, t.open_index());
      EXPECT_EQ(3, t.tag_count());
    } else {
      ASSERT_EQ(kErrOpen, rc);
      fresh.clear_error();
      ASSERT_EQ(0, t.create(fresh, path("C"), kFields, kTags));  // and its leftovers go
    }
    ASSERT_EQ(0, t.append_start());
    ASSERT_EQ(0, t.field("NOTE").set_memo("text"));
    ASSERT_EQ(0, t.append());
    ASSERT_EQ(0, t.unlock());
    EXPECT_EQ((std::vector<std::string>{"C.DBF", "C.DBT", "C.MDX"}), files_in(dir));
    t.close();
    for (const char* f : {"C.DBF", "C.DBT", "C.MDX"}) std::filesystem::remove(dir / f);
  }
  EXPECT_GT(killed, 5);
}

}  // namespace
}  // namespace qv::xbase::test
