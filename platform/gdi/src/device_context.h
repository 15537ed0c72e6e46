// Device contexts (internal): the device they draw on, their state, coordinate mapping, the
// clip area, and Canvas, the scope of one drawing call.
#pragma once

#include <cairo.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bitmap.h"
#include "drawing_objects.h"
#include "gdi/dc.h"
#include "gdi/printing.h"
#include "gdi/surface.h"
#include "object_table.h"
#include "region.h"

namespace qv::gdi {

class PrintJob;

enum class DcKind { Memory, Window, Display, Printer };

// What GetDeviceCaps reports.
struct Device {
  int width = 1024, height = 768;  // printable area in pixels
  int physical_width = 1024, physical_height = 768;
  int offset_x = 0, offset_y = 0;
  int dpi_x = 96, dpi_y = 96;
  int bits_pixel = 32;
  int technology = DT_RASDISPLAY;
};

Device display_device();

struct DcState {
  std::shared_ptr<Pen> pen;
  std::shared_ptr<Brush> brush;
  std::shared_ptr<Font> font;
  std::shared_ptr<Palette> palette;
  std::shared_ptr<Bitmap> bitmap;  // memory DCs only
  COLORREF text_color = 0x000000;
  COLORREF bk_color = 0xFFFFFF;
  COLORREF dc_brush_color = 0xFFFFFF;
  COLORREF dc_pen_color = 0x000000;
  int bk_mode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int stretch_mode = BLACKONWHITE;
  int poly_fill_mode = ALTERNATE;
  UINT text_align = 0;
  int map_mode = MM_TEXT;
  POINT window_org{0, 0}, viewport_org{0, 0};
  SIZE window_ext{1, 1}, viewport_ext{1, 1};
  POINT current{0, 0};
  POINT brush_org{0, 0};
  std::optional<RectSet> clip;  // the app's clip region, device coordinates
  bool antialias = true;
};

class DeviceContext : public GdiObject {
 public:
  DeviceContext(DcKind kind, Device device);
  ~DeviceContext() override;

  std::recursive_mutex mutex;
  const DcKind dc_kind;
  Device device;
  DcState state;
  std::vector<DcState> saved;
  bool info_only = false;  // CreateIC

  // Window DCs.
  WindowSurface window;
  // Printer DCs.
  std::string printer;
  DEVMODEA devmode{};
  std::unique_ptr<PrintJob> job;
  ABORTPROC abort_proc = nullptr;

  // Replaces one selected object of the current state, keeping the table's bookkeeping.
  template <class T>
  bool select(std::shared_ptr<T>& slot, std::shared_ptr<T> object) {
    if (object && !note_selected(*object)) return false;
    if (slot) note_deselected(*slot);
    slot = std::move(object);
    return true;
  }
  void release_objects(DcState& s);

  // Mapping.
  void set_map_mode(int mode);
  POINT to_device(POINT p) const;
  POINT to_logical(POINT p) const;
  RECT rect_to_device(const RECT& r) const;  // normalised
  RECT rect_to_logical(const RECT& r) const;  // normalised
  double scale_x() const;
  double scale_y() const;
  // A length along x (pen widths) or y (font heights) in device pixels.
  double width_to_device(double w) const { return w * std::abs(scale_x()); }
  double height_to_device(double h) const { return h * std::abs(scale_y()); }

  // The pixels a drawing may touch: the device's area (the visible part for window DCs), cut to
  // the app's clip region. Device coordinates.
  RectSet device_area() const;
  RectSet clip_area() const;

  // The colour a COLORREF draws as on this DC's target.
  uint32_t device_color(COLORREF c) const;
  bool monochrome_target() const { return state.bitmap && state.bitmap->monochrome(); }
  bool antialias() const;
  bool has_pixels() const { return dc_kind == DcKind::Memory || dc_kind == DcKind::Window; }
};

// Looks a DC up and locks it for one API call.
class LockedDc {
 public:
  explicit LockedDc(HDC hdc);
  DeviceContext* operator->() const { return dc_.get(); }
  DeviceContext& operator*() const { return *dc_; }
  explicit operator bool() const { return dc_ != nullptr; }
  const std::shared_ptr<DeviceContext>& shared() const { return dc_; }

 private:
  std::shared_ptr<DeviceContext> dc_;
  std::unique_lock<std::recursive_mutex> lock_;
};

// The API's plain state accessors: the new value in, the old one out (`fail` for an unknown DC).
template <class T>
T exchange_state(HDC hdc, T DcState::*member, T value, T fail) {
  LockedDc dc(hdc);
  if (!dc) return fail;
  T previous = dc->state.*member;
  dc->state.*member = value;
  return previous;
}
template <class T>
T read_state(HDC hdc, T DcState::*member, T fail) {
  LockedDc dc(hdc);
  return dc ? dc->state.*member : fail;
}
// Point-valued state (origins, the current position); `offset` adds to the point.
BOOL set_state_point(HDC hdc, POINT DcState::*member, int x, int y, LPPOINT previous, bool offset);
BOOL get_state_point(HDC hdc, POINT DcState::*member, LPPOINT out);

// One drawing call's access to a DC's target: a cairo context in device pixels with the clip and
// antialiasing set, and for targets with pixels direct access to them. A printer page that is not
// open, an information DC and a DC without pixels give a Canvas that is not drawable (drawing
// calls then succeed and draw nothing).
class Canvas {
 public:
  // What the call paints with. Solid: cairo paths, glyphs and rectangles in solid colours set
  // with set_source_pixel, in R2_COPYPEN; such a call may draw on a one-bit bitmap's own bits
  // (then raster() is false). Pixels: anything else.
  enum class Needs { Solid, Pixels };
  explicit Canvas(DeviceContext& dc, Needs needs = Needs::Pixels);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  bool drawable() const { return cr_ != nullptr; }
  // The context; a new monochrome bitmap's bytes are set before anything is drawn or read.
  cairo_t* cr() const {
    if (packed_) bitmap_->settle();
    return cr_;
  }
  // Paints the whole of a one-bit bitmap's own bytes in `value` (0 black, 0xFF white) when `r`
  // and the clip together cover it; false (nothing done) otherwise.
  bool fill_whole_store(const RECT& r, uint8_t value);
  // That bitmap's A8 surface, its bytes perhaps not yet set (for what a pixel is stored as).
  cairo_surface_t* unsettled_target() const { return packed_ ? surface_ : nullptr; }
  DeviceContext& dc() const { return dc_; }
  const RectSet& clip() const { return clip_; }

  // Pixel access, device coordinates; only when raster().
  bool raster() const { return data_ != nullptr; }
  // Drawing on a monochrome bitmap's own bytes (A8, 0xFF white); cr()'s target is that surface.
  bool packed() const { return packed_; }
  uint32_t* row(int y) const { return data_ + static_cast<ptrdiff_t>(y + offset_.y) * stride_ + offset_.x; }
  uint32_t stored(uint32_t pixel) const { return bitmap_ ? bitmap_->stored_color(pixel) : pixel & 0xFFFFFF; }
  // Call after writing pixels through row().
  void touched() { touched_ = true; }

 private:
  DeviceContext& dc_;
  std::shared_ptr<Bitmap> bitmap_;
  std::unique_lock<std::recursive_mutex> bitmap_lock_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  cairo_t* page_context_ = nullptr;  // a printer page's, lent for the call
  RectSet clip_;
  uint32_t* data_ = nullptr;
  int stride_ = 0;
  POINT offset_{0, 0};
  bool touched_ = false;
  bool packed_ = false;
};

// Adds the clip rectangles to the cairo context's path and clips to them.
void clip_to(cairo_t* cr, const RectSet& area);

}  // namespace qv::gdi
