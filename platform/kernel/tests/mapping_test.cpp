// Read-only views of files.
#include <gtest/gtest.h>

#include <cstring>

#include "kernel/errors.h"
#include "kernel/files.h"
#include "temp_root.h"

// Maps a file whole and in part, then closes the file and mapping handles in turn to show that the
// views stay readable until unmapped. Offsets off the 64 KiB grid and write access are refused.
TEST(FileMapping, ViewsShowTheFileAndOutliveTheirHandles) {
  qv::test::TempRoot root;
  // 0x20010 bytes reach past 0x10000, the first offset after 0 at which a view may start; "TAIL"
  // marks that spot.
  std::string bytes(0x20010, 'a');
  bytes.replace(0x10000, 4, "TAIL");
  qv::test::write_file(root.drive_c() / "res.bin", bytes);
  HANDLE file = CreateFileA("C:\\RES.BIN", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  CloseHandle(file);  // the mapping keeps the file open

  // A length of 0 maps from the offset to the end of the file.
  auto* whole = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(std::memcmp(whole, bytes.data(), bytes.size()), 0);
  auto* tail = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0x10000, 4));
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(std::string(tail, 4), "TAIL");
  // 0x100 is no multiple of 0x10000.
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0x100, 4), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MAPPED_ALIGNMENT));
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  CloseHandle(mapping);

  EXPECT_EQ(whole[0x10001], 'A');  // the view keeps its mapping
  EXPECT_TRUE(UnmapViewOfFile(whole));
  EXPECT_FALSE(UnmapViewOfFile(whole));
  EXPECT_TRUE(UnmapViewOfFile(tail));
}

TEST(FileMapping, RefusesEmptyFilesAndWritableMappings) {
  qv::test::TempRoot root;
  qv::test::write_file(root.drive_c() / "empty.bin", "");
  HANDLE file = CreateFileA("C:\\empty.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
  // An explicit size of 16 rules out the empty file as the reason, leaving the write access.
  EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 16, nullptr), nullptr);
  CloseHandle(file);
}
