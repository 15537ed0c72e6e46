// Lines, shapes, fills and pixels, with GDI's conventions: a line leaves out its end point; a
// shape's right and bottom edges are excluded (Rectangle(0, 0, 10, 10) covers pixels 0 to 9, and
// 0 to 8 with the null pen); pens are centred on the shape's outline (PS_INSIDEFRAME keeps them
// inside the bounding rectangle); a pen of width 0 is one pixel wide whatever the mapping mode.
// Wide pens have round ends and joins. Dashed and dotted pens of width 0 or 1 draw their gaps in
// the background colour when the background mode is OPAQUE.
#pragma once

#include "kernel/types.h"

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt);
BOOL WINAPI LineTo(HDC hdc, int x, int y);
BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt);
BOOL WINAPI PolylineTo(HDC hdc, const POINT* apt, DWORD cpt);
BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt);
BOOL WINAPI PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz);
BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom);

// The rectangle functions take device-independent rectangles in logical units and use no pen.
int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
BOOL WINAPI InvertRect(HDC hDC, const RECT* lprc);
// A dotted frame drawn by inverting every other pixel, so drawing it twice removes it.
BOOL WINAPI DrawFocusRect(HDC hDC, const RECT* lprc);
BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr);
BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn);

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);
BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color);
// CLR_INVALID outside the clip area and on DCs that have no pixels (printers).
COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
