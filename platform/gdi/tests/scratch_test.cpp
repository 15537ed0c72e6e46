/*
 * Draws the same scenes twice into 400 by 300 one-bit bitmaps and prints how many pixels came out
 * differently. The two runs differ in one step: before drawing, one of them sets a corner pixel
 * that is already white to white. Both results are read back as packed one-bit rows and compared
 * pixel by pixel, with the first difference and the count for each scene going to standard output.
 */
#include <gtest/gtest.h>
#include <functional>
#include <vector>
#include "gdi/gdi.h"
#include "gdi_fixture.h"
namespace {
class Scratch : public qv::test::GdiTest {};
std::vector<BYTE> bits(bool wide, const std::function<void(HDC)>& f) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP b = CreateBitmap(400, 300, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  RECT all{0, 0, 400, 300};
  FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
  if (wide) SetPixel(dc, 399, 299, RGB(255, 255, 255));
  f(dc);
  // GetDIBits wants a bitmap that is not selected into a DC, and the bitmap also has to be out of
  // its DC before it is deleted.
  SelectObject(dc, old);
  struct { BITMAPINFOHEADER h; RGBQUAD c[2]; } info{};
  // The negative height asks for rows from the top down, so row y starts at byte y * 52.
  info.h = {sizeof(BITMAPINFOHEADER), 400, -300, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
  // A row of 400 pixels takes 50 bytes, rounded up to a multiple of 4: 52.
  std::vector<BYTE> out(52 * 300);
  GetDIBits(dc, b, 0, 300, out.data(), (BITMAPINFO*)&info, DIB_RGB_COLORS);
  DeleteObject(b); DeleteDC(dc);
  return out;
}
int diff(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
  int n = 0, first = -1;
  for (int y = 0; y < 300; ++y) for (int x = 0; x < 400; ++x) {
    // The leftmost pixel is the highest bit of its byte: x = 10 is bit 5 of byte 1.
    bool pa = (a[y * 52 + x / 8] >> (7 - x % 8)) & 1, pb = (b[y * 52 + x / 8] >> (7 - x % 8)) & 1;
    if (pa != pb) { if (first < 0) { first = y * 1000 + x; printf("first diff at %d,%d wide=%d packed=%d\n", x, y, pa, pb);} ++n; }
  }
  return n;
}
TEST_F(Scratch, Compare) {
  std::vector<std::pair<const char*, std::function<void(HDC)>>> cases = {
    {"rect", [](HDC dc) { SelectObject(dc, GetStockObject(NULL_BRUSH)); Rectangle(dc, 10, 10, 200, 100); }},
    {"thick rect", [](HDC dc) { HPEN p = CreatePen(PS_SOLID, 6, 0); SelectObject(dc, p); SelectObject(dc, GetStockObject(NULL_BRUSH)); Rectangle(dc, 10, 10, 200, 100); }},
    {"round", [](HDC dc) { HPEN p = CreatePen(PS_SOLID, 6, 0); SelectObject(dc, p); SelectObject(dc, GetStockObject(NULL_BRUSH)); RoundRect(dc, 10, 10, 300, 100, 57, 57); }},
    {"ellipse", [](HDC dc) { SelectObject(dc, GetStockObject(NULL_BRUSH)); Ellipse(dc, 10, 10, 300, 200); }},
    {"grey ellipse", [](HDC dc) { SelectObject(dc, GetStockObject(GRAY_BRUSH)); Ellipse(dc, 10, 10, 300, 200); }},
    {"lines", [](HDC dc) { for (int x = 10; x < 300; x += 30) { MoveToEx(dc, x, 10, nullptr); LineTo(dc, x + 50, 250);} }},
    {"text", [](HDC dc) { HFONT f = CreateFontA(33, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans"); SelectObject(dc, f); SetBkMode(dc, TRANSPARENT); TextOutA(dc, 10, 10, "Line 1: The quick brown", 23); }},
    {"opaque text", [](HDC dc) { HFONT f = CreateFontA(33, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans"); SelectObject(dc, f); SetTextColor(dc, 0xFFFFFF); SetBkColor(dc, 0); TextOutA(dc, 10, 10, "Line 1: The quick brown", 23); }},
  };
  for (auto& [name, f] : cases) { int n = diff(bits(true, f), bits(false, f)); printf("%s: %d\n", name, n); }
}
}
