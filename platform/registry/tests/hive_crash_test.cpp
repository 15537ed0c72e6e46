// Hives under writers that die and writers that run at once: every acknowledged value lasts, the
// file always reads whole, nothing of a killed write stays behind, and no wait lasts for ever.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "crash_child.h"
#include "hive_file.h"
#include "kernel/testing.h"
#include "regedit_format.h"
#include "registry/registry.h"
#include "registry/store.h"
#include "registry_helpers.h"
#include "temp_root.h"

namespace {

using qv::test::dword_bytes;
using qv::test::OwnedKey;
using qv::test::read_file;
using qv::test::reg_create;
using qv::test::reg_get;
using qv::test::reg_set;

// Acknowledged numbers run from 1 to 20, and each number is also the data of its value.
constexpr uint32_t kWritesPerChild = 20;

// Matches the mark anywhere in the file name, so the temporary files of both hives count.
std::vector<std::string> temp_files(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.find(".tmp-") != std::string::npos) names.push_back(name);
  }
  return names;
}

// Run 3, write 7 gives "r3_7". As the run is part of the name, no later run overwrites a value
// that an earlier one acknowledged.
std::string value_name(int run, uint32_t i) { return "r" + std::to_string(run) + "_" + std::to_string(i); }

// Sets kWritesPerChild values of this run, acknowledging each.
void set_values(int run, const qv::test::Ack& ack) {
  OwnedKey k(reg_create(HKEY_CURRENT_USER, "Crash"));
  for (uint32_t i = 1; i <= kWritesPerChild; ++i) {
    // The acknowledgement comes after the set has succeeded. A kill between the two leaves a value
    // that is stored but not acknowledged, which the check allows; the reverse would be a loss.
    if (reg_set(k.get(), value_name(run, i).c_str(), REG_DWORD, dword_bytes(i)) != ERROR_SUCCESS) return;
    ack(i);
  }
}

// The hive as the registry reads it, with its journal; it must read whole.
qv::registry::ParsedHive load_user_hive(const std::filesystem::path& hive, uint64_t* journal_used = nullptr) {
  // Loads through HiveFile instead of the API, so the result comes from the files and not from
  // what this process holds of them.
  qv::registry::ParsedHive parsed;
  qv::registry::FileStamp stamp;
  std::string problem;
  EXPECT_EQ(qv::registry::HiveFile(hive).load("HKEY_CURRENT_USER", parsed, stamp, problem, journal_used),
            ERROR_SUCCESS)
      << problem;
  return parsed;
}

// Kills writers at each step of a whole write and of a journal append (with journal, every set
// goes to the journal until it is as large as the hive, which is then written whole).
void kill_writers_and_check(bool journal) {
  qv::test::TempRoot root;
  const auto hive = root.path() / "user.reg";
  qv::registry::testing::set_journal_threshold(journal ? 0 : qv::registry::kJournalThreshold);
  const int runs = qv::test::crash_runs(150);
  // The fixed seed repeats the same series of delays, though where a kill lands still depends on
  // the scheduler.
  std::mt19937 random(20261219);
  // Kept for all runs, since a later whole write could also lose what an earlier run stored.
  std::vector<std::vector<uint32_t>> acked(runs);
  int left_a_temp_file = 0;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    using Step = qv::kernel::testing::ReplaceStep;
    using JournalStep = qv::registry::testing::JournalStep;
    std::chrono::microseconds delay{0};
    // Even runs die at a chosen step, odd ones after a random delay, which also reaches points
    // between the steps.
    if (run % 2 == 0) {
      // At each step of a write, for the first few writes.
      const int steps = journal ? 8 : 4;
      // With the journal, run 18 gives step 9 % 8 = 1 and nth 18 / 16 % 3 + 1 = 2, so the child
      // dies the second time it reaches step 1. Without it, the same run gives step 9 % 4 = 1 and
      // nth 18 / 8 % 3 + 1 = 3.
      const int step = (run / 2) % steps;
      const uint32_t nth = static_cast<uint32_t>((run / (2 * steps)) % 3 + 1);
      acked[run] = qv::test::run_and_kill(
          [&](const qv::test::Ack& ack) {
            uint32_t seen = 0;
            if (step < 4) {
              qv::kernel::testing::set_replace_step_hook([&](Step s) {
                // The comparison comes first, so that seen counts visits to the chosen step alone.
                // SIGKILL cannot be caught, so no destructor or handler tidies up.
                if (s == static_cast<Step>(step) && ++seen == nth) ::raise(SIGKILL);
              });
            } else {
              qv::registry::testing::set_journal_step_hook([&](JournalStep s) {
                // Steps 4 to 7 stand for the journal steps 0 to 3.
                if (s == static_cast<JournalStep>(step - 4) && ++seen == nth) ::raise(SIGKILL);
              });
            }
            set_values(run, ack);
          },
          delay);
    } else {
      // In microseconds, so the kill comes at most 15 ms after the start of the wait.
      delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 15000)(random));
      acked[run] = qv::test::run_and_kill([&](const qv::test::Ack& ack) { set_values(run, ack); }, delay);
    }

    // Read before this process writes anything, while the files are still as the killed writer
    // left them.
    const qv::registry::ParsedHive parsed = load_user_hive(hive);
    // The key may be missing when the writer died before creating it. That is right as long as
    // nothing was acknowledged; otherwise the null key fails the assertion below.
    const qv::registry::Key* key = qv::registry::find_key(parsed.root, std::vector<std::string>{"Crash"});
    for (int r = 0; r <= run; ++r) {
      for (uint32_t i : acked[r]) {
        const qv::registry::Value* v = key ? key->value(value_name(r, i)) : nullptr;
        ASSERT_TRUE(v && v->data == dword_bytes(i)) << value_name(r, i) << " was acknowledged and is gone";
      }
    }
    // The next writer cuts off a record cut short, and the next whole write clears the temporary
    // files a killed one left.
    if (!temp_files(root.path()).empty()) ++left_a_temp_file;
    qv::registry::reload();
    // The run number differs each time, so this is a real change and not a set of the same bytes.
    ASSERT_EQ(reg_set(HKEY_CURRENT_USER, "after", REG_DWORD, dword_bytes(static_cast<DWORD>(run))), ERROR_SUCCESS);
    const auto journal_file = root.path() / "user.reg.journal";
    if (std::filesystem::exists(journal_file)) {
      uint64_t used = 0;
      load_user_hive(hive, &used);
      // Bytes used equal to the file size mean that no partial record is left at the end.
      EXPECT_EQ(used, std::filesystem::file_size(journal_file));
    }
    // The set may have gone to the journal and left the temporary files alone. Deleting a value
    // writes the hive whole, which is what clears them.
    if (journal) { ASSERT_EQ(RegDeleteValueA(HKEY_CURRENT_USER, "after"), ERROR_SUCCESS); }
    ASSERT_EQ(temp_files(root.path()), std::vector<std::string>{});
  }
  qv::registry::testing::set_journal_threshold(qv::registry::kJournalThreshold);
  // Without this, the test could pass although the kills had missed the writes.
  EXPECT_GT(left_a_temp_file, 0) << "no kill landed inside a write";
  OwnedKey k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Crash", 0, KEY_READ, k.out()), ERROR_SUCCESS);
  // The values of the last run are read once more through the API, as a program would see them.
  for (uint32_t i : acked[runs - 1]) EXPECT_EQ(reg_get(k.get(), value_name(runs - 1, i).c_str()).data, dword_bytes(i));
}

TEST(HiveCrash, EveryAcknowledgedValueSurvivesAKillAtAnyPoint) { kill_writers_and_check(false); }

TEST(HiveCrash, EveryAcknowledgedValueInTheJournalSurvivesAKillAtAnyPoint) { kill_writers_and_check(true); }

// Waits for every child until the deadline; those still running then are killed and counted.
int unfinished_after(std::vector<pid_t>& children, std::chrono::seconds bound, bool& all_ok) {
  // One deadline serves all the children together: a slow first child uses up time of the others.
  // The steady clock does not jump when the system time is set.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  all_ok = true;
  int unfinished = 0;
  for (pid_t pid : children) {
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ++unfinished;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child killed at the deadline did not exit by itself, so it clears all_ok as well as being
    // counted.
    all_ok = all_ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  children.clear();
  return unfinished;
}

TEST(HiveSharing, WritersInSeveralProcessesAtOnceFinishAndLoseNothing) {
  qv::test::TempRoot root;
  constexpr int kRounds = 5, kProcesses = 4, kValues = 20;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
      const pid_t pid = ::fork();
      // The child leaves by _exit, so it neither runs the destructor of the root it shares with
      // the parent nor goes on with the test.
      if (pid == 0) {
        bool ok = true;
        for (int i = 0; i < kValues && ok; ++i) {
          OwnedKey k(reg_create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared"));
          // Process 2 writes "0_2_19" last in round 0. No two writers share a name, so a missing
          // value means that one writer overwrote the work of another.
          const std::string name = std::to_string(round) + "_" + std::to_string(p) + "_" + std::to_string(i);
          ok = reg_set(k.get(), name.c_str(), REG_DWORD, dword_bytes(static_cast<DWORD>(i))) == ERROR_SUCCESS &&
               reg_get(k.get(), name.c_str()).data == dword_bytes(static_cast<DWORD>(i));
        }
        ::_exit(ok ? 0 : 1);
      }
      children.push_back(pid);
    }
    bool all_ok = false;
    ASSERT_EQ(unfinished_after(children, std::chrono::seconds(60), all_ok), 0) << "round " << round;
    EXPECT_TRUE(all_ok) << "round " << round;
  }
  OwnedKey k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", 0, KEY_READ, k.out()), ERROR_SUCCESS);
  // All 5 * 4 * 20 = 400 values are checked at the end, so a loss in a later round shows too.
  for (int round = 0; round < kRounds; ++round)
    for (int p = 0; p < kProcesses; ++p)
      for (int i = 0; i < kValues; ++i) {
        const std::string name = std::to_string(round) + "_" + std::to_string(p) + "_" + std::to_string(i);
        EXPECT_EQ(reg_get(k.get(), name.c_str()).data, dword_bytes(static_cast<DWORD>(i))) << name;
      }
  EXPECT_EQ(temp_files(root.path()), std::vector<std::string>{});
}

TEST(HiveSharing, LockHeldByAStuckProcessFailsReadsAndWritesInTime) {
  qv::test::TempRoot root;
  // Has to come first: the open below does not create the lock file.
  ASSERT_EQ(reg_set(HKEY_CURRENT_USER, "v", REG_DWORD, dword_bytes(1)), ERROR_SUCCESS);
  const int stuck = ::open((root.path() / "user.reg.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(stuck, 0);
  // flock ties the lock to this open file description, so a process that opens the file itself has
  // to wait for it.
  ASSERT_EQ(::flock(stuck, LOCK_EX), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(20);  // a wait without a bound ends the child here
    // Set in the child alone and far below its alarm of 20 seconds, so a bounded wait ends well
    // before the alarm.
    qv::kernel::testing::set_lock_wait_limit(std::chrono::milliseconds(300));
    const bool write_timed_out = reg_set(HKEY_CURRENT_USER, "v", REG_DWORD, dword_bytes(2)) == ERROR_TIMEOUT;
    qv::registry::reload();  // a reload reads under the lock too
    const bool read_timed_out = reg_get(HKEY_CURRENT_USER, "v").result == ERROR_TIMEOUT;
    ::_exit(write_timed_out && read_timed_out ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(stuck);
  // The alarm ends the child by a signal, which is no normal exit.
  ASSERT_TRUE(WIFEXITED(status)) << "the child waited for ever";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Closing the descriptor, after the child is gone, has freed the lock. The value is still 1, so
  // the write that timed out changed nothing.
  EXPECT_EQ(reg_get(HKEY_CURRENT_USER, "v").data, dword_bytes(1));
}

}  // namespace
