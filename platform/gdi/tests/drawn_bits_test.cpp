// Drawn pixels pinned byte for byte: one scene of shapes, hatches, raster operations and text
// drawn into every kind of bitmap, its bits hashed. The hashes were taken from the renderer as it
// stood before its bitmaps stopped being copied per call, so a faster path must draw the same.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "content_hash.h"
#include "gdi/gdi.h"
#include "gdi/surface.h"
#include "gdi_fixture.h"

namespace {

class DrawnBits : public qv::test::GdiTest {};

constexpr int kW = 203, kH = 117;  // odd sizes: partial bytes and padded rows

void draw_scene(HDC dc) {
  RECT all{0, 0, kW, kH};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HPEN thick = CreatePen(PS_SOLID, 5, RGB(200, 30, 30));
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 160));
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  HGDIOBJ old_pen = SelectObject(dc, thick);
  HGDIOBJ old_brush = SelectObject(dc, hatch);
  Rectangle(dc, 5, 5, 90, 60);
  SelectObject(dc, grey);
  RoundRect(dc, 100, 8, 195, 55, 21, 21);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Ellipse(dc, 20, 62, 120, 112);
  for (int x = 130; x < 200; x += 7) {
    MoveToEx(dc, x, 62, nullptr);
    LineTo(dc, x - 20, 115);
  }
  int old_rop = SetROP2(dc, R2_XORPEN);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, kW, kH);
  SetROP2(dc, old_rop);
  PatBlt(dc, 60, 30, 50, 20, DSTINVERT);
  SetTextColor(dc, RGB(0, 100, 0));
  SetBkColor(dc, RGB(255, 255, 0));
  HFONT font = CreateFontA(-17, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
  HGDIOBJ old_font = SelectObject(dc, font);
  TextOutA(dc, 8, 70, "Fax 0123", 8);
  SetBkMode(dc, TRANSPARENT);
  RECT box{100, 80, 200, 115};
  DrawTextA(dc, "Cover sheet", -1, &box, DT_CENTER);
  SelectObject(dc, old_font);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(font);
  DeleteObject(grey);
  DeleteObject(hatch);
  DeleteObject(thick);
}

struct Info {
  BITMAPINFOHEADER header{};
  RGBQUAD colors[256]{};
  BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
};

Info header(int bits, int height) {
  Info info;
  info.header = {sizeof(BITMAPINFOHEADER), kW, height, 1, static_cast<WORD>(bits), BI_RGB, 0, 0, 0, 0, 0};
  for (int i = 0; i < 256; ++i)
    info.colors[i] = RGBQUAD{static_cast<BYTE>(i * 37), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 11), 0};
  info.colors[0] = RGBQUAD{0, 0, 0, 0};
  info.colors[1] = RGBQUAD{255, 255, 255, 0};
  return info;
}

// The bitmap's bits as GetDIBits gives them at `bits` per pixel, bottom-up.
std::vector<BYTE> dib_bits(HBITMAP bitmap, int bits) {
  Info info = header(bits, kH);
  std::vector<BYTE> out(((kW * bits + 31) / 32) * 4 * kH);
  EXPECT_EQ(GetDIBits(nullptr, bitmap, 0, kH, out.data(), info.get(), DIB_RGB_COLORS), kH);
  return out;
}

std::string hex(uint64_t h) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, h);
  return text;
}

TEST_F(DrawnBits, DibSectionsHoldTheSameBytesAsBefore) {
  const struct {
    int bits, height;
    bool antialias;
    const char* bits_hash;  // the section's own bits
    const char* read_hash;  // GetDIBits at 32 bits
  } cases[] = {
      {32, -kH, false, "9ec9d9176d71a48a", "3e6c474d19b7f882"},
      {32, -kH, true, "146c60dc2e0055a4", "b2802e7c6e50c7b0"},
      {32, kH, true, "b2802e7c6e50c7b0", "b2802e7c6e50c7b0"},
      {24, kH, true, "22d5e943f4c51886", "b2802e7c6e50c7b0"},
      {24, -kH, false, "3289d1c9f5c50078", "3e6c474d19b7f882"},
      {16, kH, true, "752e64d570bb988e", "68e04fc4e8e62a25"},
      {8, kH, true, "94f0c6fb93700735", "6e5fe0399e04aafd"},
      {4, -kH, false, "65283c7fbb7f2e3f", "5283bbc46d1b2414"},
      {1, kH, false, "0b5e61ef97e6b8ef", "087fbb09cad2bd0c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, height " << c.height << ", antialias " << c.antialias);
    Info info = header(c.bits, c.height);
    void* raw = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &raw, nullptr, 0);
    ASSERT_NE(section, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    qv::gdi::set_antialias(dc, c.antialias);
    draw_scene(dc);
    GdiFlush();
    const size_t size = ((kW * c.bits + 31) / 32) * 4 * kH;
    EXPECT_EQ(hex(qv::test::content_hash(raw, size)), c.bits_hash);
    std::vector<BYTE> read = dib_bits(section, 32);
    EXPECT_EQ(hex(qv::test::content_hash(read.data(), read.size())), c.read_hash);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(section);
  }
}

TEST_F(DrawnBits, BitmapsReadBackTheSameBytesAsBefore) {
  const struct {
    bool monochrome;
    int read_bits;
    const char* hash;
  } cases[] = {
      {true, 1, "0b5e61ef97e6b8ef"},  {true, 32, "087fbb09cad2bd0c"}, {true, 8, "9cd6d26c620143c2"},
      {false, 1, "7bcd53ceadbb1348"}, {false, 24, "22d5e943f4c51886"}, {false, 4, "f11bf72a750a23d2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.monochrome ? "monochrome" : "colour") << " read at " << c.read_bits);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = c.monochrome ? CreateBitmap(kW, kH, 1, 1, nullptr) : CreateBitmap(kW, kH, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    draw_scene(dc);
    SelectObject(dc, old);
    std::vector<BYTE> read = dib_bits(bitmap, c.read_bits);
    EXPECT_EQ(hex(qv::test::content_hash(read.data(), read.size())), c.hash);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
}

// A fax page as printing programs draw one: white paper, framed heading, wide and thin pens,
// grid lines and lines of text, on a one-bit bitmap of fax size; then the same page with a
// raster operation and a hatch drawn on it midway.
void draw_fax_page(HDC dc, bool mixed) {
  RECT all{0, 0, 1728, 2200};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HPEN thick = CreatePen(PS_SOLID, 6, RGB(0, 0, 0));
  HGDIOBJ old_pen = SelectObject(dc, thick);
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 80, 80, 1648, 300);
  RoundRect(dc, 100, 320, 1628, 400, 57, 57);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  for (int i = 0; i < 6; ++i) Ellipse(dc, 1200 + i * 40, 1900, 1500 + i * 40, 2100);
  for (int x = 100; x <= 700; x += 50) {
    MoveToEx(dc, x, 1900, nullptr);
    LineTo(dc, x, 2100);
  }
  SelectObject(dc, GetStockObject(GRAY_BRUSH));
  Rectangle(dc, 800, 1900, 1000, 2000);
  Ellipse(dc, 1010, 1900, 1150, 2080);
  if (mixed) {
    SetROP2(dc, R2_NOT);
    MoveToEx(dc, 0, 1950, nullptr);
    LineTo(dc, 1728, 1990);
    SetROP2(dc, R2_COPYPEN);
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 0, 0));
    SelectObject(dc, hatch);
    Rectangle(dc, 720, 2110, 1100, 2190);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    DeleteObject(hatch);
  }
  HFONT heading = CreateFontA(64, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
  HFONT body = CreateFontA(33, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old_font = SelectObject(dc, heading);
  TextOutA(dc, 120, 140, "FACSIMILE TRANSMISSION", 22);
  SelectObject(dc, body);
  for (int i = 0; i < 30; ++i) {
    std::string s = "Line " + std::to_string(i + 1) + ": The quick brown fox jumps over the lazy dog 0123456789";
    TextOutA(dc, 120, 420 + i * 40, s.c_str(), static_cast<int>(s.size()));
  }
  SetBkMode(dc, OPAQUE);
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkColor(dc, RGB(0, 0, 0));
  TextOutA(dc, 1200, 1700, "White on black", 14);
  RECT box{120, 1650, 1000, 1800};
  SetTextColor(dc, RGB(40, 40, 40));
  SetBkColor(dc, RGB(220, 220, 220));
  DrawTextA(dc, "Wrapped words of a note on the fax page, drawn in a box of its own", -1, &box, DT_WORDBREAK | DT_CENTER);
  SelectObject(dc, old_font);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(heading);
  DeleteObject(body);
  DeleteObject(thick);
}

TEST_F(DrawnBits, FaxPagesOnOneBitBitmapsKeepTheirBytes) {
  const struct {
    bool mixed;
    int read_bits;
    const char* hash;
  } cases[] = {
      {false, 1, "14edb31e4fb91fcc"},
      {false, 32, "fbe60b08afd4fa5c"},
      {true, 1, "47427410f26ccf08"},
      {true, 32, "13deb4e0ff7228fc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.mixed ? "mixed" : "plain") << " read at " << c.read_bits);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(1728, 2200, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    draw_fax_page(dc, c.mixed);
    SelectObject(dc, old);
    Info info;
    info.header = {sizeof(BITMAPINFOHEADER), 1728, -2200, 1, static_cast<WORD>(c.read_bits), BI_RGB, 0, 0, 0, 0, 0};
    std::vector<BYTE> read(((1728 * c.read_bits + 31) / 32) * 4 * 2200);
    EXPECT_EQ(GetDIBits(dc, bitmap, 0, 2200, read.data(), info.get(), DIB_RGB_COLORS), 2200);
    EXPECT_EQ(hex(qv::test::content_hash(read.data(), read.size())), c.hash);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
}

}  // namespace
