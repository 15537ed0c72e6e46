// Formatted dates and times, names and time spans from the product resource library's templates,
// and the two caller-identification number helpers.
#include <cstring>
#include <string>

#include "internal.h"
#include "qvhelp/qvhelp.h"
#include "text/codepage.h"
#include "text/format.h"
#include "text/locale.h"

using namespace qvhelp::detail;

namespace {

// The first template of `ids` (offsets from the formatting base) that the library holds.
bool load_template(std::initializer_list<UINT> ids, std::string& text) {
  // The library is freed on return; the template outlives it because load_string puts it in the
  // caller's std::string.
  Library library(qvhelpLoadQuorvaneResources());
  if (!library) return false;
  // Order is preference: {8, 7} tries template 8 and takes 7 when 8 is missing or empty.
  for (UINT id : ids) {
    if (load_string(library.get(), intl_base() + id, text)) return true;
  }
  return false;
}

}  // namespace

// Returns -1 for a missing buffer or template, otherwise the macro engine's result: 0 on success,
// -2 when the text does not fit nSize, -3 when no work buffer could be had.
int WINAPI qvhelpGetFormattedDateTime(UINT nStyle, const SYSTEMTIME* pTime, DWORD dwDateFlags, DWORD dwTimeFlags,
                                      LPSTR lpszBuffer, int nSize) {
  if (!lpszBuffer) return -1;
  const WORD style = LOWORD(nStyle);
  // Style 2 picks template 7, style 3 picks 8 and any other value 6. The high word of nStyle is
  // ignored.
  const UINT id = style == 2 ? 7 : style == 3 ? 8 : 6;
  std::string pattern;
  if (!load_template({id, 7}, pattern)) return -1;
  char date[kStringSize] = "";
  char time[kStringSize] = "";
  // A date or time that cannot be formatted becomes an empty text, so its token vanishes from the
  // result and the call goes on.
  if (!GetDateFormatA(LOCALE_USER_DEFAULT, dwDateFlags, pTime, nullptr, date, sizeof date)) date[0] = '\0';
  if (!GetTimeFormatA(LOCALE_USER_DEFAULT, dwTimeFlags, pTime, nullptr, time, sizeof time)) time[0] = '\0';
  const MACRO_ENTRY table[] = {{"\\Date", date}, {"\\Time", time}, {nullptr, nullptr}};
  return qvhelpExpandMacro(pattern.c_str(), lpszBuffer, nSize, table);
}

int WINAPI qvhelpGetFormattedName(UINT nStyle, LPCSTR lpszFirst, LPCSTR lpszLast, LPSTR lpszBuffer, int nSize) {
  if (!lpszFirst || !lpszLast || !lpszBuffer) return -1;
  // With one part missing the other is the name, as it is.
  if (!*lpszFirst || !*lpszLast) return copy_if_fits(*lpszFirst ? lpszFirst : lpszLast, lpszBuffer, nSize) ? 0 : -2;
  const WORD style = LOWORD(nStyle);
  const UINT id = style == 1 ? 3 : style == 2 ? 4 : 2;
  std::string pattern;
  // Template 2 is both the choice for styles other than 1 and 2 and the fallback for those two.
  if (!load_template({id, 2}, pattern)) return -1;
  const MACRO_ENTRY table[] = {{"\\First", lpszFirst}, {"\\Last", lpszLast}, {nullptr, nullptr}};
  return qvhelpExpandMacro(pattern.c_str(), lpszBuffer, nSize, table);
}

int WINAPI qvhelpGetFormattedTimeSpan(int nHours, int nMinutes, int nSeconds, LPSTR lpszBuffer, int nSize) {
  if (!lpszBuffer) return -1;
  std::string pattern;
  if (!load_template({5}, pattern)) return -1;
  const std::string hours = qv::text::format("%d", nHours), minutes = qv::text::format("%d", nMinutes),
                    seconds = qv::text::format("%d", nSeconds);
  // The Z tokens give at least two digits: 5 hours is "5" for \Hours and "05" for \ZHours. These
  // strings are named locals because the table holds bare pointers into them until the expansion
  // is done.
  const std::string zhours = qv::text::format("%02d", nHours), zminutes = qv::text::format("%02d", nMinutes),
                    zseconds = qv::text::format("%02d", nSeconds);
  const MACRO_ENTRY table[] = {{"\\Hours", hours.c_str()},     {"\\Minutes", minutes.c_str()},
                               {"\\Seconds", seconds.c_str()}, {"\\ZHours", zhours.c_str()},
                               {"\\ZMinutes", zminutes.c_str()}, {"\\ZSeconds", zseconds.c_str()},
                               {nullptr, nullptr}};
  return qvhelpExpandMacro(pattern.c_str(), lpszBuffer, nSize, table);
}

BOOL WINAPI qvhelpTranslateCallerIdNumber(LPCSTR lpszNumber, LPSTR lpszBuffer, int nSize) {
  if (!lpszNumber || !lpszBuffer || nSize < 1) return FALSE;
  char digits[20];
  size_t count = 0;
  for (const char* p = lpszNumber; *p; p += char_size(p)) {
    if (*p >= '0' && *p <= '9') {
      // Digits past the twentieth are counted but not stored, so a long number still fails the
      // test for exactly ten.
      if (count < sizeof digits) digits[count] = *p;
      ++count;
    }
  }
  if (count != 10) {
    // Anything but ten digits is passed on as written, cut to nSize - 2 bytes plus the NUL. With
    // nSize 1 the limit is -1 and the result is an empty text.
    copy_cut(lpszNumber, lpszBuffer, nSize - 2);
    return TRUE;
  }
  // The result has a fixed length: 5551234567 becomes "+1 (555) 123-4567", 17 characters and the
  // NUL.
  if (nSize < 18) return FALSE;
  const std::string out = "+1 (" + std::string(digits, 3) + ") " + std::string(digits + 3, 3) + "-" +
                          std::string(digits + 6, 4);
  std::memcpy(lpszBuffer, out.c_str(), out.size() + 1);
  return TRUE;
}

BOOL WINAPI qvhelpCompareCityCodes(LPCSTR lpszNumber, LPCSTR lpszCityCode) {
  if (!lpszNumber || !lpszCityCode) return FALSE;
  const char* open = nullptr;
  const char* close = nullptr;
  // The scan ends once both parentheses are found. In "+1 (555) 123-4567" they stand at offsets 3
  // and 7, which leaves 7 - 3 - 1 = 3 characters of code.
  for (const char* p = lpszNumber; *p && !(open && close); p += char_size(p)) {
    if (*p == '(') open = p;
    if (*p == ')') close = p;
  }
  // Refuses an empty "()" as well as a closing parenthesis that comes before the opening one.
  if (!open || !close || close <= open + 1) return FALSE;
  const std::string_view code(open + 1, static_cast<size_t>(close - open - 1));
  if (code.size() >= 32) return FALSE;
  return qv::text::equals_nocase(code, lpszCityCode);
}
