// The automation interface: the installed handler, the drivers of windows, dialogs, message
// boxes, popup menus and file dialogs, scripts, and the record of modal elements.
#include "user/automation.h"

#include <memory>
#include <mutex>
#include <utility>

#include <algorithm>
#include <atomic>
#include <cctype>

#include "dialog_manager.h"
#include "text/codepage.h"
#include "user/dialogs.h"
#include "user/menus.h"

using namespace qv::user::detail;

namespace qv::user::detail {
std::vector<int> message_box_buttons(UINT type);
}

namespace {

// Not owned: whoever installs a handler must keep it alive until another one replaces it.
std::atomic<qv::user::automation::Handler*> g_handler{nullptr};

// The modal elements open on this thread, innermost last. Being per thread, it needs no lock.
thread_local std::vector<ModalElement*> t_open_elements;

// Drops single ampersands and turns a doubled one into a literal: "Save &As" gives "Save As" and
// "R&&D" gives "R&D".
std::string strip_mnemonics(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

// Both sides are stripped, so a caller may write a label with or without its mnemonic, but a
// literal ampersand has to be doubled in either.
bool same_label(std::string_view a, std::string_view b) {
  return qv::text::equals_nocase(strip_mnemonics(a), strip_mnemonics(b));
}

// Names longer than 63 characters come back cut off; a failed call gives an empty string.
std::string class_of(HWND h) {
  char buf[64];
  const int n = GetClassNameA(h, buf, sizeof buf);
  return std::string(buf, n > 0 ? n : 0);
}

// Appends every window below h, each parent before its own children. h itself is not included.
void descendants(HWND h, std::vector<HWND>& out) {
  for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    out.push_back(c);
    descendants(c, out);
  }
}

bool enabled_chain(HWND h) {
  // Climbs only while the window is a child, and tests the top-level window last. GetParent on a
  // top-level popup would return its owner, whose disabled state (normal behind a modal dialog)
  // must not count.
  for (HWND w = h; w; w = (GetWindowLongA(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr)
    if (!IsWindowEnabled(w)) return false;
  return true;
}

// Returns a reference into shared state, so the caller must hold the window manager's mutex, as
// set_async does. The mask keeps the index within 256 keys.
BYTE& async_key(int vk) { return WindowManager::get().async_keys[vk & 0xFF]; }

void set_async(int vk, bool down) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  async_key(vk) = down ? 0x80 : 0;
}

// Posts and then delivers the queue at once, so the input has been handled when this returns.
// Callers must expect any window, including the target, to be gone afterwards.
void post_to(HWND target, UINT msg, WPARAM w, LPARAM l) {
  if (target && IsWindow(target)) PostMessageA(target, msg, w, l);
  qv::user::deliver_queued_messages();
}

// Keys go to the focus window, else to the active window, and only then to the window the caller
// was driving.
HWND key_target(HWND fallback) {
  HWND f = GetFocus();
  if (f) return f;
  HWND a = GetActiveWindow();
  return a ? a : fallback;
}

// Delivers a mouse button press and release at a screen point, as the input system would.
bool mouse_click(HWND h, POINT client, UINT down, UINT up, WPARAM button, bool twice) {
  // Only h itself is checked here. The press later goes to whatever window holds the capture or
  // lies under the point, so true does not prove that h received it.
  if (!IsWindow(h) || !IsWindowVisible(h) || !enabled_chain(h)) return false;
  POINT screen = client;
  ClientToScreen(h, &screen);
  // The cursor and last_input are set before any message goes out, so handlers that ask for the
  // position see the point of this click.
  SetCursorPos(screen.x, screen.y);
  {
    auto& wm = WindowManager::get();
    std::lock_guard lock(wm.mutex);
    wm.last_input = screen;
  }
  // While a window holds the capture (a combo box's dropped list) the press goes to it wherever
  // it falls, as the release does.
  HWND target = GetCapture();
  if (!target) target = WindowFromPoint(screen);
  if (!target) return false;
  HWND help_window;
  {
    auto me = current_queue();
    auto& wm = WindowManager::get();
    std::lock_guard lock(wm.mutex);
    // Help mode is read and cleared in one step under the lock, so it serves a single click. The
    // lock is released before WM_HELP is sent, since the handler may need it.
    help_window = me->help_mode;
    me->help_mode = nullptr;
  }
  if (help_window) {
    if (down != WM_LBUTTONDOWN) return true;  // any other button leaves the help mode
    HELPINFO hi{};
    hi.cbSize = sizeof hi;
    hi.iContextType = HELPINFO_WINDOW;
    hi.iCtrlId = GetDlgCtrlID(target);
    hi.hItemHandle = target;
    hi.MousePos = screen;
    SendMessageA(target, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
    return true;
  }
  HWND top = GetAncestor(target, GA_ROOT);
  if (top != GetActiveWindow()) {
    // Asked only when the click lands outside the active top-level window. The answer decides two
    // things separately: whether the window is activated, and whether the press is eaten. An eaten
    // press still counts as a completed click.
    const LRESULT ma = SendMessageA(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(HTCLIENT, down));
    if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) activate(top, WA_CLICKACTIVE, true);
    if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return true;
  }
  // A press on a scroll bar goes to the window as a non-client press, which scrolls it.
  if (const LRESULT hit = SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
      down == WM_LBUTTONDOWN && (hit == HTVSCROLL || hit == HTHSCROLL)) {
    // Only the press is posted, with no matching release. The second round of a double click uses
    // the double-click message.
    for (int round = 0; round < (twice ? 2 : 1); ++round)
      post_to(target, round ? WM_NCLBUTTONDBLCLK : WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit),
              MAKELPARAM(screen.x, screen.y));
    return true;
  }
  SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, down));
  const int vk = button == MK_LBUTTON ? VK_LBUTTON : VK_RBUTTON;
  for (int round = 0; round < (twice ? 2 : 1); ++round) {
    POINT c = screen;
    ScreenToClient(target, &c);
    // The second press becomes a double click only if the window's class asks for them; otherwise
    // it is a second plain press. The double-click message is two above the down message, for
    // example 0x0201 to 0x0203 for the left button.
    const bool dbl = round == 1 && (GetClassLongA(target, GCL_STYLE) & CS_DBLCLKS);
    // post_to delivers before it returns, so the press is handled while the button reads as down,
    // and the release below while it reads as up.
    set_async(vk, true);
    post_to(target, dbl ? down + 2 : down, button, MAKELPARAM(c.x, c.y));
    set_async(vk, false);
    // Looked up again because handling the press may have set a capture, or moved or closed
    // windows. The coordinates are converted anew for the window that gets the release.
    HWND receiver = GetCapture() ? GetCapture() : WindowFromPoint(screen);
    if (!receiver) receiver = target;
    POINT rc = screen;
    ScreenToClient(receiver, &rc);
    post_to(receiver, up, 0, MAKELPARAM(rc.x, rc.y));
  }
  return true;
}

}  // namespace

// ---- the record of modal elements ------------------------------------------------------------

namespace qv::user::detail {

// Registers the element as the innermost one on this thread. The stack holds a raw pointer that
// the destructor removes, so an element must be destroyed on the thread that created it.
ModalElement::ModalElement(automation::Kind kind, std::string title) : kind_(kind), title_(std::move(title)) {
  t_open_elements.push_back(this);
}

ModalElement::~ModalElement() {
  // An element left without an explicit close is still recorded, with no text and a result of 0.
  if (!closed_) close("", 0);
  std::erase(t_open_elements, this);
}

// Records the element once; later calls do nothing. The event goes to the handler installed at
// this moment, and only if that is a Script. The answered flag is copied here, so marking it after
// the close has no effect on the record.
void ModalElement::close(std::string text, INT_PTR result) {
  if (closed_) return;
  closed_ = true;
  if (auto* script = dynamic_cast<automation::Script*>(automation::handler()))
    script->record(automation::Event{kind_, title_, std::move(text), result, answered});
}

// Marks the innermost open element of this thread, so it must run before the answer closes that
// element.
void mark_answered() {
  if (!t_open_elements.empty()) t_open_elements.back()->answered = true;
}

}  // namespace qv::user::detail

namespace qv::user::automation {

// Swaps atomically and returns the earlier handler so that the caller can put it back.
Handler* set_handler(Handler* h) { return g_handler.exchange(h); }
Handler* handler() { return g_handler.load(); }

namespace {

// Guards the pointer g_loop_hook, not the running of the hook.
std::mutex g_loop_hook_mutex;
std::shared_ptr<const LoopHook> g_loop_hook;

}  // namespace

LoopHook set_loop_hook(LoopHook hook) {
  // An empty hook is stored as a null pointer, which enter_loop takes as nothing to call.
  auto next = hook ? std::make_shared<const LoopHook>(std::move(hook)) : nullptr;
  std::lock_guard lock(g_loop_hook_mutex);
  std::shared_ptr<const LoopHook> previous = std::exchange(g_loop_hook, std::move(next));
  return previous ? *previous : LoopHook();
}

void enter_loop(const LoopEntry& entry) {
  std::shared_ptr<const LoopHook> hook;
  {
    // The lock covers only the copying of the pointer. Calling the hook under it would deadlock as
    // soon as the hook called set_loop_hook.
    std::lock_guard lock(g_loop_hook_mutex);
    hook = g_loop_hook;
  }
  // The hook stays alive for this call even when it replaces itself.
  if (hook) (*hook)(entry);
}

// ---- Window ----------------------------------------------------------------------------------

Window::operator bool() const { return hwnd_ && IsWindow(hwnd_); }
// This and the queries below give an empty or zero value when the window no longer exists, so a
// zero id or style does not prove a live window.
std::string Window::text() const { return *this ? window_text(hwnd_) : std::string(); }
std::string Window::class_name() const { return *this ? class_of(hwnd_) : std::string(); }
int Window::id() const { return *this ? GetDlgCtrlID(hwnd_) : 0; }
DWORD Window::style() const { return *this ? static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_STYLE)) : 0; }
bool Window::visible() const { return *this && IsWindowVisible(hwnd_); }
bool Window::enabled() const { return *this && enabled_chain(hwnd_); }
bool Window::focused() const { return *this && GetFocus() == hwnd_; }
UINT Window::check_state() const { return *this ? static_cast<UINT>(SendMessageA(hwnd_, kBmGetCheck, 0, 0)) : 0; }

// Searches all levels, not just direct children. With duplicate ids the first one in depth-first
// order wins.
Window Window::item(int id) const {
  if (!*this) return {};
  std::vector<HWND> all;
  descendants(hwnd_, all);
  for (HWND h : all)
    if (GetDlgCtrlID(h) == id) return Window(h);
  return {};
}

// nth counts from 0, and the short-circuit lowers it only on a window of the right class. With nth
// 1, the first match brings it to 0 and the second match is returned.
Window Window::find_class(std::string_view name, int nth) const {
  if (!*this) return {};
  std::vector<HWND> all;
  descendants(hwnd_, all);
  for (HWND h : all)
    if (qv::text::equals_nocase(class_of(h), name) && nth-- == 0) return Window(h);
  return {};
}

// Compares without regard to case or mnemonics, and returns the first match at any depth.
Window Window::find_text(std::string_view text) const {
  if (!*this) return {};
  std::vector<HWND> all;
  descendants(hwnd_, all);
  for (HWND h : all)
    if (same_label(window_text(h), text)) return Window(h);
  return {};
}

// Direct children only, unlike the searches above.
std::vector<Window> Window::children() const {
  std::vector<Window> out;
  if (!*this) return out;
  for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.emplace_back(c);
  return out;
}

bool Window::focus() const {
  if (!*this || !IsWindowVisible(hwnd_) || !enabled_chain(hwnd_)) return false;
  HWND parent = (style() & WS_CHILD) ? GetParent(hwnd_) : nullptr;
  // In a dialog the focus moves through WM_NEXTDLGCTL, where TRUE says that wParam is a window
  // handle, so the dialog manager can keep its default button in step. SetFocus would bypass that.
  if (parent && dialog_data(parent))
    SendMessageA(parent, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hwnd_), TRUE);
  else
    SetFocus(hwnd_);
  qv::user::deliver_queued_messages();
  // Focus on a descendant counts too, as when a combo box passes it to its edit field.
  return GetFocus() == hwnd_ || IsChild(hwnd_, GetFocus());
}

// Replaces the present text: everything is selected first, so the first character overwrites it.
// An empty text therefore only selects.
bool Window::type(std::string_view text) const {
  if (!focus()) return false;
  HWND target = GetFocus();
  SendMessageA(target, kEmSetSel, 0, -1);
  for (char c : text) {
    // The Enter key produces a carriage return, so line feeds are sent as one.
    const char ch = c == '\n' ? '\r' : c;
    // The focus is read for each character because handling one may move it. The unsigned cast
    // keeps characters from 0x80 up from being sign-extended in wParam.
    post_to(GetFocus(), WM_CHAR, static_cast<unsigned char>(ch), 1);
  }
  return true;
}

bool Window::click_at(POINT p) const { return mouse_click(hwnd_, p, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, false); }

bool Window::click() const {
  RECT r{};
  if (!*this || !GetClientRect(hwnd_, &r)) return false;
  // The client area starts at 0,0, so half of right and bottom is its centre: 80 by 24 gives
  // 40,12.
  return click_at(POINT{r.right / 2, r.bottom / 2});
}

bool Window::double_click() const {
  RECT r{};
  if (!*this || !GetClientRect(hwnd_, &r)) return false;
  return mouse_click(hwnd_, POINT{r.right / 2, r.bottom / 2}, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, true);
}

bool Window::right_click_at(POINT p) const { return mouse_click(hwnd_, p, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, false); }

bool Window::right_click() const {
  RECT r{};
  if (!*this || !GetClientRect(hwnd_, &r)) return false;
  return right_click_at(POINT{r.right / 2, r.bottom / 2});
}

// Plays the whole chord: modifiers down, key down and up, modifiers up. The target is looked up
// for each message, since any of them may move the focus or close a window.
bool Window::press(UINT vk, unsigned modifiers) const {
  if (!*this) return false;
  struct Mod {
    unsigned bit;
    int vk;
  };
  static constexpr Mod kMods[] = {{kShift, VK_SHIFT}, {kControl, VK_CONTROL}, {kAlt, VK_MENU}};
  const bool alt = modifiers & kAlt;
  // The low bits hold a repeat count of 1, and bit 29 says that Alt is down.
  const LPARAM down_bits = 1 | (alt ? (1 << 29) : 0);
  // A release also sets bit 30 (the key was down before) and bit 31 (it is going up): 0xC0000001
  // without Alt, 0xE0000001 with it.
  const LPARAM up_bits = down_bits | (1 << 30) | static_cast<LPARAM>(1u << 31);
  for (const auto& m : kMods)
    if (modifiers & m.bit) {
      // The key state is set before the message is delivered, so a handler that asks for the
      // modifiers already sees this one down.
      set_async(m.vk, true);
      post_to(key_target(hwnd_), m.vk == VK_MENU ? WM_SYSKEYDOWN : WM_KEYDOWN, m.vk, down_bits);
    }
  set_async(static_cast<int>(vk), true);
  post_to(key_target(hwnd_), alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, down_bits);
  set_async(static_cast<int>(vk), false);
  post_to(key_target(hwnd_), alt ? WM_SYSKEYUP : WM_KEYUP, vk, up_bits);
  for (const auto& m : kMods)
    if (modifiers & m.bit) {
      set_async(m.vk, false);
      post_to(key_target(hwnd_), m.vk == VK_MENU ? WM_SYSKEYUP : WM_KEYUP, m.vk, up_bits);
    }
  return true;
}

// Puts the top-level window into help mode, then clicks. While help mode is on for the queue,
// mouse_click turns the click into WM_HELP instead of a press.
bool Window::context_help() const {
  if (!*this) return false;
  HWND top = GetAncestor(hwnd_, GA_ROOT);
  SendMessageA(top, WM_SYSCOMMAND, SC_CONTEXTHELP, 0);
  return click();
}

LRESULT Window::send(UINT msg, WPARAM wParam, LPARAM lParam) const {
  return *this ? SendMessageA(hwnd_, msg, wParam, lParam) : 0;
}

// ---- Dialog ----------------------------------------------------------------------------------

bool Dialog::ended() const {
  auto d = dialog_data(hwnd());
  // A dialog whose data is gone counts as ended.
  return !d || d->ended;
}

// Gives 0 when the dialog's data is gone, so read it while the dialog still exists.
INT_PTR Dialog::result() const {
  auto d = dialog_data(hwnd());
  return d ? d->result : 0;
}

bool Dialog::help(int id) const {
  Window w = item(id);
  // Focus comes first because press sends its keys to the focus window, not to the item as such.
  return w.focus() && w.press(VK_F1);
}

bool Dialog::check(int id, bool checked) const {
  Window w = item(id);
  const UINT want = checked ? 1 : 0;
  // Clicks until the state fits, at most three times, which is enough for a three-state box: from
  // 1 to 0 it may pass through 2. The window is tested again each round, as a click may destroy
  // it.
  for (int i = 0; i < 3 && w && w.check_state() != want; ++i)
    if (!w.click()) return false;
  return w && w.check_state() == want;
}

bool Dialog::select(int id, std::string_view text) const {
  Window w = item(id);
  if (!w || !w.enabled()) return false;
  const std::string s(text);
  const bool combo = qv::text::equals_nocase(w.class_name(), "COMBOBOX");
  // The -1 starts the search at the first entry. A negative reply means that no entry matched.
  const LRESULT r = w.send(combo ? kCbSelectString : kLbSelectString, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(s.c_str()));
  if (r < 0) return false;
  // A selection made by message does not notify the parent, so the notification a user's choice
  // would cause is sent by hand. A list box notifies only with LBS_NOTIFY.
  if (combo || (w.style() & 0x0001 /* LBS_NOTIFY */))
    SendMessageA(GetParent(w.hwnd()), WM_COMMAND, MAKEWPARAM(id, combo ? kCbnSelChange : kLbnSelChange),
                 reinterpret_cast<LPARAM>(w.hwnd()));
  qv::user::deliver_queued_messages();
  return true;
}

void Dialog::end(INT_PTR result) const { EndDialog(hwnd(), result); }

// ---- Prompt ----------------------------------------------------------------------------------

Prompt::Prompt(HWND owner, std::string text, std::string caption, UINT type, DWORD_PTR help_context,
               std::function<void()> on_help)
    : owner_(owner), text_(std::move(text)), caption_(std::move(caption)), type_(type), help_context_(help_context),
      on_help_(std::move(on_help)) {}

std::vector<int> Prompt::buttons() const { return message_box_buttons(type_); }

int Prompt::default_button() const {
  const auto b = buttons();
  // The default button is a zero-based index in bits 8 to 11 of the type: MB_DEFBUTTON2 is 0x100
  // and gives 1. An index past the last button falls back to the first one, and a box without
  // buttons to IDOK.
  const std::size_t index = (type_ & MB_DEFMASK) >> 8;
  return index < b.size() ? b[index] : (b.empty() ? IDOK : b.front());
}

// Refuses a button that the box does not show and leaves the answer as it was.
bool Prompt::press(int id) {
  const auto b = buttons();
  if (std::find(b.begin(), b.end(), id) == b.end()) return false;
  // Help runs its callback but sets no answer, since it does not close a message box.
  if (id == IDHELP) {
    if (on_help_) on_help_();
    return true;
  }
  answer_ = id;
  return true;
}

// ---- PopupMenu -------------------------------------------------------------------------------

namespace {

// The path of submenus (menu, position) to a command; empty when not found.
bool path_to(HMENU menu, UINT id, std::vector<std::pair<HMENU, int>>& path) {
  const auto items = PopupMenu::items_of(menu);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].submenu) {
      // Pushed before the descent and popped if that fails, so on success the path holds just the
      // submenus to open, outermost first. A command in the top menu itself succeeds with an empty
      // path, so the return value, not the path, tells whether it was found.
      path.emplace_back(items[i].submenu, static_cast<int>(i));
      if (path_to(items[i].submenu, id, path)) return true;
      path.pop_back();
    } else if (items[i].id == id && !(items[i].state & MF_SEPARATOR)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool PopupMenu::pick(UINT id) {
  // An id of 0 is refused.
  std::vector<std::pair<HMENU, int>> path;
  if (!id || !path_to(menu_, id, path)) return false;
  const bool notify = !(flags_ & TPM_NONOTIFY);
  for (const auto& [sub, pos] : path)
    if (notify) SendMessageA(owner_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(pos, FALSE));
  // Read only after the WM_INITMENUPOPUP messages, because owners commonly enable, disable or
  // remove items in answer to them.
  const UINT state = GetMenuState(menu_, id, MF_BYCOMMAND);
  if (state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED))) return false;
  picked_ = id;
  return true;
}

// Takes labels joined by slashes, such as "Edit/Copy", and goes down one submenu per part. Each
// part but the last must name a submenu, and the last must name a command.
bool PopupMenu::pick(std::string_view path) {
  HMENU menu = menu_;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    const auto items = items_of(menu);
    auto it = std::find_if(items.begin(), items.end(), [&](const Item& i) {
      // The text after a tab is the shortcut display, so "&Copy\tCtrl+C" is found as "Copy".
      std::string label = i.text.substr(0, i.text.find('\t'));
      return same_label(label, part);
    });
    if (it == items.end()) return false;
    // Hands over to the pick by id, which sends the owner its notifications and checks the item's
    // state. It searches again from the top menu, so with duplicate ids the first one counts.
    if (path.empty()) return !it->submenu && pick(it->id);
    if (!it->submenu) return false;
    menu = it->submenu;
  }
  return false;
}

// ---- MenuBar ---------------------------------------------------------------------------------

HMENU MenuBar::menu() const { return GetMenu(owner_); }

// Opens and closes one popup without choosing anything, sending the owner the same sequence of
// messages as a real menu. A missing bar or an index that has no popup gives an empty list.
std::vector<PopupMenu::Item> MenuBar::open(int index) const {
  HMENU bar = menu();
  HMENU popup = bar && index >= 0 ? GetSubMenu(bar, index) : nullptr;
  if (!popup) return {};
  SendMessageA(owner_, WM_ENTERMENULOOP, FALSE, 0);
  SendMessageA(owner_, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  SendMessageA(owner_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(index, FALSE));
  // Taken between the init and uninit messages, so the list shows the items as the owner has just
  // updated them.
  std::vector<PopupMenu::Item> items = PopupMenu::items_of(popup);
  SendMessageA(owner_, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
  SendMessageA(owner_, WM_EXITMENULOOP, FALSE, 0);
  return items;
}

bool MenuBar::pick(UINT id) const {
  HMENU bar = menu();
  std::vector<std::pair<HMENU, int>> path;
  // An empty path means that the command sits on the bar itself; only commands inside a popup can
  // be picked here.
  if (!bar || !id || !path_to(bar, id, path) || path.empty()) return false;
  SendMessageA(owner_, WM_ENTERMENULOOP, FALSE, 0);
  SendMessageA(owner_, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  for (const auto& [sub, pos] : path)
    SendMessageA(owner_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(pos, FALSE));
  // The menu's loop, as a popup menu's.
  enter_loop({LoopKind::PopupMenu, nullptr, owner_, window_text(owner_)});
  // The loop hook runs arbitrary code and may have destroyed the owner.
  if (!IsWindow(owner_)) return false;
  const UINT state = GetMenuState(bar, id, MF_BYCOMMAND);
  const bool enabled = state != static_cast<UINT>(-1) && !(state & (MF_GRAYED | MF_DISABLED));
  // Popups close in the reverse order of opening, innermost first. The item's state was read
  // before this, while the popups still counted as open.
  for (auto it = path.rbegin(); it != path.rend(); ++it)
    SendMessageA(owner_, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(it->first), 0);
  SendMessageA(owner_, WM_EXITMENULOOP, FALSE, 0);
  if (!enabled) return false;
  // The command follows the end of the menu loop, and goes out only if the item is enabled.
  // Delivering the queue right away means it has been handled when this returns.
  PostMessageA(owner_, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  qv::user::deliver_queued_messages();
  return true;
}

// ---- FileDialog ------------------------------------------------------------------------------

bool FileDialog::choose(std::string_view path) {
  const std::string p(path);
  // Fills in the file name field and then presses OK as a user would, so the dialog makes its own
  // checks.
  if (!SetDlgItemTextA(hwnd(), edt1, p.c_str())) return false;
  SendMessageA(hwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED_CODE), reinterpret_cast<LPARAM>(GetDlgItem(hwnd(), IDOK)));
  qv::user::deliver_queued_messages();
  // False when the dialog is still open after OK, for instance because it did not accept the name.
  return ended();
}

// ---- Script ----------------------------------------------------------------------------------

struct Script::Rules {
  // A rule uses one of three tests: any, the template id if not 0, or the caption if not empty.
  // The on_dialog and on_any_dialog setters each fill in just one.
  struct DialogRule {
    std::string caption;
    int template_id = 0;
    bool any = false;
    std::function<void(Dialog&)> answer;
  };
  // A rule with an answer function takes every message box. Otherwise the box's text must contain
  // text_part, and button is pressed.
  struct PromptRule {
    std::string text_part;
    int button = 0;
    std::function<void(Prompt&)> answer;
  };
  // Rules are kept in the order they were added and are not used up, so one rule can answer many
  // elements.
  std::vector<DialogRule> dialogs;
  std::vector<PromptRule> prompts;
  std::vector<std::function<void(PopupMenu&)>> menus;
  std::vector<std::function<void(FileDialog&)>> files;
  std::vector<std::function<void(PrintDialog&)>> prints;
};

// Installs itself as the handler at once and remembers the earlier one. Nested scripts must
// therefore be destroyed in reverse order, or a destroyed script could be put back as the handler.
Script::Script() : rules_(std::make_unique<Rules>()), previous_(set_handler(this)) {}

Script::~Script() { set_handler(previous_); }

Script& Script::on_dialog(std::string caption, std::function<void(Dialog&)> answer) {
  rules_->dialogs.push_back({std::move(caption), 0, false, std::move(answer)});
  return *this;
}

Script& Script::on_dialog(int template_id, std::function<void(Dialog&)> answer) {
  rules_->dialogs.push_back({{}, template_id, false, std::move(answer)});
  return *this;
}

// Put this after the specific rules: the first match wins, so dialog rules added later are never
// reached.
Script& Script::on_any_dialog(std::function<void(Dialog&)> answer) {
  rules_->dialogs.push_back({{}, 0, true, std::move(answer)});
  return *this;
}

Script& Script::on_message_box(std::string text_part, int button) {
  rules_->prompts.push_back({std::move(text_part), button, nullptr});
  return *this;
}

Script& Script::on_message_box(std::function<void(Prompt&)> answer) {
  rules_->prompts.push_back({{}, 0, std::move(answer)});
  return *this;
}

Script& Script::on_popup_menu(UINT command) {
  rules_->menus.push_back([command](PopupMenu& p) { p.pick(command); });
  return *this;
}

Script& Script::on_popup_menu(std::function<void(PopupMenu&)> answer) {
  rules_->menus.push_back(std::move(answer));
  return *this;
}

Script& Script::on_file_dialog(std::string path) {
  rules_->files.push_back([path](FileDialog& f) { f.choose(path); });
  return *this;
}

Script& Script::on_file_dialog(std::function<void(FileDialog&)> answer) {
  rules_->files.push_back(std::move(answer));
  return *this;
}

Script& Script::on_print_dialog(std::function<void(PrintDialog&)> answer) {
  rules_->prints.push_back(std::move(answer));
  return *this;
}

// Counts recorded events. An element is recorded when it closes, so one that is still open is not
// included.
std::size_t Script::count(Kind kind) const {
  return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(), [&](const Event& e) { return e.kind == kind; }));
}

void Script::on_dialog(Dialog& d) {
  const std::string caption = d.caption();
  for (const auto& r : rules_->dialogs) {
    const bool match = r.any || (r.template_id && r.template_id == d.template_id()) ||
                       (!r.caption.empty() && qv::text::equals_nocase(r.caption, caption));
    if (!match) continue;
    // Marked before the answer runs, because the answer may end the dialog, and the event copies
    // the flag when the element closes.
    mark_answered();
    r.answer(d);
    return;
  }
}

// The first rule that fits decides, even if its button turns out not to exist; later rules are not
// tried.
void Script::on_message_box(Prompt& m) {
  for (const auto& r : rules_->prompts) {
    if (r.answer) {
      mark_answered();
      r.answer(m);
      return;
    }
    if (m.text().find(r.text_part) == std::string::npos) continue;
    // Counts as answered only if the box has that button.
    if (m.press(r.button)) mark_answered();
    return;
  }
}

void Script::on_popup_menu(PopupMenu& p) {
  if (rules_->menus.empty()) return;
  mark_answered();
  // The first rule added answers every popup menu, file dialog or print dialog of its kind. These
  // rules have no test of their own, so an answer function that needs to tell them apart must do
  // so itself.
  rules_->menus.front()(p);
}

void Script::on_file_dialog(FileDialog& f) {
  if (rules_->files.empty()) return;
  mark_answered();
  rules_->files.front()(f);
}

void Script::on_print_dialog(PrintDialog& p) {
  if (rules_->prints.empty()) return;
  mark_answered();
  rules_->prints.front()(p);
}

}  // namespace qv::user::automation
