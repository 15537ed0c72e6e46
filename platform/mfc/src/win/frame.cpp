// CFrameWnd, CControlBar and CToolBar.
#include "mfc/frame.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "kernel/errors.h"
#include "mfc/dialog.h"
#include "resources/lookup.h"
#include "resources/resources.h"
#include "text/strings.h"
#include "thread_state.h"

// ---- CControlBar ------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
  ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CSize CControlBar::CalcFixedLayout(BOOL, BOOL) {
  // A bar with no layout of its own reports the size it has now. RecalcLayout uses the dimension
  // across the docked edge and stretches the other one.
  CRect rect;
  GetWindowRect(&rect);
  return rect.Size();
}

// Messages that child controls send to their parent try the bar's own message map first and then
// go to the owner, so a frame can handle the commands and notifications of the bars it owns. Other
// messages take the normal path.
LRESULT CControlBar::WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) {
  switch (nMsg) {
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM: {
      LRESULT lResult = 0;
      if (OnWndMsg(nMsg, wParam, lParam, &lResult)) return lResult;
      CWnd* pOwner = GetOwner();
      // With no owner there is nobody to ask, and an owner that is this same window would bring
      // the message straight back here without end. Both cases fall through to the base procedure.
      if (!pOwner || pOwner->m_hWnd == m_hWnd) break;
      lResult = pOwner->SendMessage(nMsg, wParam, lParam);
      if (nMsg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == TTN_NEEDTEXTA) {
        // A tip the owner left empty: the bar's own procedure may still answer it.
        auto* pTTT = reinterpret_cast<TOOLTIPTEXTA*>(lParam);
        // Both the pointer and the inline buffer must be empty. CFrameWnd::OnToolTipText points
        // lpszText at szText, so a command without a tip string arrives here with both tests met.
        if ((!pTTT->lpszText || !*pTTT->lpszText) && !pTTT->szText[0]) return CWnd::WindowProc(nMsg, wParam, lParam);
      }
      return lResult;
    }
    default:
      break;
  }
  return CWnd::WindowProc(nMsg, wParam, lParam);
}

// wParam is passed on as the flag that disables buttons without a handler. A hidden bar is
// skipped, and an owner that is a frame takes precedence over the parent frame as command target.
LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
  if (!IsWindowVisible()) return 0;
  CFrameWnd* pTarget = DYNAMIC_DOWNCAST(CFrameWnd, GetOwner());
  if (!pTarget) pTarget = GetParentFrame();
  if (pTarget) OnUpdateCmdUI(pTarget, static_cast<BOOL>(wParam));
  return 0;
}

// ---- CToolBar -----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
  ON_WM_MOUSEMOVE()
  ON_WM_NCDESTROY()
END_MESSAGE_MAP()

namespace {

// The toolbar's update-UI: enable and check go to its buttons.
class CToolCmdUI : public CCmdUI {
 public:
  // Must be set before DoUpdate runs, because the overrides use it without a null test.
  CToolBarCtrl* m_pCtrl = nullptr;
  void Enable(BOOL bOn) override {
    // In MFC's update protocol this flag tells DoUpdate that a handler has decided the state, so
    // the automatic disabling leaves the button alone.
    m_bEnableChanged = TRUE;
    m_pCtrl->EnableButton(static_cast<int>(m_nID), bOn);
  }
  void SetCheck(int nCheck) override {
    // The two calls together map the three check values: 0 clears both states, 1 checks the
    // button, and 2 unchecks it and makes it indeterminate. The button is found by command ID, not
    // by index.
    m_pCtrl->CheckButton(static_cast<int>(m_nID), nCheck == 1);
    m_pCtrl->Indeterminate(static_cast<int>(m_nID), nCheck == 2);
  }
  void SetText(LPCTSTR) override {}
};

}  // namespace

// m_ctrl only borrows the bar's handle. It is cleared before the member's own destructor runs, so
// that destructor finds no window to act on.
CToolBar::~CToolBar() { m_ctrl.m_hWnd = nullptr; }

// The handle is copied in on each call instead of being attached, so the wrapper follows the bar
// through creation and destruction. Reach the control through this method, as m_ctrl may hold an
// outdated handle.
CToolBarCtrl& CToolBar::GetToolBarCtrl() const {
  m_ctrl.m_hWnd = m_hWnd;
  return m_ctrl;
}

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  // The CBRS bits belong to the class library and are kept in m_dwStyle. They are masked out of
  // the window style below, where the same bits would mean something else.
  m_dwStyle = dwStyle & CBRS_ALL;
  // These CCS styles stop the common control from moving or sizing itself along its parent's edge,
  // which would compete with the positions RecalcLayout sets.
  DWORD style = (dwStyle & ~static_cast<DWORD>(CBRS_ALL)) | CCS_NOPARENTALIGN | CCS_NOMOVEY | CCS_NODIVIDER | CCS_NORESIZE;
  if (m_dwStyle & CBRS_TOOLTIPS) style |= TBSTYLE_TOOLTIPS;
  if (!CWnd::Create(TOOLBARCLASSNAME, NULL, style, CRect(0, 0, 0, 0), pParentWnd, nID)) return FALSE;
  // The control needs the structure size before any button is added, since it uses it to tell
  // which version of TBBUTTON the caller has.
  GetToolBarCtrl().SetButtonStructSize(sizeof(TBBUTTON));
  // Hands over the sizes stored so far, including those from a SetSizes call made before the
  // window existed.
  SetSizes(m_sizeButton, m_sizeImage);
  return TRUE;
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage) {
  m_sizeButton = sizeButton;
  m_sizeImage = sizeImage;
  // Without a window the sizes are only remembered; Create applies them later.
  if (!m_hWnd) return;
  GetToolBarCtrl().SetBitmapSize(CSize(sizeImage));
  GetToolBarCtrl().SetButtonSize(CSize(sizeButton));
}

BOOL CToolBar::LoadBitmap(LPCTSTR lpszResourceName) {
  HINSTANCE hInst = AfxFindResourceHandle(lpszResourceName, RT_BITMAP);
  std::span<const std::uint8_t> bytes = qv::resources::find(hInst, RT_BITMAP, lpszResourceName);
  // The image count from the bitmap's width (BITMAPINFOHEADER: biSize, then biWidth).
  if (m_sizeImage.cx <= 0) return FALSE;
  std::int32_t width = 0;
  // The width is the four bytes at offset 4, hence the minimum of 8 bytes. A shorter resource
  // leaves width at 0 and is reported below.
  if (bytes.size() >= 8) std::memcpy(&width, bytes.data() + 4, sizeof width);
  if (width <= 0) {
    qv::resources::report_unusable_resource(hInst, RT_BITMAP, lpszResourceName, bytes,
                                            bytes.empty() ? "" : "its header gives it no width");
    return FALSE;
  }
  TBADDBITMAP tbab{hInst, reinterpret_cast<UINT_PTR>(lpszResourceName)};
  // A bitmap 160 pixels wide with 16-pixel images counts as 10 images; a remainder narrower than
  // one image is not counted. The control answers -1 on failure.
  return SendMessage(TB_ADDBITMAP, static_cast<WPARAM>(width / m_sizeImage.cx), reinterpret_cast<LPARAM>(&tbab)) != -1;
}

BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount) {
  CToolBarCtrl& ctrl = GetToolBarCtrl();
  // Index 0 is deleted each time because the remaining buttons move down by one.
  for (int n = ctrl.GetButtonCount(); n > 0; --n) ctrl.DeleteButton(0);
  TBBUTTON button{};
  button.fsState = TBSTATE_ENABLED;
  int iImage = 0;
  for (int i = 0; i < nIDCount; ++i) {
    // An ID of 0 makes a separator, and so does a null array, which yields nIDCount separators.
    button.idCommand = lpIDArray ? static_cast<int>(lpIDArray[i]) : 0;
    if (button.idCommand == 0) {
      button.fsStyle = TBSTYLE_SEP;
      button.iBitmap = 0;  // the control's default width
    } else {
      button.fsStyle = TBSTYLE_BUTTON;
      // Only real buttons use up an image: the IDs 101, 0, 102 give images 0 and 1 to the two
      // buttons, with nothing spent on the separator.
      button.iBitmap = iImage++;
    }
    if (!ctrl.AddButtons(1, &button)) return FALSE;
  }
  // The new buttons can change the bar's size, so a docked bar has its frame lay everything out
  // again.
  if (m_pDockSite) m_pDockSite->RecalcLayout();
  return TRUE;
}

// Reads a button in the form that SetButton expects back. An enabled, checked button has state
// 0x05 in the control and reads as 0x01 here; SetButton turns it into 0x05 again. A bad index
// gives false and a zeroed structure.
bool CToolBar::GetButton(int nIndex, TBBUTTON* pButton) const {
  *pButton = TBBUTTON{};
  if (!GetToolBarCtrl().GetButton(nIndex, pButton)) return false;
  pButton->fsState ^= TBSTATE_ENABLED;  // TBBS_DISABLED is the enabled bit inverted
  return true;
}

void CToolBar::SetButton(int nIndex, const TBBUTTON& wanted) {
  TBBUTTON button = wanted;
  button.fsState ^= TBSTATE_ENABLED;
  CToolBarCtrl& ctrl = GetToolBarCtrl();
  TBBUTTON current{};
  // Read straight from the control, not through the class's GetButton, so both states are in the
  // control's own form when compared below. An index without a button ends the call unchanged.
  if (!ctrl.GetButton(nIndex, &current)) return;
  if (current.idCommand == button.idCommand && current.iBitmap == button.iBitmap && current.fsStyle == button.fsStyle &&
      current.dwData == button.dwData && current.iString == button.iString) {
    // When nothing but the state differs, the button is kept and just its state is set, which
    // avoids removing and reinserting it.
    if (current.fsState != button.fsState) ctrl.SetState(button.idCommand, button.fsState);
    return;
  }
  // Other changes replace the button. Deleting first frees the position, so the insertion at the
  // same index keeps the order.
  ctrl.DeleteButton(nIndex);
  ctrl.InsertButton(nIndex, &button);
}

// The cast turns the control's answer for an unknown command back into -1.
int CToolBar::CommandToIndex(UINT nIDFind) const { return static_cast<int>(GetToolBarCtrl().CommandToIndex(nIDFind)); }

// Returns 0 for a bad index, the same value that a separator made by SetButtons has.
UINT CToolBar::GetItemID(int nIndex) const {
  TBBUTTON button;
  return GetButton(nIndex, &button) ? static_cast<UINT>(button.idCommand) : 0;
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const {
  if (!GetToolBarCtrl().GetItemRect(nIndex, lpRect)) ::SetRectEmpty(lpRect);
}

UINT CToolBar::GetButtonStyle(int nIndex) const {
  TBBUTTON button;
  // The style is in the low word and the state in the high word. A disabled plain button gives
  // 0x00040000, and an enabled one gives 0.
  return GetButton(nIndex, &button) ? MAKELONG(button.fsStyle, button.fsState) : 0;
}

// Reads the whole button first so that its command, image and other data survive the change of
// style and state.
void CToolBar::SetButtonStyle(int nIndex, UINT nStyle) {
  TBBUTTON button;
  if (!GetButton(nIndex, &button)) return;
  button.fsStyle = static_cast<BYTE>(LOWORD(nStyle));
  button.fsState = static_cast<BYTE>(HIWORD(nStyle));
  SetButton(nIndex, button);
}

void CToolBar::GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const {
  TBBUTTON button;
  if (!GetButton(nIndex, &button)) {
    nID = 0, nStyle = 0, iImage = 0;
    return;
  }
  nID = static_cast<UINT>(button.idCommand);
  nStyle = MAKELONG(button.fsStyle, button.fsState);
  iImage = button.iBitmap;
}

void CToolBar::SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage) {
  TBBUTTON button;
  if (!GetButton(nIndex, &button)) return;
  button.idCommand = static_cast<int>(nID);
  button.iBitmap = iImage;
  button.fsStyle = static_cast<BYTE>(LOWORD(nStyle));
  button.fsState = static_cast<BYTE>(HIWORD(nStyle));
  SetButton(nIndex, button);
  // For a separator iImage is its width, and a button may become a separator or the reverse, so
  // the bar's extent can change.
  if (m_pDockSite) m_pDockSite->RecalcLayout();
}

void CToolBar::SetBarStyle(DWORD dwStyle) {
  // XOR picks out a change in the tooltip bit. It has to be computed before the base class is
  // given the new style.
  const bool tips_changed = ((m_dwStyle ^ dwStyle) & CBRS_TOOLTIPS) != 0;
  CControlBar::SetBarStyle(dwStyle);
  if (tips_changed && m_hWnd) {
    // A toolbar created without TBSTYLE_TOOLTIPS has no tooltip control, so the pointer can be
    // null.
    if (CToolTipCtrl* tips = GetToolBarCtrl().GetToolTips()) tips->Activate((dwStyle & CBRS_TOOLTIPS) != 0);
  }
}

CSize CToolBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
  CToolBarCtrl& ctrl = GetToolBarCtrl();
  int extent = 0;
  for (int i = 0, n = ctrl.GetButtonCount(); i < n; ++i) {
    CRect item;
    // The extent is the farthest right or bottom edge of the items, not a sum of widths, so gaps
    // before and between buttons are included. A bar without buttons has extent 0.
    if (ctrl.GetItemRect(i, &item)) extent = std::max<int>(extent, bHorz ? item.right : item.bottom);
  }
  // A positive m_cyHeight overrides the computed thickness. Otherwise a button height of 22 gives
  // a horizontal bar 28 pixels thick.
  const int thickness = m_cyHeight > 0 ? m_cyHeight : static_cast<int>((bHorz ? m_sizeButton.cy : m_sizeButton.cx) + 6);
  (void)bStretch;
  return bHorz ? CSize(extent, thickness) : CSize(thickness, extent);
}

// One CToolCmdUI is reused for all buttons: each pass sets the index and command ID, and DoUpdate
// lets pTarget's handlers answer through Enable and SetCheck. Separators have no command and are
// skipped.
void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
  CToolCmdUI state;
  state.m_pOther = this;
  state.m_pCtrl = &GetToolBarCtrl();
  state.m_nIndexMax = static_cast<UINT>(state.m_pCtrl->GetButtonCount());
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
    TBBUTTON button;
    if (!GetButton(static_cast<int>(state.m_nIndex), &button) || (button.fsStyle & TBSTYLE_SEP)) continue;
    state.m_nID = static_cast<UINT>(button.idCommand);
    state.DoUpdate(pTarget, bDisableIfNoHndler);
  }
}

void CToolBar::OnMouseMove(UINT nFlags, CPoint point) {
  // Fly-by text: the frame shows the message of the button under the mouse.
  if (m_dwStyle & CBRS_FLYBY) {
    // -1 stands for no button, which covers both the gaps and the separators.
    int hot = -1;
    CToolBarCtrl& ctrl = GetToolBarCtrl();
    for (int i = 0, n = ctrl.GetButtonCount(); i < n && hot < 0; ++i) {
      CRect item;
      TBBUTTON button;
      if (ctrl.GetItemRect(i, &item) && item.PtInRect(point) && GetButton(i, &button) && !(button.fsStyle & TBSTYLE_SEP))
        hot = i;
    }
    // The message is set only when the button under the mouse changes, not on each mouse move.
    // Moving from a button to a gap brings back the idle message.
    if (hot != m_nHotButton) {
      m_nHotButton = hot;
      CFrameWnd* frame = DYNAMIC_DOWNCAST(CFrameWnd, GetOwner());
      if (!frame) frame = GetParentFrame();
      if (frame) frame->SetMessageText(hot >= 0 ? GetItemID(hot) : static_cast<UINT>(AFX_IDS_IDLEMESSAGE));
    }
  }
  (void)nFlags;
  // The control must still get the message for its own mouse tracking.
  Default();
}

void CToolBar::OnNcDestroy() {
  CControlBar::OnNcDestroy();
  m_ctrl.m_hWnd = nullptr;
}

// ---- CFrameWnd ------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

// The tooltip entry covers the whole range of 16-bit IDs, so a single handler looks up the tip for
// each tool by its ID.
BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  ON_WM_CLOSE()
  ON_WM_SIZE()
  ON_WM_INITMENUPOPUP()
  ON_WM_MENUSELECT()
  ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
  ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xFFFF, OnToolTipText)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() {
  // The thread's frame list holds plain pointers, so the destructor has to take the frame out
  // again.
  if (qv::mfc::ThreadState* s = qv::mfc::thread_state()) s->frames.push_back(this);
}

CFrameWnd::~CFrameWnd() {
  if (qv::mfc::ThreadState* s = qv::mfc::thread_state()) std::erase(s->frames, this);
  if (m_hAccelTable) ::DestroyAcceleratorTable(m_hAccelTable);
}

BOOL CFrameWnd::LoadAccelTable(LPCTSTR lpszResourceName) {
  // A frame loads at most one table. A second call returns FALSE and keeps the first, which the
  // destructor frees.
  if (m_hAccelTable || !lpszResourceName) return FALSE;
  m_hAccelTable = ::LoadAcceleratorsA(AfxFindResourceHandle(lpszResourceName, RT_ACCELERATOR), lpszResourceName);
  return m_hAccelTable != nullptr;
}

// The base class gets the message first. After that only keyboard messages are tried as
// accelerators; TRUE means the key became a command and must not be dispatched as well.
BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg) {
  if (CWnd::PreTranslateMessage(pMsg)) return TRUE;
  if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) return FALSE;
  HACCEL hAccel = GetDefaultAccelerator();
  return hAccel && m_hWnd && ::TranslateAcceleratorA(m_hWnd, hAccel, pMsg);
}

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                       LPCTSTR lpszMenuName, DWORD dwExStyle, void* pContext) {
  HMENU hMenu = nullptr;
  if (lpszMenuName) {
    HINSTANCE hInst = AfxFindResourceHandle(lpszMenuName, RT_MENU);
    hMenu = ::LoadMenuA(hInst, lpszMenuName);
    if (!hMenu) {
      // A damaged template was named by the loader; a missing one is named here.
      if (GetLastError() == ERROR_RESOURCE_NAME_NOT_FOUND || GetLastError() == ERROR_RESOURCE_TYPE_NOT_FOUND)
        qv::resources::report_unusable_resource(hInst, RT_MENU, lpszMenuName, {}, "");
      // No window was created, so no WM_NCDESTROY will lead here. An MFC frame deletes itself in
      // PostNcDestroy, so no member may be touched after this call.
      PostNcDestroy();
      return FALSE;
    }
  }
  m_strTitle = lpszWindowName;
  const bool by_default = CRect(rect) == rectDefault;
  const int x = by_default ? CW_USEDEFAULT : rect.left, y = by_default ? CW_USEDEFAULT : rect.top;
  // The default rectangle needs its own case: its right edge is 0 and its left is CW_USEDEFAULT,
  // the lowest int, so subtracting them would overflow.
  const int cx = by_default ? CW_USEDEFAULT : rect.right - rect.left, cy = by_default ? CW_USEDEFAULT : rect.bottom - rect.top;
  // Stored before CreateEx so that handlers running during creation can see it. The failure path
  // uses the local copy, because this object may already be deleted.
  m_hMenuDefault = hMenu;
  if (!CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, cx, cy, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                hMenu, pContext)) {
    // The object is gone when its window had existed (PostNcDestroy); the menu is ours to free.
    if (hMenu) ::DestroyMenu(hMenu);
    return FALSE;
  }
  return TRUE;
}

// One ID names the title string, icon, accelerator table and menu. Everything that can be checked
// without a window is loaded before Create.
BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, void* pContext) {
  m_nIDHelp = nIDResource;
  CString full;
  // The title is the first part of a string split at newlines: "Editor\nDocument" gives "Editor".
  // Without such a string, m_strTitle keeps its value.
  if (full.LoadString(nIDResource)) AfxExtractSubString(m_strTitle, full, 0, '\n');
  // Create assigns m_strTitle from the pointer it receives, so it is given a copy and not the
  // member's own buffer.
  CString title = m_strTitle;
  LPCTSTR name = MAKEINTRESOURCE(nIDResource);
  // The icon and the accelerators are optional; the menu is not. One that is there and cannot be
  // read (named by its loader) stops the frame, which would otherwise go on without it.
  SetLastError(ERROR_SUCCESS);
  HICON hIcon = ::LoadIconA(AfxFindResourceHandle(name, RT_GROUP_ICON), name);
  if (!hIcon && GetLastError() == ERROR_RESOURCE_DATA_NOT_FOUND) return FALSE;
  SetLastError(ERROR_SUCCESS);
  // LoadAccelTable also returns FALSE when a table is already loaded. The error code cleared just
  // before keeps that case, and a missing table, from stopping the frame.
  if (!LoadAccelTable(name) && GetLastError() == ERROR_RESOURCE_DATA_NOT_FOUND) return FALSE;
  if (!Create(AFX_WNDFRAMEORVIEW_CLASS, title, dwDefaultStyle, rectDefault, pParentWnd, name, 0, pContext))
    return FALSE;
  // The icon can be set only now that the window exists; the same handle serves both sizes.
  if (hIcon) {
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(hIcon));
  }
  return TRUE;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) cs.lpszClass = AFX_WNDFRAMEORVIEW_CLASS;
  if (cs.style & FWS_ADDTOTITLE) cs.style |= FWS_PREFIXTITLE;
  cs.dwExStyle |= WS_EX_CLIENTEDGE;
  return TRUE;
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
  if (nCmdShow == -1) nCmdShow = SW_SHOW;
  ShowWindow(nCmdShow);
  // A hidden or minimized frame is not raised above other windows.
  if (nCmdShow != SW_HIDE && nCmdShow != SW_MINIMIZE && nCmdShow != SW_SHOWMINIMIZED) BringWindowToTop();
  UpdateWindow();
}

// Each visible bar with an edge cuts a strip from the remaining client area, and the main pane
// gets what is left. In an 800 by 600 client area, a top bar of 28 and a bottom bar of 20 leave a
// pane 800 by 552 at y 28.
void CFrameWnd::RecalcLayout(BOOL) {
  if (!m_hWnd) return;
  CRect rest;
  GetClientRect(&rest);
  // Children are visited in Z order, which decides the corners: a top bar met before a left bar
  // spans the full width, and the left bar starts below it. The moves use SWP_NOZORDER, so this
  // order stays stable.
  for (HWND child = ::GetTopWindow(m_hWnd); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // Only windows with a permanent object count, so plain child windows are passed over and no
    // temporary wrappers are made.
    auto* bar = DYNAMIC_DOWNCAST(CControlBar, CWnd::FromHandlePermanent(child));
    if (!bar || !(bar->GetStyle() & WS_VISIBLE)) continue;  // its own flag: the frame may be hidden yet
    const DWORD align = bar->m_dwStyle & CBRS_ALIGN_ANY;
    if (!align) continue;  // a bar without an edge stays where it is
    const BOOL horz = (align & CBRS_ORIENT_HORZ) != 0;
    const CSize size = bar->CalcFixedLayout(FALSE, horz);
    // Starting from the whole remaining area makes the bar fill its edge; the branches below set
    // only its thickness.
    CRect place = rest;
    if (align & CBRS_ALIGN_TOP) {
      place.bottom = place.top + size.cy;
      rest.top = place.bottom;
    } else if (align & CBRS_ALIGN_BOTTOM) {
      place.top = place.bottom - size.cy;
      rest.bottom = place.top;
    } else if (align & CBRS_ALIGN_LEFT) {
      place.right = place.left + size.cx;
      rest.left = place.right;
    } else {
      place.left = place.right - size.cx;
      rest.right = place.left;
    }
    bar->SetWindowPos(nullptr, place.left, place.top, place.Width(), place.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST))
    ::SetWindowPos(pane, nullptr, rest.left, rest.top, rest.Width(), rest.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

// An explicit dock bar ID fixes the edge. Any other ID picks the first edge that both bar and
// frame allow, in the order top, bottom, left, right.
void CFrameWnd::DockControlBar(CControlBar* pBar, UINT nDockBarID, LPCRECT) {
  DWORD side = 0;
  switch (nDockBarID) {
    case AFX_IDW_DOCKBAR_TOP: side = CBRS_ALIGN_TOP; break;
    case AFX_IDW_DOCKBAR_BOTTOM: side = CBRS_ALIGN_BOTTOM; break;
    case AFX_IDW_DOCKBAR_LEFT: side = CBRS_ALIGN_LEFT; break;
    case AFX_IDW_DOCKBAR_RIGHT: side = CBRS_ALIGN_RIGHT; break;
    default: {
      const DWORD allowed = pBar->m_dwDockStyle & m_dwDockStyle;
      for (DWORD candidate : {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT}) {
        if (allowed & candidate) {
          side = candidate;
          break;
        }
      }
      // With no common edge the bar keeps the one it has. If that is none too, RecalcLayout leaves
      // the bar where it is.
      if (!side) side = pBar->m_dwStyle & CBRS_ALIGN_ANY;
    }
  }
  pBar->m_dwStyle = (pBar->m_dwStyle & ~static_cast<DWORD>(CBRS_ALIGN_ANY)) | side;
  // Lets the toolbar ask this frame for a new layout when its buttons change.
  pBar->m_pDockSite = this;
  RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay) {
  pBar->ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
  // With bDelay set the caller must call RecalcLayout itself, which allows several bars to change
  // with one layout.
  if (!bDelay) RecalcLayout();
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) {
  // A window that has this ID but is not a control bar gives null.
  return DYNAMIC_DOWNCAST(CControlBar, GetDescendantWindow(static_cast<int>(nID), TRUE));
}

void CFrameWnd::GetMessageString(UINT nID, CString& rMessage) const {
  CString full;
  rMessage.Empty();
  // Command strings hold the status text first and the tip second: "Open a file\nOpen" gives "Open
  // a file" here and "Open" in OnToolTipText. A missing string leaves the message empty.
  if (full.LoadString(nID)) AfxExtractSubString(rMessage, full, 0, '\n');
}

CWnd* CFrameWnd::GetMessageBar() { return GetDescendantWindow(AFX_IDW_STATUS_BAR, TRUE); }

void CFrameWnd::OnUpdateFrameTitle(BOOL) { SetWindowText(m_strTitle); }

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The frame's own handlers come first, and the application object gets what they leave. Updates
  // sent through DoUpdate with the frame as target follow the same route.
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CWinApp* pApp = AfxGetApp();
  return pApp && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CFrameWnd::OnClose() { DestroyWindow(); }

void CFrameWnd::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  // A minimized window has no useful client area to divide; restoring it sends another WM_SIZE.
  if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnInitMenuPopup(CMenu* pMenu, UINT, BOOL bSysMenu) {
  if (bSysMenu || !pMenu) return;
  CCmdUI state;
  state.m_pMenu = pMenu;
  state.m_nIndexMax = pMenu->GetMenuItemCount();
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
    state.m_nID = pMenu->GetMenuItemID(static_cast<int>(state.m_nIndex));
    if (state.m_nID == 0) continue;  // separator
    if (state.m_nID == static_cast<UINT>(-1)) {
      // A popup: its state follows its first command; popups are never disabled for want of a handler.
      state.m_pSubMenu = pMenu->GetSubMenu(static_cast<int>(state.m_nIndex));
      // A submenu whose first entry is a separator, another popup or absent has no command to
      // follow and is skipped.
      if (!state.m_pSubMenu || (state.m_nID = state.m_pSubMenu->GetMenuItemID(0)) == 0 ||
          state.m_nID == static_cast<UINT>(-1))
        continue;
      state.DoUpdate(this, FALSE);
    } else {
      // Cleared because the same state object may still hold the submenu of an earlier entry.
      state.m_pSubMenu = nullptr;
      // IDs from 0xF000 up are system commands such as SC_SIZE, which are not disabled for lack of
      // a command handler.
      state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000);
    }
    // An update handler may have added or removed items.
    const UINT count = pMenu->GetMenuItemCount();
    if (count < state.m_nIndexMax) {
      state.m_nIndex -= (state.m_nIndexMax - count);
      while (state.m_nIndex < count && pMenu->GetMenuItemID(static_cast<int>(state.m_nIndex)) == state.m_nID) ++state.m_nIndex;
    }
    // Taking the new count as the bound lets entries that a handler appended be visited too.
    state.m_nIndexMax = count;
  }
}

// Flags of 0xFFFF with a null menu mean the menu closed. For a popup nItemID is a position and not
// a command, so 0 is sent, which clears the status text.
void CFrameWnd::OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu) {
  if (nFlags == 0xFFFF && !hSysMenu) m_nIDTracking = AFX_IDS_IDLEMESSAGE;  // the menu closed
  else if (nItemID == 0 || (nFlags & (MF_SEPARATOR | MF_POPUP))) m_nIDTracking = 0;
  else m_nIDTracking = nItemID;
  SendMessage(WM_SETMESSAGESTRING, m_nIDTracking);
}

// Text in lParam takes precedence over the string ID in wParam, and both zero empties the bar. The
// previous ID is returned so a sender can restore it, and the IDs are recorded even without a
// status bar.
LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
  const UINT last = m_nIDLastMessage;
  if (CWnd* bar = GetMessageBar()) {
    CString message;
    if (lParam) message = reinterpret_cast<LPCTSTR>(lParam);
    else if (wParam) GetMessageString(static_cast<UINT>(wParam), message);
    bar->SetWindowText(message);
  }
  m_nIDLastMessage = static_cast<UINT>(wParam);
  m_nIDTracking = static_cast<UINT>(wParam);
  return last;
}

BOOL CFrameWnd::OnToolTipText(UINT, NMHDR* pNMHDR, LRESULT* pResult) {
  auto* pTTT = reinterpret_cast<TOOLTIPTEXTA*>(pNMHDR);
  UINT_PTR nID = pNMHDR->idFrom;
  // With TTF_IDISHWND idFrom holds a window handle, which has to be turned into a control ID
  // before the string lookup.
  if (pTTT->uFlags & TTF_IDISHWND) nID = static_cast<UINT_PTR>(::GetDlgCtrlID(reinterpret_cast<HWND>(nID)));
  CString tip;
  if (nID != 0) {
    CString full;
    if (full.LoadString(static_cast<UINT>(nID))) AfxExtractSubString(tip, full, 1, '\n');
  }
  ::lstrcpynA(pTTT->szText, tip, static_cast<int>(sizeof pTTT->szText));
  // The text was copied into the structure's own buffer, cut to fit if needed, because tip is
  // destroyed when this method returns.
  pTTT->lpszText = pTTT->szText;
  *pResult = 0;
  // Reported as handled even when the tip is empty; CControlBar::WindowProc then gives the bar its
  // chance to answer.
  return TRUE;
}
