// Shared pieces of the controls.
#include "common.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "text/codepage.h"
#include "text/strings.h"

namespace qv::user::controls {

// Carries the work the controls have in common: messages to the parent, copies of text, and the
// arithmetic of scrolling and searching. The functions keep nothing between calls, so a control
// passes in its window, position or counts each time. Messages to the parent go by SendMessageA,
// which returns only once the parent has handled them; that lets notify_code and draw_item pass
// structures from their own stack.
UINT control_id(HWND hwnd) { return static_cast<UINT>(GetDlgCtrlID(hwnd)); }

DWORD style_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }

// Every bit in `bits` must be set, not just one: style 0x1 against bits 0x3 gives false.
bool has_style(HWND hwnd, DWORD bits) { return (style_of(hwnd) & bits) == bits; }

bool key_held(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

LRESULT command_parent(HWND control, UINT code) {
  HWND parent = GetParent(control);
  if (!parent) return 0;
  return SendMessageA(parent, WM_COMMAND, MAKEWPARAM(control_id(control), code),
                      reinterpret_cast<LPARAM>(control));
}

LRESULT notify(HWND parent, HWND control, UINT code, NMHDR* header) {
  // The header is filled before the parent is checked, so the caller's structure is complete even
  // when nothing is sent.
  header->hwndFrom = control;
  header->idFrom = control_id(control);
  header->code = code;
  if (!parent || !IsWindow(parent)) return 0;
  return SendMessageA(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

LRESULT notify_code(HWND parent, HWND control, UINT code) {
  NMHDR header{};
  return notify(parent, control, code, &header);
}

std::string default_text(HWND hwnd) {
  const LRESULT n = DefWindowProcA(hwnd, WM_GETTEXTLENGTH, 0, 0);
  if (n <= 0) return {};
  // WM_GETTEXT counts the terminating NUL in its size, hence one byte more. For "abc" the buffer
  // holds 4, the answer is 3, and the resize drops the NUL.
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  const LRESULT got = DefWindowProcA(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

std::string text_arg(LPARAM lparam) {
  const char* s = reinterpret_cast<const char*>(lparam);
  return s ? std::string(s) : std::string();
}

int copy_out(std::string_view text, char* buf, int cap) {
  if (!buf || cap <= 0) return 0;
  // One byte is kept for the NUL: "hello" with cap 4 writes "hel" and returns 3, and cap 1 writes
  // only the NUL.
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(cap - 1));
  std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
  return static_cast<int>(n);
}

int compare_text(std::string_view a, std::string_view b) { return qv::text::collate(a, b, NORM_IGNORECASE); }

bool equals_ignoring_case(std::string_view a, std::string_view b) { return qv::text::equals_nocase(a, b); }

std::string without_prefix(std::string_view label) {
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    // The increment steps past the '&', so the next character is copied unexamined: "a&&b" gives
    // "a&b", "&File" gives "File", and a lone '&' at the end is dropped.
    if (label[i] == '&' && ++i == label.size()) break;
    out += label[i];
  }
  return out;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && qv::text::equals_nocase(text.substr(0, prefix.size()), prefix);
}

LRESULT paint_message(HWND hwnd, UINT msg, WPARAM wp, const std::function<void(HDC)>& paint) {
  if (msg == WM_ERASEBKGND) return 1;
  if (msg == WM_PRINTCLIENT) {
    // The sender supplies this DC and keeps it, so there is no BeginPaint or EndPaint here.
    paint(reinterpret_cast<HDC>(wp));
    return 0;
  }
  PAINTSTRUCT ps;
  // BeginPaint also validates the update region; without it the system would go on sending
  // WM_PAINT.
  HDC dc = BeginPaint(hwnd, &ps);
  paint(dc);
  EndPaint(hwnd, &ps);
  return 0;
}

void draw_item(HWND parent, UINT type, HWND control, UINT item, UINT state, HDC dc, const RECT& r, ULONG_PTR data) {
  if (!parent) return;
  DRAWITEMSTRUCT dis{};
  dis.CtlType = type;
  dis.CtlID = control_id(control);
  dis.itemID = item;
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = state;
  dis.hwndItem = control;
  dis.hDC = dc;
  dis.rcItem = r;
  dis.itemData = data;
  SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

bool past_drag_threshold(POINT from, POINT to) {
  return std::abs(to.x - from.x) > GetSystemMetrics(SM_CXDRAG) || std::abs(to.y - from.y) > GetSystemMetrics(SM_CYDRAG);
}

int scrolled_top(WPARAM request, int top, int page, int rows) {
  switch (LOWORD(request)) {
    case SB_LINEUP: return top - 1;
    case SB_LINEDOWN: return top + 1;
    case SB_PAGEUP: return top - page;
    case SB_PAGEDOWN: return top + page;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return HIWORD(request);
    case SB_TOP: return 0;
    case SB_BOTTOM: return rows;
    default: return top;
  }
}

void set_row_bar(HWND hwnd, int top, int page, int rows, bool keep_shown) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | (keep_shown ? SIF_DISABLENOSCROLL : 0u);
  si.nMin = 0;
  // The range includes nMax, so 10 rows run 0 to 9; with a page of 4 the thumb stops at 6, where
  // rows 6 to 9 show.
  si.nMax = std::max(0, rows - 1);
  si.nPage = static_cast<UINT>(std::max(1, page));
  si.nPos = top;
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

int wheel_rows(WPARAM wp) {
  constexpr int kWheelDelta = 120, kRowsPerNotch = 3;
  // The cast to SHORT recovers the sign. Multiplying before dividing keeps part notches: a delta
  // of 40 gives -1, where 40 / 120 would already be 0.
  return -static_cast<SHORT>(HIWORD(wp)) * kRowsPerNotch / kWheelDelta;
}

int search_wrapping(int count, int start, const std::function<bool(int)>& matches) {
  if (count <= 0) return -1;
  // `start` itself is tried last: with 5 items and start 3 the order is 4, 0, 1, 2, 3, so a sole
  // match is found again.
  const int first = (start < 0 || start >= count) ? 0 : start + 1;
  for (int n = 0; n < count; ++n) {
    const int i = (first + n) % count;
    if (matches(i)) return i;
  }
  return -1;
}

}  // namespace qv::user::controls
