// Clocks and calendar conversions.
#include "kernel/time.h"

#include <time.h>

#include <memory>
#include <mutex>

#include "file_object.h"
#include "kernel/errors.h"
#include "kernel/testing.h"

namespace {

// One tick is 100 ns, the unit of FILETIME.
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kTicksPerDay = kTicksPerSecond * 86400;
constexpr std::int64_t kEpochDays = 134774;  // 1601-01-01 to 1970-01-01
// The largest value that still fits a signed 64-bit integer; FileTimeToSystemTime refuses anything
// above it.
constexpr std::uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;

// The function is held by shared_ptr so that GetTickCount can take a reference under the mutex and
// call it after unlocking, even if it is replaced meanwhile.
struct TickSource {
  std::mutex mutex;
  std::shared_ptr<const std::function<DWORD()>> source;
};

TickSource& ticks() {
  static TickSource t;
  return t;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last: January and February belong to the
  // year before.
  y -= m <= 2;
  // An era is 400 years, or 146097 days, after which the calendar repeats. The adjustment makes
  // the division round down for negative years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March becomes month 0, and (153 * month + 2) / 5 gives the days before it: 0, 31, 61 and so
  // on. For 1970-01-01 the month is 10 and doy is 306; with era 4 and yoe 369 the final sum is
  // 719468 - 719468 = 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of days_from_civil, through the same March-based years. Day 0 gives era 4, yoe 369
// and doy 306, hence mp 10 and the date 1970-01-01.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far, so that dividing by 365 gives the year within the era
  // even on the last day of a leap year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// m must be 1 to 12, as it indexes the table.
unsigned days_in_month(unsigned y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

std::uint64_t to64(const FILETIME& ft) { return (std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime; }
FILETIME from64(std::uint64_t v) { return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)}; }

std::uint64_t now_ticks() {
  struct timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return to64(qv::kernel::filetime_from_timespec(ts));
}

// The current offset of local time from UTC, in FILETIME ticks.
std::int64_t local_offset_ticks() {
  const time_t now = time(nullptr);
  struct tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff is in seconds east of UTC with daylight saving included; one hour east gives
  // 36000000000 ticks.
  return static_cast<std::int64_t>(local.tm_gmtoff) * kTicksPerSecond;
}

bool shift(const FILETIME* in, FILETIME* out, std::int64_t by) {
  if (!in || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const std::int64_t v = static_cast<std::int64_t>(to64(*in)) + by;
  // A shift to before 1601 fails and leaves *out as it was: time 0 moved by one hour west would be
  // negative.
  if (v < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *out = from64(static_cast<std::uint64_t>(v));
  return true;
}

}  // namespace

namespace qv::kernel::testing {

void set_tick_source(std::function<DWORD()> source) {
  // Built before the lock is taken, which keeps the allocation out of the locked section.
  auto fresh = source ? std::make_shared<const std::function<DWORD()>>(std::move(source)) : nullptr;
  std::lock_guard lock(ticks().mutex);
  ticks().source = std::move(fresh);
}

}  // namespace qv::kernel::testing

DWORD WINAPI GetTickCount() {
  std::shared_ptr<const std::function<DWORD()>> source;
  {
    std::lock_guard lock(ticks().mutex);
    source = ticks().source;
  }
  // Runs without the lock, so a source may itself call set_tick_source without a deadlock.
  if (source) return (*source)();
  struct timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days. The unsigned
  // difference of two counts stays right across one wrap.
  return static_cast<DWORD>(static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000);
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
  if (!lpFileTime || !lpSystemTime || to64(*lpFileTime) > kMaxFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::uint64_t v = to64(*lpFileTime);
  const std::int64_t days = static_cast<std::int64_t>(v / kTicksPerDay);
  std::uint64_t rest = v % kTicksPerDay;
  std::int64_t y;
  unsigned m, d;
  // civil_from_days counts from 1970, FILETIME from 1601.
  civil_from_days(days - kEpochDays, y, m, d);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  // Sunday is 0, so day 0 gives 1. For 1970-01-01, (134774 + 1) % 7 is 4, a Thursday.
  st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  st.wHour = static_cast<WORD>(rest / (kTicksPerSecond * 3600));
  rest %= kTicksPerSecond * 3600;
  st.wMinute = static_cast<WORD>(rest / (kTicksPerSecond * 60));
  rest %= kTicksPerSecond * 60;
  st.wSecond = static_cast<WORD>(rest / kTicksPerSecond);
  // 10000 ticks make a millisecond; the finer part is dropped, so converting back with
  // SystemTimeToFileTime may give a slightly earlier time.
  st.wMilliseconds = static_cast<WORD>((rest % kTicksPerSecond) / 10000);
  *lpSystemTime = st;
  return TRUE;
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME lpFileTime) {
  // The month is checked before days_in_month uses it as an index, so the order of these tests
  // matters. The upper year limit keeps the result below kMaxFileTime.
  if (!st || !lpFileTime || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 ||
      st->wMonth > 12 || st->wDay < 1 || st->wDay > days_in_month(st->wYear, st->wMonth) ||
      st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::int64_t days = days_from_civil(st->wYear, st->wMonth, st->wDay) + kEpochDays;
  // The seconds of the day, at most 86399, fit an int; multiplying by the 64-bit kTicksPerSecond
  // then widens the product.
  const std::int64_t v = days * kTicksPerDay +
                         ((st->wHour * 60 + st->wMinute) * 60 + st->wSecond) * kTicksPerSecond +
                         st->wMilliseconds * std::int64_t{10000};
  *lpFileTime = from64(static_cast<std::uint64_t>(v));
  return TRUE;
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  if (lpSystemTimeAsFileTime) *lpSystemTimeAsFileTime = from64(now_ticks());
}

void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  const FILETIME ft = from64(now_ticks());
  // A null pointer is caught by FileTimeToSystemTime, which sets the last error; nothing is
  // returned here to show it.
  FileTimeToSystemTime(&ft, lpSystemTime);
}

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  // West of UTC the offset is negative; its unsigned form wraps, and the modular addition then
  // subtracts it.
  const FILETIME ft = from64(now_ticks() + static_cast<std::uint64_t>(local_offset_ticks()));
  FileTimeToSystemTime(&ft, lpSystemTime);
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
  return shift(lpFileTime, lpLocalFileTime, local_offset_ticks());
}

BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
  // Undoes FileTimeToLocalFileTime exactly as long as the UTC offset has not changed between the
  // two calls.
  return shift(lpLocalFileTime, lpFileTime, -local_offset_ticks());
}

LONG WINAPI CompareFileTime(const FILETIME* a, const FILETIME* b) {
  // Joins the halves first, so the high part decides before the low one. Neither pointer may be
  // null.
  const std::uint64_t x = to64(*a), y = to64(*b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
  struct timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Scaled to the rate QueryPerformanceFrequency reports, so a difference of counts divided by it
  // is seconds. The monotonic clock does not jump when the system time is set.
  lpPerformanceCount->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100;
  return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
  lpFrequency->QuadPart = kTicksPerSecond;
  return TRUE;
}
