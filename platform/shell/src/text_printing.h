// The in-process "print" handler for text files (internal).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "gdi/dc.h"

namespace qv::shell {

// The text's pages as the printer gets them, each a list of lines (an empty line is a blank one):
// lines split at LF (a CR before it dropped) and wrapped to width with the DC's font, tabs every
// eight columns; a form feed, or a page that holds no more lines of line_height within
// page_height, starts the next page.
std::vector<std::vector<std::string>> lay_out_text(HDC dc, std::string_view text, int width, int page_height,
                                                   int line_height);

// Lays the text file out on the default printer's pages (a form feed starts a new page) as one
// job named by the file's name. False when there is no default printer or the file or the job
// fails.
bool print_text_file(const std::filesystem::path& file);

}  // namespace qv::shell
