// Modules: LoadLibrary, FreeLibrary, GetProcAddress, GetModuleFileName, GetModuleHandle.
//
// A file that starts with the resource-module signature (kernel/module_data.h) loads as data:
// its bytes are read into memory and no code from it can run. Any other file loads as a shared
// object with dlopen, always by its absolute native path, so the native library search never
// takes part. A name without a path is looked for as Windows does in safe search mode: the
// application's directory (the executable's), C:\WINDOWS\SYSTEM, C:\WINDOWS, the current
// directory, then the native directories of $PATH; a name without an extension gets ".DLL"
// (a trailing dot means none); names are matched ignoring case. A relative path with a
// directory is taken against the current directory. Loading the same file again returns the same
// module and counts a reference. Shared objects run their own constructors when loaded; there is
// no DllMain call. GetModuleHandle(NULL) is the host executable, a code module that is never
// freed.
#pragma once

#include "kernel/types.h"

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001u
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
// LOAD_LIBRARY_AS_DATAFILE loads any file as data; the other flags are accepted and ignored.
HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
BOOL WINAPI FreeLibrary(HMODULE hLibModule);
// Fails with ERROR_PROC_NOT_FOUND for data modules and for ordinals (shared objects have none).
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// The module's Windows path (an in-memory data module: the name it was given). A short buffer
// gets the path cut to nSize - 1 characters plus the NUL; the result is then nSize with
// ERROR_INSUFFICIENT_BUFFER.
DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
// Finds a loaded module by full path or by file name, without counting a reference.
HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);

#define LoadLibrary LoadLibraryA
#define LoadLibraryEx LoadLibraryExA
#define GetModuleFileName GetModuleFileNameA
#define GetModuleHandle GetModuleHandleA
