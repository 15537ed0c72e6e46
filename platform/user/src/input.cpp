// Focus, activation, capture, key state and the cursor.
#include <algorithm>

#include "wm.h"

using namespace qv::user::detail;

namespace qv::user::detail {

namespace {

// Climbs the parent links from inner, starting with inner itself, so a window counts as lying
// within itself. A handle that no longer resolves ends the walk and gives false. The caller must
// already hold wm.mutex.
bool within_locked(WindowManager& wm, HWND inner, HWND outer) {
  for (auto w = wm.find(inner); w; w = w->parent ? wm.find(w->parent) : nullptr)
    if (w->handle == outer) return true;
  return false;
}

}  // namespace

HWND set_focus(HWND hwnd) {
  auto me = current_queue();
  auto& wm = WindowManager::get();
  HWND old;
  HWND root = nullptr;
  {
    std::lock_guard lock(wm.mutex);
    old = me->focus;
    if (hwnd) {
      auto w = wm.find(hwnd);
      if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      // Focus is kept per thread queue, so a window that belongs to another thread is refused.
      if (w->thread != me->thread_id) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      root = wm.root_of(hwnd);
    }
  }
  if (hwnd == old) return old;
  // The root must be active before a window inside it takes focus. Passing false for give_focus
  // stops activate from clearing the old focus on its own, since that happens just below.
  if (root && root != GetActiveWindow()) activate(root, WA_ACTIVE, false);
  // Activation sends messages, and a handler may have destroyed hwnd meanwhile.
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  if (old && IsWindow(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  {
    std::lock_guard lock(wm.mutex);
    // The window is looked up again because the WM_KILLFOCUS handler could have destroyed it.
    // Until this point GetFocus still reports the old window.
    me->focus = hwnd && wm.find(hwnd) ? hwnd : nullptr;
  }
  if (hwnd && IsWindow(hwnd)) SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

// Deactivates the old window, records and raises the new one, then tells it so. A null hwnd only
// deactivates. The result is the previously active window, or null if the target is unknown,
// message-only or owned by another thread.
HWND activate(HWND hwnd, WORD how, bool give_focus) {
  auto me = current_queue();
  auto& wm = WindowManager::get();
  HWND old;
  {
    std::lock_guard lock(wm.mutex);
    old = me->active;
    if (hwnd) {
      // A child stands for its root from here on, so activating a child of the active window ends
      // at the equality test below.
      hwnd = wm.root_of(hwnd);
      auto w = wm.find(hwnd);
      if (!w || w->thread != me->thread_id || w->message_only) return nullptr;
    }
  }
  if (hwnd == old) return old;
  if (old && IsWindow(old)) {
    SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), reinterpret_cast<LPARAM>(hwnd));
  }
  {
    std::lock_guard lock(wm.mutex);
    // The deactivation messages may have destroyed the target, in which case no window is left
    // active.
    auto w = wm.find(hwnd);
    me->active = w ? hwnd : nullptr;
    if (w) {
      wm.foreground = hwnd;
      if (auto* sib = wm.siblings_of(*w)) {
        std::erase(*sib, hwnd);
        auto pos = sib->begin();
        // A plain window goes in behind the leading topmost ones, a topmost window at the very
        // front. With siblings T1, T2, A, B (T being topmost), activating B gives T1, T2, B, A.
        if (!(w->exstyle & WS_EX_TOPMOST))
          while (pos != sib->end() && wm.find(*pos) && (wm.find(*pos)->exstyle & WS_EX_TOPMOST)) ++pos;
        sib->insert(pos, hwnd);
      }
      // The owner chain remembers its most recently active popup.
      for (auto o = w->owner ? wm.find(w->owner) : nullptr; o; o = o->owner ? wm.find(o->owner) : nullptr)
        o->last_active_popup = hwnd;
      w->last_active_popup = hwnd;
    }
  }
  if (hwnd && IsWindow(hwnd)) {
    SendMessageA(hwnd, WM_NCACTIVATE, TRUE, 0);
    {
      std::lock_guard lock(wm.mutex);
      // Raised only while WM_ACTIVATE is delivered on behalf of set_focus, which will place the
      // focus itself.
      me->activating_for_focus = !give_focus;
    }
    SendMessageA(hwnd, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(hwnd) ? 1 : 0), reinterpret_cast<LPARAM>(old));
    {
      std::lock_guard lock(wm.mutex);
      me->activating_for_focus = false;
    }
  }
  // Focus left in a window that is no longer active goes.
  HWND focus = GetFocus();
  if (focus && give_focus) {
    std::unique_lock lock(wm.mutex);
    const bool inside = hwnd && within_locked(wm, focus, hwnd);
    // set_focus takes the same mutex, so it is released first.
    lock.unlock();
    if (!inside) set_focus(nullptr);
  }
  return old;
}

// Takes capture, activation and focus away from hwnd and its descendants, in that order. Decisions
// are made under the lock and carried out after it is released, because each step sends messages.
// Only the calling thread's queue is touched.
void forget_focus_of(HWND hwnd) {
  auto me = current_queue();
  auto& wm = WindowManager::get();
  bool focus_inside = false, active = false, capture = false;
  HWND next_active = nullptr;
  {
    std::lock_guard lock(wm.mutex);
    if (me->focus && within_locked(wm, me->focus, hwnd)) focus_inside = true;
    active = me->active == hwnd;
    capture = me->capture && within_locked(wm, me->capture, hwnd);
    if (active) {
      auto w = wm.find(hwnd);
      // The owner takes over, else the next visible top-level window of the thread.
      if (w && w->owner) {
        if (auto o = wm.find(w->owner); o && (o->style & WS_VISIBLE) && !o->destroying) next_active = o->handle;
      }
      if (!next_active)
        for (HWND t : wm.top_level) {
          auto o = wm.find(t);
          if (t != hwnd && o && o->thread == me->thread_id && (o->style & WS_VISIBLE) && !o->destroying &&
              !(o->style & WS_DISABLED)) {
            next_active = t;
            break;
          }
        }
    }
  }
  if (capture) ReleaseCapture();
  if (active) {
    if (next_active) {
      activate(next_active, WA_ACTIVE, true);
    } else {
      // With no successor, hwnd is told directly, and me->active still names it while it handles
      // these messages.
      SendMessageA(hwnd, WM_NCACTIVATE, FALSE, 0);
      SendMessageA(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
      std::lock_guard lock(wm.mutex);
      me->active = nullptr;
    }
  }
  {
    std::lock_guard lock(wm.mutex);
    // Asked again because the steps above may already have moved the focus, as activate does when
    // it lies outside the new window.
    focus_inside = me->focus && within_locked(wm, me->focus, hwnd);
  }
  if (focus_inside) set_focus(nullptr);
}

}  // namespace qv::user::detail

HWND WINAPI SetFocus(HWND hWnd) { return set_focus(hWnd); }

HWND WINAPI GetFocus() {
  auto me = current_queue();
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  return me->focus;
}

HWND WINAPI SetActiveWindow(HWND hWnd) {
  if (hWnd && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return activate(hWnd, WA_ACTIVE, true);
}

HWND WINAPI GetActiveWindow() {
  auto me = current_queue();
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  return me->active;
}

HWND WINAPI GetForegroundWindow() {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  return wm.foreground;
}

// A window of the calling thread is fully activated. One of another thread is only recorded as
// foreground: no message is sent and its thread's active window stays as it was.
BOOL WINAPI SetForegroundWindow(HWND hWnd) {
  if (!IsWindow(hWnd)) return FALSE;
  const Target t = target_of(hWnd);
  if (t.thread == current_thread()) {
    activate(hWnd, WA_ACTIVE, true);
  } else {
    auto& wm = WindowManager::get();
    std::lock_guard lock(wm.mutex);
    wm.foreground = hWnd;
  }
  return TRUE;
}

HWND WINAPI SetCapture(HWND hWnd) {
  auto me = current_queue();
  HWND old;
  {
    auto& wm = WindowManager::get();
    std::lock_guard lock(wm.mutex);
    old = me->capture;
    // An unknown or null handle leaves the thread without capture.
    me->capture = wm.find(hWnd) ? hWnd : nullptr;
  }
  if (old && old != hWnd) SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
  return old;
}

HWND WINAPI GetCapture() {
  auto me = current_queue();
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  return me->capture;
}

BOOL WINAPI ReleaseCapture() {
  auto me = current_queue();
  HWND old;
  {
    auto& wm = WindowManager::get();
    std::lock_guard lock(wm.mutex);
    old = me->capture;
    // Cleared before the message goes out, so a handler that calls GetCapture already sees null.
    me->capture = nullptr;
  }
  if (old && IsWindow(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

BOOL WINAPI FlashWindow(HWND hWnd, BOOL) { return IsWindow(hWnd) ? TRUE : FALSE; }

SHORT WINAPI GetKeyState(int nVirtKey) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  const BYTE k = wm.keys[nVirtKey & 0xFF];
  // Bit 0x80 (down) moves to the sign bit and bit 0x01 (toggled) stays: 0x81 becomes 0x8001, a
  // negative SHORT.
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

SHORT WINAPI GetAsyncKeyState(int vKey) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  return (wm.async_keys[vKey & 0xFF] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

BOOL WINAPI GetKeyboardState(PBYTE lpKeyState) {
  if (!lpKeyState) return FALSE;
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  // Copies the whole table, so the caller's buffer must be at least as large as wm.keys.
  std::copy(std::begin(wm.keys), std::end(wm.keys), lpKeyState);
  return TRUE;
}

// ---- cursor --------------------------------------------------------------------------------

namespace {

// Cursor and icon handles: values that are never addresses, one per system id or module+name.
HANDLE cursor_handle(HINSTANCE instance, LPCSTR name, bool icon) {
  // These statics last as long as the process and have their own lock, so wm.mutex is not needed.
  // The same instance and name give the same handle each time.
  static std::mutex mutex;
  static std::map<std::pair<HINSTANCE, std::string>, HANDLE> handles;
  static std::uintptr_t next = 0x20000;
  if (!name) return nullptr;
  // Numeric ids are keyed as "#" plus the decimal value, so id 5 and the string name "#5" share
  // one handle.
  std::string key = IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name)) : name;
  // The prefix keeps an icon and a cursor of the same name apart.
  if (icon) key = "icon:" + key;
  std::lock_guard lock(mutex);
  auto [it, added] = handles.try_emplace({instance, key}, nullptr);
  if (added) {
    it->second = reinterpret_cast<HANDLE>(next);
    next += 4;
  }
  return it->second;
}

}  // namespace

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
  // Ids from 32512 up are the system cursors. Dropping the instance makes all modules share one
  // handle for each.
  return static_cast<HCURSOR>(cursor_handle(IS_INTRESOURCE(lpCursorName) && reinterpret_cast<ULONG_PTR>(lpCursorName) >= 32512 ? nullptr : hInstance, lpCursorName, false));
}

HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
  const bool system = !hInstance || (IS_INTRESOURCE(lpIconName) && reinterpret_cast<ULONG_PTR>(lpIconName) >= 32512);
  // Unlike a cursor, a module's own icon must really exist in its resources before a handle is
  // given out.
  if (!system && !qv::user::detail::module_icon_holds(hInstance, lpIconName)) return nullptr;
  return static_cast<HICON>(cursor_handle(system ? nullptr : hInstance, lpIconName, true));
}

HCURSOR WINAPI SetCursor(HCURSOR hCursor) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  HCURSOR old = wm.current_cursor;
  wm.current_cursor = hCursor;
  return old;
}

HCURSOR WINAPI GetCursor() {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  return wm.current_cursor;
}

int WINAPI ShowCursor(BOOL bShow) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  return wm.cursor_count += bShow ? 1 : -1;
}

// Cursor and icon handles are plain numbers with nothing behind them to free, and a later load
// returns the same value.
BOOL WINAPI DestroyCursor(HCURSOR) { return TRUE; }
BOOL WINAPI DestroyIcon(HICON) { return TRUE; }

BOOL WINAPI GetCursorPos(LPPOINT lpPoint) {
  if (!lpPoint) return FALSE;
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  *lpPoint = wm.cursor;
  return TRUE;
}

BOOL WINAPI SetCursorPos(int X, int Y) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  // Keeps the point on the screen: X = -5 becomes 0 and X = kScreenWidth becomes kScreenWidth - 1.
  wm.cursor = {std::clamp(X, 0, kScreenWidth - 1), std::clamp(Y, 0, kScreenHeight - 1)};
  return TRUE;
}
