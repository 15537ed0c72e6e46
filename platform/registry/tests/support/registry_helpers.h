// Small helpers for registry tests: the owning key handle, raw value writes and reads, failing
// writes, and a body run in a child process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "registry/registry.h"
#include "registry/scoped_key.h"
#include "registry/store.h"

namespace qv::test {

using OwnedKey = qv::registry::ScopedKey;

struct RegRead {
  LONG result = ERROR_SUCCESS;
  DWORD type = 0;
  std::string data;  // as the query returned it, including any NUL it added
};

// A hive without keys as the registry writes it, with its head and end marks.
inline constexpr char kEmptyHive[] =
    "REGEDIT4\n; hive written whole: its last line is \"; end of hive\"\n\n; end of hive\n";

// A DWORD as its four little-endian bytes, as REG_DWORD stores it.
inline std::string dword_bytes(DWORD n) {
  std::string b;
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
  return b;
}

inline LONG reg_set(HKEY key, const char* name, DWORD type, std::string_view bytes) {
  return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                        static_cast<DWORD>(bytes.size()));
}

// Asks for the size, then reads into a buffer of exactly that size.
inline RegRead reg_get(HKEY key, const char* name) {
  RegRead r;
  DWORD size = 0;
  r.result = RegQueryValueExA(key, name, nullptr, &r.type, nullptr, &size);
  if (r.result != ERROR_SUCCESS) return r;
  r.data.assign(size, '\x7f');
  r.result = RegQueryValueExA(key, name, nullptr, &r.type, reinterpret_cast<BYTE*>(r.data.data()), &size);
  r.data.resize(size);
  return r;
}

// Opens (creating) root\path with all access; nullptr on failure.
inline HKEY reg_create(HKEY root, const char* path) {
  HKEY k = nullptr;
  return RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                         &k, nullptr) == ERROR_SUCCESS
             ? k
             : nullptr;
}

// Makes every hive write fail while it lives.
class WritesFail {
 public:
  WritesFail() { qv::registry::set_writes_fail(true); }
  ~WritesFail() { qv::registry::set_writes_fail(false); }
};

// Runs body in a child process and returns its exit status (0 = body returned true).
template <typename Body>
int in_child(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body() ? 0 : 1);
  int status = -1;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qv::test
