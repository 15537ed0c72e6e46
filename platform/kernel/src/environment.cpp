// Environment variables, computer and user names, version.
#include "kernel/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file_object.h"
#include "kernel/errors.h"
#include "kernel/paths.h"
#include "kernel/testing.h"

// Answers the Win32 environment, computer name, user name and version calls from the process
// environment, the host name, the password database and one packed version value. The two name
// calls share copy_name but report lengths differently. GetVersion and GetVersionExA each load the
// atomic version once, so major, minor and build belong together even if a test changes them
// meanwhile.
extern char** environ;

namespace {

// Build 1381 is 0x565, so the packed default is 0x05650004.
constexpr DWORD kMajor = 4, kMinor = 0, kBuild = 1381;

// The version reported: major in the low byte, minor in the next, build in the high word.
std::atomic<DWORD> g_version{(kBuild << 16) | (kMinor << 8) | kMajor};

// An exact match wins; otherwise the first name equal without regard to case is taken, so Path
// finds PATH. The result points into the environment itself and may not outlive a change to the
// variable.
const char* find_variable(std::string_view name) {
  if (const char* exact = std::getenv(std::string(name).c_str())) return exact;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq && qv::kernel::equal_nocase(std::string_view(*e, static_cast<std::size_t>(eq - *e)), name))
      return eq + 1;
  }
  return nullptr;
}

// Copies a name into a caller's buffer whose size is passed in *size.
bool copy_name(const std::string& name, LPSTR buffer, DWORD* size) {
  // The size counts the NUL, so a name of five letters needs 6. Nothing is written on failure.
  if (!buffer || *size < name.size() + 1) return false;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return true;
}

}  // namespace

DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
  const char* value = lpName ? find_variable(lpName) : nullptr;
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return qv::kernel::copy_out(value, lpBuffer, nSize);
}

BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue) {
  if (!lpName || !*lpName || std::strchr(lpName, '=')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A null value removes the variable, while an empty string keeps it with no content.
  const int r = lpValue ? ::setenv(lpName, lpValue, 1) : ::unsetenv(lpName);
  if (r != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) {
  if (!nSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  char host[256] = {};
  // gethostname may leave out the NUL when it shortens a name; the zeroed last byte, which it is
  // not given, supplies one.
  if (::gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "localhost");
  // Keeps the part before the first dot, so ws1.local becomes WS1.
  std::string name(host, std::strcspn(host, "."));
  name.resize(std::min<std::size_t>(name.size(), MAX_COMPUTERNAME_LENGTH));
  for (char& c : name) c = static_cast<char>(qv::kernel::fold_upper(static_cast<unsigned char>(c)));
  // Five letters give 6 on failure, the size needed, but 5 on success, the length without the NUL.
  if (!copy_name(name, lpBuffer, nSize)) {
    *nSize = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  *nSize = static_cast<DWORD>(name.size());
  return TRUE;
}

BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) {
  if (!pcbBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name;
  struct passwd pw{};
  struct passwd* found = nullptr;
  char buf[1024];
  // The user is the effective one; USER and then a fixed name serve when the lookup yields
  // nothing.
  if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name)
    name = found->pw_name;
  else if (const char* user = std::getenv("USER"))
    name = user;
  else
    name = "user";
  // The copy must come before the size is overwritten. Here the count includes the NUL in both
  // outcomes.
  const bool fits = copy_name(name, lpBuffer, pcbBuffer);
  *pcbBuffer = static_cast<DWORD>(name.size() + 1);
  if (!fits) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetVersion() { return g_version.load(); }

void qv::kernel::testing::set_windows_version(BYTE major, BYTE minor, WORD build) {
  // Major 0 restores the default. The mask keeps the top bit clear, which GetVersion sets only on
  // systems outside the NT line.
  g_version = major == 0 ? ((kBuild << 16) | (kMinor << 8) | kMajor)
                         : ((static_cast<DWORD>(build & 0x7FFF) << 16) | (static_cast<DWORD>(minor) << 8) | major);
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const DWORD version = g_version.load();
  info->dwMajorVersion = version & 0xFF;
  info->dwMinorVersion = (version >> 8) & 0xFF;
  info->dwBuildNumber = version >> 16;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  std::strcpy(info->szCSDVersion, "Service Pack 6");
  return TRUE;
}
