// Fixtures for the GDI tests: pinned fonts, a platform root of its own, a leak check, and memory
// DCs whose pixels the tests read.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "temp_root.h"

namespace qv::test {

class GdiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  TempRoot root_;

 private:
  std::size_t live_before_ = 0;
};

// A memory DC holding a bitmap (colour, or monochrome) filled white.
class Canvas {
 public:
  Canvas(int width, int height, bool monochrome = false);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  int width() const { return width_; }
  int height() const { return height_; }
  void clear(COLORREF color = RGB(255, 255, 255));

  COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }
  bool white(int x, int y) const { return at(x, y) == RGB(255, 255, 255); }
  // The smallest rectangle holding every pixel that is not white ({0,0,0,0} when there is none).
  RECT ink_bounds() const;
  std::size_t count(COLORREF color) const;
  // Rows as text, '#' for non-white pixels and '.' for white ones, for readable failures.
  std::string picture(const RECT& area) const;

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

// Selects an object for a scope and deletes it afterwards (unless it is a stock object).
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object);
  ~Selected();
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ object_, old_;
};

// A font by height, weight and face.
HFONT make_font(int height, const char* face = "DejaVu Sans", int weight = FW_NORMAL);

}  // namespace qv::test
