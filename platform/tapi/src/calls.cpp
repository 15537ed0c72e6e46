// The call functions of the core.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "core.h"
#include "var_struct.h"

namespace qv::tapi {
namespace {

// 0x7FFE has bits 1 to 14 set, so a mask test against its complement refuses bit 0 and everything
// from bit 15 up.
constexpr DWORD kAllMediaModes = 0x7FFE;  // LINEMEDIAMODE_UNKNOWN .. LINEMEDIAMODE_VOICEVIEW

// v & (v - 1) clears the lowest set bit, so the result is 0 only when there was a single bit: 8 &
// 7 is 0, while 6 & 5 leaves 4. Zero has no bit to clear and is excluded by the first test.
bool single_bit(DWORD v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

// Starts an outgoing call and returns a positive request id. The call record is made at once and
// marked pending; request_completed later either publishes its handle through out or removes the
// record. Until then to_call_handles stores the call's events in the record, so the application
// does not see an event for a handle it has not yet received.
LONG Core::make_call(HLINE handle, LPHCALL out, LPCSTR dest, DWORD country, const LINECALLPARAMS* params) {
  std::lock_guard lock(mutex_);
  Line* l = line(handle);
  if (l == nullptr) return LINEERR_INVALLINEHANDLE;
  if (out == nullptr) return LINEERR_INVALPOINTER;
  if (params != nullptr && params->dwTotalSize < sizeof(LINECALLPARAMS)) return LINEERR_STRUCTURETOOSMALL;
  const LineDevice& d = *provider_->line(l->device);
  DWORD address = 0;
  // Only an explicit address id in params moves the call off address 0; other address modes fall
  // back to 0 as well. A device without addresses therefore fails the range check below.
  if (params != nullptr && params->dwAddressMode == LINEADDRESSMODE_ADDRESSID) address = params->dwAddressID;
  if (address >= d.addresses.size()) return LINEERR_INVALADDRESSID;
  // A null destination is allowed and reaches the provider as an empty string, for a call that is
  // dialed later.
  if (dest != nullptr && !is_dialable_text(dest)) return LINEERR_INVALADDRESS;

  const LONG id = next_request();
  const HCALL h = next_handle();
  Call& c = calls_[h];
  c.handle = h;
  c.line = handle;
  c.app = l->app;
  c.privilege = LINECALLPRIVILEGE_OWNER;
  c.pending = true;
  // The request must be registered before the provider is called, because request_completed
  // ignores an id it cannot find.
  requests_[id] = Request{l->app, false, l->instance, handle, h, out};
  // The provider writes the call's identity into the record before it reports anything.
  const LONG r = provider_->make_call(id, l->device, address, dest != nullptr ? dest : "", country, params, &c.call);
  // A negative result means the provider refused the call outright, so no reply will be queued.
  // Both records go, or a handle the application never received would stay in calls_.
  if (r < 0) {
    requests_.erase(id);
    calls_.erase(h);
    return r;
  }
  return id;
}

// Lists the calls on the line's device, or on one of its addresses, for which this application has
// no handle yet, and gives it a monitor handle to each. A second call with nothing new in between
// finds none, since the calls are then known.
LONG Core::get_new_calls(HLINE handle, DWORD address, DWORD select, LPLINECALLLIST list) {
  std::lock_guard lock(mutex_);
  Line* l = line(handle);
  if (l == nullptr) return LINEERR_INVALLINEHANDLE;
  if (select == LINECALLSELECT_ADDRESS) {
    if (address >= provider_->line(l->device)->addresses.size()) return LINEERR_INVALADDRESSID;
  } else if (select != LINECALLSELECT_LINE) {
    return LINEERR_INVALCALLSELECT;
  }
  if (list == nullptr) return LINEERR_INVALPOINTER;
  VarWriter w(list, sizeof(LINECALLLIST));
  if (!w.ok()) return LINEERR_STRUCTURETOOSMALL;

  std::vector<CallId> fresh;
  for (CallId pc : provider_->calls(l->device)) {
    const CallDetails* details = provider_->call(pc);
    if (details == nullptr || (select == LINECALLSELECT_ADDRESS && details->address_id != address)) continue;
    // The test is per application, not per line: a call this application already holds through
    // another of its lines is not new, while a handle held by another application does not count.
    const bool known = std::any_of(calls_.begin(), calls_.end(), [&](const auto& e) {
      return e.second.call == pc && e.second.app == l->app;
    });
    if (!known) fresh.push_back(pc);
  }
  // Handles are made only when the list can carry them, so a list that is too small loses none.
  const DWORD bytes = static_cast<DWORD>(fresh.size() * sizeof(HCALL));
  const DWORD at = w.reserve(bytes);
  // With no room in the list, no handle is made and the entry fields are left alone; the function
  // still returns 0, and the same calls are found again when the application retries with a larger
  // buffer.
  if (at != 0) {
    for (size_t i = 0; i < fresh.size(); ++i) {
      const HCALL h = next_handle();
      Call& c = calls_[h];
      c.handle = h;
      c.line = handle;
      c.app = l->app;
      c.call = fresh[i];
      c.privilege = LINECALLPRIVILEGE_MONITOR;
      // Copying bytes works whatever the alignment of the position the writer reserved.
      std::memcpy(w.base() + at + i * sizeof(HCALL), &h, sizeof(HCALL));
    }
    list->dwCallsNumEntries = static_cast<DWORD>(fresh.size());
    list->dwCallsSize = bytes;
    list->dwCallsOffset = at;
  }
  w.finish();
  return 0;
}

// Fills the caller's LINECALLINFO from the provider's details of the call, plus what only the core
// knows: the handle's line and the number of owner and monitor handles. Ownership is not needed.
LONG Core::call_info(HCALL handle, LPLINECALLINFO info) {
  std::lock_guard lock(mutex_);
  Call* c = call(handle);
  if (c == nullptr) return LINEERR_INVALCALLHANDLE;
  const CallDetails* d = provider_->call(c->call);
  if (d == nullptr) return LINEERR_INVALCALLHANDLE;
  if (info == nullptr) return LINEERR_INVALPOINTER;
  VarWriter w(info, sizeof(LINECALLINFO));
  if (!w.ok()) return LINEERR_STRUCTURETOOSMALL;
  DWORD owners = 0, monitors = 0;
  std::string app_name;
  // Handles of every application to the same provider call are counted. With two owner handles and
  // one monitor handle the result is 2 and 1, and the application name comes from the first owner
  // in map order that has a non-empty one.
  for (auto& [h, other] : calls_) {
    if (other.call != c->call) continue;
    if (other.privilege == LINECALLPRIVILEGE_OWNER) {
      ++owners;
      if (app_name.empty() && apps_.count(other.app)) app_name = apps_.at(other.app).name;
    } else {
      ++monitors;
    }
  }
  info->hLine = c->line;
  info->dwLineDeviceID = d->device;
  info->dwAddressID = d->address_id;
  info->dwBearerMode = d->bearer_mode;
  info->dwRate = d->rate;
  info->dwMediaMode = d->media_mode;
  info->dwCallID = c->call;
  info->dwCallStates = LINECALLSTATE_IDLE | LINECALLSTATE_OFFERING | LINECALLSTATE_DIALTONE |
                       LINECALLSTATE_DIALING | LINECALLSTATE_RINGBACK | LINECALLSTATE_BUSY |
                       LINECALLSTATE_CONNECTED | LINECALLSTATE_ONHOLD | LINECALLSTATE_DISCONNECTED;
  info->dwMonitorDigitModes = d->monitor_digit_modes;
  info->dwMonitorMediaModes = d->monitor_media_modes;
  info->DialParams = d->dial_params;
  info->dwOrigin = d->origin;
  info->dwReason = d->reason;
  info->dwNumOwners = owners;
  info->dwNumMonitors = monitors;
  info->dwCountryCode = d->country_code;
  info->dwTrunk = 0xFFFFFFFF;
  // Ties one party's source data to the fields of info it fills, so that the loop below treats the
  // five parties alike. The members point into info and into the provider's details, so a Party
  // must not outlive this call.
  struct Party {
    const PartyId& id;
    DWORD* flags;
    DWORD *size, *offset, *name_size, *name_offset;
  };
  const Party parties[] = {
      {d->caller, &info->dwCallerIDFlags, &info->dwCallerIDSize, &info->dwCallerIDOffset,
       &info->dwCallerIDNameSize, &info->dwCallerIDNameOffset},
      {d->called, &info->dwCalledIDFlags, &info->dwCalledIDSize, &info->dwCalledIDOffset,
       &info->dwCalledIDNameSize, &info->dwCalledIDNameOffset},
      {d->connected, &info->dwConnectedIDFlags, &info->dwConnectedIDSize, &info->dwConnectedIDOffset,
       &info->dwConnectedIDNameSize, &info->dwConnectedIDNameOffset},
      {d->redirection, &info->dwRedirectionIDFlags, &info->dwRedirectionIDSize,
       &info->dwRedirectionIDOffset, &info->dwRedirectionIDNameSize, &info->dwRedirectionIDNameOffset},
      {d->redirecting, &info->dwRedirectingIDFlags, &info->dwRedirectingIDSize,
       &info->dwRedirectingIDOffset, &info->dwRedirectingIDNameSize, &info->dwRedirectingIDNameOffset},
  };
  for (const Party& p : parties) {
    *p.flags = p.id.flags;
    w.add_text(p.size, p.offset, p.id.number);
    w.add_text(p.name_size, p.name_offset, p.id.name);
  }
  w.add_text(&info->dwAppNameSize, &info->dwAppNameOffset, app_name);
  w.add_text(&info->dwDisplayableAddressSize, &info->dwDisplayableAddressOffset, d->displayable_address);
  w.add_text(&info->dwCalledPartySize, &info->dwCalledPartyOffset, d->called_party);
  w.add_text(&info->dwCommentSize, &info->dwCommentOffset, d->comment);
  w.finish();
  return 0;
}

// Gives up one handle. Other handles to the same call stay valid, and the provider's call is
// released only if it is idle and this was the last one.
LONG Core::deallocate_call(HCALL handle) {
  std::lock_guard lock(mutex_);
  Call* c = call(handle);
  if (c == nullptr) return LINEERR_INVALCALLHANDLE;
  // Copied because c points into calls_ and dangles after the erase below, while release_if_unheld
  // still needs the id.
  const CallId pc = c->call;
  if (c->privilege == LINECALLPRIVILEGE_OWNER) {
    const bool other_owner = std::any_of(calls_.begin(), calls_.end(), [&](const auto& e) {
      return e.first != handle && e.second.call == pc && e.second.privilege == LINECALLPRIVILEGE_OWNER;
    });
    const CallDetails* d = provider_->call(pc);
    // The last owner may not leave a live call without anyone able to drop it. Monitors skip this
    // check, and so does an owner whose call the provider no longer knows.
    if (!other_owner && d != nullptr && d->state != LINECALLSTATE_IDLE) return LINEERR_INVALCALLSTATE;
  }
  // A lineMakeCall may still be under way for this handle. Its request stays so that LINE_REPLY is
  // sent, but it no longer refers to the erased call or writes to the application's variable.
  for (auto& [id, request] : requests_) {
    if (request.new_call == handle) {
      request.new_call = 0;
      request.output = nullptr;
    }
  }
  calls_.erase(handle);
  release_if_unheld(pc);
  return 0;
}

// Common path of the asynchronous call operations. The first switch checks the call state and
// arguments without side effects, then a request is registered and the second switch hands it to
// the provider. For example, a hold that returns 5 is answered later by request_completed(5, 0),
// which queues LINE_REPLY with 5 and 0 as its first two parameters.
LONG Core::call_request(HCALL handle, CallOp op, const CallArgs& args) {
  std::lock_guard lock(mutex_);
  Call* c = call(handle);
  if (c == nullptr) return LINEERR_INVALCALLHANDLE;
  if (c->privilege != LINECALLPRIVILEGE_OWNER) return LINEERR_NOTOWNER;
  const CallDetails* d = provider_->call(c->call);
  Line* l = line(c->line);
  if (d == nullptr || l == nullptr) return LINEERR_INVALCALLHANDLE;
  const DWORD state = d->state;
  switch (op) {
    case CallOp::kAnswer:
      if (state != LINECALLSTATE_OFFERING && state != LINECALLSTATE_ACCEPTED) return LINEERR_INVALCALLSTATE;
      break;
    case CallOp::kDial:
      // Call states are single bits, so one mask test covers all five states in which dialing is
      // accepted.
      if (!(state & (LINECALLSTATE_DIALTONE | LINECALLSTATE_DIALING | LINECALLSTATE_RINGBACK |
                     LINECALLSTATE_PROCEEDING | LINECALLSTATE_CONNECTED))) {
        return LINEERR_INVALCALLSTATE;
      }
      if (!is_dialable_text(args.text) || args.text.empty()) return LINEERR_INVALADDRESS;
      break;
    case CallOp::kDrop:
      if (state == LINECALLSTATE_IDLE) return LINEERR_INVALCALLSTATE;
      break;
    case CallOp::kHold:
      if (state != LINECALLSTATE_CONNECTED) return LINEERR_INVALCALLSTATE;
      break;
    case CallOp::kSetCallParams:
      if (state == LINECALLSTATE_IDLE) return LINEERR_INVALCALLSTATE;
      // Exactly one bearer mode must be named, and the call's device must support it.
      if (!single_bit(args.bearer_mode) || !(provider_->line(d->device)->bearer_modes & args.bearer_mode)) {
        return LINEERR_INVALBEARERMODE;
      }
      if (args.min_rate > args.max_rate) return LINEERR_INVALRATE;
      break;
  }
  const LONG id = next_request();
  // The request names no new call and no output, so its completion queues a plain LINE_REPLY and
  // leaves the call records alone.
  requests_[id] = Request{c->app, false, l->instance, c->line, 0, nullptr};
  const CallId pc = c->call;
  LONG r = 0;
  switch (op) {
    case CallOp::kAnswer: r = provider_->answer(id, pc); break;
    case CallOp::kDial: r = provider_->dial(id, pc, args.text); break;
    case CallOp::kDrop: r = provider_->drop(id, pc); break;
    case CallOp::kHold: r = provider_->hold(id, pc); break;
    case CallOp::kSetCallParams:
      r = provider_->set_call_params(id, pc, args.bearer_mode, args.min_rate, args.max_rate,
                                     args.dial_params ? &*args.dial_params : nullptr);
      break;
  }
  // A refusal is reported by the return value alone; with the request erased, no LINE_REPLY
  // follows for this id.
  if (r < 0) {
    requests_.erase(id);
    return r;
  }
  return id;
}

// Returns 0, not a request id: the outcome reaches the application as a queued LINE_GENERATE
// event. Only an owner may generate digits.
LONG Core::generate_digits(HCALL handle, DWORD mode, LPCSTR digits) {
  std::lock_guard lock(mutex_);
  Call* c = call(handle);
  if (c == nullptr) return LINEERR_INVALCALLHANDLE;
  if (c->privilege != LINECALLPRIVILEGE_OWNER) return LINEERR_NOTOWNER;
  if (mode != LINEDIGITMODE_PULSE && mode != LINEDIGITMODE_DTMF) return LINEERR_INVALDIGITMODE;
  const Line* l = line(c->line);
  // A null string cancels generation. Only the event is queued; the provider is not called.
  if (digits == nullptr) {
    enqueue(c->app, QueuedEvent{handle, LINE_GENERATE, l->instance, LINEGENERATETERM_CANCEL, 0, 0});
    return 0;
  }
  const char* allowed = mode == LINEDIGITMODE_PULSE ? "0123456789" : "0123456789*#ABCDabcd!,";
  // The whole string is checked before anything is sent, so "12#" in pulse mode fails at '#' and
  // not even the 1 is generated. The loop stops at the terminator, which strchr would otherwise
  // find in any list.
  for (const char* p = digits; *p; ++p) {
    if (std::strchr(allowed, *p) == nullptr) return LINEERR_INVALDIGITS;
  }
  if (LONG r = provider_->generate_digits(c->call, mode, digits); r < 0) return r;
  enqueue(c->app, QueuedEvent{handle, LINE_GENERATE, l->instance, LINEGENERATETERM_DONE, 0, 0});
  return 0;
}

LONG Core::generate_tone(HCALL handle, DWORD mode, DWORD num_tones, const LINEGENERATETONE* tones) {
  std::lock_guard lock(mutex_);
  Call* c = call(handle);
  if (c == nullptr) return LINEERR_INVALCALLHANDLE;
  if (c->privilege != LINECALLPRIVILEGE_OWNER) return LINEERR_NOTOWNER;
  const Line* l = line(c->line);
  // Mode 0 is the cancel request and must be handled before single_bit, which refuses 0.
  if (mode == 0) {
    enqueue(c->app, QueuedEvent{handle, LINE_GENERATE, l->instance, LINEGENERATETERM_CANCEL, 0, 0});
    return 0;
  }
  constexpr DWORD kModes = LINETONEMODE_CUSTOM | LINETONEMODE_RINGBACK | LINETONEMODE_BUSY |
                           LINETONEMODE_BEEP | LINETONEMODE_BILLING;
  if (!single_bit(mode) || !(mode & kModes)) return LINEERR_INVALTONEMODE;
  std::vector<LINEGENERATETONE> list;
  // Only the custom mode takes tone descriptions, one to three of them, matching the limit
  // line_dev_caps reports. For the predefined modes the provider gets an empty list, and tones and
  // num_tones are ignored.
  if (mode == LINETONEMODE_CUSTOM) {
    if (tones == nullptr) return LINEERR_INVALPOINTER;
    if (num_tones == 0 || num_tones > 3) return LINEERR_INVALTONE;
    list.assign(tones, tones + num_tones);
  }
  if (LONG r = provider_->generate_tone(c->call, mode, list); r < 0) return r;
  enqueue(c->app, QueuedEvent{handle, LINE_GENERATE, l->instance, LINEGENERATETERM_DONE, 0, 0});
  return 0;
}

// Gives another application ownership of the call. The target must have a line open on the call's
// device with owner privilege, and it is chosen by name without regard to case or, when target is
// null, by a single media mode. The caller keeps its own handle and ownership, and must deallocate
// the handle itself.
LONG Core::handoff(HCALL handle, LPCSTR target, DWORD media_mode) {
  std::lock_guard lock(mutex_);
  Call* c = call(handle);
  if (c == nullptr) return LINEERR_INVALCALLHANDLE;
  if (c->privilege != LINECALLPRIVILEGE_OWNER) return LINEERR_NOTOWNER;
  const CallDetails* d = provider_->call(c->call);
  if (d == nullptr) return LINEERR_INVALCALLHANDLE;
  if (target == nullptr && (!single_bit(media_mode) || !(media_mode & kAllMediaModes))) return LINEERR_INVALMEDIAMODE;
  bool self = false;
  Line* to = nullptr;
  for (auto& [h, l] : lines_) {
    if (l.device != d->device || !(l.privileges & LINECALLPRIVILEGE_OWNER)) continue;
    const App& a = apps_.at(l.app);
    const bool match = target != nullptr ? ::strcasecmp(a.name.c_str(), target) == 0 : (l.media_modes & media_mode) != 0;
    if (!match) continue;
    // The caller's own lines cannot be the target, but the search goes on, as a later line may
    // belong to another application. LINEERR_TARGETSELF is returned only when the caller was the
    // sole match.
    if (l.app == c->app) {
      self = true;
      continue;
    }
    to = &l;
    break;
  }
  if (to == nullptr) return self ? LINEERR_TARGETSELF : LINEERR_TARGETNOTFOUND;
  auto existing = std::find_if(calls_.begin(), calls_.end(), [&](const auto& e) {
    return e.second.call == c->call && e.second.app == to->app;
  });
  // An application that already has a handle to the call, such as a monitor, keeps that handle and
  // is promoted, so it does not end up with two.
  if (existing != calls_.end()) {
    existing->second.privilege = LINECALLPRIVILEGE_OWNER;
    enqueue(to->app, QueuedEvent{existing->first, LINE_CALLSTATE, to->instance, d->state, 0, LINECALLPRIVILEGE_OWNER});
    return 0;
  }
  const HCALL h = next_handle();
  Call& n = calls_[h];
  n.handle = h;
  n.line = to->handle;
  n.app = to->app;
  n.call = c->call;
  n.privilege = LINECALLPRIVILEGE_OWNER;
  enqueue(to->app, QueuedEvent{h, LINE_CALLSTATE, to->instance, d->state, 0, LINECALLPRIVILEGE_OWNER});
  return 0;
}

// Any handle may monitor; ownership is not checked. Mode 0 passes both mask tests and reaches the
// provider.
LONG Core::monitor(HCALL handle, DWORD message, DWORD modes) {
  std::lock_guard lock(mutex_);
  Call* c = call(handle);
  if (c == nullptr) return LINEERR_INVALCALLHANDLE;
  if (message == LINE_MONITORDIGITS) {
    constexpr DWORD kModes = LINEDIGITMODE_PULSE | LINEDIGITMODE_DTMF | LINEDIGITMODE_DTMFEND;
    if (modes & ~kModes) return LINEERR_INVALDIGITMODE;
    return provider_->monitor_digits(c->call, modes);
  }
  if (modes & ~kAllMediaModes) return LINEERR_INVALMEDIAMODE;
  return provider_->monitor_media(c->call, modes);
}

// Stores a copy of one to eight tones on this handle, replacing the earlier list; the limit of 8
// matches dwMonitorToneMaxNumEntries in line_dev_caps.
LONG Core::monitor_tones(HCALL handle, const LINEMONITORTONE* tones, DWORD count) {
  std::lock_guard lock(mutex_);
  Call* c = call(handle);
  if (c == nullptr) return LINEERR_INVALCALLHANDLE;
  if (tones == nullptr) {
    c->monitored_tones.clear();
    return 0;
  }
  if (count == 0 || count > 8) return LINEERR_INVALTONELIST;
  c->monitored_tones.assign(tones, tones + count);
  return 0;
}

LONG Core::set_media_mode(HCALL handle, DWORD modes) {
  std::lock_guard lock(mutex_);
  Call* c = call(handle);
  if (c == nullptr) return LINEERR_INVALCALLHANDLE;
  if (c->privilege != LINECALLPRIVILEGE_OWNER) return LINEERR_NOTOWNER;
  // Several media modes may be combined here, unlike in handoff, but at least one is needed and
  // bits outside the mask are refused.
  if (modes == 0 || (modes & ~kAllMediaModes)) return LINEERR_INVALMEDIAMODE;
  return provider_->set_media_mode(c->call, modes);
}

}  // namespace qv::tapi
