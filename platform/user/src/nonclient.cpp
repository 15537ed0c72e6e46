// The non-client area as DefWindowProc draws it on WM_NCPAINT: frame edges, caption, menu bar
// and standard scroll bars, in the classic scheme's colours and the layer's frame metrics.
#include <algorithm>
#include <string>
#include <vector>

#include "gdi/dc.h"
#include "gdi/drawing.h"
#include "gdi/objects.h"
#include "gdi/text.h"
#include "user/menus.h"
#include "wm.h"

using namespace qv::user::detail;

namespace {

// A copy of what painting needs, filled by paint_nonclient partly under the window manager's lock,
// so that paint can draw without holding it.
struct Frame {
  RECT window{};  // 0,0 based
  RECT client{};  // window coordinates
  DWORD style = 0, exstyle = 0;
  bool menu_bar = false;
  HMENU menu = nullptr;
  std::string text;
  bool active = false;
  SCROLLINFO vscroll{}, hscroll{};
};

// Empty or inverted rectangles are skipped, so callers may pass the leftovers of a tiny window.
// System colour brushes belong to the system and are not deleted.
void fill(HDC dc, RECT r, int colour) {
  if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, GetSysColorBrush(colour));
}

// A one-pixel rectangle outline: top and left in one colour, bottom and right in another.
void outline(HDC dc, RECT& r, int top_left, int bottom_right) {
  fill(dc, {r.left, r.top, r.right, r.top + 1}, top_left);
  fill(dc, {r.left, r.top, r.left + 1, r.bottom}, top_left);
  // Drawn after the top and left, so the bottom and right colour takes the two corners where they
  // meet.
  fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, bottom_right);
  fill(dc, {r.right - 1, r.top, r.right, r.bottom}, bottom_right);
  // Hands back the inside of the outline, which lets edges be nested by calling again with the
  // same rectangle.
  r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
}

// Two nested outlines, so the caller's rectangle ends up two pixels smaller on every side.
void raised(HDC dc, RECT& r) {
  outline(dc, r, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
  outline(dc, r, COLOR_3DHILIGHT, COLOR_3DSHADOW);
}

void sunken(HDC dc, RECT& r) {
  outline(dc, r, COLOR_3DSHADOW, COLOR_3DHILIGHT);
  outline(dc, r, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
}

// The font lives for this one call. It has to be selected out of the DC before DeleteObject, and
// the mode and colour go back so that the DC returns as it came.
void draw_text(HDC dc, const std::string& text, RECT r, COLORREF colour, UINT format, bool bold) {
  HFONT font = CreateFontA(-11, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  HGDIOBJ old_font = SelectObject(dc, font);
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF old_colour = SetTextColor(dc, colour);
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
  SetTextColor(dc, old_colour);
  SetBkMode(dc, old_mode);
  SelectObject(dc, old_font);
  DeleteObject(font);
}

// A square button of the caption or a scroll bar.
void button(HDC dc, RECT r) {
  fill(dc, r, COLOR_3DFACE);
  raised(dc, r);
}

enum class Points { up, down, left, right };

// The arrow of a scroll bar's end button: a triangle four rows deep in the button's middle.
void arrow_button(HDC dc, RECT r, Points way, bool enabled) {
  button(dc, r);
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const int colour = enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
  // With cy at 10, the up arrow paints one pixel at y 8 and widens to seven pixels at y 11; the
  // down arrow runs from y 11 back to y 8.
  for (int row = 0; row < 4; ++row) {
    const int half = row;  // the point is one pixel, each row two wider
    switch (way) {
      case Points::up: fill(dc, {cx - half, cy - 2 + row, cx + half + 1, cy - 1 + row}, colour); break;
      case Points::down: fill(dc, {cx - half, cy + 1 - row, cx + half + 1, cy + 2 - row}, colour); break;
      case Points::left: fill(dc, {cx - 2 + row, cy - half, cx - 1 + row, cy + half + 1}, colour); break;
      case Points::right: fill(dc, {cx + 1 - row, cy - half, cx + 2 - row, cy + half + 1}, colour); break;
    }
  }
}

// Where a bar of `length` pixels has its parts: the end buttons' length, and the thumb's offset
// from the bar's start and its length (0 when the bar has nothing to scroll).
struct BarParts {
  int arrow = 0, thumb_start = 0, thumb = 0;
};

// Shared by drawing and by click_scroll_bar, so a press is judged against the same parts that were
// painted. With a track of 100 pixels, a range of 0 to 99, a page of 20 and position 40, the thumb
// is 100 * 20 / 100 = 20 long and starts (100 - 20) * 40 / 80 = 40 pixels past the first arrow.
BarParts bar_parts(int length, const SCROLLINFO& si) {
  BarParts b;
  // Half the length at most, so the two end buttons of a short bar do not overlap.
  b.arrow = std::min(kScrollBar, length / 2);
  const long range = static_cast<long>(si.nMax) - si.nMin + 1;
  const int track = length - 2 * b.arrow;
  // Leaves the thumb at 0 when the page covers the whole range or the track cannot hold the
  // smallest thumb. It also keeps the division below away from a zero range and the clamp's limits
  // in order.
  if (range <= 0 || track < 8 || (si.nPage && si.nPage >= static_cast<UINT>(range))) return b;
  b.thumb =
      std::clamp(si.nPage ? static_cast<int>(track * static_cast<long long>(si.nPage) / range) : kScrollBar, 8, track);
  // The number of steps the position can take. A page of 0 counts as 1, so 0 to 9 without a page
  // gives 9 steps; a range of one value gives 0, and the thumb then rests against the first arrow.
  const long span = range - std::max<long>(si.nPage, 1);
  // A position outside the range is pulled to its nearest end, which keeps the thumb on the track.
  const long pos = std::clamp<long>(si.nPos - si.nMin, 0, std::max<long>(span, 0));
  b.thumb_start = b.arrow + (span > 0 ? static_cast<int>((track - b.thumb) * static_cast<long long>(pos) / span) : 0);
  return b;
}

void scroll_bar(HDC dc, RECT r, const SCROLLINFO& si, bool vertical) {
  fill(dc, r, COLOR_SCROLLBAR);
  const BarParts b = bar_parts(vertical ? r.bottom - r.top : r.right - r.left, si);
  // Without a thumb the arrows are still drawn, but greyed.
  const bool scrolls = b.thumb > 0;
  if (vertical) {
    arrow_button(dc, {r.left, r.top, r.right, r.top + b.arrow}, Points::up, scrolls);
    arrow_button(dc, {r.left, r.bottom - b.arrow, r.right, r.bottom}, Points::down, scrolls);
    if (scrolls) button(dc, {r.left, r.top + b.thumb_start, r.right, r.top + b.thumb_start + b.thumb});
  } else {
    arrow_button(dc, {r.left, r.top, r.left + b.arrow, r.bottom}, Points::left, scrolls);
    arrow_button(dc, {r.right - b.arrow, r.top, r.right, r.bottom}, Points::right, scrolls);
    if (scrolls) button(dc, {r.left + b.thumb_start, r.top, r.left + b.thumb_start + b.thumb, r.bottom});
  }
}

// The rectangle r is what is left of the window: each band is drawn at its edge and then cut off,
// so the order of the blocks decides the layout. The scroll bars are placed from the client
// rectangle instead.
void paint(HDC dc, const Frame& f) {
  RECT r = f.window;
  // Edges from the outside in, as frame_for_style counts them.
  if (f.style & WS_THICKFRAME) {
    raised(dc, r);
    // The raised edge has used two pixels of the sizing frame; the remaining kSizingFrame - 2 on
    // each side are plain face colour.
    fill(dc, {r.left, r.top, r.right, r.top + kSizingFrame - 2}, COLOR_3DFACE);
    fill(dc, {r.left, r.bottom - (kSizingFrame - 2), r.right, r.bottom}, COLOR_3DFACE);
    fill(dc, {r.left, r.top, r.left + kSizingFrame - 2, r.bottom}, COLOR_3DFACE);
    fill(dc, {r.right - (kSizingFrame - 2), r.top, r.right, r.bottom}, COLOR_3DFACE);
    r = {r.left + kSizingFrame - 2, r.top + kSizingFrame - 2, r.right - (kSizingFrame - 2), r.bottom - (kSizingFrame - 2)};
  } else if ((f.style & WS_DLGFRAME) || (f.exstyle & WS_EX_DLGMODALFRAME)) {
    // Three pixels a side in all: two for the raised edge and one of face colour.
    raised(dc, r);
    fill(dc, {r.left, r.top, r.right, r.top + 1}, COLOR_3DFACE);
    fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, COLOR_3DFACE);
    fill(dc, {r.left, r.top, r.left + 1, r.bottom}, COLOR_3DFACE);
    fill(dc, {r.right - 1, r.top, r.right, r.bottom}, COLOR_3DFACE);
    r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  } else if (f.style & WS_BORDER) {
    outline(dc, r, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
  }

  // WS_CAPTION is made of the WS_BORDER and WS_DLGFRAME bits, so both must be set; a plain test
  // would give every bordered window a caption.
  if ((f.style & WS_CAPTION) == WS_CAPTION) {
    const int height = (f.exstyle & WS_EX_TOOLWINDOW) ? kSmallCaption : kCaption;
    RECT bar{r.left, r.top, r.right, r.top + height};
    fill(dc, {bar.left, bar.top, bar.right, bar.bottom - 1}, f.active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    fill(dc, {bar.left, bar.bottom - 1, bar.right, bar.bottom}, COLOR_3DFACE);
    RECT label{bar.left + 4, bar.top, bar.right - 4, bar.bottom - 1};
    if (f.style & WS_SYSMENU) {
      // For a caption 18 high, side is 13: the button is 15 wide and 13 high, two pixels below the
      // caption's top and two in from its right.
      const int side = height - 5;
      RECT close{bar.right - 2 - side - 2, bar.top + 2, bar.right - 2, bar.top + 2 + side};
      button(dc, close);
      draw_text(dc, "x", close, GetSysColor(COLOR_BTNTEXT), DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, true);
      // The title stops short of the button, so a long one ends in an ellipsis and does not run
      // beneath it.
      label.right = close.left - 2;
    }
    draw_text(dc, f.text, label, GetSysColor(f.active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT),
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS, true);
    r.top = bar.bottom;
  }

  if (f.menu_bar) {
    RECT bar{r.left, r.top, r.right, r.top + kMenuBar};
    fill(dc, bar, COLOR_MENU);
    int x = bar.left + 6;
    const int count = f.menu ? GetMenuItemCount(f.menu) : 0;
    for (int i = 0; i < count; ++i) {
      char item[256] = {};
      // An item without text, such as a separator, is passed over and takes no room in the bar.
      if (GetMenuStringA(f.menu, static_cast<UINT>(i), item, sizeof item, MF_BYPOSITION) <= 0) continue;
      const std::string text = item;
      // An estimate of 7 pixels a character plus 12 of padding, not a measurement: "File" gets 40.
      const int width = 7 * static_cast<int>(text.size()) + 12;
      draw_text(dc, text, {x, bar.top, x + width, bar.bottom}, GetSysColor(COLOR_MENUTEXT),
                DT_LEFT | DT_VCENTER | DT_SINGLELINE, false);
      x += width;
    }
    r.top = bar.bottom;
  }

  // Drawn in what the caption and menu left over; with both styles set, the static edge falls
  // inside the sunken one.
  if (f.exstyle & WS_EX_CLIENTEDGE) sunken(dc, r);
  if (f.exstyle & WS_EX_STATICEDGE) outline(dc, r, COLOR_3DSHADOW, COLOR_3DHILIGHT);

  const bool v = f.style & WS_VSCROLL, h = f.style & WS_HSCROLL;
  if (v) scroll_bar(dc, {f.client.right, f.client.top, f.client.right + kScrollBar, f.client.bottom}, f.vscroll, true);
  if (h) scroll_bar(dc, {f.client.left, f.client.bottom, f.client.right, f.client.bottom + kScrollBar}, f.hscroll, false);
  // The square where the two bars meet belongs to neither.
  if (v && h) fill(dc, {f.client.right, f.client.bottom, f.client.right + kScrollBar, f.client.bottom + kScrollBar}, COLOR_3DFACE);
}

}  // namespace

namespace qv::user::detail {

// Window fields are copied under the lock; the active window, the scroll data and the drawing come
// after it is released.
void paint_nonclient(HWND hwnd) {
  Frame f;
  {
    auto& wm = WindowManager::get();
    std::lock_guard lock(wm.mutex);
    auto w = wm.find(hwnd);
    if (!w) return;
    f.window = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    f.client = w->client;
    f.style = w->style;
    f.exstyle = w->exstyle;
    // A child window gets no menu bar, whatever its menu field holds.
    f.menu_bar = w->menu && !(w->style & WS_CHILD);
    f.menu = f.menu_bar ? w->menu : nullptr;
    f.text = w->text;
  }
  // Nothing to draw where the client fills the window.
  if (f.client.left == 0 && f.client.top == 0 && f.client.right == f.window.right && f.client.bottom == f.window.bottom)
    return;
  f.active = GetActiveWindow() == hwnd;
  for (auto [bar, info] : {std::pair{SB_VERT, &f.vscroll}, std::pair{SB_HORZ, &f.hscroll}}) {
    info->cbSize = sizeof(SCROLLINFO);
    info->fMask = SIF_ALL;
    if (!GetScrollInfo(hwnd, bar, info)) *info = SCROLLINFO{};
  }
  // A whole-window DC is needed: a client DC would clip away the very area painted here.
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  paint(dc, f);
  ReleaseDC(hwnd, dc);
}

void click_scroll_bar(HWND hwnd, bool vertical, POINT screen) {
  RECT client{};
  POINT origin{};
  {
    auto& wm = WindowManager::get();
    std::lock_guard lock(wm.mutex);
    auto w = wm.find(hwnd);
    if (!w) return;
    client = w->client;
    origin = window_origin_on_screen(wm, *w);
  }
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  if (!GetScrollInfo(hwnd, vertical ? SB_VERT : SB_HORZ, &si)) return;
  // The press's place along the bar, which starts at the client's edge.
  const int along = vertical ? screen.y - origin.y - client.top : screen.x - origin.x - client.left;
  const int length = vertical ? client.bottom - client.top : client.right - client.left;
  const BarParts b = bar_parts(length, si);
  // Presses beyond the bar, or on one with no thumb and so greyed arrows, send nothing.
  if (along < 0 || along >= length || !b.thumb) return;
  WORD request;
  // With a length of 132, arrows of 16 and a thumb from 56 to 76, a press at 30 pages up, at 60
  // does nothing and at 80 pages down. The UP and DOWN codes have the same values as LEFT and
  // RIGHT, so they serve both directions.
  if (along < b.arrow) request = SB_LINEUP;
  else if (along >= length - b.arrow) request = SB_LINEDOWN;
  else if (along < b.thumb_start) request = SB_PAGEUP;
  else if (along >= b.thumb_start + b.thumb) request = SB_PAGEDOWN;
  else return;  // on the thumb: nothing moves until it is dragged
  const UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
  SendMessageA(hwnd, msg, MAKEWPARAM(request, 0), 0);
  // The handler of the first message may have destroyed the window.
  if (IsWindow(hwnd)) SendMessageA(hwnd, msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
}

}  // namespace qv::user::detail
