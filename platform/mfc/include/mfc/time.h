// CTime (seconds since 1970-01-01 UTC, shown in local time) and CTimeSpan (a signed number of
// seconds). Format takes strftime's codes with the Windows C run time's "C" locale texts
// (%c is "%m/%d/%y %H:%M:%S") and its '#' flag (%#d without leading zeros, %#c and %#x long).
#pragma once

#include <ctime>

#include "kernel/types.h"
#include "mfc/string.h"

class CTimeSpan {
 public:
  CTimeSpan() = default;
  CTimeSpan(time_t time) : m_timeSpan(time) {}
  CTimeSpan(LONG lDays, int nHours, int nMins, int nSecs)
      : m_timeSpan(((static_cast<time_t>(lDays) * 24 + nHours) * 60 + nMins) * 60 + nSecs) {}

  LONG GetDays() const { return static_cast<LONG>(m_timeSpan / (24 * 3600)); }
  LONG GetTotalHours() const { return static_cast<LONG>(m_timeSpan / 3600); }
  int GetHours() const { return static_cast<int>(GetTotalHours() - GetDays() * 24); }
  LONG GetTotalMinutes() const { return static_cast<LONG>(m_timeSpan / 60); }
  int GetMinutes() const { return static_cast<int>(GetTotalMinutes() - GetTotalHours() * 60); }
  LONG GetTotalSeconds() const { return static_cast<LONG>(m_timeSpan); }
  int GetSeconds() const { return static_cast<int>(GetTotalSeconds() - GetTotalMinutes() * 60); }

  CTimeSpan operator-(CTimeSpan timeSpan) const { return CTimeSpan(m_timeSpan - timeSpan.m_timeSpan); }
  CTimeSpan operator+(CTimeSpan timeSpan) const { return CTimeSpan(m_timeSpan + timeSpan.m_timeSpan); }
  const CTimeSpan& operator+=(CTimeSpan timeSpan) { m_timeSpan += timeSpan.m_timeSpan; return *this; }
  const CTimeSpan& operator-=(CTimeSpan timeSpan) { m_timeSpan -= timeSpan.m_timeSpan; return *this; }
  bool operator==(CTimeSpan o) const { return m_timeSpan == o.m_timeSpan; }
  bool operator!=(CTimeSpan o) const { return m_timeSpan != o.m_timeSpan; }
  bool operator<(CTimeSpan o) const { return m_timeSpan < o.m_timeSpan; }
  bool operator>(CTimeSpan o) const { return m_timeSpan > o.m_timeSpan; }
  bool operator<=(CTimeSpan o) const { return m_timeSpan <= o.m_timeSpan; }
  bool operator>=(CTimeSpan o) const { return m_timeSpan >= o.m_timeSpan; }

  // %D total days, %H hours (00-23), %M minutes, %S seconds (00-59), %% a percent sign.
  CString Format(LPCTSTR pFormat) const;

 private:
  time_t m_timeSpan = 0;
};

class CTime {
 public:
  static CTime PASCAL GetCurrentTime();

  CTime() = default;
  CTime(time_t time) : m_time(time) {}
  // Local time; nDST -1 lets the time zone decide, 0 standard time, 1 daylight time.
  CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);
  CTime(const SYSTEMTIME& sysTime, int nDST = -1);
  CTime(const FILETIME& fileTime, int nDST = -1);

  time_t GetTime() const { return m_time; }
  // nullptr when the time cannot be shown; without ptm the result is per thread.
  struct tm* GetGmtTm(struct tm* ptm = NULL) const;
  struct tm* GetLocalTm(struct tm* ptm = NULL) const;

  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday

  CTimeSpan operator-(CTime time) const { return CTimeSpan(m_time - time.m_time); }
  CTime operator-(CTimeSpan timeSpan) const { return CTime(m_time - timeSpan.GetTotalSeconds()); }
  CTime operator+(CTimeSpan timeSpan) const { return CTime(m_time + timeSpan.GetTotalSeconds()); }
  const CTime& operator+=(CTimeSpan timeSpan) { m_time += timeSpan.GetTotalSeconds(); return *this; }
  const CTime& operator-=(CTimeSpan timeSpan) { m_time -= timeSpan.GetTotalSeconds(); return *this; }
  bool operator==(CTime o) const { return m_time == o.m_time; }
  bool operator!=(CTime o) const { return m_time != o.m_time; }
  bool operator<(CTime o) const { return m_time < o.m_time; }
  bool operator>(CTime o) const { return m_time > o.m_time; }
  bool operator<=(CTime o) const { return m_time <= o.m_time; }
  bool operator>=(CTime o) const { return m_time >= o.m_time; }

  CString Format(LPCTSTR pFormat) const;     // local time
  CString FormatGmt(LPCTSTR pFormat) const;  // UTC

 private:
  time_t m_time = 0;
};
