// FormatMessage: inserts and their conversions, escapes, argument forms, buffers and errors.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "kernel/errors.h"
#include "kernel/memory.h"
#include "text/format.h"

namespace {

// The class library's FormatMessageString: a variadic call that hands FormatMessage a va_list.
std::string format_va(const char* text, ...) {
  // The list is started here and handed on by address: without FORMAT_MESSAGE_ARGUMENT_ARRAY the
  // last parameter of FormatMessage is a pointer to a started va_list, not a plain array.
  va_list args;
  va_start(args, text);
  LPSTR buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer parameter is really the address of a pointer
  // that receives the block, hence the cast of &buffer; the size 0 asks for no minimum.
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, text, 0, 0,
                                 reinterpret_cast<LPSTR>(&buffer), 0, &args);
  va_end(args);
  // A return of 0 becomes a marker that no case expects, so a failure shows up as a plain text
  // mismatch. An empty result would read the same way.
  std::string out = n ? std::string(buffer, n) : "<failed>";
  // The text has been copied by now, and a block from FORMAT_MESSAGE_ALLOCATE_BUFFER belongs to
  // the caller, who gives it back with LocalFree.
  if (buffer) LocalFree(buffer);
  return out;
}

// Runs a message over an array of pointer-sized slots. The flags are ORed in, so the caller can
// also put a line width in their low byte.
std::string format_array(const char* text, std::initializer_list<DWORD_PTR> args, DWORD flags = 0) {
  char buf[256];
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | flags, text, 0, 0, buf,
                                 sizeof buf, reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args.begin())));
  return n ? std::string(buf, n) : "<failed>";
}

// Puts a string's address in one slot; the string must outlive the call, which literals do.
DWORD_PTR text_arg(const char* s) { return reinterpret_cast<DWORD_PTR>(s); }

}  // namespace

// Covers numbering, widths, star arguments and value sizes. In "%1!*.*s!" the stars use up 6 and 2
// before the string, giving two characters padded to six. The helpers have already run when the
// table is built; the loop only compares.
TEST(MessageFormat, InsertsWithAndWithoutConversions) {
  struct Case {
    std::string got, expected;
  } cases[] = {
      {format_va("(SPEED_DIAL = 1) .AND. (BAUD_RATE = %1!d!)", 42), "(SPEED_DIAL = 1) .AND. (BAUD_RATE = 42)"},
      {format_va("%1!02d!  %2", 7, "Home"), "07  Home"},
      {format_va("%2 before %1", "one", "two"), "two before one"},
      {format_va("%1!ld!/%2!lu!/%3!x!", static_cast<LONG>(-3), static_cast<DWORD>(4000000000u), 255), "-3/4000000000/ff"},
      {format_va("%1!I64d!", static_cast<LONGLONG>(-9000000000LL)), "-9000000000"},
      {format_va("%1!-5s!|%1!5s!|", "ab"), "ab   |   ab|"},
      {format_va("[%1!*.*s!]", 6, 2, "abcdef"), "[    ab]"},
      {format_va("%1 %3", "a", 99, "c"), "a c"},  // an unused insert between is skipped
      {format_array("%1!d! of %2!d!: %3", {1, 3, text_arg("ok")}), "1 of 3: ok"},
      {format_array("%1!d!", {static_cast<DWORD_PTR>(-1)}), "-1"},
      {format_array("%10", {1, 2, 3, 4, 5, 6, 7, 8, 9, text_arg("tenth")}), "tenth"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// %n gives a hard CR LF, %0 ends the message at once, and a percent sign before a space, period or
// exclamation mark yields that character. A lone percent sign at the end is dropped.
TEST(MessageFormat, Escapes) {
  struct Case {
    const char* text;
    std::string expected;
  } cases[] = {
      {"100%% sure%. Really%!", "100% sure. Really!"},
      {"one%ntwo", "one\r\ntwo"},
      {"stop%0 here", "stop"},
      {"a% b", "a b"},
      {"trailing%", "trailing"},
      {"line\r\nbreak", "line\r\nbreak"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_array(c.text, {}), c.expected) << c.text;
}

TEST(MessageFormat, IgnoreInsertsKeepsThemAsWritten) {
  // Only the numbered inserts are left alone: %n still turns into a line break under this flag.
  EXPECT_EQ(format_array("%1!d! and %2%n", {}, FORMAT_MESSAGE_IGNORE_INSERTS), "%1!d! and %2\r\n");
}

TEST(MessageFormat, MaxWidthMakesLineBreaksSoftAndWraps) {
  // The width mask sets no limit but turns the CR LF of the source into a space, while the break
  // written as %n survives.
  EXPECT_EQ(format_array("one\r\ntwo%nthree", {}, FORMAT_MESSAGE_MAX_WIDTH_MASK), "one two\r\nthree");
  EXPECT_EQ(format_array("aaa bbb ccc dddddddd", {}, 7), "aaa bbb\r\nccc\r\nddddddd\r\nd");  // a word longer than a line is cut
  EXPECT_EQ(format_array("abcdefghij", {}, 4), "abcd\r\nefgh\r\nij");
}

TEST(MessageFormat, FailsCleanlyForMissingOrMalformedInserts) {
  struct Case {
    const char* text;
    DWORD flags;
    bool with_args;
  } cases[] = {
      {"%1", 0, false},                  // inserts but no arguments
      {"%1!d", FORMAT_MESSAGE_ARGUMENT_ARRAY, true},   // no closing '!'
      {"%1!f!", FORMAT_MESSAGE_ARGUMENT_ARRAY, true},  // floating point
      {"%1!n!", FORMAT_MESSAGE_ARGUMENT_ARRAY, true},
      {"%1!dx!", FORMAT_MESSAGE_ARGUMENT_ARRAY, true},  // more than one conversion
  };
  // Two slots are enough for each case that passes them, as those name only insert 1; the failures
  // therefore come from the conversion text.
  DWORD_PTR args[] = {1, 2};
  for (const auto& c : cases) {
    char buf[64] = "untouched";
    // Clearing the last error first proves that the code checked below was set by this call.
    SetLastError(0);
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING | c.flags, c.text, 0, 0, buf, sizeof buf,
                             c.with_args ? reinterpret_cast<va_list*>(args) : nullptr),
              0u)
        << c.text;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.text;
    // A failed call must leave the caller's buffer as it was, with no partial text.
    EXPECT_STREQ(buf, "untouched");
  }
}

TEST(MessageFormat, CountedArgumentsRejectAnInsertBeyondThem) {
  std::string out;
  const DWORD_PTR args[] = {5};
  EXPECT_TRUE(qv::text::format_message(out, "%1!d!", args));
  EXPECT_EQ(out, "5");
  SetLastError(0);
  // Insert 1 could be formatted, but insert 2 lies past the single argument, so the whole call
  // fails and the output is emptied instead of holding "5 ".
  EXPECT_FALSE(qv::text::format_message(out, "%1!d! %2", args));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(qv::text::format_message(out, "[%1!*d!]", args));  // the star needs insert 2 as well
  EXPECT_TRUE(qv::text::format_message(out, "%1 %2", {}, FORMAT_MESSAGE_IGNORE_INSERTS));
  EXPECT_EQ(out, "%1 %2");
}

TEST(MessageFormat, VariadicHelperCountsItsArguments) {
  std::string out;
  const std::string name = "Office";
  EXPECT_TRUE(qv::text::format_message_with(out, "%1!02d!  %2", 3, name.c_str()));
  EXPECT_EQ(out, "03  Office");
  EXPECT_TRUE(qv::text::format_message_with(out, "%1!lu!", static_cast<DWORD>(4000000000u)));
  EXPECT_EQ(out, "4000000000");
  // Two inserts against one argument must fail, which shows that the helper passes on the real
  // count.
  EXPECT_FALSE(qv::text::format_message_with(out, "%1 %2", "only one"));
}

TEST(MessageFormat, BufferSizesAndAllocation) {
  char small[4] = "abc";
  SetLastError(0);
  // "four" needs five bytes with its terminator, so a size of 4 fails and 5 is the smallest that
  // works. The returned length, 4, leaves the terminator out.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "four", 0, 0, small, 4, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_STREQ(small, "abc");
  char exact[5];
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "four", 0, 0, exact, 5, nullptr), 4u);
  EXPECT_STREQ(exact, "four");

  LPSTR block = nullptr;
  // Here the size 64 is the least number of bytes to allocate, not a limit on the text.
  ASSERT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, "x", 0, 0,
                           reinterpret_cast<LPSTR>(&block), 64, nullptr),
            1u);
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "x");
  EXPECT_GE(LocalSize(block), 64u);  // at least the size the caller asked for
  EXPECT_EQ(LocalFree(block), nullptr);
}

TEST(MessageFormat, SystemMessagesForCommonErrors) {
  char buf[256];
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND,
                                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buf, sizeof buf, nullptr);
  // This has to be an assertion that stops the test, since the next line reads from buf + n - 2.
  ASSERT_GT(n, 2u);
  EXPECT_EQ(std::string(buf + n - 2), "\r\n");
  SetLastError(0);
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x7FFF, 0, buf, sizeof buf, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  SetLastError(0);
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE, nullptr, 1, 0, buf, sizeof buf, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  // A module without a message table falls back to the system's.
  EXPECT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0,
                           buf, sizeof buf, nullptr),
            0u);
}
