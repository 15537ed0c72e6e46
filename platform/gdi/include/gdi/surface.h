// Device contexts over surfaces that another area owns, and per-DC settings that GDI itself has
// no call for. Layer-internal C++ interface: the window manager paints windows through it.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/types.h"

namespace qv::gdi {

// A window DC (WM_PAINT, GetDC): drawing goes into `surface`, a cairo image surface of format
// RGB24 or ARGB32 that the caller owns and keeps alive while the DC exists. Logical (0, 0) with
// MM_TEXT is `origin` in the surface (the client area's corner); nothing is drawn outside
// `visible`, given in the DC's device coordinates (relative to origin), and the app's own clip
// region is intersected with it. An empty `visible` means the whole surface. The DC starts with
// the stock SYSTEM_FONT, BLACK_PEN and WHITE_BRUSH and reports the display's capabilities.
// Delete it with DeleteDC (ReleaseDC and EndPaint do).
struct WindowSurface {
  cairo_surface_t* surface = nullptr;
  POINT origin{0, 0};
  std::vector<RECT> visible;
};
HDC create_window_dc(const WindowSurface& target);
// Moves the window DC's target (the window moved, its update region changed). The DC's own
// state (objects, colours, clip region) stays.
bool retarget_window_dc(HDC hdc, const WindowSurface& target);

// The display's size in pixels (GetSystemMetrics' screen size).
SIZE screen_size();

// Antialiasing of lines, shapes and text drawn through the DC. On by default for colour targets;
// always off while a monochrome bitmap is selected and on printer pages' images. A font made with
// NONANTIALIASED_QUALITY is drawn without it in any case.
bool set_antialias(HDC hdc, bool on);

// A colour bitmap for pages that are reduced to one bit by their luminance: it keeps of each
// pixel only its luminance, (299 r + 587 g + 114 b) / 1000 rounded down (a byte a pixel while
// solid paths and text are drawn on it), and is always drawn without antialiasing. Black when
// made. Raster operations that read it see greys of those luminances.
HBITMAP create_luminance_page(int width, int height);
// Each row of a bitmap, top first, as luminance bytes (one a pixel), valid during the call;
// false for a bad handle or pixels that cannot be had.
bool for_each_luminance_row(HBITMAP bitmap, const std::function<void(int y, const uint8_t* row)>& take);

}  // namespace qv::gdi
