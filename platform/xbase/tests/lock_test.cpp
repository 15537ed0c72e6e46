// Sharing between handles and processes: visibility of flushed writes, lock conflicts, the
// test hook, and appends that fail or are cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"
#include "crash_child.h"
#include "xbase/expression.h"
#include "xbase_fixture.h"

namespace qv::xbase::test {
namespace {

using LockTest = XbaseTest;

const std::vector<FieldSpec> kFields = {{"ID", 'N', 6, 0}, {"NAME", 'C', 8, 0}};
const std::vector<TagSpec> kTags = {{"ID", "ID", "", false, false}};

TEST_F(LockTest, HandlesInOneProcessSeeFlushedWritesAndConflictingLocks) {
  Table a, b;
  make_table(a, "T", kFields, {{"1", "one"}, {"2", "two"}}, kTags);
  ASSERT_EQ(0, b.open(ctx_, path("T")));
  ASSERT_EQ(0, b.open_index());
  EXPECT_NE(a.alias(), b.alias());

  ASSERT_EQ(0, a.top());
  ASSERT_EQ(0, a.field("NAME").assign("uno"));
  ASSERT_EQ(0, a.field("ID").assign_long(7));
  ASSERT_EQ(0, a.flush());
  ASSERT_EQ(0, b.top());  // in ID order: 2, then 7
  EXPECT_EQ("two", b.field("NAME").text());
  ASSERT_EQ(kOk, b.seek(7.0));
  EXPECT_EQ("uno", b.field("NAME").text());

  ASSERT_EQ(0, a.lock_record(1));
  EXPECT_EQ(kLocked, b.lock_record(1));
  EXPECT_EQ(kLocked, b.lock_file());
  EXPECT_EQ(0, b.lock_record(2));
  ASSERT_EQ(0, b.go(2));
  ASSERT_EQ(0, b.field("NAME").assign("x"));
  ASSERT_EQ(0, b.go(1));  // writing row 2 needs no lock on row 1
  ASSERT_EQ(0, b.field("NAME").assign("y"));
  EXPECT_EQ(kLocked, b.flush());  // row 1 is a's
  EXPECT_NE(0, b.changed(-1));    // the change waits
  ASSERT_EQ(0, a.unlock());
  EXPECT_EQ(0, b.flush());
  ASSERT_EQ(0, b.unlock());

  ASSERT_EQ(0, a.lock_file());
  EXPECT_EQ(kLocked, b.bottom());
  EXPECT_EQ(kLocked, b.append_start());
  ASSERT_EQ(0, a.unlock());
  ASSERT_EQ(0, b.append_start());
  EXPECT_EQ(kLocked, a.bottom());  // b is appending
  EXPECT_EQ(kLocked, a.lock_append());
  ASSERT_EQ(0, b.field("ID").assign_long(3));
  ASSERT_EQ(0, b.append());
  EXPECT_EQ(kLocked, a.lock_record(3));  // the appended row stays locked with the append
  ASSERT_EQ(0, b.unlock());
  EXPECT_EQ(0, a.bottom());
  EXPECT_EQ(3u, a.record_count());
}

TEST_F(LockTest, ProcessesSeeEachOthersLocksAndWrites) {
  Table t;
  make_table(t, "T", kFields, {{"1", "one"}, {"2", "two"}}, kTags);
  Child child([&](Child& self) {
    Context c;
    Table u;
    if (u.open(c, path("T")) || u.open_index() || u.lock_record(1)) _exit(1);
    self.tell('L');
    self.wait();
    u.field("NAME").assign("child");
    if (u.flush() || u.unlock()) _exit(2);
    self.tell('W');
    self.wait();
    if (u.lock_file()) _exit(3);
    self.tell('F');
    self.wait();
    u.unlock();
    if (u.append_start() || u.field("ID").assign_long(9) || u.append()) _exit(4);
    self.tell('A');
    self.wait();
    u.unlock();
    self.tell('U');
    self.wait();
  });
  ASSERT_EQ('L', child.heard());
  EXPECT_EQ(kLocked, t.lock_record(1));
  EXPECT_EQ(kLocked, t.lock_file());
  EXPECT_EQ(0, t.lock_record(2));
  ASSERT_EQ(0, t.unlock());
  child.go();
  ASSERT_EQ('W', child.heard());
  ASSERT_EQ(0, t.top());
  EXPECT_EQ("child", t.field("NAME").text());
  child.go();
  ASSERT_EQ('F', child.heard());
  EXPECT_EQ(kLocked, t.lock_record(2));
  EXPECT_EQ(kLocked, t.bottom());
  child.go();
  ASSERT_EQ('A', child.heard());
  EXPECT_EQ(kLocked, t.append_start());
  child.go();
  ASSERT_EQ('U', child.heard());
  ASSERT_EQ(0, t.open_index());
  EXPECT_EQ(kOk, t.seek(9.0));  // the other process's index change is seen
  EXPECT_EQ(3u, t.recno());
  EXPECT_EQ(0, t.bottom());
  child.go();
  EXPECT_EQ(0, child.exit_status());
}

TEST_F(LockTest, AChildKilledBetweenAppendAndFlushLeavesEveryEarlierRow) {
  Table t;
  make_table(t, "T", kFields, {}, kTags);
  t.close();
  Child child([&](Child& self) {
    Context c;
    Table u;
    if (u.open(c, path("T")) || u.open_index()) _exit(1);
    for (int i = 1; i <= 20; ++i) {
      u.append_start();
      u.blank();
      u.field("ID").assign_long(i);
      u.field("NAME").assign("row" + std::to_string(i));
      if (u.append()) _exit(2);
    }
    u.field("NAME").assign("unsaved");  // changed, never flushed
    self.tell('K');
    raise(SIGKILL);
  });
  ASSERT_EQ('K', child.heard());
  EXPECT_TRUE(WIFSIGNALED(child.exit_status()));
  // And an append cut short inside its row: bytes past the count.
  {
    std::string dbf = qv::test::read_file(native("T.DBF"));
    dbf.pop_back();  // the end mark
    dbf += " 12345half";
    qv::test::write_file(native("T.DBF"), dbf);
  }
  ASSERT_EQ(0, t.open(ctx_, path("T")));
  ASSERT_EQ(0, t.open_index());
  EXPECT_EQ(20u, t.record_count());
  int n = 0;
  for (int rc = t.top(); rc == 0; rc = t.skip(1)) {
    ++n;
    EXPECT_EQ(n, t.field("ID").as_long());
    EXPECT_EQ("row" + std::to_string(n), t.field("NAME").text());
  }
  EXPECT_EQ(20, n);
  ASSERT_EQ(0, t.append_start());
  ASSERT_EQ(0, t.field("ID").assign_long(21));
  ASSERT_EQ(0, t.append());
  ASSERT_EQ(0, t.unlock());
  EXPECT_EQ(21u, t.record_count());
  EXPECT_EQ(kOk, t.seek(21.0));
}

TEST_F(LockTest, TestHookFailsLockAppendBottomAndParse) {
  Table t;
  make_table(t, "T", kFields, {{"1", "one"}}, kTags);
  ctx_.inject_fault(Fault::Lock, kLocked);
  EXPECT_EQ(kLocked, t.lock_file());
  EXPECT_EQ(0, t.lock_file());
  ASSERT_EQ(0, t.unlock());

  ctx_.inject_fault(Fault::Bottom, kErrRead, 1);
  EXPECT_EQ(0, t.bottom());
  EXPECT_EQ(kErrRead, t.bottom());
  EXPECT_EQ(0, t.bottom());

  ctx_.inject_fault(Fault::Append, kErrWrite);
  ASSERT_EQ(0, t.append_start());
  ASSERT_EQ(0, t.field("NAME").assign("lost"));
  EXPECT_EQ(kErrWrite, t.append());
  ASSERT_EQ(0, t.unlock());
  EXPECT_EQ(1u, t.record_count());
  ASSERT_EQ(0, t.top());
  EXPECT_EQ("one", t.field("NAME").text());

  ctx_.inject_fault(Fault::Parse, kErrExpr);
  EXPECT_FALSE(Expression::parse(t, "ID = 1").valid());
  EXPECT_TRUE(Expression::parse(t, "ID = 1").valid());
}

TEST_F(LockTest, AWaitForAnotherProcessesChangeIsBounded) {
  Table t;
  make_table(t, "T", kFields, {{"1", "one"}, {"2", "two"}}, kTags);
  ctx_.settings().change_wait_ms = 200;
  // A writer that stops for good in the middle of its change, holding the index.
  Child child([&](Child& self) {
    Context c;
    Table u;
    if (u.open(c, path("T")) || u.open_index()) _exit(1);
    c.set_write_hook([&] {
      self.tell('S');
      raise(SIGSTOP);
      return 0;
    });
    u.go(1);
    u.field("ID").assign_long(3);
    u.flush();
    _exit(0);
  });
  ASSERT_EQ('S', child.heard());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kLocked, t.seek(2.0));
  ASSERT_EQ(0, t.append_start());
  ASSERT_EQ(0, t.field("ID").assign_long(4));
  EXPECT_EQ(kLocked, t.append());
  ASSERT_EQ(0, t.unlock());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  child.kill_now();
  child.exit_status();
  EXPECT_EQ(kOk, t.seek(2.0));
  EXPECT_EQ(2u, t.record_count());
  EXPECT_EQ(kOk, t.seek(1.0));  // the stopped change never happened
}

// A walk in tag order steps through what it has read of the index while the index stays as it
// was; another process's change shows in the next step, and a step made while that change is
// under way answers the neighbour from before it or waits, never a mix.
TEST_F(LockTest, AWalkFollowsAnotherProcessesChangesBetweenItsSteps) {
  Table t;
  std::vector<std::vector<std::string>> rows;
  for (int id = 10; id <= 100; id += 10) rows.push_back({std::to_string(id), "r" + std::to_string(id)});
  make_table(t, "T", kFields, rows, kTags);
  ctx_.settings().change_wait_ms = 100;
  auto id = [&] { return t.field("ID").as_long(); };
  auto walk_from_20 = [&] {
    EXPECT_EQ(kOk, t.seek(20.0));
    std::vector<long> ids;
    for (int rc = t.skip(1); rc == 0; rc = t.skip(1)) ids.push_back(id());
    return ids;
  };
  ASSERT_EQ(0, t.top());
  ASSERT_EQ(0, t.skip(1));
  ASSERT_EQ(20, id());
  {
    Child child([&](Child&) {
      Context c;
      Table u;
      if (u.open(c, path("T")) || u.open_index() || u.go(5) || u.field("ID").assign_long(15) || u.flush()) _exit(1);
      if (u.append_start() || u.field("ID").assign_long(35) || u.append() || u.unlock()) _exit(2);
    });
    ASSERT_EQ(0, child.exit_status());
  }
  std::vector<long> seen;
  for (int rc = t.skip(1); rc == 0; rc = t.skip(1)) seen.push_back(id());
  EXPECT_EQ((std::vector<long>{30, 35, 40, 60, 70, 80, 90, 100}), seen);
  ASSERT_EQ(0, t.top());
  EXPECT_EQ(10, id());
  ASSERT_EQ(0, t.skip(1));
  EXPECT_EQ(15, id());

  // Another process changes row 30 to 95, stopped before each write of the change in turn; the
  // walk steps on from 20 while it is stopped, or once it was killed there.
  const std::vector<long> unchanged = {30, 35, 40, 60, 70, 80, 90, 100};
  const std::vector<long> moved = {35, 40, 60, 70, 80, 90, 95, 100};
  bool done = false;
  for (int stop_at = 1; !done; ++stop_at) {
    ASSERT_LT(stop_at, 40);
    for (bool while_stopped : {true, false}) {
      SCOPED_TRACE(std::to_string(stop_at) + (while_stopped ? " while stopped" : " once killed"));
      ASSERT_EQ(kOk, t.seek(20.0));
      Child child([&](Child& self) {
        Context c;
        Table u;
        if (u.open(c, path("T")) || u.open_index() || u.go(3)) _exit(1);
        int writes = 0;
        c.set_write_hook([&] {
          if (++writes == stop_at) {
            self.tell('S');
            raise(SIGSTOP);
          }
          return 0;
        });
        u.field("ID").assign_long(95);
        if (u.flush()) _exit(2);
        self.tell('D');
        self.wait();
      });
      const char heard = child.heard();
      ASSERT_TRUE(heard == 'S' || heard == 'D');
      if (heard == 'D') {
        ASSERT_EQ(0, t.skip(1));
        EXPECT_EQ(35, id());
        child.go();
        EXPECT_EQ(0, child.exit_status());
        done = true;
        break;
      }
      int rc = 0;
      if (while_stopped) {
        rc = t.skip(1);
        if (rc == 0) {
          EXPECT_EQ(30, id());
        } else {
          EXPECT_EQ(kLocked, rc);
        }
      }
      child.kill_now();
      child.exit_status();
      // Whatever the killed change left, the walk answers what the table holds.
      long next = 0;
      if (!while_stopped) {
        ASSERT_EQ(0, t.skip(1));
        next = id();
      }
      std::vector<long> after = walk_from_20();
      ASSERT_EQ(0, t.go(3));
      const long changed = id();
      ASSERT_TRUE(changed == 30 || changed == 95);
      EXPECT_EQ(changed == 30 ? unchanged : moved, after);
      if (!while_stopped) { EXPECT_EQ(changed == 30 ? 30 : 35, next); }
      if (changed == 95) {
        ASSERT_EQ(0, t.field("ID").assign_long(30));
        ASSERT_EQ(0, t.flush());
        ASSERT_EQ(0, t.unlock());
      }
    }
  }
}

TEST_F(LockTest, ProcessesThatOpenOrCreateOneTableAtOnceAllSucceed) {
  constexpr int kProcesses = 4;
  const std::vector<FieldSpec> fields = {{"ID", 'N', 6, 0}, {"NOTE", 'M', 10, 0}};
  // What a caller does: open; else create; a create that finds the table made meanwhile opens it.
  auto open_or_create = [&](Context& c, Table& u, const std::string& table) {
    if (u.open(c, table) == 0) return u.open_index();
    c.clear_error();
    int rc = u.create(c, table, fields, kTags);
    if (rc != kErrCreate) return rc;
    c.clear_error();
    if (int again = u.open(c, table)) return again;
    return u.open_index();
  };
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string table = path("R" + std::to_string(round));
    std::vector<std::unique_ptr<Child>> children;
    for (int k = 1; k <= kProcesses; ++k)
      children.push_back(std::make_unique<Child>([&, k](Child& self) {
        Context c;
        c.settings().lock_attempts = 400;
        c.settings().lock_retry_ms = 5;
        Table u;
        self.wait();
        if (int rc = open_or_create(c, u, table)) _exit(100 - rc);
        if (u.append_start() || u.field("ID").assign_long(k) || u.field("NOTE").set_memo("from " + std::to_string(k)) ||
            u.append() || u.unlock())
          _exit(2);
        _exit(0);
      }));
    auto start = std::chrono::steady_clock::now();
    for (auto& c : children) c->go();
    for (auto& c : children) {
      int status = c->exit_status();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    Table u;
    ASSERT_EQ(0, u.open(ctx_, table));
    ASSERT_EQ(0, u.open_index());
    EXPECT_EQ(std::uint32_t(kProcesses), u.record_count());
    for (int k = 1; k <= kProcesses; ++k) {
      ASSERT_EQ(kOk, u.seek(double(k))) << k;
      EXPECT_EQ("from " + std::to_string(k), u.field("NOTE").memo());
    }
  }
}

// A row put at the end of the table file under the append lock by a writer that knows nothing
// of the index (as another program does): the index then lags the table's count.
void AppendRaw(int fd, long id) {
  std::uint8_t head[12];
  ASSERT_EQ(12, pread(fd, head, 12, 0));
  const std::uint32_t count = head[4] | head[5] << 8 | head[6] << 16 | std::uint32_t(head[7]) << 24;
  const std::uint32_t header = head[8] | head[9] << 8, length = head[10] | head[11] << 8;
  char row[32];
  std::snprintf(row, sizeof row, " %6ld%-8s\x1A", id, "raw");
  ASSERT_EQ(ssize_t(length + 1), pwrite(fd, row, length + 1, off_t(header + count * length)));
  const std::uint32_t n = count + 1;
  const std::uint8_t le[4] = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)};
  ASSERT_EQ(4, pwrite(fd, le, 4, 4));
}

void AppendWithoutTheIndex(Table& u, long id) {
  ASSERT_EQ(0, u.lock_append());
  const int fd = ::open(u.native_file().c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  AppendRaw(fd, id);
  ::close(fd);
  ASSERT_EQ(0, u.unlock());
}

// While a context holds the table's file lock, another context's reader that finds the index
// lagging waits for that lock (bounded) before it rebuilds the index; the holder reads and
// rebuilds it itself.
TEST_F(LockTest, AReaderRebuildsALaggingIndexOnlyOutsideAnotherContextsFileLock) {
  Table t;
  make_table(t, "T", kFields, {{"1", "one"}, {"2", "two"}}, kTags);
  ctx_.settings().change_wait_ms = 200;
  AppendWithoutTheIndex(t, 3);
  Context other;
  Table holder;
  ASSERT_EQ(0, holder.open(other, path("T")));
  ASSERT_EQ(0, holder.lock_file());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kLocked, t.seek(3.0));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_EQ(0, holder.open_index());  // rebuilds under its own file lock
  EXPECT_EQ(kOk, holder.seek(3.0));
  EXPECT_EQ(3u, holder.recno());
  EXPECT_EQ(kLocked, t.lock_append());
  ASSERT_EQ(0, holder.unlock());
  AppendWithoutTheIndex(t, 4);
  EXPECT_EQ(kOk, t.seek(4.0));  // rebuilt by the reader now
  EXPECT_EQ(4u, t.recno());
  EXPECT_EQ(kOk, holder.seek(4.0));
}

// A reader that finds the index lagging rebuilds it; when another program appends past the index
// again while that rebuild runs, the reader rebuilds once more and finds the new row, rather than
// answering that the index lags.
TEST_F(LockTest, AReaderWhoseRebuildIsOvertakenByAnotherAppendRebuildsAgain) {
  Table t;
  make_table(t, "T", kFields, {{"1", "one"}, {"2", "two"}}, kTags);
  AppendWithoutTheIndex(t, 3);
  // Opened before the rebuild, so that closing it later takes no lock of this process away.
  const int fd = ::open(t.native_file().c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  int writes = 0;
  ctx_.set_write_hook([&] {
    if (writes++ == 0) AppendRaw(fd, 4);  // the first write of the rebuild
    return 0;
  });
  EXPECT_EQ(kOk, t.seek(4.0));
  EXPECT_EQ(4u, t.recno());
  EXPECT_GT(writes, 1);
  ctx_.set_write_hook({});
  EXPECT_EQ(kOk, t.seek(3.0));
  ::close(fd);
}

// Reads under the file lock while another process changes keys, appends through the index and
// appends past it (so that a third process, a reader without locks, rebuilds the index): every
// walk in tag order answers exactly the rows the table holds, in order.
TEST_F(LockTest, ReadsUnderTheFileLockMatchTheTableWhileOtherProcessesChangeAndRebuildTheIndex) {
  Table t;
  std::vector<std::vector<std::string>> rows;
  for (int id = 10; id <= 200; id += 10) rows.push_back({std::to_string(id), "r"});
  make_table(t, "T", kFields, rows, kTags);
  ctx_.settings().lock_attempts = 0;
  ctx_.settings().lock_retry_ms = 1;
  Child writer([&](Child& self) {
    Context c;
    c.settings().lock_attempts = 0;
    c.settings().lock_retry_ms = 1;
    Table u;
    if (u.open(c, path("T")) || u.open_index()) _exit(1);
    self.wait();
    for (int i = 0; i < 1500; ++i) {
      if (i % 10 == 9) {
        AppendWithoutTheIndex(u, 1000 + i);
        if (::testing::Test::HasFailure()) _exit(2);
      } else if (i % 10 == 4) {
        if (u.append_start() || u.field("ID").assign_long(2000 + i) || u.append() || u.unlock()) _exit(3);
      } else {
        const std::uint32_t r = std::uint32_t(1 + i % 20);
        if (u.lock_record(r) || u.go(r) || u.field("ID").assign_long(5 + (i * 37) % 400) || u.flush() || u.unlock())
          _exit(4);
      }
    }
    _exit(0);
  });
  Child reader([&](Child& self) {
    Context c;
    Table u;
    if (u.open(c, path("T")) || u.open_index()) _exit(1);
    self.wait();
    for (int i = 0; i < 20000; ++i) {
      const int rc = u.seek(double(5 + i % 400));
      if (rc < 0) _exit(2);
    }
    _exit(0);
  });
  writer.go();
  reader.go();
  // For a while longer than the writer needs, so that its changes fall between and beside the walks.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  int walks = 0;
  for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
    ASSERT_EQ(0, t.lock_file());
    std::vector<long> stored;
    t.select_tag(Tag());
    for (int rc = t.top(); rc == 0; rc = t.skip(1)) stored.push_back(t.field("ID").as_long());
    std::sort(stored.begin(), stored.end());
    t.select_tag(t.tag("ID"));
    std::vector<long> walked;
    for (int rc = t.top(); rc == 0; rc = t.skip(1)) walked.push_back(t.field("ID").as_long());
    ASSERT_EQ(stored, walked) << "walk " << i;
    const long probe = stored[stored.size() / 2];
    ASSERT_EQ(kOk, t.seek(double(probe)));
    EXPECT_EQ(probe, t.field("ID").as_long());
    ASSERT_EQ(0, t.unlock());
    ++walks;
  }
  const int w = writer.exit_status(), r = reader.exit_status();
  EXPECT_TRUE(WIFEXITED(w) && WEXITSTATUS(w) == 0) << w;
  EXPECT_TRUE(WIFEXITED(r) && WEXITSTATUS(r) == 0) << r;
  EXPECT_GT(walks, 100);
  EXPECT_EQ(20u + 300u, t.record_count());
}

// Processes that write memos at once, each into rows of its own under their record locks, some
// killed part way: the memo file's next free block is taken under the file's lock, so every
// row reads back a text its process wrote whole, the last it was told of or a later one.
TEST_F(LockTest, ProcessesWritingMemosAtOnceEachKeepTheirOwnText) {
  constexpr int kHosts = 3, kRows = 20;
  const std::vector<FieldSpec> fields = {{"NAME", 'C', 10, 0}, {"NOTES", 'M', 10, 0}};
  auto name_of = [](int host, int i) { return "h" + std::to_string(host) + "n" + std::to_string(i); };
  auto text_of = [](const std::string& name, int round, int i) {
    return name + " round " + std::to_string(round) + ":" + std::string(100 + 97 * ((i + round) % 7), char('a' + i % 26));
  };
  {
    std::vector<std::vector<std::string>> rows;
    for (int host = 0; host < kHosts; ++host)
      for (int i = 0; i < kRows; ++i) rows.push_back({name_of(host, i), ""});
    Table t;
    make_table(t, "M", fields, rows);
    t.close();
  }
  std::map<std::string, int> told;  // the last round each row was told written in
  for (int round = 0; round < 4 && !HasFailure(); ++round) {
    const std::chrono::microseconds soon(3000 + 4000 * round);
    const std::vector<std::chrono::microseconds> kill_after = {soon, std::chrono::microseconds(0), soon * 2};
    struct Written {
      int host, i;
    };
    const std::vector<int> ends = qv::test::run_hosts<Written>(
        kHosts,
        [&](int host, const std::function<void(const Written&)>& tell, qv::test::HostSide& side) {
          Context c;
          c.settings().lock_attempts = 2000;
          c.settings().lock_retry_ms = 1;
          Table u;
          if (u.open(c, path("M"))) _exit(1);
          side.wait_for_start();
          for (int i = 0; i < kRows; ++i) {
            const std::uint32_t recno = static_cast<std::uint32_t>(host * kRows + i + 1);
            if (u.go(recno) || u.lock_record(recno) || u.field("NOTES").set_memo(text_of(name_of(host, i), round, i)) ||
                u.flush() || u.unlock())
              _exit(2);
            tell({host, i});
          }
        },
        [&](int, const Written& w) { told[name_of(w.host, w.i)] = round; },
        kill_after);
    for (size_t h = 0; h < ends.size(); ++h) {
      EXPECT_TRUE(WIFEXITED(ends[h]) ? WEXITSTATUS(ends[h]) == 0 : kill_after[h].count() > 0)
          << "round " << round << " host " << h;
    }
    Context c;
    Table r;
    ASSERT_EQ(0, r.open(c, path("M")));
    for (int rc = r.top(); rc == 0; rc = r.skip(1)) {
      const std::string name = r.field("NAME").text();
      auto it = told.find(name);
      if (it == told.end()) continue;
      const int i = std::stoi(name.substr(name.find('n') + 1));
      const std::string memo = r.field("NOTES").memo();
      bool known = false;
      for (int written = it->second; written <= round; ++written) known = known || memo == text_of(name, written, i);
      EXPECT_TRUE(known) << name << " round " << round << ": " << memo.substr(0, 40);
    }
  }
  EXPECT_EQ(told.size(), static_cast<size_t>(kHosts * kRows));
}

}  // namespace
}  // namespace qv::xbase::test
