// CProgressDlg: status, position and the cancel message.
#include "progress_dlg.h"

#include "contactbook/trace.h"
#include "kernel/threads.h"

namespace {

constexpr int kProgressBar = 1165;
constexpr int kStatusLine = 1166;
constexpr DWORD kNoHelpIDs[] = {0, 0};

// EnumWindows passes its callback a single LPARAM, so the message and the process id travel
// together by address. The struct may live on BroadcastCancel's stack because EnumWindows returns
// only after the last callback.
struct CancelBroadcast {
  UINT message;
  DWORD process;
};

BOOL CALLBACK SendToOwnWindow(HWND hWnd, LPARAM lParam) {
  const auto* broadcast = reinterpret_cast<const CancelBroadcast*>(lParam);
  DWORD process = 0;
  ::GetWindowThreadProcessId(hWnd, &process);
  // SendMessage, unlike a post, returns once the window has handled the message, so a running
  // operation has its stop flag set before BroadcastCancel returns.
  if (process == broadcast->process) ::SendMessageA(hWnd, broadcast->message, 0, 0);
  // TRUE keeps the enumeration going past windows of other processes; FALSE would end it at this
  // one.
  return TRUE;
}

}  // namespace

BEGIN_MESSAGE_MAP(CProgressDlg, CHelpDialog)
  ON_WM_DESTROY()
  ON_WM_CLOSE()
END_MESSAGE_MAP()

CProgressDlg::CProgressDlg(CWnd* pParent)
    : CHelpDialog(kTemplate, pParent), m_nCancelMessage(::RegisterWindowMessageA("quorvaneProgressDialogCancelled")) {
  DebugOutputString(4, "CProgressDlg::CProgressDlg %p\n", static_cast<void*>(this));
}

void CProgressDlg::SetStatusText(CString strText) { m_status.SetWindowText(strText); }

// The bar's range is not set here, so nPos counts in the control's default range of 0 to 100.
void CProgressDlg::SetPos(int nPos) { m_progress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos), 0); }

void CProgressDlg::DoDataExchange(CDataExchange* pDX) {
  CHelpDialog::DoDataExchange(pDX);
  DDX_Control(pDX, kProgressBar, m_progress);
  DDX_Control(pDX, kStatusLine, m_status);
}

void CProgressDlg::BroadcastCancel() {
  // Not HWND_BROADCAST: the request to stop is for this process's own operation.
  CancelBroadcast broadcast{m_nCancelMessage, ::GetCurrentProcessId()};
  ::EnumWindows(SendToOwnWindow, reinterpret_cast<LPARAM>(&broadcast));
}

void CProgressDlg::OnCancel() {
  CHelpDialog::OnCancel();
  BroadcastCancel();
}

const DWORD* CProgressDlg::GetHelpIDs() { return kNoHelpIDs; }

void CProgressDlg::OnDestroy() { CHelpDialog::OnDestroy(); }

void CProgressDlg::OnClose() {
  Default();
  BroadcastCancel();
}
