// Unicode case and letter classes for the scripts of the layer's code pages, and the UTF-8 codec.
#include "codepage_internal.h"

namespace qv::text::detail {

namespace {

// Maps case and classifies single UTF-16 units by fixed ranges, and converts whole strings between
// UTF-8 and UTF-16. The case and class functions see one unit at a time, so characters above
// U+FFFF are beyond them, and a unit with no listed partner comes back unchanged. Both converters
// append to the output without clearing it. In strict mode they return false at the first
// malformed sequence, leaving what was already appended; otherwise they emit kReplacementChar and
// continue.
bool within(char16_t c, char16_t lo, char16_t hi) { return c >= lo && c <= hi; }

}  // namespace

char16_t unicode_upper(char16_t c) {
  if (within(c, u'a', u'z')) return c - 0x20;
  if (c < 0x80) return c;
  // 0xF7 is the division sign, sitting among the letters; 0xD7, the multiplication sign, is its
  // counterpart in unicode_lower.
  if (within(c, 0xE0, 0xFE) && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (within(c, 0x100, 0x17F)) {
    // Latin Extended-A pairs alternate upper/lower, with the block split around 0x138.
    if (c == 0x130 || c == 0x131) return c;  // dotted and dotless i have no simple pair
    // Capitals are even here, so 0x101 gives 0x100. In the ranges of the next test they are odd,
    // so 0x13A gives 0x139. 0x138, 0x149, 0x178 and 0x17F are in neither and stay as they are.
    if (within(c, 0x100, 0x137) || within(c, 0x14A, 0x177)) return (c & 1) ? c - 1 : c;
    if (within(c, 0x139, 0x148) || within(c, 0x179, 0x17E)) return (c & 1) ? c : c - 1;
    return c;
  }
  if (c == 0x192) return 0x191;
  // Final sigma, 0x3C2, is left alone: subtracting 0x20 would give 0x3A2, which is unassigned.
  if (within(c, 0x3B1, 0x3C9) && c != 0x3C2) return c - 0x20;
  if (within(c, 0x430, 0x44F)) return c - 0x20;
  if (within(c, 0x450, 0x45F)) return c - 0x50;
  if (within(c, 0xFF41, 0xFF5A)) return c - 0x20;
  return c;
}

char16_t unicode_lower(char16_t c) {
  if (within(c, u'A', u'Z')) return c + 0x20;
  if (c < 0x80) return c;
  if (within(c, 0xC0, 0xDE) && c != 0xD7) return c + 0x20;
  // Has to come before the block test below, which would return 0x178 unchanged; its lower case
  // lies outside the block, in Latin-1.
  if (c == 0x178) return 0xFF;
  if (within(c, 0x100, 0x17F)) {
    if (c == 0x130 || c == 0x131) return c;
    if (within(c, 0x100, 0x137) || within(c, 0x14A, 0x177)) return (c & 1) ? c : c + 1;
    if (within(c, 0x139, 0x148) || within(c, 0x179, 0x17E)) return (c & 1) ? c + 1 : c;
    return c;
  }
  if (c == 0x191) return 0x192;
  if (within(c, 0x391, 0x3A9) && c != 0x3A2) return c + 0x20;
  if (within(c, 0x410, 0x42F)) return c + 0x20;
  if (within(c, 0x400, 0x40F)) return c + 0x50;
  if (within(c, 0xFF21, 0xFF3A)) return c + 0x20;
  return c;
}

bool unicode_is_alpha(char16_t c) {
  if (c < 0x80) return within(c, u'A', u'Z') || within(c, u'a', u'z');
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  if (within(c, 0xC0, 0xFF)) return c != 0xD7 && c != 0xF7;
  if (within(c, 0x100, 0x24F)) return true;  // Latin Extended-A and -B
  if (within(c, 0x391, 0x3A9) || within(c, 0x3B1, 0x3C9)) return c != 0x3A2;
  if (within(c, 0x400, 0x45F)) return true;
  if (within(c, 0x3041, 0x3096) || within(c, 0x309D, 0x309F)) return true;  // hiragana
  // The gap at 0x30FB is the katakana middle dot, which is punctuation.
  if (within(c, 0x30A1, 0x30FA) || within(c, 0x30FC, 0x30FF)) return true;  // katakana, prolonged sound mark
  if (within(c, 0x4E00, 0x9FFF)) return true;                            // CJK ideographs
  if (within(c, 0xFF21, 0xFF3A) || within(c, 0xFF41, 0xFF5A)) return true;  // full-width Latin
  return within(c, 0xFF66, 0xFF9F);                                       // half-width katakana
}

bool unicode_is_digit(char16_t c) { return within(c, u'0', u'9') || within(c, 0xFF10, 0xFF19); }

bool utf8_to_utf16(std::string_view in, std::u16string& out, bool strict) {
  size_t i = 0;
  const size_t n = in.size();
  auto byte = [&](size_t k) { return static_cast<unsigned char>(in[k]); };
  while (i < n) {
    unsigned char b = byte(i);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    // Length and the range of the second byte, which excludes overlong forms, surrogates and
    // values above U+10FFFF.
    int length = 0;
    // Only the second byte ever has a narrower range. For example, E0 80 would be an overlong
    // form, so E0 requires at least A0.
    unsigned char lo = 0x80, hi = 0xBF;
    if (within(b, 0xC2, 0xDF)) {
      length = 2;
    } else if (within(b, 0xE0, 0xEF)) {
      length = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (within(b, 0xF0, 0xF4)) {
      length = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    // The lead byte gives the top bits and each later byte adds six: E2 82 AC builds 0x2, 0x82,
    // then 0x20AC.
    char32_t cp = length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    size_t k = i + 1;
    bool ok = length != 0;
    for (int e = 1; ok && e < length; ++e, ++k) {
      unsigned char t = k < n ? byte(k) : 0;
      ok = k < n && (e == 1 ? within(t, lo, hi) : within(t, 0x80, 0xBF));
      if (ok) cp = (cp << 6) | (t & 0x3F);
    }
    if (!ok) {
      // The maximal broken prefix becomes one U+FFFD; the byte that broke it starts anew.
      if (strict) return false;
      out.push_back(kReplacementChar);
      // The loop steps k once more after a failure, so k - 1 is the offending byte, or n if the
      // input ended. For E2 82 41 that is index 2, and the 'A' is kept. A byte that cannot lead is
      // skipped by itself, which ensures progress.
      i = length == 0 ? i + 1 : k - 1;
      continue;
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i = k;
  }
  return true;
}

bool utf16_to_utf8(std::u16string_view in, std::string& out, bool strict) {
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t cp = in[i];
    // A high surrogate counts only with a low one right after it; the pair is then consumed
    // together. Any other surrogate falls to the next branch as unpaired.
    if (within(in[i], 0xD800, 0xDBFF) && i + 1 < in.size() && within(in[i + 1], 0xDC00, 0xDFFF)) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (within(in[i], 0xD800, 0xDFFF)) {
      if (strict) return false;
      cp = kReplacementChar;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return true;
}

}  // namespace qv::text::detail
