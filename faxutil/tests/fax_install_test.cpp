// Installing and uninstalling fax client ids: the registry keys, the installer library adding
// and removing the fax printer, and the ids refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fax_app.h"
#include "fax_client_fixture.h"
#include "faxutil/fax_driver.h"
#include "kernel/files.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"

namespace {

using FaxInstall = qv::test::FaxClientTest;

TEST_F(FaxInstall, InstallsAndUninstallsAClientWithThePrinter) {
  EXPECT_EQ(InstallFaxApplication("Quorvane", "C:\\APP\\FAXAPP.EXE", "C:\\Program Files\\Fax Data", 0, 0, 0),
            FAXINST_DONE);
  EXPECT_TRUE(fax_printer_exists());
  EXPECT_EQ(default_printer(), "Office");  // the fax printer does not become the default
  EXPECT_TRUE(fax_key_exists("Quorvane"));
  EXPECT_EQ(fax_key_default("Quorvane"), "");
  EXPECT_EQ(fax_key_default("Quorvane\\ApplicationEXE"), "C:\\APP\\FAXAPP.EXE");
  // The platform has no 8.3 names: the short form is the directory as given.
  EXPECT_EQ(fax_key_default("Quorvane\\DefaultDir"), "C:\\Program Files\\Fax Data");

  EXPECT_EQ(UninstallFaxApplication("Quorvane"), FAXINST_DONE);
  EXPECT_FALSE(fax_key_exists("Quorvane"));
  EXPECT_FALSE(fax_printer_exists());
  EXPECT_EQ(UninstallFaxApplication("Quorvane"), FAXINST_NOT_INSTALLED);
}

TEST_F(FaxInstall, InstalledIdIsLeftAloneUnlessForced) {
  ASSERT_TRUE(install("Quorvane"));
  std::filesystem::remove(fax_dir() / "QVINST32.DLL");
  EXPECT_EQ(InstallFaxApplication("Quorvane", "C:\\OTHER.EXE", "C:\\FAX", 0, 0, 0), FAXINST_INSTALLED);
  EXPECT_EQ(fax_key_default("Quorvane\\ApplicationEXE"), "C:\\APP\\FAXAPP.EXE");
  // Forced, it needs the installer again.
  EXPECT_EQ(InstallFaxApplication("Quorvane", "C:\\OTHER.EXE", "C:\\FAX", 1, 0, 0), FAXINST_NO_INSTALLER);
  EXPECT_EQ(fax_key_default("Quorvane\\ApplicationEXE"), "C:\\APP\\FAXAPP.EXE");
}

TEST_F(FaxInstall, LastClientTakesThePrinterAlong) {
  ASSERT_TRUE(install("First"));
  ASSERT_TRUE(install("Second"));
  EXPECT_EQ(UninstallFaxApplication("First"), FAXINST_DONE);
  EXPECT_TRUE(fax_printer_exists());
  EXPECT_TRUE(fax_key_exists("Second\\ApplicationEXE"));
  EXPECT_EQ(UninstallFaxApplication("Second"), FAXINST_DONE);
  EXPECT_FALSE(fax_printer_exists());
}

TEST_F(FaxInstall, InstallerMissingOrWithoutEntryPointFails) {
  std::filesystem::remove(fax_dir() / "QVINST32.DLL");
  EXPECT_EQ(InstallFaxApplication("Quorvane", "C:\\APP.EXE", "C:\\FAX", 0, 0, 0), FAXINST_NO_INSTALLER);
  // A shared object without the entry points.
  std::filesystem::copy_file(REGSTORE_LIBRARY, fax_dir() / "QVINST32.DLL");
  EXPECT_EQ(InstallFaxApplication("Quorvane", "C:\\APP.EXE", "C:\\FAX", 0, 0, 0), FAXINST_NO_INSTALLER);
  EXPECT_FALSE(fax_key_exists("Quorvane"));
  EXPECT_FALSE(fax_printer_exists());
}

TEST_F(FaxInstall, RefusesIdsThatCannotNameAClient) {
  const std::string too_long(FAXCLIENT_MAX_ID + 1, 'x');
  const std::string longest(FAXCLIENT_MAX_ID, 'x');
  struct Case {
    const char* id;
    int result;
  } cases[] = {{nullptr, FAXINST_FAILED}, {"", FAXINST_FAILED}, {"a\\b", FAXINST_FAILED},
               {too_long.c_str(), FAXINST_FAILED}, {longest.c_str(), FAXINST_DONE}};
  for (const Case& c : cases) {
    EXPECT_EQ(InstallFaxApplication(c.id, "C:\\APP.EXE", "C:\\FAX", 0, 0, 0), c.result) << (c.id ? c.id : "NULL");
    if (c.result != FAXINST_DONE) {
      EXPECT_EQ(UninstallFaxApplication(c.id), FAXINST_NOT_INSTALLED);
    }
  }
  // None of the refused ids touched the product key itself.
  EXPECT_FALSE(fax_key_exists("a"));
  EXPECT_TRUE(fax_key_exists(longest));
}

TEST_F(FaxInstall, UninstallOfABadIdNeverTouchesTheProductKey) {
  ASSERT_TRUE(install("Other"));
  // The product key with a default value of its own: a bad id must not be read as naming it.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnex Corporation\\Varnex Fax 2.0", 0, KEY_ALL_ACCESS,
                          &key),
            ERROR_SUCCESS);
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("product"), 8);
  RegCloseKey(key);
  const std::string too_long(FAXCLIENT_MAX_ID + 1, 'x');
  const char* ids[] = {nullptr, "", "Other\\DefaultDir", too_long.c_str()};
  for (const char* id : ids) EXPECT_EQ(UninstallFaxApplication(id), 3) << (id ? id : "NULL");
  EXPECT_EQ(fax_key_default(""), "product");
  EXPECT_EQ(fax_key_default("Other\\DefaultDir"), "C:\\FAX");
  EXPECT_TRUE(fax_printer_exists());
}

TEST_F(FaxInstall, InstallerLoadsOnlyFromAnAbsoluteDefaultDirectory) {
  // "FAX" taken against the current directory C:\ would find C:\FAX\QVINST32.DLL.
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  const char* relative[] = {"FAX", ".\\FAX", "\\FAX"};
  for (const char* directory : relative) {
    ASSERT_TRUE(qvhelpSetRegistryLocalString("", "DefaultDir", directory));
    EXPECT_EQ(InstallFaxApplication("Quorvane", "C:\\APP.EXE", "C:\\FAX", 0, 0, 0), FAXINST_NO_INSTALLER) << directory;
    EXPECT_FALSE(fax_printer_exists()) << directory;
  }
  ASSERT_TRUE(qvhelpSetRegistryLocalString("", "DefaultDir", "C:/FAX"));
  EXPECT_EQ(InstallFaxApplication("Quorvane", "C:\\APP.EXE", "C:\\FAX", 0, 0, 0), FAXINST_DONE);
  // The same rule when the last client goes.
  ASSERT_TRUE(qvhelpSetRegistryLocalString("", "DefaultDir", "FAX"));
  EXPECT_EQ(UninstallFaxApplication("Quorvane"), FAXINST_NO_INSTALLER);
  EXPECT_TRUE(fax_printer_exists());
}

TEST(MakePath, JoinsWithExactlyOneBackslash) {
  struct Case {
    const char* directory;
    const char* name;
    const char* joined;
  } cases[] = {{"C:\\FAX", "DRV1.TIF", "C:\\FAX\\DRV1.TIF"},
               {"C:\\FAX\\", "DRV1.TIF", "C:\\FAX\\DRV1.TIF"},
               {"", "QVINST32.DLL", "\\QVINST32.DLL"},
               {"C:\\", "A.TXT", "C:\\A.TXT"}};
  for (const Case& c : cases) {
    char result[MAX_PATH];
    EXPECT_STREQ(qv::faxutil::MakePath(result, c.directory, c.name), c.joined);
    // The result may be the directory's own buffer.
    char in_place[MAX_PATH];
    std::strcpy(in_place, c.directory);
    EXPECT_STREQ(qv::faxutil::MakePath(in_place, in_place, c.name), c.joined);
  }
  char result[MAX_PATH];
  EXPECT_STREQ(qv::faxutil::MakePath(result, std::string(MAX_PATH, 'd').c_str(), "X"), "");
}

}  // namespace
