// The log window.
#include "main_frame.h"

#include "call_log_print_dialog.h"
#include "columns.h"
#include "kernel/environment.h"
#include "message_boxes.h"
#include "mfc/app.h"
#include "mfc/dc.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"
#include "resource_text.h"
#include "user/commctrl.h"
#include "user_settings.h"

// A frame made through this runtime class uses the default constructor, which leaves m_pCallLog
// null. Such a frame registers no sink, and OnCreate ends its creation with -1.
IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

namespace {

constexpr int kHelpContext = 65;
constexpr int kHeaderImageColumns = 4;  // columns 0 to 3 show an image in the header
// Registering the same text gives every program in the session the same message number, known only
// at run time. The message map therefore needs ON_REGISTERED_MESSAGE instead of a constant.
const UINT kToolTipsMessage = ::RegisterWindowMessageA("quorvaneEnableToolTips");

// The first separator is a placeholder that OnCreate widens to hold the line box, so it must stay
// at index 0. The second one keeps the box apart from the first button.
const UINT kButtons[] = {ID_SEPARATOR, ID_SEPARATOR, ID_CLOG_DELETE, ID_CLOG_CLEAR, ID_SEPARATOR,
                         ID_CLOG_PRINT, ID_CLOG_DIAL, ID_CLOG_EXPORT, ID_CLOG_PROPERTIES};

// The sink's address goes through an integer because a static_cast cannot turn a function pointer
// into void*. The constructor and the destructor both take it from here, so the log is given the
// same value to register and to remove.
void* SinkPointer() {
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(&CMainFrame::CallLogFrameSink));
}

}  // namespace

BOOL CCallLogToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  if (!CToolBar::Create(pParentWnd, dwStyle, nID)) return FALSE;
  m_bWindows4 = LOBYTE(LOWORD(::GetVersion())) >= 4;
  m_hStockFont = static_cast<HFONT>(::GetStockObject(m_bWindows4 ? DEFAULT_GUI_FONT : ANSI_VAR_FONT));
  {
    // The average character size of the font the box will use decides the size of the box. The old
    // font goes back into the DC before the DC is released at the end of this block.
    CClientDC dc(this);
    HGDIOBJ old = ::SelectObject(dc.m_hDC, m_hStockFont);
    TEXTMETRIC metrics = {};
    dc.GetTextMetrics(&metrics);
    ::SelectObject(dc.m_hDC, old);
    m_cxChar = metrics.tmAveCharWidth;
    m_cyChar = metrics.tmHeight + metrics.tmExternalLeading;
  }
  // For a drop-down box the height covers the opened list too, not just the closed field. With
  // characters 5 wide and 13 high the box is 200 by 65.
  const CRect box(0, 0, 40 * m_cxChar, 5 * m_cyChar);
  if (!m_LineBox.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, box, this, IDC_CLOG_LINE_BOX))
    return FALSE;
  m_LineBox.LimitText(50);
  m_LineBox.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_hStockFont));
  return TRUE;
}

void CCallLogHeaderCtrl::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  const int nItem = static_cast<int>(lpDrawItemStruct->itemID);
  if (nItem < 0 || nItem >= kHeaderImageColumns || !m_pImages) return;
  const CRect item(lpDrawItemStruct->rcItem);
  // The image is 16 pixels wide, so its left edge lies 8 before the middle. A column from 0 to 20
  // gives x = 2 and is drawn; one from 0 to 14 gives x = -1, left of the column, and stays empty.
  const int x = item.left + item.Width() / 2 - 8;
  if (x < item.left || x + 16 > item.right) return;
  CObList& columns = m_pCallLog->GetColumnList();
  // The column list may hold fewer columns than the header asks for; a missing one gives no
  // position and is treated like a column without an image (-1).
  POSITION pos = columns.FindIndex(nItem);
  const int nImage = pos ? static_cast<CCLogColumn*>(columns.GetAt(pos))->GetImage(nullptr) : -1;
  if (nImage != -1)
    m_pImages->Draw(CDC::FromHandle(lpDrawItemStruct->hDC), nImage, CPoint(x, item.top), ILD_TRANSPARENT);
}

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
  ON_WM_ACTIVATE()
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_DESTROY()
  ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
  ON_COMMAND(ID_CLOG_DELETE, OnDelete)
  ON_COMMAND(ID_CLOG_DIAL, OnDial)
  ON_COMMAND(ID_CLOG_PROPERTIES, OnProperties)
  ON_COMMAND(ID_CLOG_CLEAR, OnClear)
  ON_COMMAND(ID_CLOG_HELP, OnHelp)
  ON_COMMAND(ID_CLOG_PRINT, OnPrint)
  ON_COMMAND(ID_CLOG_EXPORT, OnExport)
  ON_UPDATE_COMMAND_UI(ID_CLOG_EXPORT, OnUpdateNeedsCalls)
  ON_UPDATE_COMMAND_UI(ID_CLOG_PRINT, OnUpdateNeedsRows)
  ON_CBN_CLOSEUP(IDC_CLOG_LINE_BOX, OnLineCloseUp)
  ON_UPDATE_COMMAND_UI(ID_CLOG_CLEAR, OnUpdateNeedsCalls)
  ON_UPDATE_COMMAND_UI(ID_CLOG_DELETE, OnUpdateNeedsSelection)
  ON_UPDATE_COMMAND_UI(ID_CLOG_PROPERTIES, OnUpdateNeedsOneSelected)
  ON_UPDATE_COMMAND_UI(ID_CLOG_DIAL, OnUpdateNeedsOneSelected)
  ON_REGISTERED_MESSAGE(kToolTipsMessage, OnEnableToolTips)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;

CMainFrame::CMainFrame(CCallLog* pCallLog) : m_pCallLog(pCallLog) {
  // The log keeps this object as the sink's context, so the destructor must take the registration
  // back before the memory goes.
  m_pCallLog->Register(SinkPointer(), this);
}

CMainFrame::~CMainFrame() {
  if (m_pCallLog) m_pCallLog->UnRegister(SinkPointer());
  // If OnDestroy has run, the header is already detached and only the object is left to delete.
  // Otherwise it is detached here first, so that the window does not keep calling a deleted
  // object.
  if (m_pHeaderCtrl) {
    if (m_pHeaderCtrl->m_hWnd) m_pHeaderCtrl->UnsubclassWindow();
    delete m_pHeaderCtrl;
  }
  if (m_wndToolBar.m_hWnd) m_wndToolBar.DestroyWindow();
}

// Starts the window where OnDestroy last stored it for this user; without stored values it opens
// at 100, 100 with a size of 400 by 200.
BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
  if (m_pCallLog) {
    cs.x = GetUserLong(m_pCallLog, "WndXpos", 100);
    cs.y = GetUserLong(m_pCallLog, "WndYpos", 100);
    cs.cx = GetUserLong(m_pCallLog, "WndWidth", 400);
    cs.cy = GetUserLong(m_pCallLog, "WndHeight", 200);
    // Only the maximised and minimised states are taken from the stored value.
    cs.style |= static_cast<DWORD>(GetUserLong(m_pCallLog, "WndMinMax", 0)) & (WS_MAXIMIZE | WS_MINIMIZE);
  }
  return CFrameWnd::PreCreateWindow(cs);
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CFrameWnd::OnCreate(lpCreateStruct) == -1 || !m_pCallLog) return -1;

  // The toolbar bitmap is looked up in the log's resource module, which is made current only for
  // these steps. There is no return before the old handle is restored, so a failure cannot leave
  // the wrong module set.
  HINSTANCE saved = AfxGetResourceHandle();
  AfxSetResourceHandle(GetResourceModule());
  BOOL made = m_wndToolBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY, IDW_CLOG_TOOLBAR);
  // The image size first: the bitmap is cut into images of it.
  if (made) m_wndToolBar.SetSizes(CSize(23, 22), CSize(16, 16));
  if (made) made = m_wndToolBar.LoadBitmap(IDR_CLOG_FRAME);
  AfxSetResourceHandle(saved);
  if (!made || !m_wndToolBar.SetButtons(kButtons, static_cast<int>(std::size(kButtons)))) return -1;
  ApplyToolTips();
  CRect box;
  m_wndToolBar.m_LineBox.GetWindowRect(&box);
  // The width can be set only once SetButtons has made the items. The slot's rectangle is read
  // afterwards, since it depends on this width.
  m_wndToolBar.SetButtonInfo(0, IDC_CLOG_LINE_BOX, TBBS_SEPARATOR, box.Width());
  CRect slot;
  m_wndToolBar.GetItemRect(0, &slot);
  // Centres the closed field in the slot, then moves it up 3 pixels but never above 0. A slot at 2
  // with height 22 and a field of 16 give 2 + 3 = 5, so the box goes to 2.
  const int top = slot.top + (slot.Height() - m_wndToolBar.m_LineBox.SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(-1))) / 2;
  m_wndToolBar.m_LineBox.SetWindowPos(nullptr, slot.left, std::max(0, static_cast<int>(top) - 3), 0, 0,
                                      SWP_NOZORDER | SWP_NOSIZE);
  RecalcLayout();

  ::InitCommonControls();

  CRect client;
  GetClientRect(&client);
  CRect bar;
  m_wndToolBar.GetClientRect(&bar);
  client.top = bar.Height();
  m_pListCtrl = new CCallLogListCtrl(m_pCallLog);
  // A frame without its list is no log window: the view fails as a whole.
  if (!m_pListCtrl->Create(kCallListStyle, client, this, IDC_CLOG_LIST)) return -1;

  m_pHeaderCtrl = new CCallLogHeaderCtrl(m_pCallLog);
  // The images belong to the list, so the header control must stop drawing before the list is
  // deleted; OnDestroy keeps that order.
  m_pHeaderCtrl->m_pImages = &m_pListCtrl->GetSmallImages();
  if (CHeaderCtrl* pHeader = m_pListCtrl->GetHeaderCtrl()) {
    m_pHeaderCtrl->SubclassWindow(pHeader->m_hWnd);
    // Only the format is changed, as the mask says. The owner-draw flag is what makes the header
    // call DrawItem for these columns.
    for (int n = 0; n < kHeaderImageColumns; ++n) {
      HDITEM item = {};
      item.mask = HDI_FORMAT;
      item.fmt = HDF_OWNERDRAW | HDF_CENTER;
      m_pHeaderCtrl->SetItem(n, &item);
    }
  }

  CComboBox& lines = GetLineBox();
  // Each line name goes into the box once, however many calls it has.
  for (POSITION pos = m_pCallLog->GetCallList().GetHeadPosition(); pos;) {
    const CString line = LineNameOf(static_cast<CCLogInfo*>(m_pCallLog->GetCallList().GetNext(pos)));
    if (lines.FindStringExact(-1, line) == CB_ERR) lines.AddString(line);
  }
  // The box and the list's filter must name the same line. If the filter's line is not in the box,
  // the first entry wins and becomes the filter; an empty box first receives the filter itself, so
  // there is an entry to select.
  const int found = lines.FindStringExact(-1, m_pListCtrl->GetLineFilter());
  if (found != CB_ERR) {
    lines.SetCurSel(found);
  } else {
    if (lines.GetCount() == 0) lines.AddString(m_pListCtrl->GetLineFilter());
    lines.SetCurSel(0);
    CString first;
    lines.GetLBText(0, first);
    m_pListCtrl->SetLineFilter(first);
  }
  SelectFirstRowIfNone();
  m_pListCtrl->SetFocus();
  return 0;
}

void CMainFrame::SelectFirstRowIfNone() {
  if (m_pListCtrl->GetNextItem(-1, LVNI_SELECTED) < 0 && m_pCallLog->GetNumbItems() > 0 &&
      m_pListCtrl->GetItemCount() > 0)
    m_pListCtrl->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CMainFrame::OnDestroy() {
  // The window still exists during WM_DESTROY, so its placement can be read here. A maximised or
  // minimised window stores only its state, which leaves the last normal position and size for the
  // next opening.
  if (m_pCallLog) {
    CRect window;
    GetWindowRect(&window);
    if (IsZoomed()) {
      SetUserLong(m_pCallLog, "WndMinMax", static_cast<LONG>(WS_MAXIMIZE));
    } else if (IsIconic()) {
      SetUserLong(m_pCallLog, "WndMinMax", static_cast<LONG>(WS_MINIMIZE));
    } else {
      SetUserLong(m_pCallLog, "WndMinMax", 0);
      SetUserLong(m_pCallLog, "WndXpos", window.left);
      SetUserLong(m_pCallLog, "WndYpos", window.top);
      SetUserLong(m_pCallLog, "WndWidth", window.Width());
      SetUserLong(m_pCallLog, "WndHeight", window.Height());
    }
  }
  if (m_pHeaderCtrl && m_pHeaderCtrl->m_hWnd) m_pHeaderCtrl->UnsubclassWindow();
  delete m_pListCtrl;
  // Messages can still arrive while the window goes down; handlers such as OnSize and WindowProc
  // test this pointer before they use the list.
  m_pListCtrl = nullptr;
  CFrameWnd::OnDestroy();
}

void CMainFrame::PostNcDestroy() {
  // The log may already point to another frame, so its pointer is cleared only if it is this one.
  // This comes before the base call, which deletes the object.
  if (m_pCallLog && m_pCallLog->m_pMainFrame == this) m_pCallLog->m_pMainFrame = nullptr;
  CFrameWnd::PostNcDestroy();
}

void CMainFrame::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
  CFrameWnd::OnActivate(nState, pWndOther, bMinimized);
  if (nState != WA_INACTIVE && m_pListCtrl && m_pListCtrl->m_hWnd) m_pListCtrl->SetFocus();
}

void CMainFrame::OnSize(UINT nType, int cx, int cy) {
  CFrameWnd::OnSize(nType, cx, cy);
  // Sizing messages also arrive during creation, before there is a list.
  if (!m_pListCtrl || !m_pListCtrl->m_hWnd) return;
  CRect bar;
  m_wndToolBar.GetClientRect(&bar);
  // The list gets the client area below the toolbar. With a bar of 28, a client height of 200
  // leaves 172, and a height of 20 gives 0 instead of a negative size.
  m_pListCtrl->MoveWindow(0, bar.Height(), cx, std::max(0, cy - bar.Height()));
  m_pListCtrl->SetFocus();
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && m_pListCtrl && m_pListCtrl->m_hWnd) {
    // The list's handling of a notification may run a modal loop (the Delete key's question), in
    // which the host may close this window and so delete this object.
    const HWND hFrame = m_hWnd;
    m_pListCtrl->OnFrameNotify(message, wParam, lParam);
    // The second test covers a handle that Windows has since given to another window. No member
    // may be read before both have passed.
    if (!::IsWindow(hFrame) || CWnd::FromHandlePermanent(hFrame) != this) return 0;
  }
  if (message == WM_HELP) OnHelp();
  return CFrameWnd::WindowProc(message, wParam, lParam);
}

void CMainFrame::WinIniChanged() {
  if (m_pListCtrl && m_pListCtrl->m_hWnd) m_pListCtrl->OnFrameNotify(CLOG_MSG_WININICHANGED, 6, 0);
}

// SendMessage returns only after the close has been handled, by which time this object may be
// deleted, so nothing may follow the call.
void CMainFrame::OnFileClose() { SendMessage(WM_CLOSE); }

// The commands below run modal loops (questions, the sheet, the print dialog, the host's Dial),
// inside which the host may close this window, which deletes this object: after each loop the
// window is looked up again by its handle, and a window that is gone does nothing more.

void CMainFrame::OnDelete() {
  if (!m_pListCtrl || !m_pListCtrl->m_hWnd) return;
  const HWND hFrame = m_hWnd;
  m_pListCtrl->DeleteSelectedCalls();
  // The handle is tested first because the members to its right may belong to a deleted object.
  if (::IsWindow(hFrame) && m_pListCtrl && m_pListCtrl->m_hWnd) m_pListCtrl->SetFocus();
}

void CMainFrame::OnDial() {
  if (!m_pListCtrl || !m_pListCtrl->m_hWnd) return;
  const HWND hFrame = m_hWnd;
  if (CCLogInfo* pCall = m_pListCtrl->GetCall(m_pListCtrl->GetNextItem(-1, LVNI_SELECTED)))
    m_pCallLog->Dial(pCall->GetInfo());
  if (!::IsWindow(hFrame)) return;
  // Dialling may have brought another window to the front; the focus is taken back only if this
  // frame is still the active one.
  if (::GetActiveWindow() == m_hWnd && m_pListCtrl && m_pListCtrl->m_hWnd) m_pListCtrl->SetFocus();
}

void CMainFrame::OnProperties() {
  if (!m_pListCtrl || !m_pListCtrl->m_hWnd) return;
  const HWND hFrame = m_hWnd;
  if (!m_pListCtrl->ShowProperties(m_pListCtrl->GetNextItem(-1, LVNI_SELECTED), this) || !::IsWindow(hFrame)) return;
  if (m_pListCtrl && m_pListCtrl->m_hWnd) m_pListCtrl->SetFocus();
}

void CMainFrame::OnClear() {
  CString question, caption;
  LoadResString(IDS_CLOG_CLEAR_QUESTION, question);
  LoadResString(IDS_CLOG_QUESTION_CAPTION, caption);
  const HWND hFrame = m_hWnd;
  // The question runs before the window test, and both come before m_pCallLog is read. Any answer
  // but Yes leaves the log as it is.
  if (MsgBox(this, question, caption, MB_YESNO) != IDYES || !::IsWindow(hFrame)) return;
  m_pCallLog->Clear();
  if (m_pListCtrl && m_pListCtrl->m_hWnd) m_pListCtrl->SetFocus();
}

void CMainFrame::OnHelp() { ::WinHelpA(m_hWnd, m_pCallLog ? m_pCallLog->GetHelpFile() : "", HELP_CONTEXT, kHelpContext); }

void CMainFrame::OnPrint() {
  if (!m_pListCtrl || !m_pListCtrl->m_hWnd) return;
  CCallLogPrintDialog dialog(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_NOSELECTION,
                             this);
  dialog.m_pCallLog = m_pCallLog;
  dialog.m_pList = m_pListCtrl;
  if (m_pListCtrl->GetSelectedCount() == 0) dialog.m_pd.Flags |= PD_NOSELECTION;
  const HWND hFrame = m_hWnd;
  if (dialog.DoModal() != IDOK) return;
  // The accepted dialog may already hold a printer DC, which has to be freed on this path because
  // Print is not reached.
  if (!::IsWindow(hFrame) || !m_pListCtrl || !m_pListCtrl->m_hWnd) {
    if (HDC hDC = dialog.GetPrinterDC()) ::DeleteDC(hDC);  // nothing is printed from a closed window
    return;
  }
  dialog.m_pList = m_pListCtrl;
  dialog.Print();
}

void CMainFrame::OnExport() { m_pCallLog->Export(m_hWnd); }

// Counts the rows the list shows, whereas OnUpdateNeedsCalls counts the calls of the whole log.
// With 5 calls logged and none of them shown, printing is disabled while export and clear stay
// enabled.
void CMainFrame::OnUpdateNeedsRows(CCmdUI* pCmdUI) {
  pCmdUI->Enable(m_pListCtrl && m_pListCtrl->m_hWnd && m_pListCtrl->GetItemCount() > 0);
}

void CMainFrame::OnLineCloseUp() {
  CComboBox& lines = GetLineBox();
  const int selected = lines.GetCurSel();
  if (selected == CB_ERR || !m_pListCtrl || !m_pListCtrl->m_hWnd) return;
  CString line;
  lines.GetLBText(selected, line);
  m_pListCtrl->SetLineFilter(line);
}

void CMainFrame::OnUpdateNeedsCalls(CCmdUI* pCmdUI) { pCmdUI->Enable(m_pCallLog && m_pCallLog->GetNumbItems() > 0); }

void CMainFrame::OnUpdateNeedsSelection(CCmdUI* pCmdUI) {
  pCmdUI->Enable(m_pListCtrl && m_pListCtrl->m_hWnd && m_pListCtrl->GetSelectedCount() > 0);
}

// Dial and properties act on the first selected row they find, so exactly one selection leaves no
// doubt which call is meant.
void CMainFrame::OnUpdateNeedsOneSelected(CCmdUI* pCmdUI) {
  pCmdUI->Enable(m_pListCtrl && m_pListCtrl->m_hWnd && m_pListCtrl->GetSelectedCount() == 1);
}

LRESULT CMainFrame::OnEnableToolTips(WPARAM, LPARAM) {
  ApplyToolTips();
  return 0;
}

// Sets or clears both tooltip flags together and keeps the other style bits. It runs at creation
// and again whenever the registered message arrives.
void CMainFrame::ApplyToolTips() {
  const DWORD tips = CBRS_TOOLTIPS | CBRS_FLYBY;
  const DWORD style = m_wndToolBar.GetBarStyle();
  m_wndToolBar.SetBarStyle(qvhelpAreToolTipsEnabled() ? (style | tips) : (style & ~tips));
}

// Keeps the line box up to date as calls arrive. Other reasons are ignored, so a line stays in the
// box after its calls are removed.
int WINAPI CMainFrame::CallLogFrameSink(CCLogInfo* pCall, DWORD dwReason, void* pContext) {
  auto* pFrame = static_cast<CMainFrame*>(pContext);
  if (!pFrame) return 0;
  if (dwReason != CLOG_NOTIFY_ADDED || !pCall || !pFrame->m_hWnd || !pFrame->m_pListCtrl ||
      !pFrame->m_pListCtrl->m_hWnd)
    return 1;
  CComboBox& lines = pFrame->GetLineBox();
  const CString line = LineNameOf(pCall);
  if (lines.FindStringExact(-1, line) != CB_ERR) return 1;
  const int added = lines.AddString(line);
  // The first line that gets a call is shown; the list's own callback then finds its row there.
  if (pFrame->m_pListCtrl->GetItemCount() == 0 && added >= 0) {
    lines.SetCurSel(added);
    pFrame->m_pListCtrl->SetLineFilter(line);
  }
  return 1;
}
