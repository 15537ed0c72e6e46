// System colours and metrics, rectangles, WinHelp, IME status, the 3-D controls library, and the
// records tests read back.
#include <algorithm>
#include <array>
#include <mutex>

#include "gdi/objects.h"
#include "text/strings.h"
#include "user/ctl3d.h"
#include "user/ime.h"
#include "user/testing.h"
#include "wm.h"

using namespace qv::user::detail;

namespace {

// The one mutex guards all three records; code that touches them holds it.
struct Records {
  std::mutex mutex;
  std::vector<qv::user::testing::HelpRequest> help;
  std::vector<UINT> beeps;
  qv::user::testing::Ctl3dCalls ctl3d;
};

Records& records() {
  static Records r;
  return r;
}

// Indexed by the COLOR_ constants, so the order of the entries is part of the interface. Its size
// also bounds both getters and the brush cache.
constexpr std::array<COLORREF, 29> kColours = {
    RGB(200, 200, 200), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(192, 192, 192), RGB(0, 0, 255),     RGB(16, 132, 208),  RGB(181, 181, 181)};

}  // namespace

DWORD WINAPI GetSysColor(int nIndex) {
  // An index out of range gives 0, which is also the value of black, so the result alone does not
  // reveal a bad index.
  if (nIndex < 0 || nIndex >= static_cast<int>(kColours.size())) return 0;
  return kColours[nIndex];
}

HBRUSH WINAPI GetSysColorBrush(int nIndex) {
  if (nIndex < 0 || nIndex >= static_cast<int>(kColours.size())) return nullptr;
  static std::mutex mutex;
  static std::array<HBRUSH, kColours.size()> brushes{};
  std::lock_guard lock(mutex);
  // Each brush is made on first request and then shared, so every caller gets the same handle.
  // Deleting it would leave a stale handle in the cache for later callers. A creation that
  // returned null is tried again next time.
  if (!brushes[nIndex]) brushes[nIndex] = CreateSolidBrush(kColours[nIndex]);
  return brushes[nIndex];
}

int WINAPI GetSystemMetrics(int nIndex) {
  switch (nIndex) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN: return kScreenWidth;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return kScreenHeight;
    // The screen height less one caption: the client height of a window that fills the screen.
    case SM_CYFULLSCREEN: return kScreenHeight - kCaption;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return kScrollBar;
    case SM_CYCAPTION: return kCaption;
    case SM_CYSMCAPTION: return kSmallCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME: return kSizingFrame;
    case SM_CXEDGE:
    case SM_CYEDGE: return kEdge;
    case SM_CYMENU: return kMenuBar;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXSIZE:
    case SM_CYSIZE:
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE: return kCaption;
    case SM_CXSMSIZE:
    case SM_CYSMSIZE: return 12;
    case SM_CXMIN:
    // The minimum tracking size, 112 by 27, and the maximum one below also appear in the
    // MINMAXINFO that CreateWindowExA prepares, so change them together.
    case SM_CXMINTRACK: return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK: return 27;
    case SM_CXMAXTRACK: return kScreenWidth + 12;
    case SM_CYMAXTRACK: return kScreenHeight + 12;
    // A maximized window hangs over the screen by one sizing frame on each side, hence twice the
    // frame.
    case SM_CXMAXIMIZED: return kScreenWidth + 2 * kSizingFrame;
    case SM_CYMAXIMIZED: return kScreenHeight + 2 * kSizingFrame;
    case SM_CXMINIMIZED: return 160;
    case SM_CYMINIMIZED: return 24;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return 75;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 13;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_CMONITORS: return 1;
    case SM_NETWORK: return 1;
    case SM_CMOUSEBUTTONS: return 3;
    // 0x81 is a lead byte in double-byte code pages such as 932, so the answer follows the active
    // code page.
    case SM_DBCSENABLED: return IsDBCSLeadByte(0x81) ? 1 : 0;
    // Unknown indexes give 0 and set no error.
    default: return 0;
  }
}

BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT, PVOID pvParam, UINT) {
  // The work area is the full screen, with no strip reserved for a task bar. Every other action,
  // or a null target, fails with ERROR_INVALID_PARAMETER.
  if (uiAction == SPI_GETWORKAREA && pvParam) {
    *static_cast<RECT*>(pvParam) = {0, 0, kScreenWidth, kScreenHeight};
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// ---- rectangles ----------------------------------------------------------------------------

BOOL WINAPI SetRect(LPRECT r, int l, int t, int ri, int b) {
  if (!r) return FALSE;
  *r = {l, t, ri, b};
  return TRUE;
}
BOOL WINAPI SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
BOOL WINAPI CopyRect(LPRECT d, const RECT* s) {
  if (!d || !s) return FALSE;
  *d = *s;
  return TRUE;
}
BOOL WINAPI InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  // Negative amounts shrink the rectangle and may turn it inside out: 0..10 with dx -6 becomes
  // 6..4, which IsRectEmpty counts as empty.
  r->left -= dx;
  r->top -= dy;
  r->right += dx;
  r->bottom += dy;
  return TRUE;
}
BOOL WINAPI OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
// Null counts as empty, and so does an inverted rectangle.
BOOL WINAPI IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL WINAPI PtInRect(const RECT* r, POINT p) {
  // Left and top belong to the rectangle, right and bottom do not: in 0..10, x = 0 is inside and x
  // = 10 is outside.
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL WINAPI IntersectRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  // Built in a local so that d may be the same rectangle as a or b. Rectangles that merely touch,
  // such as 0..10 and 10..20, have no intersection, and d is then zeroed.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *d = {};
    return FALSE;
  }
  *d = r;
  return TRUE;
}
BOOL WINAPI UnionRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  // An empty operand is left out, so its coordinates do not stretch the result. That lets
  // ScrollWindowEx start from a zeroed rectangle and add strips to it.
  if (IsRectEmpty(a)) {
    *d = IsRectEmpty(b) ? RECT{} : *b;
  } else if (IsRectEmpty(b)) {
    *d = *a;
  } else {
    *d = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(d);
}
// Only a part that leaves a rectangle can be subtracted; otherwise the source stays whole.
BOOL WINAPI SubtractRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  RECT r = *a, cut;
  if (IntersectRect(&cut, a, b)) {
    // A cut over the full height can trim the left or right side: taking 0..30 from 0..100 leaves
    // 30..100. A cut at 40..60 touches neither side and changes nothing. A full cover moves left
    // up to right, and the empty result returns FALSE.
    if (cut.top <= r.top && cut.bottom >= r.bottom) {
      if (cut.left <= r.left) r.left = std::max(r.left, cut.right);
      else if (cut.right >= r.right) r.right = std::min(r.right, cut.left);
    } else if (cut.left <= r.left && cut.right >= r.right) {
      if (cut.top <= r.top) r.top = std::max(r.top, cut.bottom);
      else if (cut.bottom >= r.bottom) r.bottom = std::min(r.bottom, cut.top);
    }
  }
  if (IsRectEmpty(&r)) {
    *d = {};
    return FALSE;
  }
  *d = r;
  return TRUE;
}
BOOL WINAPI EqualRect(const RECT* a, const RECT* b) {
  // Null equals nothing, not even another null.
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// ---- help, IME, 3-D controls ---------------------------------------------------------------

BOOL WINAPI WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  // No help viewer is started; the request is kept for help_requests. A null file name is stored
  // as an empty string, and dwData as the bare number without following it as a pointer.
  r.help.push_back({hWndMain, lpszHelp ? lpszHelp : "", uCommand, dwData});
  return TRUE;
}

BOOL WINAPI MessageBeep(UINT uType) {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  r.beeps.push_back(uType);
  return TRUE;
}

HIMC WINAPI ImmGetContext(HWND hWnd) {
  if (!IsWindow(hWnd)) return nullptr;
  // One context per window: its handle stands for it.
  return reinterpret_cast<HIMC>(hWnd);
}

BOOL WINAPI ImmReleaseContext(HWND hWnd, HIMC hIMC) {
  // Nothing was allocated for the context, so releasing it just checks that it belongs to this
  // window.
  return IsWindow(hWnd) && hIMC == reinterpret_cast<HIMC>(hWnd);
}

BOOL WINAPI ImmGetOpenStatus(HIMC hIMC) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  // The context is turned back into the window handle. If that window no longer exists, the status
  // reads as closed.
  auto w = wm.find(reinterpret_cast<HWND>(hIMC));
  return w && w->ime_open;
}

BOOL WINAPI ImmSetOpenStatus(HIMC hIMC, BOOL fOpen) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(reinterpret_cast<HWND>(hIMC));
  if (!w) return FALSE;
  // The flag is kept in the window record, so it lasts as long as the window and each window has
  // its own.
  w->ime_open = fOpen;
  return TRUE;
}

namespace {
// The pointer to member picks the counter to raise, so every Ctl3d entry point below shares one
// locked update and reports success.
BOOL count(int qv::user::testing::Ctl3dCalls::*field) {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  ++(r.ctl3d.*field);
  return TRUE;
}
}  // namespace

BOOL WINAPI Ctl3dRegister(HINSTANCE) { return count(&qv::user::testing::Ctl3dCalls::registered); }
BOOL WINAPI Ctl3dUnregister(HINSTANCE) { return count(&qv::user::testing::Ctl3dCalls::unregistered); }
BOOL WINAPI Ctl3dAutoSubclass(HINSTANCE) { return count(&qv::user::testing::Ctl3dCalls::auto_subclass); }
BOOL WINAPI Ctl3dSubclassCtl(HWND) { return count(&qv::user::testing::Ctl3dCalls::subclass_ctl); }
BOOL WINAPI Ctl3dSubclassDlg(HWND, WORD) { return count(&qv::user::testing::Ctl3dCalls::subclass_dlg); }
// Shares its counter with Ctl3dSubclassDlg, so the totals do not tell the two calls apart.
BOOL WINAPI Ctl3dSubclassDlgEx(HWND, DWORD) { return count(&qv::user::testing::Ctl3dCalls::subclass_dlg); }
BOOL WINAPI Ctl3dColorChange() { return count(&qv::user::testing::Ctl3dCalls::color_change); }
BOOL WINAPI Ctl3dEnabled() { return TRUE; }

namespace qv::user::testing {

std::vector<HelpRequest> help_requests() {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  // The copy is made before the lock is released, so the caller can walk it while other threads
  // add requests.
  return r.help;
}

std::vector<UINT> beeps() {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  return r.beeps;
}

Ctl3dCalls ctl3d_calls() {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  return r.ctl3d;
}

// Clears the three records in one locked step, so tests in the same process can start from
// nothing.
void forget_records() {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  r.help.clear();
  r.beeps.clear();
  r.ctl3d = {};
}

}  // namespace qv::user::testing
