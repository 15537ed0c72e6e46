// Phone objects: binding, opening and closing, status, hook switch, gain and volume with
// optional synchronous completion, the phone message map and reply waits.
#include <bit>
#include <cstring>

#include "internal.h"
#include "kernel/time.h"
#include "text/strings.h"

using qv::telclass::fetch_var_struct;
using qv::telclass::fetch_var_struct_or_null;
using qv::telclass::var_text;

namespace {

// Limits the wait in CompleteSynchronously. When it runs out, the caller gets the request id back
// instead of a result.
constexpr DWORD kSyncTimeout = 20000;

}  // namespace

// DispatchMessage scans these rows in order up to the one whose message is 0xFFFFFFFF, so that row
// must stay last. The signature tag has to agree with the handler's real parameters, since the
// call casts the pointer back according to the tag alone.
const AFX_TAPIPHONEMAP_ENTRY CTapiPhone::_tapiPhoneEntries[] = {
    {PHONE_STATE, FALSE, 0, qv::telclass::phone_proc(&CTapiPhone::OnPhoneState), AfxTapiSig_v_pp},
    {0xFFFFFFFF, FALSE, 0xFFFFFFFF, nullptr, 0xFFFFFFFF},
};

const AFX_TAPIPHONEMAP CTapiPhone::tapiPhoneMap = {&CTapiPhone::_GetBaseTapiPhoneMap, &CTapiPhone::_tapiPhoneEntries[0]};

// Null marks the root of the map chain and ends the walk in DispatchMessage.
const AFX_TAPIPHONEMAP* PASCAL CTapiPhone::_GetBaseTapiPhoneMap() { return nullptr; }
const AFX_TAPIPHONEMAP* PASCAL CTapiPhone::GetThisTapiPhoneMap() { return &CTapiPhone::tapiPhoneMap; }
const AFX_TAPIPHONEMAP* CTapiPhone::GetTapiPhoneMap() const { return &CTapiPhone::tapiPhoneMap; }

CTapiPhone::CTapiPhone()
    : m_dwDeviceIndex(0xFFFFFFFF), m_bWaitingForReply(FALSE), m_hPhone(0), m_pPhoneCaps(nullptr), m_pPhoneStatus(nullptr) {}

// The handle is closed and the object unregistered before its capabilities and status are
// released, so both steps still find the binding intact. The application object may already be
// gone; phoneClose copes with that itself.
CTapiPhone::~CTapiPhone() {
  if (m_hPhone != 0) CTapiPhone::phoneClose();
  if (CTapiApp* app = AfxGetTapiApp()) app->UnregisterPhoneObject(this);
  ReleasePhoneCaps();
  ReleasePhoneStatus();
}

// Takes over pCaps, which ReleasePhoneCaps later gives back. The object is unregistered while the
// old binding is still set and registered once the new one is complete.
BOOL CTapiPhone::Bind(PHONECAPS* pCaps, DWORD dwIndex) {
  CTapiApp* app = AfxGetTapiApp();
  if (app != nullptr) app->UnregisterPhoneObject(this);
  ReleasePhoneCaps();
  ReleasePhoneStatus();
  // Must follow ReleasePhoneCaps, which resets both the pointer and the index.
  m_pPhoneCaps = pCaps;
  m_dwDeviceIndex = dwIndex;
  if (app != nullptr) app->RegisterPhoneObject(this);
  return TRUE;
}

BOOL CTapiPhone::FindPhoneIndex(DWORD dwIndex) {
  CTapiApp* app = AfxGetTapiApp();
  if (app == nullptr || dwIndex >= app->GetNumPhones()) return FALSE;
  PHONECAPS* caps = app->GetPhoneDevCaps(dwIndex);
  return caps != nullptr && Bind(caps, dwIndex);
}

// Shared search behind the name and permanent id lookups: match is tried on device capabilities,
// and the hit is bound with its index. The binding is left alone when nothing matches.
template <class Match>
BOOL CTapiPhone::FindPhone(Match match) {
  CTapiApp* app = AfxGetTapiApp();
  if (app == nullptr) return FALSE;
  DWORD index = 0;
  PHONECAPS* caps = qv::telclass::find_device<PHONECAPS>(
      app->GetNumPhones(), [app](DWORD i) { return app->GetPhoneDevCaps(i); }, match, &index);
  return caps != nullptr && Bind(caps, index);
}

BOOL CTapiPhone::FindPhoneName(LPCSTR lpszName) {
  if (lpszName == nullptr) return FALSE;
  return FindPhone([lpszName](const PHONECAPS* caps) {
    return lstrcmpA(var_text(caps, caps->dwPhoneNameSize, caps->dwPhoneNameOffset), lpszName) == 0;
  });
}

BOOL CTapiPhone::FindPhonePermanentId(DWORD dwPermanentId) {
  return FindPhone([dwPermanentId](const PHONECAPS* caps) { return caps->dwPermanentPhoneID == dwPermanentId; });
}

// May be called repeatedly: the pointer is cleared after the release, and a null pointer returns
// early. The index is reset too, so an unbound object does not keep an old device number.
void CTapiPhone::ReleasePhoneCaps() {
  if (m_pPhoneCaps == nullptr) return;
  CTapiApp::ReleasePhoneDevCaps(m_pPhoneCaps);
  m_pPhoneCaps = nullptr;
  m_dwDeviceIndex = 0xFFFFFFFF;
}

DWORD CTapiPhone::GetPermanentPhoneId() const {
  return m_pPhoneCaps != nullptr ? m_pPhoneCaps->dwPermanentPhoneID : 0xFFFFFFFF;
}

LPCSTR CTapiPhone::GetPhoneName() const {
  return m_pPhoneCaps != nullptr ? var_text(m_pPhoneCaps, m_pPhoneCaps->dwPhoneNameSize, m_pPhoneCaps->dwPhoneNameOffset)
                                 : "";
}

// The object's own address goes along as the callback instance, which TAPI hands back with the
// phone's messages. The object must therefore stay at this address while the phone is open.
LONG CTapiPhone::phoneOpen(DWORD dwPrivilege) {
  CTapiApp* app = AfxGetTapiApp();
  if (app == nullptr) return PHONEERR_UNINITIALIZED;
  return app->phoneOpen(m_dwDeviceIndex, &m_hPhone, AfxGetTapiPhoneApiVersion(), AfxGetTapiPhoneExtVersion(),
                        reinterpret_cast<DWORD_PTR>(this), dwPrivilege);
}

LONG CTapiPhone::phoneClose() {
  CTapiApp* app = AfxGetTapiApp();
  // The direct API call covers an object that outlives the application object, for instance when
  // its destructor runs late.
  const LONG r = app != nullptr ? app->phoneClose(m_hPhone) : ::phoneClose(m_hPhone);
  // The handle is forgotten only on success; after a failed close it is still there for another
  // attempt.
  if (r == 0) m_hPhone = 0;
  return r;
}

// On success the caller owns the structure and frees it with CTapiApp::FreeVarStruct. If the call
// fails, or no place for the result was given, it is freed here and *lppDeviceId is not written.
LONG CTapiPhone::phoneGetID(VARSTRING** lppDeviceId, LPCSTR lpszDeviceClass) {
  VARSTRING* id = nullptr;
  const LONG r = fetch_var_struct(24, &id, [&](VARSTRING* v) { return ::phoneGetID(m_hPhone, v, lpszDeviceClass); });
  if (r == 0 && lppDeviceId != nullptr) {
    *lppDeviceId = id;
  } else {
    CTapiApp::FreeVarStruct(id);
  }
  return r;
}

LONG CTapiPhone::phoneGetHookSwitch(DWORD* lpdwHookSwitchDevs) { return ::phoneGetHookSwitch(m_hPhone, lpdwHookSwitchDevs); }

// The API answers with a request id and reports the outcome later in PHONE_REPLY. With bSync set,
// CompleteSynchronously turns that into the final result; gain and volume work the same way.
LONG CTapiPhone::phoneSetHookSwitch(DWORD dwHookSwitchDevs, DWORD dwHookSwitchMode, BOOL bSync) {
  return CompleteSynchronously(::phoneSetHookSwitch(m_hPhone, dwHookSwitchDevs, dwHookSwitchMode), bSync);
}

LONG CTapiPhone::phoneSetGain(DWORD dwHookSwitchDev, DWORD dwGain, BOOL bSync) {
  return CompleteSynchronously(::phoneSetGain(m_hPhone, dwHookSwitchDev, dwGain), bSync);
}

LONG CTapiPhone::phoneSetVolume(DWORD dwHookSwitchDev, DWORD dwVolume, BOOL bSync) {
  return CompleteSynchronously(::phoneSetVolume(m_hPhone, dwHookSwitchDev, dwVolume), bSync);
}

LONG CTapiPhone::phoneSetStatusMessages(DWORD dwPhoneStates, DWORD dwButtonModes, DWORD dwButtonStates) {
  return ::phoneSetStatusMessages(m_hPhone, dwPhoneStates, dwButtonModes, dwButtonStates);
}

// Queries once and then serves the cached copy. A failed query leaves the cache null, so the next
// call tries again. The object keeps ownership, and the pointer is good only until the next
// UpdatePhoneStatus or ReleasePhoneStatus.
PHONESTATUS* CTapiPhone::GetPhoneStatus() {
  if (m_pPhoneStatus == nullptr) {
    m_pPhoneStatus =
        fetch_var_struct_or_null<PHONESTATUS>(100, [this](PHONESTATUS* s) { return ::phoneGetStatus(m_hPhone, s); });
  }
  return m_pPhoneStatus;
}

PHONESTATUS* CTapiPhone::UpdatePhoneStatus() {
  ReleasePhoneStatus();
  return GetPhoneStatus();
}

void CTapiPhone::ReleasePhoneStatus() {
  CTapiApp::FreeVarStruct(m_pPhoneStatus);
  m_pPhoneStatus = nullptr;
}

// ---- Events

void CTapiPhone::DispatchMessage(DWORD dwMessage, DWORD hDevice, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                                 DWORD_PTR dwParam2, DWORD_PTR dwParam3) {
  const AFX_TAPIPHONEMAP* map = GetTapiPhoneMap();
  // The reply is recorded before the map is searched, and the search still follows, so a map entry
  // for PHONE_REPLY is called as well.
  if (dwMessage == PHONE_REPLY) {
    // Cutting to 32 bits first and then converting to signed keeps error codes negative on 64-bit
    // builds: 0x00000000FFFFFFFF becomes -1, not 4294967295.
    SetPhoneReplyInfo(static_cast<LONG>(static_cast<DWORD>(dwParam1)), static_cast<LONG>(static_cast<DWORD>(dwParam2)));
  }
  // Goes from the object's own map towards its bases and stops at the first matching row. A
  // derived entry thus replaces the base handler for that message instead of adding to it.
  for (; map != nullptr; map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_TAPIPHONEMAP_ENTRY* entry = map->lpEntries; entry != nullptr && entry->nMessage != 0xFFFFFFFF; ++entry) {
      if (entry->nMessage != dwMessage) continue;
      if (entry->bMatchParam1 && entry->dwParam1 != static_cast<DWORD>(dwParam1)) continue;
      DispatchMessage(entry, hDevice, dwInstance, dwParam1, dwParam2, dwParam3);
      return;
    }
  }
}

// Restores the handler's real type from the tag and passes as many parameters as it takes, each
// cut to 32 bits. An unknown tag or a null handler is ignored without a report.
void CTapiPhone::DispatchMessage(const AFX_TAPIPHONEMAP_ENTRY* lpEntry, DWORD, DWORD_PTR, DWORD_PTR dwParam1,
                                 DWORD_PTR dwParam2, DWORD_PTR dwParam3) {
  const DWORD p1 = static_cast<DWORD>(dwParam1), p2 = static_cast<DWORD>(dwParam2), p3 = static_cast<DWORD>(dwParam3);
  const AFX_TAPIPHONEPROC pfn = lpEntry->pfn;
  if (pfn == nullptr) return;
  switch (lpEntry->nSig) {
    case AfxTapiSig_v: (this->*pfn)(); break;
    case AfxTapiSig_v_p: (this->*std::bit_cast<void (CTapiPhone::*)(DWORD)>(pfn))(p1); break;
    case AfxTapiSig_v_pp: (this->*std::bit_cast<void (CTapiPhone::*)(DWORD, DWORD)>(pfn))(p1, p2); break;
    case AfxTapiSig_v_ppp: (this->*std::bit_cast<void (CTapiPhone::*)(DWORD, DWORD, DWORD)>(pfn))(p1, p2, p3); break;
    default: break;
  }
}

// Replaces the cached status on a state change, so a pointer obtained earlier from GetPhoneStatus
// is no longer valid afterwards.
void CTapiPhone::OnPhoneState(DWORD, DWORD) { UpdatePhoneStatus(); }

// ---- Reply waits

void CTapiPhone::SetPhoneReplyInfo(LONG lRequestId, LONG lResult) {
  // Replies are kept only while a wait is in progress; otherwise nobody would collect them and
  // they would pile up.
  if (m_bWaitingForReply) m_replies.store(lRequestId, lResult);
}

BOOL CTapiPhone::GetPhoneReplyInfo(LONG lRequestId, LONG* lpResult) {
  return qv::telclass::take_reply(m_replies, lRequestId, lpResult);
}

// The lambda is the test for completion: it tries to take this request's reply from m_replies,
// where DispatchMessage puts it through SetPhoneReplyInfo.
BOOL CTapiPhone::WaitForPhoneReply(LONG lRequestId, LONG* lpResult, DWORD dwTimeout) {
  return qv::telclass::wait_for_reply(m_replies, m_bWaitingForReply, lRequestId, dwTimeout,
                                      [&] { return GetPhoneReplyInfo(lRequestId, lpResult); });
}

// Request 7 with a reply of 0 returns 0; if the wait times out, it returns 7. A positive value
// after a synchronous call therefore means that the outcome is still unknown. Errors and calls
// without bSync pass straight through.
LONG CTapiPhone::CompleteSynchronously(LONG lRequest, BOOL bSync) {
  if (lRequest < 0 || !bSync) return lRequest;
  LONG result = 0;
  return WaitForPhoneReply(lRequest, &result, kSyncTimeout) ? result : lRequest;
}
