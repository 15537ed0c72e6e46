// Installation of the fax application: client ids under the fax product key, and the installer
// library that adds and removes the fax printer.
#include <cstring>
#include <string>

#include "fax_app.h"
#include "faxutil/fax_driver.h"
#include "kernel/files.h"
#include "kernel/modules.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"
#include "registry/scoped_key.h"

namespace qv::faxutil {
namespace {

using Key = qv::registry::ScopedKey;
using InstallerEntry = int(WINAPI*)(DWORD);
using RemoverEntry = int(WINAPI*)(LPCSTR);

constexpr const char* kInstallerLibrary = "QVINST32.DLL";

// The id must already have passed ValidFaxClientId: an empty one would leave the product key's
// path with a bare trailing backslash.
std::string id_key(LPCSTR id) { return std::string(kFaxProductKey) + "\\" + id; }

// The installer library, from an absolute default directory only: a bare name would let the
// search path choose the code that runs, a relative one the current directory.
class Installer {
 public:
  Installer() {
    char directory[MAX_PATH];
    char path[MAX_PATH];
    // MakePath returns its own buffer, so the dereference tests for the empty string it leaves
    // when the joined path does not fit. In that case, as when the directory is refused, module_
    // stays null.
    if (GetAbsoluteDefaultDirectory(directory, sizeof directory) && *MakePath(path, directory, kInstallerLibrary))
      module_ = LoadLibraryA(path);
  }
  ~Installer() {
    if (module_) FreeLibrary(module_);
  }
  Installer(const Installer&) = delete;
  Installer& operator=(const Installer&) = delete;
  // A library that did not load and a name it does not export both give null, so callers need one
  // test. The pointer is good only while this Installer lives, and nothing checks that Entry
  // matches the export's real signature.
  template <class Entry>
  Entry entry(const char* name) const {
    FARPROC proc = module_ ? GetProcAddress(module_, name) : nullptr;
    Entry typed = nullptr;
    static_assert(sizeof typed == sizeof proc);
    if (proc) std::memcpy(&typed, &proc, sizeof typed);
    return typed;
  }

 private:
  HMODULE module_ = nullptr;
};

bool set_default(HKEY parent, const char* subkey, const char* value) {
  Key key;
  if (RegCreateKeyExA(parent, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.out(),
                      nullptr) != ERROR_SUCCESS)
    return false;
  // The null name selects the key's default value, and the size counts the terminator, as REG_SZ
  // data should.
  return RegSetValueExA(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                        static_cast<DWORD>(std::strlen(value) + 1)) == ERROR_SUCCESS;
}

}  // namespace

bool ValidFaxClientId(LPCSTR id) {
  if (!id) return false;
  const size_t length = std::strlen(id);
  return length > 0 && length <= FAXCLIENT_MAX_ID && !std::strchr(id, '\\');
}

// An existing but empty value still gives TRUE, which lets callers use this as a test for a
// registered id. The buffer may have been written even when the result is FALSE.
BOOL GetFaxAppRegistryValue(LPCSTR id, LPCSTR subkey, LPSTR buffer, int size) {
  if (!buffer || size < 1) return FALSE;
  std::string path = kFaxProductKey;
  if (id && *id) {
    if (!ValidFaxClientId(id)) return FALSE;
    path += std::string("\\") + id;
  }
  if (subkey && *subkey) path += std::string("\\") + subkey;
  Key key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) return FALSE;
  DWORD type = 0, bytes = static_cast<DWORD>(size);
  if (RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return FALSE;
  // Registry strings may be stored without a terminator. With size 16, 5 bytes read put the zero
  // at index 5, while 16 bytes put it at index 15, over the last byte.
  buffer[bytes < static_cast<DWORD>(size) ? bytes : static_cast<DWORD>(size) - 1] = '\0';
  return TRUE;
}

BOOL GetAbsoluteDefaultDirectory(LPSTR buffer, int size) {
  if (!qvhelpGetDefaultDirectory(buffer, size)) return FALSE;
  // "\DIR" (the current drive's root) and "DIR" name a place only with the current directory.
  const unsigned char drive = static_cast<unsigned char>(buffer[0]) | 0x20;
  // Setting bit 0x20 folds case, so 'C' (0x43) tests as 'c' (0x63). "C:DIR" is refused because its
  // third character is no separator.
  return buffer[0] == '/' ||
         (drive >= 'a' && drive <= 'z' && buffer[1] == ':' && (buffer[2] == '\\' || buffer[2] == '/'));
}

// The result is built in a separate string before the buffer is written, which is what allows
// result to be one of the arguments.
LPSTR MakePath(LPSTR result, LPCSTR directory, LPCSTR name) {
  const std::string file = name ? name : "";
  std::string joined = directory ? directory : "";
  if (joined.empty() || joined.back() != '\\') joined += '\\';
  joined += file;
  // The longest path kept is 259 characters, leaving room for the terminator.
  if (joined.size() >= MAX_PATH) joined.clear();
  std::memcpy(result, joined.c_str(), joined.size() + 1);
  return result;
}

}  // namespace qv::faxutil

using namespace qv::faxutil;

extern "C" int InstallFaxApplication(LPCSTR lpszId, LPCSTR lpszProgram, LPCSTR lpszDirectory, int nForce, int,
                                     DWORD dwInstallerArgument) {
  if (!ValidFaxClientId(lpszId) || !lpszProgram || !lpszDirectory) return FAXINST_FAILED;
  char probe[16];
  if (GetFaxAppRegistryValue(lpszId, nullptr, probe, sizeof probe) && !nForce) return FAXINST_INSTALLED;
  {
    // The scope unloads the library before the registry is touched; a failed printer setup
    // therefore registers nothing.
    Installer installer;
    auto add = installer.entry<InstallerEntry>("AddQVFax");
    if (!add) return FAXINST_NO_INSTALLER;
    if (!add(dwInstallerArgument)) return FAXINST_FAILED;
  }
  char directory[MAX_PATH];
  const DWORD length = GetShortPathNameA(lpszDirectory, directory, sizeof directory);
  // Zero means the call failed, for instance because the directory does not exist; a length of the
  // buffer size or more means the short form did not fit. Both fall back to the path as given, cut
  // to 259 characters.
  if (length == 0 || length >= sizeof directory) std::strncpy(directory, lpszDirectory, sizeof directory - 1);
  directory[sizeof directory - 1] = '\0';
  const std::string key = id_key(lpszId);
  // The empty default value is what later marks the id as installed for GetFaxAppRegistryValue.
  // The writes stop at the first failure.
  const bool written = set_default(HKEY_LOCAL_MACHINE, key.c_str(), "") &&
                       set_default(HKEY_LOCAL_MACHINE, (key + "\\ApplicationEXE").c_str(), lpszProgram) &&
                       set_default(HKEY_LOCAL_MACHINE, (key + "\\DefaultDir").c_str(), directory);
  return written ? FAXINST_DONE : FAXINST_FAILED;
}

extern "C" int UninstallFaxApplication(LPCSTR lpszId) {
  // NULL and "" would read the product key's own value, and then delete the key with every
  // client under it.
  char probe[16];
  if (!ValidFaxClientId(lpszId) || !GetFaxAppRegistryValue(lpszId, nullptr, probe, sizeof probe))
    return FAXINST_NOT_INSTALLED;
  // This client's key goes first, so the enumeration below finds only the others.
  if (RegDeleteTreeA(HKEY_LOCAL_MACHINE, id_key(lpszId).c_str()) != ERROR_SUCCESS) return FAXINST_CANNOT_DELETE;
  {
    Key product;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFaxProductKey, 0, KEY_READ, product.out()) != ERROR_SUCCESS)
      return FAXINST_DONE;
    char name[257];
    for (DWORD i = 0;; ++i) {
      // The call replaces size with the name's length, so it must be reset on each pass.
      DWORD size = sizeof name;
      if (RegEnumKeyExA(product.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      Key application;
      if (RegOpenKeyExA(product.get(), (std::string(name) + "\\ApplicationEXE").c_str(), 0, KEY_READ,
                        application.out()) == ERROR_SUCCESS)
        return FAXINST_DONE;  // another application still uses the fax printer
    }
  }
  // Reached only when no remaining client has an ApplicationEXE key. The id is already deleted, so
  // after a failure here a second call returns FAXINST_NOT_INSTALLED.
  Installer installer;
  auto remove = installer.entry<RemoverEntry>("DeleteQuorvFax");
  if (!remove) return FAXINST_NO_INSTALLER;
  return remove(kFaxPrinter) ? FAXINST_DONE : FAXINST_FAILED;
}
