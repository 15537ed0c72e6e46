// Window attributes, geometry, z-order, relations, enumeration and properties.
#include <algorithm>
#include <cstring>
#include <functional>

#include "kernel/atoms.h"
#include "user/menus.h"
#include "wm.h"

using namespace qv::user::detail;

namespace {

// The desktop: a handle for the screen, never in the window table.
const HWND kDesktop = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10000));

WindowManager& wmgr() { return WindowManager::get(); }

// Walks from the window up through its parents and answers true only if each one carries
// WS_VISIBLE, so a shown button in a hidden dialog counts as not visible. A null window, whether
// passed in or met when a parent handle no longer resolves, also ends in false. The caller must
// hold wm.mutex.
bool visible_locked(WindowManager& wm, std::shared_ptr<Window> w) {
  while (w) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (!w->parent) return true;
    w = wm.find(w->parent);
  }
  return false;
}

// Window::rect supplies only the size here. The position comes from window_origin_on_screen,
// because rect on its own does not say where the window is on the screen. The caller must hold
// wm.mutex.
RECT screen_rect_locked(WindowManager& wm, const Window& w) {
  const POINT o = window_origin_on_screen(wm, w);
  return {o.x, o.y, o.x + (w.rect.right - w.rect.left), o.y + (w.rect.bottom - w.rect.top)};
}

// HWND_TOP is the null handle, so a null hWndInsertAfter also counts as special and SetWindowPos
// does not look it up as a sibling.
bool is_special_insert_after(HWND after) {
  return after == HWND_TOP || after == HWND_BOTTOM || after == HWND_TOPMOST || after == HWND_NOTOPMOST;
}

// The list runs from the top of the z-order to the bottom. The handle is erased before the new
// place is searched for, so it cannot appear twice and no iterator is left stale. With [A, B, C],
// moving C after A erases C, finds A and inserts behind it, giving [A, C, B]. If the reference
// window is not in the list, the handle goes to the end.
void move_in_list(std::vector<HWND>& list, HWND h, HWND after) {
  std::erase(list, h);
  if (after == HWND_BOTTOM) {
    list.push_back(h);
  } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    list.insert(list.begin(), h);
  } else {
    auto it = std::find(list.begin(), list.end(), after);
    list.insert(it == list.end() ? list.end() : it + 1, h);
  }
}

}  // namespace

BOOL WINAPI IsWindow(HWND hWnd) {
  if (hWnd == kDesktop) return TRUE;
  auto& wm = wmgr();
  std::lock_guard lock(wm.mutex);
  return wm.find(hWnd) != nullptr;
}

// The climb starts at the parent, so a window is not its own child, while grandchildren and deeper
// descendants do count. Owners are not followed: an owned popup is not a child of its owner.
BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
  auto& wm = wmgr();
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(hWnd);
  while (w && w->parent) {
    if (w->parent == hWndParent) return TRUE;
    w = wm.find(w->parent);
  }
  return FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
  if (hWnd == kDesktop) return TRUE;
  auto& wm = wmgr();
  std::lock_guard lock(wm.mutex);
  return visible_locked(wm, wm.find(hWnd));
}

// Looks at the window's own WS_DISABLED bit only. An enabled control inside a disabled dialog
// still reports TRUE.
BOOL WINAPI IsWindowEnabled(HWND hWnd) {
  return with_window(hWnd, [](Window& w) { return (w.style & WS_DISABLED) ? FALSE : TRUE; });
}
BOOL WINAPI IsIconic(HWND hWnd) {
  return with_window(hWnd, [](Window& w) { return (w.style & WS_MINIMIZE) ? TRUE : FALSE; });
}
BOOL WINAPI IsZoomed(HWND hWnd) {
  return with_window(hWnd, [](Window& w) { return (w.style & WS_MAXIMIZE) ? TRUE : FALSE; });
}

// Returns whether the window was disabled before the call, not whether the call succeeded, so a
// FALSE for an unknown handle can be told apart only through the last error.
BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
  bool was_disabled = false, changed = false;
  {
    auto& wm = wmgr();
    std::lock_guard lock(wm.mutex);
    auto w = wm.find(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    was_disabled = w->style & WS_DISABLED;
    // The two flags have opposite senses, so equality means a real change: disabled (true) and
    // enabling (true) changes the state, as does enabled (false) and disabling (false). Repeating
    // the current state sends no WM_ENABLE.
    changed = was_disabled == static_cast<bool>(bEnable);
    if (bEnable)
      w->style &= ~static_cast<DWORD>(WS_DISABLED);
    else
      w->style |= WS_DISABLED;
  }
  if (changed) {
    // A disabled window must not keep the keyboard, so the focus is dropped if it is on the window
    // or on one of its descendants. This runs with the mutex released, because SetFocus, IsChild
    // and SendMessageA need it free or run window procedures.
    if (!bEnable) {
      HWND f = GetFocus();
      if (f && (f == hWnd || IsChild(hWnd, f))) SetFocus(nullptr);
    }
    SendMessageA(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
  }
  return was_disabled;
}

// Turns the show command into SetWindowPos flags, sets the minimize and maximize bits itself, and
// leaves the change of WS_VISIBLE, activation and repainting to SetWindowPos. The result is the
// earlier visibility, so FALSE does not mean failure.
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  auto& wm = wmgr();
  bool was_visible, child;
  {
    std::lock_guard lock(wm.mutex);
    auto w = wm.find(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    was_visible = w->style & WS_VISIBLE;
    child = w->style & WS_CHILD;
  }
  // Size and position are kept by default. Only the maximize case clears these two bits, so the
  // zero coordinates are ignored for the other commands.
  UINT flags = SWP_NOSIZE | SWP_NOMOVE;
  int x = 0, y = 0, cx = 0, cy = 0;
  bool show = true;
  WPARAM size_kind = SIZE_RESTORED;
  switch (nCmdShow) {
    case SW_HIDE:
      if (!was_visible) return FALSE;
      show = false;
      flags |= SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER;
      break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
      flags |= SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER;
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
    case SW_MAXIMIZE:
    case SW_RESTORE: {
      const bool minimize = nCmdShow != SW_MAXIMIZE && nCmdShow != SW_RESTORE;
      // The lock lasts to the end of this case block, so it is released before the messages below
      // are sent. The style bits are changed here, ahead of SetWindowPos, so that the
      // WM_NCCALCSIZE caused by SWP_FRAMECHANGED is handled with the new style already in place.
      std::lock_guard lock(wm.mutex);
      auto w = wm.find(hWnd);
      w->style &= ~static_cast<DWORD>(WS_MINIMIZE | WS_MAXIMIZE);
      if (nCmdShow == SW_MAXIMIZE) {
        w->style |= WS_MAXIMIZE;
        size_kind = SIZE_MAXIMIZED;
        // A top-level window fills the screen and a child fills its parent's client area. As the
        // area starts at 0,0, its right and bottom edges serve directly as width and height.
        RECT area{0, 0, kScreenWidth, kScreenHeight};
        if (w->parent)
          if (auto p = wm.find(w->parent)) area = {0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
        x = area.left;
        y = area.top;
        cx = area.right;
        cy = area.bottom;
        flags &= ~static_cast<UINT>(SWP_NOSIZE | SWP_NOMOVE);
      } else if (minimize) {
        w->style |= WS_MINIMIZE;
        size_kind = SIZE_MINIMIZED;
      }
      flags |= SWP_SHOWWINDOW | SWP_FRAMECHANGED;
      // Children are not activated or raised by being shown. SW_SHOWMINNOACTIVE asks for the same
      // treatment on a top-level window.
      if (child || nCmdShow == SW_SHOWMINNOACTIVE) flags |= SWP_NOACTIVATE | SWP_NOZORDER;
      break;
    }
    default:  // SW_SHOW, SW_SHOWNORMAL, SW_SHOWDEFAULT, SW_SHOWMAXIMIZED treated as shown
      flags |= SWP_SHOWWINDOW;
      if (child) flags |= SWP_NOACTIVATE | SWP_NOZORDER;
      break;
  }
  // Sent before the visibility changes, and only when it will change. The handler may destroy the
  // window, hence the check that follows.
  if (show != was_visible) SendMessageA(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  if (!IsWindow(hWnd)) return was_visible;
  if (!show) {
    HWND f = GetFocus();
    // Must be worked out before SetWindowPos, which calls forget_focus_of when it hides a window;
    // afterwards GetFocus may no longer tell whether the focus was in here.
    const bool had_focus = f && (f == hWnd || IsChild(hWnd, f));
    SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, flags);
    if (had_focus && child) SetFocus(nullptr);
    forget_focus_of(hWnd);
  } else {
    SetWindowPos(hWnd, HWND_TOP, x, y, cx, cy, flags);
    if (size_kind != SIZE_RESTORED || nCmdShow == SW_RESTORE) {
      RECT c;
      GetClientRect(hWnd, &c);
      SendMessageA(hWnd, WM_SIZE, size_kind, MAKELPARAM(c.right, c.bottom));
    }
  }
  return was_visible;
}

// ---- window longs --------------------------------------------------------------------------

namespace {

// Shared body of the four Get/SetWindowLong functions. An empty `set` means read only, and the old
// value is returned in either case. Indexes from zero up address the window's extra bytes,
// negative ones the named fields. Since 0 can be a genuine old value, failure shows only in the
// last error.
LONG_PTR window_long(HWND hWnd, int nIndex, std::optional<LONG_PTR> set, bool wide) {
  auto& wm = wmgr();
  std::unique_lock lock(wm.mutex);
  auto w = wm.find(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (nIndex >= 0) {
    const std::size_t size = wide ? sizeof(LONG_PTR) : sizeof(LONG);
    // The whole value must fit, not just its first byte. With 8 extra bytes, a 4-byte access at
    // index 4 passes (4 + 4 = 8), while at index 6 it fails (10 > 8).
    if (static_cast<std::size_t>(nIndex) + size > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG_PTR old = 0;
    if (wide) {
      // Copied with memcpy because the index may be any byte offset, so the value need not be
      // aligned.
      std::memcpy(&old, w->extra.data() + nIndex, size);
    } else {
      LONG v;
      std::memcpy(&v, w->extra.data() + nIndex, size);
      old = v;
    }
    if (set) {
      if (wide) {
        std::memcpy(w->extra.data() + nIndex, &*set, size);
      } else {
        const LONG v = static_cast<LONG>(*set);
        std::memcpy(w->extra.data() + nIndex, &v, size);
      }
    }
    return old;
  }
  switch (nIndex) {
    case GWLP_WNDPROC: {
      const LONG_PTR old = reinterpret_cast<LONG_PTR>(w->proc);
      if (set) w->proc = reinterpret_cast<WNDPROC>(*set);
      return old;
    }
    case GWLP_HINSTANCE: {
      const LONG_PTR old = reinterpret_cast<LONG_PTR>(w->instance);
      if (set) w->instance = reinterpret_cast<HINSTANCE>(*set);
      return old;
    }
    case GWLP_HWNDPARENT: {
      // A child answers with its parent and a window without one with its owner. Setting replaces
      // the owner only, and is ignored for a window that has a parent; moving a window between
      // parents is the job of SetParent, which also updates the child lists.
      const LONG_PTR old = reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
      if (set && !w->parent) w->owner = reinterpret_cast<HWND>(*set);
      return old;
    }
    case GWLP_ID: {
      const LONG_PTR old = static_cast<LONG_PTR>(w->id);
      // The id is replaced only on WS_CHILD windows, which are also the ones GetDlgCtrlID reports
      // an id for. For others the call returns the old value and changes nothing.
      if (set && (w->style & WS_CHILD)) w->id = static_cast<UINT_PTR>(*set);
      return old;
    }
    case GWLP_USERDATA: {
      const LONG_PTR old = w->user_data;
      if (set) w->user_data = *set;
      return old;
    }
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      // This reference points into the window object and is used again after the lock has been
      // dropped. It stays valid because `w` is a shared pointer that keeps the object alive even
      // if the window is destroyed meanwhile.
      DWORD& field = nIndex == GWL_STYLE ? w->style : w->exstyle;
      // Going through LONG sign-extends the value, so a style with the top bit set, such as
      // WS_POPUP, comes back negative where LONG_PTR is 64 bits wide.
      const LONG_PTR old = static_cast<LONG>(field);
      if (!set) return old;
      STYLESTRUCT ss{field, static_cast<DWORD>(*set)};
      // The lock is dropped around the messages so that window procedures can call back into this
      // API. The WM_STYLECHANGING handler may edit ss.styleNew, and the edited value is the one
      // stored.
      lock.unlock();
      const WPARAM which = static_cast<WPARAM>(static_cast<LONG_PTR>(nIndex));
      SendMessageA(hWnd, WM_STYLECHANGING, which, reinterpret_cast<LPARAM>(&ss));
      lock.lock();
      // The handler may have destroyed the window. In that case nothing is stored and
      // WM_STYLECHANGED is not sent.
      if (!wm.find(hWnd)) return old;
      field = ss.styleNew;
      lock.unlock();
      SendMessageA(hWnd, WM_STYLECHANGED, which, reinterpret_cast<LPARAM>(&ss));
      return old;
    }
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

}  // namespace

LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex) { return static_cast<LONG>(window_long(hWnd, nIndex, std::nullopt, false)); }
LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG v) { return static_cast<LONG>(window_long(hWnd, nIndex, v, false)); }
LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex) { return window_long(hWnd, nIndex, std::nullopt, true); }
LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR v) { return window_long(hWnd, nIndex, v, true); }

WORD WINAPI GetWindowWord(HWND hWnd, int nIndex) {
  return with_window(hWnd, [&](Window& w) -> WORD {
    // The sign test must come first, as a negative index would turn into a huge unsigned number in
    // the cast. The named negative indexes are not available through the word functions.
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) + 2 > w.extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    WORD v;
    std::memcpy(&v, w.extra.data() + nIndex, 2);
    return v;
  });
}

WORD WINAPI SetWindowWord(HWND hWnd, int nIndex, WORD wNewWord) {
  return with_window(hWnd, [&](Window& w) -> WORD {
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) + 2 > w.extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    WORD v;
    std::memcpy(&v, w.extra.data() + nIndex, 2);
    std::memcpy(w.extra.data() + nIndex, &wNewWord, 2);
    return v;
  });
}

LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return call_proc(lpPrevWndFunc, hWnd, Msg, wParam, lParam);
}

DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  const DWORD t = with_window(hWnd, [](Window& w) { return w.thread; });
  // The table's windows are reported as belonging to the calling process, so its id is the answer.
  // When no thread id was found, the caller's variable is left untouched.
  if (t && lpdwProcessId) *lpdwProcessId = GetCurrentProcessId();
  return t;
}

int WINAPI GetDlgCtrlID(HWND hWnd) {
  return with_window(hWnd, [](Window& w) { return (w.style & WS_CHILD) ? static_cast<int>(w.id) : 0; });
}

// Searches direct children only, in z-order, so with duplicate ids the topmost child wins.
HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
  auto& wm = wmgr();
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(hDlg);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  for (HWND c : w->children) {
    auto cw = wm.find(c);
    // Both ids are cut to 32 bits before comparing. An id of -1 thus matches whether it was stored
    // as 0xFFFFFFFF or sign-extended to pointer width.
    if (cw && static_cast<int>(static_cast<UINT>(cw->id)) == static_cast<int>(static_cast<UINT>(nIDDlgItem))) return c;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

// ---- text ----------------------------------------------------------------------------------

BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
  if (!lpString || nMaxCount <= 0) return 0;
  // Terminated up front, so the caller has a valid empty string even if the handle is unknown or
  // the window procedure writes nothing.
  lpString[0] = '\0';
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageA(hWnd, WM_GETTEXT, nMaxCount, reinterpret_cast<LPARAM>(lpString)));
}

int WINAPI GetWindowTextLengthA(HWND hWnd) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---- rectangles and positions --------------------------------------------------------------

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect) return FALSE;
  if (hWnd == kDesktop) {
    *lpRect = {0, 0, kScreenWidth, kScreenHeight};
    return TRUE;
  }
  return with_window(hWnd, [&](Window& w) {
    *lpRect = screen_rect_locked(wmgr(), w);
    return TRUE;
  });
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect) return FALSE;
  if (hWnd == kDesktop) {
    *lpRect = {0, 0, kScreenWidth, kScreenHeight};
    return TRUE;
  }
  // The client rectangle is stored relative to the window's top left corner. Callers get it moved
  // to the origin, so right and bottom are the width and height.
  return with_window(hWnd, [&](Window& w) {
    *lpRect = {0, 0, w.client.right - w.client.left, w.client.bottom - w.client.top};
    return TRUE;
  });
}

BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle) {
  if (!lpRect) return FALSE;
  // The frame holds a thickness per side rather than a rectangle, so left and top are subtracted
  // and right and bottom added. With thicknesses 4, 24, 4, 4, a client of 0,0,200,100 becomes
  // -4,-24,204,104.
  const RECT f = frame_for_style(dwStyle, dwExStyle, bMenu);
  lpRect->left -= f.left;
  lpRect->top -= f.top;
  lpRect->right += f.right;
  lpRect->bottom += f.bottom;
  return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu) {
  return AdjustWindowRectEx(lpRect, dwStyle, bMenu, 0);
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                      SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

// Central path for moving, sizing, restacking, showing and hiding. It takes a snapshot under the
// lock, releases it to send WM_WINDOWPOSCHANGING and WM_NCCALCSIZE, locks again to store the
// result, then releases it to repaint, activate and send WM_WINDOWPOSCHANGED. Since each message
// can run code that destroys the window, the handle is looked up again after them.
BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  auto& wm = wmgr();
  WINDOWPOS wp{hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags};
  RECT old_rect, old_client;
  bool was_visible, child;
  {
    std::lock_guard lock(wm.mutex);
    auto w = wm.find(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // A handle that is not one of the special values must name another window in the same sibling
    // list. This is settled before any message goes out, so a bad request leaves the window
    // unchanged.
    if (!(uFlags & SWP_NOZORDER) && !is_special_insert_after(hWndInsertAfter)) {
      auto* sib = wm.siblings_of(*w);
      auto other = wm.find(hWndInsertAfter);
      if (!other || hWndInsertAfter == hWnd || !sib ||
          std::find(sib->begin(), sib->end(), hWndInsertAfter) == sib->end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
    }
    old_rect = w->rect;
    old_client = w->client;
    was_visible = w->style & WS_VISIBLE;
    child = w->style & WS_CHILD;
  }
  // For the parts that are to stay, the current values replace the caller's, so the
  // WM_WINDOWPOSCHANGING handler sees real coordinates and the arithmetic below needs no special
  // case.
  if (uFlags & SWP_NOMOVE) {
    wp.x = old_rect.left;
    wp.y = old_rect.top;
  }
  if (uFlags & SWP_NOSIZE) {
    wp.cx = old_rect.right - old_rect.left;
    wp.cy = old_rect.bottom - old_rect.top;
  }
  if (!(uFlags & SWP_NOSENDCHANGING)) SendMessageA(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  if (!IsWindow(hWnd)) return FALSE;
  // Clamped after the message, because a negative size can come from the handler as well as from
  // the caller.
  if (wp.cx < 0) wp.cx = 0;
  if (wp.cy < 0) wp.cy = 0;
  const RECT new_rect{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
  const bool resized = (new_rect.right - new_rect.left) != (old_rect.right - old_rect.left) ||
                       (new_rect.bottom - new_rect.top) != (old_rect.bottom - old_rect.top);
  // The stored client rectangle is relative to the window, while WM_NCCALCSIZE works in the
  // coordinates of the window rectangle. For a plain move the old client offset is shifted along:
  // client 4,24,196,146 in a window moved to 150,120 gives 154,144,346,266.
  RECT new_client_parent{old_client.left + new_rect.left, old_client.top + new_rect.top,
                         old_client.right + new_rect.left, old_client.bottom + new_rect.top};
  if (resized || (wp.flags & SWP_FRAMECHANGED)) {
    // On the way in the three rectangles are the new window, the old window and the old client
    // area. On return the first holds the new client area, which is why it is read back below.
    NCCALCSIZE_PARAMS p{};
    p.rgrc[0] = new_rect;
    p.rgrc[1] = old_rect;
    p.rgrc[2] = {old_client.left + old_rect.left, old_client.top + old_rect.top, old_client.right + old_rect.left,
                 old_client.bottom + old_rect.top};
    p.lppos = &wp;
    SendMessageA(hWnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
    new_client_parent = p.rgrc[0];
  }
  bool showing = false, hiding = false;
  {
    std::lock_guard lock(wm.mutex);
    auto w = wm.find(hWnd);
    if (!w) return FALSE;
    // Subtracting the new window origin turns the client rectangle back into the window-relative
    // form that is stored.
    const RECT new_client{new_client_parent.left - new_rect.left, new_client_parent.top - new_rect.top,
                          new_client_parent.right - new_rect.left, new_client_parent.bottom - new_rect.top};
    const bool client_resized = (new_client.right - new_client.left) != (old_client.right - old_client.left) ||
                                (new_client.bottom - new_client.top) != (old_client.bottom - old_client.top);
    const bool client_moved = new_client_parent.left != old_client.left + old_rect.left ||
                              new_client_parent.top != old_client.top + old_rect.top;
    w->rect = new_rect;
    w->client = new_client;
    // These flags travel in the WINDOWPOS of WM_WINDOWPOSCHANGED and tell its handler that the
    // client area kept its size or its place.
    if (!client_resized) wp.flags |= kSwpNoClientSize;
    if (!client_moved) wp.flags |= kSwpNoClientMove;
    if (!(wp.flags & SWP_NOZORDER)) {
      if (auto* sib = wm.siblings_of(*w)) {
        if (hWndInsertAfter == HWND_TOPMOST) w->exstyle |= WS_EX_TOPMOST;
        if (hWndInsertAfter == HWND_NOTOPMOST) w->exstyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
        move_in_list(*sib, hWnd, hWndInsertAfter);
      }
    }
    // Tested against the snapshot, so showing a visible window or hiding a hidden one sets neither
    // marker and has no follow-up work.
    if ((wp.flags & SWP_SHOWWINDOW) && !was_visible) {
      w->style |= WS_VISIBLE;
      showing = true;
    }
    if ((wp.flags & SWP_HIDEWINDOW) && was_visible) {
      w->style &= ~static_cast<DWORD>(WS_VISIBLE);
      hiding = true;
    }
  }
  // A window that has just appeared is repainted even with SWP_NOREDRAW; that flag only holds back
  // the repaint after a resize or frame change.
  if (showing || ((resized || (wp.flags & SWP_FRAMECHANGED)) && !(wp.flags & SWP_NOREDRAW)))
    invalidate(hWnd, nullptr, true, true);
  // Activation is for top-level windows that are visible once the call is done: either just shown,
  // or visible before and not being hidden.
  if (!child && !(wp.flags & SWP_NOACTIVATE) && (showing || (was_visible && !hiding))) activate(hWnd, WA_ACTIVE, true);
  SendMessageA(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  if (hiding) forget_focus_of(hWnd);
  return TRUE;
}

namespace {

struct DeferredPositions {
  std::vector<WINDOWPOS> moves;
};
// Guards the table of batches and the handle counter. It is taken before the window manager's
// mutex when DeferWindowPos calls IsWindow, so code holding wm.mutex must not go on to take this
// one.
std::mutex g_defer_mutex;
std::map<HDWP, std::unique_ptr<DeferredPositions>> g_deferred;
std::uintptr_t g_next_dwp = 0x7000;

}  // namespace

HDWP WINAPI BeginDeferWindowPos(int nNumWindows) {
  if (nNumWindows < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard lock(g_defer_mutex);
  // Handles are plain numbers, 0x7000, 0x7004 and so on, that serve as map keys and are not
  // pointers to be followed. Starting above zero keeps them distinct from the null that signals
  // failure.
  HDWP h = reinterpret_cast<HDWP>(g_next_dwp);
  g_next_dwp += 4;
  g_deferred.emplace(h, std::make_unique<DeferredPositions>());
  return h;
}

HDWP WINAPI DeferWindowPos(HDWP hWinPosInfo, HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy,
                           UINT uFlags) {
  std::lock_guard lock(g_defer_mutex);
  auto it = g_deferred.find(hWinPosInfo);
  if (it == g_deferred.end()) {
    SetLastError(ERROR_INVALID_DWP_HANDLE);
    return nullptr;
  }
  if (!IsWindow(hWnd)) {
    // One bad window discards the whole batch. The handle is dead from here on, and a later
    // EndDeferWindowPos with it fails with ERROR_INVALID_DWP_HANDLE.
    g_deferred.erase(it);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  it->second->moves.push_back(WINDOWPOS{hWnd, hWndInsertAfter, x, y, cx, cy, uFlags});
  return hWinPosInfo;
}

BOOL WINAPI EndDeferWindowPos(HDWP hWinPosInfo) {
  std::unique_ptr<DeferredPositions> d;
  {
    std::lock_guard lock(g_defer_mutex);
    auto it = g_deferred.find(hWinPosInfo);
    if (it == g_deferred.end()) {
      SetLastError(ERROR_INVALID_DWP_HANDLE);
      return FALSE;
    }
    // The batch is taken out of the table and the lock released before any window moves.
    // SetWindowPos sends messages, and a handler that starts its own batch would otherwise block
    // on this mutex.
    d = std::move(it->second);
    g_deferred.erase(it);
  }
  BOOL ok = TRUE;
  for (const auto& m : d->moves)
    ok &= SetWindowPos(m.hwnd, m.hwndInsertAfter, m.x, m.y, m.cx, m.cy, m.flags) ? TRUE : FALSE;
  return ok;
}

// Without SWP_NOACTIVATE this also activates a visible top-level window; a child is only raised
// among its siblings.
BOOL WINAPI BringWindowToTop(HWND hWnd) { return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL WINAPI GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* p) {
  if (!p) return FALSE;
  return with_window(hWnd, [&](Window& w) {
    p->length = sizeof(WINDOWPLACEMENT);
    p->flags = 0;
    // Hidden is tested first, so a minimized window that is also hidden reports SW_HIDE.
    p->showCmd = !(w.style & WS_VISIBLE) ? SW_HIDE
                 : (w.style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                 : (w.style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                            : SW_SHOWNORMAL;
    p->ptMinPosition = {-1, -1};
    p->ptMaxPosition = {-1, -1};
    p->rcNormalPosition = w.rect;
    return TRUE;
  });
}

BOOL WINAPI SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* p) {
  if (!p) return FALSE;
  const RECT& r = p->rcNormalPosition;
  if (!SetWindowPos(hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE))
    return FALSE;
  // Runs after the rectangle is set, so a maximize command can override it with the full area. The
  // result is ignored because it tells the earlier visibility, not success.
  ShowWindow(hWnd, static_cast<int>(p->showCmd));
  return TRUE;
}

namespace {

// Null and the desktop both stand for the screen, whose client origin is 0,0. This lets the
// conversions below treat screen coordinates like those of any window.
bool client_origin(HWND h, POINT& o) {
  if (!h || h == kDesktop) {
    o = {0, 0};
    return true;
  }
  return with_window(h, [&](Window& w) {
    o = client_origin_on_screen(wmgr(), w);
    return true;
  });
}

}  // namespace

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  POINT o;
  if (!lpPoint || !client_origin(hWnd, o)) return FALSE;
  lpPoint->x += o.x;
  lpPoint->y += o.y;
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
  POINT o;
  if (!lpPoint || !client_origin(hWnd, o)) return FALSE;
  lpPoint->x -= o.x;
  lpPoint->y -= o.y;
  return TRUE;
}

int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
  POINT from, to;
  if (!client_origin(hWndFrom, from) || !client_origin(hWndTo, to)) return 0;
  // Going through the screen means adding the source origin and subtracting the target's. From
  // origin 100,50 to origin 30,20 the offset is 70,30, so the point 5,5 becomes 75,35.
  const int dx = from.x - to.x, dy = from.y - to.y;
  for (UINT i = 0; lpPoints && i < cPoints; ++i) {
    lpPoints[i].x += dx;
    lpPoints[i].y += dy;
  }
  // A packed offset of zero is a valid result when both origins coincide, yet looks like failure.
  // Clearing the last error lets the caller tell the two apart.
  SetLastError(0);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

namespace {

// The first child of `list` (z-order) containing the screen point, skipping by flags.
HWND child_at_locked(WindowManager& wm, const std::vector<HWND>& list, POINT pt, UINT skip) {
  for (HWND h : list) {
    auto w = wm.find(h);
    if (!w) continue;
    if (!(w->style & WS_VISIBLE) && (skip & CWP_SKIPINVISIBLE)) continue;
    if ((w->style & WS_DISABLED) && (skip & CWP_SKIPDISABLED)) continue;
    if ((w->exstyle & WS_EX_TRANSPARENT) && (skip & CWP_SKIPTRANSPARENT)) continue;
    const RECT r = screen_rect_locked(wm, *w);
    // The right and bottom edges lie outside the window, so of two windows placed side by side
    // just one contains a point on the shared edge.
    if (pt.x < r.left || pt.x >= r.right || pt.y < r.top || pt.y >= r.bottom) continue;
    return h;
  }
  return nullptr;
}

// A copy of what window_at needs, children included, so that it can send WM_NCHITTEST without
// holding the lock or touching window objects that may change meanwhile.
struct Candidate {
  HWND hwnd;
  bool disabled;
  bool in_client;
  std::vector<HWND> children;
};

// The windows of `list` containing the point, in z-order, with what the walk needs of them.
std::vector<Candidate> candidates_at(const std::vector<HWND>& list, POINT pt) {
  auto& wm = wmgr();
  std::lock_guard lock(wm.mutex);
  std::vector<Candidate> out;
  for (HWND h : list) {
    auto w = wm.find(h);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    const RECT r = screen_rect_locked(wm, *w);
    if (pt.x < r.left || pt.x >= r.right || pt.y < r.top || pt.y >= r.bottom) continue;
    const POINT o = client_origin_on_screen(wm, *w);
    const bool in_client = pt.x >= o.x && pt.x < o.x + (w->client.right - w->client.left) && pt.y >= o.y &&
                           pt.y < o.y + (w->client.bottom - w->client.top);
    out.push_back({h, (w->style & WS_DISABLED) != 0, in_client, w->children});
  }
  return out;
}

// The deepest window under the point: disabled windows stop the walk at their parent, and a
// window answering WM_NCHITTEST with HTTRANSPARENT (a group box, a label) lets it pass to the
// windows beneath.
HWND window_at(const std::vector<HWND>& list, POINT pt) {
  for (const auto& c : candidates_at(list, pt)) {
    // Null makes the calling level fall back to its own window, so a disabled button yields its
    // parent and not a sibling lying beneath it. For a disabled top-level window there is no such
    // level and the search ends with null.
    if (c.disabled) return nullptr;
    // The hit test is sent only to windows of the calling thread; windows of other threads are
    // taken as not transparent, so the search does not wait for another thread.
    if (GetWindowThreadProcessId(c.hwnd, nullptr) == current_thread() &&
        SendMessageA(c.hwnd, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)) == HTTRANSPARENT)
      continue;
    // Children are searched only if the point is in the client area. A point on the frame belongs
    // to the window itself, as does a client point for which no child answers.
    if (c.in_client)
      if (HWND inner = window_at(c.children, pt)) return inner;
    return c.hwnd;
  }
  return nullptr;
}

}  // namespace

HWND WINAPI WindowFromPoint(POINT Point) {
  std::vector<HWND> top;
  {
    auto& wm = wmgr();
    std::lock_guard lock(wm.mutex);
    top = wm.top_level;
  }
  return window_at(top, Point);
}

HWND WINAPI ChildWindowFromPointEx(HWND hwnd, POINT pt, UINT flags) {
  auto& wm = wmgr();
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const POINT o = client_origin_on_screen(wm, *w);
  const POINT screen{pt.x + o.x, pt.y + o.y};
  // The point is in the window's client coordinates, so anything outside 0,0 to width,height gives
  // null. A point inside that hits no child gives the window itself. Only direct children are
  // tried, not their descendants.
  if (pt.x < 0 || pt.y < 0 || pt.x >= w->client.right - w->client.left || pt.y >= w->client.bottom - w->client.top)
    return nullptr;
  HWND c = child_at_locked(wm, w->children, screen, flags);
  return c ? c : hwnd;
}

HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT Point) {
  return ChildWindowFromPointEx(hWndParent, Point, CWP_ALL);
}

// ---- relations and enumeration -------------------------------------------------------------

namespace {

// An empty class accepts any class and a null title any title. An empty but non-null title is a
// real condition and matches only windows without text.
bool class_and_title_match(const Window& w, const std::string& cls, LPCSTR title) {
  if (!cls.empty() && !same_name(w.cls->name, cls)) return false;
  if (title && w.text != title) return false;
  return true;
}

}  // namespace

HWND WINAPI FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass, LPCSTR lpszWindow) {
  auto& wm = wmgr();
  std::lock_guard lock(wm.mutex);
  const std::vector<HWND>* list = &wm.top_level;
  // HWND_MESSAGE is a marker rather than a window, so it must be handled before the lookup.
  // Message-only windows are found only by asking for them this way; a null parent searches the
  // top-level list.
  if (hWndParent == HWND_MESSAGE) {
    list = &wm.message_only;
  } else if (hWndParent && hWndParent != kDesktop) {
    auto p = wm.find(hWndParent);
    if (!p) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    list = &p->children;
  }
  const std::string cls = name_of(lpszClass);
  auto it = list->begin();
  // The search resumes just behind this window, so callers can list all matches by passing the
  // previous result back in.
  if (hWndChildAfter) {
    it = std::find(list->begin(), list->end(), hWndChildAfter);
    if (it == list->end()) return nullptr;
    ++it;
  }
  for (; it != list->end(); ++it) {
    auto w = wm.find(*it);
    if (w && class_and_title_match(*w, cls, lpszWindow)) return *it;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
  return FindWindowExA(nullptr, nullptr, lpClassName, lpWindowName);
}

BOOL WINAPI EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!lpEnumFunc) return FALSE;
  for (HWND h : broadcast_targets())
    if (IsWindow(h) && !lpEnumFunc(h, lParam)) return FALSE;
  return TRUE;
}

namespace {

// Lists each window ahead of its own children: a parent with children A and B, where A contains
// A1, gives A, A1, B. The starting window is not included. The caller must hold wm.mutex.
void collect_descendants(WindowManager& wm, HWND h, std::vector<HWND>& out) {
  auto w = wm.find(h);
  if (!w) return;
  for (HWND c : w->children) {
    out.push_back(c);
    collect_descendants(wm, c, out);
  }
}

}  // namespace

BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!lpEnumFunc) return FALSE;
  // Handles are gathered under the lock and reported after it is released, so the callback is free
  // to send messages or to create and destroy windows without disturbing the walk.
  std::vector<HWND> all;
  {
    auto& wm = wmgr();
    std::lock_guard lock(wm.mutex);
    // With no parent given, the top-level windows are listed as well as their descendants, since
    // they are the desktop's children.
    if (!hWndParent || hWndParent == kDesktop) {
      for (HWND t : wm.top_level) {
        all.push_back(t);
        collect_descendants(wm, t, all);
      }
    } else {
      collect_descendants(wm, hWndParent, all);
    }
  }
  for (HWND h : all)
    if (IsWindow(h) && !lpEnumFunc(h, lParam)) return FALSE;
  return TRUE;
}

BOOL WINAPI EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam) {
  if (!lpfn) return FALSE;
  std::vector<HWND> list;
  {
    auto& wm = wmgr();
    std::lock_guard lock(wm.mutex);
    for (HWND t : wm.top_level)
      if (auto w = wm.find(t); w && w->thread == dwThreadId) list.push_back(t);
  }
  for (HWND h : list)
    if (IsWindow(h) && !lpfn(h, lParam)) return FALSE;
  return TRUE;
}

HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
  auto& wm = wmgr();
  std::lock_guard lock(wm.mutex);
  if (hWnd == kDesktop) {
    if (uCmd == GW_CHILD) return wm.top_level.empty() ? nullptr : wm.top_level.front();
    return nullptr;
  }
  auto w = wm.find(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto* sib = wm.siblings_of(*w);
  switch (uCmd) {
    // Sibling lists are kept in z-order, so the first entry is the topmost window and "next" means
    // the one beneath.
    case GW_HWNDFIRST: return sib && !sib->empty() ? sib->front() : nullptr;
    case GW_HWNDLAST: return sib && !sib->empty() ? sib->back() : nullptr;
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
      if (!sib) return nullptr;
      auto it = std::find(sib->begin(), sib->end(), hWnd);
      if (it == sib->end()) return nullptr;
      if (uCmd == GW_HWNDNEXT) return it + 1 == sib->end() ? nullptr : *(it + 1);
      return it == sib->begin() ? nullptr : *(it - 1);
    }
    case GW_OWNER: return w->owner;
    case GW_CHILD: return w->children.empty() ? nullptr : w->children.front();
    case GW_ENABLEDPOPUP:
      // Takes the topmost popup directly owned by this window that is both visible and enabled;
      // null means there is none.
      for (HWND t : wm.top_level)
        if (auto o = wm.find(t); o && o->owner == hWnd && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) return t;
      return nullptr;
    default: SetLastError(ERROR_INVALID_GW_COMMAND); return nullptr;
  }
}

HWND WINAPI GetTopWindow(HWND hWnd) {
  if (!hWnd) return GetWindow(kDesktop, GW_CHILD);
  return GetWindow(hWnd, GW_CHILD);
}

// The style decides which relation is reported. A window with neither WS_CHILD nor WS_POPUP gives
// null even if it has an owner.
HWND WINAPI GetParent(HWND hWnd) {
  return with_window(hWnd, [](Window& w) -> HWND {
    if (w.style & WS_CHILD) return w.parent;
    if (w.style & WS_POPUP) return w.owner;
    return nullptr;
  });
}

HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent) {
  auto& wm = wmgr();
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(hWndChild);
  if (!w || (hWndNewParent && hWndNewParent != kDesktop && !wm.find(hWndNewParent))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (hWndNewParent == kDesktop) hWndNewParent = nullptr;
  // Climbs from the new parent to the top and refuses if the child turns up, because the parent
  // links would then form a loop and the walks up the tree would not end. If A contains B, putting
  // A into B visits B, then A, and fails. Making a window its own parent is caught on the first
  // step.
  for (auto p = wm.find(hWndNewParent); p; p = p->parent ? wm.find(p->parent) : nullptr)
    if (p->handle == hWndChild) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  // The desktop stands in for "no parent", so that null remains free to mean failure.
  const HWND old = w->parent ? w->parent : kDesktop;
  // The window must leave its old list while parent and message_only still describe where it is.
  // Afterwards it goes in at the front of the new list, on top of its new siblings.
  if (auto* sib = wm.siblings_of(*w)) std::erase(*sib, hWndChild);
  w->parent = hWndNewParent;
  w->message_only = false;
  if (hWndNewParent)
    wm.find(hWndNewParent)->children.insert(wm.find(hWndNewParent)->children.begin(), hWndChild);
  else
    wm.top_level.insert(wm.top_level.begin(), hWndChild);
  return old;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags) {
  auto& wm = wmgr();
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  switch (gaFlags) {
    case GA_PARENT: return w->parent ? w->parent : kDesktop;
    case GA_ROOT:
    case GA_ROOTOWNER: {
      // A parent handle that no longer resolves ends the climb, and the last window found is taken
      // as the root. GA_ROOTOWNER then continues from that root along the owners.
      while (w->parent) {
        auto p = wm.find(w->parent);
        if (!p) break;
        w = p;
      }
      if (gaFlags == GA_ROOTOWNER) {
        while (w->owner) {
          auto o = wm.find(w->owner);
          if (!o) break;
          w = o;
        }
      }
      return w->handle;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

HWND WINAPI GetDesktopWindow() { return kDesktop; }

HWND WINAPI GetLastActivePopup(HWND hWnd) {
  auto& wm = wmgr();
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // The remembered popup may since have been destroyed, hidden or disabled, so it is checked
  // again; failing that, the window itself is the answer.
  if (w->last_active_popup) {
    auto p = wm.find(w->last_active_popup);
    if (p && (p->style & WS_VISIBLE) && !(p->style & WS_DISABLED)) return p->handle;
  }
  return hWnd;
}

// ---- properties ----------------------------------------------------------------------------

namespace {

// Brings the two ways of naming a property to one string. A global atom yields its text, so a
// property set by name is found by atom and the reverse. Integer atoms below MAXINTATOM, and atoms
// whose name cannot be read, become "#" and the decimal number: 0x10 gives "#16". Null gives an
// empty key, which SetPropA refuses to store.
std::string property_key(LPCSTR name) {
  if (!name) return {};
  if (IS_INTRESOURCE(name)) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    char buf[256];
    if (atom >= MAXINTATOM && GlobalGetAtomNameA(atom, buf, sizeof buf)) return buf;
    return "#" + std::to_string(atom);
  }
  return name;
}

}  // namespace

BOOL WINAPI SetPropA(HWND hWnd, LPCSTR lpString, HANDLE hData) {
  const std::string key = property_key(lpString);
  if (key.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return with_window(hWnd, [&](Window& w) {
    // An existing entry is overwritten, which keeps at most one entry per name. GetPropA and
    // RemovePropA rely on this when they stop at the first match.
    for (auto& [k, v] : w.props)
      if (same_name(k, key)) {
        v = hData;
        return TRUE;
      }
    w.props.emplace_back(key, hData);
    return TRUE;
  });
}

HANDLE WINAPI GetPropA(HWND hWnd, LPCSTR lpString) {
  const std::string key = property_key(lpString);
  return with_window(hWnd, [&](Window& w) -> HANDLE {
    for (auto& [k, v] : w.props)
      if (same_name(k, key)) return v;
    return nullptr;
  });
}

HANDLE WINAPI RemovePropA(HWND hWnd, LPCSTR lpString) {
  const std::string key = property_key(lpString);
  return with_window(hWnd, [&](Window& w) -> HANDLE {
    for (auto it = w.props.begin(); it != w.props.end(); ++it)
      if (same_name(it->first, key)) {
        // The value is copied out first, because erasing the entry invalidates the iterator.
        HANDLE v = it->second;
        w.props.erase(it);
        return v;
      }
    return nullptr;
  });
}

int WINAPI EnumPropsA(HWND hWnd, PROPENUMPROCA lpEnumFunc) {
  if (!lpEnumFunc) return -1;
  // Works on a copy, so the callback may add or remove properties during the enumeration. The
  // result is the last callback's return value, or -1 if there was nothing to enumerate.
  auto props = with_window(hWnd, [](Window& w) { return w.props; });
  int last = -1;
  for (const auto& [k, v] : props) {
    last = lpEnumFunc(hWnd, k.c_str(), v);
    if (!last) break;
  }
  return last;
}
