// Fuzzes the printf engine (both dialects) with arguments that are always safe to read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "printf_core.h"

namespace {

// Valid as an ANSI and as a WCHAR string: "ab" and then U+6261 followed by NULs.
alignas(8) const char kText[16] = "ab";

class SafeSource final : public qv::text::detail::ArgSource {
 public:
  explicit SafeSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int64_t next_int(qv::text::detail::ArgKind) override { return static_cast<int8_t>(next_byte()) * 1000003LL; }
  const void* next_pointer() override { return next_byte() % 8 ? kText : nullptr; }
  long double next_real(qv::text::detail::ArgKind) override { return next_byte() * 1.5e10 - 1e12; }

 private:
  uint8_t next_byte() { return size_ ? data_[pos_++ % size_] : 0; }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view fmt(reinterpret_cast<const char*>(data), size);
  for (const auto* dialect : {&qv::text::detail::kFullPrintf, &qv::text::detail::kWsprintf}) {
    std::string out;
    qv::text::detail::Sink sink(out, dialect->limit == SIZE_MAX ? 1 << 22 : dialect->limit);
    SafeSource source(data, size);
    qv::text::detail::format_all(sink, fmt, source, *dialect);
  }
  return 0;
}
