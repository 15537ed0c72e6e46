// Update regions, WM_PAINT, and device contexts over each window's own cairo surface.
//
// Every window has an image surface of its whole window size (made on first use and remade when
// the size changes); its client DC draws at the client offset, clipped to the client area (and,
// in BeginPaint, to the update rectangle). The update region is kept as one rectangle.
#include <cairo.h>

#include <algorithm>
#include <map>

#include "gdi/dc.h"
#include "gdi/drawing.h"
#include "gdi/objects.h"
#include "gdi/surface.h"
#include "wm.h"

using namespace qv::user::detail;

namespace {

// Owns the cairo surface, and is itself shared between the window and the DCs open on it.
struct Surface {
  cairo_surface_t* surface = nullptr;
  int width = 0;
  int height = 0;
  bool painted = false;  // a BeginPaint drew on it
  bool see_through = false;
  ~Surface() {
    if (surface) cairo_surface_destroy(surface);
  }
};

struct DcRecord {
  HWND hwnd;
  std::shared_ptr<void> surface;  // kept alive while the DC exists
};

// Guards g_dcs alone. It is never held together with the window manager's lock, so the two have no
// order to keep.
std::mutex g_dc_mutex;
std::map<HDC, DcRecord> g_dcs;

bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Gives the bounding box, which can include area that neither rectangle held: (0,0,10,10) and
// (50,50,60,60) become (0,0,60,60). An empty rectangle is ignored, so it cannot stretch the result
// towards the origin.
RECT unite(const RECT& a, const RECT& b) {
  if (empty(a)) return b;
  if (empty(b)) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet give all zeros and not an inverted rectangle.
  return empty(r) ? RECT{} : r;
}

// Past this many pixels a side a window lies far outside the screen; what would be drawn there is
// never seen, and a template that asks for a window of 30,000 dialog units must not cost the
// process gigabytes.
constexpr int kLargestSurfaceSide = 8192;

// The window's surface, remade for its current size (lock held).
std::shared_ptr<Surface> surface_locked(Window& w) {
  // At least one pixel a side, so that a window of no size still has a surface to draw on.
  const int width = std::clamp<int>(w.rect.right - w.rect.left, 1, kLargestSurfaceSide);
  const int height = std::clamp<int>(w.rect.bottom - w.rect.top, 1, kLargestSurfaceSide);
  auto s = std::static_pointer_cast<Surface>(w.surface);
  // A change of size or transparency starts a blank surface with painted false again. DCs opened
  // earlier keep the old one alive through their records, but what they draw no longer reaches the
  // window.
  if (!s || s->width != width || s->height != height || s->see_through != w.see_through) {
    s = std::make_shared<Surface>();
    // A new ARGB32 surface is all clear.
    s->surface = cairo_image_surface_create(w.see_through ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
    s->width = width;
    s->height = height;
    s->see_through = w.see_through;
    w.surface = s;
  }
  return s;
}

// Prepares the surface and the clip under the window manager's lock, then creates and records the
// DC outside it; the local shared pointer keeps the surface alive in between.
HDC make_dc(HWND hwnd, bool whole_window, const RECT* clip_client, bool paint = false) {
  auto& wm = WindowManager::get();
  std::shared_ptr<Surface> s;
  qv::gdi::WindowSurface target;
  {
    std::lock_guard lock(wm.mutex);
    auto w = wm.find(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    s = surface_locked(*w);
    s->painted |= paint;
    // A see-through window must lose its old pixels before it is painted again, or new translucent
    // drawing would pile up on them. The clip is in client coordinates, hence the shift by the
    // client's offset on the surface.
    if (paint && s->see_through && clip_client && !empty(*clip_client)) {
      cairo_t* cr = cairo_create(s->surface);
      cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
      cairo_rectangle(cr, w->client.left + clip_client->left, w->client.top + clip_client->top,
                      clip_client->right - clip_client->left, clip_client->bottom - clip_client->top);
      cairo_fill(cr);
      cairo_destroy(cr);
    }
    target.surface = s->surface;
    if (whole_window) {
      target.origin = {0, 0};
      target.visible = {RECT{0, 0, s->width, s->height}};
    } else {
      target.origin = {w->client.left, w->client.top};
      RECT c{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
      if (clip_client) c = intersect(c, *clip_client);
      // An empty list would mean the whole surface; a 0-size rectangle clips everything.
      target.visible = {empty(c) ? RECT{0, 0, 0, 0} : c};
    }
  }
  HDC dc = qv::gdi::create_window_dc(target);
  if (!dc) return nullptr;
  std::lock_guard lock(g_dc_mutex);
  g_dcs[dc] = DcRecord{hwnd, s};
  return dc;
}

// False means the DC was not in the table; ReleaseDC relies on this to tell a screen DC from a
// window's.
bool release_dc(HDC dc) {
  {
    std::lock_guard lock(g_dc_mutex);
    if (!g_dcs.erase(dc)) return false;
  }
  DeleteDC(dc);
  return true;
}

}  // namespace

namespace qv::user::detail {

// Grows the update rectangle and wakes the window's thread. Child handles are copied so that the
// lock is free during the recursion, and children are invalidated whole even when a rectangle was
// given.
void invalidate(HWND hwnd, const RECT* rect, bool erase, bool children) {
  auto& wm = WindowManager::get();
  std::vector<HWND> kids;
  {
    std::lock_guard lock(wm.mutex);
    auto w = wm.find(hwnd);
    if (!w) return;
    const RECT client{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    const RECT r = rect ? intersect(*rect, client) : client;
    if (!empty(r)) {
      w->update = unite(w->update, r);
      // Once asked for, an erase stays due until it is carried out, handed over by BeginPaint or
      // validated away.
      w->erase |= erase;
      if (auto q = wm.queue_of(w->thread)) {
        q->new_bits |= QS_PAINT;
        q->cv.notify_all();
      }
    }
    if (children) kids = w->children;
  }
  for (HWND k : kids) invalidate(k, nullptr, erase, true);
}

// Speaks for the current surface only: after a resize it is false until the next BeginPaint.
bool painted(HWND hwnd) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(hwnd);
  auto s = w ? std::static_pointer_cast<Surface>(w->surface) : nullptr;
  return s && s->painted;
}

void drop_surface(Window& w) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  w.surface.reset();
}

}  // namespace qv::user::detail

namespace qv::user {

// Creates the surface if there is none. The pointer is borrowed and holds only until the surface
// is remade or dropped, so it should not be kept.
cairo_surface_t* window_surface(HWND hwnd) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(hwnd);
  return w ? surface_locked(*w)->surface : nullptr;
}

void set_see_through(HWND hwnd, bool on) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  if (auto w = wm.find(hwnd); w && w->see_through != on) {
    w->see_through = on;
    // The pixel format differs between the two modes, so the next use has to make a new surface.
    w->surface.reset();
  }
}

}  // namespace qv::user

BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  if (!hWnd) {
    for (HWND h : broadcast_targets()) invalidate(h, nullptr, bErase, true);
    return TRUE;
  }
  // A window without children whose whole client waits for its paint already (and its erase,
  // when one is asked for) has nothing to add: a control that asks again at every change of a
  // long filling costs one look.
  enum Look { kNoWindow, kNothingToAdd, kClipsChildren, kInvalidates };
  const Look look = with_window(
      hWnd,
      [&](Window& w) {
        const RECT client{0, 0, w.client.right - w.client.left, w.client.bottom - w.client.top};
        const RECT r = lpRect ? intersect(*lpRect, client) : client;
        const RECT& u = w.update;
        // With (0,0,100,100) already waiting, a request for (10,10,20,20) is covered, as is one
        // that lies wholly outside the client.
        const bool covered = empty(r) || (!empty(u) && u.left <= r.left && u.top <= r.top && u.right >= r.right &&
                                          u.bottom >= r.bottom);
        if (covered && (w.erase || !bErase) && w.children.empty()) return kNothingToAdd;
        return (w.style & WS_CLIPCHILDREN) ? kClipsChildren : kInvalidates;
      },
      kNoWindow);
  if (look == kNoWindow) return FALSE;
  if (look == kNothingToAdd) return TRUE;
  const bool clips_children = look == kClipsChildren;
  // Children follow only when the whole client is invalidated and the window does not clip them.
  invalidate(hWnd, lpRect, bErase, !clips_children && !lpRect);
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!lpRect) {
    w->update = {};
    w->erase = false;
  } else {
    RECT rest;
    // SubtractRect can cut only a strip that spans the full width or height. From (0,0,100,100),
    // taking (0,0,100,40) leaves (0,40,100,100), while taking (0,0,50,50) leaves everything
    // waiting. It returns FALSE when nothing remains.
    if (!SubtractRect(&rest, &w->update, lpRect)) rest = {};
    w->update = rest;
    if (empty(rest)) w->erase = false;
  }
  return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase) {
  RECT r{};
  bool needs_erase = false;
  if (!with_window(hWnd, [&](Window& w) {
        r = w.update;
        needs_erase = w.erase;
        return true;
      }))
    return FALSE;
  if (lpRect) *lpRect = empty(r) ? RECT{} : r;
  // Erases early but leaves the update rectangle in place for WM_PAINT. The erase flag is cleared
  // only if the handler reports that it erased; otherwise BeginPaint asks again.
  if (bErase && needs_erase && !empty(r)) {
    HDC dc = make_dc(hWnd, false, &r);
    const bool erased = SendMessageA(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    release_dc(dc);
    auto& wm = WindowManager::get();
    std::lock_guard lock(wm.mutex);
    // Looked up afresh, since the handler may have destroyed the window.
    if (auto w = wm.find(hWnd); w && erased) w->erase = false;
  }
  return !empty(r);
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
  bool needs = false;
  if (!with_window(hWnd, [&](Window& w) {
        // WM_PAINT is sent straight to the window procedure, past the queue, and only to a window
        // with the visible style that has something to paint.
        needs = (w.style & WS_VISIBLE) && (!empty(w.update) || w.internal_paint);
        w.internal_paint = false;
        return true;
      }))
    return FALSE;
  if (needs) SendMessageA(hWnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN, UINT flags) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // RDW_ALLCHILDREN wins over RDW_NOCHILDREN; with neither, the window's WS_CLIPCHILDREN style
  // decides.
  const bool children = (flags & RDW_ALLCHILDREN) ||
                        (!(flags & RDW_NOCHILDREN) && !(GetWindowLongA(hWnd, GWL_STYLE) & WS_CLIPCHILDREN));
  if (flags & RDW_INVALIDATE) invalidate(hWnd, lprcUpdate, flags & RDW_ERASE, children);
  if (flags & RDW_VALIDATE) ValidateRect(hWnd, lprcUpdate);
  if (flags & RDW_INTERNALPAINT) {
    auto& wm = WindowManager::get();
    std::lock_guard lock(wm.mutex);
    if (auto w = wm.find(hWnd)) w->internal_paint = true;
  }
  // Called for its side effect of sending WM_ERASEBKGND; the rectangle is not wanted.
  if (flags & RDW_ERASENOW) GetUpdateRect(hWnd, nullptr, TRUE);
  if (flags & RDW_UPDATENOW) {
    UpdateWindow(hWnd);
    if (children) EnumChildWindows(hWnd, [](HWND h, LPARAM) { return UpdateWindow(h); }, 0);
  }
  return TRUE;
}

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  if (!lpPaint) return nullptr;
  RECT update{};
  bool erase = false;
  if (!with_window(hWnd, [&](Window& w) {
        update = w.update;
        erase = w.erase;
        // Emptied before any drawing, so whatever is invalidated during the paint waits for the
        // next WM_PAINT and is not lost.
        w.update = {};
        w.erase = false;
        w.internal_paint = false;
        return true;
      }))
    return nullptr;
  // With nothing to update, the clip is empty and drawing on this DC leaves no mark.
  HDC dc = make_dc(hWnd, false, &update, true);
  *lpPaint = PAINTSTRUCT{};
  lpPaint->hdc = dc;
  lpPaint->rcPaint = update;
  lpPaint->fErase = FALSE;
  // A fErase of TRUE tells the painter that the background was not erased and is left to it.
  if (erase && dc) lpPaint->fErase = SendMessageA(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* lpPaint) {
  if (lpPaint && lpPaint->hdc) release_dc(lpPaint->hdc);
  return TRUE;
}

HDC WINAPI GetDC(HWND hWnd) {
  if (!hWnd || hWnd == GetDesktopWindow()) {
    // One surface shared by all screen DCs for the life of the process. These DCs bypass make_dc,
    // so they have no record and WindowFromDC returns null for them.
    static Surface screen{cairo_image_surface_create(CAIRO_FORMAT_RGB24, kScreenWidth, kScreenHeight), kScreenWidth,
                          kScreenHeight};
    return qv::gdi::create_window_dc(qv::gdi::WindowSurface{screen.surface, {0, 0}, {}});
  }
  return make_dc(hWnd, false, nullptr);
}

HDC WINAPI GetWindowDC(HWND hWnd) {
  if (!hWnd) return GetDC(nullptr);
  return make_dc(hWnd, true, nullptr);
}

int WINAPI ReleaseDC(HWND, HDC hDC) {
  if (release_dc(hDC)) return 1;
  // A screen DC (GetDC(NULL)) is not in the table.
  return DeleteDC(hDC) ? 1 : 0;
}

HWND WINAPI WindowFromDC(HDC hDC) {
  std::lock_guard lock(g_dc_mutex);
  auto it = g_dcs.find(hDC);
  return it == g_dcs.end() ? nullptr : it->second.hwnd;
}

BOOL WINAPI LockWindowUpdate(HWND) { return TRUE; }
