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

void fill(HDC dc, RECT r, int colour) {
  if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, GetSysColorBrush(colour));
}

// A one-pixel rectangle outline: top and left in one colour, bottom and right in another.
void outline(HDC dc, RECT& r, int top_left, int bottom_right) {
  fill(dc, {r.left, r.top, r.right, r.top + 1}, top_left);
  fill(dc, {r.left, r.top, r.left + 1, r.bottom}, top_left);
  fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, bottom_right);
  fill(dc, {r.right - 1, r.top, r.right, r.bottom}, bottom_right);
  r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
}

void raised(HDC dc, RECT& r) {
  outline(dc, r, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
  outline(dc, r, COLOR_3DHILIGHT, COLOR_3DSHADOW);
}

void sunken(HDC dc, RECT& r) {
  outline(dc, r, COLOR_3DSHADOW, COLOR_3DHILIGHT);
  outline(dc, r, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
}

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

void scroll_bar(HDC dc, RECT r, const SCROLLINFO& si, bool vertical) {
  fill(dc, r, COLOR_SCROLLBAR);
  const int length = vertical ? r.bottom - r.top : r.right - r.left;
  const int arrow = std::min(kScrollBar, length / 2);
  if (vertical) {
    button(dc, {r.left, r.top, r.right, r.top + arrow});
    button(dc, {r.left, r.bottom - arrow, r.right, r.bottom});
  } else {
    button(dc, {r.left, r.top, r.left + arrow, r.bottom});
    button(dc, {r.right - arrow, r.top, r.right, r.bottom});
  }
  const long range = static_cast<long>(si.nMax) - si.nMin + 1;
  const int track = length - 2 * arrow;
  if (range <= 0 || track < 8 || (si.nPage && si.nPage >= static_cast<UINT>(range))) return;
  const int thumb =
      std::clamp(si.nPage ? static_cast<int>(track * static_cast<long long>(si.nPage) / range) : kScrollBar, 8, track);
  const long span = range - std::max<long>(si.nPage, 1);
  const long pos = std::clamp<long>(si.nPos - si.nMin, 0, std::max<long>(span, 0));
  const int offset = span > 0 ? static_cast<int>((track - thumb) * static_cast<long long>(pos) / span) : 0;
  if (vertical)
    button(dc, {r.left, r.top + arrow + offset, r.right, r.top + arrow + offset + thumb});
  else
    button(dc, {r.left + arrow + offset, r.top, r.left + arrow + offset + thumb, r.bottom});
}

void paint(HDC dc, const Frame& f) {
  RECT r = f.window;
  // Edges from the outside in, as frame_for_style counts them.
  if (f.style & WS_THICKFRAME) {
    raised(dc, r);
    fill(dc, {r.left, r.top, r.right, r.top + kSizingFrame - 2}, COLOR_3DFACE);
    fill(dc, {r.left, r.bottom - (kSizingFrame - 2), r.right, r.bottom}, COLOR_3DFACE);
    fill(dc, {r.left, r.top, r.left + kSizingFrame - 2, r.bottom}, COLOR_3DFACE);
    fill(dc, {r.right - (kSizingFrame - 2), r.top, r.right, r.bottom}, COLOR_3DFACE);
    r = {r.left + kSizingFrame - 2, r.top + kSizingFrame - 2, r.right - (kSizingFrame - 2), r.bottom - (kSizingFrame - 2)};
  } else if ((f.style & WS_DLGFRAME) || (f.exstyle & WS_EX_DLGMODALFRAME)) {
    raised(dc, r);
    fill(dc, {r.left, r.top, r.right, r.top + 1}, COLOR_3DFACE);
    fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, COLOR_3DFACE);
    fill(dc, {r.left, r.top, r.left + 1, r.bottom}, COLOR_3DFACE);
    fill(dc, {r.right - 1, r.top, r.right, r.bottom}, COLOR_3DFACE);
    r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  } else if (f.style & WS_BORDER) {
    outline(dc, r, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
  }

  if ((f.style & WS_CAPTION) == WS_CAPTION) {
    const int height = (f.exstyle & WS_EX_TOOLWINDOW) ? kSmallCaption : kCaption;
    RECT bar{r.left, r.top, r.right, r.top + height};
    fill(dc, {bar.left, bar.top, bar.right, bar.bottom - 1}, f.active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    fill(dc, {bar.left, bar.bottom - 1, bar.right, bar.bottom}, COLOR_3DFACE);
    RECT label{bar.left + 4, bar.top, bar.right - 4, bar.bottom - 1};
    if (f.style & WS_SYSMENU) {
      const int side = height - 5;
      RECT close{bar.right - 2 - side - 2, bar.top + 2, bar.right - 2, bar.top + 2 + side};
      button(dc, close);
      draw_text(dc, "x", close, GetSysColor(COLOR_BTNTEXT), DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, true);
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
      if (GetMenuStringA(f.menu, static_cast<UINT>(i), item, sizeof item, MF_BYPOSITION) <= 0) continue;
      const std::string text = item;
      const int width = 7 * static_cast<int>(text.size()) + 12;
      draw_text(dc, text, {x, bar.top, x + width, bar.bottom}, GetSysColor(COLOR_MENUTEXT),
                DT_LEFT | DT_VCENTER | DT_SINGLELINE, false);
      x += width;
    }
    r.top = bar.bottom;
  }

  if (f.exstyle & WS_EX_CLIENTEDGE) sunken(dc, r);
  if (f.exstyle & WS_EX_STATICEDGE) outline(dc, r, COLOR_3DSHADOW, COLOR_3DHILIGHT);

  const bool v = f.style & WS_VSCROLL, h = f.style & WS_HSCROLL;
  if (v) scroll_bar(dc, {f.client.right, f.client.top, f.client.right + kScrollBar, f.client.bottom}, f.vscroll, true);
  if (h) scroll_bar(dc, {f.client.left, f.client.bottom, f.client.right, f.client.bottom + kScrollBar}, f.hscroll, false);
  if (v && h) fill(dc, {f.client.right, f.client.bottom, f.client.right + kScrollBar, f.client.bottom + kScrollBar}, COLOR_3DFACE);
}

}  // namespace

namespace qv::user::detail {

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
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  paint(dc, f);
  ReleaseDC(hwnd, dc);
}

}  // namespace qv::user::detail
