// What the service's start does beyond making itself ready: the upgrade of an older person table
// in the table's own directory, before the first registration opens it, and the settings it reads
// with their defaults.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "address_layouts.h"
#include "contactbook/address_book.h"
#include "contactbook/layouts.h"
#include "contactbook/tables.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"
#include "service_fixture.h"
#include "user/commctrl.h"

namespace contactbook::test {
namespace {

OldRow Row(int id, const char* first) { return OldRow{{{"FIRST_NAME", first}}, {{"PERSON_ID", id}}}; }

class ServiceStart : public ServiceTest {
 protected:
  static void DeleteSetting(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnex Corporation\\Quorvane\\Contactbook", 0, KEY_ALL_ACCESS,
                      &key) != ERROR_SUCCESS) {
      return;
    }
    RegDeleteValueA(key, name);
    RegCloseKey(key);
  }
  bool Exists(const std::string& windows_path) const { return std::filesystem::exists(native(windows_path)); }

  // The first names of the rows the service's own tables hold, in PERSON_ID order.
  std::string Names() {
    ADDRESS& table = *book_.GetAddressTable(Tables());
    std::string out;
    table.data.select_tag(table.TAG_PERSON_ID);
    for (int rc = table.data.top(); rc == 0; rc = table.data.skip(1)) {
      out += std::to_string(table.PERSON_ID.as_long()) + ":" + table.FIRST_NAME.text() + " ";
    }
    return out;
  }
};

TEST_F(ServiceStart, UpgradesAnOlderTableInTheConfiguredDirectory) {
  qvhelpSetRegistryLocalString("\\Contactbook", "Address Database", "C:\\ADDR\\ADDRESS.DBF");
  std::filesystem::create_directories(native("C:\\ADDR"));
  WriteOlderTable("C:\\ADDR\\ADDRESS", native("C:\\ADDR\\ADDRESS.DBF"), 3, {Row(4, "Ann"), Row(9, "Bob")});
  // An older table in the default directory is not the configured one's and stays as it was.
  WriteOlderTable("C:\\QVDATA\\ADDRESS", native("C:\\QVDATA\\ADDRESS.DBF"), 3, {Row(1, "Zed")});
  const std::string untouched = qv::test::read_file(native("C:\\QVDATA\\ADDRESS.DBF"));

  ASSERT_TRUE(Start());
  EXPECT_TRUE(Exists("C:\\ADDR\\BACKUP\\ADDRESS.DBF"));
  CAddressLayoutV6 current;
  EXPECT_TRUE(current.Detect("C:\\ADDR"));
  EXPECT_EQ(Names(), "4:Ann 9:Bob ");
  EXPECT_FALSE(Exists("C:\\QVDATA\\BACKUP"));
  EXPECT_EQ(qv::test::read_file(native("C:\\QVDATA\\ADDRESS.DBF")), untouched);
}

TEST_F(ServiceStart, UpgradesInTheDefaultDirectoryWithoutASetting) {
  WriteOlderTable("C:\\QVDATA\\ADDRESS", native("C:\\QVDATA\\ADDRESS.DBF"), 1, {Row(7, "Cid")});
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Exists("C:\\QVDATA\\BACKUP\\ADDRESS.DBF"));
  EXPECT_EQ(Names(), "7:Cid ");
  // A second start finds the table current and makes no second backup.
  book_.UnRegister(Tables());
  Stop();
  ASSERT_TRUE(Start());
  EXPECT_FALSE(Exists("C:\\QVDATA\\BACKUP01"));
  EXPECT_EQ(Names(), "7:Cid ");
}

TEST_F(ServiceStart, ATableNoLayoutKnowsStillStartsTheService) {
  qv::test::write_file(native("C:\\QVDATA\\ADDRESS.DBF"), "not a table of any release");
  ASSERT_TRUE(Start());
  EXPECT_NE(book_.GetCmdHandler(), nullptr);
  // Nothing it cannot convert is moved or replaced, and no registration takes it for empty.
  EXPECT_EQ(qv::test::read_file(native("C:\\QVDATA\\ADDRESS.DBF")), "not a table of any release");
  EXPECT_FALSE(Exists("C:\\QVDATA\\BACKUP"));
  EXPECT_EQ(book_.Register(nullptr, WINDOW_TYPE, nullptr, nullptr), 0);
}

TEST_F(ServiceStart, ACurrentTableIsLeftAlone) {
  ASSERT_TRUE(Start());
  AddPeople({{{2, "Dee", "Dunn"}}});
  book_.UnRegister(Tables());
  Stop();
  const std::string before = qv::test::read_file(native("C:\\QVDATA\\ADDRESS.DBF"));
  ASSERT_TRUE(Start());
  EXPECT_FALSE(Exists("C:\\QVDATA\\BACKUP"));
  EXPECT_EQ(qv::test::read_file(native("C:\\QVDATA\\ADDRESS.DBF")), before);
  EXPECT_EQ(Names(), "2:Dee ");
}

TEST_F(ServiceStart, ReadsEachSettingAndZeroWhenMissing) {
  struct Case {
    int groups, mapi, iface;  // -1: no value
  } cases[] = {{-1, -1, -1}, {0, 5, 0}, {3, -1, 6}, {-1, 1, -1}};
  for (const Case& c : cases) {
    for (const char* name : {"Groups", "MAPI", "Interface"}) DeleteSetting(name);
    const std::pair<const char*, int> values[] = {{"Groups", c.groups}, {"MAPI", c.mapi}, {"Interface", c.iface}};
    for (const auto& [name, value] : values) {
      if (value < 0) continue;
      const DWORD v = static_cast<DWORD>(value);
      qvhelpSetRegistryLocalBinary("\\Contactbook", name, &v, 4);
    }
    // What an earlier start read is not kept.
    GetDatabaseApp()->m_dwGroups = GetDatabaseApp()->m_dwMAPI = GetDatabaseApp()->m_dwInterface = 0x5A5A;
    ASSERT_TRUE(Start());
    EXPECT_EQ(GetDatabaseApp()->m_dwGroups, static_cast<DWORD>(c.groups < 0 ? 0 : c.groups));
    EXPECT_EQ(GetDatabaseApp()->m_dwMAPI, static_cast<DWORD>(c.mapi < 0 ? 0 : c.mapi));
    EXPECT_EQ(GetDatabaseApp()->m_dwInterface, static_cast<DWORD>(c.iface < 0 ? 0 : c.iface));
    // The MAPI setting is what the session functions consult: only without it they say so.
    traces_.clear();
    EXPECT_FALSE(book_.MAPILogon(nullptr));
    EXPECT_EQ(TracesWith("MAPI is not supported within the current application!").size(), c.mapi > 0 ? 0u : 1u)
        << "MAPI " << c.mapi;
    Stop();
  }
  GetDatabaseApp()->m_dwGroups = GetDatabaseApp()->m_dwMAPI = GetDatabaseApp()->m_dwInterface = 0;
}

TEST_F(ServiceStart, HelpPathProfileNameAndIconsLastFromStartToTheServicesEnd) {
  // Without a "HelpFile" value the help path is the empty text, not what an earlier start left.
  qvhelpSetRegistryLocalString("\\Contactbook", "HelpFile", "C:\\OLD\\HELP.HLP");
  ASSERT_TRUE(Start());
  EXPECT_STREQ(GetDatabaseApp()->m_pszHelpFilePath, "C:\\OLD\\HELP.HLP");
  Stop();
  DeleteSetting("HelpFile");
  {
    auto other = std::make_unique<CAddressBook>();
    ASSERT_TRUE(other->InitInstance());
    ASSERT_NE(GetDatabaseApp()->m_pszHelpFilePath, nullptr);
    EXPECT_STREQ(GetDatabaseApp()->m_pszHelpFilePath, "");
    EXPECT_STREQ(GetDatabaseApp()->m_pszProfileName, "QUORVANE.INI");
    // The entry icons are 16 pixels wide.
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(GetDatabaseApp()->m_hImageList, &cx, &cy));
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(other->ExitInstance(), 0);
    // Stopping leaves the names; the service's end takes them.
    EXPECT_STREQ(GetDatabaseApp()->m_pszProfileName, "QUORVANE.INI");
  }
  EXPECT_EQ(GetDatabaseApp()->m_pszHelpFilePath, nullptr);
  EXPECT_EQ(GetDatabaseApp()->m_pszProfileName, nullptr);
}

}  // namespace
}  // namespace contactbook::test
