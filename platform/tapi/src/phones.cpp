// The phone functions of the core.
#include <algorithm>
#include <strings.h>

#include "core.h"
#include "var_struct.h"

namespace qv::tapi {
namespace {

// An application registers for a handle, opens a phone with it as owner or monitor, and passes the
// resulting phone handle to the remaining calls. Applications, open phones and pending requests
// sit in maps guarded by mutex_, while the state of the device itself is read from the provider.
// Queries fill the caller's structure at once. Changes are asynchronous: phone_request returns a
// positive request ID and the outcome arrives later as a completion for that ID. Failures are
// reported as negative PHONEERR_ values.
constexpr DWORD kLowestVersion = 0x00010003;
constexpr DWORD kPhoneStates = 0x00FFFFFF;  // PHONESTATE_OTHER .. PHONESTATE_REMOVED

// Takes exactly one device bit; a combination falls to the default and gives 0. phone_dev_caps and
// phone_request share this table, so the modes advertised are the ones accepted.
DWORD modes_of(DWORD dev) {
  switch (dev) {
    case PHONEHOOKSWITCHDEV_HANDSET: return PHONEHOOKSWITCHMODE_ONHOOK | PHONEHOOKSWITCHMODE_MICSPEAKER;
    case PHONEHOOKSWITCHDEV_SPEAKER:
      return PHONEHOOKSWITCHMODE_ONHOOK | PHONEHOOKSWITCHMODE_SPEAKER | PHONEHOOKSWITCHMODE_MICSPEAKER;
    case PHONEHOOKSWITCHDEV_HEADSET: return PHONEHOOKSWITCHMODE_ONHOOK | PHONEHOOKSWITCHMODE_MICSPEAKER;
    default: return 0;
  }
}

}  // namespace

// Call it with mutex_ held. It goes through provider_locked(), so after a return of 0 the callers
// may use provider_ directly and the device index is in range. No extension version other than 0
// is accepted.
LONG Core::check_phone_device(DWORD device, DWORD version, DWORD ext) {
  if (device >= provider_locked()->phone_count()) return PHONEERR_BADDEVICEID;
  if (version < kLowestVersion || version > TAPI_CURRENT_VERSION) return PHONEERR_INCOMPATIBLEAPIVERSION;
  if (ext != 0) return PHONEERR_INCOMPATIBLEEXTVERSION;
  return 0;
}

// The application is entered in apps_ only after its waker exists, so a failed window creation
// leaves nothing behind. The two outputs are written last.
LONG Core::phone_initialize(LPHPHONEAPP out, PHONECALLBACK callback, LPCSTR name, LPDWORD num_devs) {
  if (out == nullptr || callback == nullptr || num_devs == nullptr) return PHONEERR_INVALPOINTER;
  std::lock_guard lock(mutex_);
  Provider* provider = provider_locked();
  // The handle is drawn before the waker is made, because the waker is given it as the application
  // to wake.
  const DWORD handle = next_handle();
  std::unique_ptr<Waker> waker = make_waker(handle);
  if (!waker) return PHONEERR_OPERATIONFAILED;
  App a;
  a.handle = handle;
  a.phone = true;
  a.phone_callback = callback;
  a.name = name != nullptr ? name : "Unknown Application";
  a.waker = std::move(waker);
  apps_[handle] = std::move(a);
  *out = handle;
  *num_devs = provider->phone_count();
  return 0;
}

LONG Core::phone_shutdown(HPHONEAPP handle) {
  std::lock_guard lock(mutex_);
  if (app(handle, true) == nullptr) return PHONEERR_INVALAPPHANDLE;
  drop_app_locked(handle);
  return 0;
}

// Succeeds when the range low to high overlaps the supported one, and gives the highest version in
// both. A request from 0x00010003 to 0x00010003 yields 0x00010003, while a high of 0x00010002 is
// refused.
LONG Core::phone_negotiate(HPHONEAPP handle, DWORD device, DWORD low, DWORD high, LPDWORD version,
                           LPPHONEEXTENSIONID ext) {
  std::lock_guard lock(mutex_);
  if (app(handle, true) == nullptr) return PHONEERR_INVALAPPHANDLE;
  if (device >= provider_locked()->phone_count()) return PHONEERR_BADDEVICEID;
  if (version == nullptr) return PHONEERR_INVALPOINTER;
  if (high < kLowestVersion || low > TAPI_CURRENT_VERSION || low > high) return PHONEERR_INCOMPATIBLEAPIVERSION;
  *version = std::min(high, TAPI_CURRENT_VERSION);
  // An all-zero extension ID says there are no extensions, in line with check_phone_device
  // refusing any ext but 0.
  if (ext != nullptr) *ext = PHONEEXTENSIONID{};
  return 0;
}

LONG Core::phone_dev_caps(HPHONEAPP handle, DWORD device, DWORD version, DWORD ext, LPPHONECAPS caps) {
  std::lock_guard lock(mutex_);
  if (app(handle, true) == nullptr) return PHONEERR_INVALAPPHANDLE;
  if (LONG r = check_phone_device(device, version, ext)) return r;
  if (caps == nullptr) return PHONEERR_INVALPOINTER;
  VarWriter w(caps, sizeof(PHONECAPS));
  if (!w.ok()) return PHONEERR_STRUCTURETOOSMALL;
  // The pointer can be dereferenced because check_phone_device has already bounded the index under
  // this same lock.
  const PhoneDevice& d = *provider_->phone(device);
  caps->dwPermanentPhoneID = d.permanent_id;
  caps->dwStringFormat = STRINGFORMAT_ASCII;
  caps->dwPhoneStates = PHONESTATE_OTHER | PHONESTATE_CONNECTED | PHONESTATE_OWNER | PHONESTATE_MONITORS |
                        PHONESTATE_HANDSETHOOKSWITCH | PHONESTATE_HANDSETVOLUME | PHONESTATE_HANDSETGAIN |
                        PHONESTATE_SPEAKERHOOKSWITCH | PHONESTATE_SPEAKERVOLUME | PHONESTATE_SPEAKERGAIN |
                        PHONESTATE_HEADSETHOOKSWITCH | PHONESTATE_HEADSETVOLUME | PHONESTATE_HEADSETGAIN |
                        PHONESTATE_REINIT;
  caps->dwHookSwitchDevs = d.hook_switch_devs;
  // Mode fields are set only for the hook-switch devices the phone has.
  if (d.hook_switch_devs & PHONEHOOKSWITCHDEV_HANDSET) caps->dwHandsetHookSwitchModes = modes_of(PHONEHOOKSWITCHDEV_HANDSET);
  if (d.hook_switch_devs & PHONEHOOKSWITCHDEV_SPEAKER) caps->dwSpeakerHookSwitchModes = modes_of(PHONEHOOKSWITCHDEV_SPEAKER);
  if (d.hook_switch_devs & PHONEHOOKSWITCHDEV_HEADSET) caps->dwHeadsetHookSwitchModes = modes_of(PHONEHOOKSWITCHDEV_HEADSET);
  // Every hook-switch device present is taken to have both a volume and a gain control, so the
  // same bits serve all three fields.
  caps->dwVolumeFlags = d.hook_switch_devs;
  caps->dwGainFlags = d.hook_switch_devs;
  w.add_text(&caps->dwProviderInfoSize, &caps->dwProviderInfoOffset, d.provider_info);
  w.add_text(&caps->dwPhoneNameSize, &caps->dwPhoneNameOffset, d.name);
  w.finish();
  return 0;
}

// Any number of monitors may open a device, but only one owner at a time.
LONG Core::phone_open(HPHONEAPP handle, DWORD device, LPHPHONE out, DWORD version, DWORD ext,
                      DWORD_PTR instance, DWORD privilege) {
  std::lock_guard lock(mutex_);
  if (app(handle, true) == nullptr) return PHONEERR_INVALAPPHANDLE;
  if (LONG r = check_phone_device(device, version, ext)) return r;
  if (out == nullptr) return PHONEERR_INVALPOINTER;
  if (privilege != PHONEPRIVILEGE_MONITOR && privilege != PHONEPRIVILEGE_OWNER) return PHONEERR_INVALPRIVILEGE;
  if (privilege == PHONEPRIVILEGE_OWNER) {
    // The search covers the handles of all applications, so a second owner open is refused even
    // when it comes from the application that owns the phone already.
    const bool owned = std::any_of(phones_.begin(), phones_.end(), [&](const auto& e) {
      return e.second.device == device && e.second.privilege == PHONEPRIVILEGE_OWNER;
    });
    if (owned) return PHONEERR_INUSE;
  }
  Phone p;
  p.handle = next_handle();
  p.app = handle;
  p.device = device;
  p.instance = instance;
  p.privilege = privilege;
  phones_[p.handle] = p;
  *out = p.handle;
  return 0;
}

// Erasing the entry also gives up ownership, as ownership is nothing more than an entry with the
// owner privilege.
LONG Core::phone_close(HPHONE handle) {
  std::lock_guard lock(mutex_);
  if (phone(handle) == nullptr) return PHONEERR_INVALPHONEHANDLE;
  phones_.erase(handle);
  return 0;
}

LONG Core::phone_get_id(HPHONE handle, LPVARSTRING out, LPCSTR device_class) {
  std::lock_guard lock(mutex_);
  Phone* p = phone(handle);
  if (p == nullptr) return PHONEERR_INVALPHONEHANDLE;
  if (out == nullptr || device_class == nullptr) return PHONEERR_INVALPOINTER;
  // The class is compared without regard to case, and this is the only one supported.
  if (::strcasecmp(device_class, "tapi/phone") != 0) return PHONEERR_INVALDEVICECLASS;
  VarWriter w(out, sizeof(VARSTRING));
  if (!w.ok()) return PHONEERR_STRUCTURETOOSMALL;
  out->dwStringFormat = STRINGFORMAT_BINARY;
  // The answer is the device index as a binary DWORD, not text; the local copy gives add() bytes
  // to read.
  const DWORD device = p->device;
  w.add(&out->dwStringSize, &out->dwStringOffset, &device, sizeof(device));
  w.finish();
  return 0;
}

// Reports the devices that are off the hook. With the handset in MICSPEAKER mode and the speaker
// ONHOOK, the result is the handset bit alone.
LONG Core::get_hook_switch(HPHONE handle, LPDWORD devs) {
  std::lock_guard lock(mutex_);
  Phone* p = phone(handle);
  if (p == nullptr) return PHONEERR_INVALPHONEHANDLE;
  if (devs == nullptr) return PHONEERR_INVALPOINTER;
  const PhoneState& s = *provider_->phone_state(p->device);
  const DWORD present = provider_->phone(p->device)->hook_switch_devs;
  DWORD off_hook = 0;
  for (DWORD dev : {PHONEHOOKSWITCHDEV_HANDSET, PHONEHOOKSWITCHDEV_SPEAKER, PHONEHOOKSWITCHDEV_HEADSET}) {
    if ((present & dev) && s.hook_mode[hook_switch_index(dev)] != PHONEHOOKSWITCHMODE_ONHOOK) off_hook |= dev;
  }
  *devs = off_hook;
  return 0;
}

// For a hook switch, dev may name several devices and value is the mode; for gain and volume, dev
// is one device and value is the level. Only an owner handle may ask.
LONG Core::phone_request(HPHONE handle, PhoneOp op, DWORD dev, DWORD value) {
  std::lock_guard lock(mutex_);
  Phone* p = phone(handle);
  if (p == nullptr) return PHONEERR_INVALPHONEHANDLE;
  if (p->privilege != PHONEPRIVILEGE_OWNER) return PHONEERR_NOTOWNER;
  const DWORD present = provider_->phone(p->device)->hook_switch_devs;
  if (op == PhoneOp::kHookSwitch) {
    // A single bit for a device the phone lacks refuses the whole request, so nothing is half
    // applied.
    if (dev == 0 || (dev & ~present)) return PHONEERR_INVALHOOKSWITCHDEV;
    for (DWORD d : {PHONEHOOKSWITCHDEV_HANDSET, PHONEHOOKSWITCHDEV_SPEAKER, PHONEHOOKSWITCHDEV_HEADSET}) {
      if ((dev & d) && !(modes_of(d) & value)) return PHONEERR_INVALHOOKSWITCHMODE;
    }
    // Exactly one mode bit is allowed. The overlap test above is not enough: for the speaker, MIC
    // | SPEAKER is 6 and shares the SPEAKER bit, but 6 & 5 is 4, so it is refused here. A single
    // bit such as 4 gives 4 & 3 = 0 and passes.
    if (value == 0 || (value & (value - 1))) return PHONEERR_INVALHOOKSWITCHMODE;
  } else {
    if (hook_switch_index(dev) < 0 || !(present & dev)) return PHONEERR_INVALHOOKSWITCHDEV;
    // Levels above the top of the scale are clamped, not refused: 0x12000 becomes 0xFFFF.
    value = std::min<DWORD>(value, 0xFFFF);
  }
  const LONG id = next_request();
  // The request must be recorded before the provider is called, because a provider may complete it
  // inside that very call. It holds copies of the application and instance, not a pointer to the
  // phone.
  requests_[id] = Request{p->app, true, p->instance, 0, 0, nullptr};
  LONG r = 0;
  switch (op) {
    case PhoneOp::kHookSwitch: r = provider_->set_hook_switch(id, p->device, dev, value); break;
    case PhoneOp::kGain: r = provider_->set_gain(id, p->device, dev, value); break;
    case PhoneOp::kVolume: r = provider_->set_volume(id, p->device, dev, value); break;
  }
  // A negative result means the provider never took the request on, so the record is removed and
  // the error is returned directly. A request that fails later reports that through its
  // completion.
  if (r < 0) {
    requests_.erase(id);
    return r;
  }
  return id;
}

// The new mask replaces the old one, so 0 turns the messages off. The button arguments are
// ignored.
LONG Core::phone_status_messages(HPHONE handle, DWORD states, DWORD, DWORD) {
  std::lock_guard lock(mutex_);
  Phone* p = phone(handle);
  if (p == nullptr) return PHONEERR_INVALPHONEHANDLE;
  if (states & ~kPhoneStates) return PHONEERR_INVALPHONESTATE;
  p->phone_states = states;
  return 0;
}

LONG Core::phone_status(HPHONE handle, LPPHONESTATUS status) {
  std::lock_guard lock(mutex_);
  Phone* p = phone(handle);
  if (p == nullptr) return PHONEERR_INVALPHONEHANDLE;
  if (status == nullptr) return PHONEERR_INVALPOINTER;
  VarWriter w(status, sizeof(PHONESTATUS));
  if (!w.ok()) return PHONEERR_STRUCTURETOOSMALL;
  const PhoneState& s = *provider_->phone_state(p->device);
  const DWORD present = provider_->phone(p->device)->hook_switch_devs;
  std::string owner;
  // Counts every open handle on the device, the asking one included. The counters are incremented,
  // so they have to be zero once the writer is set up.
  for (auto& [h, other] : phones_) {
    if (other.device != p->device) continue;
    if (other.privilege == PHONEPRIVILEGE_OWNER) {
      ++status->dwNumOwners;
      // at() relies on each open phone belonging to an application that is still registered.
      owner = apps_.at(other.app).name;
    } else {
      ++status->dwNumMonitors;
    }
  }
  status->dwStatusFlags = PHONESTATUSFLAGS_CONNECTED;
  status->dwRingMode = s.ring_mode;
  status->dwRingVolume = s.ring_volume;
  // Rows must follow the order of hook_switch_index(), as that index picks both the row here and
  // the element in the provider's arrays. Columns are mode, volume and gain.
  DWORD* fields[3][3] = {
      {&status->dwHandsetHookSwitchMode, &status->dwHandsetVolume, &status->dwHandsetGain},
      {&status->dwSpeakerHookSwitchMode, &status->dwSpeakerVolume, &status->dwSpeakerGain},
      {&status->dwHeadsetHookSwitchMode, &status->dwHeadsetVolume, &status->dwHeadsetGain},
  };
  for (DWORD dev : {PHONEHOOKSWITCHDEV_HANDSET, PHONEHOOKSWITCHDEV_SPEAKER, PHONEHOOKSWITCHDEV_HEADSET}) {
    if (!(present & dev)) continue;
    const int i = hook_switch_index(dev);
    *fields[i][0] = s.hook_mode[i];
    *fields[i][1] = s.volume[i];
    *fields[i][2] = s.gain[i];
  }
  // The owner name is empty when only monitors have the phone open.
  w.add_text(&status->dwOwnerNameSize, &status->dwOwnerNameOffset, owner);
  w.finish();
  return 0;
}

}  // namespace qv::tapi
