// What every control shares: its state in the window, notifications to the parent, texts
// copied out to callers' buffers, string search and ordering, and the window procedures that
// the registration lists.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "user/commctrl.h"
#include "user/layer.h"
#include "user/windows.h"

namespace qv::user::controls {

template <class T>
T* state_of(HWND hwnd) {
  return window_state_as<T>(hwnd);
}


// The window procedure of a control: WM_NCCREATE makes its state with `make` (from the
// CREATESTRUCT), every later message goes to `handle` while the state exists.
template <class S>
LRESULT control_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, std::unique_ptr<S> (*make)(const CREATESTRUCTA*),
                     LRESULT (*handle)(HWND, S&, UINT, WPARAM, LPARAM)) {
  if (msg == WM_NCCREATE) {
    set_window_state(hwnd, make(reinterpret_cast<const CREATESTRUCTA*>(lp)));
    return DefWindowProcA(hwnd, msg, wp, lp);
  }
  S* s = state_of<S>(hwnd);
  if (!s) return DefWindowProcA(hwnd, msg, wp, lp);
  return handle(hwnd, *s, msg, wp, lp);
}

template <class S>
std::unique_ptr<S> plain_state(const CREATESTRUCTA*) {
  return std::make_unique<S>();
}

// The state of a common control, which notifies the parent it was created with.
template <class S>
std::unique_ptr<S> parented_state(const CREATESTRUCTA* cs) {
  auto s = std::make_unique<S>();
  s->parent = cs ? cs->hwndParent : nullptr;
  return s;
}

// WM_ERASEBKGND (the paint covers everything), WM_PRINTCLIENT and WM_PAINT (between BeginPaint
// and EndPaint) through one paint function.
LRESULT paint_message(HWND hwnd, UINT msg, WPARAM wp, const std::function<void(HDC)>& paint);

// A mouse move far enough from the button-down to start a drag (SM_CXDRAG, SM_CYDRAG).
bool past_drag_threshold(POINT from, POINT to);

// The first visible row after a WM_VSCROLL request (not yet kept within the rows there are).
int scrolled_top(WPARAM request, int top, int page, int rows);
// The window's vertical scroll bar over rows: shown while more rows than the `page` that fits
// are there, its thumb at `top`; `keep_shown` keeps it (disabled) when everything fits.
void set_row_bar(HWND hwnd, int top, int page, int rows, bool keep_shown = false);
// The rows a WM_MOUSEWHEEL turns: three a notch, positive towards the end.
int wheel_rows(WPARAM wp);

// The window procedures of the control classes.
LRESULT CALLBACK button_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK static_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK edit_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK rich_edit_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK listbox_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK combobox_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK combo_list_proc(HWND, UINT, WPARAM, LPARAM);  // "ComboLBox", a combo box's list
LRESULT CALLBACK treeview_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK listview_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK header_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK toolbar_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK tooltips_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK progress_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK tab_proc(HWND, UINT, WPARAM, LPARAM);

UINT control_id(HWND hwnd);
DWORD style_of(HWND hwnd);
bool has_style(HWND hwnd, DWORD bits);
bool key_held(int vk);  // GetKeyState's down bit

// WM_COMMAND (MAKEWPARAM(id, code), control) to the control's parent.
LRESULT command_parent(HWND control, UINT code);
// WM_NOTIFY to `parent` with the header filled for the control.
LRESULT notify(HWND parent, HWND control, UINT code, NMHDR* header);
// A plain NMHDR notification.
LRESULT notify_code(HWND parent, HWND control, UINT code);
// WM_DRAWITEM (ODA_DRAWENTIRE) to `parent`, when there is one, for one item of an owner-drawn control.
void draw_item(HWND parent, UINT type, HWND control, UINT item, UINT state, HDC dc, const RECT& r, ULONG_PTR data);


// The window's text as the window manager keeps it (DefWindowProc's WM_GETTEXT).
std::string default_text(HWND hwnd);
// Text from a caller's pointer; NULL reads as empty.
std::string text_arg(LPARAM lparam);

// Copies text into buf (capacity cap bytes, NUL-terminated, cut to cap - 1); the bytes copied.
// Nothing is written when buf is NULL or cap <= 0.
int copy_out(std::string_view text, char* buf, int cap);

// Ordering of sorted lists, trees and views: the locale's order ignoring case (CompareString
// with NORM_IGNORECASE, as lstrcmpi).
int compare_text(std::string_view a, std::string_view b);
bool equals_ignoring_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);
// A label as DrawText shows it without DT_NOPREFIX: each mnemonic '&' dropped, "&&" one '&'.
std::string without_prefix(std::string_view label);

// The string search of list boxes and combo boxes: the first of `count` items after `start`
// (-1 or out of range: from the first) for which `matches` holds, wrapping round once; -1 when
// none does.
int search_wrapping(int count, int start, const std::function<bool(int)>& matches);

// Whole-sequence merge sort that never reads outside the range, whatever the comparison
// answers (callers pass application callbacks). Stable.
template <class T, class Less>
void safe_stable_sort(std::vector<T>& v, Less less);

}  // namespace qv::user::controls

#include "common_sort.h"
