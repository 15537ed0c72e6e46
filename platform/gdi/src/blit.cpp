// Block transfers: BitBlt, StretchBlt, PatBlt, StretchDIBits and SetDIBitsToDevice. The source
// rectangle is copied out first (so a DC can be its own source), converted to the destination's
// colours, then stretched and combined with the raster operation pixel by pixel; printer pages
// get the stretched source as an image.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "device_context.h"
#include "dib.h"
#include "gdi/bitmaps.h"
#include "kernel/errors.h"
#include "paint.h"

namespace qv::gdi {
namespace {

// Carries out raster operations between device contexts and from DIBs, with both kinds of source
// reduced to one Source buffer of pixels and presence flags. The entry points turn logical
// rectangles into device ones, fill the buffer with read_source() or read_dib_source(), and hand
// it to transfer(). Mirroring travels as a negative width or height counted from the far edge.
// BitBlt() and StretchBlt() release the source DC's lock before taking the destination's, so
// neither DC is held while waiting for the other.
bool uses_source(DWORD rop) { return (((rop >> 2) ^ rop) & 0x00330000) != 0; }
// The operation's index has the pattern bit on top, so the pattern matters when the two hex digits
// differ. SRCCOPY's 0xCC has equal digits and ignores it; PATCOPY's 0xF0 does not.
bool uses_pattern(DWORD rop) { return (((rop >> 4) ^ rop) & 0x000F0000) != 0; }

// The source pixels of a transfer, with what the colour conversion needs to know of them.
struct Source {
  // pixels and present are parallel arrays stored row by row, with pixel (x, y) at y * width + x.
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::vector<bool> present;  // false where the source rectangle left its surface
  bool monochrome = false;
  uint32_t background = 0xFFFFFF;  // the source DC's background colour, as a pixel
  bool has_color_table = false;    // DIBs: colours are the table's, never text/background
};

// Copies the device rectangle r of a DC out.
bool read_source(HDC hdc, RECT r, Source& out) {
  LockedDc dc(hdc);
  if (!dc) return false;
  Canvas canvas(*dc);
  // A page has no pixels to read back, so it cannot be a source.
  if (!canvas.raster()) return false;
  out.width = r.right - r.left;
  out.height = r.bottom - r.top;
  // Everything starts as absent, and the loop marks only what lies on the surface. A rectangle
  // partly or wholly outside is therefore not an error.
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  out.present.assign(out.pixels.size(), false);
  out.monochrome = dc->monochrome_target();
  out.background = dc->device_color(dc->state.bk_color);
  cairo_surface_flush(cairo_get_target(canvas.cr()));
  RectSet area = dc->device_area().intersected(r);
  for (const RECT& c : area.rects())
    for (int y = c.top; y < c.bottom; ++y) {
      const uint32_t* row = canvas.row(y);
      for (int x = c.left; x < c.right; ++x) {
        // Device coordinates become buffer ones by subtracting the corner. With r.left = -5,
        // device column 0 goes to column 5, and columns 0 to 4 stay absent.
        size_t i = static_cast<size_t>(y - r.top) * out.width + (x - r.left);
        out.pixels[i] = row[x] & 0xFFFFFF;
        out.present[i] = true;
      }
    }
  return true;
}

// The pattern pixel of the DC's brush at a device position.
class PatternSampler {
 public:
  PatternSampler(const DeviceContext& dc, bool needed) {
    // When the operation ignores the pattern the brush is not looked at, so a null brush cannot
    // suppress the transfer. at() then answers 0, which the operation does not use.
    if (!needed) return;
    const Brush& brush = *dc.state.brush;
    if (brush.log.lbStyle == BS_NULL) {
      null_ = true;
      return;
    }
    // The colours and origin are taken once here, so at() needs no DC and stays cheap enough to
    // call for every pixel.
    fg_ = dc.device_color(brush.dc_brush ? dc.state.dc_brush_color : brush.log.lbColor);
    bg_ = dc.device_color(dc.state.bk_color);
    hatched_ = brush.log.lbStyle == BS_HATCHED;
    hatch_ = static_cast<int>(brush.log.lbHatch);
    org_ = dc.state.brush_org;
  }
  bool null() const { return null_; }
  uint32_t at(int x, int y) const {
    if (!hatched_) return fg_;
    // C++ remainders take the dividend's sign, so 8 is added to bring positions left of or above
    // the origin into 0 to 7: a distance of -3 gives 5.
    int px = ((x - org_.x) % 8 + 8) % 8, py = ((y - org_.y) % 8 + 8) % 8;
    bool on = false;
    switch (hatch_) {
      case HS_HORIZONTAL: on = py == 0; break;
      case HS_VERTICAL: on = px == 0; break;
      case HS_FDIAGONAL: on = px == py; break;
      case HS_BDIAGONAL: on = px == 7 - py; break;
      case HS_CROSS: on = px == 0 || py == 0; break;
      default: on = px == py || px == 7 - py; break;
    }
    return on ? fg_ : bg_;
  }

 private:
  bool null_ = false, hatched_ = false;
  int hatch_ = 0;
  uint32_t fg_ = 0, bg_ = 0;
  POINT org_{0, 0};
};

// Source colours as the destination sees them: monochrome into colour takes the destination's
// text (black) and background (white) colours; colour into monochrome is white where it equals
// the source's background colour.
void convert_for(const DeviceContext& dst, Source& src) {
  // DIB colours are already real ones, so no text or background colour replaces them.
  // Canvas::stored() is applied to each result when it is written to a raster.
  if (src.has_color_table) return;
  bool dst_mono = dst.monochrome_target();
  if (src.monochrome && !dst_mono) {
    uint32_t text = dst.device_color(dst.state.text_color), back = dst.device_color(dst.state.bk_color);
    // Any non-zero source pixel counts as white.
    for (auto& p : src.pixels) p = p ? back : text;
  } else if (!src.monochrome && dst_mono) {
    // The comparison is exact, so a colour one step away from the background turns black. Both
    // sides are 24-bit pixels, as read_source() drops the top byte.
    for (auto& p : src.pixels) p = p == src.background ? 0xFFFFFF : 0;
  }
}

uint32_t combine(int mode, const Source& s, int x0, int x1, int y0, int y1, bool* present) {
  // A block of one pixel needs no merging, so it takes the short way in any mode.
  if (mode == COLORONCOLOR || (x1 - x0 == 1 && y1 - y0 == 1)) {
    size_t i = static_cast<size_t>(y0) * s.width + x0;
    *present = s.present[i];
    return s.pixels[i];
  }
  uint32_t and_v = 0xFFFFFF, or_v = 0;
  unsigned r = 0, g = 0, b = 0, n = 0;
  *present = false;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      size_t i = static_cast<size_t>(y) * s.width + x;
      // Pixels outside the source's surface do not take part, so a block on the edge is merged
      // from its present pixels alone.
      if (!s.present[i]) continue;
      *present = true;
      uint32_t p = s.pixels[i];
      and_v &= p;
      or_v |= p;
      r += (p >> 16) & 0xFF, g += (p >> 8) & 0xFF, b += p & 0xFF, ++n;
    }
  if (mode == BLACKONWHITE) return and_v;
  if (mode == WHITEONBLACK) return or_v;
  // An empty block has nothing to divide by. The caller sees *present as false and leaves the
  // destination pixel alone.
  if (n == 0) return 0;
  // Each channel is averaged by itself and rounded down: blues of 10, 20 and 31 give 61 / 3 = 20.
  return ((r / n) << 16) | ((g / n) << 8) | (b / n);
}

// Source index range for destination index i of n, when the source has m: [lo, hi).
void source_span(int i, int n, int m, bool merge, int* lo, int* hi) {
  // When enlarging, or when pixels are dropped and not merged, one source index serves. With m = 3
  // and n = 6, i = 5 gives 15 / 6 = 2, the last one.
  if (!merge || m <= n) {
    *lo = static_cast<int>(static_cast<long long>(i) * m / n);
    *hi = *lo + 1;
    return;
  }
  *lo = static_cast<int>(static_cast<long long>(i) * m / n);
  *hi = std::max(*lo + 1, static_cast<int>(static_cast<long long>(i + 1) * m / n));
}

// Draws the source (or only the pattern) into the destination rectangle (device coordinates,
// possibly mirrored: dst_w or dst_h negative).
BOOL transfer(DeviceContext& dc, int dst_x, int dst_y, int dst_w, int dst_h, Source* src, DWORD rop) {
  Canvas canvas(dc);
  // Nothing to draw counts as success, and an empty source or destination never reaches the
  // divisions below.
  if (!canvas.drawable() || dst_w == 0 || dst_h == 0) return TRUE;
  const unsigned index = (rop >> 16) & 0xFF;
  const bool mirror_x = dst_w < 0, mirror_y = dst_h < 0;
  // A negative size runs back from the anchor: dst_x = 100 with dst_w = -40 covers 60 to 100.
  RECT box{std::min(dst_x, dst_x + dst_w), std::min(dst_y, dst_y + dst_h), std::max(dst_x, dst_x + dst_w),
           std::max(dst_y, dst_y + dst_h)};
  const int w = box.right - box.left, h = box.bottom - box.top;
  // The brush is consulted only when the operation needs it; with a null brush such an operation
  // draws nothing and still succeeds.
  PatternSampler pattern(dc, uses_pattern(rop));
  if (pattern.null()) return TRUE;
  if (src) convert_for(dc, *src);

  if (!canvas.raster()) {
    // A page: draw what does not depend on the page's own pixels.
    cairo_t* cr = canvas.cr();
    if (!src) {
      // Black, white and the plain brush are the source-free operations a page can take, since the
      // rest depend on what is already there.
      if (index == 0x00 || index == 0xFF) set_source_pixel(cr, index ? 0xFFFFFF : 0);
      else if (index == 0xF0) set_brush_source(cr, dc, *dc.state.brush);
      else return TRUE;
      fill_rect(cr, box);
      return TRUE;
    }
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, src->width, src->height);
    cairo_surface_flush(image);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image));
    const int stride = cairo_image_surface_get_stride(image) / 4;
    bool invert = index == 0x33;
    for (int y = 0; y < src->height; ++y)
      for (int x = 0; x < src->width; ++x) {
        size_t i = static_cast<size_t>(y) * src->width + x;
        uint32_t p = invert ? ~src->pixels[i] & 0xFFFFFF : src->pixels[i];
        // Absent pixels become fully transparent, so the page shows through them. Present ones get
        // full alpha, which also satisfies cairo's premultiplied format without changing the
        // colour.
        data[y * stride + x] = src->present[i] ? 0xFF000000u | p : 0;
      }
    cairo_surface_mark_dirty(image);
    cairo_save(cr);
    cairo_new_path(cr);
    // The clip is set before the translation and scaling, so it is in device units and keeps a
    // filtered image from spilling past the box.
    cairo_rectangle(cr, box.left, box.top, w, h);
    cairo_clip(cr);
    cairo_translate(cr, dst_x, dst_y);
    // A negative factor does the mirroring. With dst_x = 100, dst_w = -40 and a source 20 wide the
    // factor is -2, so source column 0 covers 98 to 100.
    cairo_scale(cr, static_cast<double>(dst_w) / src->width, static_cast<double>(dst_h) / src->height);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr),
                             dc.state.stretch_mode == HALFTONE ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    // Three operations have a blend operator here. Others are painted with the current operator,
    // with NOTSRCCOPY (0x33) already inverted in the image.
    switch (index) {
      case 0x88: cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY); break;   // SRCAND
      case 0xEE: cairo_set_operator(cr, CAIRO_OPERATOR_LIGHTEN); break;    // SRCPAINT
      case 0x66: cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE); break; // SRCINVERT
      default: break;
    }
    cairo_paint(cr);
    // The restore undoes the clip, scaling, source and operator together, so that later drawing on
    // the page is not affected.
    cairo_restore(cr);
    cairo_surface_destroy(image);
    return TRUE;
  }

  // The rows are written directly below, so cairo must finish its pending drawing first;
  // canvas.touched() follows once the writing is done.
  cairo_surface_flush(cairo_get_target(canvas.cr()));
  const bool merge = dc.state.stretch_mode != COLORONCOLOR;
  const int mode = dc.state.stretch_mode;
  std::vector<int> x_lo(static_cast<size_t>(w)), x_hi(static_cast<size_t>(w));
  // Column ranges are the same for every row and are worked out once. Mirroring reverses the
  // index: with w = 4, column 0 uses the range of column 3.
  if (src)
    for (int i = 0; i < w; ++i) source_span(mirror_x ? w - 1 - i : i, w, src->width, merge, &x_lo[i], &x_hi[i]);
  // Cutting the clip to the box also keeps x - box.left and y - box.top within the range tables.
  const RectSet area = canvas.clip().intersected(box);
  for (const RECT& c : area.rects()) {
    for (int y = c.top; y < c.bottom; ++y) {
      uint32_t* row = canvas.row(y);
      int y_lo = 0, y_hi = 0;
      if (src) {
        int j = y - box.top;
        source_span(mirror_y ? h - 1 - j : j, h, src->height, merge, &y_lo, &y_hi);
      }
      for (int x = c.left; x < c.right; ++x) {
        uint32_t s = 0;
        if (src) {
          int i = x - box.left;
          bool present;
          s = combine(mode, *src, x_lo[i], x_hi[i], y_lo, y_hi, &present);
          // A destination pixel with no source behind it keeps its colour, even for operations
          // that would otherwise change it.
          if (!present) continue;
        }
        // The pattern is sampled at device positions, not relative to the box, so neighbouring
        // fills line up.
        uint32_t p = pattern.at(x, y);
        // The old pixel's top byte is masked off before the operation, so stray values there do
        // not enter the result.
        row[x] = canvas.stored(rop3(index, p, s, row[x] & 0xFFFFFF));
      }
    }
  }
  canvas.touched();
  return TRUE;
}

RECT device_rect(const DeviceContext& dc, int x, int y, int w, int h, bool* mirror_x, bool* mirror_y) {
  // Both corners are mapped, so a mirror is noticed whether it comes from a negative size or from
  // the DC's mapping. If both reverse the same axis, they cancel.
  POINT a = dc.to_device(POINT{x, y});
  POINT b = dc.to_device(POINT{x + w, y + h});
  *mirror_x = b.x < a.x;
  *mirror_y = b.y < a.y;
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Reads the source rectangle of a DIB (rows counted from the bottom for bottom-up DIBs).
bool read_dib_source(const DibLayout& layout, const BYTE* bits, int x, int y_scan, int w, int h, Source& out) {
  out.width = w;
  out.height = h;
  out.pixels.assign(static_cast<size_t>(w) * h, 0);
  out.present.assign(out.pixels.size(), false);
  // Set for DIBs of all depths, because it is what makes convert_for() leave the colours alone.
  out.has_color_table = true;
  std::vector<uint32_t> row(static_cast<size_t>(layout.width));
  // The top of the source rectangle, counted from the top of the image.
  int top = layout.top_down ? y_scan : layout.height - y_scan - h;
  for (int j = 0; j < h; ++j) {
    int image_row = top + j;
    // Rows and columns outside the DIB stay marked absent, so callers may pass a rectangle that
    // overhangs it on any side.
    if (image_row < 0 || image_row >= layout.height) continue;
    read_dib_row(layout, bits + layout.row_offset(image_row), row.data());
    for (int i = 0; i < w; ++i) {
      int sx = x + i;
      if (sx < 0 || sx >= layout.width) continue;
      size_t k = static_cast<size_t>(j) * w + i;
      out.pixels[k] = row[static_cast<size_t>(sx)];
      out.present[k] = true;
    }
  }
  return true;
}

}  // namespace
}  // namespace qv::gdi

using namespace qv::gdi;

BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                       int wSrc, int hSrc, DWORD rop) {
  Source source;
  bool src_mirror_x = false, src_mirror_y = false;
  if (uses_source(rop)) {
    RECT r;
    {
      // This lock ends with the block, because read_source() takes the same DC's lock again.
      LockedDc src(hdcSrc);
      if (!src) return FALSE;
      r = device_rect(*src, xSrc, ySrc, wSrc, hSrc, &src_mirror_x, &src_mirror_y);
    }
    if (r.right == r.left || r.bottom == r.top) return TRUE;
    if (!read_source(hdcSrc, r, source)) return FALSE;
  }
  LockedDc dc(hdcDest);
  if (!dc) return FALSE;
  bool mx, my;
  RECT d = device_rect(*dc, xDest, yDest, wDest, hDest, &mx, &my);
  int w = d.right - d.left, h = d.bottom - d.top;
  // A flip on both sides cancels out, so only a difference between source and destination mirrors
  // the image.
  mx = mx != src_mirror_x;
  my = my != src_mirror_y;
  // A mirrored axis passes the far edge with a negative size, the form transfer() expects.
  return transfer(*dc, mx ? d.right : d.left, my ? d.bottom : d.top, mx ? -w : w, my ? -h : h,
                  uses_source(rop) ? &source : nullptr, rop);
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  // The source has the destination's size in device pixels, whatever its own mapping.
  if (!uses_source(rop)) return StretchBlt(hdc, x, y, cx, cy, nullptr, 0, 0, 0, 0, rop);
  RECT d;
  {
    LockedDc dc(hdc);
    if (!dc) return FALSE;
    bool mx, my;
    d = device_rect(*dc, x, y, cx, cy, &mx, &my);
  }
  POINT s;
  {
    LockedDc src(hdcSrc);
    if (!src) return FALSE;
    s = src->to_device(POINT{x1, y1});
  }
  // Only the source's origin goes through its mapping; the extent is the destination's in device
  // pixels, so transfer() copies one to one.
  RECT r{s.x, s.y, s.x + (d.right - d.left), s.y + (d.bottom - d.top)};
  if (r.right == r.left || r.bottom == r.top) return TRUE;
  Source source;
  if (!read_source(hdcSrc, r, source)) return FALSE;
  LockedDc dc(hdc);
  if (!dc) return FALSE;
  return transfer(*dc, d.left, d.top, d.right - d.left, d.bottom - d.top, &source, rop);
}

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  // There is no source DC here, so operations that need one are refused before the DC is locked.
  if (uses_source(rop)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  LockedDc dc(hdc);
  if (!dc) return FALSE;
  bool mx, my;
  RECT d = device_rect(*dc, x, y, w, h, &mx, &my);
  // The sizes are passed as positive ones, since a pattern follows device positions and has no
  // direction to mirror.
  return transfer(*dc, d.left, d.top, d.right - d.left, d.bottom - d.top, nullptr, rop);
}

int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                         int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                         DWORD rop) {
  LockedDc dc(hdc);
  if (!dc) return 0;
  auto palette = dc->state.palette ? dc->state.palette->entries() : std::vector<PALETTEENTRY>{};
  auto layout = parse_dib(lpbmi, iUsage, &palette);
  if (!layout || !lpBits) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (SrcWidth == 0 || SrcHeight == 0) return 0;
  bool src_mx = SrcWidth < 0, src_my = SrcHeight < 0;
  // A negative extent means the rectangle lies before the given point. With xSrc = 50 and SrcWidth
  // = -20 it starts at 30, is 20 wide and is mirrored.
  int sx = src_mx ? xSrc + SrcWidth : xSrc, sw = std::abs(SrcWidth);
  int sy = src_my ? ySrc + SrcHeight : ySrc, sh = std::abs(SrcHeight);
  Source source;
  read_dib_source(*layout, static_cast<const BYTE*>(lpBits), sx, sy, sw, sh, source);
  bool mx, my;
  RECT d = device_rect(*dc, xDest, yDest, DestWidth, DestHeight, &mx, &my);
  int w = d.right - d.left, h = d.bottom - d.top;
  mx = mx != src_mx;
  my = my != src_my;
  transfer(*dc, mx ? d.right : d.left, my ? d.bottom : d.top, mx ? -w : w, my ? -h : h, &source, rop);
  // The answer is the number of source lines asked for, including any that fell outside the DIB.
  return sh;
}

int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                             UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse) {
  if (!lpbmi || !lpvBits || cLines == 0 || lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  // The bits hold scan lines StartScan .. StartScan + cLines - 1 of the whole DIB: they are given
  // to StretchDIBits as a DIB of their own, with ySrc counted within it.
  const BITMAPINFOHEADER& header = lpbmi->bmiHeader;
  size_t table = color_count(header) * (ColorUse == DIB_PAL_COLORS ? sizeof(WORD) : sizeof(RGBQUAD));
  // With BI_BITFIELDS, three colour masks stand where the table would be.
  if (header.biCompression == BI_BITFIELDS) table = 3 * sizeof(DWORD);
  // The extra entry keeps the copy at least as large as a BITMAPINFO, which declares one colour,
  // even when the table is empty.
  std::vector<BYTE> copy(sizeof(BITMAPINFOHEADER) + table + sizeof(RGBQUAD));
  std::memcpy(copy.data(), &header, sizeof header);
  // The table is found after biSize bytes, as longer headers push it back. The copy keeps just the
  // basic header, so its table follows directly and biSize is reset to match.
  std::memcpy(copy.data() + sizeof header, reinterpret_cast<const BYTE*>(lpbmi) + header.biSize, table);
  auto* info = reinterpret_cast<BITMAPINFO*>(copy.data());
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bool top_down = header.biHeight < 0;
  LONG total = top_down ? -header.biHeight : header.biHeight;
  if (StartScan >= static_cast<UINT>(total)) return 0;
  UINT lines = std::min<UINT>(cLines, static_cast<UINT>(total) - StartScan);
  // The strip keeps the original row order through the sign of its height.
  info->bmiHeader.biHeight = top_down ? -static_cast<LONG>(lines) : static_cast<LONG>(lines);
  // ySrc may turn negative, and that places the strip. For a bottom-up DIB of 100 rows drawn whole
  // with StartScan = 30 and 10 lines, ySrc becomes -30 and read_dib_source() gets top = 10 + 30 -
  // 100 = -60. Strip rows 0 to 9 then fill buffer rows 60 to 69, and the absent rest leaves
  // earlier bands on the destination untouched.
  int result = StretchDIBits(hdc, xDest, yDest, static_cast<int>(w), static_cast<int>(h), xSrc,
                             ySrc - static_cast<int>(StartScan), static_cast<int>(w), static_cast<int>(h), lpvBits,
                             info, ColorUse, SRCCOPY);
  // The count is of scan lines taken from the strip, after clamping to the DIB's height, not of
  // rows drawn.
  return result ? static_cast<int>(lines) : 0;
}
