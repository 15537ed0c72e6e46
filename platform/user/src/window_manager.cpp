// The window manager's tables, thread queues, window classes, and the creation and destruction
// of windows with their message sequences.
#include "wm.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "kernel/threads.h"
#include "text/codepage.h"
#include "user/menus.h"

namespace qv::user::detail {

// Built on first use, which lets static initialisers in other source files register their system
// classes before main starts.
WindowManager& WindowManager::get() {
  static WindowManager wm;
  return wm;
}

// Names match without regard to case, but atom_names keeps the spelling first given. The caller
// holds the lock.
ATOM WindowManager::add_atom(std::string_view name) {
  std::string key = qv::text::to_upper(name);
  if (auto it = atoms.find(key); it != atoms.end()) return it->second;
  // Numbers follow the table size from 0xC000 up to 0xFFFF, which allows 0x4000 names. Removing
  // entries would make a later name receive a number already in use.
  const ATOM atom = static_cast<ATOM>(0xC000 + atoms.size());
  if (atoms.size() >= 0x4000) return 0;
  atoms.emplace(key, atom);
  atom_names.emplace(atom, std::string(name));
  return atom;
}

// Takes no lock itself; the caller must hold wm.mutex. The shared pointer keeps the record alive
// even after the window leaves the table, so holding one does not prove that the window still
// exists.
std::shared_ptr<Window> WindowManager::find(HWND hwnd) const {
  auto it = windows.find(hwnd);
  return it == windows.end() ? nullptr : it->second;
}

std::shared_ptr<ThreadQueue> WindowManager::queue_of(DWORD thread) const {
  auto it = queues.find(thread);
  return it == queues.end() ? nullptr : it->second;
}

HWND WindowManager::allocate_handle() {
  const auto value = next_handle;
  // Handles grow by 4 and are not taken back, so the handle of a destroyed window is not soon
  // given to a new one.
  next_handle += 4;
  return reinterpret_cast<HWND>(value);
}

HWND WindowManager::root_of(HWND h) const {
  auto w = find(h);
  while (w && w->parent) {
    auto p = find(w->parent);
    // A parent that has already left the table ends the climb, and the last window found counts as
    // the root. Owners are not followed.
    if (!p) break;
    w = p;
  }
  return w ? w->handle : nullptr;
}

// Points into live tables: a parent's children, message_only or top_level. Use it just while the
// lock is held. Null means the parent is gone and there is no list to update.
std::vector<HWND>* WindowManager::siblings_of(const Window& w) {
  if (w.parent) {
    auto p = find(w.parent);
    return p ? &p->children : nullptr;
  }
  return w.message_only ? &message_only : &top_level;
}

bool same_name(std::string_view a, std::string_view b) { return qv::text::equals_nocase(a, b); }

std::string name_of(LPCSTR name_or_atom) {
  if (!name_or_atom) return {};
  if (IS_INTRESOURCE(name_or_atom)) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name_or_atom));
    if (atom == 0x8002) return "#32770";  // WC_DIALOG
    auto& wm = WindowManager::get();
    if (auto it = wm.atom_names.find(atom); it != wm.atom_names.end()) return it->second;
    // An atom without a known name becomes its decimal form, so 0x1234 gives "#4660".
    return "#" + std::to_string(atom);
  }
  return name_or_atom;
}

// Application classes win over system classes, so a program can register its own class under a
// system name. Call it with the lock held, since it walks the class table and may look up atom
// names.
std::shared_ptr<WindowClass> WindowManager::find_class(LPCSTR name_or_atom, HINSTANCE instance) const {
  const std::string name = name_of(name_or_atom);
  if (name.empty()) return nullptr;
  std::shared_ptr<WindowClass> global;
  for (const auto& c : classes) {
    if (c->system || !same_name(c->name, name)) continue;
    // An instance match ends the search at once, and a null instance on either side matches too. A
    // CS_GLOBALCLASS class of another module is just remembered, in case no closer match follows.
    if (c->instance == instance || !instance || !c->instance) return c;
    if (c->style & CS_GLOBALCLASS) global = c;
  }
  if (global) return global;
  for (const auto& c : classes)
    if (c->system && same_name(c->name, name)) return c;
  return nullptr;
}

// ---- thread queues -------------------------------------------------------------------------

DWORD current_thread() { return GetCurrentThreadId(); }

namespace {

// Ends a thread's part in the window manager: sends waiting on it fail, its windows go without
// messages (the thread can no longer run their procedures).
void end_thread(const std::shared_ptr<ThreadQueue>& q) {
  auto& wm = WindowManager::get();
  std::vector<std::shared_ptr<Window>> gone;
  {
    std::lock_guard lock(wm.mutex);
    q->alive = false;
    // Each waiting sender gets a failed result and is woken; otherwise it would wait for a thread
    // that is ending.
    for (auto& s : q->sent) {
      s->done = true;
      s->failed = true;
      s->result = 0;
      if (auto sender = wm.queue_of(s->sender)) sender->cv.notify_all();
    }
    q->sent.clear();
    // Windows are gathered before any is erased, because erasing would disturb the walk over the
    // map. The shared pointers in gone also delay the destruction of their states.
    for (auto& [h, w] : wm.windows)
      if (w->thread == q->thread_id) gone.push_back(w);
    for (auto& w : gone) {
      wm.windows.erase(w->handle);
      // A parent owned by the same thread may have been erased a moment earlier. siblings_of then
      // returns null and the child list goes away with the parent.
      if (auto* sib = wm.siblings_of(*w)) std::erase(*sib, w->handle);
      if (w->cls) --w->cls->windows;
    }
    wm.queues.erase(q->thread_id);
  }
  gone.clear();  // window states are destroyed outside the lock
}

// Its destructor runs at thread exit and hands the queue to end_thread. A thread that made no
// queue has nothing to end.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (queue) end_thread(queue);
  }
};

// The main thread's copy is destroyed before objects of static duration, so the window manager
// still exists when end_thread uses it.
thread_local QueueHolder t_queue;

}  // namespace

std::shared_ptr<ThreadQueue> current_queue() {
  // A thread gets its queue on first need. The queue is then listed under the thread's id, so that
  // other threads can find it through queue_of.
  if (!t_queue.queue) {
    auto q = std::make_shared<ThreadQueue>();
    q->thread_id = current_thread();
    auto& wm = WindowManager::get();
    std::lock_guard lock(wm.mutex);
    wm.queues[q->thread_id] = q;
    t_queue.queue = q;
  }
  return t_queue.queue;
}

// The lock is released before the record is returned, so the window may be unlinked at any moment
// afterwards. Take the lock again to read fields that other threads change.
std::shared_ptr<Window> window_or_error(HWND hwnd) {
  auto& wm = WindowManager::get();
  std::shared_ptr<Window> w;
  {
    std::lock_guard lock(wm.mutex);
    w = wm.find(hwnd);
  }
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

LRESULT call_proc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // A null procedure answers every message with 0.
  return proc ? proc(hwnd, msg, wparam, lparam) : 0;
}

Target target_of(HWND hwnd) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(hwnd);
  if (!w) return {};
  // Copies procedure and thread under the lock, so the caller can deliver a message after the lock
  // is gone. An unknown window gives an empty Target.
  return {w->proc, w->thread};
}

// ---- geometry ------------------------------------------------------------------------------

RECT frame_for_style(DWORD style, DWORD exstyle, bool menu_bar) {
  int edge = 0;
  // One base edge applies, and the sizing frame wins over the dialog frame, which wins over the
  // plain border. The client and static edges are then added on top.
  if (style & WS_THICKFRAME)
    edge = kSizingFrame;
  else if ((style & WS_DLGFRAME) || (exstyle & WS_EX_DLGMODALFRAME))
    edge = kDialogFrame;
  else if (style & WS_BORDER)
    edge = kBorder;
  if (exstyle & WS_EX_CLIENTEDGE) edge += kEdge;
  if (exstyle & WS_EX_STATICEDGE) edge += kBorder;
  RECT f{edge, edge, edge, edge};
  // WS_CAPTION is made of WS_BORDER and WS_DLGFRAME, so the whole mask must match; testing for any
  // bit would give a caption to a window with just a border.
  if ((style & WS_CAPTION) == WS_CAPTION) f.top += (exstyle & WS_EX_TOOLWINDOW) ? kSmallCaption : kCaption;
  if (menu_bar) f.top += kMenuBar;
  return f;
}

RECT default_client_rect(const Window& w, const RECT& r) {
  // The menu bar takes up room on windows without WS_CHILD alone.
  const RECT f = frame_for_style(w.style, w.exstyle, w.menu && !(w.style & WS_CHILD));
  RECT c{r.left + f.left, r.top + f.top, r.right - f.right, r.bottom - f.bottom};
  // Scroll bars take their strip from the right and the bottom, inside the frame. The result stays
  // in the coordinates of r.
  if (w.style & WS_VSCROLL) c.right -= kScrollBar;
  if (w.style & WS_HSCROLL) c.bottom -= kScrollBar;
  // A window smaller than its frame gets an empty client area, not a negative one.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

// A window's rect is relative to its parent's client area, so this function and
// client_origin_on_screen call each other up to the top. With a parent at 100,50 whose client
// starts at 4,23, a child at 10,10 lies at 114,83. The lock must be held.
POINT window_origin_on_screen(const WindowManager& wm, const Window& w) {
  POINT p{w.rect.left, w.rect.top};
  if (w.parent) {
    if (auto parent = wm.find(w.parent)) {
      const POINT o = client_origin_on_screen(wm, *parent);
      p.x += o.x;
      p.y += o.y;
    }
  }
  return p;
}

POINT client_origin_on_screen(const WindowManager& wm, const Window& w) {
  POINT p = window_origin_on_screen(wm, w);
  p.x += w.client.left;
  p.y += w.client.top;
  return p;
}

// The caller holds wm.mutex. Time and cursor position are those of the moment of posting, not of
// retrieval. The bits are merged into new_bits before waiters on the queue are woken.
void post_locked(ThreadQueue& q, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT bits) {
  auto& wm = WindowManager::get();
  MSG m{hwnd, msg, wparam, lparam, GetTickCount(), wm.cursor};
  q.posted.push_back(m);
  q.new_bits |= bits;
  q.cv.notify_all();
}

}  // namespace qv::user::detail

using namespace qv::user::detail;

namespace qv::user {

bool register_system_class(const WNDCLASSEXA& wc) {
  if (!wc.lpszClassName || IS_INTRESOURCE(wc.lpszClassName)) return false;
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  // A second registration under the same name is refused and the first stays in force.
  for (const auto& c : wm.classes)
    if (c->system && same_name(c->name, wc.lpszClassName)) return false;
  auto c = std::make_shared<WindowClass>();
  c->name = wc.lpszClassName;
  c->atom = wm.add_atom(c->name);
  // System classes are marked global, and negative extra sizes count as 0.
  c->style = wc.style | CS_GLOBALCLASS;
  c->proc = wc.lpfnWndProc;
  c->cls_extra = std::max(0, wc.cbClsExtra);
  c->wnd_extra = std::max(0, wc.cbWndExtra);
  c->extra.assign(c->cls_extra, 0);
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  c->icon = wc.hIcon;
  c->system = true;
  wm.classes.push_back(std::move(c));
  return true;
}

void set_window_state(HWND hwnd, std::unique_ptr<WindowState> state) {
  auto& wm = WindowManager::get();
  // Declared outside the locked block, so that the old state's destructor runs after the lock is
  // released and may call back into the window manager.
  std::unique_ptr<WindowState> old;
  {
    std::lock_guard lock(wm.mutex);
    auto w = wm.find(hwnd);
    if (!w) return;
    old = std::move(w->state);
    w->state = std::move(state);
  }
}

// The window keeps ownership. The pointer is good until the state is replaced or the window record
// goes away.
WindowState* window_state(HWND hwnd) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(hwnd);
  return w ? w->state.get() : nullptr;
}

POINT last_input_point() {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  return wm.last_input;
}

}  // namespace qv::user

// ---- classes -------------------------------------------------------------------------------

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
  // The size must match exactly, so a caller that leaves cbSize unset is refused.
  if (!wc || !wc->lpszClassName || wc->cbClsExtra < 0 || wc->cbWndExtra < 0 ||
      (wc->cbSize != sizeof(WNDCLASSEXA))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string name = name_of(wc->lpszClassName);
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  for (const auto& c : wm.classes) {
    if (c->system || !same_name(c->name, name)) continue;
    // Two modules may use the same name as long as neither class is global. Names of system
    // classes are skipped and stay open to applications.
    if (c->instance == wc->hInstance || ((c->style | wc->style) & CS_GLOBALCLASS)) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto c = std::make_shared<WindowClass>();
  c->name = name;
  c->atom = wm.add_atom(name);
  // Happens when the atom table is full. The class is not listed yet, so there is nothing to undo.
  if (!c->atom) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->cls_extra = wc->cbClsExtra;
  c->wnd_extra = wc->cbWndExtra;
  c->extra.assign(c->cls_extra, 0);
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->icon_small = wc->hIconSm;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  if (wc->lpszMenuName) {
    // The menu is kept either as a resource number or as a copy of its name; it is not loaded
    // until a window needs it.
    if (IS_INTRESOURCE(wc->lpszMenuName))
      c->menu_ordinal = reinterpret_cast<ULONG_PTR>(wc->lpszMenuName);
    else
      c->menu_name = wc->lpszMenuName;
  }
  // Read before the move, which leaves c null.
  const ATOM atom = c->atom;
  wm.classes.push_back(std::move(c));
  return atom;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Fills in cbSize, so the size check in RegisterClassExA passes. The older structure has no
  // small icon, hence the null at the end.
  WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra,
                 wc->hInstance, wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName,
                 wc->lpszClassName, nullptr};
  return RegisterClassExA(&ex);
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  const std::string name = name_of(lpClassName);
  for (auto it = wm.classes.begin(); it != wm.classes.end(); ++it) {
    auto& c = **it;
    if (c.system || !same_name(c.name, name)) continue;
    // As in find_class, a null instance on either side matches. System classes cannot be removed
    // here.
    if (c.instance != hInstance && hInstance && c.instance) continue;
    // Live windows still use the class record, so it stays until the count kept by creation and
    // destruction drops to 0.
    if (c.windows > 0) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
    wm.classes.erase(it);
    return TRUE;
  }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

BOOL WINAPI GetClassInfoExA(HINSTANCE hInstance, LPCSTR lpszClass, LPWNDCLASSEXA wc) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  auto c = wm.find_class(lpszClass, hInstance);
  if (!c || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = c->cls_extra;
  wc->cbWndExtra = c->wnd_extra;
  wc->hInstance = c->system ? nullptr : c->instance;
  wc->hIcon = c->icon;
  wc->hIconSm = c->icon_small;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  // A menu name points into the class record, so the caller must not use it once the class is
  // gone. lpszClassName below simply hands back the caller's own pointer.
  wc->lpszMenuName = c->menu_ordinal ? MAKEINTRESOURCE(c->menu_ordinal)
                                     : (c->menu_name.empty() ? nullptr : c->menu_name.c_str());
  wc->lpszClassName = lpszClass;
  // The atom is nonzero for a registered application class and so also serves as TRUE.
  return c->atom;
}

BOOL WINAPI GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASSA wc) {
  WNDCLASSEXA ex{};
  ex.cbSize = sizeof ex;
  if (!wc || !GetClassInfoExA(hInstance, lpClassName, &ex)) return FALSE;
  *wc = WNDCLASSA{ex.style, ex.lpfnWndProc, ex.cbClsExtra, ex.cbWndExtra, ex.hInstance, ex.hIcon,
                  ex.hCursor, ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
  return TRUE;
}

int WINAPI GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
  auto w = window_or_error(hWnd);
  if (!w || !lpClassName || nMaxCount <= 0) return 0;
  const std::string& name = w->cls->name;
  // One place is kept for the terminator: "ScrollBar" with nMaxCount 5 is cut to "Scro" and the
  // result is 4.
  const int n = std::min<int>(static_cast<int>(name.size()), nMaxCount - 1);
  std::memcpy(lpClassName, name.data(), n);
  lpClassName[n] = '\0';
  return n;
}

namespace {

// Serves the four Get and Set functions below. Without set it just reads; with it, the old value
// is returned and the new one stored. The class record is shared, so a change concerns every
// window of the class.
ULONG_PTR class_long(HWND hWnd, int nIndex, std::optional<LONG_PTR> set, bool wide) {
  auto w = window_or_error(hWnd);
  if (!w) return 0;
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  auto& c = *w->cls;
  if (nIndex >= 0) {
    const std::size_t size = wide ? sizeof(LONG_PTR) : sizeof(LONG);
    // The whole value must fit in the extra bytes. With 8 bytes, a 4-byte value at index 4 fits,
    // while one at index 6 would end at 10 and is refused.
    if (static_cast<std::size_t>(nIndex) + size > c.extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG_PTR old = 0;
    std::memcpy(&old, c.extra.data() + nIndex, size);
    if (set) std::memcpy(c.extra.data() + nIndex, &*set, size);
    return static_cast<ULONG_PTR>(wide ? old : static_cast<LONG_PTR>(static_cast<DWORD>(old)));
  }
  ULONG_PTR old = 0;
  // One helper for fields of different types: the casts carry handles, procedures and integers
  // through the same integer result.
  auto swap = [&](auto& field) {
    old = (ULONG_PTR)field;
    if (set) field = (std::remove_reference_t<decltype(field)>)(*set);
  };
  switch (nIndex) {
    case GCL_STYLE: swap(c.style); break;
    // Reaches windows created later; existing ones keep the procedure copied into their own record
    // by CreateWindowExA.
    case GCLP_WNDPROC: swap(c.proc); break;
    // Read-only, because the extra bytes were allocated with this size at registration.
    case GCL_CBCLSEXTRA: old = c.cls_extra; break;
    // Takes effect for new windows, whose extra bytes are allocated with this size at creation.
    case GCL_CBWNDEXTRA: swap(c.wnd_extra); break;
    case GCLP_HMODULE: swap(c.instance); break;
    case GCLP_HICON: swap(c.icon); break;
    case GCLP_HICONSM: swap(c.icon_small); break;
    case GCLP_HCURSOR: swap(c.cursor); break;
    case GCLP_HBRBACKGROUND: swap(c.background); break;
    case GCW_ATOM: old = c.atom; break;
    case GCLP_MENUNAME: old = c.menu_ordinal; break;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
  return old;
}

}  // namespace

DWORD WINAPI GetClassLongA(HWND hWnd, int nIndex) { return static_cast<DWORD>(class_long(hWnd, nIndex, std::nullopt, false)); }
ULONG_PTR WINAPI GetClassLongPtrA(HWND hWnd, int nIndex) { return class_long(hWnd, nIndex, std::nullopt, true); }
DWORD WINAPI SetClassLongA(HWND hWnd, int nIndex, LONG v) { return static_cast<DWORD>(class_long(hWnd, nIndex, v, false)); }
ULONG_PTR WINAPI SetClassLongPtrA(HWND hWnd, int nIndex, LONG_PTR v) { return class_long(hWnd, nIndex, v, true); }

// ---- creation ------------------------------------------------------------------------------

namespace {

// Removes a window whose WM_NCDESTROY has been handled. Returns what must be released outside
// the lock (the window record itself, with its state).
std::shared_ptr<Window> unlink_window(HWND h, HMENU& menu_to_destroy) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(h);
  if (!w) return nullptr;
  // Must come before the record is released, as it holds the parent handle that leads to the right
  // sibling list.
  if (auto* sib = wm.siblings_of(*w)) std::erase(*sib, h);
  wm.windows.erase(h);
  --w->cls->windows;
  // The menu of a top-level window is handed back so that the caller can destroy it without the
  // lock.
  if (!(w->style & WS_CHILD)) menu_to_destroy = w->menu;
  if (auto q = wm.queue_of(w->thread)) {
    // Timers and posted messages still addressed to the window are dropped, so its thread does not
    // retrieve them for a handle that no longer exists.
    std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == h; });
    std::erase_if(q->posted, [&](const MSG& m) { return m.hwnd == h; });
    // Sends that other threads made to the window and that its thread has not taken yet fail now:
    // nobody will ever answer them, and their senders stop waiting at once.
    std::erase_if(q->sent, [&](const std::shared_ptr<SentMessage>& s) {
      if (s->hwnd != h) return false;
      s->done = true;
      s->failed = true;
      s->result = 0;
      if (auto sender = wm.queue_of(s->sender)) sender->cv.notify_all();
      return true;
    });
    // The queue and the other windows must not keep the dead handle, so each reference to it is
    // cleared. Windows it owned are left without an owner and are not destroyed here.
    if (q->focus == h) q->focus = nullptr;
    if (q->active == h) q->active = nullptr;
    if (q->capture == h) q->capture = nullptr;
    if (q->help_mode == h) q->help_mode = nullptr;
  }
  for (auto& [handle, other] : wm.windows) {
    if (other->last_active_popup == h) other->last_active_popup = nullptr;
    if (other->owner == h) other->owner = nullptr;
  }
  if (wm.foreground == h) wm.foreground = nullptr;
  return w;
}

void send_destroy(HWND h) {
  // WM_DESTROY goes from the top down: a window hears it while its children still exist.
  SendMessageA(h, WM_DESTROY, 0, 0);
  std::vector<HWND> kids;
  {
    auto& wm = WindowManager::get();
    std::lock_guard lock(wm.mutex);
    // Works on a copy, since handlers may create or destroy children meanwhile. Each child is
    // looked up again before its turn.
    if (auto w = wm.find(h)) kids = w->children;
  }
  for (HWND k : kids) {
    {
      auto& wm = WindowManager::get();
      std::lock_guard lock(wm.mutex);
      auto kw = wm.find(k);
      if (!kw) continue;
      // Set before the child hears WM_DESTROY, so a DestroyWindow call on it from a handler
      // returns at once and does not start a second round.
      kw->destroying = true;
    }
    send_destroy(k);
  }
}

void send_nc_destroy(HWND h) {
  std::vector<HWND> kids;
  {
    auto& wm = WindowManager::get();
    std::lock_guard lock(wm.mutex);
    if (auto w = wm.find(h)) kids = w->children;
  }
  // The opposite order to send_destroy: children get WM_NCDESTROY and leave the tables before
  // their parent does.
  for (HWND k : kids) send_nc_destroy(k);
  // Handlers run during the recursion may already have removed this window.
  if (!IsWindow(h)) return;
  SendMessageA(h, WM_NCDESTROY, 0, 0);
  HMENU menu = nullptr;
  auto gone = unlink_window(h, menu);
  drop_surface(*gone);
  if (menu) destroy_menu_of_window(menu);
  gone.reset();  // the window's state goes now, outside the lock
}

void parent_notify(HWND child, UINT event) {
  auto& wm = WindowManager::get();
  HWND cur = child;
  for (;;) {
    HWND parent;
    UINT_PTR id;
    {
      std::lock_guard lock(wm.mutex);
      auto w = wm.find(cur);
      // The climb ends at the first window that is not a child, has no parent or carries
      // WS_EX_NOPARENTNOTIFY. The lock is taken anew for each step, because the handler called in
      // between may have changed the tree.
      if (!w || !(w->style & WS_CHILD) || (w->exstyle & WS_EX_NOPARENTNOTIFY) || !w->parent) return;
      parent = w->parent;
      id = w->id;
    }
    SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, id), reinterpret_cast<LPARAM>(child));
    cur = parent;
  }
}

}  // namespace

namespace {

// Planned creation failures by upper-cased class name (tests only).
std::mutex g_failures_mutex;
std::map<std::string, int> g_creation_failures;

std::string upper_name(const std::string& name) {
  std::string upper = name;
  // toupper is defined for unsigned char values and EOF; a plain char above 0x7F could be
  // negative, hence the cast.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

bool creation_fails(LPCSTR lpClassName) {
  if (IS_INTRESOURCE(lpClassName)) return false;
  std::lock_guard lock(g_failures_mutex);
  auto it = g_creation_failures.find(upper_name(lpClassName));
  if (it == g_creation_failures.end()) return false;
  // Each matching call uses up one planned failure. With a count of 2 the first two creations
  // fail, and the third finds no entry and goes ahead. Classes given by atom are not matched.
  if (--it->second <= 0) g_creation_failures.erase(it);
  return true;
}

}  // namespace

namespace qv::user::testing {

void fail_window_creation(const std::string& class_name, int nCount) {
  std::lock_guard lock(g_failures_mutex);
  // A new count replaces the old one and does not add to it; 0 or less cancels the plan.
  if (nCount <= 0) g_creation_failures.erase(upper_name(class_name));
  else g_creation_failures[upper_name(class_name)] = nCount;
}

void clear_creation_failures() {
  std::lock_guard lock(g_failures_mutex);
  g_creation_failures.clear();
}

}  // namespace qv::user::testing

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X,
                            int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam) {
  // Planned failures come first, before a queue, record or handle exists, so there is nothing to
  // clean up.
  if (lpClassName && creation_fails(lpClassName)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto& wm = WindowManager::get();
  // Makes sure the creating thread has a queue, which the window needs in order to receive
  // messages. It takes the lock itself, so it is called ahead of the locked block.
  auto queue = current_queue();
  auto w = std::make_shared<Window>();
  {
    std::lock_guard lock(wm.mutex);
    auto cls = wm.find_class(lpClassName, hInstance);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    w->cls = cls;
    if (hWndParent == HWND_MESSAGE) {
      w->message_only = true;
      // Clearing WS_CHILD here makes all later tests treat the window as one without a parent.
      dwStyle &= ~static_cast<DWORD>(WS_CHILD);
    } else if (dwStyle & WS_CHILD) {
      if (!hWndParent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
      }
      if (!wm.find(hWndParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      w->parent = hWndParent;
      // For a child, hMenu carries its numeric id, so it is neither checked nor stored as a menu.
      w->id = reinterpret_cast<UINT_PTR>(hMenu);
    } else if (hWndParent) {
      if (!wm.find(hWndParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      // The owner is the top-level window above the one given: naming a button as parent makes its
      // dialog the owner.
      w->owner = wm.root_of(hWndParent);
    }
  }
  if (!(dwStyle & WS_CHILD) && hMenu && !IsMenu(hMenu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  const bool overlapped = !(dwStyle & (WS_POPUP | WS_CHILD)) && !w->message_only;
  if (overlapped) dwStyle |= WS_CLIPSIBLINGS | WS_CAPTION;
  // CW_USEDEFAULT in X settles Y as well, whatever Y holds; the width does the same for the
  // height. Windows that are not overlapped get 0.
  if (X == CW_USEDEFAULT) {
    X = overlapped ? 32 : 0;
    Y = overlapped ? 32 : 0;
  }
  if (nWidth == CW_USEDEFAULT) {
    nWidth = overlapped ? 640 : 0;
    nHeight = overlapped ? 480 : 0;
  }
  if ((dwStyle & WS_THICKFRAME) || overlapped) {
    MINMAXINFO mmi{};
    mmi.ptMaxSize = {kScreenWidth + 2 * kSizingFrame, kScreenHeight + 2 * kSizingFrame};
    mmi.ptMaxPosition = {-kSizingFrame, -kSizingFrame};
    mmi.ptMinTrackSize = {112, 27};
    mmi.ptMaxTrackSize = {kScreenWidth + 12, kScreenHeight + 12};
    // The window has no handle yet for this message, as on Windows' first WM_GETMINMAXINFO.
    if (w->cls->proc) call_proc(w->cls->proc, nullptr, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // The procedure may have returned a maximum below its minimum. Raising the upper bound keeps
    // std::clamp valid and lets the minimum win: with the defaults, a width of 50 becomes 112.
    nWidth = std::clamp<int>(nWidth, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
    nHeight = std::clamp<int>(nHeight, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
  }
  if (nWidth < 0) nWidth = 0;
  if (nHeight < 0) nHeight = 0;

  const bool visible = dwStyle & WS_VISIBLE;
  HWND h;
  {
    std::lock_guard lock(wm.mutex);
    h = wm.allocate_handle();
    w->handle = h;
    w->thread = queue->thread_id;
    w->proc = w->cls->proc;
    // Stored without WS_VISIBLE, so the window stays hidden while its handlers set it up;
    // ShowWindow at the end makes it visible. The CREATESTRUCTA still carries the requested style.
    w->style = dwStyle & ~static_cast<DWORD>(WS_VISIBLE);
    w->exstyle = dwExStyle;
    w->instance = hInstance;
    if (!(dwStyle & WS_CHILD)) w->menu = hMenu;
    w->extra.assign(w->cls->wnd_extra, 0);
    w->rect = {X, Y, X + nWidth, Y + nHeight};
    // Provisional: the client area covers the whole window until WM_NCCALCSIZE has been answered.
    w->client = {0, 0, nWidth, nHeight};
    // Paired with the decrement in unlink_window, which the failure path below also reaches.
    ++w->cls->windows;
    wm.windows.emplace(h, w);
    if (w->parent) {
      // Sibling lists run from the top of the z-order to the bottom, so a new child starts below
      // its siblings.
      wm.find(w->parent)->children.push_back(h);
    } else if (w->message_only) {
      wm.message_only.insert(wm.message_only.begin(), h);
    } else {
      // A new top-level window goes to the front, but behind the leading run of topmost windows
      // unless it is topmost itself.
      auto pos = wm.top_level.begin();
      if (!(dwExStyle & WS_EX_TOPMOST))
        while (pos != wm.top_level.end() && wm.find(*pos) && (wm.find(*pos)->exstyle & WS_EX_TOPMOST)) ++pos;
      wm.top_level.insert(pos, h);
    }
  }
  // A class menu for top-level windows without one of their own.
  if (!(dwStyle & WS_CHILD) && !hMenu && (w->cls->menu_ordinal || !w->cls->menu_name.empty())) {
    HMENU m = LoadMenuA(w->cls->instance, w->cls->menu_ordinal ? MAKEINTRESOURCE(w->cls->menu_ordinal)
                                                               : w->cls->menu_name.c_str());
    std::lock_guard lock(wm.mutex);
    w->menu = m;
  }

  // The structure lists height before width and y before x. It carries the values after defaults
  // and limits were applied.
  CREATESTRUCTA cs{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X,
                   static_cast<LONG>(dwStyle), lpWindowName, lpClassName, dwExStyle};
  // Used when WM_NCCREATE is refused: the window gets WM_NCDESTROY without WM_DESTROY, since
  // WM_CREATE was not sent. A refusal of WM_CREATE goes through the full DestroyWindow instead.
  auto fail = [&]() -> HWND {
    if (IsWindow(h)) {
      {
        std::lock_guard lock(wm.mutex);
        w->destroying = true;
      }
      send_nc_destroy(h);
    }
    return nullptr;
  };
  if (!SendMessageA(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) return fail();
  {
    std::lock_guard lock(wm.mutex);
    w->nc_created = true;
  }
  RECT r;
  {
    std::lock_guard lock(wm.mutex);
    // The procedure works on a copy, as it overwrites the rectangle it is given.
    r = w->rect;
  }
  SendMessageA(h, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
  {
    std::lock_guard lock(wm.mutex);
    // Turns the answer into an area relative to the window's corner: a window at 100,50 with a
    // client area starting at 104,73 stores 4,23.
    w->client = {r.left - w->rect.left, r.top - w->rect.top, r.right - w->rect.left, r.bottom - w->rect.top};
  }
  if (SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (IsWindow(h)) DestroyWindow(h);
    return nullptr;
  }
  // A WM_CREATE handler may destroy its own window. The local shared pointer keeps the record
  // readable, so IsWindow has to tell whether the window lives; the later steps ask again for the
  // same reason.
  if (!IsWindow(h)) return nullptr;
  RECT client;
  POINT origin;
  {
    std::lock_guard lock(wm.mutex);
    client = w->client;
    origin = {w->rect.left + w->client.left, w->rect.top + w->client.top};
  }
  SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right - client.left, client.bottom - client.top));
  SendMessageA(h, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
  if (visible && IsWindow(h)) ShowWindow(h, SW_SHOW);
  if (IsWindow(h)) parent_notify(h, WM_CREATE);
  return IsWindow(h) ? h : nullptr;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  auto w = window_or_error(hWnd);
  if (!w) return FALSE;
  auto& wm = WindowManager::get();
  {
    std::lock_guard lock(wm.mutex);
    // Just the thread that created a window may destroy it, as its procedures run there.
    if (w->thread != current_thread()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A nested call from a handler of the same destruction counts as success and does nothing
    // more.
    if (w->destroying) return TRUE;
    w->destroying = true;
  }
  // Sent first, while the window is still linked to its ancestors.
  parent_notify(hWnd, WM_DESTROY);
  // IsWindowVisible is also false when an ancestor is hidden, so the window's own style bit is
  // checked too.
  if (IsWindowVisible(hWnd) || (GetWindowLongA(hWnd, GWL_STYLE) & WS_VISIBLE))
    SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Owned windows go first.
  std::vector<HWND> owned;
  {
    std::lock_guard lock(wm.mutex);
    for (HWND t : wm.top_level)
      if (auto o = wm.find(t); o && o->owner == hWnd && o->thread == current_thread()) owned.push_back(t);
  }
  for (HWND o : owned) DestroyWindow(o);
  forget_focus_of(hWnd);
  // Two full passes over the tree: for a parent and one child the order is parent WM_DESTROY,
  // child WM_DESTROY, child WM_NCDESTROY, parent WM_NCDESTROY. So every window hears WM_DESTROY
  // before the second pass begins to remove records.
  send_destroy(hWnd);
  send_nc_destroy(hWnd);
  return TRUE;
}
