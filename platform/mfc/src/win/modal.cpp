// The class library's modal loops, run through the user area's modal machinery so that the
// automation interface answers them, and the message delivery they and the message pump share.
#include <string>

#include "mfc/wnd.h"
#include "thread_state.h"
#include "user/automation.h"

void qv::mfc::deliver_message(MSG& msg) {
  BOOL taken = FALSE;
  if (CWinThread* thread = AfxGetThread()) {
    taken = thread->PreTranslateMessage(&msg);
  } else {
    taken = CWnd::WalkPreTranslateTree(nullptr, &msg);
  }
  if (taken) return;
  ::TranslateMessage(&msg);
  ::DispatchMessageA(&msg);
}

int CWnd::RunModalLoop(DWORD dwFlags) {
  (void)dwFlags;
  const HWND hWnd = m_hWnd;
  if (!hWnd) return -1;
  m_nFlags |= WF_MODALLOOP | WF_CONTINUEMODAL;
  qv::user::automation::Dialog dialog(hWnd, static_cast<int>(m_nIDModalTemplate));
  qv::user::ModalLoop loop;
  loop.window = hWnd;
  loop.owner = ::GetWindow(hWnd, GW_OWNER);
  loop.deliver = [](MSG& msg) { qv::mfc::deliver_message(msg); };
  loop.ended = [this, hWnd, &dialog] { return !ContinueModal() || !::IsWindow(hWnd) || dialog.ended(); };
  // What Esc would do: the Cancel button's command, and an end if the dialog ignores it.
  loop.cancel = [this, hWnd] {
    if (::IsWindow(hWnd)) {
      HWND cancel = ::GetDlgItem(hWnd, IDCANCEL);
      ::SendMessageA(hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
    }
    if (ContinueModal()) EndModalLoop(IDCANCEL);
  };
  const std::string caption = dialog.caption();
  const bool ended_by_itself = qv::user::run_modal_dialog(loop, dialog);
  if (ContinueModal()) {
    // Ended from outside the object (EndDialog on its handle, or the window went away).
    m_nModalResult = dialog.ended() ? static_cast<int>(dialog.result()) : IDCANCEL;
  }
  m_nFlags &= ~static_cast<UINT>(WF_MODALLOOP | WF_CONTINUEMODAL);
  // The user area records the modal elements of its own loops; this one is the class library's.
  if (auto* script = dynamic_cast<qv::user::automation::Script*>(qv::user::automation::handler()))
    script->record({qv::user::automation::Kind::Dialog, caption, "", m_nModalResult, ended_by_itself});
  return m_nModalResult;
}

void CWnd::EndModalLoop(int nResult) {
  m_nModalResult = nResult;
  if (m_nFlags & WF_CONTINUEMODAL) {
    m_nFlags &= ~static_cast<UINT>(WF_CONTINUEMODAL);
    if (m_hWnd) PostMessage(WM_NULL);
  }
}
