// The SysTabControl32 class: one row of tabs, each as wide as its text, the selected one drawn
// raised and joined to the display area below the row.
#include <algorithm>
#include <string>
#include <vector>

#include "common.h"
#include "draw.h"
#include "user/commctrl.h"

namespace qv::user::controls {
namespace {

constexpr int kPadX = 6;     // text inset of a tab
constexpr int kPadY = 3;
// Also the left and top margin of the row, which gives the selected tab room to grow without
// leaving the client area.
constexpr int kRaise = 2;    // how far the selected tab stands out
constexpr int kBorder = 2;   // the display area's frame

struct Tab {
  std::string text;
  int image = -1;
  LPARAM param = 0;
  DWORD state = 0;
};

// The two indexes refer to tabs, with -1 meaning none, and must be adjusted whenever tabs are
// inserted or removed. The image list and font are borrowed: they are stored and handed back but
// not destroyed here.
struct TabState : WindowState {
  HWND parent = nullptr;
  std::vector<Tab> tabs;
  int selected = -1;
  int focus = -1;
  HIMAGELIST images = nullptr;
  HFONT font = nullptr;
};

// Equals the bottom edge of the rectangles from layout. A line height of 13 gives 13 + 6 + 2 = 21.
int row_height(HWND hwnd, TabState& s) {
  TextMeasure m(hwnd, effective_font(s.font));
  return m.line_height() + 2 * kPadY + kRaise;
}

// The tabs' rectangles in client coordinates, in order.
std::vector<RECT> layout(HWND hwnd, TabState& s) {
  std::vector<RECT> rects;
  TextMeasure m(hwnd, effective_font(s.font));
  const int height = m.line_height() + 2 * kPadY;
  // These are the unselected sizes; hit_test and paint enlarge the selected tab themselves.
  int x = kRaise;
  for (const Tab& tab : s.tabs) {
    // A text 40 pixels wide with an image takes 40 + 12 + 16 + 3 = 71, so as the first tab it runs
    // from 2 to 73 and the next one starts at 73.
    const int width = m.width(tab.text) + 2 * kPadX + (tab.image >= 0 ? 16 + kPadX / 2 : 0);
    rects.push_back(RECT{x, kRaise, x + width, kRaise + height});
    x += width;
  }
  return rects;
}

bool valid(const TabState& s, int index) { return index >= 0 && index < static_cast<int>(s.tabs.size()); }

int hit_test(HWND hwnd, TabState& s, POINT pt) {
  const std::vector<RECT> rects = layout(hwnd, s);
  for (size_t i = 0; i < rects.size(); ++i) {
    RECT r = rects[i];
    // The enlarged selected tab overlaps its neighbours. The first match wins, so a point in the
    // overlap goes to the tab with the lower index.
    if (static_cast<int>(i) == s.selected) InflateRect(&r, kRaise, kRaise);
    if (PtInRect(&r, pt)) return static_cast<int>(i);
  }
  return -1;
}

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// The user's choice of a tab: the parent may refuse it in TCN_SELCHANGING.
void choose(HWND hwnd, TabState& s, int index) {
  // Ignoring bad indexes here lets the arrow keys pass selected - 1 or selected + 1 unchecked.
  // Choosing the current tab again sends no notifications.
  if (!valid(s, index) || index == s.selected) return;
  // Asked before anything changes, so a parent that queries the selection now still gets the old
  // tab. A nonzero answer keeps it.
  if (notify_code(s.parent, hwnd, TCN_SELCHANGING)) return;
  // Updated before TCN_SELCHANGE goes out, because the parent usually reads the new selection
  // while handling it.
  s.selected = s.focus = index;
  redraw(hwnd);
  notify_code(s.parent, hwnd, TCN_SELCHANGE);
}

// The caller's mask decides which fields are filled in; the others keep what the caller had in
// them.
void read_item(const Tab& tab, TCITEMA* item) {
  if (item->mask & TCIF_TEXT) copy_out(tab.text, item->pszText, item->cchTextMax);
  if (item->mask & TCIF_IMAGE) item->iImage = tab.image;
  if (item->mask & TCIF_PARAM) item->lParam = tab.param;
  if (item->mask & TCIF_STATE) item->dwState = tab.state & item->dwStateMask;
}

void write_item(Tab& tab, const TCITEMA* item) {
  if (item->mask & TCIF_TEXT) tab.text = text_arg(reinterpret_cast<LPARAM>(item->pszText));
  if (item->mask & TCIF_IMAGE) tab.image = item->iImage;
  if (item->mask & TCIF_PARAM) tab.param = item->lParam;
  // Only the bits in dwStateMask change. With state 3, mask 2 and dwState 0 the result is (3 & ~2)
  // | 0 = 1.
  if (item->mask & TCIF_STATE) tab.state = (tab.state & ~item->dwStateMask) | (item->dwState & item->dwStateMask);
}

void paint(HWND hwnd, TabState& s, HDC dc) {
  if (!kDrawing || !dc) return;
  Painter p(dc, effective_font(s.font));
  RECT client;
  GetClientRect(hwnd, &client);
  p.fill(client, GetSysColor(COLOR_BTNFACE));
  const int top = row_height(hwnd, s);
  // The body frame is drawn before the tabs and starts one pixel above the row's bottom, so the
  // tabs painted afterwards cover that part of its top line.
  RECT body{client.left, top - 1, client.right, client.bottom};
  p.frame(body, GetSysColor(COLOR_BTNSHADOW));
  const std::vector<RECT> rects = layout(hwnd, s);
  for (size_t i = 0; i < rects.size(); ++i) {
    RECT r = rects[i];
    const bool selected = static_cast<int>(i) == s.selected;
    if (selected) r.top -= kRaise, r.left -= kRaise, r.right += kRaise, r.bottom += 1;
    p.fill(r, GetSysColor(COLOR_BTNFACE));
    p.frame(RECT{r.left, r.top, r.right, r.bottom + (selected ? 0 : 1)}, GetSysColor(COLOR_BTNSHADOW));
    // Wipes out the selected tab's own lower frame line so that it opens into the display area.
    // With a row height of 21, r.bottom is 22 and the fill runs from 21 to 23, leaving the side
    // lines in place.
    if (selected) p.fill(RECT{r.left + 1, r.bottom - 1, r.right - 1, r.bottom + 1}, GetSysColor(COLOR_BTNFACE));
    int x = r.left + kPadX;
    if (s.tabs[i].image >= 0 && s.images) {
      ImageList_Draw(s.images, s.tabs[i].image, dc, x, r.top + kPadY, ILD_TRANSPARENT);
      x += 16 + kPadX / 2;
    }
    p.text(x, r.top + kPadY, s.tabs[i].text, r, GetSysColor(COLOR_BTNTEXT), CLR_INVALID);
    // The mark depends on the keyboard focus, which is why WM_SETFOCUS and WM_KILLFOCUS both ask
    // for a repaint.
    if (selected && GetFocus() == hwnd) p.focus_rect(RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2});
  }
}

LRESULT handle(HWND hwnd, TabState& s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case TCM_GETITEMCOUNT:
      return static_cast<LRESULT>(s.tabs.size());
    case TCM_INSERTITEMA: {
      const auto* item = reinterpret_cast<const TCITEMA*>(lp);
      if (!item) return -1;
      // An index past the end appends: 99 with three tabs becomes 3. A negative one inserts at the
      // front.
      const int at = std::clamp(static_cast<int>(wp), 0, static_cast<int>(s.tabs.size()));
      Tab tab;
      write_item(tab, item);
      s.tabs.insert(s.tabs.begin() + at, tab);
      // Keeps the same tab selected when it moves right: with tab 1 selected, an insert at 1 makes
      // it 2.
      if (s.selected >= at) ++s.selected;
      if (s.focus >= at) ++s.focus;
      // When nothing is selected, tab 0 becomes the selection, wherever the new tab went, and the
      // parent is not notified.
      if (s.selected < 0) s.selected = s.focus = 0;
      redraw(hwnd);
      return at;
    }
    case TCM_GETITEMA: {
      auto* item = reinterpret_cast<TCITEMA*>(lp);
      if (!item || !valid(s, static_cast<int>(wp))) return FALSE;
      read_item(s.tabs[wp], item);
      return TRUE;
    }
    case TCM_SETITEMA: {
      const auto* item = reinterpret_cast<const TCITEMA*>(lp);
      if (!item || !valid(s, static_cast<int>(wp))) return FALSE;
      write_item(s.tabs[wp], item);
      redraw(hwnd);
      return TRUE;
    }
    case TCM_DELETEITEM: {
      const int at = static_cast<int>(wp);
      if (!valid(s, at)) return FALSE;
      s.tabs.erase(s.tabs.begin() + at);
      // Removing the selected tab leaves none selected, as the control does.
      if (s.selected == at) s.selected = -1;
      else if (s.selected > at) --s.selected;
      // The focus index is pulled back only if it now lies past the end; removing the last
      // remaining tab leaves -1.
      if (s.focus >= static_cast<int>(s.tabs.size())) s.focus = static_cast<int>(s.tabs.size()) - 1;
      redraw(hwnd);
      return TRUE;
    }
    case TCM_DELETEALLITEMS:
      s.tabs.clear();
      s.selected = s.focus = -1;
      redraw(hwnd);
      return TRUE;
    case TCM_GETCURSEL:
      return s.selected;
    case TCM_SETCURSEL: {
      const int old = s.selected;
      if (!valid(s, static_cast<int>(wp))) return -1;
      // Unlike choose, this sends no notifications, so the parent can set the tab without being
      // called back. The result is the previous index, or -1 if there was none or wp is out of
      // range.
      s.selected = s.focus = static_cast<int>(wp);
      redraw(hwnd);
      return old;
    }
    case TCM_GETCURFOCUS:
      return s.focus;
    case TCM_SETCURFOCUS:
      // Moving the focus also selects, and it goes through choose so that the parent can refuse.
      if (valid(s, static_cast<int>(wp))) choose(hwnd, s, static_cast<int>(wp));
      return 0;
    case TCM_GETROWCOUNT:
      return s.tabs.empty() ? 0 : 1;
    case TCM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r || !valid(s, static_cast<int>(wp))) return FALSE;
      *r = layout(hwnd, s)[wp];
      return TRUE;
    }
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lp);
      if (!info) return -1;
      const int index = hit_test(hwnd, s, info->pt);
      info->flags = index < 0 ? TCHT_NOWHERE : TCHT_ONITEMLABEL;
      return index;
    }
    case TCM_ADJUSTRECT: {
      // FALSE: the display area of a window rectangle; TRUE: the window rectangle of one.
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r) return 0;
      // With a row height of 21, FALSE turns (0, 0, 200, 100) into (2, 23, 198, 98), and TRUE
      // turns that back into the first rectangle.
      const int top = row_height(hwnd, s);
      if (wp) {
        r->left -= kBorder, r->right += kBorder, r->bottom += kBorder, r->top -= top + kBorder;
      } else {
        r->left += kBorder, r->right -= kBorder, r->bottom -= kBorder, r->top += top + kBorder;
      }
      return 0;
    }
    case TCM_SETIMAGELIST: {
      HIMAGELIST old = s.images;
      s.images = reinterpret_cast<HIMAGELIST>(lp);
      redraw(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(s.images);
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) redraw(hwnd);
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_GETDLGCODE:
      // Inside a dialog the arrow keys would otherwise move between controls and not reach
      // WM_KEYDOWN.
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
      const POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      const int index = hit_test(hwnd, s, pt);
      if (index < 0) return 0;
      if (!(style_of(hwnd) & TCS_FOCUSNEVER)) SetFocus(hwnd);
      choose(hwnd, s, index);
      // Sent for a click on any tab, even if it was already selected or the parent refused the
      // change.
      notify_code(s.parent, hwnd, NM_CLICK);
      return 0;
    }
    case WM_KEYDOWN: {
      NMTCKEYDOWN key{};
      key.wVKey = static_cast<WORD>(wp);
      key.flags = static_cast<UINT>(HIWORD(lp));
      // The parent hears of the key first, and s.selected is read only afterwards, so a selection
      // it makes here is the one the arrow moves from. With none selected, VK_RIGHT picks tab 0
      // and VK_LEFT does nothing.
      notify(s.parent, hwnd, TCN_KEYDOWN, &key.hdr);
      if (wp == VK_LEFT) choose(hwnd, s, s.selected - 1);
      else if (wp == VK_RIGHT) choose(hwnd, s, s.selected + 1);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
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

}  // namespace

// The handler uses s.parent but does not assign it, so it must be in place before the first
// notification.
LRESULT CALLBACK tab_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return control_proc<TabState>(hwnd, msg, wp, lp, parented_state<TabState>, handle);
}

}  // namespace qv::user::controls
