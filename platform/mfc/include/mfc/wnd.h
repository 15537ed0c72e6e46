// CWnd: the class library's window object over an HWND, with message maps, command routing and
// update-UI (CCmdUI), subclassing, the handle maps (FromHandle gives a temporary object for a
// window that has no permanent one; temporaries live until the thread's next idle time), the
// class library's window classes and the ON_WM_ message-map macros.
//
// Messages of a window with a permanent object run in the module state the object was made
// under (AFX_MANAGE_STATE is done by the window procedure). A class-library exception that a
// handler lets out is reported (CException::ReportError) and deleted there; CUserException is
// deleted silently.
#pragma once

#include "mfc/app.h"
#include "mfc/cmdtarget.h"
#include "mfc/dc.h"
#include "mfc/exceptions.h"
#include "mfc/geometry.h"
#include "mfc/menu.h"
#include "mfc/resids.h"
#include "mfc/string.h"
#include "user/controls.h"
#include "user/dialogs.h"
#include "user/menus.h"
#include "user/msgbox.h"
#include "user/windows.h"

// The window manager's GetNextWindow is a macro; the class library has a member of that name.
#undef GetNextWindow
inline HWND GetNextWindow(HWND hWnd, UINT wCmd) { return ::GetWindow(hWnd, wCmd); }

namespace qv::mfc {
LRESULT CALLBACK superclass_proc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
}

class CWnd;
class CScrollBar;
class CFrameWnd;
class CDataExchange;

// The class library's registered window classes (window procedure AfxWndProc).
#define AFX_WND_CLASS "AfxWnd"
#define AFX_WNDCONTROLBAR_CLASS "AfxControlBar"
#define AFX_WNDFRAMEORVIEW_CLASS "AfxFrameOrView"

// The class library's single colour message: WM_CTLCOLORMSGBOX..WM_CTLCOLORSTATIC reach an
// ON_WM_CTLCOLOR entry with the CTLCOLOR_ type of the control.
#define WM_CTLCOLOR 0x0019
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6
// What a control's reflected colour message carries.
struct AFX_CTLCOLOR {
  HWND hWnd;
  HDC hDC;
  UINT nCtlType;
};

// CWnd::m_nFlags.
#define WF_TOOLTIPS 0x0001
#define WF_TEMPHIDE 0x0002
#define WF_STAYDISABLED 0x0004
#define WF_MODALLOOP 0x0008
#define WF_CONTINUEMODAL 0x0010

// The class library's window procedure: messages of windows with a permanent object go to that
// object's WindowProc, in its module state.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
// Sends a message to the object directly, as AfxWndProc does.
LRESULT AFXAPI AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam = 0, LPARAM lParam = 0);
// A window class of the given style, cursor, background and icon with AfxWndProc, registered
// once; the name stays valid for the life of the process.
LPCTSTR AFXAPI AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = 0, HBRUSH hbrBackground = 0, HICON hIcon = 0);
// Registers a class unless a class of that name already exists for its instance.
BOOL AFXAPI AfxRegisterClass(WNDCLASS* lpWndClass);

// Update-UI: how a handler of ON_UPDATE_COMMAND_UI enables, checks or renames the menu item,
// toolbar button or control of a command.
class CCmdUI {
 public:
  CCmdUI();
  virtual ~CCmdUI() = default;

  virtual void Enable(BOOL bOn = TRUE);
  virtual void SetCheck(int nCheck = 1);  // 0 unchecked, 1 checked, 2 indeterminate
  virtual void SetRadio(BOOL bOn = TRUE);
  virtual void SetText(LPCTSTR lpszText);
  void ContinueRouting() { m_bContinueRouting = TRUE; }

  // Asks pTarget's routing for the state; with bDisableIfNoHndler a command nobody handles is
  // disabled. TRUE when an update handler answered.
  BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

  UINT m_nID = 0;
  UINT m_nIndex = 0;        // position in the menu, or index of the button
  CMenu* m_pMenu = nullptr;  // the menu of the item (NULL when not a menu item)
  CMenu* m_pSubMenu = nullptr;
  CMenu* m_pParentMenu = nullptr;
  CWnd* m_pOther = nullptr;  // the control or bar of the item (NULL for menus)
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;
  UINT m_nIndexMax = 0;
};

class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)
 public:
  CWnd();
  // A window object that still has a permanent window destroys it.
  ~CWnd() override;

  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }
  // Call only through a valid pointer; test a pointer that may be NULL before using it.
  HWND GetSafeHwnd() const { return m_hWnd; }
  BOOL operator==(const CWnd& wnd) const { return wnd.m_hWnd == m_hWnd; }
  BOOL operator!=(const CWnd& wnd) const { return wnd.m_hWnd != m_hWnd; }

  // Placeholders for SetWindowPos's insert-after argument.
  static const CWnd wndTop;
  static const CWnd wndBottom;
  static const CWnd wndTopMost;
  static const CWnd wndNoTopMost;

  // ---- handle maps ----
  // The permanent object of the window, else a temporary one of the control class's wrapper
  // (CEdit for "EDIT", CListCtrl for "SysListView32", ...) or a plain CWnd; NULL for NULL.
  static CWnd* PASCAL FromHandle(HWND hWnd);
  static CWnd* PASCAL FromHandlePermanent(HWND hWnd);
  // Frees this thread's temporary window objects (idle time does it too).
  static void PASCAL DeleteTempMap();
  BOOL Attach(HWND hWndNew);
  HWND Detach();
  // Attaches and routes the window's messages through this object (its old procedure answers
  // what the object's message map does not).
  BOOL SubclassWindow(HWND hWnd);
  BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
  HWND UnsubclassWindow();

  // ---- creation ----
  // A child window (WS_CHILD is added); lpszClassName NULL means AFX_WND_CLASS.
  virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                      CWnd* pParentWnd, UINT nID, void* pContext = NULL);
  BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = NULL);
  BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                CWnd* pParentWnd, UINT nID, LPVOID lpParam = NULL);
  // Destroys the window; an object without a permanent window is detached.
  virtual BOOL DestroyWindow();
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  virtual void PreSubclassWindow() {}

  // ---- messages ----
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Dispatches through the message map; FALSE when no entry handled it.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // The window's own procedure beneath the object (the subclassed one, else DefWindowProc).
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Called after the window is gone (WM_NCDESTROY); objects that delete themselves do it here.
  virtual void PostNcDestroy() {}
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  // WM_COMMAND: a disabled menu command (update-UI) is swallowed, a control's notification is
  // first offered to the control (reflection), then OnCmdMsg.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // A notification this control sent its parent, offered back to it first (ON_NOTIFY_REFLECT,
  // ON_CONTROL_REFLECT, the reflected WM_DRAWITEM of owner-drawn controls).
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);
  virtual void DoDataExchange(CDataExchange* pDX) { (void)pDX; }

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
  }
  void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE,
                                BOOL bOnlyPerm = FALSE);
  // The message being handled on this thread (hwnd, message, parameters).
  static const MSG* PASCAL GetCurrentMessage();
  // Offers pMsg to the objects of its window and its parents up to hWndStop.
  static BOOL PASCAL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);
  BOOL IsDialogMessage(LPMSG lpMsg) { return ::IsDialogMessageA(m_hWnd, lpMsg); }

  // ---- modal loops ----
  // Runs a modal loop over this window through the user area's modal machinery (so automation
  // answers it) until EndModalLoop; returns its result.
  int RunModalLoop(DWORD dwFlags = 0);
  virtual BOOL ContinueModal() { return (m_nFlags & WF_CONTINUEMODAL) != 0; }
  virtual void EndModalLoop(int nResult);

  // Exchanges the values of the members with the controls (DoDataExchange); FALSE when a check
  // failed (the user has been told). Control notifications are not routed while it runs.
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  // ---- window state ----
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }
  // TRUE when the style changed; nFlags (SWP_) then also goes to SetWindowPos.
  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  static BOOL PASCAL ModifyStyle(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags);
  static BOOL PASCAL ModifyStyleEx(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags);
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  int SetDlgCtrlID(int nID);
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
  BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
  BOOL IsChild(const CWnd* pWnd) const { return pWnd && ::IsChild(m_hWnd, pWnd->m_hWnd); }
  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }

  void SetWindowText(LPCTSTR lpszString) { ::SetWindowTextA(m_hWnd, lpszString); }
  int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const { return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount); }
  void GetWindowText(CString& rString) const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
  // WM_SETFONT / WM_GETFONT with the font's handle.
  void SetFont(HFONT hFont, BOOL bRedraw = TRUE) { SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(hFont), bRedraw); }
  HFONT GetFontHandle() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
  void SetFont(CFont* pFont, BOOL bRedraw = TRUE) { SetFont(pFont ? static_cast<HFONT>(pFont->m_hObject) : nullptr, bRedraw); }
  // A temporary object of the window's font (NULL for the system font).
  CFont* GetFont() const { return CFont::FromHandle(GetFontHandle()); }
  // The client area's DC as a temporary object; give it back with ReleaseDC.
  CDC* GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
  CDC* GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
  int ReleaseDC(CDC* pDC) { return pDC ? ::ReleaseDC(m_hWnd, pDC->m_hDC) : 0; }

  // ---- geometry ----
  void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
  }
  void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE) {
    MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
  }
  BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy, nFlags);
  }
  void GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
  void GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
  void ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }
  void ClientToScreen(LPRECT lpRect) const;
  void ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
  void ScreenToClient(LPRECT lpRect) const;
  void MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const {
    ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, lpPoint, nCount);
  }
  void MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const { MapWindowPoints(pwndTo, reinterpret_cast<LPPOINT>(lpRect), 2); }
  // Centres over the owner (or pAlternateOwner), else over the screen, inside the screen.
  void CenterWindow(CWnd* pAlternateOwner = NULL);
  BOOL BringWindowToTop() { return ::BringWindowToTop(m_hWnd); }

  // ---- painting and scrolling ----
  void Invalidate(BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
  void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, lpRect, bErase); }
  void ValidateRect(LPCRECT lpRect) { ::ValidateRect(m_hWnd, lpRect); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  BOOL RedrawWindow(LPCRECT lpRectUpdate = NULL, HRGN hrgnUpdate = NULL,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
    return ::RedrawWindow(m_hWnd, lpRectUpdate, hrgnUpdate, flags);
  }
  void SetRedraw(BOOL bRedraw = TRUE) { SendMessage(WM_SETREDRAW, bRedraw); }
  int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE) { return ::SetScrollPos(m_hWnd, nBar, nPos, bRedraw); }
  int GetScrollPos(int nBar) const { return ::GetScrollPos(m_hWnd, nBar); }
  void SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE) {
    ::SetScrollRange(m_hWnd, nBar, nMinPos, nMaxPos, bRedraw);
  }
  void GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const { ::GetScrollRange(m_hWnd, nBar, lpMinPos, lpMaxPos); }
  BOOL SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE);
  BOOL GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL);
  void ShowScrollBar(UINT nBar, BOOL bShow = TRUE) { ::ShowScrollBar(m_hWnd, static_cast<int>(nBar), bShow); }
  void ScrollWindow(int xAmount, int yAmount, LPCRECT lpRect = NULL, LPCRECT lpClipRect = NULL) {
    ::ScrollWindow(m_hWnd, xAmount, yAmount, lpRect, lpClipRect);
  }

  // ---- relatives ----
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  CWnd* SetParent(CWnd* pWndNewParent) { return FromHandle(::SetParent(m_hWnd, pWndNewParent ? pWndNewParent->m_hWnd : nullptr)); }
  // The owner set with SetOwner, else the parent.
  CWnd* GetOwner() const { return m_hWndOwner ? FromHandle(m_hWndOwner) : GetParent(); }
  void SetOwner(CWnd* pOwnerWnd) { m_hWndOwner = pOwnerWnd ? pOwnerWnd->m_hWnd : nullptr; }
  // The first ancestor (through parents, then owners) that is not a child window.
  CWnd* GetTopLevelParent() const;
  CWnd* GetParentOwner() const;
  // The nearest frame window among the parents (permanent objects only).
  CFrameWnd* GetParentFrame() const;
  CFrameWnd* GetTopLevelFrame() const;
  CWnd* GetWindow(UINT nCmd) const { return FromHandle(::GetWindow(m_hWnd, nCmd)); }
  CWnd* GetTopWindow() const { return FromHandle(::GetTopWindow(m_hWnd)); }
  CWnd* GetNextWindow(UINT nFlag = GW_HWNDNEXT) const { return FromHandle(::GetWindow(m_hWnd, nFlag)); }
  CWnd* GetLastActivePopup() const { return FromHandle(::GetLastActivePopup(m_hWnd)); }
  // A descendant with the id (depth first), as a temporary or permanent object.
  CWnd* GetDescendantWindow(int nID, BOOL bOnlyPerm = FALSE) const;
  // The window popups of pParent (or the main window) are to be owned by: its top-level window's
  // last active popup when no parent was given.
  static CWnd* PASCAL GetSafeOwner(CWnd* pParent = NULL, HWND* pWndTop = NULL);
  static HWND PASCAL GetSafeOwner_(HWND hWnd, HWND* pWndTop);

  static CWnd* PASCAL GetFocus() { return FromHandle(::GetFocus()); }
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  static CWnd* PASCAL GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
  CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
  static CWnd* PASCAL GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  static CWnd* PASCAL GetCapture() { return FromHandle(::GetCapture()); }
  CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
  static CWnd* PASCAL GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
  static CWnd* PASCAL FindWindow(LPCTSTR lpszClassName, LPCTSTR lpszWindowName) {
    return FromHandle(::FindWindowA(lpszClassName, lpszWindowName));
  }
  static CWnd* PASCAL WindowFromPoint(POINT point) { return FromHandle(::WindowFromPoint(point)); }

  // ---- dialog items ----
  CWnd* GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
  void GetDlgItem(int nID, HWND* phWnd) const { *phWnd = ::GetDlgItem(m_hWnd, nID); }
  void SetDlgItemText(int nID, LPCTSTR lpszString) { ::SetDlgItemTextA(m_hWnd, nID, lpszString); }
  int GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const {
    return static_cast<int>(::GetDlgItemTextA(m_hWnd, nID, lpStr, nMaxCount));
  }
  int GetDlgItemText(int nID, CString& rString) const;
  void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE) { ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned); }
  UINT GetDlgItemInt(int nID, BOOL* lpTrans = NULL, BOOL bSigned = TRUE) const {
    return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
  }
  void CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
  UINT IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
  void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
  }
  // The id of the checked radio button among the ids, 0 when none is checked.
  int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton);
  LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendDlgItemMessageA(m_hWnd, nID, message, wParam, lParam);
  }
  CWnd* GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious = FALSE) const {
    return FromHandle(::GetNextDlgTabItem(m_hWnd, pWndCtl ? pWndCtl->m_hWnd : nullptr, bPrevious));
  }
  CWnd* GetNextDlgGroupItem(CWnd* pWndCtl, BOOL bPrevious = FALSE) const {
    return FromHandle(::GetNextDlgGroupItem(m_hWnd, pWndCtl ? pWndCtl->m_hWnd : nullptr, bPrevious));
  }

  // ---- menus, timers, boxes ----
  CMenu* GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
  BOOL SetMenu(CMenu* pMenu) { return ::SetMenu(m_hWnd, pMenu ? pMenu->m_hMenu : nullptr); }
  void DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
  CMenu* GetSystemMenu(BOOL bRevert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert)); }
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = NULL) {
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
  }
  BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }
  // The caption defaults to the application's name.
  int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = NULL, UINT nType = MB_OK);

  // WF_ flags of the object.
  UINT m_nFlags = 0;
  int m_nModalResult = 0;

 protected:
  // Passes the message being handled to DefWindowProc.
  LRESULT Default();
  BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // Offers the current message to the permanent object of hWndChild; TRUE when it took it.
  static BOOL PASCAL ReflectLastMsg(HWND hWndChild, LRESULT* pResult = NULL);

  // The message handlers' defaults: each passes its message to Default().
  afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  afx_msg void OnActivateApp(BOOL bActive, DWORD dwThreadID);
  afx_msg void OnCancelMode();
  afx_msg void OnCaptureChanged(CWnd* pWnd);
  afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnClose();
  afx_msg int OnCompareItem(int nIDCtl, LPCOMPAREITEMSTRUCT lpCompareItemStruct);
  afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos);
  afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
  afx_msg void OnDeleteItem(int nIDCtl, LPDELETEITEMSTRUCT lpDeleteItemStruct);
  afx_msg void OnDestroy();
  // Owner-drawn controls with a permanent object draw themselves (DrawItem, MeasureItem).
  afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
  afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
  afx_msg void OnEnable(BOOL bEnable);
  // A control's colours: its own reflected answer, else the default procedure's.
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnEnterIdle(UINT nWhy, CWnd* pWho);
  afx_msg UINT OnGetDlgCode();
  afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
  afx_msg BOOL OnHelpInfo(HELPINFO* pHelpInfo);
  afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg void OnInitMenu(CMenu* pMenu);
  afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnSysChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnKillFocus(CWnd* pNewWnd);
  afx_msg void OnSetFocus(CWnd* pOldWnd);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnMButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnMButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
  afx_msg void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu);
  afx_msg void OnMove(int x, int y);
  afx_msg BOOL OnNcActivate(BOOL bActive);
  afx_msg BOOL OnNcCreate(LPCREATESTRUCT lpCreateStruct);
  // Detaches the object after the window's own handling, then PostNcDestroy.
  afx_msg void OnNcDestroy();
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg void OnPaint();
  afx_msg void OnParentNotify(UINT message, LPARAM lParam);
  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnStyleChanged(int nStyleType, LPSTYLESTRUCT lpStyleStruct);
  afx_msg void OnSysColorChange();
  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnWindowPosChanged(WINDOWPOS* lpwndpos);
  afx_msg void OnWindowPosChanging(WINDOWPOS* lpwndpos);
  afx_msg void OnWinIniChange(LPCTSTR lpszSection);
  afx_msg void OnSettingChange(UINT uFlags, LPCTSTR lpszSection);

  WNDPROC m_pfnSuper = nullptr;  // the window's procedure before it was subclassed
  HWND m_hWndOwner = nullptr;
  UINT m_nIDModalTemplate = 0;   // the template a modal loop's automation sees (0 in memory)

  DECLARE_MESSAGE_MAP()

  friend LRESULT AFXAPI AfxCallWndProc(CWnd*, HWND, UINT, WPARAM, LPARAM);
  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
  friend LRESULT CALLBACK qv::mfc::superclass_proc(HWND, UINT, WPARAM, LPARAM);
  friend class CCmdUI;
};

// The dialog procedure of the class library's dialogs: WM_INITDIALOG calls OnInitDialog.
INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// The wait cursor while the object lives.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore();
};

// ---- message-map entries of window messages --------------------------------------------------
// QV_ON_WM(message, statement): the statement calls the handler with the unpacked message.
#define QV_ON_WM(message, body) QV_MSG_ENTRY(message, 0, 0, 0, nullptr, body return TRUE;)
#define QV_POINT_OF(l) CPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l))

#define ON_WM_ACTIVATE() \
  QV_ON_WM(WM_ACTIVATE, self->OnActivate(LOWORD(call.wParam), CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam)), HIWORD(call.wParam));)
#define ON_WM_ACTIVATEAPP() QV_ON_WM(WM_ACTIVATEAPP, self->OnActivateApp(static_cast<BOOL>(call.wParam), static_cast<DWORD>(call.lParam));)
#define ON_WM_CANCELMODE() QV_ON_WM(WM_CANCELMODE, self->OnCancelMode();)
#define ON_WM_CAPTURECHANGED() \
  QV_ON_WM(WM_CAPTURECHANGED, self->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam)));)
#define ON_WM_CHAR() QV_ON_WM(WM_CHAR, self->OnChar(static_cast<UINT>(call.wParam), LOWORD(call.lParam), HIWORD(call.lParam));)
#define ON_WM_CLOSE() QV_ON_WM(WM_CLOSE, self->OnClose();)
#define ON_WM_COMPAREITEM() \
  QV_ON_WM(WM_COMPAREITEM, call.lResult = self->OnCompareItem(static_cast<int>(call.wParam), reinterpret_cast<LPCOMPAREITEMSTRUCT>(call.lParam));)
#define ON_WM_CONTEXTMENU() \
  QV_ON_WM(WM_CONTEXTMENU, self->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)), QV_POINT_OF(call.lParam));)
#define ON_WM_CTLCOLOR()                                                                                      \
  QV_ON_WM(WM_CTLCOLOR, call.lResult = reinterpret_cast<LRESULT>(self->OnCtlColor(                           \
                            CDC::FromHandle(reinterpret_cast<HDC>(call.wParam)),                              \
                            CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam)), call.message - WM_CTLCOLORMSGBOX));)
#define ON_WM_ERASEBKGND() \
  QV_ON_WM(WM_ERASEBKGND, call.lResult = self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(call.wParam)));)
#define ON_WM_CREATE() QV_ON_WM(WM_CREATE, call.lResult = self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(call.lParam));)
#define ON_WM_DELETEITEM() \
  QV_ON_WM(WM_DELETEITEM, self->OnDeleteItem(static_cast<int>(call.wParam), reinterpret_cast<LPDELETEITEMSTRUCT>(call.lParam));)
#define ON_WM_DESTROY() QV_ON_WM(WM_DESTROY, self->OnDestroy();)
#define ON_WM_DRAWITEM() \
  QV_ON_WM(WM_DRAWITEM, self->OnDrawItem(static_cast<int>(call.wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(call.lParam)); call.lResult = TRUE;)
#define ON_WM_ENABLE() QV_ON_WM(WM_ENABLE, self->OnEnable(static_cast<BOOL>(call.wParam));)
#define ON_WM_ENTERIDLE() \
  QV_ON_WM(WM_ENTERIDLE, self->OnEnterIdle(static_cast<UINT>(call.wParam), CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam)));)
#define ON_WM_GETDLGCODE() QV_ON_WM(WM_GETDLGCODE, call.lResult = self->OnGetDlgCode();)
#define ON_WM_GETMINMAXINFO() QV_ON_WM(WM_GETMINMAXINFO, self->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(call.lParam));)
#define ON_WM_HELPINFO() QV_ON_WM(WM_HELP, call.lResult = self->OnHelpInfo(reinterpret_cast<HELPINFO*>(call.lParam));)
#define ON_WM_HSCROLL()                                                                         \
  QV_ON_WM(WM_HSCROLL, self->OnHScroll(LOWORD(call.wParam), HIWORD(call.wParam),                \
                                       reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam))));)
#define ON_WM_VSCROLL()                                                                         \
  QV_ON_WM(WM_VSCROLL, self->OnVScroll(LOWORD(call.wParam), HIWORD(call.wParam),                \
                                       reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam))));)
#define ON_WM_INITMENU() QV_ON_WM(WM_INITMENU, self->OnInitMenu(CMenu::FromHandle(reinterpret_cast<HMENU>(call.wParam)));)
#define ON_WM_INITMENUPOPUP()                                                                   \
  QV_ON_WM(WM_INITMENUPOPUP, self->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(call.wParam)), \
                                                   LOWORD(call.lParam), static_cast<BOOL>(HIWORD(call.lParam)));)
#define ON_WM_KEYDOWN() QV_ON_WM(WM_KEYDOWN, self->OnKeyDown(static_cast<UINT>(call.wParam), LOWORD(call.lParam), HIWORD(call.lParam));)
#define ON_WM_KEYUP() QV_ON_WM(WM_KEYUP, self->OnKeyUp(static_cast<UINT>(call.wParam), LOWORD(call.lParam), HIWORD(call.lParam));)
#define ON_WM_SYSKEYDOWN() \
  QV_ON_WM(WM_SYSKEYDOWN, self->OnSysKeyDown(static_cast<UINT>(call.wParam), LOWORD(call.lParam), HIWORD(call.lParam));)
#define ON_WM_SYSCHAR() QV_ON_WM(WM_SYSCHAR, self->OnSysChar(static_cast<UINT>(call.wParam), LOWORD(call.lParam), HIWORD(call.lParam));)
#define ON_WM_KILLFOCUS() QV_ON_WM(WM_KILLFOCUS, self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)));)
#define ON_WM_SETFOCUS() QV_ON_WM(WM_SETFOCUS, self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)));)
#define ON_WM_LBUTTONDBLCLK() QV_ON_WM(WM_LBUTTONDBLCLK, self->OnLButtonDblClk(static_cast<UINT>(call.wParam), QV_POINT_OF(call.lParam));)
#define ON_WM_LBUTTONDOWN() QV_ON_WM(WM_LBUTTONDOWN, self->OnLButtonDown(static_cast<UINT>(call.wParam), QV_POINT_OF(call.lParam));)
#define ON_WM_LBUTTONUP() QV_ON_WM(WM_LBUTTONUP, self->OnLButtonUp(static_cast<UINT>(call.wParam), QV_POINT_OF(call.lParam));)
#define ON_WM_MBUTTONDOWN() QV_ON_WM(WM_MBUTTONDOWN, self->OnMButtonDown(static_cast<UINT>(call.wParam), QV_POINT_OF(call.lParam));)
#define ON_WM_MBUTTONUP() QV_ON_WM(WM_MBUTTONUP, self->OnMButtonUp(static_cast<UINT>(call.wParam), QV_POINT_OF(call.lParam));)
#define ON_WM_RBUTTONDBLCLK() QV_ON_WM(WM_RBUTTONDBLCLK, self->OnRButtonDblClk(static_cast<UINT>(call.wParam), QV_POINT_OF(call.lParam));)
#define ON_WM_RBUTTONDOWN() QV_ON_WM(WM_RBUTTONDOWN, self->OnRButtonDown(static_cast<UINT>(call.wParam), QV_POINT_OF(call.lParam));)
#define ON_WM_RBUTTONUP() QV_ON_WM(WM_RBUTTONUP, self->OnRButtonUp(static_cast<UINT>(call.wParam), QV_POINT_OF(call.lParam));)
#define ON_WM_MOUSEMOVE() QV_ON_WM(WM_MOUSEMOVE, self->OnMouseMove(static_cast<UINT>(call.wParam), QV_POINT_OF(call.lParam));)
#define ON_WM_MOUSEWHEEL()                                                                                   \
  QV_ON_WM(WM_MOUSEWHEEL, call.lResult = self->OnMouseWheel(LOWORD(call.wParam), static_cast<short>(HIWORD(call.wParam)), \
                                                            QV_POINT_OF(call.lParam));)
#define ON_WM_MOUSEACTIVATE()                                                                                 \
  QV_ON_WM(WM_MOUSEACTIVATE, call.lResult = self->OnMouseActivate(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)), \
                                                                  LOWORD(call.lParam), HIWORD(call.lParam));)
#define ON_WM_MEASUREITEM() \
  QV_ON_WM(WM_MEASUREITEM, self->OnMeasureItem(static_cast<int>(call.wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(call.lParam)); call.lResult = TRUE;)
#define ON_WM_MENUSELECT() \
  QV_ON_WM(WM_MENUSELECT, self->OnMenuSelect(LOWORD(call.wParam), HIWORD(call.wParam), reinterpret_cast<HMENU>(call.lParam));)
#define ON_WM_MOVE() \
  QV_ON_WM(WM_MOVE, self->OnMove(static_cast<short>(LOWORD(call.lParam)), static_cast<short>(HIWORD(call.lParam)));)
#define ON_WM_NCACTIVATE() QV_ON_WM(WM_NCACTIVATE, call.lResult = self->OnNcActivate(static_cast<BOOL>(call.wParam));)
#define ON_WM_NCCREATE() QV_ON_WM(WM_NCCREATE, call.lResult = self->OnNcCreate(reinterpret_cast<LPCREATESTRUCT>(call.lParam));)
#define ON_WM_NCDESTROY() QV_ON_WM(WM_NCDESTROY, self->OnNcDestroy();)
#define ON_WM_NCHITTEST() QV_ON_WM(WM_NCHITTEST, call.lResult = self->OnNcHitTest(QV_POINT_OF(call.lParam));)
#define ON_WM_PAINT() QV_ON_WM(WM_PAINT, self->OnPaint();)
#define ON_WM_PARENTNOTIFY() QV_ON_WM(WM_PARENTNOTIFY, self->OnParentNotify(LOWORD(call.wParam), call.lParam);)
#define ON_WM_SETCURSOR()                                                                                 \
  QV_ON_WM(WM_SETCURSOR, call.lResult = self->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)), \
                                                          LOWORD(call.lParam), HIWORD(call.lParam));)
#define ON_WM_SHOWWINDOW() QV_ON_WM(WM_SHOWWINDOW, self->OnShowWindow(static_cast<BOOL>(call.wParam), static_cast<UINT>(call.lParam));)
#define ON_WM_SIZE() QV_ON_WM(WM_SIZE, self->OnSize(static_cast<UINT>(call.wParam), LOWORD(call.lParam), HIWORD(call.lParam));)
#define ON_WM_STYLECHANGED() \
  QV_ON_WM(WM_STYLECHANGED, self->OnStyleChanged(static_cast<int>(call.wParam), reinterpret_cast<LPSTYLESTRUCT>(call.lParam));)
#define ON_WM_SYSCOLORCHANGE() QV_ON_WM(WM_SYSCOLORCHANGE, self->OnSysColorChange();)
#define ON_WM_SYSCOMMAND() QV_ON_WM(WM_SYSCOMMAND, self->OnSysCommand(static_cast<UINT>(call.wParam), call.lParam);)
#define ON_WM_TIMER() QV_ON_WM(WM_TIMER, self->OnTimer(static_cast<UINT_PTR>(call.wParam));)
#define ON_WM_WINDOWPOSCHANGED() QV_ON_WM(WM_WINDOWPOSCHANGED, self->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(call.lParam));)
#define ON_WM_WINDOWPOSCHANGING() QV_ON_WM(WM_WINDOWPOSCHANGING, self->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(call.lParam));)
#define ON_WM_WININICHANGE() QV_ON_WM(WM_WININICHANGE, self->OnWinIniChange(reinterpret_cast<LPCTSTR>(call.lParam));)
#define ON_WM_SETTINGCHANGE() \
  QV_ON_WM(WM_SETTINGCHANGE, self->OnSettingChange(static_cast<UINT>(call.wParam), reinterpret_cast<LPCTSTR>(call.lParam));)

// Reflected forms: the control's object answers its own owner-draw and scroll messages.
#define ON_WM_DRAWITEM_REFLECT() \
  QV_ON_WM(WM_DRAWITEM + WM_REFLECT_BASE, self->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(call.lParam)); call.lResult = TRUE;)
#define ON_WM_MEASUREITEM_REFLECT() \
  QV_ON_WM(WM_MEASUREITEM + WM_REFLECT_BASE, self->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(call.lParam)); call.lResult = TRUE;)
// HBRUSH CtlColor(CDC*, UINT nCtlColor); NULL lets the parent answer.
#define ON_WM_CTLCOLOR_REFLECT()                                                                       \
  QV_MSG_ENTRY(WM_CTLCOLOR + WM_REFLECT_BASE, 0, 0, 0, nullptr,                                        \
               const AFX_CTLCOLOR* c_ = reinterpret_cast<const AFX_CTLCOLOR*>(call.lParam);            \
               HBRUSH b_ = self->CtlColor(CDC::FromHandle(c_->hDC), c_->nCtlType);                     \
               call.lResult = reinterpret_cast<LRESULT>(b_); return b_ ? TRUE : FALSE;)
#define ON_WM_HSCROLL_REFLECT() QV_ON_WM(WM_HSCROLL + WM_REFLECT_BASE, self->HScroll(LOWORD(call.wParam), HIWORD(call.wParam));)
#define ON_WM_VSCROLL_REFLECT() QV_ON_WM(WM_VSCROLL + WM_REFLECT_BASE, self->VScroll(LOWORD(call.wParam), HIWORD(call.wParam));)
#define ON_WM_PARENTNOTIFY_REFLECT() \
  QV_ON_WM(WM_PARENTNOTIFY + WM_REFLECT_BASE, self->ParentNotify(LOWORD(call.wParam), call.lParam);)

// Update-UI: void memberFxn(CCmdUI* pCmdUI); ContinueRouting passes the request on.
#define ON_UPDATE_COMMAND_UI(id, memberFxn) ON_UPDATE_COMMAND_UI_RANGE(id, id, memberFxn)
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                    \
  QV_MSG_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, idLast, nullptr,        \
               CCmdUI* ui_ = static_cast<CCmdUI*>(call.pExtra);              \
               ui_->m_bContinueRouting = FALSE; self->memberFxn(ui_);        \
               return ui_->m_bContinueRouting ? FALSE : TRUE;)

// Thread messages (posted with no window) to the application or thread object:
// void memberFxn(WPARAM, LPARAM).
#define ON_THREAD_MESSAGE(message, memberFxn) \
  QV_ON_WM(message, self->memberFxn(call.wParam, call.lParam);)

// Control notifications.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
#define ON_EN_HSCROLL(id, memberFxn) ON_CONTROL(EN_HSCROLL, id, memberFxn)
#define ON_EN_VSCROLL(id, memberFxn) ON_CONTROL(EN_VSCROLL, id, memberFxn)
#define ON_EN_ERRSPACE(id, memberFxn) ON_CONTROL(EN_ERRSPACE, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(CBN_EDITUPDATE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(CBN_SELENDCANCEL, id, memberFxn)
#define ON_CBN_ERRSPACE(id, memberFxn) ON_CONTROL(CBN_ERRSPACE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_LBN_SETFOCUS(id, memberFxn) ON_CONTROL(LBN_SETFOCUS, id, memberFxn)
#define ON_LBN_KILLFOCUS(id, memberFxn) ON_CONTROL(LBN_KILLFOCUS, id, memberFxn)
#define ON_LBN_SELCANCEL(id, memberFxn) ON_CONTROL(LBN_SELCANCEL, id, memberFxn)
#define ON_LBN_ERRSPACE(id, memberFxn) ON_CONTROL(LBN_ERRSPACE, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(STN_DBLCLK, id, memberFxn)
