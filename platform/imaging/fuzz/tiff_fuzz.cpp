// Fuzzes the fax TIFF page reader: the input is a TIFF file. Each page asked for must come back
// described, loaded at the size described, or refused with an error code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "tiff_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = qv::fuzz::scratch_dir() / "F.TIF";
  qv::fuzz::write_file(file, {data, size});
  if (!qv::imaging::looks_like_tiff(file)) return 0;
  for (int page : {1, 2, 3}) {
    int code = 0;
    std::string error;
    const auto info = qv::imaging::read_tiff_info(file, page, &code, &error);
    if (!info) {
      if (code == 0) std::abort();
      continue;
    }
    // Pages past the last describe the last: load the page described.
    const auto pixels = qv::imaging::read_tiff_page(file, info->page, &code, &error);
    if (pixels && (pixels->width != info->width || pixels->height != info->height)) std::abort();
    if (!pixels && code == 0) std::abort();
    if (info->page < page) break;
  }
  return 0;
}
