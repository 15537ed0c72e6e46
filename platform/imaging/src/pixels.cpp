// Decoded pixels: sizes, depth conversions, the public record, per-thread state.
#include "pixels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qv::imaging {

// Holds decoded pictures as rows padded to four bytes and moves them between depths and the public
// record. Pictures are made through allocate, and convert reads its source pixels mostly through
// pixel_at, which resolves palettes to colours. store and copy_of copy pixels out to and in from a
// record, swapping red and blue when it is in RGB order, while fax_rows lends the rows in place.
// Failures leave through fail, which keeps the text for the calling thread and hands back the
// code.
size_t Pixels::stride() const { return row_bytes(width, bits); }

bool acceptable_size(long long width, long long height) {
  // The sides are tested first, so the product cannot overflow. 16384 by 16384 is exactly 2^28 and
  // passes; one more row does not.
  return width > 0 && height > 0 && width <= 65535 && height <= 65535 && width * height <= (1LL << 28);
}

size_t row_bytes(int width, int bits) {
  // Rounds up to whole 32-bit words: 33 one-bit pixels give (33 + 31) / 32 = 2 words, 8 bytes.
  return ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4;
}

bool allocate(Pixels& p, int width, int height, int bits) {
  if (!acceptable_size(width, height)) return false;
  p.width = width;
  p.height = height;
  p.bits = bits;
  try {
    p.data.assign(row_bytes(width, bits) * static_cast<size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The weights add up to 1000, so a grey keeps its own value and the result stays within 0 to 255.
// Pure red gives 76245 / 1000 = 76.
int luminance(const RGBQUAD& q) { return (q.rgbRed * 299 + q.rgbGreen * 587 + q.rgbBlue * 114) / 1000; }

namespace {

RGBQUAD pixel_at(const Pixels& p, int x, int y) {
  const uint8_t* row = p.row(y);
  switch (p.bits) {
    case 1: {
      // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5.
      unsigned index = (row[x >> 3] >> (7 - (x & 7))) & 1;
      // An index past the palette's end reads as black.
      return index < p.palette.size() ? p.palette[index] : RGBQUAD{0, 0, 0, 0};
    }
    case 8:
      return row[x] < p.palette.size() ? p.palette[row[x]] : RGBQUAD{0, 0, 0, 0};
    default:
      return RGBQUAD{row[3 * x], row[3 * x + 1], row[3 * x + 2], 0};
  }
}

}  // namespace

Pixels convert(const Pixels& in, int bits) {
  if (in.bits == bits) return in;
  Pixels out;
  // The result then has no data, which store reports as a lack of memory.
  if (!allocate(out, in.width, in.height, bits)) return out;
  out.x_dpi = in.x_dpi;
  out.y_dpi = in.y_dpi;
  if (bits == 1) {
    // White is index 0, so the zeroed rows start out white and the loop sets bits just for dark
    // pixels; a luminance of 127 turns black, 128 stays white.
    out.palette = {RGBQUAD{255, 255, 255, 0}, RGBQUAD{0, 0, 0, 0}};
    for (int y = 0; y < in.height; ++y) {
      uint8_t* row = out.row(y);
      for (int x = 0; x < in.width; ++x)
        if (luminance(pixel_at(in, x, y)) < 128) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  } else if (bits == 8) {
    if (in.bits == 1) {
      out.palette = in.palette;
      for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) out.row(y)[x] = (in.row(y)[x >> 3] >> (7 - (x & 7))) & 1;
    } else {
      // Entry i is grey i, so a pixel's luminance serves directly as its index.
      for (int i = 0; i < 256; ++i)
        out.palette.push_back(RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0});
      for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) out.row(y)[x] = static_cast<uint8_t>(luminance(pixel_at(in, x, y)));
    }
  } else {
    for (int y = 0; y < in.height; ++y) {
      uint8_t* row = out.row(y);
      for (int x = 0; x < in.width; ++x) {
        RGBQUAD q = pixel_at(in, x, y);
        row[3 * x] = q.rgbBlue;
        row[3 * x + 1] = q.rgbGreen;
        row[3 * x + 2] = q.rgbRed;
      }
    }
  }
  return out;
}

int store(IMGIMAGE* image, Pixels&& pixels, int order) {
  if (pixels.data.empty()) return fail(IMG_ERR_NO_MEMORY, "not enough memory for the image");
  // The record needs its own malloc block, since the vector frees its buffer. The record is
  // untouched until this has succeeded.
  auto* data = static_cast<BYTE*>(std::malloc(pixels.data.size()));
  if (!data) return fail(IMG_ERR_NO_MEMORY, "not enough memory for the image");
  std::memcpy(data, pixels.data.data(), pixels.data.size());
  if (pixels.bits == 24 && order == IMG_ORDER_RGB) {
    const size_t stride = pixels.stride();
    for (int y = 0; y < pixels.height; ++y)
      for (int x = 0; x < pixels.width; ++x) std::swap(data[stride * y + 3 * x], data[stride * y + 3 * x + 2]);
  }
  describe(image, pixels, data, order);
  return IMG_SUCCESS;
}

void describe(IMGIMAGE* image, const Pixels& shape, BYTE* data, int order) {
  // Overwrites any pixel pointer the record held without freeing it.
  std::memset(image, 0, sizeof *image);
  image->nWidth = shape.width;
  image->nHeight = shape.height;
  image->nBitsPerPixel = shape.bits;
  image->nBytesPerLine = static_cast<int>(shape.stride());
  image->nOrder = shape.bits == 24 ? order : IMG_ORDER_BGR;
  image->nXResolution = shape.x_dpi;
  image->nYResolution = shape.y_dpi;
  image->nColors = static_cast<int>(std::min<size_t>(shape.palette.size(), 256));
  std::copy_n(shape.palette.begin(), image->nColors, image->Palette);
  image->bAllocated = TRUE;
  image->pPixels = data;
}

namespace {

// Whether the record holds pixels at a depth and size the library takes.
bool holds_pixels(const IMGIMAGE& image) {
  if (!image.bAllocated || !image.pPixels) return false;
  if (image.nBitsPerPixel != 1 && image.nBitsPerPixel != 8 && image.nBitsPerPixel != 24) return false;
  // The line length must match exactly, because copy_of works out its byte count from width and
  // depth.
  return acceptable_size(image.nWidth, image.nHeight) &&
         image.nBytesPerLine == static_cast<int>(row_bytes(image.nWidth, image.nBitsPerPixel));
}

bool black_is_one(const RGBQUAD* palette, size_t colours) {
  // With fewer than two colours, or two equally bright, a set bit counts as white.
  return colours >= 2 && luminance(palette[1]) < luminance(palette[0]);
}

}  // namespace

FaxRows fax_rows(const Pixels& one_bit) {
  // Points into one_bit's data, so those pixels must outlive the result.
  return FaxRows{one_bit.width,  one_bit.height, one_bit.stride(), one_bit.data.data(),
                 black_is_one(one_bit.palette.data(), one_bit.palette.size()), one_bit.x_dpi, one_bit.y_dpi};
}

std::optional<FaxRows> fax_rows(const IMGIMAGE& image) {
  if (!holds_pixels(image) || image.nBitsPerPixel != 1) return std::nullopt;
  return FaxRows{image.nWidth,
                 image.nHeight,
                 static_cast<size_t>(image.nBytesPerLine),
                 image.pPixels,
                 black_is_one(image.Palette, static_cast<size_t>(std::clamp(image.nColors, 0, 256))),
                 image.nXResolution,
                 image.nYResolution};
}

std::optional<Pixels> copy_of(const IMGIMAGE& image) {
  if (!holds_pixels(image)) return std::nullopt;
  Pixels p;
  p.width = image.nWidth;
  p.height = image.nHeight;
  p.bits = image.nBitsPerPixel;
  p.x_dpi = image.nXResolution;
  p.y_dpi = image.nYResolution;
  p.data.assign(image.pPixels, image.pPixels + p.stride() * static_cast<size_t>(p.height));
  // nColors comes from the record, so it is clamped to the palette's 256 entries before use.
  if (p.bits <= 8) p.palette.assign(image.Palette, image.Palette + std::clamp(image.nColors, 0, 256));
  if (p.bits == 24 && image.nOrder == IMG_ORDER_RGB) {
    const size_t stride = p.stride();
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) std::swap(p.data[stride * y + 3 * x], p.data[stride * y + 3 * x + 2]);
  }
  return p;
}

namespace {
thread_local int t_page = 1;
thread_local std::string t_failure;
}  // namespace

// Returned by reference, so callers set the page by assigning to it.
int& selected_page() { return t_page; }

int fail(int code, std::string message) {
  t_failure = std::move(message);
  return code;
}

void clear_failure() { t_failure.clear(); }
// The reference follows the thread's string: the next fail or clear_failure on that thread changes
// the text it shows.
const std::string& last_failure() { return t_failure; }

}  // namespace qv::imaging
