// The window half's thread state and what it adds to the application core: the message pump,
// the PreTranslateMessage chain, idle work (update-UI, freeing temporary objects), help, the
// wait cursor, and message boxes through the user area.
#include <algorithm>

#include "mfc/controls.h"
#include "mfc/dc.h"
#include "mfc/frame.h"
#include "thread_state.h"

namespace qv::mfc {

struct MessageMapAccess {
  static const AFX_MSGMAP* map_of(const CCmdTarget* target) { return target->GetMessageMap(); }
};

namespace {

// Destroyed at thread exit; t_torn_down then keeps later callers (static objects' destructors
// on the main thread) away from it.
struct ThreadStateOwner {
  std::unique_ptr<ThreadState> state;
  ~ThreadStateOwner();
};
thread_local bool t_torn_down = false;
thread_local ThreadStateOwner t_owner;

ThreadStateOwner::~ThreadStateOwner() {
  t_torn_down = true;
  state.reset();
}

}  // namespace

ThreadState::ThreadState() = default;

ThreadState::~ThreadState() {
  windows.delete_temporaries([](CWnd& w) { w.m_hWnd = nullptr; });
  menus.delete_temporaries([](CMenu& m) { m.m_hMenu = nullptr; });
  image_lists.delete_temporaries([](CImageList& l) { l.m_hImageList = nullptr; });
  dcs.delete_temporaries([](CDC& dc) { dc.m_hDC = dc.m_hAttribDC = nullptr; });
  gdi_objects.delete_temporaries([](CGdiObject& o) { o.m_hObject = nullptr; });
}

ThreadState* thread_state() {
  if (t_torn_down) return nullptr;
  if (!t_owner.state) t_owner.state = std::make_unique<ThreadState>();
  return t_owner.state.get();
}

void delete_temp_maps() {
  ThreadState* s = thread_state();
  if (!s || s->temp_lock > 0) return;
  CWnd::DeleteTempMap();
  CMenu::DeleteTempMap();
  CImageList::DeleteTempMap();
  CDC::DeleteTempMap();
  CGdiObject::DeleteTempMap();
}

void wait_cursor(int code) {
  ThreadState* s = thread_state();
  if (!s) return;
  HCURSOR wait = ::LoadCursorA(nullptr, IDC_WAIT);
  if (code > 0) {
    if (s->wait_cursor_count++ == 0) s->cursor_before_wait = ::GetCursor();
    ::SetCursor(wait);
  } else if (code < 0) {
    if (s->wait_cursor_count == 0) return;
    if (--s->wait_cursor_count == 0) {
      ::SetCursor(s->cursor_before_wait ? s->cursor_before_wait : ::LoadCursorA(nullptr, IDC_ARROW));
    }
  } else if (s->wait_cursor_count > 0) {
    ::SetCursor(wait);
  }
}

namespace {

MSG& current_pumped() {
  static thread_local MSG msg{};
  return msg;
}

BOOL pump_message(CWinThread* thread) {
  MSG& msg = current_pumped();
  if (!::GetMessageA(&msg, nullptr, 0, 0)) return FALSE;
  if (msg.message != WM_KICKIDLE && !thread->PreTranslateMessage(&msg)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  return TRUE;
}

int run(CWinThread* thread) {
  bool idle = true;
  LONG idle_count = 0;
  MSG peek;
  for (;;) {
    while (idle && !::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!thread->OnIdle(idle_count++)) idle = false;
    }
    do {
      if (!thread->PumpMessage()) return thread->ExitInstance();
      if (thread->IsIdleMessage(&current_pumped())) {
        idle = true;
        idle_count = 0;
      }
    } while (::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE));
  }
}

BOOL pre_translate_message(CWinThread* thread, MSG* msg) {
  if (!msg->hwnd) {
    // A thread message: the thread object's ON_THREAD_MESSAGE entries.
    const AFX_MSGMAP_ENTRY* entry =
        CCmdTarget::FindMessageEntry(MessageMapAccess::map_of(thread), msg->message, 0, 0);
    if (entry) {
      AFX_MSGCALL call;
      call.message = msg->message;
      call.wParam = msg->wParam;
      call.lParam = msg->lParam;
      if (entry->pfn(thread, call)) return TRUE;
    }
  }
  CWnd* main = thread->GetMainWnd();
  HWND stop = main ? main->m_hWnd : nullptr;
  if (CWnd::WalkPreTranslateTree(stop, msg)) return TRUE;
  if (main && msg->hwnd) {
    // A modeless window outside the main window still gets the main window's translation.
    CWnd* wnd = CWnd::FromHandle(msg->hwnd);
    CWnd* top = wnd ? wnd->GetTopLevelParent() : nullptr;
    if (top != main) return main->PreTranslateMessage(msg);
  }
  return FALSE;
}

// Update-UI for a window and everything in it.
void update_ui(CWnd* wnd) {
  if (!wnd || !wnd->m_hWnd || !::IsWindowVisible(wnd->m_hWnd)) return;
  AfxCallWndProc(wnd, wnd->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
  wnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
}

BOOL on_idle(CWinThread* thread, LONG count) {
  if (count <= 0) {
    ThreadState* s = thread_state();
    CWnd* main = thread->GetMainWnd();
    update_ui(main);
    if (s) {
      const std::vector<CFrameWnd*> frames = s->frames;
      for (CFrameWnd* frame : frames) {
        if (frame != main && std::find(s->frames.begin(), s->frames.end(), frame) != s->frames.end()) update_ui(frame);
      }
    }
  } else if (count == 1) {
    delete_temp_maps();
  }
  return count < 1;
}

BOOL is_idle_message(CWinThread*, MSG* msg) {
  ThreadState* s = thread_state();
  if (msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) {
    // Repeated moves to the same place do not make idle work due.
    if (s && s->last_mouse_move.x == msg->pt.x && s->last_mouse_move.y == msg->pt.y) return FALSE;
    if (s) s->last_mouse_move = msg->pt;
    return TRUE;
  }
  return msg->message != WM_PAINT && msg->message != 0x0118 /* the system's caret timer */;
}

void win_help(CWinApp* app, DWORD_PTR data, UINT command) {
  CWnd* main = AfxGetMainWnd();
  ::WinHelpA(main ? main->m_hWnd : nullptr, app->m_pszHelpFilePath, command, data);
}

void do_wait_cursor(CWinApp*, int code) { wait_cursor(code); }

int show_message_box(LPCTSTR text, LPCTSTR caption, UINT type, UINT) {
  HWND owner = CWnd::GetSafeOwner_(nullptr, nullptr);
  return ::MessageBoxA(owner, text, caption, type);
}

const WindowSupport kWindowSupport{&run, &pre_translate_message, &pump_message, &on_idle, &is_idle_message, &win_help,
                                   &do_wait_cursor};

// The window half takes over the application core's window functions while it is loaded.
struct Installer {
  Installer() {
    set_window_support(&kWindowSupport);
    previous = set_message_box_handler(&show_message_box);
  }
  ~Installer() {
    set_window_support(nullptr);
    set_message_box_handler(previous);
  }
  MessageBoxHandler previous;
} const installer;

}  // namespace
}  // namespace qv::mfc
