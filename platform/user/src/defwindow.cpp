// DefWindowProc: the default answers to window messages.
//
// Unlike Windows, DefWindowProc keeps a window's WM_SETFONT font and answers WM_GETFONT with it,
// so every window (not only the controls) remembers the font it was given.
#include <algorithm>
#include <cstring>

#include "gdi/drawing.h"
#include "user/dialogs.h"
#include "wm.h"

using namespace qv::user::detail;

namespace {

// Copies at most size - 1 bytes and then the terminator, and returns the count without it: "Hello"
// into a buffer of 4 stores "Hel" and returns 3. The zero test also keeps size - 1 from wrapping
// to a huge count.
LRESULT copy_text(const std::string& text, WPARAM size, LPARAM buffer) {
  auto* out = reinterpret_cast<char*>(buffer);
  if (!out || size == 0) return 0;
  const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<LRESULT>(n);
}

// Tests the client area first, then the scroll bars, caption and menu; what is left of the window
// is border. The later tests rely on the earlier ones having taken their points.
LRESULT hit_test(HWND hwnd, POINT screen) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(hwnd);
  if (!w) return HTNOWHERE;
  const POINT o = window_origin_on_screen(wm, *w);
  // From here on the point is relative to the window's top left corner, the same coordinates
  // w->client is kept in.
  const POINT p{screen.x - o.x, screen.y - o.y};
  const LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) return HTNOWHERE;
  const RECT& c = w->client;
  if (p.x >= c.left && p.x < c.right && p.y >= c.top && p.y < c.bottom) return HTCLIENT;
  // The client rectangle already leaves out the bars: client.right is the first column of the
  // vertical bar, client.bottom the first row of the horizontal one.
  if ((w->style & WS_VSCROLL) && p.x >= c.right && p.x < c.right + kScrollBar && p.y >= c.top && p.y < c.bottom)
    return HTVSCROLL;
  if ((w->style & WS_HSCROLL) && p.y >= c.bottom && p.y < c.bottom + kScrollBar && p.x >= c.left && p.x < c.right)
    return HTHSCROLL;
  const RECT f = frame_for_style(w->style, w->exstyle, false);
  // WS_CAPTION is made of two style bits, so both must be set. f.left serves as the border
  // thickness: with f.left 4 and f.top 23, rows 4 to 22 are caption.
  if ((w->style & WS_CAPTION) == WS_CAPTION && p.y < f.top && p.y >= f.left) return HTCAPTION;
  // Has no upper bound of its own, so it must come after the caption test. A child's menu handle
  // is its control id, hence the WS_CHILD check.
  if (w->menu && !(w->style & WS_CHILD) && p.y < c.top) return HTMENU;
  return HTBORDER;
}

// Holds the lock only for the lookup, so callers can send a message to the result without holding
// it. A window that is not a child has no parent here, only an owner, and that only on request.
HWND parent_or_owner(HWND hwnd, bool owner_too) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(hwnd);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent;
  return owner_too ? w->owner : nullptr;
}

}  // namespace

// Cases that send messages or call other window functions copy what they need under wm.mutex and
// release it first, because those calls can run window procedures that come back here for the same
// lock.
LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  auto& wm = WindowManager::get();
  switch (Msg) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      std::lock_guard lock(wm.mutex);
      auto w = wm.find(hWnd);
      if (!w) return FALSE;
      // The name may be a small integer instead of a pointer, and reading that as a string would
      // touch invalid memory.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      w->hscroll.shown = w->style & WS_HSCROLL;
      w->vscroll.shown = w->style & WS_VSCROLL;
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      if (!lParam) return 0;
      std::lock_guard lock(wm.mutex);
      auto w = wm.find(hWnd);
      if (!w) return 0;
      // With wParam set, lParam points to NCCALCSIZE_PARAMS, whose first rectangle is the one to
      // convert; otherwise it points to a plain RECT. Either way the window rectangle is replaced
      // by the client rectangle in place.
      RECT& r = wParam ? reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : *reinterpret_cast<RECT*>(lParam);
      r = default_client_rect(*w, r);
      return 0;
    }
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<const char*>(lParam);
      std::lock_guard lock(wm.mutex);
      auto w = wm.find(hWnd);
      if (!w) return FALSE;
      w->text = text ? text : "";
      return TRUE;
    }
    case WM_GETTEXT: {
      std::lock_guard lock(wm.mutex);
      auto w = wm.find(hWnd);
      return w ? copy_text(w->text, wParam, lParam) : 0;
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard lock(wm.mutex);
      auto w = wm.find(hWnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_SETFONT: {
      {
        std::lock_guard lock(wm.mutex);
        auto w = wm.find(hWnd);
        if (!w) return 0;
        w->font = reinterpret_cast<HFONT>(wParam);
      }
      // The low word of lParam asks for a repaint. It waits until the inner block has released the
      // lock.
      if (LOWORD(lParam)) InvalidateRect(hWnd, nullptr, TRUE);
      return 0;
    }
    case WM_GETFONT: {
      std::lock_guard lock(wm.mutex);
      auto w = wm.find(hWnd);
      return w ? reinterpret_cast<LRESULT>(w->font) : 0;
    }
    case WM_SETICON:
    case WM_GETICON: {
      std::lock_guard lock(wm.mutex);
      auto w = wm.find(hWnd);
      if (!w) return 0;
      HICON& slot = wParam == 1 /* ICON_BIG */ ? w->icon_big : w->icon_small;
      // Both messages answer with the icon held before the call, so the old value is read before
      // WM_SETICON overwrites the slot. Any wParam other than 1 means the small icon.
      const HICON old = slot;
      if (Msg == WM_SETICON) slot = reinterpret_cast<HICON>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The pair draws nothing but validates the update region; without it the window would keep
      // getting WM_PAINT.
      if (BeginPaint(hWnd, &ps)) EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush;
      {
        std::lock_guard lock(wm.mutex);
        auto w = wm.find(hWnd);
        brush = w ? w->cls->background : nullptr;
      }
      // Zero tells the sender that the background was not erased.
      if (!brush) return 0;
      // A class brush may be a system colour index plus one, as RegisterClass allows.
      const auto value = reinterpret_cast<ULONG_PTR>(brush);
      // Zero has already returned above, so the index cannot go below 0. COLOR_WINDOW is 5, so a
      // class brush of 6 becomes GetSysColorBrush(5).
      if (value <= COLOR_GRADIENTINACTIVECAPTION + 1) brush = GetSysColorBrush(static_cast<int>(value) - 1);
      RECT client;
      if (brush && wParam && GetClientRect(hWnd, &client)) FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
      return 1;
    }
    case WM_NCPAINT:
      paint_nonclient(hWnd);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      const auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!wp) return 0;
      RECT client;
      POINT origin;
      DWORD style;
      {
        // One snapshot serves both messages below, so WM_SIZE still reports this change even if
        // the WM_MOVE handler moves the window again.
        std::lock_guard lock(wm.mutex);
        auto w = wm.find(hWnd);
        if (!w) return 0;
        client = w->client;
        origin = {w->rect.left + client.left, w->rect.top + client.top};
        style = w->style;
      }
      if (!(wp->flags & kSwpNoClientMove)) SendMessageA(hWnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
      if (!(wp->flags & kSwpNoClientSize)) {
        // Minimized is tested first, so a window with both style bits reports SIZE_MINIMIZED.
        const WPARAM kind = (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        SendMessageA(hWnd, WM_SIZE, kind, MAKELPARAM(client.right - client.left, client.bottom - client.top));
      }
      return 0;
    }
    case WM_ACTIVATE: {
      // A nonzero high word means the window is minimized, and a minimized window does not take
      // the focus.
      if (LOWORD(wParam) == WA_INACTIVE || HIWORD(wParam)) return 0;
      bool skip;
      {
        auto me = current_queue();
        std::lock_guard lock(wm.mutex);
        skip = me->activating_for_focus;
      }
      if (!skip) SetFocus(hWnd);
      return 0;
    }
    case WM_MOUSEACTIVATE: {
      if (HWND parent = parent_or_owner(hWnd, false)) {
        // The parent answers first, and its own default asks its parent in turn, so the question
        // climbs to the first window that is not a child. Only a zero reply falls through to
        // MA_ACTIVATE.
        const LRESULT r = SendMessageA(parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    }
    case WM_SETCURSOR: {
      if (HWND parent = parent_or_owner(hWnd, false))
        if (SendMessageA(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (LOWORD(lParam) == HTCLIENT) {
        HCURSOR c;
        {
          std::lock_guard lock(wm.mutex);
          auto w = wm.find(hWnd);
          c = w ? w->cls->cursor : nullptr;
        }
        if (c) SetCursor(c);
        return TRUE;
      }
      return FALSE;
    }
    case WM_NCHITTEST:
      return hit_test(hWnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_RBUTTONUP: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // WM_RBUTTONUP carries client coordinates but WM_CONTEXTMENU carries screen coordinates. The
      // WM_NCRBUTTONUP case needs no such step, since its lParam is already in screen coordinates.
      ClientToScreen(hWnd, &p);
      SendMessageA(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), MAKELPARAM(p.x, p.y));
      return 0;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      // The codes are the ones hit_test gives for the bars. A double click counts as another
      // click, so quick clicking does not lose every second one.
      if (wParam == HTVSCROLL || wParam == HTHSCROLL)
        click_scroll_bar(hWnd, wParam == HTVSCROLL, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_MOUSEWHEEL:
      // A window that does not scroll passes the wheel to its parent.
      if (HWND parent = parent_or_owner(hWnd, false)) return SendMessageA(parent, Msg, wParam, lParam);
      return 0;
    case WM_NCRBUTTONUP:
      SendMessageA(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), lParam);
      return 0;
    case WM_CONTEXTMENU:
      // Climbs through parents only, so an unanswered request stops at the first window that is
      // not a child. WM_HELP below also goes on to the owner.
      if (HWND parent = parent_or_owner(hWnd, false)) SendMessageA(parent, WM_CONTEXTMENU, wParam, lParam);
      return 0;
    case kWmKeyF1: {
      HELPINFO hi{};
      hi.cbSize = sizeof hi;
      hi.iContextType = HELPINFO_WINDOW;
      hi.iCtrlId = GetDlgCtrlID(hWnd);
      hi.hItemHandle = hWnd;
      GetCursorPos(&hi.MousePos);
      // The structure lives on this stack, which is enough because SendMessageA returns only after
      // the message was handled.
      SendMessageA(hWnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
      return 0;
    }
    case WM_HELP:
      if (HWND up = parent_or_owner(hWnd, true)) return SendMessageA(up, WM_HELP, wParam, lParam);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of wParam are used by the system and must be masked off: 0xF063 becomes
      // 0xF060, SC_CLOSE.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageA(hWnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hWnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hWnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hWnd, SW_RESTORE); break;
        case SC_CONTEXTHELP: {
          auto me = current_queue();
          std::lock_guard lock(wm.mutex);
          me->help_mode = hWnd;
          break;
        }
        default: break;
      }
      return 0;
    case WM_IME_CHAR:
      // An input method's character as character messages: a double-byte character carries its
      // lead byte in the high 8 bits and comes as the lead byte, then the trail byte.
      if (wParam & 0xFF00) PostMessageA(hWnd, WM_CHAR, (wParam >> 8) & 0xFF, lParam);
      // 0x82A0 posts 0x82 and then 0xA0, while 0x0041 posts only 0x41.
      PostMessageA(hWnd, WM_CHAR, wParam & 0xFF, lParam);
      return 0;
    case WM_SYSKEYDOWN:
      // Bit 29 of lParam is set while Alt is down. Posting lets the key message finish before the
      // window is closed.
      if (wParam == VK_F4 && (lParam & (1 << 29))) PostMessageA(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_3DFACE));
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_SETREDRAW: {
      std::lock_guard lock(wm.mutex);
      // Only records the flag; setting it again does not repaint by itself.
      if (auto w = wm.find(hWnd)) w->redraw = wParam != 0;
      return 0;
    }
    case WM_CANCELMODE:
      // Another window's capture is left alone.
      if (GetCapture() == hWnd) ReleaseCapture();
      return 0;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      // -1 tells the list box to carry out its own action for the key.
      return -1;
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
    case WM_NCACTIVATE:
      return TRUE;
    case WM_NOTIFYFORMAT:
      return 1;  // NFR_ANSI
    default:
      return 0;
  }
}
