// What CString takes from the text area: code-page case mapping and the Windows formatters.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace qv::mfc {

std::string upper_in_codepage(std::string_view s);
std::string lower_in_codepage(std::string_view s);

// printf with Windows' widths (%ld is 32-bit).
std::string format_windows(const char* format, va_list args);

// FormatMessage from a string with numbered inserts taken from *args.
std::string format_message(const char* format, va_list* args);

}  // namespace qv::mfc
