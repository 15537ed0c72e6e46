// Configurations: keys, the current configuration, typed getters and setters, adding, removing
// and counting.
#include <cstring>
#include <string>

#include "qvhelp/qvhelp.h"
#include "qvhelp_fixture.h"
#include "registry/registry.h"

namespace qvhelp::test {
namespace {

using Configurations = QvhelpTest;

// Line numbers from 1 up add a "Ring" subkey; 0 and below name the configuration itself. A null
// configuration means the current one, "Home" here.
TEST_F(Configurations, KeysNameTheConfigurationAndItsLines) {
  ASSERT_TRUE(qvhelpSetCurrentConfigurationName("Home"));
  const struct {
    const char* config;
    int line;
    const char* key;
  } cases[] = {
      {nullptr, 2, "\\Configurations\\Home\\Ring2"},
      {nullptr, 0, "\\Configurations\\Home"},
      {nullptr, -1, "\\Configurations\\Home"},
      {"Office", 1, "\\Configurations\\Office\\Ring1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    char key[64];
    ASSERT_TRUE(qvhelpGetConfigLineKey(c.config, c.line, key, sizeof key));
    EXPECT_STREQ(key, c.key);
  }
  char key[64];
  ASSERT_TRUE(qvhelpGetConfigKey("Office", key, sizeof key));
  EXPECT_STREQ(key, "\\Configurations\\Office");
  // Filled with a marker so that the empty string expected below must have been written by the
  // failing call.
  std::memset(key, 'x', sizeof key);
  // The key is 26 characters long and the size passed is 26, one short of the room needed for the
  // NUL.
  EXPECT_FALSE(qvhelpGetConfigLineKey(nullptr, 2, key, static_cast<int>(std::strlen("\\Configurations\\Home\\Ring2"))));
  EXPECT_STREQ(key, "");
}

TEST_F(Configurations, NamesThatWouldReachAnotherKeyAreRefused) {
  const std::string long_name(64, 'n');  // 63 characters at most
  // An empty name, a name with a backslash, one that climbs out of the tree, and one a single
  // character too long.
  const char* bad[] = {"", "Home\\Ring1", "..\\..\\Fonts", long_name.c_str()};
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    char buffer[32];
    // The markers here and the 42 below show that a refused name given by the caller leaves the
    // outputs alone, without even the default being written.
    std::memset(buffer, 'x', sizeof buffer);
    int value = 42;
    EXPECT_FALSE(qvhelpAddConfiguration(name));
    EXPECT_FALSE(qvhelpSetCurrentConfigurationName(name));
    EXPECT_FALSE(qvhelpSetConfigInt(name, "ToolTips", 0));
    EXPECT_FALSE(qvhelpSetConfigLineString(name, 1, "Greeting", "x"));
    EXPECT_FALSE(qvhelpGetConfigInt(name, "ToolTips", 1, &value));
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(qvhelpGetConfigString(name, "TapiLineName", "", buffer, sizeof buffer));
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_FALSE(qvhelpRemoveConfiguration(name));
  }
  // None of the refused calls may have created the tree on its way to failing.
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, "\\Configurations"));
  EXPECT_FALSE(qvhelpAddConfiguration(nullptr));
}

TEST_F(Configurations, CurrentNameFallsBackToTheDefaultConfiguration) {
  char name[64];
  // The name comes from the stored value or else from the product resource library. This early in
  // the test there is neither, so the call fails and empties the buffer.
  EXPECT_FALSE(qvhelpGetCurrentConfigurationName(name, sizeof name));  // neither value nor library
  EXPECT_STREQ(name, "");
  install_product_resources();
  ASSERT_TRUE(qvhelpGetCurrentConfigurationName(name, sizeof name));
  EXPECT_STREQ(name, "Default");
  // Too long for the 64 bytes the current name is read into: the default configuration stands in.
  store(HKEY_CURRENT_USER, "\\Configurations", "Current Configuration", REG_SZ, std::string(70, 'c'));
  char key[128];
  // Asked through a key this time, to show that a null configuration resolves through the same
  // fallback.
  ASSERT_TRUE(qvhelpGetConfigKey(nullptr, key, sizeof key));
  EXPECT_STREQ(key, "\\Configurations\\Default");
  ASSERT_TRUE(qvhelpSetCurrentConfigurationName("Office"));
  ASSERT_TRUE(qvhelpGetCurrentConfigurationName(name, sizeof name));
  EXPECT_STREQ(name, "Office");
}

TEST_F(Configurations, GettersGiveTheDefaultForWhatIsNotAFourByteBinary) {
  // The length is given because the data contains zero bytes, at which a plain literal would be
  // cut. The size is right for an int, but the type is not binary, so the default is expected.
  store(HKEY_CURRENT_USER, "\\Configurations\\Home", "DWord", REG_DWORD, std::string("\x07\x00\x00\x00", 4));
  store(HKEY_CURRENT_USER, "\\Configurations\\Home", "Short", REG_BINARY, std::string("\x07\x00", 2));
  store(HKEY_CURRENT_USER, "\\Configurations\\Home", "Int", REG_BINARY, std::string("\x07\x00\x00\x00", 4));
  store(HKEY_CURRENT_USER, "\\Configurations\\Home", "Text", REG_SZ, "seven");
  const struct {
    const char* name;
    // The default of -5 differs from both the stored 7 and the initial 0, so each outcome can be
    // told apart.
    int value;
  } cases[] = {{"Missing", -5}, {"DWord", -5}, {"Short", -5}, {"Text", -5}, {"Int", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int value = 0;
    // Falling back to the default still counts as success.
    EXPECT_TRUE(qvhelpGetConfigInt("Home", c.name, -5, &value));
    EXPECT_EQ(value, c.value);
  }
  char text[8];
  EXPECT_TRUE(qvhelpGetConfigString("Home", "Text", "dflt", text, sizeof text));
  EXPECT_STREQ(text, "seven");
  // "seven" needs six bytes with its NUL and only five are offered; "dflt" fits exactly.
  EXPECT_TRUE(qvhelpGetConfigString("Home", "Text", "dflt", text, 5));  // too long: the default
  EXPECT_STREQ(text, "dflt");
  // A value of the wrong type falls back as well, and a null default acts as an empty text.
  EXPECT_TRUE(qvhelpGetConfigString("Home", "Int", nullptr, text, sizeof text));
  EXPECT_STREQ(text, "");
  // The twelve characters of the default do not fit in eight bytes either, so the call fails and
  // leaves an empty string.
  EXPECT_FALSE(qvhelpGetConfigString("Home", "Missing", "far too long", text, sizeof text));
  EXPECT_STREQ(text, "");
}

TEST_F(Configurations, WithoutACurrentConfigurationTheTreesOwnKeyIsUsed) {
  // Neither "Current Configuration" nor a product resource library with the default name.
  const struct {
    int line;
    // With an empty configuration name the separators remain: the key ends in a backslash, and a
    // line adds a second one before "Ring2".
    const char* key;
  } keys[] = {{-1, "\\Configurations\\"}, {0, "\\Configurations\\"}, {2, "\\Configurations\\\\Ring2"}};
  for (const auto& c : keys) {
    SCOPED_TRACE(c.key);
    char key[64];
    ASSERT_TRUE(qvhelpGetConfigLineKey(nullptr, c.line, key, sizeof key));
    EXPECT_STREQ(key, c.key);
  }
  int value = 0;
  EXPECT_TRUE(qvhelpGetConfigInt(nullptr, "ToolTips", 3, &value));
  EXPECT_EQ(value, 3);
  char text[16];
  EXPECT_TRUE(qvhelpGetConfigLineString(nullptr, 1, "Greeting", "greet.wav", text, sizeof text));
  EXPECT_STREQ(text, "greet.wav");
  EXPECT_EQ(qvhelpAreToolTipsEnabled(), 1) << "the default";
  ASSERT_TRUE(qvhelpSetConfigInt(nullptr, "ToolTips", 0));
  // The trailing backslash does no harm to the write: the value lands in the tree's own key.
  EXPECT_EQ(stored_int(HKEY_CURRENT_USER, "\\Configurations", "ToolTips"), 0);
  EXPECT_EQ(qvhelpAreToolTipsEnabled(), 0);

  // A current name that cannot be a key name still gives the defaults, and FALSE.
  store(HKEY_CURRENT_USER, "\\Configurations", "Current Configuration", REG_SZ, "Home\\Ring1");
  // Reset so that the 3 expected below must come from the next call.
  value = 0;
  // Unlike a bad name passed by the caller, a bad stored name still delivers the default, so
  // settings read for the current configuration have a usable value despite the FALSE.
  EXPECT_FALSE(qvhelpGetConfigInt(nullptr, "ToolTips", 3, &value));
  EXPECT_EQ(value, 3);
  EXPECT_FALSE(qvhelpSetConfigInt(nullptr, "ToolTips", 0));
}

TEST_F(Configurations, SettersWriteFourByteBinariesAndTexts) {
  ASSERT_TRUE(qvhelpSetCurrentConfigurationName("Home"));
  ASSERT_TRUE(qvhelpSetConfigInt(nullptr, "ToolTips", 7));
  ASSERT_TRUE(qvhelpSetConfigString("Home", "TapiLineName", "Modem 1"));
  // Written by name and read back below through the current configuration, which is the same one.
  ASSERT_TRUE(qvhelpSetConfigLineInt("Home", 2, "AnswerRings", 5));
  ASSERT_TRUE(qvhelpSetConfigLineString(nullptr, 2, "Greeting", "hello.wav"));
  EXPECT_EQ(stored_int(HKEY_CURRENT_USER, "\\Configurations\\Home", "ToolTips"), 7);
  EXPECT_EQ(stored_text(HKEY_CURRENT_USER, "\\Configurations\\Home", "TapiLineName"), "Modem 1");
  EXPECT_EQ(stored_int(HKEY_CURRENT_USER, "\\Configurations\\Home\\Ring2", "AnswerRings"), 5);
  EXPECT_EQ(qvhelpAreToolTipsEnabled(), 7);  // unchanged, not made 0 or 1
  int rings = 0;
  ASSERT_TRUE(qvhelpGetConfigLineInt(nullptr, 2, "AnswerRings", 4, &rings));
  EXPECT_EQ(rings, 5);
  ASSERT_TRUE(qvhelpGetConfigLineInt(nullptr, 1, "AnswerRings", 4, &rings));
  EXPECT_EQ(rings, 4);
  char text[16];
  ASSERT_TRUE(qvhelpGetConfigLineString("Home", 2, "Greeting", "", text, sizeof text));
  EXPECT_STREQ(text, "hello.wav");
}

TEST_F(Configurations, RemovingTheCurrentOneMakesTheFirstRemainingCurrent) {
  for (const char* name : {"Home", "Lab", "Office"}) ASSERT_TRUE(qvhelpAddConfiguration(name));
  ASSERT_TRUE(qvhelpAddConfiguration("Home"));  // present already
  // Gives "Lab" a subkey, so its removal has to take a whole tree and not just an empty key.
  ASSERT_TRUE(qvhelpSetConfigLineInt("Lab", 3, "AnswerRings", 2));
  // Written in lower case on purpose: removing "Lab" must still recognise it as the current
  // configuration.
  ASSERT_TRUE(qvhelpSetCurrentConfigurationName("lab"));
  // Adding "Home" a second time succeeded without creating another entry.
  EXPECT_EQ(qvhelpGetConfigurationCount(), 3);

  ASSERT_TRUE(qvhelpRemoveConfiguration("Lab"));
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, "\\Configurations\\Lab"));
  char name[64];
  ASSERT_TRUE(qvhelpGetCurrentConfigurationName(name, sizeof name));
  // "Home" is the first of the two that are left.
  EXPECT_STREQ(name, "Home");

  ASSERT_TRUE(qvhelpRemoveConfiguration("Office"));  // not current
  ASSERT_TRUE(qvhelpGetCurrentConfigurationName(name, sizeof name));
  EXPECT_STREQ(name, "Home");
  EXPECT_FALSE(qvhelpRemoveConfiguration("Office"));  // gone already

  // The last one, while current: removed, but nothing can take its place.
  EXPECT_FALSE(qvhelpRemoveConfiguration("Home"));
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, "\\Configurations\\Home"));
  ASSERT_TRUE(qvhelpGetCurrentConfigurationName(name, sizeof name));
  EXPECT_STREQ(name, "Home");
  EXPECT_EQ(qvhelpGetConfigurationCount(), 1);  // an empty tree counts as one
}

TEST_F(Configurations, CountNeedsTheTree) {
  // A missing tree gives -1, whereas a tree that exists but is empty counts as 1.
  EXPECT_EQ(qvhelpGetConfigurationCount(), -1);
  ASSERT_TRUE(qvhelpAddConfiguration("Home"));
  ASSERT_TRUE(qvhelpAddConfiguration("Office"));
  EXPECT_EQ(qvhelpGetConfigurationCount(), 2);
}

}  // namespace
}  // namespace qvhelp::test
