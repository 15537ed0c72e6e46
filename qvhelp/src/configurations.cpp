// Named configurations: the per-user tree "\Configurations", the current configuration, the key
// builders and the typed getters and setters with defaults.
#include <cstring>

#include "internal.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"
#include "text/codepage.h"

using namespace qvhelp::detail;

namespace {

constexpr const char* kConfigurations = "\\Configurations";
// Limit for a built key, NUL included: 511 characters is the longest accepted.
constexpr int kKeySize = 512;

// refused means the caller's name or the key's length is unusable, and the getters then leave
// their output alone. no_current means the stored current name cannot serve as a key name: the
// getters still hand out the default but return FALSE.
enum class KeyResult { ok, refused, no_current };

// The configuration key, or its line key for lines above 0.
KeyResult build_key(LPCSTR config, int line, std::string& key) {
  // Besides holding the name, this buffer's address tells later whether config came from the
  // caller or from the current configuration.
  char current[kConfigNameSize];
  if (!config) {
    // With no current configuration to be had the name is empty: the key is "\Configurations\".
    if (!qvhelpGetCurrentConfigurationName(current, sizeof current)) current[0] = '\0';
    config = current;
  }
  // The pointer comparison lets only an empty current name through; an empty name passed by the
  // caller is still refused. It also comes first so that current is not read while it is unfilled.
  if (!(config == current && current[0] == '\0') && !valid_key_name(config, kConfigNameSize))
    return config == current ? KeyResult::no_current : KeyResult::refused;
  key = std::string(kConfigurations) + "\\" + config;
  if (line > 0) key += "\\Ring" + std::to_string(line);
  return key.size() < static_cast<size_t>(kKeySize) ? KeyResult::ok : KeyResult::refused;
}

// The value is written in every case except a null pointer or a refused key, so a caller that
// ignores the result still gets the default when the current name is unusable.
BOOL get_int(LPCSTR config, int line, LPCSTR name, int default_value, int* value) {
  if (!value) return FALSE;
  std::string key;
  const KeyResult built = build_key(config, line, key);
  if (built == KeyResult::refused) return FALSE;
  std::string bytes;
  // Integers are 4-byte binary values; anything else reads as missing.
  if (built == KeyResult::ok && read_product_value(HKEY_CURRENT_USER, key.c_str(), name, REG_BINARY, bytes) ==
                                    ReadResult::ok &&
      bytes.size() == sizeof(int)) {
    std::memcpy(value, bytes.data(), sizeof(int));
  } else {
    *value = default_value;
  }
  // A default used for a missing value still counts as success; only a key that could not be built
  // gives FALSE.
  return built == KeyResult::ok;
}

BOOL get_string(LPCSTR config, int line, LPCSTR name, LPCSTR default_text, LPSTR buffer, int size) {
  if (!buffer || size < 1) return FALSE;
  std::string key;
  const KeyResult built = build_key(config, line, key);
  if (built == KeyResult::refused) return FALSE;
  // A failed registry read leaves the buffer untouched, so the default can follow. A stored text
  // too long for the buffer also ends up here as the default, not as a cut text.
  if (built == KeyResult::ok &&
      qvhelpGetRegistryUserString(key.c_str(), name, buffer, static_cast<DWORD>(size)))
    return TRUE;
  if (!copy_if_fits(default_text ? default_text : "", buffer, size)) {
    buffer[0] = '\0';
    return FALSE;
  }
  return built == KeyResult::ok;
}

// Unlike the getters, the setters treat no_current like refused and write nothing. The value goes
// out as the 4 bytes that get_int insists on.
BOOL set_int(LPCSTR config, int line, LPCSTR name, int value) {
  std::string key;
  if (build_key(config, line, key) != KeyResult::ok) return FALSE;
  return qvhelpSetRegistryUserBinary(key.c_str(), name, &value, sizeof value);
}

BOOL set_string(LPCSTR config, int line, LPCSTR name, LPCSTR text) {
  std::string key;
  if (build_key(config, line, key) != KeyResult::ok) return FALSE;
  return qvhelpSetRegistryUserString(key.c_str(), name, text);
}

// HKCU product path of "\Configurations" (+ "\" + name).
bool configurations_path(LPCSTR name, std::string& path) {
  // A null name gives the parent of all configurations here, whereas in build_key it stands for
  // the current one.
  std::string subkey = kConfigurations;
  if (name) subkey += std::string("\\") + name;
  return product_path(subkey.c_str(), path);
}

}  // namespace

// The per-user value comes first, then the default name from the product resources; a stored name
// too long for the buffer also falls through to that default. When both fail the buffer holds "".
BOOL WINAPI qvhelpGetCurrentConfigurationName(LPSTR lpszBuffer, int nSize) {
  if (!lpszBuffer || nSize < 1) return FALSE;
  if (qvhelpGetRegistryUserString(kConfigurations, "Current Configuration", lpszBuffer, static_cast<DWORD>(nSize)))
    return TRUE;
  std::string name;
  {
    // The library is loaded anew for this call, and Library frees it on either way out of the
    // block; the name has been copied into a string by then.
    Library library(qvhelpLoadQuorvaneResources());
    // Passing nSize cuts the name to nSize - 1 characters, so the copy below cannot fail and its
    // result is not checked.
    if (library && load_string(library.get(), helper_base() + 1, name, nSize)) {
      copy_if_fits(name, lpszBuffer, nSize);
      return TRUE;
    }
  }
  lpszBuffer[0] = '\0';
  return FALSE;
}

// Applies the same name check as build_key, so a name stored here can be used to build a key
// later. It does not check that such a configuration exists.
BOOL WINAPI qvhelpSetCurrentConfigurationName(LPCSTR lpszName) {
  if (!valid_key_name(lpszName, kConfigNameSize)) return FALSE;
  return qvhelpSetRegistryUserString(kConfigurations, "Current Configuration", lpszName);
}

BOOL WINAPI qvhelpGetConfigKey(LPCSTR lpszConfig, LPSTR lpszBuffer, int nSize) {
  // A line of -1 adds no "\Ring" part, which leaves the configuration's own key.
  return qvhelpGetConfigLineKey(lpszConfig, -1, lpszBuffer, nSize);
}

BOOL WINAPI qvhelpGetConfigLineKey(LPCSTR lpszConfig, int nLine, LPSTR lpszBuffer, int nSize) {
  if (!lpszBuffer || nSize < 1) return FALSE;
  std::string key;
  if (build_key(lpszConfig, nLine, key) != KeyResult::ok || !copy_if_fits(key, lpszBuffer, nSize)) {
    lpszBuffer[0] = '\0';
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI qvhelpGetConfigInt(LPCSTR lpszConfig, LPCSTR lpszValueName, int nDefault, int* pnValue) {
  return get_int(lpszConfig, -1, lpszValueName, nDefault, pnValue);
}

BOOL WINAPI qvhelpGetConfigString(LPCSTR lpszConfig, LPCSTR lpszValueName, LPCSTR lpszDefault, LPSTR lpszBuffer,
                                  int nSize) {
  return get_string(lpszConfig, -1, lpszValueName, lpszDefault, lpszBuffer, nSize);
}

BOOL WINAPI qvhelpGetConfigLineInt(LPCSTR lpszConfig, int nLine, LPCSTR lpszValueName, int nDefault, int* pnValue) {
  return get_int(lpszConfig, nLine, lpszValueName, nDefault, pnValue);
}

BOOL WINAPI qvhelpGetConfigLineString(LPCSTR lpszConfig, int nLine, LPCSTR lpszValueName, LPCSTR lpszDefault,
                                      LPSTR lpszBuffer, int nSize) {
  return get_string(lpszConfig, nLine, lpszValueName, lpszDefault, lpszBuffer, nSize);
}

BOOL WINAPI qvhelpSetConfigInt(LPCSTR lpszConfig, LPCSTR lpszValueName, int nValue) {
  return set_int(lpszConfig, -1, lpszValueName, nValue);
}

BOOL WINAPI qvhelpSetConfigString(LPCSTR lpszConfig, LPCSTR lpszValueName, LPCSTR lpszText) {
  return set_string(lpszConfig, -1, lpszValueName, lpszText);
}

BOOL WINAPI qvhelpSetConfigLineInt(LPCSTR lpszConfig, int nLine, LPCSTR lpszValueName, int nValue) {
  return set_int(lpszConfig, nLine, lpszValueName, nValue);
}

BOOL WINAPI qvhelpSetConfigLineString(LPCSTR lpszConfig, int nLine, LPCSTR lpszValueName, LPCSTR lpszText) {
  return set_string(lpszConfig, nLine, lpszValueName, lpszText);
}

// RegCreateKeyExA opens a key that is already there, so adding an existing configuration succeeds
// and keeps its values.
BOOL WINAPI qvhelpAddConfiguration(LPCSTR lpszName) {
  std::string path;
  if (!valid_key_name(lpszName, kConfigNameSize) || !configurations_path(lpszName, path)) return FALSE;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, const_cast<char*>(""), REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return FALSE;
  RegCloseKey(key);
  return TRUE;
}

BOOL WINAPI qvhelpRemoveConfiguration(LPCSTR lpszName) {
  std::string path, parent;
  if (!valid_key_name(lpszName, kConfigNameSize) || !configurations_path(lpszName, path) ||
      !configurations_path(nullptr, parent))
    return FALSE;
  char current[kConfigNameSize];
  // The comparison ignores case because registry key names do: removing "office" while "Office" is
  // current must count as removing the current one.
  const bool was_current =
      qvhelpGetCurrentConfigurationName(current, sizeof current) && qv::text::equals_nocase(current, lpszName);
  // The line keys go with it.
  if (RegDeleteTreeA(HKEY_CURRENT_USER, path.c_str()) != ERROR_SUCCESS) return FALSE;
  // "Current Configuration" lives in the parent key and survives the deletion, so it would go on
  // naming the removed configuration unless it is replaced below.
  if (!was_current) return TRUE;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, parent.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  char first[kNameSize];
  // Index 0 is whichever subkey is listed first after the deletion. With none left this fails and
  // the function returns FALSE, although the configuration is already gone.
  const LONG rc = RegEnumKeyA(key, 0, first, sizeof first);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && qvhelpSetCurrentConfigurationName(first);
}

int WINAPI qvhelpGetConfigurationCount() {
  std::string path;
  if (!configurations_path(nullptr, path)) return -1;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  DWORD subkeys = 0;
  // Only direct subkeys are counted, so a configuration with three "\Ring" keys still counts once.
  const LONG rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return -1;
  // An existing but empty tree counts as 1, so 0 is not returned; failures give -1.
  return subkeys ? static_cast<int>(subkeys) : 1;
}
