// The LISTBOX class: single, multiple and extended selection, sorted boxes, owner-drawn items
// (fixed and variable height, with or without strings), string search, mouse and keyboard.
#include <algorithm>

#include "common.h"
#include "draw.h"
#include "item_list.h"
#include "user/controls.h"

namespace qv::user::controls {
namespace {

// Runs a list box: the window procedure hands each message to handle(), which works on this state
// and on the items in the list. A single-selection box keeps its selection in cur, while multiple
// and extended boxes keep it in each item's selected flag, so code that asks about selection goes
// through multi() or is_selected(). Mouse and keyboard choices meet in user_select(), which
// updates the state, scrolls, repaints and then notifies the parent. Messages to the parent can
// destroy the box, so the state is fetched again after such a message before it is used further.
struct ListBoxState : WindowState {
  explicit ListBoxState(bool strings) : list(ODT_LISTBOX, strings) {}
  ItemList list;
  int cur = -1;     // selection of a single-selection box
  int caret = 0;    // focus item
  int anchor = -1;  // start of an extended selection
  int top = 0;
  UINT item_height = 16;
  int horizontal_extent = 0;
  HFONT font = nullptr;
  bool focused = false;
  bool bar = false;       // made with WS_VSCROLL: the bar shows while the items outrun the box
  bool keep_bar = false;  // LBS_DISABLENOSCROLL: and stays, disabled, when they fit
};

DWORD style(HWND hwnd) { return style_of(hwnd); }
bool multi(HWND hwnd) { return (style(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
bool owner_drawn(DWORD st) { return (st & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
bool notifies(HWND hwnd) { return (style(hwnd) & LBS_NOTIFY) != 0; }

// Counts whole rows by the shared item height: a client 100 high with rows of 16 gives 6. Both
// limits of 1 matter, the inner one against dividing by zero and the outer one so that paging
// moves even in a tiny box.
int page_size(HWND hwnd, const ListBoxState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return std::max(1, static_cast<int>(rc.bottom - rc.top) / static_cast<int>(std::max<UINT>(1, s.item_height)));
}

// Repaints (unless LBS_NOREDRAW); the vertical bar follows the items either way.
void redraw(HWND hwnd) {
  if (auto* s = state_of<ListBoxState>(hwnd); s && s->bar)
    set_row_bar(hwnd, s->top, page_size(hwnd, *s), s->list.count(), s->keep_bar);
  if (!(style(hwnd) & LBS_NOREDRAW)) InvalidateRect(hwnd, nullptr, TRUE);
}

// A stored height of 0 means the item was never measured, and the shared height stands in. An
// index outside the list gets the shared height too, so item_rect() can be asked about item 0 of
// an empty box.
UINT height_of(const ListBoxState& s, int i, DWORD st) {
  if ((st & LBS_OWNERDRAWVARIABLE) && s.list.valid(i) && s.list.at(i).height) return s.list.at(i).height;
  return s.item_height;
}

// Adds up heights between the top item and the wanted one, since they may differ. Items above the
// top get negative positions: with top 3 and rows of 16, item 1 starts at -32.
RECT item_rect(HWND hwnd, const ListBoxState& s, int index) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  const DWORD st = style(hwnd);
  int y = 0;
  if (index >= s.top)
    for (int i = s.top; i < index; ++i) y += static_cast<int>(height_of(s, i, st));
  else
    for (int i = index; i < s.top; ++i) y -= static_cast<int>(height_of(s, i, st));
  return RECT{0, y, rc.right, y + static_cast<int>(height_of(s, index, st))};
}

// Walks down from the top item and returns the first one whose lower edge is below y, or -1 above
// the box or past the last item. The client's bottom edge is not checked here, so a caller that
// cares must do so.
int item_at(HWND hwnd, const ListBoxState& s, int y) {
  if (y < 0) return -1;
  const DWORD st = style(hwnd);
  int top = 0;
  for (int i = s.top; i < s.list.count(); ++i) {
    const int h = static_cast<int>(height_of(s, i, st));
    if (y < top + h) return i;
    top += h;
  }
  return -1;
}

// Scrolls as little as possible: an item above becomes the top row, one below becomes the last row
// of the page. With 6 rows a page and top 0, item 8 gives top 3, which shows 3 to 8. The caller
// repaints.
void ensure_visible(HWND hwnd, ListBoxState& s, int index) {
  if (!s.list.valid(index)) return;
  const int page = page_size(hwnd, s);
  if (index < s.top) s.top = index;
  else if (index >= s.top + page) s.top = index - page + 1;
}

// Asks the parent for a height, offering the current shared one as the default. A negative index
// asks for the height shared by all items and stores it in item_height; otherwise the answer
// belongs to that item alone.
void measure_item(HWND hwnd, ListBoxState& s, int index) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = ODT_LISTBOX;
  mis.CtlID = control_id(hwnd);
  mis.itemID = static_cast<UINT>(std::max(index, 0));
  mis.itemHeight = s.item_height;
  mis.itemData = s.list.valid(index) ? s.list.at(index).data : 0;
  SendMessageA(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
  ListBoxState* again = state_of<ListBoxState>(hwnd);
  // The parent may have destroyed the box or removed the item while it answered, so both are
  // checked before the height is stored. An answer of 0 leaves the old height.
  if (!again || !mis.itemHeight) return;
  if (index < 0) again->item_height = mis.itemHeight;
  else if (again->list.valid(index)) again->list.at(index).height = mis.itemHeight;
}

// Keeps the selection indexes right after an insertion or removal at index.
void shift_after_insert(ListBoxState& s, int index) {
  if (s.cur >= index) ++s.cur;
  // The count already includes the new item. Without the second test, the first item put in an
  // empty box would push the caret from 0 to 1, past the end.
  if (s.caret >= index && s.list.count() > 1) ++s.caret;
  if (s.anchor >= index) ++s.anchor;
}

void shift_after_remove(ListBoxState& s, int index) {
  if (s.cur == index) s.cur = -1;
  else if (s.cur > index) --s.cur;
  // When the caret's own item goes, the caret stays at that index and so lands on the next item;
  // only at the end does it step back. Of 4 items with the caret on 3, removing 3 leaves it on 2.
  if (s.caret > index || s.caret >= s.list.count()) s.caret = std::max(0, s.caret - 1);
  if (s.anchor == index) s.anchor = -1;
  else if (s.anchor > index) --s.anchor;
  // The top must remain an existing item, or 0 in an empty box.
  if (s.top > 0 && s.top >= s.list.count()) s.top = std::max(0, s.list.count() - 1);
}

bool is_selected(HWND hwnd, const ListBoxState& s, int i) {
  return multi(hwnd) ? (s.list.valid(i) && s.list.at(i).selected) : i == s.cur;
}

// Takes the ends in either order and cuts the range to the existing items, so callers need not
// check them.
void select_range(ListBoxState& s, int first, int last, bool on) {
  if (first > last) std::swap(first, last);
  for (int i = std::max(0, first); i <= last && i < s.list.count(); ++i) s.list.at(i).selected = on;
}

// A user's choice of an item by mouse or keyboard; LBN_SELCHANGE when the selection changed.
void user_select(HWND hwnd, ListBoxState& s, int index, bool toggle, bool extend) {
  // A click below the last item arrives here as -1 and changes nothing.
  if (!s.list.valid(index)) return;
  bool changed = false;
  const DWORD st = style(hwnd);
  if (st & LBS_NOSEL) {
    s.caret = index;
  } else if (st & LBS_MULTIPLESEL) {
    // A plain click flips the item and leaves the others alone; with Shift but no Control only the
    // caret moves.
    if (toggle || !extend) {
      s.list.at(index).selected = !s.list.at(index).selected;
      changed = true;
    }
    s.caret = index;
  } else if (st & LBS_EXTENDEDSEL) {
    if (toggle) {
      s.list.at(index).selected = !s.list.at(index).selected;
      s.anchor = index;
    } else {
      // A choice without Shift starts a new range at the item; with Shift the old anchor stays, so
      // the range grows or shrinks around it. With anchor 2, Shift on 5 selects 2 to 5, and Shift
      // on 0 then selects 0 to 2.
      if (!extend || s.anchor < 0) s.anchor = index;
      // Everything is cleared first, because a new range may be shorter than the last one.
      for (auto& item : s.list.items()) item.selected = false;
      select_range(s, s.anchor, index, true);
    }
    s.caret = index;
    changed = true;
  } else {
    changed = s.cur != index;
    s.cur = s.caret = index;
  }
  ensure_visible(hwnd, s, index);
  redraw(hwnd);
  // The notification comes last: the parent may destroy the box in it, and the state is not
  // touched afterwards.
  if (changed && notifies(hwnd)) command_parent(hwnd, LBN_SELCHANGE);
}

void paint(HWND hwnd, ListBoxState& s, HDC dc) {
  HWND parent = GetParent(hwnd);
  const DWORD st = style(hwnd);
  // The parent picks the background brush and may set colours on the device context before any row
  // is drawn.
  HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessageA(parent, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                                                                reinterpret_cast<LPARAM>(hwnd)))
                        : nullptr;
  // The reference to the state is no longer usable if the parent destroyed the box during the
  // message, so painting stops here.
  if (!state_of<ListBoxState>(hwnd)) return;
  RECT client;
  GetClientRect(hwnd, &client);
  Painter p(dc, s.font);
  if (brush) p.fill_brush(client, brush);
  for (int i = s.top; i < s.list.count(); ++i) {
    const RECT r = item_rect(hwnd, s, i);
    // Rows run downwards, so the first one that starts below the client ends the work.
    if (r.top >= client.bottom) break;
    const bool selected = is_selected(hwnd, s, i);
    const bool focus = s.focused && i == s.caret;
    if (owner_drawn(st)) {
      draw_item(parent, ODT_LISTBOX, hwnd, static_cast<UINT>(i),
                (selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED), dc, r,
                s.list.at(i).data);
      // The owner's drawing code can destroy the box as well, so this is checked after each row it
      // draws.
      if (!state_of<ListBoxState>(hwnd)) return;
      continue;
    }
    p.row(r, s.list.at(i).text, selected, focus);
  }
}

LRESULT handle(HWND hwnd, ListBoxState& s, UINT msg, WPARAM wp, LPARAM lp) {
  const DWORD st = style(hwnd);
  HWND parent = GetParent(hwnd);
  const int index = static_cast<int>(static_cast<INT_PTR>(wp));
  switch (msg) {
    case WM_CREATE:
      // The font's line height comes first, because measure_item() offers it to the parent as the
      // default.
      s.item_height = static_cast<UINT>(TextMeasure(hwnd, s.font).line_height());
      // Fixed-height boxes are measured once, here. Boxes with variable heights are measured item
      // by item as items are inserted.
      if (st & LBS_OWNERDRAWFIXED) measure_item(hwnd, s, -1);
      return 0;
    case WM_DESTROY:
      // The window still exists at this point, so the owner can be sent WM_DELETEITEM for each
      // item with data.
      s.list.clear(hwnd, parent);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      // LB_INSERTSTRING keeps the given index even in a sorted box; only LB_ADDSTRING follows the
      // sort order.
      const bool sorted = msg == LB_ADDSTRING && (st & LBS_SORT);
      const int at = s.list.insert(hwnd, parent, msg == LB_ADDSTRING ? -1 : index, s.list.make(lp), sorted);
      ListBoxState* again = state_of<ListBoxState>(hwnd);
      if (!again) return LB_ERR;
      if (at < 0) return LB_ERR;
      shift_after_insert(*again, at);
      // The index is final by now and the item is in the list, so measure_item() can pass its data
      // and store its height.
      if (st & LBS_OWNERDRAWVARIABLE) measure_item(hwnd, *again, at);
      redraw(hwnd);
      return at;
    }
    case LB_DELETESTRING: {
      // Checked before the removal, since shift_after_remove() must not run for an item that was
      // never there.
      if (!s.list.valid(index)) return LB_ERR;
      s.list.remove(hwnd, parent, index);
      ListBoxState* again = state_of<ListBoxState>(hwnd);
      if (!again) return LB_ERR;
      shift_after_remove(*again, index);
      redraw(hwnd);
      return again->list.count();
    }
    case LB_RESETCONTENT:
      s.list.clear(hwnd, parent);
      if (ListBoxState* again = state_of<ListBoxState>(hwnd)) {
        again->cur = -1;
        again->caret = again->top = 0;
        again->anchor = -1;
      }
      redraw(hwnd);
      return 0;
    case LB_GETCOUNT:
      return s.list.count();
    case LB_GETTEXT:
      return s.list.copy_text(index, reinterpret_cast<char*>(lp));
    case LB_GETTEXTLEN:
      return s.list.text_length(index);
    case LB_GETITEMDATA:
      return s.list.valid(index) ? static_cast<LRESULT>(s.list.at(index).data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!s.list.valid(index)) return LB_ERR;
      s.list.at(index).data = static_cast<ULONG_PTR>(lp);
      return 0;
    case LB_SETCURSEL:
      if (multi(hwnd)) return LB_ERR;
      // Clearing the selection succeeds and still returns LB_ERR, as the Windows message does.
      if (index == -1) {
        s.cur = -1;
        redraw(hwnd);
        return LB_ERR;
      }
      if (!s.list.valid(index)) return LB_ERR;
      s.cur = s.caret = index;
      ensure_visible(hwnd, s, index);
      redraw(hwnd);
      return index;
    case LB_GETCURSEL:
      // A box with multiple selection has no single current item, so the caret is reported
      // instead.
      if (multi(hwnd)) return s.list.count() ? s.caret : LB_ERR;
      return s.cur;
    case LB_SETSEL: {
      if (!multi(hwnd)) return LB_ERR;
      const int i = static_cast<int>(lp);
      // In this message wp is the on/off flag and lp the item, where -1 stands for every item. The
      // caret and anchor stay put in that case.
      if (i == -1) {
        for (auto& item : s.list.items()) item.selected = wp != 0;
      } else {
        if (!s.list.valid(i)) return LB_ERR;
        s.list.at(i).selected = wp != 0;
        s.caret = i;
        if (wp) s.anchor = i;
      }
      redraw(hwnd);
      return 0;
    }
    case LB_GETSEL:
      if (!s.list.valid(index)) return LB_ERR;
      return is_selected(hwnd, s, index) ? 1 : 0;
    case LB_GETSELCOUNT:
      if (!multi(hwnd)) return LB_ERR;
      return std::count_if(s.list.items().begin(), s.list.items().end(), [](const ListItem& i) { return i.selected; });
    case LB_GETSELITEMS: {
      if (!multi(hwnd)) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lp);
      int n = 0;
      // Here index is the number of entries the caller's array holds, not an item. Indexes are
      // written in ascending order until the array is full.
      for (int i = 0; i < s.list.count() && n < index; ++i)
        if (s.list.at(i).selected) {
          if (out) out[n] = i;
          ++n;
        }
      return n;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
      if (!multi(hwnd)) return LB_ERR;
      int first, last;
      bool on = true;
      if (msg == LB_SELITEMRANGE) {
        first = LOWORD(lp);
        last = HIWORD(lp);
        on = wp != 0;
      } else {
        first = index;
        last = static_cast<int>(lp);
        // The extended form has no on/off flag; the order of the ends says it. First 3 and last 7
        // selects 3 to 7, first 7 and last 3 deselects the same items.
        if (first > last) {
          std::swap(first, last);
          on = false;
        }
      }
      select_range(s, first, last, on);
      redraw(hwnd);
      return 0;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return s.list.find(index, lp, msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      const int found = s.list.find(index, lp, false);
      if (found < 0) return LB_ERR;
      if (multi(hwnd)) {
        s.caret = found;
      } else {
        s.cur = s.caret = found;
      }
      ensure_visible(hwnd, s, found);
      redraw(hwnd);
      return found;
    }
    case LB_SETTOPINDEX:
      // Index 0 is accepted in an empty box, where no index is valid, so resetting the position
      // there does not fail.
      if (!s.list.valid(index) && !(index == 0 && s.list.count() == 0)) return LB_ERR;
      s.top = index;
      redraw(hwnd);
      return 0;
    case LB_GETTOPINDEX:
      return s.top;
    case LB_SETCARETINDEX:
      if (!s.list.valid(index)) return LB_ERR;
      s.caret = index;
      // A non-zero lp means a partly visible item is good enough, and no scrolling is done.
      if (!LOWORD(lp)) ensure_visible(hwnd, s, index);
      redraw(hwnd);
      return 0;
    case LB_GETCARETINDEX:
      return s.list.count() ? s.caret : 0;
    case LB_SETANCHORINDEX:
      if (!s.list.valid(index)) return LB_ERR;
      s.anchor = index;
      return 0;
    case LB_GETANCHORINDEX:
      return s.anchor;
    case LB_GETITEMHEIGHT:
      return static_cast<LRESULT>(height_of(s, index, st));
    case LB_SETITEMHEIGHT: {
      const UINT h = LOWORD(lp);
      // Heights from 1 to 255 are accepted; 0 would mark a variable item as not measured.
      if (h == 0 || h > 255) return LB_ERR;
      if ((st & LBS_OWNERDRAWVARIABLE) && s.list.valid(index)) s.list.at(index).height = h;
      else s.item_height = h;
      redraw(hwnd);
      return 0;
    }
    case LB_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r || (!s.list.valid(index) && !(index == 0 && s.list.count() == 0))) return LB_ERR;
      *r = item_rect(hwnd, s, index);
      return 1;
    }
    case LB_ITEMFROMPOINT: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      int i = item_at(hwnd, s, pt.y);
      const bool outside = !PtInRect(&rc, pt) || i < 0;
      // A point below the last item still reports that item, with 1 in the high word to say it
      // lies outside. With 3 items the result is index 2 and flag 1.
      if (i < 0) i = std::max(0, s.list.count() - 1);
      return MAKELRESULT(i, outside ? 1 : 0);
    }
    case LB_INITSTORAGE:
      // Only reserves room for wp more items; the count is unchanged.
      s.list.items().reserve(s.list.items().size() + wp);
      return s.list.count();
    case LB_SETHORIZONTALEXTENT:
      s.horizontal_extent = index;
      return 0;
    case LB_GETHORIZONTALEXTENT:
      return s.horizontal_extent;
    case LB_SETTABSTOPS:
      return TRUE;
    case LB_SETCOLUMNWIDTH:
    case LB_SETLOCALE:
    case LB_GETLOCALE:
      return 0;
    case LB_DIR:
    case LB_ADDFILE:
    case LB_SETCOUNT:
      return LB_ERR;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      // SetFocus() sends messages that can end in the box being destroyed, so the state is looked
      // up only after it.
      ListBoxState* again = state_of<ListBoxState>(hwnd);
      if (!again) return 0;
      const int i = item_at(hwnd, *again, GET_Y_LPARAM(lp));
      user_select(hwnd, *again, i, (wp & MK_CONTROL) != 0, (wp & MK_SHIFT) != 0);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if (item_at(hwnd, s, GET_Y_LPARAM(lp)) >= 0 && notifies(hwnd)) command_parent(hwnd, LBN_DBLCLK);
      return 0;
    case WM_KEYDOWN: {
      if ((st & LBS_WANTKEYBOARDINPUT) && parent) {
        const LRESULT r = SendMessageA(parent, WM_VKEYTOITEM, MAKEWPARAM(wp, s.caret), reinterpret_cast<LPARAM>(hwnd));
        // -2 means the parent has dealt with the key completely.
        if (r == -2) return 0;
      }
      ListBoxState* again = state_of<ListBoxState>(hwnd);
      // An empty box must leave here, because the clamp below needs an upper limit of at least 0.
      if (!again || again->list.count() == 0) return 0;
      const int from = multi(hwnd) ? again->caret : (again->cur < 0 ? 0 : again->cur);
      const int page = page_size(hwnd, *again);
      int to = from;
      switch (wp) {
        case VK_UP: to = from - 1; break;
        // With nothing selected, from is already 0, so adding 1 would skip the first item.
        case VK_DOWN: to = again->cur < 0 && !multi(hwnd) ? 0 : from + 1; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = again->list.count() - 1; break;
        case VK_PRIOR: to = from - page; break;
        case VK_NEXT: to = from + page; break;
        case VK_SPACE:
          if (st & LBS_MULTIPLESEL) user_select(hwnd, *again, again->caret, true, false);
          return 0;
        default: return 0;
      }
      to = std::clamp(to, 0, again->list.count() - 1);
      // In a multiple-selection box the arrows move the caret and leave the selection alone; Space
      // flips the item under it.
      if (st & LBS_MULTIPLESEL) {
        again->caret = to;
        ensure_visible(hwnd, *again, to);
        redraw(hwnd);
      } else {
        user_select(hwnd, *again, to, false, key_held(VK_SHIFT));
      }
      return 0;
    }
    case WM_CHAR: {
      if (!s.list.strings() || s.list.count() == 0) return 0;
      // The typed character becomes a one-letter prefix for the search, which starts from the
      // current item.
      const char key[2] = {static_cast<char>(wp), 0};
      const int found = s.list.find(multi(hwnd) ? s.caret : s.cur, reinterpret_cast<LPARAM>(key), false);
      if (found >= 0) user_select(hwnd, s, found, false, false);
      return 0;
    }
    case WM_SETFOCUS:
      s.focused = true;
      redraw(hwnd);
      if (notifies(hwnd)) command_parent(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s.focused = false;
      redraw(hwnd);
      if (notifies(hwnd)) command_parent(hwnd, LBN_KILLFOCUS);
      return 0;
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wp);
      // Owner-drawn boxes keep the height their owner gave, whatever the font.
      if (!owner_drawn(st)) s.item_height = static_cast<UINT>(TextMeasure(hwnd, s.font).line_height());
      if (LOWORD(lp)) redraw(hwnd);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
    case WM_SIZE:
      redraw(hwnd);
      return 0;
    case WM_VSCROLL:
    case WM_MOUSEWHEEL: {
      const int top = msg == WM_MOUSEWHEEL ? s.top + wheel_rows(wp)
                                           : scrolled_top(wp, s.top, page_size(hwnd, s), s.list.count());
      // The last page stays full: with 20 items and 6 rows the top goes no further than 14. With
      // fewer items than rows it is 0.
      s.top = std::clamp(top, 0, std::max(0, s.list.count() - page_size(hwnd, s)));
      redraw(hwnd);
      return 0;
    }
    case WM_ERASEBKGND:
    case WM_PRINTCLIENT:
    case WM_PAINT:
      return paint_message(hwnd, msg, wp, [&](HDC dc) { paint(hwnd, s, dc); });
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

std::unique_ptr<ListBoxState> make_state(const CREATESTRUCTA* cs) {
  const DWORD st = cs ? static_cast<DWORD>(cs->style) : 0;
  // Items are texts unless the box is owner-drawn without LBS_HASSTRINGS; then they are item data.
  // This and the two bar flags are read from the creation style, and a later style change does not
  // alter them.
  auto s = std::make_unique<ListBoxState>(!owner_drawn(st) || (st & LBS_HASSTRINGS));
  s->bar = (st & WS_VSCROLL) != 0;
  s->keep_bar = (st & LBS_DISABLENOSCROLL) != 0;
  return s;
}

}  // namespace

LRESULT CALLBACK listbox_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return control_proc<ListBoxState>(hwnd, msg, wp, lp, make_state, handle);
}

}  // namespace qv::user::controls
