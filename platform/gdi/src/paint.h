// Painting helpers shared by the drawing, text and blit calls (internal): cairo sources for
// colours and brushes, pen set-up with GDI's pixel rules, and the raster-operation layer.
#pragma once

#include <cairo.h>

#include <memory>

#include "device_context.h"

namespace qv::gdi {

void set_source_pixel(cairo_t* cr, uint32_t pixel);

// What a path drawn with the DC's pen (and, with `brush`, that brush) paints with.
Canvas::Needs paint_needs(const DeviceContext& dc, const Brush* brush);

// The brush as the cairo source (solid colour or 8x8 hatch anchored at the brush origin).
// False for a null brush.
bool set_brush_source(cairo_t* cr, const DeviceContext& dc, const Brush& brush);

// Fills whole device pixels [left, right) x [top, bottom).
void fill_rect(cairo_t* cr, const RECT& r);

// A pen as drawn on a DC: its device width and where a path must run so that a one-pixel column
// c is covered by c + offset (0.5 for odd widths, 0 for even ones).
struct PenSpec {
  bool null = false;
  int width = 1;
  int style = PS_SOLID;
  uint32_t color = 0;
  bool inside_frame = false;
  double offset() const { return (width % 2) ? 0.5 : 0.0; }
};
PenSpec pen_spec(const DeviceContext& dc);
// Strokes the current path with the pen: dashed pens of width 1 draw their gaps in the
// background colour when the background mode is OPAQUE; dash_offset continues a pattern along a
// polyline. Clears the path.
void stroke_with(cairo_t* cr, const DeviceContext& dc, const PenSpec& pen, double dash_offset = 0);

// Where a drawing call paints: straight into the canvas for R2_COPYPEN (and on printer pages),
// else into a layer that is combined with the pixels under it by the DC's ROP2 when it ends.
class PenLayer {
 public:
  explicit PenLayer(Canvas& canvas);
  ~PenLayer();
  PenLayer(const PenLayer&) = delete;
  PenLayer& operator=(const PenLayer&) = delete;
  cairo_t* cr() const { return cr_; }

 private:
  Canvas& canvas_;
  cairo_t* cr_;
  cairo_surface_t* layer_ = nullptr;
  RECT box_{};
  int rop2_;
};

// The ternary raster operation (the rop's index byte) on 24-bit pixels.
uint32_t rop3(unsigned index, uint32_t p, uint32_t s, uint32_t d);
// The binary raster operation R2_... on 24-bit pixels.
uint32_t rop2(int mode, uint32_t p, uint32_t d);

}  // namespace qv::gdi
