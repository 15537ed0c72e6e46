// The module table: data modules (resource files and in-memory modules), shared objects loaded
// by absolute path, and the host executable.
#include "kernel/modules.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "kernel/debug.h"
#include "kernel/errors.h"
#include "kernel/files.h"
#include "kernel/module_data.h"
#include "kernel/paths.h"
#include "elf_check.h"
#include "tokens.h"

namespace qv::kernel {
namespace {

// Resource files are small; a larger "module" is refused rather than read whole.
constexpr std::uintmax_t kMaxDataModule = std::uintmax_t{256} << 20;

// One entry of the table. Data entries keep their contents in bytes and leave dl null, Code
// entries keep a dlopen handle and leave bytes empty, and the Host entry stands for the running
// program, which FreeLibrary does not remove.
struct Module {
  enum class Kind { Host, Code, Data } kind;
  std::string windows_path;    // GetModuleFileName
  // Doubles as the identity of a loaded file: find_loaded compares this path, so two names that
  // lead to one file through links share an entry. The host leaves it empty too and is therefore
  // skipped there.
  std::filesystem::path file;  // canonical native path; empty for in-memory modules
  std::vector<std::uint8_t> bytes;
  void* dl = nullptr;
  // Starts at 1 for the load that made the entry. A repeat load adds one through find_loaded and
  // FreeLibrary takes one off.
  unsigned refs = 1;
};

// The mutex guards the map, the host handle, the reported set and the modules' own fields. It is
// not recursive, so helpers such as insert, find and find_loaded expect it held and must not lock
// it again.
struct ModuleTable {
  std::mutex mutex;
  // The key is the integer value of the HMODULE, a token and not an address, so a handle from a
  // caller is looked up and not dereferenced.
  std::unordered_map<std::uintptr_t, std::unique_ptr<Module>> by_handle;
  HMODULE host = nullptr;
  std::set<std::string> reported;  // files named as no module, with their size: each said once
};

// Names a file that LoadLibrary refused with what is wrong with it, once per file and size.
void report_refused(ModuleTable& t, const std::filesystem::path& file, const std::string& why) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  {
    // The lock covers just the set, so the message is built and sent without holding up other
    // threads.
    std::lock_guard lock(t.mutex);
    // The key joins path and size, so a file that was replaced by one of another size is reported
    // again. A size that cannot be read counts as 0.
    if (!t.reported.insert(file.string() + '\n' + std::to_string(ec ? 0 : size)).second) return;
  }
  const std::string reason = !ec && size == 0 ? "empty (0 bytes)" : why;
  const std::string note = "LoadLibrary: " + file.string() + ": " + reason + "\n";
  OutputDebugStringA(note.c_str());
}

// A function-local static is built on first use, with initialisation guarded by the language, so a
// call from another static constructor still finds a ready table.
ModuleTable& modules() {
  static ModuleTable t;
  return t;
}

// A failed read of the link gives an empty path instead of an exception.
std::filesystem::path executable() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}

// Adds a module; the caller holds the table lock.
HMODULE insert(ModuleTable& t, std::unique_ptr<Module> m) {
  const std::uintptr_t token = new_token();
  // Zero means that no token could be had, and null is passed on for the caller to turn into an
  // error.
  if (!token) return nullptr;
  t.by_handle.emplace(token, std::move(m));
  return reinterpret_cast<HMODULE>(token);
}

// Made on first request, with the table lock held by the caller. dlopen with a null name returns a
// handle for the main program, which lets GetProcAddress look up the host's own exported symbols.
HMODULE host_module(ModuleTable& t) {
  if (!t.host) {
    auto m = std::make_unique<Module>();
    m->kind = Module::Kind::Host;
    m->windows_path = to_windows(executable());
    m->dl = ::dlopen(nullptr, RTLD_NOW);
    t.host = insert(t, std::move(m));
  }
  return t.host;
}

// A null handle means the host, as in Win32. The pointer stays good just while the caller holds
// the lock, since FreeLibrary on another thread may destroy the module afterwards.
Module* find(ModuleTable& t, HMODULE h) {
  if (!h) return t.by_handle[reinterpret_cast<std::uintptr_t>(host_module(t))].get();
  auto it = t.by_handle.find(reinterpret_cast<std::uintptr_t>(h));
  return it == t.by_handle.end() ? nullptr : it->second.get();
}

// stat follows links, so a link to a regular file passes, while a directory or a missing file does
// not.
bool is_regular(const std::filesystem::path& p) {
  struct stat st{};
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The colon counts as well, so "C:name" is taken as a path and skips the directory search.
bool has_path(std::string_view name) { return name.find_first_of("\\/:") != std::string_view::npos; }

// The file name with ".DLL" added when it has no extension; a trailing dot is dropped.
std::string with_default_extension(std::string name) {
  // Just the part after the last separator matters, so a dot in a directory name is no extension:
  // "v1.2\tool" becomes "v1.2\tool.DLL", "tool.rc" stays as it is and "tool." becomes "tool".
  const auto sep = name.find_last_of("\\/:");
  const std::string_view last = std::string_view(name).substr(sep == std::string::npos ? 0 : sep + 1);
  // The view points into name, so it must not be read again once pop_back or += has changed the
  // string.
  if (!last.empty() && last.back() == '.')
    name.pop_back();
  else if (last.find('.') == std::string_view::npos)
    name += ".DLL";
  return name;
}

// The native file a module name stands for, searched as the header describes; empty if none.
std::filesystem::path resolve(const std::string& name) {
  // A name with a path is tried in that one place, with no fallback to the search directories.
  if (has_path(name)) {
    auto p = to_native(name);
    return is_regular(p) ? p : std::filesystem::path();
  }
  // The first hit wins, so the order in which directories are added here is the search order.
  std::vector<std::string> dirs{to_windows(executable().parent_path())};
  char buf[MAX_PATH];
  // A result that is not below the buffer size is taken as a path that did not fit, and that
  // directory is left out.
  if (GetSystemDirectoryA(buf, sizeof buf) < sizeof buf) dirs.emplace_back(buf);
  if (GetWindowsDirectoryA(buf, sizeof buf) < sizeof buf) dirs.emplace_back(buf);
  dirs.push_back(current_directory());
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    while (!rest.empty()) {
      // For the last entry colon is npos, and substr then takes all that is left. With
      // "/opt/a:bin:/opt/b" the list gains /opt/a and /opt/b.
      const auto colon = rest.find(':');
      const std::string_view dir = rest.substr(0, colon);
      if (!dir.empty() && dir[0] == '/') dirs.emplace_back(dir);  // absolute entries only
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  for (const std::string& dir : dirs) {
    // A PATH entry is a native path, which works here because full_windows_path maps a leading
    // slash to Z: and takes both separators: "/opt/a\x.DLL" leads to /opt/a/x.DLL.
    auto p = to_native(dir + "\\" + name);
    if (is_regular(p)) return p;
  }
  return {};
}

bool starts_with_signature(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  char head[kResourceModuleSignature.size()] = {};
  in.read(head, sizeof head);
  // A file shorter than the signature gives a smaller gcount and is turned down before the
  // zero-filled rest of head is compared.
  return in.gcount() == static_cast<std::streamsize>(sizeof head) &&
         std::string_view(head, sizeof head) == kResourceModuleSignature;
}

bool starts_with_elf_signature(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  char head[4] = {};
  in.read(head, sizeof head);
  // The literal is written in two pieces because E is a hex digit and would otherwise be read as
  // part of the \x7f escape.
  return in.gcount() == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0;
}

std::optional<std::vector<std::uint8_t>> read_whole(const std::filesystem::path& p) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(p, ec);
  // The size is tested before the allocation, so an oversized file costs no memory.
  if (ec || size > kMaxDataModule) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::ifstream in(p, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that shrank after its size was taken gives a short read and is refused, instead of
  // being returned with zeros at its end.
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return std::nullopt;
  return bytes;
}

// The caller holds the table lock. A hit already counts the new reference, so the handle must go
// to a user who will free it; a plain lookup must not use this.
HMODULE find_loaded(ModuleTable& t, const std::filesystem::path& file) {
  for (auto& [h, m] : t.by_handle)
    if (!m->file.empty() && m->file == file) {
      ++m->refs;
      return reinterpret_cast<HMODULE>(h);
    }
  return nullptr;
}

}  // namespace

// The span looks into the module's own buffer, so it is good until the last FreeLibrary of that
// handle. Unknown, host and code handles give an empty span.
std::span<const std::uint8_t> module_data(HMODULE module) {
  ModuleTable& t = modules();
  std::lock_guard lock(t.mutex);
  auto it = t.by_handle.find(reinterpret_cast<std::uintptr_t>(module));
  if (it == t.by_handle.end() || it->second->kind != Module::Kind::Data) return {};
  return it->second->bytes;
}

// Finds the data module whose buffer holds an address. The range is half open: for 100 bytes at
// begin, begin + 99 belongs to the module and begin + 100 does not.
HMODULE data_module_at(const void* address) {
  const auto* p = static_cast<const std::uint8_t*>(address);
  ModuleTable& t = modules();
  std::lock_guard lock(t.mutex);
  for (auto& [h, m] : t.by_handle) {
    if (m->kind != Module::Kind::Data || m->bytes.empty()) continue;
    const std::uint8_t* begin = m->bytes.data();
    // std::less gives a total order even for pointers into unrelated buffers, which the built-in <
    // does not promise.
    if (std::less_equal<>()(begin, p) && std::less<>()(p, begin + m->bytes.size())) return reinterpret_cast<HMODULE>(h);
  }
  return nullptr;
}

// Takes over the buffer without a file behind it, so loading the same bytes twice makes two
// modules with separate handles. The name is stored as windows_path, where GetModuleHandleA can
// match it.
HMODULE load_data_module(std::vector<std::uint8_t> bytes, std::string name) {
  // The length is tested first so that memcmp cannot read past a short buffer.
  if (bytes.size() < kResourceModuleSignature.size() ||
      std::memcmp(bytes.data(), kResourceModuleSignature.data(), kResourceModuleSignature.size()) != 0) {
    SetLastError(ERROR_BAD_FORMAT);
    return nullptr;
  }
  auto m = std::make_unique<Module>();
  m->kind = Module::Kind::Data;
  m->windows_path = std::move(name);
  m->bytes = std::move(bytes);
  ModuleTable& t = modules();
  std::lock_guard lock(t.mutex);
  return insert(t, std::move(m));
}

std::size_t live_module_count() {
  ModuleTable& t = modules();
  std::lock_guard lock(t.mutex);
  std::size_t n = 0;
  // The comparison adds 1 for code and data modules and 0 for the host, whose entry appears on
  // demand and stays.
  for (auto& [h, m] : t.by_handle) n += m->kind != Module::Kind::Host;
  return n;
}

}  // namespace qv::kernel

using namespace qv::kernel;

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) { return LoadLibraryExA(lpLibFileName, nullptr, 0); }

HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE, DWORD dwFlags) {
  if (!lpLibFileName || !*lpLibFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const auto native = resolve(with_default_extension(lpLibFileName));
  if (native.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::error_code ec;
  // canonical resolves links and dot components, which gives one spelling per file. find_loaded
  // depends on that to recognise a file that is already loaded.
  const auto file = std::filesystem::canonical(native, ec);
  if (ec) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  ModuleTable& t = modules();
  {
    // The lock is dropped again before the file is read or linked, so another thread may load the
    // same file in between. The second find_loaded below settles that race.
    std::lock_guard lock(t.mutex);
    if (HMODULE h = find_loaded(t, file)) return h;
  }

  auto m = std::make_unique<Module>();
  m->file = file;
  m->windows_path = to_windows(file);
  // The flag or the signature is enough to make a data module; with the flag, the contents are
  // kept as raw bytes whatever they are.
  if ((dwFlags & LOAD_LIBRARY_AS_DATAFILE) || starts_with_signature(file)) {
    auto bytes = read_whole(file);
    if (!bytes) {
      report_refused(t, file, "cannot be read");
      SetLastError(ERROR_BAD_FORMAT);
      return nullptr;
    }
    m->kind = Module::Kind::Data;
    m->bytes = std::move(*bytes);
  } else {
    // The dynamic linker maps what the headers say without asking whether the file holds it
    // (a cut file faults on first touch), so the headers are checked against the file first.
    const auto bytes = starts_with_elf_signature(file) ? read_whole(file) : std::nullopt;
    // A file without the ELF signature has no bytes here and goes on to dlopen, whose message then
    // explains the refusal.
    if (bytes) {
      if (const std::string problem = detail::shared_object_problem(*bytes); !problem.empty()) {
        report_refused(t, file, "a damaged library: " + problem);
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
      }
    }
    // Outside the table lock: the object's constructors may load or free modules themselves.
    m->kind = Module::Kind::Code;
    // RTLD_NOW makes an unresolved function fail here and not at its first call. RTLD_LOCAL keeps
    // the library's symbols out of the lookups of libraries loaded later.
    m->dl = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m->dl) {
      // dlerror clears its message when read, so it is called once and the pointer kept. It may be
      // null, hence the fallback text.
      const char* why = ::dlerror();
      report_refused(t, file,
                     std::string("neither a resource module (no signature) nor a library this system loads (") +
                         (why ? why : "dlopen failed") + ")");
      SetLastError(ERROR_BAD_EXE_FORMAT);
      return nullptr;
    }
  }
  std::unique_lock lock(t.mutex);
  if (HMODULE h = find_loaded(t, file)) {  // loaded by another thread meanwhile
    // find_loaded has already counted this caller on the other thread's entry. The extra dlopen
    // reference is given back without the lock, because dlclose may run code that comes back to
    // the table.
    lock.unlock();
    if (m->dl) ::dlclose(m->dl);
    return h;
  }
  HMODULE h = insert(t, std::move(m));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  std::unique_ptr<Module> doomed;
  {
    ModuleTable& t = modules();
    std::lock_guard lock(t.mutex);
    auto it = t.by_handle.find(reinterpret_cast<std::uintptr_t>(hLibModule));
    if (!hLibModule || it == t.by_handle.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    Module& m = *it->second;
    // The host is tested first, so its count is not touched and freeing it succeeds with no
    // effect. For a library loaded twice, the first call leaves refs at 1 and the second goes on
    // to remove it.
    if (m.kind == Module::Kind::Host || --m.refs > 0) return TRUE;
    // The module leaves the table under the lock but is closed after it, so no lookup can return
    // the handle while its destructors run.
    doomed = std::move(it->second);
    t.by_handle.erase(it);
  }
  if (doomed->dl) ::dlclose(doomed->dl);  // destructors may call back into the table
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  void* dl = nullptr;
  {
    ModuleTable& t = modules();
    std::lock_guard lock(t.mutex);
    Module* m = find(t, hModule);
    if (!m) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    dl = m->dl;
  }
  // Data modules have a null dl and so offer no functions. A name that is really an ordinal has to
  // be caught before dlsym, which would read it as a string pointer.
  if (!dl || !lpProcName || IS_INTRESOURCE(lpProcName)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* sym = ::dlsym(dl, lpProcName);
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  std::string path;
  {
    ModuleTable& t = modules();
    std::lock_guard lock(t.mutex);
    Module* m = find(t, hModule);
    if (!m) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    // Copied under the lock, so that the module may be freed by another thread while the caller's
    // buffer is filled.
    path = m->windows_path;
  }
  if (!lpFilename || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Strictly less, to leave room for the terminator. A path of 10 characters needs nSize 11; with
  // nSize 10, 9 characters and the terminator are written and 10 is returned.
  if (path.size() < nSize) {
    std::memcpy(lpFilename, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
  }
  std::memcpy(lpFilename, path.data(), nSize - 1);
  lpFilename[nSize - 1] = '\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return nSize;
}

// Adds no reference, unlike LoadLibraryA, so the caller must not free the handle on the strength
// of this call.
HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  ModuleTable& t = modules();
  std::lock_guard lock(t.mutex);
  if (!lpModuleName) return host_module(t);
  const std::string wanted = with_default_extension(lpModuleName);
  const bool by_path = has_path(lpModuleName);
  // A path that has no full form, such as one starting with two separators, leaves this empty and
  // then matches no module.
  const auto full = by_path ? full_windows_path(wanted) : std::nullopt;
  for (auto& [h, m] : t.by_handle) {
    const std::string& p = m->windows_path;
    const auto sep = p.find_last_of('\\');
    const std::string_view base = sep == std::string::npos ? std::string_view(p) : std::string_view(p).substr(sep + 1);
    // The raw name is tried beside the extended one for modules stored without an extension: "res"
    // becomes "res.DLL" in wanted, yet still finds an in-memory module named "res".
    const bool match = by_path ? (full && equal_nocase(p, *full))
                               : (equal_nocase(base, wanted) || equal_nocase(base, lpModuleName));
    if (match) return reinterpret_cast<HMODULE>(h);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}
