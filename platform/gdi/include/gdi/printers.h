// The printers' store and set-up. Layer-internal C++ interface (the demo host's set-up, tests,
// the print dialogs).
//
// Each printer is a registry key
//   HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Print\Printers\<name>
// with the values
//   "Port"            REG_SZ     "PDF:"
//   "Printer Driver"  REG_SZ     "Quorvane PDF"
//   "Attributes"      REG_DWORD  PRINTER_ATTRIBUTE_LOCAL, plus PRINTER_ATTRIBUTE_DEFAULT on the
//                                default printer (exactly one printer carries it)
//   "Priority"        REG_DWORD  1
//   "Comment", "Location", "Share Name", "Print Processor" ("WinPrint"), "Datatype" ("RAW")  REG_SZ
//   "Default DevMode" REG_BINARY the printer's DEVMODEA (156 bytes): orientation, paper,
//                                resolution, copies
//   "Driver Path"     REG_SZ     only on a printer with a driver module of its own (the fax
//                                printer): the module's absolute native path (gdi/print_driver.h)
// A PDF printer's jobs are written to <platform root>/spool/<name>/ (printing.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "gdi/dc.h"

namespace qv::gdi {

struct PrinterSetup {
  std::string comment;
  std::string location;
  short paper = DMPAPER_LETTER;      // DMPAPER_LETTER, DMPAPER_LEGAL or DMPAPER_A4
  short orientation = DMORIENT_PORTRAIT;
  short dpi = 300;                   // across and down
  short dpi_y = 0;                   // down, when it differs from dpi
  bool monochrome = false;
  bool make_default = false;
  // A driver module instead of the PDF writer: its name ("Printer Driver", and the port
  // "<driver>:") and its absolute native path.
  std::string driver;
  std::string driver_path;
};

// Adds a PDF printer. The name is 1 to 220 characters without '\', '/', ',' or control
// characters, and not "." or ".."; ERROR_INVALID_PRINTER_NAME otherwise, ERROR_PRINTER_ALREADY_EXISTS
// when a printer of that name (ignoring case) exists. The first printer added becomes the default.
bool add_printer(std::string_view name, const PrinterSetup& setup = {});
bool remove_printer(std::string_view name);

// The name used for the printer that a fresh set-up has.
inline constexpr std::string_view kDefaultPrinterName = "PDF Printer";
// Adds kDefaultPrinterName as the default printer when there is no printer at all; the default
// printer's name afterwards.
std::string ensure_default_printer();

// The printer carrying the default attribute, if any.
std::optional<std::string> default_printer();
// A printer's name as stored (its case), or nullopt when there is none of that name.
std::optional<std::string> find_printer(std::string_view name);
// The printer's settings (its "Default DevMode", completed for anything missing).
std::optional<DEVMODEA> printer_devmode(std::string_view name);

// A default printer for a while (the fax client's GenerateFaxImages): `name` is made the default,
// and the printer it replaces is put back when the last such switch of the root ends.
class TemporaryDefaultPrinter {
 public:
  explicit TemporaryDefaultPrinter(std::string_view name);
  ~TemporaryDefaultPrinter();
  TemporaryDefaultPrinter(const TemporaryDefaultPrinter&) = delete;
  TemporaryDefaultPrinter& operator=(const TemporaryDefaultPrinter&) = delete;

  // Whether `name` became the default (the last error says why not).
  bool made() const { return made_; }
  // The default printer before the switch ("" when there was none).
  const std::string& saved() const { return saved_; }

 private:
  bool made_ = false;
  std::string saved_;
  bool holding_ = false;
};

// Where a printer's jobs go: <platform root>/spool/<name>.
std::filesystem::path spool_directory(std::string_view printer);

}  // namespace qv::gdi
