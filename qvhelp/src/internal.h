// Pieces the qvhelp sources share: registry reads that tell "absent" from other failures, the
// product paths, resource-library handles, name checks, INI reads and code-page-aware text copies.
#pragma once

#include <string>
#include <string_view>

#include "kernel/types.h"

namespace qvhelp::detail {

// The INI file of the product's old settings and its general section.
inline constexpr const char* kIniFile = "QUORVANE.INI";
inline constexpr const char* kIniSection = "Quorvane";
// Texts that the product reads into fixed buffers of these sizes.
inline constexpr int kPathSize = 260;
inline constexpr int kNameSize = 256;
inline constexpr int kConfigNameSize = 64;
inline constexpr int kStringSize = 256;

// "SOFTWARE\Varnex Corporation" + "\" + product name + subkey; false when it would exceed the
// 511 characters a product path may have.
bool product_path(const char* subkey, std::string& path);

enum class ReadResult { ok, absent, failed };

// A value of the expected type, read whole. absent: the key or the value does not exist; failed:
// anything else (another type, no access).
ReadResult read_value(HKEY root, const char* path, const char* name, DWORD type, std::string& bytes);
ReadResult read_product_value(HKEY root, const char* subkey, const char* name, DWORD type, std::string& bytes);

// The caller-buffer rules of the plain getters: TRUE and the copy only when it fits; a text must
// end in NUL within size.
BOOL copy_binary_out(const std::string& bytes, void* buffer, DWORD size);
BOOL copy_string_out(const std::string& bytes, char* buffer, DWORD size);

BOOL write_value(HKEY root, const char* path, const char* name, DWORD type, const void* data, DWORD size);
BOOL write_product_value(HKEY root, const char* subkey, const char* name, DWORD type, const void* data,
                         DWORD size);

// A text from the registry as a std::string; empty when absent or failed (the result says which).
ReadResult read_product_string(HKEY root, const char* subkey, const char* name, std::string& text);

// Frees a loaded module when it goes out of scope.
class Library {
 public:
  explicit Library(HMODULE module) : module_(module) {}
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  HMODULE get() const { return module_; }
  explicit operator bool() const { return module_ != nullptr; }

 private:
  HMODULE module_;
};

// Loads a library from a path read from a setting; an empty path fails with ERROR_MOD_NOT_FOUND.
HMODULE load_library_from(const std::string& path);

// String id of a module loaded into `size` bytes; false when missing or empty.
bool load_string(HMODULE module, UINT id, std::string& text, int size = kStringSize);

UINT helper_base();
UINT intl_base();

// A name that may become one key name: not NULL, not empty, no backslash, and shorter than
// max_size bytes.
bool valid_key_name(const char* name, size_t max_size);

// Whole INI value (never cut); the default when the key is missing.
std::string profile_string(const char* section, const char* key, const char* default_text);

// Bytes of the character at p in the current code page (1 or 2; a lead byte before the NUL is 1).
size_t char_size(const char* p);
// Copies text and its NUL when it fits size bytes; false (buffer untouched) otherwise.
bool copy_if_fits(std::string_view text, char* buffer, int size);
// Copies at most max_chars bytes of text (none when max_chars is below 0), never half of a
// double-byte character, then a NUL: the buffer needs max(max_chars, 0) + 1 bytes.
void copy_cut(std::string_view text, char* buffer, int max_chars);

}  // namespace qvhelp::detail
