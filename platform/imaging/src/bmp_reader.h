// Windows BMP files (internal). The reader checks every offset and length against the file and
// fails with a message instead of reading past it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pixels.h"

namespace qv::imaging {

struct BmpInfo {
  int width = 0;
  int height = 0;
  int bits = 0;  // as stored: 1, 4, 8, 16, 24 or 32
  int x_dpi = 0;
  int y_dpi = 0;
};

bool looks_like_bmp(std::span<const uint8_t> file);
std::optional<BmpInfo> read_bmp_info(std::span<const uint8_t> file, std::string* error);
// 1-bit files give 1-bit pixels, 4- and 8-bit files 8-bit ones, the others 24-bit ones.
std::optional<Pixels> read_bmp(std::span<const uint8_t> file, std::string* error);

}  // namespace qv::imaging
