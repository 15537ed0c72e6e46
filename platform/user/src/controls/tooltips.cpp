// The tooltips_class32 class: tools (rectangles of windows, or whole windows) with texts, text
// callbacks (TTN_NEEDTEXT) or string resources; relayed mouse messages show and hide the tip at
// once, there being no display to wait for.
#include <algorithm>
#include <cstring>

#include "common.h"
#include "resources/resources.h"
#include "user/commctrl.h"

namespace qv::user::controls {
namespace {

// Bounds both sources of text that is not stored in a tool: a string resource is loaded into a
// buffer of this size, terminator included, and a string that a callback points to is read no
// farther than this.
constexpr int kMaxTip = 1024;

// The pair of hwnd and id names a tool. Its text has one source at a time, chosen by take_text:
// the callback, the resource or the stored string. With TTF_IDISHWND the id is itself a window
// handle, and hit testing and placing use that window instead of rect.
struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  std::string text;
  bool callback = false;
  UINT resource = 0;  // a string id of hinst instead of text
  LPARAM param = 0;
};

// Both current and quiet are indexes into tools, -1 for none, so code that erases a tool must
// shift them as TTM_DELTOOLA does. The delays and the width are kept to be reported back; no timer
// here reads them.
struct TipState : WindowState {
  std::vector<Tool> tools;
  bool active = true;
  int current = -1;  // the tool whose tip shows
  int quiet = -1;    // a tool whose tip a click hid; shown again after the mouse left it
  int delays[4] = {500, 100, 5000, 500};
  int max_width = -1;
};

// Asked after each message that lets another window's code run, since that code may destroy the
// tip. It compares the address of s without reading through it, so it may be called when the state
// could be gone.
bool alive(HWND hwnd, const TipState* s) { return IsWindow(hwnd) && state_of<TipState>(hwnd) == s; }

int find_tool(const TipState& s, HWND hwnd, UINT_PTR id) {
  for (std::size_t i = 0; i < s.tools.size(); ++i)
    if (s.tools[i].hwnd == hwnd && s.tools[i].id == id) return static_cast<int>(i);
  return -1;
}

// The V1 size ends before lParam, so a caller with the shorter structure passes here, and code
// that touches lParam must test for the full size itself.
bool size_ok(const TTTOOLINFOA* ti) { return ti && ti->cbSize >= TTTOOLINFOA_V1_SIZE; }

// Resets all three text sources first, so a tool that changes from a callback to a string keeps
// nothing of the old one. A null text leaves an empty string, for which show() displays no tip.
void take_text(Tool& t, LPSTR text, HINSTANCE hinst) {
  t.callback = text == LPSTR_TEXTCALLBACKA;
  t.resource = 0;
  t.text.clear();
  if (t.callback || !text) return;
  // A pointer whose value fits in 16 bits is a resource id and must not be read as a string: the
  // value 7 means string 7 of hinst. Null would pass this test too, which is why it has returned
  // above.
  if (IS_INTRESOURCE(text)) {
    t.resource = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text));
    t.hinst = hinst;
    return;
  }
  t.text = text;
}

std::string load_string(HINSTANCE hinst, UINT id) {
  char buf[kMaxTip];
  const int n = LoadStringA(hinst, id, buf, static_cast<int>(sizeof buf));
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// The tool's text, asking its window for a callback text.
std::string text_of(HWND hwnd, TipState& s, int index) {
  Tool& t = s.tools[static_cast<std::size_t>(index)];
  if (t.resource) return load_string(t.hinst, t.resource);
  if (!t.callback) return t.text;
  // The answer may come back in three forms: written into szText, as lpszText pointing to the
  // owner's own string, or as a resource id in lpszText together with hinst.
  NMTTDISPINFOA di{};
  di.lpszText = di.szText;
  di.uFlags = t.flags;
  di.lParam = t.param;
  di.hdr.hwndFrom = hwnd;
  di.hdr.idFrom = t.id;
  di.hdr.code = TTN_NEEDTEXTA;
  // Past the send, t must not be used: the owner may add or delete tools while it answers, and the
  // vector may then move its elements.
  HWND owner = t.hwnd;
  if (owner) SendMessageA(owner, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&di));
  if (!alive(hwnd, &s)) return {};
  if (di.lpszText && IS_INTRESOURCE(di.lpszText))
    return di.hinst ? load_string(di.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(di.lpszText))) : std::string();
  if (!di.lpszText) return {};
  // An answer left in szText is bounded by that array, so a missing terminator does not lead the
  // read past the structure.
  const std::size_t limit = di.lpszText == di.szText ? sizeof di.szText : kMaxTip;
  return std::string(di.lpszText, strnlen(di.lpszText, limit));
}

// Hides the current tip and tells the tool's window. It works on a copy of the tool and clears
// current first, so a nested pop() returns at once and the handler may change the tool list.
void pop(HWND hwnd, TipState& s) {
  if (s.current < 0) return;
  const Tool t = s.tools[static_cast<std::size_t>(s.current)];
  s.current = -1;
  ShowWindow(hwnd, SW_HIDE);
  NMHDR hdr{hwnd, t.id, TTN_POP};
  if (t.hwnd) SendMessageA(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&hdr));
}

// Replaces the showing tip by that of the tool at index. Two messages go out before anything is
// displayed, TTN_POP for the old tip and a possible text request for the new one, so the window
// and the index are tested again after both.
void show(HWND hwnd, TipState& s, int index) {
  // Mouse moves within the same tool end here, without asking for the text again or sending
  // another notification.
  if (index == s.current) return;
  pop(hwnd, s);
  if (!alive(hwnd, &s) || index < 0 || index >= static_cast<int>(s.tools.size())) return;
  const std::string text = text_of(hwnd, s, index);
  if (!alive(hwnd, &s) || index >= static_cast<int>(s.tools.size()) || text.empty()) return;
  const Tool& t = s.tools[static_cast<std::size_t>(index)];
  SetWindowTextA(hwnd, text.c_str());
  RECT r = t.rect;
  HWND window = (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd;
  if (t.flags & TTF_IDISHWND) GetClientRect(window, &r);
  // The tip goes two pixels under the tool's lower left corner, converted from client to screen
  // coordinates. Its width is reckoned from the text length: "Save" gives 8 * 4 + 8 = 40 pixels.
  POINT below{r.left, r.bottom + 2};
  ClientToScreen(window, &below);
  s.current = index;
  SetWindowPos(hwnd, HWND_TOPMOST, below.x, below.y, 8 * static_cast<int>(text.size()) + 8, 20,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  if (!alive(hwnd, &s)) return;
  const UINT_PTR id = t.id;
  HWND owner = t.hwnd;
  NMHDR hdr{hwnd, id, TTN_SHOW};
  if (owner) SendMessageA(owner, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&hdr));
}

// The first match in list order wins where tools overlap. A window tool also matches messages of
// its descendants; a rectangle tool needs its exact window, and PtInRect leaves out the right and
// bottom edges.
int tool_at(const TipState& s, HWND window, POINT pt) {
  for (std::size_t i = 0; i < s.tools.size(); ++i) {
    const Tool& t = s.tools[i];
    if (t.flags & TTF_IDISHWND) {
      HWND w = reinterpret_cast<HWND>(t.id);
      if (w == window || IsChild(w, window)) return static_cast<int>(i);
    } else if (t.hwnd == window && PtInRect(&t.rect, pt)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Turns a mouse message meant for a tool's window into showing or hiding. After a click on tool 2,
// quiet is 2 and moves over it do nothing; a move off it sets quiet to -1, and the next move onto
// it shows the tip again.
void relay(HWND hwnd, TipState& s, const MSG& m) {
  if (!s.active) return;
  const POINT pt{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
  const int tool = tool_at(s, m.hwnd, pt);
  switch (m.message) {
    case WM_MOUSEMOVE:
      if (tool != s.quiet) s.quiet = -1;
      if (tool < 0) pop(hwnd, s);
      else if (tool != s.quiet) show(hwnd, s, tool);
      return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      // Set before pop(), because the TTN_POP handler may destroy the tip and its state with it.
      s.quiet = tool;
      pop(hwnd, s);
      return;
    default:
      return;
  }
}

// The reverse of take_text. A callback or a resource is reported as its special pointer value; a
// stored text is copied just when the caller supplied a real buffer, with 80 as its size.
void fill_info(const Tool& t, TTTOOLINFOA* ti) {
  ti->uFlags = t.flags;
  ti->hwnd = t.hwnd;
  ti->uId = t.id;
  ti->rect = t.rect;
  ti->hinst = t.hinst;
  if (ti->cbSize >= sizeof(TTTOOLINFOA)) ti->lParam = t.param;
  if (t.callback) ti->lpszText = LPSTR_TEXTCALLBACKA;
  else if (t.resource) ti->lpszText = MAKEINTRESOURCEA(t.resource);
  else if (ti->lpszText && !IS_INTRESOURCE(ti->lpszText) && ti->lpszText != LPSTR_TEXTCALLBACKA)
    copy_out(t.text, ti->lpszText, 80);
}

LRESULT handle(HWND hwnd, TipState& s, UINT msg, WPARAM wp, LPARAM lp) {
  auto* ti = reinterpret_cast<TTTOOLINFOA*>(lp);
  switch (msg) {
    case TTM_ADDTOOLA: {
      if (!size_ok(ti)) return FALSE;
      Tool t;
      t.flags = ti->uFlags;
      t.hwnd = ti->hwnd;
      t.id = ti->uId;
      t.rect = ti->rect;
      t.hinst = ti->hinst;
      t.param = ti->cbSize >= sizeof(TTTOOLINFOA) ? ti->lParam : 0;
      take_text(t, ti->lpszText, ti->hinst);
      // Adding a known pair of window and id replaces the tool in place, which keeps pairs unique
      // and leaves the indexes in current and quiet valid.
      const int existing = find_tool(s, t.hwnd, t.id);
      if (existing >= 0) s.tools[static_cast<std::size_t>(existing)] = std::move(t);
      else s.tools.push_back(std::move(t));
      return TRUE;
    }
    case TTM_DELTOOLA: {
      if (!size_ok(ti)) return 0;
      const int i = find_tool(s, ti->hwnd, ti->uId);
      if (i < 0) return 0;
      if (i == s.current) pop(hwnd, s);
      if (!alive(hwnd, &s)) return 0;
      // The TTN_POP handler may have added or deleted tools, so the index found before it cannot
      // be trusted and the tool is looked up again.
      const int j = find_tool(s, ti->hwnd, ti->uId);
      if (j < 0) return 0;
      s.tools.erase(s.tools.begin() + j);
      // The tools behind the erased one move down a place: with current 3, deleting tool 1 makes
      // it 2.
      if (s.current > j) --s.current;
      if (s.quiet == j) s.quiet = -1;
      else if (s.quiet > j) --s.quiet;
      return 0;
    }
    case TTM_NEWTOOLRECTA: {
      if (!size_ok(ti)) return 0;
      const int i = find_tool(s, ti->hwnd, ti->uId);
      if (i >= 0) s.tools[static_cast<std::size_t>(i)].rect = ti->rect;
      return 0;
    }
    case TTM_GETTOOLINFOA: {
      if (!size_ok(ti)) return FALSE;
      const int i = find_tool(s, ti->hwnd, ti->uId);
      if (i < 0) return FALSE;
      fill_info(s.tools[static_cast<std::size_t>(i)], ti);
      return TRUE;
    }
    case TTM_SETTOOLINFOA: {
      if (!size_ok(ti)) return 0;
      const int i = find_tool(s, ti->hwnd, ti->uId);
      if (i < 0) return 0;
      Tool& t = s.tools[static_cast<std::size_t>(i)];
      t.flags = ti->uFlags;
      t.rect = ti->rect;
      t.hinst = ti->hinst;
      if (ti->cbSize >= sizeof(TTTOOLINFOA)) t.param = ti->lParam;
      take_text(t, ti->lpszText, ti->hinst);
      return 0;
    }
    case TTM_UPDATETIPTEXTA: {
      if (!size_ok(ti)) return 0;
      const int i = find_tool(s, ti->hwnd, ti->uId);
      if (i < 0) return 0;
      take_text(s.tools[static_cast<std::size_t>(i)], ti->lpszText, ti->hinst);
      if (i == s.current) {
        const std::string text = text_of(hwnd, s, i);
        if (alive(hwnd, &s)) SetWindowTextA(hwnd, text.c_str());
      }
      return 0;
    }
    case TTM_GETTEXTA: {
      if (!size_ok(ti) || !ti->lpszText) return 0;
      const int i = find_tool(s, ti->hwnd, ti->uId);
      if (i < 0) {
        ti->lpszText[0] = '\0';
        return 0;
      }
      char* out = ti->lpszText;
      const std::string text = text_of(hwnd, s, i);
      copy_out(text, out, wp ? static_cast<int>(wp) : 80);
      return 0;
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(s.tools.size());
    case TTM_ENUMTOOLSA:
      if (!size_ok(ti) || wp >= s.tools.size()) return FALSE;
      fill_info(s.tools[wp], ti);
      return TRUE;
    case TTM_GETCURRENTTOOLA:
      if (s.current < 0) return FALSE;
      // A null or too small structure still gets the answer whether a tip shows; it is just not
      // filled.
      if (size_ok(ti)) fill_info(s.tools[static_cast<std::size_t>(s.current)], ti);
      return TRUE;
    case TTM_HITTESTA: {
      auto* ht = reinterpret_cast<TTHITTESTINFOA*>(lp);
      if (!ht) return FALSE;
      const int i = tool_at(s, ht->hwnd, ht->pt);
      if (i < 0) return FALSE;
      if (ht->ti.cbSize >= TTTOOLINFOA_V1_SIZE) fill_info(s.tools[static_cast<std::size_t>(i)], &ht->ti);
      return TRUE;
    }
    case TTM_WINDOWFROMPOINT: {
      const auto* pt = reinterpret_cast<const POINT*>(lp);
      return pt ? reinterpret_cast<LRESULT>(WindowFromPoint(*pt)) : 0;
    }
    case TTM_RELAYEVENT:
      if (const auto* m = reinterpret_cast<const MSG*>(lp)) relay(hwnd, s, *m);
      return 0;
    case TTM_ACTIVATE:
      s.active = wp != 0;
      if (!s.active) pop(hwnd, s);
      return 0;
    case TTM_POP:
      pop(hwnd, s);
      return 0;
    case TTM_UPDATE:
      if (s.current >= 0) {
        const std::string text = text_of(hwnd, s, s.current);
        if (alive(hwnd, &s)) SetWindowTextA(hwnd, text.c_str());
      }
      return 0;
    case TTM_SETDELAYTIME: {
      const int ms = static_cast<SHORT>(LOWORD(lp));
      if (wp == TTDT_AUTOMATIC) {
        // A negative time restores the default of 500. The other times follow from the base: 1000
        // gives an initial delay of 1000, a reshow delay of 200 and an autopop time of 10000.
        const int base = ms < 0 ? 500 : ms;
        s.delays[TTDT_INITIAL] = base;
        s.delays[TTDT_RESHOW] = base / 5;
        s.delays[TTDT_AUTOPOP] = base * 10;
      } else if (wp < 4) {
        s.delays[wp] = ms;
      }
      return 0;
    }
    case TTM_GETDELAYTIME:
      return wp < 4 ? s.delays[wp] : 0;
    case TTM_SETMAXTIPWIDTH: {
      const int old = s.max_width;
      s.max_width = static_cast<int>(lp);
      return old;
    }
    case TTM_GETMAXTIPWIDTH:
      return s.max_width;
    case WM_NCHITTEST:
      // Lets the mouse through to the windows of this thread beneath the tip, so that the tip does
      // not take the mouse from the tool it describes.
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

LRESULT CALLBACK tooltips_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return control_proc<TipState>(hwnd, msg, wp, lp, plain_state<TipState>, handle);
}

}  // namespace qv::user::controls
