// The COMBOBOX class: simple, drop-down and drop-down list boxes, owner-drawn fixed (with or
// without strings), string search and selection, dropping and closing the list.
//
// The list is part of the combo box, not a window of its own: while it is dropped the combo box
// holds the mouse capture and takes a button released below its field (client y from the field's
// bottom to the dropped height) as the choice of the item there; a press outside closes it. A drop-down box's height is its field's;
// the height it is given (at creation or by moving it) is the dropped height.
#include <algorithm>

#include "common.h"
#include "draw.h"
#include "edit.h"
#include "item_list.h"
#include "user/controls.h"

namespace qv::user::controls {
namespace {

constexpr int kEditId = 1001;
constexpr int kButtonWidth = 16;
constexpr int kBorder = 3;  // field frame: the field's window is the item height + 2 * kBorder

struct ComboState : WindowState {
  explicit ComboState(bool strings) : list(ODT_COMBOBOX, strings) {}
  ItemList list;
  int cur = -1;
  int top = 0;
  bool dropped = false;
  int dropped_from = -1;  // the selection when the list dropped, restored when it is cancelled
  bool focused = false;
  bool extended_ui = false;
  bool syncing = false;      // the box itself is setting its edit's text
  bool sizing_self = false;  // the box is moving itself to its field height
  HWND edit = nullptr;
  HFONT font = nullptr;
  UINT field_height = 18;    // CB_GETITEMHEIGHT(-1)
  UINT item_height = 16;     // CB_GETITEMHEIGHT(0)
  int dropped_height = 100;  // the whole height with the list dropped
  UINT dropped_width = 0;
  int horizontal_extent = 0;
};

DWORD kind(HWND hwnd) { return style_of(hwnd) & 3; }
bool simple(HWND hwnd) { return kind(hwnd) == CBS_SIMPLE; }
bool has_edit(HWND hwnd) { return kind(hwnd) != CBS_DROPDOWNLIST; }
bool owner_drawn(DWORD st) { return (st & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

int field_total(const ComboState& s) { return static_cast<int>(s.field_height) + 2 * kBorder; }

// Client rectangle of the list: below the edit of a simple box, below the window when dropped.
RECT list_rect(HWND hwnd, const ComboState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (simple(hwnd)) return RECT{0, field_total(s), rc.right, rc.bottom};
  const int height = std::max(static_cast<int>(s.item_height), s.dropped_height - field_total(s));
  const int width = std::max<int>(rc.right, static_cast<int>(s.dropped_width));
  return RECT{0, rc.bottom, width, rc.bottom + height};
}

int list_rows(HWND hwnd, const ComboState& s) {
  const RECT r = list_rect(hwnd, s);
  return std::max(1, static_cast<int>(r.bottom - r.top) / static_cast<int>(std::max<UINT>(1, s.item_height)));
}

void ensure_visible(HWND hwnd, ComboState& s, int index) {
  if (!s.list.valid(index)) return;
  const int rows = list_rows(hwnd, s);
  if (index < s.top) s.top = index;
  else if (index >= s.top + rows) s.top = index - rows + 1;
}

void place_edit(HWND hwnd, const ComboState& s) {
  if (!s.edit) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  const int right = simple(hwnd) ? rc.right : rc.right - kButtonWidth;
  const int height = simple(hwnd) ? field_total(s) : rc.bottom;
  MoveWindow(s.edit, kBorder, kBorder, std::max(0, right - 2 * kBorder), std::max(0, height - 2 * kBorder), FALSE);
}

void size_to_field(HWND hwnd, ComboState& s) {
  if (simple(hwnd)) return;
  RECT wr;
  GetWindowRect(hwnd, &wr);
  s.sizing_self = true;
  SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, field_total(s), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (ComboState* again = state_of<ComboState>(hwnd)) again->sizing_self = false;
}

std::string item_text(const ComboState& s, int i) { return s.list.valid(i) && s.list.strings() ? s.list.at(i).text : ""; }

// The edit shows the selected item, whole text selected; no CBN_EDITCHANGE comes of it.
void sync_edit(HWND hwnd, ComboState& s) {
  if (!s.edit) {
    redraw(hwnd);
    return;
  }
  s.syncing = true;
  const std::string text = item_text(s, s.cur);
  SetWindowTextA(s.edit, text.c_str());
  SendMessageA(s.edit, EM_SETSEL, 0, -1);
  if (ComboState* again = state_of<ComboState>(hwnd)) again->syncing = false;
}

void set_cur(HWND hwnd, ComboState& s, int index) {
  s.cur = s.list.valid(index) ? index : -1;
  ensure_visible(hwnd, s, s.cur);
  sync_edit(hwnd, s);
  redraw(hwnd);
}

void measure(HWND hwnd, ComboState& s, int item) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = ODT_COMBOBOX;
  mis.CtlID = control_id(hwnd);
  mis.itemID = static_cast<UINT>(item);
  mis.itemHeight = item < 0 ? s.field_height : s.item_height;
  mis.itemData = s.list.valid(item) ? s.list.at(item).data : 0;
  SendMessageA(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
  ComboState* again = state_of<ComboState>(hwnd);
  if (!again || !mis.itemHeight) return;
  if (item < 0) again->field_height = mis.itemHeight;
  else if (again->list.valid(item)) again->list.at(item).height = mis.itemHeight;
  else again->item_height = mis.itemHeight;
}

void open_list(HWND hwnd) {
  ComboState* s = state_of<ComboState>(hwnd);
  if (!s || s->dropped || simple(hwnd)) return;
  command_parent(hwnd, CBN_DROPDOWN);
  s = state_of<ComboState>(hwnd);
  if (!s) return;
  s->dropped = true;
  s->dropped_from = s->cur;
  ensure_visible(hwnd, *s, s->cur);
  SetCapture(hwnd);
  redraw(hwnd);
}

void close_list(HWND hwnd, bool accept) {
  ComboState* s = state_of<ComboState>(hwnd);
  if (!s || !s->dropped) return;
  s->dropped = false;
  if (!accept && s->cur != s->dropped_from) set_cur(hwnd, *s, s->dropped_from);
  if (GetCapture() == hwnd) ReleaseCapture();
  redraw(hwnd);
  command_parent(hwnd, accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
  if (IsWindow(hwnd)) command_parent(hwnd, CBN_CLOSEUP);
}

// A user's choice of an item: CBN_SELCHANGE when it changed, and the list closes with it.
void choose(HWND hwnd, ComboState& s, int index, bool close) {
  if (s.list.valid(index) && index != s.cur) {
    set_cur(hwnd, s, index);
    command_parent(hwnd, CBN_SELCHANGE);
  }
  if (close) close_list(hwnd, true);
}

void focus_in(HWND hwnd, ComboState& s) {
  if (s.focused) return;
  s.focused = true;
  redraw(hwnd);
  command_parent(hwnd, CBN_SETFOCUS);
}

void focus_out(HWND hwnd, ComboState& s) {
  if (!s.focused) return;
  s.focused = false;
  if (s.dropped) close_list(hwnd, false);
  if (!state_of<ComboState>(hwnd)) return;
  redraw(hwnd);
  command_parent(hwnd, CBN_KILLFOCUS);
}

void on_key(HWND hwnd, ComboState& s, WPARAM vk, bool alt) {
  if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    if (s.dropped) close_list(hwnd, true);
    else open_list(hwnd);
    return;
  }
  if (s.dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
    close_list(hwnd, vk == VK_RETURN);
    return;
  }
  if (s.list.count() == 0) return;
  const int rows = list_rows(hwnd, s);
  int to = s.cur;
  switch (vk) {
    case VK_UP: to = s.cur < 0 ? 0 : s.cur - 1; break;
    case VK_DOWN: to = s.cur + 1; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = s.list.count() - 1; break;
    case VK_PRIOR: to = s.cur - rows; break;
    case VK_NEXT: to = s.cur + rows; break;
    default: return;
  }
  choose(hwnd, s, std::clamp(to, 0, s.list.count() - 1), false);
}

// The combo box's edit: the list keys go to the box, focus changes count for the box.
LRESULT CALLBACK combo_edit_proc(HWND edit, UINT msg, WPARAM wp, LPARAM lp) {
  HWND box = GetParent(edit);
  ComboState* s = box ? state_of<ComboState>(box) : nullptr;
  if (s) {
    const bool list_key = wp == VK_F4 || wp == VK_UP || wp == VK_DOWN || wp == VK_PRIOR || wp == VK_NEXT ||
                          (s->dropped && (wp == VK_RETURN || wp == VK_ESCAPE));
    if ((msg == WM_KEYDOWN && list_key) || (msg == WM_SYSKEYDOWN && (wp == VK_DOWN || wp == VK_UP))) {
      on_key(box, *s, wp, msg == WM_SYSKEYDOWN);
      return 0;
    }
    if (msg == WM_CHAR && s->dropped && (wp == '\r' || wp == 0x1B)) return 0;
  }
  const LRESULT r = CallWindowProcA(edit_proc, edit, msg, wp, lp);
  s = box ? state_of<ComboState>(box) : nullptr;
  if (!s) return r;
  if (msg == WM_GETDLGCODE && s->dropped) return r | DLGC_WANTALLKEYS;
  if (msg == WM_SETFOCUS) focus_in(box, *s);
  if (msg == WM_KILLFOCUS && reinterpret_cast<HWND>(wp) != box) focus_out(box, *s);
  return r;
}

void paint(HWND hwnd, ComboState& s, HDC dc) {
  HWND parent = GetParent(hwnd);
  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessageA(parent, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
                                                                reinterpret_cast<WPARAM>(dc),
                                                                reinterpret_cast<LPARAM>(hwnd)))
                        : nullptr;
  if (!state_of<ComboState>(hwnd)) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  RECT field{kBorder, kBorder, (simple(hwnd) ? rc.right : rc.right - kButtonWidth) - kBorder,
             (simple(hwnd) ? field_total(s) : rc.bottom) - kBorder};
  Painter p(dc, s.font);
  if (brush) p.fill_brush(rc, brush);
  p.frame(rc, GetSysColor(COLOR_WINDOWFRAME));
  if (!simple(hwnd)) {
    RECT button{rc.right - kButtonWidth, rc.top, rc.right, rc.bottom};
    p.fill(button, GetSysColor(COLOR_BTNFACE));
    p.frame(button, GetSysColor(COLOR_BTNSHADOW));
    // The drop-down arrow: a small triangle, point down, in the button's middle.
    const int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2 - 1;
    const COLORREF arrow = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    for (int row = 0; row < 4; ++row) p.fill({cx - 3 + row, cy - 1 + row, cx + 4 - row, cy + row}, arrow);
  }
  if (has_edit(hwnd)) return;  // the edit paints the field
  if (owner_drawn(style_of(hwnd))) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_COMBOBOX;
    dis.CtlID = control_id(hwnd);
    dis.itemID = static_cast<UINT>(s.cur);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = ODS_COMBOBOXEDIT | (s.focused && !s.dropped ? ODS_SELECTED | ODS_FOCUS : 0) |
                    (enabled ? 0 : ODS_DISABLED);
    dis.hwndItem = hwnd;
    dis.hDC = dc;
    dis.rcItem = field;
    dis.itemData = s.list.valid(s.cur) ? s.list.at(s.cur).data : 0;
    if (parent) SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    return;
  }
  const bool highlight = s.focused && !s.dropped;
  if (highlight) p.fill(field, GetSysColor(COLOR_HIGHLIGHT));
  p.text(field.left + 1, field.top, item_text(s, s.cur), field,
         highlight ? GetSysColor(COLOR_HIGHLIGHTTEXT) : (enabled ? p.text_color() : GetSysColor(COLOR_GRAYTEXT)),
         CLR_INVALID);
}

LRESULT handle(HWND hwnd, ComboState& s, UINT msg, WPARAM wp, LPARAM lp) {
  const DWORD st = style_of(hwnd);
  HWND parent = GetParent(hwnd);
  const int index = static_cast<int>(static_cast<INT_PTR>(wp));
  switch (msg) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
      const int line = TextMeasure(hwnd, s.font).line_height();
      s.item_height = static_cast<UINT>(line);
      s.field_height = static_cast<UINT>(line + 2);
      s.dropped_height = cs ? cs->cy : 0;
      if (owner_drawn(st)) {
        measure(hwnd, s, -1);
        if (ComboState* again = state_of<ComboState>(hwnd)) measure(hwnd, *again, 0);
      }
      ComboState* again = state_of<ComboState>(hwnd);
      if (!again) return -1;
      if (has_edit(hwnd)) {
        DWORD edit_style = WS_CHILD | WS_VISIBLE;
        if (st & CBS_AUTOHSCROLL) edit_style |= ES_AUTOHSCROLL;
        if (st & CBS_UPPERCASE) edit_style |= ES_UPPERCASE;
        if (st & CBS_LOWERCASE) edit_style |= ES_LOWERCASE;
        HWND edit = CreateWindowExA(0, "Edit", "", edit_style, 0, 0, 0, 0, hwnd,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)),
                                    cs ? cs->hInstance : nullptr, nullptr);
        again = state_of<ComboState>(hwnd);
        if (!edit || !again) return -1;
        again->edit = edit;
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(combo_edit_proc));
      }
      size_to_field(hwnd, *again);
      if (ComboState* placed = state_of<ComboState>(hwnd)) place_edit(hwnd, *placed);
      return 0;
    }
    case WM_DESTROY:
      if (GetCapture() == hwnd) ReleaseCapture();
      s.list.clear(hwnd, parent);
      return 0;
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      if (pos && !(pos->flags & SWP_NOSIZE) && !simple(hwnd)) {
        if (!s.sizing_self) s.dropped_height = pos->cy;
        pos->cy = field_total(s);
      }
      break;
    }
    case WM_SIZE:
      place_edit(hwnd, s);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (s.dropped ? DLGC_WANTALLKEYS : 0);
    case WM_SETTEXT: {
      const std::string text = text_arg(lp);
      const int found = s.list.strings() ? s.list.find(-1, reinterpret_cast<LPARAM>(text.c_str()), true) : -1;
      if (!s.edit) {
        if (found < 0) return CB_ERR;
        set_cur(hwnd, s, found);
        return TRUE;
      }
      s.cur = found;
      s.syncing = true;
      SetWindowTextA(s.edit, text.c_str());
      if (ComboState* again = state_of<ComboState>(hwnd)) again->syncing = false;
      return TRUE;
    }
    case WM_GETTEXT:
      if (s.edit) return SendMessageA(s.edit, WM_GETTEXT, wp, lp);
      return copy_out(item_text(s, s.cur), reinterpret_cast<char*>(lp), static_cast<int>(std::min<WPARAM>(wp, 0x7FFFFFFF)));
    case WM_GETTEXTLENGTH:
      if (s.edit) return SendMessageA(s.edit, WM_GETTEXTLENGTH, 0, 0);
      return static_cast<LRESULT>(item_text(s, s.cur).size());
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lp) == s.edit && s.edit && !s.syncing) {
        if (HIWORD(wp) == EN_CHANGE) command_parent(hwnd, CBN_EDITCHANGE);
        else if (HIWORD(wp) == EN_UPDATE) command_parent(hwnd, CBN_EDITUPDATE);
      }
      return 0;
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      const bool sorted = msg == CB_ADDSTRING && (st & CBS_SORT);
      const int at = s.list.insert(hwnd, parent, msg == CB_ADDSTRING ? -1 : index, s.list.make(lp), sorted);
      ComboState* again = state_of<ComboState>(hwnd);
      if (!again || at < 0) return CB_ERR;
      if (again->cur >= at) ++again->cur;
      if (st & CBS_OWNERDRAWVARIABLE) measure(hwnd, *again, at);
      redraw(hwnd);
      return at;
    }
    case CB_DELETESTRING: {
      if (!s.list.valid(index)) return CB_ERR;
      s.list.remove(hwnd, parent, index);
      ComboState* again = state_of<ComboState>(hwnd);
      if (!again) return CB_ERR;
      if (again->cur == index) {
        again->cur = -1;
        sync_edit(hwnd, *again);
      } else if (again->cur > index) {
        --again->cur;
      }
      if (again->top >= again->list.count()) again->top = std::max(0, again->list.count() - 1);
      redraw(hwnd);
      return again->list.count();
    }
    case CB_RESETCONTENT:
      s.list.clear(hwnd, parent);
      if (ComboState* again = state_of<ComboState>(hwnd)) {
        again->cur = -1;
        again->top = 0;
        if (again->edit) {
          again->syncing = true;
          SetWindowTextA(again->edit, "");
          if (ComboState* after = state_of<ComboState>(hwnd)) after->syncing = false;
        }
      }
      redraw(hwnd);
      return CB_OKAY;
    case CB_GETCOUNT:
      return s.list.count();
    case CB_GETLBTEXT:
      return s.list.copy_text(index, reinterpret_cast<char*>(lp));
    case CB_GETLBTEXTLEN:
      return s.list.text_length(index);
    case CB_GETITEMDATA:
      return s.list.valid(index) ? static_cast<LRESULT>(s.list.at(index).data) : CB_ERR;
    case CB_SETITEMDATA:
      if (!s.list.valid(index)) return CB_ERR;
      s.list.at(index).data = static_cast<ULONG_PTR>(lp);
      return CB_OKAY;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return s.list.find(index, lp, msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      const int found = s.list.find(index, lp, false);
      if (found < 0) return CB_ERR;
      set_cur(hwnd, s, found);
      return found;
    }
    case CB_SETCURSEL:
      if (index != -1 && !s.list.valid(index)) return CB_ERR;
      set_cur(hwnd, s, index);
      return index == -1 ? CB_ERR : index;
    case CB_GETCURSEL:
      return s.cur;
    case CB_SHOWDROPDOWN:
      if (wp) open_list(hwnd);
      else close_list(hwnd, true);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return s.dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT:
      if (auto* r = reinterpret_cast<RECT*>(lp)) {
        GetWindowRect(hwnd, r);
        if (!simple(hwnd)) r->bottom = r->top + std::max(static_cast<int>(r->bottom - r->top), s.dropped_height);
      }
      return CB_OKAY;
    case CB_SETITEMHEIGHT: {
      const UINT h = static_cast<UINT>(lp);
      if (h == 0 || h > 255) return CB_ERR;
      if (index == -1) {
        s.field_height = h;
        size_to_field(hwnd, s);
        if (ComboState* again = state_of<ComboState>(hwnd)) place_edit(hwnd, *again);
      } else if ((st & CBS_OWNERDRAWVARIABLE) && s.list.valid(index)) {
        s.list.at(index).height = h;
      } else {
        s.item_height = h;
      }
      redraw(hwnd);
      return CB_OKAY;
    }
    case CB_GETITEMHEIGHT:
      if (index == -1) return static_cast<LRESULT>(s.field_height);
      if ((st & CBS_OWNERDRAWVARIABLE) && s.list.valid(index) && s.list.at(index).height)
        return static_cast<LRESULT>(s.list.at(index).height);
      return static_cast<LRESULT>(s.item_height);
    case CB_LIMITTEXT:
      if (s.edit) SendMessageA(s.edit, EM_LIMITTEXT, wp, 0);
      return TRUE;
    case CB_GETEDITSEL:
      if (!s.edit) return CB_ERR;
      return SendMessageA(s.edit, EM_GETSEL, wp, lp);
    case CB_SETEDITSEL:
      if (!s.edit) return CB_ERR;
      SendMessageA(s.edit, EM_SETSEL, static_cast<WPARAM>(static_cast<INT_PTR>(static_cast<SHORT>(LOWORD(lp)))),
                   static_cast<SHORT>(HIWORD(lp)));
      return TRUE;
    case CB_SETEXTENDEDUI:
      s.extended_ui = wp != 0;
      return CB_OKAY;
    case CB_GETEXTENDEDUI:
      return s.extended_ui ? TRUE : FALSE;
    case CB_GETTOPINDEX:
      return s.top;
    case CB_SETTOPINDEX:
      if (!s.list.valid(index)) return CB_ERR;
      s.top = index;
      return CB_OKAY;
    case CB_SETDROPPEDWIDTH:
      s.dropped_width = static_cast<UINT>(wp);
      return static_cast<LRESULT>(s.dropped_width);
    case CB_GETDROPPEDWIDTH: {
      RECT wr;
      GetWindowRect(hwnd, &wr);
      return std::max<LRESULT>(s.dropped_width, wr.right - wr.left);
    }
    case CB_SETHORIZONTALEXTENT:
      s.horizontal_extent = index;
      return 0;
    case CB_GETHORIZONTALEXTENT:
      return s.horizontal_extent;
    case CB_INITSTORAGE:
      s.list.items().reserve(s.list.items().size() + wp);
      return s.list.count();
    case CB_SETLOCALE:
    case CB_GETLOCALE:
      return 0;
    case CB_DIR:
      return CB_ERR;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      const RECT list = list_rect(hwnd, s);
      RECT client;
      GetClientRect(hwnd, &client);
      const bool on_list = (simple(hwnd) || s.dropped) && PtInRect(&list, pt);
      const int item = on_list ? s.top + (pt.y - list.top) / static_cast<int>(std::max<UINT>(1, s.item_height)) : -1;
      if (s.dropped) {
        if (!on_list) close_list(hwnd, PtInRect(&client, pt) != FALSE);
        return 0;  // a press on the list chooses when it is released there
      }
      HWND focus_to = s.edit ? s.edit : hwnd;
      if (GetFocus() != focus_to) SetFocus(focus_to);
      ComboState* again = state_of<ComboState>(hwnd);
      if (!again) return 0;
      if (simple(hwnd)) {
        if (on_list) {
          choose(hwnd, *again, item, false);
          if (msg == WM_LBUTTONDBLCLK) command_parent(hwnd, CBN_DBLCLK);
        }
        return 0;
      }
      open_list(hwnd);
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!s.dropped) return 0;
      const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      const RECT list = list_rect(hwnd, s);
      if (PtInRect(&list, pt))
        choose(hwnd, s, s.top + (pt.y - list.top) / static_cast<int>(std::max<UINT>(1, s.item_height)), true);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (s.dropped && reinterpret_cast<HWND>(lp) != hwnd) close_list(hwnd, false);
      return 0;
    case WM_MOUSEWHEEL:
      // The wheel scrolls the list while it shows; the rows stay within the list.
      if (s.dropped || simple(hwnd)) {
        s.top = std::clamp(s.top + wheel_rows(wp), 0, std::max(0, s.list.count() - list_rows(hwnd, s)));
        redraw(hwnd);
      }
      return 0;
    case WM_KEYDOWN:
      on_key(hwnd, s, wp, false);
      return 0;
    case WM_SYSKEYDOWN:
      if (wp == VK_DOWN || wp == VK_UP) {
        on_key(hwnd, s, wp, true);
        return 0;
      }
      break;
    case WM_CHAR: {
      if (s.edit || !s.list.strings() || s.list.count() == 0) return 0;
      const char key[2] = {static_cast<char>(wp), 0};
      const int found = s.list.find(s.cur, reinterpret_cast<LPARAM>(key), false);
      if (found >= 0) choose(hwnd, s, found, false);
      return 0;
    }
    case WM_SETFOCUS:
      if (s.edit) {
        SetFocus(s.edit);
        return 0;
      }
      focus_in(hwnd, s);
      return 0;
    case WM_KILLFOCUS:
      if (!s.edit || reinterpret_cast<HWND>(wp) != s.edit) focus_out(hwnd, s);
      return 0;
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wp);
      if (s.edit) SendMessageA(s.edit, WM_SETFONT, wp, lp);
      if (!owner_drawn(st)) {
        if (ComboState* again = state_of<ComboState>(hwnd)) {
          const int line = TextMeasure(hwnd, again->font).line_height();
          again->item_height = static_cast<UINT>(line);
          again->field_height = static_cast<UINT>(line + 2);
          size_to_field(hwnd, *again);
          if (ComboState* placed = state_of<ComboState>(hwnd)) place_edit(hwnd, *placed);
        }
      }
      if (LOWORD(lp)) redraw(hwnd);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
    case WM_ENABLE:
      if (s.edit) EnableWindow(s.edit, wp ? TRUE : FALSE);
      redraw(hwnd);
      return 0;
    case WM_ERASEBKGND:
    case WM_PRINTCLIENT:
    case WM_PAINT:
      return paint_message(hwnd, msg, wp, [&](HDC dc) { paint(hwnd, s, dc); });
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

std::unique_ptr<ComboState> make_state(const CREATESTRUCTA* cs) {
  const DWORD st = cs ? static_cast<DWORD>(cs->style) : 0;
  return std::make_unique<ComboState>(!owner_drawn(st) || (st & CBS_HASSTRINGS));
}

}  // namespace

LRESULT CALLBACK combobox_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The scroll bar styles belong to the drop-down list: the box itself has no frame or scroll
  // bar, so its client area is the whole window.
  if (msg == WM_NCCALCSIZE || msg == WM_NCPAINT) return 0;
  return control_proc<ComboState>(hwnd, msg, wp, lp, make_state, handle);
}

}  // namespace qv::user::controls
