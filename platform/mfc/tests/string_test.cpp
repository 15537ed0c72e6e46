// CString: clamping, searching, trimming, case, buffers and formatting.
#include "mfc/string.h"

#include <gtest/gtest.h>

#include <cstring>

#include "text/codepage.h"

// Pins down CString's results at the edges: out-of-range positions, return values, text that
// overlaps its own source, and character sets. Most tests run on single-byte text; the last
// switches the code page to Shift-JIS, where searching, trimming and case changes must step by
// whole characters. That code page setting is shared, so the test puts Windows-1252 back for the
// others.
TEST(CString, ExtractsWithTheClassLibrarysClamping) {
  const CString s("Hello World");
  struct Case { CString got; const char* want; };
  // Negative starts and counts act as 0, and counts past the end stop there: Mid(-2, 3) takes
  // three characters from the front, and Mid(8, 99) the three that are left of eleven.
  const Case cases[] = {
      {s.Mid(6), "World"},      {s.Mid(6, 3), "Wor"},   {s.Mid(-2, 3), "Hel"}, {s.Mid(8, 99), "rld"},
      {s.Mid(20), ""},          {s.Mid(3, -1), ""},     {s.Left(5), "Hello"},  {s.Left(-1), ""},
      {s.Left(99), "Hello World"}, {s.Right(5), "World"}, {s.Right(99), "Hello World"}, {s.Right(-3), ""},
      {s.SpanIncluding("leHo"), "Hello"}, {s.SpanExcluding(" "), "Hello"}, {s.SpanExcluding("xyz"), "Hello World"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.got, c.want);
}

TEST(CString, FindsCharactersAndTextsFromAnIndex) {
  const CString s("abcabc");
  // Results count from the start of the string, not from the search index: searching from 3 finds
  // the second 'c' at 5. An index equal to the length, 6, finds nothing.
  EXPECT_EQ(s.Find('c'), 2);
  EXPECT_EQ(s.Find('c', 3), 5);
  EXPECT_EQ(s.Find('c', 6), -1);
  EXPECT_EQ(s.Find("bc"), 1);
  EXPECT_EQ(s.Find("bc", 2), 4);
  EXPECT_EQ(s.Find("x"), -1);
  EXPECT_EQ(s.ReverseFind('a'), 3);
  EXPECT_EQ(s.ReverseFind('z'), -1);
  EXPECT_EQ(s.FindOneOf("xc"), 2);
  EXPECT_EQ(s.FindOneOf("xyz"), -1);
}

TEST(CString, EditsReturnCountsAndLengths) {
  CString s("a-b-c");
  // Replace and Remove return how many matches they handled, while Insert and Delete return the
  // new length. An insert index of 99 appends, and Delete(3, 99) cuts "abcYZ" to 3 characters.
  EXPECT_EQ(s.Replace('-', '+'), 2);
  EXPECT_STREQ(s, "a+b+c");
  EXPECT_EQ(s.Replace("+", "--"), 2);
  EXPECT_STREQ(s, "a--b--c");
  EXPECT_EQ(s.Remove('-'), 4);
  EXPECT_STREQ(s, "abc");
  EXPECT_EQ(s.Insert(1, 'X'), 4);
  EXPECT_EQ(s.Insert(99, "YZ"), 6);
  EXPECT_STREQ(s, "aXbcYZ");
  EXPECT_EQ(s.Delete(1), 5);
  EXPECT_EQ(s.Delete(3, 99), 3);
  EXPECT_STREQ(s, "abc");
  s.MakeReverse();
  EXPECT_STREQ(s, "cba");
}

TEST(CString, TrimsWhitespaceCharactersAndSets) {
  // The number picks the call in the switch below: even trims the left side, odd the right, for
  // whitespace, one character or a set.
  struct Case { const char* in; int how; const char* want; };
  const Case cases[] = {
      {" \t\r\nab c \n", 0, "ab c \n"}, {" \t\r\nab c \n", 1, " \t\r\nab c"},
      {"xxabxx", 2, "abxx"},            {"xxabxx", 3, "xxab"},
      {"-+ab+-", 4, "ab+-"},            {"-+ab+-", 5, "-+ab"},
      {"    ", 1, ""},
  };
  for (const Case& c : cases) {
    CString s(c.in);
    switch (c.how) {
      case 0: s.TrimLeft(); break;
      case 1: s.TrimRight(); break;
      case 2: s.TrimLeft('x'); break;
      case 3: s.TrimRight('x'); break;
      case 4: s.TrimLeft("+-"); break;
      case 5: s.TrimRight("+-"); break;
    }
    EXPECT_STREQ(s, c.want) << c.in << " " << c.how;
  }
}

TEST(CString, ComparesByBytesAndIgnoringCase) {
  CString s("Abc");
  EXPECT_EQ(s.Compare("Abc"), 0);
  // Upper-case 'A' is 0x41 and 'a' is 0x61, so "Abc" sorts first.
  EXPECT_LT(s.Compare("abc"), 0);
  EXPECT_EQ(s.CompareNoCase("aBC"), 0);
  EXPECT_EQ(CString("\xE9t\xE9").CompareNoCase("\xC9T\xC9"), 0);  // Windows-1252 letters
  EXPECT_TRUE(s == "Abc");
  EXPECT_TRUE("Abc" == s);
  EXPECT_TRUE(s != CString("abc"));
  EXPECT_TRUE(s < "B");
  EXPECT_TRUE("B" > s);
  EXPECT_TRUE(CString("b") >= s);
  CString u("m\xE9lange");
  u.MakeUpper();
  EXPECT_STREQ(u, "M\xC9LANGE");
  u.MakeLower();
  EXPECT_STREQ(u, "m\xE9lange");
}

TEST(CString, BuffersTakeTheLengthTheCallerGives) {
  CString s("abc");
  char* p = s.GetBuffer(10);
  std::strcpy(p, "wxyz");
  // Without an argument the length is found from the terminating null, so the text written to the
  // buffer must have one.
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 4);
  EXPECT_STREQ(s, "wxyz");
  // Cuts the text to "wx" before the first character is overwritten, which gives "qx".
  p = s.GetBufferSetLength(2);
  p[0] = 'q';
  s.ReleaseBuffer(2);
  EXPECT_STREQ(s, "qx");
  s.GetBuffer(0);
  s.ReleaseBuffer(1);
  EXPECT_STREQ(s, "q");
  EXPECT_EQ(s.GetAt(0), 'q');
  EXPECT_EQ(s[5], '\0');
  s.SetAt(0, 'r');
  EXPECT_STREQ(s, "r");
}

TEST(CString, ConcatenatesWithEveryOperandKind) {
  CString a("ab");
  EXPECT_STREQ(a + "cd", "abcd");
  EXPECT_STREQ("cd" + a, "cdab");
  EXPECT_STREQ(a + 'x', "abx");
  EXPECT_STREQ('x' + a, "xab");
  // Source and target are the same string, so its text must survive any reallocation during the
  // append.
  a += a;
  EXPECT_STREQ(a, "abab");
  a = static_cast<LPCTSTR>(a) + 2;  // assigning from its own text
  EXPECT_STREQ(a, "ab");
  EXPECT_STREQ(CString('-', 3), "---");
  EXPECT_STREQ(CString(static_cast<LPCTSTR>(nullptr)), "");
}

TEST(CString, FormatTakesWindowsWidths) {
  CString s;
  // LONG and DWORD are 32 bits even where the platform's long is 64, so %ld and %lu must read
  // 32-bit arguments; all bits set must print as 4294967295.
  DWORD calls = 0xFFFFFFFFu;
  LONG minus = -5;
  s.Format("%s: %ld calls, %lu, %lx, %d%%, %c, %5.2f", "Line 1", minus, calls, static_cast<DWORD>(0xBEEF), 42, 'z', 3.14159);
  EXPECT_STREQ(s, "Line 1: -5 calls, 4294967295, beef, 42%, z,  3.14");
  s.Format("%-4s|%04d|%I64d", "ab", 7, static_cast<LONGLONG>(-1234567890123LL));
  EXPECT_STREQ(s, "ab  |0007|-1234567890123");
  // Far longer than any short fixed buffer, so the result must be sized from the formatted text.
  std::string big(5000, 'x');
  s.Format("%s", big.c_str());
  EXPECT_EQ(s.GetLength(), 5000);
}

TEST(CString, FormatMessageFillsNumberedInserts) {
  CString s;
  s.FormatMessage("%2 called %1!d! times (%3!ld!)", 5, "Line 2", static_cast<LONG>(-7));
  EXPECT_STREQ(s, "Line 2 called 5 times (-7)");
}

TEST(CString, DoubleByteCharactersAreNeverSplitOrMatchedByTheirTrailByte) {
  ASSERT_TRUE(qv::text::set_code_page(qv::text::kShiftJis));
  // 0x95 0x5C is one character whose trail byte is '\'; 0x82 0xA0 another.
  const CString s("C:\\\x95\x5C\\\x82\xA0" "a");
  // Positions are in bytes: the lead byte 0x95 is at 3 and its trail byte 0x5C at 4, so the search
  // from 3 passes over 4 and finds the real backslash at 5.
  EXPECT_EQ(s.Find('\\'), 2);
  EXPECT_EQ(s.Find('\\', 3), 5);
  EXPECT_EQ(s.ReverseFind('\\'), 5);
  EXPECT_EQ(s.Find("\x5C\\"), -1);  // would start inside a character
  EXPECT_EQ(s.FindOneOf("\x5C"), 2);
  CString t("\x95\x5C\\\\");
  t.TrimRight('\\');
  EXPECT_STREQ(t, "\x95\x5C");
  CString r("a\x82\xA0" "b");
  r.MakeReverse();
  EXPECT_STREQ(r, "b\x82\xA0" "a");
  CString u("a\x82\x61");  // lower-case 'a' as a trail byte stays
  u.MakeUpper();
  EXPECT_STREQ(u, "A\x82\x61");
  CString rem("\x95\x5C\\");
  EXPECT_EQ(rem.Remove('\\'), 1);
  EXPECT_STREQ(rem, "\x95\x5C");
  qv::text::set_code_page(qv::text::kWindowsLatin1);
}
