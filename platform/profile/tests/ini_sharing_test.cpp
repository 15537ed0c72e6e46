// INI files that several processes edit at once: every edit lasts, nothing is left behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "profile/profile.h"
#include "temp_root.h"

namespace {

// Each process writes its own 25 keys to one section, 100 in all. A writer that saved a copy read
// before another's edit would drop that edit, and its key would be missing below.
TEST(IniSharing, EditsFromSeveralProcessesAtOnceAreAllKept) {
  qv::test::TempRoot root;
  constexpr int kProcesses = 4, kKeys = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < kKeys && ok; ++i) {
        const std::string key = "k" + std::to_string(p) + "_" + std::to_string(i);
        ok = WritePrivateProfileStringA("Shared", key.c_str(), std::to_string(i).c_str(), "SHARED.INI") != FALSE;
      }
      // _exit ends the child without running destructors or exit handlers, so it neither destroys
      // the parent's root nor goes on with the tests.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    // If waitpid fails, -1 stays in place and does not count as a normal exit.
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kKeys; ++i) {
      const std::string key = "k" + std::to_string(p) + "_" + std::to_string(i);
      // The default of -1 is never written, so a lost key can't pass for a value from 0 to 24.
      EXPECT_EQ(GetPrivateProfileIntA("Shared", key.c_str(), -1, "SHARED.INI"), i) << key;
    }
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(root.drive_c() / "windows"))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"SHARED.INI"});
}

}  // namespace
