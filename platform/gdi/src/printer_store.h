// The printers' registry records (internal); the layout is documented in gdi/printers.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device_context.h"
#include "gdi/dc.h"

namespace qv::gdi {

struct PrinterRecord {
  std::string name;
  std::string port = "PDF:";
  std::string driver = "Quorvane PDF";
  std::string driver_path;  // a driver module's absolute native path; empty for the PDF printer
  std::string comment;
  std::string location;
  std::string share;
  std::string processor = "WinPrint";
  std::string datatype = "RAW";
  DWORD attributes = 0;
  DWORD priority = 1;
  DEVMODEA devmode{};
};

// The printers' lock (see printer_store.cpp), held for the object's life; a thread that holds it
// may take it again. held() is false when it could not be had in time (the last error says why).
class PrintersLock {
 public:
  PrintersLock();
  ~PrintersLock();
  PrintersLock(const PrintersLock&) = delete;
  PrintersLock& operator=(const PrintersLock&) = delete;
  bool held() const { return held_; }

 private:
  bool held_ = false;
  static thread_local int depth_;
  static thread_local int fd_;
};

// Every printer, in the registry's key order (case-insensitive by name).
std::vector<PrinterRecord> list_printers();
std::optional<PrinterRecord> read_printer(std::string_view name);
// Writes a printer's values (its key is made when missing). When the record carries the default
// attribute, every other printer loses it.
bool write_printer(const PrinterRecord& record);

// A DEVMODE for a printer: its stored settings with `overrides` applied (the fields that
// overrides->dmFields names).
DEVMODEA merge_devmode(const DEVMODEA& base, const DEVMODEA* overrides);
DEVMODEA make_devmode(std::string_view name, short paper, short orientation, short dpi);
// The page a DEVMODE describes.
Device printer_device(const DEVMODEA& dm);

bool valid_printer_name(std::string_view name);

}  // namespace qv::gdi
