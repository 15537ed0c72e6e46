// Character stepping, case and class functions, and the lstr family.
#include <gtest/gtest.h>

#include <cstring>

#include "code_page_scope.h"
#include "kernel/errors.h"
#include "text/strings.h"

using qv::test::CodePageScope;

// Checks the ANSI character functions under the default code page and under 932, where a character
// may take two bytes. A CodePageScope switches the page partway through a test, so statements
// before it run under the default page and those after it under 932. Expected bytes are written as
// hex escapes, which keeps them independent of the source file's encoding.
TEST(DoubleByte, LeadBytesFollowTheCodePage) {
  EXPECT_FALSE(IsDBCSLeadByte(0x82));
  EXPECT_TRUE(IsDBCSLeadByteEx(932, 0x82));
  EXPECT_FALSE(IsDBCSLeadByteEx(932, 0xA1));  // half-width katakana are single bytes
  // Cleared first, so that the error read below must come from the 437 call.
  SetLastError(0);
  EXPECT_FALSE(IsDBCSLeadByteEx(437, 0x82));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CodePageScope sjis(932);
  for (int b : {0x81, 0x9F, 0xE0, 0xFC}) EXPECT_TRUE(IsDBCSLeadByte(static_cast<BYTE>(b))) << b;
  // These values sit just outside the two lead-byte ranges, 0x81-0x9F and 0xE0-0xFC.
  for (int b : {0x40, 0x80, 0xA0, 0xDF, 0xFD}) EXPECT_FALSE(IsDBCSLeadByte(static_cast<BYTE>(b))) << b;
}

TEST(DoubleByte, CharNextAndCharPrevStepOverWholeCharacters) {
  CodePageScope sjis(932);
  // a, 表 (its trail byte is a backslash), ｱ, 日
  const char s[] = "a\x95\x5C\xB1\x93\xFA";
  const char* p = s;
  const int steps[] = {1, 2, 1, 2};
  for (int step : steps) {
    const char* next = CharNextA(p);
    EXPECT_EQ(next - p, step);
    // Stepping back from offset 3 must give 1, not 2: the 0x5C there is a trail byte, although
    // alone it would read as a backslash.
    EXPECT_EQ(CharPrevA(s, next), p);
    p = next;
  }
  EXPECT_EQ(CharNextA(p), p);  // at the terminator
  EXPECT_EQ(CharPrevA(s, s), s);
  // A lead byte right before the terminator is one character.
  const char lone[] = "a\x93";
  EXPECT_EQ(CharNextA(lone + 1), lone + 2);
}

// Under 932 these two bytes would form one character; here each is its own.
TEST(DoubleByte, CharNextInWindows1252StepsByteByByte) {
  const char s[] = "\x82\x61";
  EXPECT_EQ(CharNextA(s), s + 1);
  EXPECT_EQ(CharPrevA(s, s + 2), s + 1);
}

TEST(CharCase, UpperAndLowerInPlaceAndForOneCharacter) {
  char s[] = "caf\xE9 \x9Cuvre";
  EXPECT_EQ(CharUpperA(s), s);
  EXPECT_STREQ(s, "CAF\xC9 \x8CUVRE");
  // Only three bytes are lowered, so the 0xC9 after them must stay a capital.
  EXPECT_EQ(CharLowerBuffA(s, 3), 3u);
  EXPECT_STREQ(s, "caf\xC9 \x8CUVRE");
  // Below 0x10000 the argument is one character, as on Windows.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(static_cast<uintptr_t>('q')))),
            static_cast<uintptr_t>('Q'));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharLowerA(reinterpret_cast<LPSTR>(static_cast<uintptr_t>(0xC9)))), 0xE9u);
  CodePageScope sjis(932);
  char d[] = "\x82\x61x";
  // The 0x61 is a trail byte and must survive, though alone it is 'a'; only the final x changes.
  CharUpperBuffA(d, 3);
  EXPECT_STREQ(d, "\x82\x61X");
}

// 0xAA is a letter of neither case, while 0xDF counts as lower case although it has no
// single-character capital.
TEST(CharClass, FollowsTheCodePage) {
  struct Case {
    unsigned char c;
    bool alpha, alnum, upper, lower;
  } cases[] = {
      {'a', true, true, false, true},      {'Z', true, true, true, false},   {'5', false, true, false, false},
      {'-', false, false, false, false},   {0xE9, true, true, false, true},  {0xC9, true, true, true, false},
      {0x8A, true, true, true, false},     {0xDF, true, true, false, true},  {0xAA, true, true, false, false},
      {0xD7, false, false, false, false},  {0x80, false, false, false, false},
  };
  for (const auto& c : cases) {
    const CHAR ch = static_cast<CHAR>(c.c);
    EXPECT_EQ(IsCharAlphaA(ch) != 0, c.alpha) << int(c.c);
    EXPECT_EQ(IsCharAlphaNumericA(ch) != 0, c.alnum) << int(c.c);
    EXPECT_EQ(IsCharUpperA(ch) != 0, c.upper) << int(c.c);
    EXPECT_EQ(IsCharLowerA(ch) != 0, c.lower) << int(c.c);
  }
  CodePageScope sjis(932);
  EXPECT_FALSE(IsCharAlphaA(static_cast<CHAR>(0xE9)));  // a lead byte now
  EXPECT_TRUE(IsCharAlphaA(static_cast<CHAR>(0xB1)));   // half-width katakana A
}

TEST(Lstr, CopyConcatenateAndLength) {
  // Filled with x so that a missing terminator would show up as trailing characters.
  char buf[16] = "xxxxxxxxxxxxxxx";
  EXPECT_EQ(lstrcpyA(buf, "abc"), buf);
  EXPECT_EQ(lstrcatA(buf, "def"), buf);
  EXPECT_STREQ(buf, "abcdef");
  EXPECT_EQ(lstrlenA(buf), 6);
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrcpyA(nullptr, "a"), nullptr);
}

TEST(Lstr, CopynCopiesAtMostSizeMinusOneAndTerminates) {
  struct Case {
    const char* src;
    int n;
    const char* expected;
  } cases[] = {
      {"abcdef", 4, "abc"}, {"ab", 4, "ab"}, {"abc", 4, "abc"}, {"abcd", 1, ""},
  };
  for (const auto& c : cases) {
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(lstrcpynA(buf, c.src, c.n), buf);
    EXPECT_STREQ(buf, c.expected) << c.src << " " << c.n;
    // The largest n is 4, so this index stays inside the eight-byte buffer.
    EXPECT_EQ(buf[c.n], 'x') << "wrote past the size";
  }
  char untouched[2] = {'x', 'x'};
  lstrcpynA(untouched, "abc", 0);
  EXPECT_EQ(untouched[0], 'x');
  // The source is read no further than the size allows: it need not be terminated.
  const char unterminated[3] = {'a', 'b', 'c'};
  char out[3];
  lstrcpynA(out, unterminated, 3);
  EXPECT_STREQ(out, "ab");
}

TEST(Lstr, CompareIsLinguisticAndCompareiIgnoresCase) {
  // The reverse of byte order, where 'A' (0x41) comes before 'a' (0x61).
  EXPECT_LT(lstrcmpA("a", "A"), 0);   // lower case first
  EXPECT_LT(lstrcmpA("A", "b"), 0);   // letters before case
  EXPECT_EQ(lstrcmpA("abc", "abc"), 0);
  EXPECT_EQ(lstrcmpiA("Smith", "SMITH"), 0);
  EXPECT_LT(lstrcmpiA("smith", "Smyth"), 0);
  // A null string sorts before an empty one, and two nulls are equal.
  EXPECT_LT(lstrcmpA(nullptr, ""), 0);
  EXPECT_EQ(lstrcmpA(nullptr, nullptr), 0);
}
