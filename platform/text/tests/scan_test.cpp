// qv::text::scan: Windows widths for the stores, field widths, sets and the return count.
#include <gtest/gtest.h>

#include <cstring>

#include "text/format.h"

using qv::text::scan;

// LONG stays 32 bits even where the platform's own long has 64, so a store through %ld must not
// reach the neighbouring field.
TEST(Scan, LongStoresThirtyTwoBitsOnly) {
  // Guards on both sides show that %ld writes exactly one DWORD.
  struct {
    DWORD before = 0xAAAAAAAA;
    LONG value = 0;
    DWORD after = 0xBBBBBBBB;
  } s;
  DWORD u = 0;
  EXPECT_EQ(scan("-12 4000000000", "%ld %lu", &s.value, &u), 2);
  EXPECT_EQ(s.value, -12);
  EXPECT_EQ(u, 4000000000u);
  EXPECT_EQ(s.before, 0xAAAAAAAAu);
  EXPECT_EQ(s.after, 0xBBBBBBBBu);
}

TEST(Scan, IntegerConversionsAndSizes) {
  int d = 0, i1 = 0, i2 = 0, i3 = 0;
  unsigned x = 0;
  short h = 0;
  LONGLONG big = 0;
  // %i takes the base from the prefix: 0x1F is 31 and 017 is octal 15. %hd keeps the low 16 bits
  // of 70000, which is 4464.
  EXPECT_EQ(scan("  42 0x1F 017 -9 ff 70000 -9000000000", "%d %i %i %i %x %hd %I64d", &d, &i1, &i2, &i3, &x, &h, &big), 7);
  EXPECT_EQ(d, 42);
  EXPECT_EQ(i1, 31);
  EXPECT_EQ(i2, 15);
  EXPECT_EQ(i3, -9);
  EXPECT_EQ(x, 0xFFu);
  EXPECT_EQ(h, static_cast<short>(70000 & 0xFFFF));
  EXPECT_EQ(big, -9000000000LL);
}

TEST(Scan, FieldWidthsBoundEveryConversion) {
  int a = 0, b = 0;
  char word[4];
  std::memset(word, '#', sizeof word);
  // The widths split unbroken input into 12, 345 and abc; the three letters and the terminator
  // fill word exactly.
  EXPECT_EQ(scan("12345abcdef", "%2d%3d%3s", &a, &b, word), 3);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 345);
  EXPECT_STREQ(word, "abc");
  char two[2];
  EXPECT_EQ(scan("xyz", "%2c", two), 1);
  EXPECT_EQ(std::string(two, 2), "xy");  // %c adds no terminator
}

TEST(Scan, SetsSuppressionAndCount) {
  char area[8], rest[16];
  int consumed = 0;
  // A phone number: "(503) 555-1234".
  EXPECT_EQ(scan("(503) 555-1234", "(%7[0-9]) %*[^-]-%15s%n", area, rest, &consumed), 2);
  EXPECT_STREQ(area, "503");
  EXPECT_STREQ(rest, "1234");
  // %n stores the 14 characters read so far and, like the suppressed set, does not add to the
  // count of 2.
  EXPECT_EQ(consumed, 14);
  char bracket[4];
  // A closing bracket placed first in a set is a member of it, not its end.
  EXPECT_EQ(scan("]]a", "%3[]]", bracket), 1);
  EXPECT_STREQ(bracket, "]]");
}

TEST(Scan, ReturnsFieldsUntilAMismatchAndMinusOneAtEnd) {
  int a = 0, b = 7;
  EXPECT_EQ(scan("5,x", "%d,%d", &a, &b), 1);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 7);
  // Input that ends before the first conversion gives -1; input that is present but does not match
  // gives 0.
  EXPECT_EQ(scan("", "%d", &a), -1);
  EXPECT_EQ(scan("   ", "%d", &a), -1);
  EXPECT_EQ(scan("abc", "%d", &a), 0);
  EXPECT_EQ(scan("5", "%d %d", &a, &b), 1);
  EXPECT_EQ(scan("50%", "%d%%", &a), 1);
  EXPECT_EQ(scan("1", "%q", &a), 0);
  EXPECT_EQ(scan(nullptr, "%d", &a), -1);
}
