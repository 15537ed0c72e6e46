// The default printer, read and set.
#include <cstring>
#include <string>

#include "gdi/printers.h"
#include "gdi/spooler.h"
#include "qvhelp/qvhelp.h"
#include "qvhelp_fixture.h"
#include "registry/registry.h"

namespace qvhelp::test {
namespace {

using Printers = QvhelpTest;

// Reads and changes the default printer through the helper and compares the result with the
// spooler's own state. The first test starts without printers and adds them as it goes; the second
// edits a printer's registry record to take its default mark away. The two failures to read
// differ: without printers the buffer is left alone, while with printers but no default it becomes
// an empty string.
TEST_F(Printers, DefaultPrinterIsReadAndSet) {
  char name[64];
  std::memset(name, 'x', sizeof name);
  EXPECT_FALSE(qvhelpGetDefaultPrinter(name, sizeof name));  // no printers: untouched
  EXPECT_EQ(name[0], 'x');

  ASSERT_TRUE(qv::gdi::add_printer("Office Laser"));  // the first one becomes the default
  ASSERT_TRUE(qv::gdi::add_printer("Quorvane Fax"));
  ASSERT_TRUE(qvhelpGetDefaultPrinter(name, sizeof name));
  EXPECT_STREQ(name, "Office Laser");
  // A size of 8 lets 6 characters through, so "Office Laser" is cut after "Office" and the call
  // still succeeds.
  ASSERT_TRUE(qvhelpGetDefaultPrinter(name, 8));
  EXPECT_STREQ(name, "Office");  // size - 2 characters

  ASSERT_TRUE(qvhelpSetDefaultPrinter("Quorvane Fax"));
  ASSERT_TRUE(qvhelpGetDefaultPrinter(name, sizeof name));
  EXPECT_STREQ(name, "Quorvane Fax");
  EXPECT_EQ(qv::gdi::default_printer(), std::optional<std::string>("Quorvane Fax"));
  EXPECT_FALSE(qvhelpSetDefaultPrinter("Nowhere"));
  EXPECT_FALSE(qvhelpSetDefaultPrinter(nullptr));
}

TEST_F(Printers, NoPrinterMarkedDefaultGivesAnEmptyName) {
  ASSERT_TRUE(qv::gdi::add_printer("Office Laser"));
  // The store as another program might leave it: a printer without the default attribute.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Print\\Printers\\Office Laser", 0,
                          KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  // The write replaces the whole attribute value, so the default bit that the first printer
  // received goes away.
  const DWORD local = PRINTER_ATTRIBUTE_LOCAL;
  ASSERT_EQ(RegSetValueExA(key, "Attributes", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&local), sizeof local),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // A non-empty start shows that the failing call itself writes the terminator.
  char name[64] = "x";
  EXPECT_FALSE(qvhelpGetDefaultPrinter(name, sizeof name));
  EXPECT_STREQ(name, "");
}

}  // namespace
}  // namespace qvhelp::test
