// The cover-page renderer's geometry and drawing routines, on any device context, and the
// reduction of a drawn page to the one bit of a fax image. Internal to the fax utility.
#pragma once

#include <cstdint>

#include "faxutil/cover_objects.h"
#include "kernel/types.h"

class CFaxCoverInfo;

namespace qv::faxutil {

// The scale of pen widths, corners and fonts, whatever the device.
constexpr double kCoverScale = 1.9;

// v truncated toward zero, held inside the range cairo's fixed-point numbers take, so that a
// hostile page's coordinates, widths and sizes never overflow on their way to the surface.
int ToPixels(double v);
// x and y times factor, truncated toward zero.
POINT ScalePoint(double factor, POINT pt);
// scale x zoom x width + 0.5, truncated: the pen width in pixels (0 draws one pixel wide).
int PenPixels(double scale, double zoom, double penWidth);
RECT NormalizeRect(POINT p1, POINT p2);
// The largest rectangle of proportions w : h inside rc with rc's top-left corner (MulDiv
// rounding). rc unchanged when w or h is not positive.
RECT FitRectToAspect(RECT rc, int w, int h);

// A rectangle (or, for COVER_SHAPE_ROUNDED, a rounded one) from corner1 to corner2 inclusive,
// filled with stock brush `fill` (left selected) and outlined in `color`; the null pen for
// COVER_SHAPE_NO_OUTLINE. Returns the drawn rectangle in pixels (right and bottom exclusive).
RECT DrawRectShape(HDC dc, double penWidth, int penStyle, int fill, int shape, POINT corner1, POINT corner2,
                   double scale, COLORREF color, double zoom);
void DrawEllipseShape(HDC dc, double penWidth, int penStyle, int fill, int shape, POINT corner1, POINT corner2,
                      double scale, double zoom);
void DrawLineObject(HDC dc, const CLineInfo& line, double scale, double zoom);
void DrawPolyObject(HDC dc, const CPolyInfo& poly, double scale, double zoom);
// The bitmap's m_hBitmap (its recorded dimension is its size) placed in the frame moved in by
// 2 pixels: 1000 at its own size times zoom, 1001 stretched, 1002 fitted; other modes nothing.
void DrawBitmapObject(HDC dc, const CBitmapInfo& bitmap, int mode, POINT corner1, POINT corner2, double zoom);
// Relative names (no backslash after the first character) are looked up in the document's
// directory, and the object's name rewritten to that path; true when the file exists.
bool ResolveBitmapPath(CBitmapInfo& bitmap, const CFaxCoverInfo& doc);

// One row of luminances ((299 r + 587 g + 114 b) / 1000 of each pixel) to one-bit pixels
// (leftmost in the high bit; a set bit is white when oneIsWhite): black stays black and white
// white; greys become ordered-dither patterns of their density, so stock grey fills keep their
// tone.
void DitherRow(const uint8_t* luminance, int width, int y, uint8_t* bits, bool oneIsWhite);

}  // namespace qv::faxutil
