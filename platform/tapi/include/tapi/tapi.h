// The Telephony API 1.4 (ANSI forms): handles, constants, messages, structures and the line,
// phone and assisted-telephony functions.
//
// Widths: the API's handles (HLINEAPP, HLINE, HCALL, HPHONEAPP, HPHONE) are 32-bit numbers, as
// in the API itself; callback instances and callback parameters are pointer-sized (DWORD_PTR).
//
// Variable-size structures (those starting with dwTotalSize, dwNeededSize, dwUsedSize):
//  - the caller sets dwTotalSize to the bytes it gives; a block smaller than the fixed part
//    fails with ...STRUCTURETOOSMALL and is not written;
//  - otherwise the call succeeds: the fixed part is filled, dwNeededSize is what the whole
//    answer needs, and each variable field that fits after those before it is placed (each
//    starts on a 4-byte boundary); a field that does not fit keeps size and offset 0;
//    dwUsedSize is where the placed fields end. Nothing is written at or beyond dwTotalSize;
//  - texts are NUL-terminated inside the block and their sizes count the NUL;
//  - lineGetID and phoneGetID for "tapi/line" and "tapi/phone" answer a VARSTRING of
//    STRINGFORMAT_BINARY whose DWORD device identifier follows the fixed part directly.
//
// Asynchronous functions return a positive request identifier, answered later by LINE_REPLY
// or PHONE_REPLY (dwParam1 the identifier, dwParam2 the result), or a negative error at once.
// Replies and events reach the callback given at initialisation, on the thread that
// initialised, while it dispatches the messages of its hidden "TapiDllWinClass" window.
// LINE_REPLY and PHONE_REPLY carry the callback instance of the line or phone that made the
// request. lineMakeCall's HCALL is written on that thread just before the LINE_REPLY, so it is
// known before any event for the call.
//
// Values that differ from the API's own numbering, kept so because the libraries rely on them:
//  - LINECALLPARTYID_UNAVAIL is 0x20, which is also LINECALLPARTYID_UNKNOWN;
//  - LINEERR_OPERATIONUNAVAIL is 0x80000048, which is also LINEERR_OPERATIONFAILED.
#pragma once

#include "kernel/types.h"

typedef DWORD HLINEAPP;
typedef DWORD HLINE;
typedef DWORD HCALL;
typedef DWORD HPHONEAPP;
typedef DWORD HPHONE;
typedef HLINEAPP* LPHLINEAPP;
typedef HLINE* LPHLINE;
typedef HCALL* LPHCALL;
typedef HPHONEAPP* LPHPHONEAPP;
typedef HPHONE* LPHPHONE;

typedef void(CALLBACK* LINECALLBACK)(DWORD hDevice, DWORD dwMessage, DWORD_PTR dwInstance,
                                     DWORD_PTR dwParam1, DWORD_PTR dwParam2, DWORD_PTR dwParam3);
typedef void(CALLBACK* PHONECALLBACK)(DWORD hDevice, DWORD dwMessage, DWORD_PTR dwInstance,
                                      DWORD_PTR dwParam1, DWORD_PTR dwParam2, DWORD_PTR dwParam3);

#define TAPI_CURRENT_VERSION 0x00010004u
#define LINEMAPPER 0xFFFFFFFFu

// ---- Messages
#define LINE_ADDRESSSTATE 0u
#define LINE_CALLINFO 1u
#define LINE_CALLSTATE 2u
#define LINE_CLOSE 3u
#define LINE_DEVSPECIFIC 4u
#define LINE_DEVSPECIFICFEATURE 5u
#define LINE_GATHERDIGITS 6u
#define LINE_GENERATE 7u
#define LINE_LINEDEVSTATE 8u
#define LINE_MONITORDIGITS 9u
#define LINE_MONITORMEDIA 10u
#define LINE_MONITORTONE 11u
#define LINE_REPLY 12u
#define LINE_REQUEST 13u
#define PHONE_BUTTON 14u
#define PHONE_CLOSE 15u
#define PHONE_DEVSPECIFIC 16u
#define PHONE_REPLY 17u
#define PHONE_STATE 18u
#define LINE_CREATE 19u
#define PHONE_CREATE 20u

// ---- Line errors
#define LINEERR_ALLOCATED ((LONG)0x80000001)
#define LINEERR_BADDEVICEID ((LONG)0x80000002)
#define LINEERR_BEARERMODEUNAVAIL ((LONG)0x80000003)
#define LINEERR_CALLUNAVAIL ((LONG)0x80000005)
#define LINEERR_COMPLETIONOVERRUN ((LONG)0x80000006)
#define LINEERR_CONFERENCEFULL ((LONG)0x80000007)
#define LINEERR_DIALBILLING ((LONG)0x80000008)
#define LINEERR_DIALDIALTONE ((LONG)0x80000009)
#define LINEERR_DIALPROMPT ((LONG)0x8000000A)
#define LINEERR_DIALQUIET ((LONG)0x8000000B)
#define LINEERR_INCOMPATIBLEAPIVERSION ((LONG)0x8000000C)
#define LINEERR_INCOMPATIBLEEXTVERSION ((LONG)0x8000000D)
#define LINEERR_INIFILECORRUPT ((LONG)0x8000000E)
#define LINEERR_INUSE ((LONG)0x8000000F)
#define LINEERR_INVALADDRESS ((LONG)0x80000010)
#define LINEERR_INVALADDRESSID ((LONG)0x80000011)
#define LINEERR_INVALADDRESSMODE ((LONG)0x80000012)
#define LINEERR_INVALADDRESSSTATE ((LONG)0x80000013)
#define LINEERR_INVALAPPHANDLE ((LONG)0x80000014)
#define LINEERR_INVALAPPNAME ((LONG)0x80000015)
#define LINEERR_INVALBEARERMODE ((LONG)0x80000016)
#define LINEERR_INVALCALLCOMPLMODE ((LONG)0x80000017)
#define LINEERR_INVALCALLHANDLE ((LONG)0x80000018)
#define LINEERR_INVALCALLPARAMS ((LONG)0x80000019)
#define LINEERR_INVALCALLPRIVILEGE ((LONG)0x8000001A)
#define LINEERR_INVALCALLSELECT ((LONG)0x8000001B)
#define LINEERR_INVALCALLSTATE ((LONG)0x8000001C)
#define LINEERR_INVALCALLSTATELIST ((LONG)0x8000001D)
#define LINEERR_INVALCARD ((LONG)0x8000001E)
#define LINEERR_INVALCOMPLETIONID ((LONG)0x8000001F)
#define LINEERR_INVALCONFCALLHANDLE ((LONG)0x80000020)
#define LINEERR_INVALCONSULTCALLHANDLE ((LONG)0x80000021)
#define LINEERR_INVALCOUNTRYCODE ((LONG)0x80000022)
#define LINEERR_INVALDEVICECLASS ((LONG)0x80000023)
#define LINEERR_INVALDEVICEHANDLE ((LONG)0x80000024)
#define LINEERR_INVALDIALPARAMS ((LONG)0x80000025)
#define LINEERR_INVALDIGITLIST ((LONG)0x80000026)
#define LINEERR_INVALDIGITMODE ((LONG)0x80000027)
#define LINEERR_INVALDIGITS ((LONG)0x80000028)
#define LINEERR_INVALEXTVERSION ((LONG)0x80000029)
#define LINEERR_INVALGROUPID ((LONG)0x8000002A)
#define LINEERR_INVALLINEHANDLE ((LONG)0x8000002B)
#define LINEERR_INVALLINESTATE ((LONG)0x8000002C)
#define LINEERR_INVALLOCATION ((LONG)0x8000002D)
#define LINEERR_INVALMEDIALIST ((LONG)0x8000002E)
#define LINEERR_INVALMEDIAMODE ((LONG)0x8000002F)
#define LINEERR_INVALMESSAGEID ((LONG)0x80000030)
#define LINEERR_INVALPARAM ((LONG)0x80000032)
#define LINEERR_INVALPARKID ((LONG)0x80000033)
#define LINEERR_INVALPARKMODE ((LONG)0x80000034)
#define LINEERR_INVALPOINTER ((LONG)0x80000035)
#define LINEERR_INVALPRIVSELECT ((LONG)0x80000036)
#define LINEERR_INVALRATE ((LONG)0x80000037)
#define LINEERR_INVALREQUESTMODE ((LONG)0x80000038)
#define LINEERR_INVALTERMINALID ((LONG)0x80000039)
#define LINEERR_INVALTERMINALMODE ((LONG)0x8000003A)
#define LINEERR_INVALTIMEOUT ((LONG)0x8000003B)
#define LINEERR_INVALTONE ((LONG)0x8000003C)
#define LINEERR_INVALTONELIST ((LONG)0x8000003D)
#define LINEERR_INVALTONEMODE ((LONG)0x8000003E)
#define LINEERR_INVALTRANSFERMODE ((LONG)0x8000003F)
#define LINEERR_LINEMAPPERFAILED ((LONG)0x80000040)
#define LINEERR_NOCONFERENCE ((LONG)0x80000041)
#define LINEERR_NODEVICE ((LONG)0x80000042)
#define LINEERR_NODRIVER ((LONG)0x80000043)
#define LINEERR_NOMEM ((LONG)0x80000044)
#define LINEERR_NOREQUEST ((LONG)0x80000045)
#define LINEERR_NOTOWNER ((LONG)0x80000046)
#define LINEERR_NOTREGISTERED ((LONG)0x80000047)
#define LINEERR_OPERATIONFAILED ((LONG)0x80000048)
#define LINEERR_OPERATIONUNAVAIL ((LONG)0x80000048)
#define LINEERR_RATEUNAVAIL ((LONG)0x8000004A)
#define LINEERR_RESOURCEUNAVAIL ((LONG)0x8000004B)
#define LINEERR_REQUESTOVERRUN ((LONG)0x8000004C)
#define LINEERR_STRUCTURETOOSMALL ((LONG)0x8000004D)
#define LINEERR_TARGETNOTFOUND ((LONG)0x8000004E)
#define LINEERR_TARGETSELF ((LONG)0x8000004F)
#define LINEERR_UNINITIALIZED ((LONG)0x80000050)
#define LINEERR_USERUSERINFOTOOBIG ((LONG)0x80000051)
#define LINEERR_REINIT ((LONG)0x80000052)
#define LINEERR_ADDRESSBLOCKED ((LONG)0x80000053)
#define LINEERR_BILLINGREJECTED ((LONG)0x80000054)
#define LINEERR_INVALFEATURE ((LONG)0x80000055)
#define LINEERR_NOMULTIPLEINSTANCE ((LONG)0x80000056)

// ---- Phone errors
#define PHONEERR_ALLOCATED ((LONG)0x90000001)
#define PHONEERR_BADDEVICEID ((LONG)0x90000002)
#define PHONEERR_INCOMPATIBLEAPIVERSION ((LONG)0x90000003)
#define PHONEERR_INCOMPATIBLEEXTVERSION ((LONG)0x90000004)
#define PHONEERR_INIFILECORRUPT ((LONG)0x90000005)
#define PHONEERR_INUSE ((LONG)0x90000006)
#define PHONEERR_INVALAPPHANDLE ((LONG)0x90000007)
#define PHONEERR_INVALAPPNAME ((LONG)0x90000008)
#define PHONEERR_INVALBUTTONLAMPID ((LONG)0x90000009)
#define PHONEERR_INVALBUTTONMODE ((LONG)0x9000000A)
#define PHONEERR_INVALBUTTONSTATE ((LONG)0x9000000B)
#define PHONEERR_INVALDATAID ((LONG)0x9000000C)
#define PHONEERR_INVALDEVICECLASS ((LONG)0x9000000D)
#define PHONEERR_INVALEXTVERSION ((LONG)0x9000000E)
#define PHONEERR_INVALHOOKSWITCHDEV ((LONG)0x9000000F)
#define PHONEERR_INVALHOOKSWITCHMODE ((LONG)0x90000010)
#define PHONEERR_INVALLAMPMODE ((LONG)0x90000011)
#define PHONEERR_INVALPARAM ((LONG)0x90000012)
#define PHONEERR_INVALPHONEHANDLE ((LONG)0x90000013)
#define PHONEERR_INVALPHONESTATE ((LONG)0x90000014)
#define PHONEERR_INVALPOINTER ((LONG)0x90000015)
#define PHONEERR_INVALPRIVILEGE ((LONG)0x90000016)
#define PHONEERR_INVALRINGMODE ((LONG)0x90000017)
#define PHONEERR_NODEVICE ((LONG)0x90000018)
#define PHONEERR_NODRIVER ((LONG)0x90000019)
#define PHONEERR_NOMEM ((LONG)0x9000001A)
#define PHONEERR_NOTOWNER ((LONG)0x9000001B)
#define PHONEERR_OPERATIONFAILED ((LONG)0x9000001C)
#define PHONEERR_OPERATIONUNAVAIL ((LONG)0x9000001D)
#define PHONEERR_RESOURCEUNAVAIL ((LONG)0x9000001F)
#define PHONEERR_REQUESTOVERRUN ((LONG)0x90000020)
#define PHONEERR_STRUCTURETOOSMALL ((LONG)0x90000021)
#define PHONEERR_UNINITIALIZED ((LONG)0x90000022)
#define PHONEERR_REINIT ((LONG)0x90000023)

// Assisted telephony results.
#define TAPIERR_CONNECTED 0L
#define TAPIERR_DROPPED (-1L)
#define TAPIERR_NOREQUESTRECIPIENT (-2L)
#define TAPIERR_REQUESTQUEUEFULL (-3L)
#define TAPIERR_INVALDESTADDRESS (-4L)
#define TAPIERR_INVALWINDOWHANDLE (-5L)
#define TAPIERR_INVALDEVICECLASS (-6L)
#define TAPIERR_INVALDEVICEID (-7L)
#define TAPIERR_DEVICECLASSUNAVAIL (-8L)
#define TAPIERR_DEVICEIDUNAVAIL (-9L)
#define TAPIERR_DEVICEINUSE (-10L)
#define TAPIERR_DESTBUSY (-11L)
#define TAPIERR_DESTNOANSWER (-12L)
#define TAPIERR_DESTUNAVAIL (-13L)
#define TAPIERR_UNKNOWNWINHANDLE (-14L)
#define TAPIERR_UNKNOWNREQUESTID (-15L)
#define TAPIERR_REQUESTFAILED (-16L)
#define TAPIERR_REQUESTCANCELLED (-17L)
#define TAPIERR_INVALPOINTER (-18L)

#define TAPI_MAXDESTADDRESSSIZE 80u
#define TAPI_MAXAPPNAMESIZE 40u
#define TAPI_MAXCALLEDPARTYSIZE 40u
#define TAPI_MAXCOMMENTSIZE 80u

// ---- Line constants
#define LINEADDRCAPFLAGS_FWDNUMRINGS 0x00000001u
#define LINEADDRCAPFLAGS_PICKUPGROUPID 0x00000002u
#define LINEADDRCAPFLAGS_SECURE 0x00000004u
#define LINEADDRCAPFLAGS_BLOCKIDDEFAULT 0x00000008u
#define LINEADDRCAPFLAGS_BLOCKIDOVERRIDE 0x00000010u
#define LINEADDRCAPFLAGS_DIALED 0x00000020u
#define LINEADDRCAPFLAGS_ORIGOFFHOOK 0x00000040u
#define LINEADDRCAPFLAGS_DESTOFFHOOK 0x00000080u

#define LINEADDRESSMODE_ADDRESSID 0x00000001u
#define LINEADDRESSMODE_DIALABLEADDR 0x00000002u

#define LINEADDRESSSHARING_PRIVATE 0x00000001u
#define LINEADDRESSSHARING_BRIDGEDEXCL 0x00000002u
#define LINEADDRESSSHARING_BRIDGEDNEW 0x00000004u
#define LINEADDRESSSHARING_BRIDGEDSHARED 0x00000008u
#define LINEADDRESSSHARING_MONITORED 0x00000010u

#define LINEADDRESSSTATE_OTHER 0x00000001u
#define LINEADDRESSSTATE_DEVSPECIFIC 0x00000002u
#define LINEADDRESSSTATE_INUSEZERO 0x00000004u
#define LINEADDRESSSTATE_INUSEONE 0x00000008u
#define LINEADDRESSSTATE_INUSEMANY 0x00000010u
#define LINEADDRESSSTATE_NUMCALLS 0x00000020u
#define LINEADDRESSSTATE_FORWARD 0x00000040u
#define LINEADDRESSSTATE_TERMINALS 0x00000080u
#define LINEADDRESSSTATE_CAPSCHANGE 0x00000100u

#define LINEADDRFEATURE_FORWARD 0x00000001u
#define LINEADDRFEATURE_MAKECALL 0x00000002u
#define LINEADDRFEATURE_PICKUP 0x00000004u
#define LINEADDRFEATURE_SETMEDIACONTROL 0x00000008u
#define LINEADDRFEATURE_SETTERMINAL 0x00000010u
#define LINEADDRFEATURE_SETUPCONF 0x00000020u
#define LINEADDRFEATURE_UNCOMPLETECALL 0x00000040u
#define LINEADDRFEATURE_UNPARK 0x00000080u

#define LINEANSWERMODE_NONE 0x00000001u
#define LINEANSWERMODE_DROP 0x00000002u
#define LINEANSWERMODE_HOLD 0x00000004u

#define LINEBEARERMODE_VOICE 0x00000001u
#define LINEBEARERMODE_SPEECH 0x00000002u
#define LINEBEARERMODE_MULTIUSE 0x00000004u
#define LINEBEARERMODE_DATA 0x00000008u
#define LINEBEARERMODE_ALTSPEECHDATA 0x00000010u
#define LINEBEARERMODE_NONCALLSIGNALING 0x00000020u
#define LINEBEARERMODE_PASSTHROUGH 0x00000040u

#define LINEBUSYMODE_STATION 0x00000001u
#define LINEBUSYMODE_TRUNK 0x00000002u
#define LINEBUSYMODE_UNKNOWN 0x00000004u
#define LINEBUSYMODE_UNAVAIL 0x00000008u

#define LINECALLFEATURE_ACCEPT 0x00000001u
#define LINECALLFEATURE_ADDTOCONF 0x00000002u
#define LINECALLFEATURE_ANSWER 0x00000004u
#define LINECALLFEATURE_BLINDTRANSFER 0x00000008u
#define LINECALLFEATURE_COMPLETECALL 0x00000010u
#define LINECALLFEATURE_COMPLETETRANSF 0x00000020u
#define LINECALLFEATURE_DIAL 0x00000040u
#define LINECALLFEATURE_DROP 0x00000080u
#define LINECALLFEATURE_GATHERDIGITS 0x00000100u
#define LINECALLFEATURE_GENERATEDIGITS 0x00000200u
#define LINECALLFEATURE_GENERATETONE 0x00000400u
#define LINECALLFEATURE_HOLD 0x00000800u
#define LINECALLFEATURE_MONITORDIGITS 0x00001000u
#define LINECALLFEATURE_MONITORMEDIA 0x00002000u
#define LINECALLFEATURE_MONITORTONES 0x00004000u
#define LINECALLFEATURE_PARK 0x00008000u
#define LINECALLFEATURE_PREPAREADDCONF 0x00010000u
#define LINECALLFEATURE_REDIRECT 0x00020000u
#define LINECALLFEATURE_REMOVEFROMCONF 0x00040000u
#define LINECALLFEATURE_SECURECALL 0x00080000u
#define LINECALLFEATURE_SENDUSERUSER 0x00100000u
#define LINECALLFEATURE_SETCALLPARAMS 0x00200000u
#define LINECALLFEATURE_SETMEDIACONTROL 0x00400000u
#define LINECALLFEATURE_SETTERMINAL 0x00800000u
#define LINECALLFEATURE_SETUPCONF 0x01000000u
#define LINECALLFEATURE_SETUPTRANSFER 0x02000000u
#define LINECALLFEATURE_SWAPHOLD 0x04000000u
#define LINECALLFEATURE_UNHOLD 0x08000000u
#define LINECALLFEATURE_RELEASEUSERUSERINFO 0x10000000u

#define LINECALLINFOSTATE_OTHER 0x00000001u
#define LINECALLINFOSTATE_DEVSPECIFIC 0x00000002u
#define LINECALLINFOSTATE_BEARERMODE 0x00000004u
#define LINECALLINFOSTATE_RATE 0x00000008u
#define LINECALLINFOSTATE_MEDIAMODE 0x00000010u
#define LINECALLINFOSTATE_APPSPECIFIC 0x00000020u
#define LINECALLINFOSTATE_CALLID 0x00000040u
#define LINECALLINFOSTATE_RELATEDCALLID 0x00000080u
#define LINECALLINFOSTATE_ORIGIN 0x00000100u
#define LINECALLINFOSTATE_REASON 0x00000200u
#define LINECALLINFOSTATE_COMPLETIONID 0x00000400u
#define LINECALLINFOSTATE_NUMOWNERINCR 0x00000800u
#define LINECALLINFOSTATE_NUMOWNERDECR 0x00001000u
#define LINECALLINFOSTATE_NUMMONITORS 0x00002000u
#define LINECALLINFOSTATE_TRUNK 0x00004000u
#define LINECALLINFOSTATE_CALLERID 0x00008000u
#define LINECALLINFOSTATE_CALLEDID 0x00010000u
#define LINECALLINFOSTATE_CONNECTEDID 0x00020000u
#define LINECALLINFOSTATE_REDIRECTIONID 0x00040000u
#define LINECALLINFOSTATE_REDIRECTINGID 0x00080000u
#define LINECALLINFOSTATE_DISPLAY 0x00100000u
#define LINECALLINFOSTATE_USERUSERINFO 0x00200000u
#define LINECALLINFOSTATE_HIGHLEVELCOMP 0x00400000u
#define LINECALLINFOSTATE_LOWLEVELCOMP 0x00800000u
#define LINECALLINFOSTATE_CHARGINGINFO 0x01000000u
#define LINECALLINFOSTATE_TERMINAL 0x02000000u
#define LINECALLINFOSTATE_DIALPARAMS 0x04000000u
#define LINECALLINFOSTATE_MONITORMODES 0x08000000u

#define LINECALLORIGIN_OUTBOUND 0x00000001u
#define LINECALLORIGIN_INTERNAL 0x00000002u
#define LINECALLORIGIN_EXTERNAL 0x00000004u
#define LINECALLORIGIN_UNKNOWN 0x00000010u
#define LINECALLORIGIN_UNAVAIL 0x00000020u
#define LINECALLORIGIN_CONFERENCE 0x00000040u
#define LINECALLORIGIN_INBOUND 0x00000080u

#define LINECALLPARAMFLAGS_SECURE 0x00000001u
#define LINECALLPARAMFLAGS_IDLE 0x00000002u
#define LINECALLPARAMFLAGS_BLOCKID 0x00000004u
#define LINECALLPARAMFLAGS_ORIGOFFHOOK 0x00000008u
#define LINECALLPARAMFLAGS_DESTOFFHOOK 0x00000010u

#define LINECALLPARTYID_BLOCKED 0x00000001u
#define LINECALLPARTYID_OUTOFAREA 0x00000002u
#define LINECALLPARTYID_NAME 0x00000004u
#define LINECALLPARTYID_ADDRESS 0x00000008u
#define LINECALLPARTYID_PARTIAL 0x00000010u
#define LINECALLPARTYID_UNKNOWN 0x00000020u
#define LINECALLPARTYID_UNAVAIL 0x00000020u

#define LINECALLPRIVILEGE_NONE 0x00000001u
#define LINECALLPRIVILEGE_MONITOR 0x00000002u
#define LINECALLPRIVILEGE_OWNER 0x00000004u

#define LINECALLREASON_DIRECT 0x00000001u
#define LINECALLREASON_FWDBUSY 0x00000002u
#define LINECALLREASON_FWDNOANSWER 0x00000004u
#define LINECALLREASON_FWDUNCOND 0x00000008u
#define LINECALLREASON_PICKUP 0x00000010u
#define LINECALLREASON_UNPARK 0x00000020u
#define LINECALLREASON_REDIRECT 0x00000040u
#define LINECALLREASON_CALLCOMPLETION 0x00000080u
#define LINECALLREASON_TRANSFER 0x00000100u
#define LINECALLREASON_REMINDER 0x00000200u
#define LINECALLREASON_UNKNOWN 0x00000400u
#define LINECALLREASON_UNAVAIL 0x00000800u

#define LINECALLSELECT_LINE 0x00000001u
#define LINECALLSELECT_ADDRESS 0x00000002u
#define LINECALLSELECT_CALL 0x00000004u

#define LINECALLSTATE_IDLE 0x00000001u
#define LINECALLSTATE_OFFERING 0x00000002u
#define LINECALLSTATE_ACCEPTED 0x00000004u
#define LINECALLSTATE_DIALTONE 0x00000008u
#define LINECALLSTATE_DIALING 0x00000010u
#define LINECALLSTATE_RINGBACK 0x00000020u
#define LINECALLSTATE_BUSY 0x00000040u
#define LINECALLSTATE_SPECIALINFO 0x00000080u
#define LINECALLSTATE_CONNECTED 0x00000100u
#define LINECALLSTATE_PROCEEDING 0x00000200u
#define LINECALLSTATE_ONHOLD 0x00000400u
#define LINECALLSTATE_CONFERENCED 0x00000800u
#define LINECALLSTATE_ONHOLDPENDCONF 0x00001000u
#define LINECALLSTATE_ONHOLDPENDTRANSFER 0x00002000u
#define LINECALLSTATE_DISCONNECTED 0x00004000u
#define LINECALLSTATE_UNKNOWN 0x00008000u

#define LINECARDOPTION_PREDEFINED 0x00000001u
#define LINECARDOPTION_HIDDEN 0x00000002u

#define LINEDEVCAPFLAGS_CROSSADDRCONF 0x00000001u
#define LINEDEVCAPFLAGS_HIGHLEVCOMP 0x00000002u
#define LINEDEVCAPFLAGS_LOWLEVCOMP 0x00000004u
#define LINEDEVCAPFLAGS_MEDIACONTROL 0x00000008u
#define LINEDEVCAPFLAGS_MULTIPLEADDR 0x00000010u
#define LINEDEVCAPFLAGS_CLOSEDROP 0x00000020u
#define LINEDEVCAPFLAGS_DIALBILLING 0x00000040u
#define LINEDEVCAPFLAGS_DIALQUIET 0x00000080u
#define LINEDEVCAPFLAGS_DIALDIALTONE 0x00000100u

#define LINEDEVSTATE_OTHER 0x00000001u
#define LINEDEVSTATE_RINGING 0x00000002u
#define LINEDEVSTATE_CONNECTED 0x00000004u
#define LINEDEVSTATE_DISCONNECTED 0x00000008u
#define LINEDEVSTATE_MSGWAITON 0x00000010u
#define LINEDEVSTATE_MSGWAITOFF 0x00000020u
#define LINEDEVSTATE_INSERVICE 0x00000040u
#define LINEDEVSTATE_OUTOFSERVICE 0x00000080u
#define LINEDEVSTATE_MAINTENANCE 0x00000100u
#define LINEDEVSTATE_OPEN 0x00000200u
#define LINEDEVSTATE_CLOSE 0x00000400u
#define LINEDEVSTATE_NUMCALLS 0x00000800u
#define LINEDEVSTATE_NUMCOMPLETIONS 0x00001000u
#define LINEDEVSTATE_TERMINALS 0x00002000u
#define LINEDEVSTATE_ROAMMODE 0x00004000u
#define LINEDEVSTATE_BATTERY 0x00008000u
#define LINEDEVSTATE_SIGNAL 0x00010000u
#define LINEDEVSTATE_DEVSPECIFIC 0x00020000u
#define LINEDEVSTATE_REINIT 0x00040000u
#define LINEDEVSTATE_LOCK 0x00080000u
#define LINEDEVSTATE_CAPSCHANGE 0x00100000u
#define LINEDEVSTATE_CONFIGCHANGE 0x00200000u
#define LINEDEVSTATE_TRANSLATECHANGE 0x00400000u
#define LINEDEVSTATE_COMPLCANCEL 0x00800000u
#define LINEDEVSTATE_REMOVED 0x01000000u

#define LINEDIALTONEMODE_NORMAL 0x00000001u
#define LINEDIALTONEMODE_SPECIAL 0x00000002u
#define LINEDIALTONEMODE_INTERNAL 0x00000004u
#define LINEDIALTONEMODE_EXTERNAL 0x00000008u
#define LINEDIALTONEMODE_UNKNOWN 0x00000010u
#define LINEDIALTONEMODE_UNAVAIL 0x00000020u

#define LINEDIGITMODE_PULSE 0x00000001u
#define LINEDIGITMODE_DTMF 0x00000002u
#define LINEDIGITMODE_DTMFEND 0x00000004u

#define LINEDISCONNECTMODE_NORMAL 0x00000001u
#define LINEDISCONNECTMODE_UNKNOWN 0x00000002u
#define LINEDISCONNECTMODE_REJECT 0x00000004u
#define LINEDISCONNECTMODE_PICKUP 0x00000008u
#define LINEDISCONNECTMODE_FORWARDED 0x00000010u
#define LINEDISCONNECTMODE_BUSY 0x00000020u
#define LINEDISCONNECTMODE_NOANSWER 0x00000040u
#define LINEDISCONNECTMODE_BADADDRESS 0x00000080u
#define LINEDISCONNECTMODE_UNREACHABLE 0x00000100u
#define LINEDISCONNECTMODE_CONGESTION 0x00000200u
#define LINEDISCONNECTMODE_INCOMPATIBLE 0x00000400u
#define LINEDISCONNECTMODE_UNAVAIL 0x00000800u

#define LINEFEATURE_DEVSPECIFIC 0x00000001u
#define LINEFEATURE_DEVSPECIFICFEAT 0x00000002u
#define LINEFEATURE_FORWARD 0x00000004u
#define LINEFEATURE_MAKECALL 0x00000008u
#define LINEFEATURE_SETMEDIACONTROL 0x00000010u
#define LINEFEATURE_SETTERMINAL 0x00000020u

#define LINEGENERATETERM_DONE 0x00000001u
#define LINEGENERATETERM_CANCEL 0x00000002u

#define LINELOCATIONOPTION_PULSEDIAL 0x00000001u

#define LINEMEDIAMODE_UNKNOWN 0x00000002u
#define LINEMEDIAMODE_INTERACTIVEVOICE 0x00000004u
#define LINEMEDIAMODE_AUTOMATEDVOICE 0x00000008u
#define LINEMEDIAMODE_DATAMODEM 0x00000010u
#define LINEMEDIAMODE_G3FAX 0x00000020u
#define LINEMEDIAMODE_TDD 0x00000040u
#define LINEMEDIAMODE_G4FAX 0x00000080u
#define LINEMEDIAMODE_DIGITALDATA 0x00000100u
#define LINEMEDIAMODE_TELETEX 0x00000200u
#define LINEMEDIAMODE_VIDEOTEX 0x00000400u
#define LINEMEDIAMODE_TELEX 0x00000800u
#define LINEMEDIAMODE_MIXED 0x00001000u
#define LINEMEDIAMODE_ADSI 0x00002000u
#define LINEMEDIAMODE_VOICEVIEW 0x00004000u
#define LAST_LINEMEDIAMODE 0x00004000u

#define LINEREQUESTMODE_MAKECALL 0x00000001u
#define LINEREQUESTMODE_MEDIACALL 0x00000002u
#define LINEREQUESTMODE_DROP 0x00000004u

#define LINETOLLLISTOPTION_ADD 0x00000001u
#define LINETOLLLISTOPTION_REMOVE 0x00000002u

#define LINETONEMODE_CUSTOM 0x00000001u
#define LINETONEMODE_RINGBACK 0x00000002u
#define LINETONEMODE_BUSY 0x00000004u
#define LINETONEMODE_BEEP 0x00000008u
#define LINETONEMODE_BILLING 0x00000010u

#define LINETRANSLATEOPTION_CARDOVERRIDE 0x00000001u
#define LINETRANSLATEOPTION_CANCELCALLWAITING 0x00000002u
#define LINETRANSLATEOPTION_FORCELOCAL 0x00000004u
#define LINETRANSLATEOPTION_FORCELD 0x00000008u

#define LINETRANSLATERESULT_CANONICAL 0x00000001u
#define LINETRANSLATERESULT_INTERNATIONAL 0x00000002u
#define LINETRANSLATERESULT_LONGDISTANCE 0x00000004u
#define LINETRANSLATERESULT_LOCAL 0x00000008u
#define LINETRANSLATERESULT_INTOLLLIST 0x00000010u
#define LINETRANSLATERESULT_NOTINTOLLLIST 0x00000020u
#define LINETRANSLATERESULT_DIALBILLING 0x00000040u
#define LINETRANSLATERESULT_DIALQUIET 0x00000080u
#define LINETRANSLATERESULT_DIALDIALTONE 0x00000100u
#define LINETRANSLATERESULT_DIALPROMPT 0x00000200u

#define STRINGFORMAT_ASCII 0x00000001u
#define STRINGFORMAT_DBCS 0x00000002u
#define STRINGFORMAT_UNICODE 0x00000003u
#define STRINGFORMAT_BINARY 0x00000004u
#define LINESTRINGFORMAT_ASCII STRINGFORMAT_ASCII

// ---- Phone constants
#define PHONEHOOKSWITCHDEV_HANDSET 0x00000001u
#define PHONEHOOKSWITCHDEV_SPEAKER 0x00000002u
#define PHONEHOOKSWITCHDEV_HEADSET 0x00000004u

#define PHONEHOOKSWITCHMODE_ONHOOK 0x00000001u
#define PHONEHOOKSWITCHMODE_MIC 0x00000002u
#define PHONEHOOKSWITCHMODE_SPEAKER 0x00000004u
#define PHONEHOOKSWITCHMODE_MICSPEAKER 0x00000008u
#define PHONEHOOKSWITCHMODE_UNKNOWN 0x00000010u

#define PHONEPRIVILEGE_MONITOR 0x00000001u
#define PHONEPRIVILEGE_OWNER 0x00000002u

#define PHONESTATE_OTHER 0x00000001u
#define PHONESTATE_CONNECTED 0x00000002u
#define PHONESTATE_DISCONNECTED 0x00000004u
#define PHONESTATE_OWNER 0x00000008u
#define PHONESTATE_MONITORS 0x00000010u
#define PHONESTATE_DISPLAY 0x00000020u
#define PHONESTATE_LAMP 0x00000040u
#define PHONESTATE_RINGMODE 0x00000080u
#define PHONESTATE_RINGVOLUME 0x00000100u
#define PHONESTATE_HANDSETHOOKSWITCH 0x00000200u
#define PHONESTATE_HANDSETVOLUME 0x00000400u
#define PHONESTATE_HANDSETGAIN 0x00000800u
#define PHONESTATE_SPEAKERHOOKSWITCH 0x00001000u
#define PHONESTATE_SPEAKERVOLUME 0x00002000u
#define PHONESTATE_SPEAKERGAIN 0x00004000u
#define PHONESTATE_HEADSETHOOKSWITCH 0x00008000u
#define PHONESTATE_HEADSETVOLUME 0x00010000u
#define PHONESTATE_HEADSETGAIN 0x00020000u
#define PHONESTATE_SUSPEND 0x00040000u
#define PHONESTATE_RESUME 0x00080000u
#define PHONESTATE_DEVSPECIFIC 0x00100000u
#define PHONESTATE_REINIT 0x00200000u
#define PHONESTATE_CAPSCHANGE 0x00400000u
#define PHONESTATE_REMOVED 0x00800000u

#define PHONESTATUSFLAGS_CONNECTED 0x00000001u
#define PHONESTATUSFLAGS_SUSPENDED 0x00000002u

// ---- Structures (DWORD fields only; the same layout on every width)
typedef struct linedialparams_tag {
  DWORD dwDialPause;
  DWORD dwDialSpeed;
  DWORD dwDigitDuration;
  DWORD dwWaitForDialtone;
} LINEDIALPARAMS, *LPLINEDIALPARAMS;

typedef struct lineextensionid_tag {
  DWORD dwExtensionID0;
  DWORD dwExtensionID1;
  DWORD dwExtensionID2;
  DWORD dwExtensionID3;
} LINEEXTENSIONID, *LPLINEEXTENSIONID;

typedef struct phoneextensionid_tag {
  DWORD dwExtensionID0;
  DWORD dwExtensionID1;
  DWORD dwExtensionID2;
  DWORD dwExtensionID3;
} PHONEEXTENSIONID, *LPPHONEEXTENSIONID;

typedef struct linegeneratetone_tag {
  DWORD dwFrequency;
  DWORD dwCadenceOn;
  DWORD dwCadenceOff;
  DWORD dwVolume;
} LINEGENERATETONE, *LPLINEGENERATETONE;

typedef struct linemonitortone_tag {
  DWORD dwAppSpecific;
  DWORD dwDuration;
  DWORD dwFrequency1;
  DWORD dwFrequency2;
  DWORD dwFrequency3;
} LINEMONITORTONE, *LPLINEMONITORTONE;

typedef struct varstring_tag {
  DWORD dwTotalSize;
  DWORD dwNeededSize;
  DWORD dwUsedSize;
  DWORD dwStringFormat;
  DWORD dwStringSize;
  DWORD dwStringOffset;
} VARSTRING, *LPVARSTRING;

typedef struct linedevcaps_tag {
  DWORD dwTotalSize;
  DWORD dwNeededSize;
  DWORD dwUsedSize;
  DWORD dwProviderInfoSize;
  DWORD dwProviderInfoOffset;
  DWORD dwSwitchInfoSize;
  DWORD dwSwitchInfoOffset;
  DWORD dwPermanentLineID;
  DWORD dwLineNameSize;
  DWORD dwLineNameOffset;
  DWORD dwStringFormat;
  DWORD dwAddressModes;
  DWORD dwNumAddresses;
  DWORD dwBearerModes;
  DWORD dwMaxRate;
  DWORD dwMediaModes;
  DWORD dwGenerateToneModes;
  DWORD dwGenerateToneMaxNumFreq;
  DWORD dwGenerateDigitModes;
  DWORD dwMonitorToneMaxNumFreq;
  DWORD dwMonitorToneMaxNumEntries;
  DWORD dwMonitorDigitModes;
  DWORD dwGatherDigitsMinTimeout;
  DWORD dwGatherDigitsMaxTimeout;
  DWORD dwMedCtlDigitMaxListSize;
  DWORD dwMedCtlMediaMaxListSize;
  DWORD dwMedCtlToneMaxListSize;
  DWORD dwMedCtlCallStateMaxListSize;
  DWORD dwDevCapFlags;
  DWORD dwMaxNumActiveCalls;
  DWORD dwAnswerMode;
  DWORD dwRingModes;
  DWORD dwLineStates;
  DWORD dwUUIAcceptSize;
  DWORD dwUUIAnswerSize;
  DWORD dwUUIMakeCallSize;
  DWORD dwUUIDropSize;
  DWORD dwUUISendUserUserInfoSize;
  DWORD dwUUICallInfoSize;
  LINEDIALPARAMS MinDialParams;
  LINEDIALPARAMS MaxDialParams;
  LINEDIALPARAMS DefaultDialParams;
  DWORD dwNumTerminals;
  DWORD dwTerminalCapsSize;
  DWORD dwTerminalCapsOffset;
  DWORD dwTerminalTextEntrySize;
  DWORD dwTerminalTextSize;
  DWORD dwTerminalTextOffset;
  DWORD dwDevSpecificSize;
  DWORD dwDevSpecificOffset;
  DWORD dwLineFeatures;
} LINEDEVCAPS, *LPLINEDEVCAPS;

typedef struct lineaddresscaps_tag {
  DWORD dwTotalSize;
  DWORD dwNeededSize;
  DWORD dwUsedSize;
  DWORD dwLineDeviceID;
  DWORD dwAddressSize;
  DWORD dwAddressOffset;
  DWORD dwDevSpecificSize;
  DWORD dwDevSpecificOffset;
  DWORD dwAddressSharing;
  DWORD dwAddressStates;
  DWORD dwCallInfoStates;
  DWORD dwCallerIDFlags;
  DWORD dwCalledIDFlags;
  DWORD dwConnectedIDFlags;
  DWORD dwRedirectionIDFlags;
  DWORD dwRedirectingIDFlags;
  DWORD dwCallStates;
  DWORD dwDialToneModes;
  DWORD dwBusyModes;
  DWORD dwSpecialInfo;
  DWORD dwDisconnectModes;
  DWORD dwMaxNumActiveCalls;
  DWORD dwMaxNumOnHoldCalls;
  DWORD dwMaxNumOnHoldPendingCalls;
  DWORD dwMaxNumConference;
  DWORD dwMaxNumTransConf;
  DWORD dwAddrCapFlags;
  DWORD dwCallFeatures;
  DWORD dwRemoveFromConfCaps;
  DWORD dwRemoveFromConfState;
  DWORD dwTransferModes;
  DWORD dwParkModes;
  DWORD dwForwardModes;
  DWORD dwMaxForwardEntries;
  DWORD dwMaxSpecificEntries;
  DWORD dwMinFwdNumRings;
  DWORD dwMaxFwdNumRings;
  DWORD dwMaxCallCompletions;
  DWORD dwCallCompletionConds;
  DWORD dwCallCompletionModes;
  DWORD dwNumCompletionMessages;
  DWORD dwCompletionMsgTextEntrySize;
  DWORD dwCompletionMsgTextSize;
  DWORD dwCompletionMsgTextOffset;
  DWORD dwAddressFeatures;
} LINEADDRESSCAPS, *LPLINEADDRESSCAPS;

typedef struct linecallinfo_tag {
  DWORD dwTotalSize;
  DWORD dwNeededSize;
  DWORD dwUsedSize;
  HLINE hLine;
  DWORD dwLineDeviceID;
  DWORD dwAddressID;
  DWORD dwBearerMode;
  DWORD dwRate;
  DWORD dwMediaMode;
  DWORD dwAppSpecific;
  DWORD dwCallID;
  DWORD dwRelatedCallID;
  DWORD dwCallParamFlags;
  DWORD dwCallStates;
  DWORD dwMonitorDigitModes;
  DWORD dwMonitorMediaModes;
  LINEDIALPARAMS DialParams;
  DWORD dwOrigin;
  DWORD dwReason;
  DWORD dwCompletionID;
  DWORD dwNumOwners;
  DWORD dwNumMonitors;
  DWORD dwCountryCode;
  DWORD dwTrunk;
  DWORD dwCallerIDFlags;
  DWORD dwCallerIDSize;
  DWORD dwCallerIDOffset;
  DWORD dwCallerIDNameSize;
  DWORD dwCallerIDNameOffset;
  DWORD dwCalledIDFlags;
  DWORD dwCalledIDSize;
  DWORD dwCalledIDOffset;
  DWORD dwCalledIDNameSize;
  DWORD dwCalledIDNameOffset;
  DWORD dwConnectedIDFlags;
  DWORD dwConnectedIDSize;
  DWORD dwConnectedIDOffset;
  DWORD dwConnectedIDNameSize;
  DWORD dwConnectedIDNameOffset;
  DWORD dwRedirectionIDFlags;
  DWORD dwRedirectionIDSize;
  DWORD dwRedirectionIDOffset;
  DWORD dwRedirectionIDNameSize;
  DWORD dwRedirectionIDNameOffset;
  DWORD dwRedirectingIDFlags;
  DWORD dwRedirectingIDSize;
  DWORD dwRedirectingIDOffset;
  DWORD dwRedirectingIDNameSize;
  DWORD dwRedirectingIDNameOffset;
  DWORD dwAppNameSize;
  DWORD dwAppNameOffset;
  DWORD dwDisplayableAddressSize;
  DWORD dwDisplayableAddressOffset;
  DWORD dwCalledPartySize;
  DWORD dwCalledPartyOffset;
  DWORD dwCommentSize;
  DWORD dwCommentOffset;
  DWORD dwDisplaySize;
  DWORD dwDisplayOffset;
  DWORD dwUserUserInfoSize;
  DWORD dwUserUserInfoOffset;
  DWORD dwHighLevelCompSize;
  DWORD dwHighLevelCompOffset;
  DWORD dwLowLevelCompSize;
  DWORD dwLowLevelCompOffset;
  DWORD dwChargingInfoSize;
  DWORD dwChargingInfoOffset;
  DWORD dwTerminalModesSize;
  DWORD dwTerminalModesOffset;
  DWORD dwDevSpecificSize;
  DWORD dwDevSpecificOffset;
} LINECALLINFO, *LPLINECALLINFO;

// The handles follow the fixed part as an array of HCALL.
typedef struct linecalllist_tag {
  DWORD dwTotalSize;
  DWORD dwNeededSize;
  DWORD dwUsedSize;
  DWORD dwCallsNumEntries;
  DWORD dwCallsSize;
  DWORD dwCallsOffset;
} LINECALLLIST, *LPLINECALLLIST;

typedef struct linecallparams_tag {
  DWORD dwTotalSize;
  DWORD dwBearerMode;
  DWORD dwMinRate;
  DWORD dwMaxRate;
  DWORD dwMediaMode;
  DWORD dwCallParamFlags;
  DWORD dwAddressMode;
  DWORD dwAddressID;
  LINEDIALPARAMS DialParams;
  DWORD dwOrigAddressSize;
  DWORD dwOrigAddressOffset;
  DWORD dwDisplayableAddressSize;
  DWORD dwDisplayableAddressOffset;
  DWORD dwCalledPartySize;
  DWORD dwCalledPartyOffset;
  DWORD dwCommentSize;
  DWORD dwCommentOffset;
  DWORD dwUserUserInfoSize;
  DWORD dwUserUserInfoOffset;
  DWORD dwHighLevelCompSize;
  DWORD dwHighLevelCompOffset;
  DWORD dwLowLevelCompSize;
  DWORD dwLowLevelCompOffset;
  DWORD dwDevSpecificSize;
  DWORD dwDevSpecificOffset;
} LINECALLPARAMS, *LPLINECALLPARAMS;

// Every text offset of an entry counts from the start of the LINETRANSLATECAPS block.
typedef struct linelocationentry_tag {
  DWORD dwPermanentLocationID;
  DWORD dwLocationNameSize;
  DWORD dwLocationNameOffset;
  DWORD dwCountryCode;
  DWORD dwCityCodeSize;
  DWORD dwCityCodeOffset;
  DWORD dwPreferredCardID;
  DWORD dwLocalAccessCodeSize;
  DWORD dwLocalAccessCodeOffset;
  DWORD dwLongDistanceAccessCodeSize;
  DWORD dwLongDistanceAccessCodeOffset;
  DWORD dwTollPrefixListSize;
  DWORD dwTollPrefixListOffset;
  DWORD dwCountryID;
  DWORD dwOptions;
  DWORD dwCancelCallWaitingSize;
  DWORD dwCancelCallWaitingOffset;
} LINELOCATIONENTRY, *LPLINELOCATIONENTRY;

// A card's number is never given out: only the count of its digits.
typedef struct linecardentry_tag {
  DWORD dwPermanentCardID;
  DWORD dwCardNameSize;
  DWORD dwCardNameOffset;
  DWORD dwCardNumberDigits;
  DWORD dwSameAreaRuleSize;
  DWORD dwSameAreaRuleOffset;
  DWORD dwLongDistanceRuleSize;
  DWORD dwLongDistanceRuleOffset;
  DWORD dwInternationalRuleSize;
  DWORD dwInternationalRuleOffset;
  DWORD dwOptions;
} LINECARDENTRY, *LPLINECARDENTRY;

typedef struct linetranslatecaps_tag {
  DWORD dwTotalSize;
  DWORD dwNeededSize;
  DWORD dwUsedSize;
  DWORD dwNumLocations;
  DWORD dwLocationListSize;
  DWORD dwLocationListOffset;
  DWORD dwCurrentLocationID;
  DWORD dwNumCards;
  DWORD dwCardListSize;
  DWORD dwCardListOffset;
  DWORD dwCurrentPreferredCardID;
} LINETRANSLATECAPS, *LPLINETRANSLATECAPS;

typedef struct linetranslateoutput_tag {
  DWORD dwTotalSize;
  DWORD dwNeededSize;
  DWORD dwUsedSize;
  DWORD dwDialableStringSize;
  DWORD dwDialableStringOffset;
  DWORD dwDisplayableStringSize;
  DWORD dwDisplayableStringOffset;
  DWORD dwCurrentCountry;
  DWORD dwDestCountry;
  DWORD dwTranslateResults;
} LINETRANSLATEOUTPUT, *LPLINETRANSLATEOUTPUT;

typedef struct linereqmakecall_tag {
  char szDestAddress[TAPI_MAXDESTADDRESSSIZE];
  char szAppName[TAPI_MAXAPPNAMESIZE];
  char szCalledParty[TAPI_MAXCALLEDPARTYSIZE];
  char szComment[TAPI_MAXCOMMENTSIZE];
} LINEREQMAKECALL, *LPLINEREQMAKECALL;

typedef struct phonecaps_tag {
  DWORD dwTotalSize;
  DWORD dwNeededSize;
  DWORD dwUsedSize;
  DWORD dwProviderInfoSize;
  DWORD dwProviderInfoOffset;
  DWORD dwPhoneInfoSize;
  DWORD dwPhoneInfoOffset;
  DWORD dwPermanentPhoneID;
  DWORD dwPhoneNameSize;
  DWORD dwPhoneNameOffset;
  DWORD dwStringFormat;
  DWORD dwPhoneStates;
  DWORD dwHookSwitchDevs;
  DWORD dwHandsetHookSwitchModes;
  DWORD dwSpeakerHookSwitchModes;
  DWORD dwHeadsetHookSwitchModes;
  DWORD dwVolumeFlags;
  DWORD dwGainFlags;
  DWORD dwDisplayNumRows;
  DWORD dwDisplayNumColumns;
  DWORD dwNumRingModes;
  DWORD dwNumButtonLamps;
  DWORD dwButtonModesSize;
  DWORD dwButtonModesOffset;
  DWORD dwButtonFunctionsSize;
  DWORD dwButtonFunctionsOffset;
  DWORD dwLampModesSize;
  DWORD dwLampModesOffset;
  DWORD dwNumSetData;
  DWORD dwSetDataSize;
  DWORD dwSetDataOffset;
  DWORD dwNumGetData;
  DWORD dwGetDataSize;
  DWORD dwGetDataOffset;
  DWORD dwDevSpecificSize;
  DWORD dwDevSpecificOffset;
} PHONECAPS, *LPPHONECAPS;

typedef struct phonestatus_tag {
  DWORD dwTotalSize;
  DWORD dwNeededSize;
  DWORD dwUsedSize;
  DWORD dwStatusFlags;
  DWORD dwNumOwners;
  DWORD dwNumMonitors;
  DWORD dwRingMode;
  DWORD dwRingVolume;
  DWORD dwHandsetHookSwitchMode;
  DWORD dwHandsetVolume;
  DWORD dwHandsetGain;
  DWORD dwSpeakerHookSwitchMode;
  DWORD dwSpeakerVolume;
  DWORD dwSpeakerGain;
  DWORD dwHeadsetHookSwitchMode;
  DWORD dwHeadsetVolume;
  DWORD dwHeadsetGain;
  DWORD dwDisplaySize;
  DWORD dwDisplayOffset;
  DWORD dwLampModesSize;
  DWORD dwLampModesOffset;
  DWORD dwOwnerNameSize;
  DWORD dwOwnerNameOffset;
  DWORD dwDevSpecificSize;
  DWORD dwDevSpecificOffset;
} PHONESTATUS, *LPPHONESTATUS;

static_assert(sizeof(VARSTRING) == 24 && sizeof(LINEDEVCAPS) == 240 && sizeof(LINEADDRESSCAPS) == 180);
static_assert(sizeof(LINECALLINFO) == 296 && sizeof(LINECALLLIST) == 24 && sizeof(LINECALLPARAMS) == 112);
static_assert(sizeof(LINETRANSLATECAPS) == 44 && sizeof(LINELOCATIONENTRY) == 68 && sizeof(LINECARDENTRY) == 44);
static_assert(sizeof(LINETRANSLATEOUTPUT) == 40 && sizeof(PHONECAPS) == 144 && sizeof(PHONESTATUS) == 100);
static_assert(sizeof(LINEREQMAKECALL) == 240);

// ---- Line functions
// The application name may be NULL (the service then uses "Unknown Application").
LONG WINAPI lineInitialize(LPHLINEAPP lphLineApp, HINSTANCE hInstance, LINECALLBACK lpfnCallback,
                           LPCSTR lpszAppName, LPDWORD lpdwNumDevs);
// Closes every line the application opened, forgets its queued events and pending requests.
LONG WINAPI lineShutdown(HLINEAPP hLineApp);
// Versions from 0x00010003 to 0x00010004 are supported; the highest within [low, high] wins.
LONG WINAPI lineNegotiateAPIVersion(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPILowVersion,
                                    DWORD dwAPIHighVersion, LPDWORD lpdwAPIVersion,
                                    LPLINEEXTENSIONID lpExtensionID);
LONG WINAPI lineSetAppPriority(LPCSTR lpszAppName, DWORD dwMediaMode, LPLINEEXTENSIONID lpExtensionID,
                               DWORD dwRequestMode, LPCSTR lpszExtensionName, DWORD dwPriority);
LONG WINAPI lineGetDevCaps(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtVersion,
                           LPLINEDEVCAPS lpLineDevCaps);
LONG WINAPI lineGetAddressCaps(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAddressID,
                               DWORD dwAPIVersion, DWORD dwExtVersion, LPLINEADDRESSCAPS lpAddressCaps);
// LINEMAPPER picks the first device that offers the call parameters' bearer mode and the media
// modes; it needs lpCallParams (LINEERR_INVALPOINTER without).
LONG WINAPI lineOpen(HLINEAPP hLineApp, DWORD dwDeviceID, LPHLINE lphLine, DWORD dwAPIVersion,
                     DWORD dwExtVersion, DWORD_PTR dwCallbackInstance, DWORD dwPrivileges,
                     DWORD dwMediaModes, LPLINECALLPARAMS const lpCallParams);
// Deallocates the application's calls on the line; a call it alone owned is dropped.
LONG WINAPI lineClose(HLINE hLine);
// Device classes: "tapi/line" (the line's device identifier).
LONG WINAPI lineGetID(HLINE hLine, DWORD dwAddressID, HCALL hCall, DWORD dwSelect,
                      LPVARSTRING lpDeviceID, LPCSTR lpszDeviceClass);
// The smallest count any application set for the address; 0xFFFFFFFF when none did.
LONG WINAPI lineGetNumRings(HLINE hLine, DWORD dwAddressID, LPDWORD lpdwNumRings);
LONG WINAPI lineSetNumRings(HLINE hLine, DWORD dwAddressID, DWORD dwNumRings);
// LINE_LINEDEVSTATE and LINE_ADDRESSSTATE are sent for the states selected here (none at
// first); LINEDEVSTATE_REINIT and LINEDEVSTATE_TRANSLATECHANGE are always sent.
LONG WINAPI lineSetStatusMessages(HLINE hLine, DWORD dwLineStates, DWORD dwAddressStates);
// Runs the device's configuration dialog (modal; answered by the automation interface).
LONG WINAPI lineConfigDialog(DWORD dwDeviceID, HWND hwndOwner, LPCSTR lpszDeviceClass);

LONG WINAPI lineGetTranslateCaps(HLINEAPP hLineApp, DWORD dwAPIVersion, LPLINETRANSLATECAPS lpTranslateCaps);
// Both send LINE_LINEDEVSTATE with LINEDEVSTATE_TRANSLATECHANGE to every line application.
LONG WINAPI lineSetCurrentLocation(HLINEAPP hLineApp, DWORD dwLocation);
// The prefix is the first three digits of the subscriber number of a canonical address in the
// current location's country and area.
LONG WINAPI lineSetTollList(HLINEAPP hLineApp, DWORD dwDeviceID, LPCSTR lpszAddressIn,
                            DWORD dwTollListOption);
// Translation of an address for dialing from the current location:
//  - canonical form "+CC SUBSCRIBER" or "+CC (AREA) SUBSCRIBER": '+', a country code
//    of 1 to 3 digits, one or more blanks, optionally an area code of digits in parentheses
//    followed by one or more blanks, then a subscriber number of at least one digit made of
//    digits, '*', '#' and the separators blank, '-', '.', '/'.
//    Another country gives an international call, another area a long-distance call, the same
//    area (or none) a local call; a local number whose first digits are one of the location's
//    toll prefixes is dialled as long distance (INTOLLLIST). FORCELOCAL and FORCELD choose for
//    calls within the country. The dial rule comes from the calling card in use (the card
//    override's card, else the location's preferred card; card 0 is direct dialing) and for
//    parts the card leaves empty from the rules of the location's country. Rules expand E to
//    the country code, F to the area code, G to the subscriber digits and H to the card number
//    (in the displayable string the card's name in brackets); other characters are copied.
//    The local or long-distance access code goes in front, the cancel-call-waiting text before
//    it when asked for.
//  - any other text is a dialable string and is answered unchanged; it may hold digits, the
//    letters A-D, '*', '#', '!', ',', ';', '@', '$', '?', W, P, T (either case) and the
//    separators blank, '-', '.', '/', '(', ')'. The empty text is answered as empty.
// Refused: a NULL address or output (LINEERR_INVALPOINTER); a text with any other character,
// a '+' without the canonical form, a country code 0 (LINEERR_INVALADDRESS); an unknown card
// (LINEERR_INVALCARD); unknown option bits or FORCELOCAL with FORCELD (LINEERR_INVALPARAM); no
// dialing location at all (LINEERR_INIFILECORRUPT); and the usual device, version and handle
// errors.
LONG WINAPI lineTranslateAddress(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPIVersion,
                                 LPCSTR lpszAddressIn, DWORD dwCard, DWORD dwTranslateOptions,
                                 LPLINETRANSLATEOUTPUT lpTranslateOutput);
// Runs the dialing-properties dialog (modal; answered by the automation interface): choosing
// another location and OK makes it current.
LONG WINAPI lineTranslateDialog(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPIVersion,
                                HWND hwndOwner, LPCSTR lpszAddressIn);

// Assisted telephony: a make-call request goes to the first application registered for
// LINEREQUESTMODE_MAKECALL, which hears of it through LINE_REQUEST and takes it with lineGetRequest.
LONG WINAPI lineRegisterRequestRecipient(HLINEAPP hLineApp, DWORD dwRegistrationInstance,
                                         DWORD dwRequestMode, DWORD bEnable);
// For LINEREQUESTMODE_MAKECALL the buffer receives a LINEREQMAKECALL.
LONG WINAPI lineGetRequest(HLINEAPP hLineApp, DWORD dwRequestMode, LPVOID lpRequestBuffer);
LONG WINAPI tapiRequestMakeCall(LPCSTR lpszDestAddress, LPCSTR lpszAppName, LPCSTR lpszCalledParty,
                                LPCSTR lpszComment);

// ---- Call functions
LONG WINAPI lineMakeCall(HLINE hLine, LPHCALL lphCall, LPCSTR lpszDestAddress, DWORD dwCountryCode,
                         LPLINECALLPARAMS const lpCallParams);
// Handles, with monitor privilege, for the calls on the line or address that the application has
// no handle for yet.
LONG WINAPI lineGetNewCalls(HLINE hLine, DWORD dwAddressID, DWORD dwSelect, LPLINECALLLIST lpCallList);
LONG WINAPI lineGetCallInfo(HCALL hCall, LPLINECALLINFO lpCallInfo);
// Refused (LINEERR_INVALCALLSTATE) for the only owner of a call that is not idle.
LONG WINAPI lineDeallocateCall(HCALL hCall);
LONG WINAPI lineAnswer(HCALL hCall, LPCSTR lpsUserUserInfo, DWORD dwSize);
LONG WINAPI lineDial(HCALL hCall, LPCSTR lpszDestAddress, DWORD dwCountryCode);
LONG WINAPI lineDrop(HCALL hCall, LPCSTR lpsUserUserInfo, DWORD dwSize);
LONG WINAPI lineGenerateDigits(HCALL hCall, DWORD dwDigitMode, LPCSTR lpszDigits, DWORD dwDuration);
LONG WINAPI lineGenerateTone(HCALL hCall, DWORD dwToneMode, DWORD dwDuration, DWORD dwNumTones,
                             LPLINEGENERATETONE const lpTones);
// lpszFileName names the target application (as given to lineInitialize); NULL hands the call to
// another owner of the line that takes the media mode.
LONG WINAPI lineHandoff(HCALL hCall, LPCSTR lpszFileName, DWORD dwMediaMode);
LONG WINAPI lineHold(HCALL hCall);
LONG WINAPI lineMonitorDigits(HCALL hCall, DWORD dwDigitModes);
LONG WINAPI lineMonitorMedia(HCALL hCall, DWORD dwMediaModes);
LONG WINAPI lineMonitorTones(HCALL hCall, LPLINEMONITORTONE const lpToneList, DWORD dwNumEntries);
LONG WINAPI lineSetCallParams(HCALL hCall, DWORD dwBearerMode, DWORD dwMinRate, DWORD dwMaxRate,
                              LPLINEDIALPARAMS const lpDialParams);
LONG WINAPI lineSetMediaMode(HCALL hCall, DWORD dwMediaModes);

// ---- Phone functions
LONG WINAPI phoneInitialize(LPHPHONEAPP lphPhoneApp, HINSTANCE hInstance, PHONECALLBACK lpfnCallback,
                            LPCSTR lpszAppName, LPDWORD lpdwNumDevs);
LONG WINAPI phoneShutdown(HPHONEAPP hPhoneApp);
LONG WINAPI phoneNegotiateAPIVersion(HPHONEAPP hPhoneApp, DWORD dwDeviceID, DWORD dwAPILowVersion,
                                     DWORD dwAPIHighVersion, LPDWORD lpdwAPIVersion,
                                     LPPHONEEXTENSIONID lpExtensionID);
LONG WINAPI phoneGetDevCaps(HPHONEAPP hPhoneApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtVersion,
                            LPPHONECAPS lpPhoneCaps);
LONG WINAPI phoneOpen(HPHONEAPP hPhoneApp, DWORD dwDeviceID, LPHPHONE lphPhone, DWORD dwAPIVersion,
                      DWORD dwExtVersion, DWORD_PTR dwCallbackInstance, DWORD dwPrivilege);
LONG WINAPI phoneClose(HPHONE hPhone);
// Device classes: "tapi/phone" (the phone's device identifier).
LONG WINAPI phoneGetID(HPHONE hPhone, LPVARSTRING lpDeviceID, LPCSTR lpszDeviceClass);
// The hook-switch devices that are off hook.
LONG WINAPI phoneGetHookSwitch(HPHONE hPhone, LPDWORD lpdwHookSwitchDevs);
LONG WINAPI phoneSetHookSwitch(HPHONE hPhone, DWORD dwHookSwitchDevs, DWORD dwHookSwitchMode);
// Gains and volumes run from 0 to 0xFFFF; larger values are taken as 0xFFFF.
LONG WINAPI phoneSetGain(HPHONE hPhone, DWORD dwHookSwitchDev, DWORD dwGain);
LONG WINAPI phoneSetVolume(HPHONE hPhone, DWORD dwHookSwitchDev, DWORD dwVolume);
// PHONE_STATE is sent for the states selected here (none at first); PHONESTATE_REINIT always.
LONG WINAPI phoneSetStatusMessages(HPHONE hPhone, DWORD dwPhoneStates, DWORD dwButtonModes,
                                   DWORD dwButtonStates);
LONG WINAPI phoneGetStatus(HPHONE hPhone, LPPHONESTATUS lpPhoneStatus);

