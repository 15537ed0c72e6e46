// Character functions of the ANSI code page and the lstr family.
#include <cstring>

#include "codepage_internal.h"
#include "text/codepage.h"
#include "text/strings.h"

using qv::text::detail::current_code_page;

namespace {

// The Unicode character of a single byte of the current code page; false for a lead byte.
bool single_char(CHAR ch, char16_t& c) {
  // The byte is decoded as a one-byte string, so the IsChar functions classify by the Unicode
  // character it stands for in the current code page. Their answer for the same byte can therefore
  // change after set_code_page.
  const auto& cp = current_code_page();
  auto b = static_cast<unsigned char>(ch);
  if (cp.is_lead_byte(b)) return false;
  const std::string_view byte(&ch, 1);
  size_t pos = 0;
  return cp.decode(byte, pos, c);
}

// Values below 0x10000 count as a character passed in place of a pointer.
bool is_small_value(const void* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

LPSTR change_case_sz(LPSTR lpsz, bool upper) {
  // Only the low byte is mapped, and the result travels back in the pointer: 0x1261 is cut to
  // 0x61. NULL also takes this branch, so strlen never receives it.
  if (is_small_value(lpsz)) {
    auto b = static_cast<unsigned char>(reinterpret_cast<uintptr_t>(lpsz) & 0xFF);
    b = upper ? qv::text::to_upper(b) : qv::text::to_lower(b);
    return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(b));
  }
  qv::text::detail::change_case(lpsz, std::strlen(lpsz), upper);
  return lpsz;
}

DWORD change_case_buff(LPSTR lpsz, DWORD cchLength, bool upper) {
  // The count alone sets the range: a NUL inside the buffer does not stop the conversion.
  if (!lpsz) return 0;
  qv::text::detail::change_case(lpsz, cchLength, upper);
  return cchLength;
}

}  // namespace

UINT WINAPI GetACP() { return qv::text::code_page(); }

BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) { return current_code_page().is_lead_byte(TestChar) ? TRUE : FALSE; }

BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
  const auto* cp = qv::text::detail::find_code_page(CodePage);
  // FALSE alone is ambiguous; only an unknown code page also sets the last error.
  if (!cp) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return cp->is_lead_byte(TestChar) ? TRUE : FALSE;
}

LPSTR WINAPI CharNextA(LPCSTR lpsz) {
  if (!lpsz || !*lpsz) return const_cast<LPSTR>(lpsz);
  // A lead byte right before the terminator is a character of its own.
  if (IsDBCSLeadByte(static_cast<BYTE>(*lpsz)) && lpsz[1]) return const_cast<LPSTR>(lpsz + 2);
  return const_cast<LPSTR>(lpsz + 1);
}

LPSTR WINAPI CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent) {
  if (!lpszStart || !lpszCurrent || lpszCurrent <= lpszStart) return const_cast<LPSTR>(lpszStart);
  // Only a walk from the start tells lead bytes from trail bytes.
  LPCSTR p = lpszStart;
  for (;;) {
    // The bound keeps a lead byte directly before lpszCurrent as one character. If 0x83 is a lead
    // byte, then for 83 41 42 with lpszCurrent at offset 2 the first step reaches 2 and the start
    // is returned, not the trail byte 41.
    LPCSTR next = p + ((IsDBCSLeadByte(static_cast<BYTE>(*p)) && p + 1 < lpszCurrent) ? 2 : 1);
    if (next >= lpszCurrent) return const_cast<LPSTR>(p);
    p = next;
  }
}

LPSTR WINAPI CharUpperA(LPSTR lpsz) { return change_case_sz(lpsz, true); }
LPSTR WINAPI CharLowerA(LPSTR lpsz) { return change_case_sz(lpsz, false); }
DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength) { return change_case_buff(lpsz, cchLength, true); }
DWORD WINAPI CharLowerBuffA(LPSTR lpsz, DWORD cchLength) { return change_case_buff(lpsz, cchLength, false); }

BOOL WINAPI IsCharAlphaA(CHAR ch) {
  char16_t c = 0;
  return single_char(ch, c) && qv::text::detail::unicode_is_alpha(c);
}

BOOL WINAPI IsCharAlphaNumericA(CHAR ch) {
  char16_t c = 0;
  return single_char(ch, c) && (qv::text::detail::unicode_is_alpha(c) || qv::text::detail::unicode_is_digit(c));
}

BOOL WINAPI IsCharUpperA(CHAR ch) {
  char16_t c = 0;
  return single_char(ch, c) && qv::text::detail::unicode_is_upper(c);
}

BOOL WINAPI IsCharLowerA(CHAR ch) {
  char16_t c = 0;
  return single_char(ch, c) && qv::text::detail::unicode_is_lower(c);
}

int WINAPI lstrlenA(LPCSTR lpString) { return lpString ? static_cast<int>(std::strlen(lpString)) : 0; }

LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return nullptr;
  // The extra byte carries the terminator, and memmove allows the strings to overlap. The caller
  // must supply the room.
  std::memmove(lpString1, lpString2, std::strlen(lpString2) + 1);
  return lpString1;
}

LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength) {
  if (!lpString1 || !lpString2) return nullptr;
  if (iMaxLength <= 0) return lpString1;
  // One byte is reserved for the terminator: "hello" with iMaxLength 4 gives n = 3 and stores
  // "hel" plus NUL. strnlen also keeps the read within that limit when the source is longer.
  const size_t n = strnlen(lpString2, static_cast<size_t>(iMaxLength) - 1);
  std::memmove(lpString1, lpString2, n);
  lpString1[n] = '\0';
  return lpString1;
}

LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return nullptr;
  // Both lengths are taken before anything is written, so appending "ab" to itself gives "abab" if
  // the buffer has room.
  std::memmove(lpString1 + std::strlen(lpString1), lpString2, std::strlen(lpString2) + 1);
  return lpString1;
}

namespace {

int compare_sz(LPCSTR a, LPCSTR b, DWORD flags) {
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);  // NULL sorts before every string
  // CompareStringA answers 1, 2 or 3, and subtracting CSTR_EQUAL (2) turns that into -1, 0 or 1.
  // NULL must be handled before this, since its error result 0 would become -2.
  return CompareStringA(LOCALE_USER_DEFAULT, flags, a, -1, b, -1) - CSTR_EQUAL;
}

}  // namespace

int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2) { return compare_sz(lpString1, lpString2, 0); }

int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
  return compare_sz(lpString1, lpString2, NORM_IGNORECASE);
}
