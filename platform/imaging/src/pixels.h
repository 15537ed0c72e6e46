// Images inside the library (internal): decoded pixels at 1, 8 or 24 bits, the conversions
// between depths, and the per-thread state (load options, last failure).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imaging/imaging.h"

namespace qv::imaging {

// Pixels as read from a file: rows top-down, each row_bytes(width, bits) long; 24-bit pixels in
// blue-green-red order; one- and eight-bit ones index the palette.
struct Pixels {
  int width = 0;
  int height = 0;
  int bits = 0;
  std::vector<RGBQUAD> palette;
  std::vector<uint8_t> data;
  int x_dpi = 0;
  int y_dpi = 0;

  size_t stride() const;
  const uint8_t* row(int y) const { return data.data() + stride() * static_cast<size_t>(y); }
  uint8_t* row(int y) { return data.data() + stride() * static_cast<size_t>(y); }
};

// The largest image the library makes: 2^28 pixels, at most 65535 across or down.
bool acceptable_size(long long width, long long height);
size_t row_bytes(int width, int bits);
// Allocates zeroed pixels; false when the size is not acceptable or memory is short.
bool allocate(Pixels& p, int width, int height, int bits);

int luminance(const RGBQUAD& q);
// The same picture at another depth: 1 (black where darker than mid-grey; palette white, black),
// 8 (the palette kept, or greys from 24 bits) or 24.
Pixels convert(const Pixels& in, int bits);

// A one-bit page's rows as they lie, for coding: top-down, `stride` bytes apart, the first pixel
// the top bit; a set bit black when `black_is_one`.
struct FaxRows {
  int width = 0;
  int height = 0;
  size_t stride = 0;
  const uint8_t* data = nullptr;
  bool black_is_one = true;
  int x_dpi = 0;
  int y_dpi = 0;
  const uint8_t* row(int y) const { return data + stride * static_cast<size_t>(y); }
};
// The rows of one-bit pixels (palette index 1 black when it is the darker).
FaxRows fax_rows(const Pixels& one_bit);
// The rows of a one-bit record in place, when it holds pixels as copy_of would take them.
std::optional<FaxRows> fax_rows(const IMGIMAGE& image);

// Between the public record and Pixels.
int store(IMGIMAGE* image, Pixels&& pixels, int order);
// Fills the record for pixels of `shape`'s size, depth and palette (its own data unused) that lie
// in `data`, from malloc, which the record then owns.
void describe(IMGIMAGE* image, const Pixels& shape, BYTE* data, int order);
std::optional<Pixels> copy_of(const IMGIMAGE& image);

// The calling thread's page selector (from 1).
int& selected_page();
// Records the failure text for this thread and answers the code.
int fail(int code, std::string message);
void clear_failure();
const std::string& last_failure();

}  // namespace qv::imaging
