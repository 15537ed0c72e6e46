// Inside the text area: the scanner behind qv::text::scan, with its stores behind an interface so
// that it can run without a caller's pointers (fuzzing).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string_view>

namespace qv::text::detail {

enum class ScanWidth { Char, Short, Int32, Int64, IntPtr };

class ScanTarget {
 public:
  virtual ~ScanTarget() = default;
  virtual void store_int(ScanWidth width, uint64_t value) = 0;
  // The bytes of %c (terminate false), %s or %[ (terminate true).
  virtual void store_text(std::string_view text, bool terminate) = 0;
};

class VaListTarget final : public ScanTarget {
 public:
  explicit VaListTarget(va_list args) { va_copy(args_, args); }
  ~VaListTarget() override { va_end(args_); }
  VaListTarget(const VaListTarget&) = delete;
  VaListTarget& operator=(const VaListTarget&) = delete;
  void store_int(ScanWidth width, uint64_t value) override;
  void store_text(std::string_view text, bool terminate) override;

 private:
  va_list args_;
};

// Fields stored, or -1 when the input ends before the first conversion.
int scan_all(std::string_view input, std::string_view fmt, ScanTarget& target);

}  // namespace qv::text::detail
