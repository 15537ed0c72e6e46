// The SysListView32 class, laid out as a report in every view: columns kept in a SysHeader32
// child (its first child), items with subitem texts (or text callbacks), images, states and
// item data; selection and focus with LVN_ITEMCHANGING/ED, sorting by callback, search,
// hit testing, item and subitem rectangles, scrolling by rows, owner-drawn rows
// (LVS_OWNERDRAWFIXED: WM_MEASUREITEM at creation and on WM_SETFONT, WM_DRAWITEM per row), and
// the mouse and keyboard notifications. The header's notifications are handled (widths, column
// clicks) and passed on to the parent, and its WM_DRAWITEM too.
//
// Image lists are destroyed with the control unless LVS_SHAREIMAGELISTS, as on Windows.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <type_traits>

#include "common.h"
#include "draw.h"
#include "kernel/threads.h"
#include "user/commctrl.h"

namespace qv::user::controls {
namespace {

// Implements a report-style list view: rows, columns and a header child, with the parent asked for
// callback texts, images and states. Messages enter handle(), which passes them to helpers that
// change ListState, and redraw() then fits the scroll position and repaints. Rows hold only
// numbers into a shared table of cells, so reordering rows never touches texts. Nearly every
// notification runs parent code that may delete rows or destroy the window, so alive() and valid()
// are asked again before the state is used. Geometry builds up from row_height(), header_height()
// and column_left(), which painting and hit testing share.
constexpr int kCallbackText = 260;

// One subitem's contents. While callback is set, the stored text is not used and the parent is
// asked each time the text is needed.
struct Cell {
  std::string text;
  bool callback = false;
  int image = I_IMAGENONE;
};

constexpr std::uint32_t kNoCells = 0xFFFFFFFFu;

// A row keeps its cells in the list's table of cells, by a number: rows are small and are moved
// as plain bytes, so a sort moves 24 bytes a row and leaves the cells where they are.
struct Row {
  // The number is an index into ListState::cells and belongs to one row at a time. Copying a row
  // copies the number, so the old copy must be given up, as take_order() does by swapping whole
  // row lists.
  std::uint32_t cells = kNoCells;  // where its cells (by subitem) are in ListState::cells
  int image = 0;
  UINT state = 0;
  int indent = 0;
  LPARAM param = 0;
};
// Keeps anyone from adding a member such as a string, which would make moving rows expensive.
static_assert(std::is_trivially_copyable_v<Row>);

// A column has three numbers that are easy to mix up: its index in ListState::columns, which is
// also its item in the header; subitem, which says the cell it shows; and order, its place on the
// screen from left to right.
struct Column {
  int format = LVCFMT_LEFT;
  int width = 0;
  std::string text;
  int subitem = 0;
  int image = 0;
  int order = 0;
};

struct ListState : WindowState {
  HWND parent = nullptr;
  HWND header = nullptr;
  std::vector<Row> rows;
  // Holds out-of-date rows between sorts. Their cell numbers mean nothing, and take_order()
  // empties the list before filling it.
  std::vector<Row> spare_rows;  // where the last new order was made, kept for the next
  std::vector<std::vector<Cell>> cells;  // the rows' cells, each row's at its number
  // Numbers here refer to emptied entries of cells, so both lists must be cleared together.
  std::vector<std::uint32_t> free_cells;  // numbers of cells no row has
  std::vector<Column> columns;
  HIMAGELIST normal = nullptr, small = nullptr, state_images = nullptr;
  UINT callback_mask = 0;
  DWORD ex_style = 0;
  int top = 0;
  int x_offset = 0;
  int item_height = 0;  // 0: from the font and images
  HFONT font = nullptr;
  bool focused = false;
  // CLR_INVALID means no colour was set, and the system colour is used instead.
  COLORREF back = CLR_INVALID, fore = CLR_INVALID, text_back = CLR_INVALID;
  int mark = -1;  // selection mark
  // Set while the control itself changes the header, so that the header's notifications are not
  // passed to the parent as if the user had caused them.
  bool syncing_header = false;
  // mouse
  bool press_pending = false;
  bool press_right = false;
  // The row under the pressed button, or -1; used when the press turns into a drag.
  int pressed = -1;
  POINT press_at{};
};

// The test to make after any message or notification to the parent. The pointer is only compared
// with the window's current state, not read through, so it may be asked about a state that is
// already gone.
bool alive(HWND hwnd, const ListState* s) { return IsWindow(hwnd) && state_of<ListState>(hwnd) == s; }
int count(const ListState& s) { return static_cast<int>(s.rows.size()); }
bool valid(const ListState& s, int i) { return i >= 0 && i < count(s); }
void redraw(HWND hwnd);

// The row's cells; none when it has had none set.
const std::vector<Cell>* cells_of(const ListState& s, const Row& r) {
  return r.cells == kNoCells ? nullptr : &s.cells[r.cells];
}

// The row's cell of the subitem, made (with those before it) when the row has none yet.
Cell& cell(ListState& s, Row& r, int sub) {
  if (r.cells == kNoCells) {
    // Numbers given back by deleted rows are used first, so the table does not grow while rows
    // come and go.
    if (!s.free_cells.empty()) {
      r.cells = s.free_cells.back();
      s.free_cells.pop_back();
    } else {
      r.cells = static_cast<std::uint32_t>(s.cells.size());
      s.cells.emplace_back();
    }
  }
  std::vector<Cell>& cells = s.cells[r.cells];
  // Cells are kept without gaps: asking for subitem 2 of a row without cells makes 0, 1 and 2. The
  // returned reference lasts until another cell is made, because both vectors may move their
  // contents.
  if (sub >= static_cast<int>(cells.size())) cells.resize(static_cast<std::size_t>(sub) + 1);
  return cells[static_cast<std::size_t>(sub)];
}

// The cells of a row that goes are given back.
void drop_cells(ListState& s, Row& r) {
  if (r.cells == kNoCells) return;
  // Swapping with an empty vector gives the memory back, which clear() would not do. The entry
  // itself stays, since other rows' numbers count on its place.
  std::vector<Cell>().swap(s.cells[r.cells]);
  s.free_cells.push_back(r.cells);
  // Without this, a second call for the same row would list the number twice, and two rows would
  // end up sharing cells.
  r.cells = kNoCells;
}

// The row's cell of the subitem as stored; none when it has none.
const Cell* stored_cell(const ListState& s, const Row& r, int sub) {
  // Looks without creating anything, so reading a subitem that was never set costs no memory. The
  // pointer is valid until cells are next added or dropped.
  const std::vector<Cell>* cells = cells_of(s, r);
  return cells && sub >= 0 && sub < static_cast<int>(cells->size()) ? &(*cells)[static_cast<std::size_t>(sub)] : nullptr;
}

// No image list gives 0 by 0, which lets the layout code add icon widths without asking whether
// there are icons.
SIZE icon_size(HIMAGELIST list) {
  int cx = 0, cy = 0;
  if (list) ImageList_GetIconSize(list, &cx, &cy);
  return SIZE{cx, cy};
}

// Uses the header window's real size, so it is right only after layout_header() has placed the
// header.
int header_height(HWND hwnd, const ListState& s) {
  if (!s.header || (style_of(hwnd) & LVS_NOCOLUMNHEADER)) return 0;
  RECT r;
  GetWindowRect(s.header, &r);
  return r.bottom - r.top;
}

int row_height(HWND hwnd, const ListState& s) {
  // A height from the parent wins over the font and the icons.
  if (s.item_height > 0) return s.item_height;
  const int text = TextMeasure(hwnd, s.font).line_height();
  // Room for the text plus 2 or the icon plus 1, whichever is larger: text 13 and icon 16 give 17.
  // The result is at least 1, which matters because other code divides by it.
  return std::max(text + 2, static_cast<int>(icon_size(s.small).cy) + 1);
}

// Counts the whole rows that fit below the header: a client 200 high, a header of 20 and rows of
// 17 give 10. It can be 0 in a small window, so callers that step by pages use at least 1.
int page(HWND hwnd, const ListState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return std::max(0, static_cast<int>(rc.bottom - rc.top - header_height(hwnd, s)) / row_height(hwnd, s));
}

// Returns column indexes from left to right. Columns with orders 2, 0, 1 give 1, 2, 0. The stable
// sort keeps equal orders in index order.
std::vector<int> column_order(const ListState& s) {
  std::vector<int> order(s.columns.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return s.columns[a].order < s.columns[b].order; });
  return order;
}

int total_width(const ListState& s) {
  int w = 0;
  for (const Column& c : s.columns) w += c.width;
  return w;
}

// Adds the widths of the columns shown before this one. The argument is a column index, not a
// place on the screen, and the result ignores sideways scrolling.
int column_left(const ListState& s, int col) {
  int left = 0;
  for (int i : column_order(s)) {
    if (i == col) return left;
    left += s.columns[i].width;
  }
  return left;
}

// The furthest the rows scroll sideways: until the last column's right edge meets the client's.
int max_x_offset(HWND hwnd, const ListState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return std::max(0, total_width(s) - static_cast<int>(rc.right - rc.left));
}

void layout_header(HWND hwnd, ListState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  // The sideways position is the window's own horizontal scroll bar, as its owner reads it.
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // A scroll bar's maximum is itself a reachable position, hence the 1 taken off: a width of 300
  // is the range 0 to 299.
  si.nMax = std::max(0, total_width(s) - 1);
  si.nPage = static_cast<UINT>(std::max(0L, static_cast<long>(rc.right - rc.left)));
  si.nPos = s.x_offset;
  SetScrollInfo(hwnd, SB_HORZ, &si, FALSE);
  if (!s.header) return;
  WINDOWPOS wp{};
  HDLAYOUT layout{&rc, &wp};
  // The header works out its own position and height for this client area and writes them to wp,
  // which the code below adjusts.
  SendMessageA(s.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
  if (style_of(hwnd) & LVS_NOCOLUMNHEADER) wp.cy = 0;
  // Sideways scrolling moves the header window left and widens it by the same amount, so it still
  // reaches the right edge. An offset of 30, a client of 200 and columns of 150 put it at -30 with
  // a width of 230.
  SetWindowPos(s.header, nullptr, wp.x - s.x_offset, wp.y, std::max(wp.cx + s.x_offset, total_width(s)), wp.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void clamp_top(HWND hwnd, ListState& s) {
  // The last page stays full: 25 rows and a page of 10 limit the top to 15. A page of 0 counts as
  // 1, so the last row can still be reached.
  s.top = std::clamp(s.top, 0, std::max(0, count(s) - std::max(1, page(hwnd, s))));
}

// Every change of the rows or of their place repaints, and the vertical bar follows it: shown
// while more rows are there than the page holds.
void redraw(HWND hwnd) {
  if (auto* s = state_of<ListState>(hwnd); s && !(style_of(hwnd) & LVS_NOSCROLL)) {
    // Clamping comes before the bar is set, so code that changed top or removed rows can rely on
    // this call to show a valid position.
    clamp_top(hwnd, *s);
    set_row_bar(hwnd, s->top, page(hwnd, *s), count(*s));
  }
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Works for rows outside the page too. With top 3, a header of 20 and rows of 17, row 5 starts at
// 54, and rows above the top get positions above the header's lower edge.
RECT row_rect(HWND hwnd, const ListState& s, int i) {
  const int h = row_height(hwnd, s);
  const int top = header_height(hwnd, s) + (i - s.top) * h;
  return RECT{-s.x_offset, top, -s.x_offset + total_width(s), top + h};
}

RECT icon_rect(HWND hwnd, const ListState& s, int i) {
  RECT r = row_rect(hwnd, s, i);
  // From the left of the first column come the indent, counted in icon widths, then the state
  // image, then the icon. With 16-wide images and indent 2 the icon starts 48 to the right.
  const int left = r.left + (s.columns.empty() ? 0 : column_left(s, 0)) + s.rows[i].indent * icon_size(s.small).cx +
                   icon_size(s.state_images).cx;
  return RECT{left, r.top, left + icon_size(s.small).cx, r.bottom};
}

RECT label_rect(HWND hwnd, const ListState& s, int i) {
  RECT r = row_rect(hwnd, s, i);
  const RECT icon = icon_rect(hwnd, s, i);
  const int right = r.left + (s.columns.empty() ? total_width(s) : column_left(s, 0) + s.columns[0].width);
  // A narrow first column can end left of the icon; the maximum then makes the label empty instead
  // of giving it a negative width.
  return RECT{icon.right, r.top, std::max(icon.right, right), r.bottom};
}

// Sends a notification about a row and returns the parent's answer. The row's param is looked up
// before sending, and item -1 sends 0, so notifications about no particular row can use this as
// well.
LRESULT notify_list(HWND hwnd, ListState& s, UINT code, int item, int sub, UINT new_state, UINT old_state,
                    UINT changed, POINT at = {}) {
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.uNewState = new_state;
  nm.uOldState = old_state;
  nm.uChanged = changed;
  nm.ptAction = at;
  nm.lParam = valid(s, item) ? s.rows[item].param : 0;
  return notify(s.parent, hwnd, code, &nm.hdr);
}

UINT key_flags() {
  return (key_held(VK_MENU) ? LVKF_ALT : 0) | (key_held(VK_CONTROL) ? LVKF_CONTROL : 0) |
         (key_held(VK_SHIFT) ? LVKF_SHIFT : 0);
}

// The click notifications use a different structure, which adds the modifier keys. They are read
// now, not at the time the mouse message was posted.
LRESULT notify_activate(HWND hwnd, ListState& s, UINT code, int item, int sub, POINT at) {
  NMITEMACTIVATE nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.ptAction = at;
  nm.lParam = valid(s, item) ? s.rows[item].param : 0;
  nm.uKeyFlags = key_flags();
  return notify(s.parent, hwnd, code, &nm.hdr);
}

// Asks the parent for a callback text (or image); empty when the control went away.
std::string callback_text(HWND hwnd, ListState& s, int item, int sub) {
  // The parent may write into this buffer or point pszText at a string of its own, so both cases
  // are handled below.
  std::vector<char> buf(kCallbackText, '\0');
  NMLVDISPINFOA di{};
  di.item.mask = LVIF_TEXT;
  di.item.iItem = item;
  di.item.iSubItem = sub;
  di.item.pszText = buf.data();
  di.item.cchTextMax = kCallbackText;
  // The row is read without a check, so the caller must have validated the item.
  di.item.lParam = s.rows[item].param;
  notify(s.parent, hwnd, LVN_GETDISPINFOA, &di.hdr);
  const char* p = di.item.pszText;
  // The search for the end stops at the buffer's size for our own buffer and at 0x10000 for the
  // parent's string. A null pointer gives an empty text.
  std::string text = p ? std::string(p, strnlen(p, p == buf.data() ? buf.size() : 0x10000)) : std::string();
  // With LVIF_DI_SETITEM the parent asks for the text to be kept, so the cell becomes an ordinary
  // one and is not asked about again. The row is checked first, as the parent may have deleted it
  // meanwhile.
  if (alive(hwnd, &s) && valid(s, item) && (di.item.mask & LVIF_DI_SETITEM)) {
    Cell& c = cell(s, s.rows[item], sub);
    c.text = text;
    c.callback = false;
  }
  return text;
}

// May call the parent for a callback cell, so callers check alive() before they go on. A missing
// row or cell gives an empty text.
std::string text_of(HWND hwnd, ListState& s, int item, int sub) {
  if (!valid(s, item)) return {};
  const Cell* c = stored_cell(s, s.rows[item], sub);
  if (c && c->callback) return callback_text(hwnd, s, item, sub);
  return c ? c->text : std::string();
}

int image_of(HWND hwnd, ListState& s, int item) {
  if (s.rows[item].image != I_IMAGECALLBACK) return s.rows[item].image;
  // The structure starts at zero, so a parent that does not answer yields image 0. As with texts,
  // the caller must check the control and the row again.
  NMLVDISPINFOA di{};
  di.item.mask = LVIF_IMAGE;
  di.item.iItem = item;
  di.item.lParam = s.rows[item].param;
  notify(s.parent, hwnd, LVN_GETDISPINFOA, &di.hdr);
  return di.item.iImage;
}

// Changes an item's state bits; LVN_ITEMCHANGING may refuse. LVIS_FOCUSED moves from the item
// that had it, and a single-selection list keeps one item selected.
bool set_state(HWND hwnd, ListState& s, int item, UINT mask, UINT state) {
  if (!valid(s, item)) return false;
  if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && (style_of(hwnd) & LVS_SINGLESEL)) {
    // The other selected rows are cleared through set_state() itself, so each one gets its own
    // pair of notifications. The recursion ends there, because clearing a bit does not enter this
    // block.
    for (int i = 0; i < count(s); ++i)
      if (i != item && (s.rows[i].state & LVIS_SELECTED)) {
        set_state(hwnd, s, i, LVIS_SELECTED, 0);
        if (!alive(hwnd, &s)) return false;
      }
  }
  if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) {
    for (int i = 0; i < count(s); ++i)
      if (i != item && (s.rows[i].state & LVIS_FOCUSED)) {
        set_state(hwnd, s, i, LVIS_FOCUSED, 0);
        if (!alive(hwnd, &s)) return false;
      }
  }
  // The calls above ran parent code, which may have removed rows.
  if (!valid(s, item)) return false;
  const UINT old = s.rows[item].state;
  // Only the bits in mask change: a focused row given mask and state LVIS_SELECTED ends up focused
  // and selected.
  const UINT now = (old & ~mask) | (state & mask);
  // Nothing to change counts as success and sends nothing.
  if (now == old) return true;
  if (notify_list(hwnd, s, LVN_ITEMCHANGING, item, 0, now, old, LVIF_STATE)) return false;
  if (!alive(hwnd, &s) || !valid(s, item)) return false;
  // Worked out again from the row's present bits, because the parent may have changed others while
  // it handled LVN_ITEMCHANGING.
  s.rows[item].state = (s.rows[item].state & ~mask) | (state & mask);
  redraw(hwnd);
  // The parent may destroy the control here, and the result is still true, so callers ask alive()
  // before using the state.
  notify_list(hwnd, s, LVN_ITEMCHANGED, item, 0, now, old, LVIF_STATE);
  return true;
}

void set_all_states(HWND hwnd, ListState& s, UINT mask, UINT state) {
  // The count is read on every turn, since a notification may delete rows.
  for (int i = 0; i < count(s); ++i) {
    set_state(hwnd, s, i, mask, state);
    if (!alive(hwnd, &s)) return;
  }
}

// Scrolls by the smallest amount: with a page of 10 and top 0, row 12 gives top 3. The result says
// whether the row exists, not whether anything moved.
bool ensure_visible(HWND hwnd, ListState& s, int item, bool partial_ok) {
  if (!valid(s, item)) return false;
  const int rows = std::max(1, page(hwnd, s));
  const int before = s.top;
  if (item < s.top) s.top = item;
  else if (item >= s.top + rows) s.top = item - rows + 1;
  (void)partial_ok;  // rows are whole: a row is either in the page or not
  if (s.top != before) redraw(hwnd);
  return true;
}

// The user's choice of an item: only it selected (or toggled with Control, a range with Shift),
// and it becomes the focused item and the mark.
void user_select(HWND hwnd, ListState& s, int item, bool toggle, bool range) {
  if (!valid(s, item)) return;
  const bool single = (style_of(hwnd) & LVS_SINGLESEL) != 0;
  if (toggle && !single) {
    // Selection and focus go in one call, so the parent gets one pair of notifications for the
    // row. The selected bit is the opposite of what it was, and focus is always requested.
    set_state(hwnd, s, item, LVIS_SELECTED | LVIS_FOCUSED,
              (s.rows[item].state & LVIS_SELECTED ? 0 : LVIS_SELECTED) | LVIS_FOCUSED);
    if (alive(hwnd, &s)) s.mark = item;
  } else if (range && !single && valid(s, s.mark)) {
    // The range runs between the mark and the item in either direction, and rows outside it are
    // deselected. The mark stays, so further Shift choices turn around the same row.
    const int a = std::min(s.mark, item), b = std::max(s.mark, item);
    for (int i = 0; i < count(s) && alive(hwnd, &s); ++i)
      set_state(hwnd, s, i, LVIS_SELECTED, (i >= a && i <= b) ? LVIS_SELECTED : 0);
    if (alive(hwnd, &s)) set_state(hwnd, s, item, LVIS_FOCUSED, LVIS_FOCUSED);
  } else {
    // The others are cleared before the item is selected. Each turn checks alive() before count()
    // is relied on again, because any notification may end the control.
    for (int i = 0; i < count(s) && alive(hwnd, &s); ++i)
      if (i != item) set_state(hwnd, s, i, LVIS_SELECTED, 0);
    if (alive(hwnd, &s)) set_state(hwnd, s, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    if (alive(hwnd, &s)) s.mark = item;
  }
  if (alive(hwnd, &s)) ensure_visible(hwnd, s, item, false);
}

int hit_test(HWND hwnd, ListState& s, POINT pt, UINT& flags, int* sub) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  flags = 0;
  if (sub) *sub = -1;
  const int header = header_height(hwnd, s);
  if (pt.y < header) flags |= LVHT_ABOVE;
  if (pt.y >= rc.bottom) flags |= LVHT_BELOW;
  if (pt.x < 0) flags |= LVHT_TOLEFT;
  if (pt.x >= rc.right) flags |= LVHT_TORIGHT;
  // Outside the client several flags can be set together, such as above and to the left. Past this
  // point y is not above the rows, so the division below cannot go negative.
  if (flags) return -1;
  // With a header of 20, rows of 17 and top 3, y 60 gives 40 / 17 = 2, so row 5.
  const int item = s.top + (pt.y - header) / row_height(hwnd, s);
  // Columns are measured without scrolling, so the offset is added before comparing.
  const int x = pt.x + s.x_offset;
  if (!valid(s, item) || x >= total_width(s)) {
    flags = LVHT_NOWHERE;
    return -1;
  }
  if (sub) {
    int left = 0;
    for (int c : column_order(s)) {
      // Reports the column's index, found by walking the columns as they appear on the screen.
      if (x >= left && x < left + s.columns[c].width) *sub = c;
      left += s.columns[c].width;
    }
  }
  const RECT icon = icon_rect(hwnd, s, item);
  // The icon is tested first, then the state image directly left of it; the rest of the row counts
  // as label.
  if (pt.x >= icon.left && pt.x < icon.right) flags = LVHT_ONITEMICON;
  else if (s.state_images && pt.x < icon.left && pt.x >= icon.left - icon_size(s.state_images).cx)
    flags = LVHT_ONITEMSTATEICON;
  else
    flags = LVHT_ONITEMLABEL;
  return item;
}

// Keeps the columns and the header's items in step (the header notifies width changes back).
void header_set(ListState& s, int col, UINT mask) {
  if (!s.header || col < 0 || col >= static_cast<int>(s.columns.size())) return;
  const Column& c = s.columns[col];
  HDITEMA hd{};
  // All fields are filled in, but mask says which ones the header takes, so a caller can send just
  // the width.
  hd.mask = mask;
  hd.cxy = c.width;
  hd.pszText = const_cast<char*>(c.text.c_str());
  hd.fmt = HDF_STRING | (c.format & LVCFMT_JUSTIFYMASK);
  hd.iImage = c.image;
  hd.iOrder = c.order;
  // The header reports this change back during the message, so the flag must be set before sending
  // and cleared after.
  s.syncing_header = true;
  SendMessageA(s.header, HDM_SETITEMA, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&hd));
  s.syncing_header = false;
}

void measure(HWND hwnd, ListState& s) {
  if (!(style_of(hwnd) & LVS_OWNERDRAWFIXED) || !s.parent) return;
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = ODT_LISTVIEW;
  mis.CtlID = control_id(hwnd);
  // Offers the height in use as the default, so a parent that leaves it alone changes nothing.
  mis.itemHeight = static_cast<UINT>(row_height(hwnd, s));
  SendMessageA(s.parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
  if (alive(hwnd, &s) && mis.itemHeight > 0) s.item_height = static_cast<int>(mis.itemHeight);
}

int insert_item(HWND hwnd, ListState& s, const LVITEMA& in) {
  // A row is created by its first column; subitems are added afterwards with set_item().
  if (in.iSubItem != 0) return -1;
  Row row;
  if (in.mask & LVIF_TEXT) {
    // The row is still a local here, but its cells already live in the list's table, so moving the
    // row in later needs no copying of text.
    Cell& c = cell(s, row, 0);
    // LPSTR_TEXTCALLBACKA is a marker, not a string, so it must be recognised before the pointer
    // is read.
    c.callback = in.pszText == LPSTR_TEXTCALLBACKA;
    if (!c.callback && in.pszText) c.text = in.pszText;
  }
  if (in.mask & LVIF_IMAGE) row.image = in.iImage;
  if (in.mask & LVIF_PARAM) row.param = in.lParam;
  if (in.mask & LVIF_INDENT) row.indent = in.iIndent;
  // States wait until the row is in place, so that set_state() can notify the parent and enforce
  // single selection.
  const UINT wanted = (in.mask & LVIF_STATE) ? (in.state & in.stateMask) : 0;
  // A position past the end appends, so a large number can stand for the end; a negative one means
  // the front.
  int at = std::clamp(in.iItem, 0, count(s));
  const DWORD st = style_of(hwnd);
  if (st & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
    const Cell* first = stored_cell(s, row, 0);
    const std::string key = first ? first->text : std::string();
    at = count(s);
    for (int i = 0; i < count(s); ++i) {
      const Cell* c = stored_cell(s, s.rows[i], 0);
      const std::string other = c ? c->text : std::string();
      const int order = compare_text(key, other);
      // Strict comparison puts a new row after equal ones in both directions. Inserting b into a,
      // b, c ascending gives position 2.
      if ((st & LVS_SORTASCENDING) ? order < 0 : order > 0) {
        at = i;
        break;
      }
    }
  }
  s.rows.insert(s.rows.begin() + at, std::move(row));
  // The mark follows its row when that row moves down.
  if (s.mark >= at) ++s.mark;
  redraw(hwnd);
  notify_list(hwnd, s, LVN_INSERTITEM, at, 0, 0, 0, 0);
  // Passing the wanted bits as both mask and state can only set bits, never clear them.
  if (wanted && alive(hwnd, &s) && valid(s, at)) set_state(hwnd, s, at, wanted, wanted);
  return at;
}

bool delete_item(HWND hwnd, ListState& s, int item) {
  if (!valid(s, item)) return false;
  // Sent while the row is still there, so the parent can read it and release what its param refers
  // to.
  notify_list(hwnd, s, LVN_DELETEITEM, item, 0, 0, 0, 0);
  if (!alive(hwnd, &s) || !valid(s, item)) return false;
  // The cells go back before the row is erased; afterwards their number would be lost and never
  // reused.
  drop_cells(s, s.rows[item]);
  s.rows.erase(s.rows.begin() + item);
  // Keeps the mark on its row: a mark of 5 becomes 4 when row 2 goes, and none when row 5 itself
  // goes.
  if (s.mark == item) s.mark = -1;
  else if (s.mark > item) --s.mark;
  if (s.pressed == item) s.pressed = -1;
  clamp_top(hwnd, s);
  redraw(hwnd);
  return true;
}

void delete_all(HWND hwnd, ListState& s) {
  if (s.rows.empty()) return;
  // A non-zero answer means the parent does not want a notification for each row.
  const LRESULT quiet = notify_list(hwnd, s, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0);
  if (!alive(hwnd, &s)) return;
  if (!quiet) {
    const int n = count(s);
    // Rows stay in place during this loop, so the index sent is the row's real one. The second
    // test covers a parent that deletes rows itself.
    for (int i = 0; i < n && i < count(s); ++i) {
      notify_list(hwnd, s, LVN_DELETEITEM, i, 0, 0, 0, 0);
      if (!alive(hwnd, &s)) return;
    }
  }
  s.rows.clear();
  // All rows are gone, so the whole table can be dropped at once. The free numbers must go with
  // it, or they would point past the end of the empty table.
  s.cells.clear();
  s.free_cells.clear();
  s.mark = s.pressed = -1;
  s.top = 0;
  redraw(hwnd);
}

BOOL get_item(HWND hwnd, ListState& s, LVITEMA* it) {
  if (!it || !valid(s, it->iItem) || it->iSubItem < 0) return FALSE;
  const int item = it->iItem;
  if (it->mask & LVIF_TEXT) {
    const std::string text = text_of(hwnd, s, item, it->iSubItem);
    // The text may have come from the parent, so the row must still be there before more of it is
    // read.
    if (!alive(hwnd, &s) || !valid(s, item)) return FALSE;
    copy_out(text, it->pszText, it->cchTextMax);
  }
  if (it->mask & LVIF_IMAGE) {
    if (it->iSubItem == 0) {
      it->iImage = image_of(hwnd, s, item);
      if (!alive(hwnd, &s) || !valid(s, item)) return FALSE;
    } else {
      // Subitem images are stored and never asked from the parent; a missing cell has no image.
      const Cell* c = stored_cell(s, s.rows[item], it->iSubItem);
      it->iImage = c ? c->image : I_IMAGENONE;
    }
  }
  if (it->mask & LVIF_STATE) {
    UINT state = s.rows[item].state;
    // The callback mask names state bits that the parent keeps itself. It is asked for only those
    // that the caller wants, and its answer replaces just these bits of the stored state.
    const UINT asked = it->stateMask & s.callback_mask;
    if (asked) {
      NMLVDISPINFOA di{};
      di.item.mask = LVIF_STATE;
      di.item.iItem = item;
      di.item.stateMask = asked;
      di.item.lParam = s.rows[item].param;
      notify(s.parent, hwnd, LVN_GETDISPINFOA, &di.hdr);
      if (!alive(hwnd, &s) || !valid(s, item)) return FALSE;
      state = (state & ~asked) | (di.item.state & asked);
    }
    it->state = state & it->stateMask;
  }
  if (it->mask & LVIF_PARAM) it->lParam = s.rows[item].param;
  if (it->mask & LVIF_INDENT) it->iIndent = s.rows[item].indent;
  return TRUE;
}

BOOL set_item(HWND hwnd, ListState& s, const LVITEMA& in) {
  if (!valid(s, in.iItem) || in.iSubItem < 0) return FALSE;
  const int item = in.iItem;
  Row& r = s.rows[item];
  // Subitem changes take effect without LVN_ITEMCHANGING or LVN_ITEMCHANGED.
  if (in.iSubItem > 0) {
    if (in.mask & LVIF_TEXT) {
      Cell& c = cell(s, r, in.iSubItem);
      c.callback = in.pszText == LPSTR_TEXTCALLBACKA;
      c.text = (!c.callback && in.pszText) ? in.pszText : "";
    }
    if (in.mask & LVIF_IMAGE) cell(s, r, in.iSubItem).image = in.iImage;
    redraw(hwnd);
    return TRUE;
  }
  const UINT other = in.mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_INDENT);
  if (other) {
    // The parent can refuse here, before anything has been changed.
    if (notify_list(hwnd, s, LVN_ITEMCHANGING, item, 0, 0, 0, other)) return FALSE;
    if (!alive(hwnd, &s) || !valid(s, item)) return FALSE;
    // Looked up again, because the parent may have inserted or removed rows and the earlier
    // reference may no longer hold.
    Row& row = s.rows[item];
    if (in.mask & LVIF_TEXT) {
      Cell& c = cell(s, row, 0);
      c.callback = in.pszText == LPSTR_TEXTCALLBACKA;
      c.text = (!c.callback && in.pszText) ? in.pszText : "";
    }
    if (in.mask & LVIF_IMAGE) row.image = in.iImage;
    if (in.mask & LVIF_PARAM) row.param = in.lParam;
    if (in.mask & LVIF_INDENT) row.indent = in.iIndent;
    redraw(hwnd);
    notify_list(hwnd, s, LVN_ITEMCHANGED, item, 0, 0, 0, other);
    if (!alive(hwnd, &s)) return FALSE;
  }
  // State goes through set_state(), which sends its own notifications, so a call that changes text
  // and state produces two pairs.
  if (in.mask & LVIF_STATE) return set_state(hwnd, s, item, in.stateMask, in.state) ? TRUE : FALSE;
  return TRUE;
}

int next_item(ListState& s, int start, UINT flags) {
  // With none of these flags every row matches, so the search simply steps to the neighbour.
  const UINT want = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
  auto matches = [&](int i) {
    const UINT st = s.rows[i].state;
    if ((want & LVNI_FOCUSED) && !(st & LVIS_FOCUSED)) return false;
    if ((want & LVNI_SELECTED) && !(st & LVIS_SELECTED)) return false;
    if ((want & LVNI_CUT) && !(st & LVIS_CUT)) return false;
    if ((want & LVNI_DROPHILITED) && !(st & LVIS_DROPHILITED)) return false;
    return true;
  };
  // A report has no neighbours to the left or right.
  if (flags & (LVNI_TOLEFT | LVNI_TORIGHT)) return -1;
  if (flags & LVNI_ABOVE) {
    // A start past the end begins with the last row, and a start of -1 finds nothing above it.
    for (int i = std::min(start, count(s)) - 1; i >= 0; --i)
      if (matches(i)) return i;
    return -1;
  }
  // The start row itself is not considered; -1 therefore searches from the first row.
  for (int i = start < 0 ? 0 : start + 1; i < count(s); ++i)
    if (matches(i)) return i;
  return -1;
}

int find_item(HWND hwnd, ListState& s, int start, const LVFINDINFOA& fi) {
  const int n = count(s);
  const int first = start < 0 ? 0 : start + 1;
  // Of 5 rows with start 2, the search without wrapping looks at 3 and 4, and with wrapping at 3,
  // 4, 0, 1, 2, so the start row comes last.
  const int limit = (fi.flags & LVFI_WRAP) ? n : n - std::min(first, n);
  const std::string wanted = fi.psz ? fi.psz : "";
  for (int k = 0; k < limit; ++k) {
    const int i = (first + k) % std::max(n, 1);
    // The row count may shrink during the search, because text_of() can call the parent, so each
    // index is checked.
    if (!valid(s, i)) return -1;
    // A search by param ignores texts altogether.
    if (fi.flags & LVFI_PARAM) {
      if (s.rows[i].param == fi.lParam) return i;
      continue;
    }
    if (fi.flags & (LVFI_STRING | LVFI_PARTIAL)) {
      const std::string text = text_of(hwnd, s, i, 0);
      if (!alive(hwnd, &s)) return -1;
      const bool hit = (fi.flags & LVFI_PARTIAL) ? starts_with_ignoring_case(text, wanted)
                                                 : equals_ignoring_case(text, wanted);
      if (hit) return i;
    }
  }
  return -1;
}

BOOL get_item_rect(HWND hwnd, ListState& s, int item, RECT* r) {
  if (!r || !valid(s, item)) return FALSE;
  // The caller passes the wanted part of the row in r->left, which the result then overwrites.
  switch (r->left) {
    case LVIR_BOUNDS: *r = row_rect(hwnd, s, item); return TRUE;
    case LVIR_ICON: *r = icon_rect(hwnd, s, item); return TRUE;
    case LVIR_LABEL: *r = label_rect(hwnd, s, item); return TRUE;
    case LVIR_SELECTBOUNDS: {
      const RECT icon = icon_rect(hwnd, s, item), label = label_rect(hwnd, s, item);
      *r = (s.ex_style & LVS_EX_FULLROWSELECT) ? row_rect(hwnd, s, item) : RECT{icon.left, icon.top, label.right, label.bottom};
      return TRUE;
    }
    default: return FALSE;
  }
}

BOOL get_subitem_rect(HWND hwnd, ListState& s, int item, RECT* r) {
  if (!r || !valid(s, item)) return FALSE;
  // Here top carries the subitem and left the part on the way in. Both are read before the
  // rectangle is written.
  const int sub = r->top;
  const int code = r->left;
  if (sub == 0) {
    r->left = code;
    return get_item_rect(hwnd, s, item, r);
  }
  if (sub < 0 || sub >= static_cast<int>(s.columns.size())) return FALSE;
  const RECT row = row_rect(hwnd, s, item);
  const int left = row.left + column_left(s, sub);
  const int right = left + s.columns[sub].width;
  if (code == LVIR_ICON) *r = RECT{left, row.top, left + icon_size(s.small).cx, row.bottom};
  else *r = RECT{left, row.top, right, row.bottom};
  return TRUE;
}

// The widest text plus 12 for spacing; the first column also needs room for the small icon. A text
// 50 wide beside a 16-wide icon asks for 78. The header's text counts only when asked for.
int auto_width(HWND hwnd, ListState& s, int col, bool use_header) {
  TextMeasure m(hwnd, s.font);
  const int sub = s.columns[col].subitem;
  int width = use_header ? m.width(s.columns[col].text) + 12 : 0;
  for (int i = 0; i < count(s); ++i) {
    const std::string text = text_of(hwnd, s, i, sub);
    // Fetching a text can end the control, so the width found so far is returned without touching
    // the state.
    if (!alive(hwnd, &s)) return width;
    width = std::max(width, m.width(text) + 12 + (col == 0 ? icon_size(s.small).cx : 0));
  }
  return width;
}

void paint(HWND hwnd, ListState& s, HDC dc) {
  RECT client;
  GetClientRect(hwnd, &client);
  const bool owner = (style_of(hwnd) & LVS_OWNERDRAWFIXED) != 0;
  Painter p(dc, s.font);
  p.fill(client, s.back != CLR_INVALID ? s.back : GetSysColor(COLOR_WINDOW));
  // One row more than the whole ones, for the row cut off at the bottom.
  const int rows = page(hwnd, s) + 1;
  for (int i = s.top; i < count(s) && i <= s.top + rows; ++i) {
    const RECT r = row_rect(hwnd, s, i);
    if (r.top >= client.bottom) break;
    const UINT state = s.rows[i].state;
    // A list without focus hides its selection unless LVS_SHOWSELALWAYS is set. The owner-drawn
    // branch below passes the real selected state instead and leaves that choice to the owner.
    const bool selected = (state & LVIS_SELECTED) && (s.focused || (style_of(hwnd) & LVS_SHOWSELALWAYS));
    if (owner) {
      draw_item(s.parent, ODT_LISTVIEW, hwnd, static_cast<UINT>(i),
                ((state & LVIS_SELECTED) ? ODS_SELECTED : 0) | ((state & LVIS_FOCUSED) && s.focused ? ODS_FOCUS : 0) |
                    (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED),
                dc, r, static_cast<ULONG_PTR>(s.rows[i].param));
      // The owner ran its own code, so the state is checked before the next row is read.
      if (!alive(hwnd, &s)) return;
      continue;
    }
    if (!kDrawing || !dc) continue;
    if (s.small) {
      const int image = image_of(hwnd, s, i);
      // The image may have come from the parent, so the rectangle is worked out only after this
      // check.
      if (!alive(hwnd, &s) || !valid(s, i)) return;
      const RECT icon = icon_rect(hwnd, s, i);
      ImageList_Draw(s.small, image, dc, icon.left, icon.top, ILD_TRANSPARENT);
    }
    for (int c : column_order(s)) {
      RECT cellr{r.left + column_left(s, c), r.top, r.left + column_left(s, c) + s.columns[c].width, r.bottom};
      // The first column's text starts after the indent, state image and icon.
      if (c == 0) cellr.left = label_rect(hwnd, s, i).left;
      // The cell is chosen by the column's subitem, not by its position, so columns can show any
      // subitem in any order.
      const std::string text = text_of(hwnd, s, i, s.columns[c].subitem);
      if (!alive(hwnd, &s) || !valid(s, i)) return;
      // Without full-row selection only the first column is highlighted.
      const bool hl = selected && (c == 0 || (s.ex_style & LVS_EX_FULLROWSELECT));
      if (hl) p.fill(cellr, GetSysColor(COLOR_HIGHLIGHT));
      const COLORREF fg = hl ? GetSysColor(COLOR_HIGHLIGHTTEXT) : (s.fore != CLR_INVALID ? s.fore : GetSysColor(COLOR_WINDOWTEXT));
      p.text(cellr.left + 2, cellr.top + 1, text, cellr, fg, CLR_INVALID);
    }
    if ((state & LVIS_FOCUSED) && s.focused) p.focus_rect(label_rect(hwnd, s, i));
  }
}

// The coordinates are signed: while the mouse is captured it can be left of or above the window.
POINT point_of(LPARAM lp) { return POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}; }

// The rows in a new order: order[k] is the position before of the row that goes to k, each
// position once. Returns the new position of the first focused row (-1: none), seen as the rows
// move. The new order is made where the order before last was: a list sorted again and again
// takes no new memory.
template <class Order>
int take_order(ListState& s, const Order& order) {
  const std::size_t n = order.size();
  std::vector<Row>& rows = s.spare_rows;
  // Drops the rows of an earlier order but keeps their memory. The caller must pass one valid
  // position for each present row, since nothing is checked here.
  rows.clear();
  rows.reserve(n);
  int focused = -1;
  // Rows a few places on are fetched while these move: the order leaps through many rows.
  constexpr std::size_t kAhead = 16;
  for (std::size_t k = 0; k < n; ++k) {
    // The test keeps the look-ahead from reading past the end of the order.
    if (k + kAhead < n) __builtin_prefetch(&s.rows[order[k + kAhead]]);
    rows.push_back(s.rows[order[k]]);
    if (focused < 0 && (rows.back().state & LVIS_FOCUSED)) focused = static_cast<int>(k);
  }
  // The old rows become the spare list, ready to be overwritten next time. Cell numbers travel
  // with the rows, so the cells need no change.
  s.rows.swap(rows);
  return focused;
}

// What a sort leaves besides the rows' order: the selection mark on the focused row, the rows
// redrawn, and no notification.
void sorted(HWND hwnd, ListState& s, int focused) {
  s.mark = focused;
  redraw(hwnd);
}

LRESULT on_header_notify(HWND hwnd, ListState& s, NMHDR* hdr, WPARAM wp, LPARAM lp) {
  auto* nm = reinterpret_cast<NMHEADERA*>(hdr);
  if (hdr->code == HDN_ITEMCHANGEDA && nm->pitem && (nm->pitem->mask & HDI_WIDTH) && nm->iItem >= 0 &&
      nm->iItem < static_cast<int>(s.columns.size())) {
    // The user's dragging of a divider reaches the rows here: the new width is copied, then header
    // and rows are laid out with it.
    s.columns[nm->iItem].width = nm->pitem->cxy;
    layout_header(hwnd, s);
    redraw(hwnd);
  }
  if (hdr->code == HDN_ITEMCLICKA && !s.syncing_header)
    notify_list(hwnd, s, LVN_COLUMNCLICK, -1, nm->iItem, 0, 0, 0);
  // A click notification may have ended the control. Changes made by the control itself stop here
  // and are not passed on.
  if (!alive(hwnd, &s) || s.syncing_header) return 0;
  return s.parent ? SendMessageA(s.parent, WM_NOTIFY, wp, lp) : 0;
}

LRESULT handle(HWND hwnd, ListState& s, UINT msg, WPARAM wp, LPARAM lp) {
  const int index = static_cast<int>(static_cast<INT_PTR>(wp));
  switch (msg) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
      const DWORD st = cs ? static_cast<DWORD>(cs->style) : 0;
      DWORD header_style = WS_CHILD | HDS_HORZ | ((st & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS);
      if (!(st & LVS_NOCOLUMNHEADER)) header_style |= WS_VISIBLE;
      HWND header = CreateWindowExA(0, WC_HEADERA, "", header_style, 0, 0, 0, 0, hwnd, nullptr,
                                    cs ? cs->hInstance : nullptr, nullptr);
      // Creating a child can run other code, so the state is checked before the handle is stored.
      // Returning -1 makes the window's creation fail.
      if (!alive(hwnd, &s) || !header) return -1;
      s.header = header;
      // The header was made with no size; this gives it its place, on which all row positions
      // depend.
      layout_header(hwnd, s);
      measure(hwnd, s);
      return 0;
    }
    case WM_DESTROY:
      // Done while the window still exists, so the parent can be told about the rows and release
      // their data.
      delete_all(hwnd, s);
      return 0;
    case WM_NCDESTROY:
      if (!(style_of(hwnd) & LVS_SHAREIMAGELISTS)) {
        for (HIMAGELIST list : {s.normal, s.small, s.state_images})
          if (list) ImageList_Destroy(list);
      }
      s.normal = s.small = s.state_images = nullptr;
      // Leaves the switch so that DefWindowProcA() also sees the message.
      break;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lp);
      if (hdr && hdr->hwndFrom == s.header && s.header) return on_header_notify(hwnd, s, hdr, wp, lp);
      return 0;
    }
    case WM_DRAWITEM: {
      const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      if (dis && dis->hwndItem == s.header && s.parent) return SendMessageA(s.parent, WM_DRAWITEM, wp, lp);
      return 0;
    }
    case LVM_GETITEMCOUNT:
      return count(s);
    case LVM_SETITEMCOUNT:
      // Only reserves memory; no rows appear. A negative count is treated as 0.
      s.rows.reserve(static_cast<std::size_t>(std::max(0, index)));
      return TRUE;
    case LVM_INSERTITEMA: {
      const auto* in = reinterpret_cast<const LVITEMA*>(lp);
      return in ? insert_item(hwnd, s, *in) : -1;
    }
    case LVM_DELETEITEM:
      return delete_item(hwnd, s, index) ? TRUE : FALSE;
    case LVM_DELETEALLITEMS:
      delete_all(hwnd, s);
      return TRUE;
    case LVM_GETITEMA:
      return get_item(hwnd, s, reinterpret_cast<LVITEMA*>(lp));
    case LVM_SETITEMA: {
      const auto* in = reinterpret_cast<const LVITEMA*>(lp);
      return in ? set_item(hwnd, s, *in) : FALSE;
    }
    case LVM_GETITEMTEXTA: {
      auto* it = reinterpret_cast<LVITEMA*>(lp);
      if (!it || !valid(s, index)) return 0;
      const std::string text = text_of(hwnd, s, index, it->iSubItem);
      return copy_out(text, it->pszText, it->cchTextMax);
    }
    case LVM_SETITEMTEXTA: {
      const auto* it = reinterpret_cast<const LVITEMA*>(lp);
      if (!it) return FALSE;
      // A copy is changed because the caller's structure is const and its mask and item number
      // need not be filled in for this message.
      LVITEMA copy = *it;
      copy.mask = LVIF_TEXT;
      copy.iItem = index;
      return set_item(hwnd, s, copy);
    }
    case LVM_SETITEMSTATE: {
      const auto* it = reinterpret_cast<const LVITEMA*>(lp);
      if (!it) return FALSE;
      // Item -1 applies the change to every row, each with its own notifications.
      if (index == -1) {
        set_all_states(hwnd, s, it->stateMask, it->state);
        return TRUE;
      }
      return set_state(hwnd, s, index, it->stateMask, it->state) ? TRUE : FALSE;
    }
    case LVM_GETITEMSTATE:
      return valid(s, index) ? static_cast<LRESULT>(s.rows[index].state & static_cast<UINT>(lp)) : 0;
    case LVM_GETNEXTITEM:
      return next_item(s, index, LOWORD(lp));
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(s.rows.begin(), s.rows.end(), [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; });
    case LVM_GETCALLBACKMASK:
      return static_cast<LRESULT>(s.callback_mask);
    case LVM_SETCALLBACKMASK:
      s.callback_mask = static_cast<UINT>(wp);
      return TRUE;
    case LVM_SORTITEMS:
    case LVM_SORTITEMSEX: {
      auto compare = reinterpret_cast<PFNLVCOMPARE>(lp);
      if (!compare) return FALSE;
      const LPARAM sort = static_cast<LPARAM>(wp);
      // The positions are sorted, on a copy of the item data (LVM_SORTITEMSEX: of the positions
      // before the sort): a comparison that calls back into the control sees the rows unchanged,
      // and no row is copied while the sort runs.
      std::vector<LPARAM> params;
      params.reserve(s.rows.size());
      // Position i of this list stands for row i throughout the sort, so the comparison reads a
      // fixed copy even if the parent changes a row's param meanwhile.
      for (std::size_t i = 0; i < s.rows.size(); ++i)
        params.push_back(msg == LVM_SORTITEMS ? s.rows[i].param : static_cast<LPARAM>(i));
      std::vector<std::size_t> order(params.size());
      for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
      safe_stable_sort(order, [&](std::size_t a, std::size_t b) { return compare(params[a], params[b], sort) < 0; });
      if (!alive(hwnd, &s)) return FALSE;
      // If the comparison added or removed rows, the order no longer fits them; the rows then stay
      // as they are and only the focused row is looked up for the mark.
      const int focused = order.size() == s.rows.size() ? take_order(s, order) : next_item(s, -1, LVNI_FOCUSED);
      sorted(hwnd, s, focused);
      return TRUE;
    }
    case LVM_FINDITEMA: {
      const auto* fi = reinterpret_cast<const LVFINDINFOA*>(lp);
      return fi ? find_item(hwnd, s, index, *fi) : -1;
    }
    case LVM_GETITEMRECT:
      return get_item_rect(hwnd, s, index, reinterpret_cast<RECT*>(lp));
    case LVM_GETSUBITEMRECT:
      return get_subitem_rect(hwnd, s, index, reinterpret_cast<RECT*>(lp));
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* ht = reinterpret_cast<LVHITTESTINFO*>(lp);
      if (!ht) return -1;
      int sub = -1;
      ht->iItem = hit_test(hwnd, s, ht->pt, ht->flags, &sub);
      // The plain hit test leaves the caller's iSubItem untouched.
      if (msg == LVM_SUBITEMHITTEST) ht->iSubItem = ht->iItem >= 0 ? sub : -1;
      return ht->iItem;
    }
    case LVM_GETTOPINDEX:
      return s.top;
    case LVM_GETCOUNTPERPAGE:
      return page(hwnd, s);
    case LVM_ENSUREVISIBLE:
      return ensure_visible(hwnd, s, index, LOWORD(lp) != 0) ? TRUE : FALSE;
    case LVM_SCROLL: {
      const int h = row_height(hwnd, s);
      const int dy = static_cast<int>(lp);
      // The distance is in pixels and is rounded away from zero to whole rows, so a small scroll
      // still moves. With rows of 17, 20 gives 2 rows, -20 gives -2 and 34 gives 2.
      s.top += dy / h + (dy % h != 0 ? (dy > 0 ? 1 : -1) : 0);
      clamp_top(hwnd, s);
      // Here wp is the sideways distance, added to the present offset and kept within the columns'
      // width.
      s.x_offset = std::clamp(s.x_offset + index, 0, max_x_offset(hwnd, s));
      layout_header(hwnd, s);
      redraw(hwnd);
      return TRUE;
    }
    case LVM_REDRAWITEMS:
    case LVM_UPDATE:
    case LVM_ARRANGE:
      redraw(hwnd);
      return TRUE;
    case LVM_GETSTRINGWIDTHA:
      return TextMeasure(hwnd, s.font).width(text_arg(lp));
    case LVM_GETCOLUMNA: {
      auto* c = reinterpret_cast<LVCOLUMNA*>(lp);
      if (!c || index < 0 || index >= static_cast<int>(s.columns.size())) return FALSE;
      const Column& col = s.columns[index];
      if (c->mask & LVCF_FMT) c->fmt = col.format;
      if (c->mask & LVCF_WIDTH) c->cx = col.width;
      if (c->mask & LVCF_TEXT) copy_out(col.text, c->pszText, c->cchTextMax);
      if (c->mask & LVCF_SUBITEM) c->iSubItem = col.subitem;
      if (c->mask & LVCF_IMAGE) c->iImage = col.image;
      if (c->mask & LVCF_ORDER) c->iOrder = col.order;
      return TRUE;
    }
    case LVM_SETCOLUMNA:
    case LVM_INSERTCOLUMNA: {
      const auto* c = reinterpret_cast<const LVCOLUMNA*>(lp);
      if (!c || index < 0) return msg == LVM_INSERTCOLUMNA ? -1 : FALSE;
      int at = index;
      if (msg == LVM_INSERTCOLUMNA) {
        // An index past the end appends the column.
        at = std::min(index, static_cast<int>(s.columns.size()));
        Column col;
        col.subitem = (c->mask & LVCF_SUBITEM) ? c->iSubItem : at;
        col.order = at;
        // Makes room on the screen: orders 0, 1, 2 with a new column at 1 become 0, 2, 3, and the
        // new one takes 1.
        for (Column& other : s.columns)
          if (other.order >= at) ++other.order;
        s.columns.insert(s.columns.begin() + at, col);
        if (s.header) {
          HDITEMA hd{};
          hd.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_ORDER;
          hd.fmt = HDF_STRING;
          hd.pszText = const_cast<char*>("");
          hd.iOrder = at;
          s.syncing_header = true;
          // The header gets an empty item first, so its items match the columns again;
          // header_set() below then fills in the width, text and format.
          SendMessageA(s.header, HDM_INSERTITEMA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&hd));
          s.syncing_header = false;
        }
      } else if (at >= static_cast<int>(s.columns.size())) {
        return FALSE;
      }
      Column& col = s.columns[at];
      // The first column is left-aligned whatever the caller asks; its other format bits are kept.
      if (c->mask & LVCF_FMT) col.format = at == 0 ? LVCFMT_LEFT | (c->fmt & ~LVCFMT_JUSTIFYMASK) : c->fmt;
      if (c->mask & LVCF_WIDTH) col.width = std::max(0, c->cx);
      if (c->mask & LVCF_TEXT) col.text = c->pszText ? c->pszText : "";
      // When inserting, the subitem was already chosen above, with the column's position as the
      // default.
      if ((c->mask & LVCF_SUBITEM) && msg == LVM_SETCOLUMNA) col.subitem = c->iSubItem;
      if (c->mask & LVCF_IMAGE) col.image = c->iImage;
      header_set(s, at, HDI_WIDTH | HDI_TEXT | HDI_FORMAT);
      layout_header(hwnd, s);
      redraw(hwnd);
      return msg == LVM_INSERTCOLUMNA ? at : TRUE;
    }
    case LVM_DELETECOLUMN:
      if (index < 0 || index >= static_cast<int>(s.columns.size())) return FALSE;
      s.columns.erase(s.columns.begin() + index);
      for (std::size_t i = 0; i < s.columns.size(); ++i)
        if (s.columns[i].order > index) --s.columns[i].order;
      if (s.header) {
        s.syncing_header = true;
        SendMessageA(s.header, HDM_DELETEITEM, static_cast<WPARAM>(index), 0);
        s.syncing_header = false;
      }
      layout_header(hwnd, s);
      redraw(hwnd);
      return TRUE;
    case LVM_GETCOLUMNWIDTH:
      return index >= 0 && index < static_cast<int>(s.columns.size()) ? s.columns[index].width : 0;
    case LVM_SETCOLUMNWIDTH: {
      if (index < 0 || index >= static_cast<int>(s.columns.size())) return FALSE;
      // The width is a signed 16-bit number: without the cast, the negative values that ask for
      // automatic width would turn into large positive ones.
      const int cx = static_cast<SHORT>(LOWORD(lp));
      int width = cx;
      if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
        width = auto_width(hwnd, s, index, cx == LVSCW_AUTOSIZE_USEHEADER);
        // Measuring may ask the parent for texts, and the parent could remove the column while
        // answering.
        if (!alive(hwnd, &s) || index >= static_cast<int>(s.columns.size())) return FALSE;
      }
      s.columns[index].width = std::max(0, width);
      header_set(s, index, HDI_WIDTH);
      layout_header(hwnd, s);
      redraw(hwnd);
      return TRUE;
    }
    case LVM_GETHEADER:
      return reinterpret_cast<LRESULT>(s.header);
    case LVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(wp == LVSIL_NORMAL ? s.normal : wp == LVSIL_SMALL ? s.small
                                                                                          : wp == LVSIL_STATE ? s.state_images
                                                                                                              : nullptr);
    case LVM_SETIMAGELIST: {
      HIMAGELIST* slot = wp == LVSIL_NORMAL ? &s.normal : wp == LVSIL_SMALL ? &s.small : wp == LVSIL_STATE ? &s.state_images : nullptr;
      if (!slot) return 0;
      // The old list is returned, not destroyed, so from here on it is up to the caller. The new
      // one is destroyed with the control unless LVS_SHAREIMAGELISTS is set.
      HIMAGELIST old = *slot;
      *slot = reinterpret_cast<HIMAGELIST>(lp);
      redraw(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETBKCOLOR:
      return static_cast<LRESULT>(s.back == CLR_INVALID ? GetSysColor(COLOR_WINDOW) : s.back);
    case LVM_SETBKCOLOR:
      s.back = static_cast<COLORREF>(lp);
      redraw(hwnd);
      return TRUE;
    case LVM_GETTEXTCOLOR:
      return static_cast<LRESULT>(s.fore == CLR_INVALID ? GetSysColor(COLOR_WINDOWTEXT) : s.fore);
    case LVM_SETTEXTCOLOR:
      s.fore = static_cast<COLORREF>(lp);
      redraw(hwnd);
      return TRUE;
    case LVM_GETTEXTBKCOLOR:
      return static_cast<LRESULT>(s.text_back == CLR_INVALID ? GetSysColor(COLOR_WINDOW) : s.text_back);
    case LVM_SETTEXTBKCOLOR:
      s.text_back = static_cast<COLORREF>(lp);
      redraw(hwnd);
      return TRUE;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD old = s.ex_style;
      // A mask of 0 means all bits are replaced. Otherwise the rest stay: 0x21 with mask 0x20 and
      // value 0 becomes 0x01.
      const DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFFu;
      s.ex_style = (s.ex_style & ~mask) | (static_cast<DWORD>(lp) & mask);
      redraw(hwnd);
      return static_cast<LRESULT>(old);
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return static_cast<LRESULT>(s.ex_style);
    case LVM_GETSELECTIONMARK:
      return s.mark;
    case LVM_SETSELECTIONMARK: {
      const int old = s.mark;
      s.mark = static_cast<int>(lp);
      return old;
    }
    case LVM_GETVIEWRECT:
      if (auto* r = reinterpret_cast<RECT*>(lp)) {
        *r = RECT{-s.x_offset, header_height(hwnd, s) - s.top * row_height(hwnd, s), 0, 0};
        r->right = r->left + total_width(s);
        r->bottom = r->top + count(s) * row_height(hwnd, s);
        return TRUE;
      }
      return FALSE;
    case LVM_GETORIGIN:
      if (auto* pt = reinterpret_cast<POINT*>(lp)) *pt = POINT{0, 0};
      return FALSE;
    case LVM_EDITLABELA:
    case LVM_GETEDITCONTROL:
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      if (!alive(hwnd, &s)) return 0;
      UINT flags = 0;
      const int item = hit_test(hwnd, s, point_of(lp), flags, nullptr);
      if (msg == WM_LBUTTONDOWN) {
        if (item >= 0) {
          user_select(hwnd, s, item, (wp & MK_CONTROL) != 0, (wp & MK_SHIFT) != 0);
        } else if (!(wp & (MK_CONTROL | MK_SHIFT))) {
          set_all_states(hwnd, s, LVIS_SELECTED, 0);
        }
      } else if (item >= 0 && !(s.rows[item].state & LVIS_SELECTED)) {
        user_select(hwnd, s, item, false, false);
      }
      if (!alive(hwnd, &s)) return 0;
      // The press is recorded before the capture is taken. It later becomes either a drag or a
      // click, and press_pending says that this is still open.
      s.press_pending = true;
      s.press_right = msg == WM_RBUTTONDOWN;
      s.pressed = item;
      s.press_at = point_of(lp);
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE: {
      // Checking the buttons too covers a release that this window never saw.
      if (!s.press_pending || !(wp & (MK_LBUTTON | MK_RBUTTON))) return 0;
      const POINT pt = point_of(lp);
      if (!past_drag_threshold(s.press_at, pt)) return 0;
      // Cleared first, so one press starts at most one drag and the later release does not count
      // as a click.
      s.press_pending = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      // The row may have gone since the press. The notification carries the point where the press
      // began, not the present one.
      if (valid(s, s.pressed))
        notify_list(hwnd, s, s.press_right ? LVN_BEGINRDRAG : LVN_BEGINDRAG, s.pressed, 0, 0, 0, 0, s.press_at);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      // Read before ReleaseCapture(), whose WM_CAPTURECHANGED clears press_pending. The release
      // must also be of the same button as the press.
      const bool was = s.press_pending && s.press_right == (msg == WM_RBUTTONUP);
      s.press_pending = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      if (!was) return 0;
      UINT flags = 0;
      int sub = -1;
      // The click is reported for the row under the release, which may be another than the pressed
      // one, or -1.
      const int item = hit_test(hwnd, s, point_of(lp), flags, &sub);
      if (msg == WM_LBUTTONUP) {
        notify_activate(hwnd, s, NM_CLICK, item, sub, point_of(lp));
        return 0;
      }
      // An answer of 0 to the right click lets the context menu message follow; it takes screen
      // coordinates.
      if (!notify_activate(hwnd, s, NM_RCLICK, item, sub, point_of(lp)) && alive(hwnd, &s)) {
        POINT screen = point_of(lp);
        ClientToScreen(hwnd, &screen);
        SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(screen.x, screen.y));
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
      UINT flags = 0;
      int sub = -1;
      const int item = hit_test(hwnd, s, point_of(lp), flags, &sub);
      notify_activate(hwnd, s, msg == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_RDBLCLK, item, sub, point_of(lp));
      if (msg == WM_LBUTTONDBLCLK && item >= 0 && alive(hwnd, &s))
        notify_activate(hwnd, s, LVN_ITEMACTIVATE, item, sub, point_of(lp));
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Another window took the mouse, or the capture was released, so the press can no longer
      // become a click or a drag.
      if (reinterpret_cast<HWND>(lp) != hwnd) s.press_pending = false;
      return 0;
    case WM_KEYDOWN: {
      NMLVKEYDOWN kd{};
      kd.wVKey = static_cast<WORD>(wp);
      kd.flags = 0;
      notify(s.parent, hwnd, LVN_KEYDOWN, &kd.hdr);
      // The parent sees the key before it acts and may empty the list. With no rows the clamp
      // below would have an upper limit of -1.
      if (!alive(hwnd, &s) || s.rows.empty()) return 0;
      const int focus = next_item(s, -1, LVNI_FOCUSED);
      const int rows = std::max(1, page(hwnd, s));
      int to = focus;
      switch (wp) {
        case VK_UP: to = focus < 0 ? 0 : focus - 1; break;
        // With no focused row, focus is -1 and this gives the first row.
        case VK_DOWN: to = focus + 1; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = count(s) - 1; break;
        case VK_PRIOR: to = focus - rows; break;
        case VK_NEXT: to = focus + rows; break;
        case VK_SPACE:
          if (focus >= 0 && key_held(VK_CONTROL)) user_select(hwnd, s, focus, true, false);
          return 0;
        default: return 0;
      }
      to = std::clamp(to, 0, count(s) - 1);
      if (key_held(VK_CONTROL) && !(style_of(hwnd) & LVS_SINGLESEL)) {
        // Control moves the focus alone and leaves the selection, so that Control with Space can
        // then flip single rows.
        set_state(hwnd, s, to, LVIS_FOCUSED, LVIS_FOCUSED);
        if (alive(hwnd, &s)) ensure_visible(hwnd, s, to, false);
      } else {
        user_select(hwnd, s, to, false, key_held(VK_SHIFT));
      }
      return 0;
    }
    case WM_CHAR: {
      // Control characters such as Enter and Escape start no search.
      if (wp < 0x20 || s.rows.empty()) return 0;
      const char key[2] = {static_cast<char>(wp), 0};
      LVFINDINFOA fi{};
      fi.flags = LVFI_PARTIAL | LVFI_STRING | LVFI_WRAP;
      fi.psz = key;
      // Starts after the focused row and wraps, so pressing the same letter again moves through
      // all rows that begin with it.
      const int found = find_item(hwnd, s, next_item(s, -1, LVNI_FOCUSED), fi);
      if (found >= 0 && alive(hwnd, &s)) user_select(hwnd, s, found, false, false);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      s.focused = true;
      redraw(hwnd);
      notify_code(s.parent, hwnd, NM_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s.focused = false;
      redraw(hwnd);
      notify_code(s.parent, hwnd, NM_KILLFOCUS);
      return 0;
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wp);
      // The header gets the font first, because layout_header() then asks it for a height that may
      // depend on it.
      if (s.header) SendMessageA(s.header, WM_SETFONT, wp, lp);
      if (!alive(hwnd, &s)) return 0;
      layout_header(hwnd, s);
      measure(hwnd, s);
      if (LOWORD(lp)) redraw(hwnd);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
    case WM_SIZE:
      layout_header(hwnd, s);
      redraw(hwnd);
      return 0;
    case WM_MOUSEWHEEL:
      s.top += wheel_rows(wp);
      redraw(hwnd);
      return 0;
    case WM_VSCROLL: {
      s.top = scrolled_top(wp, s.top, std::max(1, page(hwnd, s)), count(s));
      clamp_top(hwnd, s);
      redraw(hwnd);
      return 0;
    }
    case WM_HSCROLL: {
      switch (LOWORD(wp)) {
        case SB_LINELEFT: s.x_offset -= 8; break;
        case SB_LINERIGHT: s.x_offset += 8; break;
        case SB_THUMBPOSITION:
        // The position comes in 16 bits of the message, so it cannot exceed 65535 here.
        case SB_THUMBTRACK: s.x_offset = HIWORD(wp); break;
        default: break;
      }
      s.x_offset = std::clamp(s.x_offset, 0, max_x_offset(hwnd, s));
      // The header must move with the rows, or its titles would no longer stand above their
      // columns.
      layout_header(hwnd, s);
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

}  // namespace

LRESULT CALLBACK listview_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return control_proc<ListState>(hwnd, msg, wp, lp, parented_state<ListState>, handle);
}

}  // namespace qv::user::controls

// Puts the rows in an order worked out by the caller, without a comparison callback: order[k]
// names the present row that goes to k, so 2, 0, 1 brings row 2 to the front. Selection mark and
// repaint follow as after a sort, and no notification is sent.
BOOL qv_ListView_SetItemOrder(HWND hwnd, const UINT* order, UINT count) {
  using namespace qv::user::controls;
  auto* s = state_of<ListState>(hwnd);
  // The state is changed directly and not through a message, so the call must come from the thread
  // that owns the window.
  if (!s || GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId()) return FALSE;
  // An empty list accepts a null order.
  if (count != s->rows.size() || (count > 0 && !order)) return FALSE;
  std::vector<bool> seen(count, false);
  for (UINT k = 0; k < count; ++k) {
    // The range is tested before seen is indexed. With as many entries as rows, each in range and
    // none repeated, every row is placed exactly once; 0, 0, 1 is refused before any row has
    // moved.
    if (order[k] >= count || seen[order[k]]) return FALSE;
    seen[order[k]] = true;
  }
  sorted(hwnd, *s, take_order(*s, std::span<const UINT>(order, count)));
  return TRUE;
}
