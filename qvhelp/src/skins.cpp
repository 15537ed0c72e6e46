// Phone-interface skins: the current skin and its registry record, its resource library, the
// character sets of dial strings and passwords, and its colours.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "internal.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"
#include "text/codepage.h"
#include "text/format.h"

using namespace qvhelp::detail;

namespace {

// The characters of a text of the current code page, each one or two bytes.
std::vector<std::string_view> characters(std::string_view text) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < text.size();) {
    // Walking by whole characters keeps the second byte of a two-byte character from being matched
    // as a character of its own. If the text ends after a lead byte, substr gives just that byte
    // and the loop ends.
    const size_t size = char_size(text.data() + i);
    // The views point into the caller's text, which must outlive the returned list.
    out.push_back(text.substr(i, size));
    i += size;
  }
  return out;
}

// A character's index in a set, counted in characters; -1 when absent.
int index_in(const std::vector<std::string_view>& set, std::string_view c) {
  // The first match wins, so a character that occurs twice in a set maps to its earlier position.
  for (size_t i = 0; i < set.size(); ++i) {
    if (set[i] == c) return static_cast<int>(i);
  }
  return -1;
}

// The "\CPI\" subkey of the current skin; false without one.
bool current_skin_key(std::string& key) {
  char name[kNameSize];
  // The name becomes part of a key path, so it is checked here too: the registry value need not
  // have been written by qvhelpSetCurrentCpiName.
  if (!qvhelpGetCurrentCpiName(name, sizeof name) || !valid_key_name(name, kNameSize)) return false;
  key = std::string("\\CPI\\") + name;
  return true;
}

// Strings of the current skin's library, loaded into 256 bytes each.
bool load_skin_strings(std::initializer_list<UINT> ids, std::vector<std::string>& texts) {
  // One load of the library serves all the ids. The texts are copies, so they stay usable after it
  // is gone.
  Library library(qvhelpLoadCPIResources());
  if (!library) return false;
  for (UINT id : ids) {
    std::string text;
    if (!load_string(library.get(), id, text)) return false;
    texts.push_back(std::move(text));
  }
  return true;
}

// Gives -1 when the skin or its string cannot be loaded, as distinct from 0 for no match. Repeated
// characters of the text count each time.
int count_in_set(LPCSTR text, UINT set_id) {
  std::vector<std::string> set;
  if (!load_skin_strings({set_id}, set)) return -1;
  const auto members = characters(set[0]);
  int count = 0;
  for (std::string_view c : characters(text)) {
    if (index_in(members, c) >= 0) ++count;
  }
  return count;
}

// Each character of the from-set becomes the one at its index in the to-set (nothing when the
// to-set is shorter); the others are dropped.
int translate(LPCSTR text, LPSTR output, int size, UINT from_id, UINT to_id) {
  // A null text gives -1 even if the output is unusable as well; -2 is for the output buffer.
  if (!text || !output || size < 1) return !text ? -1 : -2;
  std::vector<std::string> sets;
  if (!load_skin_strings({from_id, to_id}, sets)) return -1;
  const auto from = characters(sets[0]);
  const auto to = characters(sets[1]);
  const std::string input(text);  // output may be the input's buffer
  const size_t limit = static_cast<size_t>(size) - 1;
  size_t length = 0;
  int count = 0;
  output[0] = '\0';
  for (std::string_view c : characters(input)) {
    // Tested before the character is looked up, so with a size of 4 and three bytes written, a
    // further input character ends the call with -2 even if it is not in the from-set.
    if (length >= limit) return -2;
    const int index = index_in(from, c);
    if (index < 0) continue;
    if (static_cast<size_t>(index) < to.size()) {
      const std::string_view put = to[static_cast<size_t>(index)];
      // A two-byte character is written whole or not at all.
      if (length + put.size() > limit) return -2;
      std::memcpy(output + length, put.data(), put.size());
      length += put.size();
      // Terminated after each character, so the output is a proper string even when a later one
      // does not fit.
      output[length] = '\0';
    }
    // Counts matched characters, not bytes written. With from-set "ABC" and to-set "12", the text
    // "CAB" gives "12" and returns 3.
    ++count;
  }
  return count;
}

}  // namespace

BOOL WINAPI qvhelpGetCurrentCpiName(LPSTR lpszBuffer, int nSize) {
  if (!lpszBuffer || nSize < 1) return FALSE;
  char name[kNameSize];
  // The user's own choice comes first, then the machine's default. A user value too long for the
  // local buffer also falls through to the default.
  if (!qvhelpGetRegistryUserString("", "CurrentCpi", name, sizeof name) &&
      !qvhelpGetRegistryLocalString("", "DefaultCpi", name, sizeof name))
    return FALSE;
  copy_cut(name, lpszBuffer, nSize - 2);
  return TRUE;
}

BOOL WINAPI qvhelpSetCurrentCpiName(LPCSTR lpszName) {
  if (!valid_key_name(lpszName, kNameSize)) return FALSE;
  return qvhelpSetRegistryUserString("", "CurrentCpi", lpszName);
}

BOOL WINAPI qvhelpGetCurrentCpiInfo(UINT nSelector, LPVOID lpBuffer, DWORD dwSize) {
  std::string key;
  // The choice of skin is per user, but its record is read from the local machine root.
  if (!current_skin_key(key)) return FALSE;
  switch (nSelector) {
    case CPIINFO_AUTOANSWER:
      return qvhelpGetRegistryLocalBinary(key.c_str(), "AutoAnswer", lpBuffer, dwSize);
    case CPIINFO_FILENAME:
      return qvhelpGetRegistryLocalString(key.c_str(), "Filename", static_cast<LPSTR>(lpBuffer), dwSize);
    case CPIINFO_INSTALLSFAXDRIVER:
      return qvhelpGetRegistryLocalBinary(key.c_str(), "InstallsFaxDriver", lpBuffer, dwSize);
    case CPIINFO_SPLASHBITMAP:
      return qvhelpGetRegistryLocalString(key.c_str(), "SplashBitmap", static_cast<LPSTR>(lpBuffer), dwSize);
    default:
      return FALSE;
  }
}

HMODULE WINAPI qvhelpLoadCPIResources() {
  char path[kPathSize];
  // The skin is looked up again on each call, so a change of the current skin takes effect at the
  // next load.
  if (!qvhelpGetCurrentCpiInfo(CPIINFO_FILENAME, path, sizeof path)) return nullptr;
  return load_library_from(path);
}

int WINAPI qvhelpCountDialableCharacters(LPCSTR lpszText) {
  if (!lpszText) return -1;
  std::string nothing_dialable;
  {
    Library library(qvhelpLoadQuorvaneResources());
    if (!library || !load_string(library.get(), helper_base() + 0, nothing_dialable)) return -1;
  }
  // A text equal to this product string, whatever its case, counts as 0 even if some of its
  // letters are in the skin's dialable set.
  if (qv::text::equals_nocase(lpszText, nothing_dialable)) return 0;
  return count_in_set(lpszText, IDS_CPI_DIALABLE);
}

int WINAPI qvhelpCountReadableCharacters(LPCSTR lpszText) {
  if (!lpszText) return -1;
  return count_in_set(lpszText, IDS_CPI_READABLE);
}

int WINAPI qvhelpDropNonDialableCharacters(LPCSTR lpszText, LPSTR lpszBuffer, int nSize) {
  // The same set on both sides maps each member to itself and drops the rest: with a set of
  // digits, "1-800" becomes "1800" and the result is 4.
  return translate(lpszText, lpszBuffer, nSize, IDS_CPI_DIALABLE, IDS_CPI_DIALABLE);
}

int WINAPI qvhelpTranslateDialString(LPCSTR lpszText, LPSTR lpszBuffer, int nSize) {
  return translate(lpszText, lpszBuffer, nSize, IDS_CPI_DIALFROM, IDS_CPI_DIALTO);
}

int WINAPI qvhelpTranslatePasswordString(LPCSTR lpszText, LPSTR lpszBuffer, int nSize) {
  return translate(lpszText, lpszBuffer, nSize, IDS_CPI_PASSWORDFROM, IDS_CPI_PASSWORDTO);
}

COLORREF WINAPI qvhelpGetCpiColorValue(UINT nStringId) {
  std::vector<std::string> colour;
  // All bits set cannot be a result of RGB, whose top byte is zero, so callers can tell failure
  // from a colour.
  if (!load_skin_strings({nStringId}, colour)) return static_cast<COLORREF>(-1);
  int red = 0, green = 0, blue = 0;
  if (qv::text::scan(colour[0].c_str(), "%d,%d,%d", &red, &green, &blue) != 3) return static_cast<COLORREF>(-1);
  // Each part keeps its low eight bits: 300 becomes 44 and -1 becomes 255.
  return RGB(red & 0xFF, green & 0xFF, blue & 0xFF);
}
