// The printers' registry records and the printer set-up functions of gdi/printers.h.
#include "printer_store.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "gdi/printers.h"
#include "gdi/spooler.h"
#include "kernel/errors.h"
#include "kernel/platform_root.h"
#include "registry/registry.h"
#include "registry/scoped_key.h"
#include "text/codepage.h"

namespace qv::gdi {
namespace {

constexpr const char* kPrintersKey = "System\\CurrentControlSet\\Control\\Print\\Printers";

// Serialises the read-modify-write of the default attribute within this process.
std::mutex& store_mutex() {
  static std::mutex m;
  return m;
}

using Key = qv::registry::ScopedKey;

std::string printer_path(std::string_view name) { return std::string(kPrintersKey) + "\\" + std::string(name); }

std::string read_string(HKEY key, const char* value) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return "";
  std::string s(size, '\0');
  if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(s.data()), &size) != ERROR_SUCCESS)
    return "";
  s.resize(std::min<size_t>(size, std::strlen(s.c_str())));
  return s;
}

DWORD read_dword(HKEY key, const char* value, DWORD fallback) {
  DWORD type = 0, v = 0, size = sizeof v;
  if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof v)
    return fallback;
  return v;
}

bool write_string(HKEY key, const char* value, const std::string& s) {
  return RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(s.c_str()),
                        static_cast<DWORD>(s.size() + 1)) == ERROR_SUCCESS;
}

bool write_dword(HKEY key, const char* value, DWORD v) {
  return RegSetValueExA(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) == ERROR_SUCCESS;
}

std::optional<PrinterRecord> read_open(HKEY key, const std::string& name) {
  PrinterRecord r;
  r.name = name;
  r.port = read_string(key, "Port");
  r.driver = read_string(key, "Printer Driver");
  r.driver_path = read_string(key, "Driver Path");
  r.comment = read_string(key, "Comment");
  r.location = read_string(key, "Location");
  r.share = read_string(key, "Share Name");
  r.processor = read_string(key, "Print Processor");
  r.datatype = read_string(key, "Datatype");
  r.attributes = read_dword(key, "Attributes", PRINTER_ATTRIBUTE_LOCAL);
  r.priority = read_dword(key, "Priority", 1);
  DEVMODEA stored{};
  DWORD type = 0, size = sizeof stored;
  LONG rc = RegQueryValueExA(key, "Default DevMode", nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size);
  DEVMODEA base = make_devmode(name, DMPAPER_LETTER, DMORIENT_PORTRAIT, 300);
  // A stored DEVMODE of another size is not ours: the defaults stand.
  r.devmode = (rc == ERROR_SUCCESS && type == REG_BINARY && size == sizeof stored) ? merge_devmode(base, &stored) : base;
  std::memset(r.devmode.dmDeviceName, 0, CCHDEVICENAME);
  std::memcpy(r.devmode.dmDeviceName, name.data(), std::min<size_t>(name.size(), CCHDEVICENAME - 1));
  return r;
}

bool write_open(HKEY key, const PrinterRecord& r) {
  DEVMODEA dm = r.devmode;
  dm.dmSize = sizeof(DEVMODEA);
  dm.dmDriverExtra = 0;
  return write_string(key, "Port", r.port) && write_string(key, "Printer Driver", r.driver) &&
         write_string(key, "Comment", r.comment) && write_string(key, "Location", r.location) &&
         write_string(key, "Share Name", r.share) && write_string(key, "Print Processor", r.processor) &&
         write_string(key, "Datatype", r.datatype) && write_dword(key, "Attributes", r.attributes) &&
         write_dword(key, "Priority", r.priority) &&
         (r.driver_path.empty() || write_string(key, "Driver Path", r.driver_path)) &&
         RegSetValueExA(key, "Default DevMode", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&dm), sizeof dm) ==
             ERROR_SUCCESS;
}

std::vector<std::string> printer_names() {
  std::vector<std::string> names;
  Key root;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPrintersKey, 0, KEY_READ, root.out()) != ERROR_SUCCESS) return names;
  char name[256];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    if (RegEnumKeyExA(root.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  return names;
}

}  // namespace

bool valid_printer_name(std::string_view name) {
  if (name.empty() || name.size() > 220 || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ',') return false;
  return true;
}

DEVMODEA make_devmode(std::string_view name, short paper, short orientation, short dpi) {
  DEVMODEA dm{};
  std::memcpy(dm.dmDeviceName, name.data(), std::min<size_t>(name.size(), CCHDEVICENAME - 1));
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEA);
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION | DM_COLOR |
                DM_COLLATE;
  dm.dmOrientation = orientation;
  dm.dmPaperSize = paper;
  dm.dmCopies = 1;
  dm.dmPrintQuality = dpi;
  dm.dmYResolution = dpi;
  dm.dmColor = DMCOLOR_COLOR;
  dm.dmCollate = DMCOLLATE_TRUE;
  dm.dmScale = 100;
  return dm;
}

DEVMODEA merge_devmode(const DEVMODEA& base, const DEVMODEA* in) {
  DEVMODEA dm = base;
  if (!in) return dm;
  DWORD f = in->dmFields;
  if ((f & DM_ORIENTATION) && (in->dmOrientation == DMORIENT_PORTRAIT || in->dmOrientation == DMORIENT_LANDSCAPE))
    dm.dmOrientation = in->dmOrientation;
  if (f & DM_PAPERSIZE) {
    dm.dmPaperSize = in->dmPaperSize;
    // A named paper replaces custom dimensions the base had.
    if (!(f & (DM_PAPERWIDTH | DM_PAPERLENGTH))) dm.dmFields &= ~(DM_PAPERWIDTH | DM_PAPERLENGTH);
  }
  if ((f & DM_PAPERWIDTH) && in->dmPaperWidth > 0) {
    dm.dmPaperWidth = in->dmPaperWidth;
    dm.dmFields |= DM_PAPERWIDTH;
  }
  if ((f & DM_PAPERLENGTH) && in->dmPaperLength > 0) {
    dm.dmPaperLength = in->dmPaperLength;
    dm.dmFields |= DM_PAPERLENGTH;
  }
  if ((f & DM_COPIES) && in->dmCopies > 0) dm.dmCopies = in->dmCopies;
  if ((f & DM_PRINTQUALITY) && in->dmPrintQuality > 0) dm.dmPrintQuality = in->dmPrintQuality;
  if ((f & DM_YRESOLUTION) && in->dmYResolution > 0) dm.dmYResolution = in->dmYResolution;
  if ((f & DM_COLOR) && (in->dmColor == DMCOLOR_COLOR || in->dmColor == DMCOLOR_MONOCHROME)) dm.dmColor = in->dmColor;
  if (f & DM_COLLATE) dm.dmCollate = in->dmCollate;
  if (f & DM_DUPLEX) {
    dm.dmDuplex = in->dmDuplex;
    dm.dmFields |= DM_DUPLEX;
  }
  return dm;
}

Device printer_device(const DEVMODEA& dm) {
  // Paper in tenths of a millimetre.
  int width = 2159, length = 2794;
  switch (dm.dmPaperSize) {
    case DMPAPER_LEGAL: width = 2159, length = 3556; break;
    case DMPAPER_A4: width = 2100, length = 2970; break;
    default: break;
  }
  if ((dm.dmFields & DM_PAPERWIDTH) && dm.dmPaperWidth > 0) width = dm.dmPaperWidth;
  if ((dm.dmFields & DM_PAPERLENGTH) && dm.dmPaperLength > 0) length = dm.dmPaperLength;
  if (dm.dmOrientation == DMORIENT_LANDSCAPE) std::swap(width, length);
  Device d;
  d.dpi_x = std::clamp<int>(dm.dmPrintQuality > 0 ? dm.dmPrintQuality : 300, 72, 2400);
  d.dpi_y = std::clamp<int>(dm.dmYResolution > 0 ? dm.dmYResolution : d.dpi_x, 72, 2400);
  d.width = d.physical_width = static_cast<int>(std::lround(width * d.dpi_x / 254.0));
  d.height = d.physical_height = static_cast<int>(std::lround(length * d.dpi_y / 254.0));
  d.offset_x = d.offset_y = 0;
  d.bits_pixel = dm.dmColor == DMCOLOR_MONOCHROME ? 1 : 24;
  d.technology = DT_RASPRINTER;
  return d;
}

std::vector<PrinterRecord> list_printers() {
  std::vector<PrinterRecord> out;
  for (const auto& name : printer_names())
    if (auto r = read_printer(name)) out.push_back(std::move(*r));
  return out;
}

std::optional<PrinterRecord> read_printer(std::string_view name) {
  if (!valid_printer_name(name)) return std::nullopt;
  Key key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, printer_path(name).c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS)
    return std::nullopt;
  // The stored case of the name, from the parent's list.
  std::string stored(name);
  for (const auto& n : printer_names())
    if (qv::text::equals_nocase(n, name)) stored = n;
  return read_open(key.get(), stored);
}

bool write_printer(const PrinterRecord& record) {
  if (!valid_printer_name(record.name)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return false;
  }
  std::lock_guard lock(store_mutex());
  Key key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, printer_path(record.name).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, key.out(), nullptr) != ERROR_SUCCESS ||
      !write_open(key.get(), record))
    return false;
  if (record.attributes & PRINTER_ATTRIBUTE_DEFAULT) {
    for (const auto& name : printer_names()) {
      if (qv::text::equals_nocase(name, record.name)) continue;
      Key other;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, printer_path(name).c_str(), 0, KEY_ALL_ACCESS, other.out()) !=
          ERROR_SUCCESS)
        continue;
      DWORD attributes = read_dword(other.get(), "Attributes", PRINTER_ATTRIBUTE_LOCAL);
      if (attributes & PRINTER_ATTRIBUTE_DEFAULT)
        write_dword(other.get(), "Attributes", attributes & ~PRINTER_ATTRIBUTE_DEFAULT);
    }
  }
  return true;
}

bool add_printer(std::string_view name, const PrinterSetup& setup) {
  if (!valid_printer_name(name)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return false;
  }
  if (find_printer(name)) {
    SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
    return false;
  }
  PrinterRecord r;
  r.name = std::string(name);
  r.comment = setup.comment;
  r.location = setup.location;
  r.attributes = PRINTER_ATTRIBUTE_LOCAL;
  if (setup.make_default || !default_printer()) r.attributes |= PRINTER_ATTRIBUTE_DEFAULT;
  r.devmode = make_devmode(name, setup.paper, setup.orientation, setup.dpi);
  if (setup.dpi_y > 0) r.devmode.dmYResolution = setup.dpi_y;
  if (setup.monochrome) r.devmode.dmColor = DMCOLOR_MONOCHROME;
  if (!setup.driver_path.empty()) {
    r.driver = setup.driver;
    r.driver_path = setup.driver_path;
    r.port = setup.driver + ":";
  }
  return write_printer(r);
}

bool remove_printer(std::string_view name) {
  auto r = read_printer(name);
  if (!r) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return false;
  }
  std::lock_guard lock(store_mutex());
  return RegDeleteTreeA(HKEY_LOCAL_MACHINE, printer_path(r->name).c_str()) == ERROR_SUCCESS;
}

std::string ensure_default_printer() {
  if (list_printers().empty()) {
    PrinterSetup setup;
    setup.make_default = true;
    add_printer(kDefaultPrinterName, setup);
  }
  return default_printer().value_or("");
}

std::optional<std::string> default_printer() {
  for (const auto& r : list_printers())
    if (r.attributes & PRINTER_ATTRIBUTE_DEFAULT) return r.name;
  return std::nullopt;
}

std::optional<std::string> find_printer(std::string_view name) {
  if (!valid_printer_name(name)) return std::nullopt;
  for (const auto& n : printer_names())
    if (qv::text::equals_nocase(n, name)) return n;
  return std::nullopt;
}

std::optional<DEVMODEA> printer_devmode(std::string_view name) {
  auto r = read_printer(name);
  if (!r) return std::nullopt;
  return r->devmode;
}

std::filesystem::path spool_directory(std::string_view printer) {
  return qv::kernel::platform_root() / "spool" / std::string(printer);
}

}  // namespace qv::gdi
