// TIFF reading and fax page writing over libtiff, with the messages kept per handle.
#include "tiff_codec.h"

#include "g3_encoder.h"
#include "kernel/whole_file.h"

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

namespace qv::imaging {
namespace {

// One open TIFF with the messages libtiff raised for it.
class TiffHandle {
 public:
  TiffHandle(const std::filesystem::path& file, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, &TiffHandle::on_message, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &TiffHandle::on_warning, this);
    // A damaged file's strip and tag sizes can ask libtiff for gigabytes; no fax page needs a
    // single buffer of more than this.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t{256} << 20);
    tif_ = TIFFOpenExt(file.c_str(), mode, options);
    TIFFOpenOptionsFree(options);
  }
  ~TiffHandle() {
    if (tif_) TIFFClose(tif_);
  }
  TiffHandle(const TiffHandle&) = delete;
  TiffHandle& operator=(const TiffHandle&) = delete;

  TIFF* get() const { return tif_; }
  // Hands what was written to the system, and with `sync` to the disk; false when that or
  // anything before failed.
  bool flush(bool sync) {
    if (!tif_) return false;
    const bool flushed = TIFFFlush(tif_) == 1 && (!sync || ::fsync(TIFFFileno(tif_)) == 0);
    return flushed && errors_ == 0;
  }
  // Closes, flushing what was written to the disk; false when libtiff reported an error.
  bool close() {
    if (!tif_) return false;
    const bool flushed = flush(true);
    TIFFClose(tif_);
    tif_ = nullptr;
    return flushed;
  }
  std::string message(const std::string& fallback) const { return message_.empty() ? fallback : message_; }
  int errors() const { return errors_; }

 private:
  static int on_message(TIFF*, void* self, const char* module, const char* format, va_list args) {
    auto* handle = static_cast<TiffHandle*>(self);
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    ++handle->errors_;
    if (handle->message_.empty()) handle->message_ = std::string(module ? module : "libtiff") + ": " + text;
    return 1;  // handled: libtiff's global handler is not called
  }
  static int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

  TIFF* tif_ = nullptr;
  std::string message_;
  int errors_ = 0;
};

int dpi(float value, uint16_t unit) {
  if (!(value > 0) || value > 100000) return 0;
  if (unit == RESUNIT_CENTIMETER) return static_cast<int>(std::lround(value * 2.54));
  if (unit == RESUNIT_NONE) return 0;
  return static_cast<int>(std::lround(value));
}

TiffPageInfo describe(TIFF* tif) {
  TiffPageInfo info;
  uint32_t w = 0, h = 0;
  uint16_t bps = 1, spp = 1, compression = COMPRESSION_NONE, unit = RESUNIT_INCH;
  float xres = 0, yres = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
  TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
  info.width = static_cast<int>(std::min<uint32_t>(w, 0x7FFFFFFF));
  info.height = static_cast<int>(std::min<uint32_t>(h, 0x7FFFFFFF));
  // Both are 16-bit: their product needs 32 bits unsigned.
  info.bits = static_cast<int>(std::min<uint32_t>(uint32_t{bps} * spp, 0x7FFFFFFF));
  if (bps == 1 && spp == 1 && compression == COMPRESSION_CCITTFAX3) info.format = IMG_FORMAT_FAX_G3;
  if (bps == 1 && spp == 1 && compression == COMPRESSION_CCITTFAX4) info.format = IMG_FORMAT_FAX_G4;
  info.x_dpi = dpi(xres, unit);
  info.y_dpi = dpi(yres, unit);
  return info;
}

std::atomic<unsigned> temp_counter{0};

// A whole write goes to "<name>.tmp-<pid>-<n>" first. One whose writer has ended was left by a
// kill: the next whole write of the same file removes it.
void remove_left_temporaries(const std::filesystem::path& file) {
  const std::string prefix = file.filename().string() + ".tmp-";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos ||
        rest.find_first_not_of("0123456789") != dash ||
        rest.find_first_not_of("0123456789", dash + 1) != std::string::npos || dash + 1 == rest.size())
      continue;
    if (!qv::kernel::writer_has_ended(std::string_view(rest).substr(0, dash))) continue;
    std::error_code ignored;
    std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace

bool looks_like_tiff(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  return in.gcount() == 4 && ((magic[0] == 'I' && magic[1] == 'I' && magic[2] == 42 && magic[3] == 0) ||
                              (magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && magic[3] == 42) ||
                              (magic[0] == 'I' && magic[1] == 'I' && magic[2] == 43 && magic[3] == 0) ||
                              (magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && magic[3] == 43));
}

std::optional<TiffPageInfo> read_tiff_info(const std::filesystem::path& file, int page, int* code,
                                           std::string* error) {
  TiffHandle tiff(file, "rm");
  if (!tiff.get()) {
    *code = IMG_ERR_FORMAT;
    *error = tiff.message("not a readable TIFF file");
    return std::nullopt;
  }
  tdir_t total = TIFFNumberOfDirectories(tiff.get());
  if (total == 0) {
    *code = IMG_ERR_FORMAT;
    *error = tiff.message("TIFF file without pages");
    return std::nullopt;
  }
  int described = std::clamp<int>(page, 1, static_cast<int>(total));
  if (!TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(described - 1))) {
    *code = IMG_ERR_FORMAT;
    *error = tiff.message("TIFF directory cannot be read");
    return std::nullopt;
  }
  TiffPageInfo info = describe(tiff.get());
  info.total_pages = static_cast<int>(total);
  info.page = described;
  return info;
}

std::optional<Pixels> read_tiff_page(const std::filesystem::path& file, int page, int* code, std::string* error) {
  TiffHandle tiff(file, "rm");
  TIFF* tif = tiff.get();
  if (!tif) {
    *code = IMG_ERR_FORMAT;
    *error = tiff.message("not a readable TIFF file");
    return std::nullopt;
  }
  if (page < 1 || !TIFFSetDirectory(tif, static_cast<tdir_t>(page - 1))) {
    *code = IMG_ERR_PAGE;
    *error = "the file has no page " + std::to_string(page);
    return std::nullopt;
  }
  TiffPageInfo info = describe(tif);
  if (!acceptable_size(info.width, info.height)) {
    *code = IMG_ERR_FORMAT;
    *error = "TIFF page size out of range";
    return std::nullopt;
  }
  uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  bool has_photometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  Pixels out;
  out.x_dpi = info.x_dpi;
  out.y_dpi = info.y_dpi;
  bool bilevel = bps == 1 && spp == 1 && !TIFFIsTiled(tif) &&
                 (!has_photometric || photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
  if (bilevel) {
    if (!allocate(out, info.width, info.height, 1)) {
      *code = IMG_ERR_NO_MEMORY;
      *error = "not enough memory for the page";
      return std::nullopt;
    }
    out.x_dpi = info.x_dpi;
    out.y_dpi = info.y_dpi;
    bool white_is_zero = !has_photometric || photometric == PHOTOMETRIC_MINISWHITE;
    out.palette = white_is_zero ? std::vector<RGBQUAD>{{255, 255, 255, 0}, {0, 0, 0, 0}}
                                : std::vector<RGBQUAD>{{0, 0, 0, 0}, {255, 255, 255, 0}};
    tmsize_t scanline = TIFFScanlineSize(tif);
    size_t bytes = (static_cast<size_t>(info.width) + 7) / 8;
    if (scanline < static_cast<tmsize_t>(bytes)) {
      *code = IMG_ERR_FORMAT;
      *error = tiff.message("TIFF scan line size does not match the width");
      return std::nullopt;
    }
    std::vector<uint8_t> line(static_cast<size_t>(scanline));
    for (int y = 0; y < info.height; ++y) {
      if (TIFFReadScanline(tif, line.data(), static_cast<uint32_t>(y), 0) < 0) {
        *code = IMG_ERR_FORMAT;
        *error = tiff.message("TIFF page cannot be decoded");
        return std::nullopt;
      }
      std::copy_n(line.begin(), bytes, out.row(y));
    }
    return out;
  }
  std::vector<uint32_t> raster;
  try {
    raster.resize(static_cast<size_t>(info.width) * info.height);
  } catch (const std::bad_alloc&) {
    *code = IMG_ERR_NO_MEMORY;
    *error = "not enough memory for the page";
    return std::nullopt;
  }
  if (!TIFFReadRGBAImageOriented(tif, static_cast<uint32_t>(info.width), static_cast<uint32_t>(info.height),
                                 raster.data(), ORIENTATION_TOPLEFT, 0)) {
    *code = IMG_ERR_FORMAT;
    *error = tiff.message("TIFF page cannot be decoded");
    return std::nullopt;
  }
  if (!allocate(out, info.width, info.height, 24)) {
    *code = IMG_ERR_NO_MEMORY;
    *error = "not enough memory for the page";
    return std::nullopt;
  }
  out.x_dpi = info.x_dpi;
  out.y_dpi = info.y_dpi;
  for (int y = 0; y < info.height; ++y) {
    uint8_t* row = out.row(y);
    for (int x = 0; x < info.width; ++x) {
      uint32_t p = raster[static_cast<size_t>(y) * info.width + x];
      row[3 * x] = static_cast<uint8_t>(TIFFGetB(p));
      row[3 * x + 1] = static_cast<uint8_t>(TIFFGetG(p));
      row[3 * x + 2] = static_cast<uint8_t>(TIFFGetR(p));
    }
  }
  return out;
}

namespace {

// One page's tags and its strip, coded here (libtiff's coder gives the same bytes, slower), and
// the page's directory.
bool put_fax_page(TIFF* tif, const FaxRows& image, int page_index, const std::string& document) {
  const int x_dpi = image.x_dpi > 0 ? image.x_dpi : 204;
  const int y_dpi = image.y_dpi > 0 ? image.y_dpi : 196;
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
  TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, 0);  // one-dimensional coding, no fill bits
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(x_dpi));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(y_dpi));
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(image.height));
  TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(page_index), static_cast<uint16_t>(0));
  if (!document.empty()) TIFFSetField(tif, TIFFTAG_DOCUMENTNAME, document.c_str());
  // MINISWHITE: a set bit is black.
  const bool black_is_one = image.black_is_one;
  const size_t bytes = (static_cast<size_t>(image.width) + 7) / 8;
  G3Encoder encoder;
  for (int y = 0; y < image.height; ++y) encoder.add_row({image.row(y), bytes}, image.width, !black_is_one);
  std::vector<uint8_t> strip = encoder.finish();
  const auto size = static_cast<tmsize_t>(strip.size());
  return TIFFWriteRawStrip(tif, 0, strip.data(), size) == size && TIFFWriteDirectory(tif) == 1;
}

}  // namespace

namespace {

// What identifies a file's state: the same file, unchanged since it was looked at.
struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  timespec modified{};
  bool operator==(const FileState& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};
std::optional<FileState> state_of(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return FileState{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// The fax file this thread saved a page to last, kept open: the next page appended to it (the
// way a document is saved page by page) goes through the same handle, so it neither walks the
// earlier pages' directories nor waits for the disk. The file goes to the disk once, when the
// thread saves to another file or ends; each page is in the file, whole, when its call returns.
class OpenDocument {
 public:
  ~OpenDocument() { end(); }
  // The handle when `file` is the open document and nobody changed it since.
  TiffHandle* continuing(const std::filesystem::path& file) {
    if (!tiff_) return nullptr;
    if (file == file_ && state_of(file) == state_) return tiff_.get();
    end();
    return nullptr;
  }
  int pages() const { return pages_; }
  void keep(std::unique_ptr<TiffHandle> tiff, const std::filesystem::path& file, int pages) {
    auto state = state_of(file);
    if (!state) {
      tiff->close();
      return;
    }
    tiff_ = std::move(tiff);
    file_ = file;
    pages_ = pages;
    state_ = *state;
  }
  // Pages were added through the kept handle.
  void moved_on(int pages) {
    auto state = state_of(file_);
    if (!state) return end();
    pages_ = pages;
    state_ = *state;
  }
  void end() {
    if (tiff_) tiff_->close();
    tiff_.reset();
  }

 private:
  std::unique_ptr<TiffHandle> tiff_;
  std::filesystem::path file_;
  int pages_ = 0;
  FileState state_;
};
thread_local OpenDocument t_document;

}  // namespace

bool write_fax_pages(const std::filesystem::path& file, const std::vector<FaxRows>& pages, bool append,
                     std::string* error, const std::string& document) {
  // A single page saved on its own may be followed by more: its file is kept open.
  const bool keep_open = pages.size() == 1;
  TiffHandle* continued = append ? t_document.continuing(file) : nullptr;
  if (!continued) t_document.end();
  if (continued) {
    bool ok = true;
    int page_index = t_document.pages();
    for (const FaxRows& page : pages) ok = ok && put_fax_page(continued->get(), page, page_index++, document);
    ok = continued->flush(!keep_open) && ok;
    if (!ok) {
      *error = continued->message("the fax file cannot be written");
      t_document.end();
      return false;
    }
    if (keep_open)
      t_document.moved_on(page_index);
    else
      t_document.end();
    return true;
  }
  int page_index = 0;
  if (append) {
    int code = 0;
    std::string ignored;
    if (auto info = read_tiff_info(file, 1, &code, &ignored)) page_index = info->total_pages;
  }
  std::filesystem::path target = file;
  if (!append) {
    remove_left_temporaries(file);
    target += ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++temp_counter);
  }
  auto tiff = std::make_unique<TiffHandle>(target, append ? "a" : "w");
  TIFF* tif = tiff->get();
  if (!tif) {
    *error = tiff->message("the fax file cannot be written");
    return false;
  }
  // The new file takes the old one's permissions with its name (an owner-only file stays so).
  struct stat old_file{};
  if (!append && ::stat(file.c_str(), &old_file) == 0) ::fchmod(TIFFFileno(tif), old_file.st_mode & 07777);
  bool ok = true;
  for (const FaxRows& page : pages) {
    ok = put_fax_page(tif, page, page_index++, document);
    if (!ok) break;
  }
  // A new file goes to the disk before it takes the old one's name; pages appended later wait.
  ok = tiff->flush(!append || !keep_open) && ok;
  if (!ok) *error = tiff->message("the fax file cannot be written");
  std::error_code ec;
  if (!ok) {
    tiff.reset();
    if (!append) std::filesystem::remove(target, ec);
    return false;
  }
  if (!append) {
    std::filesystem::rename(target, file, ec);
    if (ec) {
      tiff.reset();
      std::filesystem::remove(target, ec);
      *error = "the fax file cannot be replaced";
      return false;
    }
  }
  if (keep_open)
    t_document.keep(std::move(tiff), file, page_index);
  else if (!tiff->close()) {
    *error = tiff->message("the fax file cannot be written");
    return false;
  }
  return true;
}

bool write_fax_page(const std::filesystem::path& file, const FaxRows& image, bool append, std::string* error,
                    const std::string& document) {
  return write_fax_pages(file, {image}, append, error, document);
}

}  // namespace qv::imaging
