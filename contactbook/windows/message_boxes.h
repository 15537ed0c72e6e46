// The address book's message boxes: texts and captions from string ids of the current resource
// module, owned by the last active popup of the window given (no owner without one). Each
// returns the message box's answer (0 when the box could not be shown). Internal to the library.
#pragma once

#include "mfc/wnd.h"

int MsgBox(CWnd* pWnd, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType);
int MsgBoxTextId(CWnd* pWnd, UINT nTextID, LPCTSTR lpszCaption, UINT nType);
// Caption id 0: the window's text, or without a window the application title (AFX_IDS_APP_TITLE).
int MsgBoxCaptionId(CWnd* pWnd, LPCTSTR lpszText, UINT nCaptionID, UINT nType);
int MsgBoxIds(CWnd* pWnd, UINT nTextID, UINT nCaptionID, UINT nType);
