// Per-test roots with product and skin resource libraries.
#include "qvhelp_fixture.h"

#include <cctype>
#include <cstring>
#include <filesystem>

#include "qvhelp/qvhelp.h"
#include "registry/registry.h"
#include "registry/store.h"
#include "resources/module_builder.h"
#include "text/codepage.h"

namespace qvhelp::test {

// Builds the registry entries, resource modules and INI files a test needs under its own root, and
// reads back what the registry holds. The install helpers first write a module through
// write_module, then record its Windows path with qvhelpSetRegistryLocalString. The free functions
// go to the registry directly, joining kProductKey and a subkey, so a subkey other than "" has to
// begin with a backslash. The fixture's destructor restores process-wide settings that would
// otherwise carry over into the next test.
Strings product_strings() {
  return {
      {950, "Private"},
      {951, "Default"},
      {952, "Telephone quality"},
      {902, "\\First \\Last"},
      {903, "\\Last, \\First"},
      {904, "\\Last \\First"},
      {905, "\\Hours:\\ZMinutes:\\ZSeconds"},
      {906, "\\Date \\Time"},
      {907, "\\Date"},
      {908, "\\Time"},
  };
}

// Strings 2101 and 2102 pair up by position, so they must stay the same length: 'S' at index 30 of
// the first meets '7' at index 30 of the second.
Strings keypad_skin_strings() {
  return {
      {2101, "0123456789*#ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {2102, "0123456789*#22233344455566677778889999"},
      {2103, "0123456789"},
      {2104, "0123456789"},
      {2105, "0123456789*#,"},
      {2106, "0123456789*# "},
  };
}

// The member root_ is constructed before this body runs, so the product name is set with the
// test's root already in place.
QvhelpTest::QvhelpTest() {
  qv::text::set_code_page(qv::text::kWindowsLatin1);
  qvhelpSetProductName("Quorvane");
}

QvhelpTest::~QvhelpTest() {
  // The bases as the library has them at load, which every test's strings are numbered from: a
  // test that moves them puts them back here, and none sets them beforehand.
  qvhelpSetQvhelpResourceBase(950);
  qvhelpSetIntlResourceBase(900);
  qv::registry::set_writes_fail(false);
  qv::text::set_code_page(qv::text::kWindowsLatin1);
}

std::string QvhelpTest::write_module(const std::string& windows_path, const Strings& strings) {
  qv::resources::ModuleBuilder builder;
  // Conversion uses the code page current at this moment, so a test wanting another one must set
  // it before installing strings.
  for (const auto& [id, text] : strings) builder.add_string(id, qv::text::ansi_to_utf16(text));
  // The path must start with a drive root: "C:\QUORVANE\QVRES.DLL" becomes "QUORVANE/QVRES.DLL"
  // below drive_c.
  std::string native = windows_path.substr(3);  // after "C:\"
  for (char& c : native) c = c == '\\' ? '/' : c;
  const std::filesystem::path file = root_.drive_c() / native;
  std::filesystem::create_directories(file.parent_path());
  EXPECT_TRUE(builder.write_file(file));
  return windows_path;
}

void QvhelpTest::install_product_resources(const Strings& strings) {
  const std::string path = write_module("C:\\QUORVANE\\QVRES.DLL", strings);
  ASSERT_TRUE(qvhelpSetRegistryLocalString("", "ResourceDll", path.c_str()));
}

void QvhelpTest::install_skin(const std::string& name, const Strings& strings, bool make_default) {
  std::string file = "C:\\QUORVANE\\SKIN";
  // Only the file name is sanitised, "My Skin" giving SKINMy_Skin.DLL, while the registry key
  // keeps the name as passed. The cast is needed because isalnum is undefined for negative char
  // values.
  for (char c : name) file += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  const std::string path = write_module(file + ".DLL", strings);
  const std::string key = "\\CPI\\" + name;
  ASSERT_TRUE(qvhelpSetRegistryLocalString(key.c_str(), "Filename", path.c_str()));
  if (make_default) {
    ASSERT_TRUE(qvhelpSetRegistryLocalString("", "DefaultCpi", name.c_str()));
  }
}

void QvhelpTest::write_ini(const std::string& name, const std::string& text) {
  qv::test::write_file(root_.drive_c() / "windows" / name, text);
}

std::string QvhelpTest::read_ini(const std::string& name) {
  return qv::test::read_file(root_.drive_c() / "windows" / name);
}

std::optional<std::string> stored_bytes(HKEY root, const std::string& subkey, const char* name, DWORD* type) {
  HKEY key = nullptr;
  const std::string path = kProductKey + subkey;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD stored_type = 0;
  std::string bytes;
  const LONG rc = qv::registry::stored_value(key, name, stored_type, bytes);
  // Closing before rc is checked releases the key on both outcomes.
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  if (type) *type = stored_type;
  return bytes;
}

std::optional<int> stored_int(HKEY root, const std::string& subkey, const char* name) {
  DWORD type = 0;
  const auto bytes = stored_bytes(root, subkey, name, &type);
  // A value of another type or length reads as absent, so nullopt here doesn't prove that nothing
  // is stored.
  if (!bytes || type != REG_BINARY || bytes->size() != 4) return std::nullopt;
  int value = 0;
  std::memcpy(&value, bytes->data(), 4);
  return value;
}

std::optional<std::string> stored_text(HKEY root, const std::string& subkey, const char* name) {
  DWORD type = 0;
  const auto bytes = stored_bytes(root, subkey, name, &type);
  if (!bytes || type != REG_SZ) return std::nullopt;
  return bytes;
}

bool key_exists(HKEY root, const std::string& subkey) {
  HKEY key = nullptr;
  const std::string path = kProductKey + subkey;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void store(HKEY root, const std::string& subkey, const char* name, DWORD type, const std::string& bytes) {
  HKEY key = nullptr;
  const std::string path = kProductKey + subkey;
  ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr), ERROR_SUCCESS);
  // EXPECT rather than ASSERT lets a failed write still reach RegCloseKey. The size is exactly
  // bytes.size(), so a terminating NUL is stored only if the caller includes it.
  EXPECT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace qvhelp::test
