// Device contexts: state, mapping, clip areas, the drawing scope, and the DC API calls that are
// not about a particular kind of drawing.
#include "device_context.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gdi/bitmaps.h"
#include "gdi/surface.h"
#include "kernel/errors.h"
#include "print_job.h"

namespace qv::gdi {

// Implements device contexts: the selected objects and drawing state, the mapping between logical
// and device coordinates, the clip area, and the API calls that read or change them. API calls
// reach a context through its handle and mostly hold its mutex through LockedDc while they touch
// the state. Clips are kept in device coordinates, and clip_area cuts them to the area the target
// really has. Canvas turns a context into a cairo drawing scope: its constructor picks the
// surface, applies the transform and clip, and its destructor undoes or finishes that work. SaveDC
// and RestoreDC keep a stack of states whose selection counts must stay in step with
// release_objects.
Device display_device() { return Device{}; }

// A new context starts with stock objects selected. A Memory context also gets the default bitmap,
// because device_area reads the bitmap's size without a null check for that kind.
DeviceContext::DeviceContext(DcKind kind, Device device) : GdiObject(Kind::DC), dc_kind(kind), device(device) {
  select(state.pen, std::static_pointer_cast<Pen>(stock_object(BLACK_PEN)));
  select(state.brush, std::static_pointer_cast<Brush>(stock_object(WHITE_BRUSH)));
  select(state.font, std::static_pointer_cast<Font>(stock_object(SYSTEM_FONT)));
  select(state.palette, std::static_pointer_cast<Palette>(stock_object(DEFAULT_PALETTE)));
  if (kind == DcKind::Memory) select(state.bitmap, std::static_pointer_cast<Bitmap>(default_bitmap()));
}

DeviceContext::~DeviceContext() {
  // Drops the reference that create_window_dc or retarget_window_dc took. Other kinds of context
  // have no surface to drop here.
  if (window.surface) cairo_surface_destroy(window.surface);
}

// Each object is noted as deselected while the state still holds it, and only then are the
// pointers cleared. Null members are skipped, so callers can reset the bitmap first when its
// selection must not be counted down.
void DeviceContext::release_objects(DcState& s) {
  if (s.pen) note_deselected(*s.pen);
  if (s.brush) note_deselected(*s.brush);
  if (s.font) note_deselected(*s.font);
  if (s.palette) note_deselected(*s.palette);
  if (s.bitmap) note_deselected(*s.bitmap);
  s.pen.reset();
  s.brush.reset();
  s.font.reset();
  s.palette.reset();
  s.bitmap.reset();
}

void DeviceContext::set_map_mode(int mode) {
  state.map_mode = mode;
  // One inch of logical units maps to one inch of device pixels. The negative vertical extent
  // makes logical y grow upwards. With MM_LOMETRIC at 96 dpi, 254 units become 96 pixels across
  // and -96 down.
  auto fixed = [&](LONG units_per_inch) {
    state.window_ext = SIZE{units_per_inch, units_per_inch};
    state.viewport_ext = SIZE{device.dpi_x, -device.dpi_y};
  };
  switch (mode) {
    case MM_TEXT:
      state.window_ext = state.viewport_ext = SIZE{1, 1};
      break;
    case MM_LOMETRIC: fixed(254); break;
    case MM_HIMETRIC: fixed(2540); break;
    case MM_LOENGLISH: fixed(100); break;
    case MM_HIENGLISH: fixed(1000); break;
    case MM_TWIPS: fixed(1440); break;
    // A switch from MM_LOMETRIC to MM_ANISOTROPIC therefore starts with the metric scale. The
    // isotropic fit is not applied here but at the next extent change.
    default: break;  // the scalable modes keep the extents they had
  }
}

// Device pixels per logical unit, negative when the axis is flipped. The window extent must not be
// zero, which set_extent ensures by refusing zero values.
double DeviceContext::scale_x() const {
  return static_cast<double>(state.viewport_ext.cx) / state.window_ext.cx;
}
double DeviceContext::scale_y() const {
  return static_cast<double>(state.viewport_ext.cy) / state.window_ext.cy;
}

// Subtracts the window origin, scales, rounds to the nearest pixel and then adds the viewport
// origin. With MM_LOENGLISH at 96 dpi and both origins at zero, (50, 50) becomes (48, -48).
// MM_TEXT has a scale of one, so it stays in whole numbers.
POINT DeviceContext::to_device(POINT p) const {
  if (state.map_mode == MM_TEXT)
    return POINT{p.x - state.window_org.x + state.viewport_org.x, p.y - state.window_org.y + state.viewport_org.y};
  return POINT{static_cast<LONG>(std::lround((p.x - static_cast<double>(state.window_org.x)) * scale_x())) +
                   state.viewport_org.x,
               static_cast<LONG>(std::lround((p.y - static_cast<double>(state.window_org.y)) * scale_y())) +
                   state.viewport_org.y};
}

// The inverse of to_device, with the origins swapped and a division by the scale. Both directions
// round, so a point sent there and back can differ slightly when the scale is not one.
POINT DeviceContext::to_logical(POINT p) const {
  if (state.map_mode == MM_TEXT)
    return POINT{p.x - state.viewport_org.x + state.window_org.x, p.y - state.viewport_org.y + state.window_org.y};
  return POINT{static_cast<LONG>(std::lround((p.x - static_cast<double>(state.viewport_org.x)) / scale_x())) +
                   state.window_org.x,
               static_cast<LONG>(std::lround((p.y - static_cast<double>(state.viewport_org.y)) / scale_y())) +
                   state.window_org.y};
}

namespace {
RECT normalised(POINT a, POINT b) {
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}
}  // namespace

// Mapping can flip an axis, so the mapped corners are put back in order. With MM_LOENGLISH at 96
// dpi, the logical rectangle (0, 0, 100, 100) gives corners (0, 0) and (96, -96), hence (0, -96,
// 96, 0).
RECT DeviceContext::rect_to_device(const RECT& r) const {
  return normalised(to_device(POINT{r.left, r.top}), to_device(POINT{r.right, r.bottom}));
}

RECT DeviceContext::rect_to_logical(const RECT& r) const {
  return normalised(to_logical(POINT{r.left, r.top}), to_logical(POINT{r.right, r.bottom}));
}

// The area the target offers before the application's own clip is applied, in device coordinates.
RectSet DeviceContext::device_area() const {
  switch (dc_kind) {
    case DcKind::Memory:
      return RectSet(RECT{0, 0, state.bitmap->width(), state.bitmap->height()});
    case DcKind::Window: {
      if (!window.surface) return RectSet();
      // The surface is described relative to the window's origin inside it. An 800 by 600 surface
      // with origin (10, 30) gives (-10, -30, 790, 570).
      RECT whole{-window.origin.x, -window.origin.y,
                 cairo_image_surface_get_width(window.surface) - window.origin.x,
                 cairo_image_surface_get_height(window.surface) - window.origin.y};
      RectSet area(whole);
      // An empty visible list means no restriction, not a hidden window. Otherwise the listed
      // rectangles are joined and cut to the surface.
      if (window.visible.empty()) return area;
      RectSet visible;
      for (const RECT& r : window.visible) visible = RectSet::combine(visible, RectSet(r), RGN_OR);
      return RectSet::combine(area, visible, RGN_AND);
    }
    case DcKind::Printer:
    case DcKind::Display:
      return RectSet(RECT{0, 0, device.width, device.height});
  }
  return RectSet();
}

// A clip can reach past the target, since it is stored as given. It is cut to the device area on
// each call, so it follows a retargeted window or a newly selected bitmap.
RectSet DeviceContext::clip_area() const {
  RectSet area = device_area();
  if (state.clip) area = RectSet::combine(area, *state.clip, RGN_AND);
  return area;
}

uint32_t DeviceContext::device_color(COLORREF c) const {
  // A high byte of 1 marks a palette index in the low 16 bits: 0x01000005 picks entry 5. An index
  // past the end falls back to entry 0, and an empty palette gives black.
  if ((c >> 24) == 1 && state.palette) {
    auto entries = state.palette->entries();
    unsigned index = c & 0xFFFF;
    PALETTEENTRY e = index < entries.size() ? entries[index] : (entries.empty() ? PALETTEENTRY{} : entries[0]);
    c = RGB(e.peRed, e.peGreen, e.peBlue);
  }
  uint32_t pixel = pixel_of(c & 0xFFFFFF);
  // A bitmap may not be able to hold the exact colour, so a Memory context answers with what the
  // bitmap would store for it.
  if (dc_kind == DcKind::Memory && state.bitmap) return state.bitmap->stored_color(pixel);
  return pixel;
}

// One-bit and luminance bitmaps are drawn without antialiasing whatever the state asks for.
bool DeviceContext::antialias() const {
  if (state.bitmap && (state.bitmap->one_bit() || state.bitmap->luminance())) return false;
  return state.antialias;
}

// Shared by the origin setters. The old point is written out before the change, and with offset
// set, x and y are added to it instead of replacing it. The member pointer chooses which origin is
// touched.
BOOL set_state_point(HDC hdc, POINT DcState::*member, int x, int y, LPPOINT previous, bool offset) {
  LockedDc dc(hdc);
  if (!dc) return FALSE;
  POINT& p = dc->state.*member;
  if (previous) *previous = p;
  p = offset ? POINT{p.x + x, p.y + y} : POINT{x, y};
  return TRUE;
}

BOOL get_state_point(HDC hdc, POINT DcState::*member, LPPOINT out) {
  LockedDc dc(hdc);
  if (!dc || !out) return FALSE;
  *out = dc->state.*member;
  return TRUE;
}

// When the handle does not resolve to a device context, no lock is taken and the object tests
// false, so callers must check it before use.
LockedDc::LockedDc(HDC hdc) : dc_(lookup_as<DeviceContext>(hdc)) {
  if (dc_) lock_ = std::unique_lock(dc_->mutex);
}

void clip_to(cairo_t* cr, const RectSet& area) {
  // cairo_clip uses the current path, so leftovers from earlier drawing must go first. An empty
  // area leaves an empty path, which clips everything away.
  cairo_new_path(cr);
  for (const RECT& r : area.rects()) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_clip(cr);
}

// Sets up drawing in a fixed order: surface, context, transform, clip. An information-only
// context, or one with no surface to draw on, returns early without a cairo context.
Canvas::Canvas(DeviceContext& dc, Needs needs) : dc_(dc) {
  if (dc.info_only) return;
  switch (dc.dc_kind) {
    case DcKind::Memory:
      bitmap_ = dc.state.bitmap;
      // The lock is a member, so the bitmap stays locked for as long as the canvas lives.
      bitmap_lock_ = std::unique_lock(bitmap_->mutex);
      // A solid-only drawing can go straight to the bitmap's packed surface. This path skips
      // begin_access, and so the destructor skips end_access for it.
      if (needs == Needs::Solid && bitmap_->unsettled_packed()) {
        surface_ = bitmap_->unsettled_packed();
        packed_ = true;
      } else if (bitmap_->begin_access()) {
        surface_ = bitmap_->surface();
      }
      break;
    case DcKind::Window:
      surface_ = dc.window.surface;
      offset_ = dc.window.origin;
      break;
    case DcKind::Printer:
      if (dc.job && dc.job->page_open()) {
        surface_ = dc.job->surface();
        page_context_ = dc.job->page_context();
      }
      break;
    case DcKind::Display:
      break;
  }
  if (!surface_) return;
  clip_ = dc.clip_area();
  // The print job's page context outlives this canvas, so its state is saved here and restored in
  // the destructor. The path is cleared separately because cairo_save does not cover it.
  if (page_context_) {
    cr_ = page_context_;
    cairo_save(cr_);
    cairo_new_path(cr_);
  } else {
    cr_ = cairo_create(surface_);
  }
  // The transform comes before the clip because clip_ is in device coordinates. For a window,
  // device (0, 0) lands on the origin inside the surface.
  if (dc.dc_kind == DcKind::Window) cairo_translate(cr_, offset_.x, offset_.y);
  // Page units are points, 72 to the inch. At 600 dpi, 600 device units scale to 72 points.
  if (dc.dc_kind == DcKind::Printer) cairo_scale(cr_, 72.0 / dc.device.dpi_x, 72.0 / dc.device.dpi_y);
  // A printer's page cuts what falls off it; only a clip inside the page is the canvas's own.
  if (dc.dc_kind != DcKind::Printer || clip_ != RectSet(RECT{0, 0, dc.device.physical_width, dc.device.physical_height}))
    clip_to(cr_, clip_);
  cairo_set_antialias(cr_, dc.antialias() ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  // Direct pixel access is offered only for unpacked image surfaces. The stride is counted in
  // 32-bit pixels, so 400 bytes per row becomes 100.
  if (cairo_surface_get_type(surface_) == CAIRO_SURFACE_TYPE_IMAGE && !packed_) {
    data_ = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_));
    stride_ = cairo_image_surface_get_stride(surface_) / 4;
  }
}

// A shortcut that fills the bitmap's store with one byte value. It applies only when all bits are
// equal (0 or 0xFF) and the clipped rectangle covers exactly the whole bitmap; otherwise it
// returns false and draws nothing.
bool Canvas::fill_whole_store(const RECT& r, uint8_t value) {
  if (!packed_ || !cr_ || (value != 0 && value != 0xFF)) return false;
  const RECT whole{0, 0, bitmap_->width(), bitmap_->height()};
  if (!(clip_.intersected(r) == RectSet(whole))) return false;
  return bitmap_->fill_store(value);
}

// The cairo context is finished first, then the surface is flushed, and only then is bitmap access
// ended. The bitmap lock is released after this body, when the members are destroyed.
Canvas::~Canvas() {
  if (cr_ && page_context_) {
    cairo_new_path(cr_);
    cairo_restore(cr_);
  } else if (cr_) {
    cairo_destroy(cr_);
  }
  if (surface_ && dc_.dc_kind != DcKind::Printer) {
    cairo_surface_flush(surface_);
    // Tells cairo that pixels were changed behind its back, so it does not rely on stale cached
    // contents.
    if (touched_) cairo_surface_mark_dirty(surface_);
  }
  if (bitmap_ && !packed_) {
    bitmap_->end_access();
    if (bitmap_->in_place()) note_drawn_in_place(bitmap_);
  }
}

}  // namespace qv::gdi

using qv::gdi::Bitmap;
using qv::gdi::DcKind;
using qv::gdi::DeviceContext;
using qv::gdi::LockedDc;
using qv::gdi::RectSet;
using qv::gdi::Region;

// Only the device description is taken from the source; pens, colours, mapping and the rest start
// at their defaults. A null handle means the display, while an invalid one fails.
HDC WINAPI CreateCompatibleDC(HDC hdc) {
  qv::gdi::Device device = qv::gdi::display_device();
  if (hdc) {
    LockedDc source(hdc);
    if (!source) return nullptr;
    device = source->device;
  }
  auto dc = std::make_shared<DeviceContext>(DcKind::Memory, device);
  return static_cast<HDC>(qv::gdi::register_object(dc));
}

BOOL WINAPI DeleteDC(HDC hdc) {
  auto dc = qv::gdi::lookup_as<DeviceContext>(hdc);
  if (!dc) return FALSE;
  {
    std::lock_guard lock(dc->mutex);
    // An unfinished print job is aborted before the objects it may have been drawing with are
    // released.
    if (dc->job) qv::gdi::finish_job(*dc, /*abort=*/true);
    dc->release_objects(dc->state);
    for (auto& s : dc->saved) {
      // SaveDC does not count the saved bitmap as selected, so it is dropped before
      // release_objects could count it down.
      s.bitmap.reset();
      dc->release_objects(s);
    }
    dc->saved.clear();
  }
  return qv::gdi::remove_dc(hdc);
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
  LockedDc dc(hdc);
  if (!dc) return 0;
  const qv::gdi::Device& d = dc->device;
  bool printer = dc->dc_kind == DcKind::Printer;
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return d.technology;
    // Pixels converted to millimetres: 1920 pixels at 96 dpi give 508.
    case HORZSIZE: return static_cast<int>(std::lround(d.width * 25.4 / d.dpi_x));
    case VERTSIZE: return static_cast<int>(std::lround(d.height * 25.4 / d.dpi_y));
    case HORZRES: return d.width;
    case VERTRES: return d.height;
    case BITSPIXEL: return d.bits_pixel;
    case PLANES: return 1;
    case NUMBRUSHES: case NUMPENS: case NUMCOLORS: return -1;
    case NUMFONTS: return 0;
    case ASPECTX: case ASPECTY: return 36;
    case ASPECTXY: return 51;
    case LOGPIXELSX: return d.dpi_x;
    case LOGPIXELSY: return d.dpi_y;
    case CLIPCAPS: return CP_RECTANGLE;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case CURVECAPS: return 0x01FF;
    case LINECAPS: return 0x00FE;
    case POLYGONALCAPS: return 0x00FF;
    case TEXTCAPS: return 0x7807;
    case SIZEPALETTE: case NUMRESERVED: return 0;
    case COLORRES: return 24;
    case PHYSICALWIDTH: return printer ? d.physical_width : 0;
    case PHYSICALHEIGHT: return printer ? d.physical_height : 0;
    case PHYSICALOFFSETX: return printer ? d.offset_x : 0;
    case PHYSICALOFFSETY: return printer ? d.offset_y : 0;
    case SCALINGFACTORX: case SCALINGFACTORY: return 0;
    case VREFRESH: return printer ? 0 : 60;
    case DESKTOPHORZRES: return printer ? 0 : d.width;
    case DESKTOPVERTRES: return printer ? 0 : d.height;
    case BLTALIGNMENT: return 0;
    default: return 0;
  }
}

// Returns the new depth of the stack, which is the level number RestoreDC accepts, starting at 1.
int WINAPI SaveDC(HDC hdc) {
  LockedDc dc(hdc);
  if (!dc) return 0;
  qv::gdi::DcState copy = dc->state;
  // The saved state holds its objects the way the current state does.
  for (qv::gdi::GdiObject* o : std::initializer_list<qv::gdi::GdiObject*>{
           copy.pen.get(), copy.brush.get(), copy.font.get(), copy.palette.get()})
    if (o) qv::gdi::note_selected(*o);
  // The bitmap is selected again on restore, not held selected meanwhile.
  dc->saved.push_back(std::move(copy));
  return static_cast<int>(dc->saved.size());
}

BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC) {
  LockedDc dc(hdc);
  if (!dc) return FALSE;
  int levels = static_cast<int>(dc->saved.size());
  // Negative values count back from the top. With three saved levels, -1 gives 3 and -3 gives 1,
  // while 0 stays 0 and is refused.
  int target = nSavedDC < 0 ? levels + 1 + nSavedDC : nSavedDC;
  if (target < 1 || target > levels) return FALSE;
  // Levels above the target are discarded. The target level itself is then taken off too, so
  // restoring level 1 empties the stack.
  while (static_cast<int>(dc->saved.size()) > target) {
    qv::gdi::DcState dropped = std::move(dc->saved.back());
    dc->saved.pop_back();
    dropped.bitmap.reset();
    dc->release_objects(dropped);
  }
  qv::gdi::DcState restored = std::move(dc->saved.back());
  dc->saved.pop_back();
  // The current objects are released before the restored bitmap is selected, so a bitmap that is
  // in both states is no longer marked as selected by this context.
  dc->release_objects(dc->state);
  // The restored state's pens, brushes, fonts and palettes are already counted as selected.
  auto bitmap = std::move(restored.bitmap);
  dc->state = std::move(restored);
  // The bitmap was not held while saved, so selecting it can be refused now. The default bitmap
  // then takes its place, and the restore still succeeds.
  if (bitmap && !qv::gdi::note_selected(*bitmap)) {
    bitmap = std::static_pointer_cast<Bitmap>(qv::gdi::default_bitmap());
    qv::gdi::note_selected(*bitmap);
  }
  dc->state.bitmap = std::move(bitmap);
  return TRUE;
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
  return qv::gdi::exchange_state(hdc, &qv::gdi::DcState::text_color, color, CLR_INVALID);
}
COLORREF WINAPI GetTextColor(HDC hdc) { return qv::gdi::read_state(hdc, &qv::gdi::DcState::text_color, CLR_INVALID); }
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
  return qv::gdi::exchange_state(hdc, &qv::gdi::DcState::bk_color, color, CLR_INVALID);
}
COLORREF WINAPI GetBkColor(HDC hdc) { return qv::gdi::read_state(hdc, &qv::gdi::DcState::bk_color, CLR_INVALID); }
COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color) {
  return qv::gdi::exchange_state(hdc, &qv::gdi::DcState::dc_brush_color, color, CLR_INVALID);
}
COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color) {
  return qv::gdi::exchange_state(hdc, &qv::gdi::DcState::dc_pen_color, color, CLR_INVALID);
}

int WINAPI SetBkMode(HDC hdc, int mode) {
  // An unknown mode leaves the state alone and returns 0, the same value used for a bad handle.
  if (mode != OPAQUE && mode != TRANSPARENT) return 0;
  return qv::gdi::exchange_state(hdc, &qv::gdi::DcState::bk_mode, mode, 0);
}
int WINAPI GetBkMode(HDC hdc) { return qv::gdi::read_state(hdc, &qv::gdi::DcState::bk_mode, 0); }
int WINAPI SetROP2(HDC hdc, int rop2) {
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  return qv::gdi::exchange_state(hdc, &qv::gdi::DcState::rop2, rop2, 0);
}
int WINAPI GetROP2(HDC hdc) { return qv::gdi::read_state(hdc, &qv::gdi::DcState::rop2, 0); }
int WINAPI SetStretchBltMode(HDC hdc, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return qv::gdi::exchange_state(hdc, &qv::gdi::DcState::stretch_mode, mode, 0);
}
int WINAPI GetStretchBltMode(HDC hdc) { return qv::gdi::read_state(hdc, &qv::gdi::DcState::stretch_mode, 0); }
int WINAPI SetPolyFillMode(HDC hdc, int mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  return qv::gdi::exchange_state(hdc, &qv::gdi::DcState::poly_fill_mode, mode, 0);
}
int WINAPI GetPolyFillMode(HDC hdc) { return qv::gdi::read_state(hdc, &qv::gdi::DcState::poly_fill_mode, 0); }
BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return qv::gdi::set_state_point(hdc, &qv::gdi::DcState::brush_org, x, y, lppt, false);
}
BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT lppt) {
  return qv::gdi::get_state_point(hdc, &qv::gdi::DcState::brush_org, lppt);
}

int WINAPI SetMapMode(HDC hdc, int iMode) {
  LockedDc dc(hdc);
  if (!dc || iMode < MM_TEXT || iMode > MM_ANISOTROPIC) return 0;
  int previous = dc->state.map_mode;
  dc->set_map_mode(iMode);
  return previous;
}
int WINAPI GetMapMode(HDC hdc) {
  LockedDc dc(hdc);
  return dc ? dc->state.map_mode : 0;
}

namespace {

// MM_ISOTROPIC: one logical unit is as long across as down; the viewport extent gives way.
void fit_isotropic(DeviceContext& dc) {
  auto& s = dc.state;
  if (s.map_mode != MM_ISOTROPIC || s.window_ext.cx == 0 || s.window_ext.cy == 0) return;
  double per_inch_x = std::abs(static_cast<double>(s.viewport_ext.cx) / s.window_ext.cx) / dc.device.dpi_x;
  double per_inch_y = std::abs(static_cast<double>(s.viewport_ext.cy) / s.window_ext.cy) / dc.device.dpi_y;
  auto sign = [](LONG v) { return v < 0 ? -1 : 1; };
  if (per_inch_x > per_inch_y)
    s.viewport_ext.cx = sign(s.viewport_ext.cx) *
                        static_cast<LONG>(std::lround(std::abs(s.window_ext.cx) * per_inch_y * dc.device.dpi_x));
  else if (per_inch_y > per_inch_x)
    s.viewport_ext.cy = sign(s.viewport_ext.cy) *
                        static_cast<LONG>(std::lround(std::abs(s.window_ext.cy) * per_inch_x * dc.device.dpi_y));
}

BOOL set_extent(HDC hdc, bool window, int x, int y, LPSIZE previous) {
  LockedDc dc(hdc);
  if (!dc) return FALSE;
  SIZE& e = window ? dc->state.window_ext : dc->state.viewport_ext;
  if (previous) *previous = e;
  int mode = dc->state.map_mode;
  // Modes with fixed extents report success but change nothing; the previous extent has already
  // been written out.
  if (mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC) return TRUE;
  // Zero is refused because scaling divides by the window extent, and to_logical divides by a
  // scale built from the viewport extent.
  if (x == 0 || y == 0) return FALSE;
  e = SIZE{x, y};
  fit_isotropic(*dc);
  return TRUE;
}

BOOL get_extent(HDC hdc, bool window, LPSIZE out) {
  LockedDc dc(hdc);
  if (!dc || !out) return FALSE;
  *out = window ? dc->state.window_ext : dc->state.viewport_ext;
  return TRUE;
}

}  // namespace

BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return qv::gdi::set_state_point(hdc, &qv::gdi::DcState::window_org, x, y, lppt, false);
}
BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppoint) {
  return qv::gdi::get_state_point(hdc, &qv::gdi::DcState::window_org, lppoint);
}
BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return qv::gdi::set_state_point(hdc, &qv::gdi::DcState::window_org, x, y, lppt, true);
}
BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return qv::gdi::set_state_point(hdc, &qv::gdi::DcState::viewport_org, x, y, lppt, false);
}
BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppoint) {
  return qv::gdi::get_state_point(hdc, &qv::gdi::DcState::viewport_org, lppoint);
}
BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return qv::gdi::set_state_point(hdc, &qv::gdi::DcState::viewport_org, x, y, lppt, true);
}
BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz) { return set_extent(hdc, true, x, y, lpsz); }
BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE lpsize) { return get_extent(hdc, true, lpsize); }
BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz) { return set_extent(hdc, false, x, y, lpsz); }
BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE lpsize) { return get_extent(hdc, false, lpsize); }

BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c) {
  LockedDc dc(hdc);
  if (!dc || (c > 0 && !lppt)) return FALSE;
  for (int i = 0; i < c; ++i) lppt[i] = dc->to_device(lppt[i]);
  return TRUE;
}

BOOL WINAPI DPtoLP(HDC hdc, LPPOINT lppt, int c) {
  LockedDc dc(hdc);
  if (!dc || (c > 0 && !lppt)) return FALSE;
  for (int i = 0; i < c; ++i) lppt[i] = dc->to_logical(lppt[i]);
  return TRUE;
}

namespace {

// Reports on the area that can really be drawn, after the cut to the device, rather than on the
// stored clip alone.
int clip_result(DeviceContext& dc) { return dc.clip_area().complexity(); }

}  // namespace

int WINAPI ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode) {
  LockedDc dc(hdc);
  if (!dc) return ERROR;
  // A null region removes the clip, but only with RGN_COPY; the combining modes need a region.
  if (!hrgn) {
    if (mode != RGN_COPY) return ERROR;
    dc->state.clip.reset();
    return clip_result(*dc);
  }
  auto region = qv::gdi::lookup_as<Region>(hrgn);
  if (!region) return ERROR;
  if (mode == RGN_COPY) {
    dc->state.clip = region->area;
  } else {
    if (mode < RGN_AND || mode > RGN_DIFF) return ERROR;
    // Without a clip, combining starts from the whole device area, so RGN_DIFF cuts a hole in what
    // was drawable.
    RectSet current = dc->state.clip ? *dc->state.clip : dc->device_area();
    dc->state.clip = RectSet::combine(current, region->area, mode);
  }
  return clip_result(*dc);
}

int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn) { return ExtSelectClipRgn(hdc, hrgn, RGN_COPY); }

// Returns -1 on failure, 0 when no clip is set, leaving the region untouched, and 1 after copying
// the clip into it. The stored clip is copied, not the area cut to the device.
int WINAPI GetClipRgn(HDC hdc, HRGN hrgn) {
  LockedDc dc(hdc);
  auto region = qv::gdi::lookup_as<Region>(hrgn);
  if (!dc || !region) return -1;
  if (!dc->state.clip) return 0;
  region->area = *dc->state.clip;
  return 1;
}

int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  LockedDc dc(hdc);
  if (!dc) return ERROR;
  // The rectangle arrives in logical units and is mapped now, so later mapping changes do not move
  // the clip.
  RectSet r(dc->rect_to_device(RECT{left, top, right, bottom}));
  RectSet current = dc->state.clip ? *dc->state.clip : dc->device_area();
  dc->state.clip = RectSet::combine(current, r, RGN_AND);
  return clip_result(*dc);
}

int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  LockedDc dc(hdc);
  if (!dc) return ERROR;
  RectSet r(dc->rect_to_device(RECT{left, top, right, bottom}));
  RectSet current = dc->state.clip ? *dc->state.clip : dc->device_area();
  dc->state.clip = RectSet::combine(current, r, RGN_DIFF);
  return clip_result(*dc);
}

int WINAPI OffsetClipRgn(HDC hdc, int x, int y) {
  LockedDc dc(hdc);
  if (!dc) return ERROR;
  if (dc->state.clip) {
    // An offset is a distance, so only the scale applies and the origins are left out. With
    // MM_LOENGLISH at 96 dpi, a y of 100 moves the clip by -96 pixels.
    double sx = dc->scale_x(), sy = dc->scale_y();
    dc->state.clip->offset(static_cast<int>(std::lround(x * sx)), static_cast<int>(std::lround(y * sy)));
  }
  return clip_result(*dc);
}

int WINAPI GetClipBox(HDC hdc, LPRECT lprect) {
  LockedDc dc(hdc);
  if (!dc || !lprect) return ERROR;
  // The box is mapped back to logical units with its edges in order, even when the y axis is
  // flipped. An empty area gives a zero rectangle.
  RectSet area = dc->clip_area();
  *lprect = area.empty() ? RECT{0, 0, 0, 0} : dc->rect_to_logical(area.bounds());
  return area.complexity();
}

BOOL WINAPI RectVisible(HDC hdc, const RECT* lprect) {
  LockedDc dc(hdc);
  if (!dc || !lprect) return FALSE;
  return dc->clip_area().intersects(dc->rect_to_device(*lprect));
}

BOOL WINAPI PtVisible(HDC hdc, int x, int y) {
  LockedDc dc(hdc);
  if (!dc) return FALSE;
  POINT p = dc->to_device(POINT{x, y});
  return dc->clip_area().contains(p.x, p.y);
}

BOOL WINAPI GdiFlush() {
  qv::gdi::flush_thread_batch();
  return TRUE;
}

namespace qv::gdi {

HDC create_window_dc(const WindowSurface& target) {
  // An image surface is required because device_area asks cairo for its width and height.
  if (!target.surface || cairo_surface_get_type(target.surface) != CAIRO_SURFACE_TYPE_IMAGE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto dc = std::make_shared<DeviceContext>(DcKind::Window, display_device());
  dc->window = target;
  // The context keeps its own reference, so the caller may release its one afterwards.
  cairo_surface_reference(target.surface);
  return static_cast<HDC>(register_object(dc));
}

bool retarget_window_dc(HDC hdc, const WindowSurface& target) {
  LockedDc dc(hdc);
  if (!dc || dc->dc_kind != DcKind::Window || !target.surface) return false;
  // The new surface is referenced before the old one is released, so passing the same surface
  // again cannot destroy it in between.
  cairo_surface_reference(target.surface);
  cairo_surface_destroy(dc->window.surface);
  dc->window = target;
  return true;
}

SIZE screen_size() {
  Device d = display_device();
  return SIZE{d.width, d.height};
}

// A canvas reads this setting when it is constructed, so a change affects later canvases, not one
// already open.
bool set_antialias(HDC hdc, bool on) {
  LockedDc dc(hdc);
  if (!dc) return false;
  dc->state.antialias = on;
  return true;
}

}  // namespace qv::gdi
