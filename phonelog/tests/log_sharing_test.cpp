// Two hosts on one "CALL.LOG": a save takes in the calls another host saved since, and drops
// those it removed, so that neither host's calls are lost, also when hosts are killed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "crash_child.h"
#include "kernel/debug.h"
#include "kernel/errors.h"
#include "log_file.h"
#include "mfc/archive.h"
#include "log_fixture.h"

namespace phonelog_test {
namespace {

// A log that reads the file and nothing else.
class FileReader : public CCallLog {
 public:
  FileReader() = default;
};

// A host's own log class that stores the log as the log does (a host that derives for Dial).
class DialingLog : public CCallLog {
 public:
  DialingLog() : CCallLog(kProductKey, kDataDirectory) {}
  int Dial(tagCLOGINFO*) override { return 1; }
};

// A host's own log class that stores more than the calls: a note after them. The base class's
// constructor reads the file before this class exists, so it reads the file again itself.
class NotedLog : public CCallLog {
 public:
  NotedLog() : CCallLog(kProductKey, kDataDirectory) {
    m_CallList.Clear();
    Load();
  }
  // Reads only.
  explicit NotedLog(std::nullptr_t) {}
  using CCallLog::Load;
  void Serialize(CArchive& ar) override {
    CCallLog::Serialize(ar);
    if (ar.IsStoring()) {
      ar << note;
    } else {
      ar >> note;
    }
  }
  CString note = "the host's note";
};

enum class LogClass { log, dialing, noted };

std::string Name(CCLogInfo* call) { return call->GetInfo()->TextB; }

// What each callback of a log heard: "+name" for an added call, "-name" for a deleted one.
int WINAPI Hear(CCLogInfo* call, DWORD reason, void* context) {
  auto& heard = *static_cast<std::vector<std::string>*>(context);
  if (reason == CLOG_NOTIFY_ADDED) heard.push_back("+" + Name(call));
  if (reason == CLOG_NOTIFY_DELETED) heard.push_back("-" + Name(call));
  return 0;
}

class SharedCallLog : public CallLogTest {
 protected:
  std::unique_ptr<CCallLog> MakeHostLog(LogClass kind) {
    switch (kind) {
      case LogClass::log: return MakeLog();
      case LogClass::dialing: return std::make_unique<DialingLog>();
      case LogClass::noted: return std::make_unique<NotedLog>();
    }
    return nullptr;
  }
  // The names of the calls in the file, in order; fails the test when it does not read whole in
  // the form of that log class.
  std::vector<std::string> FileCalls(LogClass kind = LogClass::log) {
    std::vector<std::string> names;
    CFile file;
    if (!file.Open("C:\\DATA\\CALL.LOG", CFile::modeRead | CFile::shareDenyNone)) return names;
    FileReader plain;
    NotedLog noted(nullptr);
    CCallLog& log = kind == LogClass::noted ? static_cast<CCallLog&>(noted) : plain;
    BOOL whole = FALSE;
    EXPECT_TRUE(qv::phonelog::read_log(file, log, &whole) && whole) << "the file does not read whole";
    file.Abort();
    for (CCLogInfo* call : Calls(log)) names.push_back(Name(call));
    return names;
  }
  static std::vector<std::string> Names(CCallLog& log) {
    std::vector<std::string> names;
    for (CCLogInfo* call : Calls(log)) names.push_back(Name(call));
    return names;
  }
  static BOOL Log(CCallLog& log, const std::string& name, LONG duration = 60) {
    tagCLOGINFO call = SampleCall(name.c_str());
    call.Duration = duration;
    return log.Update(&call, nullptr);
  }
  static CCLogInfo* Find(CCallLog& log, const std::string& name) {
    for (CCLogInfo* call : Calls(log))
      if (Name(call) == name) return call;
    return nullptr;
  }
};

TEST_F(SharedCallLog, ASaveTakesInOtherHostsCallsAndDropsWhatTheyRemoved) {
  auto a = MakeLog(), b = MakeLog();
  std::vector<std::string> heardA;
  ASSERT_TRUE(a->Register(AsCallback(Hear), &heardA));
  ASSERT_TRUE(Log(*a, "a1"));
  ASSERT_TRUE(Log(*a, "a2"));
  ASSERT_TRUE(Log(*b, "b1"));
  EXPECT_EQ(FileCalls(), (std::vector<std::string>{"a1", "a2", "b1"}));
  ASSERT_TRUE(Log(*a, "a3"));
  EXPECT_EQ(FileCalls(), (std::vector<std::string>{"a1", "a2", "b1", "a3"}));
  EXPECT_EQ(Names(*a), (std::vector<std::string>{"a1", "a2", "b1", "a3"}));

  // Every call of a log keeps an identifier of its own.
  std::map<LONG, std::string> ids;
  for (CCLogInfo* call : Calls(*a)) EXPECT_TRUE(ids.emplace(call->GetID(), Name(call)).second) << Name(call);

  // b removes a1, which it took in; a drops its copy at its next save.
  tagCLOGINFO doomed = *Find(*b, "a1")->GetInfo();
  ASSERT_TRUE(b->Delete(&doomed));
  EXPECT_EQ(FileCalls(), (std::vector<std::string>{"a2", "b1", "a3"}));
  ASSERT_TRUE(Log(*a, "a4"));
  EXPECT_EQ(FileCalls(), (std::vector<std::string>{"a2", "b1", "a3", "a4"}));
  EXPECT_EQ(Names(*a), (std::vector<std::string>{"a2", "b1", "a3", "a4"}));

  // b clears the log: what it knew goes, a4, saved since, stays.
  ASSERT_TRUE(b->Clear());
  EXPECT_EQ(FileCalls(), (std::vector<std::string>{"a4"}));
  // a changed a2 meanwhile: its change is kept; b1 and a3, which a left as they were, go.
  tagCLOGINFO changed = *Find(*a, "a2")->GetInfo();
  changed.Duration = 99;
  ASSERT_TRUE(a->Update(&changed, nullptr));
  EXPECT_EQ(FileCalls(), (std::vector<std::string>{"a4", "a2"}));
  EXPECT_EQ(Find(*a, "a2")->GetInfo()->Duration, 99);
  EXPECT_EQ(heardA, (std::vector<std::string>{"+a1", "+a2", "+a3", "+b1", "+a4", "-a1", "-b1", "-a3"}));
  a.reset();
  b.reset();
  EXPECT_EQ(FileCalls(), (std::vector<std::string>{"a4", "a2"}));
}

TEST_F(SharedCallLog, ALogGoingAwayTellsItsCallbacksNothingOfWhatItsLastSaveTakesIn) {
  auto a = MakeLog(), b = MakeLog();
  auto heard = std::make_unique<std::vector<std::string>>();
  ASSERT_TRUE(a->Register(AsCallback(Hear), heard.get()));
  ASSERT_TRUE(Log(*a, "a1"));
  ASSERT_TRUE(Log(*b, "b1"));
  ASSERT_TRUE(Log(*b, "b2"));
  const std::vector<std::string> before = *heard;
  EXPECT_EQ(before, (std::vector<std::string>{"+a1"}));
  a.reset();
  EXPECT_EQ(*heard, before);
  EXPECT_EQ(FileCalls(), (std::vector<std::string>{"a1", "b1", "b2"}));
}

// A save that writes nothing leaves what the log knows of the file as it was: its next save
// still tells its own change of a call from another host's call.
TEST_F(SharedCallLog, ASaveThatWritesNothingKeepsWhatTheLogKnowsOfTheFile) {
  auto a = MakeLog(), b = MakeLog();
  ASSERT_TRUE(Log(*a, "a1"));
  ASSERT_TRUE(Log(*b, "b1"));
  tagCLOGINFO changed = *Find(*b, "a1")->GetInfo();
  changed.Duration = 99;
  {
    CFile holder;  // another program has the file open: it is not replaced
    ASSERT_TRUE(holder.Open("C:\\DATA\\CALL.LOG", CFile::modeRead | CFile::shareDenyWrite));
    EXPECT_FALSE(b->Update(&changed, nullptr));
    holder.Abort();
  }
  EXPECT_EQ(FileCalls(), (std::vector<std::string>{"a1", "b1"}));
  ASSERT_TRUE(Log(*a, "a2"));
  ASSERT_TRUE(Log(*b, "b2"));
  EXPECT_EQ(FileCalls(), (std::vector<std::string>{"a1", "b1", "a2", "b2"}));
  EXPECT_EQ(Find(*b, "a1")->GetInfo()->Duration, 99);
  ASSERT_TRUE(Log(*a, "a3"));
  EXPECT_EQ(Names(*a), (std::vector<std::string>{"a1", "b1", "a2", "b2", "a3"}));
  EXPECT_EQ(Find(*a, "a1")->GetInfo()->Duration, 99);
}

TEST_F(SharedCallLog, AHostWhoseFormCannotBeMergedIsToldTheLogIsInUseAndWritesNothing) {
  std::vector<std::string> notes;
  auto previous = qv::kernel::set_debug_sink([&](std::string_view text) { notes.emplace_back(text); });
  {
    auto a = std::make_unique<NotedLog>(), b = std::make_unique<NotedLog>();
    a->note = "a's note";
    b->note = "b's note";
    ASSERT_TRUE(Log(*a, "a1"));
    const std::string saved = LogBytes();
    EXPECT_FALSE(Log(*b, "b1"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(LogBytes(), saved);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("in use by another program"), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("CALL.LOG"), std::string::npos) << notes[0];
    ASSERT_TRUE(Log(*a, "a2"));
    EXPECT_EQ(FileCalls(LogClass::noted), (std::vector<std::string>{"a1", "a2"}));
    b.reset();  // its last save is refused as well
    EXPECT_EQ(FileCalls(LogClass::noted), (std::vector<std::string>{"a1", "a2"}));
    NotedLog reader;
    EXPECT_EQ(std::string(reader.note), "a's note");
  }
  qv::kernel::set_debug_sink(previous);
  EXPECT_FALSE(std::filesystem::exists(DataFile("CALL.LOG.unread-1")));
}

// A call's name in the shared test: host h's call i.
std::string HostCall(int host, uint32_t i) { return "host " + std::to_string(host) + " call " + std::to_string(i); }
constexpr uint32_t kDeleted = 0x80000000u;
constexpr uint32_t kDeleting = 0x40000000u;  // a delete begins: the call may be there or not

// Hosts that log and delete at once, each its own log on the file; a host that is killed is
// killed after kill_after[host] (0: never). Each logged call and each delete that was saved is
// acknowledged; then the file holds every acknowledged call but the acknowledged deletes, once.
class SharedCallLogHosts : public SharedCallLog {
 protected:
  // A host whose log is not destroyed ends without its last save, so that the saves it
  // acknowledged must have kept the other hosts' calls themselves.
  void Run(const std::vector<std::chrono::microseconds>& kill_after, uint32_t calls, LogClass kind, bool destroyed) {
    const std::vector<int> ends = qv::test::run_hosts<uint32_t>(
        static_cast<int>(kill_after.size()),
        [&](int host, const std::function<void(const uint32_t&)>& ack, qv::test::HostSide& side) {
          auto log = MakeHostLog(kind);
          side.wait_for_start();
          for (uint32_t i = 1; i <= calls; ++i) {
            if (Log(*log, HostCall(round_ * 10 + host, i))) ack(i);
            // Every third call removes the one logged two before.
            CCLogInfo* old = i % 3 == 0 ? Find(*log, HostCall(round_ * 10 + host, i - 2)) : nullptr;
            if (old) {
              tagCLOGINFO record = *old->GetInfo();
              ack(kDeleting | (i - 2));
              if (log->Delete(&record)) ack(kDeleted | (i - 2));
            }
          }
          if (!destroyed) _exit(0);
        },
        [&](int host, const uint32_t& n) {
          const std::string name = HostCall(round_ * 10 + host, n & ~(kDeleted | kDeleting));
          if (n & kDeleting) {
            kept_.erase(name);
          } else if (n & kDeleted) {
            kept_.erase(name);
            deleted_.insert(name);
          } else {
            kept_.insert(name);
          }
        },
        kill_after);
    for (size_t host = 0; host < ends.size(); ++host)
      EXPECT_TRUE(qv::test::host_ended_well(ends[host], kill_after[host].count() > 0)) << "host " << host;
    ++round_;
    std::map<std::string, int> inFile;
    for (const std::string& name : FileCalls(kind)) ++inFile[name];
    for (const auto& [name, count] : inFile) EXPECT_EQ(count, 1) << name << " is in the file " << count << " times";
    for (const std::string& name : kept_) EXPECT_EQ(inFile.count(name), 1u) << name << " was saved and is gone";
    for (const std::string& name : deleted_) EXPECT_EQ(inFile.count(name), 0u) << name << " was deleted and is back";
  }

  int round_ = 0;
  std::set<std::string> kept_, deleted_;
};

// The log's class and a host's own class that stores the log as the log does merge alike.
TEST_F(SharedCallLogHosts, TwoHostsLoggingAndDeletingAtOnceLoseNoCall) {
  for (LogClass kind : {LogClass::log, LogClass::dialing}) {
    SCOPED_TRACE(kind == LogClass::log ? "the log's class" : "a host's own class");
    for (bool destroyed : {false, true}) {
      kept_.clear();
      deleted_.clear();
      Run({std::chrono::microseconds(0), std::chrono::microseconds(0)}, 30, kind, destroyed);
      EXPECT_EQ(kept_.size(), 2u * 20u);
      EXPECT_EQ(deleted_.size(), 2u * 10u);
    }
  }
}

TEST_F(SharedCallLogHosts, HostsKilledWhileTheyLogKeepEveryAcknowledgedCall) {
  for (LogClass kind : {LogClass::log, LogClass::dialing}) {
    SCOPED_TRACE(kind == LogClass::log ? "the log's class" : "a host's own class");
    for (int round = 0; round < 8 && !HasFailure(); ++round) {
      const std::chrono::microseconds soon(2000 + 3000 * round);
      Run({soon, round % 2 ? std::chrono::microseconds(0) : soon * 2}, 12, kind, round % 4 < 2);
    }
    EXPECT_GT(kept_.size(), 12u);
  }
}

// Hosts whose own log class stores more than the log's form cannot take in each other's saves:
// the host that finds the file saved by another since it read it is told that the log is in use,
// and writes nothing; every save that was acknowledged stays, with and without kills.
TEST_F(SharedCallLogHosts, HostsWhoseOwnFormCannotBeMergedLoseNoAcknowledgedCall) {
  Run({std::chrono::microseconds(0), std::chrono::microseconds(0)}, 30, LogClass::noted, true);
  EXPECT_GE(kept_.size(), 1u);
  for (int round = 0; round < 6 && !HasFailure(); ++round) {
    const std::chrono::microseconds soon(2000 + 3000 * round);
    Run({soon, round % 2 ? std::chrono::microseconds(0) : soon * 2}, 12, LogClass::noted, round % 4 < 2);
  }
}

}  // namespace
}  // namespace phonelog_test
