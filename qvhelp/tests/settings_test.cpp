// Named settings of the current configuration, the default directory, the resource library path,
// prompt files, font records and the disk-space check.
#include <cstring>
#include <filesystem>
#include <string>

#include "kernel/files.h"
#include "kernel/modules.h"
#include "qvhelp/qvhelp.h"
#include "qvhelp_fixture.h"
#include "registry/registry.h"

namespace qvhelp::test {
namespace {

using Settings = QvhelpTest;

// Checks the settings the helper keeps per configuration, per user and per machine, comparing its
// functions with what stands in the store. Tests of configuration settings name the configuration
// first, because that name selects the key the later calls use. The default directory and the
// resource library path work differently: a value absent from the registry is taken from
// QUORVANE.INI and written back, after which the registry answers. Many steps rely on the state
// left by the ones before them, so their order matters.
TEST_F(Settings, SwitchesOfTheCurrentConfiguration) {
  ASSERT_TRUE(qvhelpSetCurrentConfigurationName("Home"));
  const struct {
    const char* value;
    BOOL(WINAPI* set)(int);
    BOOL(WINAPI* is)();
  } cases[] = {
      {"EnableSR", qvhelpEnableSpeechRecognition, qvhelpIsSpeechRecognitionEnabled},
      {"LoadSR", qvhelpLoadSpeechRecognitionNextTime, qvhelpIsSpeechRecognitionLoadedNextTime},
      {"EnableTTS", qvhelpEnableTextToSpeech, qvhelpIsTextToSpeechEnabled},
      {"LoadTTS", qvhelpLoadTextToSpeechNextTime, qvhelpIsTextToSpeechLoadedNextTime},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.is(), 0);
    ASSERT_TRUE(c.set(5));
    // The setter stores the number as given, while the reader reduces it: 5 is kept as 5 and
    // reported as 1.
    EXPECT_EQ(stored_int(HKEY_CURRENT_USER, "\\Configurations\\Home", c.value), 5);
    EXPECT_EQ(c.is(), 1);
  }
  ASSERT_TRUE(qvhelp32SetSpeechRecognitionEngineName("Dictation"));
  ASSERT_TRUE(qvhelp32SetTextToSpeechEngineName("Voice"));
  char name[32];
  ASSERT_TRUE(qvhelp32GetSpeechRecognitionEngineName(name, sizeof name));
  EXPECT_STREQ(name, "Dictation");
  ASSERT_TRUE(qvhelp32GetTextToSpeechEngineName(name, sizeof name));
  EXPECT_STREQ(name, "Voice");
  EXPECT_EQ(stored_text(HKEY_CURRENT_USER, "\\Configurations\\Home", "TTSModeName"), "Voice");
}

TEST_F(Settings, DiskWarningLevelIsKeptInWholeMegabytes) {
  ASSERT_TRUE(qvhelpSetCurrentConfigurationName("Home"));
  DWORD bytes = 0;
  ASSERT_TRUE(qvhelpGetDiskSpaceWarningLevel(&bytes));
  // With no level stored the answer is 1 MB, that is 1048576 bytes.
  EXPECT_EQ(bytes, 1u << 20);
  // 3145733 bytes are divided down to 3 MB and the odd 5 bytes are lost, so reading gives 3145728.
  ASSERT_TRUE(qvhelpSetDiskSpaceWarningLevel(3 * (1u << 20) + 5));
  EXPECT_EQ(stored_int(HKEY_CURRENT_USER, "\\Configurations\\Home", "DSWL"), 3);
  ASSERT_TRUE(qvhelpGetDiskSpaceWarningLevel(&bytes));
  EXPECT_EQ(bytes, 3u << 20);
  // A null configuration name means the current one. 5000 MB are 5242880000 bytes, more than a
  // DWORD holds; the level stops at the largest DWORD, where a wrapped product would be a
  // misleading 947912704.
  ASSERT_TRUE(qvhelpSetConfigInt(nullptr, "DSWL", 5000));  // beyond 32 bits of bytes
  ASSERT_TRUE(qvhelpGetDiskSpaceWarningLevel(&bytes));
  EXPECT_EQ(bytes, 0xFFFFFFFFu);
}

TEST_F(Settings, DiskIsFullOnlyBelowTheLevelOnTheDefaultDirectorysDrive) {
  // A warning level that cannot be read (the current name is no key name) is a full disk, even
  // without a default directory.
  store(HKEY_CURRENT_USER, "\\Configurations", "Current Configuration", REG_SZ, "Home\\Ring1");
  EXPECT_TRUE(qvhelpIsDiskFull());
  ASSERT_TRUE(qvhelpSetCurrentConfigurationName("Home"));
  EXPECT_FALSE(qvhelpIsDiskFull());  // no default directory
  // A network path begins with backslashes and has no drive letter whose space could be asked for.
  ASSERT_TRUE(qvhelpSetRegistryLocalString("", "DefaultDir", "\\\\server\\share"));
  EXPECT_FALSE(qvhelpIsDiskFull());  // no drive of ours
  ASSERT_TRUE(qvhelpSetRegistryLocalString("", "DefaultDir", "c:\\QUORVANE"));
  ULARGE_INTEGER available{}, total{}, free{};
  // Free space depends on the machine running the test, so the expected answers are worked out
  // from the real figure.
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &available, &total, &free));
  // The level in force is the default of 1 MB. Asking for twice that leaves a margin for space
  // used up between this query and the helper's own.
  if (free.QuadPart < (2ull << 20)) GTEST_SKIP() << "too little free space to test";
  EXPECT_FALSE(qvhelpIsDiskFull());
  // The largest level (4 GiB - 1) against the true free space, not a 32-bit product of it.
  ASSERT_TRUE(qvhelpSetConfigInt(nullptr, "DSWL", 4096));
  // 4096 MB are 2^32 bytes, one too many for a DWORD, so the level is held at 0xFFFFFFFF. The free
  // space has to stay in 64 bits: 8 GiB cut to 32 bits would be 0 and look like a full disk.
  EXPECT_EQ(qvhelpIsDiskFull() != FALSE, free.QuadPart < 0xFFFFFFFFull);
}

TEST_F(Settings, RecordQualityDefaultsToTheLibrarysText) {
  ASSERT_TRUE(qvhelpSetCurrentConfigurationName("Home"));
  char quality[32];
  std::memset(quality, 'x', sizeof quality);
  EXPECT_FALSE(qvhelpGetQuorvaneRecordQuality(quality, sizeof quality));  // no library: untouched
  EXPECT_EQ(quality[0], 'x');
  // Unlike the getter above, this one empties the buffer when it has neither a setting nor a
  // library text to return.
  EXPECT_FALSE(qvhelpGetDefaultRecordQuality(quality, sizeof quality));
  EXPECT_STREQ(quality, "");
  install_product_resources();
  ASSERT_TRUE(qvhelpGetQuorvaneRecordQuality(quality, sizeof quality));
  EXPECT_STREQ(quality, "Telephone quality");
  ASSERT_TRUE(qvhelpGetDefaultRecordQuality(quality, sizeof quality));
  EXPECT_STREQ(quality, "Telephone quality");
  // A quality stored in the current configuration takes precedence over the library's text.
  ASSERT_TRUE(qvhelpSetConfigString(nullptr, "DefRecordQuality", "CD quality"));
  ASSERT_TRUE(qvhelpGetDefaultRecordQuality(quality, sizeof quality));
  EXPECT_STREQ(quality, "CD quality");
  Strings strings = product_strings();
  // The library still loads but lacks the string, and in that case the buffer is emptied instead
  // of being left untouched.
  strings.erase(952);
  install_product_resources(strings);
  EXPECT_FALSE(qvhelpGetQuorvaneRecordQuality(quality, sizeof quality));
  EXPECT_STREQ(quality, "");
}

TEST_F(Settings, DefaultDirectoryMovesFromTheIniFileOnlyWhenAbsent) {
  char directory[32];
  // Absent everywhere: written back empty.
  EXPECT_FALSE(qvhelpGetDefaultDirectory(directory, sizeof directory));
  EXPECT_EQ(stored_text(HKEY_LOCAL_MACHINE, "", "DefaultDir"), "");
  // Present but empty: the INI file is not asked.
  write_ini("QUORVANE.INI", "[Quorvane]\r\nDefaultDir=C:\\OLD\r\n");
  EXPECT_FALSE(qvhelpGetDefaultDirectory(directory, sizeof directory));

  HKEY product = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_SET_VALUE, &product), ERROR_SUCCESS);
  // The first call stored an empty value, which now hides the INI file. Deleting it brings back
  // the absent state in which the INI file is read.
  ASSERT_EQ(RegDeleteValueA(product, "DefaultDir"), ERROR_SUCCESS);
  RegCloseKey(product);
  ASSERT_TRUE(qvhelpGetDefaultDirectory(directory, sizeof directory));
  EXPECT_STREQ(directory, "C:\\OLD");
  // The directory now stands in the registry, so later calls find it there.
  EXPECT_EQ(stored_text(HKEY_LOCAL_MACHINE, "", "DefaultDir"), "C:\\OLD");

  // A value too long for the caller's buffer is a failure, not a reason to take the INI's.
  ASSERT_TRUE(qvhelpSetRegistryLocalString("", "DefaultDir", "C:\\A VERY LONG DIRECTORY NAME"));
  std::memset(directory, 'x', sizeof directory);
  // The stored path has 29 characters and cannot fit in 8 bytes. "C:\OLD" from the INI file would
  // fit with its NUL, so a fallback to it would be noticed here.
  EXPECT_FALSE(qvhelpGetDefaultDirectory(directory, 8));
  EXPECT_EQ(directory[0], 'x');
  EXPECT_EQ(stored_text(HKEY_LOCAL_MACHINE, "", "DefaultDir"), "C:\\A VERY LONG DIRECTORY NAME");
}

TEST_F(Settings, ResourceLibraryPathMovesFromTheIniFileOnlyWhenAbsent) {
  EXPECT_EQ(qvhelpLoadQuorvaneResources(), nullptr);  // empty path: fails cleanly
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // The failed load has already written an empty path, which is why the INI entry below has no
  // effect until the value is deleted.
  EXPECT_EQ(stored_text(HKEY_LOCAL_MACHINE, "", "ResourceDll"), "");

  const std::string path = write_module("C:\\QUORVANE\\QVRES.DLL", product_strings());
  write_ini("QUORVANE.INI", "[Quorvane]\r\nResourceDLL=" + path + "\r\n");
  EXPECT_EQ(qvhelpLoadQuorvaneResources(), nullptr);  // the empty value stands
  HKEY product = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_SET_VALUE, &product), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueA(product, "ResourceDll"), ERROR_SUCCESS);
  RegCloseKey(product);
  HMODULE library = qvhelpLoadQuorvaneResources();
  ASSERT_NE(library, nullptr);
  // The handle belongs to the caller, who has to free it.
  FreeLibrary(library);
  EXPECT_EQ(stored_text(HKEY_LOCAL_MACHINE, "", "ResourceDll"), path);
  store(HKEY_LOCAL_MACHINE, "", "ResourceDll", REG_BINARY, "xx");
  EXPECT_EQ(qvhelpLoadQuorvaneResources(), nullptr);  // another type is not "absent"
  DWORD type = 0;
  // Only the type is of interest: had the INI path been moved over this value, it would no longer
  // be REG_BINARY.
  stored_bytes(HKEY_LOCAL_MACHINE, "", "ResourceDll", &type);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
}

TEST_F(Settings, PromptFileNamesHonourTheirSize) {
  char name[32];
  // No prompts directory is stored yet, so there is no name to build.
  EXPECT_FALSE(qvhelpGetPromptFilename(12, name, sizeof name));
  const struct {
    const char* directory;
    // "C:\Prompts\P12.WAV" has 18 characters, so 19 bytes are the smallest size that works. At 18
    // the call fails and leaves the buffer alone.
    int size;
    const char* name;  // nullptr: FALSE
  } cases[] = {
      {"C:\\Prompts\\", 32, "C:\\Prompts\\P12.WAV"},
      {"C:\\Prompts", 32, "C:\\Prompts\\P12.WAV"},
      {"C:\\Prompts", 19, "C:\\Prompts\\P12.WAV"},
      {"C:\\Prompts", 18, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    // A separator is added only where the directory lacks one, so both spellings give the same
    // file name.
    ASSERT_TRUE(qvhelpSetRegistryLocalString("", "PromptsDir", c.directory));
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(qvhelpGetPromptFilename(12, name, c.size) != FALSE, c.name != nullptr);
    if (c.name) {
      EXPECT_STREQ(name, c.name);
    } else {
      EXPECT_EQ(name[0], 'x');
    }
  }
  // The number is above 2147483647, the largest signed 32-bit value, and would come out negative
  // if it were formatted as signed.
  ASSERT_TRUE(qvhelpGetPromptFilename(4000000000u, name, sizeof name));
  EXPECT_STREQ(name, "C:\\Prompts\\P4000000000.WAV");
}

TEST_F(Settings, FontRecordsArePerUserBinaries) {
  const BYTE record[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(qvhelpSetFont("Display", record, sizeof record));
  EXPECT_EQ(stored_bytes(HKEY_CURRENT_USER, "\\Fonts", "Display"),
            std::optional<std::string>(std::string("\x01\x02\x03\x04\x05\x06", 6)));
  BYTE back[6] = {};
  ASSERT_TRUE(qvhelpGetFont("Display", back, sizeof back));
  EXPECT_EQ(std::memcmp(back, record, sizeof record), 0);
  // A record of six bytes is not returned in part, so a size of 5 fails.
  EXPECT_FALSE(qvhelpGetFont("Display", back, 5));
  EXPECT_FALSE(qvhelpGetFont("Other", back, sizeof back));
}

}  // namespace
}  // namespace qvhelp::test
