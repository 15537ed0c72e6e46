// CompareStringA: the word-sort order, the NORM_ flags and the argument rules.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "code_page_scope.h"
#include "kernel/errors.h"
#include "text/strings.h"

namespace {

// Passing -1 for both counts makes the call read up to the terminating NUL that c_str() supplies,
// so a text with a NUL inside would be compared only up to it. A failed call returns 0, which
// equals none of the three CSTR_ results.
int compare(DWORD flags, const std::string& a, const std::string& b) {
  return CompareStringA(LOCALE_USER_DEFAULT, flags, a.c_str(), -1, b.c_str(), -1);
}

// Takes a strictly ascending list and checks each pair in both directions, not just neighbours, so
// a comparison that is not transitive or not antisymmetric shows up. Two entries that compare
// equal may not both be listed.
void expect_ascending(DWORD flags, const std::vector<std::string>& order) {
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(compare(flags, order[i], order[i]), CSTR_EQUAL) << order[i];
    // Starting at i + 1 visits each pair once; the two expectations below cover both argument
    // orders.
    for (size_t j = i + 1; j < order.size(); ++j) {
      EXPECT_EQ(compare(flags, order[i], order[j]), CSTR_LESS_THAN) << order[i] << " < " << order[j];
      EXPECT_EQ(compare(flags, order[j], order[i]), CSTR_GREATER_THAN) << order[j] << " > " << order[i];
    }
  }
}

}  // namespace

// Digits go character by character, so "10" comes before "2". "co-op" is first weighed as "coop"
// and the hyphen only breaks the tie, which puts it between "coop" and "cop". In the same way
// "o'neil" ranks as "oneil", a prefix of "oneil2". The ligature 0xE6 follows "ae" but precedes
// "af", and sharp s 0xDF sits between "ss" and "st".
TEST(Collation, WordSortIsATotalOrder) {
  // Symbols, digits, letters; accents before case; hyphens and apostrophes count last.
  expect_ascending(0, {"", " ", "!", "1", "10", "2", "a", "A", "\xE1", "\xC1", "ab", "ae", "\xE6", "af",
                       "coop", "co-op", "cop", "o'neil", "oneil2", "ss", "\xDF", "st", "z", "\xFE"});
}

// With this flag the hyphen weighs in at its own position: at the third character '-' meets 'o',
// and symbols precede letters, so "co-op" moves ahead of "coop".
TEST(Collation, StringSortMakesHyphensSymbols) {
  expect_ascending(SORT_STRINGSORT, {"co-op", "coop", "cop"});
}

// Folding case must leave the other tie-breakers alone: "co-op" against "COOP" still ends as
// greater because of its hyphen.
TEST(Collation, IgnoreCaseFoldsCaseOnly) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"Smith", "SMITH", CSTR_EQUAL},
      {"\xE9t\xE9", "\xC9T\xC9", CSTR_EQUAL},
      {"\x9C", "\x8C", CSTR_EQUAL},
      {"e", "\xE9", CSTR_LESS_THAN},  // accents still count
      {"abc", "ABD", CSTR_LESS_THAN},
      {"co-op", "COOP", CSTR_GREATER_THAN},
  };
  for (const auto& c : cases) EXPECT_EQ(compare(NORM_IGNORECASE, c.a, c.b), c.result) << c.a << " " << c.b;
}

// The texts are Shift-JIS bytes, so the page must be 932 before any comparison. half_ga is two
// single-byte characters, ka and the voiced mark 0xDE, yet has to equal the one double-byte
// character katakana_ga.
TEST(Collation, KanaTypeAndWidthFoldOnlyWithTheirFlags) {
  qv::test::CodePageScope sjis(932);
  const std::string hiragana_ka = "\x82\xA9", katakana_ka = "\x83\x4A", half_ka = "\xB6";
  const std::string katakana_ga = "\x83\x4B", hiragana_ga = "\x82\xAA", half_ga = "\xB6\xDE";
  const std::string full_a = "\x82\x60", full_small_a = "\x82\x81";
  // Together these flags have the value 0x30001, which the last call of this test passes as a
  // literal.
  const DWORD all = NORM_IGNORECASE | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH;
  struct Case {
    std::string a, b;
    // Sufficient flags, not always the smallest set: the full-width small a needs case and width
    // folding, but its row also carries the kana flag.
    DWORD folds_with;  // the flags that make the pair equal
  } cases[] = {
      {hiragana_ka, katakana_ka, NORM_IGNOREKANATYPE},
      {half_ka, katakana_ka, NORM_IGNOREWIDTH},
      {half_ga, katakana_ga, NORM_IGNOREWIDTH},  // the voiced mark joins its kana
      {half_ga, hiragana_ga, NORM_IGNOREWIDTH | NORM_IGNOREKANATYPE},
      {full_a, "A", NORM_IGNOREWIDTH},
      {full_small_a, "A", all},
      {"\x81\x40", " ", NORM_IGNOREWIDTH},  // ideographic space
  };
  for (const auto& c : cases) {
    // The pair has to differ without flags, or the equality checked next would say nothing about
    // the flag.
    EXPECT_NE(compare(0, c.a, c.b), CSTR_EQUAL);
    EXPECT_EQ(compare(c.folds_with, c.a, c.b), CSTR_EQUAL);
    // Adding the remaining flags must not undo the match.
    EXPECT_EQ(compare(all, c.a, c.b), CSTR_EQUAL);
  }
  // Ka and ga differ in voicing, which is neither case, kana type nor width, so they stay apart
  // even with every flag of this test set.
  EXPECT_NE(compare(all, katakana_ka, katakana_ga), CSTR_EQUAL);
  // The system-default call the address book's sorted list makes.
  EXPECT_EQ(CompareStringA(LOCALE_SYSTEM_DEFAULT, 0x30001, half_ka.c_str(), -1, hiragana_ka.c_str(), -1), CSTR_EQUAL);
}

// A count is an upper bound: 3 cuts "abcX" to "abc", and 5 on "ab\0zz" still ends at the NUL after
// two characters. A count of 0 is a valid empty string here, not an error.
TEST(Collation, CountsLimitTheStringsAndStopAtANul) {
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, "abcX", 3, "abc", -1), CSTR_EQUAL);
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, "ab\0zz", 5, "ab", -1), CSTR_EQUAL);
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, "abc", 0, "", -1), CSTR_EQUAL);
}

TEST(Collation, RejectsUnknownFlagsLocalesAndNull) {
  struct Case {
    LCID locale;
    DWORD flags;
    const char* a;
    DWORD error;
  } cases[] = {
      {LOCALE_USER_DEFAULT, 0x2, "a", ERROR_INVALID_FLAGS},
      {0x0411, 0, "a", ERROR_INVALID_PARAMETER},
      {LOCALE_USER_DEFAULT, 0, nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    // Cleared for each row so that an error code left by the row before cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(CompareStringA(c.locale, c.flags, c.a, -1, "b", -1), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(CompareStringA(0x0409, 0, "a", -1, "b", -1), CSTR_LESS_THAN);
}

// A key is a byte string whose plain comparison must give the same sign as collate() on the texts,
// for each page and flag set. Both ways to make a key, the free function and the reusable maker,
// must yield identical bytes.
TEST(Collation, KeysCompareAsTheirTextsDoAndAreMadeAlikeOneByOneOrMany) {
  // The texts of the cases above and texts of random bytes: controls, hyphens, apostrophes, blanks,
  // digits, letters of both cases and the upper half of the code page, of lengths 0 to 6.
  std::vector<std::string> texts = {"", " ", "!", "1", "10", "2", "a", "A", "\xE1", "\xC1", "ab", "ae", "\xE6",
                                    "af", "coop", "co-op", "cop", "o'neil", "oneil2", "ss", "\xDF", "st", "z",
                                    "\xFE", "Smith", "SMITH", "\x9C", "\x8C", "a\x01", "a-", "-a", "\xAD"};
  const std::string alphabet = "-' 09aAzZ\x01\x7F\xAD\xC0\xE0\xDF\xE6\xB2\xB9\xFE\xFF\x9C\x8A";
  // The fixed seed, used with plain remainders instead of a library distribution, gives the same
  // texts on each run and platform, so a failure can be repeated.
  std::mt19937 random(7);
  for (int n = 0; n < 250; ++n) {
    std::string text;
    for (int length = static_cast<int>(random() % 7); length > 0; --length) text += alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  // std::string::compare promises only the sign of its result, so both sides are reduced to -1, 0
  // or 1 before they are matched.
  auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
  for (int code_page : {1252, 932}) {
    qv::test::CodePageScope scope(code_page);
    for (DWORD flags : {DWORD{0}, DWORD{NORM_IGNORECASE}, DWORD{SORT_STRINGSORT},
                        DWORD{NORM_IGNORECASE | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH}}) {
      std::vector<std::string> keys;
      const qv::text::CollationKeys maker(flags);
      for (const std::string& text : texts) {
        keys.push_back(qv::text::collation_key(text, flags));
        // The text already in the buffer shows that append() adds to its target and does not
        // replace it.
        std::string made = "x";
        maker.append(text, made);
        ASSERT_EQ(made, "x" + keys.back()) << code_page << " " << flags << " \"" << text << "\"";
      }
      for (size_t i = 0; i < texts.size(); ++i) {
        for (size_t j = 0; j < texts.size(); ++j) {
          ASSERT_EQ(sign(keys[i].compare(keys[j])), sign(qv::text::collate(texts[i], texts[j], flags)))
              << code_page << " " << flags << " \"" << texts[i] << "\" \"" << texts[j] << "\"";
        }
      }
    }
  }
}
