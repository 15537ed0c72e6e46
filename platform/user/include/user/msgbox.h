// Message boxes and beeps. A message box is answered by the automation handler
// (user/automation.h); without one it takes the answer that changes nothing: Cancel where it
// has a Cancel button, else No where it has No, else OK (Abort for Abort/Retry/Ignore).
#pragma once

#include "kernel/types.h"
#include "user/windows.h"

#include "user/msgbox_codes.h"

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
