// The files' watch: what counts as a change, per group, and a forked child's own watch.
#include "kernel/file_watch.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "temp_root.h"

namespace {

namespace fs = std::filesystem;
using qv::test::write_file;

class FileWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(a_);
    fs::create_directories(b_);
    write_file(a_ / "ONE.DBF", "1");
    write_file(b_ / "TWO.DBF", "2");
  }
  // Group 0: ONE.DBF in folder a; group 1: TWO.DBF in folder b and THREE.DBF beside ONE.DBF.
  void Watch(qv::kernel::FileWatch& w, bool contents) {
    w.watch({{a_ / "ONE.DBF"}, {b_ / "TWO.DBF", a_ / "THREE.DBF"}}, contents);
    ASSERT_TRUE(w.may_have_changed(0));  // nothing is known of the time before
    ASSERT_TRUE(w.may_have_changed(1));
    ASSERT_FALSE(w.may_have_changed(0));
    ASSERT_FALSE(w.may_have_changed(1));
  }
  qv::test::TempRoot root_;
  fs::path a_ = root_.path() / "a", b_ = root_.path() / "b";
};

TEST_F(FileWatchTest, EachGroupHearsOfItsOwnFilesOnly) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& a, const fs::path& b)> change;
    bool contents;           // the watch counts writes
    bool group0, group1;     // what each group then answers
  };
  const Case cases[] = {
      {"another file made", [](auto& a, auto&) { write_file(a / "OTHER.DBF", "x"); }, true, false, false},
      {"a file removed", [](auto& a, auto&) { fs::remove(a / "ONE.DBF"); }, false, true, false},
      {"a file made", [](auto& a, auto&) { write_file(a / "THREE.DBF", "3"); }, false, false, true},
      {"a file renamed over", [](auto&, auto& b) {
         write_file(b / "NEW", "n");
         fs::rename(b / "NEW", b / "TWO.DBF");
       }, false, false, true},
      {"a file renamed away", [](auto& a, auto&) { fs::rename(a / "ONE.DBF", a / "ONE.OLD"); }, false, true, false},
      {"a write, names only", [](auto& a, auto&) { write_file(a / "ONE.DBF", "changed"); }, false, false, false},
      {"a write, contents too", [](auto& a, auto&) { write_file(a / "ONE.DBF", "changed"); }, true, true, false},
      {"the folder renamed", [](auto&, auto& b) { fs::rename(b, b.string() + ".moved"); }, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    qv::kernel::FileWatch w;
    Watch(w, c.contents);
    c.change(a_, b_);
    EXPECT_EQ(w.may_have_changed(0), c.group0);
    EXPECT_EQ(w.may_have_changed(1, false), c.group1);  // from the same look
    // A folder that went leaves nothing watched there: its files stay "maybe".
    if (!(c.group0 && c.group1)) { EXPECT_FALSE(w.may_have_changed(0)) << "a change is told once"; }
    fs::remove_all(a_);
    fs::remove_all(b_);
    fs::remove_all(b_.string() + ".moved");
  }
}

// A forked child shares the descriptor; it must make its own watch rather than take the parent's
// events, its own included.
TEST_F(FileWatchTest, AForkedChildLeavesTheParentsEventsAlone) {
  qv::kernel::FileWatch w;
  Watch(w, false);
  const pid_t pid = fork();
  if (pid == 0) {
    const bool maybe = w.may_have_changed(0);  // a new watch knows nothing yet
    const bool quiet = !w.may_have_changed(0);
    fs::remove(a_ / "ONE.DBF");
    _exit(maybe && quiet ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(w.may_have_changed(0));
  EXPECT_FALSE(w.may_have_changed(1));
}

TEST_F(FileWatchTest, WithoutAFolderToWatchEveryLookAnswersMaybe) {
  qv::kernel::FileWatch w;
  w.watch({{root_.path() / "missing" / "X.DBF"}}, false);
  EXPECT_TRUE(w.may_have_changed(0));
  EXPECT_TRUE(w.may_have_changed(0));
  EXPECT_TRUE(w.may_have_changed(7));
}

}  // namespace
