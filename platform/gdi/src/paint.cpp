// Painting helpers: colour and brush sources, pens, the raster-operation layer.
#include "paint.h"

#include <algorithm>
#include <cmath>

namespace qv::gdi {

// Turns GDI colours, brushes, pens and raster operations into cairo calls. The brush and pen
// helpers resolve colours through the DC and set a source on the given context, which the fill or
// stroke then uses. When the ROP2 is not a plain copy, a PenLayer supplies a separate context to
// draw on, and its destructor merges the result into the canvas pixel by pixel. The two
// raster-operation functions do the bit arithmetic and work on 24-bit pixels.
void set_source_pixel(cairo_t* cr, uint32_t pixel) {
  cairo_surface_t* target = cairo_get_target(cr);
  if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE &&
      cairo_image_surface_get_format(target) == CAIRO_FORMAT_A8) {
    // A bitmap's own bytes (monochrome: 0xFF white; a luminance page: the luminance), set whole
    // where the call covers them. SOURCE, not CLEAR for black, which cairo skips for some boxes.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // An A8 surface keeps only alpha, so the value travels there and the colour channels have no
    // effect. The operator set above stays on cr after the return.
    cairo_set_source_rgba(cr, 0, 0, 0, a8_value(target, pixel) / 255.0);
    return;
  }
  // Red is the high byte here, unlike in a COLORREF: 0xFF8000 gives 1.0, about 0.5 and 0.
  cairo_set_source_rgb(cr, ((pixel >> 16) & 0xFF) / 255.0, ((pixel >> 8) & 0xFF) / 255.0, (pixel & 0xFF) / 255.0);
}

// Copying a plain colour needs no pixel access. A hatched brush or another ROP2 does; a null brush
// pointer means that only the pen paints.
Canvas::Needs paint_needs(const DeviceContext& dc, const Brush* brush) {
  const bool solid = dc.state.rop2 == R2_COPYPEN && (!brush || brush->log.lbStyle != BS_HATCHED);
  return solid ? Canvas::Needs::Solid : Canvas::Needs::Pixels;
}

namespace {

// One byte per row, bit 7 the leftmost pixel.
constexpr BYTE kHatches[6][8] = {
    {0xFF, 0, 0, 0, 0, 0, 0, 0},                             // HS_HORIZONTAL
    {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},       // HS_VERTICAL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},       // HS_FDIAGONAL
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},       // HS_BDIAGONAL
    {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},       // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},       // HS_DIAGCROSS
};

}  // namespace

bool set_brush_source(cairo_t* cr, const DeviceContext& dc, const Brush& brush) {
  // The source is left as it was, so the caller must skip the fill.
  if (brush.log.lbStyle == BS_NULL) return false;
  // Looked up at paint time, so a new DC brush colour applies without selecting the brush again.
  COLORREF color = brush.dc_brush ? dc.state.dc_brush_color : brush.log.lbColor;
  uint32_t fg = dc.device_color(color);
  if (brush.log.lbStyle != BS_HATCHED) {
    set_source_pixel(cr, fg);
    return true;
  }
  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_surface_flush(tile);
  auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(tile));
  const int stride = cairo_image_surface_get_stride(tile) / 4;
  const bool opaque = dc.state.bk_mode == OPAQUE;
  const uint32_t bg = dc.device_color(dc.state.bk_color);
  // The clamp keeps the index inside the six hatch rows.
  const BYTE* rows = kHatches[std::min<ULONG_PTR>(brush.log.lbHatch, HS_DIAGCROSS)];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool on = (rows[y] >> (7 - x)) & 1;
      // Gaps are fully transparent unless the background mode is OPAQUE. With alpha at either 0 or
      // 255, the values are already valid premultiplied pixels.
      data[y * stride + x] = on ? (0xFF000000u | fg) : (opaque ? (0xFF000000u | bg) : 0u);
    }
  // Cairo must be told about pixels written behind its back before the tile is used.
  cairo_surface_mark_dirty(tile);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
  // The pattern holds its own reference to the tile, as cr does to the pattern further down.
  cairo_surface_destroy(tile);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_matrix_t m;
  // A pattern matrix maps drawing space to tile space, hence the minus signs: with the origin at x
  // = 3, pixel 3 reads tile column 0 and pixel 11 wraps to column 0 again.
  cairo_matrix_init_translate(&m, -dc.state.brush_org.x, -dc.state.brush_org.y);
  cairo_pattern_set_matrix(pattern, &m);
  cairo_set_source(cr, pattern);
  cairo_pattern_destroy(pattern);
  return true;
}

// Uses the source already set on cr. Empty or inverted rectangles draw nothing, and any path left
// on cr is dropped before a real fill.
void fill_rect(cairo_t* cr, const RECT& r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  cairo_new_path(cr);
  cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_fill(cr);
}

PenSpec pen_spec(const DeviceContext& dc) {
  const Pen& pen = *dc.state.pen;
  PenSpec spec;
  spec.style = pen.style();
  spec.null = spec.style == PS_NULL;
  // Width 0 keeps the default of 1 device pixel. A positive width that scales to 0.3 rounds to 0
  // and is raised to 1.
  if (pen.log.lopnWidth.x > 0)
    spec.width = std::max(1, static_cast<int>(std::lround(dc.width_to_device(pen.log.lopnWidth.x))));
  spec.color = dc.device_color(pen.dc_pen ? dc.state.dc_pen_color : pen.log.lopnColor);
  // Must come before the style is rewritten to solid below, or the inside-frame case would be
  // lost.
  spec.inside_frame = spec.style == PS_INSIDEFRAME && spec.width > 1;
  // Wider pens draw every style solid.
  if (spec.width > 1 && spec.style != PS_NULL) spec.style = PS_SOLID;
  return spec;
}

void stroke_with(cairo_t* cr, const DeviceContext& dc, const PenSpec& pen, double dash_offset) {
  if (pen.null) {
    cairo_new_path(cr);
    return;
  }
  cairo_set_line_width(cr, pen.width);
  if (pen.width <= 1) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  } else {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  }
  // Alternating drawn and skipped lengths: a dash covers 18 units, skips 6 and repeats every 24,
  // so an offset of 20 starts inside a gap.
  static const double dash[] = {18, 6};
  static const double dot[] = {3, 3};
  static const double dash_dot[] = {9, 6, 3, 6};
  static const double dash_dot_dot[] = {9, 3, 3, 3, 3, 3};
  const double* pattern = nullptr;
  int count = 0;
  switch (pen.style) {
    case PS_DASH: pattern = dash; count = 2; break;
    case PS_DOT: pattern = dot; count = 2; break;
    case PS_DASHDOT: pattern = dash_dot; count = 4; break;
    case PS_DASHDOTDOT: pattern = dash_dot_dot; count = 6; break;
    default: break;
  }
  // The first stroke is solid because no dash is set yet, and it keeps the path for the dashed
  // stroke over it. That relies on the reset at the end.
  if (pattern && dc.state.bk_mode == OPAQUE) {
    set_source_pixel(cr, dc.device_color(dc.state.bk_color));
    cairo_stroke_preserve(cr);
  }
  // With no pattern the count is 0, which gives a solid line.
  cairo_set_dash(cr, pattern, count, dash_offset);
  set_source_pixel(cr, pen.color);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

PenLayer::PenLayer(Canvas& canvas) : canvas_(canvas), cr_(canvas.cr()), rop2_(canvas.dc().state.rop2) {
  // With a plain copy, no raster or an empty clip, layer_ stays null: drawing goes straight to the
  // canvas and the destructor does nothing.
  if (rop2_ == R2_COPYPEN || !canvas.raster() || canvas.clip().empty()) return;
  box_ = canvas.clip().bounds();
  layer_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box_.right - box_.left, box_.bottom - box_.top);
  cr_ = cairo_create(layer_);
  // Lets callers keep canvas coordinates: with the box's left edge at 100, x = 105 lands in layer
  // column 5. The clip is set after it for the same reason.
  cairo_translate(cr_, -box_.left, -box_.top);
  clip_to(cr_, canvas.clip());
  // Coverage decides which pixels are combined, so the layer is drawn without antialiasing.
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
}

// Merges the layer, so the canvas must outlive this object and shows the drawing only after it
// ends.
PenLayer::~PenLayer() {
  if (!layer_) return;
  cairo_destroy(cr_);
  // Both surfaces are accessed as raw memory below, so cairo has to finish pending drawing on each
  // first.
  cairo_surface_flush(layer_);
  cairo_surface_flush(cairo_get_target(canvas_.cr()));
  const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(layer_));
  const int stride = cairo_image_surface_get_stride(layer_) / 4;
  for (int y = box_.top; y < box_.bottom; ++y) {
    uint32_t* row = canvas_.row(y);
    const uint32_t* src = data + static_cast<ptrdiff_t>(y - box_.top) * stride;
    for (int x = box_.left; x < box_.right; ++x) {
      uint32_t s = src[x - box_.left];
      // The layer starts transparent, so low alpha marks pixels that the drawing did not cover.
      if ((s >> 24) < 0x80) continue;
      // With R2_XORPEN, white over 0x00FF00 gives 0xFF00FF.
      row[x] = canvas_.stored(rop2(rop2_, s & 0xFFFFFF, row[x] & 0xFFFFFF));
    }
  }
  canvas_.touched();
  cairo_surface_destroy(layer_);
}

// Bit i of the index is the result where p, s and d have the bits of i, p highest. The cases are
// shortcuts for common codes. For 0xE2, bits 1, 5, 6 and 7 are set, which picks p where s is 1 and
// d where s is 0.
uint32_t rop3(unsigned index, uint32_t p, uint32_t s, uint32_t d) {
  switch (index) {
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFF;
    case 0xCC: return s;
    case 0xF0: return p;
    case 0x33: return ~s & 0xFFFFFF;
    case 0x55: return ~d & 0xFFFFFF;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x5A: return p ^ d;
    case 0xC0: return p & s;
    case 0xAA: return d;
    default: break;
  }
  uint32_t r = 0;
  for (unsigned i = 0; i < 8; ++i)
    if ((index >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  // The complements also set the top byte, so it is masked off.
  return r & 0xFFFFFF;
}

uint32_t rop2(int mode, uint32_t p, uint32_t d) {
  // Mode minus 1 is a four-bit truth table indexed by p, then d. R2_XORPEN is 7, so the table is
  // 0110 and the result is set where exactly one input is.
  unsigned table = static_cast<unsigned>(mode - 1);
  uint32_t r = 0;
  for (unsigned i = 0; i < 4; ++i)
    if ((table >> i) & 1) r |= ((i & 2) ? p : ~p) & ((i & 1) ? d : ~d);
  return r & 0xFFFFFF;
}

}  // namespace qv::gdi
