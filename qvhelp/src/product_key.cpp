// The product key and the plain registry getters and setters over it and over any root.
#include <cstring>
#include <vector>

#include "internal.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"
#include "registry/scoped_key.h"
#include "text/codepage.h"

namespace qvhelp::detail {
namespace {

// Reads and writes registry values, either under one product key or at a root and path the caller
// gives. Product calls build their path with product_path and go on to read_value or write_value;
// the getters then pass the bytes through copy_string_out or copy_binary_out into the caller's
// buffer. The product component is shared by the whole process and read afresh on each product
// call, so the host names the product before it uses these functions, and a later rename sends the
// following calls to another key.
constexpr const char* kCompanyKey = "SOFTWARE\\Varnex Corporation";
// Counted in bytes without the NUL, for the joined path. The company key takes 27 bytes and the
// longest product component 254, which leaves 230 for the subkey in that case.
constexpr size_t kMaxPath = 511;
constexpr size_t kMaxProductName = 253;

// "\" + product name; a lone backslash until the host names the product.
std::string& product_component() {
  // Built on the first call. The reference is writable, and qvhelpSetProductName assigns through
  // it.
  static std::string component = "\\";
  return component;
}


}  // namespace

// The subkey is appended as it is, so it must bring its own leading backslash: product "Desk" and
// subkey "\Fonts" end in "\Desk\Fonts". Null or "" means the product key itself.
bool product_path(const char* subkey, std::string& path) {
  path = kCompanyKey;
  path += product_component();
  if (subkey) path += subkey;
  return path.size() <= kMaxPath;
}

// Keeps "absent" apart from "failed" because callers that fill in a missing value must not
// overwrite one they merely could not read. A missing key and a missing value are both absent; a
// value of another type is failed. The output is assigned only on ok.
ReadResult read_value(HKEY root, const char* path, const char* name, DWORD type, std::string& bytes) {
  qv::registry::ScopedKey key;
  LONG rc = RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, key.out());
  if (rc != ERROR_SUCCESS) return rc == ERROR_FILE_NOT_FOUND ? ReadResult::absent : ReadResult::failed;
  // Size first, then the bytes; a value that grows in between is asked for again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD stored_type = 0;
    DWORD size = 0;
    // With no data buffer the call reports just the type and the size.
    rc = RegQueryValueExA(key.get(), name, nullptr, &stored_type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND) return ReadResult::absent;
    if (rc != ERROR_SUCCESS || stored_type != type) return ReadResult::failed;
    // At least one byte, so that data() is not null for an empty value; a null pointer would turn
    // the second query into another size query.
    std::vector<BYTE> data(size ? size : 1);
    rc = RegQueryValueExA(key.get(), name, nullptr, &stored_type, data.data(), &size);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc == ERROR_FILE_NOT_FOUND) return ReadResult::absent;
    // The type is tested again because the value may have been replaced between the two queries.
    if (rc != ERROR_SUCCESS || stored_type != type) return ReadResult::failed;
    // The second query has updated the size, so a value that shrank in between is taken at its new
    // length.
    bytes.assign(reinterpret_cast<const char*>(data.data()), size);
    return ReadResult::ok;
  }
  return ReadResult::failed;
}

ReadResult read_product_value(HKEY root, const char* subkey, const char* name, DWORD type, std::string& bytes) {
  std::string path;
  // An overlong path is a failure, not an absent value, so no caller answers it by writing a
  // default.
  if (!product_path(subkey, path)) return ReadResult::failed;
  return read_value(root, path.c_str(), name, type, bytes);
}

ReadResult read_product_string(HKEY root, const char* subkey, const char* name, std::string& text) {
  std::string bytes;
  const ReadResult result = read_product_value(root, subkey, name, REG_SZ, bytes);
  text.clear();
  // The search for the NUL is bounded by the stored size, since a REG_SZ value need not end in
  // one. Anything after the first NUL is dropped.
  if (result == ReadResult::ok) text.assign(bytes.c_str(), strnlen(bytes.data(), bytes.size()));
  return result;
}

// Also serves REG_DWORD. The buffer may be larger than the value; the bytes beyond it stay
// untouched and the stored length is not reported.
BOOL copy_binary_out(const std::string& bytes, void* buffer, DWORD size) {
  if (!buffer || bytes.size() > size) return FALSE;
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  return TRUE;
}

// Fails without touching the buffer. The three bytes "abc" stored without a NUL need a size of 4;
// "ab" stored with three NULs needs 5, although its text would fit in 3.
BOOL copy_string_out(const std::string& bytes, char* buffer, DWORD size) {
  if (!buffer || size == 0) return FALSE;
  const size_t text = strnlen(bytes.data(), bytes.size());
  // The stored bytes must fit as they are (the registry rule), and the text with its NUL.
  if (bytes.size() > size || text + 1 > size) return FALSE;
  std::memcpy(buffer, bytes.data(), text);
  buffer[text] = '\0';
  return TRUE;
}

BOOL write_value(HKEY root, const char* path, const char* name, DWORD type, const void* data, DWORD size) {
  if (!data && size) return FALSE;
  qv::registry::ScopedKey key;
  // Opens the key or creates it along with missing parents. A null path becomes "", which stands
  // for the root itself.
  if (RegCreateKeyExA(root, path ? path : "", 0, const_cast<char*>(""), REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                      nullptr, key.out(), nullptr) != ERROR_SUCCESS)
    return FALSE;
  // Gives an empty value a valid address to point at when the caller passes null data with size 0.
  static const BYTE kNothing = 0;
  return RegSetValueExA(key.get(), name, 0, type, data ? static_cast<const BYTE*>(data) : &kNothing, size) ==
         ERROR_SUCCESS;
}

BOOL write_product_value(HKEY root, const char* subkey, const char* name, DWORD type, const void* data,
                         DWORD size) {
  std::string path;
  if (!product_path(subkey, path)) return FALSE;
  return write_value(root, path.c_str(), name, type, data, size);
}

}  // namespace qvhelp::detail

using namespace qvhelp::detail;

namespace {

// The value is read whole into a local string first, so a failed read leaves the caller's buffer
// as it was.
BOOL get_product(HKEY root, LPCSTR subkey, LPCSTR name, DWORD type, void* buffer, DWORD size) {
  std::string bytes;
  if (read_product_value(root, subkey, name, type, bytes) != ReadResult::ok) return FALSE;
  return type == REG_SZ ? copy_string_out(bytes, static_cast<char*>(buffer), size)
                        : copy_binary_out(bytes, buffer, size);
}

BOOL set_product_string(HKEY root, LPCSTR subkey, LPCSTR name, LPCSTR text) {
  if (!text) return FALSE;
  return write_product_value(root, subkey, name, REG_SZ, text, static_cast<DWORD>(std::strlen(text)));
}

}  // namespace

BOOL WINAPI qvhelpSetProductName(LPCSTR lpszProductName) {
  if (!lpszProductName || !*lpszProductName) return FALSE;
  const std::string_view name(lpszProductName);
  // The backslash is stored with the name so that product_path can simply append. A name over the
  // limit is shortened and the call still succeeds.
  product_component() = "\\" + std::string(name.substr(0, qv::text::fitting_prefix(name, kMaxProductName)));
  return TRUE;
}

BOOL WINAPI qvhelpGetProductName(LPSTR lpszBuffer, int nSize) {
  if (!lpszBuffer || nSize < 1) return FALSE;
  // The component holds at least its backslash, so substr(1) is valid even before a name is set
  // and then gives an empty name.
  copy_cut(std::string_view(product_component()).substr(1), lpszBuffer, nSize - 2);
  return TRUE;
}

BOOL WINAPI qvhelpGetRegistryLocalBinary(LPCSTR lpszSubKey, LPCSTR lpszValueName, LPVOID lpBuffer, DWORD dwSize) {
  return get_product(HKEY_LOCAL_MACHINE, lpszSubKey, lpszValueName, REG_BINARY, lpBuffer, dwSize);
}

BOOL WINAPI qvhelpGetRegistryLocalDWord(LPCSTR lpszSubKey, LPCSTR lpszValueName, LPVOID lpBuffer, DWORD dwSize) {
  return get_product(HKEY_LOCAL_MACHINE, lpszSubKey, lpszValueName, REG_DWORD, lpBuffer, dwSize);
}

BOOL WINAPI qvhelpGetRegistryLocalString(LPCSTR lpszSubKey, LPCSTR lpszValueName, LPSTR lpszBuffer, DWORD dwSize) {
  return get_product(HKEY_LOCAL_MACHINE, lpszSubKey, lpszValueName, REG_SZ, lpszBuffer, dwSize);
}

BOOL WINAPI qvhelpGetRegistryUserBinary(LPCSTR lpszSubKey, LPCSTR lpszValueName, LPVOID lpBuffer, DWORD dwSize) {
  return get_product(HKEY_CURRENT_USER, lpszSubKey, lpszValueName, REG_BINARY, lpBuffer, dwSize);
}

BOOL WINAPI qvhelpGetRegistryUserString(LPCSTR lpszSubKey, LPCSTR lpszValueName, LPSTR lpszBuffer, DWORD dwSize) {
  return get_product(HKEY_CURRENT_USER, lpszSubKey, lpszValueName, REG_SZ, lpszBuffer, dwSize);
}

BOOL WINAPI qvhelpSetRegistryLocalBinary(LPCSTR lpszSubKey, LPCSTR lpszValueName, LPCVOID lpData, DWORD dwSize) {
  return write_product_value(HKEY_LOCAL_MACHINE, lpszSubKey, lpszValueName, REG_BINARY, lpData, dwSize);
}

BOOL WINAPI qvhelpSetRegistryLocalString(LPCSTR lpszSubKey, LPCSTR lpszValueName, LPCSTR lpszText) {
  return set_product_string(HKEY_LOCAL_MACHINE, lpszSubKey, lpszValueName, lpszText);
}

BOOL WINAPI qvhelpSetRegistryUserBinary(LPCSTR lpszSubKey, LPCSTR lpszValueName, LPCVOID lpData, DWORD dwSize) {
  return write_product_value(HKEY_CURRENT_USER, lpszSubKey, lpszValueName, REG_BINARY, lpData, dwSize);
}

BOOL WINAPI qvhelpSetRegistryUserString(LPCSTR lpszSubKey, LPCSTR lpszValueName, LPCSTR lpszText) {
  return set_product_string(HKEY_CURRENT_USER, lpszSubKey, lpszValueName, lpszText);
}

BOOL WINAPI qvhelpGetRegistryString(HKEY hRoot, LPCSTR lpszPath, LPCSTR lpszValueName, LPSTR lpszBuffer,
                                    DWORD dwSize) {
  std::string bytes;
  if (read_value(hRoot, lpszPath, lpszValueName, REG_SZ, bytes) != ReadResult::ok) return FALSE;
  return copy_string_out(bytes, lpszBuffer, dwSize);
}

BOOL WINAPI qvhelpSetRegistryString(HKEY hRoot, LPCSTR lpszPath, LPCSTR lpszValueName, LPCSTR lpszText) {
  if (!lpszText) return FALSE;
  return write_value(hRoot, lpszPath, lpszValueName, REG_SZ, lpszText, static_cast<DWORD>(std::strlen(lpszText)));
}

BOOL WINAPI qvhelpRegistrySubKeyExists(HKEY hRoot, LPCSTR lpszPath) {
  HKEY key = nullptr;
  // Asks for query access, so a key that exists but denies it to the caller also gives FALSE.
  if (RegOpenKeyExA(hRoot, lpszPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return FALSE;
  RegCloseKey(key);
  return TRUE;
}

BOOL WINAPI qvhelpSetupRunOnce(LPCSTR lpszValueName, LPCSTR lpszCommandLine) {
  // Windows runs the commands under this key at the user's next logon and removes their values.
  // The path is absolute under the user root, so the product name plays no part.
  return qvhelpSetRegistryString(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                 lpszValueName, lpszCommandLine);
}
