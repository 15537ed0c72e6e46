// The Telephony API functions: each hands its arguments to the core.
#include "core.h"

using qv::tapi::Core;

// The HINSTANCE is unnamed because the core takes no such argument. On success *lphLineApp
// receives a new application handle and *lpdwNumDevs the number of line devices; a null handle
// pointer, callback or count pointer gives LINEERR_INVALPOINTER. As with the other entry points
// here, the core's return value goes back unchanged: negative for an error, zero for done, and a
// positive request id from the asynchronous line calls.
LONG WINAPI lineInitialize(LPHLINEAPP lphLineApp, HINSTANCE, LINECALLBACK lpfnCallback, LPCSTR lpszAppName,
                           LPDWORD lpdwNumDevs) {
  return Core::get().line_initialize(lphLineApp, lpfnCallback, lpszAppName, lpdwNumDevs);
}
// Closes the application's lines and discards its pending requests and queued events, so a request
// still under way gets no LINE_REPLY. A phone application's handle is refused with
// LINEERR_INVALAPPHANDLE.
LONG WINAPI lineShutdown(HLINEAPP hLineApp) { return Core::get().line_shutdown(hLineApp); }
LONG WINAPI lineNegotiateAPIVersion(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPILowVersion,
                                    DWORD dwAPIHighVersion, LPDWORD lpdwAPIVersion, LPLINEEXTENSIONID lpExtensionID) {
  return Core::get().line_negotiate(hLineApp, dwDeviceID, dwAPILowVersion, dwAPIHighVersion, lpdwAPIVersion,
                                    lpExtensionID);
}
// The two unnamed parameters are dropped. dwRequestMode is checked only when dwMediaMode is 0, yet
// it is part of the key the priority is stored under in both cases.
LONG WINAPI lineSetAppPriority(LPCSTR lpszAppName, DWORD dwMediaMode, LPLINEEXTENSIONID, DWORD dwRequestMode,
                               LPCSTR, DWORD dwPriority) {
  return Core::get().set_app_priority(lpszAppName, dwMediaMode, dwRequestMode, dwPriority);
}
LONG WINAPI lineGetDevCaps(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtVersion,
                           LPLINEDEVCAPS lpLineDevCaps) {
  return Core::get().line_dev_caps(hLineApp, dwDeviceID, dwAPIVersion, dwExtVersion, lpLineDevCaps);
}
LONG WINAPI lineGetAddressCaps(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAddressID, DWORD dwAPIVersion,
                               DWORD dwExtVersion, LPLINEADDRESSCAPS lpAddressCaps) {
  return Core::get().address_caps(hLineApp, dwDeviceID, dwAddressID, dwAPIVersion, dwExtVersion, lpAddressCaps);
}
// dwDeviceID may be LINEMAPPER; lpCallParams must then be given, and the core picks the first
// device whose bearer and media modes fit. With a real device id lpCallParams may be null.
LONG WINAPI lineOpen(HLINEAPP hLineApp, DWORD dwDeviceID, LPHLINE lphLine, DWORD dwAPIVersion, DWORD dwExtVersion,
                     DWORD_PTR dwCallbackInstance, DWORD dwPrivileges, DWORD dwMediaModes,
                     LPLINECALLPARAMS const lpCallParams) {
  return Core::get().line_open(hLineApp, dwDeviceID, lphLine, dwAPIVersion, dwExtVersion, dwCallbackInstance,
                               dwPrivileges, dwMediaModes, lpCallParams);
}
LONG WINAPI lineClose(HLINE hLine) { return Core::get().line_close(hLine); }
// With LINECALLSELECT_CALL the line is found through hCall and hLine plays no part; with the other
// selections hLine must be an open line.
LONG WINAPI lineGetID(HLINE hLine, DWORD dwAddressID, HCALL hCall, DWORD dwSelect, LPVARSTRING lpDeviceID,
                      LPCSTR lpszDeviceClass) {
  return Core::get().line_get_id(hLine, dwAddressID, hCall, dwSelect, lpDeviceID, lpszDeviceClass);
}
LONG WINAPI lineGetNumRings(HLINE hLine, DWORD dwAddressID, LPDWORD lpdwNumRings) {
  return Core::get().get_num_rings(hLine, dwAddressID, lpdwNumRings);
}
LONG WINAPI lineSetNumRings(HLINE hLine, DWORD dwAddressID, DWORD dwNumRings) {
  return Core::get().set_num_rings(hLine, dwAddressID, dwNumRings);
}
LONG WINAPI lineSetStatusMessages(HLINE hLine, DWORD dwLineStates, DWORD dwAddressStates) {
  return Core::get().set_status_messages(hLine, dwLineStates, dwAddressStates);
}
// Takes no application handle, so it can run before lineInitialize: the core creates its provider
// on demand to check the device id.
LONG WINAPI lineConfigDialog(DWORD dwDeviceID, HWND hwndOwner, LPCSTR lpszDeviceClass) {
  return Core::get().config_dialog(dwDeviceID, hwndOwner, lpszDeviceClass);
}
LONG WINAPI lineGetTranslateCaps(HLINEAPP hLineApp, DWORD dwAPIVersion, LPLINETRANSLATECAPS lpTranslateCaps) {
  return Core::get().translate_caps(hLineApp, dwAPIVersion, lpTranslateCaps);
}
LONG WINAPI lineSetCurrentLocation(HLINEAPP hLineApp, DWORD dwLocation) {
  return Core::get().set_current_location(hLineApp, dwLocation);
}
LONG WINAPI lineSetTollList(HLINEAPP hLineApp, DWORD dwDeviceID, LPCSTR lpszAddressIn, DWORD dwTollListOption) {
  return Core::get().set_toll_list(hLineApp, dwDeviceID, lpszAddressIn, dwTollListOption);
}
LONG WINAPI lineTranslateAddress(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPIVersion, LPCSTR lpszAddressIn,
                                 DWORD dwCard, DWORD dwTranslateOptions, LPLINETRANSLATEOUTPUT lpTranslateOutput) {
  return Core::get().translate_address(hLineApp, dwDeviceID, dwAPIVersion, lpszAddressIn, dwCard,
                                       dwTranslateOptions, lpTranslateOutput);
}
LONG WINAPI lineTranslateDialog(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPIVersion, HWND hwndOwner,
                                LPCSTR lpszAddressIn) {
  return Core::get().translate_dialog(hLineApp, dwDeviceID, dwAPIVersion, hwndOwner, lpszAddressIn);
}
LONG WINAPI lineRegisterRequestRecipient(HLINEAPP hLineApp, DWORD dwRegistrationInstance, DWORD dwRequestMode,
                                         DWORD bEnable) {
  return Core::get().register_request_recipient(hLineApp, dwRegistrationInstance, dwRequestMode, bEnable);
}
// lpRequestBuffer must have room for a whole LINEREQMAKECALL, because the core copies the full
// structure into it and then removes that request from the queue.
LONG WINAPI lineGetRequest(HLINEAPP hLineApp, DWORD dwRequestMode, LPVOID lpRequestBuffer) {
  return Core::get().get_request(hLineApp, dwRequestMode, lpRequestBuffer);
}
// Needs no handle. The request goes to the earliest initialized application registered for
// LINEREQUESTMODE_MAKECALL, and a result of 0 means it was queued there, not that a call was
// placed.
LONG WINAPI tapiRequestMakeCall(LPCSTR lpszDestAddress, LPCSTR lpszAppName, LPCSTR lpszCalledParty,
                                LPCSTR lpszComment) {
  return Core::get().request_make_call(lpszDestAddress, lpszAppName, lpszCalledParty, lpszComment);
}

// Success is a positive request id, not a finished call. *lphCall is written only when the
// matching LINE_REPLY is dispatched, so it must stay valid until then, unless
// forget_call_handle_output is called for it first.
LONG WINAPI lineMakeCall(HLINE hLine, LPHCALL lphCall, LPCSTR lpszDestAddress, DWORD dwCountryCode,
                         LPLINECALLPARAMS const lpCallParams) {
  return Core::get().make_call(hLine, lphCall, lpszDestAddress, dwCountryCode, lpCallParams);
}
// Handles returned here carry monitor privilege only; an application that must control such a call
// needs ownership from lineHandoff.
LONG WINAPI lineGetNewCalls(HLINE hLine, DWORD dwAddressID, DWORD dwSelect, LPLINECALLLIST lpCallList) {
  return Core::get().get_new_calls(hLine, dwAddressID, dwSelect, lpCallList);
}
LONG WINAPI lineGetCallInfo(HCALL hCall, LPLINECALLINFO lpCallInfo) {
  return Core::get().call_info(hCall, lpCallInfo);
}
// The only owner of a call that is not idle gets LINEERR_INVALCALLSTATE and keeps its handle; the
// call has to be dropped and reach idle first.
LONG WINAPI lineDeallocateCall(HCALL hCall) { return Core::get().deallocate_call(hCall); }
// Answering needs nothing beyond the call, so default CallArgs are passed and the two unnamed
// parameters are ignored. The result is a request id whose outcome arrives as LINE_REPLY.
LONG WINAPI lineAnswer(HCALL hCall, LPCSTR, DWORD) {
  return Core::get().call_request(hCall, Core::CallOp::kAnswer, {});
}
LONG WINAPI lineDial(HCALL hCall, LPCSTR lpszDestAddress, DWORD) {
  // The null check has to come before the assignment below, since building a string from a null
  // pointer is undefined. An empty string passes here and is refused by the core with
  // LINEERR_INVALADDRESS.
  if (lpszDestAddress == nullptr) return LINEERR_INVALPOINTER;
  Core::CallArgs args;
  args.text = lpszDestAddress;
  return Core::get().call_request(hCall, Core::CallOp::kDial, args);
}
LONG WINAPI lineDrop(HCALL hCall, LPCSTR, DWORD) { return Core::get().call_request(hCall, Core::CallOp::kDrop, {}); }
// The unnamed last parameter is ignored. A null lpszDigits is a valid request to cancel, so it
// goes through to the core unchecked.
LONG WINAPI lineGenerateDigits(HCALL hCall, DWORD dwDigitMode, LPCSTR lpszDigits, DWORD) {
  return Core::get().generate_digits(hCall, dwDigitMode, lpszDigits);
}
LONG WINAPI lineGenerateTone(HCALL hCall, DWORD dwToneMode, DWORD, DWORD dwNumTones,
                             LPLINEGENERATETONE const lpTones) {
  return Core::get().generate_tone(hCall, dwToneMode, dwNumTones, lpTones);
}
// A non-null lpszFileName selects the target by application name, and dwMediaMode is then not
// looked at; with null the media mode does the selecting.
LONG WINAPI lineHandoff(HCALL hCall, LPCSTR lpszFileName, DWORD dwMediaMode) {
  return Core::get().handoff(hCall, lpszFileName, dwMediaMode);
}
LONG WINAPI lineHold(HCALL hCall) { return Core::get().call_request(hCall, Core::CallOp::kHold, {}); }
// Digit and media monitoring share one core method; the message constant tells it which set of
// modes to validate against and which provider function to call.
LONG WINAPI lineMonitorDigits(HCALL hCall, DWORD dwDigitModes) {
  return Core::get().monitor(hCall, LINE_MONITORDIGITS, dwDigitModes);
}
LONG WINAPI lineMonitorMedia(HCALL hCall, DWORD dwMediaModes) {
  return Core::get().monitor(hCall, LINE_MONITORMEDIA, dwMediaModes);
}
// A null tone list stops tone monitoring for this handle, whatever dwNumEntries says.
LONG WINAPI lineMonitorTones(HCALL hCall, LPLINEMONITORTONE const lpToneList, DWORD dwNumEntries) {
  return Core::get().monitor_tones(hCall, lpToneList, dwNumEntries);
}
LONG WINAPI lineSetCallParams(HCALL hCall, DWORD dwBearerMode, DWORD dwMinRate, DWORD dwMaxRate,
                              LPLINEDIALPARAMS const lpDialParams) {
  Core::CallArgs args;
  args.bearer_mode = dwBearerMode;
  args.min_rate = dwMinRate;
  args.max_rate = dwMaxRate;
  // The structure is copied into args, so the caller's pointer is not kept. When it is null,
  // dial_params stays unset and the provider is handed a null pointer, which keeps "not given"
  // apart from a structure full of zeros.
  if (lpDialParams != nullptr) args.dial_params = *lpDialParams;
  return Core::get().call_request(hCall, Core::CallOp::kSetCallParams, args);
}
// Unlike most call operations that need ownership, this one finishes at once and returns the
// provider's result, not a request id.
LONG WINAPI lineSetMediaMode(HCALL hCall, DWORD dwMediaModes) { return Core::get().set_media_mode(hCall, dwMediaModes); }

LONG WINAPI phoneInitialize(LPHPHONEAPP lphPhoneApp, HINSTANCE, PHONECALLBACK lpfnCallback, LPCSTR lpszAppName,
                            LPDWORD lpdwNumDevs) {
  return Core::get().phone_initialize(lphPhoneApp, lpfnCallback, lpszAppName, lpdwNumDevs);
}
LONG WINAPI phoneShutdown(HPHONEAPP hPhoneApp) { return Core::get().phone_shutdown(hPhoneApp); }
LONG WINAPI phoneNegotiateAPIVersion(HPHONEAPP hPhoneApp, DWORD dwDeviceID, DWORD dwAPILowVersion,
                                     DWORD dwAPIHighVersion, LPDWORD lpdwAPIVersion,
                                     LPPHONEEXTENSIONID lpExtensionID) {
  return Core::get().phone_negotiate(hPhoneApp, dwDeviceID, dwAPILowVersion, dwAPIHighVersion, lpdwAPIVersion,
                                     lpExtensionID);
}
LONG WINAPI phoneGetDevCaps(HPHONEAPP hPhoneApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtVersion,
                            LPPHONECAPS lpPhoneCaps) {
  return Core::get().phone_dev_caps(hPhoneApp, dwDeviceID, dwAPIVersion, dwExtVersion, lpPhoneCaps);
}
LONG WINAPI phoneOpen(HPHONEAPP hPhoneApp, DWORD dwDeviceID, LPHPHONE lphPhone, DWORD dwAPIVersion,
                      DWORD dwExtVersion, DWORD_PTR dwCallbackInstance, DWORD dwPrivilege) {
  return Core::get().phone_open(hPhoneApp, dwDeviceID, lphPhone, dwAPIVersion, dwExtVersion, dwCallbackInstance,
                                dwPrivilege);
}
LONG WINAPI phoneClose(HPHONE hPhone) { return Core::get().phone_close(hPhone); }
LONG WINAPI phoneGetID(HPHONE hPhone, LPVARSTRING lpDeviceID, LPCSTR lpszDeviceClass) {
  return Core::get().phone_get_id(hPhone, lpDeviceID, lpszDeviceClass);
}
LONG WINAPI phoneGetHookSwitch(HPHONE hPhone, LPDWORD lpdwHookSwitchDevs) {
  return Core::get().get_hook_switch(hPhone, lpdwHookSwitchDevs);
}
// Hook switch, gain and volume share phone_request; the PhoneOp tells it how to read the last
// argument, here a hook switch mode and in the next two functions a level.
LONG WINAPI phoneSetHookSwitch(HPHONE hPhone, DWORD dwHookSwitchDevs, DWORD dwHookSwitchMode) {
  return Core::get().phone_request(hPhone, Core::PhoneOp::kHookSwitch, dwHookSwitchDevs, dwHookSwitchMode);
}
LONG WINAPI phoneSetGain(HPHONE hPhone, DWORD dwHookSwitchDev, DWORD dwGain) {
  return Core::get().phone_request(hPhone, Core::PhoneOp::kGain, dwHookSwitchDev, dwGain);
}
LONG WINAPI phoneSetVolume(HPHONE hPhone, DWORD dwHookSwitchDev, DWORD dwVolume) {
  return Core::get().phone_request(hPhone, Core::PhoneOp::kVolume, dwHookSwitchDev, dwVolume);
}
LONG WINAPI phoneSetStatusMessages(HPHONE hPhone, DWORD dwPhoneStates, DWORD dwButtonModes, DWORD dwButtonStates) {
  return Core::get().phone_status_messages(hPhone, dwPhoneStates, dwButtonModes, dwButtonStates);
}
LONG WINAPI phoneGetStatus(HPHONE hPhone, LPPHONESTATUS lpPhoneStatus) {
  return Core::get().phone_status(hPhone, lpPhoneStatus);
}
