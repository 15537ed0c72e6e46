// "CALL.LOG" under a host that dies while it saves: every acknowledged save is in the file, the
// file always reads whole, and the next save clears what a killed one left.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "crash_child.h"
#include "kernel/testing.h"
#include "log_file.h"
#include "log_fixture.h"

namespace phonelog_test {
namespace {

constexpr uint32_t kCallsPerChild = 10;

std::string CallName(int run, uint32_t i) { return "run " + std::to_string(run) + " call " + std::to_string(i); }

// A log that reads the file and nothing else.
class FileReader : public CCallLog {
 public:
  FileReader() = default;
};

class CallLogCrash : public CallLogTest {
 protected:
  std::set<std::string> FilesInDataDirectory() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(DataFile().parent_path()))
      names.insert(e.path().filename().string());
    return names;
  }
  // The names of the calls in the file, and whether it read whole.
  bool ReadFile(std::set<std::string>& names) const {
    CFile file;
    if (!file.Open("C:\\DATA\\CALL.LOG", CFile::modeRead | CFile::shareDenyNone)) return true;  // none saved yet
    FileReader log;
    BOOL whole = FALSE;
    const BOOL read = qv::phonelog::read_log(file, log, &whole);
    file.Abort();
    for (POSITION pos = log.GetCallList().GetHeadPosition(); pos;)
      names.insert(static_cast<CCLogInfo*>(log.GetCallList().GetNext(pos))->GetInfo()->TextB);
    return read && whole;
  }
};

// Adds kCallsPerChild calls, acknowledging each save.
void AddCalls(int run, const qv::test::Ack& ack, std::unique_ptr<CCallLog> log) {
  for (uint32_t i = 1; i <= kCallsPerChild; ++i) {
    tagCLOGINFO call = SampleCall(CallName(run, i).c_str());
    if (!log->Update(&call, nullptr)) return;
    ack(i);
  }
}

TEST_F(CallLogCrash, EveryAcknowledgedSaveSurvivesAKillAtAnyPoint) {
  const int runs = qv::test::crash_runs(100);
  std::mt19937 random(20261219);
  std::vector<std::string> acked;
  int left_a_temp_file = 0;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    using Step = qv::kernel::testing::ReplaceStep;
    std::vector<uint32_t> acks;
    if (run % 2 == 0) {
      const auto step = static_cast<Step>((run / 2) % 4);
      const uint32_t nth = static_cast<uint32_t>((run / 8) % 3 + 1);
      acks = qv::test::run_and_kill(
          [&](const qv::test::Ack& ack) {
            auto log = MakeLog();
            uint32_t seen = 0;
            qv::kernel::testing::set_replace_step_hook([&](Step s) {
              if (s == step && ++seen == nth) ::raise(SIGKILL);
            });
            AddCalls(run, ack, std::move(log));
          },
          std::chrono::microseconds(0));
    } else {
      const std::chrono::microseconds delay(std::uniform_int_distribution<int>(0, 20000)(random));
      acks = qv::test::run_and_kill([&](const qv::test::Ack& ack) { AddCalls(run, ack, MakeLog()); }, delay);
    }
    for (uint32_t i : acks) acked.push_back(CallName(run, i));

    std::set<std::string> names;
    ASSERT_TRUE(ReadFile(names)) << "the file does not read whole";
    for (const std::string& name : acked) ASSERT_TRUE(names.count(name)) << name << " was acknowledged and is gone";
    // The next save clears what a killed one left, and nothing else.
    if (FilesInDataDirectory().size() > 1) ++left_a_temp_file;
    {
      auto log = MakeLog();
      tagCLOGINFO call = SampleCall(CallName(run, 0).c_str());
      ASSERT_TRUE(log->Update(&call, nullptr));
      acked.push_back(CallName(run, 0));
    }
    ASSERT_EQ(FilesInDataDirectory(), std::set<std::string>{"CALL.LOG"});
  }
  EXPECT_GT(left_a_temp_file, 0) << "no kill landed inside a save";
}

}  // namespace
}  // namespace phonelog_test
