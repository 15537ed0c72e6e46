// The tick clock hook, calendar conversions and the environment functions.
#include <gtest/gtest.h>

#include <cstring>

#include "kernel/time.h"
#include "kernel/environment.h"
#include "kernel/errors.h"
#include "kernel/testing.h"
#include "kernel/threads.h"

// Checks the clock, calendar and environment calls, several of them against fixed values worked
// out beforehand. The tick source and the Windows version are process-wide settings that tests can
// replace, so each test that changes one restores the default before it ends. Size arguments are
// tried both too small and large enough, because the calls differ in whether they count the NUL.
TEST(Clock, TickCountCanBeReplaced) {
  DWORD fake = 0xFFFFFFF0u;
  qv::kernel::testing::set_tick_source([&] { return fake; });
  EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
  // 0xFFFFFFF0 + 0x20 is 0x100000010, which leaves 0x10 in 32 bits.
  fake += 0x20;  // wraps like the real 32-bit count
  EXPECT_EQ(GetTickCount(), 0x10u);
  // An empty function brings back the real clock; the lambda refers to the local fake and must not
  // outlive it.
  qv::kernel::testing::set_tick_source({});
  const DWORD a = GetTickCount();
  Sleep(20);
  // The unsigned difference stays right even if the count wraps during the sleep. The limit of 15
  // leaves room for a coarse clock.
  EXPECT_GE(GetTickCount() - a, 15u);
}

TEST(Clock, SystemTimeAndFileTimeRoundTrip) {
  // Fields run year, month, day of week, day, then the time. Ticks are 100 ns units since 1601, so
  // 1970 is 11644473600 seconds times 10000000.
  const struct {
    SYSTEMTIME st;
    std::uint64_t ticks;
  } cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
      {{2000, 2, 2, 29, 23, 59, 59, 999}, 125963423999990000ull},
  };
  for (const auto& c : cases) {
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft)) << c.st.wYear;
    EXPECT_EQ((std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime, c.ticks) << c.st.wYear;
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(std::memcmp(&back, &c.st, sizeof back), 0) << c.st.wYear;  // day of week included
  }
  // In turn: February 29 in a common year, a date before 1601, month 13 and hour 24.
  const SYSTEMTIME bad[] = {{2001, 2, 0, 29, 0, 0, 0, 0}, {1600, 12, 0, 31, 0, 0, 0, 0},
                            {2000, 13, 0, 1, 0, 0, 0, 0}, {2000, 1, 0, 1, 24, 0, 0, 0}};
  for (const auto& st : bad) {
    FILETIME ft;
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth;
  }
  FILETIME utc{}, local{}, again{};
  GetSystemTimeAsFileTime(&utc);
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &again));
  EXPECT_EQ(CompareFileTime(&utc, &again), 0);
  SYSTEMTIME now{};
  GetSystemTime(&now);
  EXPECT_GE(now.wYear, 2024);
  LARGE_INTEGER f{}, c1{}, c2{};
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c1);
  QueryPerformanceCounter(&c2);
  // Ten million counts a second, so one count is 100 ns, the same unit as FILETIME.
  EXPECT_EQ(f.QuadPart, 10000000);
  EXPECT_GE(c2.QuadPart, c1.QuadPart);
}

TEST(Environment, VariablesNamesAndVersion) {
  ASSERT_TRUE(SetEnvironmentVariableA("QV_TEST_VAR", "value"));
  char buf[16];
  EXPECT_EQ(GetEnvironmentVariableA("qv_test_var", buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "value");
  EXPECT_EQ(GetEnvironmentVariableA("QV_TEST_VAR", buf, 5), 6u);  // too small: the size needed
  ASSERT_TRUE(SetEnvironmentVariableA("QV_TEST_VAR", nullptr));
  EXPECT_EQ(GetEnvironmentVariableA("QV_TEST_VAR", buf, sizeof buf), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));

  char name[MAX_COMPUTERNAME_LENGTH + 1];
  // One byte has room only for the NUL, so the call must fail.
  DWORD size = 1;
  EXPECT_FALSE(GetComputerNameA(name, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  size = sizeof name;
  ASSERT_TRUE(GetComputerNameA(name, &size));
  EXPECT_EQ(size, std::strlen(name));
  EXPECT_LE(size, static_cast<DWORD>(MAX_COMPUTERNAME_LENGTH));
  char user[UNLEN + 1];
  size = sizeof user;
  ASSERT_TRUE(GetUserNameA(user, &size));
  EXPECT_EQ(size, std::strlen(user) + 1);  // counts the NUL

  OSVERSIONINFOA info{};
  // The structure's size field is still zero, and the call refuses it until it is filled in.
  EXPECT_FALSE(GetVersionExA(&info));
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(LOBYTE(LOWORD(GetVersion())), info.dwMajorVersion);
  EXPECT_EQ(HIBYTE(LOWORD(GetVersion())), info.dwMinorVersion);
  // A clear top bit marks the NT family.
  EXPECT_EQ(GetVersion() & 0x80000000u, 0u);
}

TEST(WindowsVersion, TestsSetTheVersionBothCallsReportAndZeroRestoresNt4) {
  // The expected value packs build, minor and major as build << 16 | minor << 8 | major: 2600 is
  // 0xA28, so 5.1 gives 0x0A280105. The all-zero case stands last so that the default version is
  // back for later tests.
  struct Case {
    BYTE major, minor;
    WORD build;
    DWORD expected;
  } cases[] = {
      {3, 51, 1057, 0x04213303},  // build 1057 = 0x421, minor 51 = 0x33
      {5, 1, 2600, 0x0A280105},
      {0, 0, 0, 0x05650004},      // NT 4.0 build 1381
  };
  for (const Case& c : cases) {
    qv::kernel::testing::set_windows_version(c.major, c.minor, c.build);
    EXPECT_EQ(GetVersion(), c.expected);
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwMajorVersion, c.expected & 0xFF);
    EXPECT_EQ(info.dwMinorVersion, (c.expected >> 8) & 0xFF);
    EXPECT_EQ(info.dwBuildNumber, c.expected >> 16);
  }
}
