// The SysHeader32 class: a row of column captions with widths, formats (owner-drawn ones drawn
// by the parent through WM_DRAWITEM), item data, images and order; clicks (HDS_BUTTONS) and
// divider tracking with their notifications.
#include <algorithm>
#include <cstdlib>

#include "common.h"
#include "draw.h"
#include "user/commctrl.h"

namespace qv::user::controls {
namespace {

// Keeps a header's items in index order and works out display order, rectangles and hit areas
// afresh from their widths and order values whenever they are needed. Messages enter through
// header_proc and reach handle, which edits the HeaderState that paint, hit and item_rect read.
// HDM_SETITEM and divider drags both go through set_item, so the parent can refuse either.
// Notifications run the parent's code, which may delete items or destroy the window, so code that
// goes on using the state after one first checks alive and valid.
constexpr int kDividerSlack = 4;  // pixels either side of a divider that grab it

struct HeaderItem {
  int width = 0;
  std::string text;
  HBITMAP bitmap = nullptr;
  int format = HDF_LEFT | HDF_STRING;
  LPARAM param = 0;
  int image = 0;
  // Position in the displayed row, independent of the item's index in the vector; renumber keeps
  // these values at 0 to n - 1 without gaps.
  int order = 0;
};

// The font, image list and bitmaps are handles held for the callers; nothing here deletes them.
struct HeaderState : WindowState {
  HWND parent = nullptr;
  std::vector<HeaderItem> items;
  HFONT font = nullptr;
  HIMAGELIST images = nullptr;
  int tracking = -1;  // item whose divider is dragged
  // Mouse x and item width at the press. A drag computes its width from this pair rather than from
  // the previous move, so clamping at 0 loses nothing when the mouse comes back.
  int track_x = 0;
  int track_width = 0;
  int pressed = -1;   // item pressed as a button
};

// Compares the address without reading through s, which may already be freed; a new window that
// reuses the handle value has another state and fails the test too.
bool alive(HWND hwnd, const HeaderState* s) { return IsWindow(hwnd) && state_of<HeaderState>(hwnd) == s; }

bool valid(const HeaderState& s, int i) { return i >= 0 && i < static_cast<int>(s.items.size()); }

// Item indexes in display order.
std::vector<int> display_order(const HeaderState& s) {
  std::vector<int> order(s.items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // Stable, so items that share an order value keep their index order and the result is
  // deterministic.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return s.items[a].order < s.items[b].order; });
  return order;
}

// Closes gaps and settles ties after an insert, delete or move: orders 0, 2, 5 become 0, 1, 2.
void renumber(HeaderState& s) {
  const std::vector<int> order = display_order(s);
  for (std::size_t pos = 0; pos < order.size(); ++pos) s.items[order[pos]].order = static_cast<int>(pos);
}

// Adds up the widths of the items displayed before this one; an index that is not in the list
// gives an empty rectangle.
RECT item_rect(HWND hwnd, const HeaderState& s, int index) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int left = 0;
  for (int i : display_order(s)) {
    if (i == index) return RECT{left, 0, left + s.items[i].width, rc.bottom};
    left += s.items[i].width;
  }
  return RECT{0, 0, 0, 0};
}

int height(HWND hwnd, const HeaderState& s) { return TextMeasure(hwnd, s.font).line_height() + 6; }

// A point above, below or left of the client area yields only those flags and item -1. Otherwise
// dividers win over item bodies: with widths 50 and 30, x 46 to 54 is the first divider, 55 to 75
// the second item, 76 to 84 its divider, and 85 onwards HHT_TORIGHT.
void hit(HWND hwnd, const HeaderState& s, POINT pt, UINT& flags, int& item) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  flags = 0;
  item = -1;
  if (pt.y < 0) flags |= HHT_ABOVE;
  if (pt.y >= rc.bottom) flags |= HHT_BELOW;
  if (pt.x < 0) flags |= HHT_TOLEFT;
  if (flags) return;
  int left = 0;
  for (int i : display_order(s)) {
    const int right = left + s.items[i].width;
    if (std::abs(pt.x - right) <= kDividerSlack) {
      flags = HHT_ONDIVIDER;
      item = i;
      return;
    }
    if (pt.x >= left && pt.x < right) {
      flags = HHT_ONHEADER;
      item = i;
    }
    left = right;
  }
  if (item < 0) flags = pt.x >= left ? HHT_TORIGHT : HHT_NOWHERE;
}

// The result is the parent's answer; for HDN_ITEMCHANGING and HDN_BEGINTRACK the callers take
// nonzero as a refusal.
LRESULT notify_header(HWND hwnd, HeaderState& s, UINT code, int item, HDITEMA* pitem, int button = 0) {
  NMHEADERA nm{};
  nm.iItem = item;
  nm.iButton = button;
  nm.pitem = pitem;
  return notify(s.parent, hwnd, code, &nm.hdr);
}

// Copies just the fields named in the mask. HDI_ORDER is left to the callers, because a new order
// also moves the other items; callback text is stored as an empty caption.
void apply(HeaderItem& it, const HDITEMA& in) {
  if (in.mask & HDI_WIDTH) it.width = std::max(0, in.cxy);
  if (in.mask & HDI_TEXT) it.text = (in.pszText && in.pszText != LPSTR_TEXTCALLBACKA) ? in.pszText : "";
  if (in.mask & HDI_FORMAT) it.format = in.fmt;
  if (in.mask & HDI_LPARAM) it.param = in.lParam;
  if (in.mask & HDI_BITMAP) it.bitmap = in.hbm;
  if (in.mask & HDI_IMAGE) it.image = in.iImage;
}

// HDM_SETITEM and the user's width changes: HDN_ITEMCHANGING may refuse.
bool set_item(HWND hwnd, HeaderState& s, int index, const HDITEMA& in) {
  if (!valid(s, index)) return false;
  // The parent gets a copy, so whatever it writes there does not reach the stored item.
  HDITEMA copy = in;
  if (notify_header(hwnd, s, HDN_ITEMCHANGINGA, index, &copy)) return false;
  // The item may have been deleted while the parent handled the notification.
  if (!alive(hwnd, &s) || !valid(s, index)) return false;
  apply(s.items[index], in);
  if ((in.mask & HDI_ORDER) && in.iOrder >= 0) {
    HeaderItem& it = s.items[index];
    // Shifting everything at or past the target frees that value for this item: moving the last of
    // orders 0, 1, 2 to 0 gives 1, 2, 0.
    for (auto& other : s.items)
      if (&other != &it && other.order >= in.iOrder) ++other.order;
    it.order = in.iOrder;
    renumber(s);
  }
  InvalidateRect(hwnd, nullptr, TRUE);
  // Refreshed because the first notification may have altered it. Nothing reads s after the second
  // one, which may destroy the window.
  copy = in;
  notify_header(hwnd, s, HDN_ITEMCHANGEDA, index, &copy);
  return true;
}

void paint(HWND hwnd, HeaderState& s, HDC dc) {
  RECT client;
  GetClientRect(hwnd, &client);
  Painter p(dc, s.font);
  p.fill(client, GetSysColor(COLOR_BTNFACE));
  for (int i : display_order(s)) {
    // The order is a snapshot taken before the loop, and a WM_DRAWITEM handler may have removed
    // items or the window since.
    if (!alive(hwnd, &s) || !valid(s, i)) return;
    const RECT r = item_rect(hwnd, s, i);
    const HeaderItem& it = s.items[i];
    if (it.format & HDF_OWNERDRAW) {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_HEADER;
      dis.CtlID = control_id(hwnd);
      dis.itemID = static_cast<UINT>(i);
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = i == s.pressed ? ODS_SELECTED : 0;
      dis.hwndItem = hwnd;
      dis.hDC = dc;
      dis.rcItem = r;
      dis.itemData = static_cast<ULONG_PTR>(it.param);
      if (s.parent) SendMessageA(s.parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
      // The reference to the item may be stale once the parent has drawn, so nothing below may use
      // it for an owner-drawn item.
      continue;
    }
    p.frame(r, GetSysColor(COLOR_BTNSHADOW));
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
    if ((it.format & HDF_JUSTIFYMASK) == HDF_CENTER) format |= DT_CENTER;
    else if ((it.format & HDF_JUSTIFYMASK) == HDF_RIGHT) format |= DT_RIGHT;
    RECT text = r;
    InflateRect(&text, -4, 0);
    if (it.format & HDF_STRING) p.draw_text(it.text, text, format, GetSysColor(COLOR_BTNTEXT));
  }
}

LRESULT handle(HWND hwnd, HeaderState& s, UINT msg, WPARAM wp, LPARAM lp) {
  // Signed, so that a wParam of -1 fails the range checks instead of becoming a huge index.
  const int index = static_cast<int>(static_cast<INT_PTR>(wp));
  switch (msg) {
    case HDM_GETITEMCOUNT:
      return static_cast<LRESULT>(s.items.size());
    case HDM_INSERTITEMA: {
      const auto* in = reinterpret_cast<const HDITEMA*>(lp);
      if (!in || index < 0) return -1;
      // An index past the end appends.
      const int at = std::min(index, static_cast<int>(s.items.size()));
      HeaderItem it;
      apply(it, *in);
      // Without an explicit order the item is displayed at its own index. Inserting at 1 among
      // orders 0, 1, 2 turns the others into 0, 2, 3; an order that is too large is brought back
      // into range by renumber.
      const int order = (in->mask & HDI_ORDER) && in->iOrder >= 0 ? in->iOrder : at;
      for (auto& other : s.items)
        if (other.order >= order) ++other.order;
      it.order = order;
      s.items.insert(s.items.begin() + at, std::move(it));
      renumber(s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return at;
    }
    case HDM_DELETEITEM:
      if (!valid(s, index)) return FALSE;
      s.items.erase(s.items.begin() + index);
      renumber(s);
      if (s.pressed == index) s.pressed = -1;
      if (s.tracking == index) s.tracking = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case HDM_GETITEMA: {
      auto* out = reinterpret_cast<HDITEMA*>(lp);
      if (!out || !valid(s, index)) return FALSE;
      const HeaderItem& it = s.items[index];
      if (out->mask & HDI_WIDTH) out->cxy = it.width;
      if (out->mask & HDI_TEXT) copy_out(it.text, out->pszText, out->cchTextMax);
      if (out->mask & HDI_FORMAT) out->fmt = it.format;
      if (out->mask & HDI_LPARAM) out->lParam = it.param;
      if (out->mask & HDI_BITMAP) out->hbm = it.bitmap;
      if (out->mask & HDI_IMAGE) out->iImage = it.image;
      if (out->mask & HDI_ORDER) out->iOrder = it.order;
      return TRUE;
    }
    case HDM_SETITEMA: {
      const auto* in = reinterpret_cast<const HDITEMA*>(lp);
      return in && set_item(hwnd, s, index, *in) ? TRUE : FALSE;
    }
    case HDM_LAYOUT: {
      auto* layout = reinterpret_cast<HDLAYOUT*>(lp);
      if (!layout || !layout->prc || !layout->pwpos) return FALSE;
      // Splits the parent's rectangle: with a line height of 13 and a rectangle of 200 by 100 at
      // the origin, the header is placed at 0, 0 with size 200 by 19, and the rectangle's top
      // becomes 19. The position must be filled in before the top moves.
      const int h = (style_of(hwnd) & HDS_HIDDEN) ? 0 : height(hwnd, s);
      RECT& r = *layout->prc;
      *layout->pwpos = WINDOWPOS{hwnd, nullptr, r.left, r.top, r.right - r.left, h, SWP_NOZORDER | SWP_NOACTIVATE};
      r.top += h;
      return TRUE;
    }
    case HDM_HITTEST: {
      auto* ht = reinterpret_cast<HDHITTESTINFO*>(lp);
      if (!ht) return -1;
      hit(hwnd, s, ht->pt, ht->flags, ht->iItem);
      return ht->iItem;
    }
    case HDM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r || !valid(s, index)) return FALSE;
      *r = item_rect(hwnd, s, index);
      return TRUE;
    }
    case HDM_SETIMAGELIST: {
      HIMAGELIST old = s.images;
      s.images = reinterpret_cast<HIMAGELIST>(lp);
      return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(s.images);
    case HDM_ORDERTOINDEX: {
      const std::vector<int> order = display_order(s);
      // A position outside the row is returned unchanged.
      return index >= 0 && index < static_cast<int>(order.size()) ? order[index] : index;
    }
    case HDM_GETORDERARRAY: {
      auto* out = reinterpret_cast<int*>(lp);
      // wParam is the capacity of the caller's array; a smaller one is refused so that the copy
      // cannot run past it.
      if (!out || wp < s.items.size()) return FALSE;
      const std::vector<int> order = display_order(s);
      std::copy(order.begin(), order.end(), out);
      return TRUE;
    }
    case HDM_SETORDERARRAY: {
      const auto* in = reinterpret_cast<const int*>(lp);
      if (!in || wp != s.items.size()) return FALSE;
      // The array lists item indexes by position: 2, 0, 1 displays item 2 first. Invalid indexes
      // are skipped and a repeated one keeps its last position; renumber then restores distinct
      // orders.
      for (std::size_t pos = 0; pos < wp; ++pos)
        if (valid(s, in[pos])) s.items[in[pos]].order = static_cast<int>(pos);
      renumber(s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case WM_LBUTTONDOWN: {
      UINT flags;
      int item;
      hit(hwnd, s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, flags, item);
      if (flags & HHT_ONDIVIDER) {
        // Asked before any drag state is set, so a refusal leaves nothing to undo.
        if (notify_header(hwnd, s, HDN_BEGINTRACKA, item, nullptr)) return 0;
        if (!alive(hwnd, &s) || !valid(s, item)) return 0;
        s.tracking = item;
        s.track_x = GET_X_LPARAM(lp);
        s.track_width = s.items[item].width;
        SetCapture(hwnd);
      } else if ((flags & HHT_ONHEADER) && (style_of(hwnd) & HDS_BUTTONS)) {
        s.pressed = item;
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.tracking >= 0 && valid(s, s.tracking)) {
        HDITEMA it{};
        it.mask = HDI_WIDTH;
        it.cxy = std::max(0, s.track_width + GET_X_LPARAM(lp) - s.track_x);
        // Saved first, as the parent's handler may cause the tracking state to be cleared.
        const int item = s.tracking;
        notify_header(hwnd, s, HDN_TRACKA, item, &it);
        // Without HDS_FULLDRAG a move only notifies, and the width changes on release. The
        // structure the parent saw is passed on, so a width it adjusted is the one applied.
        if (alive(hwnd, &s) && (style_of(hwnd) & HDS_FULLDRAG)) set_item(hwnd, s, item, it);
      }
      return 0;
    case WM_LBUTTONUP: {
      const int tracked = s.tracking, pressed = s.pressed;  // releasing the capture clears them
      s.tracking = s.pressed = -1;
      if (GetCapture() == hwnd) ReleaseCapture();
      if (!alive(hwnd, &s)) return 0;
      if (tracked >= 0) {
        const int item = tracked;
        if (!valid(s, item)) return 0;
        HDITEMA it{};
        it.mask = HDI_WIDTH;
        // Pressing at x 102 on a width of 100 and releasing at 130 gives 128.
        it.cxy = std::max(0, s.track_width + GET_X_LPARAM(lp) - s.track_x);
        set_item(hwnd, s, item, it);
        // Sent after the width change, and even if the parent refused that change.
        if (alive(hwnd, &s)) notify_header(hwnd, s, HDN_ENDTRACKA, item, &it);
        return 0;
      }
      if (pressed >= 0) {
        const int item = pressed;
        // Done before the click notification, after which the window may be gone.
        InvalidateRect(hwnd, nullptr, TRUE);
        UINT flags;
        int over;
        hit(hwnd, s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, flags, over);
        // Releasing over another item or on a divider cancels the click.
        if (over == item && (flags & HHT_ONHEADER)) notify_header(hwnd, s, HDN_ITEMCLICKA, item, nullptr);
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      UINT flags;
      int item;
      hit(hwnd, s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, flags, item);
      if (flags & HHT_ONDIVIDER) notify_header(hwnd, s, HDN_DIVIDERDBLCLICKA, item, nullptr);
      else if ((flags & HHT_ONHEADER) && (style_of(hwnd) & HDS_BUTTONS)) notify_header(hwnd, s, HDN_ITEMDBLCLICKA, item, nullptr);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // lParam names the window gaining the capture. If it is this one, the drag or press just
      // started must survive; otherwise it is abandoned.
      if (reinterpret_cast<HWND>(lp) != hwnd) {
        s.tracking = -1;
        s.pressed = -1;
      }
      return 0;
    case WM_RBUTTONUP:
      notify_code(s.parent, hwnd, NM_RCLICK);
      return 0;
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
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

LRESULT CALLBACK header_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return control_proc<HeaderState>(hwnd, msg, wp, lp, parented_state<HeaderState>, handle);
}

}  // namespace qv::user::controls
