// The ToolbarWindow32 class: a row of buttons and separators with images from added bitmaps,
// states (enabled, checked, pressed, hidden, indeterminate), check groups, fixed geometry,
// clicks as WM_COMMAND, a tooltip control (TBSTYLE_TOOLTIPS) whose TTN_NEEDTEXT goes to the
// parent, and child windows (combo boxes placed on it) whose notifications go on to the parent.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bitmap_resource.h"
#include "common.h"
#include "draw.h"
#include "gdi/bitmaps.h"
#include "gdi/dc.h"
#include "gdi/drawing.h"
#include "gdi/objects.h"
#include "resources/resources.h"
#include "user/commctrl.h"

namespace qv::user::controls {
namespace {

constexpr int kTop = 2;
constexpr int kSeparator = 8;
// Added to the button height to get the height of the bar: 22 + 6 = 28, with the buttons at 2 to
// 24.
constexpr int kExtraHeight = 6;

// Buttons are kept in display order. Many messages name a button by command id and go through
// index_of, while others, such as TB_GETBUTTON and TB_DELETEBUTTON, pass the index itself.
struct ToolbarState : WindowState {
  HWND parent = nullptr;
  std::vector<TBBUTTON> buttons;
  // Zero until TB_BUTTONSTRUCTSIZE arrives; insert_buttons accepts zero or the exact size of
  // TBBUTTON.
  UINT struct_size = 0;
  HIMAGELIST own_images = nullptr;  // from TB_ADDBITMAP, destroyed with the toolbar
  HIMAGELIST images = nullptr;      // TB_SETIMAGELIST, not owned
  SIZE button{24, 22};
  SIZE bitmap{16, 15};
  int indent = 0;
  HWND tooltips = nullptr;
  // True only for a tooltip window made in WM_CREATE. TB_SETTOOLTIPS clears it, so WM_DESTROY
  // leaves a window supplied from outside alone.
  bool own_tooltips = false;
  std::vector<UINT_PTR> tools;  // command ids registered with the tooltip control
  std::vector<std::string> strings;
  HFONT font = nullptr;
  // Index of the button held down by the mouse, or -1. It is separate from TBSTATE_PRESSED, which
  // TB_PRESSBUTTON can set without the mouse.
  int pressed = -1;
};

// Sending a message can run code that destroys the toolbar, so handlers call this before touching
// their state again. The pointer s is only compared, not followed, and may therefore be stale.
bool alive(HWND hwnd, const ToolbarState* s) { return IsWindow(hwnd) && state_of<ToolbarState>(hwnd) == s; }
bool valid(const ToolbarState& s, int i) { return i >= 0 && i < static_cast<int>(s.buttons.size()); }
bool separator(const TBBUTTON& b) { return (b.fsStyle & TBSTYLE_SEP) != 0; }
void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// With duplicate command ids the first button wins, so later ones cannot be reached by command.
int index_of(const ToolbarState& s, WPARAM command) {
  for (std::size_t i = 0; i < s.buttons.size(); ++i)
    if (s.buttons[i].idCommand == static_cast<int>(command)) return static_cast<int>(i);
  return -1;
}

// Adds up the widths of the visible buttons before index; hidden ones take no room. On failure out
// is left untouched. With default sizes, a button, a separator with iBitmap 0 and a second button
// put the last one at 24 + 8 = 32 to 56.
bool rect_of(const ToolbarState& s, int index, RECT& out) {
  if (!valid(s, index) || (s.buttons[index].fsState & TBSTATE_HIDDEN)) return false;
  int x = s.indent;
  for (int i = 0; i <= index; ++i) {
    const TBBUTTON& b = s.buttons[i];
    if (b.fsState & TBSTATE_HIDDEN) continue;
    // A separator has no image, so its iBitmap serves as its width when positive.
    const int width = separator(b) ? (b.iBitmap > 0 ? b.iBitmap : kSeparator) : s.button.cx;
    if (i == index) {
      out = RECT{x, kTop, x + width, kTop + s.button.cy};
      return true;
    }
    x += width;
  }
  return false;
}

// Hidden buttons cannot be hit because rect_of rejects them, but a separator can be returned, so
// callers must check for it.
int button_at(const ToolbarState& s, POINT pt) {
  for (int i = 0; i < static_cast<int>(s.buttons.size()); ++i) {
    RECT r;
    if (rect_of(s, i, r) && PtInRect(&r, pt)) return i;
  }
  return -1;
}

HIMAGELIST image_list(const ToolbarState& s) { return s.images ? s.images : s.own_images; }

// The tooltip control knows one tool per visible button, by command id.
void sync_tools(HWND hwnd, ToolbarState& s) {
  // The tooltip window can be destroyed independently of the toolbar, so a non-null handle is not
  // enough.
  if (!s.tooltips || !IsWindow(s.tooltips)) return;
  TTTOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = hwnd;
  // Deletion goes by the remembered ids and not by the current buttons, which may since have been
  // removed or given other commands.
  for (UINT_PTR id : s.tools) {
    ti.uId = id;
    SendMessageA(s.tooltips, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  s.tools.clear();
  for (int i = 0; i < static_cast<int>(s.buttons.size()); ++i) {
    RECT r;
    if (separator(s.buttons[i]) || !rect_of(s, i, r)) continue;
    // Without TTF_IDISHWND the tool is a rectangle inside hwnd named by uId, here the command id,
    // and not a child window.
    ti.uFlags = 0;
    ti.uId = static_cast<UINT_PTR>(s.buttons[i].idCommand);
    ti.rect = r;
    // Makes the tooltip ask for its text with TTN_NEEDTEXT when it is about to show. The request
    // reaches this toolbar as WM_NOTIFY and is forwarded to the parent.
    ti.lpszText = LPSTR_TEXTCALLBACKA;
    SendMessageA(s.tooltips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    s.tools.push_back(ti.uId);
  }
}

// Changes that move, add, remove or hide buttons must come through here; a plain redraw would
// leave the tooltip rectangles at the old positions.
void changed_layout(HWND hwnd, ToolbarState& s) {
  sync_tools(hwnd, s);
  redraw(hwnd);
}

void autosize(HWND hwnd, ToolbarState& s) {
  const DWORD st = style_of(hwnd);
  if (st & (CCS_NORESIZE | CCS_NOPARENTALIGN)) return;
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  RECT pr;
  GetClientRect(parent, &pr);
  const int height = s.button.cy + kExtraHeight;
  // CCS_BOTTOM is made of two bits, one of them shared with CCS_TOP, so all of it has to match.
  // For a parent 300 high and a bar of 28, y is 272.
  const int y = (st & CCS_BOTTOM) == CCS_BOTTOM ? pr.bottom - height : 0;
  SetWindowPos(hwnd, nullptr, 0, y, pr.right - pr.left, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// TB_ADDBITMAP: the images added, padded or cut to `count`; the first one's index or -1.
int add_bitmap(ToolbarState& s, int count, const TBADDBITMAP& ab) {
  if (count <= 0) return -1;
  if (!s.own_images) {
    // Created on first use at the current bitmap size. ILC_MASK is needed for the masked add
    // below.
    s.own_images = ImageList_Create(s.bitmap.cx, s.bitmap.cy, ILC_COLOR32 | ILC_MASK, count, 4);
    if (!s.own_images) return -1;
  }
  // The count before adding is the base the caller adds to its own image numbers to get iBitmap
  // values.
  const int first = ImageList_GetImageCount(s.own_images);
  if (ab.hInst == HINST_COMMCTRL) {
    // Reserves count slots for the common controls' own images, so that bitmaps added later still
    // start at the expected index.
    ImageList_SetImageCount(s.own_images, static_cast<UINT>(first + count));
    return first;
  }
  HBITMAP bitmap = nullptr;
  bool owned = false;
  // With no module, nID is itself a bitmap handle and stays the caller's. Otherwise the bitmap is
  // loaded here and must be deleted here, which is possible right after the add because the image
  // list keeps its own copy.
  if (!ab.hInst) {
    bitmap = reinterpret_cast<HBITMAP>(ab.nID);
  } else {
    bitmap = load_bitmap_resource(ab.hInst, MAKEINTRESOURCEA(ab.nID));
    owned = true;
  }
  if (!bitmap) return -1;
  // Light grey pixels become the transparent part of each image.
  const int added = ImageList_AddMasked(s.own_images, bitmap, RGB(192, 192, 192));
  if (owned) DeleteObject(bitmap);
  if (added < 0) return -1;
  // The strip may hold a different number of images than announced. With first 5, count 4 and a
  // strip of six, the list shrinks from 11 to 9, so the next bitmap starts at 9.
  ImageList_SetImageCount(s.own_images, static_cast<UINT>(first + count));
  return first;
}

bool insert_buttons(HWND hwnd, ToolbarState& s, int at, int n, const TBBUTTON* in) {
  // A caller built with another TBBUTTON size would have its array read at the wrong stride, so
  // the insert is refused. An n of zero passes and inserts nothing.
  if (!in || n < 0 || (s.struct_size && s.struct_size != sizeof(TBBUTTON))) return false;
  at = std::clamp(at, 0, static_cast<int>(s.buttons.size()));
  s.buttons.insert(s.buttons.begin() + at, in, in + n);
  changed_layout(hwnd, s);
  return true;
}

// Sets the state bits of a button; a checked CHECKGROUP button unchecks the rest of its group.
bool set_bits(HWND hwnd, ToolbarState& s, WPARAM command, BYTE bits, bool on) {
  const int i = index_of(s, command);
  if (i < 0) return false;
  TBBUTTON& b = s.buttons[i];
  // Kept to see whether TBSTATE_HIDDEN flipped, since that is the one bit that shifts the other
  // buttons and needs the tooltip rectangles rebuilt.
  const BYTE before = b.fsState;
  b.fsState = on ? (b.fsState | bits) : (b.fsState & ~bits);
  // TBSTYLE_CHECKGROUP combines the check and group bits, so both must be present; a plain bit
  // test would also accept an ordinary check button.
  if (on && (bits & TBSTATE_CHECKED) && (b.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP) {
    // A group is the unbroken run of TBSTYLE_GROUP buttons on either side. With buttons 0 and 1, a
    // separator at 2, then 3 and 4, checking 3 clears 4 and stops at the separator.
    for (int j = i - 1; j >= 0 && (s.buttons[j].fsStyle & TBSTYLE_GROUP) && !separator(s.buttons[j]); --j)
      s.buttons[j].fsState &= ~TBSTATE_CHECKED;
    for (int j = i + 1; j < static_cast<int>(s.buttons.size()) && (s.buttons[j].fsStyle & TBSTYLE_GROUP) &&
                        !separator(s.buttons[j]);
         ++j)
      s.buttons[j].fsState &= ~TBSTATE_CHECKED;
  }
  if ((before ^ b.fsState) & TBSTATE_HIDDEN) changed_layout(hwnd, s);
  else redraw(hwnd);
  return true;
}

// The tools are registered without TTF_SUBCLASS, so the tooltip sees the mouse only through the
// messages passed on here. Callers that go on using their state afterwards check alive first.
void relay(ToolbarState& s, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!s.tooltips || !IsWindow(s.tooltips)) return;
  MSG m{hwnd, msg, wp, lp, 0, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}};
  SendMessageA(s.tooltips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
}

// A disabled button's image as the common controls draw it: the image's shape (what is neither
// the face colour nor white) in the highlight colour one pixel down and right, and in the shadow
// colour over it; none of the image's own colours shows.
void draw_greyed(HIMAGELIST images, int index, HDC dc, int x, int y, SIZE size) {
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, size.cx, size.cy);
  // Either creation can fail alone, so whichever succeeded is released; the button then shows no
  // image.
  if (!mem || !bitmap) {
    if (bitmap) DeleteObject(bitmap);
    if (mem) DeleteDC(mem);
    return;
  }
  HGDIOBJ old = SelectObject(mem, bitmap);
  const COLORREF face = GetSysColor(COLOR_BTNFACE), white = RGB(255, 255, 255);
  HBRUSH brush = CreateSolidBrush(face);
  const RECT all{0, 0, size.cx, size.cy};
  // The face colour goes in first so that transparent pixels read back as face and drop out of the
  // shape.
  FillRect(mem, &all, brush);
  DeleteObject(brush);
  ImageList_Draw(images, index, mem, 0, 0, ILD_TRANSPARENT);
  std::vector<POINT> shape;
  for (int py = 0; py < size.cy; ++py)
    for (int px = 0; px < size.cx; ++px)
      if (const COLORREF c = GetPixel(mem, px, py); c != face && c != white && c != CLR_INVALID) shape.push_back({px, py});
  // The bitmap must be selected out of the context before it can be deleted.
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
  // The highlight pass is finished before the shadow pass, so shadow wins where they meet. For
  // shape pixels (3,3) and (4,4), the first one's highlight lands on (4,4) and the second one's
  // shadow then replaces it.
  for (const POINT& p : shape) SetPixel(dc, x + p.x + 1, y + p.y + 1, light);
  for (const POINT& p : shape) SetPixel(dc, x + p.x, y + p.y, dark);
}

void paint(HWND hwnd, ToolbarState& s, HDC dc) {
  if (!kDrawing || !dc) return;
  Painter p(dc, s.font);
  RECT client;
  GetClientRect(hwnd, &client);
  p.fill(client, GetSysColor(COLOR_BTNFACE));
  for (int i = 0; i < static_cast<int>(s.buttons.size()); ++i) {
    RECT r;
    if (!rect_of(s, i, r)) continue;
    const TBBUTTON& b = s.buttons[i];
    if (separator(b)) continue;
    // Pressed and checked buttons look the same: a shadow-coloured frame and the image moved one
    // pixel down and right.
    const bool down = (b.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED)) != 0;
    p.frame(r, GetSysColor(down ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT));
    if (HIMAGELIST images = image_list(s)) {
      // With the default sizes the image sits (24 - 16) / 2 = 4 pixels in and (22 - 15) / 2 = 3
      // down, or 5 and 4 when the button is down.
      const int x = r.left + (s.button.cx - s.bitmap.cx) / 2 + (down ? 1 : 0);
      const int y = r.top + (s.button.cy - s.bitmap.cy) / 2 + (down ? 1 : 0);
      if (b.fsState & TBSTATE_ENABLED) ImageList_Draw(images, b.iBitmap, dc, x, y, ILD_TRANSPARENT);
      else draw_greyed(images, b.iBitmap, dc, x, y, s.bitmap);
    }
  }
}

LRESULT handle(HWND hwnd, ToolbarState& s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      if (style_of(hwnd) & TBSTYLE_TOOLTIPS) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
        HWND tips = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, hwnd, nullptr,
                                    cs ? cs->hInstance : nullptr, nullptr);
        // Creating the tooltip can run other code, so the state is checked before the handle is
        // stored in it. Returning -1 makes the creation of the toolbar fail.
        if (!alive(hwnd, &s)) return -1;
        s.tooltips = tips;
        s.own_tooltips = tips != nullptr;
      }
      autosize(hwnd, s);
      return 0;
    }
    case WM_DESTROY:
      if (s.own_tooltips && s.tooltips && IsWindow(s.tooltips)) DestroyWindow(s.tooltips);
      // Cleared so that a later relay or sync_tools during destruction does nothing.
      s.tooltips = nullptr;
      if (s.own_images) ImageList_Destroy(s.own_images);
      s.own_images = nullptr;
      return 0;
    case TB_BUTTONSTRUCTSIZE:
      s.struct_size = static_cast<UINT>(wp);
      return 0;
    case TB_ADDBITMAP: {
      const auto* ab = reinterpret_cast<const TBADDBITMAP*>(lp);
      return ab ? add_bitmap(s, static_cast<int>(wp), *ab) : -1;
    }
    case TB_ADDBUTTONSA:
      return insert_buttons(hwnd, s, static_cast<int>(s.buttons.size()), static_cast<int>(wp),
                            reinterpret_cast<const TBBUTTON*>(lp))
                 ? TRUE
                 : FALSE;
    case TB_INSERTBUTTONA: {
      const auto at = static_cast<int>(static_cast<INT_PTR>(wp));
      // A negative index means append. It has to be translated here because insert_buttons would
      // clamp it to 0 and put the button in front.
      return insert_buttons(hwnd, s, at < 0 ? static_cast<int>(s.buttons.size()) : at, 1,
                            reinterpret_cast<const TBBUTTON*>(lp))
                 ? TRUE
                 : FALSE;
    }
    case TB_DELETEBUTTON: {
      const auto i = static_cast<int>(wp);
      if (!valid(s, i)) return FALSE;
      s.buttons.erase(s.buttons.begin() + i);
      if (s.pressed == i) s.pressed = -1;
      changed_layout(hwnd, s);
      return TRUE;
    }
    case TB_GETBUTTON: {
      auto* out = reinterpret_cast<TBBUTTON*>(lp);
      const auto i = static_cast<int>(wp);
      if (!out || !valid(s, i)) return FALSE;
      *out = s.buttons[i];
      return TRUE;
    }
    case TB_BUTTONCOUNT:
      return static_cast<LRESULT>(s.buttons.size());
    case TB_COMMANDTOINDEX:
      return index_of(s, wp);
    case TB_ENABLEBUTTON:
      return set_bits(hwnd, s, wp, TBSTATE_ENABLED, LOWORD(lp) != 0);
    case TB_CHECKBUTTON:
      return set_bits(hwnd, s, wp, TBSTATE_CHECKED, LOWORD(lp) != 0);
    case TB_PRESSBUTTON:
      return set_bits(hwnd, s, wp, TBSTATE_PRESSED, LOWORD(lp) != 0);
    case TB_HIDEBUTTON:
      return set_bits(hwnd, s, wp, TBSTATE_HIDDEN, LOWORD(lp) != 0);
    case TB_INDETERMINATE:
      return set_bits(hwnd, s, wp, TBSTATE_INDETERMINATE, LOWORD(lp) != 0);
    case TB_MARKBUTTON:
      return set_bits(hwnd, s, wp, TBSTATE_MARKED, LOWORD(lp) != 0);
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONPRESSED:
    case TB_ISBUTTONHIDDEN:
    case TB_ISBUTTONINDETERMINATE:
    case TB_ISBUTTONHIGHLIGHTED: {
      const int i = index_of(s, wp);
      // An unknown command gives -1, which callers can tell apart from FALSE.
      if (i < 0) return -1;
      const BYTE bit = msg == TB_ISBUTTONENABLED ? TBSTATE_ENABLED
                       : msg == TB_ISBUTTONCHECKED ? TBSTATE_CHECKED
                       : msg == TB_ISBUTTONPRESSED ? TBSTATE_PRESSED
                       : msg == TB_ISBUTTONHIDDEN ? TBSTATE_HIDDEN
                       : msg == TB_ISBUTTONINDETERMINATE ? TBSTATE_INDETERMINATE
                                                         : TBSTATE_MARKED;
      return (s.buttons[i].fsState & bit) ? TRUE : FALSE;
    }
    case TB_SETSTATE: {
      const int i = index_of(s, wp);
      if (i < 0) return FALSE;
      const BYTE before = s.buttons[i].fsState;
      // Replaces the whole state byte and, unlike set_bits, leaves the other buttons of a check
      // group as they are.
      s.buttons[i].fsState = static_cast<BYTE>(LOWORD(lp));
      if ((before ^ s.buttons[i].fsState) & TBSTATE_HIDDEN) changed_layout(hwnd, s);
      else redraw(hwnd);
      return TRUE;
    }
    case TB_GETSTATE: {
      const int i = index_of(s, wp);
      return i < 0 ? -1 : s.buttons[i].fsState;
    }
    case TB_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      return r && rect_of(s, static_cast<int>(wp), *r) ? TRUE : FALSE;
    }
    case TB_GETRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      // An unknown command becomes index -1, which rect_of rejects, so the result is FALSE.
      return r && rect_of(s, index_of(s, wp), *r) ? TRUE : FALSE;
    }
    case TB_SETBUTTONSIZE:
      if (LOWORD(lp) == 0 || HIWORD(lp) == 0) return FALSE;
      s.button = SIZE{LOWORD(lp), HIWORD(lp)};
      autosize(hwnd, s);
      // Resizing the window sends messages of its own, after which the toolbar may be gone. If it
      // remains, the new button size has moved the tooltip rectangles.
      if (alive(hwnd, &s)) changed_layout(hwnd, s);
      return TRUE;
    case TB_GETBUTTONSIZE:
      return MAKELRESULT(s.button.cx, s.button.cy);
    case TB_SETBITMAPSIZE:
      if (LOWORD(lp) == 0 || HIWORD(lp) == 0) return FALSE;
      // Once images have been added their size is fixed, and a different size is refused.
      if (s.own_images && ImageList_GetImageCount(s.own_images) > 0 &&
          (s.bitmap.cx != LOWORD(lp) || s.bitmap.cy != HIWORD(lp)))
        return FALSE;
      s.bitmap = SIZE{LOWORD(lp), HIWORD(lp)};
      if (s.own_images) ImageList_SetIconSize(s.own_images, s.bitmap.cx, s.bitmap.cy);
      return TRUE;
    case TB_AUTOSIZE:
      autosize(hwnd, s);
      return 0;
    case TB_SETINDENT:
      s.indent = static_cast<int>(static_cast<INT_PTR>(wp));
      changed_layout(hwnd, s);
      return TRUE;
    case TB_GETTOOLTIPS:
      return reinterpret_cast<LRESULT>(s.tooltips);
    case TB_SETTOOLTIPS:
      s.tooltips = reinterpret_cast<HWND>(wp);
      s.own_tooltips = false;
      // The remembered ids belong to the previous tooltip window; dropping them keeps sync_tools
      // from asking the new one to delete tools it was not given.
      s.tools.clear();
      sync_tools(hwnd, s);
      return 0;
    case TB_SETPARENT: {
      HWND old = s.parent;
      s.parent = reinterpret_cast<HWND>(wp);
      return reinterpret_cast<LRESULT>(old);
    }
    case TB_SETIMAGELIST: {
      HIMAGELIST old = s.images;
      s.images = reinterpret_cast<HIMAGELIST>(lp);
      redraw(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(image_list(s));
    case TB_GETBITMAP: {
      const int i = index_of(s, wp);
      return i < 0 ? -1 : s.buttons[i].iBitmap;
    }
    case TB_CHANGEBITMAP: {
      const int i = index_of(s, wp);
      if (i < 0) return FALSE;
      s.buttons[i].iBitmap = static_cast<int>(LOWORD(lp));
      redraw(hwnd);
      return TRUE;
    }
    case TB_SETCMDID: {
      const auto i = static_cast<int>(wp);
      if (!valid(s, i)) return FALSE;
      s.buttons[i].idCommand = static_cast<int>(lp);
      // Tools are registered by command id, so the new id must be registered even though no button
      // moved.
      sync_tools(hwnd, s);
      return TRUE;
    }
    case TB_ADDSTRINGA: {
      const int first = static_cast<int>(s.strings.size());
      // A nonzero wp is a module and lp a string resource id; otherwise lp points to a list in
      // memory. Both forms return the index of the first string added.
      if (wp) {
        char buf[512];
        const int n = LoadStringA(reinterpret_cast<HINSTANCE>(wp), static_cast<UINT>(lp), buf, sizeof buf);
        if (n <= 0) return -1;
        s.strings.emplace_back(buf, static_cast<std::size_t>(n));
        return first;
      }
      const char* p = reinterpret_cast<const char*>(lp);
      if (!p) return -1;
      // For "Cut", "Copy" and the closing empty string, p advances by 4 and then by 5 and stops
      // there, with two strings stored. The guard ends the loop after 4096 strings.
      for (int guard = 0; *p && guard < 4096; ++guard) {  // a list of strings ended by an empty one
        const std::size_t len = strnlen(p, 4096);
        s.strings.emplace_back(p, len);
        p += len + 1;
      }
      return first;
    }
    case TB_SETSTYLE:
      SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(lp));
      return 0;
    case TB_GETSTYLE:
      return style_of(hwnd);
    case TB_GETROWS:
      return 1;
    case TB_SETROWS:
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // The second press of a quick double click arrives as WM_LBUTTONDBLCLK and is treated as an
      // ordinary press, so fast clicking loses none.
      relay(s, hwnd, WM_LBUTTONDOWN, wp, lp);
      if (!alive(hwnd, &s)) return 0;
      const int i = button_at(s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      if (!valid(s, i) || separator(s.buttons[i]) || !(s.buttons[i].fsState & TBSTATE_ENABLED)) return 0;
      s.pressed = i;
      s.buttons[i].fsState |= TBSTATE_PRESSED;
      // With the capture the toolbar gets WM_LBUTTONUP even when the pointer has left it, so the
      // press can be ended.
      SetCapture(hwnd);
      redraw(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE:
      relay(s, hwnd, msg, wp, lp);
      return 0;
    case WM_LBUTTONUP: {
      relay(s, hwnd, msg, wp, lp);
      if (!alive(hwnd, &s)) return 0;
      const int i = s.pressed;  // releasing the capture clears it
      // Reset before the release because ReleaseCapture sends WM_CAPTURECHANGED at once; with -1
      // in place that handler finds no press to cancel.
      s.pressed = -1;
      if (GetCapture() == hwnd) ReleaseCapture();
      if (!alive(hwnd, &s) || !valid(s, i)) return 0;
      TBBUTTON& b = s.buttons[i];
      b.fsState &= ~TBSTATE_PRESSED;
      redraw(hwnd);
      // Letting go anywhere but on the pressed button cancels the click: no check changes and no
      // command is sent.
      if (button_at(s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}) != i) return 0;
      if (b.fsStyle & TBSTYLE_CHECK) {
        const bool group = (b.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP;
        // A group button is switched on whatever its state, so clicking the checked one cannot
        // leave its group empty, while a plain check button toggles. This comes before WM_COMMAND
        // so that the parent reads the new state.
        set_bits(hwnd, s, static_cast<WPARAM>(b.idCommand), TBSTATE_CHECKED, group || !(b.fsState & TBSTATE_CHECKED));
      }
      const int command = s.buttons[i].idCommand;
      // The parent may destroy the toolbar while handling the command, so the state is not touched
      // after this call.
      if (s.parent) SendMessageA(s.parent, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Another window taking the capture, for instance a dialog opening during the press, ends
      // the press without a command.
      if (reinterpret_cast<HWND>(lp) != hwnd && valid(s, s.pressed)) {
        s.buttons[s.pressed].fsState &= ~TBSTATE_PRESSED;
        s.pressed = -1;
        redraw(hwnd);
      }
      return 0;
    case WM_RBUTTONUP:
      notify_code(s.parent, hwnd, NM_RCLICK);
      return 0;
    case WM_COMMAND:
    case WM_NOTIFY:
      // The tooltip's TTN_NEEDTEXT and the notifications of children (combo boxes on the bar).
      return s.parent ? SendMessageA(s.parent, msg, wp, lp) : 0;
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) redraw(hwnd);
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

LRESULT CALLBACK toolbar_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return control_proc<ToolbarState>(hwnd, msg, wp, lp, parented_state<ToolbarState>, handle);
}

}  // namespace qv::user::controls
