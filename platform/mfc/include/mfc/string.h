// CString: the class library's ANSI string. Searching, trimming and case mapping follow the
// current ANSI code page, so a double-byte character is never split or matched by its trail byte.
#pragma once

#include <cstdarg>
#include <string>

#include "kernel/types.h"
// LoadString and FormatMessage are the A forms wherever this class is seen.
#include "resources/resources.h"
#include "text/format.h"

class CString {
 public:
  CString() = default;
  CString(const CString& stringSrc) = default;
  CString(CString&& stringSrc) noexcept = default;
  CString(TCHAR ch, int nRepeat = 1);
  CString(LPCSTR lpsz);  // NULL gives an empty string
  CString(LPCSTR lpch, int nLength);
  CString(const unsigned char* psz) : CString(reinterpret_cast<LPCSTR>(psz)) {}
  ~CString() = default;

  int GetLength() const { return static_cast<int>(m_str.size()); }
  BOOL IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }

  // Out-of-range indexes read as 0 and write nothing.
  TCHAR GetAt(int nIndex) const;
  TCHAR operator[](int nIndex) const { return GetAt(nIndex); }
  void SetAt(int nIndex, TCHAR ch);
  operator LPCTSTR() const { return m_str.c_str(); }

  CString& operator=(const CString& stringSrc) = default;
  CString& operator=(CString&& stringSrc) noexcept = default;
  CString& operator=(TCHAR ch);
  CString& operator=(LPCSTR lpsz);
  CString& operator=(const unsigned char* psz) { return *this = reinterpret_cast<LPCSTR>(psz); }

  CString& operator+=(const CString& string);
  CString& operator+=(TCHAR ch);
  CString& operator+=(LPCTSTR lpsz);

  friend CString operator+(const CString& string1, const CString& string2);
  friend CString operator+(const CString& string, TCHAR ch);
  friend CString operator+(TCHAR ch, const CString& string);
  friend CString operator+(const CString& string, LPCTSTR lpsz);
  friend CString operator+(LPCTSTR lpsz, const CString& string);

  // Byte order up to the first NUL (as strcmp); <0, 0, >0.
  int Compare(LPCTSTR lpsz) const;
  // Case-insensitive in the ANSI code page.
  int CompareNoCase(LPCTSTR lpsz) const;
  // Collation of the "C" locale, which is the byte order of Compare.
  int Collate(LPCTSTR lpsz) const { return Compare(lpsz); }
  int CollateNoCase(LPCTSTR lpsz) const { return CompareNoCase(lpsz); }

  // Counts and positions are clamped to the string, as the class library does.
  CString Mid(int nFirst) const;
  CString Mid(int nFirst, int nCount) const;
  CString Left(int nCount) const;
  CString Right(int nCount) const;
  CString SpanIncluding(LPCTSTR lpszCharSet) const;
  CString SpanExcluding(LPCTSTR lpszCharSet) const;

  void MakeUpper();
  void MakeLower();
  void MakeReverse();  // keeps each double-byte character's bytes in order

  int Replace(TCHAR chOld, TCHAR chNew);                 // replacements made
  int Replace(LPCTSTR lpszOld, LPCTSTR lpszNew);          // replacements made
  int Remove(TCHAR chRemove);                            // characters removed
  int Insert(int nIndex, TCHAR ch);                      // new length
  int Insert(int nIndex, LPCTSTR pstr);                  // new length
  int Delete(int nIndex, int nCount = 1);                // new length

  // -1 when not found. Matches start only at character boundaries.
  int Find(TCHAR ch) const { return Find(ch, 0); }
  int Find(LPCTSTR lpszSub) const { return Find(lpszSub, 0); }
  int Find(TCHAR ch, int nStart) const;
  int Find(LPCTSTR lpszSub, int nStart) const;
  int ReverseFind(TCHAR ch) const;
  int FindOneOf(LPCTSTR lpszCharSet) const;

  // Without an argument: white space (space, tab, CR, LF, VT, FF).
  void TrimRight();
  void TrimRight(TCHAR chTarget);
  void TrimRight(LPCTSTR lpszTargets);
  void TrimLeft();
  void TrimLeft(TCHAR chTarget);
  void TrimLeft(LPCTSTR lpszTargets);

  // printf forms with Windows' widths: %ld, %lu and %lx take 32-bit arguments. Pass a CString
  // argument as (LPCTSTR)s: passing the object itself does not compile.
  void Format(LPCTSTR lpszFormat, ...);
  void Format(UINT nFormatID, ...);
  void FormatV(LPCTSTR lpszFormat, va_list argList);
  // FormatMessage inserts (%1, %2!d!, ...) from a format text or a string resource.
  void FormatMessage(LPCTSTR lpszFormat, ...);
  void FormatMessage(UINT nFormatID, ...);

  // The string resource nID from the current module's resource handle, else from the first
  // library of its resource chain that has the string's block; at most 254 characters.
  // FALSE and an empty string when there is no such string.
  BOOL LoadString(UINT nID);

  // A writable buffer of at least nMinBufLength characters plus the NUL, holding the current
  // text; ReleaseBuffer(-1) takes the length up to the first NUL.
  LPTSTR GetBuffer(int nMinBufLength);
  void ReleaseBuffer(int nNewLength = -1);
  LPTSTR GetBufferSetLength(int nNewLength);
  void FreeExtra() { m_str.shrink_to_fit(); }
  // Strings are not shared between objects, so locking only hands out the buffer.
  LPTSTR LockBuffer() { return m_str.data(); }
  void UnlockBuffer() {}

 private:
  std::string m_str;
};

bool operator==(const CString& s1, const CString& s2);
bool operator==(const CString& s1, LPCTSTR s2);
bool operator==(LPCTSTR s1, const CString& s2);
bool operator!=(const CString& s1, const CString& s2);
bool operator!=(const CString& s1, LPCTSTR s2);
bool operator!=(LPCTSTR s1, const CString& s2);
bool operator<(const CString& s1, const CString& s2);
bool operator<(const CString& s1, LPCTSTR s2);
bool operator<(LPCTSTR s1, const CString& s2);
bool operator>(const CString& s1, const CString& s2);
bool operator>(const CString& s1, LPCTSTR s2);
bool operator>(LPCTSTR s1, const CString& s2);
bool operator<=(const CString& s1, const CString& s2);
bool operator<=(const CString& s1, LPCTSTR s2);
bool operator<=(LPCTSTR s1, const CString& s2);
bool operator>=(const CString& s1, const CString& s2);
bool operator>=(const CString& s1, LPCTSTR s2);
bool operator>=(LPCTSTR s1, const CString& s2);
