// CString's use of the text area.
#include "text_bridge.h"

#include "kernel/memory.h"
#include "mbcs.h"
#include "text/codepage.h"
#include "text/format.h"

namespace qv::mfc {

// Hands the string class's lead-byte, case and printf work to the text library, and wraps
// FormatMessageA so that its result comes back as a std::string.
bool is_lead_byte(unsigned char c) { return qv::text::is_lead_byte(c); }

std::string upper_in_codepage(std::string_view s) { return qv::text::to_upper(s); }
std::string lower_in_codepage(std::string_view s) { return qv::text::to_lower(s); }

std::string format_windows(const char* format, va_list args) { return qv::text::vformat(format, args); }

std::string format_message(const char* format, va_list* args) {
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the call store a pointer here, hence the cast; that
  // memory is released with LocalFree once copied.
  LPSTR buffer = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, format, 0, 0,
                           reinterpret_cast<LPSTR>(&buffer), 0, args);
  std::string out = (n && buffer) ? std::string(buffer, n) : std::string();
  if (buffer) LocalFree(buffer);
  return out;
}

}  // namespace qv::mfc
