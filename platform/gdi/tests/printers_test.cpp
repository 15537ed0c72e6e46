// Printers: the registry store, EnumPrinters and its buffers, printer handles and settings, the
// default printer, and printer DCs' pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "kernel/errors.h"
#include "gdi/printers.h"
#include "gdi_fixture.h"
#include "registry/registry.h"

namespace {

class Printers : public qv::test::GdiTest {};

qv::gdi::PrinterSetup setup_with(const char* comment, short paper = DMPAPER_LETTER, short dpi = 300) {
  qv::gdi::PrinterSetup setup;
  setup.comment = comment;
  setup.paper = paper;
  setup.dpi = dpi;
  return setup;
}

// The outcome of one enumeration. The records in buffer hold pointers to strings and DEVMODEs in
// that same buffer, so they are good only while this object keeps it. Moving the object keeps the
// vector's storage and the pointers; the records of a copy would still point into the original's
// buffer.
struct Enumerated {
  BOOL ok;
  DWORD error;
  std::vector<BYTE> buffer;
  DWORD count;
};

// Asks twice, as callers of EnumPrinters do: the first call, with no buffer, only learns the size,
// and the second fills a buffer of just that size. With no printers the second call still succeeds
// and count is 0. error is read straight after the second call and means something only when ok is
// false.
Enumerated enumerate(DWORD flags, DWORD level) {
  DWORD needed = 0, count = 0;
  Enumerated e{};
  EnumPrintersA(flags, nullptr, level, nullptr, 0, &needed, &count);
  e.buffer.resize(needed);
  e.ok = EnumPrintersA(flags, nullptr, level, e.buffer.data(), needed, &needed, &e.count);
  e.error = GetLastError();
  return e;
}

// Reads the buffer as PRINTER_INFO_2A records, so the enumeration must have been made at level 2;
// other levels have records of another layout.
std::vector<std::string> names(const Enumerated& e) {
  std::vector<std::string> out;
  auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(e.buffer.data());
  for (DWORD i = 0; i < e.count; ++i) out.emplace_back(info[i].pPrinterName);
  return out;
}

// Stops at the first record with the attribute, so it cannot show whether a second printer carries
// it too. The name is copied into the returned string before the buffer goes.
std::string default_name() {
  Enumerated e = enumerate(PRINTER_ENUM_LOCAL, 2);
  auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(e.buffer.data());
  for (DWORD i = 0; i < e.count; ++i)
    if (info[i].Attributes & PRINTER_ATTRIBUTE_DEFAULT) return info[i].pPrinterName;
  return "";
}

TEST_F(Printers, AFreshSetUpHasOneDefaultPdfPrinter) {
  Enumerated none = enumerate(PRINTER_ENUM_LOCAL, 2);
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.count, 0u);
  EXPECT_EQ(qv::gdi::ensure_default_printer(), "PDF Printer");
  EXPECT_EQ(qv::gdi::ensure_default_printer(), "PDF Printer");  // a second call adds nothing
  Enumerated e = enumerate(PRINTER_ENUM_LOCAL, 2);
  ASSERT_TRUE(e.ok);
  ASSERT_EQ(e.count, 1u);
  auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(e.buffer.data());
  EXPECT_STREQ(info->pPrinterName, "PDF Printer");
  EXPECT_STREQ(info->pPortName, "PDF:");
  EXPECT_EQ(info->Attributes, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_DEFAULT);
  ASSERT_NE(info->pDevMode, nullptr);
  EXPECT_EQ(info->pDevMode->dmPaperSize, DMPAPER_LETTER);
  EXPECT_EQ(info->pDevMode->dmPrintQuality, 300);
  EXPECT_STREQ(reinterpret_cast<const char*>(info->pDevMode->dmDeviceName), "PDF Printer");
  // The strings and the DEVMODE lie inside the buffer.
  const BYTE* begin = e.buffer.data();
  const BYTE* end = begin + e.buffer.size();
  for (const void* p : {static_cast<const void*>(info->pPrinterName), static_cast<const void*>(info->pDevMode),
                        static_cast<const void*>(info->pDatatype)})
    EXPECT_TRUE(p >= begin && p < end);
}

TEST_F(Printers, PrintersLiveInTheRegistryWhereTheLayoutSays) {
  ASSERT_TRUE(qv::gdi::add_printer("Office", setup_with("second floor")));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Print\\Printers\\Office", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  char text[64];
  DWORD size = sizeof text, type = 0;
  ASSERT_EQ(RegQueryValueExA(key, "Port", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_STREQ(text, "PDF:");
  // RegQueryValueEx takes the buffer's size in and puts the value's length out, so size is set
  // again before each query. Left at 5, for "PDF:" and its terminator, it would be too small for
  // the comment.
  size = sizeof text;
  RegQueryValueExA(key, "Comment", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  EXPECT_STREQ(text, "second floor");
  DWORD attributes = 0;
  size = sizeof attributes;
  ASSERT_EQ(RegQueryValueExA(key, "Attributes", nullptr, &type, reinterpret_cast<BYTE*>(&attributes), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(attributes, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_DEFAULT);  // the first printer
  DEVMODEA dm{};
  size = sizeof dm;
  ASSERT_EQ(RegQueryValueExA(key, "Default DevMode", nullptr, &type, reinterpret_cast<BYTE*>(&dm), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(size, sizeof(DEVMODEA));
  RegCloseKey(key);
}

TEST_F(Printers, NamesAreCheckedAndUnique) {
  struct Case {
    const char* name;
    DWORD error;
  } cases[] = {{"", ERROR_INVALID_PRINTER_NAME},       {"a\\b", ERROR_INVALID_PRINTER_NAME},
               {"a,b", ERROR_INVALID_PRINTER_NAME},    {"a/b", ERROR_INVALID_PRINTER_NAME},
               {"..", ERROR_INVALID_PRINTER_NAME},     {"tab\there", ERROR_INVALID_PRINTER_NAME}};
  for (auto c : cases) {
    // Clears the code so that an error from the case before cannot pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(qv::gdi::add_printer(c.name)) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  EXPECT_FALSE(qv::gdi::add_printer(std::string(221, 'x')));
  ASSERT_TRUE(qv::gdi::add_printer("Fax Printer"));
  // Names match without regard to case, yet the printer keeps the spelling it was added with: a
  // search for "fax printer" gives back "Fax Printer".
  EXPECT_FALSE(qv::gdi::add_printer("FAX PRINTER"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_ALREADY_EXISTS));
  EXPECT_EQ(qv::gdi::find_printer("fax printer").value_or(""), "Fax Printer");
  EXPECT_TRUE(qv::gdi::remove_printer("fax printer"));
  EXPECT_FALSE(qv::gdi::find_printer("Fax Printer"));
}

TEST_F(Printers, EnumerationReportsTheSizeItNeedsAndEveryLevel) {
  ASSERT_TRUE(qv::gdi::add_printer("Alpha"));
  ASSERT_TRUE(qv::gdi::add_printer("beta"));
  // count starts at 99 so that the later check for 0 proves the failing call wrote it.
  DWORD needed = 0, count = 99;
  EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Two records and two DEVMODEs alone take this much; the strings come on top, hence strictly
  // more.
  EXPECT_GT(needed, 2 * sizeof(PRINTER_INFO_2A) + 2 * sizeof(DEVMODEA));
  EXPECT_EQ(count, 0u);
  // One byte short is already too little: the call has to fail rather than report success with
  // part of the list.
  std::vector<BYTE> small(needed - 1);
  EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, small.data(), needed - 1, &needed, &count));
  for (DWORD level : {1u, 2u, 4u, 5u}) {
    Enumerated e = enumerate(PRINTER_ENUM_LOCAL, level);
    EXPECT_TRUE(e.ok) << level;
    EXPECT_EQ(e.count, 2u) << level;
  }
  Enumerated four = enumerate(PRINTER_ENUM_LOCAL, 4);
  EXPECT_STREQ(reinterpret_cast<const PRINTER_INFO_4A*>(four.buffer.data())[1].pPrinterName, "beta");
  EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 3, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  // The default flag lists the default printer only; remote printers do not exist.
  Enumerated only = enumerate(PRINTER_ENUM_DEFAULT, 2);
  EXPECT_EQ(names(only), std::vector<std::string>{"Alpha"});
  // Asking for a kind of printer that has no members is a success with an empty list, not an
  // error.
  Enumerated remote = enumerate(PRINTER_ENUM_REMOTE, 2);
  EXPECT_TRUE(remote.ok);
  EXPECT_EQ(remote.count, 0u);
}

TEST_F(Printers, SettingTheDefaultAttributeMovesItFromTheOldDefault) {
  ASSERT_TRUE(qv::gdi::add_printer("First"));
  ASSERT_TRUE(qv::gdi::add_printer("Second"));
  EXPECT_EQ(default_name(), "First");
  HANDLE printer = nullptr;
  char name[] = "second";
  ASSERT_TRUE(OpenPrinterA(name, &printer, nullptr));
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterA(printer, 2, nullptr, 0, &needed));
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinterA(printer, 2, buffer.data(), needed, &needed));
  auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data());
  EXPECT_STREQ(info->pPrinterName, "Second");
  // The record goes back through SetPrinter as it came, apart from two changes: no security
  // descriptor is handed in, and the default attribute is added to the bits already there.
  info->pSecurityDescriptor = nullptr;
  info->Attributes |= PRINTER_ATTRIBUTE_DEFAULT;
  ASSERT_TRUE(SetPrinterA(printer, 2, buffer.data(), 0));
  EXPECT_EQ(default_name(), "Second");
  EXPECT_EQ(qv::gdi::default_printer().value_or(""), "Second");
  // default_name would miss a second default after the first, so the attribute is counted over all
  // the printers. The old default must have lost it through the same SetPrinter call.
  Enumerated all = enumerate(PRINTER_ENUM_LOCAL, 2);
  int defaults = 0;
  for (DWORD i = 0; i < all.count; ++i)
    defaults += (reinterpret_cast<PRINTER_INFO_2A*>(all.buffer.data())[i].Attributes & PRINTER_ATTRIBUTE_DEFAULT) != 0;
  EXPECT_EQ(defaults, 1);
  EXPECT_TRUE(ClosePrinter(printer));
  EXPECT_FALSE(ClosePrinter(printer));
  char missing[] = "Missing";
  EXPECT_FALSE(OpenPrinterA(missing, &printer, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

TEST_F(Printers, DocumentPropertiesMergeTheCallersSettings) {
  ASSERT_TRUE(qv::gdi::add_printer("Laser"));
  HANDLE printer = nullptr;
  char name[] = "Laser";
  ASSERT_TRUE(OpenPrinterA(name, &printer, nullptr));
  // With mode 0 no settings are merged or handed out; the result is the size a caller's DEVMODE
  // buffer needs.
  EXPECT_EQ(DocumentPropertiesA(nullptr, printer, name, nullptr, nullptr, 0), static_cast<LONG>(sizeof(DEVMODEA)));
  DEVMODEA in{}, out{};
  in.dmSize = sizeof in;
  // dmFields says which members the caller means. Only orientation and copies are marked, so the
  // paper size of 0 in the input is passed over and the output keeps the printer's Letter.
  in.dmFields = DM_ORIENTATION | DM_COPIES;
  in.dmOrientation = DMORIENT_LANDSCAPE;
  in.dmCopies = 3;
  EXPECT_EQ(DocumentPropertiesA(nullptr, printer, name, &out, &in, DM_IN_BUFFER | DM_OUT_BUFFER), 1);
  EXPECT_EQ(out.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(out.dmCopies, 3);
  EXPECT_EQ(out.dmPaperSize, DMPAPER_LETTER);
  ClosePrinter(printer);
}

TEST_F(Printers, PrinterDcsReportTheirPage) {
  ASSERT_TRUE(qv::gdi::add_printer("Letter"));
  ASSERT_TRUE(qv::gdi::add_printer("A4 fine", setup_with("", DMPAPER_A4, 600)));
  // Sizes are paper size times resolution, rounded to whole pixels. Letter is 8.5 by 11 inches, at
  // 300 dpi 2550 by 3300, and landscape swaps the two. A4 is 210 by 297 mm: 210 / 25.4 * 600 =
  // 4960.6 gives 4961, and 297 / 25.4 * 600 = 7015.7 gives 7016.
  struct Case {
    const char* printer;
    short orientation;
    int width, height, dpi;
  } cases[] = {
      {"Letter", DMORIENT_PORTRAIT, 2550, 3300, 300},
      {"Letter", DMORIENT_LANDSCAPE, 3300, 2550, 300},
      {"A4 fine", DMORIENT_PORTRAIT, 4961, 7016, 600},
  };
  for (auto c : cases) {
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    // Only the orientation is marked as set, so paper and resolution come from the printer's own
    // settings.
    dm.dmFields = DM_ORIENTATION;
    dm.dmOrientation = c.orientation;
    HDC dc = CreateDCA(nullptr, c.printer, nullptr, &dm);
    ASSERT_NE(dc, nullptr) << c.printer;
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.width) << c.printer;
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.height) << c.printer;
    // The physical page is as wide as the printable one and the offset is 0: the page has no
    // unprintable margin at its sides.
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), c.width);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 0);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.dpi);
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);  // a printer has no pixels to read
    EXPECT_TRUE(DeleteDC(dc));
  }
  EXPECT_EQ(CreateDCA("WINSPOOL", "No Such Printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_EQ(GetDeviceCaps(display, HORZRES), 1024);
  EXPECT_EQ(GetDeviceCaps(display, LOGPIXELSY), 96);
  DeleteDC(display);
}

}  // namespace
