// Call objects: cached call information, party identification, and the call functions with
// optional synchronous completion on the owner line's reply slots.
#include "internal.h"
#include "tapi/provider.h"

using qv::telclass::fetch_var_struct_or_null;

// A handle of 0 stands for a call still being placed: CTapiLine::lineMakeCall builds such an
// object, and the service writes the real handle into m_hCall later.
CTapiCall::CTapiCall(CTapiLine* pOwner, HCALL hCall)
    : m_bDeallocated(FALSE), m_pOwnerLine(pOwner), m_hCall(hCall), m_pCallInfo(nullptr) {
  // The party getters read only the cache and never fetch, so an existing call fills it at once.
  // With no handle there is nothing to ask about yet.
  if (hCall != 0) GetCallInfo();
}

CTapiCall::~CTapiCall() {
  ReleaseCallInfo();
  // A call being placed may still have its handle written here: tell the service it must not.
  if (m_hCall == 0) qv::tapi::forget_call_handle_output(&m_hCall);
  // The flag keeps a handle from being given back twice. After a failed lineDeallocateCall it is
  // still FALSE, so deletion tries once more.
  if (!m_bDeallocated) ::lineDeallocateCall(m_hCall);
}

// Fetches on first use. A failed fetch leaves the pointer null, so the next call asks again. The
// block stays owned by this object; callers must not free it.
LINECALLINFO* CTapiCall::GetCallInfo() {
  if (m_pCallInfo == nullptr) {
    m_pCallInfo = fetch_var_struct_or_null<LINECALLINFO>(296, [this](LINECALLINFO* info) {
      return ::lineGetCallInfo(m_hCall, info);
    });
  }
  return m_pCallInfo;
}

LINECALLINFO* CTapiCall::UpdateCallInfo() {
  // Dropping the old block first means a failed fetch leaves no information rather than stale
  // data. Pointers got earlier from GetCallInfo or the text getters are dead from here on.
  ReleaseCallInfo();
  return GetCallInfo();
}

void CTapiCall::ReleaseCallInfo() {
  CTapiApp::FreeVarStruct(m_pCallInfo);
  // GetCallInfo takes a non-null pointer as a valid cache, so leaving it set would hand out freed
  // memory.
  m_pCallInfo = nullptr;
}

// The member pointer selects the field, so the flag getters share one answer for a call without
// cached information.
DWORD CTapiCall::Flags(DWORD LINECALLINFO::*field) const {
  return m_pCallInfo != nullptr ? m_pCallInfo->*field : LINECALLPARTYID_UNAVAIL;
}

// Size and offset must describe the same text; mixing two pairs would apply one field's length to
// another's position.
LPCSTR CTapiCall::Text(DWORD LINECALLINFO::*size, DWORD LINECALLINFO::*offset) const {
  return m_pCallInfo != nullptr ? qv::telclass::var_text(m_pCallInfo, m_pCallInfo->*size, m_pCallInfo->*offset) : "";
}

DWORD CTapiCall::GetCallerIdFlags() const { return Flags(&LINECALLINFO::dwCallerIDFlags); }
DWORD CTapiCall::GetCalledIdFlags() const { return Flags(&LINECALLINFO::dwCalledIDFlags); }
DWORD CTapiCall::GetConnectedIdFlags() const { return Flags(&LINECALLINFO::dwConnectedIDFlags); }
DWORD CTapiCall::GetRedirectionIdFlags() const { return Flags(&LINECALLINFO::dwRedirectionIDFlags); }
DWORD CTapiCall::GetRedirectingIdFlags() const { return Flags(&LINECALLINFO::dwRedirectingIDFlags); }
// The result points into the cached block or to a constant "", so copy it before UpdateCallInfo
// runs or the call is deleted.
LPCSTR CTapiCall::GetCallerId() const { return Text(&LINECALLINFO::dwCallerIDSize, &LINECALLINFO::dwCallerIDOffset); }
LPCSTR CTapiCall::GetCallerIdName() const {
  return Text(&LINECALLINFO::dwCallerIDNameSize, &LINECALLINFO::dwCallerIDNameOffset);
}
LPCSTR CTapiCall::GetCalledId() const { return Text(&LINECALLINFO::dwCalledIDSize, &LINECALLINFO::dwCalledIDOffset); }
LPCSTR CTapiCall::GetCalledIdName() const {
  return Text(&LINECALLINFO::dwCalledIDNameSize, &LINECALLINFO::dwCalledIDNameOffset);
}
LPCSTR CTapiCall::GetConnectedId() const {
  return Text(&LINECALLINFO::dwConnectedIDSize, &LINECALLINFO::dwConnectedIDOffset);
}
LPCSTR CTapiCall::GetConnectedIdName() const {
  return Text(&LINECALLINFO::dwConnectedIDNameSize, &LINECALLINFO::dwConnectedIDNameOffset);
}
LPCSTR CTapiCall::GetRedirectionId() const {
  return Text(&LINECALLINFO::dwRedirectionIDSize, &LINECALLINFO::dwRedirectionIDOffset);
}
LPCSTR CTapiCall::GetRedirectionIdName() const {
  return Text(&LINECALLINFO::dwRedirectionIDNameSize, &LINECALLINFO::dwRedirectionIDNameOffset);
}
LPCSTR CTapiCall::GetRedirectingId() const {
  return Text(&LINECALLINFO::dwRedirectingIDSize, &LINECALLINFO::dwRedirectingIDOffset);
}
LPCSTR CTapiCall::GetRedirectingIdName() const {
  return Text(&LINECALLINFO::dwRedirectingIDNameSize, &LINECALLINFO::dwRedirectingIDNameOffset);
}

LONG CTapiCall::lineAnswer(LPCSTR lpsUserUserInfo, DWORD dwSize, BOOL bSync) {
  // The service returns a negative error or a request id. With bSync the owner line turns the id
  // into the final result; a positive return then means the wait timed out.
  return m_pOwnerLine->CompleteSynchronously(::lineAnswer(m_hCall, lpsUserUserInfo, dwSize), bSync);
}

// Only the handle goes. The object stays in the line's list, marked, until PurgeDeallocatedCalls
// deletes it, so a handler may still use its pointer after this.
LONG CTapiCall::lineDeallocateCall() {
  const LONG r = ::lineDeallocateCall(m_hCall);
  if (r == 0) m_bDeallocated = TRUE;
  return r;
}

LONG CTapiCall::lineDial(LPCSTR lpszDestAddress, DWORD dwCountryCode, BOOL bSync) {
  // The owner line is dereferenced even when bSync is FALSE, so the call must not outlive it.
  return m_pOwnerLine->CompleteSynchronously(::lineDial(m_hCall, lpszDestAddress, dwCountryCode), bSync);
}

LONG CTapiCall::lineDrop(LPCSTR lpsUserUserInfo, DWORD dwSize, BOOL bSync) {
  // Dropping does not release the handle; that happens on the idle state in
  // CTapiLine::OnLineCallState, or by lineDeallocateCall.
  return m_pOwnerLine->CompleteSynchronously(::lineDrop(m_hCall, lpsUserUserInfo, dwSize), bSync);
}

LONG CTapiCall::lineGenerateDigits(DWORD dwDigitMode, LPCSTR lpszDigits, DWORD dwDuration) {
  return ::lineGenerateDigits(m_hCall, dwDigitMode, lpszDigits, dwDuration);
}

LONG CTapiCall::lineGenerateTone(DWORD dwToneMode, DWORD dwDuration, DWORD dwNumTones, LINEGENERATETONE* lpTones) {
  return ::lineGenerateTone(m_hCall, dwToneMode, dwDuration, dwNumTones, lpTones);
}

LONG CTapiCall::lineHandoff(LPCSTR lpszFileName, DWORD dwMediaMode) {
  return ::lineHandoff(m_hCall, lpszFileName, dwMediaMode);
}

// Returns a request id without waiting. The line stores replies only during a wait, so a caller
// who needs the outcome must start WaitForLineReply before the reply is dispatched.
LONG CTapiCall::lineHold() { return ::lineHold(m_hCall); }

// Detected digits arrive as line messages, which CTapiLine's own map does not list; a class that
// wants them needs its own entry.
LONG CTapiCall::lineMonitorDigits(DWORD dwDigitModes) { return ::lineMonitorDigits(m_hCall, dwDigitModes); }

LONG CTapiCall::lineMonitorMedia(DWORD dwMediaModes) { return ::lineMonitorMedia(m_hCall, dwMediaModes); }

LONG CTapiCall::lineMonitorTones(LINEMONITORTONE* lpToneList, DWORD dwNumEntries) {
  return ::lineMonitorTones(m_hCall, lpToneList, dwNumEntries);
}

LONG CTapiCall::lineSetCallParams(DWORD dwBearerMode, DWORD dwMinRate, DWORD dwMaxRate, LINEDIALPARAMS* lpDialParams,
                                  BOOL bSync) {
  return m_pOwnerLine->CompleteSynchronously(
      ::lineSetCallParams(m_hCall, dwBearerMode, dwMinRate, dwMaxRate, lpDialParams), bSync);
}

LONG CTapiCall::lineSetMediaMode(DWORD dwMediaModes) { return ::lineSetMediaMode(m_hCall, dwMediaModes); }
