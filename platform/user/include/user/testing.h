// Hooks for tests of code that uses windows: what was recorded instead of shown, and a reset.
// Layer-internal C++ interface.
#pragma once

#include <string>
#include <vector>

#include "kernel/types.h"

namespace qv::user::testing {

// One WinHelp call.
struct HelpRequest {
  HWND window;
  std::string file;
  UINT command;
  ULONG_PTR data;
};
std::vector<HelpRequest> help_requests();
// MessageBeep types, in order.
std::vector<UINT> beeps();
// Calls of each 3-D controls function since the last reset.
struct Ctl3dCalls {
  int registered = 0, unregistered = 0, auto_subclass = 0, subclass_ctl = 0, subclass_dlg = 0, color_change = 0;
};
Ctl3dCalls ctl3d_calls();

// The next nCount creations of windows of the class (its name, any case) fail as if the window
// refused to be created; nCount 0 forgets the class.
void fail_window_creation(const std::string& class_name, int nCount = 1);

// Destroys the calling thread's windows, drops its queued messages and timers, unregisters the
// classes that tests registered, forgets planned creation failures, empties the clipboard, forgets the records above and resets the
// key state, cursor position and focus. For test fixtures; the layer's own classes stay.
void reset();

}  // namespace qv::user::testing
