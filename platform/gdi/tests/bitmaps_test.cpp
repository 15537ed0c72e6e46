// Bitmaps and transfers: compatible bitmaps, DIB bits in and out, DIB sections, monochrome
// colour rules, raster operations, stretch modes and mirroring, palettes.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>
#include <functional>
#include <vector>

#include "gdi/gdi.h"
#include "gdi_fixture.h"

namespace {

using qv::test::Canvas;
using qv::test::Selected;

// Exercises pixel storage and transfer through the public GDI calls: a test prepares pixels by
// drawing or by writing DIB memory, moves them with a blit, a stretch or a DIB call, and compares
// the result with exact colours or counts. The DIB tests share one header builder, whose sign of
// height decides the row order they index by. Drawing needs a bitmap selected into a memory DC,
// and the tests put the old object back before deletion, because a selected bitmap cannot be
// deleted.
class GdiBitmaps : public qv::test::GdiTest {};

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A BITMAPINFO with room for 256 colours.
struct Info {
  // The header must stay first with the colours directly behind it: get() passes this struct off
  // as a BITMAPINFO, which declares a single colour, while calls at 8 bits read or write up to
  // 256.
  BITMAPINFOHEADER header{};
  RGBQUAD colors[256]{};
  BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// A positive height describes a bottom-up DIB, a negative one a top-down DIB. The size and colour
// count stay zero, which for BI_RGB means that the size follows from the dimensions and the table
// is full for the depth, 2 entries at 1 bit and 256 at 8.
Info dib_info(int width, int height, int bits) {
  Info info;
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = height;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bits);
  info.header.biCompression = BI_RGB;
  return info;
}

TEST_F(GdiBitmaps, CompatibleBitmapsFollowTheBitmapSelectedInTheDc) {
  HDC memory = CreateCompatibleDC(nullptr);
  // A new memory DC holds a 1x1 monochrome bitmap, so its compatible bitmaps are monochrome.
  HBITMAP mono = CreateCompatibleBitmap(memory, 16, 8);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(mono, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(bm.bmWidth, 16);
  EXPECT_EQ(bm.bmHeight, 8);
  // 16 pixels of one bit fill exactly 2 bytes, already a multiple of the 16-bit unit that bitmap
  // rows are padded to. The 32-bit bitmap below needs 16 * 4 = 64.
  EXPECT_EQ(bm.bmWidthBytes, 2);
  HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  HBITMAP colour = CreateCompatibleBitmap(display, 16, 8);
  GetObjectA(colour, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmWidthBytes, 64);
  // A bitmap lives in one DC at a time and cannot be deleted while it is selected.
  HGDIOBJ old = SelectObject(memory, colour);
  HDC other = CreateCompatibleDC(nullptr);
  // The bitmap is still held by the first DC, so the second selection must fail with null and
  // leave that DC's own bitmap in place.
  EXPECT_EQ(SelectObject(other, colour), nullptr);
  EXPECT_FALSE(DeleteObject(colour));
  // Putting the old bitmap back releases the colour one; the same DeleteObject call that failed
  // just before now succeeds.
  SelectObject(memory, old);
  EXPECT_TRUE(DeleteObject(colour));
  EXPECT_TRUE(DeleteObject(mono));
  // A zero size gives the stock bitmap.
  HBITMAP none = CreateCompatibleBitmap(display, 0, 5);
  GetObjectA(none, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 1);
  // Deleting a stock object reports success, so callers need not know whether they were given a
  // real bitmap or the stock one.
  EXPECT_TRUE(DeleteObject(none));
  DeleteDC(other);
  DeleteDC(display);
  DeleteDC(memory);
}

TEST_F(GdiBitmaps, DimensionsAreKeptForTheCaller) {
  HBITMAP b = CreateBitmap(4, 4, 1, 1, nullptr);
  // Starts at -1 so that the zero read back proves the call wrote to it.
  SIZE size{-1, -1};
  EXPECT_TRUE(GetBitmapDimensionEx(b, &size));
  EXPECT_EQ(size.cx, 0);
  // The dimensions are a note kept with the bitmap and have no bearing on its pixels: a 4x4 bitmap
  // accepts 1728 by 2200.
  SetBitmapDimensionEx(b, 1728, 2200, nullptr);
  GetBitmapDimensionEx(b, &size);
  EXPECT_EQ(size.cx, 1728);
  EXPECT_EQ(size.cy, 2200);
  DeleteObject(b);
}

TEST_F(GdiBitmaps, DibBitsRoundTripAtEveryDepth) {
  Canvas canvas(8, 4);
  SetPixel(canvas.dc(), 0, 0, kRed);
  SetPixel(canvas.dc(), 7, 3, kBlue);
  SetPixel(canvas.dc(), 1, 0, kBlack);
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    Info info = dib_info(8, 4, bits);
    // Rows are rounded up to whole 32-bit words. At 1 bit, (8 + 31) / 32 = 1 word, so 4 bytes a
    // row and 16 in all; at 24 bits, (192 + 31) / 32 = 6 words, so 24 bytes a row and 96 in all.
    std::vector<BYTE> data(4 * (((8 * bits + 31) / 32) * 4));
    ASSERT_EQ(GetDIBits(canvas.dc(), canvas.bitmap(), 0, 4, data.data(), info.get(), DIB_RGB_COLORS), 4);
    EXPECT_EQ(info.header.biSizeImage, data.size());
    Canvas copy(8, 4);
    // Uses the same info that GetDIBits has just filled in: at 1, 4 and 8 bits its colour table is
    // what gives the indexes in the data their meaning.
    ASSERT_EQ(SetDIBits(copy.dc(), copy.bitmap(), 0, 4, data.data(), info.get(), DIB_RGB_COLORS), 4);
    if (bits == 1) {
      EXPECT_EQ(copy.at(0, 0), kBlack);  // red is nearer black than white
    } else {
      EXPECT_EQ(copy.at(0, 0), kRed);
      EXPECT_EQ(copy.at(7, 3), kBlue);
    }
    EXPECT_EQ(copy.at(2, 2), kWhite);
    EXPECT_EQ(copy.at(1, 0), kBlack);
  }
  // Bottom-up DIBs keep the bottom row first in memory, top-down ones the top row.
  Info up = dib_info(8, 4, 32), down = dib_info(8, -4, 32);
  // 8 pixels of 4 bytes make a row of 32 bytes, and 4 rows make 128. The last row in memory
  // therefore starts at byte 96.
  std::vector<BYTE> a(128), b(128);
  GetDIBits(canvas.dc(), canvas.bitmap(), 0, 4, a.data(), up.get(), DIB_RGB_COLORS);
  GetDIBits(canvas.dc(), canvas.bitmap(), 0, 4, b.data(), down.get(), DIB_RGB_COLORS);
  // A 32-bit pixel is stored as blue, green, red, unused, so offset 2 is red and offset 1 green.
  // Red is 255 in both white and red pixels; the zero green is what tells the red pixel apart.
  EXPECT_EQ(a[2], 255);        // bottom row, x 0: white
  EXPECT_EQ(a[96 + 2], 255);   // top row, x 0: red
  EXPECT_EQ(a[96 + 1], 0);
  EXPECT_EQ(b[1], 0);          // top row first: red
  EXPECT_EQ(b[2], 255);
}

TEST_F(GdiBitmaps, GetDibitsFillsInTheHeaderAndColourTable) {
  HBITMAP mono = CreateBitmap(10, 3, 1, 1, nullptr);
  // A bit count of zero asks GetDIBits for the header alone. That call stores the bitmap's real
  // bit count, so the second call, with the same info and still no buffer, is answered with the
  // colour table as well.
  Info info = dib_info(0, 0, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(GetDIBits(dc, mono, 0, 3, nullptr, info.get(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(info.header.biWidth, 10);
  EXPECT_EQ(info.header.biHeight, 3);
  EXPECT_EQ(info.header.biBitCount, 1);
  // 10 one-bit pixels take one 32-bit word a row, and 3 rows of 4 bytes make 12.
  EXPECT_EQ(info.header.biSizeImage, 12u);
  ASSERT_NE(GetDIBits(dc, mono, 0, 3, nullptr, info.get(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(info.colors[0].rgbRed, 0);
  EXPECT_EQ(info.colors[1].rgbRed, 255);
  DeleteDC(dc);
  DeleteObject(mono);
}

TEST_F(GdiBitmaps, NewMonochromeBitmapsAreBlackUntilPaintedAndFillsKeepToTheClip) {
  // 70 pixels across: the rows of the bitmap's own bytes are longer than its width.
  constexpr int kW = 70, kH = 5;
  struct Case {
    const char* name;
    // Draws into a DC that holds a fresh monochrome bitmap; the predicate below then says for any
    // x and y whether that pixel must have ended up white.
    std::function<void(HDC)> draw;
    std::function<bool(int, int)> white;
  };
  auto fill = [](HDC dc, RECT r, int stock) { FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(stock))); };
  const std::vector<Case> cases = {
      {"nothing drawn", [](HDC) {}, [](int, int) { return false; }},
      {"read a pixel first", [](HDC dc) { EXPECT_EQ(GetPixel(dc, 3, 3), kBlack); }, [](int, int) { return false; }},
      {"all white", [&](HDC dc) { fill(dc, {0, 0, kW, kH}, WHITE_BRUSH); }, [](int, int) { return true; }},
      {"past every edge", [&](HDC dc) { fill(dc, {-5, -5, kW + 9, kH + 9}, WHITE_BRUSH); },
       [](int, int) { return true; }},
      {"white then black", [&](HDC dc) {
         fill(dc, {0, 0, kW, kH}, WHITE_BRUSH);
         fill(dc, {0, 0, kW, kH}, BLACK_BRUSH);
       },
       [](int, int) { return false; }},
      {"the left part", [&](HDC dc) { fill(dc, {0, 0, 35, kH}, WHITE_BRUSH); }, [](int x, int) { return x < 35; }},
      {"all over, clipped", [&](HDC dc) {
         // The clip leaves columns 10 to 19 of rows 1 and 2, so a fill of the whole bitmap may
         // change just 20 pixels.
         IntersectClipRect(dc, 10, 1, 20, 3);
         fill(dc, {0, 0, kW, kH}, WHITE_BRUSH);
       },
       [](int x, int y) { return x >= 10 && x < 20 && y >= 1 && y < 3; }},
      {"white, then a black box", [&](HDC dc) {
         fill(dc, {0, 0, kW, kH}, WHITE_BRUSH);
         // Column 64 is the first bit of the ninth byte, so this box lies beyond the first 64 bits
         // of its rows.
         fill(dc, {64, 2, 66, 4}, BLACK_BRUSH);
       },
       [](int x, int y) { return !(x >= 64 && x < 66 && y >= 2 && y < 4); }},
      {"a grey brush", [&](HDC dc) { fill(dc, {0, 0, kW, kH}, LTGRAY_BRUSH); }, [](int, int) { return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HBITMAP mono = CreateBitmap(kW, kH, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, mono);
    c.draw(dc);
    // GetDIBits requires that the bitmap is not selected into a DC, so it is taken out here and
    // selected again for the blit below.
    SelectObject(dc, old);
    // The negative height makes row y of the buffer row y of the picture, which the index y * 12
    // relies on.
    Info info = dib_info(kW, -kH, 1);
    std::vector<BYTE> bits(12 * kH);  // rows of 70 bits in whole 32-bit words
    ASSERT_EQ(GetDIBits(dc, mono, 0, kH, bits.data(), info.get(), DIB_RGB_COLORS), kH);
    // Mismatches are counted so that a broken case gives one failure instead of up to 350. The
    // leftmost pixel is the top bit of its byte: x = 10 is in byte 1, shifted down by 7 - 2 = 5.
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) wrong += ((bits[y * 12 + x / 8] >> (7 - x % 8)) & 1) != (c.white(x, y) ? 1 : 0);
    EXPECT_EQ(wrong, 0);
    // Drawn over afterwards as a source: the same pixels.
    HDC copy = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateBitmap(kW, kH, 1, 1, nullptr);
    HGDIOBJ old_target = SelectObject(copy, target);
    SelectObject(dc, mono);
    BitBlt(copy, 0, 0, kW, kH, dc, 0, 0, SRCCOPY);
    wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) wrong += (GetPixel(copy, x, y) == kWhite) != c.white(x, y);
    EXPECT_EQ(wrong, 0);
    SelectObject(dc, old);
    SelectObject(copy, old_target);
    DeleteDC(copy);
    DeleteObject(target);
    DeleteDC(dc);
    DeleteObject(mono);
  }
}

TEST_F(GdiBitmaps, DibSectionBitsAndDrawingSeeEachOther) {
  for (int bits : {1, 8, 24, 32}) {
    SCOPED_TRACE(bits);
    Info info = dib_info(16, -4, bits);  // top-down
    if (bits <= 8) {
      // The table is the reverse of the usual one, with white at 0 and black at 1, so the checks
      // pass only if drawing goes through the section's own colours.
      info.colors[0] = RGBQUAD{255, 255, 255, 0};
      info.colors[1] = RGBQUAD{0, 0, 0, 0};
    }
    void* raw = nullptr;
    // The memory behind raw belongs to the section and goes away with it, so it is used only
    // before the DeleteObject at the end of the round.
    HBITMAP section = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &raw, nullptr, 0);
    ASSERT_NE(section, nullptr);
    auto* bits_ptr = static_cast<BYTE*>(raw);
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectA(section, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, raw);
    EXPECT_EQ(ds.dsBmih.biBitCount, bits);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    // Drawing shows in the bits...
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT first_row{0, 0, 16, 1};
    FillRect(dc, &first_row, black);
    // The same rounding to 32-bit words: 4 bytes at 1 bit, 16 at 8, 48 at 24 and 64 at 32. As the
    // section is top-down, one stride in is row 1.
    size_t stride = ((16 * bits + 31) / 32) * 4;
    if (bits == 1) {
      EXPECT_EQ(bits_ptr[0], 0xFF);  // index 1 is black
    } else if (bits == 8) {
      EXPECT_EQ(bits_ptr[0], 1);
    } else {
      EXPECT_EQ(bits_ptr[0], 0);
    }
    // ...and writes to the bits show in GDI.
    std::memset(bits_ptr + stride, bits <= 8 ? 0x00 : 0xFF, stride);
    EXPECT_EQ(GetPixel(dc, 3, 1), kWhite);
    EXPECT_EQ(GetPixel(dc, 3, 0), kBlack);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(section);
  }
}

// A program that never calls GdiFlush draws into sections and deletes them by the thousand: what
// the thread's batch kept of a deleted section must go with it.
TEST_F(GdiBitmaps, DeletedSectionsDrawnInPlaceLeaveNothingInTheBatch) {
  Info info = dib_info(2, -2, 32);  // top-down 32-bit rows: drawn in place
  // One full life of a section. The old bitmap is selected back first, since DeleteObject would
  // otherwise refuse and the section itself would pile up.
  auto draw_and_delete = [&] {
    void* raw = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &raw, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    RECT all{0, 0, 2, 2};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(section);
  };
  // A warm-up, so that memory allocated once and then kept is already part of the starting figure.
  for (int i = 0; i < 100; ++i) draw_and_delete();
  const size_t before = mallinfo2().uordblks;
  if (before == 0) GTEST_SKIP() << "this allocator does not say what it holds";
  // The limit of 16 KB comes to about 3 bytes a round: room for noise in the allocator, but far
  // too little for one kept entry a round.
  for (int i = 0; i < 5000; ++i) draw_and_delete();
  // Each kept entry costs some 40 bytes: 5000 of them would be 200 KB.
  EXPECT_LT(mallinfo2().uordblks, before + 16 * 1024);
}

TEST_F(GdiBitmaps, MonochromeSourcesTakeTheDestinationsTextAndBackgroundColours) {
  Canvas mono(8, 1, /*monochrome=*/true);
  SetPixel(mono.dc(), 0, 0, kBlack);
  Canvas colour(8, 1);
  SetTextColor(colour.dc(), kRed);
  SetBkColor(colour.dc(), kBlue);
  BitBlt(colour.dc(), 0, 0, 8, 1, mono.dc(), 0, 0, SRCCOPY);
  // Black source pixels become the destination's text colour and white ones its background colour,
  // hence red at 0 and blue at 1.
  EXPECT_EQ(colour.at(0, 0), kRed);
  EXPECT_EQ(colour.at(1, 0), kBlue);

  // Colour into monochrome: white where the source has its background colour.
  SetPixel(colour.dc(), 2, 0, RGB(10, 20, 30));
  SetBkColor(colour.dc(), RGB(10, 20, 30));
  BitBlt(mono.dc(), 0, 0, 8, 1, colour.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(mono.at(0, 0), kBlack);
  EXPECT_EQ(mono.at(2, 0), kWhite);
}

TEST_F(GdiBitmaps, RasterOperationsCombinePatternSourceAndDestination) {
  Canvas src(4, 1), dst(4, 1);
  // Source: black, white, black, white; destination: black, black, white, white.
  SetPixel(src.dc(), 0, 0, kBlack);
  SetPixel(src.dc(), 2, 0, kBlack);
  SetPixel(dst.dc(), 0, 0, kBlack);
  SetPixel(dst.dc(), 1, 0, kBlack);
  struct Case {
    // The four pixels run through the combinations of source and destination, so a row of results
    // is the operation's truth table. SRCINVERT, for one, gives 0^0, 1^0, 0^1, 1^1: black, white,
    // white, black.
    DWORD rop;
    bool white[4];
  } cases[] = {
      {SRCCOPY, {false, true, false, true}},  {SRCAND, {false, false, false, true}},
      {SRCPAINT, {false, true, true, true}},  {SRCINVERT, {false, true, true, false}},
      {NOTSRCCOPY, {true, false, true, false}}, {DSTINVERT, {true, true, false, false}},
      {BLACKNESS, {false, false, false, false}}, {WHITENESS, {true, true, true, true}},
      {0x00BB0226 /* MERGEPAINT: ~S | D */, {true, false, true, true}},
  };
  for (auto c : cases) {
    Canvas target(4, 1);
    // Lays down the destination pattern first. A new canvas for each operation keeps one result
    // from feeding the next.
    BitBlt(target.dc(), 0, 0, 4, 1, dst.dc(), 0, 0, SRCCOPY);
    BitBlt(target.dc(), 0, 0, 4, 1, src.dc(), 0, 0, c.rop);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(target.white(x, 0), c.white[x]) << std::hex << c.rop << " x " << x;
  }
  // PATINVERT with a red brush over white gives cyan.
  Canvas target(2, 1);
  // Red FF0000 xor white FFFFFF is 00FFFF, cyan. The PatBlt is one pixel wide, so its neighbour
  // must stay white.
  Selected brush(target.dc(), CreateSolidBrush(kRed));
  PatBlt(target.dc(), 0, 0, 1, 1, PATINVERT);
  EXPECT_EQ(target.at(0, 0), RGB(0, 255, 255));
  EXPECT_EQ(target.at(1, 0), kWhite);
}

TEST_F(GdiBitmaps, ShrinkingKeepsBlackWithBlackOnWhiteAndDropsLinesWithColorOnColor) {
  Canvas src(40, 40);
  // Thin vertical lines on odd columns.
  for (int x = 1; x < 40; x += 4)
    for (int y = 0; y < 40; ++y) SetPixel(src.dc(), x, y, kBlack);
  // The source has 10 black lines, at x = 1, 5 and so on to 37, and a target column stands for two
  // source columns. BLACKONWHITE ands the pair, so black wins and 10 columns of 20 stay;
  // WHITEONBLACK ors it, so the white neighbour wins; COLORONCOLOR drops one of the two.
  for (int mode : {BLACKONWHITE, COLORONCOLOR, WHITEONBLACK}) {
    Canvas dst(20, 20);
    SetStretchBltMode(dst.dc(), mode);
    StretchBlt(dst.dc(), 0, 0, 20, 20, src.dc(), 0, 0, 40, 40, SRCCOPY);
    size_t black = dst.count(kBlack);
    if (mode == BLACKONWHITE)
      EXPECT_EQ(black, 10u * 20u) << "every line kept";
    else
      EXPECT_EQ(black, 0u) << mode;  // the even columns are kept, the lines dropped
  }
}

TEST_F(GdiBitmaps, StretchingReplicatesAndNegativeExtentsMirror) {
  Canvas src(2, 1);
  SetPixel(src.dc(), 0, 0, kRed);
  Canvas dst(8, 2);
  StretchBlt(dst.dc(), 0, 0, 8, 2, src.dc(), 0, 0, 2, 1, SRCCOPY);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.at(x, 1), kRed) << x;
  for (int x = 4; x < 8; ++x) EXPECT_EQ(dst.at(x, 0), kWhite) << x;
  dst.clear();
  // The negative width runs leftwards from x = 8, so the source's left pixel, the red one, lands
  // at the right end.
  StretchBlt(dst.dc(), 8, 0, -8, 2, src.dc(), 0, 0, 2, 1, SRCCOPY);  // covers x 0 to 7
  EXPECT_EQ(dst.at(7, 0), kRed);
  EXPECT_EQ(dst.at(0, 0), kWhite);
}

TEST_F(GdiBitmaps, StretchDibitsUsesTheColourTableAndCountsRowsFromTheBottom) {
  // A 2x2 one-bit DIB, bottom-up: the bottom row is all index 1 (red), the top row index 0 (blue).
  Info info = dib_info(2, 2, 1);
  // RGBQUAD is ordered blue, green, red, so a leading 255 is blue and a third one red.
  info.colors[0] = RGBQUAD{255, 0, 0, 0};
  info.colors[1] = RGBQUAD{0, 0, 255, 0};
  // Rows take 4 bytes each although they hold 2 pixels. 0xC0 sets the top two bits, giving index 1
  // for both pixels of the bottom row.
  BYTE bits[8] = {0xC0, 0, 0, 0, 0x00, 0, 0, 0};
  Canvas dst(4, 4);
  SetTextColor(dst.dc(), kBlack);  // not used for DIBs: the table decides
  // The result counts source rows, so it is 2 although 4 rows of the target are painted.
  EXPECT_EQ(StretchDIBits(dst.dc(), 0, 0, 4, 4, 0, 0, 2, 2, bits, info.get(), DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(dst.at(0, 0), kBlue);
  EXPECT_EQ(dst.at(3, 3), kRed);
  // Only the bottom row: ySrc 0, height 1.
  dst.clear();
  StretchDIBits(dst.dc(), 0, 0, 2, 1, 0, 0, 2, 1, bits, info.get(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(dst.at(0, 0), kRed);
  EXPECT_EQ(dst.at(0, 1), kWhite);
  dst.clear();
  SetDIBitsToDevice(dst.dc(), 1, 1, 2, 2, 0, 0, 0, 2, bits, info.get(), DIB_RGB_COLORS);
  EXPECT_EQ(dst.at(1, 1), kBlue);
  EXPECT_EQ(dst.at(2, 2), kRed);
  EXPECT_EQ(dst.at(0, 0), kWhite);
}

TEST_F(GdiBitmaps, ADcCanBeItsOwnSource) {
  Canvas canvas(10, 1);
  SetPixel(canvas.dc(), 0, 0, kRed);
  SetPixel(canvas.dc(), 1, 0, kBlue);
  // Source and target overlap by 8 pixels. Copying in place from left to right would spread the
  // red along the row; blue at x = 2 shows that the source was taken as it stood before.
  BitBlt(canvas.dc(), 1, 0, 9, 1, canvas.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(canvas.at(1, 0), kRed);
  EXPECT_EQ(canvas.at(2, 0), kBlue);
}

TEST_F(GdiBitmaps, PalettesAreKeptAndSelectingThemChangesNothing) {
  Info storage;
  // Info serves here as plain storage: LOGPALETTE declares one entry, and the second needs room
  // behind it.
  auto* lp = reinterpret_cast<LOGPALETTE*>(&storage);
  lp->palVersion = 0x300;
  lp->palNumEntries = 2;
  // PALETTEENTRY is ordered red, green, blue, the opposite of RGBQUAD, so entry 0 is red and entry
  // 1 blue.
  lp->palPalEntry[0] = PALETTEENTRY{255, 0, 0, 0};
  lp->palPalEntry[1] = PALETTEENTRY{0, 0, 255, 0};
  HPALETTE palette = CreatePalette(lp);
  ASSERT_NE(palette, nullptr);
  WORD count = 0;
  // For a palette GetObject hands out a WORD with the number of entries. The returned 2 is the
  // size of that WORD; that it equals the count is chance.
  EXPECT_EQ(GetObjectA(palette, sizeof count, &count), 2);
  EXPECT_EQ(count, 2);
  // The squared distance to blue is 10*10 + 10*10 + 55*55 = 3225, against 100125 to red.
  EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(10, 10, 200)), 1u);
  Canvas canvas(2, 1);
  HPALETTE old = SelectPalette(canvas.dc(), palette, FALSE);
  EXPECT_EQ(old, GetStockObject(DEFAULT_PALETTE));
  EXPECT_NE(RealizePalette(canvas.dc()), GDI_ERROR);
  SetPixel(canvas.dc(), 0, 0, PALETTEINDEX(1));
  EXPECT_EQ(canvas.at(0, 0), kBlue);
  SelectPalette(canvas.dc(), old, FALSE);
  DeleteObject(palette);
}

}  // namespace
