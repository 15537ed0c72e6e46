// The spooler API: EnumPrinters, printer handles, GetPrinter/SetPrinter, DocumentProperties.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "gdi/printers.h"
#include "gdi/spooler.h"
#include "kernel/errors.h"
#include "printer_store.h"

namespace qv::gdi {
namespace {

// Printer handles: each names a printer by its stored name.
class PrinterHandles {
 public:
  // Handle values come from a counter that only grows, so opening one printer twice gives two
  // independent handles and closing one leaves the other valid. Only the name is kept; the calls
  // that need the printer's settings read its record again.
  HANDLE open(const std::string& name) {
    std::lock_guard lock(mutex_);
    next_ += 4;
    names_.emplace(next_, name);
    return reinterpret_cast<HANDLE>(next_);
  }
  // Returns a copy, because another thread may erase the entry as soon as the lock is released.
  std::optional<std::string> name(HANDLE h) {
    std::lock_guard lock(mutex_);
    auto it = names_.find(reinterpret_cast<uintptr_t>(h));
    if (it == names_.end()) return std::nullopt;
    return it->second;
  }
  bool close(HANDLE h) {
    std::lock_guard lock(mutex_);
    return names_.erase(reinterpret_cast<uintptr_t>(h)) > 0;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<uintptr_t, std::string> names_;
  uintptr_t next_ = 0x5000000;
};

// One table serves the whole process; a function-local static is built on first use, and C++ makes
// that safe when threads race to it.
PrinterHandles& handles() {
  static PrinterHandles h;
  return h;
}

// Lays out printer information records: the fixed records first, then their strings and
// DEVMODEs. With no buffer (or one too small) only the size is counted.
class Packer {
 public:
  // used_ starts behind the fixed records, so the first string lands right after the last record
  // slot.
  Packer(BYTE* buffer, size_t capacity, size_t fixed) : buffer_(buffer), capacity_(capacity), used_(fixed) {}
  bool writing() const { return buffer_ && used_ <= capacity_ && fits_; }
  LPSTR string(const std::string& s) {
    size_t at = used_;
    // used_ grows even when the string does not fit, which lets a pass without a buffer measure
    // the full size.
    used_ += s.size() + 1;
    if (!buffer_ || used_ > capacity_) {
      fits_ = false;
      return nullptr;
    }
    std::memcpy(buffer_ + at, s.c_str(), s.size() + 1);
    return reinterpret_cast<LPSTR>(buffer_ + at);
  }
  LPDEVMODEA devmode(const DEVMODEA& dm) {
    // Rounds the offset up to a multiple of 8 (41 becomes 48, 48 stays), since the strings before
    // it can end anywhere. The padding counts towards the size as well.
    used_ = (used_ + 7) & ~size_t{7};
    size_t at = used_;
    used_ += sizeof dm;
    if (!buffer_ || used_ > capacity_) {
      fits_ = false;
      return nullptr;
    }
    std::memcpy(buffer_ + at, &dm, sizeof dm);
    return reinterpret_cast<LPDEVMODEA>(buffer_ + at);
  }
  size_t used() const { return used_; }

 private:
  BYTE* buffer_;
  size_t capacity_;
  size_t used_;
  bool fits_ = true;
};

// 0 marks a level that is not supported; callers test for it before pack_all, because pack has no
// default case and would write nothing.
size_t record_size(DWORD level) {
  switch (level) {
    case 1: return sizeof(PRINTER_INFO_1A);
    case 2: return sizeof(PRINTER_INFO_2A);
    case 4: return sizeof(PRINTER_INFO_4A);
    case 5: return sizeof(PRINTER_INFO_5A);
    default: return 0;
  }
}

// Fills record `slot` (when the packer is writing) and counts its variable part.
void pack(Packer& p, DWORD level, const PrinterRecord& r, BYTE* slot) {
  // The slot alone decides whether the fixed record is stored. The packer calls below run in both
  // cases and in the same order, so the measuring pass and the writing pass arrive at the same
  // offsets and padding.
  bool write = slot != nullptr;
  switch (level) {
    case 1: {
      PRINTER_INFO_1A info{};
      info.Flags = PRINTER_ENUM_ICON8;
      info.pDescription = p.string(r.name + "," + r.driver + "," + r.location);
      info.pName = p.string(r.name);
      info.pComment = p.string(r.comment);
      // Copied as bytes because the slot lies in the caller's byte buffer, which need not be
      // aligned for the structure. The pointers in it refer to that same buffer.
      if (write) std::memcpy(slot, &info, sizeof info);
      break;
    }
    case 2: {
      // Zero-initialised, so members not set below, such as pServerName, reach the caller as null
      // or 0.
      PRINTER_INFO_2A info{};
      info.pPrinterName = p.string(r.name);
      info.pShareName = p.string(r.share);
      info.pPortName = p.string(r.port);
      info.pDriverName = p.string(r.driver);
      info.pComment = p.string(r.comment);
      info.pLocation = p.string(r.location);
      info.pDevMode = p.devmode(r.devmode);
      info.pSepFile = p.string("");
      info.pPrintProcessor = p.string(r.processor);
      info.pDatatype = p.string(r.datatype);
      info.pParameters = p.string("");
      info.Attributes = r.attributes;
      info.Priority = r.priority;
      if (write) std::memcpy(slot, &info, sizeof info);
      break;
    }
    case 4: {
      PRINTER_INFO_4A info{};
      info.pPrinterName = p.string(r.name);
      info.Attributes = r.attributes;
      if (write) std::memcpy(slot, &info, sizeof info);
      break;
    }
    case 5: {
      PRINTER_INFO_5A info{};
      info.pPrinterName = p.string(r.name);
      info.pPortName = p.string(r.port);
      info.Attributes = r.attributes;
      info.DeviceNotSelectedTimeout = 15000;
      info.TransmissionRetryTimeout = 45000;
      if (write) std::memcpy(slot, &info, sizeof info);
      break;
    }
  }
}

// Packs the records into the buffer; FALSE with ERROR_INSUFFICIENT_BUFFER when it is too small.
BOOL pack_all(const std::vector<PrinterRecord>& records, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) {
  const size_t fixed = record_size(level) * records.size();
  Packer count(nullptr, 0, fixed);
  for (const auto& r : records) pack(count, level, r, nullptr);
  *needed = static_cast<DWORD>(count.used());
  // The needed size is already stored at this point, so a caller can pass no buffer, read the size
  // and call again.
  if (!buffer || size < count.used()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  Packer p(buffer, size, fixed);
  // The slots lie side by side and the variable parts follow in record order: for two level 4
  // records the slots are at 0 and sizeof(PRINTER_INFO_4A), then come the first name and the
  // second.
  for (size_t i = 0; i < records.size(); ++i) pack(p, level, records[i], buffer + i * record_size(level));
  return TRUE;
}

}  // namespace
}  // namespace qv::gdi

using namespace qv::gdi;

BOOL WINAPI EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                          LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcbNeeded = 0;
  *pcReturned = 0;
  if (record_size(Level) == 0) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // Only this machine's printers exist; a server name other than none lists nothing.
  bool local = (Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_DEFAULT)) ||
               ((Flags & PRINTER_ENUM_NAME) && (!Name || !*Name));
  if (!local) return TRUE;
  std::vector<PrinterRecord> records = list_printers();
  if (Flags & PRINTER_ENUM_DEFAULT)
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const PrinterRecord& r) { return !(r.attributes & PRINTER_ATTRIBUTE_DEFAULT); }),
                  records.end());
  // Without this return, a caller with no buffer would get ERROR_INSUFFICIENT_BUFFER for an empty
  // list.
  if (records.empty()) return TRUE;
  if (!pack_all(records, Level, pPrinterEnum, cbBuf, pcbNeeded)) return FALSE;
  *pcReturned = static_cast<DWORD>(records.size());
  return TRUE;
}

BOOL WINAPI OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA) {
  if (!phPrinter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phPrinter = nullptr;
  // The handle is opened with the name that find_printer returns, not with the caller's spelling.
  auto name = pPrinterName ? find_printer(pPrinterName) : std::nullopt;
  if (!name) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  *phPrinter = handles().open(*name);
  return TRUE;
}

BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
  if (!handles().close(hPrinter)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  auto name = handles().name(hPrinter);
  if (!name) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!pcbNeeded) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (record_size(Level) == 0) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // The handle can outlive the printer: if its record is gone by now, the call fails with a
  // printer name error, not a handle error.
  auto record = read_printer(*name);
  if (!record) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  return pack_all({*record}, Level, pPrinter, cbBuf, pcbNeeded);
}

BOOL WINAPI SetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  auto name = handles().name(hPrinter);
  if (!name) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (Level == 0) {
    if (Command == 0) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (Level != 2 || !pPrinter) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // The record read and written as one step: a default switched meanwhile is not undone.
  PrintersLock lock;
  if (!lock.held()) return FALSE;
  auto record = read_printer(*name);
  if (!record) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  PRINTER_INFO_2A info;
  std::memcpy(&info, pPrinter, sizeof info);
  // Whatever the caller passes, the printer stays local and never becomes a network one. The
  // default bit passes through, and write_printer then takes it from the other printers.
  record->attributes = (info.Attributes & ~PRINTER_ATTRIBUTE_NETWORK) | PRINTER_ATTRIBUTE_LOCAL;
  // A null pointer keeps the stored value, while an empty string clears it. Members not read here,
  // such as the port and the priority, keep what the record held.
  if (info.pComment) record->comment = info.pComment;
  if (info.pLocation) record->location = info.pLocation;
  if (info.pDevMode) record->devmode = merge_devmode(record->devmode, info.pDevMode);
  return write_printer(*record);
}

LONG WINAPI DocumentPropertiesA(HWND, HANDLE hPrinter, LPSTR pDeviceName, PDEVMODEA pDevModeOutput,
                                PDEVMODEA pDevModeInput, DWORD fMode) {
  // A handle takes precedence over the device name, and an invalid handle fails without falling
  // back to the name.
  auto name = hPrinter ? handles().name(hPrinter) : (pDeviceName ? find_printer(pDeviceName) : std::nullopt);
  if (!name) {
    SetLastError(hPrinter ? ERROR_INVALID_HANDLE : ERROR_INVALID_PRINTER_NAME);
    return -1;
  }
  if (fMode == 0) return sizeof(DEVMODEA);
  auto record = read_printer(*name);
  if (!record) return -1;
  // Works on a copy, so the stored settings stay as they are. The input is merged before the
  // output is written, which lets both pointers name the same buffer.
  DEVMODEA dm = record->devmode;
  if ((fMode & DM_IN_BUFFER) && pDevModeInput) dm = merge_devmode(dm, pDevModeInput);
  if (fMode & DM_OUT_BUFFER) {
    if (!pDevModeOutput) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    *pDevModeOutput = dm;
  }
  return 1;  // IDOK
}
