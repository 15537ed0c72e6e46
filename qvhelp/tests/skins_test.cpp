// Phone-interface skins: the current skin, its record, its character sets and colours.
#include <cstring>
#include <string>

#include "kernel/module_data.h"
#include "kernel/modules.h"
#include "qvhelp/qvhelp.h"
#include "qvhelp_fixture.h"
#include "text/codepage.h"

namespace qvhelp::test {
namespace {

using Skins = QvhelpTest;

// Drives the skin functions against small libraries built with chosen strings. The current skin's
// name leads to a record under \CPI, the record to a library file, and the library to character
// sets and colours. Translation finds a character in a from-set and writes the one at the same
// position in the to-set. It returns a count, -1 when a library, set or input is absent, or -2
// when the output has no room. Libraries are installed before the calls that need them.
TEST_F(Skins, CurrentSkinIsTheUsersElseTheMachineDefault) {
  char name[32];
  std::memset(name, 'x', sizeof name);
  EXPECT_FALSE(qvhelpGetCurrentCpiName(name, sizeof name));
  EXPECT_EQ(name[0], 'x');
  ASSERT_TRUE(qvhelpSetRegistryLocalString("", "DefaultCpi", "Corvel Basic"));
  ASSERT_TRUE(qvhelpGetCurrentCpiName(name, sizeof name));
  EXPECT_STREQ(name, "Corvel Basic");
  // From here on the user's choice hides the machine default, which is still stored.
  ASSERT_TRUE(qvhelpSetCurrentCpiName("Corvel Advanced"));
  ASSERT_TRUE(qvhelpGetCurrentCpiName(name, sizeof name));
  EXPECT_STREQ(name, "Corvel Advanced");
  ASSERT_TRUE(qvhelpGetCurrentCpiName(name, 8));
  EXPECT_STREQ(name, "Corvel");  // size - 2 characters
  // The name becomes one component of the path below \CPI, so a name with a backslash would lead
  // to some other key.
  EXPECT_FALSE(qvhelpSetCurrentCpiName("..\\Fonts"));
  EXPECT_FALSE(qvhelpSetCurrentCpiName(""));
}

// The header's selectors and string ids are the numbers the skins' records and libraries use.
TEST(SkinConstants, SelectorsAndStringIds) {
  // The numbers are written out here because records and libraries hold them as plain values;
  // changing a constant alone would break that match.
  const struct {
    const char* name;
    unsigned value, expected;
  } cases[] = {
      {"CPIINFO_AUTOANSWER", CPIINFO_AUTOANSWER, 1},       {"CPIINFO_FILENAME", CPIINFO_FILENAME, 2},
      {"CPIINFO_INSTALLSFAXDRIVER", CPIINFO_INSTALLSFAXDRIVER, 3},
      {"CPIINFO_SPLASHBITMAP", CPIINFO_SPLASHBITMAP, 4},   {"IDS_CPI_DIALFROM", IDS_CPI_DIALFROM, 2101},
      {"IDS_CPI_DIALTO", IDS_CPI_DIALTO, 2102},            {"IDS_CPI_PASSWORDFROM", IDS_CPI_PASSWORDFROM, 2103},
      {"IDS_CPI_PASSWORDTO", IDS_CPI_PASSWORDTO, 2104},    {"IDS_CPI_DIALABLE", IDS_CPI_DIALABLE, 2105},
      {"IDS_CPI_READABLE", IDS_CPI_READABLE, 2106},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
}

TEST_F(Skins, RecordValuesBySelector) {
  // This also makes the skin the current one, as no other call here selects it.
  install_skin("Corvel Advanced", keypad_skin_strings());
  const std::string key = "\\CPI\\Corvel Advanced";
  const DWORD on = 1;
  // The flag is stored as four raw bytes of type REG_BINARY, and is read back below straight into
  // a DWORD.
  ASSERT_TRUE(qvhelpSetRegistryLocalBinary(key.c_str(), "AutoAnswer", &on, sizeof on));
  ASSERT_TRUE(qvhelpSetRegistryLocalBinary(key.c_str(), "InstallsFaxDriver", &on, sizeof on));
  ASSERT_TRUE(qvhelpSetRegistryLocalString(key.c_str(), "SplashBitmap", "C:\\QUORVANE\\SPLASH.BMP"));
  char text[64];
  DWORD value = 0;
  ASSERT_TRUE(qvhelpGetCurrentCpiInfo(CPIINFO_FILENAME, text, sizeof text));
  EXPECT_STREQ(text, "C:\\QUORVANE\\SKINCorvel_Advanced.DLL");
  ASSERT_TRUE(qvhelpGetCurrentCpiInfo(CPIINFO_SPLASHBITMAP, text, sizeof text));
  EXPECT_STREQ(text, "C:\\QUORVANE\\SPLASH.BMP");
  ASSERT_TRUE(qvhelpGetCurrentCpiInfo(CPIINFO_AUTOANSWER, &value, sizeof value));
  EXPECT_EQ(value, 1u);
  ASSERT_TRUE(qvhelpGetCurrentCpiInfo(CPIINFO_INSTALLSFAXDRIVER, &value, sizeof value));
  EXPECT_FALSE(qvhelpGetCurrentCpiInfo(CPIINFO_AUTOANSWER, text, sizeof text) &&
               qvhelpGetCurrentCpiInfo(CPIINFO_FILENAME, &value, sizeof value));
  // The selectors run from 1 to 4, so 0 and 5 are the nearest values outside them.
  EXPECT_FALSE(qvhelpGetCurrentCpiInfo(0, text, sizeof text));
  EXPECT_FALSE(qvhelpGetCurrentCpiInfo(5, text, sizeof text));
}

TEST_F(Skins, TranslationMapsByPositionAndDropsTheRest) {
  const struct {
    const char* from;
    const char* to;
    const char* input;
    int size;
    // The count covers input characters found in the from-set, not characters written. For "A-C1"
    // the A and C are found and become "22", while the dash and the 1 are dropped, which gives 2.
    int result;
    const char* output;
  } cases[] = {
      {"ABC", "222", "A-C1", 16, 2, "22"},
      {"0123", "01", "3", 16, 1, ""},  // beyond the to-set: counted, nothing appended
      {"ABCD", "1234", "ABCD", 4, -2, "123"},
      {"ABCD", "1234", "ABC", 4, 3, "123"},
      {"ABC", "222", "", 16, 0, ""},
      // The buffer is full once size - 1 bytes stand in it, even before a character that would be
      // dropped; a dropped character takes no room.
      {"ABCD", "1234", "ABC-", 4, -2, "123"},
      {"ABC", "222", "A", 1, -2, ""},
      {"ABC", "222", "-A", 2, 1, "2"},
      {"ABC", "222", "A-", 2, -2, "2"},
      {"0123", "01", "33", 2, 2, ""},
      {"0123", "01", "33", 1, -2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.input);
    // Each case installs its own pair of sets under the same name, so the next call has to see the
    // new strings.
    install_skin("Test", {{IDS_CPI_DIALFROM, c.from}, {IDS_CPI_DIALTO, c.to}});
    char out[16];
    EXPECT_EQ(qvhelpTranslateDialString(c.input, out, c.size), c.result);
    // The output is terminated even when the result is -2, and holds what had been translated up
    // to then.
    EXPECT_STREQ(out, c.output);
  }
}

TEST_F(Skins, DialPasswordAndDialableSetsOfOneSkin) {
  install_product_resources();
  install_skin("Corvel Advanced", keypad_skin_strings());
  char out[32];
  // The two dashes are dropped and the letters become keypad digits, F to 3, L to 5 and so on,
  // which leaves 11 characters.
  EXPECT_EQ(qvhelpTranslateDialString("1-800-FLOWERS", out, sizeof out), 11);
  EXPECT_STREQ(out, "18003569377");
  EXPECT_EQ(qvhelpTranslatePasswordString("12#34", out, sizeof out), 4);
  EXPECT_STREQ(out, "1234");
  // Ten digits, two commas and two more digits remain: commas are in the dialable set, brackets,
  // spaces and dashes are not.
  EXPECT_EQ(qvhelpDropNonDialableCharacters("(503) 555-1234,,99", out, sizeof out), 14);
  EXPECT_STREQ(out, "5035551234,,99");
  EXPECT_EQ(qvhelpCountDialableCharacters("(503) 555-1234"), 10);
  EXPECT_EQ(qvhelpCountDialableCharacters("PRIVATE"), 0);  // the library's "nothing dialable" text
  // The space is part of the readable set, so all five characters count.
  EXPECT_EQ(qvhelpCountReadableCharacters("12 34"), 5);
}

TEST_F(Skins, MissingLibrariesOrSetsGiveMinusOne) {
  char out[16];
  EXPECT_EQ(qvhelpTranslateDialString("123", out, sizeof out), -1);  // no skin
  EXPECT_EQ(qvhelpCountReadableCharacters("123"), -1);
  install_skin("Corvel Basic", {{IDS_CPI_DIALFROM, "0123456789"}});
  EXPECT_EQ(qvhelpTranslateDialString("123", out, sizeof out), -1);  // no to-set
  EXPECT_EQ(qvhelpCountDialableCharacters("123"), -1);              // no product library
  // The product library is there now, so the next -1 comes from the skin, which holds nothing but
  // a from-set.
  install_product_resources();
  EXPECT_EQ(qvhelpCountDialableCharacters("123"), -1);  // no dialable set
  EXPECT_EQ(qvhelpCountDialableCharacters(nullptr), -1);
  EXPECT_EQ(qvhelpTranslateDialString(nullptr, out, sizeof out), -1);
  // This skin has no to-set, which by itself would give -1. The -2 shows that the output pointer
  // is checked before the sets are needed.
  EXPECT_EQ(qvhelpTranslateDialString("1", nullptr, sizeof out), -2);
}

// Double-byte characters are compared whole and counted as one character.
TEST_F(Skins, DoubleByteSetsAreSearchedCharacterByCharacter) {
  ASSERT_TRUE(qv::text::set_code_page(qv::text::kShiftJis));
  // Full-width A and zero, whose second bytes are '`' and 'O'; ASCII A.
  const std::string wide_a = "\x82\x60", wide_zero = "\x82\x4F";
  // The from-set holds three characters in five bytes. Positions are counted in characters, so
  // ASCII A maps to 1, the wide A to 2 and the wide zero to 0.
  install_skin("Wide", {{IDS_CPI_DIALFROM, "A" + wide_a + wide_zero},
                        {IDS_CPI_DIALTO, "1" + std::string("2") + "0"},
                        {IDS_CPI_PASSWORDFROM, "0O`"},
                        {IDS_CPI_PASSWORDTO, wide_zero + "xy"},
                        {IDS_CPI_READABLE, wide_a + "A"}});
  char out[16];
  // The first three characters give 2, 1 and 0. The final ASCII O is in no set and is dropped,
  // although it equals the second byte of the wide zero.
  EXPECT_EQ(qvhelpTranslateDialString((wide_a + "A" + wide_zero + "O").c_str(), out, sizeof out), 3);
  EXPECT_STREQ(out, "210");
  // A trail byte is not the ASCII character it equals.
  EXPECT_EQ(qvhelpTranslatePasswordString((wide_zero + "0").c_str(), out, sizeof out), 1);
  // A search by bytes would have found the O inside the wide zero and written an x. Only the ASCII
  // 0 matches, and its replacement takes two bytes.
  EXPECT_EQ(std::string(out), wide_zero);
  // The wide A and the ASCII A count; the backquote does not, although it equals the wide A's
  // second byte.
  EXPECT_EQ(qvhelpCountReadableCharacters((wide_a + "`A").c_str()), 2);
  // A double-byte replacement that would not fit ends the translation.
  EXPECT_EQ(qvhelpTranslatePasswordString("00", out, 4), -2);
  // Two replacements and the NUL need five bytes and only four are given, so the first stays whole
  // and no half of the second is written.
  EXPECT_EQ(std::string(out), wide_zero);
}

TEST_F(Skins, ColoursAreRedGreenBlueModulo256) {
  install_skin("Corvel Advanced", {{2301, "255,128,0"}, {2302, "256,0,0"}, {2303, "1,2"}, {2304, "0, 0,255"}});
  // Red is the lowest byte and green the next: 255 + 128 * 256 = 33023.
  EXPECT_EQ(qvhelpGetCpiColorValue(2301), 33023u);
  EXPECT_EQ(qvhelpGetCpiColorValue(2302), 0u);
  // Two components are not a colour. The error value has its top byte set, which no colour built
  // from three bytes has, so the two cannot be confused.
  EXPECT_EQ(qvhelpGetCpiColorValue(2303), static_cast<COLORREF>(-1));
  // A space after a comma is accepted, and blue lands in the third byte.
  EXPECT_EQ(qvhelpGetCpiColorValue(2304), 0xFF0000u);
  EXPECT_EQ(qvhelpGetCpiColorValue(2399), static_cast<COLORREF>(-1));
}

TEST_F(Skins, SkinLibraryIsLoadedAnewAndFreedOnEveryPath) {
  install_product_resources();
  install_skin("Corvel Advanced", keypad_skin_strings());
  const size_t before = qv::kernel::live_module_count();
  // Four bytes are too few for six digits on purpose, so the first call leaves through its -2
  // path. The next one finishes normally and the last one asks for a string that is absent.
  char out[4];
  qvhelpTranslateDialString("123456", out, sizeof out);
  qvhelpCountDialableCharacters("123");
  qvhelpGetCpiColorValue(2399);
  EXPECT_EQ(qv::kernel::live_module_count(), before);
  HMODULE skin = qvhelpLoadCPIResources();
  ASSERT_NE(skin, nullptr);
  // A handle returned to the caller stays loaded until the caller frees it, so the count is one
  // higher here.
  EXPECT_EQ(qv::kernel::live_module_count(), before + 1);
  FreeLibrary(skin);
}

}  // namespace
}  // namespace qvhelp::test
