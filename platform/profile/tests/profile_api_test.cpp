// The profile API: where files live, buffer rules, integer reading, deletes, refused text and
// failed writes.
#include "profile/profile.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "kernel/errors.h"
#include "temp_root.h"

namespace fs = std::filesystem;
using qv::test::read_file;
using qv::test::write_file;

namespace {

// GoogleTest builds a new fixture for each test, so each one starts with its own root and no files
// from another.
class PrivateProfile : public ::testing::Test {
 protected:
  fs::path windows_dir() const { return root_.drive_c() / "windows"; }
  std::vector<std::string> files_in(const fs::path& dir) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // The order in which a directory is read is not specified, so the names are sorted before they
    // are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Reads one value and checks that the returned count equals the length of the text. This suits
  // single values only: a list holds NULs inside, and strlen would stop at the first.
  std::string get(const char* section, const char* key, const char* def, const char* file, DWORD size = 256) {
    std::string buf(size, '#');
    DWORD n = GetPrivateProfileString(section, key, def, buf.data(), size, file);
    EXPECT_EQ(n, std::strlen(buf.c_str()));
    return buf.substr(0, n);
  }

  qv::test::TempRoot root_;
};

TEST_F(PrivateProfile, FileWithoutPathLivesInWindowsDirectoryWhateverItsCase) {
  write_file(windows_dir() / "quorvane.ini", "[Quorvane]\r\nResourceDLL=C:\\QV\\qvres.dll\r\n");
  // The file on disk has a lower-case name and is asked for in capitals, so the lookup must ignore
  // case even where the file system does not.
  EXPECT_EQ(get("QUORVANE", "ResourceDll", "", "QUORVANE.INI"), "C:\\QV\\qvres.dll");

  ASSERT_TRUE(WritePrivateProfileString("Quorvane", "DefaultDir", "C:\\DATA", "QUORVANE.INI"));
  // The write must reach the existing file. A second one named QUORVANE.INI would show up in this
  // list.
  EXPECT_EQ(files_in(windows_dir()), (std::vector<std::string>{"quorvane.ini"}));
  EXPECT_EQ(read_file(windows_dir() / "quorvane.ini"),
            "[Quorvane]\r\nResourceDLL=C:\\QV\\qvres.dll\r\nDefaultDir=C:\\DATA\r\n");

  // No cache: a change made behind the API's back is read at once.
  write_file(windows_dir() / "quorvane.ini", "[Quorvane]\nDefaultDir=D:\\\n");
  EXPECT_EQ(get("Quorvane", "DefaultDir", "", "quorvane.ini"), "D:\\");

  // With no match on disk, the new file takes the spelling it was asked for.
  ASSERT_TRUE(WritePrivateProfileString("database", "DebugLevel", "4", "New.ini"));
  EXPECT_EQ(read_file(windows_dir() / "New.ini"), "[database]\r\nDebugLevel=4\r\n");
}

TEST_F(PrivateProfile, PathIsAWindowsPathOnDriveC) {
  // The directory is spelled Data on disk but DATA and data in the paths below, so every part of a
  // path is matched without regard to case. The read also uses forward slashes and a small drive
  // letter.
  fs::create_directories(root_.drive_c() / "Data");
  ASSERT_TRUE(WritePrivateProfileString("s", "k", "v", "C:\\DATA\\app.ini"));
  EXPECT_EQ(read_file(root_.drive_c() / "Data" / "app.ini"), "[s]\r\nk=v\r\n");
  EXPECT_EQ(get("S", "K", "", "c:/data/APP.INI"), "v");
}

TEST_F(PrivateProfile, CutsValuesAndDefaultsToTheBuffer) {
  write_file(windows_dir() / "cut.ini", "[s]\r\nk=abcdef\r\n");
  // Size 7 is the smallest that holds abcdef with its NUL. Trailing spaces are cut from a default
  // but leading ones stay. When a missing key's default is cut as well, ERROR_MORE_DATA is the
  // code that remains.
  const struct {
    const char* key;
    const char* def;
    DWORD size;
    DWORD result;
    std::string text;
    DWORD error;  // 0: left as it was
  } cases[] = {
      {"k", nullptr, 7, 6, "abcdef", 0},
      {"k", nullptr, 6, 5, "abcde", ERROR_MORE_DATA},
      {"k", nullptr, 1, 0, "", ERROR_MORE_DATA},
      {"x", "dflt   ", 10, 4, "dflt", ERROR_FILE_NOT_FOUND},
      {"x", "  lead", 10, 6, "  lead", ERROR_FILE_NOT_FOUND},
      {"x", "default", 4, 3, "def", ERROR_MORE_DATA},
      {"x", nullptr, 10, 0, "", ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    // A successful read doesn't touch the last error, so it must be cleared for an expected 0 to
    // mean anything.
    SetLastError(0);
    std::string buf(16, '#');
    EXPECT_EQ(GetPrivateProfileString("s", c.key, c.def, buf.data(), c.size, "cut.ini"), c.result) << c.key << c.size;
    EXPECT_EQ(std::string(buf.c_str()), c.text) << c.key << c.size;
    // The position buf[size] is the first byte the call may not touch. The buffer has 16 bytes and
    // the largest size is 10, so it is always inside.
    EXPECT_EQ(buf[c.size], '#') << "wrote past the buffer";
    EXPECT_EQ(GetLastError(), c.error) << c.key << c.size;
  }
  char untouched = '#';
  // Size 0 leaves no room even for a NUL, so nothing at all may be written.
  EXPECT_EQ(GetPrivateProfileString("s", "k", "", &untouched, 0, "cut.ini"), 0u);
  EXPECT_EQ(untouched, '#');
}

TEST_F(PrivateProfile, ListsEndInTwoNulsAndAreCutToSizeMinusTwo) {
  // The names are 1, 2 and 3 characters long, so a cut shows exactly where it falls. With their
  // NULs they take 9 bytes.
  write_file(windows_dir() / "list.ini", "[A]\r\nk1=1\r\nk22=2\r\n[BB]\r\n[CCC]\r\n");
  using Fill = std::function<DWORD(char*, DWORD)>;
  const Fill section_names = [](char* b, DWORD n) { return GetPrivateProfileSectionNames(b, n, "list.ini"); };
  // The key and the default are passed on purpose: with a null section both must be ignored.
  const Fill sections_by_null = [](char* b, DWORD n) { return GetPrivateProfileString(nullptr, "k", "d", b, n, "list.ini"); };
  const Fill key_names = [](char* b, DWORD n) { return GetPrivateProfileString("a", nullptr, "d", b, n, "list.ini"); };
  const Fill section = [](char* b, DWORD n) { return GetPrivateProfileSection("A", b, n, "list.ini"); };
  const Fill missing = [](char* b, DWORD n) { return GetPrivateProfileString("none", nullptr, "d", b, n, "list.ini"); };
  // A list fits when size is at least its length plus 1: the names need 10, and size 9 cuts them
  // to 7. The section lines k1=1 and k22=2 take 5 and 6 bytes with their NULs, which gives 11, and
  // size 8 leaves only the 6 bytes of "k1=1\0k".
  const struct {
    const char* what;
    const Fill& fill;
    DWORD size;
    DWORD result;
    std::string bytes;  // the first `size` bytes of the buffer
  } cases[] = {
      {"names fit", section_names, 11, 9, std::string("A\0BB\0CCC\0\0#", 11)},
      {"names fit exactly", section_names, 10, 9, std::string("A\0BB\0CCC\0\0", 10)},
      {"names cut", section_names, 9, 7, std::string("A\0BB\0CC\0\0", 9)},
      {"names cut to nothing", section_names, 2, 0, std::string("\0\0", 2)},
      {"NULL section lists names", sections_by_null, 10, 9, std::string("A\0BB\0CCC\0\0", 10)},
      {"key names", key_names, 10, 7, std::string("k1\0k22\0\0#", 9)},
      {"key names cut", key_names, 6, 4, std::string("k1\0k\0\0", 6)},
      {"section lines", section, 20, 11, std::string("k1=1\0k22=2\0\0", 12)},
      {"section lines cut", section, 8, 6, std::string("k1=1\0k\0\0", 8)},
      {"missing section lists nothing", missing, 4, 0, std::string("\0\0##", 4)},
  };
  for (const auto& c : cases) {
    std::string buf(32, '#');
    EXPECT_EQ(c.fill(buf.data(), c.size), c.result) << c.what;
    EXPECT_EQ(buf.substr(0, c.bytes.size()), c.bytes) << c.what;
    // The byte just past the given size must still hold its filler.
    EXPECT_EQ(buf[std::max<size_t>(c.size, c.bytes.size())], '#') << c.what;
  }
}

TEST_F(PrivateProfile, ReadsIntegersLikeWindows) {
  write_file(windows_dir() / "int.ini",
             "[s]\r\nmixed=12abc\r\nword=abc\r\nneg=-5\r\nempty=\r\nquoted=\"7\"\r\nspaced=  180  \r\nhex=0x1F\r\n");
  // An empty value counts as missing and gives 42, while a word gives 0. Quotes and outer blanks
  // are gone before the number is read, and 0x1F stops at the x.
  const struct {
    const char* key;
    INT expected;
  } cases[] = {{"mixed", 12}, {"word", 0}, {"neg", -5}, {"missing", 42}, {"empty", 42},
               {"quoted", 7}, {"spaced", 180}, {"hex", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<INT>(GetPrivateProfileInt("S", c.key, 42, "int.ini")), c.expected) << c.key;
  // A file that doesn't exist reads as one without keys, so the default comes back.
  EXPECT_EQ(GetPrivateProfileInt("s", "neg", 0, "missing.ini"), 0u);
  EXPECT_EQ(static_cast<INT>(GetPrivateProfileInt("s", "neg", -1, "missing.ini")), -1);
}

TEST_F(PrivateProfile, DeletesKeysAndSectionsKeepingEverythingElse) {
  const fs::path file = windows_dir() / "QUORVANE.INI";
  write_file(file,
             "; written by hand\r\n[Quorvane]\r\nConfigs=Home;Office;\r\nLastConfig=Home\r\n\r\n"
             "[Config:Home]\r\nPollingPeriod=15\r\n; kept for the lab\r\n[Config:Lab]\r\nAnswerRings=4\r\n");
  // A null value deletes one key. A null key, in the next call, deletes the whole section.
  ASSERT_TRUE(WritePrivateProfileString("Quorvane", "Configs", nullptr, "QUORVANE.INI"));
  ASSERT_TRUE(WritePrivateProfileString("config:home", nullptr, nullptr, "QUORVANE.INI"));
  // The comment after PollingPeriod stays although it stood in the deleted section, because it
  // follows the section's last key and leads up to the next header.
  EXPECT_EQ(read_file(file),
            "; written by hand\r\n[Quorvane]\r\nLastConfig=Home\r\n\r\n"
            "; kept for the lab\r\n[Config:Lab]\r\nAnswerRings=4\r\n");

  // Deleting what is not there changes nothing and creates no file.
  EXPECT_TRUE(WritePrivateProfileString("Quorvane", "Configs", nullptr, "QUORVANE.INI"));
  EXPECT_TRUE(WritePrivateProfileString("Gone", nullptr, nullptr, "absent.ini"));
  EXPECT_FALSE(fs::exists(windows_dir() / "absent.ini"));

  // With all three names null the call succeeds and changes nothing, but a null section with a key
  // is refused.
  EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, "QUORVANE.INI"));
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileString(nullptr, "k", "v", "QUORVANE.INI"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(PrivateProfile, WritesAndReadsBackWholeSections) {
  write_file(windows_dir() / "sec.ini", "[s]\n; about s\nold=1\n[t]\nx=1\n");
  // The literal's own terminator is the second NUL that ends the list. The blanks around 2 reach
  // the file as given, and c gets an '='.
  ASSERT_TRUE(WritePrivateProfileSection("S", "a=1\0b= 2 \0c\0", "sec.ini"));
  EXPECT_EQ(read_file(windows_dir() / "sec.ini"), "[s]\n; about s\na=1\nb= 2 \nc=\n[t]\nx=1\n");
  std::string buf(64, '#');
  // Reading trims the values, so the entries are a=1, b=2 and c=, which take 4, 4 and 3 bytes with
  // their NULs.
  EXPECT_EQ(GetPrivateProfileSection("s", buf.data(), 64, "sec.ini"), 11u);
  EXPECT_EQ(buf.substr(0, 13), std::string("a=1\0b=2\0c=\0\0#", 13));

  // Here the comment goes too, since it stands between the header and the section's keys.
  ASSERT_TRUE(WritePrivateProfileSection("s", nullptr, "sec.ini"));
  EXPECT_EQ(read_file(windows_dir() / "sec.ini"), "[t]\nx=1\n");
}

TEST_F(PrivateProfile, RefusesTextThatWouldAddLinesOrKeys) {
  const std::string before = "[s]\r\nk=1\r\n";
  write_file(windows_dir() / "safe.ini", before);
  // Each text would change how the file reads: line breaks add lines, ']' ends a section name and
  // '=' splits a key. The last case is a section delete, which checks the name on a path of its
  // own.
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"s", "k", "1\r\n[evil]\r\nx=1"}, {"s", "k", "1\n"},  {"s\r\n[t", "k", "v"}, {"a]b", "k", "v"},
      {"s", "a=b", "v"},                {"s", "[t]", "v"},  {"s", ";c", "v"},      {"s", "", "v"},
      {"s\n", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, "safe.ini")) << c.section;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // The first entry is good and the second is not. Neither may be written.
  EXPECT_FALSE(WritePrivateProfileSection("s", "ok=1\0bad\r\n=2\0", "safe.ini"));
  EXPECT_EQ(read_file(windows_dir() / "safe.ini"), before);
}

TEST_F(PrivateProfile, FailedWriteReturnsFalseAndKeepsTheFile) {
  SetLastError(0);
  // The missing directory is reported and must not be created.
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", "C:\\NOWHERE\\x.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(fs::exists(root_.drive_c() / "NOWHERE"));

  // A directory stands where the file should be, so the write has to fail. It is removed again so
  // that the last listing in this test holds full.ini alone.
  fs::create_directories(windows_dir() / "dir.ini");
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", "dir.ini"));
  fs::remove(windows_dir() / "dir.ini");

  // A write that runs out of room (the file-size limit holds for root too) leaves the old file.
  const std::string before = "[s]\r\nk=1\r\n";
  write_file(windows_dir() / "full.ini", before);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process. With it ignored, the write past the limit fails with an
  // error that the code can report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered, so the old one can be put back. The 200-character value can't
  // fit into 64 bytes.
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  SetLastError(0);
  BOOL written = WritePrivateProfileString("s", "k", std::string(200, 'x').c_str(), "full.ini");
  // The error is read at once, before later calls can change it. The limit is lifted before any
  // check, because it holds for the whole process and would also stop test output that goes to a
  // file.
  DWORD error = GetLastError();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(read_file(windows_dir() / "full.ini"), before);
  // No partly written second file may stay beside the old one.
  EXPECT_EQ(files_in(windows_dir()), (std::vector<std::string>{"full.ini"}));
}

TEST_F(PrivateProfile, ProfileFormsUseWinIni) {
  ASSERT_TRUE(WriteProfileString("windows", "Device", "Fax,fax,FAX:"));
  ASSERT_TRUE(WriteProfileString("intl", "iCountry", "1"));
  EXPECT_EQ(read_file(windows_dir() / "win.ini"), "[windows]\r\nDevice=Fax,fax,FAX:\r\n\r\n[intl]\r\niCountry=1\r\n");
  char buf[64];
  // The result counts the 12 characters of the value without the NUL.
  EXPECT_EQ(GetProfileString("WINDOWS", "device", "", buf, sizeof buf), 12u);
  EXPECT_STREQ(buf, "Fax,fax,FAX:");
  EXPECT_EQ(GetProfileInt("intl", "iCountry", 0), 1u);
  // The entry iCountry=1 has 10 characters and its NUL makes 11. The comparison below takes 12
  // bytes to include the NUL that closes the list.
  EXPECT_EQ(GetProfileSection("intl", buf, sizeof buf), 11u);
  EXPECT_EQ(std::string(buf, 12), std::string("iCountry=1\0\0", 12));
  // A null file name must lead to the same WIN.INI that the forms without a file name wrote.
  EXPECT_EQ(get("intl", "iCountry", "", nullptr), "1");
}

}  // namespace
