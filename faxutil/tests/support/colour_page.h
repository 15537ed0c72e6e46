// A 32-bit top-down colour page in a memory DC, drawn without antialiasing as a fax page is,
// whose pixels tests read directly.
#pragma once

#include <cstdint>

#include "gdi/bitmaps.h"
#include "gdi/dc.h"
#include "gdi/surface.h"

namespace qv::test {

// Couples a memory DC with the pixel array of the DIB section selected into it, so what a test
// draws through dc() is read back by at() from the same memory. The object owns both handles and
// can't be copied, as two owners would delete them twice.
class ColourPage {
 public:
  ColourPage(int w, int h, DWORD fill = WHITENESS) : w_(w), h_(h) {
    BITMAPINFO bmi{};
    // The negative height puts row 0 first in memory, which the y * w_ + x index relies on. At 32
    // bits a row needs no padding.
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &bmi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
    qv::gdi::set_antialias(dc_, false);
    PatBlt(dc_, 0, 0, w, h, fill);
  }
  ~ColourPage() {
    // The bitmap has to leave the DC before DeleteObject can free it.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  ColourPage(const ColourPage&) = delete;
  ColourPage& operator=(const ColourPage&) = delete;

  HDC dc() const { return dc_; }
  uint32_t at(int x, int y) const { return bits_[y * w_ + x] & 0xFFFFFF; }
  bool black(int x, int y) const { return at(x, y) == 0; }
  int black_in_column(int x) const {
    int n = 0;
    for (int y = 0; y < h_; ++y) n += black(x, y);
    return n;
  }
  int black_in_row(int y) const {
    int n = 0;
    for (int x = 0; x < w_; ++x) n += black(x, y);
    return n;
  }

 private:
  int w_, h_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  uint32_t* bits_ = nullptr;
};

}  // namespace qv::test
