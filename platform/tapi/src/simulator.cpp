// The simulator provider: devices from its configuration, calls driven by its controller.
#include "tapi/simulator.h"

namespace qv::tapi {
namespace {

// The PHONESTATE_ bits of one hook-switch device: hook switch, volume, gain.
DWORD hook_switch_state(int index) { return PHONESTATE_HANDSETHOOKSWITCH << (3 * index); }
// The three bits of each device sit together, so one device further is a shift of 3: HANDSETVOLUME
// << 3 is SPEAKERVOLUME, and << 6 is HEADSETVOLUME.
DWORD volume_state(int index) { return PHONESTATE_HANDSETVOLUME << (3 * index); }
DWORD gain_state(int index) { return PHONESTATE_HANDSETGAIN << (3 * index); }

// The flags say which of the two texts are usable. A number without a name gives ADDRESS alone;
// two empty texts give UNKNOWN, so the flags are never 0.
PartyId party(const std::string& number, const std::string& name) {
  PartyId p;
  p.number = number;
  p.name = name;
  p.flags = (number.empty() ? 0 : LINECALLPARTYID_ADDRESS) | (name.empty() ? 0 : LINECALLPARTYID_NAME);
  if (p.flags == 0) p.flags = LINECALLPARTYID_UNKNOWN;
  return p;
}

}  // namespace

// phone_states_ runs parallel to config_.phones, one state per phone at the same index. It is
// sized from config_, so config_ must be the member declared first.
Simulator::Simulator(SimulatorConfig config)
    : config_(std::move(config)), phone_states_(config_.phones.size()) {}

Simulator::~Simulator() = default;

// Until this is called with a non-null pointer, state changes still take place but are reported to
// nobody.
void Simulator::attach(ProviderEvents* events) { events_ = events; }

// ---- Replies

void Simulator::set_reply(Reply reply) { reply_ = reply; }

// Queued replies are used once each, in order, and take precedence over the standing one from
// set_reply.
void Simulator::queue_reply(Reply reply) { queued_replies_.push_back(reply); }

std::vector<LONG> Simulator::held_requests() const {
  std::vector<LONG> ids;
  for (const Pending& p : held_) ids.push_back(p.request);
  return ids;
}

// Returns false when the request is not being held, for instance because it was already released.
bool Simulator::release(LONG request) {
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if (it->request == request) {
      Pending p = std::move(*it);
      // The entry is taken out before it is completed, since the completion calls into other code
      // that may add or release requests and so invalidate the iterator.
      held_.erase(it);
      complete(std::move(p));
      return true;
    }
  }
  return false;
}

void Simulator::release_all() {
  // The list is detached first. A request that arrives and is held during these completions goes
  // into the emptied held_ and stays there.
  std::vector<Pending> held = std::move(held_);
  held_.clear();
  for (Pending& p : held) complete(std::move(p));
}

// Common path of all requests that get a reply. The change a request makes is passed as done,
// which receives true when the reply's result is 0. The return of 0 means only that the request
// was taken on; its success or failure travels in the reply.
LONG Simulator::accept(LONG request, std::function<void(bool)> done) {
  last_request_ = request;
  Reply reply = reply_;
  if (!queued_replies_.empty()) {
    reply = queued_replies_.front();
    queued_replies_.pop_front();
  }
  Pending pending{request, reply.result, std::move(done)};
  switch (reply.when) {
    // Here the completion and the change run before accept() returns, so callers must have
    // finished their own setup by then.
    case Reply::When::kImmediate: complete(std::move(pending)); break;
    case Reply::When::kHeld: held_.push_back(std::move(pending)); break;
    // The pending request is discarded: no reply is sent and its change is not made.
    case Reply::When::kNever: break;
  }
  return 0;
}

// The reply goes first, then what the request changed, so the application hears of a new call's
// handle before any of its states.
void Simulator::complete(Pending pending) {
  if (events_ != nullptr) events_->request_completed(pending.request, pending.result);
  if (pending.done) pending.done(pending.result == 0);
}

// ---- Calls

Simulator::SimCall* Simulator::find(CallId call) {
  auto it = calls_.find(call);
  return it != calls_.end() ? &it->second : nullptr;
}

// Unknown calls are ignored, so a request completed after its call was released does nothing. The
// state is stored before the event goes out, so a handler that looks the call up sees the new
// state.
void Simulator::set_state(CallId call, DWORD state, DWORD detail) {
  SimCall* c = find(call);
  if (c == nullptr) return;
  c->details.state = state;
  if (events_ != nullptr) events_->call_state(call, state, detail);
}

void Simulator::ringback(CallId call) { set_state(call, LINECALLSTATE_RINGBACK); }

void Simulator::connect(CallId call) {
  SimCall* c = find(call);
  if (c == nullptr) return;
  // The connected party is the far end: the called party for an outbound call, the caller for the
  // others. It is reported before the CONNECTED state, so the identity is in place when that state
  // arrives.
  c->details.connected = c->details.origin == LINECALLORIGIN_OUTBOUND ? c->details.called : c->details.caller;
  if (events_ != nullptr) events_->call_info(call, LINECALLINFOSTATE_CONNECTEDID);
  set_state(call, LINECALLSTATE_CONNECTED);
}

void Simulator::busy(CallId call) { set_state(call, LINECALLSTATE_BUSY, LINEBUSYMODE_STATION); }

void Simulator::remote_hangup(CallId call) { set_state(call, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL); }

// Returns 0 without creating a call when the line or the address does not exist.
CallId Simulator::offer_call(DWORD device, DWORD address_id, const std::string& caller_number,
                             const std::string& caller_name) {
  if (device >= config_.lines.size() || address_id >= config_.lines[device].addresses.size()) return 0;
  const CallId id = next_call_++;
  SimCall& c = calls_[id];
  c.details.device = device;
  c.details.address_id = address_id;
  c.details.origin = LINECALLORIGIN_EXTERNAL;
  c.details.caller = party(caller_number, caller_name);
  c.details.called = party(config_.lines[device].addresses[address_id], config_.lines[device].name);
  c.details.connected.flags = LINECALLPARTYID_UNKNOWN;
  last_call_ = id;
  // The call is announced before the line is reported as ringing. The final 1 in the ringing event
  // is the ring count.
  set_state(id, LINECALLSTATE_OFFERING);
  if (events_ != nullptr) events_->line_event(device, LINE_LINEDEVSTATE, LINEDEVSTATE_RINGING, 0, 1);
  return id;
}

void Simulator::set_caller_id(CallId call, const std::string& number, const std::string& name) {
  SimCall* c = find(call);
  if (c == nullptr) return;
  c->details.caller = party(number, name);
  if (events_ != nullptr) events_->call_info(call, LINECALLINFOSTATE_CALLERID);
}

void Simulator::remote_digits(CallId call, const std::string& digits, DWORD mode) {
  SimCall* c = find(call);
  // Digits are reported only in a mode the application is monitoring, as set by monitor_digits;
  // others are dropped silently.
  if (c == nullptr || !(c->details.monitor_digit_modes & mode) || events_ == nullptr) return;
  // One event per digit. The unsigned type keeps characters from 0x80 up from turning into large
  // sign-extended values.
  for (unsigned char digit : digits) events_->call_event(call, LINE_MONITORDIGITS, digit, mode, 0);
}

std::string Simulator::dialed(CallId call) const {
  auto it = calls_.find(call);
  return it != calls_.end() ? it->second.dialed : std::string();
}

std::string Simulator::generated_digits(CallId call) const {
  auto it = calls_.find(call);
  return it != calls_.end() ? it->second.generated : std::string();
}

// The pointer refers to the stored call and must not be kept past release() of that call.
const CallDetails* Simulator::call(CallId call) const {
  auto it = calls_.find(call);
  return it != calls_.end() ? &it->second.details : nullptr;
}

std::vector<CallId> Simulator::calls(DWORD device) const {
  std::vector<CallId> ids;
  for (const auto& [id, c] : calls_) {
    // State 0 is a call whose request has not completed yet. Idle calls stay in the map until they
    // are released, so they have to be filtered out as well.
    if (c.details.device == device && c.details.state != 0 && c.details.state != LINECALLSTATE_IDLE) ids.push_back(id);
  }
  return ids;
}

// The device and address must have been checked by the caller, as at() throws on a bad index. On
// success the call exists at once, but it has no state until the request completes.
LONG Simulator::make_call(LONG request, DWORD device, DWORD address_id, std::string_view dest, DWORD country_code,
                          const LINECALLPARAMS* params, CallId* call) {
  const LineDevice& line = config_.lines.at(device);
  DWORD active = 0;
  for (const auto& [id, c] : calls_) {
    // The limit applies per address, and calls still waiting for their reply count too. With
    // max_active_calls of 1, a second call is refused until the first goes idle or is released.
    if (c.details.device == device && c.details.address_id == address_id && c.details.state != LINECALLSTATE_IDLE) {
      ++active;
    }
  }
  if (active >= line.max_active_calls) return LINEERR_CALLUNAVAIL;
  const CallId id = next_call_++;
  SimCall& c = calls_[id];
  c.details.device = device;
  c.details.address_id = address_id;
  c.details.origin = LINECALLORIGIN_OUTBOUND;
  c.details.country_code = country_code;
  // Zero in the parameters means unspecified and keeps the default of the call details.
  if (params != nullptr && params->dwMediaMode != 0) c.details.media_mode = params->dwMediaMode;
  if (params != nullptr && params->dwBearerMode != 0) c.details.bearer_mode = params->dwBearerMode;
  c.details.caller = party(line.addresses.at(address_id), line.name);
  c.details.called = party(std::string(dest), "");
  c.details.connected.flags = LINECALLPARTYID_UNKNOWN;
  c.dialed = std::string(dest);
  *call = id;
  last_call_ = id;
  const bool dialing = !dest.empty();
  // The ID and all details are set by now because the request may complete inside accept(). The
  // callback captures the ID, not the reference c, as the call may be gone when it runs.
  return accept(request, [this, id, dialing](bool ok) {
    if (!ok) {
      // A failed request leaves no call behind; the ID handed out earlier then finds nothing.
      calls_.erase(id);
      return;
    }
    // Without a number the call waits at the dial tone for a later dial().
    set_state(id, dialing ? LINECALLSTATE_DIALING : LINECALLSTATE_DIALTONE);
  });
}

LONG Simulator::answer(LONG request, CallId call) {
  return accept(request, [this, call](bool ok) {
    SimCall* c = find(call);
    if (!ok || c == nullptr) return;
    // An answered call has its caller at the far end.
    c->details.connected = c->details.caller;
    set_state(call, LINECALLSTATE_CONNECTED);
  });
}

// The digits are copied into the callback because the view may be dead when a held request is
// released. They add to what was dialed before: "555" and then "1234" make "5551234", and only the
// first of these leaves the dial tone.
LONG Simulator::dial(LONG request, CallId call, std::string_view dest) {
  return accept(request, [this, call, digits = std::string(dest)](bool ok) {
    SimCall* c = find(call);
    if (!ok || c == nullptr) return;
    c->dialed += digits;
    if (c->details.state == LINECALLSTATE_DIALTONE) set_state(call, LINECALLSTATE_DIALING);
  });
}

LONG Simulator::drop(LONG request, CallId call) {
  // Request 0 asks for a drop without a reply. It takes effect at once and uses up no queued
  // reply.
  if (request == 0) {
    set_state(call, LINECALLSTATE_IDLE);
    return 0;
  }
  return accept(request, [this, call](bool ok) {
    if (ok) set_state(call, LINECALLSTATE_IDLE);
  });
}

LONG Simulator::hold(LONG request, CallId call) {
  return accept(request, [this, call](bool ok) {
    if (ok) set_state(call, LINECALLSTATE_ONHOLD);
  });
}

LONG Simulator::set_call_params(LONG request, CallId call, DWORD bearer_mode, DWORD min_rate, DWORD max_rate,
                                const LINEDIALPARAMS* dial_params) {
  // The parameters are copied since the caller's structure need not outlive a held request. An
  // empty optional means they were not given and stay as they are.
  std::optional<LINEDIALPARAMS> params;
  if (dial_params != nullptr) params = *dial_params;
  return accept(request, [this, call, bearer_mode, min_rate, max_rate, params](bool ok) {
    SimCall* c = find(call);
    if (!ok || c == nullptr) return;
    c->details.bearer_mode = bearer_mode;
    // The highest rate wins, with the minimum as fallback: 9600 and 64000 give 64000, 9600 and 0
    // give 9600.
    c->details.rate = max_rate != 0 ? max_rate : min_rate;
    DWORD changed = LINECALLINFOSTATE_BEARERMODE | LINECALLINFOSTATE_RATE;
    if (params) {
      c->details.dial_params = *params;
      changed |= LINECALLINFOSTATE_DIALPARAMS;
    }
    if (events_ != nullptr) events_->call_info(call, changed);
  });
}

// Digits are only collected, for generated_digits() to return; the duration is ignored. There is
// no request ID and so no reply.
LONG Simulator::generate_digits(CallId call, DWORD, std::string_view digits) {
  SimCall* c = find(call);
  if (c == nullptr) return LINEERR_INVALCALLHANDLE;
  c->generated += digits;
  return 0;
}

LONG Simulator::generate_tone(CallId call, DWORD, const std::vector<LINEGENERATETONE>&) {
  return find(call) != nullptr ? 0 : LINEERR_INVALCALLHANDLE;
}

// Sets one member of the call details, picked by pointer to member, and reports info_state at once
// without going through accept().
LONG Simulator::set_call_field(CallId call, DWORD CallDetails::*field, DWORD value, DWORD info_state) {
  SimCall* c = find(call);
  if (c == nullptr) return LINEERR_INVALCALLHANDLE;
  c->details.*field = value;
  if (events_ != nullptr) events_->call_info(call, info_state);
  return 0;
}

LONG Simulator::monitor_digits(CallId call, DWORD modes) {
  return set_call_field(call, &CallDetails::monitor_digit_modes, modes, LINECALLINFOSTATE_MONITORMODES);
}

LONG Simulator::monitor_media(CallId call, DWORD modes) {
  return set_call_field(call, &CallDetails::monitor_media_modes, modes, LINECALLINFOSTATE_MONITORMODES);
}

LONG Simulator::set_media_mode(CallId call, DWORD modes) {
  return set_call_field(call, &CallDetails::media_mode, modes, LINECALLINFOSTATE_MEDIAMODE);
}

// Not to be confused with release(LONG), which completes a held request; the argument type selects
// between them. Requests still held for this call find nothing when completed and change nothing.
void Simulator::release(CallId call) { calls_.erase(call); }

// ---- Devices

void Simulator::add_line(LineDevice line) {
  config_.lines.push_back(std::move(line));
  if (events_ != nullptr) events_->line_created(static_cast<DWORD>(config_.lines.size() - 1));
}

void Simulator::add_phone(PhoneDevice phone) {
  config_.phones.push_back(std::move(phone));
  // The state is added before the event, so a handler told of the new phone can already read it.
  // Growing the vectors invalidates pointers obtained earlier from phone() and phone_state().
  phone_states_.emplace_back();
  if (events_ != nullptr) events_->phone_created(static_cast<DWORD>(config_.phones.size() - 1));
}

void Simulator::line_device_state(DWORD device, DWORD state, DWORD p2, DWORD p3) {
  if (events_ != nullptr) events_->line_event(device, LINE_LINEDEVSTATE, state, p2, p3);
}

// Acts as if someone used the phone itself: the state changes at once, with no request or reply.
// An unknown phone or device is ignored.
void Simulator::press_hook_switch(DWORD phone, DWORD dev, DWORD mode) {
  const int i = hook_switch_index(dev);
  if (phone >= phone_states_.size() || i < 0) return;
  phone_states_[phone].hook_mode[i] = mode;
  if (events_ != nullptr) events_->phone_event(phone, PHONE_STATE, hook_switch_state(i), mode, 0);
}

void Simulator::reinit() {
  if (events_ != nullptr) events_->reinit();
}

DWORD Simulator::line_count() const { return static_cast<DWORD>(config_.lines.size()); }

const LineDevice* Simulator::line(DWORD device) const {
  return device < config_.lines.size() ? &config_.lines[device] : nullptr;
}

DWORD Simulator::phone_count() const { return static_cast<DWORD>(config_.phones.size()); }

const PhoneDevice* Simulator::phone(DWORD device) const {
  return device < config_.phones.size() ? &config_.phones[device] : nullptr;
}

const PhoneState* Simulator::phone_state(DWORD device) const {
  return device < phone_states_.size() ? &phone_states_[device] : nullptr;
}

LONG Simulator::set_hook_switch(LONG request, DWORD device, DWORD devs, DWORD mode) {
  return accept(request, [this, device, devs, mode](bool ok) {
    if (!ok) return;
    for (DWORD dev : {PHONEHOOKSWITCHDEV_HANDSET, PHONEHOOKSWITCHDEV_SPEAKER, PHONEHOOKSWITCHDEV_HEADSET}) {
      // Each named device gets its own event, so handset and speaker together produce two.
      if (!(devs & dev)) continue;
      const int i = hook_switch_index(dev);
      phone_states_[device].hook_mode[i] = mode;
      if (events_ != nullptr) events_->phone_event(device, PHONE_STATE, hook_switch_state(i), mode, 0);
    }
  });
}

// Gain and volume differ only in the array written and the state bit reported. The event carries
// no level, so a listener has to read the new one from phone_state().
LONG Simulator::set_level(LONG request, DWORD device, DWORD dev, DWORD value, bool gain) {
  return accept(request, [this, device, dev, value, gain](bool ok) {
    if (!ok) return;
    const int i = hook_switch_index(dev);
    (gain ? phone_states_[device].gain : phone_states_[device].volume)[i] = value;
    if (events_ != nullptr) events_->phone_event(device, PHONE_STATE, gain ? gain_state(i) : volume_state(i), 0, 0);
  });
}

LONG Simulator::set_gain(LONG request, DWORD device, DWORD dev, DWORD gain) {
  return set_level(request, device, dev, gain, true);
}

LONG Simulator::set_volume(LONG request, DWORD device, DWORD dev, DWORD volume) {
  return set_level(request, device, dev, volume, false);
}

}  // namespace qv::tapi
