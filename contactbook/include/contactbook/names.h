// Person data as text and images: display names in each name order, number-type digits and
// labels, property-row captions and the image of a person by its default connection. Formats,
// labels and captions are strings of the product resource library (the current resource handle).
#pragma once

#include <string>

#include "contactbook/records.h"
#include "mfc/string.h"

class ADDRESS;

// String ids of the name formats, number-type labels and the built-in fallback name.
#define IDS_NAME_FIRST_LAST 52
#define IDS_NAME_FIRST_ONLY 53
#define IDS_NAME_LAST_ONLY 54
#define IDS_NAME_LAST_FIRST 55
#define IDS_NAME_FIRST_ONLY_LF 56
#define IDS_NAME_LAST_ONLY_FL 57
inline constexpr const char* kUnknownPersonName = "?,?";

// Name orders 0..4: 0 and 2 by last name, 1 and 4 by first name, 3 by company.
void FormatPersonName(int nOrder, LPCSTR lpszFirst, LPCSTR lpszLast, CString& strName);
void FormatRowName(int nOrder, ADDRESS& table, CString& strName);
// The display names of many rows in one name order, as FormatRowName makes them, each format
// loaded once (the resource handle stays as it is meanwhile).
class RowNameFormatter {
 public:
  explicit RowNameFormatter(int nOrder);
  void Format(ADDRESS& table, CString& strName);
  // The first and last names of the row formatted last, as read (without trailing blanks).
  const std::string& FirstName() const { return m_first; }
  const std::string& LastName() const { return m_last; }

 private:
  static CString Substituted(const CString& format, LPCSTR a, LPCSTR b);
  int m_nOrder;
  CString m_formats[IDS_NAME_LAST_ONLY_FL - IDS_NAME_FIRST_LAST + 1];
  bool m_loaded[IDS_NAME_LAST_ONLY_FL - IDS_NAME_FIRST_LAST + 1] = {};
  std::string m_first, m_last;
};
// The record's names are read only within their members.
void FormatRecordNameForPrint(int nOrder, const tagADDR_RECORD* pRecord, CString& strName);
// Seeks PERSON_ID in the table's selected tag; TRUE when found with a non-empty name. strName is
// left unchanged otherwise.
BOOL FindNameByPersonID(int nOrder, ADDRESS& table, LONG lPersonID, CString& strName);

extern "C" {
// The row's display name into a caller's buffer of nSize bytes, cut to fit.
void WINAPI ConstructNameFromAddressRecord(int nOrder, ADDRESS* pTable, LPSTR lpszBuffer, int nSize);
}

// "" for a type outside 0..6.
CString GetNumberTypeDigits(DWORD dwType);
CString LoadNumberTypeLabel(DWORD dwType);
// The two switches reorder rows before the lookup (last name first; address with country first).
CString LoadFieldCaption(int nRow, BOOL bLastNameFirst, BOOL bAddressCountryFirst);

// Images of the entry image list. bEMailImages: bit 2 of the "Interface" setting.
int GetPersonRowImage(ADDRESS& table, BOOL bEMailImages);
int GetDefaultConnectionImage(const tagDEFAULT_CONNECTION* pDefault);
int GetNumberTypeImage(DWORD dwType);

// Index of the first item of the list box whose text equals lpszText (locale-aware, case
// sensitive), -1 when none.
int FindListBoxString(HWND hListBox, LPCSTR lpszText);
