// The sscanf replacement with Windows' argument widths.
#include <array>
#include <cstring>

#include "printf_core.h"
#include "scan_core.h"
#include "text/format.h"

namespace qv::text::detail {

namespace {

// Parses text against a scanf-style format and writes each converted field through an interface,
// so that parsing itself never touches a caller's pointers. vscan wraps the caller's argument list
// in a VaListTarget and passes it to scan_all, which runs a Scanner built for that one scan. The
// Scanner walks format and input with two cursors; leading white space aside, a conversion moves
// the input cursor only once its field has matched. Each conversion reports through Step whether
// to go on, and separate counts of converted and stored fields decide the result.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The 99 exceeds every base in use, so the one test against the base rejects both non-digits and
// digits too large for it: '8' ends an octal field.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

class Scanner {
 public:
  Scanner(std::string_view input, std::string_view fmt, ScanTarget& target) : in_(input), fmt_(fmt), target_(target) {}

  // A mismatch, a Stop or the end of the format returns the stored count: "7;8" against "%d,%d"
  // gives 1. Only input that runs out goes through end_of_input, which may answer -1.
  int run() {
    while (fp_ < fmt_.size()) {
      const char c = fmt_[fp_];
      // White space in the format matches any run of it in the input, even an empty one, so this
      // step cannot fail.
      if (is_space(c)) {
        skip_space();
        ++fp_;
        continue;
      }
      if (c != '%') {
        if (ip_ >= in_.size()) return end_of_input();
        if (in_[ip_] != c) break;
        ++ip_;
        ++fp_;
        continue;
      }
      ++fp_;
      if (fp_ >= fmt_.size()) break;
      if (fmt_[fp_] == '%') {
        skip_space();
        if (ip_ >= in_.size()) return end_of_input();
        if (in_[ip_] != '%') break;
        ++ip_;
        ++fp_;
        continue;
      }
      const Step step = conversion();
      if (step == Step::InputEnded) return end_of_input();
      if (step == Step::Stop) break;
    }
    return stored_;
  }

 private:
  // InputEnded is separate from Stop because only it can lead to -1: for %d, the input "abc"
  // returns 0 but an empty input returns -1.
  enum class Step { Next, Stop, InputEnded };

  // Tests converted_ rather than stored_, so a suppressed field counts: "5" against "%*d%d" runs
  // out with one conversion and returns 0, not -1.
  int end_of_input() const { return converted_ == 0 ? -1 : stored_; }

  void skip_space() {
    while (ip_ < in_.size() && is_space(in_[ip_])) ++ip_;
  }

  // The bytes a field may take: its width, else all that is left.
  size_t field_limit(size_t width) const {
    // ip_ never passes the end of the input, so this cannot wrap. A width of 0 means no width.
    const size_t left = in_.size() - ip_;
    return width && width < left ? width : left;
  }

  Step conversion() {
    bool suppress = false;
    if (fmt_[fp_] == '*') {
      suppress = true;
      ++fp_;
    }
    size_t width = 0;
    while (fp_ < fmt_.size() && fmt_[fp_] >= '0' && fmt_[fp_] <= '9') {
      width = width * 10 + (fmt_[fp_++] - '0');
      if (width > 0x7FFFFFFF) width = 0x7FFFFFFF;
    }
    const Length length = parse_length(fmt_, fp_);
    const bool modified = length != Length::None;
    const ScanWidth size = length == Length::Char    ? ScanWidth::Char
                           : length == Length::Short  ? ScanWidth::Short
                           : length == Length::Int64  ? ScanWidth::Int64
                           : length == Length::IntPtr ? ScanWidth::IntPtr
                                                      : ScanWidth::Int32;
    if (fp_ >= fmt_.size()) return Step::Stop;
    const char conv = fmt_[fp_++];
    switch (conv) {
      case 'd':
        return integer(10, width, size, suppress);
      case 'i':
        // Base 0 lets the prefix choose: "0x1F" gives 31, "017" gives 15 and "17" gives 17.
        return integer(0, width, size, suppress);
      case 'u':
        return integer(10, width, size, suppress);
      case 'x':
      case 'X':
        return integer(16, width, size, suppress);
      case 'o':
        return integer(8, width, size, suppress);
      case 'n':
        // Stores the number of input bytes consumed so far. Neither counter moves, so %n does not
        // raise the result.
        if (!suppress) target_.store_int(size, ip_);
        return Step::Next;
      case 'c':
      case 's':
      case '[':
        // Wide targets (%lc, %ls) are not offered.
        if (modified) return Step::Stop;
        return conv == 'c' ? chars(width, suppress) : conv == 's' ? word(width, suppress) : set(width, suppress);
      default:
        return Step::Stop;
    }
  }

  // A sign is accepted for the unsigned conversions too, as by the C library.
  Step integer(int base, size_t width, ScanWidth size, bool suppress) {
    // Skipped before the limit is taken, so leading white space does not use up the width.
    skip_space();
    if (ip_ >= in_.size()) return Step::InputEnded;
    const size_t limit = field_limit(width);
    size_t k = 0;
    bool negative = false;
    if (k < limit && (in_[ip_] == '-' || in_[ip_] == '+')) {
      negative = in_[ip_] == '-';
      ++k;
    }
    // Positions outside the field read as '\0', which is no digit, so the prefix test can look
    // ahead without leaving the input.
    auto at = [&](size_t i) { return i < limit ? in_[ip_ + i] : '\0'; };
    // A 0x prefix counts only when a hex digit follows it inside the field.
    if ((base == 16 || base == 0) && at(k) == '0' && (at(k + 1) == 'x' || at(k + 1) == 'X') && digit_value(at(k + 2)) < 16) {
      // The prefix uses up width: "0x1F" under %3x gives 1. Under %2x no hex digit fits, so the
      // '0' alone is converted and the 'x' stays unread.
      k += 2;
      base = 16;
    } else if (base == 0) {
      base = at(k) == '0' ? 8 : 10;
    }
    uint64_t value = 0;
    size_t digits = 0;
    while (k < limit && digit_value(in_[ip_ + k]) < base) {
      value = value * base + digit_value(in_[ip_ + k]);  // wraps on overflow, keeping the low bits
      ++k;
      ++digits;
    }
    // ip_ has not passed the sign yet, so for "-x" the '-' stays unread.
    if (digits == 0) return Step::Stop;
    ip_ += k;
    // Unsigned negation gives the two's complement pattern, so the low bits of "-1" are all ones
    // at whichever width is stored.
    if (negative) value = 0 - value;
    ++converted_;
    if (!suppress) {
      target_.store_int(size, value);
      ++stored_;
    }
    return Step::Next;
  }

  // Takes exactly n bytes or none, white space included: %3c with two bytes left stores nothing.
  Step chars(size_t width, bool suppress) {
    const size_t n = width ? width : 1;
    if (in_.size() - ip_ < n) return Step::InputEnded;
    store(in_.substr(ip_, n), false, suppress);
    ip_ += n;
    return Step::Next;
  }

  // The width does not count the terminator: %3s on "hello" stores "hel" and a NUL, so the
  // destination needs four bytes.
  Step word(size_t width, bool suppress) {
    skip_space();
    if (ip_ >= in_.size()) return Step::InputEnded;
    const size_t limit = field_limit(width);
    size_t k = 0;
    while (k < limit && !is_space(in_[ip_ + k])) ++k;
    store(in_.substr(ip_, k), true, suppress);
    ip_ += k;
    return Step::Next;
  }

  Step set(size_t width, bool suppress) {
    std::array<bool, 256> member{};
    bool negate = false;
    if (fp_ < fmt_.size() && fmt_[fp_] == '^') {
      negate = true;
      ++fp_;
    }
    bool first = true;
    for (;; first = false) {
      if (fp_ >= fmt_.size()) return Step::Stop;  // no closing bracket
      const auto c = static_cast<unsigned char>(fmt_[fp_]);
      // A ']' straight after '[' or '[^' is a member, not the end: "[]x]" accepts ']' and 'x'.
      if (c == ']' && !first) {
        ++fp_;
        break;
      }
      // a-z is a range unless the '-' is first or last in the set.
      if (fp_ + 2 < fmt_.size() && fmt_[fp_ + 1] == '-' && fmt_[fp_ + 2] != ']') {
        auto hi = static_cast<unsigned char>(fmt_[fp_ + 2]);
        // Ordering the ends makes z-a the same as a-z. The counter is wider than a byte, so a
        // range up to 255 still ends.
        for (unsigned v = c < hi ? c : hi; v <= (c < hi ? hi : c); ++v) member[v] = true;
        fp_ += 3;
      } else {
        member[c] = true;
        ++fp_;
      }
    }
    if (ip_ >= in_.size()) return Step::InputEnded;
    const size_t limit = field_limit(width);
    size_t k = 0;
    while (k < limit && member[static_cast<unsigned char>(in_[ip_ + k])] != negate) ++k;
    if (k == 0) return Step::Stop;
    store(in_.substr(ip_, k), true, suppress);
    ip_ += k;
    return Step::Next;
  }

  void store(std::string_view text, bool terminate, bool suppress) {
    ++converted_;
    if (suppress) return;
    target_.store_text(text, terminate);
    ++stored_;
  }

  std::string_view in_;
  std::string_view fmt_;
  ScanTarget& target_;
  size_t ip_ = 0;
  size_t fp_ = 0;
  int converted_ = 0;
  int stored_ = 0;
};

}  // namespace

int scan_all(std::string_view input, std::string_view fmt, ScanTarget& target) {
  return Scanner(input, fmt, target).run();
}

namespace {

template <class T>
void store_as(void* p, uint64_t value) {
  const auto v = static_cast<T>(value);
  std::memcpy(p, &v, sizeof v);
}

}  // namespace

// Takes one pointer per call, so calls must follow the order of the caller's arguments. Suppressed
// fields never get here and use up no argument.
void VaListTarget::store_int(ScanWidth width, uint64_t value) {
  void* p = va_arg(args_, void*);
  switch (width) {
    case ScanWidth::Char:
      return store_as<uint8_t>(p, value);
    case ScanWidth::Short:
      return store_as<uint16_t>(p, value);
    case ScanWidth::Int32:
      return store_as<uint32_t>(p, value);
    case ScanWidth::Int64:
      return store_as<uint64_t>(p, value);
    case ScanWidth::IntPtr:
      return store_as<uintptr_t>(p, value);
  }
}

void VaListTarget::store_text(std::string_view text, bool terminate) {
  char* p = va_arg(args_, char*);
  std::memcpy(p, text.data(), text.size());
  if (terminate) p[text.size()] = '\0';
}

}  // namespace qv::text::detail

namespace qv::text {

int vscan(const char* input, const char* fmt, va_list args) {
  if (!input || !fmt) return -1;
  detail::VaListTarget target(args);
  return detail::scan_all(input, fmt, target);
}

int scan(const char* input, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int n = vscan(input, fmt, args);
  va_end(args);
  return n;
}

}  // namespace qv::text
