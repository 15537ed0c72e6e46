// The address book's message boxes.
#include "message_boxes.h"

namespace {

// A string of the current resource module: at most 254 characters; empty when missing.
CString load_string(UINT nID) {
  char buffer[255];
  ::LoadStringA(AfxGetResourceHandle(), nID, buffer, static_cast<int>(sizeof buffer));
  return CString(buffer);
}

}  // namespace

int MsgBox(CWnd* pWnd, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
  // Without an open popup GetLastActivePopup gives the window itself; with one, the box is owned
  // by that popup and so opens above it.
  HWND owner = pWnd ? ::GetLastActivePopup(pWnd->m_hWnd) : nullptr;
  return ::MessageBoxA(owner, lpszText, lpszCaption, nType);
}

int MsgBoxTextId(CWnd* pWnd, UINT nTextID, LPCTSTR lpszCaption, UINT nType) {
  // The temporary string lives until the whole call returns, so its text stays valid while the box
  // is open.
  return MsgBox(pWnd, load_string(nTextID), lpszCaption, nType);
}

int MsgBoxCaptionId(CWnd* pWnd, LPCTSTR lpszText, UINT nCaptionID, UINT nType) {
  CString caption;
  // A caption id wins over the window's text; the application title is used only when both are
  // absent.
  if (nCaptionID != 0) caption = load_string(nCaptionID);
  else if (pWnd) pWnd->GetWindowText(caption);
  else caption = load_string(AFX_IDS_APP_TITLE);
  return MsgBox(pWnd, lpszText, caption, nType);
}

int MsgBoxIds(CWnd* pWnd, UINT nTextID, UINT nCaptionID, UINT nType) {
  return MsgBoxCaptionId(pWnd, load_string(nTextID), nCaptionID, nType);
}
