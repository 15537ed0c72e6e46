// Lines, shapes, rectangle fills and pixels.
#include <algorithm>
#include <cmath>
#include <vector>

#include "device_context.h"
#include "gdi/drawing.h"
#include "kernel/errors.h"
#include "paint.h"

namespace qv::gdi {
namespace {

// Draws lines, outlined shapes, brush fills and single pixels on a device context. The entry
// points lock the DC and have logical coordinates mapped to device pixels, then share a few
// helpers that open a Canvas for the duration of the call. Shapes are filled with the brush first
// and stroked with the pen afterwards, so the outline stays on top. Where there is nothing to draw
// on, the line, shape and fill calls still report success, while the pixel calls return
// CLR_INVALID. Code that touches pixels directly flushes cairo before access and marks the canvas
// as touched after writing.
constexpr double kPi = 3.14159265358979323846;

// An elliptical arc path piece; nothing for a degenerate radius.
void ellipse_arc(cairo_t* cr, double cx, double cy, double rx, double ry, double a0, double a1) {
  // A zero radius cannot go through the scaling below, as a matrix that cannot be inverted puts
  // the cairo context in an error state. Straight lines to the two end points take the arc's
  // place.
  if (rx <= 0 || ry <= 0) {
    cairo_line_to(cr, cx + rx * std::cos(a0), cy + ry * std::sin(a0));
    cairo_line_to(cr, cx + rx * std::cos(a1), cy + ry * std::sin(a1));
    return;
  }
  // The arc is drawn as a unit circle under a scaled matrix. Restoring the matrix keeps the path
  // but stops the later stroke from being stretched with it.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, a0, a1);
  cairo_restore(cr);
}

void ellipse_path(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_new_path(cr);
  double rx = (x1 - x0) / 2, ry = (y1 - y0) / 2;
  // The path stays empty here, so the caller's fill and stroke draw nothing.
  if (rx <= 0 || ry <= 0) return;
  ellipse_arc(cr, x0 + rx, y0 + ry, rx, ry, 0, 2 * kPi);
  cairo_close_path(cr);
}

void rounded_path(cairo_t* cr, double x0, double y0, double x1, double y1, double cw, double ch) {
  cairo_new_path(cr);
  // cw and ch are the full size of the corner ellipse, and its radii are held to half the box: a
  // corner width of 30 in a box 10 wide gives a radius of 5.
  double rx = std::min(cw / 2, (x1 - x0) / 2), ry = std::min(ch / 2, (y1 - y0) / 2);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    return;
  }
  // The corners go clockwise from the top right, with y pointing down. cairo_arc joins each one to
  // the current point by a line, which makes the straight sides.
  ellipse_arc(cr, x1 - rx, y0 + ry, rx, ry, -kPi / 2, 0);
  ellipse_arc(cr, x1 - rx, y1 - ry, rx, ry, 0, kPi / 2);
  ellipse_arc(cr, x0 + rx, y1 - ry, rx, ry, kPi / 2, kPi);
  ellipse_arc(cr, x0 + rx, y0 + ry, rx, ry, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

enum class Shape { Rectangle, Rounded, Ellipse };

// The outline of a bounding box [L, R) x [T, B) runs through the centres of its outer pixels for
// a one-pixel pen; wider pens are centred on that line, or kept inside with PS_INSIDEFRAME.
BOOL draw_shape(HDC hdc, RECT logical, Shape shape, int corner_w = 0, int corner_h = 0) {
  LockedDc dc(hdc);
  if (!dc) return FALSE;
  Canvas canvas(*dc, paint_needs(*dc, dc->state.brush.get()));
  // R2_NOP leaves the destination as it is, so the call succeeds without painting.
  if (!canvas.drawable() || dc->state.rop2 == R2_NOP) return TRUE;
  RECT box = dc->rect_to_device(logical);
  if (box.right - box.left < 1 || box.bottom - box.top < 1) return TRUE;
  PenLayer layer(canvas);
  cairo_t* cr = layer.cr();
  PenSpec pen = pen_spec(*dc);
  double x0, y0, x1, y1;
  if (pen.null) {
    // Without an outline the fill stops one pixel short at the right and bottom: a box from 0 to
    // 10 is filled from 0 to 9.
    x0 = box.left, y0 = box.top, x1 = box.right - 1, y1 = box.bottom - 1;
  } else if (pen.inside_frame) {
    // Moving the path in by half the pen width puts the stroke's outer edge on the box: a pen of 4
    // in a box from 0 to 10 runs along 2 and 8 and covers 0 to 10.
    double half = pen.width / 2.0;
    x0 = box.left + half, y0 = box.top + half, x1 = box.right - half, y1 = box.bottom - half;
    // A pen wider than the box would turn the path inside out, so it collapses to the middle: a
    // pen of 6 in a box from 0 to 3 gives 1.5 for both sides.
    if (x1 < x0) x0 = x1 = (box.left + box.right) / 2.0;
    if (y1 < y0) y0 = y1 = (box.top + box.bottom) / 2.0;
  } else {
    double o = pen.offset();
    // The far edges lie on the last pixel inside the box. With an offset of 0.5, a box from 0 to
    // 10 gives a path from 0.5 to 9.5, and a one-pixel stroke covers pixels 0 to 9.
    x0 = box.left + o, y0 = box.top + o, x1 = box.right - 1 + o, y1 = box.bottom - 1 + o;
  }
  double cw = std::abs(dc->width_to_device(corner_w)), ch = std::abs(dc->height_to_device(corner_h));
  // The path is built anew for the fill and for the stroke, because cairo_fill clears it.
  auto path = [&] {
    switch (shape) {
      case Shape::Rectangle:
        cairo_new_path(cr);
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        break;
      case Shape::Rounded: rounded_path(cr, x0, y0, x1, y1, cw, ch); break;
      case Shape::Ellipse: ellipse_path(cr, x0, y0, x1, y1); break;
    }
  };
  if (set_brush_source(cr, *dc, *dc->state.brush)) {
    path();
    cairo_fill(cr);
  }
  if (!pen.null) {
    path();
    stroke_with(cr, *dc, pen);
  }
  return TRUE;
}

// A polyline in device coordinates. A thin pen covers each segment's pixels from its start up to,
// not including, its end: the stroke runs through the pixel centres, moved back by half a pixel
// along the segment's major axis. Wide pens are centred on the line with round ends.
BOOL draw_polyline(DeviceContext& dc, const std::vector<POINT>& device_points) {
  Canvas canvas(dc, paint_needs(dc, nullptr));
  if (!canvas.drawable() || dc.state.rop2 == R2_NOP || device_points.size() < 2) return TRUE;
  PenSpec pen = pen_spec(dc);
  if (pen.null) return TRUE;
  PenLayer layer(canvas);
  cairo_t* cr = layer.cr();
  // A wide line is stroked as one path, so that its segments are joined and not capped one by one.
  if (pen.width > 1) {
    double o = pen.offset();
    cairo_new_path(cr);
    cairo_move_to(cr, device_points[0].x + o, device_points[0].y + o);
    for (size_t i = 1; i < device_points.size(); ++i)
      cairo_line_to(cr, device_points[i].x + o, device_points[i].y + o);
    stroke_with(cr, dc, pen);
    return TRUE;
  }
  double travelled = 0;  // keeps a dash pattern going from one segment to the next
  for (size_t i = 1; i < device_points.size(); ++i) {
    POINT a = device_points[i - 1], b = device_points[i];
    double dx = b.x - a.x, dy = b.y - a.y;
    double steps = std::max(std::abs(dx), std::abs(dy));
    // A repeated point has no direction, and the divisions below would be by zero.
    if (steps == 0) continue;
    double ux = dx / steps, uy = dy / steps;
    cairo_new_path(cr);
    // From (0,0) to (3,0) the unit step is (1,0), so the stroke goes from x = 0 to x = 3 at y =
    // 0.5 and covers pixels 0, 1 and 2. The next segment then starts on pixel 3 without painting
    // it twice.
    cairo_move_to(cr, a.x + 0.5 - ux / 2, a.y + 0.5 - uy / 2);
    cairo_line_to(cr, b.x + 0.5 - ux / 2, b.y + 0.5 - uy / 2);
    stroke_with(cr, dc, pen, travelled);
    // Dashes are measured along the path, so the true length is added, not the pixel steps: a
    // segment of 3 by 4 adds 5.
    travelled += std::hypot(dx, dy);
  }
  return TRUE;
}

BOOL draw_polygons(HDC hdc, const POINT* points, const INT* counts, int polygons) {
  LockedDc dc(hdc);
  if (!dc || !points || !counts || polygons <= 0) return FALSE;
  // The counts are checked before anything is painted, so one bad polygon fails the call with the
  // target unchanged.
  for (int i = 0; i < polygons; ++i)
    if (counts[i] < 2) return FALSE;
  Canvas canvas(*dc, paint_needs(*dc, dc->state.brush.get()));
  if (!canvas.drawable() || dc->state.rop2 == R2_NOP) return TRUE;
  PenLayer layer(canvas);
  cairo_t* cr = layer.cr();
  PenSpec pen = pen_spec(*dc);
  // The points of all polygons lie end to end in one array, and p moves on by each count. They
  // form a single path so that the fill rule works across them: with ALTERNATE, a polygon inside
  // another leaves a hole.
  auto path = [&](double o) {
    cairo_new_path(cr);
    const POINT* p = points;
    for (int i = 0; i < polygons; ++i) {
      for (int k = 0; k < counts[i]; ++k) {
        POINT d = dc->to_device(p[k]);
        if (k == 0)
          cairo_move_to(cr, d.x + o, d.y + o);
        else
          cairo_line_to(cr, d.x + o, d.y + o);
      }
      cairo_close_path(cr);
      p += counts[i];
    }
  };
  cairo_set_fill_rule(cr, dc->state.poly_fill_mode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  if (set_brush_source(cr, *dc, *dc->state.brush)) {
    // The fill uses the same offset as the stroke so that its edge lies under the outline.
    path(pen.null ? 0.0 : pen.offset());
    cairo_fill(cr);
  }
  if (!pen.null) {
    path(pen.offset());
    stroke_with(cr, *dc, pen);
  }
  return TRUE;
}

// Fills device rectangles with a brush, ignoring the drawing mode (as PATCOPY does).
BOOL fill_with_brush(DeviceContext& dc, const std::vector<RECT>& rects, const Brush& brush) {
  Canvas canvas(dc, brush.log.lbStyle == BS_HATCHED ? Canvas::Needs::Pixels : Canvas::Needs::Solid);
  if (!canvas.drawable()) return TRUE;
  // A one-bit page painted all over in one colour (as a page is first painted white) is set
  // byte by byte, and a new one's bytes are then written once.
  if (canvas.packed() && rects.size() == 1 && brush.log.lbStyle != BS_NULL && brush.log.lbStyle != BS_HATCHED) {
    // A DC brush has no colour of its own here: it takes the DC's current one at each drawing.
    const COLORREF color = brush.dc_brush ? dc.state.dc_brush_color : brush.log.lbColor;
    // The unsettled surface is used because canvas.cr() would first write the new bitmap's bytes,
    // which the whole fill is about to replace.
    const uint8_t value = a8_value(canvas.unsettled_target(), dc.device_color(color));
    if (canvas.fill_whole_store(rects[0], value)) return TRUE;
  }
  // If the rectangle and the clip do not cover the whole bitmap, the bytes are settled here and
  // the ordinary fill follows.
  cairo_t* cr = canvas.cr();
  if (!set_brush_source(cr, dc, brush)) return TRUE;
  cairo_new_path(cr);
  for (const RECT& r : rects)
    if (r.right > r.left && r.bottom > r.top) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_fill(cr);
  return TRUE;
}

}  // namespace
}  // namespace qv::gdi

using namespace qv::gdi;

// The position is kept in logical units and mapped only when a line is drawn, so a change of
// mapping in between also moves the line's start.
BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return set_state_point(hdc, &DcState::current, x, y, lppt, false);
}

BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt) { return get_state_point(hdc, &DcState::current, lppt); }

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
  LockedDc dc(hdc);
  if (!dc) return FALSE;
  // Both ends are mapped before the current position is overwritten. The position then moves even
  // if the pen or the target draws nothing.
  std::vector<POINT> points{dc->to_device(dc->state.current), dc->to_device(POINT{x, y})};
  dc->state.current = POINT{x, y};
  return draw_polyline(*dc, points);
}

// Unlike PolylineTo, this neither uses nor moves the current position, so it needs two points of
// its own.
BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt) {
  LockedDc dc(hdc);
  if (!dc || !apt || cpt < 2) return FALSE;
  std::vector<POINT> points;
  for (int i = 0; i < cpt; ++i) points.push_back(dc->to_device(apt[i]));
  return draw_polyline(*dc, points);
}

BOOL WINAPI PolylineTo(HDC hdc, const POINT* apt, DWORD cpt) {
  LockedDc dc(hdc);
  // One point is enough, as the current position supplies the start.
  if (!dc || !apt || cpt < 1) return FALSE;
  std::vector<POINT> points{dc->to_device(dc->state.current)};
  for (DWORD i = 0; i < cpt; ++i) points.push_back(dc->to_device(apt[i]));
  dc->state.current = apt[cpt - 1];
  return draw_polyline(*dc, points);
}

BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt) {
  // A count below 2, negative ones included, is turned down by draw_polygons.
  INT count = cpt;
  return draw_polygons(hdc, apt, &count, 1);
}

BOOL WINAPI PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz) {
  return draw_polygons(hdc, apt, asz, csz);
}

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  return draw_shape(hdc, RECT{left, top, right, bottom}, Shape::Rectangle);
}

BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  return draw_shape(hdc, RECT{left, top, right, bottom}, Shape::Rounded, width, height);
}

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  return draw_shape(hdc, RECT{left, top, right, bottom}, Shape::Ellipse);
}

int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  auto brush = lookup_as<Brush>(hbr);
  LockedDc dc(hDC);
  if (!dc || !lprc || !brush) return FALSE;
  return fill_with_brush(*dc, {dc->rect_to_device(*lprc)}, *brush);
}

int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  auto brush = lookup_as<Brush>(hbr);
  LockedDc dc(hDC);
  if (!dc || !lprc || !brush) return FALSE;
  RECT r = dc->rect_to_device(*lprc);
  if (r.right <= r.left || r.bottom <= r.top) return TRUE;
  // The frame is one device pixel thick whatever the mapping. The side strips leave out the top
  // and bottom rows; in a box two pixels high they are empty, and fill_with_brush skips them.
  return fill_with_brush(*dc,
                         {RECT{r.left, r.top, r.right, r.top + 1}, RECT{r.left, r.bottom - 1, r.right, r.bottom},
                          RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1},
                          RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}},
                         *brush);
}

namespace {

// Inverts the pixels of a device rectangle for which keep(x, y) holds (raster targets only).
template <class Keep>
BOOL invert_pixels(HDC hdc, const RECT* lprc, Keep keep) {
  LockedDc dc(hdc);
  if (!dc || !lprc) return FALSE;
  Canvas canvas(*dc);
  if (!canvas.raster()) return TRUE;
  // Drawing that cairo still holds back must reach memory before the pixels are read.
  cairo_surface_flush(cairo_get_target(canvas.cr()));
  RECT r = dc->rect_to_device(*lprc);
  // Cutting to the clip keeps the row access inside the target. The predicate still gets the uncut
  // rectangle, so a clipped focus frame does not grow a border along the clip's edge.
  const RectSet area = canvas.clip().intersected(r);
  for (const RECT& c : area.rects())
    for (int y = c.top; y < c.bottom; ++y) {
      uint32_t* row = canvas.row(y);
      for (int x = c.left; x < c.right; ++x)
        if (keep(r, x, y)) row[x] = canvas.stored(~row[x] & 0xFFFFFF);
    }
  canvas.touched();
  return TRUE;
}

}  // namespace

BOOL WINAPI InvertRect(HDC hDC, const RECT* lprc) {
  return invert_pixels(hDC, lprc, [](const RECT&, int, int) { return true; });
}

BOOL WINAPI DrawFocusRect(HDC hDC, const RECT* lprc) {
  return invert_pixels(hDC, lprc, [](const RECT& r, int x, int y) {
    bool border = x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1;
    // The dots follow the parity of the device coordinates, so a second call with the same
    // rectangle and mapping picks the same pixels.
    return border && ((x + y) % 2 == 0);
  });
}

BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr) {
  auto region = lookup_as<Region>(hrgn);
  auto brush = lookup_as<Brush>(hbr);
  LockedDc dc(hdc);
  if (!dc || !region || !brush) return FALSE;
  return fill_with_brush(*dc, region->area.rects(), *brush);
}

BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn) {
  auto region = lookup_as<Region>(hrgn);
  LockedDc dc(hdc);
  if (!dc || !region) return FALSE;
  // The rectangles go to the fill as one path, and an empty region succeeds without painting.
  return fill_with_brush(*dc, region->area.rects(), *dc->state.brush);
}

// Returns the colour really drawn, which may differ from the one asked for. CLR_INVALID stands for
// an unknown DC, a target that cannot be drawn on, or a point outside the clip.
COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
  LockedDc dc(hdc);
  if (!dc) return CLR_INVALID;
  Canvas canvas(*dc);
  if (!canvas.drawable()) return CLR_INVALID;
  POINT p = dc->to_device(POINT{x, y});
  // This test also guards the direct write below, since row() does no bounds check.
  if (!canvas.clip().contains(p.x, p.y)) return CLR_INVALID;
  uint32_t pixel = dc->device_color(color);
  if (canvas.raster()) {
    cairo_surface_flush(cairo_get_target(canvas.cr()));
    canvas.row(p.y)[p.x] = pixel;
    canvas.touched();
  } else {
    // A drawable target without pixel access, such as an open printer page, gets a rectangle of
    // one device pixel through cairo.
    set_source_pixel(canvas.cr(), pixel);
    fill_rect(canvas.cr(), RECT{p.x, p.y, p.x + 1, p.y + 1});
  }
  return colorref_of(pixel);
}

BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
  LockedDc dc(hdc);
  if (!dc) return CLR_INVALID;
  Canvas canvas(*dc);
  // Reading needs real pixels, so a printer page gives CLR_INVALID even while it can be drawn on.
  if (!canvas.raster()) return CLR_INVALID;
  POINT p = dc->to_device(POINT{x, y});
  if (!canvas.clip().contains(p.x, p.y)) return CLR_INVALID;
  cairo_surface_flush(cairo_get_target(canvas.cr()));
  return colorref_of(canvas.row(p.y)[p.x]);
}
