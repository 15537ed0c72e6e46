// The cover-page renderer's geometry and drawing routines, and the one-bit reduction.
#include "cover_draw.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "cover_document.h"
#include "gdi/bitmaps.h"
#include "gdi/dc.h"
#include "gdi/drawing.h"
#include "gdi/objects.h"
#include "kernel/files.h"

namespace qv::faxutil {

namespace {

// MulDiv: a x b / c rounded half away from zero.
int mul_div(int a, int b, int c) {
  long long n = static_cast<long long>(a) * b;
  long long q = (std::llabs(n) + std::llabs(c) / 2) / std::llabs(c);
  return static_cast<int>(((n < 0) != (c < 0)) ? -q : q);
}

// Pen styles this platform draws; any other stored style draws solid.
int known_pen_style(int style) { return style >= PS_SOLID && style <= PS_INSIDEFRAME ? style : PS_SOLID; }

// Only the stock brushes may fill; another stock index (a pen, a font) fills nothing.
HGDIOBJ fill_brush(int fill) { return GetStockObject(fill >= WHITE_BRUSH && fill <= NULL_BRUSH ? fill : NULL_BRUSH); }

// A created pen selected for the lifetime of the object, then deselected and deleted.
class SelectedPen {
 public:
  SelectedPen(HDC dc, int style, int width, COLORREF color)
      : dc_(dc), pen_(CreatePen(known_pen_style(style), width, color)) {
    if (pen_) old_ = SelectObject(dc_, pen_);
  }
  ~SelectedPen() {
    if (!pen_) return;
    SelectObject(dc_, old_);
    DeleteObject(pen_);
  }
  SelectedPen(const SelectedPen&) = delete;
  SelectedPen& operator=(const SelectedPen&) = delete;

 private:
  HDC dc_;
  HPEN pen_;
  HGDIOBJ old_ = nullptr;
};

enum class Outline { rectangle, ellipse };

RECT draw_shape(HDC dc, Outline outline, double penWidth, int penStyle, int fill, int shape, POINT corner1,
                POINT corner2, double scale, COLORREF color, double zoom) {
  POINT a = ScalePoint(zoom, corner1), b = ScalePoint(zoom, corner2);
  int pen = PenPixels(scale, zoom, penWidth);
  SelectObject(dc, fill_brush(fill));
  SetROP2(dc, R2_COPYPEN);
  std::optional<SelectedPen> created;
  if (shape == COVER_SHAPE_NO_OUTLINE) {
    SelectObject(dc, GetStockObject(NULL_PEN));
  } else {
    created.emplace(dc, penStyle, pen, color);
  }
  RECT rc = NormalizeRect(a, b);
  rc.right += 1;
  rc.bottom += 1;
  if (outline == Outline::ellipse) {
    Ellipse(dc, rc.left, rc.top, rc.right, rc.bottom);
  } else if (shape == COVER_SHAPE_ROUNDED) {
    int c = ToPixels(scale * zoom * 30 + 0.5);
    RoundRect(dc, rc.left, rc.top, rc.right, rc.bottom, c, c);
  } else {
    Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
  }
  return rc;
}

}  // namespace

int ToPixels(double v) {
  constexpr double kMaxPixel = 1 << 22;
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), -kMaxPixel, kMaxPixel));
}

POINT ScalePoint(double factor, POINT pt) { return {ToPixels(pt.x * factor), ToPixels(pt.y * factor)}; }

int PenPixels(double scale, double zoom, double penWidth) {
  return std::max(0, ToPixels(scale * zoom * penWidth + 0.5));
}

RECT NormalizeRect(POINT p1, POINT p2) {
  return {std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::max(p1.x, p2.x), std::max(p1.y, p2.y)};
}

RECT FitRectToAspect(RECT rc, int w, int h) {
  if (w <= 0 || h <= 0) return rc;
  int width = rc.right - rc.left, height = rc.bottom - rc.top;
  int suitable = mul_div(height, w, h);
  if (width < suitable) {
    rc.bottom = rc.top + mul_div(width, h, w);
  } else {
    rc.right = rc.left + suitable;
  }
  return rc;
}

RECT DrawRectShape(HDC dc, double penWidth, int penStyle, int fill, int shape, POINT corner1, POINT corner2,
                   double scale, COLORREF color, double zoom) {
  return draw_shape(dc, Outline::rectangle, penWidth, penStyle, fill, shape, corner1, corner2, scale, color, zoom);
}

void DrawEllipseShape(HDC dc, double penWidth, int penStyle, int fill, int shape, POINT corner1, POINT corner2,
                      double scale, double zoom) {
  draw_shape(dc, Outline::ellipse, penWidth, penStyle, fill, shape, corner1, corner2, scale, 0, zoom);
}

void DrawLineObject(HDC dc, const CLineInfo& line, double scale, double zoom) {
  POINT a = ScalePoint(zoom, line.m_ptStart), b = ScalePoint(zoom, line.m_ptEnd);
  SelectedPen pen(dc, line.m_nPenStyle, PenPixels(scale, zoom, line.m_dPenWidth), line.m_crColor);
  SetROP2(dc, R2_COPYPEN);
  MoveToEx(dc, a.x, a.y, nullptr);
  LineTo(dc, b.x, b.y);
}

void DrawPolyObject(HDC dc, const CPolyInfo& poly, double scale, double zoom) {
  if (!poly.m_pPoints || poly.m_nCount < 1) return;
  SelectedPen pen(dc, poly.m_nPenStyle, PenPixels(scale, zoom, poly.m_dPenWidth), poly.m_crColor);
  SetROP2(dc, R2_COPYPEN);
  POINT first = ScalePoint(zoom, poly.m_pPoints[0]);
  MoveToEx(dc, first.x, first.y, nullptr);
  for (int i = 1; i < poly.m_nCount; ++i) {
    POINT p = ScalePoint(zoom, poly.m_pPoints[i]);
    LineTo(dc, p.x, p.y);
  }
}

void DrawBitmapObject(HDC dc, const CBitmapInfo& bitmap, int mode, POINT corner1, POINT corner2, double zoom) {
  if (!bitmap.m_hBitmap) return;
  POINT a = ScalePoint(zoom, corner1), b = ScalePoint(zoom, corner2);
  SIZE size{0, 0};
  GetBitmapDimensionEx(bitmap.m_hBitmap, &size);
  int cx = size.cx, cy = size.cy;
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) return;
  HGDIOBJ old = SelectObject(mem, bitmap.m_hBitmap);

  RECT frame = NormalizeRect(a, b);
  frame.left += 2, frame.top += 2, frame.right -= 2, frame.bottom -= 2;
  if (frame.right < frame.left) frame.right = frame.left;
  if (frame.bottom < frame.top) frame.bottom = frame.top;
  int w = frame.right - frame.left, h = frame.bottom - frame.top;
  SetStretchBltMode(dc, BLACKONWHITE);

  if (mode == COVER_BITMAP_ACTUAL_SIZE && zoom > 0) {
    int sw = ToPixels(w / zoom), sh = ToPixels(h / zoom);
    if (cx < sw) {
      sw = cx;
      w = ToPixels(cx * zoom);
    }
    if (cy < sh) {
      sh = cy;
      h = ToPixels(cy * zoom);
    }
    StretchBlt(dc, frame.left, frame.top, w, h, mem, 0, 0, sw, sh, SRCCOPY);
  } else if (mode == COVER_BITMAP_STRETCH) {
    StretchBlt(dc, frame.left, frame.top, w, h, mem, 0, 0, cx, cy, SRCCOPY);
  } else if (mode == COVER_BITMAP_FIT) {
    RECT fit = FitRectToAspect(frame, cx, cy);
    StretchBlt(dc, fit.left, fit.top, fit.right - fit.left, fit.bottom - fit.top, mem, 0, 0, cx, cy, SRCCOPY);
  }
  SelectObject(mem, old);
  DeleteDC(mem);
}

bool ResolveBitmapPath(CBitmapInfo& bitmap, const CFaxCoverInfo& doc) {
  char* name = bitmap.m_szFileName;
  if (!name[0]) return false;
  if (!std::strchr(name + 1, '\\')) {
    std::string path = std::string(doc.m_szDirectory) + name;
    if (path.size() >= sizeof bitmap.m_szFileName) return false;  // never cut a path
    std::memcpy(name, path.c_str(), path.size() + 1);
  }
  return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
}

namespace {

// Each byte with its bits in the opposite order.
constexpr std::array<uint8_t, 256> kReversedBits = [] {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 8; ++k)
      if (i & (1 << k)) t[static_cast<size_t>(i)] |= static_cast<uint8_t>(0x80 >> k);
  return t;
}();

// Whether each of 32 pixels is white: L >= threshold where max(L, threshold) is L.
__attribute__((target("avx2"))) inline uint32_t WhiteOf32(const uint8_t* l, __m256i cells) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l));
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(v, cells), v)));
}

// Sixty-four pixels at a time where the processor has AVX2: the threshold row repeats every four
// pixels, so the same 32 cells serve both halves; each byte of the mask is reversed so that its
// first pixel is the byte's top bit. Answers how many bytes it made, a multiple of eight.
__attribute__((target("avx2"))) int DitherWords(const uint8_t* luminance, int whole, const uint8_t* threshold,
                                                uint8_t flip, uint8_t* bits) {
  uint8_t cells32[32];
  for (int i = 0; i < 32; ++i) cells32[i] = threshold[i & 15];
  const __m256i cells = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells32));
  const uint64_t flips = flip ? ~uint64_t{0} : 0;
  int b = 0;
  for (; b + 8 <= whole; b += 8) {
    uint64_t x = WhiteOf32(luminance + 8 * b, cells) | static_cast<uint64_t>(WhiteOf32(luminance + 8 * b + 32, cells))
                                                            << 32;
    x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
    x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
    x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
    x ^= flips;
    std::memcpy(bits + b, &x, 8);  // little-endian: the word's first byte is bits[b]
  }
  return b;
}

int DitherWholeWords(const uint8_t* luminance, int whole, const uint8_t* threshold, uint8_t flip, uint8_t* bits) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 ? DitherWords(luminance, whole, threshold, flip, bits) : 0;
}

}  // namespace

void DitherRow(const uint8_t* luminance, int width, int y, uint8_t* bits, bool oneIsWhite) {
  // A 4 x 4 ordered (Bayer) matrix: a grey of luminance L is black where L is below the cell's
  // threshold 16 m + 8, so 0 is always black, 255 always white, and a grey's share of black
  // cells is its darkness.
  static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  uint8_t threshold[16];
  for (int i = 0; i < 16; ++i) threshold[i] = static_cast<uint8_t>(kBayer[y & 3][i & 3] * 16 + 8);
  const uint8_t flip = oneIsWhite ? 0x00 : 0xFF;
  auto byte_of = [&](const uint8_t* l, int n) {
    unsigned byte = 0;
    for (int k = 0; k < n; ++k) byte |= static_cast<unsigned>(l[k] >= threshold[k & 3]) << (7 - k);
    return static_cast<uint8_t>(byte ^ flip);
  };
  // Sixteen pixels at a time: L >= threshold where max(L, threshold) is L; the first pixel of
  // each byte goes to its top bit.
  const __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(threshold));
  const int whole = width / 8;
  int b = DitherWholeWords(luminance, whole, threshold, flip, bits);
  for (; b + 2 <= whole; b += 2) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luminance + 8 * b));
    const auto white = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(l, cells), l)));
    bits[b] = static_cast<uint8_t>(kReversedBits[white & 0xFF] ^ flip);
    bits[b + 1] = static_cast<uint8_t>(kReversedBits[white >> 8] ^ flip);
  }
  for (; b < whole; ++b) bits[b] = byte_of(luminance + 8 * b, 8);
  if (width % 8) bits[whole] = byte_of(luminance + 8 * whole, width % 8);  // padding: 0, or 1 when white is 0
}

}  // namespace qv::faxutil
