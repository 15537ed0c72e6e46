// Display names, number-type digits and labels, row captions and person images.
#include "contactbook/names.h"

#include <array>
#include <cstring>
#include <string>

#include "checked_format.h"
#include "contactbook/tables.h"
#include "entry_support.h"
#include "text/locale.h"
#include "text/strings.h"
#include "user/controls.h"
#include "user/windows.h"

namespace {

// An ID without a string gives empty text.
CString Loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// A null b selects the format with one argument, so the ID passed must name a string with that
// many places.
CString Formatted(UINT id, LPCSTR a, LPCSTR b = nullptr) {
  CString out;
  if (b) qv::contactbook::FormatChecked(out, id, a, b);
  else qv::contactbook::FormatChecked(out, id, a);
  return out;
}

// Record fields are fixed arrays that may be full to the last byte, so the length stops at the
// array's size even without a terminator.
CString Bounded(const char* text, std::size_t size) { return CString(text, static_cast<int>(strnlen(text, size))); }

// This table, kTypeLabels and kTypeImages are all indexed by number type and must stay in step.
// The size of each is its bounds check. The digits also serve as search text in the type queries.
constexpr std::array<const char*, 7> kDigits = {"0", "1", "01", "3", "2", "012", "4"};
constexpr std::array<UINT, 7> kTypeLabels = {24, 23, 25, 28, 22, 26, 27};
constexpr std::array<int, 7> kTypeImages = {0, 1, 1, 24, 2, 2, 3};
// Indexed by the row that LoadFieldCaption has worked out after its swaps.
constexpr std::array<UINT, 28> kCaptions = {16432, 16433, 16451, 16435, 16434, 16436, 16437, 16438, 16439, 16440,
                                            16441, 40098, 16442, 16450, 16443, 16450, 16444, 16450, 16445, 16450,
                                            16446, 16450, 16447, 16450, 16448, 16450, 16449, 16450};
constexpr int kEMailImage = 3;

}  // namespace

namespace {

// The name in its order, each format given by formatted(id, a, b).
template <class Formatted>
void PersonName(int nOrder, LPCSTR lpszFirst, LPCSTR lpszLast, CString& strName, Formatted formatted) {
  // A null name and an empty one count alike.
  const bool first = lpszFirst && *lpszFirst;
  const bool last = lpszLast && *lpszLast;
  // Set first, so that an unknown order or a person without names ends with this text and not with
  // the caller's old value.
  strName = kUnknownPersonName;
  if (nOrder < 0 || nOrder > 4 || (!first && !last)) return;
  // Orders 1 and 4 put the first name in front, the others the last name. 1 and 4 differ just in
  // the string used for a person with a last name alone.
  if (nOrder == 1 || nOrder == 4) {
    if (first && last) strName = formatted(IDS_NAME_FIRST_LAST, lpszFirst, lpszLast);
    else if (first) strName = formatted(IDS_NAME_FIRST_ONLY, lpszFirst, nullptr);
    else strName = formatted(nOrder == 4 ? IDS_NAME_LAST_ONLY : IDS_NAME_LAST_ONLY_FL, lpszLast, nullptr);
  } else {
    // The last name is passed first here, so the format's first place takes it.
    if (first && last) strName = formatted(IDS_NAME_LAST_FIRST, lpszLast, lpszFirst);
    else if (last) strName = formatted(IDS_NAME_LAST_ONLY, lpszLast, nullptr);
    else strName = formatted(IDS_NAME_FIRST_ONLY_LF, lpszFirst, nullptr);
  }
}

std::string FieldText(const qv::xbase::Field& field) { return field.valid() ? field.text() : std::string(); }

}  // namespace

// Loads its format anew at each call. For many rows RowNameFormatter gives the same names from
// formats it keeps.
void FormatPersonName(int nOrder, LPCSTR lpszFirst, LPCSTR lpszLast, CString& strName) {
  PersonName(nOrder, lpszFirst, lpszLast, strName, [](UINT id, LPCSTR a, LPCSTR b) { return Formatted(id, a, b); });
}

void FormatRowName(int nOrder, ADDRESS& table, CString& strName) {
  const std::string first = FieldText(table.FIRST_NAME), last = FieldText(table.LAST_NAME);
  FormatPersonName(nOrder, first.c_str(), last.c_str(), strName);
}

// The format with its arguments, as CString::Format makes it; a format of plain text and "%s"
// (and "%%") is filled in directly.
CString RowNameFormatter::Substituted(const CString& format, LPCSTR a, LPCSTR b) {
  std::string out;
  out.reserve(static_cast<std::size_t>(format.GetLength()) + (a ? std::strlen(a) : 0) + (b ? std::strlen(b) : 0));
  // Used up in order: "%s, %s" with Lee and Ann gives "Lee, Ann".
  LPCSTR args[2] = {a, b};
  int used = 0;
  for (LPCSTR p = format; *p; ++p) {
    if (*p != '%') {
      out += *p;
    } else if (p[1] == '%') {
      out += '%';
      ++p;
    } else if (p[1] == 's' && used < 2 && args[used]) {
      out += args[used++];
      ++p;
    } else {
      // Anything else after a percent sign, such as a width in "%-5s", drops the part built so far
      // and hands the whole format to CString::Format.
      CString formatted;
      if (b) formatted.Format(static_cast<LPCSTR>(format), a, b);
      else formatted.Format(static_cast<LPCSTR>(format), a);
      return formatted;
    }
  }
  return CString(out.c_str());
}

// The order holds for the formatter's whole life; each format is loaded when a row first needs it.
RowNameFormatter::RowNameFormatter(int nOrder) : m_nOrder(nOrder) {}

void RowNameFormatter::Format(ADDRESS& table, CString& strName) {
  // Kept in members because the formatting below works on pointers into these strings.
  m_first = FieldText(table.FIRST_NAME);
  m_last = FieldText(table.LAST_NAME);
  PersonName(m_nOrder, m_first.c_str(), m_last.c_str(), strName, [this](UINT id, LPCSTR a, LPCSTR b) {
    // The name strings must have consecutive IDs from IDS_NAME_FIRST_LAST on, since the distance
    // from it is the index.
    CString& format = m_formats[id - IDS_NAME_FIRST_LAST];
    if (!m_loaded[id - IDS_NAME_FIRST_LAST]) {
      using qv::contactbook::FormatArg;
      format = b ? qv::contactbook::LoadFormat(id, {FormatArg::Text, FormatArg::Text})
                 : qv::contactbook::LoadFormat(id, {FormatArg::Text});
      // A flag of its own marks the load, so a format that came back empty is not loaded again for
      // every row.
      m_loaded[id - IDS_NAME_FIRST_LAST] = true;
    }
    return Substituted(format, a, b);
  });
}

// A null record gives the text for an unknown person.
void FormatRecordNameForPrint(int nOrder, const tagADDR_RECORD* pRecord, CString& strName) {
  if (pRecord == nullptr) {
    FormatPersonName(nOrder, nullptr, nullptr, strName);
    return;
  }
  CString first = Bounded(pRecord->FIRST_NAME, sizeof pRecord->FIRST_NAME);
  CString last = Bounded(pRecord->LAST_NAME, sizeof pRecord->LAST_NAME);
  FormatPersonName(nOrder, first, last, strName);
}

// Moves the table to the row it finds. strName changes on success alone.
BOOL FindNameByPersonID(int nOrder, ADDRESS& table, LONG lPersonID, CString& strName) {
  if (table.data.top() != qv::xbase::kOk) return FALSE;
  if (table.data.seek(static_cast<double>(lPersonID)) != qv::xbase::kOk) return FALSE;
  CString name;
  FormatRowName(nOrder, table, name);
  if (name.IsEmpty()) return FALSE;
  strName = name;
  return TRUE;
}

// The name is cut to nSize. Unusable arguments return without touching the buffer.
void WINAPI ConstructNameFromAddressRecord(int nOrder, ADDRESS* pTable, LPSTR lpszBuffer, int nSize) {
  if (pTable == nullptr || lpszBuffer == nullptr || nSize <= 0) return;
  CString name;
  FormatRowName(nOrder, *pTable, name);
  qv::contactbook::CopyName(lpszBuffer, static_cast<LPCSTR>(name), static_cast<std::size_t>(nSize));
}

CString GetNumberTypeDigits(DWORD dwType) { return dwType < kDigits.size() ? CString(kDigits[dwType]) : CString(); }

CString LoadNumberTypeLabel(DWORD dwType) { return dwType < kTypeLabels.size() ? Loaded(kTypeLabels[dwType]) : CString(); }

CString LoadFieldCaption(int nRow, BOOL bLastNameFirst, BOOL bAddressCountryFirst) {
  // Rows 0 and 1 change places: 1 - 0 is 1 and 1 - 1 is 0.
  if (bLastNameFirst && (nRow == 0 || nRow == 1)) nRow = 1 - nRow;
  if (bAddressCountryFirst) {
    // Maps the shown row to its caption when the country comes first: row 5 becomes 10 and loads
    // 16441, row 9 becomes 5 and loads 16436.
    static constexpr int kCountryFirst[] = {10, 9, 8, 7, 5, 6};  // rows 5..10
    if (nRow >= 5 && nRow <= 10) nRow = kCountryFirst[nRow - 5];
  }
  if (nRow < 0 || nRow >= static_cast<int>(kCaptions.size())) return CString();
  return Loaded(kCaptions[nRow]);
}

// A type outside the table gets image 0, the same as type 0.
int GetNumberTypeImage(DWORD dwType) { return dwType < kTypeImages.size() ? kTypeImages[dwType] : 0; }

int GetPersonRowImage(ADDRESS& table, BOOL bEMailImages) {
  // The low byte is the slot of the default connection; a table without the field counts as slot
  // 0.
  int def = table.DEF_NUM.valid() ? (table.DEF_NUM.as_long() & 0xFF) : 0;
  // Has to come before the type lookup, because slots from DEF_NUM_FIRST_EMAIL on are not phone
  // slots.
  if (bEMailImages || def >= DEF_NUM_FIRST_EMAIL) return kEMailImage;
  return GetNumberTypeImage(static_cast<DWORD>(table.NumType(def).as_long()));
}

int GetDefaultConnectionImage(const tagDEFAULT_CONNECTION* pDefault) {
  if (pDefault == nullptr) return 0;
  // Checked before lpConnection is used, since the cast below holds for phone connections alone.
  // An e-mail default needs no connection to get its image.
  if (pDefault->bEMail) return kEMailImage;
  if (pDefault->lpConnection == nullptr) return 0;
  return GetNumberTypeImage(static_cast<const tagPHONE_CONNECTION*>(pDefault->lpConnection)->NUM_TYPE);
}

// Returns the first item whose whole text equals lpszText under the user's locale, with case
// counted, or -1. An error from LB_GETCOUNT is negative, so the loop does not run.
int FindListBoxString(HWND hListBox, LPCSTR lpszText) {
  const int count = static_cast<int>(SendMessageA(hListBox, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    const int length = static_cast<int>(SendMessageA(hListBox, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0));
    if (length < 0) continue;
    // One more than the length, for the terminator that LB_GETTEXT writes.
    std::string item(static_cast<std::size_t>(length) + 1, '\0');
    SendMessageA(hListBox, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    if (CompareStringA(LOCALE_USER_DEFAULT, 0, item.c_str(), -1, lpszText, -1) == CSTR_EQUAL) return i;
  }
  return -1;
}
