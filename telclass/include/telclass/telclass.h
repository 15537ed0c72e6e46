// telclass: the telephony class library over the Telephony API 1.4: the application object, line
// devices and their addresses, calls, phone devices, dialing locations and calling cards, message
// maps that route telephony events to member functions, and synchronous waits for replies.
//
// The library uses the host's class library without registering as an extension library. The
// host constructs one CTapiApp (or a class derived from it) before any other object of the
// library, initialises its line side, and lets the initialising thread dispatch messages:
// telephony events arrive there, in its own message loop, in the pump functions, or inside a
// synchronous operation's wait for its reply.
//
// Variable-size structures handed out (LINEDEVCAPS, LINETRANSLATEOUTPUT, VARSTRING, ...) live in
// the library's heap; free them with CTapiApp::FreeVarStruct, which wipes them first.
#pragma once

#include <bit>
#include <tuple>
#include <type_traits>
#include <vector>

#include "mfc/core.h"
#include "registry/registry.h"
#include "tapi/tapi.h"
// The window API's names, DispatchMessage among them (a macro for DispatchMessageA), apply to
// every user of this header alike.
#include "user/windows.h"

class CTapiApp;
class CTapiLine;
class CTapiLineAddress;
class CTapiCall;
class CTapiPhone;
class CTapiLocation;
class CTapiCallingCard;
class CWnd;

// The request callback of assisted telephony: registration instance and the LINE_REQUEST's three
// parameters.
typedef void(CALLBACK* TAPIREQUESTCALLBACK)(DWORD_PTR dwInstance, DWORD_PTR dwParam1, DWORD_PTR dwParam2,
                                            DWORD_PTR dwParam3);

// ---- Message maps

// Which arguments a handler takes (p1..p3 are the event's parameters, call the event's call
// object as the line's AddCall gives it).
enum AfxTapiSig : DWORD {
  AfxTapiSig_v = 0,          // handler()
  AfxTapiSig_v_p = 1,        // handler(p1)
  AfxTapiSig_v_pp = 2,       // handler(p1, p2)
  AfxTapiSig_v_ppp = 3,      // handler(p1, p2, p3)
  AfxTapiSig_v_c = 4,        // handler(call)               lines only
  AfxTapiSig_v_cp = 5,       // handler(call, p1)           lines only
  AfxTapiSig_v_cpp = 6,      // handler(call, p1, p2)       lines only
  AfxTapiSig_v_cppp = 7,     // handler(call, p1, p2, p3)   lines only
};

typedef void (CTapiLine::*AFX_TAPILINEPROC)();
typedef void (CTapiPhone::*AFX_TAPIPHONEPROC)();

struct AFX_TAPILINEMAP_ENTRY {
  DWORD nMessage;       // 0xFFFFFFFF ends the table
  BOOL bMatchParam1;    // nonzero: only when the event's first parameter is dwParam1
  DWORD dwParam1;
  AFX_TAPILINEPROC pfn;
  DWORD nSig;           // AfxTapiSig; a line entry above 7 matches but calls nothing
};

struct AFX_TAPILINEMAP {
  const AFX_TAPILINEMAP*(PASCAL* pfnGetBaseMap)();  // NULL result ends the chain
  const AFX_TAPILINEMAP_ENTRY* lpEntries;
};

struct AFX_TAPIPHONEMAP_ENTRY {
  DWORD nMessage;
  BOOL bMatchParam1;
  DWORD dwParam1;
  AFX_TAPIPHONEPROC pfn;
  DWORD nSig;  // 0 to 3; above 3 matches but calls nothing
};

struct AFX_TAPIPHONEMAP {
  const AFX_TAPIPHONEMAP*(PASCAL* pfnGetBaseMap)();
  const AFX_TAPIPHONEMAP_ENTRY* lpEntries;
};

// The handler is a member-function pointer, two pointers wide in this ABI.
static_assert(sizeof(AFX_TAPILINEMAP_ENTRY) == (sizeof(void*) == 8 ? 40 : 24));
static_assert(sizeof(AFX_TAPIPHONEMAP_ENTRY) == (sizeof(void*) == 8 ? 40 : 24));
static_assert(sizeof(AFX_TAPILINEMAP) == (sizeof(void*) == 8 ? 16 : 8));
static_assert(sizeof(AFX_TAPIPHONEMAP) == (sizeof(void*) == 8 ? 16 : 8));

namespace qv::telclass {

// The entry fields of a handler: its generic pointer (the bits of the member pointer, turned
// back into its own type before the call) and the signature code its type gives.
template <class T, class... A>
AFX_TAPILINEPROC line_proc(void (T::*f)(A...)) {
  return std::bit_cast<AFX_TAPILINEPROC>(static_cast<void (CTapiLine::*)(A...)>(f));
}
template <class T, class... A>
AFX_TAPIPHONEPROC phone_proc(void (T::*f)(A...)) {
  return std::bit_cast<AFX_TAPIPHONEPROC>(static_cast<void (CTapiPhone::*)(A...)>(f));
}
template <class... A>
constexpr DWORD signature_of() {
  constexpr bool with_call = [] {
    if constexpr (sizeof...(A) > 0) {
      using First = std::tuple_element_t<0, std::tuple<A...>>;
      return std::is_same_v<First, CTapiCall*>;
    } else {
      return false;
    }
  }();
  return with_call ? 3 + sizeof...(A) : sizeof...(A);
}
template <class T, class... A>
constexpr DWORD line_sig(void (T::*)(A...)) {
  return signature_of<A...>();
}
template <class T, class... A>
constexpr DWORD phone_sig(void (T::*)(A...)) {
  static_assert(signature_of<A...>() <= 3, "a phone handler takes up to three DWORDs");
  return signature_of<A...>();
}

}  // namespace qv::telclass

// In the class: DECLARE_TAPILINE_MAP(). In its source:
//   BEGIN_TAPILINE_MAP(CMyLine, CTapiLine)
//     ON_TAPILINE_MESSAGE_PARAM1(LINE_CALLSTATE, LINECALLSTATE_OFFERING, OnOffering)
//     ON_TAPILINE_MESSAGE(LINE_CALLSTATE, OnCallState)
//   END_TAPILINE_MAP()
// Handlers return void and take DWORDs, with a CTapiCall* first for the call forms.
#define DECLARE_TAPILINE_MAP()                                   \
 protected:                                                      \
  static const AFX_TAPILINEMAP* PASCAL GetThisTapiLineMap();     \
  const AFX_TAPILINEMAP* GetTapiLineMap() const override;

#define BEGIN_TAPILINE_MAP(theClass, baseClass)                                                   \
  const AFX_TAPILINEMAP* theClass::GetTapiLineMap() const { return GetThisTapiLineMap(); }       \
  const AFX_TAPILINEMAP* PASCAL theClass::GetThisTapiLineMap() {                                 \
    typedef theClass ThisClass;                                                                   \
    typedef baseClass TheBaseClass;                                                               \
    static const AFX_TAPILINEMAP_ENTRY _entries[] = {
#define ON_TAPILINE_MESSAGE(message, memberFxn)                                                   \
  {message, FALSE, 0, ::qv::telclass::line_proc(&ThisClass::memberFxn),                          \
   ::qv::telclass::line_sig(&ThisClass::memberFxn)},
#define ON_TAPILINE_MESSAGE_PARAM1(message, param1, memberFxn)                                    \
  {message, TRUE, param1, ::qv::telclass::line_proc(&ThisClass::memberFxn),                      \
   ::qv::telclass::line_sig(&ThisClass::memberFxn)},
#define END_TAPILINE_MAP()                                                                        \
  {0xFFFFFFFF, FALSE, 0xFFFFFFFF, nullptr, 0xFFFFFFFF}                                           \
  }                                                                                               \
  ;                                                                                               \
  static const AFX_TAPILINEMAP _map = {&TheBaseClass::GetThisTapiLineMap, &_entries[0]};         \
  return &_map;                                                                                   \
  }

#define DECLARE_TAPIPHONE_MAP()                                  \
 protected:                                                      \
  static const AFX_TAPIPHONEMAP* PASCAL GetThisTapiPhoneMap();   \
  const AFX_TAPIPHONEMAP* GetTapiPhoneMap() const override;

#define BEGIN_TAPIPHONE_MAP(theClass, baseClass)                                                  \
  const AFX_TAPIPHONEMAP* theClass::GetTapiPhoneMap() const { return GetThisTapiPhoneMap(); }    \
  const AFX_TAPIPHONEMAP* PASCAL theClass::GetThisTapiPhoneMap() {                               \
    typedef theClass ThisClass;                                                                   \
    typedef baseClass TheBaseClass;                                                               \
    static const AFX_TAPIPHONEMAP_ENTRY _entries[] = {
#define ON_TAPIPHONE_MESSAGE(message, memberFxn)                                                  \
  {message, FALSE, 0, ::qv::telclass::phone_proc(&ThisClass::memberFxn),                         \
   ::qv::telclass::phone_sig(&ThisClass::memberFxn)},
#define ON_TAPIPHONE_MESSAGE_PARAM1(message, param1, memberFxn)                                   \
  {message, TRUE, param1, ::qv::telclass::phone_proc(&ThisClass::memberFxn),                     \
   ::qv::telclass::phone_sig(&ThisClass::memberFxn)},
#define END_TAPIPHONE_MAP()                                                                       \
  {0xFFFFFFFF, FALSE, 0xFFFFFFFF, nullptr, 0xFFFFFFFF}                                           \
  }                                                                                               \
  ;                                                                                               \
  static const AFX_TAPIPHONEMAP _map = {&TheBaseClass::GetThisTapiPhoneMap, &_entries[0]};       \
  return &_map;                                                                                   \
  }

namespace qv::telclass {

// The replies a line or phone object is waiting for: one slot per wait in progress, so a reply
// for another request never takes a waiting request's place and a nested wait never ends the
// outer one.
class ReplySlots {
 public:
  bool waiting() const { return !slots_.empty(); }
  void begin(LONG request);
  void end(LONG request);
  // Kept only when a wait for that request is in progress and has no reply yet.
  void store(LONG request, LONG result);
  bool take(LONG request, LONG* result);

 private:
  struct Slot {
    LONG request;
    bool filled;
    LONG result;
  };
  std::vector<Slot> slots_;
};

}  // namespace qv::telclass

// ---- Process-wide functions (C linkage under their own names, for GetProcAddress)
extern "C" {
CTapiApp* AFXAPI AfxGetTapiApp();  // NULL before construction and after the object is destroyed
DWORD AFXAPI AfxGetTapiLineApiVersion();   // 0x00010004
DWORD AFXAPI AfxGetTapiLineExtVersion();   // 0
DWORD AFXAPI AfxGetTapiPhoneApiVersion();  // 0x00010004
DWORD AFXAPI AfxGetTapiPhoneExtVersion();  // 0
HANDLE AFXAPI AfxGetTapiHeap();

// The callbacks given to lineInitialize and phoneInitialize: they hand every event to the
// application object (and drop it when there is none).
void CALLBACK TapiLineCallback(DWORD hDevice, DWORD dwMessage, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                               DWORD_PTR dwParam2, DWORD_PTR dwParam3);
void CALLBACK TapiPhoneCallback(DWORD hDevice, DWORD dwMessage, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                                DWORD_PTR dwParam2, DWORD_PTR dwParam3);
// The window enumeration callback of the pump: dispatches the waiting messages (all, or at most
// one) of a window of class "TapiDllWinClass"; TRUE always.
BOOL CALLBACK PumpTapiWindowMessages(HWND hwnd, LPARAM lParamAll);
}  // extern "C"

// ---- The application object

class CTapiApp : public CObject {
 public:
  // The first object constructed becomes the application object. One constructed while it lives
  // is refused: AfxGetTapiApp() stays the first, and the refused object's lineInitialize and
  // phoneInitialize give LINEERR_OPERATIONUNAVAIL and PHONEERR_OPERATIONUNAVAIL.
  CTapiApp();
  ~CTapiApp() override;

  // Every line and phone object opens and closes its device through these.
  virtual LONG lineOpen(DWORD dwDeviceID, HLINE* lphLine, DWORD dwAPIVersion, DWORD dwExtVersion,
                        DWORD_PTR dwCallbackInstance, DWORD dwPrivileges, DWORD dwMediaModes,
                        LINECALLPARAMS* lpCallParams);
  virtual LONG lineClose(HLINE hLine);
  virtual LONG phoneOpen(DWORD dwDeviceID, HPHONE* lphPhone, DWORD dwAPIVersion, DWORD dwExtVersion,
                         DWORD_PTR dwCallbackInstance, DWORD dwPrivilege);
  virtual LONG phoneClose(HPHONE hPhone);

  // A zero-filled block from the library heap with dwTotalSize set to its size (at least size + 1);
  // NULL for a size below the three size fields or when memory runs out.
  static void* AllocVarStruct(DWORD dwSize);
  // The structure grown to its dwNeededSize + 1 (it may move); NULL with the old block intact on
  // failure.
  static void* ReAllocVarStruct(void* lpStruct);
  // Wipes and frees a block of the library heap; nonzero on success.
  static int FreeVarStruct(void* lpStruct);

  LPCSTR GetAppName() const { return m_strAppName; }
  // The value under root\Software\Varnex Corporation\<app name>\Telclass (the stored name
  // without appName). A key path of more than 511 characters is refused.
  BOOL GetRegistryBinary(HKEY hRoot, LPCSTR lpszAppName, LPCSTR lpszValueName, BYTE* lpBuffer, DWORD dwSize);
  BOOL GetRegistryBinary(HKEY hRoot, LPCSTR lpszValueName, BYTE* lpBuffer, DWORD dwSize);
  BOOL SetRegistryBinary(HKEY hRoot, LPCSTR lpszAppName, LPCSTR lpszValueName, BYTE* lpData, DWORD dwSize);
  BOOL SetRegistryBinary(HKEY hRoot, LPCSTR lpszValueName, BYTE* lpData, DWORD dwSize);

  LONG lineRegisterRequestRecipient(DWORD dwRegistrationInstance, DWORD dwRequestMode, DWORD dwEnable,
                                    TAPIREQUESTCALLBACK lpfnCallback);
  void DispatchLineRequest(DWORD_PTR dwInstance, DWORD_PTR dwParam1, DWORD_PTR dwParam2, DWORD_PTR dwParam3);

  // The cached translation capabilities, loaded on first use; NULL when they cannot be had. The
  // pointer stays valid until the cache is dropped.
  LINETRANSLATECAPS* GetTranslateCaps();
  DWORD GetNumLocations();
  DWORD GetCurrentLocationId();
  DWORD GetNumCards();
  DWORD GetCurrentPreferredCardId();
  LONG SetCurrentLocationId(DWORD dwLocationId);
  LONG SetCurrentPreferredCardId(DWORD dwCardId);  // always LINEERR_OPERATIONUNAVAIL
  // Counts, for the whole process, the drops of the cache (and the end of application objects),
  // so that location and card views notice that their entry went away.
  static unsigned GetTranslateCapsGeneration();

  LONG lineNegotiateAPIVersion(DWORD dwDeviceID, DWORD dwAPILowVersion, DWORD dwAPIHighVersion,
                               DWORD* lpdwAPIVersion, LINEEXTENSIONID* lpExtensionID);
  LONG lineSetAppPriority(LPCSTR lpszAppName, DWORD dwMediaMode, LINEEXTENSIONID* lpExtensionID,
                          DWORD dwRequestMode, LPCSTR lpszExtensionName, DWORD dwPriority);
  LONG lineGetAddressCaps(DWORD dwDeviceID, DWORD dwAddressID, DWORD dwAPIVersion, DWORD dwExtVersion,
                          LINEADDRESSCAPS* lpAddressCaps);
  LONG lineSetCurrentLocation(DWORD dwLocation);  // keeps the cache
  LONG lineSetTollList(DWORD dwDeviceID, LPCSTR lpszAddressIn, DWORD dwTollListOption);  // drops it
  LONG lineTranslateAddress(DWORD dwDeviceID, DWORD dwAPIVersion, LPCSTR lpszAddressIn, DWORD dwCard,
                            DWORD dwTranslateOptions, LINETRANSLATEOUTPUT* lpTranslateOutput);
  LONG lineTranslateDialog(DWORD dwDeviceID, DWORD dwAPIVersion, HWND hwndOwner, LPCSTR lpszAddressIn);
  LONG lineGetRequest(DWORD dwRequestMode, void* lpRequestBuffer);
  LONG phoneNegotiateAPIVersion(DWORD dwDeviceID, DWORD dwAPILowVersion, DWORD dwAPIHighVersion,
                                DWORD* lpdwAPIVersion, PHONEEXTENSIONID* lpExtensionID);
  LONG phoneGetDevCaps(DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtVersion, PHONECAPS* lpPhoneCaps);

  // ---- Line side
  LONG lineInitialize(LPCSTR lpszAppName);
  LONG lineInitialize();  // the running application's name
  // On success deletes every registered line object.
  LONG lineShutdown();
  LONG ReinitializeLine();
  DWORD GetNumLines() const { return m_dwNumLines; }
  BOOL DoesLineRequireReinit() const { return m_bLineReinit; }
  HLINEAPP GetLineAppHandle() const { return m_hLineApp; }
  LINEDEVCAPS* GetLineDevCaps(DWORD dwDeviceIndex);
  static void ReleaseLineDevCaps(LINEDEVCAPS* lpCaps);
  BOOL RegisterLineObject(CTapiLine* pLine);
  BOOL UnregisterLineObject(CTapiLine* pLine);
  CTapiLine* GetRegisteredLineObject(DWORD dwPermanentLineId);

  // ---- Phone side
  LONG phoneInitialize(LPCSTR lpszAppName);
  LONG phoneInitialize();
  LONG phoneShutdown();
  LONG ReinitializePhone();
  DWORD GetNumPhones() const { return m_dwNumPhones; }
  BOOL DoesPhoneRequireReinit() const { return m_bPhoneReinit; }
  HPHONEAPP GetPhoneAppHandle() const { return m_hPhoneApp; }
  PHONECAPS* GetPhoneDevCaps(DWORD dwDeviceIndex);
  static void ReleasePhoneDevCaps(PHONECAPS* lpCaps);
  BOOL RegisterPhoneObject(CTapiPhone* pPhone);
  BOOL UnregisterPhoneObject(CTapiPhone* pPhone);

  // ---- Events
  void DispatchTapiLineMessage(DWORD hDevice, DWORD dwMessage, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                               DWORD_PTR dwParam2, DWORD_PTR dwParam3);
  void DispatchTapiPhoneMessage(DWORD hDevice, DWORD dwMessage, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                                DWORD_PTR dwParam2, DWORD_PTR dwParam3);
  // Dispatch the waiting messages of the calling thread's telephony windows (all, or one each).
  void ProcessTapiMessages(BOOL bAll);
  void ProcessTapiLineMessages(BOOL bAll);
  void ProcessTapiPhoneMessages(BOOL bAll);

 protected:
  void ReleaseTranslateCaps();
  void LineConstructor();
  void PhoneConstructor();

  BOOL m_bLineReinit;
  HLINEAPP m_hLineApp;
  TAPIREQUESTCALLBACK m_pfnRequestCallback;
  DWORD m_dwNumLines;
  CPtrList m_lineObjects;
  BOOL m_bPhoneReinit;
  HPHONEAPP m_hPhoneApp;
  DWORD m_dwNumPhones;
  CPtrList m_phoneObjects;
  LINETRANSLATECAPS* m_pTranslateCaps;
  CString m_strAppName;
};

// ---- Line devices

class CTapiLineAddress : public CObject {
 public:
  CTapiLineAddress(CTapiLine* pOwner, DWORD dwAddressId);
  ~CTapiLineAddress() override;

  LINEADDRESSCAPS* GetAddressCaps() const { return m_pAddressCaps; }
  DWORD GetAddressId() const { return m_dwAddressId; }
  // The address text of the capabilities, else "Address <id>".
  LPCSTR GetAddressName() const;

 protected:
  char m_szName[256];
  DWORD m_dwAddressId;
  DWORD m_dwOwnerDeviceIndex;
  LINEADDRESSCAPS* m_pAddressCaps;
};

class CTapiLine : public CObject {
 public:
  CTapiLine();
  ~CTapiLine() override;

 protected:
  virtual CTapiLineAddress* ConstructAddress(DWORD dwAddressId);

 public:
  virtual LONG lineOpen(DWORD dwPrivileges, DWORD dwMediaModes);
  virtual LONG lineClose();
  virtual LONG lineGetID(DWORD dwAddressId, HCALL hCall, DWORD dwSelect, VARSTRING** lppDeviceId,
                         LPCSTR lpszDeviceClass);
  virtual LONG lineGetNewCalls(LINECALLLIST** lppCallList);
  virtual LONG lineGetNumRings(DWORD dwAddressId, DWORD* lpdwNumRings);
  virtual LONG lineMakeCall(CTapiCall** ppCall, LPCSTR lpszDestAddress, DWORD dwCountryCode,
                            LINECALLPARAMS* lpCallParams, BOOL bSync);
  virtual LONG lineSetNumRings(DWORD dwAddressId, DWORD dwNumRings);
  virtual LONG lineSetStatusMessages(DWORD dwLineStates, DWORD dwAddressStates);
  virtual LONG lineSetTollList(LPCSTR lpszAddressIn, DWORD dwTollListOption);

 protected:
  virtual CTapiCall* ConstructCall(HCALL hCall);

 public:
  virtual void DispatchMessage(DWORD dwMessage, DWORD hDevice, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                               DWORD_PTR dwParam2, DWORD_PTR dwParam3);

 protected:
  virtual const AFX_TAPILINEMAP* GetTapiLineMap() const;

 public:
  // Calls one entry's handler with the arguments of its signature.
  void DispatchMessage(const AFX_TAPILINEMAP_ENTRY* lpEntry, DWORD hDevice, DWORD_PTR dwInstance,
                       DWORD_PTR dwParam1, DWORD_PTR dwParam2, DWORD_PTR dwParam3);
  void DebugDispatchMessage(DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

  BOOL FindLineIndex(DWORD dwIndex);
  BOOL FindLineName(LPCSTR lpszName);
  BOOL FindLinePermanentId(DWORD dwPermanentId);
  LINEDEVCAPS* GetDevCaps() const { return m_pDevCaps; }
  DWORD GetLineIndex() const { return m_dwDeviceIndex; }
  HLINE GetLineHandle() const { return m_hLine; }
  DWORD GetPermanentLineId() const;
  DWORD GetNumAddresses() const;
  LPCSTR GetLineName() const;
  CTapiLineAddress* GetLineAddress(DWORD dwAddressId) const;
  CTapiLineAddress* GetLineAddress(LPCSTR lpszName) const;
  BOOL AreIdleCallsDeallocated() const { return m_bDeallocateIdleCalls; }
  void DeallocateIdleCalls(BOOL bDeallocate) { m_bDeallocateIdleCalls = bDeallocate; }
  LONG lineOpenMapper(DWORD dwPrivileges, DWORD dwMediaModes, LINECALLPARAMS* lpCallParams);
  LONG ConfigDialog(CWnd* pOwner, LPCSTR lpszDeviceClass);

  // Calls
  CTapiCall* GetCallFromHandle(HCALL hCall) const;
  POSITION GetHeadCallPosition(BOOL bAll) const;
  CTapiCall* GetNextCall(POSITION& rPosition, BOOL bAll) const;
  DWORD GetNumCalls(BOOL bAll) const;

  // Translation
  LONG TranslateAddress(LPCSTR lpszAddress, CTapiCallingCard* pCard, DWORD dwOptions,
                        LINETRANSLATEOUTPUT** lppOutput);
  static void ReleaseTranslateAddressOutput(LINETRANSLATEOUTPUT* lpOutput);
  LONG TranslateDialog(CWnd* pOwner, LPCSTR lpszAddress);

  // Waits (pumping the thread's telephony windows) for the reply to a request of this line.
  BOOL WaitForLineReply(LONG lRequestId, LONG* lpResult, DWORD dwTimeout);

 protected:
  void ClearAddressList();
  DWORD UpdateAddressList();
  void ReleaseLineCaps();
  CTapiCall* AddCall(HCALL hCall);
  BOOL RemoveCall(CTapiCall* pCall);
  void ClearCallList();
  BOOL GetLineReplyInfo(LONG lRequestId, LONG* lpResult);
  void SetLineReplyInfo(LONG lRequestId, LONG lResult);

  void OnLineCallInfo(CTapiCall* pCall, DWORD dwInfoStates);
  void OnLineCallState(CTapiCall* pCall, DWORD dwState, DWORD dwDetail, DWORD dwPrivilege);

  static const AFX_TAPILINEMAP* PASCAL _GetBaseTapiLineMap();
  static const AFX_TAPILINEMAP* PASCAL GetThisTapiLineMap();

 public:
  static const AFX_TAPILINEMAP tapiLineMap;
  static const AFX_TAPILINEMAP_ENTRY _tapiLineEntries[];

 protected:

  CPtrList m_addresses;
  DWORD m_dwDeviceIndex;
  BOOL m_bWaitingForReply;
  HLINE m_hLine;
  qv::telclass::ReplySlots m_replies;
  CPtrList m_calls;
  BOOL m_bDeallocateIdleCalls;
  LINEDEVCAPS* m_pDevCaps;

 private:
  BOOL Bind(LINEDEVCAPS* pCaps, DWORD dwIndex);
  template <class Match>
  BOOL FindLine(Match match);
  void PurgeDeallocatedCalls();
  LONG CompleteSynchronously(LONG lRequest, BOOL bSync);
  friend class CTapiCall;
};

// ---- Calls

class CTapiCall : public CObject {
 public:
  CTapiCall(CTapiLine* pOwner, HCALL hCall);
  ~CTapiCall() override;

  virtual LONG lineAnswer(LPCSTR lpsUserUserInfo, DWORD dwSize, BOOL bSync);
  virtual LONG lineDeallocateCall();
  virtual LONG lineDial(LPCSTR lpszDestAddress, DWORD dwCountryCode, BOOL bSync);
  virtual LONG lineDrop(LPCSTR lpsUserUserInfo, DWORD dwSize, BOOL bSync);
  virtual LONG lineGenerateDigits(DWORD dwDigitMode, LPCSTR lpszDigits, DWORD dwDuration);
  virtual LONG lineGenerateTone(DWORD dwToneMode, DWORD dwDuration, DWORD dwNumTones, LINEGENERATETONE* lpTones);
  virtual LONG lineHandoff(LPCSTR lpszFileName, DWORD dwMediaMode);
  virtual LONG lineHold();
  virtual LONG lineMonitorDigits(DWORD dwDigitModes);
  virtual LONG lineMonitorMedia(DWORD dwMediaModes);
  virtual LONG lineMonitorTones(LINEMONITORTONE* lpToneList, DWORD dwNumEntries);
  virtual LONG lineSetCallParams(DWORD dwBearerMode, DWORD dwMinRate, DWORD dwMaxRate,
                                 LINEDIALPARAMS* lpDialParams, BOOL bSync);
  virtual LONG lineSetMediaMode(DWORD dwMediaModes);

  HCALL GetCallHandle() const { return m_hCall; }
  HCALL* GetCallHandleAddress() { return &m_hCall; }
  CTapiLine* GetOwnerLine() const { return m_pOwnerLine; }
  BOOL IsDeallocated() const { return m_bDeallocated; }
  LINECALLINFO* GetCallInfo();
  LINECALLINFO* UpdateCallInfo();

  // From the cached information only: LINECALLPARTYID_UNAVAIL and "" without one.
  DWORD GetCallerIdFlags() const;
  DWORD GetCalledIdFlags() const;
  DWORD GetConnectedIdFlags() const;
  DWORD GetRedirectionIdFlags() const;
  DWORD GetRedirectingIdFlags() const;
  LPCSTR GetCallerId() const;
  LPCSTR GetCallerIdName() const;
  LPCSTR GetCalledId() const;
  LPCSTR GetCalledIdName() const;
  LPCSTR GetConnectedId() const;
  LPCSTR GetConnectedIdName() const;
  LPCSTR GetRedirectionId() const;
  LPCSTR GetRedirectionIdName() const;
  LPCSTR GetRedirectingId() const;
  LPCSTR GetRedirectingIdName() const;

 protected:
  void ReleaseCallInfo();

  BOOL m_bDeallocated;
  CTapiLine* m_pOwnerLine;
  HCALL m_hCall;
  LINECALLINFO* m_pCallInfo;

 private:
  DWORD Flags(DWORD LINECALLINFO::*field) const;
  LPCSTR Text(DWORD LINECALLINFO::*size, DWORD LINECALLINFO::*offset) const;
};

// ---- Phone devices

class CTapiPhone : public CObject {
 public:
  CTapiPhone();
  ~CTapiPhone() override;

  virtual LONG phoneOpen(DWORD dwPrivilege);
  virtual LONG phoneClose();
  virtual void DispatchMessage(DWORD dwMessage, DWORD hDevice, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                               DWORD_PTR dwParam2, DWORD_PTR dwParam3);

 protected:
  virtual const AFX_TAPIPHONEMAP* GetTapiPhoneMap() const;

 public:
  void DispatchMessage(const AFX_TAPIPHONEMAP_ENTRY* lpEntry, DWORD hDevice, DWORD_PTR dwInstance,
                       DWORD_PTR dwParam1, DWORD_PTR dwParam2, DWORD_PTR dwParam3);
  void DebugDispatchMessage(DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

  BOOL FindPhoneIndex(DWORD dwIndex);
  BOOL FindPhoneName(LPCSTR lpszName);
  BOOL FindPhonePermanentId(DWORD dwPermanentId);
  PHONECAPS* GetPhoneCaps() const { return m_pPhoneCaps; }
  DWORD GetPhoneIndex() const { return m_dwDeviceIndex; }
  HPHONE GetPhoneHandle() const { return m_hPhone; }
  DWORD GetPermanentPhoneId() const;
  LPCSTR GetPhoneName() const;
  LONG phoneGetID(VARSTRING** lppDeviceId, LPCSTR lpszDeviceClass);
  LONG phoneGetHookSwitch(DWORD* lpdwHookSwitchDevs);
  LONG phoneSetHookSwitch(DWORD dwHookSwitchDevs, DWORD dwHookSwitchMode, BOOL bSync);
  LONG phoneSetGain(DWORD dwHookSwitchDev, DWORD dwGain, BOOL bSync);
  LONG phoneSetVolume(DWORD dwHookSwitchDev, DWORD dwVolume, BOOL bSync);
  LONG phoneSetStatusMessages(DWORD dwPhoneStates, DWORD dwButtonModes, DWORD dwButtonStates);
  PHONESTATUS* GetPhoneStatus();
  PHONESTATUS* UpdatePhoneStatus();

  BOOL WaitForPhoneReply(LONG lRequestId, LONG* lpResult, DWORD dwTimeout);

 protected:
  void ReleasePhoneStatus();
  void ReleasePhoneCaps();
  BOOL GetPhoneReplyInfo(LONG lRequestId, LONG* lpResult);
  void SetPhoneReplyInfo(LONG lRequestId, LONG lResult);
  void OnPhoneState(DWORD dwState, DWORD dwParam);

  static const AFX_TAPIPHONEMAP* PASCAL _GetBaseTapiPhoneMap();
  static const AFX_TAPIPHONEMAP* PASCAL GetThisTapiPhoneMap();

 public:
  static const AFX_TAPIPHONEMAP tapiPhoneMap;
  static const AFX_TAPIPHONEMAP_ENTRY _tapiPhoneEntries[];

 protected:

  DWORD m_dwDeviceIndex;
  BOOL m_bWaitingForReply;
  HPHONE m_hPhone;
  qv::telclass::ReplySlots m_replies;
  PHONECAPS* m_pPhoneCaps;
  PHONESTATUS* m_pPhoneStatus;

 private:
  BOOL Bind(PHONECAPS* pCaps, DWORD dwIndex);
  template <class Match>
  BOOL FindPhone(Match match);
  LONG CompleteSynchronously(LONG lRequest, BOOL bSync);
};

// ---- Dialing locations and calling cards
// Views of one entry of the application object's cached translation capabilities. A view keeps
// the entry's permanent id and finds it again in the current cache after the cache was dropped
// (nothing selected when it is gone), so no getter ever reads a dropped cache.

class CTapiLocation : public CObject {
 public:
  CTapiLocation();
  ~CTapiLocation() override;

  BOOL FindLocationCurrent();
  BOOL FindLocationIndex(DWORD dwIndex);
  BOOL FindLocationName(LPCSTR lpszName);
  BOOL FindLocationPermanentId(DWORD dwPermanentId);
  LINELOCATIONENTRY* GetLocationEntry();
  DWORD GetPermanentLocationId();   // 0xFFFFFFFF when nothing is selected
  DWORD GetCountryCode();           // 0
  DWORD GetPreferredCardId();       // 0xFFFFFFFF
  DWORD GetCountryId();             // 1
  DWORD GetOptions();               // 0
  LPCSTR GetLocationName();
  LPCSTR GetCityCode();
  LPCSTR GetLocalAccessCode();
  LPCSTR GetLongDistanceAccessCode();
  LPCSTR GetTollPrefixList();
  LPCSTR GetCancelCallWaiting();
  DWORD GetNumTollPrefixes();
  // Copies one prefix (at most nSize - 1 characters and a NUL); FALSE past the last one and, with
  // the buffer untouched, for a size below 1.
  BOOL GetTollPrefix(DWORD dwIndex, char* lpszBuffer, int nSize);
  // Whether the subscriber part of a canonical number begins with one of the (non-empty) prefixes.
  BOOL DoesContainTollPrefix(LPCSTR lpszCanonicalNumber);

 protected:
  LINELOCATIONENTRY* m_pEntry;

 private:
  BOOL Select(LINETRANSLATECAPS* pCaps, DWORD dwIndex);
  LPCSTR Text(DWORD LINELOCATIONENTRY::*size, DWORD LINELOCATIONENTRY::*offset);
  DWORD m_dwPermanentId;
  unsigned m_nGeneration;
};

class CTapiCallingCard : public CObject {
 public:
  CTapiCallingCard();
  ~CTapiCallingCard() override;

  BOOL FindCallingCardIndex(DWORD dwIndex);
  BOOL FindCallingCardName(LPCSTR lpszName);
  BOOL FindCallingCardPermanentId(DWORD dwPermanentId);
  BOOL FindCallingCardPreferred();
  LINECARDENTRY* GetCardEntry();
  DWORD GetPermanentCardId();    // 0xFFFFFFFF when nothing is selected
  DWORD GetCardNumberDigits();   // 0
  DWORD GetOptions();            // 0
  LPCSTR GetCardName();
  LPCSTR GetSameAreaRule();
  LPCSTR GetLongDistanceRule();
  LPCSTR GetInternationalRule();

 protected:
  LINECARDENTRY* m_pEntry;

 private:
  BOOL Select(LINETRANSLATECAPS* pCaps, DWORD dwIndex);
  LPCSTR Text(DWORD LINECARDENTRY::*size, DWORD LINECARDENTRY::*offset);
  DWORD m_dwPermanentId;
  unsigned m_nGeneration;
};
