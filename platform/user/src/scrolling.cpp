// Scroll bars of windows (WS_HSCROLL, WS_VSCROLL), the SCROLLBAR control, and ScrollWindow.
#include <algorithm>

#include "wm.h"

using namespace qv::user::detail;

namespace {

int clamp_pos(const ScrollBar& s, int pos) {
  const int top = s.max - std::max<int>(static_cast<int>(s.page) - 1, 0);
  // When the page is larger than the range, top falls below min. Raising it to min keeps the
  // bounds in the order std::clamp requires and pins the position at min.
  return std::clamp(pos, s.min, std::max(s.min, top));
}

// Applies a SCROLLINFO to a bar; returns the new position.
int apply(ScrollBar& s, const SCROLLINFO& si) {
  // Range comes first, then page, then position: the page is capped by the new range and the final
  // clamp uses both. Position 95 sent with range 0..100 and page 10 ends as 91.
  if (si.fMask & SIF_RANGE) {
    s.min = si.nMin;
    s.max = si.nMax;
  }
  if (si.fMask & SIF_PAGE) s.page = std::min<UINT>(si.nPage, static_cast<UINT>(std::max(0, s.max - s.min + 1)));
  if (si.fMask & SIF_POS) s.pos = si.nPos;
  // Clamps even without SIF_POS, since a smaller range or a larger page can leave the old position
  // out of bounds.
  s.pos = clamp_pos(s, s.pos);
  return s.pos;
}

// The reading counterpart of apply: fills just the fields fMask asks for and leaves the others as
// the caller set them.
void fill(const ScrollBar& s, SCROLLINFO& si) {
  if (si.fMask & SIF_RANGE) {
    si.nMin = s.min;
    si.nMax = s.max;
  }
  if (si.fMask & SIF_PAGE) si.nPage = s.page;
  if (si.fMask & SIF_POS) si.nPos = s.pos;
  if (si.fMask & SIF_TRACKPOS) si.nTrackPos = s.track;
}

// The SCROLLBAR control keeps its bar as window state.
struct ScrollBarControl : qv::user::WindowState {
  ScrollBar bar;
};

// The bar belongs to the window's state, so the pointer must not outlive it. Null means no such
// state is attached, and scroll_bar_proc then answers 0.
ScrollBar* control_bar(HWND h) {
  auto* s = qv::user::window_state_as<ScrollBarControl>(h);
  return s ? &s->bar : nullptr;
}

LRESULT CALLBACK scroll_bar_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      auto s = std::make_unique<ScrollBarControl>();
      s->bar.max = 0;  // a new scroll bar control has the range 0..0
      qv::user::set_window_state(h, std::move(s));
      // Goes on to DefWindowProcA, whose answer to WM_NCCREATE decides whether the window is
      // created.
      break;
    }
    case SBM_SETPOS:
    case SBM_GETPOS:
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
    case SBM_GETRANGE:
    case SBM_SETSCROLLINFO:
    case SBM_GETSCROLLINFO:
    case SBM_ENABLE_ARROWS: {
      ScrollBar* bar = control_bar(h);
      if (!bar) return 0;
      switch (msg) {
        case SBM_SETPOS: {
          const int old = bar->pos;
          bar->pos = clamp_pos(*bar, static_cast<int>(wParam));
          if (lParam) InvalidateRect(h, nullptr, TRUE);
          return old;
        }
        case SBM_GETPOS: return bar->pos;
        case SBM_SETRANGE:
        case SBM_SETRANGEREDRAW: {
          // Callers get the position from before the change. The clamp may then move it: with no
          // page, position 50 becomes 20 when the range shrinks to 0..20.
          const int old = bar->pos;
          bar->min = static_cast<int>(wParam);
          bar->max = static_cast<int>(lParam);
          bar->pos = clamp_pos(*bar, bar->pos);
          if (msg == SBM_SETRANGEREDRAW) InvalidateRect(h, nullptr, TRUE);
          return old;
        }
        case SBM_GETRANGE:
          // Either pointer may be null when the caller wants one end of the range.
          if (wParam) *reinterpret_cast<LPINT>(wParam) = bar->min;
          if (lParam) *reinterpret_cast<LPINT>(lParam) = bar->max;
          return 0;
        case SBM_SETSCROLLINFO: {
          const auto* si = reinterpret_cast<const SCROLLINFO*>(lParam);
          if (!si) return bar->pos;
          const int pos = apply(*bar, *si);
          if (wParam) InvalidateRect(h, nullptr, TRUE);
          return pos;
        }
        case SBM_GETSCROLLINFO: {
          auto* si = reinterpret_cast<SCROLLINFO*>(lParam);
          if (!si) return FALSE;
          fill(*bar, *si);
          return TRUE;
        }
        case SBM_ENABLE_ARROWS:
          bar->disabled = static_cast<UINT>(wParam);
          return TRUE;
      }
      return 0;
    }
    default: break;
  }
  return DefWindowProcA(h, msg, wParam, lParam);
}

// Registers the class during static initialisation. WindowManager::get builds its object on first
// use, so this works whichever source file is initialised first.
const bool g_scroll_bar_class = qv::user::register_system_class(WNDCLASSEXA{
    sizeof(WNDCLASSEXA), CS_DBLCLKS | CS_VREDRAW | CS_HREDRAW | CS_PARENTDC, scroll_bar_proc, 0, 0, nullptr, nullptr,
    nullptr, nullptr, nullptr, "ScrollBar", nullptr});

// Runs f on the bar of a window under the lock; shows or hides the bar's style as its range
// becomes scrollable or not (changing the client area) unless keep_shown.
template <class F>
auto with_bar(HWND hWnd, int nBar, F&& f) -> decltype(f(std::declval<ScrollBar&>())) {
  // f runs with wm.mutex held, so it should do no more than read or change the bar. The
  // value-initialised result makes an unknown window come back as 0 or FALSE.
  auto& wm = WindowManager::get();
  bool frame_changed = false;
  decltype(f(std::declval<ScrollBar&>())) result{};
  {
    std::lock_guard lock(wm.mutex);
    auto w = wm.find(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return result;
    }
    // Anything but SB_HORZ selects the vertical bar, so callers must deal with SB_CTL and SB_BOTH
    // before they get here.
    ScrollBar& bar = nBar == SB_HORZ ? w->hscroll : w->vscroll;
    result = f(bar);
    const DWORD bit = nBar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
    const bool want = bar.shown;
    // A frame change is requested just when shown and the style bit differ, so repeating a call
    // with the same outcome costs no new layout.
    if (want != static_cast<bool>(w->style & bit)) {
      w->style = want ? (w->style | bit) : (w->style & ~bit);
      frame_changed = true;
    }
  }
  // Done after the lock is released, because SetWindowPos can send messages and so run window
  // procedures.
  if (frame_changed)
    SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return result;
}

}  // namespace

int WINAPI SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw) {
  if (!lpsi) return 0;
  // A control's bar lives in its window state, not in hscroll or vscroll, so it is reached by
  // message.
  if (nBar == SB_CTL) return static_cast<int>(SendMessageA(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(lpsi)));
  return with_bar(hwnd, nBar, [&](ScrollBar& b) {
    const int pos = apply(b, *lpsi);
    if (lpsi->fMask & SIF_RANGE) {
      // A page that covers the whole range leaves nothing to scroll. For range 0..9 a page of 10
      // fails the test (10 <= 9) and hides the bar, while a page of 9 keeps it.
      // SIF_DISABLENOSCROLL keeps it shown either way.
      const bool scrollable = b.max > b.min && (b.page == 0 || b.page <= static_cast<UINT>(b.max - b.min));
      b.shown = scrollable || (lpsi->fMask & SIF_DISABLENOSCROLL);
    }
    return pos;
  });
}

BOOL WINAPI GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi) {
  if (!lpsi) return FALSE;
  if (nBar == SB_CTL) return static_cast<BOOL>(SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(lpsi)));
  return with_bar(hwnd, nBar, [&](ScrollBar& b) {
    fill(b, *lpsi);
    return TRUE;
  });
}

int WINAPI SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw) {
  if (nBar == SB_CTL) return static_cast<int>(SendMessageA(hWnd, SBM_SETPOS, nPos, bRedraw));
  return with_bar(hWnd, nBar, [&](ScrollBar& b) {
    // The previous position is the result, so 0 can mean either that position or a window that was
    // not found.
    const int old = b.pos;
    b.pos = clamp_pos(b, nPos);
    return old;
  });
}

int WINAPI GetScrollPos(HWND hWnd, int nBar) {
  if (nBar == SB_CTL) return static_cast<int>(SendMessageA(hWnd, SBM_GETPOS, 0, 0));
  return with_bar(hWnd, nBar, [](ScrollBar& b) { return b.pos; });
}

BOOL WINAPI SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) {
  // Subtracts in 64 bits, as the difference may not fit an int: -1..0x7FFFFFFF spans 0x80000000
  // and is refused.
  if (static_cast<long long>(nMaxPos) - nMinPos > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_SCROLLBAR_RANGE);
    return FALSE;
  }
  SCROLLINFO si{sizeof si, SIF_RANGE, nMinPos, nMaxPos, 0, 0, 0};
  if (nBar == SB_CTL) return SendMessageA(hWnd, SBM_SETRANGE, nMinPos, nMaxPos), TRUE;
  // Checked here because the position SetScrollInfo returns cannot tell a failure from position 0.
  if (!IsWindow(hWnd)) return FALSE;
  SetScrollInfo(hWnd, nBar, &si, bRedraw);
  return TRUE;
}

BOOL WINAPI GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hWnd, nBar, &si)) return FALSE;
  if (lpMinPos) *lpMinPos = si.nMin;
  if (lpMaxPos) *lpMaxPos = si.nMax;
  return TRUE;
}

BOOL WINAPI ShowScrollBar(HWND hWnd, int wBar, BOOL bShow) {
  if (wBar == SB_CTL) return ShowWindow(hWnd, bShow ? SW_SHOW : SW_HIDE), TRUE;
  if (!IsWindow(hWnd)) return FALSE;
  // Setting shown is enough: with_bar then brings the style bit and the frame into line. A later
  // SetScrollInfo with SIF_RANGE decides shown afresh.
  if (wBar == SB_HORZ || wBar == SB_BOTH) with_bar(hWnd, SB_HORZ, [&](ScrollBar& b) { return b.shown = bShow; });
  if (wBar == SB_VERT || wBar == SB_BOTH) with_bar(hWnd, SB_VERT, [&](ScrollBar& b) { return b.shown = bShow; });
  return TRUE;
}

BOOL WINAPI EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows) {
  if (wSBflags == SB_CTL) return static_cast<BOOL>(SendMessageA(hWnd, SBM_ENABLE_ARROWS, wArrows, 0));
  if (!IsWindow(hWnd)) return FALSE;
  // SB_BOTH matches both tests, so the same arrow flags are stored in each bar.
  if (wSBflags == SB_HORZ || wSBflags == SB_BOTH) with_bar(hWnd, SB_HORZ, [&](ScrollBar& b) { return b.disabled = wArrows; });
  if (wSBflags == SB_VERT || wSBflags == SB_BOTH) with_bar(hWnd, SB_VERT, [&](ScrollBar& b) { return b.disabled = wArrows; });
  return TRUE;
}

int WINAPI ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT* prcScroll, const RECT* prcClip, HRGN, LPRECT prcUpdate,
                          UINT flags) {
  RECT client;
  if (!GetClientRect(hWnd, &client)) return 0;  // ERROR
  RECT area = prcScroll ? *prcScroll : client;
  // The same rectangle may be source and target, since IntersectRect works in a local first.
  // Without overlap the area becomes all zeros.
  if (prcClip) IntersectRect(&area, &area, prcClip);
  if (flags & SW_SCROLLCHILDREN) {
    std::vector<HWND> kids;
    {
      auto& wm = WindowManager::get();
      std::lock_guard lock(wm.mutex);
      // The list is copied so that the children can be moved without holding the lock.
      if (auto w = wm.find(hWnd)) kids = w->children;
    }
    for (HWND k : kids) {
      RECT r;
      GetWindowRect(k, &r);
      MapWindowPoints(nullptr, hWnd, reinterpret_cast<LPPOINT>(&r), 2);
      // A child moves when its top-left pixel lies in the scroll rectangle. The probe is one pixel
      // in size because IntersectRect treats a zero-sized rectangle as empty.
      RECT probe{r.left, r.top, r.left + 1, r.top + 1};
      RECT hit;
      if (prcScroll && !IntersectRect(&hit, &probe, prcScroll)) continue;
      SetWindowPos(k, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // The strips the move uncovered.
  RECT uncovered{};
  // A move to the right uncovers the left edge: area 0..100 with dx 10 gives 0..10, and dx -10
  // gives 90..100. Min and max keep the strip inside the area when the distance exceeds its width.
  if (dx > 0) uncovered = {area.left, area.top, std::min(area.right, area.left + dx), area.bottom};
  if (dx < 0) uncovered = {std::max(area.left, area.right + dx), area.top, area.right, area.bottom};
  // UnionRect yields the bounding box, so a diagonal move can report far more than the two strips:
  // a 100x100 area moved by 10,10 is reported whole. The array gives the temporary RECT an address
  // for the length of the call.
  if (dy > 0) UnionRect(&uncovered, &uncovered, std::array<RECT, 1>{RECT{area.left, area.top, area.right, std::min(area.bottom, area.top + dy)}}.data());
  if (dy < 0) UnionRect(&uncovered, &uncovered, std::array<RECT, 1>{RECT{area.left, std::max(area.top, area.bottom + dy), area.right, area.bottom}}.data());
  if (prcUpdate) *prcUpdate = uncovered;
  if (flags & SW_INVALIDATE) InvalidateRect(hWnd, &uncovered, (flags & SW_ERASE) ? TRUE : FALSE);
  return IsRectEmpty(&uncovered) ? 1 /* NULLREGION */ : 2 /* SIMPLEREGION */;
}

BOOL WINAPI ScrollWindow(HWND hWnd, int XAmount, int YAmount, const RECT* lpRect, const RECT* lpClipRect) {
  // Without a rectangle the whole client area scrolls and the children go along; with one, they
  // stay where they are.
  const UINT flags = SW_INVALIDATE | SW_ERASE | (lpRect ? 0u : static_cast<UINT>(SW_SCROLLCHILDREN));
  return ScrollWindowEx(hWnd, XAmount, YAmount, lpRect, lpClipRect, nullptr, nullptr, flags) != 0;
}
