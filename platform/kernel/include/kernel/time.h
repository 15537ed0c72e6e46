// Time: the tick count, system and local time, FILETIME conversions, the performance counter.
// FILETIME counts 100 ns intervals since 1601-01-01 UTC.
#pragma once

#include "kernel/types.h"

// Milliseconds of a monotonic clock, wrapping at 2^32; tests replace the clock with
// qv::kernel::testing::set_tick_source.
DWORD WINAPI GetTickCount();
void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);
void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
// Fails with ERROR_INVALID_PARAMETER for a field out of range (years 1601-30827); wDayOfWeek
// is ignored.
BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
// As on Windows, both directions use the current offset from UTC (daylight saving included)
// rather than the offset in force at the time converted.
BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);
LONG WINAPI CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);
// 10 MHz.
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
