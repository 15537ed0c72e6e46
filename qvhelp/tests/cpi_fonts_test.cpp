// The shared cache of skin fonts.
#include <cstring>

#include "gdi/objects.h"
#include "qvhelp/qvhelp.h"
#include "qvhelp_fixture.h"

namespace qvhelp::test {
namespace {

using CpiFonts = QvhelpTest;

// Turns font strings of an installed skin into GDI fonts and reads them back, to pin down the
// parsing and the sharing of fonts. Each test installs a skin that maps ids to strings of a face
// name and thirteen comma-separated integers, asks for a font by id and inspects it through
// GetObjectA. Fonts are counted by their string, so every successful create here is matched by one
// destroy.
TEST_F(CpiFonts, FontStringsAreParsedWithTheirThirteenValues) {
  install_skin("Corvel Advanced", {{2201, "DejaVu Sans,-16,0,0,0,700,1,0,0,0,0,0,0,34"}});
  HFONT font = qvhelpCreateCpiFont(2201);
  ASSERT_NE(font, nullptr);
  LOGFONTA logfont{};
  ASSERT_EQ(GetObjectA(font, sizeof logfont, &logfont), static_cast<int>(sizeof logfont));
  EXPECT_STREQ(logfont.lfFaceName, "DejaVu Sans");
  EXPECT_EQ(logfont.lfHeight, -16);
  EXPECT_EQ(logfont.lfWeight, 700);
  EXPECT_EQ(logfont.lfItalic, 1);
  EXPECT_EQ(logfont.lfPitchAndFamily, 34);
  EXPECT_TRUE(qvhelpDestroyCpiFont(font));
}

// The thirteen integers are the font-creation arguments in their order.
TEST_F(CpiFonts, EachOfTheThirteenValuesLandsInItsField) {
  // In the first row no value equals its neighbour, so exchanging two adjacent fields would fail
  // the comparison.
  const struct {
    const char* spec;
    LONG height, width, escapement, orientation, weight;
    BYTE italic, underline, strike_out, charset, out_precision, clip_precision, quality, pitch_and_family;
  } cases[] = {
      {"DejaVu Sans,-16,7,30,40,700,1,0,1,2,3,4,5,34", -16, 7, 30, 40, 700, 1, 0, 1, 2, 3, 4, 5, 34},
      {"DejaVu Serif,20,9,0,10,400,0,1,0,0,4,1,2,18", 20, 9, 0, 10, 400, 0, 1, 0, 0, 4, 1, 2, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    install_skin("Corvel Advanced", {{2201, c.spec}});
    HFONT font = qvhelpCreateCpiFont(2201);
    ASSERT_NE(font, nullptr);
    LOGFONTA f{};
    ASSERT_EQ(GetObjectA(font, sizeof f, &f), static_cast<int>(sizeof f));
    EXPECT_EQ(f.lfHeight, c.height);
    EXPECT_EQ(f.lfWidth, c.width);
    EXPECT_EQ(f.lfEscapement, c.escapement);
    EXPECT_EQ(f.lfOrientation, c.orientation);
    EXPECT_EQ(f.lfWeight, c.weight);
    EXPECT_EQ(f.lfItalic, c.italic);
    EXPECT_EQ(f.lfUnderline, c.underline);
    EXPECT_EQ(f.lfStrikeOut, c.strike_out);
    EXPECT_EQ(f.lfCharSet, c.charset);
    EXPECT_EQ(f.lfOutPrecision, c.out_precision);
    EXPECT_EQ(f.lfClipPrecision, c.clip_precision);
    EXPECT_EQ(f.lfQuality, c.quality);
    EXPECT_EQ(f.lfPitchAndFamily, c.pitch_and_family);
    // Released before the next pass puts a different string under the same id 2201.
    EXPECT_TRUE(qvhelpDestroyCpiFont(font));
  }
}

TEST_F(CpiFonts, OneFontPerStringUntilItsLastRelease) {
  const char* spec = "DejaVu Sans Mono,-13,0,0,0,400,0,0,0,0,0,0,0,49";
  // 2201 and 2202 hold the same text under different ids, so sharing must depend on the text and
  // not on the id.
  install_skin("Corvel Advanced", {{2201, spec}, {2202, spec}, {2203, "DejaVu Sans,-11,0,0,0,400,0,0,0,0,0,0,0,34"}});
  HFONT first = qvhelpCreateCpiFont(2201);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(qvhelpCreateCpiFont(2202), first);  // the same text shares the font
  HFONT other = qvhelpCreateCpiFont(2203);
  EXPECT_NE(other, first);
  // Two creates returned this handle, so the first release leaves one user, the second ends the
  // font and the third is refused.
  EXPECT_TRUE(qvhelpDestroyCpiFont(first));
  LOGFONTA logfont{};
  EXPECT_GT(GetObjectA(first, sizeof logfont, &logfont), 0);  // still alive
  EXPECT_TRUE(qvhelpDestroyCpiFont(first));
  EXPECT_FALSE(qvhelpDestroyCpiFont(first));
  EXPECT_TRUE(qvhelpDestroyCpiFont(other));
}

TEST_F(CpiFonts, StringsThatAreNotFontsGiveNull) {
  // The last entry fails by its 40-character face name, since lfFaceName has room for 31
  // characters and the terminator. Id 2299 below is not in the skin at all.
  install_skin("Corvel Advanced", {{2201, "DejaVu Sans,-16,0,0,0,700,0,0,0,0,0,0"},  // twelve values
                                   {2202, "no comma at all"},
                                   {2203, std::string(40, 'F') + ",-16,0,0,0,700,0,0,0,0,0,0,0,34"}});
  for (UINT id : {2201u, 2202u, 2203u, 2299u}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(qvhelpCreateCpiFont(id), nullptr);
  }
  EXPECT_FALSE(qvhelpDestroyCpiFont(nullptr));
}

}  // namespace
}  // namespace qvhelp::test
