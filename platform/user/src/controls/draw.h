// The controls' one bridge to the drawing area: text measurement in a window's font and the few
// painting calls the controls make. When qv_user is built without platform/gdi, text is measured
// with a fixed-width stand-in (8 x 16 pixels a byte) and painting draws nothing, while every
// WM_PAINT, WM_DRAWITEM and WM_CTLCOLOR* message is still sent.
#pragma once

#include <string_view>

#include "kernel/types.h"
#include "user/windows.h"

#if __has_include("gdi/text.h")
#define QV_CONTROLS_DRAW 1
#include "gdi/objects.h"
#include "gdi/text.h"
#else
#define QV_CONTROLS_DRAW 0
// The DrawText formats and the colour value the controls pass, as the drawing area has them.
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOPREFIX 0x00000800
#define DT_END_ELLIPSIS 0x00008000
#define CLR_INVALID 0xFFFFFFFFu
#endif

namespace qv::user::controls {

inline constexpr bool kDrawing = QV_CONTROLS_DRAW != 0;

// The font a control draws with: the one set by WM_SETFONT, else the system font.
HFONT effective_font(HFONT set);

// Measures text in a font for the window, on a DC held for the object's life.
class TextMeasure {
 public:
  TextMeasure(HWND hwnd, HFONT font);
  ~TextMeasure();
  TextMeasure(const TextMeasure&) = delete;
  TextMeasure& operator=(const TextMeasure&) = delete;

  int width(std::string_view text) const;
  int line_height() const { return height_; }
  int average_width() const { return average_; }

 private:
  HDC dc_ = nullptr;
  void* old_font_ = nullptr;
  int height_ = 16;
  int average_ = 8;
};

// Painting on a DC from BeginPaint or WM_PRINTCLIENT; every call does nothing on a NULL DC or
// without the drawing area.
class Painter {
 public:
  Painter(HDC dc, HFONT font);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  HDC dc() const { return dc_; }
  // The DC's text colour (as a WM_CTLCOLOR* handler left it), else the window text colour.
  COLORREF text_color() const;
  void fill(const RECT& r, COLORREF color) const;
  void fill_brush(const RECT& r, HBRUSH brush) const;
  void frame(const RECT& r, COLORREF color) const;
  void focus_rect(const RECT& r) const;
  // The ellipse within r, filled and edged in one pixel (CLR_INVALID: no edge).
  void ellipse(const RECT& r, COLORREF fill, COLORREF edge) const;
  // One line of text at (x, y) clipped to `clip`; bk CLR_INVALID draws transparently.
  void text(int x, int y, std::string_view s, const RECT& clip, COLORREF fg, COLORREF bk) const;
  // A list's row of text: highlighted when selected, its text 2 pixels in, the focus
  // rectangle round it when it has the focus.
  void row(const RECT& r, std::string_view s, bool selected, bool focus) const;
  // DrawText in the rectangle with the DC's colours (format DT_...).
  void draw_text(std::string_view s, RECT r, UINT format, COLORREF fg) const;

 private:
  HDC dc_;
  void* old_font_ = nullptr;
};

}  // namespace qv::user::controls
