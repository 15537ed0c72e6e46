// The macro engine: expansion and collapse over tables of tokens and texts.
#include <cstring>
#include <string>
#include <vector>

#include "kernel/testing.h"
#include "qvhelp/qvhelp.h"
#include "qvhelp_fixture.h"
#include "text/codepage.h"

namespace qvhelp::test {
namespace {

using Macros = QvhelpTest;

// Runs the two directions of the macro engine over small tables: expansion replaces tokens by
// their texts, collapse puts the tokens back. A Case carries one table, its input and the expected
// outcome, and run() adds the closing NULL entry, supplies a marked buffer and picks the
// direction. The table's order is part of the behaviour, since entries are applied one after
// another and a later one sees what an earlier one inserted. The remaining tests call the
// functions directly for shared buffers, failures and double-byte text.
struct Case {
  const char* what;
  std::vector<MACRO_ENTRY> table;  // without the NULL end
  const char* input;
  int size;
  int result;
  const char* output;  // nullptr: output untouched
};

std::string run(bool expand, const Case& c, int* result) {
  std::vector<MACRO_ENTRY> table = c.table;
  table.push_back({nullptr, nullptr});
  // Filled with # so that output left alone can be told from output written. The 8 bytes beyond
  // the stated size leave room for the closing terminator, which keeps the result readable as a
  // string even when the function writes nothing.
  std::vector<char> out(static_cast<size_t>(c.size) + 8, '#');
  out.back() = '\0';
  *result = expand ? qvhelpExpandMacro(c.input, out.data(), c.size, table.data())
                   : qvhelpCollapseMacro(c.input, out.data(), c.size, table.data());
  return out.data();
}

TEST_F(Macros, ExpandFillsTemplatesTokenByToken) {
  // With size 4, "ayy" and its terminator fit exactly. One letter more gives -2 and leaves the
  // input copied but not expanded, while an input that does not fit itself leaves the # marks.
  const Case cases[] = {
      {"every occurrence", {{"\\First", "Ann"}, {"\\Last", "Lee"}}, "\\Last, \\First (\\First)", 64, 0,
       "Lee, Ann (Ann)"},
      {"a template need not hold every token", {{"\\First", "Ann"}, {"\\Last", "Lee"}}, "Dear \\First", 64, 0,
       "Dear Ann"},
      {"a later entry expands an earlier text", {{"\\A", "<\\B>"}, {"\\B", "b"}}, "x\\Ay", 64, 0, "x<b>y"},
      {"an earlier entry does not see a later text", {{"\\B", "b"}, {"\\A", "<\\B>"}}, "x\\Ay", 64, 0,
       "x<\\B>y"},
      {"case-sensitive", {{"\\Date", "today"}}, "\\date \\Date", 64, 0, "\\date today"},
      {"a text holding its own token grows until it no longer fits", {{"\\X", "A\\X"}}, "\\X", 64, -2, nullptr},
      {"input as long as the buffer", {{"\\X", "y"}}, "abcd", 4, -2, "###"},
      {"the result exactly fits", {{"\\X", "yy"}}, "a\\X", 4, 0, "ayy"},
      {"one byte too long", {{"\\X", "yyy"}}, "a\\X", 4, -2, "a\\X"},
      {"a token that is its own text changes nothing", {{"\\X", "\\X"}}, "a\\X", 16, 0, "a\\X"},
      {"an empty token is passed over", {{"", "zz"}, {"\\X", "y"}}, "a\\X", 16, 0, "ay"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int result = 0;
    const std::string out = run(true, c, &result);
    EXPECT_EQ(result, c.result);
    if (c.output) {
      // Only the beginning is compared, because after an untouched buffer more # marks follow.
      EXPECT_EQ(out.substr(0, std::strlen(c.output)), c.output);
    }
  }
}

TEST_F(Macros, CollapsePutsTokensBackForTexts) {
  const MACRO_ENTRY table[] = {{"\\First", "Ann"}, {"\\Last", "Lee"}, {nullptr, nullptr}};
  char out[64];
  ASSERT_EQ(qvhelpCollapseMacro("Lee, Ann", out, sizeof out, table), 0);
  EXPECT_STREQ(out, "\\Last, \\First");
  // The input needs 9 bytes and would fit in 10; the collapsed text has 13 characters and does
  // not.
  EXPECT_EQ(qvhelpCollapseMacro("Lee, Ann", out, 10, table), -2);
}

TEST_F(Macros, InputAndOutputMayBeOneBuffer) {
  const MACRO_ENTRY table[] = {{"\\Hours", "12"}, {nullptr, nullptr}};
  char text[32] = "\\Hours h";
  ASSERT_EQ(qvhelpExpandMacro(text, text, sizeof text, table), 0);
  EXPECT_STREQ(text, "12 h");
}

TEST_F(Macros, WorkBufferFailureGivesMinusThree) {
  const MACRO_ENTRY table[] = {{"\\X", "y"}, {nullptr, nullptr}};
  char out[16];
  // Makes the next allocation fail; the 0 afterwards switches this off again for later code.
  qv::kernel::testing::fail_nth_allocation(1);
  EXPECT_EQ(qvhelpExpandMacro("a\\X", out, sizeof out, table), -3);
  qv::kernel::testing::fail_nth_allocation(0);
}

TEST_F(Macros, MissingArgumentsAreRefused) {
  const MACRO_ENTRY table[] = {{"\\X", "y"}, {nullptr, nullptr}};
  char out[16];
  EXPECT_EQ(qvhelpExpandMacro(nullptr, out, sizeof out, table), -1);
  EXPECT_EQ(qvhelpExpandMacro("a", nullptr, sizeof out, table), -1);
  EXPECT_EQ(qvhelpExpandMacro("a", out, sizeof out, nullptr), -1);
  // A size of 0 counts as too small a buffer, not as a missing argument.
  EXPECT_EQ(qvhelpExpandMacro("", out, 0, table), -2);
}

// In code page 932 the byte of '\' can be the second byte of a character; a token never starts
// there.
TEST_F(Macros, TokensStartOnlyOnCharacterBoundaries) {
  ASSERT_TRUE(qv::text::set_code_page(qv::text::kShiftJis));
  const MACRO_ENTRY table[] = {{"\\X", "y"}, {nullptr, nullptr}};
  char out[16];
  // 0x95 and the backslash after it form one character, so the first X stays. The second backslash
  // starts a character, and its token becomes y.
  ASSERT_EQ(qvhelpExpandMacro("\x95\\X\\X", out, sizeof out, table), 0);
  EXPECT_STREQ(out, "\x95\\Xy");
}

}  // namespace
}  // namespace qvhelp::test
