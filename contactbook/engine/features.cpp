// Feature switches, number masks and formats, the parts of a displayed number, number-type names
// and the defaults of a new person row.
#include "contactbook/features.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "contactbook/address_book.h"
#include "contactbook/names.h"
#include "contactbook/tables.h"
#include "mfc/controls.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"
#include "telclass/telclass.h"

namespace {

// Switches read once per process.
struct FeatureCache {
  // An empty optional means "not read yet", which keeps a stored FALSE apart from a missing
  // answer.
  std::optional<BOOL> lastNameFirst, addressCountryFirst, sortText;
  std::optional<int> areaCodeDigits;
};
FeatureCache& Cache() {
  static FeatureCache cache;
  return cache;
}

CString Loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

BOOL StringIsOne(UINT id) { return Loaded(id) == "1" ? TRUE : FALSE; }

// A text of blanks only is emptied by the first erase, since find_first_not_of then gives npos;
// the second erase has to cope with the empty string, hence its own npos case.
std::string Trimmed(const char* text) {
  std::string s(text);
  const char* blanks = " \t\r\n";
  s.erase(0, s.find_first_not_of(blanks));
  auto end = s.find_last_not_of(blanks);
  s.erase(end == std::string::npos ? 0 : end + 1);
  return s;
}

// The index is the number type, 0 to 3, so the order must not change.
constexpr std::array<UINT, 4> kTypeNames = {42, 46, 48, 82};
constexpr std::array<UINT, 8> kSlotDescriptions = {40017, 40018, 84, 40019, 40020, 40021, 40022, 40023};
// Runs parallel to kSlotDescriptions, one element per phone slot. Types may repeat: slots 3 and 7
// both start as type 2.
constexpr std::array<int, 8> kSlotTypes = {0, 1, 0, 2, 0, 3, 0, 2};
constexpr int kFullPersonRows = 28;
// This and kVideoRow are positions in the full layout of 28 rows, with both optional rows present.
constexpr int kSortRow = 2;
constexpr int kVideoRow = 11;

}  // namespace

namespace qv::contactbook {
// Empties each cached switch, so the next call of its getter reads the setting again.
void ResetFeatureCache() { Cache() = FeatureCache{}; }
}  // namespace qv::contactbook

BOOL IsLastNameFirst() {
  auto& v = Cache().lastNameFirst;
  if (!v) v = StringIsOne(40091);
  return *v;
}

BOOL IsAddressCountryFirst() {
  auto& v = Cache().addressCountryFirst;
  if (!v) v = StringIsOne(40094);
  return *v;
}

BOOL IsSortTextEnabled() {
  auto& v = Cache().sortText;
  if (!v) {
    CString text = Loaded(40082);
    // Only the first character counts, so "10" also switches this on, whereas StringIsOne wants
    // exactly "1".
    v = (!text.IsEmpty() && text[0] == '1') ? TRUE : FALSE;
  }
  return *v;
}

BOOL IsKestralServerInstalled() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Miravo\\KESTRAL SERVER", 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return FALSE;
  }
  RegCloseKey(key);
  return TRUE;
}

BOOL IsVideoPhonePlatform() {
  char buffer[256] = {};
  if (!qvhelpGetRegistryLocalString("\\ControlPanel", "VideoPhonePlatform", buffer, sizeof buffer)) return FALSE;
  buffer[sizeof buffer - 1] = '\0';
  return std::strcmp(buffer, "Varnex Ostra 2.0") == 0 ? TRUE : FALSE;
}

BOOL IsCallerIdEnabled() {
  // Either of the two lowest interface bits turns caller ID off before the registry is looked at.
  if (GetDatabaseApp()->m_dwInterface & 3u) return FALSE;
  DWORD disabled = 0;
  // A missing value means enabled; only a stored nonzero value disables.
  if (!qvhelpGetRegistryLocalBinary("\\Features", "DisableCallerID", &disabled, sizeof disabled)) return TRUE;
  return disabled == 0 ? TRUE : FALSE;
}

int GetAreaCodeDigits() {
  auto& v = Cache().areaCodeDigits;
  if (!v) {
    char buffer[50] = {};
    qvhelpGetRegistryLocalString("", "AreaCodeDigits", buffer, sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';
    std::string text = Trimmed(buffer);
    // Blanks around the digit are ignored, so " 5 " gives 5. A missing value leaves the buffer
    // empty and gives 3, as does a text such as "7".
    v = text == "6" ? 6 : text == "5" ? 5 : text == "4" ? 4 : 3;
  }
  return *v;
}

void LoadPhoneNumberMask(CString& strMask) {
  switch (GetAreaCodeDigits()) {
    case 4: strMask.LoadString(40089); break;
    case 5: strMask.LoadString(40085); break;
    case 6: strMask.LoadString(40096); break;
    default: strMask.LoadString(40087); break;
  }
}

// Uses the same cases as LoadPhoneNumberMask; a new digit count has to be added to both, or mask
// and format no longer agree.
UINT PhoneNumberFormatID() {
  switch (GetAreaCodeDigits()) {
    case 4: return 40088;
    case 5: return 40084;
    case 6: return 40095;
    default: return 40086;
  }
}

void LoadPhoneNumberFormat(CString& strFormat) { strFormat.LoadString(PhoneNumberFormatID()); }

// A number not of the displayed form gives the empty part; nothing outside the text is read.
CString SplitAreaCode(const CString& strNumber) {
  std::string s(static_cast<LPCSTR>(strNumber));
  auto a = s.find('(');
  if (a == std::string::npos) return CString();
  auto b = s.find(')');
  if (b == std::string::npos || b <= a) return CString();
  // In "+ 1 (206) 555-0100" the parentheses are at 4 and 8, so three characters from position 5
  // give "206".
  return CString(s.substr(a + 1, b - a - 1).c_str());
}

CString SplitLocalNumber(const CString& strNumber) {
  std::string s(static_cast<LPCSTR>(strNumber));
  if (s.empty()) return CString();
  auto b = s.find(')');
  // Without a closing parenthesis the whole text counts as the local number.
  if (b == std::string::npos) return CString(s.c_str());
  if (b + 2 >= s.size()) return CString();
  // Skips the parenthesis and one separator: with ")" at 8 in "+ 1 (206) 555-0100", the text from
  // position 10 is "555-0100".
  return CString(s.substr(b + 2).c_str());
}

CString SplitCountryCode(const CString& strNumber) {
  std::string s(static_cast<LPCSTR>(strNumber));
  auto plus = s.find('+');
  const long p = plus == std::string::npos ? -1 : static_cast<long>(plus);
  auto a = s.find('(');
  std::string code;
  if (a != std::string::npos) {
    // Skips the plus and one separator, and stops before the separator ahead of the parenthesis.
    // In "+ 1 (206) 555-0100" both bounds are 2, which gives "1". The check on the bounds keeps
    // substr from a negative length.
    const long from = p + 2;
    const long to = static_cast<long>(a) - 2;
    if (from >= 0 && to >= from) code = Trimmed(s.substr(from, to - from + 1).c_str());
  }
  if (!code.empty()) return CString(code.c_str());
  CTapiLocation location;
  // With no code in the text, the country of the current TAPI location is used, or "0" when there
  // is none.
  LONG country = location.FindLocationCurrent() ? static_cast<LONG>(location.GetCountryCode()) : 0;
  CString text;
  text.Format("%ld", static_cast<long>(country));
  return text;
}

void LoadTypeString(CString& strOut, int nType) {
  // Emptied first, so a type outside the table gives an empty text and not the caller's old one.
  strOut.Empty();
  if (nType >= 0 && nType < static_cast<int>(kTypeNames.size())) strOut.LoadString(kTypeNames[nType]);
}

void FillNumberTypeList(CComboBox* pComboBox) {
  if (pComboBox == nullptr) return;
  for (UINT id : kTypeNames) {
    CString name = Loaded(id);
    pComboBox->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(name)));
  }
}

// With both optional rows hidden the count falls from 28 to 26.
int CountPersonPropertyRows() {
  int rows = kFullPersonRows;
  if (!IsSortTextEnabled()) --rows;
  if (!IsVideoPhonePlatform()) --rows;
  return rows;
}

void FillPropertyRowList(CComboBox* pComboBox, int nRow) {
  int row = nRow;
  // Turns a visible row into its position in the full layout. The sort row must be handled first
  // because kVideoRow counts it: with both hidden, visible row 11 becomes 12 and then 13.
  if (row >= kSortRow && !IsSortTextEnabled()) ++row;
  if (row >= kVideoRow && !IsVideoPhonePlatform()) ++row;
  // The number type rows are the eight odd positions from 13 to 27; other rows leave the list
  // alone.
  if (row >= 13 && row <= 27 && (row % 2) == 1) FillNumberTypeList(pComboBox);
}

CString LoadFieldCaption(int nRow) { return LoadFieldCaption(nRow, IsLastNameFirst(), IsAddressCountryFirst()); }

int GetPersonRowImage(ADDRESS& table) {
  return GetPersonRowImage(table, (GetDatabaseApp()->m_dwInterface & 4u) ? TRUE : FALSE);
}

// Only assigns fields; starting and appending the row is left to the caller.
void SetNewRecordDefaults(ADDRESS& table) {
  table.EMAIL_DES1.assign(static_cast<LPCSTR>(Loaded(40099)));
  for (int slot = 0; slot < PHONE_SLOT_COUNT; ++slot) {
    // The type is stored twice, as digits and as a number, and both must come from the same
    // kSlotTypes element.
    table.NtStr(slot).assign(static_cast<LPCSTR>(GetNumberTypeDigits(kSlotTypes[slot])));
    table.NumType(slot).assign_long(kSlotTypes[slot]);
    table.NumDes(slot).assign(static_cast<LPCSTR>(Loaded(kSlotDescriptions[slot])));
  }
  table.DEF_NUM.assign_long((GetDatabaseApp()->m_dwInterface & 2u) ? DEF_NUM_FIRST_EMAIL : 0);
  table.DEF_TYPE.assign_long(0);
  table.DEFNT_STR.assign(static_cast<LPCSTR>(GetNumberTypeDigits(0)));
  CTapiLocation location;
  // Without a current location the country fields are not touched.
  if (location.FindLocationCurrent()) {
    // Room for the ten digits of the largest 32-bit value and the terminating zero.
    char code[12] = {};
    std::snprintf(code, sizeof code, "%lu", static_cast<unsigned long>(location.GetCountryCode()));
    for (int slot = 0; slot < PHONE_SLOT_COUNT; ++slot) table.NumCtry(slot).assign(code);
  }
}
