// String and character functions of the ANSI code page: conversion to and from WCHAR, double-byte
// stepping, case, the lstr functions and CompareString.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/types.h"
#include "text/locale.h"

#define CP_ACP 0
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

#define NORM_IGNORECASE 0x00000001
#define SORT_STRINGSORT 0x00001000
#define NORM_IGNOREKANATYPE 0x00010000
#define NORM_IGNOREWIDTH 0x00020000

#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

// Code page arguments: CP_ACP, CP_THREAD_ACP (both the current ANSI code page), CP_UTF8, 1252, 932.
// A length of -1 means NUL-terminated (the NUL is converted too); an output size of 0 asks for the
// size needed. A short buffer gives 0 with ERROR_INSUFFICIENT_BUFFER and is left untouched.
// Characters are never replaced by look-alikes: a character the code page lacks becomes the default
// character ('?' or lpDefaultChar).
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar);
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);

UINT WINAPI GetACP();
BOOL WINAPI IsDBCSLeadByte(BYTE TestChar);
BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);

LPSTR WINAPI CharNextA(LPCSTR lpsz);
LPSTR WINAPI CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent);
// With a "pointer" below 0x10000 the low byte is one character and the result is its other case.
LPSTR WINAPI CharUpperA(LPSTR lpsz);
LPSTR WINAPI CharLowerA(LPSTR lpsz);
DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength);
DWORD WINAPI CharLowerBuffA(LPSTR lpsz, DWORD cchLength);
BOOL WINAPI IsCharAlphaA(CHAR ch);
BOOL WINAPI IsCharAlphaNumericA(CHAR ch);
BOOL WINAPI IsCharUpperA(CHAR ch);
BOOL WINAPI IsCharLowerA(CHAR ch);

int WINAPI lstrlenA(LPCSTR lpString);
LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
// Copies at most iMaxLength - 1 bytes and always terminates (nothing is written when iMaxLength <= 0).
LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2);
// Word-sort comparisons in the user default locale (see CompareStringA): <0, 0, >0.
int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);

// Linguistic comparison: symbols before digits before letters; accents, then case (lower before
// upper), then kana type and width break ties, and last the hyphens and apostrophes, which word sort
// otherwise passes over ("co-op" sorts between "coop" and "cop"); SORT_STRINGSORT makes them symbols.
// Distinct strings are never equal unless a NORM_ flag folds the difference. A count of -1 means
// NUL-terminated; a counted string also ends at a NUL inside the count.
int WINAPI CompareStringA(LCID Locale, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1, LPCSTR lpString2,
                          int cchCount2);

#define CharNext CharNextA
#define CharPrev CharPrevA
#define CharUpper CharUpperA
#define CharLower CharLowerA
#define CharUpperBuff CharUpperBuffA
#define CharLowerBuff CharLowerBuffA
#define IsCharAlpha IsCharAlphaA
#define IsCharAlphaNumeric IsCharAlphaNumericA
#define IsCharUpper IsCharUpperA
#define IsCharLower IsCharLowerA
#define lstrlen lstrlenA
#define lstrcpy lstrcpyA
#define lstrcpyn lstrcpynA
#define lstrcat lstrcatA
#define lstrcmp lstrcmpA
#define lstrcmpi lstrcmpiA
#define CompareString CompareStringA

namespace qv::text {

// CompareStringA's order for ANSI strings of the current code page: <0, 0, >0. Flags as for
// CompareStringA (NORM_IGNORECASE, NORM_IGNOREKANATYPE, NORM_IGNOREWIDTH, SORT_STRINGSORT).
int collate(std::string_view a, std::string_view b, DWORD flags = 0);

// A key of the text for sorting many texts: two keys compare byte by byte (std::string::compare)
// as collate compares their texts with the same flags. Making it costs about one collate; a sort
// makes one per text instead of two per comparison.
std::string collation_key(std::string_view text, DWORD flags = 0);

// collation_key for many texts of the code page current when it is made: where that code page has
// one byte a character, what each byte adds to a key is worked out once, and a key takes a few
// table lookups a character.
class CollationKeys {
 public:
  explicit CollationKeys(DWORD flags = 0);
  // Appends collation_key(text, flags) to out.
  void append(std::string_view text, std::string& out) const;

 private:
  // What one byte adds: the weights of its elements (one; two for a ligature; none for a character
  // word sort passes over, which is a special).
  struct Byte {
    uint8_t elements = 0;
    bool special = false;
    char16_t c = 0;
    uint8_t primary_length = 0;
    uint8_t marks = 0;          // bit n: a weight of level n above the lowest; bit 4: special
    char primary[6] = {};       // the primary codes of its elements
    char levels[4][2] = {};     // accent, case, kana type, width, per element
  };
  DWORD flags_;
  bool single_byte_ = false;
  Byte bytes_[256];
};

}  // namespace qv::text
