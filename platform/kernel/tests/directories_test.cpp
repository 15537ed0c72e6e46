// Directories, listings, the well-known directories, drives and free space.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "kernel/errors.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "temp_root.h"

namespace {

// Runs the directory, path and drive calls against a temporary root whose drive_c() directory
// stands for C:, and checks results both through the Windows calls and on the native file system.
// A small helper collects the names a wildcard search yields, in the order delivered, so listing
// tests compare order as well as content. Each test builds its own root first, since the C: paths
// it uses depend on it. Error codes matter as much as success here: a missing last name and a
// missing parent directory are told apart.
std::vector<std::string> list(const char* pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern, &fd);
  // A failed search gives an empty list, so the error codes are tested separately with
  // FindFirstFileA.
  if (h == INVALID_HANDLE_VALUE) return names;
  do names.emplace_back(fd.cFileName);
  while (FindNextFileA(h, &fd));
  // Checked before FindClose, which might change the last error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  FindClose(h);
  return names;
}

using Names = std::vector<std::string>;

}  // namespace

TEST(FindFiles, ListsWithWildcardsSortedIgnoringCase) {
  qv::test::TempRoot root;
  for (const char* name : {"b.DBF", "a.dbf", "C.MDX", "readme", "a.dbf.bak"})
    qv::test::write_file(root.drive_c() / "data" / name, "12345");
  std::filesystem::create_directories(root.drive_c() / "data" / "BACKUP01");

  // "*.*" also matches "readme", which has no dot. "b.DBF" comes before "BACKUP01" because a dot
  // sorts before a letter once case is ignored.
  EXPECT_EQ(list("C:\\DATA\\*.*"), (Names{".", "..", "a.dbf", "a.dbf.bak", "b.DBF", "BACKUP01", "C.MDX", "readme"}));
  EXPECT_EQ(list("c:/data/*.DBF"), (Names{"a.dbf", "b.DBF"}));
  // The two question marks stand for the digits "01".
  EXPECT_EQ(list("C:\\DATA\\BACKUP??"), (Names{"BACKUP01"}));
  EXPECT_EQ(list("C:\\data\\README"), (Names{"readme"}));  // the name as it is on disk
  EXPECT_EQ(list("C:\\*.*"), (Names{"data", "windows"}));   // no "." or ".." at a drive root

  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA("C:\\DATA\\a.dbf", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.nFileSizeLow, 5u);
  EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  FindClose(h);
  h = FindFirstFileA("C:\\DATA\\BACKUP01", &fd);
  EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);

  EXPECT_EQ(FindFirstFileA("C:\\DATA\\*.xyz", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Here the directory itself is missing, which gives the path error instead of the file error
  // above.
  EXPECT_EQ(FindFirstFileA("C:\\NOWHERE\\*.*", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Directories, CreateAndRemoveReportWindowsErrors) {
  qv::test::TempRoot root;
  EXPECT_TRUE(CreateDirectoryA("C:\\Quorvane", nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(root.drive_c() / "Quorvane"));
  EXPECT_FALSE(CreateDirectoryA("C:\\QUORVANE", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryA("C:\\missing\\sub", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesA("C:\\quorvane"), FILE_ATTRIBUTE_DIRECTORY);

  qv::test::write_file(root.drive_c() / "Quorvane" / "x", "");
  EXPECT_FALSE(RemoveDirectoryA("C:\\QUORVANE"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  // The name exists but is a file, which has an error of its own.
  EXPECT_FALSE(RemoveDirectoryA("C:\\QUORVANE\\X"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_TRUE(DeleteFileA("C:\\QUORVANE\\X"));
  EXPECT_TRUE(RemoveDirectoryA("C:\\QUORVANE"));
  // Only the last name is missing now, so this is the file error, unlike the missing parent above.
  EXPECT_FALSE(RemoveDirectoryA("C:\\QUORVANE"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Directories, WellKnownDirectoriesAndPathForms) {
  qv::test::TempRoot root;
  char buf[MAX_PATH];
  // On success the count leaves out the NUL: "C:\WINDOWS" has 10 characters.
  EXPECT_EQ(GetWindowsDirectoryA(buf, sizeof buf), 10u);
  EXPECT_STREQ(buf, "C:\\WINDOWS");
  EXPECT_EQ(qv::kernel::to_native(buf), root.drive_c() / "windows");
  EXPECT_EQ(GetWindowsDirectoryA(buf, 10), 11u);  // one short: the size needed, with the NUL

  ASSERT_EQ(GetTempPathA(sizeof buf, buf), 16u);
  EXPECT_STREQ(buf, "C:\\WINDOWS\\TEMP\\");
  char name[MAX_PATH];
  const UINT u = GetTempFileNameA(buf, "QVFAX", 0, name);
  ASSERT_NE(u, 0u);
  // Only the first three letters of the prefix "QVFAX" are used.
  EXPECT_EQ(std::string(name).rfind("C:\\WINDOWS\\TEMP\\QVF", 0), 0u) << name;
  EXPECT_EQ(GetFileAttributesA(name), FILE_ATTRIBUTE_ARCHIVE);  // reserved by creating it
  char second[MAX_PATH];
  EXPECT_NE(GetTempFileNameA(buf, "QVFAX", 0, second), 0u);
  EXPECT_STRNE(name, second);
  // A number other than zero is used as given and written in hexadecimal, so 0x1F yields
  // "DRV1F.TMP".
  EXPECT_EQ(GetTempFileNameA("C:\\WINDOWS", "DRV", 0x1F, second), 0x1Fu);
  EXPECT_STREQ(second, "C:\\WINDOWS\\DRV1F.TMP");
  EXPECT_EQ(GetTempFileNameA("C:\\NOWHERE", "DRV", 0, second), 0u);

  // The generated name comes back unchanged as its own short form.
  EXPECT_EQ(GetShortPathNameA(name, buf, sizeof buf), std::strlen(name));
  EXPECT_STREQ(buf, name);
  EXPECT_EQ(GetShortPathNameA("C:\\missing.txt", buf, sizeof buf), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  LPSTR part = nullptr;
  // The ".." is resolved in the text: no "data" directory was created in this root. The part
  // pointer leads to the last name inside buf.
  EXPECT_EQ(GetFullPathNameA("data\\..\\CALL.LOG", sizeof buf, buf, &part), 11u);
  EXPECT_STREQ(buf, "C:\\CALL.LOG");
  EXPECT_STREQ(part, "CALL.LOG");
}

TEST(Drives, ListTheMappedDrivesAndFreeSpaceThatFits32Bits) {
  qv::test::TempRoot root;
  char buf[16];
  // Two drives take 4 bytes each with their NULs, and a final NUL makes 9. Too small a buffer
  // returns that 9, while success returns 8, without the final NUL.
  EXPECT_EQ(GetLogicalDriveStringsA(4, buf), 9u);
  ASSERT_EQ(GetLogicalDriveStringsA(sizeof buf, buf), 8u);
  // The explicit length of 9 brings the embedded NULs into the comparison.
  EXPECT_EQ(std::string(buf, 9), std::string("C:\\\0Z:\\\0\0", 9));
  EXPECT_EQ(GetDriveTypeA("C:\\"), static_cast<UINT>(DRIVE_FIXED));
  EXPECT_EQ(GetDriveTypeA("Q:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));

  DWORD spc = 0, bps = 0, free_clusters = 0, total_clusters = 0;
  ASSERT_TRUE(GetDiskFreeSpaceA("C:\\", &spc, &bps, &free_clusters, &total_clusters));
  EXPECT_GT(total_clusters, 0u);
  EXPECT_LE(free_clusters, total_clusters);
  EXPECT_LT(std::uint64_t{free_clusters} * spc * bps, 0x80000000ull);  // callers multiply in 32 bits
  ULARGE_INTEGER avail{}, total{}, free{};
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\WINDOWS", &avail, &total, &free));
  // The 64-bit total may exceed the cluster figures, which are kept small enough for 32-bit
  // arithmetic.
  EXPECT_GE(total.QuadPart, std::uint64_t{total_clusters} * spc * bps);
  EXPECT_FALSE(GetDiskFreeSpaceA("C:\\NOWHERE\\", &spc, &bps, &free_clusters, &total_clusters));
}
