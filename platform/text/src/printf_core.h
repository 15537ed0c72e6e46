// Inside the text area: the printf engine shared by wsprintf, vformat and FormatMessage. Integer
// widths are Windows': no modifier and `l` are 32-bit, `ll`/`I64` 64-bit, `I`/`z`/`t` pointer-sized.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::text::detail {

// How an argument travels: the type the caller passed for it.
enum class ArgKind { Int, Int64, IntPtr, Pointer, Double, LongDouble };

enum class Length { None, Char, Short, Long32, Int64, IntPtr, LongDouble, Wide };

// One conversion, the text after a '%'.
struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  int width = -1;       // -1: none
  int precision = -1;   // -1: none
  bool width_arg = false;      // '*'
  bool precision_arg = false;  // '.*'
  Length length = Length::None;
  char conversion = 0;
};

// Widths and precisions beyond this are cut to it, so that no format can ask for gigabytes.
inline constexpr int kMaxField = 65536;

// Parses a length modifier at fmt[pos], if there is one, and moves pos past it.
Length parse_length(std::string_view fmt, size_t& pos);

// Parses a conversion starting at fmt[pos] (just after the '%'); pos ends past the conversion
// character. False when the text ends first.
bool parse_spec(std::string_view fmt, size_t& pos, Spec& spec);

// The kind of argument a conversion reads; false for a conversion that reads none.
bool arg_kind(const Spec& spec, ArgKind& kind);

bool is_float_conversion(char c);

// Where a conversion's arguments come from.
class ArgSource {
 public:
  virtual ~ArgSource() = default;
  // Int arrives as an int and is returned sign-extended; the wider kinds as 64 bits.
  virtual int64_t next_int(ArgKind kind) = 0;
  virtual const void* next_pointer() = 0;
  virtual long double next_real(ArgKind kind) = 0;
};

class VaListSource final : public ArgSource {
 public:
  explicit VaListSource(va_list args) { va_copy(args_, args); }
  ~VaListSource() override { va_end(args_); }
  VaListSource(const VaListSource&) = delete;
  VaListSource& operator=(const VaListSource&) = delete;
  int64_t next_int(ArgKind kind) override;
  const void* next_pointer() override;
  long double next_real(ArgKind kind) override;

 private:
  va_list args_;
};

// Output that silently stops at a limit.
class Sink {
 public:
  Sink(std::string& out, size_t limit) : out_(out), limit_(limit) {}
  void put(char c) {
    if (out_.size() < limit_) out_.push_back(c);
  }
  void put(std::string_view s) { out_.append(s.substr(0, room(s.size()))); }
  void fill(char c, size_t n) { out_.append(room(n), c); }
  bool full() const { return out_.size() >= limit_; }

 private:
  size_t room(size_t wanted) const {
    const size_t left = limit_ - out_.size();  // never negative: nothing appends past the limit
    return wanted < left ? wanted : left;
  }

  std::string& out_;
  size_t limit_;
};

struct Dialect {
  bool floats;      // floating-point conversions (and %o) exist; wsprintf has neither
  size_t limit;     // output characters at most
};

inline constexpr Dialect kFullPrintf{true, SIZE_MAX};
inline constexpr Dialect kWsprintf{false, 1023};  // 1024 bytes with the NUL

// Formats one conversion; `*` widths and precisions are read from args first.
void format_spec(Sink& out, const Spec& spec, ArgSource& args, const Dialect& dialect);

// Formats a whole format string.
void format_all(Sink& out, std::string_view fmt, ArgSource& args, const Dialect& dialect);

}  // namespace qv::text::detail
