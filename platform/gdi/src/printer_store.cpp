// The printers' registry records, their lock, and the printer set-up functions of gdi/printers.h.
#include "printer_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "gdi/printers.h"
#include "gdi/spooler.h"
#include "kernel/debug.h"
#include "kernel/errors.h"
#include "kernel/file_lock.h"
#include "kernel/platform_root.h"
#include "kernel/whole_file.h"
#include "registry/registry.h"
#include "registry/scoped_key.h"
#include "text/codepage.h"

namespace qv::gdi {
namespace {

constexpr const char* kPrintersKey = "System\\CurrentControlSet\\Control\\Print\\Printers";
// A printer key that carries this value is being made; one killed meanwhile keeps it (or has no
// value at all) and is no printer: the next writer removes it.
constexpr const char* kIncompleteValue = "Incomplete";
// On the printers' key while a default printer is switched for a while: the default before the
// switch ("" for none), written before the switch is made.
constexpr const char* kSwitchNote = "Default Before Switch";
// A process with a switch on holds a POSIX read lock on this file in the platform root: a note
// whose file no process holds was left by a kill. (POSIX locks, unlike flock, do not pass to the
// children a process starts: a print command just forked would otherwise hold it for a while.)
constexpr const char* kSwitchFile = "printers.switch";
constexpr const char* kLockFile = "printers.lock";

// A root file that cannot be opened is named once per process with why (a directory in its place,
// an immutable file), so that the failure it causes says which file stands in the way.
int open_root_file(const char* name) {
  const std::filesystem::path path = qv::kernel::platform_root() / name;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int err = errno;
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard lock(mutex);
    if (told.insert(path.string() + '\n' + std::to_string(err)).second) {
      const std::string note = "printers: " + path.string() + ": the printers' file cannot be opened (" +
                               std::strerror(err) + ")\n";
      OutputDebugStringA(note.c_str());
    }
    errno = err;
  }
  return fd;
}

void end_switch_if_last();

// This process's switches: how many are on, and the file whose read lock they hold. The lock
// goes with the last of them (and with any close of that file, so the file stays open meanwhile).
struct ProcessSwitches {
  std::mutex mutex;
  int count = 0;
  int fd = -1;
};
ProcessSwitches& process_switches() {
  static ProcessSwitches s;
  return s;
}

bool set_posix_lock(int fd, short type) {
  struct flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_SETLK, &lock) == 0;
}

// Whether any switch is on, in this process or another.
bool switch_held() {
  ProcessSwitches& own = process_switches();
  std::lock_guard guard(own.mutex);
  if (own.count > 0) return true;
  const int fd = open_root_file(kSwitchFile);
  if (fd < 0) return true;  // cannot tell: leave the note
  struct flock probe{};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  const bool held = ::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

}  // namespace

// The printers' lock: flock(LOCK_EX) on <root>/printers.lock, with the kernel's bounded wait,
// around every read and change of the printers' keys, so that each is seen whole by every
// process; taken again on the same thread, it is held already. The first to take it after a kill
// finishes what the killed holder left.
thread_local int PrintersLock::depth_ = 0;
thread_local int PrintersLock::fd_ = -1;

PrintersLock::PrintersLock() {
  if (depth_ > 0) {
    ++depth_;
    held_ = true;
    return;
  }
  const int fd = open_root_file(kLockFile);
  if (fd < 0) {
    SetLastError(qv::kernel::error_from_errno(errno));
    return;
  }
  const DWORD error = qv::kernel::lock_with_limit(fd, qv::kernel::LockMode::exclusive);
  if (error != ERROR_SUCCESS) {
    ::close(fd);
    SetLastError(error);
    return;
  }
  fd_ = fd;
  depth_ = 1;
  held_ = true;
  end_switch_if_last();
}

PrintersLock::~PrintersLock() {
  if (!held_) return;
  if (--depth_ == 0) {
    ::close(fd_);  // releases the flock
    fd_ = -1;
  }
}

namespace {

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

// Sets a value unless it holds those bytes already: a record rewritten (a switch of the default,
// a changed setting) changes only what differs, so a kill meanwhile leaves each value old or new.
bool write_value(HKEY key, const char* value, DWORD type, const void* bytes, DWORD size) {
  std::string stored(size + 1, '\0');
  DWORD stored_type = 0, stored_size = size + 1;
  if (RegQueryValueExA(key, value, nullptr, &stored_type, reinterpret_cast<BYTE*>(stored.data()), &stored_size) ==
          ERROR_SUCCESS &&
      stored_type == type && stored_size == size && std::memcmp(stored.data(), bytes, size) == 0)
    return true;
  return RegSetValueExA(key, value, 0, type, static_cast<const BYTE*>(bytes), size) == ERROR_SUCCESS;
}

bool write_string(HKEY key, const char* value, const std::string& s) {
  return write_value(key, value, REG_SZ, s.c_str(), static_cast<DWORD>(s.size() + 1));
}

bool write_dword(HKEY key, const char* value, DWORD v) { return write_value(key, value, REG_DWORD, &v, sizeof v); }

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
         write_value(key, "Default DevMode", REG_BINARY, &dm, sizeof dm);
}

// A printer key that was made whole: it has values, and not the mark of one being made.
bool complete(HKEY key) {
  DWORD values = 0;
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                       nullptr) != ERROR_SUCCESS ||
      values == 0)
    return false;
  return RegQueryValueExA(key, kIncompleteValue, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS;
}

// The keys under the printers' key, with whether each is a whole printer.
std::vector<std::pair<std::string, bool>> printer_keys() {
  std::vector<std::pair<std::string, bool>> keys;
  Key root;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPrintersKey, 0, KEY_READ, root.out()) != ERROR_SUCCESS) return keys;
  char name[256];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    if (RegEnumKeyExA(root.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    Key printer;
    const bool whole = RegOpenKeyExA(root.get(), name, 0, KEY_READ, printer.out()) == ERROR_SUCCESS &&
                       complete(printer.get());
    keys.emplace_back(std::string(name, size), whole);
  }
  return keys;
}

std::vector<std::string> printer_names() {
  std::vector<std::string> names;
  for (auto& [name, whole] : printer_keys())
    if (whole) names.push_back(std::move(name));
  return names;
}

// Under the lock no printer is being made: a key without its last value was cut off by a kill.
void remove_unfinished_printers() {
  for (const auto& [name, whole] : printer_keys())
    if (!whole) RegDeleteTreeA(HKEY_LOCAL_MACHINE, printer_path(name).c_str());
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
  PrintersLock lock;
  if (!lock.held()) return out;
  for (const auto& name : printer_names())
    if (auto r = read_printer(name)) out.push_back(std::move(*r));
  return out;
}

std::optional<PrinterRecord> read_printer(std::string_view name) {
  if (!valid_printer_name(name)) return std::nullopt;
  PrintersLock lock;
  if (!lock.held()) return std::nullopt;
  Key key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, printer_path(name).c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS ||
      !complete(key.get()))
    return std::nullopt;
  // The stored case of the name, from the parent's list.
  std::string stored(name);
  for (const auto& n : printer_names())
    if (qv::text::equals_nocase(n, name)) stored = n;
  return read_open(key.get(), stored);
}

namespace {

// A new printer's key: made afresh (what a killed writer left of it goes first) with the mark of
// one being made, which goes when every value is there.
bool make_printer(const PrinterRecord& record) {
  const std::string path = printer_path(record.name);
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
  Key key;
  return RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                         nullptr, key.out(), nullptr) == ERROR_SUCCESS &&
         write_dword(key.get(), kIncompleteValue, 1) && write_open(key.get(), record) &&
         RegDeleteValueA(key.get(), kIncompleteValue) == ERROR_SUCCESS;
}

// Every printer but `keep` loses the default attribute.
void clear_defaults(std::string_view keep) {
  for (const auto& name : printer_names()) {
    if (qv::text::equals_nocase(name, keep)) continue;
    Key other;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, printer_path(name).c_str(), 0, KEY_ALL_ACCESS, other.out()) != ERROR_SUCCESS)
      continue;
    const DWORD attributes = read_dword(other.get(), "Attributes", PRINTER_ATTRIBUTE_LOCAL);
    if (attributes & PRINTER_ATTRIBUTE_DEFAULT)
      write_dword(other.get(), "Attributes", attributes & ~PRINTER_ATTRIBUTE_DEFAULT);
  }
}

// Makes a printer the default (or, for "", leaves none); false when there is no such printer.
bool set_default(std::string_view name) {
  if (name.empty()) {
    clear_defaults("");
    return true;
  }
  auto r = read_printer(name);
  if (!r) return false;
  r->attributes |= PRINTER_ATTRIBUTE_DEFAULT;
  return write_printer(*r);
}

std::optional<std::string> read_switch_note() {
  Key printers;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPrintersKey, 0, KEY_READ, printers.out()) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(printers.get(), kSwitchNote, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return std::nullopt;
  return read_string(printers.get(), kSwitchNote);
}

bool write_switch_note(const std::string& saved) {
  Key printers;
  return RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPrintersKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                         nullptr, printers.out(), nullptr) == ERROR_SUCCESS &&
         write_string(printers.get(), kSwitchNote, saved);
}

// With the printers' lock held: when a switch note is there and no switch holds its file, the
// last switcher ended without putting the default back (it was killed): that is done now. The
// saved printer comes back when it still exists; the note goes after it.
void end_switch_if_last() {
  const auto saved = read_switch_note();
  if (!saved || switch_held()) return;
  if (saved->empty() || find_printer(*saved)) set_default(*saved);
  Key printers;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPrintersKey, 0, KEY_ALL_ACCESS, printers.out()) == ERROR_SUCCESS)
    RegDeleteValueA(printers.get(), kSwitchNote);
}

}  // namespace

bool write_printer(const PrinterRecord& record) {
  if (!valid_printer_name(record.name)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return false;
  }
  PrintersLock lock;
  if (!lock.held()) return false;
  remove_unfinished_printers();
  Key key;
  const bool exists = RegOpenKeyExA(HKEY_LOCAL_MACHINE, printer_path(record.name).c_str(), 0, KEY_ALL_ACCESS,
                                    key.out()) == ERROR_SUCCESS;
  if (!(exists ? write_open(key.get(), record) : make_printer(record))) return false;
  // The new default carries the attribute before the old one loses it: a kill between leaves two
  // defaults (the first of them counts), never none.
  if (record.attributes & PRINTER_ATTRIBUTE_DEFAULT) clear_defaults(record.name);
  return true;
}

bool add_printer(std::string_view name, const PrinterSetup& setup) {
  if (!valid_printer_name(name)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return false;
  }
  PrintersLock lock;
  if (!lock.held()) return false;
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
  PrintersLock lock;
  if (!lock.held()) return false;
  auto r = read_printer(name);
  if (!r) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return false;
  }
  remove_unfinished_printers();
  return RegDeleteTreeA(HKEY_LOCAL_MACHINE, printer_path(r->name).c_str()) == ERROR_SUCCESS;
}

std::string ensure_default_printer() {
  PrintersLock lock;
  if (!lock.held()) return "";
  if (auto name = default_printer()) return *name;
  // A root whose default printer went (removed, or lost to a kill): the first printer becomes the
  // default, or, when there is none, the PDF printer is made anew.
  const auto names = printer_names();
  if (!names.empty()) {
    set_default(names.front());
  } else {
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
  PrintersLock lock;
  if (!lock.held()) return std::nullopt;
  for (const auto& n : printer_names())
    if (qv::text::equals_nocase(n, name)) return n;
  return std::nullopt;
}

std::optional<DEVMODEA> printer_devmode(std::string_view name) {
  auto r = read_printer(name);
  if (!r) return std::nullopt;
  return r->devmode;
}

// Read, noted and switched as one step under the printers' lock; the switch's file is held before
// the note is written, so no one takes the note for a killed switcher's meanwhile.
TemporaryDefaultPrinter::TemporaryDefaultPrinter(std::string_view name) {
  PrintersLock lock;
  if (!lock.held()) return;
  if (!find_printer(name)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return;
  }
  {
    ProcessSwitches& own = process_switches();
    std::lock_guard guard(own.mutex);
    if (own.count == 0) {
      own.fd = open_root_file(kSwitchFile);
      if (own.fd < 0 || !set_posix_lock(own.fd, F_RDLCK)) {
        SetLastError(qv::kernel::error_from_errno(errno));
        if (own.fd >= 0) ::close(own.fd);
        own.fd = -1;
        return;
      }
    }
    ++own.count;
    holding_ = true;
  }
  saved_ = default_printer().value_or("");
  // A switch that is already on keeps the printer it saved: that one comes back at the end.
  if (auto earlier = read_switch_note()) {
    saved_ = *earlier;
  } else if (!write_switch_note(saved_)) {
    return;
  }
  made_ = set_default(name);
}

TemporaryDefaultPrinter::~TemporaryDefaultPrinter() {
  if (!holding_) return;
  PrintersLock lock;
  {
    ProcessSwitches& own = process_switches();
    std::lock_guard guard(own.mutex);
    if (--own.count == 0) {
      ::close(own.fd);  // releases the read lock
      own.fd = -1;
    }
  }
  if (lock.held()) end_switch_if_last();
}

std::filesystem::path spool_directory(std::string_view printer) {
  return qv::kernel::platform_root() / "spool" / std::string(printer);
}

}  // namespace qv::gdi
