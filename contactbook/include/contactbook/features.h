// Feature switches (resource strings, registry values, the "Interface" setting), the area-code
// digit count with its number mask and format, the parts of a displayed number, number-type
// names and the defaults of a new person row. String switches are read once per process, so
// they are asked only after CAddressBook::InitInstance made the resource library current.
#pragma once

#include "kernel/types.h"
#include "mfc/string.h"

class ADDRESS;
class CComboBox;

BOOL IsLastNameFirst();
BOOL IsAddressCountryFirst();
BOOL IsSortTextEnabled();
BOOL IsKestralServerInstalled();
BOOL IsVideoPhonePlatform();
BOOL IsCallerIdEnabled();
int GetAreaCodeDigits();

void LoadPhoneNumberMask(CString& strMask);
// The string of the display form of a number for the area-code digit count (country, area, number).
UINT PhoneNumberFormatID();
void LoadPhoneNumberFormat(CString& strFormat);

CString SplitCountryCode(const CString& strNumber);
CString SplitAreaCode(const CString& strNumber);
CString SplitLocalNumber(const CString& strNumber);

void LoadTypeString(CString& strOut, int nType);
void FillNumberTypeList(CComboBox* pComboBox);
// 28 with the sort row and the video-phone row, one fewer for each that is hidden.
int CountPersonPropertyRows();
void FillPropertyRowList(CComboBox* pComboBox, int nRow);
void SetNewRecordDefaults(ADDRESS& table);

// The name and image helpers with the switches above: last name first and country first for the
// captions, bit 2 of the "Interface" setting for the e-mail images.
CString LoadFieldCaption(int nRow);
int GetPersonRowImage(ADDRESS& table);

namespace qv::contactbook {
// Forgets the switches read once per process (tests only).
void ResetFeatureCache();
}
