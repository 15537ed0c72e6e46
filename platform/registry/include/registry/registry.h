// The registry API (ANSI forms) over the hive files of the platform root: predefined roots, value
// types, access rights and the Reg... functions. Results are Windows error codes (LONG); the
// functions do not set the last error.
//
// Behaviour a caller can rely on:
//  - Handles are real: each open returns a new handle with the access asked for, and every call
//    checks it (a query on a handle without KEY_QUERY_VALUE fails with ERROR_ACCESS_DENIED).
//    RegCreateKeyEx grants the handle what samDesired asks even when that is only
//    KEY_QUERY_VALUE; making a new key needs KEY_CREATE_SUB_KEY on the parent handle.
//    A handle whose key was deleted (through another handle, or by another process) fails
//    with ERROR_KEY_DELETED; RegCloseKey still closes it.
//  - Paths are split at '\'; empty components are dropped, so "A\\B", "\A\B" (a leading '\' is
//    tolerated) and "A\B\" all name A\B. A component longer than 255 characters, a path deeper
//    than 512 keys or longer than 32767 characters, and a name holding CR or LF (which the
//    line-based store cannot hold) fail with ERROR_INVALID_PARAMETER; nothing is ever cut.
//  - Key and value names compare case-insensitively in the ANSI code page and keep the case they
//    were created with. RegEnumKey(Ex) lists subkeys sorted case-insensitively, RegEnumValue
//    lists values in creation order.
//  - A value keeps its type and exactly the bytes its writer gave: REG_SZ written without its
//    NUL is stored without it.
//  - Reading a REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ value whose stored bytes do not end in NUL
//    adds one: such a value needs (and reports in *lpcbData) its stored size + 1, so a buffer of
//    exactly the stored size gets ERROR_MORE_DATA rather than an unterminated text. A value that
//    ends in NUL reports its stored size. RegQueryInfoKey's longest value size counts the same way.
//  - A query into a short buffer fails with ERROR_MORE_DATA, sets *lpcbData to the size needed and
//    leaves the buffer untouched (RegEnum* also leave the name buffer untouched). A NULL data
//    pointer asks for the type and size only.
//  - Every change is on disk when the call returns (RegFlushKey has nothing left to do). A change
//    that cannot be written fails (ERROR_ACCESS_DENIED, ERROR_CANTWRITE) and changes nothing.
//  - HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes. HKEY_USERS and the other
//    predefined handles are not provided (ERROR_INVALID_HANDLE). Key classes, security and
//    last-write times are not kept: classes read as "", times as zero.
#pragma once

#include "kernel/errors.h"
#include "kernel/types.h"

typedef DWORD REGSAM;
typedef LONG LSTATUS;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))
#define HKEY_PERFORMANCE_DATA ((HKEY)(ULONG_PTR)((LONG)0x80000004))
#define HKEY_CURRENT_CONFIG ((HKEY)(ULONG_PTR)((LONG)0x80000005))
#define HKEY_DYN_DATA ((HKEY)(ULONG_PTR)((LONG)0x80000006))

// Value types.
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_RESOURCE_LIST 8u
#define REG_FULL_RESOURCE_DESCRIPTOR 9u
#define REG_RESOURCE_REQUIREMENTS_LIST 10u
#define REG_QWORD 11u
#define REG_QWORD_LITTLE_ENDIAN 11u

// Standard and generic rights, shared with the kernel's file rights.
#ifndef DELETE
#define DELETE 0x00010000u
#endif
#ifndef READ_CONTROL
#define READ_CONTROL 0x00020000u
#endif
#ifndef WRITE_DAC
#define WRITE_DAC 0x00040000u
#endif
#ifndef WRITE_OWNER
#define WRITE_OWNER 0x00080000u
#endif
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000u
#endif
#ifndef STANDARD_RIGHTS_REQUIRED
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#endif
#ifndef STANDARD_RIGHTS_READ
#define STANDARD_RIGHTS_READ READ_CONTROL
#endif
#ifndef STANDARD_RIGHTS_WRITE
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#endif
#ifndef STANDARD_RIGHTS_EXECUTE
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL
#endif
#ifndef STANDARD_RIGHTS_ALL
#define STANDARD_RIGHTS_ALL 0x001F0000u
#endif
#ifndef MAXIMUM_ALLOWED
#define MAXIMUM_ALLOWED 0x02000000u
#endif
#ifndef GENERIC_READ
#define GENERIC_READ 0x80000000u
#endif
#ifndef GENERIC_WRITE
#define GENERIC_WRITE 0x40000000u
#endif
#ifndef GENERIC_EXECUTE
#define GENERIC_EXECUTE 0x20000000u
#endif
#ifndef GENERIC_ALL
#define GENERIC_ALL 0x10000000u
#endif

// Key access rights.
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ ((STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & ~SYNCHRONIZE)
#define KEY_WRITE ((STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & ~SYNCHRONIZE)
#define KEY_EXECUTE (KEY_READ & ~SYNCHRONIZE)
#define KEY_ALL_ACCESS                                                                             \
  ((STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |                   \
    KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_CREATE_LINK) &                                       \
   ~SYNCHRONIZE)

// RegCreateKeyEx options and dispositions. Only non-volatile keys are kept: the other options
// fail with ERROR_NOT_SUPPORTED.
#define REG_OPTION_RESERVED 0x00000000u
#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_OPTION_VOLATILE 0x00000001u
#define REG_OPTION_CREATE_LINK 0x00000002u
#define REG_OPTION_BACKUP_RESTORE 0x00000004u
#define REG_OPTION_OPEN_LINK 0x00000008u
#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u

// lpSubKey NULL or "" opens a new handle to hKey itself.
LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                          PHKEY phkResult);
// With KEY_ALL_ACCESS; lpSubKey NULL or "" returns hKey itself, as Windows does.
LONG WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
// Opens the key, making it and any missing parent; the class is not kept. lpSubKey NULL fails
// with ERROR_BADKEY; "" opens a new handle to hKey itself.
LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                            DWORD dwOptions, REGSAM samDesired,
                            const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                            LPDWORD lpdwDisposition);
// With KEY_ALL_ACCESS; lpSubKey NULL or "" returns hKey itself.
LONG WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
LONG WINAPI RegCloseKey(HKEY hKey);
LONG WINAPI RegFlushKey(HKEY hKey);

// lpValueName NULL or "" is the default value. lpReserved must be NULL.
LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                             LPBYTE lpData, LPDWORD lpcbData);
// The default value of the subkey as text: a key without one reads as "" (size 1); a default
// value that is not REG_SZ fails with ERROR_INVALID_DATA.
LONG WINAPI RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData);
LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                           const BYTE* lpData, DWORD cbData);
// Sets the subkey's default value (made if missing) to the text with its NUL; dwType must be
// REG_SZ and cbData is ignored.
LONG WINAPI RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD cbData);
LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some, as on Windows NT).
// lpSubKey "" deletes hKey's own key; a predefined root cannot be deleted.
LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
// Deletes the subkey with everything below it; lpSubKey NULL deletes every subkey and value of
// hKey but keeps the key. Needs DELETE, KEY_ENUMERATE_SUB_KEYS and KEY_QUERY_VALUE on hKey.
LONG WINAPI RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);

// cchName and *lpcchName count characters with the NUL; on success *lpcchName is the length
// without it. ERROR_NO_MORE_ITEMS past the last index.
LONG WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                          LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                          PFILETIME lpftLastWriteTime);
LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                          LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
LONG WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                             LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                             LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                             LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                             PFILETIME lpftLastWriteTime);

#define RegOpenKeyEx RegOpenKeyExA
#define RegOpenKey RegOpenKeyA
#define RegCreateKeyEx RegCreateKeyExA
#define RegCreateKey RegCreateKeyA
#define RegQueryValueEx RegQueryValueExA
#define RegQueryValue RegQueryValueA
#define RegSetValueEx RegSetValueExA
#define RegSetValue RegSetValueA
#define RegDeleteValue RegDeleteValueA
#define RegDeleteKey RegDeleteKeyA
#define RegDeleteTree RegDeleteTreeA
#define RegEnumKey RegEnumKeyA
#define RegEnumKeyEx RegEnumKeyExA
#define RegEnumValue RegEnumValueA
#define RegQueryInfoKey RegQueryInfoKeyA
