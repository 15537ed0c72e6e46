// Views of the dialing locations and calling cards in the cached translation capabilities.
#include <cstring>

#include "internal.h"
#include "text/strings.h"

using qv::telclass::var_record;
using qv::telclass::var_text;

namespace {

// The index of the first entry of a list in the cache that matches, or -1.
template <class Entry, class Match>
long find_entry(const LINETRANSLATECAPS* caps, DWORD count, DWORD list_size, DWORD list_offset, Match match) {
  // The first match wins when entries are duplicated. A null record ends the search instead of
  // being skipped, so later entries are not looked at even if count is larger. The result is
  // signed so that -1 can stand apart from index 0.
  for (DWORD i = 0; i < count; ++i) {
    const void* record = var_record(caps, list_size, list_offset, sizeof(Entry), i);
    if (record == nullptr) break;
    if (match(*static_cast<const Entry*>(record))) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace

// ---- Locations

CTapiLocation::CTapiLocation() : m_pEntry(nullptr), m_dwPermanentId(0xFFFFFFFF), m_nGeneration(0) {}

// The entry lies inside the cached capabilities and is not owned here, so the pointer is cleared
// and nothing is freed.
CTapiLocation::~CTapiLocation() { m_pEntry = nullptr; }

// Common last step of the Find methods: pCaps must not be null, since its list size and offset are
// read at once. If there is no such record, the earlier selection stays as it was.
BOOL CTapiLocation::Select(LINETRANSLATECAPS* pCaps, DWORD dwIndex) {
  const void* record = var_record(pCaps, pCaps->dwLocationListSize, pCaps->dwLocationListOffset,
                                  sizeof(LINELOCATIONENTRY), dwIndex);
  if (record == nullptr) return FALSE;
  m_pEntry = static_cast<LINELOCATIONENTRY*>(const_cast<void*>(record));
  // The permanent id is kept beside the pointer because it still identifies the location after the
  // cache block is replaced. GetLocationEntry searches by it when the generation recorded on the
  // next line no longer matches.
  m_dwPermanentId = m_pEntry->dwPermanentLocationID;
  m_nGeneration = CTapiApp::GetTranslateCapsGeneration();
  return TRUE;
}

// The index is checked against the count in the same block that Select reads, so limit and list
// belong together. An index is a position in the current cache only; the permanent id is what this
// object carries over to a later one.
BOOL CTapiLocation::FindLocationIndex(DWORD dwIndex) {
  CTapiApp* app = AfxGetTapiApp();
  LINETRANSLATECAPS* caps = app != nullptr ? app->GetTranslateCaps() : nullptr;
  if (caps == nullptr || dwIndex >= caps->dwNumLocations) return FALSE;
  return Select(caps, dwIndex);
}

// The name is compared with lstrcmpA, so case matters. With two locations of the same name, the
// one earlier in the list is selected. A failed search leaves the earlier selection in place.
BOOL CTapiLocation::FindLocationName(LPCSTR lpszName) {
  CTapiApp* app = AfxGetTapiApp();
  if (app == nullptr || lpszName == nullptr) return FALSE;
  const DWORD count = app->GetNumLocations();
  // The block is fetched after the count, and the search, the name lookup and Select then all use
  // this one pointer.
  LINETRANSLATECAPS* caps = app->GetTranslateCaps();
  if (caps == nullptr) return FALSE;
  const long i = find_entry<LINELOCATIONENTRY>(caps, count, caps->dwLocationListSize, caps->dwLocationListOffset,
                                              [&](const LINELOCATIONENTRY& e) {
                                                return lstrcmpA(var_text(caps, e.dwLocationNameSize, e.dwLocationNameOffset),
                                                                lpszName) == 0;
                                              });
  return i >= 0 && Select(caps, static_cast<DWORD>(i));
}

// Besides serving callers, this is how GetLocationEntry recovers after a cache change: a match
// goes through Select, which renews pointer, id and generation together.
BOOL CTapiLocation::FindLocationPermanentId(DWORD dwPermanentId) {
  CTapiApp* app = AfxGetTapiApp();
  if (app == nullptr) return FALSE;
  const DWORD count = app->GetNumLocations();
  LINETRANSLATECAPS* caps = app->GetTranslateCaps();
  if (caps == nullptr) return FALSE;
  const long i = find_entry<LINELOCATIONENTRY>(caps, count, caps->dwLocationListSize, caps->dwLocationListOffset,
                                              [&](const LINELOCATIONENTRY& e) {
                                                return e.dwPermanentLocationID == dwPermanentId;
                                              });
  return i >= 0 && Select(caps, static_cast<DWORD>(i));
}

// Asks the application object for the current id once. The selection does not follow a later
// change of the current location; call this again for that.
BOOL CTapiLocation::FindLocationCurrent() {
  CTapiApp* app = AfxGetTapiApp();
  return app != nullptr && FindLocationPermanentId(app->GetCurrentLocationId());
}

// Every getter reaches the entry through here, because m_pEntry may point into a cache that has
// since been replaced. A matching generation returns the pointer directly; otherwise the location
// is looked up again by its id. Don't keep the returned pointer across calls that can drop the
// cache.
LINELOCATIONENTRY* CTapiLocation::GetLocationEntry() {
  if (m_pEntry == nullptr) return nullptr;
  if (m_nGeneration != CTapiApp::GetTranslateCapsGeneration()) {
    // The cache the entry pointed into is gone: find the same location in the current one.
    m_pEntry = nullptr;
    // If the location no longer exists, m_pEntry stays null and the id is reset. Later calls then
    // return null at the first test, without searching again, until a Find method succeeds.
    const DWORD id = m_dwPermanentId;
    if (!FindLocationPermanentId(id)) m_dwPermanentId = 0xFFFFFFFF;
  }
  return m_pEntry;
}

// The member pointers name the size and offset fields of one string, so a single body serves all
// text getters. Offsets in an entry count from the start of the whole capabilities block, not from
// the entry. GetLocationEntry therefore runs first, to bring the entry up to date with the block
// fetched below.
LPCSTR CTapiLocation::Text(DWORD LINELOCATIONENTRY::*size, DWORD LINELOCATIONENTRY::*offset) {
  const LINELOCATIONENTRY* e = GetLocationEntry();
  CTapiApp* app = AfxGetTapiApp();
  // Without a selection the result is an empty string, not null, so callers such as
  // GetNumTollPrefixes can dereference it without a test.
  if (e == nullptr || app == nullptr) return "";
  return var_text(app->GetTranslateCaps(), e->*size, e->*offset);
}

// Reads the id from the refreshed entry, not from m_dwPermanentId, so a location that has vanished
// gives 0xFFFFFFFF.
DWORD CTapiLocation::GetPermanentLocationId() {
  const LINELOCATIONENTRY* e = GetLocationEntry();
  return e != nullptr ? e->dwPermanentLocationID : 0xFFFFFFFF;
}
DWORD CTapiLocation::GetCountryCode() {
  const LINELOCATIONENTRY* e = GetLocationEntry();
  return e != nullptr ? e->dwCountryCode : 0;
}
DWORD CTapiLocation::GetPreferredCardId() {
  const LINELOCATIONENTRY* e = GetLocationEntry();
  return e != nullptr ? e->dwPreferredCardID : 0xFFFFFFFF;
}
// With no entry this returns 1, whereas GetCountryCode returns 0, so neither value by itself
// proves that a location is selected.
DWORD CTapiLocation::GetCountryId() {
  const LINELOCATIONENTRY* e = GetLocationEntry();
  return e != nullptr ? e->dwCountryID : 1;
}
DWORD CTapiLocation::GetOptions() {
  const LINELOCATIONENTRY* e = GetLocationEntry();
  return e != nullptr ? e->dwOptions : 0;
}
LPCSTR CTapiLocation::GetLocationName() {
  return Text(&LINELOCATIONENTRY::dwLocationNameSize, &LINELOCATIONENTRY::dwLocationNameOffset);
}
LPCSTR CTapiLocation::GetCityCode() { return Text(&LINELOCATIONENTRY::dwCityCodeSize, &LINELOCATIONENTRY::dwCityCodeOffset); }
LPCSTR CTapiLocation::GetLocalAccessCode() {
  return Text(&LINELOCATIONENTRY::dwLocalAccessCodeSize, &LINELOCATIONENTRY::dwLocalAccessCodeOffset);
}
LPCSTR CTapiLocation::GetLongDistanceAccessCode() {
  return Text(&LINELOCATIONENTRY::dwLongDistanceAccessCodeSize, &LINELOCATIONENTRY::dwLongDistanceAccessCodeOffset);
}
LPCSTR CTapiLocation::GetTollPrefixList() {
  return Text(&LINELOCATIONENTRY::dwTollPrefixListSize, &LINELOCATIONENTRY::dwTollPrefixListOffset);
}
LPCSTR CTapiLocation::GetCancelCallWaiting() {
  return Text(&LINELOCATIONENTRY::dwCancelCallWaitingSize, &LINELOCATIONENTRY::dwCancelCallWaitingOffset);
}

// Counts commas plus one, so "976,900" gives 2. Empty items count too: "976,,900" gives 3, and
// "976," gives 2 although GetTollPrefix refuses its index 1. Treat the result as an upper limit
// for the index.
DWORD CTapiLocation::GetNumTollPrefixes() {
  LPCSTR list = GetTollPrefixList();
  if (*list == 0) return 0;
  DWORD n = 1;
  for (LPCSTR p = list; *p; ++p) n += *p == ',' ? 1 : 0;
  return n;
}

// Walks the list one comma at a time. For "976,900" and index 1, the first pass moves p to "900";
// the second finds no further comma and copies to the end of the string. On FALSE the buffer is
// left untouched.
BOOL CTapiLocation::GetTollPrefix(DWORD dwIndex, char* lpszBuffer, int nSize) {
  if (lpszBuffer == nullptr || nSize < 1) return FALSE;
  LPCSTR p = GetTollPrefixList();
  if (*p == 0) return FALSE;
  for (DWORD count = 0;; ++count) {
    LPCSTR comma = std::strchr(p, ',');
    if (count == dwIndex) {
      // A trailing comma ends the list: no prefix follows it.
      if (*p == 0) return FALSE;
      const size_t length = comma != nullptr ? static_cast<size_t>(comma - p) : std::strlen(p);
      // One byte is reserved for the terminator. A longer prefix is cut without an error: "900"
      // with nSize 3 yields "90" and TRUE.
      const size_t copied = std::min(length, static_cast<size_t>(nSize - 1));
      std::memcpy(lpszBuffer, p, copied);
      lpszBuffer[copied] = 0;
      return TRUE;
    }
    // The last item has been passed without reaching dwIndex, so the index is out of range.
    if (comma == nullptr) return FALSE;
    p = comma + 1;
  }
}

// Expects canonical form: plus sign, country code, blank, optional area code in parentheses with a
// blank after it, then the subscriber number. "+1 (206) 976-1234" is reduced to "976-1234", which
// matches a listed prefix "976". Text of another shape gives FALSE, the same answer as no match.
BOOL CTapiLocation::DoesContainTollPrefix(LPCSTR lpszCanonicalNumber) {
  if (lpszCanonicalNumber == nullptr || lpszCanonicalNumber[0] != '+') return FALSE;
  LPCSTR blank = std::strchr(lpszCanonicalNumber + 1, ' ');
  if (blank == nullptr || blank[1] == 0) return FALSE;
  LPCSTR subscriber = blank + 1;
  if (*subscriber == '(') {
    LPCSTR close = std::strchr(subscriber, ')');
    if (close == nullptr || close[1] != ' ') return FALSE;
    // Skips the closing parenthesis and the blank that the test above has just confirmed, so the
    // pointer cannot pass the terminator.
    subscriber = close + 2;
  }
  char number[64];
  // lstrcpynA copies at most 63 characters and terminates the result, so an overlong number is
  // cut. Only its beginning matters for a prefix test.
  lstrcpynA(number, subscriber, sizeof(number));
  const DWORD count = GetNumTollPrefixes();
  for (DWORD i = 0; i < count; ++i) {
    char prefix[64];
    // A refused index, such as the one counted for a trailing comma, ends the loop before prefix
    // is read uninitialised.
    if (!GetTollPrefix(i, prefix, sizeof(prefix))) break;
    const size_t length = std::strlen(prefix);
    // An empty prefix (as in "976,,900") matches no number.
    if (length != 0 && std::strncmp(number, prefix, length) == 0) return TRUE;
  }
  return FALSE;
}

// ---- Calling cards

CTapiCallingCard::CTapiCallingCard() : m_pEntry(nullptr), m_dwPermanentId(0xFFFFFFFF), m_nGeneration(0) {}

// As with locations, the entry belongs to the cache, so nothing is freed here.
CTapiCallingCard::~CTapiCallingCard() { m_pEntry = nullptr; }

// Pointer, id and generation are set together, and only once the record is known to exist.
// GetCardEntry depends on the three describing the same card.
BOOL CTapiCallingCard::Select(LINETRANSLATECAPS* pCaps, DWORD dwIndex) {
  const void* record = var_record(pCaps, pCaps->dwCardListSize, pCaps->dwCardListOffset, sizeof(LINECARDENTRY), dwIndex);
  if (record == nullptr) return FALSE;
  m_pEntry = static_cast<LINECARDENTRY*>(const_cast<void*>(record));
  m_dwPermanentId = m_pEntry->dwPermanentCardID;
  m_nGeneration = CTapiApp::GetTranslateCapsGeneration();
  return TRUE;
}

// The position is valid for the current cache only, and is tested against that block's own card
// count before use.
BOOL CTapiCallingCard::FindCallingCardIndex(DWORD dwIndex) {
  CTapiApp* app = AfxGetTapiApp();
  LINETRANSLATECAPS* caps = app != nullptr ? app->GetTranslateCaps() : nullptr;
  if (caps == nullptr || dwIndex >= caps->dwNumCards) return FALSE;
  return Select(caps, dwIndex);
}

// Exact, case-sensitive match on the card's name; the first of several equal names is taken, and a
// miss keeps the earlier selection.
BOOL CTapiCallingCard::FindCallingCardName(LPCSTR lpszName) {
  CTapiApp* app = AfxGetTapiApp();
  if (app == nullptr || lpszName == nullptr) return FALSE;
  const DWORD count = app->GetNumCards();
  LINETRANSLATECAPS* caps = app->GetTranslateCaps();
  if (caps == nullptr) return FALSE;
  const long i = find_entry<LINECARDENTRY>(caps, count, caps->dwCardListSize, caps->dwCardListOffset,
                                          [&](const LINECARDENTRY& e) {
                                            return lstrcmpA(var_text(caps, e.dwCardNameSize, e.dwCardNameOffset),
                                                            lpszName) == 0;
                                          });
  return i >= 0 && Select(caps, static_cast<DWORD>(i));
}

BOOL CTapiCallingCard::FindCallingCardPermanentId(DWORD dwPermanentId) {
  CTapiApp* app = AfxGetTapiApp();
  if (app == nullptr) return FALSE;
  const DWORD count = app->GetNumCards();
  LINETRANSLATECAPS* caps = app->GetTranslateCaps();
  if (caps == nullptr) return FALSE;
  const long i = find_entry<LINECARDENTRY>(caps, count, caps->dwCardListSize, caps->dwCardListOffset,
                                          [&](const LINECARDENTRY& e) { return e.dwPermanentCardID == dwPermanentId; });
  return i >= 0 && Select(caps, static_cast<DWORD>(i));
}

// Uses the application object's preferred card, not the one named by some CTapiLocation object.
// For that, pass the location's GetPreferredCardId to FindCallingCardPermanentId.
BOOL CTapiCallingCard::FindCallingCardPreferred() {
  CTapiApp* app = AfxGetTapiApp();
  return app != nullptr && FindCallingCardPermanentId(app->GetCurrentPreferredCardId());
}

// Renews the entry after a cache change in the same way as CTapiLocation::GetLocationEntry. The
// pointer is cleared before the search, so a card that has gone gives null and not an address in
// the old block.
LINECARDENTRY* CTapiCallingCard::GetCardEntry() {
  if (m_pEntry == nullptr) return nullptr;
  if (m_nGeneration != CTapiApp::GetTranslateCapsGeneration()) {
    m_pEntry = nullptr;
    const DWORD id = m_dwPermanentId;
    if (!FindCallingCardPermanentId(id)) m_dwPermanentId = 0xFFFFFFFF;
  }
  return m_pEntry;
}

// The entry is refreshed before the block is fetched, because its offsets are meaningful only
// against the block that holds it.
LPCSTR CTapiCallingCard::Text(DWORD LINECARDENTRY::*size, DWORD LINECARDENTRY::*offset) {
  const LINECARDENTRY* e = GetCardEntry();
  CTapiApp* app = AfxGetTapiApp();
  if (e == nullptr || app == nullptr) return "";
  return var_text(app->GetTranslateCaps(), e->*size, e->*offset);
}

DWORD CTapiCallingCard::GetPermanentCardId() {
  const LINECARDENTRY* e = GetCardEntry();
  return e != nullptr ? e->dwPermanentCardID : 0xFFFFFFFF;
}
// Gives 0 without a card, which cannot be told apart from an entry whose field is 0;
// GetPermanentCardId shows whether a card is selected.
DWORD CTapiCallingCard::GetCardNumberDigits() {
  const LINECARDENTRY* e = GetCardEntry();
  return e != nullptr ? e->dwCardNumberDigits : 0;
}
DWORD CTapiCallingCard::GetOptions() {
  const LINECARDENTRY* e = GetCardEntry();
  return e != nullptr ? e->dwOptions : 0;
}
LPCSTR CTapiCallingCard::GetCardName() { return Text(&LINECARDENTRY::dwCardNameSize, &LINECARDENTRY::dwCardNameOffset); }
LPCSTR CTapiCallingCard::GetSameAreaRule() {
  return Text(&LINECARDENTRY::dwSameAreaRuleSize, &LINECARDENTRY::dwSameAreaRuleOffset);
}
LPCSTR CTapiCallingCard::GetLongDistanceRule() {
  return Text(&LINECARDENTRY::dwLongDistanceRuleSize, &LINECARDENTRY::dwLongDistanceRuleOffset);
}
LPCSTR CTapiCallingCard::GetInternationalRule() {
  return Text(&LINECARDENTRY::dwInternationalRuleSize, &LINECARDENTRY::dwInternationalRuleOffset);
}
