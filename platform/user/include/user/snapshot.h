// Pictures of windows: a top-level window with its visible children composed into one image,
// as the screen would show it, for tests and the demo host. C++ helper beside the automation
// interface; not part of the Windows API.
#pragma once

#include <filesystem>

#include "kernel/types.h"

typedef struct _cairo_surface cairo_surface_t;

namespace qv::user {

// Composes `hwnd` (frame and caption included) and every visible descendant, in z-order, each
// clipped to its parent's client area. Windows that were never painted or have a pending update
// are painted first (WM_NCPAINT, then WM_PAINT), so the picture shows what a user would see.
// Returns a new RGB24 image surface of the window's size, which the caller destroys; nullptr with
// ERROR_INVALID_WINDOW_HANDLE for a window that does not exist. Call it on the window's thread.
cairo_surface_t* compose_window(HWND hwnd);

// compose_window written as a PNG file at a native path (replaced whole: written beside it,
// then moved over it). FALSE with the last error set when the window does not exist or the file
// cannot be written.
bool save_window_png(HWND hwnd, const std::filesystem::path& file);

}  // namespace qv::user
