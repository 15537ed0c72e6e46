// The window manager's state: classes, windows, per-thread queues, and the one lock over them.
// Rule: no window procedure, hook or handler is ever called with the lock held.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/errors.h"
#include "kernel/threads.h"
#include "kernel/time.h"
#include "kernel/types.h"
#include "user/automation.h"
#include "user/layer.h"
#include "user/windows.h"

namespace qv::user::detail {

// Screen and frame metrics (GetSystemMetrics answers with these).
inline constexpr int kScreenWidth = 1024;
inline constexpr int kScreenHeight = 768;
inline constexpr int kCaption = 18;
inline constexpr int kSmallCaption = 15;
inline constexpr int kBorder = 1;
inline constexpr int kDialogFrame = 3;
inline constexpr int kSizingFrame = 4;
inline constexpr int kEdge = 2;
inline constexpr int kScrollBar = 16;
inline constexpr int kMenuBar = 19;

// Messages the layer uses internally, with the values Windows gives them.
inline constexpr UINT kWmKeyF1 = 0x004D;
// SetWindowPos flags Windows adds to WM_WINDOWPOSCHANGED when the client did not move or resize.
inline constexpr UINT kSwpNoClientSize = 0x0800;
inline constexpr UINT kSwpNoClientMove = 0x1000;

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int cls_extra = 0;
  int wnd_extra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON icon_small = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::string menu_name;      // when the menu is named
  ULONG_PTR menu_ordinal = 0;  // when it is MAKEINTRESOURCE
  bool system = false;
  int windows = 0;
  std::vector<std::uint8_t> extra;
};

struct ScrollBar {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int track = 0;
  bool shown = false;
  UINT disabled = 0;  // ESB_ bits
};

struct DialogData;  // dialogs.cpp

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  DWORD thread = 0;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exstyle = 0;
  std::string text;
  HWND parent = nullptr;  // children only
  HWND owner = nullptr;   // top-level windows only
  bool message_only = false;
  std::vector<HWND> children;  // z-order, top first (= tab order)
  UINT_PTR id = 0;
  HMENU menu = nullptr;
  HINSTANCE instance = nullptr;
  RECT rect{};    // window rectangle in the parent's client coordinates (screen for top-level)
  RECT client{};  // client rectangle in window coordinates
  LONG_PTR user_data = 0;
  std::vector<std::uint8_t> extra;
  std::vector<std::pair<std::string, HANDLE>> props;
  HFONT font = nullptr;
  HICON icon_big = nullptr;
  HICON icon_small = nullptr;
  ScrollBar hscroll, vscroll;
  RECT update{};
  bool erase = false;
  bool internal_paint = false;
  bool redraw = true;
  bool destroying = false;
  bool nc_created = false;
  HWND last_active_popup = nullptr;
  std::unique_ptr<WindowState> state;
  std::shared_ptr<DialogData> dialog;
  bool ime_open = false;
  std::shared_ptr<void> surface;  // painting's client surface (painting.cpp)
  // What the window leaves unpainted shows what lies behind it (a group box): its surface keeps
  // an alpha channel, and a paint starts from a clear update area.
  bool see_through = false;
};

struct SentMessage {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  LRESULT result = 0;
  bool done = false;
  // Done without an answer: the window went, or its thread ended, before the message was taken.
  bool failed = false;
  bool notify = false;  // SendNotifyMessage: nobody waits
  DWORD sender = 0;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  DWORD last = 0;
};

struct ModalEntry {
  const ModalLoop* loop = nullptr;
};

struct ThreadQueue {
  DWORD thread_id = 0;
  bool alive = true;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quit = false;
  int quit_code = 0;
  std::vector<Timer> timers;
  UINT_PTR next_thread_timer = 1;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  std::condition_variable cv;
  DWORD message_time = 0;
  POINT message_pos{0, 0};
  std::vector<ModalEntry> modal_stack;
  HWND help_mode = nullptr;  // the window whose "?" button was pressed
  UINT new_bits = 0;         // QS_ bits since the last GetQueueStatus
  std::vector<std::shared_ptr<SentMessage>> replying;  // sends being handled, innermost last
  bool activating_for_focus = false;
};

class WindowManager {
 public:
  static WindowManager& get();

  std::mutex mutex;

  // Classes: system ones first, then the application's, each list searched by name.
  std::vector<std::shared_ptr<WindowClass>> classes;
  std::unordered_map<HWND, std::shared_ptr<Window>> windows;
  std::vector<HWND> top_level;     // z-order, top first
  std::vector<HWND> message_only;  // HWND_MESSAGE children
  std::map<DWORD, std::shared_ptr<ThreadQueue>> queues;
  std::uintptr_t next_handle = 0x10010;

  // The atom table of class names, registered messages and clipboard formats (0xC000-0xFFFF).
  std::map<std::string, ATOM> atoms;  // key: upper-cased name
  std::map<ATOM, std::string> atom_names;
  ATOM add_atom(std::string_view name);  // 0 when the table is full

  HWND foreground = nullptr;
  POINT cursor{kScreenWidth / 2, kScreenHeight / 2};
  HCURSOR current_cursor = nullptr;
  int cursor_count = 0;
  BYTE keys[256] = {};
  BYTE async_keys[256] = {};
  POINT last_input{0, 0};

  // Lookup under the lock.
  std::shared_ptr<Window> find(HWND hwnd) const;
  std::shared_ptr<WindowClass> find_class(LPCSTR name, HINSTANCE instance) const;
  std::shared_ptr<ThreadQueue> queue_of(DWORD thread) const;
  HWND allocate_handle();
  // The top-level window a window is in (itself for top-level windows); null when gone.
  HWND root_of(HWND hwnd) const;

  // The siblings list a window lives in (its parent's children or the top-level list).
  std::vector<HWND>* siblings_of(const Window& w);
};

// The calling thread's queue, made on first use (and dropped when the thread ends).
std::shared_ptr<ThreadQueue> current_queue();
DWORD current_thread();

// Checks a handle; sets ERROR_INVALID_WINDOW_HANDLE and returns null when it is not a window.
std::shared_ptr<Window> window_or_error(HWND hwnd);

// Runs f on a window under the lock; `fallback` (with ERROR_INVALID_WINDOW_HANDLE) when the
// handle is not a window.
template <class F, class R = decltype(std::declval<F>()(std::declval<Window&>()))>
R with_window(HWND hwnd, F&& f, R fallback = R{}) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return fallback;
  }
  return f(*w);
}

// Calls a window procedure (no lock held).
LRESULT call_proc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// The window's current procedure and thread, read under the lock; proc null when gone.
struct Target {
  WNDPROC proc = nullptr;
  DWORD thread = 0;
};
Target target_of(HWND hwnd);

// Geometry helpers (lock held by the caller).
POINT client_origin_on_screen(const WindowManager& wm, const Window& w);
POINT window_origin_on_screen(const WindowManager& wm, const Window& w);
// The client rectangle of a window rectangle with the style's frame, in window coordinates.
RECT default_client_rect(const Window& w, const RECT& window_rect);
// Frame widths of a style: left, top, right, bottom added around a client rectangle.
RECT frame_for_style(DWORD style, DWORD exstyle, bool menu_bar);

// Posts a message to a thread's queue (lock held); wakes the thread.
void post_locked(ThreadQueue& q, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT bits = QS_POSTMESSAGE);

// Case-insensitive comparison of ASCII/ANSI names.
bool same_name(std::string_view a, std::string_view b);
// A class or property name given as a string or an atom (MAKEINTATOM) in the normal form used
// for comparisons: the string, or "#n" for an integer atom.
std::string name_of(LPCSTR name_or_atom);

// Dialog hooks used by the window manager (dialogs.cpp).
bool is_dialog(const Window& w);

// Focus and activation internals (input.cpp).
void forget_focus_of(HWND hwnd);  // focus/active/capture leaving a window being destroyed or hidden
HWND set_focus(HWND hwnd);
HWND activate(HWND hwnd, WORD how, bool set_focus);

// Painting internals (painting.cpp).
void invalidate(HWND hwnd, const RECT* rect, bool erase, bool children);
void drop_surface(Window& w);
// Whether a BeginPaint has drawn on the window's current surface.
bool painted(HWND hwnd);
// DefWindowProc's WM_NCPAINT: frame, caption, menu bar and scroll bars (nonclient.cpp).
void paint_nonclient(HWND hwnd);
// A press on a window's scroll bar at a screen point: WM_VSCROLL or WM_HSCROLL with the line or
// page request of the part it fell on, then SB_ENDSCROLL.
void click_scroll_bar(HWND hwnd, bool vertical, POINT screen);

// Menus owned by a window (menus.cpp).
void destroy_menu_of_window(HMENU menu);

// Messages (messages.cpp).
void process_incoming_sends();
LRESULT send(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT timeout_ms, bool& ok);
bool peek(MSG& out, HWND filter, UINT lo, UINT hi, UINT flags);
// Takes the next posted message (sent ones are handled first); WM_QUIT, paint and timers stay.
bool peek_posted(MSG& out);
void wait_for_messages(DWORD max_ms);
std::vector<HWND> broadcast_targets();

// Innermost modal loop of the calling thread, or null.
const ModalLoop* innermost_modal_loop();
// Dispatch of one message through the modal loop or plainly (modal.cpp).
void deliver_message(MSG& msg);

// Whether the module has the icon `name` with an image that holds (the last error says why not).
bool module_icon_holds(HINSTANCE instance, LPCSTR name);

}  // namespace qv::user::detail

namespace qv::user::testing {
// Forgets every planned creation failure (part of reset()).
void clear_creation_failures();
}  // namespace qv::user::testing
