// Fuzzes FormatMessage's message parser: the first byte picks the flags, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "text/format.h"

namespace {

alignas(8) const char kText[16] = "ab";  // valid as ANSI and as WCHAR text

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const DWORD flags = (data[0] & 0x80 ? FORMAT_MESSAGE_IGNORE_INSERTS : 0) | (data[0] & 0x7F);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // Inserts go up to 99 and two stars can follow the last: 101 slots, every one a readable text.
  // The counted form also runs with fewer, to reach its count check.
  const size_t count = data[0] & 1 ? 101 : 51;
  std::vector<DWORD_PTR> args(count, reinterpret_cast<DWORD_PTR>(kText));
  std::string out;
  qv::text::format_message(out, text, args, flags);
  std::vector<DWORD_PTR> all(101, reinterpret_cast<DWORD_PTR>(kText));
  char buf[512];
  FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | flags, text.c_str(), 0, 0, buf, sizeof buf,
                 reinterpret_cast<va_list*>(all.data()));
  return 0;
}
