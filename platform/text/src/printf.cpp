// The printf engine with Windows' argument widths, and wsprintf/vformat on top of it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "codepage_internal.h"
#include "printf_core.h"
#include "text/codepage.h"
#include "text/format.h"
#include "text/format_check.h"

namespace qv::text::detail {

namespace {

// Returns 0 with pos unmoved when no digit is there; parse_spec compares positions to tell that
// from a written 0.
int read_number(std::string_view fmt, size_t& pos) {
  int n = 0;
  while (pos < fmt.size() && fmt[pos] >= '0' && fmt[pos] <= '9') {
    n = n * 10 + (fmt[pos++] - '0');
    // Clamping after each digit keeps n from overflowing on long numbers, while the loop still
    // consumes all the digits.
    if (n > kMaxField) n = kMaxField;
  }
  return n;
}

// The caller's characters for %c/%C and %s/%S: `h` forces narrow, `l`/`w` wide; the upper-case
// conversions are wide by default.
bool is_wide(const Spec& spec) {
  // This test comes first so that h makes even %C and %S narrow.
  if (spec.length == Length::Short) return false;
  if (spec.conversion == 'C' || spec.conversion == 'S') return true;
  return spec.length == Length::Long32 || spec.length == Length::Wide;
}

// prefix is kept apart from body so that zeros can go between them. With width 6, prefix "-" and
// body "42", the three forms are "-42   ", "-00042" and "   -42". Left alignment wins over the
// zero flag, and text longer than the width is not cut.
void pad(Sink& out, const Spec& spec, std::string_view prefix, std::string_view body, bool zero_allowed) {
  const size_t len = prefix.size() + body.size();
  const size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
  const size_t n = width > len ? width - len : 0;
  if (spec.left) {
    out.put(prefix);
    out.put(body);
    out.fill(' ', n);
  } else if (spec.zero && zero_allowed) {
    out.put(prefix);
    out.fill('0', n);
    out.put(body);
  } else {
    out.fill(' ', n);
    out.put(prefix);
    out.put(body);
  }
}

// The source delivers 64 bits in raw whatever was passed; the length modifier decides how many of
// them count.
void format_integer(Sink& out, const Spec& spec, int64_t raw) {
  const char conv = spec.conversion;
  const bool is_signed = conv == 'd' || conv == 'i';
  uint64_t magnitude = 0;
  bool negative = false;
  auto take = [&](int64_t signed_value, uint64_t unsigned_value) {
    if (is_signed) {
      negative = signed_value < 0;
      // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose positive
      // counterpart does not fit a signed one.
      magnitude = negative ? 0 - static_cast<uint64_t>(signed_value) : static_cast<uint64_t>(signed_value);
    } else {
      magnitude = unsigned_value;
    }
  };
  // The value is cut to its size before its sign is judged: 200 under %hhd becomes -56, and 300
  // under %hhu becomes 44.
  switch (spec.length) {
    case Length::Char:
      take(static_cast<int8_t>(raw), static_cast<uint8_t>(raw));
      break;
    case Length::Short:
      take(static_cast<int16_t>(raw), static_cast<uint16_t>(raw));
      break;
    case Length::Int64:
    case Length::IntPtr:
      take(raw, static_cast<uint64_t>(raw));
      break;
    // The l modifier ends up here as well, because long has 32 bits on Windows.
    default:
      take(static_cast<int32_t>(raw), static_cast<uint32_t>(raw));
      break;
  }

  const unsigned base = (conv == 'x' || conv == 'X') ? 16 : conv == 'o' ? 8 : 10;
  const char* digit_chars = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  // The longest case is a 64-bit value in octal, which takes 22 digits.
  char buf[24];
  size_t n = 0;
  // Digits come out lowest first and are reversed below. Zero yields none at all, which the
  // precision rules then use.
  for (uint64_t v = magnitude; v; v /= base) buf[n++] = digit_chars[v % base];
  std::string digits(buf, n);
  std::reverse(digits.begin(), digits.end());
  // Precision is the least number of digits, so %.5d of 42 gives "00042". With %.0d a value of 0
  // prints no digit; without a precision it prints "0".
  if (spec.precision >= 0) {
    if (digits.size() < static_cast<size_t>(spec.precision)) digits.insert(0, spec.precision - digits.size(), '0');
  } else if (digits.empty()) {
    digits = "0";
  }
  // Runs after the precision step, so a zero that padding already put in front is not doubled.
  if (conv == 'o' && spec.alternate && (digits.empty() || digits[0] != '0')) digits.insert(0, 1, '0');

  std::string prefix;
  if (is_signed) {
    if (negative)
      prefix = "-";
    else if (spec.plus)
      prefix = "+";
    else if (spec.space)
      prefix = " ";
  }
  // Zero gets no 0x. Hex is never signed here, so no sign is overwritten.
  if (base == 16 && spec.alternate && magnitude) prefix = conv == 'X' ? "0X" : "0x";
  // An explicit precision switches zero filling off, and the width is then made up with spaces.
  pad(out, spec, prefix, digits, spec.precision < 0);
}

// snprintf produces the digits, but width, alignment and zero fill are left out of the rebuilt
// format, since pad applies them to every conversion alike.
void format_real(Sink& out, const Spec& spec, long double value) {
  std::string f = "%";
  if (spec.plus) f += '+';
  if (spec.space) f += ' ';
  if (spec.alternate) f += '#';
  if (spec.precision >= 0) f += "." + std::to_string(spec.precision);
  const bool is_long = spec.length == Length::LongDouble;
  if (is_long) f += 'L';
  f += spec.conversion;
  auto print = [&](char* buf, size_t size) {
    return is_long ? std::snprintf(buf, size, f.c_str(), value) : std::snprintf(buf, size, f.c_str(), static_cast<double>(value));
  };
  std::string body(64, '\0');
  int n = print(body.data(), body.size());
  // If snprintf reports an error, the conversion prints nothing.
  if (n < 0) return;
  // snprintf returns the full length even when it had to cut, so a second pass with n + 1 bytes is
  // enough. %f of 1e300, with its 301 digits before the point, takes this path.
  if (static_cast<size_t>(n) >= body.size()) {
    body.assign(static_cast<size_t>(n) + 1, '\0');
    print(body.data(), body.size());
  }
  body.resize(static_cast<size_t>(n));
  // Zeros of the width go after the sign and the 0x of %a, as printf puts them.
  size_t prefix_len = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
  // For "-0x1p+0" the prefix is "-0x", 3 characters. An infinity under %a is split in an odd
  // place, but the parts are printed next to each other because zero filling is off for it.
  if ((spec.conversion == 'a' || spec.conversion == 'A') && body.size() >= prefix_len + 2) prefix_len += 2;
  const std::string_view all(body);
  // Infinity and NaN are padded with spaces even under the 0 flag.
  pad(out, spec, all.substr(0, prefix_len), all.substr(prefix_len), std::isfinite(value));
}

void format_text(Sink& out, const Spec& spec, const void* p) {
  // zero_allowed: Windows pads strings and characters with zeros under the 0 flag.
  if (!p) {
    std::string_view null_text = "(null)";
    if (spec.precision >= 0) null_text = null_text.substr(0, spec.precision);
    pad(out, spec, {}, null_text, true);
    return;
  }
  if (!is_wide(spec)) {
    const char* s = static_cast<const char*>(p);
    // With a precision no byte beyond it is read, so the string need not be terminated within that
    // length.
    const size_t n = spec.precision >= 0 ? strnlen(s, static_cast<size_t>(spec.precision)) : std::strlen(s);
    pad(out, spec, {}, std::string_view(s, n), true);
    return;
  }
  const char16_t* w = static_cast<const char16_t*>(p);
  size_t n = 0;
  while ((spec.precision < 0 || n < static_cast<size_t>(spec.precision)) && w[n]) ++n;
  std::string narrow = utf16_to_ansi(std::u16string_view(w, n));
  // For wide text the precision limits both the UTF-16 units read and the bytes printed, because
  // one unit can become more than one byte in the ANSI code page.
  if (spec.precision >= 0 && narrow.size() > static_cast<size_t>(spec.precision)) narrow.resize(spec.precision);
  pad(out, spec, {}, narrow, true);
}

void format_pointer(Sink& out, const Spec& spec, const void* p) {
  // Windows prints pointers as upper-case hex, zero-filled to the pointer's width.
  auto v = reinterpret_cast<uintptr_t>(p);
  // Two hex digits per byte, so 16 where pointers have 64 bits. There is no terminator; the view
  // below carries the length.
  char buf[2 * sizeof(uintptr_t)];
  // Filled from the last digit backwards. The test comes before the decrement because i is
  // unsigned and could not go below 0.
  for (size_t i = sizeof(buf); i-- > 0; v >>= 4) buf[i] = "0123456789ABCDEF"[v & 0xF];
  pad(out, spec, {}, std::string_view(buf, sizeof(buf)), false);
}

}  // namespace

// strchr also finds the terminating NUL, so a zero character has to be excluded first.
bool is_float_conversion(char c) { return c != 0 && std::strchr("eEfFgGaA", c) != nullptr; }

// Moves pos past the modifier, or leaves it alone and returns None. For "I64d", trying "I" first
// would leave "64d" behind and take '6' as the conversion.
Length parse_length(std::string_view fmt, size_t& pos) {
  // Longest first where one modifier starts another.
  static constexpr std::pair<std::string_view, Length> kModifiers[] = {
      {"hh", Length::Char},    {"h", Length::Short},   {"ll", Length::Int64},  {"l", Length::Long32},
      {"I64", Length::Int64},  {"I32", Length::Long32}, {"I", Length::IntPtr}, {"z", Length::IntPtr},
      {"t", Length::IntPtr},   {"j", Length::Int64},   {"L", Length::LongDouble}, {"w", Length::Wide},
  };
  for (const auto& [text, length] : kModifiers) {
    if (fmt.substr(pos, text.size()) == text) {
      pos += text.size();
      return length;
    }
  }
  return Length::None;
}

// pos starts just behind the '%' and ends behind the conversion character. False means the text
// ran out first. Flags may come in any order and repeat; since they are read before the width,
// "08" is the zero flag and width 8.
bool parse_spec(std::string_view fmt, size_t& pos, Spec& spec) {
  for (; pos < fmt.size(); ++pos) {
    const char c = fmt[pos];
    if (c == '-')
      spec.left = true;
    else if (c == '+')
      spec.plus = true;
    else if (c == ' ')
      spec.space = true;
    else if (c == '#')
      spec.alternate = true;
    else if (c == '0')
      spec.zero = true;
    else
      break;
  }
  if (pos < fmt.size() && fmt[pos] == '*') {
    spec.width_arg = true;
    ++pos;
  } else {
    const size_t start = pos;
    const int w = read_number(fmt, pos);
    if (pos > start) spec.width = w;
  }
  if (pos < fmt.size() && fmt[pos] == '.') {
    ++pos;
    if (pos < fmt.size() && fmt[pos] == '*') {
      spec.precision_arg = true;
      ++pos;
    } else {
      // A point without digits sets precision 0, which differs from having no precision at all.
      spec.precision = read_number(fmt, pos);
    }
  }
  spec.length = parse_length(fmt, pos);
  if (pos >= fmt.size()) return false;
  // Any character is accepted here; arg_kind decides whether it is a known conversion.
  spec.conversion = fmt[pos++];
  return true;
}

// Names the type to fetch, so that callers read arguments in step with what was passed. On false
// kind is left unset.
bool arg_kind(const Spec& spec, ArgKind& kind) {
  switch (spec.conversion) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      // char and short arguments are promoted to int when passed through "...", so h and hh still
      // read an Int; format_integer cuts the value down afterwards.
      kind = spec.length == Length::Int64 ? ArgKind::Int64 : spec.length == Length::IntPtr ? ArgKind::IntPtr : ArgKind::Int;
      return true;
    case 'c':
    case 'C':
      kind = ArgKind::Int;
      return true;
    case 's':
    case 'S':
    case 'p':
    case 'n':
      kind = ArgKind::Pointer;
      return true;
    default:
      if (!is_float_conversion(spec.conversion)) return false;
      kind = spec.length == Length::LongDouble ? ArgKind::LongDouble : ArgKind::Double;
      return true;
  }
}

void format_spec(Sink& out, const Spec& given, ArgSource& args, const Dialect& dialect) {
  // Star arguments replace fields of the spec, so the work is done on a copy.
  Spec spec = given;
  if (spec.width_arg) {
    // The order is fixed: width, then precision, then the value. collect_kinds in the message code
    // assigns its slots by the same order.
    const int64_t w = static_cast<int32_t>(args.next_int(ArgKind::Int));
    if (w < 0) spec.left = true;
    // Computed in 64 bits, so negating the smallest 32-bit value does not overflow. A width of -8
    // means left-aligned in 8.
    const int64_t magnitude = w < 0 ? -w : w;
    spec.width = static_cast<int>(magnitude > kMaxField ? kMaxField : magnitude);
  }
  if (spec.precision_arg) {
    const int64_t p = static_cast<int32_t>(args.next_int(ArgKind::Int));
    // A negative precision counts as none given.
    spec.precision = p < 0 ? -1 : static_cast<int>(p > kMaxField ? kMaxField : p);
  }
  const char conv = spec.conversion;
  // A dialect without floats also lacks %o and %n; there they are treated like unknown letters.
  const bool full_only = conv == 'o' || conv == 'n' || is_float_conversion(conv);
  ArgKind kind;
  if (!arg_kind(spec, kind) || (full_only && !dialect.floats)) {
    // Windows prints the character of a conversion it does not know and reads no argument.
    out.put(conv);
    return;
  }
  switch (conv) {
    case 'c':
    case 'C': {
      const auto v = args.next_int(ArgKind::Int);
      const std::string text =
          is_wide(spec) ? utf16_to_ansi(std::u16string(1, static_cast<char16_t>(v))) : std::string(1, static_cast<char>(v));
      pad(out, spec, {}, text, true);
      return;
    }
    case 's':
    case 'S':
      format_text(out, spec, args.next_pointer());
      return;
    case 'p':
      format_pointer(out, spec, args.next_pointer());
      return;
    case 'n':
      // The argument is still fetched, so the conversions after it stay in step.
      args.next_pointer();  // never written through: a format must not write memory
      return;
    default:
      if (kind == ArgKind::Double || kind == ArgKind::LongDouble)
        format_real(out, spec, args.next_real(kind));
      else
        format_integer(out, spec, args.next_int(kind));
      return;
  }
}

// Ends at the end of the format or as soon as the sink is full, in which case the remaining
// arguments are never read.
void format_all(Sink& out, std::string_view fmt, ArgSource& args, const Dialect& dialect) {
  size_t pos = 0;
  while (pos < fmt.size() && !out.full()) {
    const char c = fmt[pos++];
    if (c != '%') {
      out.put(c);
      continue;
    }
    // Only "%%" written directly is an escape; with flags between the signs it goes through
    // parse_spec.
    if (pos < fmt.size() && fmt[pos] == '%') {
      out.put('%');
      ++pos;
      continue;
    }
    Spec spec;
    if (!parse_spec(fmt, pos, spec)) return;  // a format that ends inside a conversion
    format_spec(out, spec, args, dialect);
  }
}

// Each case must match the type the caller really passed, since va_arg cannot check it.
int64_t VaListSource::next_int(ArgKind kind) {
  switch (kind) {
    case ArgKind::Int64:
      return va_arg(args_, long long);
    case ArgKind::IntPtr:
      return va_arg(args_, intptr_t);
    default:
      return va_arg(args_, int);
  }
}

const void* VaListSource::next_pointer() { return va_arg(args_, const void*); }

long double VaListSource::next_real(ArgKind kind) {
  if (kind == ArgKind::LongDouble) return va_arg(args_, long double);
  // A float argument arrives as a double through "...".
  return va_arg(args_, double);
}

}  // namespace qv::text::detail

namespace qv::text {

// A null format gives an empty string, and args is then not touched.
std::string vformat(const char* fmt, va_list args) {
  std::string out;
  if (!fmt) return out;
  detail::Sink sink(out, detail::kFullPrintf.limit);
  detail::VaListSource source(args);
  detail::format_all(sink, fmt, source, detail::kFullPrintf);
  return out;
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string out = vformat(fmt, args);
  va_end(args);
  return out;
}

namespace {

const char* kind_name(char kind) { return kind == 'd' ? "an integer" : "a text"; }

std::string arguments_named(std::string_view kinds) {
  if (kinds.empty()) return "no argument";
  std::string text;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // Three kinds read as "an integer, a text and an integer".
    if (i) text += i + 1 == kinds.size() ? " and " : ", ";
    text += kind_name(kinds[i]);
  }
  return text;
}

}  // namespace

// Compares a format with a list of argument kinds, 'd' for an integer and 's' for a text, without
// formatting anything. The result is empty on a match, otherwise a phrase describing the first
// mismatch. It accepts less than parse_spec does: stars, floats, pointers and modifiers such as ll
// are all reported.
std::string format_mismatch(const char* fmt, std::string_view kinds, bool every) {
  if (!fmt) return "there is no text";
  const std::string given = "the code gives " + arguments_named(kinds);
  size_t next = 0;
  // The body leaves p on the conversion character, and the loop's own step moves past it.
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') continue;
    const char* start = p;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    // A size is fine for integers but refuses a %s, where it would select narrow or wide
    // characters.
    bool sized = false;
    if (*p == 'h') {
      sized = true;
      if (*++p == 'h') ++p;
    } else if (*p == 'l') {
      sized = true;
      ++p;
    }
    const std::string conversion(start, *p ? p + 1 : p);
    const std::string which = "its conversion " + std::to_string(next + 1) + " \"" + conversion + "\"";
    // Must come before the strchr below, which would find the NUL at the end of its list and take
    // it for an integer conversion.
    if (*p == '\0') return which + " is cut short at the end of the text; " + given;
    char kind;
    if (std::strchr("diuxXoc", *p)) kind = 'd';
    else if (*p == 's' && !sized) kind = 's';
    else return which + " is not one that reads an integer or a text; " + given;
    // next counts the conversions matched so far, so reaching the size of kinds means this one has
    // no argument left.
    if (next == kinds.size()) return which + " reads an argument past those given; " + given;
    if (kinds[next] != kind)
      return which + " reads " + kind_name(kind) + " where the code gives " + kind_name(kinds[next]);
    ++next;
  }
  // Unused arguments are an error only on request; the matched part of kinds names what the text
  // does read.
  if (every && next < kinds.size())
    return "it reads " + (next == 0 ? std::string("no argument") : arguments_named(kinds.substr(0, next))) +
           " where " + given;
  return "";
}

// Arguments left over are acceptable here, but a null format never fits.
bool format_fits(const char* fmt, std::string_view kinds) { return fmt && format_mismatch(fmt, kinds, false).empty(); }

}  // namespace qv::text

// There is no buffer size to check, so lpOut must have room for the longest text the dialect's
// limit allows, plus the NUL. A null format writes an empty string and returns 0.
int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist) {
  if (!lpOut) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // The text is complete before lpOut is written, so an argument that points into lpOut is still
  // read unchanged.
  std::string out;
  if (lpFmt) {
    qv::text::detail::Sink sink(out, qv::text::detail::kWsprintf.limit);
    qv::text::detail::VaListSource source(arglist);
    qv::text::detail::format_all(sink, lpFmt, source, qv::text::detail::kWsprintf);
  }
  // Copied by length, so a NUL printed by %c does not cut the text short and is included in the
  // returned count.
  std::memcpy(lpOut, out.data(), out.size());
  lpOut[out.size()] = '\0';
  return static_cast<int>(out.size());
}

int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
  va_list args;
  va_start(args, lpFmt);
  const int n = wvsprintfA(lpOut, lpFmt, args);
  va_end(args);
  return n;
}
