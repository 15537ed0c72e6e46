// Fuzzes the check that lets a resource string serve as a printf format: whatever format_fits
// accepts for a list of argument kinds must read exactly those arguments, in that order, each as
// its kind, when the formatter runs it. The first byte gives the number of arguments (0-3), the
// next ones their kinds (low bit: 0 an int, 1 a text), the rest up to a NUL is the format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "printf_core.h"
#include "text/format.h"

namespace {

class Expected final : public qv::text::detail::ArgSource {
 public:
  explicit Expected(std::string_view kinds) : kinds_(kinds) {}
  int64_t next_int(qv::text::detail::ArgKind kind) override {
    take('d');
    if (kind != qv::text::detail::ArgKind::Int) std::abort();  // wider than the int given
    return -1234567;
  }
  const void* next_pointer() override {
    take('s');
    return "text";
  }
  long double next_real(qv::text::detail::ArgKind) override {
    std::abort();  // no floating point is ever given
  }

 private:
  void take(char kind) {
    if (next_ >= kinds_.size() || kinds_[next_] != kind) std::abort();
    ++next_;
  }
  std::string_view kinds_;
  size_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t count = data[0] % 4;
  if (size < 1 + count) return 0;
  std::string kinds;
  for (size_t i = 0; i < count; ++i) kinds += data[1 + i] & 1 ? 's' : 'd';
  const std::string fmt(reinterpret_cast<const char*>(data) + 1 + count, size - 1 - count);
  if (!qv::text::format_fits(fmt.c_str(), kinds)) return 0;
  std::string out;
  qv::text::detail::Sink sink(out, qv::text::detail::kFullPrintf.limit);
  Expected source(kinds);
  qv::text::detail::format_all(sink, fmt.c_str(), source, qv::text::detail::kFullPrintf);
  return 0;
}
