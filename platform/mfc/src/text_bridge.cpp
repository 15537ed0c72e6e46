// CString's use of the text area.
#include "text_bridge.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "mbcs.h"
#include "text/codepage.h"

namespace qv::mfc {

bool is_lead_byte(unsigned char c) {
  (void)c;
  return false;
}

std::string upper_in_codepage(std::string_view s) { return qv::text::to_upper(s); }
std::string lower_in_codepage(std::string_view s) { return qv::text::to_lower(s); }

// Until the text area's formatter lands: the format with Windows' length modifiers turned into
// the native ones (l on an integer is 32-bit, I64 is 64-bit), then vsnprintf.
std::string format_windows(const char* format, va_list args) {
  std::string native;
  for (const char* p = format; *p; ++p) {
    native += *p;
    if (*p != '%') continue;
    if (p[1] == '%') {
      native += *++p;
      continue;
    }
    while (p[1] && std::strchr("-+ #0123456789.*", p[1])) native += *++p;
    if (p[1] == 'I' && p[2] == '6' && p[3] == '4') {
      native += "ll";
      p += 3;
    } else if (p[1] == 'l' && p[2] && std::strchr("diouxX", p[2])) {
      ++p;
    }
  }
  std::vector<char> buf(256);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(buf.data(), buf.size(), native.c_str(), copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<std::size_t>(n) >= buf.size()) {
    buf.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), native.c_str(), args);
  }
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::string format_message(const char* format, va_list* args) {
  (void)args;
  return format;
}

}  // namespace qv::mfc
