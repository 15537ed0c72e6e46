// Inside the text area: the code page objects, the slice of Unicode character data the layer needs,
// and the UTF-8/UTF-16 codecs.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "kernel/errors.h"
#include "kernel/types.h"

namespace qv::text::detail {

inline constexpr char16_t kReplacementChar = 0xFFFD;

class CodePage {
 public:
  virtual ~CodePage() = default;
  virtual UINT id() const = 0;
  virtual bool is_lead_byte(unsigned char b) const = 0;
  // Reads the character at in[pos] and advances pos past it. False when the bytes are not a
  // character of the code page; c is then the code page's default Unicode character.
  virtual bool decode(std::string_view in, size_t& pos, char16_t& c) const = 0;
  // Appends the bytes of c; false (nothing appended) when the code page has no such character.
  virtual bool encode(char16_t c, std::string& out) const = 0;

  // Case of a single-byte character; lead bytes map to themselves.
  unsigned char upper(unsigned char b) const { return upper_[b]; }
  unsigned char lower(unsigned char b) const { return lower_[b]; }

 protected:
  // Derives the single-byte case tables from the Unicode mapping; call once the mapping is ready.
  void build_case_tables();

 private:
  std::array<unsigned char, 256> upper_{};
  std::array<unsigned char, 256> lower_{};
};

// Changes the case of the single-byte characters of s[0..n) in place in the current code page,
// stepping over double-byte characters whole.
void change_case(char* s, size_t n, bool upper);

const CodePage& windows_1252();
const CodePage& shift_jis();
const CodePage& current_code_page();

// The code page for a Windows code page argument (CP_ACP and CP_THREAD_ACP mean the current one);
// nullptr for CP_UTF8 and for code pages the layer does not know.
const CodePage* find_code_page(UINT code_page);

// Case and class of a UTF-16 code unit, for the scripts our code pages hold.
char16_t unicode_upper(char16_t c);
char16_t unicode_lower(char16_t c);
bool unicode_is_alpha(char16_t c);
bool unicode_is_digit(char16_t c);
inline bool unicode_is_upper(char16_t c) { return unicode_lower(c) != c; }
// Sharp s and micro are lower case without a single upper-case partner.
inline bool unicode_is_lower(char16_t c) { return unicode_upper(c) != c || c == 0xDF || c == 0xB5; }

// Code page bytes to UTF-16. With strict, stops and returns false at the first undefined sequence.
bool decode_ansi(const CodePage& cp, std::string_view in, std::u16string& out, bool strict);
// UTF-16 to code page bytes; an unmappable code unit becomes default_char (1 or 2 bytes) and sets
// *used_default when given.
void encode_ansi(const CodePage& cp, std::u16string_view in, std::string& out, std::string_view default_char,
                 bool* used_default);

// UTF-8 to UTF-16: each maximal invalid subsequence becomes U+FFFD, or fails with strict.
bool utf8_to_utf16(std::string_view in, std::u16string& out, bool strict);
// UTF-16 to UTF-8: an unpaired surrogate becomes U+FFFD, or fails with strict.
bool utf16_to_utf8(std::u16string_view in, std::string& out, bool strict);

// True for the identifiers that name the one locale, en-US: 0, the user and system defaults,
// 0x0409 and neutral English.
bool is_known_locale(LCID locale);

// Hands a result to a Windows-style output buffer: with cch 0 returns the size the result needs;
// too small a buffer gives 0 and ERROR_INSUFFICIENT_BUFFER and leaves the buffer untouched.
template <class C>
int deliver(std::basic_string_view<C> result, C* buffer, int cch) {
  if (result.size() > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int needed = static_cast<int>(result.size());
  if (cch == 0) return needed;
  if (cch < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, result.data(), result.size() * sizeof(C));
  return needed;
}

// deliver() for a text that the caller receives with its terminating NUL; the count includes it.
inline int deliver_terminated(std::string text, LPSTR buffer, int cch) {
  text.push_back('\0');
  return deliver<char>(text, buffer, cch);
}

}  // namespace qv::text::detail
