// The COMBOBOX class: simple, drop-down and drop-down list boxes, owner-drawn fixed (with or
// without strings), string search and selection, dropping and closing the list.
//
// The list is a window of its own, of the class "ComboLBox": a child below the field of a simple
// box; for a drop-down box a popup shown below the field (above it where the screen has no room
// below), as tall as its items up to the dropped height, with its vertical bar while it holds more
// than it shows. While it is dropped the list holds the mouse capture: a button released on one
// of its rows chooses that item, a press outside it closes it, and no modal loop runs. The keys
// stay with the box. A drop-down box's height is its field's; the height it is given (at creation
// or by moving it) is the dropped height.
#include <algorithm>

#include "common.h"
#include "draw.h"
#include "edit.h"
#include "item_list.h"
#include "user/controls.h"

namespace qv::user::controls {
namespace {

constexpr int kEditId = 1001;
constexpr int kListId = 1000;
constexpr int kListFrame = 1;  // the list's WS_BORDER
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
  HWND list_window = nullptr;  // the "ComboLBox" window; a drop-down box makes it when it first drops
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

int field_total(const ComboState& s) { return static_cast<int>(s.field_height) + 2 * kBorder; }

int item_pixels(const ComboState& s) { return static_cast<int>(std::max<UINT>(1, s.item_height)); }

// Where a drop-down box's list shows, in screen coordinates, and the rows it shows: below the
// box, or above it when there is no room below and more above; as many rows as there are items,
// at least one, at most what the dropped height holds below the field.
struct DropPlace {
  RECT screen;
  int rows;
};

DropPlace drop_place(HWND hwnd, const ComboState& s) {
  RECT wr;
  GetWindowRect(hwnd, &wr);
  const int item = item_pixels(s);
  const int room = std::max(1, (s.dropped_height - field_total(s) - 2 * kListFrame) / item);
  const int wanted = std::clamp(s.list.count(), 1, room);
  const int below = GetSystemMetrics(SM_CYSCREEN) - wr.bottom, above = wr.top;
  const bool up = wanted * item + 2 * kListFrame > below && above > below;
  const int rows = std::clamp(((up ? above : below) - 2 * kListFrame) / item, 1, wanted);
  const int height = rows * item + 2 * kListFrame;
  const int width = std::max<int>(wr.right - wr.left, static_cast<int>(s.dropped_width));
  const int left = std::max(0, std::min<int>(wr.left, GetSystemMetrics(SM_CXSCREEN) - width));
  const int top = up ? wr.top - height : wr.bottom;
  return {RECT{left, top, left + width, top + height}, rows};
}

// The rows the list shows: those of a simple box's list window, those of the dropped list.
int list_rows(HWND hwnd, const ComboState& s) {
  if (!simple(hwnd)) return drop_place(hwnd, s).rows;
  RECT rc{};
  if (s.list_window) GetClientRect(s.list_window, &rc);
  return std::max(1, static_cast<int>(rc.bottom - rc.top) / item_pixels(s));
}

// The item under a point of the list window's client area; -1 below the last.
int item_at(const ComboState& s, POINT pt) {
  if (pt.y < 0) return -1;
  const int i = s.top + pt.y / item_pixels(s);
  return s.list.valid(i) ? i : -1;
}

// The list window follows the box: in place and size while it shows, its bar over the items,
// its rows painted again.
void refresh_list(HWND hwnd, const ComboState& s) {
  HWND list = s.list_window;
  if (!list) return;
  if (s.dropped) {
    const RECT r = drop_place(hwnd, s).screen;
    SetWindowPos(list, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
  }
  const ComboState* again = state_of<ComboState>(hwnd);
  if (!again || !IsWindow(list)) return;
  set_row_bar(list, again->top, list_rows(hwnd, *again), again->list.count());
  InvalidateRect(list, nullptr, TRUE);
}

void redraw(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, TRUE);
  if (ComboState* s = state_of<ComboState>(hwnd)) refresh_list(hwnd, *s);
}

// The first row shown, kept so that the last page stays full.
void set_top(HWND hwnd, ComboState& s, int top) {
  s.top = std::clamp(top, 0, std::max(0, s.list.count() - list_rows(hwnd, s)));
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

// A simple box's list fills the box below its field.
void place_list(HWND hwnd, const ComboState& s) {
  if (!simple(hwnd) || !s.list_window) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  MoveWindow(s.list_window, 0, field_total(s), rc.right, std::max(0, static_cast<int>(rc.bottom) - field_total(s)), TRUE);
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

// The list window of the box: a child of a simple box, a popup owned by the box's top-level window
// for a drop-down box; made hidden for a drop-down box, which shows it as it drops.
HWND make_list_window(HWND hwnd) {
  const bool child = simple(hwnd);
  const DWORD style = WS_BORDER | WS_VSCROLL | (child ? WS_CHILD | WS_VISIBLE : WS_POPUP);
  HWND owner = child ? hwnd : GetAncestor(hwnd, GA_ROOT);
  HWND list = CreateWindowExA(child ? 0 : WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "ComboLBox", "", style, 0, 0, 0, 0, owner,
                              child ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)) : nullptr,
                              reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(hwnd, GWLP_HINSTANCE)), hwnd);
  ComboState* s = state_of<ComboState>(hwnd);
  if (!s) {
    if (list) DestroyWindow(list);
    return nullptr;
  }
  s->list_window = list;
  return list;
}

void open_list(HWND hwnd) {
  ComboState* s = state_of<ComboState>(hwnd);
  if (!s || s->dropped || simple(hwnd)) return;
  command_parent(hwnd, CBN_DROPDOWN);
  s = state_of<ComboState>(hwnd);
  if (!s) return;
  HWND list = s->list_window ? s->list_window : make_list_window(hwnd);
  s = state_of<ComboState>(hwnd);
  if (!s || !list) return;
  s->dropped = true;
  s->dropped_from = s->cur;
  ensure_visible(hwnd, *s, s->cur);
  set_top(hwnd, *s, s->top);
  redraw(hwnd);
  if (!IsWindow(list)) return;
  ShowWindow(list, SW_SHOWNA);
  SetCapture(list);
}

void close_list(HWND hwnd, bool accept) {
  ComboState* s = state_of<ComboState>(hwnd);
  if (!s || !s->dropped) return;
  s->dropped = false;
  HWND list = s->list_window;
  if (!accept && s->cur != s->dropped_from) set_cur(hwnd, *s, s->dropped_from);
  if (list && GetCapture() == list) ReleaseCapture();
  if (list && IsWindow(list)) ShowWindow(list, SW_HIDE);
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
    draw_item(parent, ODT_COMBOBOX, hwnd, static_cast<UINT>(s.cur),
              ODS_COMBOBOXEDIT | (s.focused && !s.dropped ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED),
              dc, field, s.list.valid(s.cur) ? s.list.at(s.cur).data : 0);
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
      if (simple(hwnd) && !make_list_window(hwnd)) return -1;
      again = state_of<ComboState>(hwnd);
      if (!again) return -1;
      size_to_field(hwnd, *again);
      if (ComboState* placed = state_of<ComboState>(hwnd)) {
        place_edit(hwnd, *placed);
        place_list(hwnd, *placed);
      }
      return 0;
    }
    case WM_DESTROY:
      if (HWND list = std::exchange(s.list_window, nullptr)) DestroyWindow(list);
      if (ComboState* again = state_of<ComboState>(hwnd)) again->list.clear(hwnd, parent);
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
      place_list(hwnd, s);
      redraw(hwnd);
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
      set_top(hwnd, *again, again->top);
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
      set_top(hwnd, s, index);
      redraw(hwnd);
      return CB_OKAY;
    case CB_GETCOMBOBOXINFO: {
      auto* info = reinterpret_cast<COMBOBOXINFO*>(lp);
      if (!info || info->cbSize != sizeof(COMBOBOXINFO)) return FALSE;
      RECT rc;
      GetClientRect(hwnd, &rc);
      const int field_bottom = simple(hwnd) ? field_total(s) : static_cast<int>(rc.bottom);
      const int right = simple(hwnd) ? static_cast<int>(rc.right) : static_cast<int>(rc.right) - kButtonWidth;
      info->rcItem = RECT{kBorder, kBorder, right - kBorder, field_bottom - kBorder};
      info->rcButton = simple(hwnd) ? RECT{} : RECT{right, 0, rc.right, rc.bottom};
      info->stateButton = simple(hwnd) ? STATE_SYSTEM_INVISIBLE : (s.dropped ? STATE_SYSTEM_PRESSED : 0);
      info->hwndCombo = hwnd;
      info->hwndItem = s.edit ? s.edit : hwnd;
      info->hwndList = s.list_window;
      return TRUE;
    }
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
      if (s.dropped) {
        // The list's capture takes the presses while it shows; one sent here closes it.
        RECT client;
        GetClientRect(hwnd, &client);
        const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        close_list(hwnd, PtInRect(&client, pt) != FALSE);
        return 0;
      }
      HWND focus_to = s.edit ? s.edit : hwnd;
      if (GetFocus() != focus_to) SetFocus(focus_to);
      if (!simple(hwnd)) open_list(hwnd);
      return 0;
    }
    case WM_CANCELMODE:
      close_list(hwnd, false);
      return 0;
    case WM_MOUSEWHEEL:
      // The wheel scrolls the list while it shows; the rows stay within the list.
      if (s.dropped || simple(hwnd)) {
        set_top(hwnd, s, s.top + wheel_rows(wp));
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

// ---- the list window ----------------------------------------------------------------------

struct ListState : WindowState {
  HWND box = nullptr;  // the combo box whose items the list shows
  bool pressed = false;  // a press fell on its rows while it was dropped
};

void paint_list(HWND list, HWND box, HDC dc) {
  HWND parent = GetParent(box);
  HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessageA(parent, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                                                                reinterpret_cast<LPARAM>(list)))
                        : nullptr;
  ComboState* s = state_of<ComboState>(box);
  if (!s) return;
  const bool drawn_by_owner = owner_drawn(style_of(box));
  const bool enabled = IsWindowEnabled(box) != FALSE;
  RECT client;
  GetClientRect(list, &client);
  Painter p(dc, s->font);
  if (brush) p.fill_brush(client, brush);
  for (int i = s->top; s->list.valid(i); ++i) {
    const int y = (i - s->top) * item_pixels(*s);
    if (y >= client.bottom) break;
    const RECT r{0, y, client.right, y + item_pixels(*s)};
    const bool selected = i == s->cur;
    if (drawn_by_owner) {
      draw_item(parent, ODT_COMBOBOX, box, static_cast<UINT>(i), (selected ? ODS_SELECTED : 0) | (enabled ? 0 : ODS_DISABLED),
                dc, r, s->list.at(i).data);
      s = state_of<ComboState>(box);
      if (!s) return;
      continue;
    }
    p.row(r, s->list.at(i).text, selected, false);
  }
}

LRESULT handle_list(HWND list, ListState& ls, UINT msg, WPARAM wp, LPARAM lp) {
  HWND box = ls.box;
  ComboState* s = IsWindow(box) ? state_of<ComboState>(box) : nullptr;
  if (!s) return DefWindowProcA(list, msg, wp, lp);
  const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  RECT client;
  GetClientRect(list, &client);
  switch (msg) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;  // the box keeps the focus and its window stays active
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (simple(box)) {
        HWND focus_to = s->edit ? s->edit : box;
        if (GetFocus() != focus_to) SetFocus(focus_to);
        // A simple box sends CBN_SELENDOK right before each CBN_SELCHANGE.
        ComboState* again = state_of<ComboState>(box);
        const int item = again ? item_at(*again, pt) : -1;
        if (item < 0) return 0;
        if (item != again->cur) command_parent(box, CBN_SELENDOK);
        if (ComboState* still = state_of<ComboState>(box)) choose(box, *still, item, false);
        if (msg == WM_LBUTTONDBLCLK && IsWindow(box)) command_parent(box, CBN_DBLCLK);
        return 0;
      }
      if (!s->dropped) return 0;
      if (PtInRect(&client, pt)) {
        ls.pressed = true;  // the choice is made as the button is released
        return 0;
      }
      // A press outside the list closes it: on the box's own field or button as the box's
      // toggle (the selection it shows stays), anywhere else as a cancel.
      POINT screen = pt;
      ClientToScreen(list, &screen);
      RECT box_rect;
      GetWindowRect(box, &box_rect);
      close_list(box, PtInRect(&box_rect, screen) != FALSE);
      return 0;
    }
    case WM_LBUTTONUP: {
      const bool pressed = std::exchange(ls.pressed, false);
      if (!s->dropped || simple(box) || !PtInRect(&client, pt)) return 0;
      const int item = item_at(*s, pt);
      if (item >= 0) choose(box, *s, item, true);
      else if (pressed) close_list(box, true);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (s->dropped && reinterpret_cast<HWND>(lp) != list) close_list(box, false);
      return 0;
    case WM_VSCROLL:
      set_top(box, *s, scrolled_top(wp, s->top, list_rows(box, *s), s->list.count()));
      redraw(box);
      return 0;
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
      // The box answers its list's wheel and keys.
      return SendMessageA(msg != WM_MOUSEWHEEL && s->edit ? s->edit : box, msg, wp, lp);
    case WM_DESTROY:
      // Gone before its box (its owner went first): the box no longer shows it.
      if (s->list_window == list) {
        s->list_window = nullptr;
        s->dropped = false;
      }
      return 0;
    case WM_ERASEBKGND:
    case WM_PRINTCLIENT:
    case WM_PAINT:
      return paint_message(list, msg, wp, [&](HDC dc) { paint_list(list, box, dc); });
    default:
      break;
  }
  return DefWindowProcA(list, msg, wp, lp);
}

std::unique_ptr<ListState> make_list_state(const CREATESTRUCTA* cs) {
  auto s = std::make_unique<ListState>();
  s->box = cs ? static_cast<HWND>(cs->lpCreateParams) : nullptr;
  return s;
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

LRESULT CALLBACK combo_list_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return control_proc<ListState>(hwnd, msg, wp, lp, make_list_state, handle_list);
}

}  // namespace qv::user::controls

BOOL WINAPI GetComboBoxInfo(HWND hwndCombo, PCOMBOBOXINFO pcbi) {
  return SendMessageA(hwndCombo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(pcbi)) ? TRUE : FALSE;
}
