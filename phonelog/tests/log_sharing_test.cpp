// Two hosts on one "CALL.LOG": a save takes in the calls another host saved since, and drops
// those it removed, so that neither host's calls are lost, also when hosts are killed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "log_file.h"
#include "log_fixture.h"

namespace phonelog_test {
namespace {

// A log that reads the file and nothing else.
class FileReader : public CCallLog {
 public:
  FileReader() = default;
};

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
  // The names of the calls in the file, in order; fails the test when it does not read whole.
  std::vector<std::string> FileCalls() {
    std::vector<std::string> names;
    CFile file;
    if (!file.Open("C:\\DATA\\CALL.LOG", CFile::modeRead | CFile::shareDenyNone)) return names;
    FileReader log;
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

// A call's name in the shared test: host h's call i.
std::string HostCall(int host, uint32_t i) { return "host " + std::to_string(host) + " call " + std::to_string(i); }
constexpr uint32_t kDeleted = 0x80000000u;
constexpr uint32_t kDeleting = 0x40000000u;  // a delete begins: the call may be there or not

// Hosts that log and delete at once, each its own log on the file; a host that is killed is
// killed after kill_after[host] (0: never). Each logged call and each delete that was saved is
// acknowledged; then the file holds every acknowledged call but the acknowledged deletes, once.
class SharedCallLogHosts : public SharedCallLog {
 protected:
  void Run(const std::vector<std::chrono::microseconds>& kill_after, uint32_t calls) {
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<std::pair<pid_t, int>> hosts;
    for (int host = 0; host < static_cast<int>(kill_after.size()); ++host) {
      int acks[2];
      ASSERT_EQ(pipe(acks), 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(acks[0]);
        close(start[1]);
        auto log = MakeLog();
        char go = 0;
        if (read(start[0], &go, 1) != 1) _exit(3);
        auto ack = [&](uint32_t n) {
          if (write(acks[1], &n, sizeof n) != static_cast<ssize_t>(sizeof n)) _exit(4);
        };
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
        log.reset();
        _exit(0);
      }
      close(acks[1]);
      hosts.emplace_back(child, acks[0]);
    }
    close(start[0]);
    const std::string go(hosts.size(), 'g');
    ASSERT_EQ(write(start[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
    close(start[1]);
    const auto began = std::chrono::steady_clock::now();
    for (size_t host = 0; host < hosts.size(); ++host) {
      if (kill_after[host].count() > 0) {
        std::this_thread::sleep_until(began + kill_after[host]);
        kill(hosts[host].first, SIGKILL);
      }
    }
    for (size_t host = 0; host < hosts.size(); ++host) {
      auto [child, fd] = hosts[host];
      uint32_t n = 0;
      while (read(fd, &n, sizeof n) == static_cast<ssize_t>(sizeof n)) {
        const std::string name = HostCall(round_ * 10 + static_cast<int>(host), n & ~(kDeleted | kDeleting));
        if (n & kDeleting) {
          kept_.erase(name);
        } else if (n & kDeleted) {
          kept_.erase(name);
          deleted_.insert(name);
        } else {
          kept_.insert(name);
        }
      }
      close(fd);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      if (kill_after[host].count() == 0) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      }
    }
    ++round_;
    std::map<std::string, int> inFile;
    for (const std::string& name : FileCalls()) ++inFile[name];
    for (const auto& [name, count] : inFile) EXPECT_EQ(count, 1) << name << " is in the file " << count << " times";
    for (const std::string& name : kept_) EXPECT_EQ(inFile.count(name), 1u) << name << " was saved and is gone";
    for (const std::string& name : deleted_) EXPECT_EQ(inFile.count(name), 0u) << name << " was deleted and is back";
  }

  int round_ = 0;
  std::set<std::string> kept_, deleted_;
};

TEST_F(SharedCallLogHosts, TwoHostsLoggingAndDeletingAtOnceLoseNoCall) {
  Run({std::chrono::microseconds(0), std::chrono::microseconds(0)}, 30);
  EXPECT_EQ(kept_.size(), 2u * 20u);
  EXPECT_EQ(deleted_.size(), 2u * 10u);
}

TEST_F(SharedCallLogHosts, HostsKilledWhileTheyLogKeepEveryAcknowledgedCall) {
  for (int round = 0; round < 8 && !HasFailure(); ++round) {
    const std::chrono::microseconds soon(2000 + 3000 * round);
    Run({soon, round % 2 ? std::chrono::microseconds(0) : soon * 2}, 12);
  }
  EXPECT_GT(kept_.size(), 12u);
}

}  // namespace
}  // namespace phonelog_test
