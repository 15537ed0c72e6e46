// CString.
#include "mfc/string.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "mbcs.h"
#include "module_registry.h"
#include "text/codepage.h"
#include "text_bridge.h"

using qv::mfc::char_in_set;
using qv::mfc::char_size;

namespace qv::mfc {

// Implements a byte string whose searches, trims and replacements step by whole characters of the
// ANSI code page. Lengths and indexes count bytes, but scans start at the front and advance by
// char_size, so a trail byte is not mistaken for a character of its own. A set member matches only
// when its size and bytes both agree. Text pointers pass through cstr, which makes null an empty
// string. Formatting, case mapping and resource loading are handed to helpers, and their result
// replaces the text.
bool char_in_set(std::string_view s, std::size_t i, std::string_view set) {
  std::size_t n = char_size(s, i);
  for (std::size_t j = 0; j < set.size(); j += char_size(set, j)) {
    if (char_size(set, j) == n && set.compare(j, n, s.substr(i, n)) == 0) return true;
  }
  return false;
}

}  // namespace qv::mfc

namespace {

std::string_view cstr(LPCTSTR p) { return p ? std::string_view(p) : std::string_view(); }

// The range from tab to CR covers tab, LF, vertical tab, form feed and CR, with no dependence on
// the locale.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Offset of the first character at or after `from` for which pred is false.
template <typename Pred>
std::size_t skip_while(std::string_view s, std::size_t from, Pred pred) {
  // The start must be a character boundary, since each step relies on char_size reading a lead
  // byte and not a trail byte.
  std::size_t i = from;
  while (i < s.size() && pred(i)) i += char_size(s, i);
  return std::min(i, s.size());
}

// Offset where the trailing run of characters matching pred begins.
template <typename Pred>
std::size_t trailing_run(std::string_view s, Pred pred) {
  // Scans forward because a byte seen from the back cannot be told for sure to be a trail byte. In
  // "ab  c  " start becomes 2, returns to 7 at the c, and ends as 5. The value s.size() means no
  // run is open, so erasing from there removes nothing.
  std::size_t start = s.size();
  for (std::size_t i = 0; i < s.size(); i += char_size(s, i)) {
    if (pred(i)) {
      if (start == s.size()) start = i;
    } else {
      start = s.size();
    }
  }
  return start;
}

}  // namespace

CString::CString(TCHAR ch, int nRepeat) : m_str(nRepeat > 0 ? static_cast<std::size_t>(nRepeat) : 0, ch) {}
CString::CString(LPCSTR lpsz) : m_str(cstr(lpsz)) {}
CString::CString(LPCSTR lpch, int nLength) {
  // Takes exactly nLength bytes, embedded NULs included; a null pointer or a length of zero or
  // less gives an empty string.
  if (lpch && nLength > 0) m_str.assign(lpch, static_cast<std::size_t>(nLength));
}

// An index outside the string gives NUL instead of failing, so a loop may read one past the end.
TCHAR CString::GetAt(int nIndex) const {
  return (nIndex >= 0 && nIndex < GetLength()) ? m_str[static_cast<std::size_t>(nIndex)] : '\0';
}

// Replaces one byte within the current length and ignores other indexes; it cannot lengthen the
// string.
void CString::SetAt(int nIndex, TCHAR ch) {
  if (nIndex >= 0 && nIndex < GetLength()) m_str[static_cast<std::size_t>(nIndex)] = ch;
}

CString& CString::operator=(TCHAR ch) {
  m_str.assign(1, ch);
  return *this;
}

CString& CString::operator=(LPCSTR lpsz) {
  m_str.assign(cstr(lpsz));  // assign copies first, so a pointer into this string is safe
  return *this;
}

CString& CString::operator+=(const CString& string) {
  m_str += string.m_str;
  return *this;
}
CString& CString::operator+=(TCHAR ch) {
  m_str += ch;
  return *this;
}
CString& CString::operator+=(LPCTSTR lpsz) {
  // Appends a temporary copy, so lpsz may point into this string even if the append moves its
  // storage.
  m_str.append(std::string(cstr(lpsz)));
  return *this;
}

CString operator+(const CString& string1, const CString& string2) {
  CString r(string1);
  return r += string2;
}
CString operator+(const CString& string, TCHAR ch) {
  CString r(string);
  return r += ch;
}
CString operator+(TCHAR ch, const CString& string) {
  CString r(ch);
  return r += string;
}
CString operator+(const CString& string, LPCTSTR lpsz) {
  CString r(string);
  return r += lpsz;
}
CString operator+(LPCTSTR lpsz, const CString& string) {
  CString r(lpsz);
  return r += string;
}

// Compares up to the first NUL, so text after an embedded NUL has no effect. The result is reduced
// to -1, 0 or 1, and a null pointer equals the empty string.
int CString::Compare(LPCTSTR lpsz) const {
  int r = std::strcmp(m_str.c_str(), lpsz ? lpsz : "");
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(LPCTSTR lpsz) const {
  return qv::text::compare_nocase(std::string_view(m_str.c_str()), cstr(lpsz));
}

// Passes the full length as the count and relies on the clamping in the other form to cut it to
// what remains.
CString CString::Mid(int nFirst) const { return Mid(nFirst, GetLength()); }

CString CString::Mid(int nFirst, int nCount) const {
  int len = GetLength();
  // The start is clamped first so that len - nFirst cannot be negative. For "hello", Mid(3, 10)
  // becomes start 3 and count 2, giving "lo".
  nFirst = std::clamp(nFirst, 0, len);
  nCount = std::clamp(nCount, 0, len - nFirst);
  return CString(m_str.data() + nFirst, nCount);
}

CString CString::Left(int nCount) const { return Mid(0, nCount); }

CString CString::Right(int nCount) const {
  // Clamped before the subtraction, so asking for too much returns the whole string.
  nCount = std::clamp(nCount, 0, GetLength());
  return Mid(GetLength() - nCount, nCount);
}

CString CString::SpanIncluding(LPCTSTR lpszCharSet) const {
  std::string_view set = cstr(lpszCharSet);
  // Finds the length of the leading run: "123abc" with a set of digits gives 3, so the result is
  // "123".
  std::size_t n = skip_while(m_str, 0, [&](std::size_t i) { return char_in_set(m_str, i, set); });
  return Left(static_cast<int>(n));
}

CString CString::SpanExcluding(LPCTSTR lpszCharSet) const {
  std::string_view set = cstr(lpszCharSet);
  // The same scan with the test inverted, so it stops at the first character in the set; with none
  // found the whole string is returned.
  std::size_t n = skip_while(m_str, 0, [&](std::size_t i) { return !char_in_set(m_str, i, set); });
  return Left(static_cast<int>(n));
}

void CString::MakeUpper() { m_str = qv::mfc::upper_in_codepage(m_str); }
void CString::MakeLower() { m_str = qv::mfc::lower_in_codepage(m_str); }

void CString::MakeReverse() {
  std::string out(m_str.size(), '\0');
  std::size_t end = m_str.size();
  for (std::size_t i = 0; i < m_str.size();) {
    std::size_t n = char_size(m_str, i);
    // Fills the output from the back one character at a time. The bytes of a double-byte character
    // keep their order, as a bytewise reversal would turn the pair into other characters.
    end -= n;
    std::memcpy(&out[end], &m_str[i], n);
    i += n;
  }
  m_str = std::move(out);
}

int CString::Replace(TCHAR chOld, TCHAR chNew) {
  int count = 0;
  for (std::size_t i = 0; i < m_str.size(); i += char_size(m_str, i)) {
    // The size test keeps a lead byte with the same value as chOld from being replaced.
    if (m_str[i] == chOld && char_size(m_str, i) == 1) {
      m_str[i] = chNew;
      ++count;
    }
  }
  return count;
}

// Matches are tried at character starts only, and inserted text is not scanned again. Replacing
// "aa" by "b" in "aaa" gives "ba" and a count of 1.
int CString::Replace(LPCTSTR lpszOld, LPCTSTR lpszNew) {
  std::string old(cstr(lpszOld));
  std::string repl(cstr(lpszNew));
  // An empty search text would match everywhere without advancing i, so the loop would not end.
  if (old.empty()) return 0;
  std::string out;
  int count = 0;
  for (std::size_t i = 0; i < m_str.size();) {
    if (m_str.compare(i, old.size(), old) == 0) {
      out += repl;
      i += old.size();
      ++count;
    } else {
      std::size_t n = char_size(m_str, i);
      out.append(m_str, i, n);
      i += n;
    }
  }
  m_str = std::move(out);
  return count;
}

// Copies the characters to keep into a new string and returns how many were dropped.
int CString::Remove(TCHAR chRemove) {
  std::string out;
  int count = 0;
  for (std::size_t i = 0; i < m_str.size();) {
    std::size_t n = char_size(m_str, i);
    if (n == 1 && m_str[i] == chRemove) {
      ++count;
    } else {
      out.append(m_str, i, n);
    }
    i += n;
  }
  m_str = std::move(out);
  return count;
}

int CString::Insert(int nIndex, TCHAR ch) { return Insert(nIndex, CString(ch)); }

int CString::Insert(int nIndex, LPCTSTR pstr) {
  // Copied first so that pstr may point into this string. Null inserts nothing, and an index out
  // of range is moved to the nearest end.
  std::string ins(cstr(pstr));
  nIndex = std::clamp(nIndex, 0, GetLength());
  m_str.insert(static_cast<std::size_t>(nIndex), ins);
  return GetLength();
}

int CString::Delete(int nIndex, int nCount) {
  nIndex = std::max(nIndex, 0);
  if (nCount > 0 && nIndex < GetLength()) {
    // Cuts the count to what is left: Delete(3, 10) on "hello" removes 2 bytes and returns the new
    // length 3.
    nCount = std::min(nCount, GetLength() - nIndex);
    m_str.erase(static_cast<std::size_t>(nIndex), static_cast<std::size_t>(nCount));
  }
  return GetLength();
}

int CString::Find(TCHAR ch, int nStart) const {
  char buf[2] = {ch, '\0'};
  // A NUL would turn into an empty search text, which matches at the start position, so it is
  // answered with -1 here.
  return ch == '\0' ? -1 : Find(buf, nStart);
}

// Searches up to the first embedded NUL and returns a byte offset, or -1. A negative nStart counts
// as 0, and one beyond the end finds nothing.
int CString::Find(LPCTSTR lpszSub, int nStart) const {
  std::string_view s(m_str.c_str());
  std::string_view sub = cstr(lpszSub);
  nStart = std::max(nStart, 0);
  if (static_cast<std::size_t>(nStart) > s.size()) return -1;
  // Starts at 0 even when nStart is larger, because only a walk from the front shows where
  // characters begin. An empty search text lets i reach s.size(), where there is no byte to
  // measure, hence the step of 1.
  for (std::size_t i = 0; i + sub.size() <= s.size(); i += (i < s.size() ? char_size(s, i) : 1)) {
    if (i >= static_cast<std::size_t>(nStart) && s.compare(i, sub.size(), sub) == 0) {
      // A single-byte search text never matches the lead byte of a double-byte character.
      if (sub.size() == 1 && i < s.size() && char_size(s, i) == 2) continue;
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Walks forward and remembers the last match, as character boundaries cannot be found reliably
// from the back.
int CString::ReverseFind(TCHAR ch) const {
  std::string_view s(m_str.c_str());
  int found = -1;
  for (std::size_t i = 0; i < s.size(); i += char_size(s, i)) {
    if (s[i] == ch && char_size(s, i) == 1) found = static_cast<int>(i);
  }
  return found;
}

int CString::FindOneOf(LPCTSTR lpszCharSet) const {
  std::string_view s(m_str.c_str());
  std::string_view set = cstr(lpszCharSet);
  for (std::size_t i = 0; i < s.size(); i += char_size(s, i)) {
    if (char_in_set(s, i, set)) return static_cast<int>(i);
  }
  return -1;
}

void CString::TrimRight() {
  // Erases from the start of the trailing run to the end; the same scheme serves the other two
  // forms with their own tests.
  m_str.erase(trailing_run(m_str, [&](std::size_t i) { return is_space(m_str[i]); }));
}

void CString::TrimRight(TCHAR chTarget) {
  m_str.erase(trailing_run(m_str, [&](std::size_t i) { return m_str[i] == chTarget && char_size(m_str, i) == 1; }));
}

void CString::TrimRight(LPCTSTR lpszTargets) {
  std::string_view set = cstr(lpszTargets);
  m_str.erase(trailing_run(m_str, [&](std::size_t i) { return char_in_set(m_str, i, set); }));
}

void CString::TrimLeft() {
  // Erases the leading run, whose length skip_while returns; a string of nothing but white space
  // becomes empty.
  m_str.erase(0, skip_while(m_str, 0, [&](std::size_t i) { return is_space(m_str[i]); }));
}

void CString::TrimLeft(TCHAR chTarget) {
  m_str.erase(0, skip_while(m_str, 0, [&](std::size_t i) { return m_str[i] == chTarget && char_size(m_str, i) == 1; }));
}

void CString::TrimLeft(LPCTSTR lpszTargets) {
  std::string_view set = cstr(lpszTargets);
  m_str.erase(0, skip_while(m_str, 0, [&](std::size_t i) { return char_in_set(m_str, i, set); }));
}

void CString::Format(LPCTSTR lpszFormat, ...) {
  va_list args;
  va_start(args, lpszFormat);
  FormatV(lpszFormat, args);
  va_end(args);
}

void CString::Format(UINT nFormatID, ...) {
  CString format;
  // A missing string resource leaves format empty, so the formatting goes ahead with an empty
  // format and does not fail.
  format.LoadString(nFormatID);
  va_list args;
  va_start(args, nFormatID);
  FormatV(format, args);
  va_end(args);
}

void CString::FormatV(LPCTSTR lpszFormat, va_list argList) {
  // The new text is complete before m_str is replaced, so the arguments may point into this
  // string's old text.
  m_str = qv::mfc::format_windows(lpszFormat ? lpszFormat : "", argList);
}

void CString::FormatMessage(LPCTSTR lpszFormat, ...) {
  va_list args;
  va_start(args, lpszFormat);
  // The helper takes the address of the argument list, unlike format_windows, which takes the list
  // itself.
  m_str = qv::mfc::format_message(lpszFormat ? lpszFormat : "", &args);
  va_end(args);
}

void CString::FormatMessage(UINT nFormatID, ...) {
  CString format;
  format.LoadString(nFormatID);
  va_list args;
  va_start(args, nFormatID);
  m_str = qv::mfc::format_message(format, &args);
  va_end(args);
}

BOOL CString::LoadString(UINT nID) {
  char buf[255];  // the class library's fixed buffer: 254 characters and the NUL
  int n = qv::mfc::load_string_through_chain(nID, buf, static_cast<int>(sizeof buf));
  // A missing or empty resource clears the string, so no earlier text remains after FALSE.
  if (n <= 0) {
    Empty();
    return FALSE;
  }
  m_str.assign(buf, static_cast<std::size_t>(n));
  return TRUE;
}

// Growing the buffer also grows the length, with NUL bytes as filling, so GetLength reports the
// larger size until ReleaseBuffer is called. A smaller request does not shorten the text. The
// pointer holds only until the string is next changed.
LPTSTR CString::GetBuffer(int nMinBufLength) {
  if (nMinBufLength > GetLength()) m_str.resize(static_cast<std::size_t>(nMinBufLength));
  return m_str.data();
}

void CString::ReleaseBuffer(int nNewLength) {
  // A negative length means up to the first NUL: after GetBuffer(100) and writing "abc", the
  // length becomes 3. A given length can shorten the string but not extend it.
  if (nNewLength < 0) nNewLength = static_cast<int>(std::strlen(m_str.c_str()));
  m_str.resize(static_cast<std::size_t>(std::min(nNewLength, GetLength())));
}

// Sets the length exactly, cutting the text or padding it with NULs; a negative length counts as
// 0.
LPTSTR CString::GetBufferSetLength(int nNewLength) {
  m_str.resize(static_cast<std::size_t>(std::max(nNewLength, 0)));
  return m_str.data();
}

// These comparisons all rest on Compare, so they are case-sensitive and stop at the first NUL.
bool operator==(const CString& s1, const CString& s2) { return s1.Compare(s2) == 0; }
bool operator==(const CString& s1, LPCTSTR s2) { return s1.Compare(s2) == 0; }
bool operator==(LPCTSTR s1, const CString& s2) { return s2.Compare(s1) == 0; }
bool operator!=(const CString& s1, const CString& s2) { return s1.Compare(s2) != 0; }
bool operator!=(const CString& s1, LPCTSTR s2) { return s1.Compare(s2) != 0; }
bool operator!=(LPCTSTR s1, const CString& s2) { return s2.Compare(s1) != 0; }
bool operator<(const CString& s1, const CString& s2) { return s1.Compare(s2) < 0; }
bool operator<(const CString& s1, LPCTSTR s2) { return s1.Compare(s2) < 0; }
// With the CString on the right the operands are swapped, so the test is reversed: for "a" < "b",
// Compare is called on "b" and returns 1, which is above 0.
bool operator<(LPCTSTR s1, const CString& s2) { return s2.Compare(s1) > 0; }
bool operator>(const CString& s1, const CString& s2) { return s1.Compare(s2) > 0; }
bool operator>(const CString& s1, LPCTSTR s2) { return s1.Compare(s2) > 0; }
bool operator>(LPCTSTR s1, const CString& s2) { return s2.Compare(s1) < 0; }
bool operator<=(const CString& s1, const CString& s2) { return s1.Compare(s2) <= 0; }
bool operator<=(const CString& s1, LPCTSTR s2) { return s1.Compare(s2) <= 0; }
bool operator<=(LPCTSTR s1, const CString& s2) { return s2.Compare(s1) >= 0; }
bool operator>=(const CString& s1, const CString& s2) { return s1.Compare(s2) >= 0; }
bool operator>=(const CString& s1, LPCTSTR s2) { return s1.Compare(s2) >= 0; }
bool operator>=(LPCTSTR s1, const CString& s2) { return s2.Compare(s1) <= 0; }
