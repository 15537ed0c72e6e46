// GDI's pixel conventions on memory DCs: pens and their widths, excluded right and bottom edges,
// ellipse bounds, fills, frames, focus rectangles, drawing modes, clipping and mapping modes.
#include <gtest/gtest.h>

#include "gdi/gdi.h"
#include "gdi/surface.h"
#include "gdi_fixture.h"

namespace {

using qv::test::Canvas;
using qv::test::Selected;

// Draws small figures on a canvas and checks the exact pixels they cover, mostly by the bounds of
// the ink, by counts of one colour and by probes on either side of an edge. Bounds follow RECT,
// with right and bottom one past the last pixel. The canvas reads through its own DC, so mapping
// mode, origins and clip region affect the checks too and are reset where device pixels are
// wanted. Pens and brushes are selected for a limited scope or put back by hand before the next
// step.
class GdiDrawing : public qv::test::GdiTest {};

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

TEST_F(GdiDrawing, LinesLeaveOutTheirEndPointAndThinPensAreOnePixelWide) {
  struct Case {
    int width;
    bool antialias;
  } cases[] = {{0, true}, {1, true}, {0, false}, {1, false}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " antialias " << c.antialias);
    Canvas canvas(30, 30);
    // Horizontal and vertical thin lines must come out the same with antialiasing on and off: full
    // black on whole pixels.
    qv::gdi::set_antialias(canvas.dc(), c.antialias);
    Selected pen(canvas.dc(), CreatePen(PS_SOLID, c.width, kBlack));
    MoveToEx(canvas.dc(), 2, 5, nullptr);
    LineTo(canvas.dc(), 12, 5);
    LineTo(canvas.dc(), 12, 20);
    EXPECT_EQ(canvas.ink_bounds().left, 2);
    for (int x = 2; x < 12; ++x) EXPECT_EQ(canvas.at(x, 5), kBlack) << x;
    for (int y = 5; y < 20; ++y) EXPECT_EQ(canvas.at(12, y), kBlack) << y;
    EXPECT_TRUE(canvas.white(12, 20));  // the last end point
    // The first line covers x 2 to 11, the second y 5 to 19 at x 12. The corner at 12,5 is left
    // out by the first and painted by the second, so it is counted once.
    EXPECT_EQ(canvas.count(kBlack), 10u + 15u);
    POINT cp;
    // The current position moves on to the end point even though that pixel is not painted, which
    // is what lets the second line join the first.
    GetCurrentPositionEx(canvas.dc(), &cp);
    EXPECT_EQ(cp.x, 12);
    EXPECT_EQ(cp.y, 20);
  }
}

TEST_F(GdiDrawing, AZeroWidthPenStaysOnePixelInScaledMappingModes) {
  Canvas canvas(100, 100);
  // The mode comes before the extents, which the fixed modes ignore. 10 logical units on 40 pixels
  // make a scale of 4.
  SetMapMode(canvas.dc(), MM_ANISOTROPIC);
  SetWindowExtEx(canvas.dc(), 10, 10, nullptr);
  SetViewportExtEx(canvas.dc(), 40, 40, nullptr);
  {
    Selected pen(canvas.dc(), CreatePen(PS_SOLID, 0, kBlack));
    MoveToEx(canvas.dc(), 1, 5, nullptr);
    LineTo(canvas.dc(), 20, 5);
  }
  SetMapMode(canvas.dc(), MM_TEXT);  // the canvas reads pixels in device units
  EXPECT_EQ(canvas.ink_bounds().bottom - canvas.ink_bounds().top, 1);
  canvas.clear();
  // The mapping is set up again because the switch to MM_TEXT for reading the canvas replaced it.
  SetMapMode(canvas.dc(), MM_ANISOTROPIC);
  SetWindowExtEx(canvas.dc(), 10, 10, nullptr);
  SetViewportExtEx(canvas.dc(), 40, 40, nullptr);
  {
    // A width-1 pen scales with the mapping: 4 device pixels here.
    Selected pen(canvas.dc(), CreatePen(PS_SOLID, 1, kBlack));
    MoveToEx(canvas.dc(), 1, 5, nullptr);
    LineTo(canvas.dc(), 20, 5);
  }
  SetMapMode(canvas.dc(), MM_TEXT);
  EXPECT_EQ(canvas.ink_bounds().bottom - canvas.ink_bounds().top, 4);
}

TEST_F(GdiDrawing, RectangleExcludesItsRightAndBottomEdges) {
  Canvas canvas(20, 20);
  {
    Selected brush(canvas.dc(), CreateSolidBrush(kRed));
    Rectangle(canvas.dc(), 2, 3, 10, 8);
  }
  RECT ink = canvas.ink_bounds();
  EXPECT_EQ(ink.left, 2);
  EXPECT_EQ(ink.top, 3);
  EXPECT_EQ(ink.right, 10);
  EXPECT_EQ(ink.bottom, 8);
  // The pen draws the outer ring, the brush the inside.
  for (int x = 2; x < 10; ++x) {
    EXPECT_EQ(canvas.at(x, 3), kBlack);
    EXPECT_EQ(canvas.at(x, 7), kBlack);
  }
  for (int y = 3; y < 8; ++y) {
    EXPECT_EQ(canvas.at(2, y), kBlack);
    EXPECT_EQ(canvas.at(9, y), kBlack);
  }
  // The box is 8 by 5 pixels; without its one-pixel ring, 6 by 3 are left for the brush.
  EXPECT_EQ(canvas.count(kRed), 6u * 3u);

  // Without a pen the fill is one pixel smaller across and down.
  canvas.clear();
  HGDIOBJ old_pen = SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
  HGDIOBJ old_brush = SelectObject(canvas.dc(), GetStockObject(BLACK_BRUSH));
  Rectangle(canvas.dc(), 2, 3, 10, 8);
  SelectObject(canvas.dc(), old_pen);
  SelectObject(canvas.dc(), old_brush);
  ink = canvas.ink_bounds();
  // The box spans 10 - 2 = 8 across and 8 - 3 = 5 down; with NULL_PEN one is lost each way,
  // leaving 7 by 4.
  EXPECT_EQ(ink.right - ink.left, 7);
  EXPECT_EQ(ink.bottom - ink.top, 4);
}

TEST_F(GdiDrawing, EllipseStaysInsideItsBoundingRectangleAndTouchesEverySide) {
  struct Case {
    RECT box;
    bool monochrome;
  } cases[] = {{{10, 10, 30, 20}, false}, {{3, 4, 40, 41}, false}, {{5, 5, 12, 30}, true}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.box.left << "," << c.box.top << "," << c.box.right << "," << c.box.bottom);
    Canvas canvas(50, 50, c.monochrome);
    // With antialiasing off a pixel is either inked or not, so the bounds can be compared exactly,
    // with no faint edge pixels to widen them.
    qv::gdi::set_antialias(canvas.dc(), false);
    HGDIOBJ old_brush = SelectObject(canvas.dc(), GetStockObject(BLACK_BRUSH));
    Ellipse(canvas.dc(), c.box.left, c.box.top, c.box.right, c.box.bottom);
    SelectObject(canvas.dc(), old_brush);
    RECT ink = canvas.ink_bounds();
    EXPECT_EQ(ink.left, c.box.left) << canvas.picture(c.box);
    EXPECT_EQ(ink.top, c.box.top);
    EXPECT_EQ(ink.right, c.box.right);
    EXPECT_EQ(ink.bottom, c.box.bottom);
    // The corners of the box are outside the ellipse.
    EXPECT_TRUE(canvas.white(c.box.left, c.box.top));
    // The box's right and bottom lie outside it, so its last corner pixel is one less each way.
    EXPECT_TRUE(canvas.white(c.box.right - 1, c.box.bottom - 1));
  }
}

TEST_F(GdiDrawing, WidePensAreCentredAndInsideFrameKeepsThemInTheBox) {
  Canvas canvas(40, 40);
  // With an empty brush the ink comes from the pen alone, and the inner edge of the frame can be
  // probed.
  HGDIOBJ old_brush = SelectObject(canvas.dc(), GetStockObject(NULL_BRUSH));
  {
    Selected pen(canvas.dc(), CreatePen(PS_SOLID, 3, kBlack));
    Rectangle(canvas.dc(), 10, 10, 30, 30);
  }
  RECT ink = canvas.ink_bounds();
  // The left edge runs along x = 10, and 3 pixels centred on it cover 9 to 11. The right edge runs
  // along x = 29 and covers 28 to 30, so the bound is 31.
  EXPECT_EQ(ink.left, 9);
  EXPECT_EQ(ink.right, 31);
  canvas.clear();
  {
    Selected pen(canvas.dc(), CreatePen(PS_INSIDEFRAME, 3, kBlack));
    Rectangle(canvas.dc(), 10, 10, 30, 30);
  }
  ink = canvas.ink_bounds();
  EXPECT_EQ(ink.left, 10);
  EXPECT_EQ(ink.top, 10);
  EXPECT_EQ(ink.right, 30);
  EXPECT_EQ(ink.bottom, 30);
  // Moved wholly inside, the left side covers x 10 to 12; 12 is its last black column and 13 the
  // first white one.
  EXPECT_EQ(canvas.at(12, 20), kBlack);
  EXPECT_TRUE(canvas.white(13, 20));
  SelectObject(canvas.dc(), old_brush);
}

TEST_F(GdiDrawing, DashedPensDashOnlyWhenThin) {
  struct Case {
    int style;
    int width;
    // Equals the length of the first dash, since the line starts at x 0: 18 pixels for PS_DASH, 3
    // for PS_DOT and 9 for PS_DASHDOT. A pen made with CreatePen at width 2 is drawn solid
    // whatever its style, hence -1.
    int first_gap;  // x of the first white pixel on the line, -1 for none
  } cases[] = {{PS_DASH, 1, 18}, {PS_DOT, 0, 3}, {PS_DASHDOT, 1, 9}, {PS_DASH, 2, -1}, {PS_SOLID, 1, -1}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " width " << c.width);
    Canvas canvas(60, 10);
    // In the default opaque mode the gaps would be painted in the background colour; transparent
    // leaves the canvas showing, which the search for a white pixel needs.
    SetBkMode(canvas.dc(), TRANSPARENT);
    Selected pen(canvas.dc(), CreatePen(c.style, c.width, kBlack));
    MoveToEx(canvas.dc(), 0, 4, nullptr);
    LineTo(canvas.dc(), 60, 4);
    int gap = -1;
    for (int x = 0; x < 60 && gap < 0; ++x)
      if (canvas.white(x, 4)) gap = x;
    EXPECT_EQ(gap, c.first_gap);
  }
}

TEST_F(GdiDrawing, OpaqueBackgroundFillsTheGapsOfDashedPens) {
  Canvas canvas(40, 10);
  SetBkColor(canvas.dc(), kRed);
  Selected pen(canvas.dc(), CreatePen(PS_DASH, 1, kBlack));
  MoveToEx(canvas.dc(), 0, 4, nullptr);
  LineTo(canvas.dc(), 40, 4);
  // The first dash covers x 0 to 17, so 5 lies in the dash and 20 in the gap after it.
  EXPECT_EQ(canvas.at(5, 4), kBlack);
  EXPECT_EQ(canvas.at(20, 4), kRed);
}

TEST_F(GdiDrawing, RectangleFillsCoverExactlyTheirPixels) {
  Canvas canvas(20, 20);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT r{3, 4, 9, 7};
  FillRect(canvas.dc(), &r, red);
  EXPECT_EQ(canvas.count(kRed), 6u * 3u);
  EXPECT_EQ(canvas.ink_bounds().right, 9);
  canvas.clear();
  FrameRect(canvas.dc(), &r, red);
  // The frame is one pixel thick: 6 pixels in the top row, 6 in the bottom row and one at either
  // end of the single row between, 14 in all.
  EXPECT_EQ(canvas.count(kRed), 2u * 6u + 2u * 1u);
  EXPECT_TRUE(canvas.white(4, 5));
  DeleteObject(red);
}

TEST_F(GdiDrawing, FocusRectangleIsDottedAndDrawingItTwiceRemovesIt) {
  Canvas canvas(20, 20);
  RECT r{2, 2, 12, 8};
  DrawFocusRect(canvas.dc(), &r);
  // The dots take alternate pixels starting at the corner, so x 2 and 4 are inked and 3 is not.
  EXPECT_EQ(canvas.at(2, 2), kBlack);
  EXPECT_TRUE(canvas.white(3, 2));
  EXPECT_EQ(canvas.at(4, 2), kBlack);
  EXPECT_TRUE(canvas.white(5, 5));
  // The rectangle is drawn by xor, so a second pass over the same pixels undoes the first and all
  // 20 * 20 = 400 are white again.
  DrawFocusRect(canvas.dc(), &r);
  EXPECT_EQ(canvas.count(kWhite), 400u);
}

TEST_F(GdiDrawing, DrawingModesCombinePenAndScreen) {
  Canvas canvas(20, 20);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT left{0, 0, 10, 20};
  FillRect(canvas.dc(), &left, red);
  DeleteObject(red);
  // The pen's colour is now xored with what is on the canvas. White over red gives FF0000 ^ FFFFFF
  // = 00FFFF, and white over white gives black.
  SetROP2(canvas.dc(), R2_XORPEN);
  {
    Selected pen(canvas.dc(), CreatePen(PS_SOLID, 1, RGB(255, 255, 255)));
    MoveToEx(canvas.dc(), 0, 5, nullptr);
    LineTo(canvas.dc(), 20, 5);
  }
  EXPECT_EQ(canvas.at(3, 5), RGB(0, 255, 255));  // red xor white
  EXPECT_EQ(canvas.at(15, 5), kBlack);           // white xor white
  EXPECT_EQ(canvas.at(3, 6), kRed);
  SetROP2(canvas.dc(), R2_NOP);
  Rectangle(canvas.dc(), 0, 0, 20, 20);
  EXPECT_EQ(canvas.at(15, 10), kWhite);
}

TEST_F(GdiDrawing, HatchedBrushesRepeatEveryEightPixelsFromTheBrushOrigin) {
  Canvas canvas(32, 32);
  SetBkMode(canvas.dc(), TRANSPARENT);
  HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, kBlack);
  RECT all{0, 0, 32, 32};
  FillRect(canvas.dc(), &all, hatch);
  for (int y = 0; y < 32; ++y) EXPECT_EQ(canvas.at(5, y) == kBlack, y % 8 == 0) << y;
  canvas.clear();
  // The pattern is anchored to the brush origin and not to the rectangle: with the origin at y 3,
  // the lines fall on 3, 11, 19 and 27, and row 0 lies between two of them. The new origin has to
  // be set before the fill it is meant for.
  SetBrushOrgEx(canvas.dc(), 0, 3, nullptr);
  FillRect(canvas.dc(), &all, hatch);
  EXPECT_EQ(canvas.at(5, 3), kBlack);
  EXPECT_EQ(canvas.at(5, 11), kBlack);
  EXPECT_TRUE(canvas.white(5, 0));
  DeleteObject(hatch);
}

TEST_F(GdiDrawing, MonochromeBitmapsHoldOnlyBlackAndWhite) {
  Canvas canvas(40, 20, /*monochrome=*/true);
  Selected brush(canvas.dc(), CreateSolidBrush(RGB(40, 40, 40)));
  Selected pen(canvas.dc(), CreatePen(PS_SOLID, 3, RGB(200, 200, 200)));
  Ellipse(canvas.dc(), 2, 2, 38, 18);
  // 40 * 20 = 800, so a single pixel of another colour would make the sum fall short, though
  // neither the pen nor the brush is pure black or white.
  EXPECT_EQ(canvas.count(kBlack) + canvas.count(kWhite), 800u);
  EXPECT_EQ(canvas.at(20, 10), kBlack);  // the dark fill
}

TEST_F(GdiDrawing, ClippingLimitsEveryDrawingAndShowsInTheClipBox) {
  Canvas canvas(40, 40);
  EXPECT_EQ(IntersectClipRect(canvas.dc(), 10, 10, 30, 30), SIMPLEREGION);
  // Cutting the hole turns the region from one rectangle into several, and the result reports that
  // as COMPLEXREGION.
  EXPECT_EQ(ExcludeClipRect(canvas.dc(), 15, 15, 20, 20), COMPLEXREGION);
  RECT box;
  EXPECT_EQ(GetClipBox(canvas.dc(), &box), COMPLEXREGION);
  // The clip box bounds the whole region, so the hole does not show in it and the edges are still
  // those of the first rectangle.
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.bottom, 30);
  // RectVisible asks the region itself, not its box: the first rectangle is inside the box yet
  // wholly in the hole. The second shares just the pixel 10,10 with the region, which is enough.
  RECT inside_hole{16, 16, 19, 19}, crossing{0, 0, 11, 11}, outside{31, 31, 40, 40};
  EXPECT_FALSE(RectVisible(canvas.dc(), &inside_hole));
  EXPECT_TRUE(RectVisible(canvas.dc(), &crossing));
  EXPECT_FALSE(RectVisible(canvas.dc(), &outside));
  HGDIOBJ old = SelectObject(canvas.dc(), GetStockObject(BLACK_BRUSH));
  PatBlt(canvas.dc(), 0, 0, 40, 40, PATCOPY);
  SelectObject(canvas.dc(), old);
  // 20 by 20 pixels of the clip rectangle less the 5 by 5 hole: 375.
  EXPECT_EQ(canvas.count(kBlack), 20u * 20u - 5u * 5u);
  EXPECT_EQ(canvas.at(17, 17), CLR_INVALID);  // GetPixel is clipped too

  // SaveDC keeps the clip region; SelectClipRgn(NULL) drops it.
  int level = SaveDC(canvas.dc());
  SelectClipRgn(canvas.dc(), nullptr);
  EXPECT_EQ(GetClipBox(canvas.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 40);
  // Readable again now that the clip is gone, and still white: the PatBlt did not reach into the
  // hole.
  EXPECT_TRUE(canvas.white(17, 17));
  RestoreDC(canvas.dc(), level);
  EXPECT_EQ(GetClipBox(canvas.dc(), &box), COMPLEXREGION);
}

TEST_F(GdiDrawing, SaveAndRestoreBringBackObjectsColoursAndModes) {
  Canvas canvas(10, 10);
  HPEN red_pen = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ original = SelectObject(canvas.dc(), red_pen);
  SetTextColor(canvas.dc(), kRed);
  int first = SaveDC(canvas.dc());
  SelectObject(canvas.dc(), GetStockObject(WHITE_PEN));
  SetTextColor(canvas.dc(), kBlack);
  SetMapMode(canvas.dc(), MM_LOMETRIC);
  int second = SaveDC(canvas.dc());
  EXPECT_EQ(second, first + 1);
  SetBkMode(canvas.dc(), TRANSPARENT);
  // Going back to a level also discards those saved after it, so one call undoes the pen, colour
  // and mapping mode set after the first save and the background mode set after the second.
  EXPECT_TRUE(RestoreDC(canvas.dc(), first));  // pops both levels
  EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_PEN), red_pen);
  EXPECT_EQ(GetTextColor(canvas.dc()), kRed);
  EXPECT_EQ(GetMapMode(canvas.dc()), MM_TEXT);
  EXPECT_EQ(GetBkMode(canvas.dc()), OPAQUE);
  EXPECT_FALSE(RestoreDC(canvas.dc(), -1));  // nothing saved any more
  // The restore selected the red pen again, so the original has to go back in before the red one
  // is deleted.
  SelectObject(canvas.dc(), original);
  DeleteObject(red_pen);
}

TEST_F(GdiDrawing, FixedMappingModesScaleByTheDeviceResolutionWithYUp) {
  Canvas canvas(200, 200);
  struct Case {
    int mode;
    // Chosen so that the result is a whole number of pixels at 96 to the inch and converts back
    // without rounding. For MM_LOMETRIC, 254 tenths of a millimetre are one inch, 96 pixels, and
    // -508 are two inches, 192 pixels downwards.
    POINT logical;
    POINT device;
  } cases[] = {
      {MM_LOENGLISH, {100, -100}, {96, 96}},     // hundredths of an inch
      {MM_HIENGLISH, {500, -250}, {48, 24}},     // thousandths
      {MM_LOMETRIC, {254, -508}, {96, 192}},     // tenths of a millimetre
      {MM_TWIPS, {1440, -720}, {96, 48}},
      {MM_TEXT, {7, 9}, {7, 9}},
  };
  for (auto c : cases) {
    SetMapMode(canvas.dc(), c.mode);
    POINT p = c.logical;
    LPtoDP(canvas.dc(), &p, 1);
    EXPECT_EQ(p.x, c.device.x) << c.mode;
    EXPECT_EQ(p.y, c.device.y) << c.mode;
    DPtoLP(canvas.dc(), &p, 1);
    EXPECT_EQ(p.x, c.logical.x) << c.mode;
    EXPECT_EQ(p.y, c.logical.y) << c.mode;
  }
  // Origins move the picture.
  SetMapMode(canvas.dc(), MM_TEXT);
  // A device point is the logical one less the window origin plus the viewport origin: 10,10 goes
  // to 50,60 and 11,11 to 51,61.
  SetViewportOrgEx(canvas.dc(), 50, 60, nullptr);
  SetWindowOrgEx(canvas.dc(), 10, 10, nullptr);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT r{10, 10, 12, 12};
  FillRect(canvas.dc(), &r, red);
  DeleteObject(red);
  EXPECT_EQ(canvas.at(11, 11), kRed);  // logical coordinates
  // With both origins back at zero, the same pixels are read by their device positions.
  SetViewportOrgEx(canvas.dc(), 0, 0, nullptr);
  SetWindowOrgEx(canvas.dc(), 0, 0, nullptr);
  EXPECT_EQ(canvas.at(50, 60), kRed);
  EXPECT_EQ(canvas.at(51, 61), kRed);
  EXPECT_EQ(canvas.count(kRed), 4u);
}

TEST_F(GdiDrawing, IsotropicModeKeepsUnitsSquare) {
  Canvas canvas(100, 100);
  SetMapMode(canvas.dc(), MM_ISOTROPIC);
  SetWindowExtEx(canvas.dc(), 100, 100, nullptr);
  // The window extent is set first because this call fits the viewport to it. A window of 100 by
  // 100 needs equal scales, so 50 by 20 is cut down to the smaller side, 20 by 20.
  SetViewportExtEx(canvas.dc(), 50, 20, nullptr);
  SIZE viewport;
  GetViewportExtEx(canvas.dc(), &viewport);
  EXPECT_EQ(viewport.cx, 20);
  EXPECT_EQ(viewport.cy, 20);
}

TEST_F(GdiDrawing, PolygonsFillByTheirFillModeAndPixelsRoundTrip) {
  Canvas canvas(40, 40);
  HGDIOBJ old_pen = SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
  HGDIOBJ old_brush = SelectObject(canvas.dc(), GetStockObject(BLACK_BRUSH));
  // A square traced twice: ALTERNATE leaves it empty, WINDING fills it.
  POINT twice[] = {{5, 5}, {25, 5}, {25, 25}, {5, 25}, {5, 5}, {25, 5}, {25, 25}, {5, 25}};
  // Splits the eight points into two squares of four, both traced in the same direction. A ray
  // from the middle crosses two edges, an even number, so ALTERNATE counts it as outside; the
  // winding number is 2, not zero, so WINDING fills it.
  INT counts[] = {4, 4};
  PolyPolygon(canvas.dc(), twice, counts, 2);
  EXPECT_TRUE(canvas.white(15, 15));
  SetPolyFillMode(canvas.dc(), WINDING);
  PolyPolygon(canvas.dc(), twice, counts, 2);
  EXPECT_EQ(canvas.at(15, 15), kBlack);
  EXPECT_EQ(canvas.ink_bounds().right, 25);
  SelectObject(canvas.dc(), old_pen);
  SelectObject(canvas.dc(), old_brush);

  EXPECT_EQ(SetPixel(canvas.dc(), 1, 2, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(canvas.dc(), 1, 2), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(canvas.dc(), 40, 2), CLR_INVALID);
}

TEST_F(GdiDrawing, WindowDcsDrawIntoTheOwnersSurfaceAtTheClientOrigin) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 50, 40);
  // The client origin is at 5,7 on the surface, and the one visible rectangle, in client
  // coordinates, is 10 by 10.
  qv::gdi::WindowSurface target{surface, POINT{5, 7}, {RECT{0, 0, 10, 10}}};
  HDC dc = qv::gdi::create_window_dc(target);
  ASSERT_NE(dc, nullptr);
  cairo_surface_destroy(surface);  // the DC holds its own reference
  HBRUSH red = CreateSolidBrush(kRed);
  // The whole 50 by 40 surface seen from the client origin: it starts at -5,-7 and ends at 45,33.
  // The fill reaches far past the visible part, so the clip alone must hold it back.
  RECT all{-5, -7, 45, 33};
  FillRect(dc, &all, red);
  DeleteObject(red);
  EXPECT_EQ(GetPixel(dc, 0, 0), kRed);
  EXPECT_EQ(GetPixel(dc, 9, 9), kRed);
  EXPECT_EQ(GetPixel(dc, 10, 9), CLR_INVALID);  // outside the visible part
  RECT box;
  GetClipBox(dc, &box);
  EXPECT_EQ(box.right, 10);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace
