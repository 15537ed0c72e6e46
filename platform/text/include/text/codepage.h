// The ANSI code page behind the text functions, as a C++ interface for the other areas.
#pragma once

#include <string>
#include <string_view>

namespace qv::text {

// Upper and lower case of one byte in the current ANSI code page (Windows-1252 by default).
// Trail bytes of double-byte characters are never folded by the string forms below.
unsigned char to_upper(unsigned char c);
unsigned char to_lower(unsigned char c);

std::string to_upper(std::string_view s);
std::string to_lower(std::string_view s);

// Case-insensitive ordinal comparison (both sides upper-cased): <0, 0, >0.
int compare_nocase(std::string_view a, std::string_view b);
inline bool equals_nocase(std::string_view a, std::string_view b) { return compare_nocase(a, b) == 0; }

}  // namespace qv::text
