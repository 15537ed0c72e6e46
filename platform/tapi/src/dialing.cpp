// The core's dialing functions: translation capabilities, the current location, toll lists,
// address translation and the dialing-properties dialog.
#include <cstring>

#include "core.h"
#include "var_struct.h"

namespace qv::tapi {
namespace {

// Each method takes mutex_, checks the application handle and then its other arguments, and works
// on the DialingSettings held by the provider. provider_locked() is called before provider_ is
// used directly, so keep that order when adding checks. Results with texts go through a VarWriter:
// construct it, add the texts, then call finish(). The methods that change settings broadcast
// LINEDEVSTATE_TRANSLATECHANGE once the change is stored and while the lock is still held.
// translate_dialog is the exception in locking: it copies what it needs, lets go of the lock for
// the modal loop and takes it again to store the choice.
constexpr DWORD kLowestVersion = 0x00010003;

// Both ends of the range are accepted: 0x00010003 passes, 0x00010002 is refused, and so is a value
// one above TAPI_CURRENT_VERSION. Zero means the version is acceptable, which lets callers write
// "if (LONG r = ...) return r".
LONG check_version(DWORD version) {
  return version < kLowestVersion || version > TAPI_CURRENT_VERSION ? LINEERR_INCOMPATIBLEAPIVERSION : 0;
}

}  // namespace

// A buffer that holds the fixed part but not all lists and texts still gives success. The caller
// learns of the shortfall from the sizes in the structure, not from the return value.
LONG Core::translate_caps(HLINEAPP handle, DWORD version, LPLINETRANSLATECAPS caps) {
  std::lock_guard lock(mutex_);
  if (app(handle, false) == nullptr) return LINEERR_INVALAPPHANDLE;
  if (LONG r = check_version(version)) return r;
  if (caps == nullptr) return LINEERR_INVALPOINTER;
  VarWriter w(caps, sizeof(LINETRANSLATECAPS));
  if (!w.ok()) return LINEERR_STRUCTURETOOSMALL;
  const DialingSettings& settings = provider_locked()->dialing();
  const Location* current = current_location(settings);
  caps->dwNumLocations = static_cast<DWORD>(settings.locations.size());
  // Zero stands for "no current location" here and in the preferred card below, as
  // current_location() can return null.
  caps->dwCurrentLocationID = current != nullptr ? current->permanent_id : 0;
  caps->dwNumCards = static_cast<DWORD>(settings.cards.size());
  caps->dwCurrentPreferredCardID = current != nullptr ? current->preferred_card : 0;

  // The entry lists come first; the texts they point at follow, each where it fits. An entry
  // whose list did not fit is still measured so that dwNeededSize covers it.
  const DWORD locations_size = static_cast<DWORD>(settings.locations.size() * sizeof(LINELOCATIONENTRY));
  const DWORD cards_size = static_cast<DWORD>(settings.cards.size() * sizeof(LINECARDENTRY));
  // Both lists are reserved before any text is added, which keeps each one a contiguous array. A
  // result of 0 means the list did not fit, and its size and offset fields are then not set here.
  const DWORD locations_at = w.reserve(locations_size);
  if (locations_at != 0) {
    caps->dwLocationListSize = locations_size;
    caps->dwLocationListOffset = locations_at;
  }
  const DWORD cards_at = w.reserve(cards_size);
  if (cards_at != 0) {
    caps->dwCardListSize = cards_size;
    caps->dwCardListOffset = cards_at;
  }
  // Each entry is built in a local, since there may be no room in the buffer to build it in place.
  // The add_text calls run in either case.
  for (size_t i = 0; i < settings.locations.size(); ++i) {
    const Location& l = settings.locations[i];
    LINELOCATIONENTRY e{};
    e.dwPermanentLocationID = l.permanent_id;
    e.dwCountryCode = l.country_code;
    e.dwPreferredCardID = l.preferred_card;
    // A location without a country ID reports its country code instead: ID 0 with code 44 gives
    // 44.
    e.dwCountryID = l.country_id != 0 ? l.country_id : l.country_code;
    e.dwOptions = l.options;
    w.add_text(&e.dwLocationNameSize, &e.dwLocationNameOffset, l.name);
    w.add_text(&e.dwCityCodeSize, &e.dwCityCodeOffset, l.city_code);
    w.add_text(&e.dwLocalAccessCodeSize, &e.dwLocalAccessCodeOffset, l.local_access);
    w.add_text(&e.dwLongDistanceAccessCodeSize, &e.dwLongDistanceAccessCodeOffset, l.long_distance_access);
    w.add_text(&e.dwTollPrefixListSize, &e.dwTollPrefixListOffset, l.toll_prefixes);
    w.add_text(&e.dwCancelCallWaitingSize, &e.dwCancelCallWaitingOffset, l.cancel_call_waiting);
    // The copy has to follow the add_text calls, because they fill the size and offset fields of
    // the local entry. Entry 2 lands 2 * sizeof(e) bytes after the start of the list.
    if (locations_at != 0) std::memcpy(w.base() + locations_at + i * sizeof(e), &e, sizeof(e));
  }
  for (size_t i = 0; i < settings.cards.size(); ++i) {
    const CallingCard& c = settings.cards[i];
    LINECARDENTRY e{};
    e.dwPermanentCardID = c.permanent_id;
    // Only the count of digits is reported; the card number itself is not copied into the entry.
    e.dwCardNumberDigits = c.number.digit_count();
    e.dwOptions = c.options;
    w.add_text(&e.dwCardNameSize, &e.dwCardNameOffset, c.name);
    w.add_text(&e.dwSameAreaRuleSize, &e.dwSameAreaRuleOffset, c.same_area_rule);
    w.add_text(&e.dwLongDistanceRuleSize, &e.dwLongDistanceRuleOffset, c.long_distance_rule);
    w.add_text(&e.dwInternationalRuleSize, &e.dwInternationalRuleOffset, c.international_rule);
    if (cards_at != 0) std::memcpy(w.base() + cards_at + i * sizeof(e), &e, sizeof(e));
  }
  w.finish();
  return 0;
}

// An ID that is not in the list, which includes any ID when the list is empty, leaves the settings
// unchanged and sends no message. Choosing the location that is already current still broadcasts.
LONG Core::set_current_location(HLINEAPP handle, DWORD location) {
  std::lock_guard lock(mutex_);
  if (app(handle, false) == nullptr) return LINEERR_INVALAPPHANDLE;
  DialingSettings& settings = provider_locked()->dialing();
  bool found = false;
  for (const Location& l : settings.locations) found = found || l.permanent_id == location;
  if (!found) return LINEERR_INVALLOCATION;
  settings.current_location = location;
  broadcast_line(LINE_LINEDEVSTATE, LINEDEVSTATE_TRANSLATECHANGE, 0, 0);
  return 0;
}

// A failure from edit_toll_list is returned before the broadcast, so applications hear only of
// edits that succeeded.
LONG Core::set_toll_list(HLINEAPP handle, DWORD device, LPCSTR address, DWORD option) {
  std::lock_guard lock(mutex_);
  if (app(handle, false) == nullptr) return LINEERR_INVALAPPHANDLE;
  if (device >= provider_locked()->line_count()) return LINEERR_BADDEVICEID;
  if (address == nullptr) return LINEERR_INVALPOINTER;
  if (LONG r = edit_toll_list(provider_->dialing(), address, option)) return r;
  broadcast_line(LINE_LINEDEVSTATE, LINEDEVSTATE_TRANSLATECHANGE, 0, 0);
  return 0;
}

// The translation goes into a local first, so a refused address or card leaves the caller's
// structure unwritten by this method.
LONG Core::translate_address(HLINEAPP handle, DWORD device, DWORD version, LPCSTR address, DWORD card,
                             DWORD options, LPLINETRANSLATEOUTPUT out) {
  std::lock_guard lock(mutex_);
  if (app(handle, false) == nullptr) return LINEERR_INVALAPPHANDLE;
  if (device >= provider_locked()->line_count()) return LINEERR_BADDEVICEID;
  if (LONG r = check_version(version)) return r;
  if (address == nullptr || out == nullptr) return LINEERR_INVALPOINTER;
  // The size is checked by hand ahead of the translation, which is why the writer below is used
  // without asking ok().
  if (out->dwTotalSize < sizeof(LINETRANSLATEOUTPUT)) return LINEERR_STRUCTURETOOSMALL;
  Translation t;
  if (LONG r = translate(provider_->dialing(), address, card, options, t)) return r;
  VarWriter w(out, sizeof(LINETRANSLATEOUTPUT));
  w.add_text(&out->dwDialableStringSize, &out->dwDialableStringOffset, t.dialable.reveal());
  w.add_text(&out->dwDisplayableStringSize, &out->dwDisplayableStringOffset, t.displayable);
  out->dwCurrentCountry = t.current_country;
  out->dwDestCountry = t.dest_country;
  out->dwTranslateResults = t.results;
  w.finish();
  return 0;
}

// Cancelling is not an error: it returns 0, as does accepting the location that is already
// current.
LONG Core::translate_dialog(HLINEAPP handle, DWORD device, DWORD version, HWND owner, LPCSTR address) {
  std::vector<Location> locations;
  DWORD chosen = 0;
  {
    std::lock_guard lock(mutex_);
    if (app(handle, false) == nullptr) return LINEERR_INVALAPPHANDLE;
    if (device >= provider_locked()->line_count()) return LINEERR_BADDEVICEID;
    if (LONG r = check_version(version)) return r;
    // This must be a copy. The dialog reads the list without the lock, and the settings may be
    // changed by other calls meanwhile.
    locations = provider_->dialing().locations;
    const Location* current = current_location(provider_->dialing());
    chosen = current != nullptr ? current->permanent_id : 0;
  }
  // The dialog runs a modal loop in which events may be dispatched, so no lock is held.
  if (!run_translate_dialog(owner, locations, address != nullptr ? address : "", &chosen)) return 0;
  std::lock_guard lock(mutex_);
  DialingSettings& settings = provider_locked()->dialing();
  if (chosen == settings.current_location) return 0;
  // The chosen ID is looked up again in the live settings, since the list may have changed while
  // the dialog was open. If the location is gone, nothing is stored or broadcast and the result is
  // still 0.
  for (const Location& l : settings.locations) {
    if (l.permanent_id == chosen) {
      settings.current_location = chosen;
      broadcast_line(LINE_LINEDEVSTATE, LINEDEVSTATE_TRANSLATECHANGE, 0, 0);
      break;
    }
  }
  return 0;
}

}  // namespace qv::tapi
