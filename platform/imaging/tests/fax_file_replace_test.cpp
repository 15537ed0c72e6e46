// A fax file written whole over an old one: the old one's permission bits stay, and what writers
// killed part way left beside the file goes with the next write of it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "fax_files.h"
#include "gdi_fixture.h"
#include "imaging/fax_document.h"
#include "imaging/imaging.h"

namespace {

class FaxFileReplace : public qv::test::GdiTest {
 protected:
  void SetUp() override {
    GdiTest::SetUp();
    std::filesystem::create_directories(dir());
  }
  std::filesystem::path dir() const { return root_.drive_c() / "FAX"; }
  static void save(const std::filesystem::path& file) {
    IMGIMAGE page{};
    ASSERT_EQ(ImgCreate(&page, 64, 8, 1), IMG_SUCCESS);
    ASSERT_EQ(ImgAllocate(&page, IMG_ALLOC_ZEROED), IMG_SUCCESS);
    std::string error;
    EXPECT_TRUE(qv::imaging::write_fax_document(file, {&page}, "Doc", &error)) << error;
    ImgFree(&page);
  }
  static unsigned mode(const std::filesystem::path& file) {
    struct stat st{};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
  }
  // A process id that has ended.
  static pid_t ended_pid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
  }
};

TEST_F(FaxFileReplace, KeepsTheReplacedFilesPermissions) {
  const auto file = dir() / "DRV1.TIF";
  qv::test::write_file(file, "");
  ::chmod(file.c_str(), 0600);
  save(file);
  EXPECT_EQ(mode(file), 0600u);
  IMGFILEINFO info{};
  ASSERT_EQ(ImgGetFileInfo(file.c_str(), &info), IMG_SUCCESS);
  EXPECT_EQ(info.nTotalPages, 1);
}

TEST_F(FaxFileReplace, RemovesWhatKilledWritersOfTheFileLeft) {
  const auto file = dir() / "COVER.TIF";
  const std::string dead = std::to_string(ended_pid());
  const std::string live = std::to_string(::getppid());
  const std::string names[] = {"COVER.TIF.tmp-" + dead + "-1", "COVER.TIF.tmp-" + dead + "-7",
                               "COVER.TIF.tmp-" + live + "-2", "OTHER.TIF.tmp-" + dead + "-1",
                               "COVER.TIF.tmp-x"};
  for (const std::string& name : names) qv::test::write_file(dir() / name, "partial");
  save(file);
  EXPECT_FALSE(std::filesystem::exists(dir() / names[0]));
  EXPECT_FALSE(std::filesystem::exists(dir() / names[1]));
  // A writer that still runs, another file's leftover and a name of another form stay.
  EXPECT_TRUE(std::filesystem::exists(dir() / names[2]));
  EXPECT_TRUE(std::filesystem::exists(dir() / names[3]));
  EXPECT_TRUE(std::filesystem::exists(dir() / names[4]));
}

}  // namespace
