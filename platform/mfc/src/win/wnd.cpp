// CWnd: handle maps, creation and subclassing, the window procedure, message dispatch and
// command routing, and the small window operations that need more than one call.
#include "mfc/wnd.h"

#include <algorithm>
#include <utility>

#include "mfc/frame.h"
#include "thread_state.h"
#include "user/dialog_origin.h"

using qv::mfc::thread_state;
using qv::mfc::ThreadState;

namespace {

// A CCmdUI that only records whether the command is enabled (menu commands are checked before
// they are executed).
class CTestCmdUI : public CCmdUI {
 public:
  // Starts as TRUE, so a command whose update handler never calls Enable, or that has no update
  // handler at all, counts as enabled and is still routed by OnCommand.
  BOOL m_bEnabled = TRUE;
  void Enable(BOOL bOn) override {
    m_bEnabled = bOn;
    m_bEnableChanged = TRUE;
  }
  // Check marks, radio marks and text are swallowed, because the query in OnCommand wants only the
  // enabled state and has no menu item or control to change.
  void SetCheck(int) override {}
  void SetRadio(BOOL) override {}
  void SetText(LPCTSTR) override {}
};

// What a handler's exception turns into: WM_CREATE fails, WM_PAINT is validated, anything but a
// CUserException is reported.
LRESULT answer_exception(CException* e, HWND hWnd, UINT nMsg, LPARAM lParam) {
  LRESULT result = 0;
  // Answering WM_CREATE with -1 makes Windows destroy the new window and return a null handle, so
  // CreateEx reports the failure to its caller.
  if (nMsg == WM_CREATE) {
    result = -1;
  } else {
    // A window left invalid would be sent WM_PAINT again at once, and the same exception would be
    // raised without end.
    if (nMsg == WM_PAINT) ::ValidateRect(hWnd, nullptr);
    if (!e->IsKindOf(RUNTIME_CLASS(CUserException))) {
      // A WM_COMMAND with a zero lParam comes from a menu or an accelerator, so the prompt speaks
      // of a failed command. A control's notification carries its handle there and gets the
      // internal-failure text.
      UINT prompt = (nMsg == WM_COMMAND && lParam == 0) ? AFX_IDP_COMMAND_FAILURE : AFX_IDP_INTERNAL_FAILURE;
      e->ReportError(MB_ICONEXCLAMATION | MB_SYSTEMMODAL, prompt);
    }
  }
  // The exception was caught by pointer and is owned here; it is released only after ReportError
  // has used it.
  e->Delete();
  return result;
}

// Attaches the object whose window is being created, at its window's first message.
CWnd* attach_creating(ThreadState* s, HWND hWnd) {
  if (!s || !hWnd || !s->creating || s->creating->m_hWnd) return nullptr;
  CWnd* pWnd = s->creating;
  // Cleared before anything else can create a window, so that no second window claims the same
  // object. CreateEx also reads the cleared slot as the sign that the object was reached.
  s->creating = nullptr;
  if (!pWnd->Attach(hWnd)) return nullptr;
  // Runs once the handle is set but before the first message is dispatched, so an override can
  // already use m_hWnd.
  pWnd->PreSubclassWindow();
  return pWnd;
}

}  // namespace

// ---- window procedure ------------------------------------------------------------------------

LRESULT AFXAPI AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  ThreadState* s = thread_state();
  MSG saved{};
  if (s) {
    // Handlers send messages that re-enter this function. The outer message is kept on the stack
    // and put back afterwards, so that Default and ReflectLastMsg, called later in the outer
    // handler, still see their own message.
    saved = s->last_sent;
    s->last_sent = MSG{hWnd, nMsg, wParam, lParam, 0, {0, 0}};
  }
  LRESULT result = 0;
  {
    // The module state of the window's object is in force for the handler and also for the error
    // report in the catch block; it is switched back at the end of this block.
    AFX_MANAGE_STATE(pWnd->m_pModuleState);
    try {
      result = pWnd->WindowProc(nMsg, wParam, lParam);
    } catch (CException* e) {
      result = answer_exception(e, hWnd, nMsg, lParam);
    }
  }
  // Only locals and the thread state are used from here on, because pWnd may have been deleted
  // while it handled WM_NCDESTROY.
  if (s) s->last_sent = saved;
  return result;
}

// Finds the object for a window: first in the permanent map, then as the object that CreateEx is
// creating right now. A window with neither gets the system's default processing. Temporary
// wrappers are never dispatched to.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  if (!hWnd) return 0;  // the first WM_GETMINMAXINFO of a creation comes before the handle
  ThreadState* s = thread_state();
  CWnd* pWnd = s ? s->windows.lookup_permanent(hWnd) : nullptr;
  if (!pWnd) pWnd = attach_creating(s, hWnd);
  if (!pWnd) return ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
  return AfxCallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
}

// Serves windows whose class has an original procedure that must keep working. When CreateEx is
// making the window, the first message with a handle attaches the object, installs AfxWndProc in
// place of this function and keeps the original as m_pfnSuper. Windows that get no object here go
// on to the original on each message.
LRESULT CALLBACK qv::mfc::superclass_proc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  ThreadState* s = thread_state();
  if (!hWnd) {
    // Without a handle there is nothing to look up by window, so the original recorded for the
    // creation in progress is the only one available.
    WNDPROC original = s ? s->creating_original : nullptr;
    return original ? ::CallWindowProcA(original, hWnd, nMsg, wParam, lParam) : 0;
  }
  WNDPROC original = nullptr;
  // Passes only for the first message of a window that CreateEx is making: the pending object has
  // no handle yet and the window is not in the map.
  if (s && s->creating && !s->creating->m_hWnd && !s->windows.lookup_permanent(hWnd)) {
    original = s->creating_original;
    if (CWnd* pWnd = attach_creating(s, hWnd)) {
      ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc));
      // Set before the dispatch below, so that default processing of this very first message
      // already reaches the original procedure.
      pWnd->m_pfnSuper = original;
      return AfxCallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
    }
  }
  original = superclass_original(hWnd);
  return original ? ::CallWindowProcA(original, hWnd, nMsg, wParam, lParam) : ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
}

// ---- handle map -------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

const CWnd CWnd::wndTop;
const CWnd CWnd::wndBottom;
const CWnd CWnd::wndTopMost;
const CWnd CWnd::wndNoTopMost;

namespace {
// The placeholders carry the insert-after values; set once the objects exist.
struct InsertAfterValues {
  InsertAfterValues() {
    // wndTop has no line here because HWND_TOP is itself the null handle.
    const_cast<CWnd&>(CWnd::wndBottom).m_hWnd = HWND_BOTTOM;
    const_cast<CWnd&>(CWnd::wndTopMost).m_hWnd = HWND_TOPMOST;
    const_cast<CWnd&>(CWnd::wndNoTopMost).m_hWnd = HWND_NOTOPMOST;
  }
  ~InsertAfterValues() {
    // This object is constructed after the placeholders and so destroyed before them. Clearing the
    // handles lets ~CWnd return at once instead of looking up a handle that belongs to no real
    // window.
    for (const CWnd* w : {&CWnd::wndBottom, &CWnd::wndTopMost, &CWnd::wndNoTopMost}) const_cast<CWnd*>(w)->m_hWnd = nullptr;
  }
} const insert_after_values;
}  // namespace

CWnd::CWnd() = default;

// Destroys the window only if this object is its permanent owner; a wrapper that is not in the
// permanent map leaves the window alone.
CWnd::~CWnd() {
  if (!m_hWnd) return;
  ThreadState* s = thread_state();
  if (s && s->windows.lookup_permanent(m_hWnd) == this) {
    // The derived parts of the object are already gone, so messages sent during this call reach
    // only CWnd's own message map and virtuals. A class that needs its handlers to run at
    // destruction must destroy the window in its own destructor or earlier.
    CWnd::DestroyWindow();
    if (m_hWnd) Detach();  // the window was not ours to destroy (another thread's)
  }
}

// Hands the map a factory for handles that have no object yet. A pointer obtained this way may be
// temporary, so it must not be kept beyond the next DeleteTempMap. Returns null when there is no
// thread state.
CWnd* PASCAL CWnd::FromHandle(HWND hWnd) {
  ThreadState* s = thread_state();
  if (!s) return nullptr;
  return s->windows.from_handle(hWnd, &qv::mfc::make_temporary_window);
}

// Never makes a wrapper: null means that no object is permanently attached to the window in this
// thread's map.
CWnd* PASCAL CWnd::FromHandlePermanent(HWND hWnd) {
  ThreadState* s = thread_state();
  return s && hWnd ? s->windows.lookup_permanent(hWnd) : nullptr;
}

void PASCAL CWnd::DeleteTempMap() {
  // With the handle cleared, the destructor of a temporary object finds no window to look up or
  // destroy.
  if (ThreadState* s = thread_state()) s->windows.delete_temporaries([](CWnd& w) { w.m_hWnd = nullptr; });
}

BOOL CWnd::Attach(HWND hWndNew) {
  ThreadState* s = thread_state();
  return s && s->windows.attach(this, m_hWnd, hWndNew);
}

HWND CWnd::Detach() {
  ThreadState* s = thread_state();
  // Without a thread state there is no map entry to remove, so the handle is simply taken out of
  // the object and returned.
  return s ? s->windows.detach(this, m_hWnd) : std::exchange(m_hWnd, nullptr);
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
  // The object is attached before the procedure is swapped, so that the first message to arrive at
  // AfxWndProc already finds it in the map.
  if (!::IsWindow(hWnd) || !Attach(hWnd)) return FALSE;
  PreSubclassWindow();
  WNDPROC old = reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  if (!old) {
    Detach();
    return FALSE;
  }
  // If AfxWndProc was already installed it must not become m_pfnSuper: DefWindowProc would call
  // it, it would dispatch to this object again, and the recursion would not end.
  if (old != &AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
  if (!pParent) return FALSE;
  HWND hWndControl = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
  // A missing control is reported against the dialog as well as returned as FALSE, so it is
  // noticed even where the caller ignores the result.
  if (!hWndControl)
    qv::user::report_dialog_template_fault(pParent->m_hWnd,
                                           "has no control " + std::to_string(nID) + " that the dialog's code needs");
  return hWndControl && SubclassWindow(hWndControl);
}

HWND CWnd::UnsubclassWindow() {
  // The procedure is put back while the handle is still known; Detach then clears it. With no
  // m_pfnSuper the window keeps AfxWndProc, which passes its messages to the system default once
  // no object is attached.
  if (m_hWnd && m_pfnSuper) ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

// ---- creation -------------------------------------------------------------------------------

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, void* pContext) {
  // WS_CHILD is always added, and for a child window the menu argument carries the control ID.
  // Edges become a size: left 10 and right 110 give a width of 100.
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
  return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

// The other creation functions end here. The object is published in the thread state,
// CreateWindowExA runs, and the window procedure attaches the object at the first message, so that
// handlers for creation messages such as WM_CREATE run on it.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
  ThreadState* s = thread_state();
  // An object holds one window at a time; it must be detached or its window destroyed before it
  // can create another.
  if (m_hWnd || !s) return FALSE;
  CREATESTRUCT cs{lpParam, AfxGetInstanceHandle(), nIDorHMenu, hWndParent, nHeight, nWidth, y, x,
                  static_cast<LONG>(dwStyle), lpszWindowName, lpszClassName, dwExStyle};
  // The override may change any field, so the creation below reads cs and not the parameters. A
  // refusal still calls PostNcDestroy, so an object that deletes itself there is gone when FALSE
  // comes back.
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  // Needed again here because an override of PreCreateWindow may leave the class empty without
  // calling the base version.
  if (!cs.lpszClass) cs.lpszClass = AFX_WND_CLASS;
  qv::mfc::ensure_standard_class(cs.lpszClass);
  WNDPROC original = nullptr;
  HINSTANCE hInstance = qv::mfc::creation_instance(cs.lpszClass, cs.hInstance, &original);

  // Creations nest, for instance when a WM_CREATE handler makes child windows. Each call therefore
  // remembers both slots and puts them back when its own CreateWindowExA returns.
  CWnd* outer = s->creating;
  WNDPROC outer_original = s->creating_original;
  s->creating = this;
  s->creating_original = original;
  HWND hWnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                cs.cx, cs.cy, cs.hwndParent, cs.hMenu, hInstance, cs.lpCreateParams);
  // Must be read before the slot is restored. For a frame creating a child in WM_CREATE, the slot
  // goes from frame to null at the frame's first message, then to child, to null, and back to the
  // null the child's call had saved. It no longer equals the frame, so attached is true.
  const bool attached = s->creating != this;
  s->creating = outer;
  s->creating_original = outer_original;
  if (!hWnd) {
    // When the window existed for a while its WM_NCDESTROY has run PostNcDestroy already (and
    // the object may be gone).
    if (!attached) PostNcDestroy();
    return FALSE;
  }
  // The handles differ when the class's own procedure was used and no message came through
  // AfxWndProc or superclass_proc. The object then takes over the finished window, without having
  // seen its WM_CREATE.
  if (m_hWnd != hWnd && !SubclassWindow(hWnd)) return FALSE;
  return TRUE;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) cs.lpszClass = AFX_WND_CLASS;
  return TRUE;
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  // Decided beforehand, because the object may no longer exist when ::DestroyWindow returns and no
  // member may be read then.
  const bool permanent = FromHandlePermanent(m_hWnd) == this;
  BOOL result = ::DestroyWindow(m_hWnd);
  // A permanent object is detached by its WM_NCDESTROY (and may be deleted by then).
  if (!permanent) Detach();
  return result;
}

// ---- dispatch -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_DRAWITEM()
  ON_WM_MEASUREITEM()
  ON_WM_COMPAREITEM()
  ON_WM_DELETEITEM()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_PARENTNOTIFY()
  ON_WM_NCDESTROY()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT lResult = 0;
  // FALSE from OnWndMsg means that nobody handled the message, and only then does the default or
  // superclassed procedure see it.
  if (!OnWndMsg(message, wParam, lParam, &lResult)) lResult = DefWindowProc(message, wParam, lParam);
  return lResult;
}

// Commands go to OnCommand, notifications to OnNotify, and the rest is looked up in the message
// map of the object's class. The result is stored only when the message was handled, so on FALSE
// the caller's value is untouched.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  LRESULT lResult = 0;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    lResult = 1;
  } else if (message == WM_NOTIFY) {
    auto* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
    // OnNotify reads the sender's handle from the header, so a notification without one is left to
    // default processing.
    if (!pNMHDR || !pNMHDR->hwndFrom || !OnNotify(wParam, lParam, &lResult)) return FALSE;
  } else {
    // The seven WM_CTLCOLOR messages, from message box to static, share a single map entry. The
    // original number stays in call.message, so the control type is not lost.
    const bool colour = message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(GetMessageMap(), colour ? WM_CTLCOLOR : message, 0, 0);
    if (!entry) return FALSE;
    AFX_MSGCALL call;
    call.message = message;
    call.wParam = wParam;
    call.lParam = lParam;
    // An entry can be found and still decline the message; it then counts as unhandled.
    if (!entry->pfn(this, call)) return FALSE;
    lResult = call.lResult;
  }
  if (pResult) *pResult = lResult;
  return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // For a subclassed or superclassed window the default behaviour is that of the earlier
  // procedure, for example a button's own drawing and key handling.
  if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  // The message is replayed exactly as it was received. Changes that a handler made to its own
  // parameters are not passed on.
  const MSG* msg = GetCurrentMessage();
  return DefWindowProc(msg->message, msg->wParam, msg->lParam);
}

const MSG* PASCAL CWnd::GetCurrentMessage() {
  static const MSG none{};
  ThreadState* s = thread_state();
  return s ? &s->last_sent : &none;
}

BOOL CWnd::PreTranslateMessage(MSG* pMsg) {
  (void)pMsg;
  return FALSE;
}

BOOL PASCAL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg) {
  // Asks the target window first and then each parent in turn until one answers TRUE. Windows
  // without a permanent object are skipped.
  for (HWND hWnd = pMsg->hwnd; hWnd; hWnd = ::GetParent(hWnd)) {
    if (CWnd* pWnd = FromHandlePermanent(hWnd)) {
      AFX_MANAGE_STATE(pWnd->m_pModuleState);
      if (pWnd->PreTranslateMessage(pMsg)) return TRUE;
    }
    // Tested after the call, so hWndStop itself is still asked before the walk ends.
    if (hWnd == hWndStop) break;
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT nID = LOWORD(wParam);
  HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
  int nCode = HIWORD(wParam);
  // No control handle means a menu item or an accelerator. The high word is 1 for an accelerator
  // and 0 for a menu, so it is replaced by CN_COMMAND below and both reach the same handler.
  if (!hWndCtrl) {
    if (nID == 0) return FALSE;
    CTestCmdUI state;
    state.m_nID = nID;
    // The update handler is asked first, because an accelerator can arrive for a command whose
    // menu item has not been refreshed since the program's state changed.
    OnCmdMsg(nID, static_cast<int>(CN_UPDATE_COMMAND_UI), &state, nullptr);
    if (!state.m_bEnabled) return TRUE;  // a disabled command is not carried out
    nCode = CN_COMMAND;
  } else {
    ThreadState* s = thread_state();
    // While the thread's lockout names this window, notifications from its controls are reported
    // as handled and go nowhere.
    if (s && s->lockout_notify == m_hWnd) return TRUE;
    // The control's own object gets the first chance; the parent's handlers run only if it
    // declines.
    if (ReflectLastMsg(hWndCtrl)) return TRUE;
  }
  return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  (void)wParam;
  auto* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
  HWND hWndCtrl = pNMHDR->hwndFrom;
  // Cut to 16 bits to match the width of an ID in WM_COMMAND: a control with ID -1 is routed as
  // 65535.
  UINT nID = static_cast<WORD>(::GetDlgCtrlID(hWndCtrl));
  int nCode = static_cast<int>(pNMHDR->code);
  ThreadState* s = thread_state();
  if (s && s->lockout_notify == m_hWnd) return TRUE;
  if (ReflectLastMsg(hWndCtrl, pResult)) return TRUE;
  AFX_NOTIFY notify{pResult, pNMHDR};
  // The notification code goes in the low word and WM_NOTIFY in the high word, which keeps these
  // apart from WM_COMMAND codes. NM_CLICK is -2, so it is routed as 0x004EFFFE.
  return OnCmdMsg(nID, MAKELONG(nCode, WM_NOTIFY), &notify, nullptr);
}

// Offers the message that the parent is handling to the child that caused it. It reads the
// thread's current message, so it is meaningful only during the dispatch of that message. Returns
// FALSE for a child without a permanent object.
BOOL PASCAL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult) {
  CWnd* pWnd = FromHandlePermanent(hWndChild);
  if (!pWnd) return FALSE;
  // Copied, because the thread's record is overwritten whenever a handler sends another message.
  const MSG msg = *GetCurrentMessage();
  AFX_MANAGE_STATE(pWnd->m_pModuleState);
  return pWnd->OnChildNotify(msg.message, msg.wParam, msg.lParam, pResult);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  switch (message) {
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_PARENTNOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
      // Adding WM_REFLECT_BASE separates a reflected message from the same message sent to the
      // child itself. The qualified call bypasses overrides of OnWndMsg, but GetMessageMap still
      // supplies the map of the object's actual class.
      return CWnd::OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, pResult);
    case WM_COMMAND: {
      int nCode = HIWORD(wParam);
      // Reflected entries are searched under ID 0, since the control is handling its own
      // notification and needs no ID to tell it apart.
      if (CCmdTarget::OnCmdMsg(0, MAKELONG(nCode, WM_REFLECT_BASE + WM_COMMAND), nullptr, nullptr)) {
        if (pResult) *pResult = 1;
        return TRUE;
      }
      return FALSE;
    }
    case WM_NOTIFY: {
      auto* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
      AFX_NOTIFY notify{pResult, pNMHDR};
      return CCmdTarget::OnCmdMsg(0, MAKELONG(static_cast<int>(pNMHDR->code), WM_REFLECT_BASE + WM_NOTIFY), &notify,
                                  nullptr);
    }
    default:
      if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        // Packs handle, device context and type into one structure, which lives only for this
        // call. The type is an offset: WM_CTLCOLORSTATIC is 0x138 and WM_CTLCOLORMSGBOX 0x132,
        // which gives 6, or CTLCOLOR_STATIC.
        AFX_CTLCOLOR ctl{reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam), message - WM_CTLCOLORMSGBOX};
        return CWnd::OnWndMsg(WM_REFLECT_BASE + WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&ctl), pResult);
      }
      return FALSE;
  }
}

namespace {
void send_to_descendants(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm) {
  // The next sibling is read from the child after the message was delivered, so handlers should
  // leave the child and its place among its siblings alone.
  for (HWND hWndChild = ::GetTopWindow(hWnd); hWndChild; hWndChild = ::GetWindow(hWndChild, GW_HWNDNEXT)) {
    if (bOnlyPerm) {
      // Calls the object directly, past whatever procedure the window has installed. Children
      // without a permanent object are skipped, but their descendants are still visited when bDeep
      // is set.
      if (CWnd* pWnd = CWnd::FromHandlePermanent(hWndChild)) AfxCallWndProc(pWnd, hWndChild, message, wParam, lParam);
    } else {
      ::SendMessageA(hWndChild, message, wParam, lParam);
    }
    if (bDeep) send_to_descendants(hWndChild, message, wParam, lParam, bDeep, bOnlyPerm);
  }
}

CString window_text(HWND hWnd) {
  CString text;
  int n = ::GetWindowTextLengthA(hWnd);
  int got = ::GetWindowTextA(hWnd, text.GetBufferSetLength(n), n + 1);
  // The reported length can exceed the text actually copied, so the string is cut to the real
  // count and kept within 0 and n. With n 12 and got 10 the result has 10 characters.
  text.ReleaseBuffer(std::max(0, std::min(got, n)));
  return text;
}
}  // namespace

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm) {
  send_to_descendants(m_hWnd, message, wParam, lParam, bDeep, bOnlyPerm);
}

void CWnd::WinHelp(DWORD_PTR dwData, UINT nCmd) {
  CWinApp* pApp = AfxGetApp();
  CWnd* pTop = GetTopLevelParent();
  ::WinHelpA(pTop ? pTop->m_hWnd : m_hWnd, pApp ? pApp->m_pszHelpFilePath : nullptr, nCmd, dwData);
}

// ---- default handlers -------------------------------------------------------------------------

void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
// Most of these default handlers ignore their parameters and replay the current message through
// Default. Calling one from a derived handler with altered arguments therefore changes nothing.
void CWnd::OnActivateApp(BOOL, DWORD) { Default(); }
void CWnd::OnCancelMode() { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }

HBRUSH CWnd::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  LRESULT result = 0;
  // A control with a permanent object may choose its own brush; only if it declines do the dialog
  // colours or the default apply.
  if (pWnd && FromHandlePermanent(pWnd->m_hWnd) && ReflectLastMsg(pWnd->m_hWnd, &result)) return reinterpret_cast<HBRUSH>(result);
  // A dialog of a module state with its own dialog colours (CWinApp::SetDialogBkColor).
  AFX_MODULE_STATE* state = AfxGetModuleState();
  if (nCtlColor == CTLCOLOR_DLG && state->m_bDialogColors) {
    // The brush is cached in the module state along with the colour it was made for, and is
    // rebuilt only when the two differ. The state keeps ownership, so whoever receives the brush
    // must not delete it.
    if (state->m_hDialogBkBrush == nullptr || state->m_crDialogBrush != state->m_crDialogBk) {
      if (state->m_hDialogBkBrush) ::DeleteObject(state->m_hDialogBkBrush);
      state->m_hDialogBkBrush = ::CreateSolidBrush(state->m_crDialogBk);
      state->m_crDialogBrush = state->m_crDialogBk;
    }
    if (pDC) {
      pDC->SetBkColor(state->m_crDialogBk);
      pDC->SetTextColor(state->m_crDialogText);
    }
    return state->m_hDialogBkBrush;
  }
  return reinterpret_cast<HBRUSH>(Default());
}
void CWnd::OnEnterIdle(UINT, CWnd*) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
BOOL CWnd::OnHelpInfo(HELPINFO*) { return static_cast<BOOL>(Default()); }
void CWnd::OnInitMenu(CMenu*) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
void CWnd::OnMenuSelect(UINT, UINT, HMENU) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
BOOL CWnd::OnNcActivate(BOOL) { return static_cast<BOOL>(Default()); }
BOOL CWnd::OnNcCreate(LPCREATESTRUCT) { return static_cast<BOOL>(Default()); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnStyleChanged(int, LPSTYLESTRUCT) { Default(); }
void CWnd::OnSysColorChange() { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
void CWnd::OnWinIniChange(LPCTSTR) { Default(); }
void CWnd::OnSettingChange(UINT, LPCTSTR) { Default(); }

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT lpDrawItemStruct) {
  if (lpDrawItemStruct->CtlType == ODT_MENU) {
    ThreadState* s = thread_state();
    // For a menu item hwndItem holds the menu's handle, not a window's. If the menu has no
    // permanent object, the message falls through to Default.
    if (CMenu* pMenu = s ? s->menus.lookup_permanent(reinterpret_cast<HMENU>(lpDrawItemStruct->hwndItem)) : nullptr) {
      pMenu->DrawItem(lpDrawItemStruct);
      return;
    }
  } else if (ReflectLastMsg(lpDrawItemStruct->hwndItem)) {
    return;
  }
  Default();
}

void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
  if (lpMeasureItemStruct->CtlType != ODT_MENU) {
    // This structure carries no window handle, only the control's ID, so the child is searched
    // for. TRUE limits the search to permanent objects, the only ones that can take a reflected
    // message.
    if (CWnd* pChild = GetDescendantWindow(static_cast<int>(lpMeasureItemStruct->CtlID), TRUE)) {
      if (ReflectLastMsg(pChild->m_hWnd)) return;
    }
  }
  Default();
}

int CWnd::OnCompareItem(int, LPCOMPAREITEMSTRUCT lpCompareItemStruct) {
  LRESULT result = 0;
  // The child's answer is the sort order that the list control uses, so it has to be handed back
  // as the result.
  if (FromHandlePermanent(lpCompareItemStruct->hwndItem) &&
      ReflectLastMsg(lpCompareItemStruct->hwndItem, &result))
    return static_cast<int>(result);
  return static_cast<int>(Default());
}

void CWnd::OnDeleteItem(int, LPDELETEITEMSTRUCT lpDeleteItemStruct) {
  if (ReflectLastMsg(lpDeleteItemStruct->hwndItem)) return;
  Default();
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar*) {
  // The handle is null for the window's own scroll bars, which have no object to reflect to; those
  // go to Default.
  HWND hWndBar = reinterpret_cast<HWND>(GetCurrentMessage()->lParam);
  if (hWndBar && ReflectLastMsg(hWndBar)) return;
  Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar*) {
  HWND hWndBar = reinterpret_cast<HWND>(GetCurrentMessage()->lParam);
  if (hWndBar && ReflectLastMsg(hWndBar)) return;
  Default();
}

void CWnd::OnParentNotify(UINT message, LPARAM lParam) {
  // Only for creation and destruction does lParam hold the child's handle; for mouse messages it
  // holds coordinates.
  if ((LOWORD(message) == WM_CREATE || LOWORD(message) == WM_DESTROY) && ReflectLastMsg(reinterpret_cast<HWND>(lParam)))
    return;
  Default();
}

void CWnd::OnNcDestroy() {
  CWinThread* pThread = AfxGetThread();
  if (pThread && pThread->m_pMainWnd == this) {
    // The application's main window ends the application; a library's does not.
    if (!AfxGetModuleState()->m_bDLL) ::PostQuitMessage(0);
    // Cleared so that the thread does not keep a pointer to an object about to lose its window and
    // perhaps be deleted.
    pThread->m_pMainWnd = nullptr;
  }
  // The order is fixed: Default still needs the handle and m_pfnSuper, so both are dropped after
  // it. PostNcDestroy comes last because an override may delete the object, and nothing may touch
  // it afterwards.
  Default();
  Detach();
  m_pfnSuper = nullptr;
  PostNcDestroy();
}

// ---- operations -------------------------------------------------------------------------------

namespace {
// GWL_STYLE or GWL_EXSTYLE changed by the bits; nFlags then goes to SetWindowPos.
BOOL modify_style_word(HWND hWnd, int index, DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  DWORD dwStyle = static_cast<DWORD>(::GetWindowLongA(hWnd, index));
  // Removal comes first, so a bit named in both masks ends up set: style 6 with remove 2 and add 3
  // becomes 7.
  DWORD dwNewStyle = (dwStyle & ~dwRemove) | dwAdd;
  // FALSE here means that nothing had to change; SetWindowPos is then skipped too, even if flags
  // were given.
  if (dwStyle == dwNewStyle) return FALSE;
  ::SetWindowLongA(hWnd, index, static_cast<LONG>(dwNewStyle));
  // Windows caches frame data, so a change to borders or caption shows only after a call with
  // SWP_FRAMECHANGED, which the caller passes in nFlags.
  if (nFlags) ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
  return TRUE;
}
}  // namespace

BOOL PASCAL CWnd::ModifyStyle(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  return modify_style_word(hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL PASCAL CWnd::ModifyStyleEx(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  return modify_style_word(hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) { return ModifyStyle(m_hWnd, dwRemove, dwAdd, nFlags); }
BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) { return ModifyStyleEx(m_hWnd, dwRemove, dwAdd, nFlags); }

int CWnd::SetDlgCtrlID(int nID) {
  return static_cast<int>(::SetWindowLongPtrA(m_hWnd, GWLP_ID, static_cast<LONG_PTR>(nID)));
}

void CWnd::GetWindowText(CString& rString) const { rString = window_text(m_hWnd); }

int CWnd::GetDlgItemText(int nID, CString& rString) const {
  // A missing control gives an empty string and 0, the same as a control with no text.
  HWND hWnd = ::GetDlgItem(m_hWnd, nID);
  rString = hWnd ? window_text(hWnd) : CString();
  return rString.GetLength();
}

// A RECT is laid out as two POINTs, so adding 1 to the pointer reaches right and bottom.
void CWnd::ClientToScreen(LPRECT lpRect) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(lpRect));
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(lpRect) + 1);
}

void CWnd::ScreenToClient(LPRECT lpRect) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(lpRect));
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(lpRect) + 1);
}

// Keeps two rectangles: center is what the window is centred on, area is what it must stay inside.
// Both start as the primary screen. A hidden or minimised owner is ignored, so a top-level window
// then goes to the middle of the screen.
void CWnd::CenterWindow(CWnd* pAlternateOwner) {
  CRect window;
  GetWindowRect(&window);
  const bool child = (GetStyle() & WS_CHILD) != 0;
  CRect area(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
  CRect center = area;
  HWND hWndCenter = pAlternateOwner ? pAlternateOwner->m_hWnd : (child ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER));
  if (child && hWndCenter) {
    ::GetClientRect(hWndCenter, &area);
    center = area;
    // A child is positioned in its parent's client coordinates, so the screen rectangle of the
    // alternate owner is converted to them; the count 2 stands for its two corners.
    if (pAlternateOwner) {
      ::GetWindowRect(pAlternateOwner->m_hWnd, &center);
      ::MapWindowPoints(nullptr, ::GetParent(m_hWnd), reinterpret_cast<LPPOINT>(&center), 2);
    }
  } else if (hWndCenter && ::IsWindowVisible(hWndCenter) && !::IsIconic(hWndCenter)) {
    ::GetWindowRect(hWndCenter, &center);
  }
  int left = center.CenterPoint().x - window.Width() / 2;
  int top = center.CenterPoint().y - window.Height() / 2;
  // Clamped to the right edge first and the left edge last. In an area from 0 to 1920, a window
  // 400 wide at 1700 moves to 1520; one 2000 wide gets -80 and then 0, so its left edge stays
  // visible.
  left = std::max<int>(area.left, std::min<int>(left, area.right - window.Width()));
  top = std::max<int>(area.top, std::min<int>(top, area.bottom - window.Height()));
  SetWindowPos(nullptr, left, top, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw) {
  // The size is filled in for the caller. The result is always TRUE, because the system call
  // returns the scroll position, where 0 is a valid value and not a failure.
  lpScrollInfo->cbSize = sizeof(SCROLLINFO);
  ::SetScrollInfo(m_hWnd, nBar, lpScrollInfo, bRedraw);
  return TRUE;
}

BOOL CWnd::GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask) {
  lpScrollInfo->cbSize = sizeof(SCROLLINFO);
  lpScrollInfo->fMask = nMask;
  return ::GetScrollInfo(m_hWnd, nBar, lpScrollInfo);
}

namespace {
// The parent of a child, the owner of anything else.
HWND parent_or_owner(HWND hWnd) {
  if (::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD) return ::GetParent(hWnd);
  return ::GetWindow(hWnd, GW_OWNER);
}
}  // namespace

CWnd* CWnd::GetTopLevelParent() const {
  if (!m_hWnd) return nullptr;
  HWND hWnd = m_hWnd;
  // Climbs through parents and owners alike, so a control in an owned dialog leads to the dialog's
  // owner at the top. A window with neither yields itself.
  for (HWND up; (up = parent_or_owner(hWnd)) != nullptr;) hWnd = up;
  return FromHandle(hWnd);
}

CWnd* CWnd::GetParentOwner() const {
  if (!m_hWnd) return nullptr;
  HWND hWnd = m_hWnd;
  while (hWnd && (::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD)) hWnd = ::GetParent(hWnd);
  // The loop has stopped at the first window that is not a child, so this step gives its owner.
  // For a button in a dialog owned by a frame, the loop stops at the dialog and the result is the
  // frame.
  return FromHandle(hWnd ? parent_or_owner(hWnd) : nullptr);
}

CFrameWnd* CWnd::GetParentFrame() const {
  if (!m_hWnd) return nullptr;
  // The search begins at the parent, so a frame never returns itself.
  for (HWND hWnd = ::GetParent(m_hWnd); hWnd; hWnd = ::GetParent(hWnd)) {
    if (auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, FromHandlePermanent(hWnd))) return frame;
  }
  return nullptr;
}

CFrameWnd* CWnd::GetTopLevelFrame() const {
  if (!m_hWnd) return nullptr;
  // Unlike GetParentFrame, this lets the window itself count as a frame; the loop below then
  // climbs to the outermost one.
  CFrameWnd* top = DYNAMIC_DOWNCAST(CFrameWnd, FromHandlePermanent(m_hWnd));
  if (!top) top = GetParentFrame();
  for (CFrameWnd* up = top ? top->GetParentFrame() : nullptr; up; up = up->GetParentFrame()) top = up;
  return top;
}

namespace {
CWnd* descendant(HWND hWnd, int nID, BOOL bOnlyPerm) {
  // All direct children are tried before any of them is searched in depth, so with duplicate IDs
  // the nearest level wins. With bOnlyPerm, a match that has no permanent object is passed over
  // and the search goes on.
  for (HWND child = ::GetTopWindow(hWnd); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (::GetDlgCtrlID(child) == nID) {
      CWnd* pWnd = bOnlyPerm ? CWnd::FromHandlePermanent(child) : CWnd::FromHandle(child);
      if (pWnd) return pWnd;
    }
  }
  for (HWND child = ::GetTopWindow(hWnd); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (CWnd* pWnd = descendant(child, nID, bOnlyPerm)) return pWnd;
  }
  return nullptr;
}
}  // namespace

CWnd* CWnd::GetDescendantWindow(int nID, BOOL bOnlyPerm) const { return descendant(m_hWnd, nID, bOnlyPerm); }

// Picks the owner for a modal window: the given parent, or else the main window, moved up to the
// nearest window that is not a child.
HWND PASCAL CWnd::GetSafeOwner_(HWND hParent, HWND* pWndTop) {
  HWND hWnd = hParent;
  if (!hWnd) {
    if (CWnd* pMain = AfxGetMainWnd()) hWnd = pMain->m_hWnd;
  }
  // A popup cannot be owned by a child window.
  while (hWnd && (::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD)) hWnd = ::GetParent(hWnd);
  HWND hWndTop = hWnd;
  for (HWND up = hWnd; up; up = ::GetParent(up)) hWndTop = up;
  // Only when no parent was given: the new window should lie above a dialog that is already open,
  // not beneath it.
  if (!hParent && hWnd) hWnd = ::GetLastActivePopup(hWnd);
  if (pWndTop) {
    // The topmost window is disabled only if it is enabled and is not the owner itself. Its handle
    // goes back through pWndTop so that the caller can enable it again; null means there is
    // nothing to undo.
    if (hWndTop && ::IsWindowEnabled(hWndTop) && hWndTop != hWnd) {
      *pWndTop = hWndTop;
      ::EnableWindow(hWndTop, FALSE);
    } else {
      *pWndTop = nullptr;
    }
  }
  return hWnd;
}

CWnd* PASCAL CWnd::GetSafeOwner(CWnd* pParent, HWND* pWndTop) {
  return FromHandle(GetSafeOwner_(pParent ? pParent->m_hWnd : nullptr, pWndTop));
}

int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) {
  // The IDs of the group must be consecutive; 0 is returned when none of the buttons is checked.
  for (int nID = nIDFirstButton; nID <= nIDLastButton; ++nID) {
    if (IsDlgButtonChecked(nID)) return nID;
  }
  return 0;
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
  // Windows would title a box without a caption "Error", whatever its content.
  if (!lpszCaption) lpszCaption = AfxGetAppName();
  return ::MessageBoxA(m_hWnd, lpszText, lpszCaption, nType);
}

// ---- update-UI --------------------------------------------------------------------------------

CCmdUI::CCmdUI() = default;

void CCmdUI::Enable(BOOL bOn) {
  if (m_pMenu) {
    if (m_pSubMenu) return;  // popups stay as they are
    m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
  } else if (m_pOther) {
    // Move the focus away from a control before it is disabled.
    if (!bOn && ::GetFocus() == m_pOther->m_hWnd) {
      // A disabled window that kept the focus would leave the keyboard without a working target,
      // so the dialog is told to go to the next control.
      if (HWND hParent = ::GetParent(m_pOther->m_hWnd)) ::SendMessageA(hParent, WM_NEXTDLGCTL, 0, FALSE);
    }
    m_pOther->EnableWindow(bOn);
  }
  // Tells DoUpdate that a handler has decided the state, so that its automatic enabling stays out
  // of the way.
  m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck) {
  if (m_pMenu) {
    if (m_pSubMenu) return;
    m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
  } else if (m_pOther) {
    // Only a window that describes itself as a button is sent BM_SETCHECK; to another control that
    // number could mean something else.
    if (m_pOther->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON) m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck));
  }
}

// The other items of the group are not cleared here, so each one's own update handler has to pass
// FALSE.
void CCmdUI::SetRadio(BOOL bOn) { SetCheck(bOn ? 1 : 0); }

void CCmdUI::SetText(LPCTSTR lpszText) {
  if (m_pMenu) {
    if (m_pSubMenu) return;
    // ModifyMenu replaces the item's flags as a whole, so the grey and check states are read first
    // and passed along with the new text.
    UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, lpszText);
  } else if (m_pOther) {
    CString current;
    m_pOther->GetWindowText(current);
    // Setting the same text again would only repaint the control.
    if (current != lpszText) m_pOther->SetWindowText(lpszText);
  }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
  if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF) return TRUE;  // separators and the like
  m_bEnableChanged = FALSE;
  BOOL bResult = pTarget->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this, nullptr);
  // No handler called Enable, so the state follows from whether the command can be carried out.
  // Passing info makes OnCmdMsg look for a handler without running it: an item with a command
  // handler is enabled, one without is greyed.
  if (bDisableIfNoHndler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info{nullptr, nullptr};
    BOOL bHandler = pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info);
    Enable(bHandler);
  }
  return bResult;
}

// ---- wait cursor ------------------------------------------------------------------------------

CWaitCursor::CWaitCursor() { qv::mfc::wait_cursor(1); }
// Takes back the 1 passed by the constructor, so the sum is unchanged once nested objects are
// gone; Restore passes 0 and leaves it alone.
CWaitCursor::~CWaitCursor() { qv::mfc::wait_cursor(-1); }
void CWaitCursor::Restore() { qv::mfc::wait_cursor(0); }
