// Test images made with libtiff directly, BMP files byte by byte, tiffinfo.
#include "fax_files.h"

#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace qv::test {

// Each page becomes one directory, with its tags set before the first row because libtiff lays the
// data out from them. False means that the file could not be opened or a write failed; a partial
// file may then remain.
bool write_tiff(const std::filesystem::path& file, const std::vector<TiffPage>& pages) {
  TIFF* tif = TIFFOpen(file.c_str(), "w");
  if (!tif) return false;
  bool ok = true;
  for (size_t n = 0; n < pages.size() && ok; ++n) {
    const TiffPage& p = pages[n];
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(p.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(p.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits_per_sample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples_per_pixel);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, p.x_resolution);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, p.y_resolution);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, p.resolution_unit);
    // The whole page goes into one strip, which is the only layout read_strip accepts.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(p.height));
    if (p.document_name) TIFFSetField(tif, TIFFTAG_DOCUMENTNAME, p.document_name->c_str());
    // Bits are rounded up to whole bytes: 1723 one-bit pixels take 216.
    const size_t row_bytes = (static_cast<size_t>(p.width) * p.bits_per_sample * p.samples_per_pixel + 7) / 8;
    std::vector<uint8_t> row(row_bytes);
    for (int y = 0; y < p.height && ok; ++y) {
      // The buffer is reused for each row and the one-bit case only sets bits, so black or white
      // from the row above would otherwise remain.
      std::fill(row.begin(), row.end(), 0);
      for (int x = 0; x < p.width; ++x) {
        if (p.bits_per_sample == 1) {
          // A set bit is black in MINISWHITE files and white in MINISBLACK ones.
          if (p.black(x, y) != (p.photometric == PHOTOMETRIC_MINISBLACK)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        } else {
          // Here each sample takes one byte, with 0 for black whatever the photometric tag says,
          // so this fits 8-bit pages where 0 is dark.
          for (int s = 0; s < p.samples_per_pixel; ++s)
            row[static_cast<size_t>(x) * p.samples_per_pixel + s] = p.black(x, y) ? 0 : 255;
        }
      }
      ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    // After a failed row the directory is not written, and the failure is kept for the result.
    ok = ok && TIFFWriteDirectory(tif) == 1;
  }
  TIFFClose(tif);
  return ok;
}

std::string tiffinfo(const std::filesystem::path& file) {
  // Error output is merged in, so that a test which prints this text also shows why tiffinfo
  // failed.
  std::string command = "tiffinfo '" + file.string() + "' 2>&1";
  // The pipe is closed on return. If popen fails the pointer is null, pclose is not called and the
  // result is empty.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[4096];
  size_t n;
  while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  return out;
}

// The result is 0 on success; other values are the status as the system call gives it, not a plain
// exit code.
int run_command(const std::string& command) { return std::system(command.c_str()); }

namespace {
// BMP fields are little-endian, and shifting gives that order on any host: 3937, or 0x0F61, is
// stored as 61 0F.
void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
}  // namespace

// The callback gets y counted from the top in both row orders. It returns a palette index up to 8
// bits and a colour as 0xRRGGBB above that; an index must fit the depth, or at 4 bits it would
// spill into its neighbour.
std::string make_bmp(int width, int height, int bits, const std::vector<uint32_t>& palette,
                     const std::function<uint32_t(int x, int y)>& color, bool top_down, int pixels_per_metre) {
  // Rows are padded to four bytes: 9 pixels at 24 bits are 216 bits, which is 7 words or 28 bytes.
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  // The pixels follow a 14-byte file header, a 40-byte info header and four bytes per palette
  // entry, so two colours put them at 62.
  const uint32_t offset = 14 + 40 + 4 * static_cast<uint32_t>(palette.size());
  std::string s = "BM";
  put32(s, offset + static_cast<uint32_t>(stride * height));
  put32(s, 0);
  put32(s, offset);
  put32(s, 40);
  put32(s, static_cast<uint32_t>(width));
  // A negative height marks rows stored from the top down; the cast keeps its two's complement
  // bits.
  put32(s, static_cast<uint32_t>(top_down ? -height : height));
  put16(s, 1);
  put16(s, static_cast<uint32_t>(bits));
  put32(s, 0);  // BI_RGB
  put32(s, static_cast<uint32_t>(stride * height));
  put32(s, static_cast<uint32_t>(pixels_per_metre));
  put32(s, static_cast<uint32_t>(pixels_per_metre));
  put32(s, static_cast<uint32_t>(palette.size()));
  put32(s, 0);
  for (uint32_t c : palette) put32(s, c);
  for (int r = 0; r < height; ++r) {
    // In the usual bottom-up order the first stored row is the last one of the picture: with
    // height 5, r = 0 takes y = 4.
    int y = top_down ? r : height - 1 - r;
    std::string row(stride, '\0');
    for (int x = 0; x < width; ++x) {
      uint32_t v = color(x, y);
      switch (bits) {
        case 1: if (v) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8))); break;
        // The left pixel of each pair goes into the high four bits.
        case 4: row[x / 2] = static_cast<char>(row[x / 2] | (x % 2 ? v : v << 4)); break;
        case 8: row[x] = static_cast<char>(v); break;
        case 24:
          // Taking the low byte first stores blue, green, red, the order BMP uses.
          row[3 * x] = static_cast<char>(v & 0xFF);
          row[3 * x + 1] = static_cast<char>((v >> 8) & 0xFF);
          row[3 * x + 2] = static_cast<char>((v >> 16) & 0xFF);
          break;
        case 32:
          for (int k = 0; k < 4; ++k) row[4 * x + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
          break;
      }
    }
    s += row;
  }
  return s;
}

// Returns the strip still compressed, for the page counted from 0. An empty result stands for
// every failure: an unreadable file, no such page, more than one strip or a short read.
std::vector<uint8_t> read_strip(const std::filesystem::path& file, int page) {
  std::vector<uint8_t> strip;
  TIFF* tif = TIFFOpen(file.c_str(), "r");
  if (!tif) return strip;
  if (TIFFSetDirectory(tif, static_cast<tdir_t>(page)) && TIFFNumberOfStrips(tif) == 1) {
    const tmsize_t size = TIFFRawStripSize(tif, 0);
    if (size > 0) {
      strip.resize(static_cast<size_t>(size));
      if (TIFFReadRawStrip(tif, 0, strip.data(), size) != size) strip.clear();
    }
  }
  TIFFClose(tif);
  return strip;
}

// Gives one byte per pixel, 1 for black, for a one-bit page counted from 0. If a row fails to
// decode, the rows before it are dropped too, so a caller sees either the full height or nothing.
std::vector<std::vector<uint8_t>> read_black(const std::filesystem::path& file, int page) {
  std::vector<std::vector<uint8_t>> rows;
  TIFF* tif = TIFFOpen(file.c_str(), "r");
  if (!tif) return rows;
  uint32_t width = 0, height = 0;
  uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  if (TIFFSetDirectory(tif, static_cast<tdir_t>(page))) {
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tif)));
    for (uint32_t y = 0; y < height; ++y) {
      if (TIFFReadScanline(tif, line.data(), y, 0) < 0) {
        rows.clear();
        break;
      }
      std::vector<uint8_t>& row = rows.emplace_back(width);
      for (uint32_t x = 0; x < width; ++x) {
        const bool bit = (line[x >> 3] >> (7 - (x & 7))) & 1;
        // A set bit is black when the file is min-is-white and a clear bit is black otherwise, so
        // both kinds give the same result.
        row[x] = bit == (photometric == PHOTOMETRIC_MINISWHITE);
      }
    }
  }
  TIFFClose(tif);
  return rows;
}

}  // namespace qv::test
