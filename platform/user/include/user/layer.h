// What the layer's own window procedures (the controls, the class library's windows) need from
// the window manager beyond the API. Layer-internal C++ interface.
#pragma once

#include <memory>

#include "kernel/types.h"
#include "user/windows.h"

typedef struct _cairo_surface cairo_surface_t;

namespace qv::user {

// Registers one of the layer's own window classes ("BUTTON", "SysTreeView32", ...): found for
// every instance handle, never unregistered. Safe to call from a namespace-scope initialiser of
// any source of qv_user (the class table is made on first use). False when the name is taken.
bool register_system_class(const WNDCLASSEXA& wc);

// The state a window procedure keeps for its window: owned by the window, destroyed after its
// WM_NCDESTROY has been handled (so WM_NCDESTROY can still use it). Replacing it destroys the
// previous one.
class WindowState {
 public:
  virtual ~WindowState() = default;
};
void set_window_state(HWND hwnd, std::unique_ptr<WindowState> state);
WindowState* window_state(HWND hwnd);
template <class T>
T* window_state_as(HWND hwnd) {
  return dynamic_cast<T*>(window_state(hwnd));
}

// The dialog base units of a font (NULL: the system font), as MapDialogRect uses them.
SIZE dialog_base_units(HFONT font);

// The screen position (screen coordinates) of the mouse input being delivered, for controls that
// need it beyond the message's lParam.
POINT last_input_point();

// The window's pixels: an RGB24 image surface of its whole window size, the client area at its
// client offset; what WM_PAINT and GetDC drew stays there. Owned by the window.
cairo_surface_t* window_surface(HWND hwnd);

// Makes a window see-through: its surface becomes ARGB32, clear wherever the window has not
// painted, and each BeginPaint clears its update area first; a picture of the screen shows the
// windows behind it there. For controls that draw only parts of their rectangle (a group box's
// frame and label).
void set_see_through(HWND hwnd, bool on);

}  // namespace qv::user
