// The property list's columns: person rows over the ADDRESS table, MAPI rows over the list's
// value buffer, and group member rows.
#include "contactbook/addr_columns.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "contactbook/address_book.h"
#include "contactbook/engine_helpers.h"
#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "contactbook/names.h"
#include "contactbook/queries.h"
#include "contactbook/tables.h"
#include "contactbook/trace.h"
#include "checked_format.h"
#include "user/commctrl.h"

namespace {

// Turns the rows of the property list into cell texts and writes edited cells back. A person row
// becomes a property number in PersonPropertyFromRow, is moved to its display order by
// ReorderedProperty and then selects a field of the ADDRESS table. The person data column uses the
// record the table currently stands on, while the group column first seeks its member's record in
// FindMember. MAPI rows index a fixed caption table and a value buffer in the same order. Edits
// stored in a table are announced to the address book's sinks.
constexpr int kSortProperty = 2;
constexpr int kVideoProperty = 11;
constexpr int kFirstPhoneProperty = 12;
// Eight phone slots of two properties each: slot 7 has its number at 12 + 2 * 7 = 26 and its type
// at 27.
constexpr int kLastProperty = 27;

// Properties 0..11 by field; phone slots follow at 12 + 2 * slot.
struct TextProperty {
  // A pointer to member keeps the table constant; it is applied to whichever ADDRESS object a
  // column holds.
  qv::xbase::Field ADDRESS::* field;
  int length;
};
// The index is the property number, so the order is fixed: moving an entry changes which field a
// row reads and writes.
constexpr std::array<TextProperty, 12> kTextProperties = {{
    {&ADDRESS::FIRST_NAME, 64},
    {&ADDRESS::LAST_NAME, 64},
    {&ADDRESS::SORT, 64},
    {&ADDRESS::TITLE, 64},
    {&ADDRESS::COMPANY, 128},
    {&ADDRESS::ADDR1, 64},
    {&ADDRESS::ADDR2, 64},
    {&ADDRESS::CITY, 64},
    {&ADDRESS::STATE, 64},
    {&ADDRESS::ZIP, 16},
    {&ADDRESS::COUNTRY, 64},
    {&ADDRESS::EMAIL_ADR1, 128},
}};
constexpr int kPhoneLength = 21;
constexpr int kTypeLength = 3;

// The property whose field and limit a shown property takes: last name first, country first.
int ReorderedProperty(int property) {
  // With last name first, 1 - property swaps the two: 0 reads LAST_NAME and 1 reads FIRST_NAME.
  if (property == 0 || property == 1) return IsLastNameFirst() ? 1 - property : property;
  if (property >= 5 && property <= 10 && IsAddressCountryFirst()) {
    // Indexed from property 5, this gives country, zip, state, city and then the two address
    // lines. Property 6, for example, takes index 1 and so field 9, ZIP.
    static constexpr int kCountryFirst[] = {10, 9, 8, 7, 5, 6};
    return kCountryFirst[property - 5];
  }
  return property;
}

// Numbers sit on the even properties from 12 and types on the odd ones from 13, so 14 is the
// number of slot 1 and 15 its type.
bool IsPhoneProperty(int property) {
  return property >= kFirstPhoneProperty && property <= kLastProperty && property % 2 == 0;
}
bool IsTypeProperty(int property) {
  return property > kFirstPhoneProperty && property <= kLastProperty && property % 2 == 1;
}
// Integer division gives both properties of a pair the same slot: 14 and 15 both yield 1. The
// property must be 12 or more.
int SlotOf(int property) { return (property - kFirstPhoneProperty) / 2; }

std::string Trimmed(const qv::xbase::Field& field) {
  CString text;
  GetFieldText(text, field);
  return std::string(static_cast<LPCSTR>(text));
}

// Text too long for the buffer is cut to size - 1 characters and still terminated. Passing it
// through "%s" keeps percent signs in the data from being read as formats.
void CopyText(char* buffer, std::size_t size, const std::string& text) {
  std::snprintf(buffer, size, "%s", text.c_str());
}

// A column without an address book has nobody to tell and returns quietly. Fields of the
// notification that are not set here are zero.
void AnnounceChange(CAddressBook* book, ADDR_ENTRY* entry) {
  if (book == nullptr) return;
  ADDR_NOTIF notif;
  std::memset(&notif, 0, sizeof notif);
  notif.ulEvent = AB_ENTRY_CHANGED;
  notif.pEntry = entry;
  book->NotifySinks(&notif);
}

// The id is the property number without its type; MAPIPropertyTagOfRow joins the two into a full
// tag.
struct MapiRow {
  const char* caption;
  ULONG id;
};
// The position is the row number and must match the value buffer read by CMAPIDataColumn. The id
// 0x3A1B occurs in two rows, so an id alone does not identify a row.
constexpr std::array<MapiRow, MAPI_PROPERTY_ROWS> kMapiRows = {{
    {"Display Name", 0x3001},
    {"Given Name", 0x3A06},
    {"Surname", 0x3A11},
    {"Initials", 0x3A0A},
    {"Government ID Number", 0x3A07},
    {"Company Name", 0x3A16},
    {"Office Location", 0x3A19},
    {"Organization ID Number", 0x3A10},
    {"Department Name", 0x3A18},
    {"Comment", 0x3004},
    {"Post Office Box", 0x3A2B},
    {"Street Address", 0x3A29},
    {"Postal Address", 0x3A15},
    {"Postal Code", 0x3A2A},
    {"Country", 0x3A26},
    {"EMail Address", 0x3003},
    {"Primary Fax Number", 0x3A23},
    {"Primary Telephone Number", 0x3A1A},
    {"Home Fax Number", 0x3A25},
    {"Home Telephone Number", 0x3A09},
    {"Home2 Telephone Number", 0x3A2F},
    {"ISDN Number", 0x3A2D},
    {"Office Telephone Number", 0x3A08},
    {"Office2 Telephone Number", 0x3A1B},
    {"Other Telephone Number", 0x3A1F},
    {"Assistant", 0x3A30},
    {"Assistant Telephone Number", 0x3A2E},
    {"Beeper Telephone Number", 0x3A21},
    {"Business Fax Number", 0x3A24},
    {"Business2 Telephone Number", 0x3A1B},
    {"Callback Telephone Number", 0x3A02},
    {"Car Telephone Number", 0x3A1E},
    {"Cellular Telephone Number", 0x3A1C},
    {"Radio Telephone Number", 0x3A1D},
    {"Telex Number", 0x3A2C},
}};

}  // namespace

// Rows are numbered without gaps, so each hidden property pushes later rows up by one. The sort
// step comes first because the video test compares a number that already counts it: with both
// hidden, row 2 gives 3 and row 10 becomes 11, then 12, the first phone number.
int PersonPropertyFromRow(int nRow) {
  int property = nRow;
  if (property >= kSortProperty && !IsSortTextEnabled()) ++property;
  if (property >= kVideoProperty && !IsVideoPhonePlatform()) ++property;
  return property;
}

// Row 0 gives 0x3001001E, the id in the high word and the string type in the low word. A row
// outside the table gives PR_NULL.
ULONG MAPIPropertyTagOfRow(int nRow) {
  if (nRow < 0 || nRow >= MAPI_PROPERTY_ROWS) return PR_NULL;
  return PROP_TAG(PT_STRING8, kMapiRows[nRow].id);
}

IMPLEMENT_DYNAMIC(CAddrColumn, CObject)
IMPLEMENT_DYNAMIC(CQVGroupColumn, CAddrColumn)
IMPLEMENT_DYNAMIC(CMAPIDescriptionColumn, CAddrColumn)
IMPLEMENT_DYNAMIC(CQuorvaneDescriptionColumn, CAddrColumn)
IMPLEMENT_DYNAMIC(CQuorvaneDataColumn, CAddrColumn)
IMPLEMENT_DYNAMIC(CMAPIDataColumn, CAddrColumn)

CAddrColumn::CAddrColumn(LPCSTR lpszCaption) : m_strCaption(lpszCaption ? lpszCaption : "") {}
CAddrColumn::~CAddrColumn() = default;
// The base answers describe a column that cannot be edited: it refuses a new text, has no length
// limit to offer and is neither a number nor a type. Columns override what they support.
BOOL CAddrColumn::SetString(int, CString) { return FALSE; }
BOOL CAddrColumn::IsNumberTypeField(int) { return FALSE; }
int CAddrColumn::GetFieldLength(int) { return 0; }
BOOL CAddrColumn::IsPhoneNumberField(int) { return FALSE; }

// Group members.

CQVGroupColumn::CQVGroupColumn(CAddressBook* pAddressBook, WORD wKey, LPCSTR lpszCaption, qv::xbase::Field* pField)
    : CAddrColumn(lpszCaption),
      m_hWnd(pAddressBook ? pAddressBook->GetWindowHandle(wKey) : nullptr),
      m_pADDRESS(pAddressBook ? pAddressBook->GetAddressTable(wKey) : nullptr),
      m_pGROUPINF(pAddressBook ? pAddressBook->GetGroupInfoTable(wKey) : nullptr),
      m_pGROUPDAT(pAddressBook ? pAddressBook->GetGroupDataTable(wKey) : nullptr),
      m_pField(pField),
      m_pAddressBook(pAddressBook),
      m_szText() {}

// Moves the ADDRESS table to the record of the person in a list row and returns that entry. The
// table's position is the real result: GetText and SetString use the field directly afterwards, so
// no other move may come between. Null means that the table has not been placed on a member.
ADDR_ENTRY* CQVGroupColumn::FindMember(int nRow) {
  if (m_hWnd == nullptr || m_pADDRESS == nullptr) return nullptr;
  LVITEM item;
  std::memset(&item, 0, sizeof item);
  item.mask = LVIF_PARAM;
  item.iItem = nRow;
  if (!ListView_GetItem(m_hWnd, &item)) return nullptr;
  ADDR_ENTRY* entry = EntryFromItemData(item.lParam);
  // Entries of other kinds have no record to seek here, and the check makes the cast below valid.
  if (entry == nullptr || !entry->IsKindOf(RUNTIME_CLASS(CPersonEntry))) return nullptr;
  auto* person = static_cast<CPersonEntry*>(entry);
  // The seek searches the selected index, so the person index has to be chosen first; other code
  // may have left another one selected.
  m_pADDRESS->data.select_tag(m_pADDRESS->TAG_PERSON_ID);
  if (m_pADDRESS->data.top() != qv::xbase::kOk) return nullptr;
  // Only an exact hit counts. A seek that stops at a neighbouring key is treated as not found, so
  // another person's record is never shown or changed.
  if (m_pADDRESS->data.seek(static_cast<double>(person->m_lID)) != qv::xbase::kOk) return nullptr;
  return person;
}

// The buffer is emptied first, so a row without a member shows nothing instead of the previous
// cell's text. The returned pointer is good until the next call on this column.
LPCSTR CQVGroupColumn::GetText(int nRow) {
  m_szText[0] = '\0';
  if (FindMember(nRow) == nullptr || m_pField == nullptr) return m_szText;
  // A member that stands for a MAPI entry has no names of its own: its first-name cell shows the
  // display name by which it is found.
  const bool mapiMember = m_pADDRESS->MAPI_ENTRY.as_long() != 0;
  // The column is recognised by the field's address, so m_pField has to point into the same
  // ADDRESS object as m_pADDRESS.
  if (mapiMember && m_pField == &m_pADDRESS->FIRST_NAME) {
    CopyText(m_szText, sizeof m_szText, Trimmed(m_pADDRESS->DISP_NAME));
  } else {
    CopyText(m_szText, sizeof m_szText, Trimmed(*m_pField));
  }
  return m_szText;
}

CString CQVGroupColumn::GetString(int nRow) { return CString(GetText(nRow)); }

// The text goes into the record FindMember has just made current. No flush follows here, so the
// write to the file is left to the table.
BOOL CQVGroupColumn::SetString(int nRow, CString strValue) {
  ADDR_ENTRY* member = FindMember(nRow);
  if (member == nullptr || m_pField == nullptr) return FALSE;
  m_pField->assign(static_cast<LPCSTR>(strValue));
  AnnounceChange(m_pAddressBook, member);
  return TRUE;
}

// MAPI rows.

CMAPIDescriptionColumn::CMAPIDescriptionColumn(LPCSTR lpszCaption) : CAddrColumn(lpszCaption) {}

// The texts are constants, so the pointer stays valid and no buffer is needed.
LPCSTR CMAPIDescriptionColumn::GetText(int nRow) {
  if (nRow < 0 || nRow >= MAPI_PROPERTY_ROWS) return "";
  return kMapiRows[nRow].caption;
}

CString CMAPIDescriptionColumn::GetString(int nRow) { return CString(GetText(nRow)); }

CMAPIDataColumn::CMAPIDataColumn(SPropValue* pValues, LPCSTR lpszCaption)
    : CAddrColumn(lpszCaption), m_pValues(pValues) {}

LPCSTR CMAPIDataColumn::GetText(int nRow) {
  if (m_pValues == nullptr || nRow < 0 || nRow >= MAPI_PROPERTY_ROWS) return m_szEmpty;
  const SPropValue& value = m_pValues[nRow];
  // The value is a union: under PT_ERROR it holds an error code, which would be misread as a text
  // pointer. The type is therefore tested before the pointer.
  if (PROP_TYPE(value.ulPropTag) == PT_ERROR || value.Value.lpszA == nullptr) return m_szEmpty;
  return value.Value.lpszA;
}

CString CMAPIDataColumn::GetString(int nRow) { return CString(GetText(nRow)); }

// Reports success without changing m_pValues, so GetText keeps returning the buffer's text until
// the buffer's owner replaces it.
BOOL CMAPIDataColumn::SetString(int, CString) { return TRUE; }

// Person rows.

CQuorvaneDescriptionColumn::CQuorvaneDescriptionColumn(ADDRESS* pAddress, LPCSTR lpszCaption)
    : CAddrColumn(lpszCaption), m_szText(), m_pADDRESS(pAddress) {}

CString CQuorvaneDescriptionColumn::GetString(int nRow) { return LoadFieldCaption(PersonPropertyFromRow(nRow)); }

// GetString returns a temporary; its text is copied to the member buffer so that the returned
// pointer outlives this call.
LPCSTR CQuorvaneDescriptionColumn::GetText(int nRow) {
  CopyText(m_szText, sizeof m_szText, static_cast<LPCSTR>(GetString(nRow)));
  return m_szText;
}

CQuorvaneDataColumn::CQuorvaneDataColumn(CAddressBook* pAddressBook, ADDRESS* pAddress, LPCSTR lpszCaption)
    : CAddrColumn(lpszCaption), m_szText(), m_pADDRESS(pAddress), m_pAddressBook(pAddressBook) {}

// Reads the record the table stands on and does not seek, so the caller must have placed the table
// on the person. A missing table or a row past the last property gives an empty text.
CString CQuorvaneDataColumn::GetString(int nRow) {
  const int property = ReorderedProperty(PersonPropertyFromRow(nRow));
  if (m_pADDRESS == nullptr || property < 0 || property > kLastProperty) return CString();
  ADDRESS& table = *m_pADDRESS;
  if (property < kFirstPhoneProperty) return CString(Trimmed(table.*kTextProperties[property].field).c_str());
  const int slot = SlotOf(property);
  if (IsPhoneProperty(property)) {
    // The display form of a number: country, area and number, each a text.
    CString filled;
    qv::contactbook::FormatChecked(filled, PhoneNumberFormatID(), CString(Trimmed(table.NumCtry(slot)).c_str()),
                                   CString(Trimmed(table.NumArea(slot)).c_str()), CString(Trimmed(table.Num(slot)).c_str()));
    std::string shown = static_cast<const char*>(filled);
    if (shown.size() > PHONE_DISPLAY_LENGTH) shown.resize(PHONE_DISPLAY_LENGTH);
    return CString(shown.c_str());
  }
  CString type;
  // What remains is a type property: the slot stores a number, and the user sees the text loaded
  // for it.
  LoadTypeString(type, table.NumType(slot).as_long());
  return type;
}

LPCSTR CQuorvaneDataColumn::GetText(int nRow) {
  CopyText(m_szText, sizeof m_szText, static_cast<LPCSTR>(GetString(nRow)));
  return m_szText;
}

// Writes one edited cell to the current record, then flushes, unlocks and announces, in that
// order. Sinks told any earlier could read the table while the change was still pending or the
// record locked.
BOOL CQuorvaneDataColumn::SetString(int nRow, CString strValue) {
  const int property = ReorderedProperty(PersonPropertyFromRow(nRow));
  if (m_pADDRESS == nullptr || property < 0 || property > kLastProperty) {
    DebugOutputString(4, "improper string index specified in SetString\n");
    return FALSE;
  }
  ADDRESS& table = *m_pADDRESS;
  LPCSTR value = strValue;
  if (property < kFirstPhoneProperty) {
    (table.*kTextProperties[property].field).assign(value);
  } else if (IsPhoneProperty(property)) {
    const int slot = SlotOf(property);
    // Area and local number are each kept twice, as typed and as dial digits, and the country code
    // as digits only. All five fields are written from the same input so that the shown and the
    // dialled forms agree.
    CString area = SplitAreaCode(strValue);
    CString local = SplitLocalNumber(strValue);
    table.NumCtry(slot).assign(static_cast<LPCSTR>(MakeDialDigits(SplitCountryCode(strValue))));
    table.NumArea(slot).assign(static_cast<LPCSTR>(area));
    table.HNumAra(slot).assign(static_cast<LPCSTR>(MakeDialDigits(area)));
    table.Num(slot).assign(static_cast<LPCSTR>(local));
    table.HNum(slot).assign(static_cast<LPCSTR>(MakeDialDigits(local)));
  } else {
    const int slot = SlotOf(property);
    int type = 0;
    // Reads leading digits only: "12a" gives 12 and an empty text gives 0. The bound is tested
    // before each step, so the largest result is 99999 * 10 + 9 = 999999 and the int cannot
    // overflow.
    for (const char* p = value; *p >= '0' && *p <= '9' && type < 100000; ++p) type = type * 10 + (*p - '0');
    // The type is stored both as text and as a number; GetString reads the number.
    table.NtStr(slot).assign(static_cast<LPCSTR>(GetNumberTypeDigits(static_cast<DWORD>(type))));
    table.NumType(slot).assign_long(type);
  }
  if (table.data.flush() != qv::xbase::kOk) DebugOutputString(4, "SetString::flush failed");
  if (table.data.unlock() != qv::xbase::kOk) DebugOutputString(4, "SetString::unlock failed");
  AnnounceChange(m_pAddressBook, m_pEntry);
  return TRUE;
}

// The limit follows the reordered field, not the row: with country first, property 6 shows ZIP and
// so allows 16 characters instead of the 64 of ADDR2.
int CQuorvaneDataColumn::GetFieldLength(int nRow) {
  const int property = ReorderedProperty(PersonPropertyFromRow(nRow));
  if (property < 0 || property > kLastProperty) {
    DebugOutputString(4, "improper string index specified in GetFieldLength\n");
    return 0;
  }
  if (property < kFirstPhoneProperty) return kTextProperties[property].length;
  return IsPhoneProperty(property) ? kPhoneLength : kTypeLength;
}

// Reordering only moves properties below 11, so it cannot change the answer here or in
// IsPhoneNumberField.
BOOL CQuorvaneDataColumn::IsNumberTypeField(int nRow) {
  return IsTypeProperty(PersonPropertyFromRow(nRow)) ? TRUE : FALSE;
}

BOOL CQuorvaneDataColumn::IsPhoneNumberField(int nRow) {
  return IsPhoneProperty(PersonPropertyFromRow(nRow)) ? TRUE : FALSE;
}
