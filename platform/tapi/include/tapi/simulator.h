// The simulator provider and its control interface: lines, addresses, phones, locations and
// cards set up by a test or the demo host; calls placed, offered, connected and dropped on the
// controller's word; replies immediate, held, failed or never sent.
// Layer-internal C++ interface.
//
// Outside tests the simulator's settings live in the platform root:
//   tapi/simulator.ini    between its head and end marks (simulator_settings.cpp):
//                         [Line0], [Line1]...: Name, PermanentId, ProviderInfo, MediaModes,
//                         BearerModes, MaxActiveCalls, Address0, Address1...
//                         [Phone0]...: Name, PermanentId, ProviderInfo, HookSwitchDevs
//                         [Location0]...: PermanentId, Name, CountryCode, CountryId, CityCode,
//                         LocalAccess, LongDistanceAccess, TollPrefixes, CancelCallWaiting,
//                         PreferredCard, Options
//                         [Card0]...: PermanentId, Name, SameAreaRule, LongDistanceRule,
//                         InternationalRule, Options
//                         [Dialing]: CurrentLocation
//   tapi/cardnumbers.ini  between its head and end marks, [Numbers]: <card permanent id>=<number>,
//                         each a card of simulator.ini; written with mode 0600 and read only
//                         while no one but its owner can read it.
// Numbers are read as unsigned decimal or 0x hexadecimal. Changes made through the API (current
// location, toll lists) stay in memory.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tapi/provider.h"

namespace qv::tapi {

struct SimulatorConfig {
  std::vector<LineDevice> lines;
  std::vector<PhoneDevice> phones;
  DialingSettings dialing;
};

// How the simulator answers an asynchronous request.
struct Reply {
  enum class When { kImmediate, kHeld, kNever };
  When when = When::kImmediate;
  LONG result = 0;  // 0, or the error the request fails with

  static Reply immediate(LONG result = 0) { return {When::kImmediate, result}; }
  static Reply held(LONG result = 0) { return {When::kHeld, result}; }
  static Reply never() { return {When::kNever, 0}; }
};

class Simulator : public Provider {
 public:
  explicit Simulator(SimulatorConfig config = {});
  ~Simulator() override;

  // ---- Replies
  // The answer for every request from now on (immediate success at first).
  void set_reply(Reply reply);
  // The answer for the next request only; several queue up in order.
  void queue_reply(Reply reply);
  // Held requests, oldest first.
  std::vector<LONG> held_requests() const;
  // Sends a held reply now with its result; false when that request is not held.
  bool release(LONG request);
  void release_all();
  // The request identifier of the last asynchronous request (0 before any).
  LONG last_request() const { return last_request_; }

  // ---- Calls
  // The last call placed or offered (0 before any).
  CallId last_call() const { return last_call_; }
  // An outgoing call's progress: dialing -> ringback -> connected, or busy.
  void ringback(CallId call);
  void connect(CallId call);
  void busy(CallId call);
  // The far end hangs up: the call becomes disconnected.
  void remote_hangup(CallId call);
  // An incoming call: offered on the line's address with the caller's number and name (either
  // may be empty: the caller id is then unknown).
  CallId offer_call(DWORD device, DWORD address_id, const std::string& caller_number,
                    const std::string& caller_name);
  // New caller identification for a call (LINE_CALLINFO with LINECALLINFOSTATE_CALLERID).
  void set_caller_id(CallId call, const std::string& number, const std::string& name);
  // Digits the far end sends; reported while the call monitors that digit mode.
  void remote_digits(CallId call, const std::string& digits, DWORD mode = LINEDIGITMODE_DTMF);
  // Everything dialled on the call: the destination of lineMakeCall, then each lineDial.
  std::string dialed(CallId call) const;
  std::string generated_digits(CallId call) const;

  // ---- Devices
  void add_line(LineDevice line);    // LINE_CREATE to every line application
  void add_phone(PhoneDevice phone);  // PHONE_CREATE to every phone application
  // A device state change reported to the opens of the line (LINE_LINEDEVSTATE).
  void line_device_state(DWORD device, DWORD state, DWORD p2 = 0, DWORD p3 = 0);
  // The user works the phone: a hook switch device changes mode (PHONE_STATE).
  void press_hook_switch(DWORD phone, DWORD dev, DWORD mode);
  // Every application must initialise again (LINEDEVSTATE_REINIT, PHONESTATE_REINIT).
  void reinit();

  // ---- Provider
  void attach(ProviderEvents* events) override;
  DWORD line_count() const override;
  const LineDevice* line(DWORD device) const override;
  DWORD phone_count() const override;
  const PhoneDevice* phone(DWORD device) const override;
  const PhoneState* phone_state(DWORD device) const override;
  DialingSettings& dialing() override { return config_.dialing; }
  const CallDetails* call(CallId call) const override;
  std::vector<CallId> calls(DWORD device) const override;
  LONG make_call(LONG request, DWORD device, DWORD address_id, std::string_view dest,
                 DWORD country_code, const LINECALLPARAMS* params, CallId* call) override;
  LONG answer(LONG request, CallId call) override;
  LONG dial(LONG request, CallId call, std::string_view dest) override;
  LONG drop(LONG request, CallId call) override;
  LONG hold(LONG request, CallId call) override;
  LONG set_call_params(LONG request, CallId call, DWORD bearer_mode, DWORD min_rate, DWORD max_rate,
                       const LINEDIALPARAMS* dial_params) override;
  LONG generate_digits(CallId call, DWORD mode, std::string_view digits) override;
  LONG generate_tone(CallId call, DWORD mode, const std::vector<LINEGENERATETONE>& tones) override;
  LONG monitor_digits(CallId call, DWORD modes) override;
  LONG monitor_media(CallId call, DWORD modes) override;
  LONG set_media_mode(CallId call, DWORD modes) override;
  void release(CallId call) override;
  LONG set_hook_switch(LONG request, DWORD device, DWORD devs, DWORD mode) override;
  LONG set_gain(LONG request, DWORD device, DWORD dev, DWORD gain) override;
  LONG set_volume(LONG request, DWORD device, DWORD dev, DWORD volume) override;

 private:
  struct SimCall {
    CallDetails details;
    std::string dialed;
    std::string generated;
  };
  struct Pending {
    LONG request;
    LONG result;
    std::function<void(bool ok)> done;  // what the request changes, told whether it succeeded
  };

  // Answers a request by the reply in force: now, later (held) or never.
  LONG accept(LONG request, std::function<void(bool ok)> done);
  void complete(Pending pending);
  SimCall* find(CallId call);
  void set_state(CallId call, DWORD state, DWORD detail = 0);
  LONG set_call_field(CallId call, DWORD CallDetails::*field, DWORD value, DWORD info_state);
  LONG set_level(LONG request, DWORD device, DWORD dev, DWORD value, bool gain);

  SimulatorConfig config_;
  std::vector<PhoneState> phone_states_;
  ProviderEvents* events_ = nullptr;
  Reply reply_;
  std::deque<Reply> queued_replies_;
  std::vector<Pending> held_;
  std::map<CallId, SimCall> calls_;
  CallId next_call_ = 1;
  CallId last_call_ = 0;
  LONG last_request_ = 0;
};

// The simulator's settings in the platform root (see above). A missing file gives an empty
// configuration; so does a damaged one (see below): ask simulator_settings_damage() before taking
// "no devices" for "none set up".
SimulatorConfig load_simulator_settings();
// Why tapi/simulator.ini exists and still cannot be used (empty, unreadable, not whole: its
// marks, sections, keys and numbers are checked as simulator_settings.cpp describes), with the
// file's path left to the caller; "" when it is missing or sound.
std::string simulator_settings_damage();
// Moves a damaged tapi/simulator.ini aside, under its directory's writers' lock, as
// "simulator.ini.damaged-N" (N the first free number), so that fresh settings can be written; what
// was wrong in problem and the copy's path in moved_to (empty when the file is sound or missing).
// ERROR_SUCCESS, or the error that kept it in place.
DWORD repair_simulator_settings(std::string& problem, std::filesystem::path& moved_to);
// The same for tapi/cardnumbers.ini: empty, unreadable, readable by others or not whole (marks,
// [Numbers], each card's id once and a card of a sound simulator.ini). No number is ever shown.
std::string card_numbers_damage();
// Moves a damaged tapi/cardnumbers.ini aside as "cardnumbers.ini.damaged-N", owner-only, as
// repair_simulator_settings() does.
DWORD repair_card_numbers(std::string& problem, std::filesystem::path& moved_to);
// Writes both files whole (atomically); false with the last error set when a write fails. A
// damaged settings or numbers file is never written over (ERROR_FILE_INVALID): it is kept until
// moved aside. A number with a line break cannot be written (ERROR_INVALID_DATA).
bool save_simulator_settings(const SimulatorConfig& config);

}  // namespace qv::tapi
