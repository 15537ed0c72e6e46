// MultiByteToWideChar and WideCharToMultiByte: sizes, errors, flags and the UTF-8 edge cases.
#include <gtest/gtest.h>

#include <string>

#include "code_page_scope.h"
#include "kernel/errors.h"
#include "text/strings.h"

namespace {

// Asks for the size first and converts into a string of exactly that size. The count is explicit,
// so no terminator is added. A size of 0, which an empty input or a failure gives, skips the
// second call and returns an empty string; callers that care about the reason must check the error
// themselves.
std::u16string to_wide(UINT cp, DWORD flags, const std::string& in) {
  const int n = MultiByteToWideChar(cp, flags, in.data(), static_cast<int>(in.size()), nullptr, 0);
  std::u16string out(n, u'\0');
  if (n) MultiByteToWideChar(cp, flags, in.data(), static_cast<int>(in.size()), out.data(), n);
  return out;
}

}  // namespace

// A source length of -1 counts the terminator: four characters and the NUL make 5. The result is
// compared through a string of explicit length 5, because a comparison up to the NUL would not
// notice a missing terminator.
TEST(MultiByteToWideChar, SizeQueryThenConversionIncludesTheTerminatorOfMinusOne) {
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "caf\xE9", -1, nullptr, 0), 5);
  WCHAR buf[5];
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "caf\xE9", -1, buf, 5), 5);
  EXPECT_EQ(std::u16string(buf, 5), std::u16string(u"caf\u00E9\0", 5));
  // A counted string converts without a terminator.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "caf\xE9", 3, buf, 5), 3);
}

// "abcd" with its terminator needs 5 units and the buffer has 4, so it is the terminator alone
// that does not fit. The call must fail before it writes anything, not deliver a cut text.
TEST(MultiByteToWideChar, ShortBufferFailsAndLeavesItUntouched) {
  WCHAR buf[4] = {u'x', u'x', u'x', u'x'};
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcd", -1, buf, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(buf[0], u'x');
}

// Each row spoils one thing in an otherwise valid call. A source length of 0 is an error, unlike
// the zero count CompareStringA accepts, and a null output is refused when its size is not 0.
// MB_PRECOMPOSED is rejected for UTF-8 and beside MB_COMPOSITE, but the last call shows it is
// accepted alone for page 1252.
TEST(MultiByteToWideChar, RejectsBadArgumentsAndFlags) {
  WCHAR buf[8];
  struct Case {
    UINT cp;
    DWORD flags;
    const char* in;
    int in_len;
    WCHAR* out;
    int out_len;
    DWORD error;
  } cases[] = {
      {CP_ACP, 0, "a", 0, buf, 8, ERROR_INVALID_PARAMETER},
      {CP_ACP, 0, nullptr, 1, buf, 8, ERROR_INVALID_PARAMETER},
      {CP_ACP, 0, "a", 1, nullptr, 8, ERROR_INVALID_PARAMETER},
      {CP_ACP, 0, "a", 1, buf, -1, ERROR_INVALID_PARAMETER},
      {437, 0, "a", 1, buf, 8, ERROR_INVALID_PARAMETER},
      {CP_UTF8, MB_PRECOMPOSED, "a", 1, buf, 8, ERROR_INVALID_FLAGS},
      {CP_ACP, MB_PRECOMPOSED | MB_COMPOSITE, "a", 1, buf, 8, ERROR_INVALID_FLAGS},
      {CP_ACP, 0x100, "a", 1, buf, 8, ERROR_INVALID_FLAGS},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(c.cp, c.flags, c.in, c.in_len, c.out, c.out_len), 0);
    EXPECT_EQ(GetLastError(), c.error) << c.cp << " " << c.flags;
  }
  EXPECT_EQ(MultiByteToWideChar(1252, MB_PRECOMPOSED, "a", 1, buf, 8), 1);
}

// A valid start that is cut short becomes one U+FFFD, so E2 82 gives one. Bytes that can never
// form a character are replaced one by one: after ED the second byte may be at most 9F, so A0 does
// not continue it, and A0 and 80 are then stray bytes, three replacements in all. After F4 the
// limit is 8F, which makes F4 90 80 80 four.
TEST(MultiByteToWideChar, Utf8DecodesAndReplacesInvalidSequences) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a\xC3", u"a\uFFFD"},                 // truncated at the end
      {"\xC3(", u"\uFFFD("},                 // broken by an ASCII byte, which is kept
      {"\xC0\xAF", u"\uFFFD\uFFFD"},         // overlong forms are invalid byte by byte
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xE2\x82", u"\uFFFD"},               // one replacement for a truncated sequence
  };
  for (const auto& c : cases) EXPECT_EQ(to_wide(CP_UTF8, 0, c.in), c.out) << c.in;
  SetLastError(0);
  WCHAR buf[8];
  // The flag turns the replacement into a failure: the same bytes that gave a U+FFFD above now
  // return 0.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC3", 2, buf, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

// The explicit 932 works while the current page is still 1252. An undecodable lead byte becomes
// U+30FB here, not U+FFFD. 0x20 lies below the trail byte range, which starts at 0x40, so only the
// lead is replaced and the space is decoded as itself.
TEST(MultiByteToWideChar, ShiftJisPairsAndBrokenLeadBytes) {
  EXPECT_EQ(to_wide(932, 0, "\x93\xFA" "a\xB1"), u"\u65E5a\uFF71");
  EXPECT_EQ(to_wide(932, 0, "\x93"), u"\u30FB");      // lead byte without its trail
  EXPECT_EQ(to_wide(932, 0, "\x93" "\x20"), u"\u30FB "); // a trail that is not one is kept
  WCHAR buf[4];
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "\x93", 1, buf, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  // CP_ACP follows the current code page.
  qv::test::CodePageScope sjis(932);
  // The same CP_ACP constant meant 1252 earlier; it is resolved at the time of the call.
  EXPECT_EQ(to_wide(CP_ACP, 0, "\x96\x7B"), u"\u672C");
}

// In page 1252 the euro sign has the byte 0x80 while U+65E5 has none, so one text shows both a
// mapped and a replaced character. The replacement is '?' unless the caller passes its own.
TEST(WideCharToMultiByte, UsesTheDefaultCharacterAndReportsIt) {
  char buf[8] = {};
  BOOL used = FALSE;
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a\u65E5\u20AC", 3, buf, 8, nullptr, &used), 3);
  // The source length was given as 3, so no terminator is written and the result must be built
  // from the count.
  EXPECT_EQ(std::string(buf, 3), "a?\x80");
  EXPECT_TRUE(used);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u0101", 1, buf, 8, "*", &used), 1);
  EXPECT_EQ(buf[0], '*');  // no look-alike: a-macron is not turned into 'a'
  // The flag is still TRUE from the call before, so this shows that a conversion without
  // replacements writes FALSE and does not just leave the flag alone.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"ab", 2, buf, 8, nullptr, &used), 2);
  EXPECT_FALSE(used);
  // A double-byte default character stays whole.
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u00E9", 1, buf, 8, "\x81\x48", nullptr), 2);
  EXPECT_EQ(std::string(buf, 2), "\x81\x48");
}

// U+1F600 is two UTF-16 units but four UTF-8 bytes, with the terminator 5. A lone surrogate
// becomes the three bytes of U+FFFD, so "a", the surrogate and "z" take 1 + 3 + 1 = 5.
TEST(WideCharToMultiByte, Utf8SizesSurrogatesAndFlags) {
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\U0001F600", -1, nullptr, 0, nullptr, nullptr), 5);
  char buf[8];
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a\xD800z", 3, buf, 8, nullptr, nullptr), 5);
  EXPECT_EQ(std::string(buf, 5), "a\xEF\xBF\xBDz");
  struct Case {
    DWORD flags;
    const char* default_char;
    DWORD error;
  } cases[] = {
      {WC_ERR_INVALID_CHARS, nullptr, ERROR_NO_UNICODE_TRANSLATION},
      {0, "?", ERROR_INVALID_PARAMETER},
      {WC_NO_BEST_FIT_CHARS, nullptr, ERROR_INVALID_FLAGS},
  };
  // For UTF-8 a default character is refused, since U+FFFD is the fixed replacement.
  // WC_ERR_INVALID_CHARS is the reverse case: UTF-8 takes it and reports the surrogate, the ANSI
  // page below rejects the flag itself.
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, c.flags, u"a\xD800", 2, buf, 8, c.default_char, nullptr), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, u"a", 1, buf, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

// Three characters and the terminator need 4 bytes. The 'x' that survives shows the size is
// checked before the first byte is written.
TEST(WideCharToMultiByte, ShortBufferFails) {
  char buf[3] = {'x', 'x', 'x'};
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, buf, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(buf[0], 'x');
}
