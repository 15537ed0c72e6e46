// TIFF files through libtiff (internal). libtiff's messages go to the handle that raised them and
// come back with the failure; nothing is printed and no handler of libtiff's is changed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pixels.h"

namespace qv::imaging {

struct TiffPageInfo {
  int total_pages = 0;
  int page = 0;  // the page described (from 1)
  int format = IMG_FORMAT_TIFF;
  int width = 0;
  int height = 0;
  int bits = 0;
  int x_dpi = 0;
  int y_dpi = 0;
};

bool looks_like_tiff(const std::filesystem::path& file);
// The page asked for, or the last page when the file has fewer. *code is set on failure.
std::optional<TiffPageInfo> read_tiff_info(const std::filesystem::path& file, int page, int* code,
                                           std::string* error);
// One-bit pages (MINISWHITE or MINISBLACK) come back at 1 bit, others at 24.
std::optional<Pixels> read_tiff_page(const std::filesystem::path& file, int page, int* code, std::string* error);
// Writes the image as a one-bit Group 3 fax page: a new file (replacing `file` only once it is
// complete), or a page added to the end of an existing one.
// A document name, when given, is stored with the page (tag 269).
bool write_fax_page(const std::filesystem::path& file, const FaxRows& image, bool append, std::string* error,
                    const std::string& document = {});
// Several pages through one handle, flushed once at the end.
bool write_fax_pages(const std::filesystem::path& file, const std::vector<FaxRows>& pages, bool append,
                     std::string* error, const std::string& document = {});

}  // namespace qv::imaging
