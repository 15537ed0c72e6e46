// CTime and CTimeSpan.
#include "mfc/time.h"

#include <cstdio>
#include <string>

namespace {

// Turns times and spans into text, and builds times from calendar fields, SYSTEMTIME or FILETIME.
// CTime keeps one time_t, and calendar fields are worked out from it on request, in local time or,
// for FormatGmt and GetGmtTm, in UTC. Both CTime formatters fill a struct tm and pass it to
// format_tm, which takes its names from the English tables here, not from the host's locale.
// CTimeSpan::Format has a smaller scanner of its own.
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// With width 2, the value 5 gives "05", or "5" when no_leading_zeros reduces the width to 1.
void append_number(std::string& out, int value, int width, bool no_leading_zeros) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", no_leading_zeros ? 1 : width, value);
  out += buf;
}

// strftime with the Windows C run time's "C" locale texts and its '#' flag.
std::string format_tm(const char* format, const struct tm& t) {
  std::string out;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    bool alt = p[1] == '#';
    if (alt) ++p;
    char code = *++p;
    // A format ending in "%" or "%#" stops here: p already stands on the terminator, and the
    // loop's ++p would step past it.
    if (!code) break;
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    switch (code) {
      case 'a': out.append(kDayNames[t.tm_wday], 3); break;
      case 'A': out += kDayNames[t.tm_wday]; break;
      case 'b': out.append(kMonthNames[t.tm_mon], 3); break;
      case 'B': out += kMonthNames[t.tm_mon]; break;
      // The composite codes call format_tm again with a fixed format, so they share the field
      // rules below.
      case 'c': out += format_tm(alt ? "%A, %B %#d, %Y %H:%M:%S" : "%m/%d/%y %H:%M:%S", t); break;
      case 'x': out += format_tm(alt ? "%A, %B %#d, %Y" : "%m/%d/%y", t); break;
      case 'X': out += format_tm("%H:%M:%S", t); break;
      case 'd': append_number(out, t.tm_mday, 2, alt); break;
      case 'H': append_number(out, t.tm_hour, 2, alt); break;
      case 'I': append_number(out, hour12, 2, alt); break;
      case 'j': append_number(out, t.tm_yday + 1, 3, alt); break;
      case 'm': append_number(out, t.tm_mon + 1, 2, alt); break;
      case 'M': append_number(out, t.tm_min, 2, alt); break;
      case 'S': append_number(out, t.tm_sec, 2, alt); break;
      case 'p': out += t.tm_hour < 12 ? "AM" : "PM"; break;
      // Weeks start on Sunday, and days before the first Sunday are week 0. If January 7 is a
      // Sunday, it gives (6 + 7 - 0) / 7 = 1, and the Saturday before gives (5 + 7 - 6) / 7 = 0.
      case 'U': append_number(out, (t.tm_yday + 7 - t.tm_wday) / 7, 2, alt); break;
      // The same count with weeks starting on Monday: (tm_wday + 6) % 7 renumbers Monday as 0 and
      // Sunday as 6.
      case 'W': append_number(out, (t.tm_yday + 7 - (t.tm_wday + 6) % 7) / 7, 2, alt); break;
      case 'w': append_number(out, t.tm_wday, 1, alt); break;
      case 'y': append_number(out, t.tm_year % 100, 2, alt); break;
      case 'Y': append_number(out, t.tm_year + 1900, 4, alt); break;
      case 'z':
      case 'Z': out += t.tm_zone ? t.tm_zone : ""; break;
      case '%': out += '%'; break;
      default:
        out += '%';
        out += code;
    }
  }
  return out;
}

}  // namespace

CString CTimeSpan::Format(LPCTSTR pFormat) const {
  std::string out;
  char buf[32];
  for (const char* p = pFormat ? pFormat : ""; *p; ++p) {
    // A "%" at the very end is copied as it is, so the switch never reads the terminator as a
    // code.
    if (*p != '%' || !p[1]) {
      out += *p;
      continue;
    }
    switch (*++p) {
      case 'D': std::snprintf(buf, sizeof buf, "%d", GetDays()); out += buf; break;
      case 'H': std::snprintf(buf, sizeof buf, "%02d", GetHours()); out += buf; break;
      case 'M': std::snprintf(buf, sizeof buf, "%02d", GetMinutes()); out += buf; break;
      case 'S': std::snprintf(buf, sizeof buf, "%02d", GetSeconds()); out += buf; break;
      case '%': out += '%'; break;
      default: out += '%'; out += *p;
    }
  }
  return CString(out.c_str(), static_cast<int>(out.size()));
}

CTime PASCAL CTime::GetCurrentTime() { return CTime(std::time(nullptr)); }

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST) {
  struct tm t {};
  t.tm_year = nYear - 1900;
  t.tm_mon = nMonth - 1;
  t.tm_mday = nDay;
  t.tm_hour = nHour;
  t.tm_min = nMin;
  t.tm_sec = nSec;
  t.tm_isdst = nDST;
  // mktime reads the fields as local time and carries values out of range, so month 13 becomes
  // January of the next year. A negative nDST lets it decide on daylight time; on failure m_time
  // is -1.
  m_time = std::mktime(&t);
}

CTime::CTime(const SYSTEMTIME& sysTime, int nDST)
    : CTime(sysTime.wYear, sysTime.wMonth, sysTime.wDay, sysTime.wHour, sysTime.wMinute, sysTime.wSecond, nDST) {}

CTime::CTime(const FILETIME& fileTime, int nDST) {
  (void)nDST;  // a file time is UTC: the instant needs no daylight rule
  constexpr long long kEpochDifference = 11644473600LL;  // seconds from 1601 to 1970
  // A FILETIME counts 100-nanosecond ticks, so dividing by 10000000 gives whole seconds and drops
  // the fraction. The quotient is made signed before the subtraction so that times before 1970
  // come out negative.
  unsigned long long ticks = (static_cast<unsigned long long>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
  m_time = static_cast<time_t>(static_cast<long long>(ticks / 10000000ULL) - kEpochDifference);
}

struct tm* CTime::GetGmtTm(struct tm* ptm) const {
  // Used when the caller passes no buffer: the result then lasts until the next such call on the
  // same thread.
  static thread_local struct tm s_tm;
  return gmtime_r(&m_time, ptm ? ptm : &s_tm);
}

struct tm* CTime::GetLocalTm(struct tm* ptm) const {
  static thread_local struct tm s_tm;
  return localtime_r(&m_time, ptm ? ptm : &s_tm);
}

// Each getter converts m_time to local time afresh and returns 0 if the conversion fails.
// GetDayOfWeek counts from 1 for Sunday.
#define QV_CTIME_FIELD(Name, expr)        \
  int CTime::Name() const {               \
    struct tm t;                          \
    return GetLocalTm(&t) ? (expr) : 0;   \
  }
QV_CTIME_FIELD(GetYear, t.tm_year + 1900)
QV_CTIME_FIELD(GetMonth, t.tm_mon + 1)
QV_CTIME_FIELD(GetDay, t.tm_mday)
QV_CTIME_FIELD(GetHour, t.tm_hour)
QV_CTIME_FIELD(GetMinute, t.tm_min)
QV_CTIME_FIELD(GetSecond, t.tm_sec)
QV_CTIME_FIELD(GetDayOfWeek, t.tm_wday + 1)
#undef QV_CTIME_FIELD

CString CTime::Format(LPCTSTR pFormat) const {
  struct tm t;
  if (!GetLocalTm(&t)) return CString();
  return CString(format_tm(pFormat ? pFormat : "", t).c_str());
}

CString CTime::FormatGmt(LPCTSTR pFormat) const {
  struct tm t;
  if (!GetGmtTm(&t)) return CString();
  return CString(format_tm(pFormat ? pFormat : "", t).c_str());
}
