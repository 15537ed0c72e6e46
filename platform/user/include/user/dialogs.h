// Dialog boxes: creation from DLGTEMPLATE bytes, the dialog manager's keyboard navigation and
// default button, dialog units, and the dialog item helpers.
//
// A dialog is a window of class "#32770" (or the template's class) whose window procedure is the
// dialog manager's (DefDlgProc), which calls the DLGPROC first. Items are created in template
// order, so the template order is the z-order and the tab order; a child dialog (DS_CONTROL)
// with WS_EX_CONTROLPARENT joins its parent's tab order. Template class ordinals 0x80-0x85 give
// "BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX". Item creation data (a WORD
// count and the bytes) is passed as the item's lpCreateParams.
//
// Dialog units: the base units come from the template font (DS_SETFONT) through the gdi text
// metrics; a dialog without a font uses the system font's base units (GetDialogBaseUnits).
// Horizontal pixels = units * base x / 4, vertical pixels = units * base y / 8.
//
// Modal dialogs never wait for a user: DialogBox creates the dialog, sends WM_INITDIALOG, shows
// it, hands it to the automation handler (user/automation.h), then delivers what is queued; a
// dialog that has not ended then is cancelled (IDCANCEL), as a user pressing Esc would, and is
// ended with IDCANCEL if its procedure ignores that.
#pragma once

#include "kernel/types.h"
#include "user/windows.h"

// ---- styles and codes ----------------------------------------------------------------------
#define DS_ABSALIGN 0x0001L
#define DS_SYSMODAL 0x0002L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_LOCALEDIT 0x0020L
#define DS_SETFONT 0x0040L
#define DS_MODALFRAME 0x0080L
#define DS_NOIDLEMSG 0x0100L
#define DS_SETFOREGROUND 0x0200L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DM_REPOSITION (WM_USER + 2)
// DM_GETDEFID's result has DC_HASDEFID in the high word when there is a default id.
#define DC_HASDEFID 0x534B

// WM_GETDLGCODE results.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// The dialog window class.
#define WC_DIALOG (MAKEINTATOM(0x8002))

// ---- templates in memory -------------------------------------------------------------------
// The fixed parts of a plain template and its items; the variable fields (menu, class, title,
// font; an item's class, title and creation data) follow them in the bytes.
#pragma pack(push, 2)
typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x;
  short y;
  short cx;
  short cy;
} DLGTEMPLATE;
typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  short x;
  short y;
  short cx;
  short cy;
  WORD id;
} DLGITEMTEMPLATE;
#pragma pack(pop)
typedef DLGTEMPLATE* LPDLGTEMPLATEA;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEA;
typedef LPDLGTEMPLATEA LPDLGTEMPLATE;
typedef LPCDLGTEMPLATEA LPCDLGTEMPLATE;
typedef DLGITEMTEMPLATE* PDLGITEMTEMPLATE;
typedef DLGITEMTEMPLATE* LPDLGITEMTEMPLATE;
static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18);

// ---- dialogs -------------------------------------------------------------------------------
// The template named lpTemplateName (MAKEINTRESOURCE or a name) of RT_DIALOG in hInstance.
// A NULL lpDialogFunc is allowed: the dialog manager alone then answers the messages.
// lpTemplate points to template bytes; the parser reads no further than the template says, so
// the caller must pass a complete template (the resource functions give its size).
HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam);
HWND WINAPI CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam);
#define CreateDialogA(hInstance, lpName, hWndParent, lpDialogFunc) \
  CreateDialogParamA(hInstance, lpName, hWndParent, lpDialogFunc, 0L)
#define CreateDialogIndirectA(hInstance, lpTemplate, hWndParent, lpDialogFunc) \
  CreateDialogIndirectParamA(hInstance, lpTemplate, hWndParent, lpDialogFunc, 0L)
// Modal: the owner is disabled while the dialog runs. Returns EndDialog's result, or -1 when the
// dialog could not be created.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam);
INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA hDialogTemplate,
                                       HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
#define DialogBoxA(hInstance, lpTemplate, hWndParent, lpDialogFunc) \
  DialogBoxParamA(hInstance, lpTemplate, hWndParent, lpDialogFunc, 0L)
#define DialogBoxIndirectA(hInstance, lpTemplate, hWndParent, lpDialogFunc) \
  DialogBoxIndirectParamA(hInstance, lpTemplate, hWndParent, lpDialogFunc, 0L)
// Ends a modal dialog's loop with the result (the dialog is hidden now and destroyed when the
// loop ends); for a modeless dialog it only hides and records the result.
BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
// The dialog manager's window procedure: calls the DWLP_DLGPROC, answers what it did not
// (DWLP_MSGRESULT carries the result of messages it handled).
LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);

// Keyboard navigation: Tab/Shift+Tab move along WS_TABSTOP items, arrows within a WS_GROUP
// group (radio buttons are checked as the focus arrives), Enter presses the default button
// (DM_GETDEFID, else IDOK) and Esc IDCANCEL, each only where the control with the focus does
// not claim the key through WM_GETDLGCODE. TRUE when the message was for the dialog and was
// handled.
BOOL WINAPI IsDialogMessageA(HWND hDlg, LPMSG lpMsg);
HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
// Dialog units to pixels with the dialog's base units.
BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect);
// The system font's base units: low word x, high word y.
LONG WINAPI GetDialogBaseUnits();

UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
// Leading and trailing spaces are skipped; *lpTranslated is FALSE for text that is not a
// number or does not fit.
UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
// Through BM_SETCHECK and BM_GETCHECK of the buttons.
BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton);
BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);

#define CreateDialogParam CreateDialogParamA
#define CreateDialogIndirectParam CreateDialogIndirectParamA
#define CreateDialog CreateDialogA
#define CreateDialogIndirect CreateDialogIndirectA
#define DialogBoxParam DialogBoxParamA
#define DialogBoxIndirectParam DialogBoxIndirectParamA
#define DialogBox DialogBoxA
#define DialogBoxIndirect DialogBoxIndirectA
#define DefDlgProc DefDlgProcA
#define IsDialogMessage IsDialogMessageA
#define GetDlgItemText GetDlgItemTextA
#define SetDlgItemText SetDlgItemTextA
#define SendDlgItemMessage SendDlgItemMessageA
