// Pictures of windows: paints what is not painted yet, then composes a window's surface and its
// visible descendants' surfaces into one image.
#include "user/snapshot.h"

#include <cairo.h>

#include <string>
#include <vector>

#include "kernel/errors.h"
#include "kernel/whole_file.h"
#include "user/layer.h"
#include "wm.h"

using namespace qv::user::detail;

namespace {

// A window of the picture: where it lies and what of it shows, in the picture's coordinates.
struct Placed {
  HWND hwnd = nullptr;
  POINT origin{};      // the window's top-left corner
  RECT visible{};      // clipped by every ancestor's client area
  std::vector<Placed> children;  // bottom of the z-order first
};

RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return {};
  return r;
}

// The window and its visible descendants (lock held).
Placed place(const WindowManager& wm, const Window& w, POINT origin, RECT clip) {
  Placed p;
  p.hwnd = w.handle;
  p.origin = origin;
  p.visible = intersect(clip, {origin.x, origin.y, origin.x + (w.rect.right - w.rect.left),
                               origin.y + (w.rect.bottom - w.rect.top)});
  const POINT client{origin.x + w.client.left, origin.y + w.client.top};
  const RECT client_clip = intersect(p.visible, {client.x, client.y, origin.x + w.client.right, origin.y + w.client.bottom});
  for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
    auto child = wm.find(*it);
    if (!child || !(child->style & WS_VISIBLE)) continue;
    p.children.push_back(place(wm, *child, {client.x + child->rect.left, client.y + child->rect.top}, client_clip));
  }
  return p;
}

bool place_tree(HWND hwnd, Placed& out) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(hwnd);
  if (!w) return false;
  out = place(wm, *w, {0, 0}, {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top});
  return true;
}

// Frames first, then the client areas that were never painted or wait for a paint; parents before
// their children, as the screen would be brought up to date.
void paint_tree(const Placed& p) {
  if (!IsWindow(p.hwnd)) return;
  SendMessageA(p.hwnd, WM_NCPAINT, 1, 0);
  bool pending = false;
  if (!painted(p.hwnd)) {
    InvalidateRect(p.hwnd, nullptr, TRUE);
    pending = true;
  } else {
    RECT update{};
    pending = GetUpdateRect(p.hwnd, &update, FALSE);
  }
  if (pending) {
    SendMessageA(p.hwnd, WM_PAINT, 0, 0);
    // A control may set its scroll bars as it paints (a tree view counts its rows then).
    if (IsWindow(p.hwnd)) SendMessageA(p.hwnd, WM_NCPAINT, 1, 0);
  }
  for (const Placed& c : p.children) paint_tree(c);
}

void draw_tree(cairo_t* cr, const Placed& p) {
  if (p.visible.right <= p.visible.left) return;
  cairo_surface_t* s = qv::user::window_surface(p.hwnd);
  if (!s) return;
  cairo_surface_flush(s);
  cairo_save(cr);
  cairo_rectangle(cr, p.visible.left, p.visible.top, p.visible.right - p.visible.left, p.visible.bottom - p.visible.top);
  cairo_clip(cr);
  cairo_set_source_surface(cr, s, p.origin.x, p.origin.y);
  cairo_paint(cr);
  cairo_restore(cr);
  for (const Placed& c : p.children) draw_tree(cr, c);
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

namespace qv::user {

cairo_surface_t* compose_window(HWND hwnd) {
  Placed tree;
  if (!place_tree(hwnd, tree)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  paint_tree(tree);
  // Painting can move or show windows; place them again.
  if (!place_tree(hwnd, tree)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max<int>(1, tree.visible.right),
                                                      std::max<int>(1, tree.visible.bottom));
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  cairo_t* cr = cairo_create(image);
  draw_tree(cr, tree);
  cairo_destroy(cr);
  cairo_surface_flush(image);
  return image;
}

bool save_window_png(HWND hwnd, const std::filesystem::path& file) {
  cairo_surface_t* image = compose_window(hwnd);
  if (!image) return false;
  std::string png;
  const cairo_status_t status = cairo_surface_write_to_png_stream(image, append, &png);
  cairo_surface_destroy(image);
  if (status != CAIRO_STATUS_SUCCESS) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return qv::kernel::replace_file_atomically(file, png);
}

}  // namespace qv::user
