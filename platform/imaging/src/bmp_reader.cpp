// The BMP reader.
//
// A BMP file is a 14-byte file header ("BM", the file size, two reserved WORDs, the offset of the
// pixels) followed by an information header whose first DWORD is its own size: 12 bytes for the
// old core header (WORD width, height, planes, bits; palette entries of 3 bytes), 40 or more for
// the others (LONG width, LONG height - negative for rows stored top-down -, WORD planes, WORD
// bits, DWORD compression, image size, LONG x and y pixels per metre, DWORD colours used and
// important; palette entries of 4 bytes). With BI_BITFIELDS the red, green and blue masks follow a
// 40-byte header, or sit in a larger header at its byte 40. The palette comes after the header
// (and masks). Rows are stored bottom-up unless the height is negative, each padded to 4 bytes.
// Uncompressed files of 1, 4, 8, 16, 24 and 32 bits and bit-field files of 16 and 32 bits are read.
#include "bmp_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace qv::imaging {
namespace {

constexpr uint32_t kRgb = 0, kBitfields = 3;

uint32_t u32(std::span<const uint8_t> f, size_t at) {
  return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (static_cast<uint32_t>(f[at + 3]) << 24);
}
uint16_t u16(std::span<const uint8_t> f, size_t at) { return static_cast<uint16_t>(f[at] | (f[at + 1] << 8)); }

struct Layout {
  BmpInfo info;
  bool top_down = false;
  bool core = false;
  uint32_t compression = kRgb;
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  size_t palette_at = 0;
  unsigned colors = 0;
  size_t pixels_at = 0;
  size_t stride = 0;
};

bool failure(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

bool parse(std::span<const uint8_t> f, Layout& l, std::string* error) {
  if (f.size() < 18 || f[0] != 'B' || f[1] != 'M') return failure(error, "not a BMP file");
  l.pixels_at = u32(f, 10);
  const uint32_t header = u32(f, 14);
  if (header != 12 && (header < 40 || header > 1024)) return failure(error, "unknown BMP header size");
  if (f.size() < 14 + static_cast<size_t>(header)) return failure(error, "BMP header cut short");
  int64_t width, height;
  unsigned planes;
  if (header == 12) {
    l.core = true;
    width = u16(f, 18);
    height = u16(f, 20);
    planes = u16(f, 22);
    l.info.bits = u16(f, 24);
  } else {
    width = static_cast<int32_t>(u32(f, 18));
    height = static_cast<int32_t>(u32(f, 22));
    planes = u16(f, 26);
    l.info.bits = u16(f, 28);
    l.compression = u32(f, 30);
    double x_ppm = static_cast<int32_t>(u32(f, 38)), y_ppm = static_cast<int32_t>(u32(f, 42));
    if (x_ppm > 0 && x_ppm < 1e6) l.info.x_dpi = static_cast<int>(std::lround(x_ppm * 0.0254));
    if (y_ppm > 0 && y_ppm < 1e6) l.info.y_dpi = static_cast<int>(std::lround(y_ppm * 0.0254));
    l.colors = u32(f, 46);
  }
  if (height < 0) {
    l.top_down = true;
    height = -height;
  }
  if (planes != 1) return failure(error, "BMP planes other than 1");
  if (!acceptable_size(width, height)) return failure(error, "BMP size out of range");
  l.info.width = static_cast<int>(width);
  l.info.height = static_cast<int>(height);
  const int bits = l.info.bits;
  bool known = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  if (!known) return failure(error, "BMP bits per pixel not supported");
  if (l.compression == kBitfields) {
    if (bits != 16 && bits != 32) return failure(error, "BMP bit fields need 16 or 32 bits");
    const size_t at = 54;  // right after a 40-byte header, or at byte 40 of a larger one
    if (f.size() < at + 12) return failure(error, "BMP masks cut short");
    for (int i = 0; i < 3; ++i) {
      l.masks[i] = u32(f, at + 4 * i);
      if (l.masks[i] == 0) return failure(error, "BMP mask is empty");
    }
  } else if (l.compression != kRgb) {
    return failure(error, "compressed BMP files are not supported");
  } else if (bits == 32) {
    l.masks[0] = 0xFF0000, l.masks[1] = 0xFF00, l.masks[2] = 0xFF;
  }
  l.palette_at = 14 + static_cast<size_t>(header) + (header == 40 && l.compression == kBitfields ? 12 : 0);
  if (bits <= 8) {
    unsigned full = 1u << bits;
    if (l.colors == 0 || l.colors > full) l.colors = full;
    size_t entry = l.core ? 3 : 4;
    if (l.palette_at + entry * l.colors > f.size()) return failure(error, "BMP palette cut short");
  } else {
    l.colors = 0;
  }
  l.stride = row_bytes(l.info.width, bits);
  if (l.pixels_at > f.size() || (f.size() - l.pixels_at) / l.stride < static_cast<size_t>(l.info.height))
    return failure(error, "BMP pixels cut short");
  return true;
}

// Widens a masked field to 8 bits.
uint8_t field(uint32_t value, uint32_t mask) {
  int shift = std::countr_zero(mask);
  uint32_t v = (value & mask) >> shift;
  int width = std::popcount(mask >> shift);
  if (width >= 8) return static_cast<uint8_t>(v >> (width - 8));
  uint32_t max = (1u << width) - 1;
  return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

}  // namespace

bool looks_like_bmp(std::span<const uint8_t> file) { return file.size() >= 2 && file[0] == 'B' && file[1] == 'M'; }

std::optional<BmpInfo> read_bmp_info(std::span<const uint8_t> file, std::string* error) {
  Layout l;
  if (!parse(file, l, error)) return std::nullopt;
  return l.info;
}

std::optional<Pixels> read_bmp(std::span<const uint8_t> f, std::string* error) {
  Layout l;
  if (!parse(f, l, error)) return std::nullopt;
  const int bits = l.info.bits;
  Pixels out;
  if (!allocate(out, l.info.width, l.info.height, bits == 1 ? 1 : bits <= 8 ? 8 : 24)) {
    failure(error, "not enough memory for the BMP");
    return std::nullopt;
  }
  out.x_dpi = l.info.x_dpi;
  out.y_dpi = l.info.y_dpi;
  for (unsigned i = 0; i < l.colors; ++i) {
    size_t at = l.palette_at + i * (l.core ? 3 : 4);
    out.palette.push_back(RGBQUAD{f[at], f[at + 1], f[at + 2], 0});
  }
  for (int y = 0; y < l.info.height; ++y) {
    const int stored = l.top_down ? y : l.info.height - 1 - y;
    const uint8_t* in = f.data() + l.pixels_at + l.stride * static_cast<size_t>(stored);
    uint8_t* row = out.row(y);
    const int w = l.info.width;
    switch (bits) {
      case 1:
        std::copy(in, in + row_bytes(w, 1), row);
        break;
      case 4:
        for (int x = 0; x < w; ++x) row[x] = (x & 1) ? in[x >> 1] & 0x0F : in[x >> 1] >> 4;
        break;
      case 8:
        std::copy(in, in + w, row);
        break;
      case 24:
        std::copy(in, in + 3 * static_cast<size_t>(w), row);
        break;
      default:
        for (int x = 0; x < w; ++x) {
          uint32_t v = bits == 16 ? (in[2 * x] | (in[2 * x + 1] << 8))
                                  : u32(f, l.pixels_at + l.stride * static_cast<size_t>(stored) + 4 * x);
          row[3 * x] = field(v, l.masks[2]);
          row[3 * x + 1] = field(v, l.masks[1]);
          row[3 * x + 2] = field(v, l.masks[0]);
        }
        break;
    }
  }
  // Indexes beyond a short palette read as its first colour.
  if (bits <= 8 && bits > 1)
    for (auto& b : out.data)
      if (b >= out.palette.size()) b = 0;
  if (bits == 1 && out.palette.size() < 2) out.palette.resize(2, out.palette.empty() ? RGBQUAD{} : out.palette[0]);
  return out;
}

}  // namespace qv::imaging
