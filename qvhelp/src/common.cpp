// Shared helpers: name checks, whole INI values, double-byte-aware copies, resource libraries.
#include <cstring>
#include <vector>

#include "internal.h"
#include "kernel/errors.h"
#include "kernel/modules.h"
#include "profile/profile.h"
#include "resources/resources.h"
#include "text/codepage.h"

namespace qvhelp::detail {

// max_size counts the NUL, so with 64 a name of 63 characters passes and one of 64 is refused. A
// backslash is refused because it would open a further key level.
bool valid_key_name(const char* name, size_t max_size) {
  if (!name || !*name) return false;
  const size_t length = std::strlen(name);
  return length < max_size && !std::memchr(name, '\\', length);
}

std::string profile_string(const char* section, const char* key, const char* default_text) {
  std::vector<char> buffer(kStringSize);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD got = GetPrivateProfileStringA(section, key, default_text, buffer.data(), size, kIniFile);
    // A value that fills the buffer may have been cut: ask again with more room.
    if (got + 1 < size) return std::string(buffer.data(), got);
    buffer.resize(buffer.size() * 2);
  }
}

// A lead byte right before the NUL counts as one byte, so a caller stepping by the result cannot
// jump over the terminator.
size_t char_size(const char* p) {
  return qv::text::is_lead_byte(static_cast<unsigned char>(p[0])) && p[1] ? 2 : 1;
}

// Five characters need a size of 6; on failure the buffer is untouched.
bool copy_if_fits(std::string_view text, char* buffer, int size) {
  if (!buffer || size < 1 || text.size() + 1 > static_cast<size_t>(size)) return false;
  std::memmove(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return true;
}

// max_chars leaves out the NUL, so the buffer must hold max_chars + 1 bytes. A negative count
// gives an empty text.
void copy_cut(std::string_view text, char* buffer, int max_chars) {
  if (!buffer) return;
  const size_t length = qv::text::fitting_prefix(text, static_cast<size_t>(max_chars < 0 ? 0 : max_chars));
  std::memmove(buffer, text.data(), length);
  buffer[length] = '\0';
}

Library::~Library() {
  if (module_) FreeLibrary(module_);
}

HMODULE load_library_from(const std::string& path) {
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return LoadLibraryA(path.c_str());
}

// LoadStringA cuts a longer string to size - 1 characters, so the result fits size bytes with its
// NUL. A missing or empty string gives false and leaves text as it was.
bool load_string(HMODULE module, UINT id, std::string& text, int size) {
  std::vector<char> buffer(static_cast<size_t>(size));
  const int got = LoadStringA(module, id, buffer.data(), size);
  if (got <= 0) return false;
  text.assign(buffer.data(), static_cast<size_t>(got));
  return true;
}

}  // namespace qvhelp::detail
