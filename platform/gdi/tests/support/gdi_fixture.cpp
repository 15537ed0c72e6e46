// Fixtures for the GDI tests.
#include "gdi_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "gdi/fonts.h"
#include "gdi/testing.h"

namespace qv::test {

void GdiTest::SetUpTestSuite() { ASSERT_TRUE(qv::gdi::pin_fonts()); }

// The count that TearDown expects to come back to. Objects made before this point are not held
// against the test.
void GdiTest::SetUp() { live_before_ = qv::gdi::testing::live_object_count(); }

// Waits up to 500 times 10 ms, about 5 seconds, and stops as soon as the count matches; a real
// leak therefore costs the full wait before it fails.
void GdiTest::TearDown() {
  // Print threads may still be deleting their DCs after their jobs have ended.
  for (int i = 0; i < 500 && qv::gdi::testing::live_object_count() != live_before_; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(qv::gdi::testing::live_object_count(), live_before_) << "GDI objects were leaked";
}

Canvas::Canvas(int width, int height, bool monochrome) : width_(width), height_(height) {
  dc_ = CreateCompatibleDC(nullptr);
  bitmap_ = monochrome ? CreateBitmap(width, height, 1, 1, nullptr) : CreateBitmap(width, height, 1, 32, nullptr);
  old_ = SelectObject(dc_, bitmap_);
  clear();
}

// A bitmap should not be deleted while it is selected into a DC, so the old one goes back first.
Canvas::~Canvas() {
  SelectObject(dc_, old_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

void Canvas::clear(COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  RECT all{0, 0, width_, height_};
  FillRect(dc_, &all, brush);
  DeleteObject(brush);
}

RECT Canvas::ink_bounds() const {
  // Starts inside out, so that the first ink pixel sets all four sides; right and bottom are
  // exclusive. A single pixel at (5, 7) gives {5, 7, 6, 8}, and a right side still at -1 means no
  // ink.
  RECT r{width_, height_, -1, -1};
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      if (!white(x, y)) {
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
  if (r.right < 0) return RECT{0, 0, 0, 0};
  return r;
}

std::size_t Canvas::count(COLORREF color) const {
  std::size_t n = 0;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) n += at(x, y) == color;
  return n;
}

std::string Canvas::picture(const RECT& area) const {
  std::string out;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) out += white(x, y) ? '.' : '#';
    out += '\n';
  }
  return out;
}

Selected::Selected(HDC dc, HGDIOBJ object) : dc_(dc), object_(object), old_(SelectObject(dc, object)) {}

Selected::~Selected() {
  SelectObject(dc_, old_);
  DeleteObject(object_);
}

HFONT make_font(int height, const char* face, int weight) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  // Copies at most LF_FACESIZE - 1 characters; the zeroed structure supplies the terminator even
  // when the name is cut.
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

}  // namespace qv::test
