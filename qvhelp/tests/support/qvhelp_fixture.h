// A fresh platform root per test with the product named, and helpers that install product and
// skin resource libraries built in code and look at what the registry holds.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "kernel/types.h"
#include "temp_root.h"

namespace qvhelp::test {

inline constexpr const char* kProductKey = "SOFTWARE\\Varnex Corporation\\Quorvane";

using Strings = std::map<UINT, std::string>;

// Our own texts for the helper strings (950-952) and the templates (902-908).
Strings product_strings();
// Character sets of a skin whose dial translation keeps digits and maps letters to the keypad.
Strings keypad_skin_strings();

class QvhelpTest : public ::testing::Test {
 protected:
  QvhelpTest();
  ~QvhelpTest() override;

  // Writes a resource module with these strings (texts in the current code page) to the Windows
  // path (under drive_c) and returns that path.
  std::string write_module(const std::string& windows_path, const Strings& strings);
  // The product resource library, registered as the machine-wide "ResourceDll".
  void install_product_resources(const Strings& strings = product_strings());
  // A skin registered under "\CPI\<name>" with its library; optionally the machine-wide default.
  void install_skin(const std::string& name, const Strings& strings, bool make_default = true);
  // An INI file in the Windows directory.
  void write_ini(const std::string& name, const std::string& text);
  std::string read_ini(const std::string& name);

  qv::test::TempRoot root_;
};

// What the registry holds under the product key (HKLM or HKCU) + subkey: nullopt when absent.
std::optional<std::string> stored_bytes(HKEY root, const std::string& subkey, const char* name,
                                        DWORD* type = nullptr);
std::optional<int> stored_int(HKEY root, const std::string& subkey, const char* name);
std::optional<std::string> stored_text(HKEY root, const std::string& subkey, const char* name);
bool key_exists(HKEY root, const std::string& subkey);
// Writes a value of any type under the product key + subkey.
void store(HKEY root, const std::string& subkey, const char* name, DWORD type, const std::string& bytes);

}  // namespace qvhelp::test
