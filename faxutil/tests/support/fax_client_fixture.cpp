// The fax driver client's fixture.
#include "fax_client_fixture.h"

#include <cstring>

#include "faxutil/fax_driver.h"
#include "gdi/fax_printer.h"
#include "gdi/printers.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"
#include "shell/shell.h"

namespace qv::test {
namespace {
// Prepares the surroundings of the fax installer before a test, and gives the test short calls to
// run an installation and look at what it left in the registry and the printer list. The static
// helpers work on the state SetUp prepared, so they belong between SetUp and TearDown.
constexpr const char* kFaxKey = "SOFTWARE\\Varnex Corporation\\Varnex Fax 2.0";
}

void FaxClientTest::SetUp() {
  // The base class comes first, since the directories below are made under root_. A failed
  // ASSERT_TRUE leaves SetUp at once, and the steps after it are not done.
  GdiTest::SetUp();
  std::filesystem::create_directories(fax_dir());
  std::filesystem::create_directories(root_.drive_c() / "DOCS");
  std::filesystem::create_directories(root_.drive_c() / "windows");
  std::filesystem::copy_file(QVINST32_LIBRARY, fax_dir() / "QVINST32.DLL");
  ASSERT_TRUE(qvhelpSetProductName("Quorvane"));
  ASSERT_TRUE(qvhelpSetRegistryLocalString("", "DefaultDir", "C:\\FAX"));
  ASSERT_TRUE(qv::gdi::add_printer("Office"));
  ASSERT_TRUE(qv::shell::register_text_files());
}

void FaxClientTest::TearDown() {
  // The wait comes first so that print work ends while the base set-up still stands.
  qv::gdi::fax::wait_for_spooler();
  GdiTest::TearDown();
}

std::string FaxClientTest::fax_key_default(const std::string& subpath) {
  HKEY key = nullptr;
  const std::string path = std::string(kFaxKey) + (subpath.empty() ? "" : "\\" + subpath);
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  char value[512] = "";
  // One byte of the zeroed buffer is held back, so a value stored without its NUL still ends
  // properly. A key without a default value gives "" just as a missing key does; fax_key_exists()
  // tells the two apart.
  DWORD type = 0, size = sizeof value - 1;
  RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return value;
}

bool FaxClientTest::fax_key_exists(const std::string& subpath) {
  HKEY key = nullptr;
  const std::string path = std::string(kFaxKey) + (subpath.empty() ? "" : "\\" + subpath);
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool FaxClientTest::fax_printer_exists() { return qv::gdi::find_printer("Varnex Fax 2.0").has_value(); }

std::string FaxClientTest::default_printer() { return qv::gdi::default_printer().value_or(""); }

bool FaxClientTest::install(const char* id) {
  return InstallFaxApplication(id, "C:\\APP\\FAXAPP.EXE", "C:\\FAX", 0, 0, 0) == FAXINST_DONE;
}

void FaxClientTest::associate(const char* extension, const char* command) {
  HKEY key = nullptr;
  // Skips the dot: ".nop" gives the class "nopfile", and the command goes under
  // nopfile\shell\print\command. The extension must therefore begin with a dot.
  const std::string cls = std::string(extension + 1) + "file";
  RegCreateKeyExA(HKEY_CLASSES_ROOT, extension, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(cls.c_str()),
                 static_cast<DWORD>(cls.size() + 1));
  RegCloseKey(key);
  RegCreateKeyExA(HKEY_CLASSES_ROOT, (cls + "\\shell\\print\\command").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                  nullptr, &key, nullptr);
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command),
                 static_cast<DWORD>(std::strlen(command) + 1));
  RegCloseKey(key);
}

}  // namespace qv::test
