// Feeds arbitrary bytes to the rich edit control's RTF reader. A document that reads without
// error must come back as the same text after writing it and reading it again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../src/controls/rtf.h"

namespace rtf = qv::user::rtf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const rtf::ReadResult first = rtf::read(bytes);
  if (first.error != rtf::ReadError::none) return 0;
  const std::string text = rtf::normalize_breaks(first.text);
  const rtf::ReadResult again = rtf::read(rtf::write(text));
  if (again.error != rtf::ReadError::none || rtf::normalize_breaks(again.text) != text) std::abort();
  return 0;
}
