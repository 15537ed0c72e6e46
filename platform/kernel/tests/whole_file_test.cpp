// Whole files: the writers' lock with its bounded wait, and what interrupted replaces leave behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "kernel/errors.h"
#include "kernel/testing.h"
#include "kernel/whole_file.h"
#include "temp_root.h"

namespace {

using qv::test::read_file;
using qv::test::write_file;

// Runs the whole-file replace and its lock in temporary platform roots and compares directory
// listings, file contents and timings. One test plants files with names close to a leftover's, one
// holds the lock while a second replace tries for it, and one forks real processes to ask which
// writers have ended.
std::set<std::string> names_in(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// User plus system time of the whole process. Sleeping adds almost nothing to it, which tells a
// blocked wait from a polling one.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Limits the lock wait for one scope; the destructor runs even when a failed ASSERT returns early.
class LockWaitLimit {
 public:
  explicit LockWaitLimit(std::chrono::milliseconds ms) { qv::kernel::testing::set_lock_wait_limit(ms); }
  ~LockWaitLimit() { qv::kernel::testing::set_lock_wait_limit(std::chrono::milliseconds(0)); }
};

TEST(WholeFile, ReplaceRemovesOnlyItsOwnTargetsLeftovers) {
  qv::test::TempRoot root;
  const auto dir = root.path() / "dir";
  const std::set<std::string> kept = {
      ".other.ini.tmp-AbC123",  // another file's
      ".win.ini.tmp-short",     // not six letters or digits
      ".win.ini.tmp-AbC12!",
      "win.ini.tmp-AbC123",     // no leading dot
      ".win.ini.bak",
      ".win.ini.tmp-AbC1234",
  };
  for (const std::string& name : kept) write_file(dir / name, "someone's");
  write_file(dir / ".win.ini.tmp-AbC123", "left by a killed writer");
  write_file(dir / ".WIN.INI.tmp-xyz789", "the same file, named in other case");

  ASSERT_TRUE(qv::kernel::replace_file_atomically(dir / "win.ini", "[s]\r\n"));
  std::set<std::string> expected = kept;
  expected.insert("win.ini");
  EXPECT_EQ(names_in(dir), expected);
  EXPECT_EQ(read_file(dir / "win.ini"), "[s]\r\n");
}

TEST(WholeFile, WaitForTheLockIsBoundedAndDoesNotSpin) {
  qv::test::TempRoot root;
  const auto target = root.path() / "dir" / "shared.ini";
  write_file(target, "old");
  const LockWaitLimit limit(std::chrono::milliseconds(400));
  {
    qv::kernel::WholeFileLock held(target);  // another writer, as far as the next lock can tell
    ASSERT_TRUE(held.held());
    const double cpu_before = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    // This call takes the lock itself, so it runs into the one held above and gives up after 400
    // ms.
    EXPECT_FALSE(qv::kernel::replace_file_atomically(target, "new"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_LT(cpu_seconds() - cpu_before, 0.2) << "the wait spun";
    EXPECT_EQ(read_file(target), "old");
    // Passing the held lock lets the replace proceed without waiting for it again.
    EXPECT_TRUE(qv::kernel::replace_file_atomically(held, target, "mine"));
  }
  EXPECT_TRUE(qv::kernel::replace_file_atomically(target, "new"));
  EXPECT_EQ(read_file(target), "new");
  // Neither the lock nor the replace that timed out leaves a file beside the target.
  EXPECT_EQ(names_in(target.parent_path()), (std::set<std::string>{"shared.ini"}));
}

}  // namespace

// A file named by its writer's process id is a killed writer's only when that process has ended.
TEST(WholeFile, OnlyAWriterThatHasEndedLeftItsFile) {
  const pid_t running = fork();
  ASSERT_GE(running, 0);
  if (running == 0) {
    pause();
    _exit(0);
  }
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  // Until it is reaped, an ended child keeps its process id as a zombie.
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);

  EXPECT_TRUE(qv::kernel::writer_has_ended(std::to_string(ended)));
  EXPECT_FALSE(qv::kernel::writer_has_ended(std::to_string(running)));
  EXPECT_FALSE(qv::kernel::writer_has_ended(std::to_string(getpid())));
  // Text that is no usable process id gives false, even a number too large for a Linux process.
  for (const char* text : {"", "0", "12a", "-5", "1234567890"}) EXPECT_FALSE(qv::kernel::writer_has_ended(text)) << text;

  // The child would stay in pause() after the test, so it is killed and reaped.
  kill(running, SIGKILL);
  waitpid(running, nullptr, 0);
}
