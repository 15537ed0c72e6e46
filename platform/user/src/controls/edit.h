// The edit control's state and message handling, shared by EDIT and RICHEDIT (which adds the
// streaming messages), and the hook through which a tree view edits an item's label in it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "edit_layout.h"
#include "user/layer.h"
#include "user/windows.h"

namespace qv::user::controls {

struct EditState : WindowState {
  std::string text;
  std::size_t anchor = 0;  // selection end that stays put
  std::size_t caret = 0;   // selection end that moves
  bool modified = false;
  std::size_t limit = 32767;
  char password = 0;
  HFONT font = nullptr;
  bool focused = false;
  bool tracking = false;   // selecting with the mouse
  unsigned char lead_byte = 0;  // first half of a double-byte character typed as two WM_CHARs
  RECT format{};           // formatting rectangle, client coordinates
  bool custom_format = false;
  int left_margin = 1;
  int right_margin = 1;
  std::size_t first_line = 0;  // top visible line of a multi-line control
  bool bar = false;            // a multi-line control made with WS_VSCROLL: its bar follows the lines
  int x_offset = 0;            // pixels scrolled horizontally
  std::vector<edit::Line> lines;
  bool lines_valid = false;
  // Rich edit differences: EN_CHANGE and EN_UPDATE by event mask, no limit unless set.
  bool rich = false;
  DWORD event_mask = 0;
  // Set while the control edits a tree view's label: Return, Esc and losing the focus end the
  // edit through `label_owner` (TVM_ENDEDITLABELNOW).
  HWND label_owner = nullptr;
};

// Handles every message of the edit control (the state exists).
LRESULT edit_message(HWND hwnd, EditState& s, UINT msg, WPARAM wp, LPARAM lp);

std::size_t selection_start(const EditState& s);
std::size_t selection_end(const EditState& s);

// Replaces the characters [start, end) as the control's own change: modifies the text, sets the
// modify flag when `user`, keeps to the limit (EN_MAXTEXT when cut), moves the caret after the
// insertion and notifies (EN_UPDATE, EN_CHANGE). False when nothing changed.
bool replace_text(HWND hwnd, EditState& s, std::size_t start, std::size_t end, std::string insert, bool user);

// The whole text set as by WM_SETTEXT: no limit, modify flag cleared, caret at the start.
void set_whole_text(HWND hwnd, EditState& s, std::string text, bool notify_change);

}  // namespace qv::user::controls
