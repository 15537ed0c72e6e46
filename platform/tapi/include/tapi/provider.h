// The devices behind the telephony core: what a provider describes, the operations the core asks
// of it, the events it reports back, and the user's dialing locations and calling cards it keeps.
// Layer-internal C++ interface; applications use tapi/tapi.h.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tapi/tapi.h"

namespace qv::tapi {

// A provider's own identity of a call; never 0.
using CallId = DWORD;

struct LineDevice {
  DWORD permanent_id = 0;
  std::string name;
  std::string provider_info;
  // One text per address id; a line has at least one address.
  std::vector<std::string> addresses;
  DWORD media_modes = LINEMEDIAMODE_INTERACTIVEVOICE;
  DWORD bearer_modes = LINEBEARERMODE_VOICE;
  DWORD max_active_calls = 1;  // per address
};

struct PhoneDevice {
  DWORD permanent_id = 0;
  std::string name;
  std::string provider_info;
  DWORD hook_switch_devs = PHONEHOOKSWITCHDEV_HANDSET;
};

// What a phone reports now. Index 0 handset, 1 speaker, 2 headset.
struct PhoneState {
  DWORD hook_mode[3] = {PHONEHOOKSWITCHMODE_ONHOOK, PHONEHOOKSWITCHMODE_ONHOOK, PHONEHOOKSWITCHMODE_ONHOOK};
  DWORD volume[3] = {0x8000, 0x8000, 0x8000};
  DWORD gain[3] = {0x8000, 0x8000, 0x8000};
  DWORD ring_mode = 0;
  DWORD ring_volume = 0x8000;
};
// The index of a single hook-switch device bit; -1 for anything else.
int hook_switch_index(DWORD dev);

struct PartyId {
  DWORD flags = LINECALLPARTYID_UNKNOWN;
  std::string number;
  std::string name;
};

struct CallDetails {
  DWORD device = 0;
  DWORD address_id = 0;
  DWORD state = 0;
  DWORD origin = LINECALLORIGIN_UNKNOWN;
  DWORD reason = LINECALLREASON_DIRECT;
  DWORD media_mode = LINEMEDIAMODE_INTERACTIVEVOICE;
  DWORD bearer_mode = LINEBEARERMODE_VOICE;
  DWORD rate = 0;
  DWORD country_code = 0;
  LINEDIALPARAMS dial_params{};
  DWORD monitor_digit_modes = 0;
  DWORD monitor_media_modes = 0;
  PartyId caller, called, connected, redirection, redirecting;
  std::string displayable_address;
  std::string called_party;
  std::string comment;
};

// A text that is wiped from memory when it is freed or replaced: calling-card numbers. It has no
// stream or format support, so it cannot end up in a trace by accident.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text);
  SecretText(const SecretText& other);
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(const SecretText& other);
  SecretText& operator=(SecretText&& other) noexcept;
  ~SecretText();

  // Only where the number is dialled.
  std::string_view reveal() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The number of decimal digits in the text.
  DWORD digit_count() const;

 private:
  void wipe() noexcept;
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// Fills bytes with zeros in a way the compiler keeps.
void wipe_bytes(void* bytes, std::size_t size) noexcept;

struct Location {
  DWORD permanent_id = 0;
  std::string name;
  DWORD country_code = 1;
  DWORD country_id = 0;  // 0: the same as the country code
  std::string city_code;
  std::string local_access;
  std::string long_distance_access;
  std::string toll_prefixes;  // comma-separated
  std::string cancel_call_waiting;
  DWORD preferred_card = 0;  // 0: dial directly
  DWORD options = 0;         // LINELOCATIONOPTION_
};

struct CallingCard {
  DWORD permanent_id = 0;
  std::string name;
  SecretText number;
  std::string same_area_rule;
  std::string long_distance_rule;
  std::string international_rule;
  DWORD options = 0;  // LINECARDOPTION_
};

struct DialingSettings {
  std::vector<Location> locations;
  std::vector<CallingCard> cards;
  DWORD current_location = 0;
};

// The core as a provider sees it. Every call may come from inside a provider operation.
class ProviderEvents {
 public:
  virtual ~ProviderEvents() = default;
  // The answer to an asynchronous operation the core started with that request identifier.
  virtual void request_completed(LONG request, LONG result) = 0;
  // A call changed state. A call the core has not seen yet is offered to the applications that
  // have its line open.
  virtual void call_state(CallId call, DWORD state, DWORD detail) = 0;
  virtual void call_info(CallId call, DWORD info_states) = 0;
  // LINE_GENERATE, LINE_MONITORDIGITS, LINE_MONITORMEDIA and the like, for every handle of the call.
  virtual void call_event(CallId call, DWORD message, DWORD p1, DWORD p2, DWORD p3) = 0;
  // LINE_LINEDEVSTATE, LINE_ADDRESSSTATE, LINE_DEVSPECIFIC for every open of the line.
  virtual void line_event(DWORD device, DWORD message, DWORD p1, DWORD p2, DWORD p3) = 0;
  // PHONE_STATE, PHONE_BUTTON, PHONE_DEVSPECIFIC for every open of the phone.
  virtual void phone_event(DWORD device, DWORD message, DWORD p1, DWORD p2, DWORD p3) = 0;
  // A device was added at the end of the line or phone list.
  virtual void line_created(DWORD device) = 0;
  virtual void phone_created(DWORD device) = 0;
  // Every application must initialise again.
  virtual void reinit() = 0;
};

// Asynchronous operations take the core's request identifier and return 0 when they accepted
// the request (its result follows through request_completed) or an error at once (no result
// follows). The core has checked handles, privileges and states before it calls.
class Provider {
 public:
  virtual ~Provider() = default;
  // Before any other call; nullptr detaches.
  virtual void attach(ProviderEvents* events) = 0;

  virtual DWORD line_count() const = 0;
  virtual const LineDevice* line(DWORD device) const = 0;
  virtual DWORD phone_count() const = 0;
  virtual const PhoneDevice* phone(DWORD device) const = 0;
  virtual const PhoneState* phone_state(DWORD device) const = 0;
  // The user's locations and cards, which the core reads and changes.
  virtual DialingSettings& dialing() = 0;

  virtual const CallDetails* call(CallId call) const = 0;
  // The calls present on a line that are not idle, oldest first.
  virtual std::vector<CallId> calls(DWORD device) const = 0;

  // Writes the new call's identity to *call before it reports anything about the call.
  virtual LONG make_call(LONG request, DWORD device, DWORD address_id, std::string_view dest,
                         DWORD country_code, const LINECALLPARAMS* params, CallId* call) = 0;
  virtual LONG answer(LONG request, CallId call) = 0;
  virtual LONG dial(LONG request, CallId call, std::string_view dest) = 0;
  // Request 0: drop at once without a reply (the last owner closed its line).
  virtual LONG drop(LONG request, CallId call) = 0;
  virtual LONG hold(LONG request, CallId call) = 0;
  virtual LONG set_call_params(LONG request, CallId call, DWORD bearer_mode, DWORD min_rate,
                               DWORD max_rate, const LINEDIALPARAMS* dial_params) = 0;
  // Synchronous; the core reports the end of a generation (LINE_GENERATE) itself.
  virtual LONG generate_digits(CallId call, DWORD mode, std::string_view digits) = 0;
  virtual LONG generate_tone(CallId call, DWORD mode, const std::vector<LINEGENERATETONE>& tones) = 0;
  virtual LONG monitor_digits(CallId call, DWORD modes) = 0;
  virtual LONG monitor_media(CallId call, DWORD modes) = 0;
  virtual LONG set_media_mode(CallId call, DWORD modes) = 0;
  // No application holds the call any more; the provider may forget it.
  virtual void release(CallId call) = 0;

  virtual LONG set_hook_switch(LONG request, DWORD device, DWORD devs, DWORD mode) = 0;
  virtual LONG set_gain(LONG request, DWORD device, DWORD dev, DWORD gain) = 0;
  virtual LONG set_volume(LONG request, DWORD device, DWORD dev, DWORD volume) = 0;
};

// Control ids of the dialogs the core shows (for the automation interface): lineTranslateDialog's
// list of locations (a drop-down list box) and the text of the number it was given.
inline constexpr int kLocationListId = 1001;
inline constexpr int kNumberTextId = 1002;

// Puts a provider behind the API. Applications of the one before are shut down (their queued
// events are dropped); nullptr removes it. When none is installed at the first lineInitialize or
// phoneInitialize, the simulator is installed with the settings of the platform root
// (tapi/simulator.h).
void install_provider(std::shared_ptr<Provider> provider);

// The class library calls this when the object whose member lineMakeCall's HCALL output points at
// goes away before the request was answered: the handle is then never written there.
void forget_call_handle_output(LPHCALL output);

}  // namespace qv::tapi
