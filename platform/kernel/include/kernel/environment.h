// The process environment, the computer and user names, and the Windows version reported.
#pragma once

#include "kernel/types.h"

#define MAX_COMPUTERNAME_LENGTH 15
#define UNLEN 256

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;
typedef OSVERSIONINFOA OSVERSIONINFO;
typedef LPOSVERSIONINFOA LPOSVERSIONINFO;

// Names are matched ignoring case (an exact match wins). The length without the NUL when the
// value fits, else the size needed with it; 0 with ERROR_ENVVAR_NOT_FOUND when unset.
DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
// A NULL value removes the variable.
BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue);
// The host name up to its first dot, upper-cased and cut to MAX_COMPUTERNAME_LENGTH.
// *nSize: in, the buffer size; out, the length (or, with ERROR_BUFFER_OVERFLOW, the size needed).
BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);
// The login name. *pcbBuffer: out, the length including the NUL (also when it is too small,
// with ERROR_INSUFFICIENT_BUFFER).
BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);

// The layer reports Windows NT 4.0 (build 1381, Service Pack 6) everywhere: GetVersion gives
// 0x05650004 (high bit clear: NT), GetVersionEx major 4, minor 0, VER_PLATFORM_WIN32_NT;
// a test may set another version (kernel/testing.h).
DWORD WINAPI GetVersion();
// dwOSVersionInfoSize must be at least sizeof(OSVERSIONINFOA), else ERROR_INSUFFICIENT_BUFFER.
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);

#define GetEnvironmentVariable GetEnvironmentVariableA
#define SetEnvironmentVariable SetEnvironmentVariableA
#define GetComputerName GetComputerNameA
#define GetUserName GetUserNameA
#define GetVersionEx GetVersionExA
