// Device-independent bitmap rows to and from the 32-bit pixels GDI draws in (internal).
// Pixels are cairo RGB24 values: 0x00RRGGBB in native byte order.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "gdi/bitmaps.h"

namespace qv::gdi {

inline uint32_t pixel_of(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
inline COLORREF colorref_of(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }
inline uint32_t pixel_of(const RGBQUAD& q) { return (q.rgbRed << 16) | (q.rgbGreen << 8) | q.rgbBlue; }
inline RGBQUAD quad_of(uint32_t p) {
  return RGBQUAD{static_cast<BYTE>(p & 0xFF), static_cast<BYTE>((p >> 8) & 0xFF),
                 static_cast<BYTE>((p >> 16) & 0xFF), 0};
}
// Black or white, whichever is nearer.
inline uint32_t mono_of(uint32_t p) {
  int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  int to_black = r * r + g * g + b * b;
  int to_white = (255 - r) * (255 - r) + (255 - g) * (255 - g) + (255 - b) * (255 - b);
  return to_white <= to_black ? 0xFFFFFFu : 0u;
}

// The luminance a luminance page keeps of a pixel: (299 r + 587 g + 114 b) / 1000, rounded down.
inline uint8_t luminance_of(uint32_t p) {
  return static_cast<uint8_t>((((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114) / 1000);
}

// Nearest colour of a table, remembered per colour.
class ColorMatcher {
 public:
  explicit ColorMatcher(std::vector<uint32_t> table) : table_(std::move(table)) {}
  // Runs of one colour are the common case: the last answer is kept at hand.
  unsigned index_of(uint32_t pixel) {
    pixel &= 0xFFFFFF;
    if (pixel != last_pixel_) {
      last_index_ = lookup(pixel);
      last_pixel_ = pixel;
    }
    return last_index_;
  }
  uint32_t color(unsigned index) const { return index < table_.size() ? table_[index] : 0; }
  size_t size() const { return table_.size(); }

 private:
  unsigned lookup(uint32_t pixel);

  std::vector<uint32_t> table_;
  std::unordered_map<uint32_t, unsigned> cache_;
  uint32_t last_pixel_ = 0xFFFFFFFF;  // no 24-bit pixel
  unsigned last_index_ = 0;
};

// A DIB's layout, checked: width and height positive after the sign of biHeight is taken,
// 1, 4, 8, 16, 24 or 32 bits, BI_RGB (or BI_BITFIELDS with the 5-5-5 or 8-8-8 masks).
struct DibLayout {
  int width = 0;
  int height = 0;
  int bits = 0;
  bool top_down = false;
  size_t stride = 0;
  std::vector<uint32_t> colors;  // the colour table as pixels, for 1, 4 and 8 bits

  size_t image_size() const { return stride * static_cast<size_t>(height); }
  // Byte offset of row y counted from the top.
  size_t row_offset(int y) const {
    return stride * static_cast<size_t>(top_down ? y : height - 1 - y);
  }
};

// palette: the DC's palette entries for DIB_PAL_COLORS. nullopt for anything not described above.
std::optional<DibLayout> parse_dib(const BITMAPINFO* info, UINT usage,
                                   const std::vector<PALETTEENTRY>* palette = nullptr);
size_t dib_stride(int width, int bits);
// Number of colour table entries a header implies.
unsigned color_count(const BITMAPINFOHEADER& h);

void read_dib_row(const DibLayout& layout, const BYTE* row, uint32_t* out);
void write_dib_row(const DibLayout& layout, const uint32_t* pixels, BYTE* row, ColorMatcher* matcher);

// The colour table GetDIBits gives for 1, 4 and 8 bits.
std::vector<uint32_t> standard_colors(int bits);

}  // namespace qv::gdi
