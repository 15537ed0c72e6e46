// Character stepping in the ANSI code page, for the string code that must never split a
// double-byte character or match its trail byte.
#pragma once

#include <cstddef>
#include <string_view>

namespace qv::mfc {

bool is_lead_byte(unsigned char c);

// Bytes of the character at s[i]: 2 for a lead byte followed by a trail byte, else 1.
inline std::size_t char_size(std::string_view s, std::size_t i) {
  return (is_lead_byte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() && s[i + 1] != '\0') ? 2 : 1;
}

// Whether the character at s[i] (of char_size bytes) is one of the characters of set.
bool char_in_set(std::string_view s, std::size_t i, std::string_view set);

}  // namespace qv::mfc
