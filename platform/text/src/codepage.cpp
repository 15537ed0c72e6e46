// Windows-1252, the current ANSI code page, case mapping in it and the C++ conversions.
#include "text/codepage.h"

#include <atomic>

#include "codepage_internal.h"

namespace qv::text {

namespace detail {

// Runs virtual decode and encode, so it has to be called from the derived class's constructor, not
// from CodePage's, where they are still pure.
void CodePage::build_case_tables() {
  for (int b = 0; b < 256; ++b) {
    // Identity is the starting value, so each byte skipped or left unmapped below keeps its own
    // value. change_case and compare_nocase rely on this for lead bytes.
    upper_[b] = lower_[b] = static_cast<unsigned char>(b);
    if (is_lead_byte(static_cast<unsigned char>(b))) continue;
    const std::string byte(1, static_cast<char>(b));
    size_t pos = 0;
    char16_t c = 0;
    if (!decode(byte, pos, c)) continue;
    std::string mapped;
    // The tables hold one byte per entry, so a case partner that is missing from the code page or
    // needs two bytes is ignored.
    if (encode(unicode_upper(c), mapped) && mapped.size() == 1) upper_[b] = static_cast<unsigned char>(mapped[0]);
    mapped.clear();
    if (encode(unicode_lower(c), mapped) && mapped.size() == 1) lower_[b] = static_cast<unsigned char>(mapped[0]);
  }
}

namespace {

// 0x80-0x9F of Windows-1252; the five bytes it leaves undefined map to the C1 controls, as Windows
// maps them, so every byte round-trips.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

class Windows1252 final : public CodePage {
 public:
  Windows1252() { build_case_tables(); }
  UINT id() const override { return kWindowsLatin1; }
  bool is_lead_byte(unsigned char) const override { return false; }
  bool decode(std::string_view in, size_t& pos, char16_t& c) const override {
    // There is no end check: the caller must pass pos < in.size(), as the loop in decode_ansi
    // does.
    auto b = static_cast<unsigned char>(in[pos++]);
    c = (b >= 0x80 && b < 0xA0) ? kHigh1252[b - 0x80] : b;
    return true;
  }
  bool encode(char16_t c, std::string& out) const override {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out.push_back(static_cast<char>(c));
      return true;
    }
    // The index in the table gives the byte: U+20AC is found at 0 and becomes 0x80, U+0178 at 31
    // and becomes 0x9F. U+0080 is not in the table and fails, because byte 0x80 belongs to the
    // euro sign.
    for (int i = 0; i < 32; ++i) {
      if (kHigh1252[i] == c) {
        out.push_back(static_cast<char>(0x80 + i));
        return true;
      }
    }
    return false;
  }
};

// Null until set_code_page succeeds; current_code_page then falls back to Windows-1252.
std::atomic<const CodePage*> g_current{nullptr};

}  // namespace

const CodePage& windows_1252() {
  static const Windows1252 cp;
  return cp;
}

const CodePage& current_code_page() {
  // Pairs with the release store in set_code_page, so a thread that sees the new pointer also sees
  // the finished object behind it.
  const CodePage* cp = g_current.load(std::memory_order_acquire);
  return cp ? *cp : windows_1252();
}

const CodePage* find_code_page(UINT code_page) {
  switch (code_page) {
    case 0:  // CP_ACP
    case 3:  // CP_THREAD_ACP
      return &current_code_page();
    case kWindowsLatin1:
      return &windows_1252();
    case kShiftJis:
      return &shift_jis();
    default:
      return nullptr;
  }
}

void change_case(char* s, size_t n, bool upper) {
  const CodePage& cp = current_code_page();
  for (size_t i = 0; i < n; ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    // A lead byte in the last position has no trail byte to skip; it falls through to the table,
    // which maps it to itself.
    if (cp.is_lead_byte(b) && i + 1 < n) {
      ++i;
      continue;
    }
    s[i] = static_cast<char>(upper ? cp.upper(b) : cp.lower(b));
  }
}

bool decode_ansi(const CodePage& cp, std::string_view in, std::u16string& out, bool strict) {
  size_t pos = 0;
  while (pos < in.size()) {
    char16_t c = 0;
    // Without strict, the default character that decode left in c is appended. With strict, out
    // keeps what was decoded before the failure. The loop ends only because decode moves pos on,
    // even for bad input.
    if (!cp.decode(in, pos, c) && strict) return false;
    out.push_back(c);
  }
  return true;
}

void encode_ansi(const CodePage& cp, std::u16string_view in, std::string& out, std::string_view default_char,
                 bool* used_default) {
  for (char16_t c : in) {
    if (!cp.encode(c, out)) {
      out.append(default_char);
      // The flag is only ever set to true, so the caller has to clear it first.
      if (used_default) *used_default = true;
    }
  }
}

}  // namespace detail

bool set_code_page(UINT code_page) {
  // Only concrete code pages are accepted. The aliases 0 and 3 are refused here, as find_code_page
  // would resolve them to the page already in use.
  if (code_page != kWindowsLatin1 && code_page != kShiftJis) return false;
  detail::g_current.store(detail::find_code_page(code_page), std::memory_order_release);
  return true;
}

UINT code_page() { return detail::current_code_page().id(); }

bool is_lead_byte(unsigned char b) { return detail::current_code_page().is_lead_byte(b); }

std::size_t fitting_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  const auto& cp = detail::current_code_page();
  std::size_t end = 0;
  while (end < max_bytes) {
    // The walk starts at the beginning because a byte's role depends on those before it. For a
    // one-byte character followed by a two-byte one, max_bytes 2 gives 1: the next step would
    // reach 3 and split the pair.
    const std::size_t next = end + (cp.is_lead_byte(static_cast<unsigned char>(text[end])) ? 2 : 1);
    if (next > max_bytes) break;
    end = next;
  }
  return end;
}

unsigned char to_upper(unsigned char c) { return detail::current_code_page().upper(c); }
unsigned char to_lower(unsigned char c) { return detail::current_code_page().lower(c); }

std::string to_upper(std::string_view s) {
  std::string out(s);
  detail::change_case(out.data(), out.size(), true);
  return out;
}

std::string to_lower(std::string_view s) {
  std::string out(s);
  detail::change_case(out.data(), out.size(), false);
  return out;
}

// Orders by upper-cased byte values, not by the collation weights of CompareStringA: "abc" against
// "ABD" gives -1 because C is below D. If one string is the beginning of the other, the shorter
// sorts first.
int compare_nocase(std::string_view a, std::string_view b) {
  const detail::CodePage& cp = detail::current_code_page();
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  bool in_trail = false;  // both sides agree byte for byte up to i, so they are in step
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    // Trail bytes are compared unchanged, since 0x41 and 0x61 after a lead byte belong to
    // different characters, not to two cases of one.
    if (!in_trail) {
      x = cp.upper(x);
      y = cp.upper(y);
    }
    if (x != y) return x < y ? -1 : 1;
    in_trail = !in_trail && cp.is_lead_byte(x);
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::u16string ansi_to_utf16(std::string_view ansi) {
  std::u16string out;
  detail::decode_ansi(detail::current_code_page(), ansi, out, false);
  return out;
}

std::string utf16_to_ansi(std::u16string_view text) {
  std::string out;
  detail::encode_ansi(detail::current_code_page(), text, out, "?", nullptr);
  return out;
}

std::string ansi_to_utf8(std::string_view ansi) {
  std::string out;
  detail::utf16_to_utf8(ansi_to_utf16(ansi), out, false);
  return out;
}

std::string utf8_to_ansi(std::string_view utf8) {
  std::u16string wide;
  // Not strict, so malformed UTF-8 becomes U+FFFD here, which Windows-1252 cannot hold and
  // utf16_to_ansi then writes as "?".
  detail::utf8_to_utf16(utf8, wide, false);
  return utf16_to_ansi(wide);
}

}  // namespace qv::text
