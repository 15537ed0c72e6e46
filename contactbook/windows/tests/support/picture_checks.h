// Pictures of the address book's dialogs checked at their controls' pixels: in the composed
// picture of a dialog, each named control shows what it painted itself, not what a window
// above it (a group box, a sibling) painted there.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "user/layer.h"
#include "user/snapshot.h"
#include "user/windows.h"

namespace contactbook::test {

// For each control id of `dialog` that is not seen as it painted itself (more than one pixel in
// a hundred of its visible area differs from its own surface, or it is missing or hidden), a line
// naming it; empty when every control shows.
inline std::vector<std::string> controls_not_seen(HWND dialog, const std::vector<int>& ids) {
  std::vector<std::string> faults;
  cairo_surface_t* picture = qv::user::compose_window(dialog);
  if (!picture) return {"no picture of the dialog"};
  cairo_surface_flush(picture);
  const auto* pixels = cairo_image_surface_get_data(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  const int width = cairo_image_surface_get_width(picture), height = cairo_image_surface_get_height(picture);
  RECT frame{}, client{};
  ::GetWindowRect(dialog, &frame);
  ::GetClientRect(dialog, &client);
  ::MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
  for (int id : ids) {
    HWND control = ::GetDlgItem(dialog, id);
    if (!control || !::IsWindowVisible(control)) {
      faults.push_back("control " + std::to_string(id) + " is missing or hidden");
      continue;
    }
    cairo_surface_t* own = qv::user::window_surface(control);
    cairo_surface_flush(own);
    const auto* own_pixels = cairo_image_surface_get_data(own);
    const int own_stride = cairo_image_surface_get_stride(own);
    RECT r{};
    ::GetWindowRect(control, &r);
    long differ = 0, seen = 0;
    for (int y = std::max(r.top, client.top); y < std::min(r.bottom, client.bottom); ++y)
      for (int x = std::max(r.left, client.left); x < std::min(r.right, client.right); ++x) {
        const int px = x - frame.left, py = y - frame.top;
        if (px < 0 || py < 0 || px >= width || py >= height) continue;
        const auto shown = *reinterpret_cast<const std::uint32_t*>(pixels + py * stride + 4 * px) & 0xFFFFFF;
        const auto painted =
            *reinterpret_cast<const std::uint32_t*>(own_pixels + (y - r.top) * own_stride + 4 * (x - r.left)) & 0xFFFFFF;
        ++seen;
        differ += shown != painted;
      }
    if (seen == 0 || differ * 100 > seen)
      faults.push_back("control " + std::to_string(id) + ": " + std::to_string(differ) + " of " + std::to_string(seen) +
                       " pixels are not its own");
  }
  cairo_surface_destroy(picture);
  return faults;
}

}  // namespace contactbook::test
