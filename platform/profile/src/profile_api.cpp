// The profile API over the INI core: argument rules, buffer filling and the WIN.INI forms.
#include "profile/profile.h"

#include <cstring>
#include <string>
#include <vector>

#include "kernel/errors.h"
#include "profile/ini_file.h"

namespace {

using qv::profile::IniDocument;

// It views a literal, so data() ends in a NUL and the WIN.INI forms below can hand it on as an
// LPCSTR.
constexpr std::string_view kWinIni = "win.ini";

std::string_view file_or_win_ini(LPCSTR file) { return file ? std::string_view(file) : kWinIni; }

// Copies text cut to size - 1 characters plus the NUL; the result is the count copied.
DWORD copy_text(std::string_view text, LPSTR out, DWORD size) {
  // The caller must pass a size of at least 1, since size - 1 would wrap for 0. With "abcdef",
  // size 7 fits and leaves the last error alone, while size 6 gives "abcde", a result of 5 and
  // ERROR_MORE_DATA.
  size_t n = text.size();
  if (n > size - 1) {
    n = size - 1;
    SetLastError(ERROR_MORE_DATA);
  }
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (n) std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<DWORD>(n);
}

// Fills a list of NUL-terminated strings ended by one more NUL (an empty list is two NULs where
// they fit). When it does not fit, the list is cut at size - 2, ended by two NULs, and the result
// is size - 2.
DWORD copy_list(const std::vector<std::string>& items, LPSTR out, DWORD size) {
  std::string list;
  for (const std::string& item : items) {
    list += item;
    list += '\0';
  }
  // An empty list with size 1 passes on to the next test, which stores the single NUL that fits
  // and also returns 0.
  if (list.empty() && size >= 2) {
    out[0] = out[1] = '\0';
    return 0;
  }
  // The added 1 is the closing NUL, which the result leaves out although it counts the NUL after
  // each item. The names A, BB and CCC make 9 characters, so size 10 holds them and the result is
  // 9.
  if (list.size() + 1 <= size) {
    std::memcpy(out, list.data(), list.size());
    out[list.size()] = '\0';
    return static_cast<DWORD>(list.size());
  }
  SetLastError(ERROR_MORE_DATA);
  // Here size is 1 and size - 2 would wrap, so only one NUL is stored.
  if (size < 2) {
    out[0] = '\0';
    return 0;
  }
  // With the same three names and size 9, 7 characters are copied, which cuts CCC to CC, and the
  // NULs go to positions 7 and 8.
  std::memcpy(out, list.data(), size - 2);
  out[size - 2] = '\0';
  out[size - 1] = '\0';
  return size - 2;
}

// Only spaces at the end are dropped: tabs and leading spaces stay. A null default counts as
// empty, and the caller's string is not changed because only the view shrinks.
std::string_view default_without_trailing_spaces(LPCSTR def) {
  std::string_view d = def ? std::string_view(def) : std::string_view{};
  while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
  return d;
}

}  // namespace

DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                      LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  IniDocument doc = qv::profile::load_file(file_or_win_ini(lpFileName));
  // The section is tested before the key, so a null section lists the section names whatever key
  // was passed. Neither list form uses the default.
  if (!lpAppName) return copy_list(doc.section_names(), lpReturnedString, nSize);
  if (!lpKeyName) return copy_list(doc.key_names(lpAppName), lpReturnedString, nSize);
  // A key that is present with an empty value counts as found and gives an empty string, not the
  // default.
  if (std::optional<std::string> value = doc.value(lpAppName, lpKeyName))
    return copy_text(*value, lpReturnedString, nSize);
  // This is set before the copy so that a cut default ends with ERROR_MORE_DATA instead: "default"
  // in 4 bytes gives "def" and that code.
  SetLastError(ERROR_FILE_NOT_FOUND);
  return copy_text(default_without_trailing_spaces(lpDefault), lpReturnedString, nSize);
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
  if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
  std::optional<std::string> value = qv::profile::read_value(file_or_win_ini(lpFileName), lpAppName, lpKeyName);
  if (!value) return static_cast<UINT>(nDefault);
  // The default also stands in when parse_int finds no number to give, as for an empty value. A
  // negative number keeps its bits in the UINT, so a caller gets -5 back by casting to INT.
  return static_cast<UINT>(qv::profile::parse_int(*value).value_or(nDefault));
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                       LPCSTR lpFileName) {
  if (!lpAppName) {
    if (!lpKeyName && !lpString) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string_view file = file_or_win_ini(lpFileName);
  if (lpKeyName) {
    // A null string becomes nullopt, which asks for the key to be deleted, while an empty string
    // is still a value to write.
    return qv::profile::write_value(file, lpAppName, lpKeyName,
                                    lpString ? std::optional<std::string_view>(lpString) : std::nullopt);
  }
  if (!qv::profile::valid_section_name(lpAppName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return qv::profile::edit_file(file, [&](IniDocument& doc) { return doc.remove_section(lpAppName); });
}

DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                                       LPCSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  if (!lpAppName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // The buffer is still filled with an empty list, so a caller that ignores the result doesn't
    // read old bytes. This copy sets no error of its own, which keeps the one set above.
    return copy_list({}, lpReturnedString, nSize);
  }
  IniDocument doc = qv::profile::load_file(file_or_win_ini(lpFileName));
  return copy_list(doc.section_entries(lpAppName), lpReturnedString, nSize);
}

BOOL WINAPI WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName) {
  if (!lpAppName || !qv::profile::valid_section_name(lpAppName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string_view file = file_or_win_ini(lpFileName);
  if (!lpString)
    return qv::profile::edit_file(file, [&](IniDocument& doc) { return doc.remove_section(lpAppName); });
  std::vector<std::string> entries;
  // The list must end in an extra NUL, or the loop runs past it. For "a=1\0b=2\0\0", p moves 4
  // characters to reach b=2 and 4 more to reach the closing NUL. Every entry is checked before the
  // file is opened for editing, so one bad entry leaves the file as it was.
  for (LPCSTR p = lpString; *p; p += std::strlen(p) + 1) {
    if (!qv::profile::valid_entry(p)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    entries.emplace_back(p);
  }
  return qv::profile::edit_file(file, [&](IniDocument& doc) { return doc.replace_section(lpAppName, entries); });
}

DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName) {
  // The null section selects the list of section names, and the null or empty buffer is also
  // handled there.
  return GetPrivateProfileStringA(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

DWORD WINAPI GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize) {
  return GetPrivateProfileStringA(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, kWinIni.data());
}

UINT WINAPI GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault) {
  return GetPrivateProfileIntA(lpAppName, lpKeyName, nDefault, kWinIni.data());
}

BOOL WINAPI WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString) {
  return WritePrivateProfileStringA(lpAppName, lpKeyName, lpString, kWinIni.data());
}

DWORD WINAPI GetProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize) {
  return GetPrivateProfileSectionA(lpAppName, lpReturnedString, nSize, kWinIni.data());
}
