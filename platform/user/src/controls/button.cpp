// The BUTTON class: push buttons (default or not), check boxes (2- and 3-state, automatic or
// not), radio buttons (automatic ones uncheck the rest of their group), group boxes and
// owner-drawn buttons.
#include <algorithm>

#include "common.h"
#include "draw.h"
#include "user/controls.h"

namespace qv::user::controls {
namespace {

// Turns mouse, keyboard and BM_ messages into a pushed look, a check mark and notifications to the
// parent. Messages reach `handle` with the window's state; a mouse release, a released space bar
// and BM_CLICK all end in `click`, which updates the mark and then sends BN_CLICKED. State changes
// only invalidate the window, and `paint` later draws from the state. Messages sent to the parent
// or focus changes can run code that destroys the button, so the state is fetched again with
// `state_of`, or left alone, after the calls in the press and click paths.
struct ButtonState : WindowState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool focused = false;
  bool tracking = false;  // left button went down on the button and is not yet up
  bool clicking = false;  // inside BM_CLICK: the release counts wherever it is
  HFONT font = nullptr;
  HANDLE image = nullptr;
  WPARAM image_type = IMAGE_BITMAP;
};

// The type is a number in the low style bits, not a set of flags, so it is compared with ==. It is
// read afresh at each use because BM_SETSTYLE can change it.
DWORD type_of(HWND hwnd) { return style_of(hwnd) & BS_TYPEMASK; }

bool is_check_type(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool is_radio_type(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
bool is_three_state(DWORD type) { return type == BS_3STATE || type == BS_AUTO3STATE; }

// `uncheck_group` relies on the DLGC_RADIOBUTTON answer to find radio buttons. Owner-drawn buttons
// fall through to the last line and count as ordinary push buttons.
LRESULT dialog_code(HWND hwnd) {
  const DWORD type = type_of(hwnd);
  if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
  if (is_radio_type(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
  if (type == BS_GROUPBOX) return DLGC_STATIC;
  if (is_check_type(type)) return DLGC_BUTTON;
  return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
}

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

// Stores a mark the type can hold and repaints only if it changed. It tells the parent nothing, so
// BM_SETCHECK never causes a BN_CLICKED.
void set_check(HWND hwnd, ButtonState& s, WPARAM value) {
  const DWORD type = type_of(hwnd);
  if (!is_check_type(type) && !is_radio_type(type)) return;
  // Only two bits count: 5 becomes 1. Then 2 becomes 1 on a button without a third state, and 3
  // becomes 0 on any type.
  UINT v = static_cast<UINT>(value) & 3;
  if (v == BST_INDETERMINATE && !is_three_state(type)) v = BST_CHECKED;
  if (v > BST_INDETERMINATE) v = BST_UNCHECKED;
  if (v == s.check) return;
  s.check = v;
  redraw(hwnd);
}

// The other radio buttons of the button's group: its siblings between the WS_GROUP items.
void uncheck_group(HWND hwnd) {
  // Walks back to the nearest window with WS_GROUP, which may be the button itself, or to the
  // first sibling if none has it. With siblings A (WS_GROUP), B, C, D (WS_GROUP), a click on C
  // starts at A, unchecks A and B, and stops at D.
  HWND first = hwnd;
  while (!(GetWindowLongA(first, GWL_STYLE) & WS_GROUP)) {
    HWND prev = GetWindow(first, GW_HWNDPREV);
    if (!prev) break;
    first = prev;
  }
  for (HWND w = first; w; w = GetWindow(w, GW_HWNDNEXT)) {
    // `first` usually has WS_GROUP itself, so without the exemption the walk would end before it
    // began.
    if (w != first && (GetWindowLongA(w, GWL_STYLE) & WS_GROUP)) break;
    if (w == hwnd) continue;
    if (SendMessageA(w, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessageA(w, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// The mark changes before the parent hears of it, so a BN_CLICKED handler that asks for the check
// state gets the new one. Types that are not automatic keep their mark; changing it is left to the
// parent.
void click(HWND hwnd, ButtonState& s) {
  switch (type_of(hwnd)) {
    case BS_AUTOCHECKBOX:
      set_check(hwnd, s, s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
      break;
    case BS_AUTO3STATE:
      // Cycles 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
      set_check(hwnd, s, (s.check + 1) % 3);
      break;
    case BS_AUTORADIOBUTTON:
      set_check(hwnd, s, BST_CHECKED);
      uncheck_group(hwnd);
      break;
    default:
      break;
  }
  // Comes last because the parent may destroy the button in response; `s` must not be used after
  // it.
  command_parent(hwnd, BN_CLICKED);
}

void set_pushed(HWND hwnd, ButtonState& s, bool pushed) {
  if (s.pushed == pushed) return;
  s.pushed = pushed;
  redraw(hwnd);
}

// The coordinates are read as signed, since under capture the pointer can be left of or above the
// button. PtInRect leaves out the right and bottom edges: in an 80 by 20 button (79, 19) is inside
// and (80, 19) is not.
bool inside(HWND hwnd, LPARAM lparam) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  const POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  return PtInRect(&rc, pt) != FALSE;
}

void paint(HWND hwnd, ButtonState& s, HDC dc) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  const DWORD type = type_of(hwnd);
  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  HWND parent = GetParent(hwnd);
  if (type == BS_OWNERDRAW) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = control_id(hwnd);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = (s.pushed ? ODS_SELECTED : 0) | (s.focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
    dis.hwndItem = hwnd;
    dis.hDC = dc;
    dis.rcItem = rc;
    // SendMessage returns only when the parent has finished drawing, so a structure on the stack
    // is enough.
    if (parent) SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    return;
  }
  const bool pushlike = !is_check_type(type) && !is_radio_type(type) && type != BS_GROUPBOX;
  // The parent is asked before the `kDrawing` test, so it gets this message even when nothing will
  // be drawn.
  HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessageA(parent, pushlike ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC,
                                                                reinterpret_cast<WPARAM>(dc),
                                                                reinterpret_cast<LPARAM>(hwnd)))
                        : nullptr;
  if (!kDrawing || !dc) return;
  Painter p(dc, s.font);
  const std::string text = default_text(hwnd);
  const COLORREF text_color = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  if (type == BS_GROUPBOX) {
    // Only the frame and the label: the box is see-through, so the controls it surrounds show
    // whatever their place in the z-order.
    const TextMeasure measure(hwnd, s.font);
    const int line = measure.line_height();
    RECT frame = rc;
    // The top edge runs through the middle of the label: with a line height of 16 the frame starts
    // at 8 and the label covers 0 to 16.
    frame.top += line / 2;
    p.frame(frame, GetSysColor(COLOR_BTNSHADOW));
    if (!text.empty()) {
      // Measured without the prefix marks, which take no room of their own. A text 40 wide in a
      // box at 0 gives a label from 8 to 52, with the text from 10 to 50; the fill below cuts the
      // gap in the frame.
      RECT label{rc.left + 8, rc.top, std::min<LONG>(rc.right - 8, rc.left + 8 + measure.width(without_prefix(text)) + 4),
                 rc.top + line};
      if (brush) p.fill_brush(label, brush);
      else p.fill(label, GetSysColor(COLOR_BTNFACE));
      label.left += 2;
      p.draw_text(text, label, DT_LEFT | DT_SINGLELINE, text_color);
    }
    return;
  }
  if (brush) p.fill_brush(rc, brush);
  else p.fill(rc, GetSysColor(COLOR_BTNFACE));
  if (pushlike) {
    p.frame(rc, GetSysColor(COLOR_WINDOWFRAME));
    if (type == BS_DEFPUSHBUTTON) {
      RECT inner = rc;
      InflateRect(&inner, -1, -1);
      p.frame(inner, GetSysColor(COLOR_WINDOWFRAME));
    }
    RECT label = rc;
    if (s.pushed) OffsetRect(&label, 1, 1);
    p.draw_text(text, label, DT_CENTER | DT_VCENTER | DT_SINGLELINE, text_color);
    if (s.focused) {
      RECT focus = rc;
      InflateRect(&focus, -4, -4);
      p.focus_rect(focus);
    }
    return;
  }
  const int box = 13;
  // Centres the mark: in a height of 20 it starts 3 down. In a height under 13 the difference is
  // negative and the mark stays at the top.
  const int top = rc.top + std::max(0, static_cast<int>(rc.bottom - rc.top - box) / 2);
  RECT mark{rc.left, top, rc.left + box, top + box};
  const COLORREF ink = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  if (is_radio_type(type)) {
    // A round mark with a dot in its middle when chosen.
    p.ellipse(mark, GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE), GetSysColor(COLOR_BTNSHADOW));
    if (s.check != BST_UNCHECKED) {
      RECT dot = mark;
      InflateRect(&dot, -4, -4);
      p.ellipse(dot, ink, ink);
    }
  } else {
    // A square box: a check mark when checked; the third state shows the mark greyed on a grey box.
    const bool third = s.check == BST_INDETERMINATE;
    p.fill(mark, GetSysColor(enabled && !third ? COLOR_WINDOW : COLOR_BTNFACE));
    p.frame(mark, GetSysColor(COLOR_BTNSHADOW));
    if (s.check != BST_UNCHECKED) {
      // Seven columns three pixels tall: down to the fourth column's bottom, then up to the right.
      const COLORREF tick = third ? GetSysColor(COLOR_BTNSHADOW) : ink;
      for (int col = 0; col < 7; ++col) {
        // For columns 0 to 6 the offsets from the mark's top are 5, 6, 7, 6, 5, 4, 3, so column 2
        // is the lowest.
        const int y = mark.top + 5 + (col <= 2 ? col : 4 - col);
        const int x = mark.left + 3 + col;
        p.fill({x, y, x + 1, y + 3}, tick);
      }
    }
  }
  RECT label{mark.right + 4, rc.top, rc.right, rc.bottom};
  p.draw_text(text, label, DT_LEFT | DT_VCENTER | DT_SINGLELINE, text_color);
  if (s.focused) p.focus_rect(label);
}

LRESULT handle(HWND hwnd, ButtonState& state, UINT msg, WPARAM wp, LPARAM lp) {
  // A pointer rather than the reference, because the press case has to replace it after SetFocus.
  ButtonState* s = &state;
  switch (msg) {
    case WM_GETDLGCODE:
      return dialog_code(hwnd);
    case WM_NCHITTEST:
      // Lets the mouse through to the windows beneath, so the controls a group box surrounds still
      // get their clicks.
      if (type_of(hwnd) == BS_GROUPBOX) return HTTRANSPARENT;
      break;
    case BM_GETCHECK: {
      const DWORD type = type_of(hwnd);
      return (is_check_type(type) || is_radio_type(type)) ? s->check : 0;
    }
    case BM_SETCHECK:
      set_check(hwnd, *s, wp);
      return 0;
    case BM_GETSTATE:
      // The mark takes the low two bits and the flags lie above them: checked, pushed and focused
      // gives 1 + 4 + 8 = 13.
      return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
      set_pushed(hwnd, *s, wp != 0);
      return 0;
    case WM_CREATE:
      set_see_through(hwnd, type_of(hwnd) == BS_GROUPBOX);
      break;
    case BM_SETSTYLE: {
      const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
      SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>((style & ~BS_TYPEMASK) | (wp & BS_TYPEMASK)));
      // Must follow the type here as it does at creation, or a button turned into or out of a
      // group box would keep the old setting.
      set_see_through(hwnd, (wp & BS_TYPEMASK) == BS_GROUPBOX);
      if (LOWORD(lp)) redraw(hwnd);
      return 0;
    }
    case BM_CLICK:
      if (!IsWindowEnabled(hwnd) || type_of(hwnd) == BS_GROUPBOX) return 0;
      // Makes the release count without a hit test. The flag is cleared through a fresh lookup,
      // since the click may have destroyed the button.
      s->clicking = true;
      SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      SendMessageA(hwnd, WM_LBUTTONUP, 0, 0);
      if (ButtonState* after = state_of<ButtonState>(hwnd)) after->clicking = false;
      return 0;
    case BM_GETIMAGE:
      return reinterpret_cast<LRESULT>(wp == s->image_type ? s->image : nullptr);
    case BM_SETIMAGE: {
      HANDLE old = s->image;
      s->image = reinterpret_cast<HANDLE>(lp);
      s->image_type = wp;
      redraw(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONDOWN: {
      const DWORD type = type_of(hwnd);
      if (type == BS_GROUPBOX) return 0;
      // These types report the second press and do not start tracking, so the release after it is
      // ignored. For the others it is an ordinary press, and quick clicks on an automatic check
      // box each toggle it.
      if (msg == WM_LBUTTONDBLCLK &&
          (is_radio_type(type) || type == BS_OWNERDRAW || (style_of(hwnd) & BS_NOTIFY))) {
        command_parent(hwnd, BN_DOUBLECLICKED);
        return 0;
      }
      if (GetFocus() != hwnd) SetFocus(hwnd);
      // SetFocus runs the focus handlers before it returns, and they may destroy the button.
      s = state_of<ButtonState>(hwnd);
      if (!s) return 0;
      s->tracking = true;
      SetCapture(hwnd);
      set_pushed(hwnd, *s, true);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->tracking) set_pushed(hwnd, *s, inside(hwnd, lp));
      return 0;
    case WM_LBUTTONUP: {
      if (!s->tracking) return 0;
      const bool hit = s->clicking || inside(hwnd, lp);
      // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back here; that case would
      // otherwise take the release for a lost capture.
      s->tracking = false;
      set_pushed(hwnd, *s, false);
      if (GetCapture() == hwnd) ReleaseCapture();
      if (hit) click(hwnd, *s);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Another window took the capture: the press is dropped without a click.
      if (s->tracking && reinterpret_cast<HWND>(lp) != hwnd) {
        s->tracking = false;
        set_pushed(hwnd, *s, false);
      }
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE && type_of(hwnd) != BS_GROUPBOX) set_pushed(hwnd, *s, true);
      return 0;
    case WM_KEYUP:
      // A space bar pressed while another window had the focus and released here finds `pushed`
      // false and does not click.
      if (wp == VK_SPACE && s->pushed) {
        set_pushed(hwnd, *s, false);
        click(hwnd, *s);
      }
      return 0;
    case WM_SETFOCUS:
      s->focused = true;
      redraw(hwnd);
      if (style_of(hwnd) & BS_NOTIFY) command_parent(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      // Drops a press begun with the space bar, so a later key release cannot click. While the
      // mouse is tracking, the capture and release cases settle it instead.
      if (s->pushed && !s->tracking) set_pushed(hwnd, *s, false);
      redraw(hwnd);
      if (style_of(hwnd) & BS_NOTIFY) command_parent(hwnd, BN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      redraw(hwnd);
      return 0;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) redraw(hwnd);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT: {
      // The default procedure stores the new text first, so the repaint shows it.
      const LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
      redraw(hwnd);
      return r;
    }
    case WM_ERASEBKGND:
    case WM_PRINTCLIENT:
    case WM_PAINT:
      return paint_message(hwnd, msg, wp, [&](HDC dc) { paint(hwnd, *s, dc); });
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

LRESULT CALLBACK button_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return control_proc<ButtonState>(hwnd, msg, wp, lp, plain_state<ButtonState>, handle);
}

}  // namespace qv::user::controls
