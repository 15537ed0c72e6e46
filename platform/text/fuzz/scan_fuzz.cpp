// Fuzzes the scanner: the input is "<text>\0<format>"; stores go to bounded buffers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scan_core.h"

namespace {

// Splits each input at its first NUL and scans the text before it with the format after it; the
// target keeps only the last value or text length, so nothing is written through pointers.
class SafeTarget final : public qv::text::detail::ScanTarget {
 public:
  void store_int(qv::text::detail::ScanWidth, uint64_t value) override { last_ = value; }
  void store_text(std::string_view text, bool) override { last_ = text.size(); }

 private:
  uint64_t last_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const size_t split = all.find('\0');
  const std::string_view input = all.substr(0, split);
  // Without a NUL the whole input serves as both text and format.
  const std::string_view fmt = split == std::string_view::npos ? all : all.substr(split + 1);
  SafeTarget target;
  qv::text::detail::scan_all(input, fmt, target);
  return 0;
}
