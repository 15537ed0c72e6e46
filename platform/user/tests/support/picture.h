// A composed picture of a window, read pixel by pixel, and the classic scheme's colours that
// tests look for in it.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <ostream>

#include "kernel/types.h"
#include "user/snapshot.h"

namespace qv::user::test {

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
inline std::ostream& operator<<(std::ostream& o, const Rgb& c) {
  return o << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

inline Rgb rgb_of(COLORREF c) {
  return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

inline constexpr Rgb kFace{192, 192, 192}, kHighlight{0, 0, 128}, kWhite{255, 255, 255}, kBlack{0, 0, 0},
    kShadow{128, 128, 128};

class Picture {
 public:
  explicit Picture(cairo_surface_t* s) : s_(s) {}
  // The picture of a top-level window as compose_window makes it.
  explicit Picture(HWND top) : s_(compose_window(top)) {}
  ~Picture() {
    if (s_) cairo_surface_destroy(s_);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  explicit operator bool() const { return s_ != nullptr; }
  int width() const { return cairo_image_surface_get_width(s_); }
  int height() const { return cairo_image_surface_get_height(s_); }
  Rgb at(int x, int y) const {
    const auto* row = cairo_image_surface_get_data(s_) + y * cairo_image_surface_get_stride(s_);
    const std::uint32_t px = reinterpret_cast<const std::uint32_t*>(row)[x];
    return {static_cast<int>((px >> 16) & 0xFF), static_cast<int>((px >> 8) & 0xFF), static_cast<int>(px & 0xFF)};
  }
  Rgb at(POINT p) const { return at(p.x, p.y); }
  // Pixels inside a rectangle of the picture that are darker than mid-grey (text, lines).
  int dark_pixels(RECT r) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (const Rgb c = at(x, y); c.r + c.g + c.b < 3 * 96) ++n;
    return n;
  }

 private:
  cairo_surface_t* s_;
};

}  // namespace qv::user::test
