// .bmp files made in tests: 24-bit, one colour per column band, for bitmap resources and DIBs.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/types.h"

namespace qv::user::test {

inline void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A bottom-up 24-bit .bmp file `width` x `height`; pixel (x, y) has colour(x, y).
template <class Colour>
std::vector<std::uint8_t> bmp_file(int width, int height, Colour colour) {
  const int stride = (width * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> b(14 + 40 + static_cast<std::size_t>(stride) * height, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<std::uint32_t>(b.size()));
  put32(b, 10, 54);
  put32(b, 14, 40);
  put32(b, 18, static_cast<std::uint32_t>(width));
  put32(b, 22, static_cast<std::uint32_t>(height));
  put16(b, 26, 1);
  put16(b, 28, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const COLORREF c = colour(x, y);
      const std::size_t at = 54 + static_cast<std::size_t>(height - 1 - y) * stride + x * 3;
      b[at] = GetBValue(c);
      b[at + 1] = GetGValue(c);
      b[at + 2] = GetRValue(c);
    }
  return b;
}

// The same bytes as a bitmap resource keeps them: without the 14-byte file header.
inline std::vector<std::uint8_t> dib_of(const std::vector<std::uint8_t>& file) {
  return std::vector<std::uint8_t>(file.begin() + 14, file.end());
}

// A .ico file of one image made from bmp_file(width, height, colour) (width up to 32): the DIB with
// its height doubled and an all-zero mask after the pixels.
template <class Colour>
std::vector<std::uint8_t> ico_file(int width, int height, Colour colour) {
  std::vector<std::uint8_t> dib = bmp_file(width, height, colour);
  dib.erase(dib.begin(), dib.begin() + 14);
  put32(dib, 8, static_cast<std::uint32_t>(2 * height));
  dib.resize(dib.size() + 4 * static_cast<std::size_t>(height), 0);
  std::vector<std::uint8_t> ico(22, 0);
  put16(ico, 2, 1);
  put16(ico, 4, 1);
  ico[6] = static_cast<std::uint8_t>(width);
  ico[7] = static_cast<std::uint8_t>(height);
  put16(ico, 10, 1);
  put16(ico, 12, 24);
  put32(ico, 14, static_cast<std::uint32_t>(dib.size()));
  put32(ico, 18, 22);
  ico.insert(ico.end(), dib.begin(), dib.end());
  return ico;
}

}  // namespace qv::user::test
