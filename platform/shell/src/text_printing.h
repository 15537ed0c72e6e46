// The in-process "print" handler for text files (internal).
#pragma once

#include <filesystem>

namespace qv::shell {

// Lays the text file out on the default printer's pages (a form feed starts a new page) as one
// job named by the file's name. False when there is no default printer or the file or the job
// fails.
bool print_text_file(const std::filesystem::path& file);

}  // namespace qv::shell
