// Windows paths onto native ones, the current directory, and file-name wildcards.
#include <gtest/gtest.h>

#include "kernel/errors.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "temp_root.h"

using qv::kernel::full_windows_path;
using qv::kernel::to_native;
using qv::kernel::to_windows;

// Checks the mapping between Windows and native paths in both directions, the current directory
// that relative names build on, and the wildcard matcher. Each path test makes a TempRoot first,
// which supplies the native folder behind C: and starts the current directory at "C:\". Results
// are compared as text or native paths, and in places through CreateFileA, so that the mapping is
// also seen at work on real files. Failures are checked by their error code as well as by the
// empty result.
TEST(PathMapping, FindsExistingComponentsIgnoringCase) {
  qv::test::TempRoot root;
  qv::test::write_file(root.drive_c() / "data" / "address.dbf", "rows");
  EXPECT_EQ(to_native("C:\\DATA\\ADDRESS.DBF"), root.drive_c() / "data" / "address.dbf");
  EXPECT_EQ(to_native("c:/Data/Address.Dbf"), root.drive_c() / "data" / "address.dbf");

  HANDLE h = CreateFileA("C:\\DATA\\ADDRESS.DBF", GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buf[8] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(std::string(buf, got), "rows");
  CloseHandle(h);
}

TEST(PathMapping, NewNamesKeepTheCaseGiven) {
  qv::test::TempRoot root;
  std::filesystem::create_directories(root.drive_c() / "data");
  // The existing folder takes its case from the disk, DATA becoming data, while the last part is
  // not there yet and stays as typed.
  EXPECT_EQ(to_native("C:\\DATA\\NewFile.TXT"), root.drive_c() / "data" / "NewFile.TXT");
  // A missing folder in the middle gives the path error, not the file one, even though the call is
  // meant to create something.
  HANDLE h = CreateFileA("C:\\DATA\\NEWDIR_MISSING\\x", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  h = CreateFileA("C:\\Data\\Call.LOG", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(std::filesystem::exists(root.drive_c() / "data" / "Call.LOG"));
  // The same name in another case is the same file.
  EXPECT_EQ(CreateFileA("C:\\DATA\\CALL.LOG", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
}

TEST(PathMapping, NormalisesToFullWindowsForm) {
  qv::test::TempRoot root;
  const struct {
    const char* in;
    const char* out;  // nullptr: not mappable
  } cases[] = {
      {"C:\\a\\..\\b", "C:\\b"},
      {"c:/x/y/", "C:\\x\\y"},
      {"C:\\a\\.\\b\\\\c", "C:\\a\\b\\c"},
      {"C:\\..\\..", "C:\\"},
      {"C:\\dir.\\name. ", "C:\\dir\\name"},
      {"relative\\f.txt", "C:\\relative\\f.txt"},
      {"\\top", "C:\\top"},
      {"C:rel", "C:\\rel"},
      {"/usr/lib", "Z:\\usr\\lib"},
      {"z:\\tmp", "Z:\\tmp"},
      {"\\\\server\\share\\x", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = full_windows_path(c.in);
    if (c.out) {
      // Must stop the test here: the next line dereferences the result, which is undefined when it
      // is empty.
      ASSERT_TRUE(got) << c.in;
      EXPECT_EQ(*got, c.out) << c.in;
    } else {
      EXPECT_FALSE(got) << c.in;
    }
  }
}

TEST(PathMapping, MapsDrivesAndRejectsWhatItCannotMap) {
  qv::test::TempRoot root;
  EXPECT_EQ(to_native("Z:\\tmp"), std::filesystem::path("/tmp"));
  // Case is ignored outside the C: folder too.
  EXPECT_EQ(to_native("/TMP"), std::filesystem::path("/tmp"));
  EXPECT_EQ(to_native("C:\\"), root.drive_c());

  // The last name is 3 + 260 = 263 characters long, over MAX_PATH.
  const struct {
    std::string in;
    DWORD error;
  } bad[] = {
      {"D:\\x", ERROR_PATH_NOT_FOUND},
      {"\\\\server\\share", ERROR_PATH_NOT_FOUND},
      {"C:\\a|b", ERROR_INVALID_NAME},
      {"C:\\what?", ERROR_INVALID_NAME},
      {"C:\\" + std::string(MAX_PATH, 'x'), ERROR_FILENAME_EXCED_RANGE},
  };
  for (const auto& c : bad) {
    // Reset for each case, so a code left by the one before cannot pass.
    DWORD error = 0;
    EXPECT_TRUE(to_native(c.in, &error).empty()) << c.in;
    EXPECT_EQ(error, c.error) << c.in;
  }
}

TEST(PathMapping, NativeToWindows) {
  qv::test::TempRoot root;
  // Neither the folder nor the file was created: this direction does not need the path to exist.
  EXPECT_EQ(to_windows(root.drive_c() / "data" / "x.dbf"), "C:\\data\\x.dbf");
  EXPECT_EQ(to_windows(root.drive_c()), "C:\\");
  EXPECT_EQ(to_windows("/usr/lib"), "Z:\\usr\\lib");
  EXPECT_EQ(to_windows("/"), "Z:\\");
  // Only the round trip is checked, so the test does not depend on which drive such a path is
  // shown under.
  EXPECT_EQ(to_native(to_windows(root.path() / "spool")), root.path() / "spool");
}

TEST(CurrentDirectory, ResolvesRelativePathsAndResetsWithANewRoot) {
  {
    qv::test::TempRoot root;
    std::filesystem::create_directories(root.drive_c() / "data");
    char buf[MAX_PATH];
    // A fitting buffer gives the length without the terminator, a short one the size with it.
    // "C:\" is 3 here, while "C:\DATA" further down needs 7 + 1 = 8.
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buf, buf), 3u);
    EXPECT_STREQ(buf, "C:\\");
    ASSERT_TRUE(SetCurrentDirectoryA("c:\\DATA"));
    // The current directory keeps the case it was set with; the lookup on disk turns DATA into
    // data only when a native path is asked for.
    EXPECT_EQ(*full_windows_path("x.dbf"), "C:\\DATA\\x.dbf");
    EXPECT_EQ(*full_windows_path("..\\y"), "C:\\y");
    EXPECT_EQ(to_native("x.dbf"), root.drive_c() / "data" / "x.dbf");
    EXPECT_EQ(GetCurrentDirectoryA(3, buf), 8u);  // too small: the size needed
    EXPECT_FALSE(SetCurrentDirectoryA("C:\\NOWHERE"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
  qv::test::TempRoot next;
  // The first root went away while C:\DATA was current; a new root must not inherit that.
  EXPECT_EQ(qv::kernel::current_directory(), "C:\\");
}

TEST(Wildcards, FollowWindowsRules) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README", true},       {"*.*", "a.b.c", true},       {"*", ".hidden", true},
      {"*.dbf", "ADDRESS.DBF", true}, {"*.DBF", "address.dbf", true}, {"*.dbf", "x.dbf.bak", false},
      {"*.dbf", "a.b.dbf", true},    {"*.", "noext", true},        {"*.", "has.ext", false},
      {"a?c", "abc", true},          {"a?c", "ac", false},         {"???.txt", "ab.txt", true},
      {"a??", "a", true},            {"?", "ab", false},           {"DRV*.TXT", "drv12.txt", true},
      {"DRV*.TXT", "drv12.tif", false}, {"x*y*z", "xAAyBBz", true}, {"x*y*z", "xAAyBB", false},
      {"BACKUP??", "BACKUP07", true}, {"BACKUP??", "BACKUP", true}, {"abc", "ABC", true},
      {"\xE9t\xE9.txt", "\xC9T\xC9.TXT", true}, {"*.txt", "txt", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qv::kernel::wildcard_match(c.pattern, c.name), c.match)
        << c.pattern << " vs " << c.name;
}
