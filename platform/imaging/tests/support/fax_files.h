// Test images made with libtiff directly (not through the library under test), BMP files made
// byte by byte, and tiffinfo's view of a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

struct TiffPage {
  int width = 1728;
  int height = 64;
  float x_resolution = 204;
  float y_resolution = 196;
  uint16_t resolution_unit = 2;  // RESUNIT_INCH
  uint16_t compression = 3;      // COMPRESSION_CCITTFAX3
  uint16_t photometric = 0;      // PHOTOMETRIC_MINISWHITE
  uint16_t bits_per_sample = 1;
  uint16_t samples_per_pixel = 1;
  std::optional<std::string> document_name;  // tag 269
  // Which pixels are black.
  std::function<bool(int x, int y)> black = [](int x, int y) { return (x / 8 + y / 8) % 2 == 0; };
};

// Writes the pages as one file; false when libtiff fails.
bool write_tiff(const std::filesystem::path& file, const std::vector<TiffPage>& pages);

// The black pixels of a bilevel page as libtiff decodes them, a row of bytes (1 black) per line;
// empty when libtiff cannot read it.
std::vector<std::vector<uint8_t>> read_black(const std::filesystem::path& file, int page = 0);

// A page's strip as it is stored (the coded bytes); empty when libtiff cannot read it.
std::vector<uint8_t> read_strip(const std::filesystem::path& file, int page = 0);

// The output of `tiffinfo` for the file.
std::string tiffinfo(const std::filesystem::path& file);
// Runs a shell command; its exit status.
int run_command(const std::string& command);

// A BMP file: 40-byte header, rows bottom-up unless top_down, the given palette (for 8 bits or
// fewer) and pixels from `color` (0x00RRGGBB; for palette images the index).
std::string make_bmp(int width, int height, int bits, const std::vector<uint32_t>& palette,
                     const std::function<uint32_t(int x, int y)>& color, bool top_down = false,
                     int pixels_per_metre = 0);

}  // namespace qv::test
