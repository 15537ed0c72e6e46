// The STATIC class: text, icons and bitmaps, rectangles and frames, owner-drawn statics.
#include "common.h"
#include "draw.h"
#include "user/controls.h"

namespace qv::user::controls {
namespace {

// Both handles are kept exactly as WM_SETFONT and STM_SETIMAGE or STM_SETICON deliver them, and
// nothing here deletes them, so freeing them remains the sender's job.
struct StaticState : WindowState {
  HFONT font = nullptr;
  HANDLE image = nullptr;
};

// The type is a number held in the low style bits, not a set of flags: SS_CENTER is 1, SS_RIGHT is
// 2 and SS_ICON is 3. It must be masked out and compared with ==, since a bit test would take an
// icon for centred text.
DWORD type_of(HWND hwnd) { return style_of(hwnd) & SS_TYPEMASK; }

// An icon static accepts cursors too. Types other than SS_ICON and SS_BITMAP match nothing, which
// makes the image messages answer 0 for them.
bool image_type_matches(DWORD type, WPARAM image_type) {
  return (type == SS_ICON && (image_type == IMAGE_ICON || image_type == IMAGE_CURSOR)) ||
         (type == SS_BITMAP && image_type == IMAGE_BITMAP);
}

void paint(HWND hwnd, StaticState& s, HDC dc) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  const DWORD type = type_of(hwnd);
  HWND parent = GetParent(hwnd);
  if (type == SS_OWNERDRAW) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_STATIC;
    dis.CtlID = control_id(hwnd);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED;
    dis.hwndItem = hwnd;
    dis.hDC = dc;
    dis.rcItem = rc;
    // Owner-drawn statics leave before the kDrawing test, so the parent gets WM_DRAWITEM even when
    // this code draws nothing itself.
    if (parent) SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    return;
  }
  // The parent is asked for its brush ahead of the kDrawing and dc checks, so it sees
  // WM_CTLCOLORSTATIC in either case. Without a parent there is no brush and the background stays
  // as it is.
  HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessageA(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                                reinterpret_cast<LPARAM>(hwnd)))
                        : nullptr;
  if (!kDrawing || !dc) return;
  Painter p(dc, s.font);
  switch (type) {
    case SS_BLACKRECT:
      p.fill(rc, GetSysColor(COLOR_WINDOWFRAME));
      return;
    case SS_GRAYRECT:
      p.fill(rc, GetSysColor(COLOR_BTNSHADOW));
      return;
    case SS_WHITERECT:
      p.fill(rc, GetSysColor(COLOR_WINDOW));
      return;
    case SS_BLACKFRAME:
    case SS_ETCHEDFRAME:
      p.frame(rc, GetSysColor(COLOR_WINDOWFRAME));
      return;
    case SS_GRAYFRAME:
    case SS_ETCHEDHORZ:
    case SS_ETCHEDVERT:
      p.frame(rc, GetSysColor(COLOR_BTNSHADOW));
      return;
    case SS_WHITEFRAME:
      p.frame(rc, GetSysColor(COLOR_WINDOW));
      return;
    case SS_ICON:
    case SS_BITMAP:
    case SS_ENHMETAFILE:
      if (brush) p.fill_brush(rc, brush);
      return;
    default:
      break;
  }
  if (brush) p.fill_brush(rc, brush);
  UINT format = DT_EXPANDTABS;
  switch (type) {
    case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP: format |= DT_LEFT | DT_SINGLELINE; break;
    // SS_LEFT and every type not named above end up here as wrapped, left-aligned text.
    default: format |= DT_LEFT | DT_WORDBREAK; break;
  }
  if (style_of(hwnd) & SS_NOPREFIX) format |= DT_NOPREFIX;
  // DT_VCENTER takes effect only together with DT_SINGLELINE, so centring also switches off the
  // wrapping chosen above.
  if (style_of(hwnd) & SS_CENTERIMAGE) format |= DT_VCENTER | DT_SINGLELINE;
  p.draw_text(default_text(hwnd), rc, format, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
}

LRESULT handle(HWND hwnd, StaticState& state, UINT msg, WPARAM wp, LPARAM lp) {
  StaticState* s = &state;
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_NCHITTEST:
      // HTTRANSPARENT passes the mouse on to the window underneath, so a static without SS_NOTIFY
      // does not take clicks away from what it covers.
      return (style_of(hwnd) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
      if (style_of(hwnd) & SS_NOTIFY) command_parent(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (style_of(hwnd) & SS_NOTIFY) command_parent(hwnd, STN_DBLCLK);
      return 0;
    case WM_ENABLE:
      if (style_of(hwnd) & SS_NOTIFY) command_parent(hwnd, wp ? STN_ENABLE : STN_DISABLE);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case STM_SETICON:
    case STM_SETIMAGE: {
      // The two messages pack their arguments differently: STM_SETICON has the handle in wp and
      // implies the type, while STM_SETIMAGE has the type in wp and the handle in lp.
      const WPARAM type = msg == STM_SETICON ? IMAGE_ICON : wp;
      if (!image_type_matches(type_of(hwnd), type)) return 0;
      HANDLE old = s->image;
      s->image = msg == STM_SETICON ? reinterpret_cast<HANDLE>(wp) : reinterpret_cast<HANDLE>(lp);
      InvalidateRect(hwnd, nullptr, TRUE);
      // The replaced handle goes back to the sender, who may now free it; it is null if no image
      // was set before.
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(type_of(hwnd) == SS_ICON ? s->image : nullptr);
    case STM_GETIMAGE:
      return reinterpret_cast<LRESULT>(image_type_matches(type_of(hwnd), wp) ? s->image : nullptr);
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT: {
      // The default procedure has to store the new text before the repaint is requested.
      const LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
      InvalidateRect(hwnd, nullptr, TRUE);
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

LRESULT CALLBACK static_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return control_proc<StaticState>(hwnd, msg, wp, lp, plain_state<StaticState>, handle);
}

}  // namespace qv::user::controls
