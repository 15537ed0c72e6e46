// The ANSI code page behind the text functions, as a C++ interface for the other areas:
// which code page is current, case mapping in it, and conversion to UTF-16 and UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kernel/types.h"

namespace qv::text {

// The two ANSI code pages the layer knows. 1252 is the default; 932 (Shift-JIS) exists so that the
// double-byte paths can be tested. Code page 932 maps ASCII, the half-width katakana, the rows of
// symbols, full-width Latin and digits, kana, Greek, Cyrillic and box drawing (lead bytes 0x81-0x84)
// and a few kanji; any other well-formed double-byte character reads as U+30FB (the code page's
// default character) and so does not round-trip.
inline constexpr UINT kWindowsLatin1 = 1252;
inline constexpr UINT kShiftJis = 932;

// Switches the process-wide ANSI code page (GetACP, CP_ACP). False, and nothing changes, for a code
// page the layer does not know.
bool set_code_page(UINT code_page);
UINT code_page();

// True when b starts a double-byte character in the current code page.
bool is_lead_byte(unsigned char b);

// The length of the longest prefix of text, at most max_bytes long, that splits no double-byte
// character of the current code page: a lead byte whose trail byte falls past max_bytes is left
// out with it. Text that fits is taken whole.
std::size_t fitting_prefix(std::string_view text, std::size_t max_bytes);

// Upper and lower case of one byte in the current ANSI code page. A lead byte is returned unchanged,
// and the string forms never fold the trail byte of a double-byte character.
unsigned char to_upper(unsigned char c);
unsigned char to_lower(unsigned char c);

std::string to_upper(std::string_view s);
std::string to_lower(std::string_view s);

// Case-insensitive ordinal comparison (both sides upper-cased): <0, 0, >0.
int compare_nocase(std::string_view a, std::string_view b);
inline bool equals_nocase(std::string_view a, std::string_view b) { return compare_nocase(a, b) == 0; }

// Conversions between the current ANSI code page and Unicode. They never fail: a byte sequence the
// code page does not define reads as its default character, invalid UTF-8 as U+FFFD, and a character
// the code page cannot hold is written as '?'.
std::u16string ansi_to_utf16(std::string_view ansi);
std::string utf16_to_ansi(std::u16string_view text);
std::string ansi_to_utf8(std::string_view ansi);
std::string utf8_to_ansi(std::string_view utf8);

}  // namespace qv::text
