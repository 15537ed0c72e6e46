// The renderer's drawing routines, pixel by pixel on a colour page, and the one-bit reduction.
#include "cover_draw.h"

#include <gtest/gtest.h>

#include <vector>

#include <cstring>

#include "cover_document.h"
#include "gdi/bitmaps.h"
#include "gdi/dc.h"
#include "gdi/drawing.h"
#include "gdi/surface.h"
#include "colour_page.h"
#include "temp_root.h"

namespace {

using namespace qv::faxutil;
using Page = qv::test::ColourPage;

// Draws single objects onto a small colour page and reads pixels back, so expected values are
// exact positions, counts and colours. Later tests check the arithmetic around the drawing:
// fitting rectangles, resolving bitmap names and reducing luminance rows to one bit per pixel.
// Each case gets a fresh page, so nothing drawn earlier can affect its counts. The dithering is
// tested twice, once for the density of flat greys and once against a plain reference version.
constexpr uint32_t kWhite = 0xFFFFFF;

// The line is horizontal, so the black pixels in a column through its middle give the pen's
// thickness. Width 1.0 becomes 1.9 and rounds to 2, 3.0 becomes 5.7 and rounds to 6, and 0.0 still
// draws one pixel.
TEST(CoverDraw, PenWidthsScaleByOnePointNine) {
  const struct {
    double width;
    int pixels;
  } cases[] = {{0.0, 1}, {1.0, 2}, {3.0, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    Page page(200, 100);
    CLineInfo line(1, c.width, PS_SOLID, CPoint(10, 50));
    line.m_ptEnd = {190, 50};
    DrawLineObject(page.dc(), line, kCoverScale, 1.0);
    EXPECT_EQ(page.black_in_column(100), c.pixels);
  }
}

TEST(CoverDraw, UnknownPenStyleDrawsSolid) {
  Page page(200, 100);
  CLineInfo line(1, 0.0, 77, CPoint(10, 50));
  line.m_ptEnd = {190, 50};
  DrawLineObject(page.dc(), line, kCoverScale, 1.0);
  // From x = 10 to 190 a solid line covers 180 pixels, since GDI leaves out the end point. A
  // dashed pen would leave gaps and lower the count.
  EXPECT_EQ(page.black_in_row(50), 180);
}

TEST(CoverDraw, RoundedCornersAreFiftySevenPixels) {
  EXPECT_EQ(PenPixels(kCoverScale, 1.0, 30.0), 57);
  Page page(300, 300);
  RECT rc = DrawRectShape(page.dc(), 0.0, PS_SOLID, NULL_BRUSH, COVER_SHAPE_ROUNDED, {10, 10}, {200, 200},
                          kCoverScale, 0, 1.0);
  // The returned rectangle has exclusive right and bottom edges, one past the last drawn pixel at
  // 200.
  EXPECT_EQ(rc.right, 201);
  EXPECT_EQ(rc.bottom, 201);
  EXPECT_FALSE(page.black(10, 10));   // the corner is cut
  EXPECT_TRUE(page.black(105, 10));   // the top edge
  // Half of the 57-pixel ellipse is 28, so the straight top edge begins near x = 10 + 28. At x =
  // 10 + 12 the outline is still on the curve below that row.
  EXPECT_TRUE(page.black(10 + 28, 10));  // where a 57-pixel corner ellipse meets the edge
  EXPECT_FALSE(page.black(10 + 12, 10));

  Page plain(300, 300);
  DrawRectShape(plain.dc(), 0.0, PS_SOLID, NULL_BRUSH, COVER_SHAPE_PLAIN, {10, 10}, {200, 200}, kCoverScale, 0, 1.0);
  EXPECT_TRUE(plain.black(10, 10));
  EXPECT_TRUE(plain.black(200, 200));  // both corners are inside the outline
}

// Without an outline the pixel at (40, 40) shows the fill alone. A stock object that is not a
// brush, such as BLACK_PEN, and a negative number must both leave the page white.
TEST(CoverDraw, FillsOnlyWithStockBrushes) {
  const struct {
    int fill;
    uint32_t inside;
  } cases[] = {{BLACK_BRUSH, 0}, {GRAY_BRUSH, 0x808080}, {NULL_BRUSH, kWhite}, {BLACK_PEN, kWhite}, {-3, kWhite}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fill);
    Page page(100, 100);
    DrawRectShape(page.dc(), 1.0, PS_SOLID, c.fill, COVER_SHAPE_NO_OUTLINE, {10, 10}, {80, 80}, kCoverScale, 0, 1.0);
    EXPECT_EQ(page.at(40, 40), c.inside);
  }
}

// The points are (10, 10), (100, 10) and (100, 100). An edge back to the start would run along the
// diagonal through (55, 55), which is why that pixel must stay white.
TEST(CoverDraw, PolylineStaysOpen) {
  Page page(120, 120);
  CPolyInfo poly(1, 0.0, PS_SOLID, CPoint(10, 10));
  poly.m_pPoints[1] = {100, 10};
  poly.AddToArray(CPoint(100, 100));
  DrawPolyObject(page.dc(), poly, kCoverScale, 1.0);
  EXPECT_TRUE(page.black(50, 10));
  EXPECT_TRUE(page.black(100, 50));
  EXPECT_FALSE(page.black(55, 55));  // no closing edge back to the first point
}

// The result keeps the top left corner and shrinks one side. For 1728:2200 in a 100 x 100 square
// the height is the limit and the width is 100 * 1728 / 2200 = 78.5, rounded to 79. A zero
// proportion returns the rectangle unchanged.
TEST(CoverDraw, FitsRectanglesToProportions) {
  const struct {
    RECT in;
    int w, h;
    RECT out;
  } cases[] = {
      {{0, 0, 100, 100}, 1728, 2200, {0, 0, 79, 100}},
      {{0, 0, 300, 100}, 1, 1, {0, 0, 100, 100}},
      {{5, 5, 105, 305}, 2, 1, {5, 5, 105, 55}},
      {{0, 0, 50, 50}, 0, 10, {0, 0, 50, 50}},
  };
  for (const auto& c : cases) {
    RECT r = FitRectToAspect(c.in, c.w, c.h);
    EXPECT_EQ(CRect(r), CRect(c.out)) << c.w << ":" << c.h;
  }
}

TEST(CoverDraw, PlacesBitmapsByMode) {
  // A 10 x 10 black bitmap in the frame (0, 0)-(99, 49): the drawable frame is (2, 2)-(97, 47).
  const struct {
    int mode;
    int last_black_x;  // of row 10; -1: nothing drawn
  } cases[] = {{COVER_BITMAP_ACTUAL_SIZE, 11}, {COVER_BITMAP_STRETCH, 96}, {COVER_BITMAP_FIT, 46}, {1003, -1}};
  // Drawing starts at x = 2, so 10 pixels at actual size end at 11. Stretching fills up to 96, as
  // the right edge 97 is exclusive. Fitting a square into the 45-pixel height makes it 45 wide,
  // ending at 46.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Page page(120, 60);
    CBitmapInfo bitmap(1, 0.0, 0, NULL_BRUSH, COVER_SHAPE_NO_OUTLINE, CPoint(0, 0));
    bitmap.m_hBitmap = CreateBitmap(10, 10, 1, 1, nullptr);
    // Bitmap rows are padded to 16 bits, so 10 one-bit pixels take 2 bytes and the ten rows 20.
    std::vector<uint8_t> zeros(2 * 10, 0);  // all black
    SetBitmapBits(bitmap.m_hBitmap, static_cast<DWORD>(zeros.size()), zeros.data());
    SetBitmapDimensionEx(bitmap.m_hBitmap, 10, 10, nullptr);
    DrawBitmapObject(page.dc(), bitmap, c.mode, {0, 0}, {99, 49}, 1.0);
    EXPECT_FALSE(page.black(1, 10));
    int last = -1;
    for (int x = 0; x < 120; ++x) {
      if (page.black(x, 10)) last = x;
    }
    EXPECT_EQ(last, c.last_black_x);
    if (c.last_black_x >= 0) {
      EXPECT_TRUE(page.black(2, 2));
    }
  }
}

// The name is rewritten to the joined path even when no such file exists, as the MISSING.BMP case
// expects, while a full path and an empty name stay as they are. The file on disk has a lower-case
// name, so finding it depends on ignoring case.
TEST(CoverDraw, ResolvesRelativeBitmapNamesInTheCoverDirectory) {
  qv::test::TempRoot root;
  qv::test::write_file(root.drive_c() / "covers" / "logo.bmp", "BM");
  CFaxCoverInfo doc;
  std::strcpy(doc.m_szDirectory, "C:\\COVERS\\");
  const struct {
    const char* name;
    bool found;
    const char* after;
  } cases[] = {
      {"LOGO.BMP", true, "C:\\COVERS\\LOGO.BMP"},
      {"\\LOGO.BMP", true, "C:\\COVERS\\\\LOGO.BMP"},  // a doubled separator counts once
      {"C:\\COVERS\\LOGO.BMP", true, "C:\\COVERS\\LOGO.BMP"},
      {"MISSING.BMP", false, "C:\\COVERS\\MISSING.BMP"},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CBitmapInfo bitmap;
    std::strcpy(bitmap.m_szFileName, c.name);
    EXPECT_EQ(ResolveBitmapPath(bitmap, doc), c.found);
    EXPECT_STREQ(bitmap.m_szFileName, c.after);
  }
  CBitmapInfo longName;
  // The directory has 10 characters, so the joined path would need 261 bytes with its terminating
  // zero.
  std::memset(longName.m_szFileName, 'A', 250);
  EXPECT_FALSE(ResolveBitmapPath(longName, doc));  // the joined path would not fit: untouched
  EXPECT_EQ(std::strlen(longName.m_szFileName), 250u);
}

// A flat grey over one 4 x 4 cell turns white where its level reaches 16 m + 8. Level 0x80 is 128,
// which reaches the thresholds for m from 0 to 7, leaving 8 of 16 pixels black; 0x40 reaches only
// four of them, leaving 12.
TEST(CoverDraw, GreysBecomeDitherPatternsOfTheirDensity) {
  const struct {
    uint32_t colour;
    int black_of_16;
  } cases[] = {{0x000000, 16}, {0x404040, 12}, {0x808080, 8}, {0xC0C0C0, 4}, {0xFFFFFF, 0}};
  for (const auto& c : cases) {
    for (bool oneIsWhite : {true, false}) {
      SCOPED_TRACE(testing::Message() << std::hex << c.colour << " oneIsWhite " << oneIsWhite);
      const auto l = static_cast<uint8_t>(c.colour & 0xFF);  // a grey's luminance is its level
      uint8_t row[4] = {l, l, l, l};
      int black = 0;
      for (int y = 0; y < 4; ++y) {
        uint8_t bits = 0;
        DitherRow(row, 4, y, &bits, oneIsWhite);
        // The leftmost pixel is the highest bit. A pixel is black when its bit differs from the
        // value that stands for white, so one expression serves both polarities.
        for (int x = 0; x < 4; ++x) black += (((bits >> (7 - x)) & 1) != 0) != oneIsWhite;
      }
      EXPECT_EQ(black, c.black_of_16);
    }
  }
}

// The row as the ordered dither defines it, pixel by pixel: luminance (299 r + 587 g + 114 b) /
// 1000 against the Bayer cell's threshold 16 m + 8; padding bits after the width are 0 when one
// is white and 1 when one is black.
std::vector<uint8_t> dithered_by_definition(const std::vector<uint32_t>& row, int y, bool oneIsWhite) {
  static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // The row starts entirely black in the chosen polarity, and the XOR below flips a bit to white.
  // Bits beyond the width are never flipped, so the padding stays black.
  std::vector<uint8_t> bits((row.size() + 7) / 8, oneIsWhite ? 0x00 : 0xFF);
  for (size_t x = 0; x < row.size(); ++x) {
    int r = (row[x] >> 16) & 0xFF, g = (row[x] >> 8) & 0xFF, b = row[x] & 0xFF;
    if ((r * 299 + g * 587 + b * 114) / 1000 >= kBayer[y & 3][x & 3] * 16 + 8) bits[x / 8] ^= 0x80 >> (x % 8);
  }
  return bits;
}

TEST(CoverDraw, DitheredRowsMatchThePixelByPixelDefinition) {
  // Runs of pure white and black, greys near every threshold, colours (as their luminance), and
  // widths that end inside a byte.
  std::vector<uint32_t> row;
  for (int i = 0; i < 24; ++i) row.push_back(0xFF000000u | 0xFFFFFF);
  for (int i = 0; i < 16; ++i) row.push_back(0xFF000000u);
  for (int v = 0; v < 256; ++v) row.push_back(static_cast<uint32_t>(v * 0x010101));
  // The multiplication wraps in 32 bits and scatters the colours, yet gives the same row on every
  // run.
  for (int i = 0; i < 200; ++i) row.push_back(static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF);
  for (int i = 0; i < 9; ++i) row.push_back(0xFFFFFF);
  for (int width : {static_cast<int>(row.size()), 501, 8, 5, 1}) {
    // Each part is taken from the end of the 505-pixel row. Width 501 drops four pixels at the
    // start and so shifts the rest against the byte boundaries, while widths 8, 5 and 1 hold only
    // the closing white pixels.
    std::vector<uint32_t> part(row.end() - width, row.end());
    for (int y = 0; y < 4; ++y) {
      for (bool oneIsWhite : {true, false}) {
        SCOPED_TRACE(testing::Message() << "width " << width << " row " << y << " oneIsWhite " << oneIsWhite);
        std::vector<uint8_t> luminance;
        for (uint32_t p : part)
          luminance.push_back(static_cast<uint8_t>((((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114) / 1000));
        // The buffer starts with a mixed bit pattern, so a byte or padding bit that DitherRow
        // failed to write would show up in the comparison.
        std::vector<uint8_t> bits((part.size() + 7) / 8, 0x5A);
        DitherRow(luminance.data(), width, y, bits.data(), oneIsWhite);
        EXPECT_EQ(bits, dithered_by_definition(part, y, oneIsWhite));
      }
    }
  }
}

}  // namespace
