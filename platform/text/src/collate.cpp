// CompareStringA and the word sort behind lstrcmp: each character becomes a collation element with
// one weight per level (base letter, accent, case, kana type, width); strings compare level by level.
#include <cstring>
#include <string>
#include <vector>

#include "codepage_internal.h"
#include "text/strings.h"

namespace qv::text {

namespace {

// Accent (second-level) weights.
enum Accent : uint8_t {
  kNoAccent,
  kAcute,
  kGrave,
  kCircumflex,
  kDiaeresis,
  kTilde,
  kRing,
  kCedilla,
  kStroke,
  kCaron,
  kOrdinal,
  kLigature,  // one character that sorts as two letters
  kHook,
  kSuperscript,
  kEth,
};

// Primary weights fall in bands so that symbols sort before digits, digits before letters.
constexpr uint32_t kDigitBand = 0x10000;
constexpr uint32_t kLatinBand = 0x20000;
constexpr uint32_t kLetterBand = 0x30000;
constexpr uint32_t kKanaBand = 0x40000;
constexpr uint32_t kIdeographBand = 0x50000;

struct Element {
  uint32_t primary;
  uint8_t accent;
  uint8_t upper;      // lower case sorts before upper case
  uint8_t katakana;   // hiragana before katakana
  uint8_t width;      // 0 normal, 1 full-width, 2 half-width
};

// A character word sort passes over (hyphen, apostrophe, controls), with where it stood.
struct Special {
  uint32_t position;
  char16_t c;
  auto operator<=>(const Special&) const = default;
};

struct SortKey {
  std::vector<Element> elements;
  std::vector<Special> specials;
};

// Lower-case Latin-1 and Windows-1252 letters as base letters and an accent; '\0' where unused.
struct Decomposition {
  char16_t c;
  char base;
  char second;  // the second letter of a ligature
  Accent accent;
};

constexpr Decomposition kDecompositions[] = {
    {0xAA, 'a', 0, kOrdinal},   {0xBA, 'o', 0, kOrdinal},    {0xDF, 's', 's', kLigature}, {0xE0, 'a', 0, kGrave},
    {0xE1, 'a', 0, kAcute},     {0xE2, 'a', 0, kCircumflex}, {0xE3, 'a', 0, kTilde},      {0xE4, 'a', 0, kDiaeresis},
    {0xE5, 'a', 0, kRing},      {0xE6, 'a', 'e', kLigature}, {0xE7, 'c', 0, kCedilla},    {0xE8, 'e', 0, kGrave},
    {0xE9, 'e', 0, kAcute},     {0xEA, 'e', 0, kCircumflex}, {0xEB, 'e', 0, kDiaeresis},  {0xEC, 'i', 0, kGrave},
    {0xED, 'i', 0, kAcute},     {0xEE, 'i', 0, kCircumflex}, {0xEF, 'i', 0, kDiaeresis},  {0xF0, 'd', 0, kEth},
    {0xF1, 'n', 0, kTilde},     {0xF2, 'o', 0, kGrave},      {0xF3, 'o', 0, kAcute},      {0xF4, 'o', 0, kCircumflex},
    {0xF5, 'o', 0, kTilde},     {0xF6, 'o', 0, kDiaeresis},  {0xF8, 'o', 0, kStroke},     {0xF9, 'u', 0, kGrave},
    {0xFA, 'u', 0, kAcute},     {0xFB, 'u', 0, kCircumflex}, {0xFC, 'u', 0, kDiaeresis},  {0xFD, 'y', 0, kAcute},
    {0xFF, 'y', 0, kDiaeresis}, {0x153, 'o', 'e', kLigature}, {0x161, 's', 0, kCaron},    {0x17E, 'z', 0, kCaron},
    {0x192, 'f', 0, kHook},
};

const Decomposition* find_decomposition(char16_t c) {
  for (const auto& d : kDecompositions)
    if (d.c == c) return &d;
  return nullptr;
}

// Full-width forms of the half-width katakana U+FF61-U+FF9F.
constexpr char16_t kHalfWidthKana[63] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5,
    0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC,
    0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
    0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C,
};

// Full-width signs U+FFE0-U+FFE6 and the normal characters they stand for.
constexpr char16_t kFullWidthSigns[7] = {0x00A2, 0x00A3, 0x00AC, 0x00AF, 0x00A6, 0x00A5, 0x20A9};

// The katakana that a following half-width voiced (U+FF9E) or semi-voiced (U+FF9F) mark joins with.
char16_t compose_voiced(char16_t kana, char16_t mark) {
  const bool k_to_t = (kana >= 0x30AB && kana <= 0x30C1 && (kana & 1)) || (kana >= 0x30C4 && kana <= 0x30C8 && !(kana & 1));
  const bool h_row = kana >= 0x30CF && kana <= 0x30DB && (kana - 0x30CF) % 3 == 0;
  if (mark == 0xFF9E) {
    if (k_to_t || h_row) return kana + 1;
    if (kana == 0x30A6) return 0x30F4;
  }
  if (mark == 0xFF9F && h_row) return kana + 2;
  return 0;
}

bool is_word_sort_special(char16_t c) { return c == u'-' || c == u'\'' || c == 0xAD || c == 0x2010 || c == 0x2011; }

bool is_control(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

SortKey make_key(std::u16string_view s, DWORD flags) {
  SortKey key;
  key.elements.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t original = s[i];
    char16_t c = original;
    Element e{0, kNoAccent, 0, 0, 0};

    if (c >= 0xFF01 && c <= 0xFF5E) {
      c = static_cast<char16_t>(c - 0xFEE0);
      e.width = 1;
    } else if (c == 0x3000) {
      c = u' ';
      e.width = 1;
    } else if (c >= 0xFFE0 && c <= 0xFFE6) {
      c = kFullWidthSigns[c - 0xFFE0];
      e.width = 1;
    } else if (c >= 0xFF61 && c <= 0xFF9F) {
      c = kHalfWidthKana[c - 0xFF61];
      e.width = 2;
      if (i + 1 < s.size()) {
        if (char16_t voiced = compose_voiced(c, s[i + 1])) {
          c = voiced;
          ++i;
        }
      }
    }

    if ((c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E) {
      c = static_cast<char16_t>(c + 0x60);
    } else if ((c >= 0x30A1 && c <= 0x30F6) || c == 0x30FD || c == 0x30FE) {
      e.katakana = 1;
    }

    if (is_control(c) || (!(flags & SORT_STRINGSORT) && is_word_sort_special(c))) {
      key.specials.push_back({static_cast<uint32_t>(key.elements.size()), original});
      continue;
    }

    const char16_t lower = detail::unicode_lower(c);
    if (lower != c) {
      e.upper = 1;
      c = lower;
    }

    if (c >= u'0' && c <= u'9') {
      e.primary = kDigitBand + (c - u'0');
    } else if (c == 0xB9 || c == 0xB2 || c == 0xB3) {
      e.primary = kDigitBand + (c == 0xB9 ? 1 : c == 0xB2 ? 2 : 3);
      e.accent = kSuperscript;
    } else if (c >= u'a' && c <= u'z') {
      e.primary = kLatinBand + (c - u'a');
    } else if (c == 0xFE) {
      e.primary = kLatinBand + 26;  // thorn after z
    } else if (c == 0xB5) {
      e.primary = kLatinBand + 27;  // micro sign
    } else if (const Decomposition* d = find_decomposition(c)) {
      e.primary = kLatinBand + (d->base - 'a');
      e.accent = d->accent;
      if (d->second) {
        key.elements.push_back(e);
        e.primary = kLatinBand + (d->second - 'a');
      }
    } else if (c >= 0x30A1 && c <= 0x30FF) {
      e.primary = kKanaBand + c;
    } else if (c >= 0x4E00 && c <= 0x9FFF) {
      e.primary = kIdeographBand + c;
    } else if (detail::unicode_is_alpha(c)) {
      e.primary = kLetterBand + c;
    } else {
      e.primary = c;  // symbols and punctuation, in code point order
    }
    key.elements.push_back(e);
  }
  return key;
}

template <class Weight>
int compare_level(const std::vector<Element>& a, const std::vector<Element>& b, Weight weight) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    auto x = weight(a[i]);
    auto y = weight(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int compare_keys(const SortKey& a, const SortKey& b, DWORD flags) {
  if (int r = compare_level(a.elements, b.elements, [](const Element& e) { return e.primary; })) return r;
  if (int r = compare_level(a.elements, b.elements, [](const Element& e) { return e.accent; })) return r;
  if (!(flags & NORM_IGNORECASE))
    if (int r = compare_level(a.elements, b.elements, [](const Element& e) { return e.upper; })) return r;
  if (!(flags & NORM_IGNOREKANATYPE))
    if (int r = compare_level(a.elements, b.elements, [](const Element& e) { return e.katakana; })) return r;
  if (!(flags & NORM_IGNOREWIDTH))
    if (int r = compare_level(a.elements, b.elements, [](const Element& e) { return e.width; })) return r;
  auto r = a.specials <=> b.specials;
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// A primary weight as 1 or 3 bytes, in the order of the weights and with no code the beginning of
// another: the ASCII symbols, the digits and the Latin letters (nearly every character of a name or
// a number) take one byte; every code begins with a byte above 0, which ends the primary level.
size_t put_primary(uint32_t primary, char* out) {
  auto one = [out](unsigned code) {
    out[0] = static_cast<char>(code);
    return size_t{1};
  };
  auto three = [out](unsigned first, uint32_t low16) {
    out[0] = static_cast<char>(first);
    out[1] = static_cast<char>(low16 >> 8);
    out[2] = static_cast<char>(low16);
    return size_t{3};
  };
  if (primary < 0x20) return three(0x01, primary);
  if (primary < 0x7F) return one(0x02 + (primary - 0x20));  // up to 0x60
  if (primary < kDigitBand) return three(0x61, primary);
  if (primary < kDigitBand + 10) return one(0x62 + (primary - kDigitBand));
  if (primary < kLatinBand) return three(0x6C, primary - kDigitBand);
  if (primary < kLatinBand + 28) return one(0x6D + (primary - kLatinBand));  // up to 0x88
  if (primary < kLetterBand) return three(0x89, primary - kLatinBand);
  if (primary < kKanaBand) return three(0x8A, primary - kLetterBand);
  if (primary < kIdeographBand) return three(0x8B, primary - kKanaBand);
  return three(0x8C, primary - kIdeographBand);
}

// The key's bytes compare as compare_keys compares: the primary weights (put_primary) and a 0
// after them, so that a key whose weights begin another's sorts first; then for each further level
// the flags keep, its weights plus 1 with the trailing 1s left out, and a 0 (the levels are as
// long as the primary level, so a weight that is not there was the lowest); then each
// passed-over character as 1, its position and the character, and a 0.
void append_key(const SortKey& key, DWORD flags, std::string& out) {
  const auto put = [&out](uint32_t v, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
  };
  for (const Element& e : key.elements) {
    char code[3];
    out.append(code, put_primary(e.primary, code));
  }
  out += '\0';
  const auto level = [&](auto weight) {
    const size_t start = out.size();
    size_t end = start;
    for (const Element& e : key.elements) {
      out += static_cast<char>(weight(e) + 1);
      if (weight(e)) end = out.size();
    }
    out.resize(end);
    out += '\0';
  };
  level([](const Element& e) { return e.accent; });
  if (!(flags & NORM_IGNORECASE)) level([](const Element& e) { return e.upper; });
  if (!(flags & NORM_IGNOREKANATYPE)) level([](const Element& e) { return e.katakana; });
  if (!(flags & NORM_IGNOREWIDTH)) level([](const Element& e) { return e.width; });
  for (const Special& special : key.specials) {
    out += '\1';
    put(special.position, 4);
    put(special.c, 2);
  }
  out += '\0';
}

}  // namespace

std::string collation_key(std::string_view text, DWORD flags) {
  std::u16string wide;
  detail::decode_ansi(detail::current_code_page(), text, wide, false);
  std::string out;
  append_key(make_key(wide, flags), flags, out);
  return out;
}

CollationKeys::CollationKeys(DWORD flags) : flags_(flags) {
  const auto& cp = detail::current_code_page();
  single_byte_ = true;
  for (int b = 0; b < 256; ++b) single_byte_ = single_byte_ && !cp.is_lead_byte(static_cast<unsigned char>(b));
  if (!single_byte_) return;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    std::u16string wide;
    detail::decode_ansi(cp, std::string_view(&byte, 1), wide, false);
    const SortKey key = make_key(wide, flags);
    Byte& entry = bytes_[b];
    // One byte is one character here: no element or special of a lone byte depends on another.
    if (key.elements.size() > 2 || key.specials.size() > 1 || (key.specials.size() && key.elements.size())) {
      single_byte_ = false;
      return;
    }
    entry.special = !key.specials.empty();
    if (entry.special) {
      entry.c = key.specials[0].c;
      entry.marks |= 1 << 4;
    }
    entry.elements = static_cast<uint8_t>(key.elements.size());
    for (size_t i = 0; i < key.elements.size(); ++i) {
      const Element& e = key.elements[i];
      entry.primary_length =
          static_cast<uint8_t>(entry.primary_length + put_primary(e.primary, entry.primary + entry.primary_length));
      entry.levels[0][i] = static_cast<char>(e.accent);
      entry.levels[1][i] = static_cast<char>(e.upper);
      entry.levels[2][i] = static_cast<char>(e.katakana);
      entry.levels[3][i] = static_cast<char>(e.width);
      for (int level = 0; level < 4; ++level)
        if (entry.levels[level][i]) entry.marks |= 1 << level;
    }
  }
}

void CollationKeys::append(std::string_view text, std::string& out) const {
  // At most 6 primary bytes, 8 bytes of the further levels and 7 bytes of a special a character,
  // and the five ends: short texts are built on the stack, without clearing a buffer first.
  constexpr size_t kShort = 160;
  if (!single_byte_ || text.size() > kShort) {
    out += collation_key(text, flags_);
    return;
  }
  char key[21 * kShort + 5];
  char* p = key;
  unsigned marks = 0;  // which levels (and the specials) the text has more than lowest weights in
  for (unsigned char b : text) {
    const Byte& entry = bytes_[b];
    std::memcpy(p, entry.primary, 6);
    p += entry.primary_length;
    marks |= entry.marks;
  }
  *p++ = '\0';
  const bool kept[4] = {true, !(flags_ & NORM_IGNORECASE), !(flags_ & NORM_IGNOREKANATYPE), !(flags_ & NORM_IGNOREWIDTH)};
  for (int level = 0; level < 4; ++level) {
    if (!kept[level]) continue;
    if (!(marks & (1u << level))) {  // only lowest weights: all left out
      *p++ = '\0';
      continue;
    }
    char* end = p;  // after the last weight above the lowest
    for (unsigned char b : text) {
      const Byte& entry = bytes_[b];
      for (int i = 0; i < entry.elements; ++i) {
        *p++ = static_cast<char>(entry.levels[level][i] + 1);
        if (entry.levels[level][i]) end = p;
      }
    }
    p = end;
    *p++ = '\0';
  }
  uint32_t position = 0;
  for (unsigned char b : (marks & (1u << 4)) ? text : std::string_view()) {
    const Byte& entry = bytes_[b];
    if (entry.special) {
      const char special[7] = {'\1', static_cast<char>(position >> 24), static_cast<char>(position >> 16),
                               static_cast<char>(position >> 8), static_cast<char>(position),
                               static_cast<char>(entry.c >> 8), static_cast<char>(entry.c)};
      std::memcpy(p, special, 7);
      p += 7;
    }
    position += entry.elements;
  }
  *p++ = '\0';
  out.append(key, static_cast<size_t>(p - key));
}

int collate(std::string_view a, std::string_view b, DWORD flags) {
  const auto& cp = detail::current_code_page();
  std::u16string wa, wb;
  detail::decode_ansi(cp, a, wa, false);
  detail::decode_ansi(cp, b, wb, false);
  return compare_keys(make_key(wa, flags), make_key(wb, flags), flags);
}

namespace detail {

bool is_known_locale(LCID locale) {
  if (locale >> 16) return false;  // sort identifiers other than the default
  switch (LANGIDFROMLCID(locale)) {
    case 0x0000:
    case LANG_USER_DEFAULT:
    case LANG_SYSTEM_DEFAULT:
    case MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US):
    case MAKELANGID(LANG_ENGLISH, SUBLANG_NEUTRAL):
      return true;
    default:
      return false;
  }
}

}  // namespace detail

}  // namespace qv::text

int WINAPI CompareStringA(LCID Locale, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1, LPCSTR lpString2,
                          int cchCount2) {
  const DWORD allowed = NORM_IGNORECASE | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH | SORT_STRINGSORT | LOCALE_USE_CP_ACP;
  if (dwCmpFlags & ~allowed) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (!lpString1 || !lpString2 || !qv::text::detail::is_known_locale(Locale)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto view = [](LPCSTR s, int count) {
    return std::string_view(s, count < 0 ? std::strlen(s) : strnlen(s, static_cast<size_t>(count)));
  };
  const int r = qv::text::collate(view(lpString1, cchCount1), view(lpString2, cchCount2), dwCmpFlags);
  return CSTR_EQUAL + r;
}
