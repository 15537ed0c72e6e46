// Message boxes and beeps. A message box is answered by the automation handler
// (user/automation.h); without one it takes the answer that changes nothing: Cancel where it
// has a Cancel button, else No where it has No, else OK (Abort for Abort/Retry/Ignore).
#pragma once

#include "kernel/types.h"
#include "user/windows.h"

// Each group is guarded so that this header and the class library's older copy of the codes may
// be included in either order.
#ifndef MB_OK
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_CANCELTRYCONTINUE 0x00000006u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONMASK 0x000000F0u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFMASK 0x00000F00u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_HELP 0x00004000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u
#endif
#ifndef MB_USERICON
#define MB_USERICON 0x00000080u
#define MB_DEFBUTTON4 0x00000300u
#define MB_NOFOCUS 0x00008000u
#define MB_MODEMASK 0x00003000u
#define MB_MISCMASK 0x0000C000u
#define MB_DEFAULT_DESKTOP_ONLY 0x00020000u
#define MB_RIGHT 0x00080000u
#define MB_RTLREADING 0x00100000u
#define MB_SERVICE_NOTIFICATION 0x00200000u
#endif

#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11
#endif

// What a message box was asked to show, for its help callback.
typedef void(CALLBACK* MSGBOXCALLBACK)(LPHELPINFO lpHelpInfo);
typedef struct tagMSGBOXPARAMSA {
  UINT cbSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpszText;
  LPCSTR lpszCaption;
  DWORD dwStyle;
  LPCSTR lpszIcon;
  DWORD_PTR dwContextHelpId;
  MSGBOXCALLBACK lpfnMsgBoxCallback;
  DWORD dwLanguageId;
} MSGBOXPARAMSA, *PMSGBOXPARAMSA, *LPMSGBOXPARAMSA;
typedef MSGBOXPARAMSA MSGBOXPARAMS;

// The id of the button pressed. A NULL caption shows "Error". An invalid type (no such button
// set) fails with 0 and ERROR_INVALID_PARAMETER. The owner is disabled while the box is open.
// MB_HELP's Help button (pressed through automation) sends WM_HELP to the owner and keeps the
// box open.
int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
int WINAPI MessageBoxExA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType, WORD wLanguageId);
// lpszText and lpszCaption may be MAKEINTRESOURCE string ids of hInstance. The Help button calls
// lpfnMsgBoxCallback when given, else sends WM_HELP to the owner.
int WINAPI MessageBoxIndirectA(const MSGBOXPARAMSA* lpmbp);
// Recorded (qv::user::testing::beeps); uType is an MB_ICON value, MB_OK or 0xFFFFFFFF.
BOOL WINAPI MessageBeep(UINT uType);

#define MessageBox MessageBoxA
#define MessageBoxEx MessageBoxExA
#define MessageBoxIndirect MessageBoxIndirectA
