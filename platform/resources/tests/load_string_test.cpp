// LoadString: cutting to the buffer, blocks of 16, missing strings and double-byte characters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/debug.h"
#include "module_handle.h"
#include "resources/lookup.h"
#include "resources/module_builder.h"
#include "resources/resources.h"
#include "text/codepage.h"

namespace qv::resources {
namespace {

using qv::test::ModuleHandle;

TEST(StringLoading, CutsToTheBuffer) {
  ModuleHandle module(ModuleBuilder().add_string(100, u"Hello, world").add_string(101, u"").load());
  struct Case {
    UINT id;
    int size;
    int count;
    const char* text;
  };
  const Case cases[] = {
      {100, 1, 0, ""},                // room for the NUL only
      {100, 5, 4, "Hell"},            // a longer string cut to size - 1
      {100, 12, 11, "Hello, worl"},   // one short of the string
      {100, 13, 12, "Hello, world"},  // exact fit
      {100, 100, 12, "Hello, world"},
      {101, 10, 0, ""},               // empty string
      {102, 10, 0, ""},               // missing from an existing block
      {5000, 10, 0, ""},              // missing block
  };
  for (const Case& c : cases) {
    char buffer[128];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(LoadStringA(module.get(), c.id, buffer, c.size), c.count) << c.id << " into " << c.size;
    EXPECT_STREQ(buffer, c.text) << c.id << " into " << c.size;
    EXPECT_EQ(buffer[c.size], 'x') << "wrote past the buffer";
  }
  char buffer[4] = "abc";
  EXPECT_EQ(LoadStringA(module.get(), 100, buffer, 0), 0);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(LoadStringA(module.get(), 100, nullptr, 10), 0);
  EXPECT_EQ(LoadStringA(nullptr, 100, buffer, 4), 0);
}

TEST(StringLoading, FindsStringsInBlocksOfSixteen) {
  ModuleHandle module(ModuleBuilder().add_string(15, u"fifteen").add_string(16, u"sixteen").add_string(17, u"seventeen").load());
  char buffer[32];
  EXPECT_EQ(LoadStringA(module.get(), 15, buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "fifteen");
  EXPECT_EQ(LoadStringA(module.get(), 16, buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "sixteen");
  EXPECT_EQ(LoadStringA(module.get(), 17, buffer, sizeof buffer), 9);
  EXPECT_STREQ(buffer, "seventeen");

  // Block 1 holds ids 0-15 with 15 last; block 2 holds 16 and 17 first, as Windows lays them out.
  auto block1 = find(module.get(), RT_STRING, MAKEINTRESOURCE(1));
  auto block2 = find(module.get(), RT_STRING, MAKEINTRESOURCE(2));
  std::vector<std::uint8_t> expected1(30, 0);
  expected1.insert(expected1.end(), {7, 0, 'f', 0, 'i', 0, 'f', 0, 't', 0, 'e', 0, 'e', 0, 'n', 0});
  EXPECT_EQ(std::vector<std::uint8_t>(block1.begin(), block1.end()), expected1);
  ASSERT_GE(block2.size(), 2u + 14 + 2 + 18);
  EXPECT_EQ(block2[0], 7);
  EXPECT_EQ(block2[16], 9);
  EXPECT_EQ(block2.size(), 2u + 14 + 2 + 18 + 14 * 2);
}

TEST(StringLoading, ConvertsToTheAnsiCodePage) {
  ModuleHandle module(ModuleBuilder().add_string(1, u"Caf\u00e9").load());
  char buffer[16];
  EXPECT_EQ(LoadStringA(module.get(), 1, buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "Caf\xE9");
}

class StringLoadingDoubleByte : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(qv::text::set_code_page(qv::text::kShiftJis)); }
  void TearDown() override { qv::text::set_code_page(qv::text::kWindowsLatin1); }
};

TEST_F(StringLoadingDoubleByte, NeverSplitsACharacter) {
  // "a" then HIRAGANA A and I: 61 82 A0 82 A2 in code page 932.
  ModuleHandle module(ModuleBuilder().add_string(1, u"a\u3042\u3044").load());
  struct Case {
    int size;
    int count;
    const char* text;
  };
  const Case cases[] = {
      {2, 1, "a"},
      {3, 1, "a"},  // the lead byte would fit, its trail byte would not
      {4, 3, "a\x82\xA0"},
      {5, 3, "a\x82\xA0"},
      {6, 5, "a\x82\xA0\x82\xA2"},
  };
  for (const Case& c : cases) {
    char buffer[16];
    EXPECT_EQ(LoadStringA(module.get(), 1, buffer, c.size), c.count) << "size " << c.size;
    EXPECT_STREQ(buffer, c.text) << "size " << c.size;
  }
}

TEST(StringLoading, TruncatedBlockGivesNoString) {
  // String 0 claims five characters; the block holds one.
  ModuleHandle module(
      ModuleBuilder().add_raw(kTypeString, 1, kDefaultResourceLanguage, {5, 0, 'a', 0}).load());
  char buffer[16] = "xxxx";
  EXPECT_EQ(LoadStringA(module.get(), 0, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
}

// A block ends only after its 16 strings: one cut short is damage of its module, which is named
// with the block and the string asked for, while a string missing from a sound block is not.
TEST(StringLoading, ATruncatedBlockNamesItsModule) {
  ModuleHandle module(ModuleBuilder()
                          .add_raw(kTypeString, 1, kDefaultResourceLanguage, {5, 0, 'a', 0})
                          .add_raw(kTypeString, 2, kDefaultResourceLanguage, {})
                          .add_string(40, u"")
                          .load("STRINGS.DLL"));
  std::string notes;
  auto previous = qv::kernel::set_debug_sink([&](std::string_view text) { notes += text; });
  char buffer[16];
  EXPECT_EQ(LoadStringA(module.get(), 3, buffer, sizeof buffer), 0);
  EXPECT_EQ(LoadStringA(module.get(), 17, buffer, sizeof buffer), 0);
  const std::string cut = notes;
  notes.clear();
  EXPECT_EQ(LoadStringA(module.get(), 41, buffer, sizeof buffer), 0);
  EXPECT_EQ(LoadStringA(module.get(), 900, buffer, sizeof buffer), 0);
  qv::kernel::set_debug_sink(previous);
  EXPECT_NE(cut.find("resources: "), std::string::npos) << cut;
  EXPECT_NE(cut.find("STRINGS.DLL"), std::string::npos) << cut;
  EXPECT_NE(cut.find(": the string block 1 (4 bytes): it ends before its string 3; it cannot be used"), std::string::npos)
      << cut;
  EXPECT_NE(cut.find(": the string block 2 (0 bytes): it ends before its string 17; it cannot be used"), std::string::npos)
      << cut;
  EXPECT_EQ(notes, "");
}

}  // namespace
}  // namespace qv::resources
