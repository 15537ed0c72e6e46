// The profile (INI file) functions. Line rules, name resolution and how edits keep the rest of a
// file are described in profile/ini_file.h.
//
// What a caller must know:
//   - A file name without '\', '/' or ':' lives in the Windows directory; NULL means "win.ini".
//     Every call reads the file afresh; every write replaces it atomically.
//   - A value that does not fit is cut to nSize - 1 characters plus the NUL; the result is the
//     number of characters copied and GetLastError is ERROR_MORE_DATA. The list forms (section
//     names, key names, a section's lines) hold NUL-terminated strings ended by one more NUL; one
//     that does not fit is cut and ended by two NULs, and the result is nSize - 2.
//   - A missing key gives the default without its trailing spaces (NULL reads as "") and sets
//     ERROR_FILE_NOT_FOUND.
//   - A value is written as given; it reads back trimmed and without a surrounding pair of quotes,
//     as on Windows.
//   - Writes refuse (FALSE, ERROR_INVALID_PARAMETER) a name or value that would change the file's
//     structure: a line break anywhere, ']' in a section name, '=' in a key name, a key name that
//     is empty or starts with '[' or ';'.
#pragma once

#include "kernel/types.h"

// lpAppName NULL: all section names. lpKeyName NULL: all key names of the section (an empty list
// for a missing section).
DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                      LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
// The leading decimal number of the value (sign allowed, no hex); 0 when the value does not start
// with one; nDefault when the key is missing or its value is empty.
UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
// lpString NULL deletes the key, lpKeyName NULL deletes the section; otherwise the file, section
// and key are created as needed. All three NULL does nothing and succeeds (there is no cache).
BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                       LPCSTR lpFileName);
// The section's keys as "name=value" strings, values as written (trimmed, quotes kept).
DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                                       LPCSTR lpFileName);
// Replaces the section's keys with the "name=value" strings of lpString (ended by an empty
// string); an entry without '=' becomes a key with an empty value. Comments in the section stay.
// lpString NULL deletes the section.
BOOL WINAPI WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName);
DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName);

// The same on WIN.INI.
DWORD WINAPI GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize);
UINT WINAPI GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault);
BOOL WINAPI WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString);
DWORD WINAPI GetProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize);

#define GetPrivateProfileString GetPrivateProfileStringA
#define GetPrivateProfileInt GetPrivateProfileIntA
#define WritePrivateProfileString WritePrivateProfileStringA
#define GetPrivateProfileSection GetPrivateProfileSectionA
#define WritePrivateProfileSection WritePrivateProfileSectionA
#define GetPrivateProfileSectionNames GetPrivateProfileSectionNamesA
#define GetProfileString GetProfileStringA
#define GetProfileInt GetProfileIntA
#define WriteProfileString WriteProfileStringA
#define GetProfileSection GetProfileSectionA
