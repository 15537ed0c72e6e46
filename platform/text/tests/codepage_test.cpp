// The current code page, case mapping in it and the C++ conversions.
#include "text/codepage.h"

#include <gtest/gtest.h>

#include "code_page_scope.h"
#include "text/strings.h"

using qv::test::CodePageScope;
namespace text = qv::text;

TEST(CodePage, DefaultsTo1252AndSwitchesOnlyToKnownPages) {
  EXPECT_EQ(text::code_page(), 1252u);
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_FALSE(text::set_code_page(936));
  EXPECT_EQ(GetACP(), 1252u);
  {
    CodePageScope sjis(932);
    EXPECT_EQ(GetACP(), 932u);
  }
  EXPECT_EQ(GetACP(), 1252u);
}

TEST(CodePage, Windows1252MapsCaseOfItsHighLetters) {
  struct Case {
    unsigned char lower, upper;
  } cases[] = {{'a', 'A'}, {0xE9, 0xC9}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}, {0xFE, 0xDE}};
  for (auto c : cases) {
    EXPECT_EQ(text::to_upper(c.lower), c.upper) << int(c.lower);
    EXPECT_EQ(text::to_lower(c.upper), c.lower) << int(c.upper);
  }
  // Sharp s and micro have no upper case in the code page; multiply and divide are no letters.
  for (int same : {0xDF, 0xB5, 0xD7, 0xF7, 0x80, 0x31}) {
    EXPECT_EQ(text::to_upper(static_cast<unsigned char>(same)), same) << same;
    EXPECT_EQ(text::to_lower(static_cast<unsigned char>(same)), same) << same;
  }
}

TEST(CodePage, StringCaseNeverFoldsATrailByte) {
  CodePageScope sjis(932);
  // 0x82 0x61 is full-width B; its trail byte is 'a' and must stay.
  EXPECT_EQ(text::to_upper("\x82\x61" "a\xB1"), "\x82\x61" "A\xB1");
  EXPECT_EQ(text::to_lower("\x82\x41" "A"), "\x82\x41" "a");
  // A lone lead byte at the end is left alone; the byte before it still folds.
  EXPECT_EQ(text::to_upper("b\x82"), "B\x82");
}

// A prefix cut to a byte limit never ends between a lead byte and its trail byte.
TEST(CodePage, FittingPrefixNeverSplitsADoubleByteCharacter) {
  CodePageScope sjis(932);
  struct Case {
    const char* text;
    std::size_t max_bytes, length;
  } cases[] = {
      {"abcdef", 4, 4},
      {"abc", 3, 3},
      {"abc", 9, 3},
      {"", 0, 0},
      {"abc", 0, 0},
      {"a\x82\x61" "b", 2, 1},   // the full-width letter would end past the limit
      {"a\x82\x61" "b", 3, 3},
      {"\x82\x61\x82\x62", 3, 2},
      {"ab\x82", 3, 3},            // text that fits is whole, a lone lead byte too
      {"\xB1\xB2\xB3", 2, 2},    // half-width katakana are single bytes
  };
  for (const auto& c : cases)
    EXPECT_EQ(text::fitting_prefix(c.text, c.max_bytes), c.length) << c.text << " / " << c.max_bytes;
  // In code page 1252 every byte is a character of its own.
  CodePageScope latin(1252);
  EXPECT_EQ(text::fitting_prefix("a\x82\x61" "b", 2), 2u);
}

TEST(CodePage, CompareNocaseFoldsSingleBytesOnly) {
  EXPECT_EQ(text::compare_nocase("caf\xE9", "CAF\xC9"), 0);
  EXPECT_LT(text::compare_nocase("abc", "ABD"), 0);
  EXPECT_GT(text::compare_nocase("abcd", "ABC"), 0);
  CodePageScope sjis(932);
  EXPECT_EQ(text::compare_nocase("x\x82\x61", "X\x82\x61"), 0);
  EXPECT_NE(text::compare_nocase("\x82\x61", "\x82\x41"), 0);
}

TEST(CodePage, ConvertsBetweenAnsiAndUtf8) {
  struct Case {
    UINT code_page;
    std::string ansi;
    std::string utf8;
  } cases[] = {
      {1252, "caf\xE9", "caf\xC3\xA9"},
      {1252, "\x80 \x85 \x9F", "\xE2\x82\xAC \xE2\x80\xA6 \xC5\xB8"},
      {1252, "\x81\x8D", "\xC2\x81\xC2\x8D"},  // undefined bytes keep their C1 code points
      {932, "\x93\xFA\x96\x7B\x8C\xEA", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
      {932, "\x95\x5C", "\xE8\xA1\xA8"},  // trail byte 0x5C is not a backslash
      {932, "a\xB1\xDF", "a\xEF\xBD\xB1\xEF\xBE\x9F"},
  };
  for (const auto& c : cases) {
    CodePageScope scope(c.code_page);
    EXPECT_EQ(text::ansi_to_utf8(c.ansi), c.utf8) << c.code_page << " " << c.ansi;
    EXPECT_EQ(text::utf8_to_ansi(c.utf8), c.ansi) << c.code_page << " " << c.ansi;
  }
}

TEST(CodePage, Utf8ToAnsiReplacesWhatTheCodePageLacks) {
  EXPECT_EQ(text::utf8_to_ansi("\xE6\x97\xA5x"), "?x");
  EXPECT_EQ(text::utf8_to_ansi("\xF0\x9F\x98\x80"), "??");  // one code point, two UTF-16 units
  EXPECT_EQ(text::utf8_to_ansi("a\xC3"), "a?");
  CodePageScope sjis(932);
  EXPECT_EQ(text::utf8_to_ansi("caf\xC3\xA9"), "caf?");
}

TEST(CodePage, EveryWindows1252ByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(text::utf16_to_ansi(text::ansi_to_utf16(byte)), byte) << b;
  }
}

TEST(CodePage, EveryMappedShiftJisPairRoundTrips) {
  CodePageScope sjis(932);
  int mapped = 0;
  for (int lead = 0x81; lead <= 0x9F; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      const std::u16string wide = text::ansi_to_utf16(pair);
      ASSERT_EQ(wide.size(), 1u);
      if (wide[0] == 0x30FB && pair != "\x81\x45") continue;  // outside the subset
      ++mapped;
      EXPECT_EQ(text::utf16_to_ansi(wide), pair) << std::hex << lead << " " << trail;
    }
  }
  EXPECT_GT(mapped, 500);
}
