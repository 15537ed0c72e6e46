// vformat and wsprintf: Windows argument widths, flags, widths and precisions, and the wsprintf bound.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "code_page_scope.h"
#include "text/format.h"
#include "text/format_check.h"

using qv::text::format;

// The closing "%s" is the real probe: it prints "z" only if each conversion before it took exactly
// its own argument. 0xFFFFFFFF must come out as 4294967295 and not be sign-extended.
TEST(Format, LongModifiersReadThirtyTwoBits) {
  // A DWORD between other arguments: reading it as 64 bits would shift every argument after it.
  const DWORD dw = 0xFFFFFFFFu;
  const LONG negative = -5;
  EXPECT_EQ(format("%s %lu %ld %lx %s", "a", dw, negative, dw, "z"), "a 4294967295 -5 ffffffff z");
  EXPECT_EQ(format("%li|%lX|%d", static_cast<LONG>(-1), static_cast<DWORD>(0xAB), 7), "-1|AB|7");
}

TEST(Format, IntegerSizesAndConversions) {
  struct Case {
    std::string got, expected;
  } cases[] = {
      {format("%hd", 70000), "4464"},
      {format("%hu", -1), "65535"},
      {format("%hhd", 300), "44"},
      {format("%I64d", static_cast<LONGLONG>(-9000000000LL)), "-9000000000"},
      {format("%lld", static_cast<LONGLONG>(9000000000LL)), "9000000000"},
      {format("%I64u", ~0ULL), "18446744073709551615"},
      {format("%Iu", static_cast<size_t>(1) << 40), "1099511627776"},
      {format("%u", -1), "4294967295"},
      {format("%o", 8), "10"},
      {format("%#o|%#x|%#X|%#x", 8, 255, 255, 0), "010|0xff|0XFF|0"},
      {format("%+d|% d|%+d", 5, 5, -5), "+5| 5|-5"},
      {format("%d", INT_MIN), "-2147483648"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// A precision on an integer switches off zero padding, so "%05.3d" of 7 pads with blanks to "
// 007". Precision 0 prints a zero as nothing. A negative star width means left-justify, so -4
// gives "1   ", and a negative star precision counts as none given. The 0 flag also pads texts
// with zeros, as in "000ab".
TEST(Format, WidthsPrecisionsAndStars) {
  struct Case {
    std::string got, expected;
  } cases[] = {
      {format("%5d|%-5d|%05d", 42, 42, 42), "   42|42   |00042"},
      {format("%.3d|%5.3d|%05.3d", 7, 7, 7), "007|  007|  007"},
      {format("%.0d|", 0), "|"},
      {format("%-8s|", "abc"), "abc     |"},
      {format("%8s|%.2s|%-4.1s|", "abc", "abc", "abc"), "     abc|ab|a   |"},
      {format("%*d|%-*d|%.*s", 4, 1, 3, 2, 2, "xyz"), "   1|2  |xy"},
      {format("%*d", -4, 1), "1   "},
      {format("%.*d", -1, 5), "5"},
      {format("%05s", "ab"), "000ab"},
      {format("%3c|%-3c|", 'x', 'y'), "  x|y  |"},
      {format("%%|%5%"), "%|%"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// 2.25 and 2.5 are exact in binary, so their ties go to the even digit: 2.2 and 2. Zero padding
// goes between sign and digits, "-002.500", but infinity is padded with blanks even when the 0
// flag is set.
TEST(Format, FloatingPoint) {
  struct Case {
    std::string got, expected;
  } cases[] = {
      {format("%5.2f", 3.14159), " 3.14"},
      {format("%f", 1.5), "1.500000"},
      {format("%08.3f|%-8.1f|%+.0f", -2.5, 2.25, 2.5), "-002.500|2.2     |+2"},
      {format("%e", 12345.678), "1.234568e+04"},
      {format("%G", 0.00001), "1E-05"},
      {format("%g", 100000.0), "100000"},
      {format("%Lf", 1.25L), "1.250000"},
      {format("%d %.1f %d", 1, 2.0, 3), "1 2.0 3"},
      {format("%6f", 1.0 / 0.0), "   inf"},
      {format("%06f", -1.0 / 0.0), "  -inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Wide texts and characters pass through the current code page, here 1252, so U+00E9 becomes 0xE9
// and U+20AC becomes 0x80. A null text prints as "(null)" and obeys the precision like any other,
// which leaves "(nu". Pointers print as 16 upper-case hex digits without a prefix.
TEST(Format, TextsCharactersAndPointers) {
  const WCHAR wide[] = u"caf\u00E9";
  EXPECT_EQ(format("%s|%S|%ls|%ws|%hs", "a", wide, wide, wide, "b"), "a|caf\xE9|caf\xE9|caf\xE9|b");
  EXPECT_EQ(format("%c%C%lc", 'x', static_cast<int>(u'\u00E9'), static_cast<int>(u'\u20AC')), "x\xE9\x80");
  EXPECT_EQ(format("%s|%.3s", static_cast<const char*>(nullptr), static_cast<const char*>(nullptr)), "(null)|(nu");
  EXPECT_EQ(format("%p", reinterpret_cast<void*>(0x12AB)), "00000000000012AB");
  EXPECT_EQ(format("%.2S", wide), "ca");
  // A precision bounds the read: the text need not be terminated.
  const char unterminated[3] = {'a', 'b', 'c'};
  EXPECT_EQ(format("%.3s", unterminated), "abc");
}

// The conversion prints nothing but still consumes its pointer; otherwise %d would print part of
// the address instead of 5.
TEST(Format, NeverWritesThroughPercentN) {
  // Any start value other than 2 works: 2 is the number of characters a standard %n would store at
  // that point.
  int count = 1234;
  EXPECT_EQ(format("ab%ncd%d", &count, 5), "abcd5");
  EXPECT_EQ(count, 1234);
}

// An unknown conversion reads no argument, so the 5 is still there for %d. A format that ends
// inside a conversion drops the unfinished part.
TEST(Format, UnknownConversionsPrintTheirCharacter) {
  EXPECT_EQ(format("%q %d", 5), "q 5");
  EXPECT_EQ(format("abc%"), "abc");
  EXPECT_EQ(format("%-"), "");
}

// The limit of 65536 holds both for a width taken from an argument and for one written in the
// format.
TEST(Format, HugeWidthsAreCut) {
  EXPECT_EQ(format("%*d", INT_MAX, 1).size(), 65536u);
  EXPECT_EQ(format("%99999999d", 1).size(), 65536u);
}

// The return value leaves out the terminator: "n=" 2, the number 10, ";-2;" 4 and "end" 3 make 19.
// Unlike format(), wsprintf does not know %o, so in the second call the only argument, 42, goes to
// %d.
TEST(Wsprintf, SharesTheWidthsButHasNoFloatingPoint) {
  char buf[1024];
  const DWORD dw = 3000000000u;
  EXPECT_EQ(wsprintfA(buf, "%s=%lu;%ld;%s", "n", dw, static_cast<LONG>(-2), "end"), 19);
  EXPECT_STREQ(buf, "n=3000000000;-2;end");
  // %f and %o are unknown to wsprintf: their character prints and no argument is read.
  wsprintfA(buf, "%f|%o|%d", 42);
  EXPECT_STREQ(buf, "f|o|42");
  wsprintfA(buf, "%04X-%-3d|%I64d|%p", 0xBEEF, 7, static_cast<LONGLONG>(1) << 40, reinterpret_cast<void*>(1));
  EXPECT_STREQ(buf, "BEEF-7  |1099511627776|0000000000000001");
}

// At most 1023 characters and a terminator are written, 1024 bytes in all. The buffer is larger
// and filled with '#', so byte 1024 reveals a write past the bound. The second call shows that
// padding counts towards the limit just as copied text does.
TEST(Wsprintf, StopsAt1023CharactersAndTerminates) {
  std::string big(5000, 'x');
  std::string buf(2000, '#');
  EXPECT_EQ(wsprintfA(buf.data(), "%s%s", big.c_str(), "tail"), 1023);
  EXPECT_EQ(buf.find('\0'), 1023u);
  EXPECT_EQ(buf[1024], '#');
  EXPECT_EQ(wsprintfA(buf.data(), "%2000d", 1), 1023);
  EXPECT_EQ(buf[1024], '#');
}

// Each of the two characters turns into a lead and a trail byte, so four bytes stand between the
// brackets.
TEST(Wsprintf, WideTextFollowsTheCodePage) {
  qv::test::CodePageScope sjis(932);
  char buf[32];
  wsprintfA(buf, "[%S]", u"\u65E5\u672C");
  EXPECT_STREQ(buf, "[\x93\xFA\x96\x7B]");
}

// In the kinds, 's' stands for a text and 'd' for an integer of at most 32 bits, %c included.
// Arguments left over are fine, so "%s" fits "ss", but a conversion without an argument is not.
// Wide texts, stars, %n, pointers, floating point, 64-bit integers and a cut-off conversion are
// refused whatever kind is given.
TEST(FormatFits, ConversionsMustTakeTheGivenKindsInOrder) {
  struct Case {
    const char* format;
    const char* kinds;
    bool fits;
  } cases[] = {
      {"no conversions", "", true},       {"100%% sure", "", true},        {"%s and %d", "sd", true},
      {"%d and %s", "sd", false},         {"%s", "ss", true},              {"%s %s %s", "ss", false},
      {"%-08.3ld|%hhx|%c|%o", "dddd", true}, {"%ls", "s", false},          {"%*d", "dd", false},
      {"%n", "d", false},                 {"%p", "d", false},              {"%f", "d", false},
      {"%lld", "d", false},               {"%I64d", "d", false},           {"ends in %", "d", false},
  };
  for (const Case& c : cases) EXPECT_EQ(qv::text::format_fits(c.format, c.kinds), c.fits) << c.format;
  EXPECT_FALSE(qv::text::format_fits(nullptr, ""));
}

// A text that is to hold each argument says what keeps it from taking them, in words for the note
// that names its module: a lost conversion (its '%' gone) is one of them.
TEST(FormatMismatch, SaysWhatKeepsATextFromTakingEachArgument) {
  struct Case {
    const char* format;
    const char* kinds;
    bool every;
    const char* said;  // "" when the text takes the arguments
  } cases[] = {
      {"(TRIM(HNUM_%d) = '%s')", "ds", true, ""},
      {"(TRIM(HNUM_%d) = '?s')", "ds", true, "it reads an integer where the code gives an integer and a text"},
      {"(TRIM(HNUM_?d) = '?s')", "ds", true, "it reads no argument where the code gives an integer and a text"},
      {"(TRIM(HNUM_?d) = '?s')", "ds", false, ""},
      {"%s (%s) %s", "sss", true, ""},
      {"%s (%s)", "sss", false, ""},
      {"%d calls", "s", true, "its conversion 1 \"%d\" reads an integer where the code gives a text"},
      {"%s and %s", "s", true, "its conversion 2 \"%s\" reads an argument past those given; the code gives a text"},
      {"%q", "s", true, "its conversion 1 \"%q\" is not one that reads an integer or a text; the code gives a text"},
      {"%S", "s", true, "its conversion 1 \"%S\" is not one that reads an integer or a text; the code gives a text"},
      {"ends in %-0", "d", true, "its conversion 1 \"%-0\" is cut short at the end of the text; the code gives an integer"},
      {"100%% sure", "", true, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qv::text::format_mismatch(c.format, c.kinds, c.every), c.said) << c.format << " / " << c.kinds;
  EXPECT_EQ(qv::text::format_mismatch(nullptr, "d"), "there is no text");
}
