// The msctls_progress32 class: a range, a position kept inside it, a step that wraps round.
#include <algorithm>

#include "common.h"
#include "draw.h"
#include "user/commctrl.h"

namespace qv::user::controls {
namespace {

// Holds the range, position, step and colours of one progress bar and draws the bar from them.
// progress_proc passes handle to control_proc, and handle changes the state on the PBM_ messages.
// Messages that move the position or the range go through set_pos, which keeps pos inside the
// limits. A visible change only invalidates the window; the drawing happens when a paint message
// reaches paint through paint_message.
struct ProgressState : WindowState {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
  COLORREF bar = CLR_DEFAULT;
  COLORREF back = CLR_DEFAULT;
};

LRESULT set_pos(HWND hwnd, ProgressState& s, long long pos) {
  const int old = s.pos;
  // The argument is 64 bits wide, so callers can pass a sum that no longer fits an int. If high is
  // below low, the upper bound becomes low, because std::clamp needs ordered bounds, and the
  // position ends up at low.
  s.pos = static_cast<int>(std::clamp<long long>(pos, s.low, std::max(s.low, s.high)));
  if (s.pos != old) InvalidateRect(hwnd, nullptr, TRUE);
  return old;
}

void paint(HWND hwnd, ProgressState& s, HDC dc) {
  if (!kDrawing || !dc) return;
  Painter p(dc, nullptr);
  RECT rc;
  GetClientRect(hwnd, &rc);
  p.fill(rc, s.back == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : s.back);
  const long long span = static_cast<long long>(s.high) - s.low;
  // An empty or reversed range has no proportion to show and would divide by zero below, so only
  // the background is drawn.
  if (span <= 0) return;
  RECT done = rc;
  // A vertical bar grows up from the bottom, a horizontal one from the left. With 200 pixels,
  // range 0 to 100 and position 25, the length is 200 * 25 / 100 = 50 pixels.
  if (style_of(hwnd) & PBS_VERTICAL)
    done.top = rc.bottom - static_cast<LONG>((rc.bottom - rc.top) * (static_cast<long long>(s.pos) - s.low) / span);
  else
    done.right = rc.left + static_cast<LONG>((rc.right - rc.left) * (static_cast<long long>(s.pos) - s.low) / span);
  p.fill(done, s.bar == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : s.bar);
}

LRESULT handle(HWND hwnd, ProgressState& s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      const LRESULT old = MAKELRESULT(static_cast<WORD>(s.low), static_cast<WORD>(s.high));
      if (msg == PBM_SETRANGE) {
        s.low = LOWORD(lp);
        s.high = HIWORD(lp);
      } else {
        s.low = static_cast<int>(static_cast<INT_PTR>(wp));
        s.high = static_cast<int>(lp);
      }
      set_pos(hwnd, s, s.pos);
      // set_pos invalidates only when the position changes, but a new range alters the bar's
      // length even at the same position.
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case PBM_GETRANGE:
      if (auto* r = reinterpret_cast<PBRANGE*>(lp)) *r = PBRANGE{s.low, s.high};
      return wp ? s.low : s.high;
    case PBM_SETPOS:
      return set_pos(hwnd, s, static_cast<int>(static_cast<INT_PTR>(wp)));
    case PBM_DELTAPOS:
      return set_pos(hwnd, s, static_cast<long long>(s.pos) + static_cast<int>(static_cast<INT_PTR>(wp)));
    case PBM_GETPOS:
      return s.pos;
    case PBM_SETSTEP: {
      const int old = s.step;
      s.step = static_cast<int>(static_cast<INT_PTR>(wp));
      return old;
    }
    case PBM_STEPIT: {
      long long next = static_cast<long long>(s.pos) + s.step;
      const long long span = static_cast<long long>(s.high) - s.low;
      // Passing the top wraps by the overshoot: in 0 to 100, 95 plus a step of 10 gives 105 and
      // lands on 5. Reaching exactly 100 does not wrap.
      if (span > 0 && next > s.high) next = s.low + (next - s.low) % span;
      // A negative step wraps the other way: 5 minus 10 gives -5 and lands on 95.
      if (span > 0 && next < s.low) next = s.high - (s.low - next) % span;
      return set_pos(hwnd, s, next);
    }
    case PBM_SETBARCOLOR: {
      const COLORREF old = s.bar;
      s.bar = static_cast<COLORREF>(lp);
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(old);
    }
    case PBM_SETBKCOLOR: {
      const COLORREF old = s.back;
      s.back = static_cast<COLORREF>(lp);
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(old);
    }
    case WM_ERASEBKGND:
    case WM_PRINTCLIENT:
    case WM_PAINT:
      return paint_message(hwnd, msg, wp, [&](HDC dc) { paint(hwnd, s, dc); });
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

LRESULT CALLBACK progress_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return control_proc<ProgressState>(hwnd, msg, wp, lp, plain_state<ProgressState>, handle);
}

}  // namespace qv::user::controls
