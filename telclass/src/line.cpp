// Line objects: binding to a device, addresses, opening and closing, device identifiers, the
// call list, translation, the message map and reply waits.
#include <bit>
#include <cstdint>
#include <cstring>

#include "internal.h"
#include "kernel/time.h"
#include "text/format.h"
#include "text/strings.h"

using qv::telclass::fetch_var_struct;
using qv::telclass::fetch_var_struct_or_null;
using qv::telclass::var_text;

namespace {

// Limit in milliseconds for synchronous calls, so 20 seconds. When it runs out the caller gets the
// positive request id back instead of a result.
constexpr LONG kSyncTimeout = 20000;

}  // namespace

// ---- Addresses

CTapiLineAddress::CTapiLineAddress(CTapiLine* pOwner, DWORD dwAddressId)
    : m_dwAddressId(dwAddressId),
      m_dwOwnerDeviceIndex(pOwner != nullptr ? pOwner->GetLineIndex() : 0xFFFFFFFF),
      m_pAddressCaps(nullptr) {
  // The fallback name is built up front, "Address 2" for id 2, so GetAddressName has something to
  // return when the capabilities give no usable name.
  wsprintfA(m_szName, "Address %lu", dwAddressId);
  if (CTapiApp* app = AfxGetTapiApp()) {
    // The block starts at 180 bytes and grows as the service asks. Any failure leaves the pointer
    // null, and the address still works under its fallback name.
    m_pAddressCaps = fetch_var_struct_or_null<LINEADDRESSCAPS>(180, [&](LINEADDRESSCAPS* caps) {
      return app->lineGetAddressCaps(m_dwOwnerDeviceIndex, dwAddressId, AfxGetTapiLineApiVersion(),
                                     AfxGetTapiLineExtVersion(), caps);
    });
  }
}

CTapiLineAddress::~CTapiLineAddress() { CTapiApp::FreeVarStruct(m_pAddressCaps); }

LPCSTR CTapiLineAddress::GetAddressName() const {
  if (m_pAddressCaps != nullptr && m_pAddressCaps->dwAddressSize != 0) {
    // The capabilities' text, empty or not; one that lies outside the block is not taken.
    LPCSTR text = var_text(m_pAddressCaps, m_pAddressCaps->dwAddressSize, m_pAddressCaps->dwAddressOffset);
    // The position tells a text of the block, even an empty one, from the constant "" that
    // var_text gives for a rejected field. With a block at 0x1000 of 400 bytes, a text at 0x10B4
    // is taken and one at 0x5000 is not. Integers are compared because pointers into unrelated
    // objects have no defined order.
    const auto at = reinterpret_cast<uintptr_t>(text), block = reinterpret_cast<uintptr_t>(m_pAddressCaps);
    if (at >= block && at < block + m_pAddressCaps->dwTotalSize) return text;
  }
  return m_szName;
}

// ---- Message map

const AFX_TAPILINEMAP_ENTRY CTapiLine::_tapiLineEntries[] = {
    {LINE_CALLINFO, FALSE, 0, qv::telclass::line_proc(&CTapiLine::OnLineCallInfo), AfxTapiSig_v_cp},
    {LINE_CALLSTATE, FALSE, 0, qv::telclass::line_proc(&CTapiLine::OnLineCallState), AfxTapiSig_v_cppp},
    {0xFFFFFFFF, FALSE, 0xFFFFFFFF, nullptr, 0xFFFFFFFF},
};

const AFX_TAPILINEMAP CTapiLine::tapiLineMap = {&CTapiLine::_GetBaseTapiLineMap, &CTapiLine::_tapiLineEntries[0]};

// CTapiLine is the root of the map chain; the null ends the walk in DispatchMessage.
const AFX_TAPILINEMAP* PASCAL CTapiLine::_GetBaseTapiLineMap() { return nullptr; }
const AFX_TAPILINEMAP* PASCAL CTapiLine::GetThisTapiLineMap() { return &CTapiLine::tapiLineMap; }
const AFX_TAPILINEMAP* CTapiLine::GetTapiLineMap() const { return &CTapiLine::tapiLineMap; }

// ---- Construction and binding

CTapiLine::CTapiLine()
    : m_addresses(10),
      m_dwDeviceIndex(0xFFFFFFFF),
      m_bWaitingForReply(FALSE),
      m_hLine(0),
      m_calls(10),
      m_bDeallocateIdleCalls(TRUE),
      m_pDevCaps(nullptr) {}

// Calls go before the line is closed because their destructors still use their handles.
// Unregistering comes before ReleaseLineCaps, which resets the device index.
CTapiLine::~CTapiLine() {
  ClearAddressList();
  ClearCallList();
  // The qualified name states that this class's own version runs; a derived part of the object is
  // already gone by now.
  if (m_hLine != 0) CTapiLine::lineClose();
  if (CTapiApp* app = AfxGetTapiApp()) app->UnregisterLineObject(this);
  ReleaseLineCaps();
}

// Takes over pCaps, which ReleaseLineCaps later gives back. The old registration ends while the
// old index is still set, and the new one starts once the new index is in place.
BOOL CTapiLine::Bind(LINEDEVCAPS* pCaps, DWORD dwIndex) {
  CTapiApp* app = AfxGetTapiApp();
  if (app != nullptr) app->UnregisterLineObject(this);
  ReleaseLineCaps();
  m_pDevCaps = pCaps;
  // Must follow ReleaseLineCaps, which sets the index to 0xFFFFFFFF when it frees old
  // capabilities.
  m_dwDeviceIndex = dwIndex;
  if (app != nullptr) app->RegisterLineObject(this);
  // Each address copies the device index in its constructor, so the list is rebuilt only after the
  // new index is set.
  UpdateAddressList();
  return TRUE;
}

BOOL CTapiLine::FindLineIndex(DWORD dwIndex) {
  CTapiApp* app = AfxGetTapiApp();
  if (app == nullptr || dwIndex >= app->GetNumLines()) return FALSE;
  LINEDEVCAPS* caps = app->GetLineDevCaps(dwIndex);
  return caps != nullptr && Bind(caps, dwIndex);
}

// Binds to the first device that satisfies match. find_device frees the capabilities it passes
// over, and the matching block goes on to Bind. Without a match the earlier binding stays.
template <class Match>
BOOL CTapiLine::FindLine(Match match) {
  CTapiApp* app = AfxGetTapiApp();
  if (app == nullptr) return FALSE;
  DWORD index = 0;
  LINEDEVCAPS* caps = qv::telclass::find_device<LINEDEVCAPS>(
      app->GetNumLines(), [app](DWORD i) { return app->GetLineDevCaps(i); }, match, &index);
  return caps != nullptr && Bind(caps, index);
}

BOOL CTapiLine::FindLineName(LPCSTR lpszName) {
  if (lpszName == nullptr) return FALSE;
  return FindLine([lpszName](const LINEDEVCAPS* caps) {
    // The comparison is case-sensitive, and the first of several devices with the same name wins.
    return lstrcmpA(var_text(caps, caps->dwLineNameSize, caps->dwLineNameOffset), lpszName) == 0;
  });
}

// A permanent id keeps naming the same device when the indexes shift, so it suits stored settings
// better than an index.
BOOL CTapiLine::FindLinePermanentId(DWORD dwPermanentId) {
  return FindLine([dwPermanentId](const LINEDEVCAPS* caps) { return caps->dwPermanentLineID == dwPermanentId; });
}

// Afterwards the line counts as unbound: GetNumAddresses gives 0 and GetPermanentLineId
// 0xFFFFFFFF. The address list is not touched here.
void CTapiLine::ReleaseLineCaps() {
  if (m_pDevCaps == nullptr) return;
  CTapiApp::ReleaseLineDevCaps(m_pDevCaps);
  m_pDevCaps = nullptr;
  m_dwDeviceIndex = 0xFFFFFFFF;
}

DWORD CTapiLine::GetPermanentLineId() const {
  return m_pDevCaps != nullptr ? m_pDevCaps->dwPermanentLineID : 0xFFFFFFFF;
}

DWORD CTapiLine::GetNumAddresses() const { return m_pDevCaps != nullptr ? m_pDevCaps->dwNumAddresses : 0; }

LPCSTR CTapiLine::GetLineName() const {
  return m_pDevCaps != nullptr ? var_text(m_pDevCaps, m_pDevCaps->dwLineNameSize, m_pDevCaps->dwLineNameOffset) : "";
}

// ClearAddressList deletes what this returns, so a replacement must also allocate with new. NULL
// is allowed and leaves that address out.
CTapiLineAddress* CTapiLine::ConstructAddress(DWORD dwAddressId) { return new CTapiLineAddress(this, dwAddressId); }

void CTapiLine::ClearAddressList() {
  while (!m_addresses.IsEmpty()) delete static_cast<CTapiLineAddress*>(m_addresses.RemoveHead());
}

// Deletes the old address objects, so pointers from GetLineAddress do not survive it. The count
// returned falls below dwNumAddresses when ConstructAddress gave NULL for some id.
DWORD CTapiLine::UpdateAddressList() {
  ClearAddressList();
  if (m_pDevCaps == nullptr) return 0;
  for (DWORD i = 0; i < m_pDevCaps->dwNumAddresses; ++i) {
    if (CTapiLineAddress* address = ConstructAddress(i)) m_addresses.AddTail(address);
  }
  return static_cast<DWORD>(m_addresses.GetCount());
}

// Searches by id rather than position, since a left-out address shifts the ones after it.
CTapiLineAddress* CTapiLine::GetLineAddress(DWORD dwAddressId) const {
  for (POSITION pos = m_addresses.GetHeadPosition(); pos != nullptr;) {
    auto* address = static_cast<CTapiLineAddress*>(m_addresses.GetNext(pos));
    if (address->GetAddressId() == dwAddressId) return address;
  }
  return nullptr;
}

CTapiLineAddress* CTapiLine::GetLineAddress(LPCSTR lpszName) const {
  if (lpszName == nullptr) return nullptr;
  for (POSITION pos = m_addresses.GetHeadPosition(); pos != nullptr;) {
    auto* address = static_cast<CTapiLineAddress*>(m_addresses.GetNext(pos));
    // GetAddressName may supply the fallback, so a nameless address can be found as "Address 2"
    // too.
    if (lstrcmpA(address->GetAddressName(), lpszName) == 0) return address;
  }
  return nullptr;
}

// ---- Opening, closing, identifiers

LONG CTapiLine::lineOpen(DWORD dwPrivileges, DWORD dwMediaModes) {
  CTapiApp* app = AfxGetTapiApp();
  if (app == nullptr) return LINEERR_UNINITIALIZED;
  // The object's own address goes along as the instance value, so the object must neither move nor
  // vanish while the line is open. The destructor closes the line for that reason.
  const LONG r = app->lineOpen(m_dwDeviceIndex, &m_hLine, AfxGetTapiLineApiVersion(), AfxGetTapiLineExtVersion(),
                               reinterpret_cast<DWORD_PTR>(this), dwPrivileges, dwMediaModes, nullptr);
  // Picks up calls that already exist on the line. Its result is ignored because the line is open
  // either way.
  if (r == 0) lineGetNewCalls(nullptr);
  return r;
}

LONG CTapiLine::lineOpenMapper(DWORD dwPrivileges, DWORD dwMediaModes, LINECALLPARAMS* lpCallParams) {
  CTapiApp* app = AfxGetTapiApp();
  if (app == nullptr) return LINEERR_UNINITIALIZED;
  // With LINEMAPPER the service picks a device that fits lpCallParams, so this object does not yet
  // know which one it has opened.
  LONG r = app->lineOpen(LINEMAPPER, &m_hLine, AfxGetTapiLineApiVersion(), AfxGetTapiLineExtVersion(),
                         reinterpret_cast<DWORD_PTR>(this), dwPrivileges, dwMediaModes, lpCallParams);
  if (r != 0) return r;
  lineGetNewCalls(nullptr);
  VARSTRING* id = nullptr;
  // Asks the open line for its "tapi/line" identifier, which holds the index of the chosen device.
  r = lineGetID(0, 0, LINECALLSELECT_LINE, &id, "tapi/line");
  if (r != 0) {
    // Without an identifier the line is closed again, so an error return does not leave it open.
    lineClose();
    return r;
  }
  if (const void* device = qv::telclass::var_record(id, id->dwStringSize, id->dwStringOffset, sizeof(DWORD), 0)) {
    DWORD index;
    // Copying the bytes avoids reading a DWORD through a pointer into a structure of another type.
    std::memcpy(&index, device, sizeof(index));
    // A failed binding is not reported: the line is open and usable, but the capabilities and
    // index stay those from before.
    FindLineIndex(index);
  }
  CTapiApp::FreeVarStruct(id);
  return 0;
}

LONG CTapiLine::lineClose() {
  CTapiApp* app = AfxGetTapiApp();
  // Without an application object, as may happen late in shutdown, the service is called directly.
  const LONG r = app != nullptr ? app->lineClose(m_hLine) : ::lineClose(m_hLine);
  // On failure the handle and the calls are kept, so closing can be tried again.
  if (r == 0) {
    ClearCallList();
    m_hLine = 0;
  }
  return r;
}

// On success the caller owns the block in *lppDeviceId and frees it with CTapiApp::FreeVarStruct.
// On failure *lppDeviceId is not written.
LONG CTapiLine::lineGetID(DWORD dwAddressId, HCALL hCall, DWORD dwSelect, VARSTRING** lppDeviceId,
                          LPCSTR lpszDeviceClass) {
  VARSTRING* id = nullptr;
  const LONG r = fetch_var_struct(24, &id, [&](VARSTRING* v) {
    return ::lineGetID(m_hLine, dwAddressId, hCall, dwSelect, v, lpszDeviceClass);
  });
  if (r == 0 && lppDeviceId != nullptr) {
    *lppDeviceId = id;
  } else {
    CTapiApp::FreeVarStruct(id);
  }
  return r;
}

LONG CTapiLine::lineGetNumRings(DWORD dwAddressId, DWORD* lpdwNumRings) {
  return ::lineGetNumRings(m_hLine, dwAddressId, lpdwNumRings);
}

LONG CTapiLine::lineSetNumRings(DWORD dwAddressId, DWORD dwNumRings) {
  return ::lineSetNumRings(m_hLine, dwAddressId, dwNumRings);
}

LONG CTapiLine::lineSetStatusMessages(DWORD dwLineStates, DWORD dwAddressStates) {
  return ::lineSetStatusMessages(m_hLine, dwLineStates, dwAddressStates);
}

LONG CTapiLine::ConfigDialog(CWnd* pOwner, LPCSTR lpszDeviceClass) {
  // Works on the device index rather than the line handle, so the line must be bound but need not
  // be open.
  return ::lineConfigDialog(m_dwDeviceIndex, qv::telclass::hwnd_of(pOwner), lpszDeviceClass);
}

// ---- Translation

LONG CTapiLine::TranslateAddress(LPCSTR lpszAddress, CTapiCallingCard* pCard, DWORD dwOptions,
                                 LINETRANSLATEOUTPUT** lppOutput) {
  if (lppOutput == nullptr) return LINEERR_INVALPOINTER;
  *lppOutput = nullptr;
  CTapiApp* app = AfxGetTapiApp();
  if (app == nullptr) return LINEERR_UNINITIALIZED;
  DWORD card = 0;
  if (pCard != nullptr) {
    // The option makes the service use the given card instead of the user's current one; without
    // it the card value of 0 has no effect.
    dwOptions |= LINETRANSLATEOPTION_CARDOVERRIDE;
    card = pCard->GetPermanentCardId();
  }
  // *lppOutput is set only on success, so it stays NULL after any error. The caller hands the
  // block to ReleaseTranslateAddressOutput.
  return fetch_var_struct(40, lppOutput, [&](LINETRANSLATEOUTPUT* out) {
    return app->lineTranslateAddress(m_dwDeviceIndex, AfxGetTapiLineApiVersion(), lpszAddress, card, dwOptions, out);
  });
}

void CTapiLine::ReleaseTranslateAddressOutput(LINETRANSLATEOUTPUT* lpOutput) {
  if (lpOutput != nullptr) CTapiApp::FreeVarStruct(lpOutput);
}

LONG CTapiLine::TranslateDialog(CWnd* pOwner, LPCSTR lpszAddress) {
  CTapiApp* app = AfxGetTapiApp();
  if (app == nullptr) return LINEERR_UNINITIALIZED;
  return app->lineTranslateDialog(m_dwDeviceIndex, AfxGetTapiLineApiVersion(), qv::telclass::hwnd_of(pOwner),
                                  lpszAddress);
}

LONG CTapiLine::lineSetTollList(LPCSTR lpszAddressIn, DWORD dwTollListOption) {
  CTapiApp* app = AfxGetTapiApp();
  if (app == nullptr) return LINEERR_UNINITIALIZED;
  return app->lineSetTollList(m_dwDeviceIndex, lpszAddressIn, dwTollListOption);
}

// ---- Calls

CTapiCall* CTapiLine::ConstructCall(HCALL hCall) { return new CTapiCall(this, hCall); }

// Deletes the calls that lineDeallocateCall has marked. AddCall and lineMakeCall run it, so a
// pointer to a deallocated call may die at the next event or new call.
void CTapiLine::PurgeDeallocatedCalls() {
  for (POSITION pos = m_calls.GetHeadPosition(); pos != nullptr;) {
    const POSITION at = pos;
    // GetNext moves pos on before the entry at "at" is removed, which keeps the walk valid.
    auto* call = static_cast<CTapiCall*>(m_calls.GetNext(pos));
    if (call->IsDeallocated()) {
      m_calls.RemoveAt(at);
      delete call;
    }
  }
}

// Gives the one object for a handle, creating it at the first event that names it. The caller does
// not own the result.
CTapiCall* CTapiLine::AddCall(HCALL hCall) {
  PurgeDeallocatedCalls();
  // The lookup skips deallocated calls, so a handle value the service reuses gets a fresh object.
  if (CTapiCall* call = GetCallFromHandle(hCall)) return call;
  CTapiCall* call = ConstructCall(hCall);
  if (call != nullptr) m_calls.AddTail(call);
  return call;
}

BOOL CTapiLine::RemoveCall(CTapiCall* pCall) {
  POSITION pos = m_calls.Find(pCall);
  // A pointer not in the list is left alone and not deleted.
  if (pos == nullptr) return FALSE;
  m_calls.RemoveAt(pos);
  delete pCall;
  return TRUE;
}

// Deleting a call also gives up its handle if that has not happened yet, so callers must drop
// their call pointers first.
void CTapiLine::ClearCallList() {
  while (!m_calls.IsEmpty()) delete static_cast<CTapiCall*>(m_calls.RemoveHead());
}

CTapiCall* CTapiLine::GetCallFromHandle(HCALL hCall) const {
  for (POSITION pos = m_calls.GetHeadPosition(); pos != nullptr;) {
    auto* call = static_cast<CTapiCall*>(m_calls.GetNext(pos));
    if (!call->IsDeallocated() && call->GetCallHandle() == hCall) return call;
  }
  return nullptr;
}

// Starts a walk that GetNextCall continues; use the same bAll for both, or deallocated calls slip
// in or out midway.
POSITION CTapiLine::GetHeadCallPosition(BOOL bAll) const {
  POSITION pos = m_calls.GetHeadPosition();
  if (bAll) return pos;
  while (pos != nullptr) {
    const POSITION at = pos;
    // GetNext has already moved pos past the call it returns, so the saved position is the one to
    // hand out.
    if (!static_cast<CTapiCall*>(m_calls.GetNext(pos))->IsDeallocated()) return at;
  }
  return nullptr;
}

// With bAll FALSE a non-null position does not promise another call. Given a live call followed by
// a deallocated one, the first step returns the live call and leaves a position, and the second
// returns NULL. With bAll TRUE the position must not be null.
CTapiCall* CTapiLine::GetNextCall(POSITION& rPosition, BOOL bAll) const {
  if (bAll) return static_cast<CTapiCall*>(m_calls.GetNext(rPosition));
  while (rPosition != nullptr) {
    auto* call = static_cast<CTapiCall*>(m_calls.GetNext(rPosition));
    if (!call->IsDeallocated()) return call;
  }
  return nullptr;
}

DWORD CTapiLine::GetNumCalls(BOOL bAll) const {
  DWORD n = 0;
  for (POSITION pos = m_calls.GetHeadPosition(); pos != nullptr;) {
    // With bAll the right side is not evaluated and does not advance pos, so the next line does.
    // Either way each pass takes one step: three calls with one deallocated give 3 for TRUE and 2
    // for FALSE.
    if (bAll || !static_cast<CTapiCall*>(m_calls.GetNext(pos))->IsDeallocated()) ++n;
    if (bAll) m_calls.GetNext(pos);
  }
  return n;
}

// Returns a negative error with *ppCall NULL, 0 for a synchronous success, or the positive request
// id when not waiting or timed out. In the last two cases the call stays in the list, and the line
// owns it.
LONG CTapiLine::lineMakeCall(CTapiCall** ppCall, LPCSTR lpszDestAddress, DWORD dwCountryCode,
                             LINECALLPARAMS* lpCallParams, BOOL bSync) {
  if (ppCall == nullptr) return LINEERR_INVALPOINTER;
  PurgeDeallocatedCalls();
  // The object must exist before the request, because the service writes the handle straight into
  // it.
  CTapiCall* call = ConstructCall(0);
  *ppCall = call;
  if (call == nullptr) return LINEERR_NOMEM;
  m_calls.AddTail(call);
  const LONG request = ::lineMakeCall(m_hLine, call->GetCallHandleAddress(), lpszDestAddress, dwCountryCode, lpCallParams);
  if (request < 0) {
    // The destructor sees a handle of 0 and withdraws the place where the service would have
    // written it.
    RemoveCall(call);
    *ppCall = nullptr;
    return request;
  }
  if (!bSync) return request;
  LONG result = 0;
  // A timeout is not a failure: the call may still go through, so the object stays and the caller
  // gets the request id.
  if (!WaitForLineReply(request, &result, kSyncTimeout)) return request;
  if (result < 0) {
    RemoveCall(call);
    *ppCall = nullptr;
  }
  return result;
}

// Adds an object for each call the service reports. If lppCallList is given, the caller also
// receives the raw list and must free it.
LONG CTapiLine::lineGetNewCalls(LINECALLLIST** lppCallList) {
  LINECALLLIST* list = nullptr;
  const LONG r = fetch_var_struct(24, &list, [this](LINECALLLIST* l) {
    return ::lineGetNewCalls(m_hLine, 0, LINECALLSELECT_LINE, l);
  });
  if (r != 0) return r;
  for (DWORD i = 0; i < list->dwCallsNumEntries; ++i) {
    const void* handle = qv::telclass::var_record(list, list->dwCallsSize, list->dwCallsOffset, sizeof(HCALL), i);
    // Later entries lie further along in the same list, so once one falls outside, the rest are
    // skipped too.
    if (handle == nullptr) break;
    HCALL h;
    std::memcpy(&h, handle, sizeof(h));
    // Appended without AddCall's lookup, relying on the service to report here only calls whose
    // handles this application has not yet been given.
    if (CTapiCall* call = ConstructCall(h)) m_calls.AddTail(call);
  }
  if (lppCallList != nullptr) {
    *lppCallList = list;
  } else {
    CTapiApp::FreeVarStruct(list);
  }
  return 0;
}

// ---- Events

void CTapiLine::DispatchMessage(DWORD dwMessage, DWORD hDevice, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                                DWORD_PTR dwParam2, DWORD_PTR dwParam3) {
  const AFX_TAPILINEMAP* map = GetTapiLineMap();
  if (dwMessage == LINE_REPLY) {
    // Runs before the map walk, so a reply is stored even if no entry handles it. Going through
    // DWORD to LONG keeps the sign of error codes on 64-bit: 0x80000001 becomes -2147483647, which
    // callers recognise as negative.
    SetLineReplyInfo(static_cast<LONG>(static_cast<DWORD>(dwParam1)), static_cast<LONG>(static_cast<DWORD>(dwParam2)));
  }
  // The walk goes from the object's own map to its bases and stops at the first match, so a
  // derived entry hides a base entry for the same message.
  for (; map != nullptr; map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_TAPILINEMAP_ENTRY* entry = map->lpEntries; entry != nullptr && entry->nMessage != 0xFFFFFFFF; ++entry) {
      if (entry->nMessage != dwMessage) continue;
      // With bMatchParam1 an entry answers to a single value of the first parameter; for other
      // values the search goes on.
      if (entry->bMatchParam1 && entry->dwParam1 != static_cast<DWORD>(dwParam1)) continue;
      DispatchMessage(entry, hDevice, dwInstance, dwParam1, dwParam2, dwParam3);
      return;
    }
  }
}

void CTapiLine::DispatchMessage(const AFX_TAPILINEMAP_ENTRY* lpEntry, DWORD hDevice, DWORD_PTR, DWORD_PTR dwParam1,
                                DWORD_PTR dwParam2, DWORD_PTR dwParam3) {
  const DWORD p1 = static_cast<DWORD>(dwParam1), p2 = static_cast<DWORD>(dwParam2), p3 = static_cast<DWORD>(dwParam3);
  using P = void (CTapiLine::*)(DWORD);
  using PP = void (CTapiLine::*)(DWORD, DWORD);
  using PPP = void (CTapiLine::*)(DWORD, DWORD, DWORD);
  using C = void (CTapiLine::*)(CTapiCall*);
  using CP = void (CTapiLine::*)(CTapiCall*, DWORD);
  using CPP = void (CTapiLine::*)(CTapiCall*, DWORD, DWORD);
  using CPPP = void (CTapiLine::*)(CTapiCall*, DWORD, DWORD, DWORD);
  const AFX_TAPILINEPROC pfn = lpEntry->pfn;
  if (pfn == nullptr) return;
  // The table stores handlers under one erased type, and nSig selects the cast back. An entry
  // whose nSig does not fit its handler would call it with the wrong arguments.
  switch (lpEntry->nSig) {
    case AfxTapiSig_v: (this->*pfn)(); break;
    case AfxTapiSig_v_p: (this->*std::bit_cast<P>(pfn))(p1); break;
    case AfxTapiSig_v_pp: (this->*std::bit_cast<PP>(pfn))(p1, p2); break;
    case AfxTapiSig_v_ppp: (this->*std::bit_cast<PPP>(pfn))(p1, p2, p3); break;
    // Signatures with a call treat hDevice as a call handle, so use them only for messages that
    // carry one. AddCall can give NULL when ConstructCall does, which is why the handlers check.
    case AfxTapiSig_v_c: (this->*std::bit_cast<C>(pfn))(AddCall(hDevice)); break;
    case AfxTapiSig_v_cp: (this->*std::bit_cast<CP>(pfn))(AddCall(hDevice), p1); break;
    case AfxTapiSig_v_cpp: (this->*std::bit_cast<CPP>(pfn))(AddCall(hDevice), p1, p2); break;
    case AfxTapiSig_v_cppp: (this->*std::bit_cast<CPPP>(pfn))(AddCall(hDevice), p1, p2, p3); break;
    default: break;
  }
}

void CTapiLine::OnLineCallInfo(CTapiCall* pCall, DWORD) {
  if (pCall != nullptr) pCall->UpdateCallInfo();
}

void CTapiLine::OnLineCallState(CTapiCall* pCall, DWORD dwState, DWORD, DWORD) {
  // Only the handle is released; the object stays until the next purge, so code running after this
  // handler can still read it. With m_bDeallocateIdleCalls FALSE the application must release idle
  // calls itself.
  if (pCall != nullptr && dwState == LINECALLSTATE_IDLE && m_bDeallocateIdleCalls) pCall->lineDeallocateCall();
}

// ---- Reply waits

void CTapiLine::SetLineReplyInfo(LONG lRequestId, LONG lResult) {
  // Replies that arrive while nobody waits are dropped, as no one would collect them.
  if (m_bWaitingForReply) m_replies.store(lRequestId, lResult);
}

// Taking a reply removes it from the slots, so a second request for the same id does not find it
// again. Request 0 succeeds with result 0.
BOOL CTapiLine::GetLineReplyInfo(LONG lRequestId, LONG* lpResult) {
  return qv::telclass::take_reply(m_replies, lRequestId, lpResult);
}

// Window messages are pumped during the wait, so line handlers run inside it and may purge calls
// the caller still holds. A timeout of 0 returns FALSE without polling, since 0 elapsed ticks are
// not below 0.
BOOL CTapiLine::WaitForLineReply(LONG lRequestId, LONG* lpResult, DWORD dwTimeout) {
  return qv::telclass::wait_for_reply(m_replies, m_bWaitingForReply, lRequestId, dwTimeout,
                                      [&] { return GetLineReplyInfo(lRequestId, lpResult); });
}

LONG CTapiLine::CompleteSynchronously(LONG lRequest, BOOL bSync) {
  // Errors pass through unchanged, since no reply will follow them.
  if (lRequest < 0 || !bSync) return lRequest;
  LONG result = 0;
  // For request 7, a reply of 0 returns 0 and a negative reply returns that error, while a timeout
  // returns 7. Callers must therefore read a positive value as still pending.
  return WaitForLineReply(lRequest, &result, kSyncTimeout) ? result : lRequest;
}
