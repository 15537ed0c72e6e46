// Measuring and painting for the controls, through platform/gdi when the build has it.
#include "draw.h"

#include <algorithm>

#if QV_CONTROLS_DRAW
#include "gdi/dc.h"
#include "gdi/drawing.h"
#include "gdi/objects.h"
#include "gdi/text.h"
#endif

namespace qv::user::controls {

namespace {
// Measures and paints for the controls by wrapping GDI calls on a device context. TextMeasure and
// Painter each select a font when constructed and put the old one back when destroyed, so their
// lifetimes bracket the work. TextMeasure obtains and releases its own DC, while Painter borrows
// the caller's and must be gone before that DC is ended. The painting calls put back the colours,
// modes, pens and brushes they change, so one call doesn't affect the next.
constexpr int kStandInWidth = 8;
constexpr int kStandInHeight = 16;
}  // namespace

HFONT effective_font(HFONT set) {
#if QV_CONTROLS_DRAW
  return set ? set : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
#else
  return set;
#endif
}

TextMeasure::TextMeasure(HWND, HFONT font) {
  // Set first, so the early return or a failed GetTextMetricsA still leaves usable sizes.
  height_ = kStandInHeight;
  average_ = kStandInWidth;
#if QV_CONTROLS_DRAW
  // The screen's DC measures as the window's does (same device, no bitmap, default mapping),
  // and a window's own DC would make the window's surface of its whole size just to measure.
  dc_ = GetDC(nullptr);
  if (!dc_) return;
  old_font_ = SelectObject(dc_, effective_font(font));
  TEXTMETRICA tm{};
  if (GetTextMetricsA(dc_, &tm)) {
    // Kept at 1 or more so that a caller can divide by either size.
    height_ = std::max<int>(1, tm.tmHeight);
    average_ = std::max<int>(1, tm.tmAveCharWidth);
  }
#else
  (void)font;
#endif
}

TextMeasure::~TextMeasure() {
#if QV_CONTROLS_DRAW
  if (!dc_) return;
  // The old font goes back before the release, which leaves the control's font selected nowhere on
  // this DC.
  if (old_font_) SelectObject(dc_, old_font_);
  ReleaseDC(nullptr, dc_);
#endif
}

int TextMeasure::width(std::string_view text) const {
#if QV_CONTROLS_DRAW
  if (dc_) {
    SIZE size{};
    if (GetTextExtentPoint32A(dc_, text.data(), static_cast<int>(text.size()), &size)) return size.cx;
  }
#endif
  // Also reached when there is no DC or the measurement fails: 5 bytes give 40 pixels.
  return static_cast<int>(text.size()) * kStandInWidth;
}

// Without the drawing area even a real DC is stored as null, so dc() returns null too.
Painter::Painter(HDC dc, HFONT font) : dc_(kDrawing ? dc : nullptr) {
#if QV_CONTROLS_DRAW
  if (dc_) old_font_ = SelectObject(dc_, effective_font(font));
#else
  (void)font;
#endif
}

Painter::~Painter() {
#if QV_CONTROLS_DRAW
  if (dc_ && old_font_) SelectObject(dc_, old_font_);
#endif
}

COLORREF Painter::text_color() const {
#if QV_CONTROLS_DRAW
  if (dc_) return GetTextColor(dc_);
#endif
  return GetSysColor(COLOR_WINDOWTEXT);
}

void Painter::fill(const RECT& r, COLORREF color) const {
#if QV_CONTROLS_DRAW
  if (!dc_) return;
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc_, &r, brush);
  DeleteObject(brush);
#else
  (void)r;
  (void)color;
#endif
}

void Painter::fill_brush(const RECT& r, HBRUSH brush) const {
#if QV_CONTROLS_DRAW
  // The brush remains the caller's and is not deleted, unlike the one fill() creates for itself.
  if (dc_ && brush) FillRect(dc_, &r, brush);
#else
  (void)r;
  (void)brush;
#endif
}

void Painter::frame(const RECT& r, COLORREF color) const {
#if QV_CONTROLS_DRAW
  if (!dc_) return;
  HBRUSH brush = CreateSolidBrush(color);
  FrameRect(dc_, &r, brush);
  DeleteObject(brush);
#else
  (void)r;
  (void)color;
#endif
}

void Painter::ellipse(const RECT& r, COLORREF fill, COLORREF edge) const {
#if QV_CONTROLS_DRAW
  if (!dc_) return;
  HBRUSH brush = CreateSolidBrush(fill);
  // NULL_PEN draws no outline; it is a stock object, so only a pen made by CreatePen is deleted
  // below.
  HPEN pen = edge == CLR_INVALID ? static_cast<HPEN>(GetStockObject(NULL_PEN)) : CreatePen(PS_SOLID, 1, edge);
  HGDIOBJ old_brush = SelectObject(dc_, brush), old_pen = SelectObject(dc_, pen);
  Ellipse(dc_, r.left, r.top, r.right, r.bottom);
  // Both old objects go back before the deletes, since GDI does not delete a pen or brush that is
  // still selected into a DC.
  SelectObject(dc_, old_pen);
  SelectObject(dc_, old_brush);
  if (edge != CLR_INVALID) DeleteObject(pen);
  DeleteObject(brush);
#else
  (void)r, (void)fill, (void)edge;
#endif
}

void Painter::focus_rect(const RECT& r) const {
#if QV_CONTROLS_DRAW
  if (dc_) DrawFocusRect(dc_, &r);
#else
  (void)r;
#endif
}

void Painter::row(const RECT& r, std::string_view s, bool selected, bool focus) const {
  // The order matters: the highlight would cover text drawn earlier, and the focus rectangle is
  // XORed onto whatever is already there.
  if (selected) fill(r, GetSysColor(COLOR_HIGHLIGHT));
  text(r.left + 2, r.top, s, r, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text_color(), CLR_INVALID);
  if (focus) focus_rect(r);
}

void Painter::text(int x, int y, std::string_view s, const RECT& clip, COLORREF fg, COLORREF bk) const {
#if QV_CONTROLS_DRAW
  if (!dc_) return;
  const COLORREF old_fg = SetTextColor(dc_, fg);
  UINT options = ETO_CLIPPED;
  COLORREF old_bk = 0;
  int old_mode = 0;
  if (bk != CLR_INVALID) {
    old_bk = SetBkColor(dc_, bk);
    // ETO_OPAQUE fills the whole clip rectangle with `bk`, not just the space behind the letters,
    // so one call paints background and text.
    options |= ETO_OPAQUE;
  } else {
    old_mode = SetBkMode(dc_, TRANSPARENT);
  }
  ExtTextOutA(dc_, x, y, options, &clip, s.data(), static_cast<UINT>(s.size()), nullptr);
  // Only the setting changed above is restored; the other saved value is still its initial 0.
  if (bk != CLR_INVALID)
    SetBkColor(dc_, old_bk);
  else
    SetBkMode(dc_, old_mode);
  SetTextColor(dc_, old_fg);
#else
  (void)x, (void)y, (void)s, (void)clip, (void)fg, (void)bk;
#endif
}

void Painter::draw_text(std::string_view s, RECT r, UINT format, COLORREF fg) const {
#if QV_CONTROLS_DRAW
  if (!dc_) return;
  const COLORREF old_fg = SetTextColor(dc_, fg);
  const int old_mode = SetBkMode(dc_, TRANSPARENT);
  // The length is passed explicitly, so `s` needs no NUL. `r` is a copy, so a format that makes
  // DrawTextA write to the rectangle leaves the caller's unchanged.
  DrawTextA(dc_, s.data(), static_cast<int>(s.size()), &r, format);
  SetBkMode(dc_, old_mode);
  SetTextColor(dc_, old_fg);
#else
  (void)s, (void)r, (void)format, (void)fg;
#endif
}

}  // namespace qv::user::controls
