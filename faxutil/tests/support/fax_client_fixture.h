// A platform root for the fax driver client: the product's default directory C:\FAX holding the
// installer library, a PDF printer "Office" as the default, text files associated with printing.
#pragma once

#include <filesystem>
#include <string>

#include "gdi_fixture.h"

namespace qv::test {

class FaxClientTest : public GdiTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path fax_dir() const { return root_.drive_c() / "FAX"; }
  // The product key's value (HKLM) under the fax product key, "" when missing.
  static std::string fax_key_default(const std::string& subpath);
  static bool fax_key_exists(const std::string& subpath);
  static bool fax_printer_exists();
  static std::string default_printer();
  // Associates files of the extension (".nop") with a "print" command.
  static void associate(const char* extension, const char* command);
  // Installs the id for C:\FAX; true when InstallFaxApplication answered 0.
  static bool install(const char* id);
};

}  // namespace qv::test
