// Text on pango with the pinned DejaVu fonts: font heights in both signs, metrics, the character
// cell, extents, face fallback, DrawText's layout and formats, ANSI conversion, one-bit targets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "gdi/gdi.h"
#include "gdi/surface.h"
#include "gdi_fixture.h"
#include "text/codepage.h"

namespace {

using qv::test::Canvas;
using qv::test::make_font;
using qv::test::Selected;

// Checks text output by comparing GDI's own answers with each other and with painted pixels. A
// test selects a font into a Canvas's DC, reads heights through metrics() and widths through
// extent(), then draws and looks at the canvas's ink bounds, colour counts or picture. Expected
// positions are mostly worked out from the measured extents, so they hold whatever the glyph
// widths are; fixed figures appear where a font's exact size matters. State set on a DC, such as
// alignment, background mode or current position, lasts until changed, and the code page is put
// back by the test that switches it.
class GdiText : public qv::test::GdiTest {};

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

// Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a function
// that returns one. When the call fails the test goes on with the zeroed record.
TEXTMETRICA metrics(HDC dc) {
  TEXTMETRICA tm{};
  EXPECT_TRUE(GetTextMetricsA(dc, &tm));
  return tm;
}

// Measures in logical units of the DC's mapping mode, with the font selected at the time of the
// call. The length comes from strlen, so the text must not hold a zero byte.
SIZE extent(HDC dc, const char* s) {
  SIZE size{};
  EXPECT_TRUE(GetTextExtentPoint32A(dc, s, static_cast<int>(std::strlen(s)), &size));
  return size;
}

// A positive height h asks for a cell, ascent plus descent, of h units. A negative one asks for an
// em of h, and the cell is then larger by the internal leading: -16 gives a cell of 19 with a
// leading of 3.
TEST_F(GdiText, PositiveHeightsAreCellHeightsAndNegativeOnesEmHeights) {
  Canvas canvas(10, 10);
  for (int h : {8, 13, 16, 23, 40, 100}) {
    SCOPED_TRACE(h);
    {
      Selected font(canvas.dc(), make_font(h));
      TEXTMETRICA tm = metrics(canvas.dc());
      EXPECT_EQ(tm.tmHeight, h);
      EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
      // The extent's height is the whole cell and does not depend on which characters are
      // measured.
      EXPECT_EQ(extent(canvas.dc(), "Ag").cy, h);
    }
    {
      Selected font(canvas.dc(), make_font(-h));
      TEXTMETRICA tm = metrics(canvas.dc());
      EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, h);
      // Strictly greater, so a font whose internal leading came out as 0 would fail here even
      // though the line above held.
      EXPECT_GT(tm.tmHeight, h);
    }
  }
}

TEST_F(GdiText, DejaVuSansMetricsComeFromTheFontTables) {
  // DejaVu Sans: 2048 units per em, Windows ascent 1901, descent 483, average width 1038.
  Canvas canvas(10, 10);
  Selected font(canvas.dc(), make_font(-16));
  TEXTMETRICA tm = metrics(canvas.dc());
  // The table values scaled to a 16-pixel em and rounded: 1901 * 16 / 2048 = 14.85 gives 15, and
  // 483 * 16 / 2048 = 3.77 gives 4. The height is the sum of the rounded parts, 19, and the
  // internal leading what exceeds the em, 19 - 16 = 3.
  EXPECT_EQ(tm.tmAscent, 15);
  EXPECT_EQ(tm.tmDescent, 4);
  EXPECT_EQ(tm.tmHeight, 19);
  EXPECT_EQ(tm.tmInternalLeading, 3);
  EXPECT_EQ(tm.tmExternalLeading, 0);
  // 1038 * 16 / 2048 = 8.11, rounded to 8.
  EXPECT_EQ(tm.tmAveCharWidth, 8);
  EXPECT_EQ(tm.tmWeight, FW_NORMAL);
  EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, TMPF_FIXED_PITCH);  // set: variable pitch
  char face[LF_FACESIZE];
  EXPECT_GT(GetTextFaceA(canvas.dc(), sizeof face, face), 0);
  EXPECT_STREQ(face, "DejaVu Sans");
}

// A known Windows face name decides the family by itself. For an unknown name the family and pitch
// bits decide: FF_ROMAN leads to the serif face and FIXED_PITCH to the monospaced one.
TEST_F(GdiText, FacesFallBackToTheFamilyTheyBelongTo) {
  struct Case {
    const char* face;
    BYTE pitch_and_family;
    const char* resolved;
  } cases[] = {
      {"Arial", 0, "DejaVu Sans"},
      {"Courier New", 0, "DejaVu Sans Mono"},
      {"Times New Roman", 0, "DejaVu Serif"},
      {"No Such Face", FF_ROMAN | VARIABLE_PITCH, "DejaVu Serif"},
      {"No Such Face", FIXED_PITCH, "DejaVu Sans Mono"},
      {"", 0, "DejaVu Sans"},
      {"DejaVu Serif", 0, "DejaVu Serif"},
  };
  Canvas canvas(10, 10);
  for (auto c : cases) {
    LOGFONTA lf{};
    lf.lfHeight = -12;
    lf.lfPitchAndFamily = c.pitch_and_family;
    // The names in the table must stay shorter than LF_FACESIZE, 32 bytes with the terminator,
    // since strcpy checks no length.
    std::strcpy(lf.lfFaceName, c.face);
    Selected font(canvas.dc(), CreateFontIndirectA(&lf));
    char face[LF_FACESIZE];
    GetTextFaceA(canvas.dc(), sizeof face, face);
    EXPECT_STREQ(face, c.resolved) << c.face;
  }
  // The fixed-pitch face gives every character the same width.
  Selected mono(canvas.dc(), make_font(-12, "Courier New"));
  EXPECT_EQ(extent(canvas.dc(), "iiii").cx, extent(canvas.dc(), "WWWW").cx);
  // The flag is inverted in GDI: a clear TMPF_FIXED_PITCH bit means the font is monospaced.
  EXPECT_EQ(metrics(canvas.dc()).tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
}

// Only the weight differs between the two measurements, so a wider line shows that a bold face was
// really used and not just reported in tmWeight.
TEST_F(GdiText, BoldItalicAndStockFontsAreRealised) {
  Canvas canvas(10, 10);
  int normal;
  {
    Selected font(canvas.dc(), make_font(-20));
    normal = extent(canvas.dc(), "Wide text").cx;
  }
  {
    Selected font(canvas.dc(), make_font(-20, "DejaVu Sans", FW_BOLD));
    EXPECT_GT(extent(canvas.dc(), "Wide text").cx, normal);
    EXPECT_EQ(metrics(canvas.dc()).tmWeight, FW_BOLD);
  }
  for (int stock : {SYSTEM_FONT, SYSTEM_FIXED_FONT, ANSI_VAR_FONT, ANSI_FIXED_FONT, DEFAULT_GUI_FONT, OEM_FIXED_FONT}) {
    HGDIOBJ old = SelectObject(canvas.dc(), GetStockObject(stock));
    // SelectObject returns null when it refuses the object, so this also catches a stock index
    // that yields no usable font.
    ASSERT_NE(old, nullptr) << stock;
    EXPECT_GT(metrics(canvas.dc()).tmHeight, 10) << stock;
    SelectObject(canvas.dc(), old);
  }
  LOGFONTA lf{};
  // GetObject returns the number of bytes it stored, which for a font read into a LOGFONTA is the
  // size of the whole record.
  ASSERT_EQ(GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf), static_cast<int>(sizeof lf));
  // 8 points at 96 dots per inch are 8 * 96 / 72 = 10.67 pixels, rounded to 11, and negative
  // because this is an em height.
  EXPECT_EQ(lf.lfHeight, -11);
}

// The shell's dialog face at 8 points (11 pixels an em), the stock GUI font's, and the sans serif
// face of the dialog templates it stands for are 5 pixels an average character and 6 a quarter
// dialog unit (the alphabet's width over 52): a box 40 average characters wide is 200 pixels, not
// the 240 of a wider face.
TEST_F(GdiText, TheDialogFaceKeepsItsNarrowAverageWidth) {
  Canvas canvas(10, 10);
  struct Case {
    const char* name;
    HFONT font;
    bool stock;
  } cases[] = {{"stock GUI font", static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), true},
               {"MS Shell Dlg", make_font(-11, "MS Shell Dlg"), false},
               {"MS Sans Serif", make_font(-11, "MS Sans Serif"), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HGDIOBJ old = SelectObject(canvas.dc(), c.font);
    const TEXTMETRICA tm = metrics(canvas.dc());
    EXPECT_EQ(tm.tmAveCharWidth, 5);
    const LONG alphabet = extent(canvas.dc(), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").cx;
    // Divides by 52 with rounding in two integer steps. A width of 286 gives 286 / 26 = 11 and (11
    // + 1) / 2 = 6; widths from 286 to 337 pass, while 338 gives 13 and then 7.
    EXPECT_EQ((alphabet / 26 + 1) / 2, 6) << alphabet;
    // The old font goes back first, because a font must not be deleted while it is selected into a
    // DC. Stock objects belong to the system, so only the two fonts made here are deleted.
    SelectObject(canvas.dc(), old);
    if (!c.stock) DeleteObject(c.font);
  }
}

// The death-test child is started afresh (threadsafe style), so the first GetTextMetrics in it is
// the first of its process: font map, faces and fonts are all made by that call.
TEST_F(GdiText, FirstMetricsOfAProcessAreTheSameAsLaterOnes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Runs in the child process only. It compares by hand, writes any difference to stderr and
  // reports through its exit code, which is what the parent sees of it.
  auto check = [] {
    struct Case {
      const char* name;
      HGDIOBJ font;
      LONG height;
    } cases[] = {
        {"SYSTEM_FIXED_FONT", GetStockObject(SYSTEM_FIXED_FONT), 15},
        {"SYSTEM_FONT", GetStockObject(SYSTEM_FONT), 16},
        {"ANSI_VAR_FONT", GetStockObject(ANSI_VAR_FONT), 13},
        {"ANSI_FIXED_FONT", GetStockObject(ANSI_FIXED_FONT), 13},
        {"OEM_FIXED_FONT", GetStockObject(OEM_FIXED_FONT), 12},
        {"DEFAULT_GUI_FONT", GetStockObject(DEFAULT_GUI_FONT), 13},  // em 11: ascent 10, descent 3
        {"DejaVu Sans -16", make_font(-16), 19},
    };
    // Each measurement takes a memory DC of its own, so nothing selected or cached in an earlier
    // DC can carry over. What does carry over between calls is the process-wide state under test.
    auto measure = [](HGDIOBJ font) {
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, font);
      TEXTMETRICA tm{};
      GetTextMetricsA(dc, &tm);
      SelectObject(dc, old);
      DeleteDC(dc);
      return tm;
    };
    TEXTMETRICA first[std::size(cases)];
    // All fonts are measured once before any is measured again, so the second round runs when
    // every face in the table has already been loaded.
    for (size_t i = 0; i < std::size(cases); ++i) first[i] = measure(cases[i].font);
    int faults = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
      const TEXTMETRICA& a = first[i];
      const TEXTMETRICA b = measure(cases[i].font);
      // The first height is held against the fixed figure as well as the later one, because a
      // value that is wrong both times would otherwise pass. The descent needs no comparison of
      // its own: it is the height less the ascent.
      if (a.tmHeight != cases[i].height || a.tmHeight != b.tmHeight || a.tmAscent != b.tmAscent ||
          a.tmExternalLeading != b.tmExternalLeading || a.tmInternalLeading != b.tmInternalLeading ||
          a.tmAveCharWidth != b.tmAveCharWidth || a.tmMaxCharWidth != b.tmMaxCharWidth) {
        std::fprintf(stderr, "%s: first height %d ascent %d leading %d/%d width %d/%d, later %d %d %d/%d %d/%d\n",
                     cases[i].name, int(a.tmHeight), int(a.tmAscent), int(a.tmInternalLeading),
                     int(a.tmExternalLeading), int(a.tmAveCharWidth), int(a.tmMaxCharWidth), int(b.tmHeight),
                     int(b.tmAscent), int(b.tmInternalLeading), int(b.tmExternalLeading), int(b.tmAveCharWidth),
                     int(b.tmMaxCharWidth));
        ++faults;
      }
    }
    std::fflush(stderr);
    // _Exit ends the child at once without running destructors or atexit handlers, so the code
    // computed here is the one the parent receives. It need not flush streams, hence the fflush
    // before it.
    std::_Exit(faults == 0 ? 0 : 1);
  };
  EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

// With an opaque background the whole cell is filled, so the ink bounds are the cell itself: 23
// rows from y = 20, as wide as the extent. The right and bottom of the bounds are exclusive.
TEST_F(GdiText, TextOutPaintsACellOfTheFontsHeightInTheBackgroundColour) {
  Canvas canvas(200, 60);
  Selected font(canvas.dc(), make_font(23));
  SetBkColor(canvas.dc(), kRed);
  SetTextColor(canvas.dc(), kBlack);
  ASSERT_TRUE(TextOutA(canvas.dc(), 10, 20, "Height", 6));
  SIZE size = extent(canvas.dc(), "Height");
  RECT ink = canvas.ink_bounds();
  EXPECT_EQ(ink.left, 10);
  EXPECT_EQ(ink.top, 20);
  EXPECT_EQ(ink.bottom - ink.top, 23);
  EXPECT_EQ(ink.right - ink.left, size.cx);
  EXPECT_GT(canvas.count(kBlack), 0u);

  // Transparent text paints only its glyphs, inside the cell.
  canvas.clear();
  SetBkMode(canvas.dc(), TRANSPARENT);
  TextOutA(canvas.dc(), 10, 20, "Height", 6);
  ink = canvas.ink_bounds();
  EXPECT_GE(ink.top, 20);
  // The cell ends at 20 + 23 = 43. No red may be left, since the background colour is still set
  // but must not be used in transparent mode.
  EXPECT_LE(ink.bottom, 43);
  EXPECT_EQ(canvas.count(kRed), 0u);
}

TEST_F(GdiText, AlignmentMovesTheCellAroundTheReferencePoint) {
  Canvas canvas(300, 100);
  Selected font(canvas.dc(), make_font(20));
  // Black behind black text makes the cell one solid block, so its edges can be read from the ink
  // bounds without regard to the glyph shapes.
  SetBkColor(canvas.dc(), kBlack);
  TEXTMETRICA tm = metrics(canvas.dc());
  SIZE size = extent(canvas.dc(), "Aligned");
  struct Case {
    UINT align;
    // The right edge of the centred case is the left edge plus the full width, not 150 plus half
    // of it, because the halving drops a pixel for odd widths. A width of 61 gives 150 - 30 = 120
    // to 120 + 61 = 181.
    RECT cell;  // for the reference point (150, 50)
  } cases[] = {
      {TA_LEFT | TA_TOP, {150, 50, 150 + size.cx, 70}},
      {TA_RIGHT | TA_TOP, {150 - size.cx, 50, 150, 70}},
      {TA_CENTER | TA_BOTTOM, {150 - size.cx / 2, 30, 150 - size.cx / 2 + size.cx, 50}},
      {TA_LEFT | TA_BASELINE, {150, 50 - tm.tmAscent, 150 + size.cx, 50 + tm.tmDescent}},
  };
  for (auto c : cases) {
    canvas.clear();
    SetTextAlign(canvas.dc(), c.align);
    TextOutA(canvas.dc(), 150, 50, "Aligned", 7);
    RECT ink = canvas.ink_bounds();
    EXPECT_EQ(ink.left, c.cell.left) << c.align;
    EXPECT_EQ(ink.top, c.cell.top) << c.align;
    EXPECT_EQ(ink.right, c.cell.right) << c.align;
    EXPECT_EQ(ink.bottom, c.cell.bottom) << c.align;
  }
  // TA_UPDATECP draws at the current position and moves it on by the text's width.
  SetTextAlign(canvas.dc(), TA_UPDATECP);
  MoveToEx(canvas.dc(), 5, 5, nullptr);
  TextOutA(canvas.dc(), 0, 0, "Aligned", 7);
  POINT cp;
  GetCurrentPositionEx(canvas.dc(), &cp);
  EXPECT_EQ(cp.x, 5 + size.cx);
}

// A line drawn once is kept for the next call with the same text; each font still draws its own:
// the same text in fonts that differ in one attribute at a time, drawn in turn and then again,
// advances by each font's own extent and inks as it did the first time.
TEST_F(GdiText, TheSameTextInEachFontDrawsInThatFontAlsoWhenDrawnAgain) {
  struct Case {
    const char* name;
    int height, weight;
    BOOL italic, underline, strike_out;
  };
  const Case cases[] = {
      {"plain", 20, FW_NORMAL, FALSE, FALSE, FALSE}, {"taller", 28, FW_NORMAL, FALSE, FALSE, FALSE},
      {"bold", 20, FW_BOLD, FALSE, FALSE, FALSE},    {"italic", 20, FW_NORMAL, TRUE, FALSE, FALSE},
      {"underlined", 20, FW_NORMAL, FALSE, TRUE, FALSE}, {"struck out", 20, FW_NORMAL, FALSE, FALSE, TRUE},
  };
  Canvas canvas(300, 60);
  SetTextAlign(canvas.dc(), TA_UPDATECP);
  RECT first[std::size(cases)]{};
  std::string pictures[std::size(cases)];
  // The first pass records what every font draws and the second must reproduce it exactly. By then
  // the same text has been drawn in all the other fonts, so a kept line found under the wrong font
  // would show.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(std::string(c.name) + (pass ? ", again" : ""));
      // The font is created anew in each pass, so the second pass repeats the attributes and not
      // the font object.
      HFONT font = CreateFontA(c.height, 0, 0, 0, c.weight, c.italic, c.underline, c.strike_out, ANSI_CHARSET, 0, 0,
                               0, 0, "DejaVu Sans");
      Selected selected(canvas.dc(), font);
      canvas.clear();
      // Needed on every round: the previous TextOut left the current position at the end of its
      // text.
      MoveToEx(canvas.dc(), 10, 10, nullptr);
      TextOutA(canvas.dc(), 0, 0, "Kept line", 9);
      POINT cp;
      GetCurrentPositionEx(canvas.dc(), &cp);
      EXPECT_EQ(cp.x - 10, extent(canvas.dc(), "Kept line").cx);
      const RECT ink = canvas.ink_bounds();
      const std::string picture = canvas.picture(RECT{0, 0, 300, 60});
      if (pass == 0) {
        first[i] = ink;
        pictures[i] = picture;
        // Compares with each font drawn before, so after six fonts all 15 pairs have been found
        // different. Without this, one picture served to every font would satisfy the second pass.
        for (size_t j = 0; j < i; ++j) EXPECT_NE(pictures[j], picture) << "as " << cases[j].name;
      } else {
        EXPECT_EQ(pictures[i], picture);
      }
    }
  }
  // The taller font inks further down and further right.
  EXPECT_GT(first[1].bottom, first[0].bottom);
  EXPECT_GT(first[1].right, first[0].right);
}

TEST_F(GdiText, ExtTextOutFillsAndClipsToItsRectangle) {
  Canvas canvas(200, 50);
  Selected font(canvas.dc(), make_font(30));
  // ETO_OPAQUE fills the rectangle with the background colour even though the mode is transparent.
  SetBkMode(canvas.dc(), TRANSPARENT);
  SetBkColor(canvas.dc(), kRed);
  RECT r{20, 5, 60, 45};
  ExtTextOutA(canvas.dc(), 10, 10, ETO_OPAQUE | ETO_CLIPPED, &r, "WWWWWW", 6, nullptr);
  RECT ink = canvas.ink_bounds();
  EXPECT_EQ(ink.left, 20);
  EXPECT_EQ(ink.right, 60);
  // Pure red, pure black and the blended edge pixels must add up to the 40 by 40 rectangle. The
  // blends are counted inside it only, while red and black are counted over the whole canvas, so
  // either colour spilling outside would push the sum above 1600.
  EXPECT_EQ(canvas.count(kRed) + canvas.count(kBlack) + [&] {
    size_t other = 0;
    for (int y = 5; y < 45; ++y)
      for (int x = 20; x < 60; ++x) other += canvas.at(x, y) != kRed && canvas.at(x, y) != kBlack;
    return other;
  }(), 40u * 40u);
  // Per-character advances place every character.
  canvas.clear();
  INT dx[3] = {50, 50, 50};
  ExtTextOutA(canvas.dc(), 0, 0, 0, nullptr, "iii", 3, dx);
  // Advances of 50 put the third character's origin at 50 + 50 = 100, so its ink must reach at
  // least that far. The last advance moves no character of this string.
  EXPECT_GE(canvas.ink_bounds().right, 100);
}

TEST_F(GdiText, DrawTextBreaksWordsAndMeasuresWithCalcRect) {
  Canvas canvas(400, 300);
  Selected font(canvas.dc(), make_font(20));
  // The widths of one and of two words set the limits below, so the expected line counts hold for
  // any font. At exactly the width of two words the four words take 2 lines; one pixel less leaves
  // one word a line and gives 4.
  int word = extent(canvas.dc(), "word").cx;
  int two = extent(canvas.dc(), "word word").cx;
  std::string text = "word word word word";
  struct Case {
    int width;
    UINT format;
    int lines;
  } cases[] = {
      {1000, DT_WORDBREAK, 1},
      {two, DT_WORDBREAK, 2},
      {two - 1, DT_WORDBREAK, 4},
      {word / 2, DT_WORDBREAK, 4},  // a word that fits no line stays whole
      {10, DT_SINGLELINE, 1},
  };
  for (auto c : cases) {
    // The rectangle is rebuilt for each case because DT_CALCRECT writes the measured size back
    // into it. Its width is the wrapping limit on the way in.
    RECT r{0, 0, c.width, 0};
    int height = DrawTextA(canvas.dc(), text.c_str(), -1, &r, c.format | DT_CALCRECT);
    EXPECT_EQ(height, 20 * c.lines) << c.width;
    EXPECT_EQ(r.bottom, 20 * c.lines) << c.width;
  }
  // DT_EDITCONTROL cuts such a word.
  RECT narrow{0, 0, word / 2, 0};
  // Four words that each need at least two lines take more than the 4 * 20 pixels of the uncut
  // case.
  EXPECT_GT(DrawTextA(canvas.dc(), text.c_str(), -1, &narrow, DT_WORDBREAK | DT_EDITCONTROL | DT_CALCRECT), 4 * 20);
  EXPECT_LE(narrow.right, word / 2);
  RECT r{0, 0, 1000, 0};
  // A carriage return with a line feed, a lone line feed and a lone carriage return each count as
  // one break, giving 4 lines of 20. The width reported is that of the widest line.
  DrawTextA(canvas.dc(), "a\r\nbb\nccc\rdddd", -1, &r, DT_CALCRECT);
  EXPECT_EQ(r.bottom, 80);
  EXPECT_EQ(r.right, extent(canvas.dc(), "dddd").cx);
  // Nothing is drawn while calculating.
  EXPECT_EQ(canvas.ink_bounds().right, 0);
}

TEST_F(GdiText, DrawTextAlignsClipsAndShortensLines) {
  Canvas canvas(300, 100);
  Selected font(canvas.dc(), make_font(20));
  SetBkColor(canvas.dc(), kBlack);
  SIZE size = extent(canvas.dc(), "Mid");
  RECT r{0, 0, 300, 100};
  // The 20-pixel line is centred at (100 - 20) / 2 = 40. With DT_VCENTER the return value is the
  // offset of the text's bottom from the rectangle's top, 40 + 20 = 60, and not the text's height.
  int result = DrawTextA(canvas.dc(), "Mid", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  RECT ink = canvas.ink_bounds();
  EXPECT_EQ(ink.left, (300 - size.cx) / 2);
  EXPECT_EQ(ink.top, 40);
  EXPECT_EQ(result, 60);  // the bottom of the text, from the top
  canvas.clear();
  r = RECT{0, 0, 300, 100};
  DrawTextA(canvas.dc(), "Right", -1, &r, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM);
  ink = canvas.ink_bounds();
  EXPECT_EQ(ink.right, 300);
  EXPECT_EQ(ink.bottom, 100);

  // Clipped to the rectangle unless DT_NOCLIP.
  canvas.clear();
  r = RECT{10, 10, 40, 20};
  DrawTextA(canvas.dc(), "Overflowing", -1, &r, 0);
  ink = canvas.ink_bounds();
  EXPECT_EQ(ink.right, 40);
  EXPECT_EQ(ink.bottom, 20);
  canvas.clear();
  DrawTextA(canvas.dc(), "Overflowing", -1, &r, DT_NOCLIP);
  EXPECT_GT(canvas.ink_bounds().right, 40);

  // An ellipsis shortens a line to fit.
  canvas.clear();
  int limit = extent(canvas.dc(), "Overflow").cx;
  r = RECT{0, 0, limit, 20};
  // DT_NOCLIP keeps clipping from hiding an overlong line: the ink can end within the limit only
  // if the text itself was shortened.
  DrawTextA(canvas.dc(), "Overflowing text", -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
  EXPECT_LE(canvas.ink_bounds().right, limit);
}

TEST_F(GdiText, PrefixesUnderlineUnlessTurnedOff) {
  Canvas canvas(200, 40);
  Selected font(canvas.dc(), make_font(20));
  RECT r{0, 0, 200, 0};
  // The ampersand marks the next character and takes no width. DT_NOPREFIX makes it an ordinary
  // character, and a doubled one stands for a single visible ampersand.
  DrawTextA(canvas.dc(), "&File", -1, &r, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(r.right, extent(canvas.dc(), "File").cx);
  r = RECT{0, 0, 200, 0};
  DrawTextA(canvas.dc(), "&File", -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(r.right, extent(canvas.dc(), "&File").cx);
  r = RECT{0, 0, 200, 0};
  DrawTextA(canvas.dc(), "A&&B", -1, &r, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(r.right, extent(canvas.dc(), "A&B").cx);
  // The underline adds pixels below the baseline.
  SetBkMode(canvas.dc(), TRANSPARENT);
  r = RECT{0, 0, 200, 40};
  DrawTextA(canvas.dc(), "mmm", -1, &r, DT_SINGLELINE);
  // Counts what stays white: an underline covers background pixels, so the same letters with a
  // prefix must leave fewer. The letter m has no descender that the underline could merge with.
  size_t plain = canvas.count(RGB(255, 255, 255));
  canvas.clear();
  DrawTextA(canvas.dc(), "&mmm", -1, &r, DT_SINGLELINE);
  EXPECT_LT(canvas.count(RGB(255, 255, 255)), plain);
}

TEST_F(GdiText, AnsiTextIsReadInTheCurrentCodePage) {
  Canvas canvas(10, 10);
  Selected font(canvas.dc(), make_font(-20));
  // 0xE9 is e-acute in Windows-1252, as wide as the character itself.
  EXPECT_EQ(extent(canvas.dc(), "\xE9").cx, extent(canvas.dc(), "e").cx);
  int fit = 0;
  INT dx[4];
  SIZE size;
  // The limit is exactly the width of the first two characters, which checks that a character
  // ending on the limit still fits. The dx values are running totals from the start of the string,
  // so the last equals the whole width, even past the fitting part.
  ASSERT_TRUE(GetTextExtentExPointA(canvas.dc(), "abcd", 4, extent(canvas.dc(), "ab").cx, &fit, dx, &size));
  EXPECT_EQ(fit, 2);
  EXPECT_EQ(dx[1], extent(canvas.dc(), "ab").cx);
  EXPECT_EQ(dx[3], size.cx);
  // In a double-byte code page a lead and a trail byte are one character.
  ASSERT_TRUE(qv::text::set_code_page(qv::text::kShiftJis));
  SIZE kana = extent(canvas.dc(), "\x82\xA0");  // HIRAGANA A
  // Switched back right after measuring, so that the last comparison reads the same two bytes as
  // two separate Windows-1252 characters and no later text is read as Shift-JIS.
  qv::text::set_code_page(qv::text::kWindowsLatin1);
  EXPECT_GT(kana.cx, 0);
  EXPECT_NE(kana.cx, extent(canvas.dc(), "\x82\xA0").cx);
}

TEST_F(GdiText, OneBitTargetsGetSharpTextWithTheSameMetrics) {
  Canvas colour(200, 40), mono(200, 40, /*monochrome=*/true);
  // Each DC gets a font of its own, which the last line of the test takes out again and deletes.
  for (const Canvas* c : {&colour, &mono}) SelectObject(c->dc(), make_font(-20));
  EXPECT_EQ(extent(colour.dc(), "Same widths 123").cx, extent(mono.dc(), "Same widths 123").cx);
  SetBkMode(mono.dc(), TRANSPARENT);
  TextOutA(mono.dc(), 0, 0, "Sharp", 5);
  EXPECT_GT(mono.count(kBlack), 0u);
  // Black and white together cover all 8000 pixels, so no blended edge colour is left in the
  // one-bit target.
  EXPECT_EQ(mono.count(kBlack) + mono.count(RGB(255, 255, 255)), 200u * 40u);
  for (const Canvas* c : {&colour, &mono}) DeleteObject(SelectObject(c->dc(), GetStockObject(SYSTEM_FONT)));
}

// A dialog template or a caller may ask for a height that no font renders (a 51,400-point face).
TEST_F(GdiText, HeightsBeyondWhatRendersAreMeasuredAtTheLargestThatDoes) {
  Canvas canvas(10, 10);
  SIZE large{};
  {
    // An em of 2000 gives the reference. The oversized requests must measure larger than it in
    // both directions, which rules out a failure to zero or a fallback to a small size without
    // fixing the exact limit.
    Selected font(canvas.dc(), make_font(-2000));
    large = extent(canvas.dc(), "M");
  }
  for (int h : {-70000, 70000, -2000000000}) {
    SCOPED_TRACE(h);
    Selected font(canvas.dc(), make_font(h));
    const SIZE s = extent(canvas.dc(), "M");
    EXPECT_GT(s.cx, large.cx);
    EXPECT_GT(s.cy, large.cy);
    EXPECT_GT(metrics(canvas.dc()).tmHeight, 2000);
  }
}

TEST_F(GdiText, MappingModesScaleFontHeightsAndExtents) {
  Canvas canvas(10, 10);
  SetMapMode(canvas.dc(), MM_LOENGLISH);  // 96 pixels are 100 units
  // Font heights are in logical units, so 100 units here ask for a cell of 96 pixels.
  Selected font(canvas.dc(), make_font(100));
  TEXTMETRICA tm = metrics(canvas.dc());
  EXPECT_NEAR(tm.tmHeight, 100, 1);
  SIZE a = extent(canvas.dc(), "scaled");
  SetMapMode(canvas.dc(), MM_TEXT);
  // The 96-pixel font is measured in MM_TEXT, where a unit is a pixel. A width of b pixels
  // corresponds to b * 100 / 96 units; the tolerance of 2 allows for rounding in both
  // measurements.
  HGDIOBJ scaled = SelectObject(canvas.dc(), make_font(96));
  SIZE b = extent(canvas.dc(), "scaled");
  // Selecting the first font again returns the 96-pixel one, which is then out of the DC and can
  // be deleted.
  DeleteObject(SelectObject(canvas.dc(), scaled));
  EXPECT_NEAR(a.cx, b.cx * 100 / 96, 2);
}

}  // namespace
