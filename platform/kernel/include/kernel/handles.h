// Kernel object handles: one table holds files, mappings, find handles, threads, events and
// mutexes; CloseHandle closes any of them. Handle values are small multiples of 4 and are never
// reused within a process, so a stale handle fails with ERROR_INVALID_HANDLE.
#pragma once

#include "kernel/types.h"

BOOL WINAPI CloseHandle(HANDLE hObject);

// Same-process duplication only: the new handle refers to the same object (a duplicated file
// handle shares the file position and locks). GetCurrentProcess() is the only process accepted.
BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle,
                            HANDLE hTargetProcessHandle, LPHANDLE lpTargetHandle,
                            DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions);
HANDLE WINAPI GetCurrentProcess();

#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002
