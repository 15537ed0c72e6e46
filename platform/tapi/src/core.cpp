// The core's handles, queues and provider events, and the line functions.
#include "core.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "tapi/simulator.h"
#include "var_struct.h"

namespace qv::tapi {
namespace {

// Lowest API version that line_negotiate and check_line_device accept. The major number is in the
// high word and the minor in the low word, so plain integer comparison orders versions correctly.
constexpr DWORD kLowestVersion = 0x00010003;

// The line states an application may subscribe to. line_dev_caps reports this same set and
// set_status_messages refuses anything outside it, so a state added here is both announced and
// accepted.
constexpr DWORD kLineStates = LINEDEVSTATE_OTHER | LINEDEVSTATE_RINGING | LINEDEVSTATE_CONNECTED |
                              LINEDEVSTATE_DISCONNECTED | LINEDEVSTATE_INSERVICE |
                              LINEDEVSTATE_OUTOFSERVICE | LINEDEVSTATE_OPEN | LINEDEVSTATE_CLOSE |
                              LINEDEVSTATE_NUMCALLS | LINEDEVSTATE_REINIT | LINEDEVSTATE_CAPSCHANGE |
                              LINEDEVSTATE_CONFIGCHANGE | LINEDEVSTATE_TRANSLATECHANGE |
                              LINEDEVSTATE_REMOVED;
// Counterpart for address states, used by address_caps and set_status_messages.
constexpr DWORD kAddressStates = LINEADDRESSSTATE_OTHER | LINEADDRESSSTATE_INUSEZERO |
                                 LINEADDRESSSTATE_INUSEONE | LINEADDRESSSTATE_INUSEMANY |
                                 LINEADDRESSSTATE_NUMCALLS | LINEADDRESSSTATE_CAPSCHANGE;
// States that line_event delivers even to lines that did not subscribe to them.
constexpr DWORD kAlwaysSentLineStates = LINEDEVSTATE_REINIT | LINEDEVSTATE_TRANSLATECHANGE;

// A null a compares unequal, so callers may pass an application's pointer without a check of their
// own.
bool equals_ignoring_case(LPCSTR a, const char* b) { return a != nullptr && ::strcasecmp(a, b) == 0; }

}  // namespace

// Maps one hook switch device flag to an index from 0 to 2. A combination of flags matches no case
// and gives -1, like an unknown flag, so the result must be tested before it is used as an index.
int hook_switch_index(DWORD dev) {
  switch (dev) {
    case PHONEHOOKSWITCHDEV_HANDSET: return 0;
    case PHONEHOOKSWITCHDEV_SPEAKER: return 1;
    case PHONEHOOKSWITCHDEV_HEADSET: return 2;
    default: return -1;
  }
}

// The core lives for the whole process: it is never destroyed, so its applications' hidden
// windows never outlive the window manager at exit.
Core& Core::get() {
  // A function-local static is initialized once even when several threads make the first call
  // together.
  static Core* const core = new Core();
  return *core;
}

Core::Core() = default;

// Replaces the provider and ends every application's session. The applications are dropped first
// because closing their lines still drops and releases calls through the old provider. That
// provider is then detached before the new one is attached. A null provider is accepted:
// provider_locked creates a simulator at the next need.
void Core::install(std::shared_ptr<Provider> provider) {
  std::lock_guard lock(mutex_);
  std::vector<DWORD> handles;
  // The handles are collected first because drop_app_locked erases from apps_, which would break
  // iteration over it.
  for (auto& [handle, app] : apps_) handles.push_back(handle);
  for (DWORD handle : handles) drop_app_locked(handle);
  requests_.clear();
  if (provider_) provider_->attach(nullptr);
  provider_ = std::move(provider);
  if (provider_) provider_->attach(this);
}

// Returns the provider, creating the simulator if none is installed; the caller must hold mutex_.
// Methods that start from an open line use provider_ directly, since line_open has been through
// here and install closes all lines before it swaps the provider.
Provider* Core::provider_locked() {
  if (!provider_) {
    provider_ = std::make_shared<Simulator>(load_simulator_settings());
    provider_->attach(this);
  }
  return provider_.get();
}

// Applications, lines and calls draw their handles from this one counter, so a value does not
// stand for two kinds of object at once. After 0xFFFFFFFF the increment gives 0, which is skipped
// because 0 means "no handle".
DWORD Core::next_handle() {
  if (++next_handle_ == 0) next_handle_ = 0x00010000;
  return next_handle_;
}

// Request ids stay positive so that a caller can tell them from 0 and from negative errors. After
// 0x7FFFFFFF the counter goes back to 0 and the next id is 1.
LONG Core::next_request() {
  if (next_request_ == 0x7FFFFFFF) next_request_ = 0;
  return ++next_request_;
}

// Line and phone applications share one map, so the kind has to match too; a phone application's
// handle passed to a line function counts as unknown.
Core::App* Core::app(DWORD handle, bool phone) {
  auto it = apps_.find(handle);
  return it != apps_.end() && it->second.phone == phone ? &it->second : nullptr;
}
Core::Line* Core::line(HLINE handle) {
  auto it = lines_.find(handle);
  return it != lines_.end() ? &it->second : nullptr;
}
Core::Call* Core::call(HCALL handle) {
  auto it = calls_.find(handle);
  return it != calls_.end() ? &it->second : nullptr;
}
Core::Phone* Core::phone(HPHONE handle) {
  auto it = phones_.find(handle);
  return it != phones_.end() ? &it->second : nullptr;
}

// Adds an event to an application's queue and wakes it; the callback itself runs later from
// run_next_event. The caller must hold mutex_. Events for an application that is gone are dropped
// without a trace.
void Core::enqueue(DWORD handle, QueuedEvent event) {
  auto it = apps_.find(handle);
  if (it == apps_.end()) return;
  it->second.queue.push_back(event);
  if (it->second.waker) it->second.waker->wake();
}

// Delivers at most one event to the application's callback. An application that has shut down, or
// an empty queue, makes this do nothing, so a surplus wake does no harm.
void Core::run_next_event(DWORD handle) {
  QueuedEvent event;
  LINECALLBACK line_callback = nullptr;
  PHONECALLBACK phone_callback = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = apps_.find(handle);
    if (it == apps_.end() || it->second.queue.empty()) return;
    event = it->second.queue.front();
    it->second.queue.pop_front();
    // The call handle is stored in the application's variable only now, just before the LINE_REPLY
    // that announces it. Doing this under the lock means forget_output cannot return while the
    // write is still to come for an event taken off the queue.
    if (event.output != nullptr) *event.output = event.output_value;
    line_callback = it->second.line_callback;
    phone_callback = it->second.phone_callback;
  }
  // The callback runs after the lock is released, from copies taken under it, because it may call
  // back into this API or shut the application down.
  if (line_callback != nullptr) {
    line_callback(event.device, event.message, event.instance, event.p1, event.p2, event.p3);
  } else if (phone_callback != nullptr) {
    phone_callback(event.device, event.message, event.instance, event.p1, event.p2, event.p3);
  }
}

// Makes the core forget a variable that is about to become invalid. The pointer can sit in two
// places, a request still under way or a reply already queued, so both are searched. The reply is
// still delivered, just without the write.
void Core::forget_output(LPHCALL output) {
  if (output == nullptr) return;
  std::lock_guard lock(mutex_);
  for (auto& [id, request] : requests_) {
    if (request.output == output) request.output = nullptr;
  }
  for (auto& [handle, app] : apps_) {
    for (QueuedEvent& event : app.queue) {
      if (event.output == output) event.output = nullptr;
    }
  }
}

// Removes an application and all that hangs on it; the caller must hold mutex_. Lines go first, as
// closing them also settles their calls with the provider while the application record still
// exists.
void Core::drop_app_locked(DWORD handle) {
  std::vector<HLINE> lines;
  for (auto& [h, l] : lines_) {
    if (l.app == handle) lines.push_back(h);
  }
  for (HLINE h : lines) close_line_locked(h);
  std::erase_if(phones_, [&](const auto& entry) { return entry.second.app == handle; });
  std::erase_if(requests_, [&](const auto& entry) { return entry.second.app == handle; });
  // request_make_call looks up each handle in this list with apps_.at, which throws for a missing
  // entry, so a dropped application must not stay listed.
  std::erase(app_order_, handle);
  // The window goes last: a shutdown from inside one of its own events keeps the window alive
  // until the event's dispatch has finished using it.
  auto it = apps_.find(handle);
  if (it == apps_.end()) return;
  // Moving the waker out lets the application record be erased before the waker is destroyed, so
  // nothing that happens during its destruction can find the application.
  std::unique_ptr<Waker> waker = std::move(it->second.waker);
  apps_.erase(it);
  waker.reset();
}

// Closes a line and its call handles; the caller must hold mutex_. A live call that loses its last
// owner is dropped, and the others are released if nobody holds them any more. An unknown handle
// is ignored.
void Core::close_line_locked(HLINE handle) {
  Line* l = line(handle);
  if (l == nullptr) return;
  const DWORD owner_app = l->app;
  // Requests under way on the line are kept so that their replies still arrive, but they may no
  // longer write a call handle or look up a call that is erased below.
  for (auto& [id, request] : requests_) {
    if (request.line == handle) {
      request.output = nullptr;
      request.new_call = 0;
    }
  }
  auto app_it = apps_.find(owner_app);
  if (app_it != apps_.end()) {
    // The same for replies already queued: the event stays, and only its pointer to the
    // application's variable is cleared.
    for (QueuedEvent& event : app_it->second.queue) {
      if (event.output_line == handle) event.output = nullptr;
    }
  }
  std::vector<CallId> to_drop, to_release;
  for (auto it = calls_.begin(); it != calls_.end();) {
    if (it->second.line != handle) {
      ++it;
      continue;
    }
    const CallId pc = it->second.call;
    const bool owner = it->second.privilege == LINECALLPRIVILEGE_OWNER;
    it = calls_.erase(it);
    // The search runs after this handle is erased, so it sees only the remaining ones. If the line
    // has two owner handles to one call, the first still finds the second and goes to to_release;
    // the second finds none and goes to to_drop, so the call is dropped once.
    const bool other_owner = std::any_of(calls_.begin(), calls_.end(), [&](const auto& e) {
      return e.second.call == pc && e.second.privilege == LINECALLPRIVILEGE_OWNER;
    });
    const CallDetails* details = provider_ ? provider_->call(pc) : nullptr;
    if (owner && !other_owner && details != nullptr && details->state != LINECALLSTATE_IDLE) {
      to_drop.push_back(pc);
    } else {
      to_release.push_back(pc);
    }
  }
  lines_.erase(handle);
  // The provider is called after the line and its handles are gone, so events it reports cannot
  // reach them. Request id 0 is never issued by next_request, so request_completed ignores the
  // completion of this drop.
  for (CallId pc : to_drop) provider_->drop(0, pc);
  for (CallId pc : to_release) release_if_unheld(pc);
}

// Lets the provider forget a call once no handle refers to it and it is idle or already unknown. A
// live call without handles is kept, and released when it becomes idle. The id 0 is skipped
// because it names no call.
void Core::release_if_unheld(CallId pc) {
  if (!provider_ || pc == 0) return;
  const bool held = std::any_of(calls_.begin(), calls_.end(), [&](const auto& e) { return e.second.call == pc; });
  if (held) return;
  const CallDetails* details = provider_->call(pc);
  if (details == nullptr || details->state == LINECALLSTATE_IDLE) provider_->release(pc);
}

// Reaches the applications in app_order_ whether or not they have a line open, so device and
// instance are 0.
void Core::broadcast_line(DWORD message, DWORD p1, DWORD p2, DWORD p3) {
  for (DWORD handle : app_order_) enqueue(handle, QueuedEvent{0, message, 0, p1, p2, p3});
}

void Core::broadcast_phone(DWORD message, DWORD p1, DWORD p2, DWORD p3) {
  for (auto& [handle, a] : apps_) {
    if (a.phone) {
      a.queue.push_back(QueuedEvent{0, message, 0, p1, p2, p3});
      if (a.waker) a.waker->wake();
    }
  }
}

// ---- Provider events

void Core::request_completed(LONG id, LONG result) {
  // Called by the provider when a request ends: turns the result into a reply event and, for
  // lineMakeCall, settles the pending call.
  std::lock_guard lock(mutex_);
  auto it = requests_.find(id);
  // The id may be unknown because the application has shut down since, or because it is the 0 used
  // when closing a line; there is nobody to tell.
  if (it == requests_.end()) return;
  const Request request = it->second;
  requests_.erase(it);
  // Both values pass through DWORD before they are widened, so that a negative result is not
  // sign-extended: -1 arrives as 0xFFFFFFFF even where DWORD_PTR has 64 bits.
  QueuedEvent reply{0, request.phone ? PHONE_REPLY : LINE_REPLY, request.instance,
                    static_cast<DWORD_PTR>(static_cast<DWORD>(id)), static_cast<DWORD_PTR>(static_cast<DWORD>(result)), 0};
  Call* c = request.new_call != 0 ? call(request.new_call) : nullptr;
  if (c == nullptr) {
    enqueue(request.app, reply);
    return;
  }
  // The call never came about, so its handle is erased along with any events held in it. The
  // application gets only the failed reply, and its handle variable is not written.
  if (result < 0) {
    const CallId pc = c->call;
    calls_.erase(request.new_call);
    release_if_unheld(pc);
    enqueue(request.app, reply);
    return;
  }
  // The write is attached to the reply, not done here, so that it happens at dispatch. output_line
  // lets close_line_locked find and cancel it in the meantime.
  if (request.output != nullptr) {
    reply.output = request.output;
    reply.output_value = c->handle;
    reply.output_line = c->line;
  }
  c->pending = false;
  std::vector<QueuedEvent> held = std::move(c->held);
  c->held.clear();
  // The reply goes first and the held events follow in the order they came, so the application
  // knows its handle before it sees the first state of the call.
  enqueue(request.app, reply);
  for (const QueuedEvent& event : held) enqueue(request.app, event);
}

// Sends one event to each handle of a provider call, filling in that handle and its line's
// instance value. For a handle still pending, the event is held until request_completed has queued
// the reply.
void Core::to_call_handles(CallId pc, QueuedEvent event) {
  for (auto& [h, c] : calls_) {
    if (c.call != pc) continue;
    Line* l = line(c.line);
    if (l == nullptr) continue;
    QueuedEvent e = event;
    e.device = h;
    e.instance = l->instance;
    if (c.pending) {
      c.held.push_back(e);
    } else {
      enqueue(c.app, e);
    }
  }
}

// Reports a state change. If handles to the call exist, they are told. Otherwise a call that is
// not idle is treated as new and offered to the lines open on its device, and an idle one is
// released.
void Core::call_state(CallId pc, DWORD state, DWORD detail) {
  std::lock_guard lock(mutex_);
  const bool known = std::any_of(calls_.begin(), calls_.end(), [&](const auto& e) { return e.second.call == pc; });
  if (known) {
    to_call_handles(pc, QueuedEvent{0, LINE_CALLSTATE, 0, state, detail, 0});
    if (state == LINECALLSTATE_IDLE) release_if_unheld(pc);
    return;
  }
  const CallDetails* details = provider_ ? provider_->call(pc) : nullptr;
  if (details == nullptr) return;
  if (state != LINECALLSTATE_IDLE) {
    std::vector<std::pair<HLINE, DWORD>> offers;
    for (auto& [h, l] : lines_) {
      if (l.device != details->device) continue;
      DWORD privilege = 0;
      // An owner line whose media modes overlap the call's gets ownership. Other monitor or owner
      // lines get a monitor handle, and a line opened with LINECALLPRIVILEGE_NONE gets nothing.
      // With call mode 4, an owner line for 4|8 becomes owner and one for 8 becomes monitor.
      if ((l.privileges & LINECALLPRIVILEGE_OWNER) && (l.media_modes & details->media_mode)) {
        privilege = LINECALLPRIVILEGE_OWNER;
      } else if (l.privileges & (LINECALLPRIVILEGE_MONITOR | LINECALLPRIVILEGE_OWNER)) {
        privilege = LINECALLPRIVILEGE_MONITOR;
      }
      if (privilege != 0) offers.emplace_back(h, privilege);
    }
    for (auto [h, privilege] : offers) {
      Line& l = lines_.at(h);
      const HCALL handle = next_handle();
      Call c;
      c.handle = handle;
      c.line = h;
      c.app = l.app;
      c.call = pc;
      c.privilege = privilege;
      calls_[handle] = std::move(c);
      // The last parameter tells the application the privilege of its new handle. For handles that
      // already existed, the branch above sends 0 there.
      enqueue(l.app, QueuedEvent{handle, LINE_CALLSTATE, l.instance, state, detail, privilege});
    }
  }
  // This finishes a call whose line was closed: the drop leads to the idle state, no handle is
  // left, and the call can be released here.
  release_if_unheld(pc);
}

void Core::call_info(CallId pc, DWORD info_states) {
  std::lock_guard lock(mutex_);
  to_call_handles(pc, QueuedEvent{0, LINE_CALLINFO, 0, info_states, 0, 0});
}

void Core::call_event(CallId pc, DWORD message, DWORD p1, DWORD p2, DWORD p3) {
  std::lock_guard lock(mutex_);
  to_call_handles(pc, QueuedEvent{0, message, 0, p1, p2, p3});
}

// Sends a device event to the lines open on that device, subject to their subscriptions. Line
// states are tested in p1 and address states in p2; other messages pass unfiltered.
void Core::line_event(DWORD device, DWORD message, DWORD p1, DWORD p2, DWORD p3) {
  std::lock_guard lock(mutex_);
  for (auto& [h, l] : lines_) {
    if (l.device != device) continue;
    if (message == LINE_LINEDEVSTATE && !(p1 & kAlwaysSentLineStates) && !(l.line_states & p1)) continue;
    if (message == LINE_ADDRESSSTATE && !(l.address_states & p2)) continue;
    enqueue(l.app, QueuedEvent{h, message, l.instance, p1, p2, p3});
  }
}

void Core::phone_event(DWORD device, DWORD message, DWORD p1, DWORD p2, DWORD p3) {
  std::lock_guard lock(mutex_);
  for (auto& [h, p] : phones_) {
    if (p.device != device) continue;
    // PHONESTATE_REINIT goes out regardless of the subscription; other phone states need their bit
    // set.
    if (message == PHONE_STATE && p1 != PHONESTATE_REINIT && !(p.phone_states & p1)) continue;
    enqueue(p.app, QueuedEvent{h, message, p.instance, p1, p2, p3});
  }
}

void Core::line_created(DWORD device) {
  std::lock_guard lock(mutex_);
  broadcast_line(LINE_CREATE, device, 0, 0);
}

void Core::phone_created(DWORD device) {
  std::lock_guard lock(mutex_);
  broadcast_phone(PHONE_CREATE, device, 0, 0);
}

// Tells all applications to shut down and initialize again. It is broadcast, not sent through
// line_event, so that applications without an open line or phone hear of it too.
void Core::reinit() {
  std::lock_guard lock(mutex_);
  broadcast_line(LINE_LINEDEVSTATE, LINEDEVSTATE_REINIT, 0, 0);
  broadcast_phone(PHONE_STATE, PHONESTATE_REINIT, 0, 0);
}

// ---- Line applications and devices

LONG Core::line_initialize(LPHLINEAPP out, LINECALLBACK callback, LPCSTR name, LPDWORD num_devs) {
  if (out == nullptr || callback == nullptr || num_devs == nullptr) return LINEERR_INVALPOINTER;
  std::lock_guard lock(mutex_);
  Provider* provider = provider_locked();
  // The handle is needed before the record exists, because the waker is built for it. If no waker
  // can be made, nothing has been stored and only a handle value is used up.
  const DWORD handle = next_handle();
  std::unique_ptr<Waker> waker = make_waker(handle);
  if (!waker) return LINEERR_OPERATIONFAILED;
  App a;
  a.handle = handle;
  a.line_callback = callback;
  a.name = name != nullptr ? name : "Unknown Application";
  a.waker = std::move(waker);
  apps_[handle] = std::move(a);
  // The order of initialization matters later: request_make_call takes the first registered
  // application in this list.
  app_order_.push_back(handle);
  *out = handle;
  *num_devs = provider->line_count();
  return 0;
}

LONG Core::line_shutdown(HLINEAPP handle) {
  std::lock_guard lock(mutex_);
  if (app(handle, false) == nullptr) return LINEERR_INVALAPPHANDLE;
  drop_app_locked(handle);
  return 0;
}

// Shared checks for functions that take a device, a negotiated version and an extension version.
// It returns 0 or the error to pass on; no extensions are supported, so ext must be 0. The caller
// must hold mutex_.
LONG Core::check_line_device(DWORD device, DWORD version, DWORD ext) {
  if (device >= provider_locked()->line_count()) return LINEERR_BADDEVICEID;
  if (version < kLowestVersion || version > TAPI_CURRENT_VERSION) return LINEERR_INCOMPATIBLEAPIVERSION;
  if (ext != 0) return LINEERR_INCOMPATIBLEEXTVERSION;
  return 0;
}

LONG Core::line_negotiate(HLINEAPP handle, DWORD device, DWORD low, DWORD high, LPDWORD version,
                          LPLINEEXTENSIONID ext) {
  std::lock_guard lock(mutex_);
  if (app(handle, false) == nullptr) return LINEERR_INVALAPPHANDLE;
  if (device >= provider_locked()->line_count()) return LINEERR_BADDEVICEID;
  if (version == nullptr) return LINEERR_INVALPOINTER;
  // The caller's range must overlap the supported one, and the result is the highest version in
  // both. A range from 0x00010003 to 0x7FFFFFFF yields TAPI_CURRENT_VERSION, while one that ends
  // below 0x00010003 is refused.
  if (high < kLowestVersion || low > TAPI_CURRENT_VERSION || low > high) return LINEERR_INCOMPATIBLEAPIVERSION;
  *version = std::min(high, TAPI_CURRENT_VERSION);
  if (ext != nullptr) *ext = LINEEXTENSIONID{};
  return 0;
}

// Records whether an application has priority, 0 or 1, for a media mode or, when media_mode is 0,
// for a request mode.
LONG Core::set_app_priority(LPCSTR name, DWORD media_mode, DWORD request_mode, DWORD priority) {
  if (name == nullptr || *name == 0) return LINEERR_INVALAPPNAME;
  if (priority > 1) return LINEERR_INVALPARAM;
  if (media_mode == 0) {
    if (request_mode != LINEREQUESTMODE_MAKECALL && request_mode != LINEREQUESTMODE_MEDIACALL) {
      return LINEERR_INVALREQUESTMODE;
    }
  } else if ((media_mode & (media_mode - 1)) != 0 || media_mode > LAST_LINEMEDIAMODE) {
    return LINEERR_INVALMEDIAMODE;
  }
  std::lock_guard lock(mutex_);
  // The newlines keep the parts of the key apart. Name "dialer", media mode 4 and request mode 0
  // give "dialer\n4\n0"; setting the same combination again overwrites the value.
  priorities_[std::string(name) + '\n' + std::to_string(media_mode) + '\n' + std::to_string(request_mode)] = priority;
  return 0;
}

LONG Core::line_dev_caps(HLINEAPP handle, DWORD device, DWORD version, DWORD ext, LPLINEDEVCAPS caps) {
  std::lock_guard lock(mutex_);
  if (app(handle, false) == nullptr) return LINEERR_INVALAPPHANDLE;
  if (LONG r = check_line_device(device, version, ext)) return r;
  if (caps == nullptr) return LINEERR_INVALPOINTER;
  VarWriter w(caps, sizeof(LINEDEVCAPS));
  if (!w.ok()) return LINEERR_STRUCTURETOOSMALL;
  const LineDevice& d = *provider_->line(device);
  caps->dwPermanentLineID = d.permanent_id;
  caps->dwStringFormat = STRINGFORMAT_ASCII;
  caps->dwAddressModes = LINEADDRESSMODE_ADDRESSID;
  caps->dwNumAddresses = static_cast<DWORD>(d.addresses.size());
  caps->dwBearerModes = d.bearer_modes;
  caps->dwMediaModes = d.media_modes;
  caps->dwGenerateToneModes = LINETONEMODE_CUSTOM | LINETONEMODE_BEEP | LINETONEMODE_BILLING |
                              LINETONEMODE_BUSY | LINETONEMODE_RINGBACK;
  // The limits reported here are enforced elsewhere: 3 tones in generate_tone and, below, 8
  // entries in monitor_tones. They have to be changed together.
  caps->dwGenerateToneMaxNumFreq = 3;
  caps->dwGenerateDigitModes = LINEDIGITMODE_PULSE | LINEDIGITMODE_DTMF;
  caps->dwMonitorToneMaxNumFreq = 3;
  caps->dwMonitorToneMaxNumEntries = 8;
  caps->dwMonitorDigitModes = LINEDIGITMODE_PULSE | LINEDIGITMODE_DTMF | LINEDIGITMODE_DTMFEND;
  // The close-drop flag announces what close_line_locked does: closing a line drops the live calls
  // that lose their last owner.
  caps->dwDevCapFlags = LINEDEVCAPFLAGS_CLOSEDROP | LINEDEVCAPFLAGS_DIALBILLING |
                        LINEDEVCAPFLAGS_DIALQUIET | LINEDEVCAPFLAGS_DIALDIALTONE;
  caps->dwMaxNumActiveCalls = d.max_active_calls;
  caps->dwAnswerMode = LINEANSWERMODE_HOLD;
  caps->dwRingModes = 1;
  caps->dwLineStates = kLineStates;
  caps->dwLineFeatures = LINEFEATURE_MAKECALL;
  w.add_text(&caps->dwProviderInfoSize, &caps->dwProviderInfoOffset, d.provider_info);
  w.add_text(&caps->dwLineNameSize, &caps->dwLineNameOffset, d.name);
  w.finish();
  return 0;
}

LONG Core::address_caps(HLINEAPP handle, DWORD device, DWORD address, DWORD version, DWORD ext,
                        LPLINEADDRESSCAPS caps) {
  std::lock_guard lock(mutex_);
  if (app(handle, false) == nullptr) return LINEERR_INVALAPPHANDLE;
  if (LONG r = check_line_device(device, version, ext)) return r;
  const LineDevice& d = *provider_->line(device);
  // Also guards the direct index into d.addresses further down.
  if (address >= d.addresses.size()) return LINEERR_INVALADDRESSID;
  if (caps == nullptr) return LINEERR_INVALPOINTER;
  VarWriter w(caps, sizeof(LINEADDRESSCAPS));
  if (!w.ok()) return LINEERR_STRUCTURETOOSMALL;
  constexpr DWORD kPartyFlags = LINECALLPARTYID_BLOCKED | LINECALLPARTYID_OUTOFAREA |
                                LINECALLPARTYID_NAME | LINECALLPARTYID_ADDRESS | LINECALLPARTYID_UNKNOWN;
  caps->dwLineDeviceID = device;
  caps->dwAddressSharing = LINEADDRESSSHARING_PRIVATE;
  caps->dwAddressStates = kAddressStates;
  caps->dwCallInfoStates = LINECALLINFOSTATE_OTHER | LINECALLINFOSTATE_BEARERMODE | LINECALLINFOSTATE_RATE |
                           LINECALLINFOSTATE_MEDIAMODE | LINECALLINFOSTATE_CALLERID |
                           LINECALLINFOSTATE_CALLEDID | LINECALLINFOSTATE_CONNECTEDID |
                           LINECALLINFOSTATE_DIALPARAMS | LINECALLINFOSTATE_MONITORMODES;
  caps->dwCallerIDFlags = kPartyFlags;
  caps->dwCalledIDFlags = kPartyFlags;
  caps->dwConnectedIDFlags = kPartyFlags;
  caps->dwRedirectionIDFlags = LINECALLPARTYID_UNKNOWN;
  caps->dwRedirectingIDFlags = LINECALLPARTYID_UNKNOWN;
  caps->dwCallStates = LINECALLSTATE_IDLE | LINECALLSTATE_OFFERING | LINECALLSTATE_DIALTONE |
                       LINECALLSTATE_DIALING | LINECALLSTATE_RINGBACK | LINECALLSTATE_BUSY |
                       LINECALLSTATE_CONNECTED | LINECALLSTATE_ONHOLD | LINECALLSTATE_DISCONNECTED;
  caps->dwDialToneModes = LINEDIALTONEMODE_NORMAL;
  caps->dwBusyModes = LINEBUSYMODE_STATION;
  caps->dwDisconnectModes = LINEDISCONNECTMODE_NORMAL | LINEDISCONNECTMODE_BUSY | LINEDISCONNECTMODE_UNKNOWN;
  caps->dwMaxNumActiveCalls = d.max_active_calls;
  caps->dwMaxNumOnHoldCalls = 1;
  caps->dwAddrCapFlags = LINEADDRCAPFLAGS_DIALED;
  caps->dwCallFeatures = LINECALLFEATURE_ANSWER | LINECALLFEATURE_DIAL | LINECALLFEATURE_DROP |
                         LINECALLFEATURE_GENERATEDIGITS | LINECALLFEATURE_GENERATETONE |
                         LINECALLFEATURE_HOLD | LINECALLFEATURE_MONITORDIGITS |
                         LINECALLFEATURE_MONITORMEDIA | LINECALLFEATURE_MONITORTONES |
                         LINECALLFEATURE_SETCALLPARAMS;
  caps->dwAddressFeatures = LINEADDRFEATURE_MAKECALL;
  w.add_text(&caps->dwAddressSize, &caps->dwAddressOffset, d.addresses[address]);
  w.finish();
  return 0;
}

// Opens a line and stores its handle in *out. Nothing is recorded until all checks have passed, so
// a failure leaves no line behind.
LONG Core::line_open(HLINEAPP handle, DWORD device, LPHLINE out, DWORD version, DWORD ext,
                     DWORD_PTR instance, DWORD privileges, DWORD media_modes, const LINECALLPARAMS* params) {
  std::lock_guard lock(mutex_);
  if (app(handle, false) == nullptr) return LINEERR_INVALAPPHANDLE;
  if (out == nullptr) return LINEERR_INVALPOINTER;
  if (params != nullptr && params->dwTotalSize < sizeof(LINECALLPARAMS)) return LINEERR_STRUCTURETOOSMALL;
  Provider* provider = provider_locked();
  if (device == LINEMAPPER) {
    if (params == nullptr) return LINEERR_INVALPOINTER;
    const DWORD wanted_media = media_modes | params->dwMediaMode;
    // The device count serves as "not found", as it is one past the last valid id.
    device = provider->line_count();
    for (DWORD d = 0; d < provider->line_count(); ++d) {
      const LineDevice& ld = *provider->line(d);
      const bool bearer_ok = params->dwBearerMode == 0 || (ld.bearer_modes & params->dwBearerMode);
      // All wanted media modes must be supported. For wanted modes 4|8, a device with only 4 gives
      // 4, not 12, and is passed over; one with 4|8|16 gives 12 and is taken. A bearer mode of 0
      // in params accepts any bearer.
      if (bearer_ok && (ld.media_modes & wanted_media) == (wanted_media & ~LINEMEDIAMODE_UNKNOWN)) {
        device = d;
        break;
      }
    }
    if (device == provider->line_count()) return LINEERR_LINEMAPPERFAILED;
  }
  if (LONG r = check_line_device(device, version, ext)) return r;
  constexpr DWORD kAll = LINECALLPRIVILEGE_NONE | LINECALLPRIVILEGE_MONITOR | LINECALLPRIVILEGE_OWNER;
  // Monitor and owner may be combined, but LINECALLPRIVILEGE_NONE must stand alone, and 0 is not a
  // way to say "none".
  if (privileges == 0 || (privileges & ~kAll) ||
      ((privileges & LINECALLPRIVILEGE_NONE) && privileges != LINECALLPRIVILEGE_NONE)) {
    return LINEERR_INVALPRIVSELECT;
  }
  const LineDevice& d = *provider->line(device);
  if (privileges & LINECALLPRIVILEGE_OWNER) {
    // An owner must name at least one media mode, as these decide which new calls it is given.
    // LINEMEDIAMODE_UNKNOWN is accepted even if the device does not list it.
    if (media_modes == 0 || (media_modes & ~(d.media_modes | LINEMEDIAMODE_UNKNOWN))) return LINEERR_INVALMEDIAMODE;
  }
  Line l;
  l.handle = next_handle();
  l.app = handle;
  l.device = device;
  l.instance = instance;
  l.privileges = privileges;
  // Media modes mean something only for an owner; for other privileges whatever the caller passed
  // is stored as 0.
  l.media_modes = (privileges & LINECALLPRIVILEGE_OWNER) ? media_modes : 0;
  lines_[l.handle] = l;
  *out = l.handle;
  return 0;
}

LONG Core::line_close(HLINE handle) {
  std::lock_guard lock(mutex_);
  if (line(handle) == nullptr) return LINEERR_INVALLINEHANDLE;
  close_line_locked(handle);
  return 0;
}

LONG Core::line_get_id(HLINE handle, DWORD address, HCALL hcall, DWORD select, LPVARSTRING out,
                       LPCSTR device_class) {
  std::lock_guard lock(mutex_);
  Line* l = line(handle);
  // For a call selection the line comes from the call, replacing whatever handle named, so an
  // invalid line handle is no error in that case.
  if (select == LINECALLSELECT_CALL) {
    Call* c = call(hcall);
    if (c == nullptr) return LINEERR_INVALCALLHANDLE;
    l = line(c->line);
  } else if (l == nullptr) {
    return LINEERR_INVALLINEHANDLE;
  }
  if (l == nullptr) return LINEERR_INVALCALLHANDLE;
  if (select == LINECALLSELECT_ADDRESS) {
    if (address >= provider_->line(l->device)->addresses.size()) return LINEERR_INVALADDRESSID;
  } else if (select != LINECALLSELECT_LINE && select != LINECALLSELECT_CALL) {
    return LINEERR_INVALCALLSELECT;
  }
  if (out == nullptr || device_class == nullptr) return LINEERR_INVALPOINTER;
  if (!equals_ignoring_case(device_class, "tapi/line")) return LINEERR_INVALDEVICECLASS;
  VarWriter w(out, sizeof(VARSTRING));
  if (!w.ok()) return LINEERR_STRUCTURETOOSMALL;
  // The device id is returned as raw bytes of a DWORD, not as text, hence the binary format.
  out->dwStringFormat = STRINGFORMAT_BINARY;
  const DWORD device = l->device;
  w.add(&out->dwStringSize, &out->dwStringOffset, &device, sizeof(device));
  w.finish();
  return 0;
}

LONG Core::get_num_rings(HLINE handle, DWORD address, LPDWORD rings) {
  std::lock_guard lock(mutex_);
  Line* l = line(handle);
  if (l == nullptr) return LINEERR_INVALLINEHANDLE;
  if (address >= provider_->line(l->device)->addresses.size()) return LINEERR_INVALADDRESSID;
  if (rings == nullptr) return LINEERR_INVALPOINTER;
  // The smallest count set by any line open on the device wins, so that the most impatient
  // application decides: counts of 4 and 2 give 2. If no line has set one for this address, the
  // result is 0xFFFFFFFF.
  DWORD least = 0xFFFFFFFF;
  for (auto& [h, other] : lines_) {
    if (other.device != l->device) continue;
    auto it = other.rings.find(address);
    if (it != other.rings.end()) least = std::min(least, it->second);
  }
  *rings = least;
  return 0;
}

LONG Core::set_num_rings(HLINE handle, DWORD address, DWORD rings) {
  std::lock_guard lock(mutex_);
  Line* l = line(handle);
  if (l == nullptr) return LINEERR_INVALLINEHANDLE;
  if (address >= provider_->line(l->device)->addresses.size()) return LINEERR_INVALADDRESSID;
  l->rings[address] = rings;
  return 0;
}

LONG Core::set_status_messages(HLINE handle, DWORD line_states, DWORD address_states) {
  std::lock_guard lock(mutex_);
  Line* l = line(handle);
  if (l == nullptr) return LINEERR_INVALLINEHANDLE;
  if (line_states & ~kLineStates) return LINEERR_INVALLINESTATE;
  if (address_states & ~kAddressStates) return LINEERR_INVALADDRESSSTATE;
  // Both masks are replaced, not added to, so passing 0 ends a subscription. The states in
  // kAlwaysSentLineStates arrive regardless.
  l->line_states = line_states;
  l->address_states = address_states;
  return 0;
}

// The device name is copied under the lock, as the provider could be replaced while the dialog is
// open. A null or empty class is accepted along with "tapi/line".
LONG Core::config_dialog(DWORD device, HWND owner, LPCSTR device_class) {
  std::string name;
  {
    std::lock_guard lock(mutex_);
    if (device >= provider_locked()->line_count()) return LINEERR_BADDEVICEID;
    if (device_class != nullptr && *device_class != 0 && !equals_ignoring_case(device_class, "tapi/line")) {
      return LINEERR_INVALDEVICECLASS;
    }
    name = provider_->line(device)->name;
  }
  // The dialog runs a modal loop: events may be dispatched meanwhile, so no lock is held.
  run_config_dialog(owner, name);
  return 0;
}

// ---- Assisted telephony

LONG Core::register_request_recipient(HLINEAPP handle, DWORD instance, DWORD mode, DWORD enable) {
  std::lock_guard lock(mutex_);
  App* a = app(handle, false);
  if (a == nullptr) return LINEERR_INVALAPPHANDLE;
  constexpr DWORD kModes = LINEREQUESTMODE_MAKECALL | LINEREQUESTMODE_MEDIACALL;
  if (mode == 0 || (mode & ~kModes)) return LINEERR_INVALREQUESTMODE;
  if (enable) {
    a->request_modes |= mode;
    // There is one instance value per application, so a later registration for another mode
    // replaces the value given earlier.
    a->registration_instance = instance;
  } else {
    a->request_modes &= ~mode;
    // Once the application no longer takes make-call requests, get_request would refuse it, so
    // those still waiting are discarded.
    if (!(a->request_modes & LINEREQUESTMODE_MAKECALL)) a->requests.clear();
  }
  return 0;
}

// Hands over the oldest waiting request and removes it. LINEERR_NOREQUEST marks an empty queue, so
// an application can call this until it gets that result.
LONG Core::get_request(HLINEAPP handle, DWORD mode, LPVOID buffer) {
  std::lock_guard lock(mutex_);
  App* a = app(handle, false);
  if (a == nullptr) return LINEERR_INVALAPPHANDLE;
  if (mode != LINEREQUESTMODE_MAKECALL) return LINEERR_INVALREQUESTMODE;
  if (!(a->request_modes & mode)) return LINEERR_NOTREGISTERED;
  if (buffer == nullptr) return LINEERR_INVALPOINTER;
  if (a->requests.empty()) return LINEERR_NOREQUEST;
  std::memcpy(buffer, &a->requests.front(), sizeof(LINEREQMAKECALL));
  a->requests.pop_front();
  return 0;
}

// Queues a call request for the first registered application in initialization order and tells it
// with LINE_REQUEST. The request's text stays in the queue until get_request fetches it.
LONG Core::request_make_call(LPCSTR dest, LPCSTR app_name, LPCSTR called_party, LPCSTR comment) {
  if (dest == nullptr || *dest == 0 || std::strlen(dest) >= TAPI_MAXDESTADDRESSSIZE) return TAPIERR_INVALDESTADDRESS;
  std::lock_guard lock(mutex_);
  auto it = std::find_if(app_order_.begin(), app_order_.end(), [&](DWORD h) {
    return apps_.at(h).request_modes & LINEREQUESTMODE_MAKECALL;
  });
  if (it == app_order_.end()) return TAPIERR_NOREQUESTRECIPIENT;
  App& a = apps_.at(*it);
  constexpr size_t kQueueLimit = 16;
  // A recipient that does not fetch its requests can hold up to 16; the next one is refused until
  // it takes one out.
  if (a.requests.size() >= kQueueLimit) return TAPIERR_REQUESTQUEUEFULL;
  LINEREQMAKECALL request{};
  // Copies at most size - 1 characters into a zeroed structure, so the last byte stays 0 and
  // overlong text is cut but terminated. A null source leaves the field empty.
  auto copy = [](char* to, size_t size, LPCSTR from) {
    if (from != nullptr) std::strncpy(to, from, size - 1);
  };
  copy(request.szDestAddress, sizeof(request.szDestAddress), dest);
  copy(request.szAppName, sizeof(request.szAppName), app_name);
  copy(request.szCalledParty, sizeof(request.szCalledParty), called_party);
  copy(request.szComment, sizeof(request.szComment), comment);
  a.requests.push_back(request);
  enqueue(a.handle, QueuedEvent{0, LINE_REQUEST, a.registration_instance, LINEREQUESTMODE_MAKECALL, 0, 0});
  return 0;
}

// ---- Layer interface

void install_provider(std::shared_ptr<Provider> provider) { Core::get().install(std::move(provider)); }

// For callers that gave lineMakeCall a variable which is about to go away; afterwards the core
// will not write to it.
void forget_call_handle_output(LPHCALL output) { Core::get().forget_output(output); }

}  // namespace qv::tapi
