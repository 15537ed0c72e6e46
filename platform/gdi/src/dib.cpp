// DIB rows: parsing BITMAPINFO, unpacking rows into pixels and packing them back.
#include "dib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace qv::gdi {

// Converts between the packed rows of a device-independent bitmap and 32-bit RGB pixels. parse_dib
// checks a header first and yields the layout that read_dib_row and write_dib_row depend on, since
// neither checks sizes again. For 1, 4 and 8 bits, reading goes through the layout's colour table,
// while writing asks a ColorMatcher for the index with the smallest squared RGB distance. Ties go
// to the lowest index and an empty table gives 0. The matcher's cache stops growing at 65536
// colours, after which new ones are searched for each time they miss.
unsigned ColorMatcher::lookup(uint32_t pixel) {
  if (auto it = cache_.find(pixel); it != cache_.end()) return it->second;
  int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  unsigned best = 0;
  long best_distance = std::numeric_limits<long>::max();
  for (unsigned i = 0; i < table_.size(); ++i) {
    uint32_t c = table_[i];
    long dr = r - static_cast<int>((c >> 16) & 0xFF), dg = g - static_cast<int>((c >> 8) & 0xFF),
         db = b - static_cast<int>(c & 0xFF);
    long d = dr * dr + dg * dg + db * db;
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  if (cache_.size() < 65536) cache_.emplace(pixel, best);
  return best;
}

// Rows are padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
// words, so 32 bytes.
size_t dib_stride(int width, int bits) {
  return ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4;
}

// A biClrUsed of zero, or one at or above the full table size, means the full table: at 4 bits, 5
// stays 5 but 0 and 300 both give 16. Depths above 8 bits have no table to read.
unsigned color_count(const BITMAPINFOHEADER& h) {
  if (h.biBitCount > 8) return 0;
  unsigned full = 1u << h.biBitCount;
  return h.biClrUsed && h.biClrUsed < full ? h.biClrUsed : full;
}

std::optional<DibLayout> parse_dib(const BITMAPINFO* info, UINT usage, const std::vector<PALETTEENTRY>* palette) {
  if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return std::nullopt;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  DibLayout layout;
  layout.bits = h.biBitCount;
  // The smallest LONG is refused because negating it for a top-down image would overflow.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min()) return std::nullopt;
  layout.width = h.biWidth;
  layout.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  layout.top_down = h.biHeight < 0;
  switch (layout.bits) {
    case 1: case 4: case 8: case 24:
      if (h.biCompression != BI_RGB) return std::nullopt;
      break;
    case 16: case 32:
      if (h.biCompression == BI_BITFIELDS) {
        const auto* masks = reinterpret_cast<const DWORD*>(info->bmiColors);
        // Only the masks that read_dib_row's fixed shifts can decode are accepted, so a 5-6-5
        // image is refused.
        bool standard = layout.bits == 16 ? (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F)
                                          : (masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF);
        if (!standard) return std::nullopt;
      } else if (h.biCompression != BI_RGB) {
        return std::nullopt;
      }
      break;
    default:
      return std::nullopt;
  }
  // Keep every image addressable with 32-bit row arithmetic.
  layout.stride = dib_stride(layout.width, layout.bits);
  if (layout.stride > (1u << 28) || static_cast<unsigned long long>(layout.stride) * layout.height > (1ull << 31))
    return std::nullopt;
  unsigned n = color_count(h);
  // The colour table follows the header, whatever the header's size.
  const BYTE* table = reinterpret_cast<const BYTE*>(info) + h.biSize;
  for (unsigned i = 0; i < n; ++i) {
    // Here the table holds 16-bit palette indices, not colours. An index beyond the palette, or no
    // palette at all, gives black. The entries are copied out with memcpy because a caller's
    // header size need not leave them aligned.
    if (usage == DIB_PAL_COLORS) {
      WORD index;
      std::memcpy(&index, table + 2 * i, sizeof index);
      PALETTEENTRY e{};
      if (palette && index < palette->size()) e = (*palette)[index];
      layout.colors.push_back((e.peRed << 16) | (e.peGreen << 8) | e.peBlue);
    } else {
      RGBQUAD q;
      std::memcpy(&q, table + 4 * i, sizeof q);
      layout.colors.push_back(pixel_of(q));
    }
  }
  return layout;
}

void read_dib_row(const DibLayout& layout, const BYTE* row, uint32_t* out) {
  const int w = layout.width;
  // A pixel may hold an index past a shortened colour table; it reads as black instead of running
  // off the vector.
  auto color = [&](unsigned index) { return index < layout.colors.size() ? layout.colors[index] : 0u; };
  switch (layout.bits) {
    case 1:
      // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 5.
      for (int x = 0; x < w; ++x) out[x] = color((row[x >> 3] >> (7 - (x & 7))) & 1);
      break;
    case 4:
      for (int x = 0; x < w; ++x) out[x] = color((x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4);
      break;
    case 8:
      for (int x = 0; x < w; ++x) out[x] = color(row[x]);
      break;
    case 16:
      for (int x = 0; x < w; ++x) {
        unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
        unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        // Repeating the top three bits at the bottom stretches 5 bits over the full 8-bit range:
        // 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
        out[x] = (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
      }
      break;
    case 24:
      for (int x = 0; x < w; ++x) out[x] = (row[3 * x + 2] << 16) | (row[3 * x + 1] << 8) | row[3 * x];
      break;
    case 32:
      for (int x = 0; x < w; ++x) out[x] = (row[4 * x + 2] << 16) | (row[4 * x + 1] << 8) | row[4 * x];
      break;
  }
}

// Writes only the bytes that hold pixels, so the padding up to the stride keeps what the caller
// had there. Without a matcher, the indexed depths are written as index 0.
void write_dib_row(const DibLayout& layout, const uint32_t* pixels, BYTE* row, ColorMatcher* matcher) {
  const int w = layout.width;
  switch (layout.bits) {
    case 1: {
      if (!matcher) {
        std::memset(row, 0, (static_cast<size_t>(w) + 7) / 8);
        break;
      }
      // Pages are mostly black and white: their indices are looked up once, and eight pixels of
      // one of them make a whole byte.
      const unsigned black = matcher->index_of(0) & 1, white = matcher->index_of(0xFFFFFF) & 1;
      // The top byte of a pixel carries no colour, so it is masked off before comparing with black
      // and white.
      auto index = [&](uint32_t p) {
        p &= 0xFFFFFF;
        return p == 0 ? black : p == 0xFFFFFF ? white : matcher->index_of(p) & 1;
      };
      for (int x0 = 0; x0 < w; x0 += 8) {
        const int n = std::min(8, w - x0);
        const uint32_t* p = pixels + x0;
        if (n == 8) {
          // The AND is all ones only if the eight pixels are white, and the OR is zero only if
          // they are black. One test of each thus settles the whole byte.
          const uint32_t all = p[0] & p[1] & p[2] & p[3] & p[4] & p[5] & p[6] & p[7];
          const uint32_t any = p[0] | p[1] | p[2] | p[3] | p[4] | p[5] | p[6] | p[7];
          if ((all & 0xFFFFFF) == 0xFFFFFF || (any & 0xFFFFFF) == 0) {
            // The byte follows the index, not the colour: with a table of white then black, a
            // black run is written as 0xFF.
            row[x0 >> 3] = ((any & 0xFFFFFF) == 0 ? black : white) ? 0xFF : 0x00;
            continue;
          }
        }
        unsigned byte = 0;
        // A last group of fewer than eight pixels fills from the top bit, leaving the unused low
        // bits zero.
        for (int k = 0; k < n; ++k) byte |= index(p[k]) << (7 - k);
        row[x0 >> 3] = static_cast<BYTE>(byte);
      }
      break;
    }
    case 4:
      for (int x = 0; x < w; x += 2) {
        unsigned hi = matcher ? matcher->index_of(pixels[x]) & 0x0F : 0;
        // With an odd width the last byte has no second pixel, and its low half stays 0.
        unsigned lo = (matcher && x + 1 < w) ? matcher->index_of(pixels[x + 1]) & 0x0F : 0;
        row[x >> 1] = static_cast<BYTE>((hi << 4) | lo);
      }
      break;
    case 8:
      for (int x = 0; x < w; ++x) row[x] = static_cast<BYTE>(matcher ? matcher->index_of(pixels[x]) : 0);
      break;
    case 16:
      for (int x = 0; x < w; ++x) {
        uint32_t p = pixels[x];
        // Keeps the top five bits of each channel, so white becomes 0x7FFF and a value expanded by
        // read_dib_row comes back unchanged.
        unsigned v = (((p >> 19) & 31) << 10) | (((p >> 11) & 31) << 5) | ((p >> 3) & 31);
        row[2 * x] = v & 0xFF;
        row[2 * x + 1] = v >> 8;
      }
      break;
    case 24:
      for (int x = 0; x < w; ++x) {
        row[3 * x] = pixels[x] & 0xFF;
        row[3 * x + 1] = (pixels[x] >> 8) & 0xFF;
        row[3 * x + 2] = (pixels[x] >> 16) & 0xFF;
      }
      break;
    case 32:
      for (int x = 0; x < w; ++x) {
        row[4 * x] = pixels[x] & 0xFF;
        row[4 * x + 1] = (pixels[x] >> 8) & 0xFF;
        row[4 * x + 2] = (pixels[x] >> 16) & 0xFF;
        row[4 * x + 3] = 0;
      }
      break;
  }
}

std::vector<uint32_t> standard_colors(int bits) {
  if (bits == 1) return {0x000000, 0xFFFFFF};
  if (bits == 4)
    return {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
            0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  if (bits == 8) {
    // A 6x6x6 colour cube followed by 40 greys.
    std::vector<uint32_t> table;
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) table.push_back((r * 51 << 16) | (g * 51 << 8) | (b * 51));
    for (int i = 0; i < 40; ++i) {
      // The greys run from 255 / 41 = 6 to 40 * 255 / 41 = 248, since the cube already has black
      // and white. With its 216 colours they fill all 256 entries.
      unsigned v = static_cast<unsigned>((i + 1) * 255 / 41);
      table.push_back((v << 16) | (v << 8) | v);
    }
    return table;
  }
  return {};
}

}  // namespace qv::gdi
