// Feeds arbitrary bytes to the BMP reader: it must fail cleanly or give an image of the size it
// reported.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "bmp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> file(data, size);
  std::string error;
  auto info = qv::imaging::read_bmp_info(file, &error);
  auto pixels = qv::imaging::read_bmp(file, &error);
  if (info.has_value() != pixels.has_value()) std::abort();
  if (pixels && (pixels->width != info->width || pixels->height != info->height ||
                 pixels->data.size() != pixels->stride() * static_cast<size_t>(pixels->height)))
    std::abort();
  return 0;
}
