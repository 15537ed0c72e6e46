// The en-US locale: date and time pictures, GetDateFormat, GetTimeFormat and GetLocaleInfo.
#include <string>
#include <vector>

#include "codepage_internal.h"
#include "kernel/time.h"
#include "text/locale.h"

namespace {

// Indexed by the result of day_of_week, so Sunday has to stay first. Three-letter names are cut
// from these, so each entry needs at least three characters.
constexpr const char* kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// Indexed by wMonth - 1.
constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
// The default pictures and markers serve both the formatting calls and GetLocaleInfoA, so what a
// program reads as the locale's format is what it gets when it passes no picture.
constexpr const char* kShortDate = "M/d/yyyy";
constexpr const char* kLongDate = "dddd, MMMM d, yyyy";
constexpr const char* kYearMonth = "MMMM yyyy";
constexpr const char* kTimeFormat = "h:mm:ss tt";
constexpr const char* kAm = "AM";
constexpr const char* kPm = "PM";

// Century years count only when 400 divides them: 1900 is a common year, 2000 a leap year.
bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Needs m in 1..12, because it indexes the table without a check.
int days_in_month(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// 0 = Sunday; the caller's wDayOfWeek is not trusted, as on Windows.
int day_of_week(int y, int m, int d) {
  // One offset per month, adding the weekday shift of the months before it. For 29 February 2024
  // the year becomes 2023, and 2023 + 505 - 20 + 5 + 3 + 29 = 2545, which leaves 4 modulo 7:
  // Thursday.
  static constexpr int kOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, which puts the leap day at the end of the
  // counted year, so it shifts only the dates after it.
  if (m < 3) y -= 1;
  return (y + y / 4 - y / 100 + y / 400 + kOffsets[m - 1] + d) % 7;
}

// A picture as a list of elements: a run of one pattern letter, or literal text.
struct Element {
  char letter;  // 0 for literal text
  size_t count;
  std::string text;
};

// Only characters in letters form pattern runs; the rest becomes literal text. "h 'o''clock'" with
// the time letters gives a run of one h and the single literal " o'clock".
std::vector<Element> parse_picture(std::string_view picture, std::string_view letters) {
  std::vector<Element> out;
  // Literal characters join the literal element before them, so two literal elements never stand
  // side by side. drop_elements depends on this when it removes one neighbour as the whole
  // separator.
  auto literal = [&](char c) {
    if (out.empty() || out.back().letter) out.push_back({0, 0, {}});
    out.back().text.push_back(c);
  };
  for (size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (c == '\'') {
      // Quoted text is literal; '' inside or outside quotes is one quote.
      ++i;
      if (i < picture.size() && picture[i] == '\'') {
        literal('\'');
        ++i;
        continue;
      }
      // A quote that is never closed makes the rest of the picture literal.
      while (i < picture.size()) {
        if (picture[i] == '\'') {
          if (i + 1 < picture.size() && picture[i + 1] == '\'') {
            literal('\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        literal(picture[i++]);
      }
      continue;
    }
    // The match is case-sensitive, and the run's length selects the form: "MMMM" becomes one
    // element with count 4.
    if (letters.find(c) != std::string_view::npos) {
      size_t n = 0;
      while (i < picture.size() && picture[i] == c) ++i, ++n;
      out.push_back({c, n, {}});
      continue;
    }
    literal(c);
    ++i;
  }
  return out;
}

// Only the last two decimal digits are kept, with a leading zero where needed: 7 gives "07".
std::string two_digits(int v) { return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10); }

// The date must have passed valid_date, since the month indexes the name table and the offsets of
// day_of_week.
std::string format_date(std::string_view picture, const SYSTEMTIME& t) {
  std::string out;
  const int dow = day_of_week(t.wYear, t.wMonth, t.wDay);
  // Time letters are not in this set, so an h or an s in a date picture is printed as it stands.
  for (const Element& e : parse_picture(picture, "dMyg")) {
    switch (e.letter) {
      case 'd':
        // For Monday the 5th, d gives "5", dd "05", ddd "Mon", and four or more the full name.
        // Months follow the same scheme.
        if (e.count == 1) out += std::to_string(t.wDay);
        else if (e.count == 2) out += two_digits(t.wDay);
        else if (e.count == 3) out += std::string(kDayNames[dow], 3);
        else out += kDayNames[dow];
        break;
      case 'M':
        if (e.count == 1) out += std::to_string(t.wMonth);
        else if (e.count == 2) out += two_digits(t.wMonth);
        else if (e.count == 3) out += std::string(kMonthNames[t.wMonth - 1], 3);
        else out += kMonthNames[t.wMonth - 1];
        break;
      case 'y':
        // The year 2005 gives "5" for y, "05" for yy and "2005" for three or more.
        if (e.count == 1) out += std::to_string(t.wYear % 100);
        else if (e.count == 2) out += two_digits(t.wYear % 100);
        else out += std::to_string(t.wYear);
        break;
      case 'g':
        out += "A.D.";
        break;
      default:
        out += e.text;
        break;
    }
  }
  return out;
}

// Drops the elements of the given letters with the separator that leads up to each (or, for the
// first element, the one that follows it): "h:mm:ss tt" without seconds is "h:mm tt".
void drop_elements(std::vector<Element>& elements, std::string_view letters) {
  // With "ms" dropped from "h:mm:ss tt", the mm goes with the colon before it, then the ss with
  // its colon, which leaves "h tt".
  for (size_t i = 0; i < elements.size();) {
    if (!elements[i].letter || letters.find(elements[i].letter) == std::string_view::npos) {
      ++i;
      continue;
    }
    size_t from = i, to = i + 1;
    // The separator before the element is preferred. Only an element at the very start takes the
    // one after it: without its marker, "tt h:mm" becomes "h:mm" with no leading space.
    if (i > 0 && !elements[i - 1].letter) {
      from = i - 1;
    } else if (i == 0 && to < elements.size() && !elements[to].letter) {
      ++to;
    }
    elements.erase(elements.begin() + from, elements.begin() + to);
    // The element after the erased range now sits at from, so the scan resumes there; stepping
    // past it could skip another element to drop.
    i = from;
  }
}

std::string format_time(std::string_view picture, const SYSTEMTIME& t, DWORD flags) {
  std::vector<Element> elements = parse_picture(picture, "hHmst");
  // Dropping minutes drops seconds as well, so this flag decides when both are set.
  if (flags & TIME_NOMINUTESORSECONDS)
    drop_elements(elements, "ms");
  else if (flags & TIME_NOSECONDS)
    drop_elements(elements, "s");
  if (flags & TIME_NOTIMEMARKER) drop_elements(elements, "t");
  std::string out;
  for (const Element& e : elements) {
    char letter = e.letter;
    // Only the hour changes. The marker stays unless TIME_NOTIMEMARKER is given too, so 15:05
    // under "h:mm tt" becomes "15:05 PM".
    if (letter == 'h' && (flags & TIME_FORCE24HOURFORMAT)) letter = 'H';
    int value = 0;
    switch (letter) {
      case 'h':
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        value = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
        break;
      case 'H':
        value = t.wHour;
        break;
      case 'm':
        value = t.wMinute;
        break;
      case 's':
        value = t.wSecond;
        break;
      case 't': {
        const std::string marker = t.wHour < 12 ? kAm : kPm;
        out += e.count == 1 ? marker.substr(0, 1) : marker;
        // This continues the loop over the elements, past the number output below the switch; the
        // literal case does the same.
        continue;
      }
      default:
        out += e.text;
        continue;
    }
    // Runs longer than two still print two digits.
    out += e.count == 1 ? std::to_string(value) : two_digits(value);
  }
  return out;
}

// The month is tested before days_in_month is called, which indexes its table by it; the order of
// these conditions matters.
bool valid_date(const SYSTEMTIME& t) {
  return t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
         t.wDay <= days_in_month(t.wYear, t.wMonth);
}

bool valid_time(const SYSTEMTIME& t) {
  // The fields are unsigned, so upper bounds are enough. A second of 60 is refused.
  return t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

// A null buffer is accepted only with a size of 0, the form that asks for the length. On failure
// the last error is already set, so callers just return 0.
bool check_output(LCID locale, LPSTR buffer, int cch) {
  if (cch < 0 || (cch > 0 && !buffer) || !qv::text::detail::is_known_locale(locale)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// Returns a copy, so the later checks and the formatting see the same values. The callers validate
// the caller's time and the clock's alike.
SYSTEMTIME now_or(const SYSTEMTIME* t) {
  if (t) return *t;
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now;
}

}  // namespace

LCID WINAPI GetUserDefaultLCID() { return MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT); }
LCID WINAPI GetSystemDefaultLCID() { return GetUserDefaultLCID(); }
LANGID WINAPI GetUserDefaultLangID() { return MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US); }
LANGID WINAPI GetSystemDefaultLangID() { return GetUserDefaultLangID(); }

int WINAPI GetDateFormatA(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCSTR lpFormat, LPSTR lpDateStr,
                          int cchDate) {
  if (!check_output(Locale, lpDateStr, cchDate)) return 0;
  // The reading-order, alternate-calendar and LOCALE_USE_CP_ACP flags are accepted but do not
  // change the text.
  const DWORD known = DATE_SHORTDATE | DATE_LONGDATE | DATE_USE_ALT_CALENDAR | DATE_YEARMONTH | DATE_LTRREADING |
                      DATE_RTLREADING | LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP;
  const DWORD forms = dwFlags & (DATE_SHORTDATE | DATE_LONGDATE | DATE_YEARMONTH);
  // forms & (forms - 1) clears the lowest set bit, so it is nonzero when more than one form is
  // asked for: 3 & 2 leaves 2. A caller's own picture excludes the form flags and
  // LOCALE_NOUSEROVERRIDE, which concern the locale's pictures.
  if ((dwFlags & ~known) || (forms & (forms - 1)) || (lpFormat && (forms || (dwFlags & LOCALE_NOUSEROVERRIDE))) ||
      ((dwFlags & DATE_LTRREADING) && (dwFlags & DATE_RTLREADING))) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const SYSTEMTIME t = now_or(lpDate);
  if (!valid_date(t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With no picture and no form flag the short date is used.
  const char* picture = lpFormat                       ? lpFormat
                        : (forms & DATE_LONGDATE)      ? kLongDate
                        : (forms & DATE_YEARMONTH)     ? kYearMonth
                                                       : kShortDate;
  return qv::text::detail::deliver_terminated(format_date(picture, t), lpDateStr, cchDate);
}

int WINAPI GetTimeFormatA(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCSTR lpFormat, LPSTR lpTimeStr,
                          int cchTime) {
  if (!check_output(Locale, lpTimeStr, cchTime)) return 0;
  const DWORD known = TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT |
                      LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP;
  if ((dwFlags & ~known) || (lpFormat && (dwFlags & LOCALE_NOUSEROVERRIDE))) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const SYSTEMTIME t = now_or(lpTime);
  // Only the time fields are checked, so the date part of the structure may hold anything.
  if (!valid_time(t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return qv::text::detail::deliver_terminated(format_time(lpFormat ? lpFormat : kTimeFormat, t, dwFlags), lpTimeStr,
                                              cchTime);
}

int WINAPI GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData) {
  if (!check_output(Locale, lpLCData, cchData)) return 0;
  const char* value = nullptr;
  // The modifier bits are removed first; otherwise a type combined with one of them would match no
  // case.
  switch (LCType & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP)) {
    case LOCALE_SSHORTDATE: value = kShortDate; break;
    case LOCALE_SLONGDATE: value = kLongDate; break;
    case LOCALE_STIMEFORMAT: value = kTimeFormat; break;
    case LOCALE_SDATE: value = "/"; break;
    case LOCALE_STIME: value = ":"; break;
    case LOCALE_S1159: value = kAm; break;
    case LOCALE_S2359: value = kPm; break;
    case LOCALE_IDATE: value = "0"; break;  // month-day-year
    case LOCALE_ITIME: value = "0"; break;  // 12-hour clock
    case LOCALE_SDECIMAL: value = "."; break;
    case LOCALE_STHOUSAND: value = ","; break;
    case LOCALE_ICOUNTRY: value = "1"; break;
    case LOCALE_SLIST: value = ","; break;
    default:
      // A type outside this list counts as a bad flag, not as a bad parameter.
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
  }
  return qv::text::detail::deliver_terminated(value, lpLCData, cchData);
}
