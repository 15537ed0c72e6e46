// Sending, posting and reading messages; timers; registered messages.
//
// A send to a window of another thread is queued to that thread and the sender waits, handling
// sends made to its own thread meanwhile (so two threads sending to each other do not lock up).
#include <algorithm>
#include <chrono>

#include "kernel/time.h"
#include "wm.h"

namespace qv::user::detail {
namespace {

// Both bounds zero means no filter; otherwise both ends are included.
bool in_range(UINT msg, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi); }

// A null filter takes everything, while -1 takes only messages that have no window, such as those
// from PostThreadMessageA.
bool matches(HWND filter, HWND hwnd) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return hwnd == nullptr;
  return filter == hwnd;
}

bool is_input(UINT msg) {
  return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST);
}

// Records the key and button state of an input message taken from the queue.
void note_input(const MSG& m) {
  // Callers hold wm.mutex. The state changes when a message is taken, not when it is posted, so
  // wm.keys matches the input the program has read so far.
  auto& wm = WindowManager::get();
  auto set = [&](int vk, bool down) {
    BYTE& k = wm.keys[vk & 0xFF];
    // Only a change from up to down flips the toggle bit, so auto-repeat does not. From 0x00 a
    // press gives 0x81, a repeat keeps 0x81, the release gives 0x01 and the next press 0x80.
    if (down && !(k & 0x80)) k ^= 0x01;  // toggled by each press
    k = down ? (k | 0x80) : (k & ~0x80);
  };
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: set(static_cast<int>(m.wParam), true); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: set(static_cast<int>(m.wParam), false); break;
    case WM_LBUTTONDOWN: set(VK_LBUTTON, true); break;
    case WM_LBUTTONUP: set(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: set(VK_RBUTTON, true); break;
    case WM_RBUTTONUP: set(VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN: set(VK_MBUTTON, true); break;
    case WM_MBUTTONUP: set(VK_MBUTTON, false); break;
    default: break;
  }
  if (m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_SYSKEYDOWN || m.message == WM_SYSKEYUP) {
    const int vk = static_cast<int>(m.wParam);
    const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
    // The left and right keys also drive the general code, because TranslateMessage looks only at
    // VK_SHIFT and VK_CONTROL.
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) set(VK_SHIFT, down);
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) set(VK_CONTROL, down);
    if (vk == VK_LMENU || vk == VK_RMENU) set(VK_MENU, down);
  }
}

// The first window of the thread (in z-order, parents before children) that needs painting.
HWND find_paint_locked(WindowManager& wm, DWORD thread, HWND filter) {
  // The caller holds wm.mutex. The walk is a std::function so that it can call itself for the
  // children.
  std::function<HWND(const std::vector<HWND>&)> walk = [&](const std::vector<HWND>& list) -> HWND {
    for (HWND h : list) {
      auto w = wm.find(h);
      // Skipping a hidden window skips its children too, even those that are marked visible.
      if (!w || !(w->style & WS_VISIBLE)) continue;
      // A window of another thread fails this test, but its children are still searched. An update
      // rectangle without width or height counts as empty.
      if (w->thread == thread && matches(filter, h) && (w->internal_paint || (w->update.right > w->update.left && w->update.bottom > w->update.top)))
        return h;
      if (HWND c = walk(w->children)) return c;
    }
    return nullptr;
  };
  return walk(wm.top_level);
}

void notify_sender(WindowManager& wm, const SentMessage& s) {
  // A waiting sender sleeps on the condition variable of its own queue, so that is the one to
  // wake. If its queue is gone there is nobody to tell.
  if (auto q = wm.queue_of(s.sender)) q->cv.notify_all();
}

}  // namespace

// Handles the sends other threads made to this thread's windows.
void process_incoming_sends() {
  // Must be entered without wm.mutex held, or the window procedures would run under it. Sends are
  // taken one at a time and the queue is checked again after each, so those that arrive during a
  // call are handled too.
  auto me = current_queue();
  auto& wm = WindowManager::get();
  for (;;) {
    std::shared_ptr<SentMessage> s;
    {
      std::lock_guard lock(wm.mutex);
      if (me->sent.empty()) return;
      s = me->sent.front();
      me->sent.pop_front();
      // Works as a stack: if the procedure itself waits on a send and handles another one
      // meanwhile, the newer entry lies at the back, where ReplyMessage looks for it.
      me->replying.push_back(s);
    }
    const Target t = target_of(s->hwnd);
    const LRESULT r = call_proc(t.proc, s->hwnd, s->msg, s->wparam, s->lparam);
    std::lock_guard lock(wm.mutex);
    std::erase(me->replying, s);
    // Already done means that ReplyMessage answered early or the sender timed out; the procedure's
    // own result is then dropped.
    if (!s->done) {
      s->result = r;
      s->done = true;
      notify_sender(wm, *s);
    }
  }
}

namespace {

// 0 and false on timeout or when the thread is gone.
bool send_to_other_thread(HWND hwnd, DWORD thread, UINT msg, WPARAM wparam, LPARAM lparam, UINT timeout_ms,
                          bool notify_only, LRESULT& result) {
  auto me = current_queue();
  auto& wm = WindowManager::get();
  // Shared by the sender and the receiving queue, so a receiver that finishes after the sender has
  // given up still writes to a live object.
  auto s = std::make_shared<SentMessage>();
  s->hwnd = hwnd;
  s->msg = msg;
  s->wparam = wparam;
  s->lparam = lparam;
  s->sender = me->thread_id;
  s->notify = notify_only;
  // Fixed once at the start, so handling incoming sends or waking early does not lengthen the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::unique_lock lock(wm.mutex);
  auto q = wm.queue_of(thread);
  if (!q || !q->alive) {
    result = 0;
    return false;
  }
  // The window may have gone since its thread was looked up: nobody would take the message.
  if (!wm.find(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    result = 0;
    return false;
  }
  q->sent.push_back(s);
  q->new_bits |= QS_SENDMESSAGE;
  q->cv.notify_all();
  // A notification returns once queued and leaves result unset.
  if (notify_only) return true;
  // The condition variable also signals posts, timers and new sends, so each wake-up checks both
  // the reply and the incoming sends again.
  while (!s->done) {
    if (!me->sent.empty()) {
      // The lock is dropped because process_incoming_sends takes it itself and calls window
      // procedures.
      lock.unlock();
      process_incoming_sends();
      lock.lock();
      continue;
    }
    if (timeout_ms == INFINITE) {
      me->cv.wait(lock);
    } else if (me->cv.wait_until(lock, deadline) == std::cv_status::timeout && !s->done) {
      // If the receiver has not started on the message, it will now never see it. If it has, the
      // message is in its replying list instead, and the done flag below makes it discard the
      // result.
      if (auto target = wm.queue_of(thread)) std::erase(target->sent, s);
      s->done = true;  // a late reply finds nobody waiting
      SetLastError(ERROR_TIMEOUT);
      result = 0;
      return false;
    }
  }
  // A send may end without a reply; it is then reported like a window that no longer exists.
  if (s->failed) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    result = 0;
    return false;
  }
  result = s->result;
  return true;
}

}  // namespace

// ok tells a failed send from a procedure that returned 0; both give 0 as the result.
LRESULT send(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT timeout_ms, bool& ok) {
  ok = true;
  const Target t = target_of(hwnd);
  if (!t.thread) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    ok = false;
    return 0;
  }
  // Within one thread the procedure is called directly, with no queue involved, so timeout_ms has
  // no effect.
  if (t.thread == current_thread()) return call_proc(t.proc, hwnd, msg, wparam, lparam);
  LRESULT r = 0;
  ok = send_to_other_thread(hwnd, t.thread, msg, wparam, lparam, timeout_ms, false, r);
  return r;
}

std::vector<HWND> broadcast_targets() {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  // Returns a copy, so callers can send without the lock while windows come and go. A handle that
  // has died by its turn fails in its own send only.
  return wm.top_level;
}

bool peek(MSG& out, HWND filter, UINT lo, UINT hi, UINT flags) {
  auto me = current_queue();
  // Comes before the lock, since it takes the lock itself and runs window procedures. It happens
  // even when no message matches the filter.
  process_incoming_sends();
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  const bool remove = flags & PM_REMOVE;
  // The sources are tried in a fixed order: posted messages, quit, painting, timers. A matching
  // posted message therefore holds back the other three.
  for (auto it = me->posted.begin(); it != me->posted.end(); ++it) {
    if (!matches(filter, it->hwnd) || !in_range(it->message, lo, hi)) continue;
    out = *it;
    if (remove) {
      me->posted.erase(it);
      // Only removal updates the key state; a message that stays in the queue will be read again.
      if (is_input(out.message)) note_input(out);
    }
    me->message_time = out.time;
    me->message_pos = out.pt;
    return true;
  }
  // Quit is a flag, not a queue entry, so it shows up only after the matching posted messages are
  // gone. Any window filter, -1 included, holds it back.
  if (me->quit && in_range(WM_QUIT, lo, hi) && !filter) {
    out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(me->quit_code), 0, GetTickCount(), wm.cursor};
    if (remove) me->quit = false;
    return true;
  }
  // WM_PAINT is made from window state and PM_REMOVE does not clear it, so it comes back on each
  // call until the window no longer needs painting. Until then no timer message is reached.
  if (in_range(WM_PAINT, lo, hi)) {
    if (HWND h = find_paint_locked(wm, me->thread_id, filter)) {
      out = MSG{h, WM_PAINT, 0, 0, GetTickCount(), wm.cursor};
      return true;
    }
  }
  if (in_range(WM_TIMER, lo, hi)) {
    const DWORD now = GetTickCount();
    for (auto& t : me->timers) {
      // The unsigned difference stays right when the tick count wraps: last 0xFFFFFFF0 and now
      // 0x00000010 give 0x20, or 32 ms.
      if (!matches(filter, t.hwnd) || now - t.last < t.elapse) continue;
      out = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), now, wm.cursor};
      // Counting restarts from now, so missed periods merge: a 10 ms timer first looked at after
      // 35 ms gives one message, and the next is due 10 ms later.
      if (remove) t.last = now;
      me->message_time = now;
      return true;
    }
  }
  return false;
}

// Takes the oldest posted message with no filter, and leaves quit, painting and timers alone.
bool peek_posted(MSG& out) {
  auto me = current_queue();
  process_incoming_sends();
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  if (me->posted.empty()) return false;
  out = me->posted.front();
  me->posted.pop_front();
  if (is_input(out.message)) note_input(out);
  me->message_time = out.time;
  me->message_pos = out.pt;
  return true;
}

// Waits (for at most `max_ms`) until the thread's queue may hold something new.
void wait_for_messages(DWORD max_ms) {
  auto me = current_queue();
  auto& wm = WindowManager::get();
  std::unique_lock lock(wm.mutex);
  // Checked under the same lock the wait releases, so a message that arrives after the caller's
  // last look is either seen here or wakes the wait.
  if (!me->sent.empty() || !me->posted.empty() || me->quit) return;
  // Timers run on the replaceable tick clock, which need not follow real time: look again soon.
  DWORD wait = std::min<DWORD>(max_ms, 10);
  // Returning does not promise a message: even with INFINITE the wait ends after 10 ms, so callers
  // must loop and peek again.
  me->cv.wait_for(lock, std::chrono::milliseconds(wait));
}

}  // namespace qv::user::detail

using namespace qv::user::detail;

LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (hWnd == HWND_BROADCAST) {
    // The windows are served in turn, each send waiting for its reply, and the single results are
    // dropped.
    for (HWND h : broadcast_targets()) {
      bool ok;
      send(h, Msg, wParam, lParam, INFINITE, ok);
    }
    return TRUE;
  }
  bool ok;
  return send(hWnd, Msg, wParam, lParam, INFINITE, ok);
}

// The flags argument is ignored. In a broadcast the timeout counts per window, so three windows at
// 100 ms each can take 300 ms.
LRESULT WINAPI SendMessageTimeoutA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT, UINT uTimeout,
                                   DWORD_PTR* lpdwResult) {
  if (hWnd == HWND_BROADCAST) {
    for (HWND h : broadcast_targets()) {
      bool ok;
      send(h, Msg, wParam, lParam, uTimeout, ok);
    }
    if (lpdwResult) *lpdwResult = 0;
    return TRUE;
  }
  bool ok;
  const LRESULT r = send(hWnd, Msg, wParam, lParam, uTimeout, ok);
  // After a timeout this stores 0, and the return value tells it apart from a real result of 0.
  if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(r);
  return ok;
}

BOOL WINAPI SendNotifyMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (hWnd == HWND_BROADCAST) {
    for (HWND h : broadcast_targets()) SendNotifyMessageA(h, Msg, wParam, lParam);
    return TRUE;
  }
  const Target t = target_of(hWnd);
  if (!t.thread) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // For a window of this thread the procedure has already run when the call returns; for another
  // thread the message is only queued.
  if (t.thread == current_thread()) {
    call_proc(t.proc, hWnd, Msg, wParam, lParam);
    return TRUE;
  }
  LRESULT r;
  return send_to_other_thread(hWnd, t.thread, Msg, wParam, lParam, INFINITE, true, r);
}

BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  auto& wm = WindowManager::get();
  // The result is unused: the call is there so that the calling thread has a queue when queue_of
  // looks for it.
  if (idThread == current_thread()) current_queue();
  std::lock_guard lock(wm.mutex);
  auto q = wm.queue_of(idThread);
  if (!q || !q->alive) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  post_locked(*q, nullptr, Msg, wParam, lParam);
  return TRUE;
}

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!hWnd) return PostThreadMessageA(current_thread(), Msg, wParam, lParam);
  if (hWnd == HWND_BROADCAST) {
    for (HWND h : broadcast_targets()) PostMessageA(h, Msg, wParam, lParam);
    return TRUE;
  }
  auto& wm = WindowManager::get();
  // One lock covers both the lookup and the post, so the window cannot vanish between them.
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto q = wm.queue_of(w->thread);
  if (!q || !q->alive) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  // Key messages lie below WM_MOUSEFIRST, so one comparison splits the input range: WM_KEYDOWN
  // gives QS_KEY, WM_LBUTTONDOWN gives QS_MOUSEBUTTON.
  const UINT bits = is_input(Msg) ? (Msg >= WM_MOUSEFIRST ? QS_MOUSEBUTTON : QS_KEY) : QS_POSTMESSAGE;
  post_locked(*q, hWnd, Msg, wParam, lParam, bits);
  return TRUE;
}

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return peek(*lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg);
}

// The result has three values: -1 for an error, 0 for WM_QUIT and 1 for other messages, so a loop
// that tests only for nonzero keeps running on errors.
BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  for (;;) {
    // Checked on each round, because the window may be destroyed during the wait, and the loop
    // would then never end. The -1 filter is not a window and is let through.
    if (hWnd && hWnd != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) && !IsWindow(hWnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    if (peek(*lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE)) return lpMsg->message != WM_QUIT;
    wait_for_messages(INFINITE);
  }
}

BOOL WINAPI WaitMessage() {
  MSG m;
  while (!peek(m, nullptr, 0, 0, PM_NOREMOVE)) wait_for_messages(INFINITE);
  return TRUE;
}

namespace {

// The character a virtual key gives with the US layout; 0 for none.
char key_char(UINT vk, bool shift, bool caps, bool control) {
  // Letter key codes equal the upper-case ASCII codes. Control+C gives 'C' - 'A' + 1 = 3, and
  // Shift with Caps Lock on cancels out to lower case.
  if (vk >= 'A' && vk <= 'Z') {
    if (control) return static_cast<char>(vk - 'A' + 1);
    return static_cast<char>((shift != caps) ? vk : vk - 'A' + 'a');
  }
  if (vk >= '0' && vk <= '9') {
    static constexpr char kShifted[] = ")!@#$%^&*(";
    // Indexed by digit, so the string starts with the sign on the 0 key: Shift+2 picks index 2,
    // '@'.
    return shift ? kShifted[vk - '0'] : static_cast<char>(vk);
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<char>('0' + vk - VK_NUMPAD0);
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_TAB: return '\t';
    case VK_BACK: return '\b';
    case VK_ESCAPE: return 0x1B;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case 0xBA: return shift ? ':' : ';';
    case 0xBB: return shift ? '+' : '=';
    case 0xBC: return shift ? '<' : ',';
    case 0xBD: return shift ? '_' : '-';
    case 0xBE: return shift ? '>' : '.';
    case 0xBF: return shift ? '?' : '/';
    case 0xC0: return shift ? '~' : '`';
    case 0xDB: return shift ? '{' : '[';
    case 0xDC: return shift ? '|' : '\\';
    case 0xDD: return shift ? '}' : ']';
    case 0xDE: return shift ? '"' : '\'';
    default: return 0;
  }
}

}  // namespace

BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
  if (!lpMsg) return FALSE;
  const UINT m = lpMsg->message;
  // A key release makes no character but still returns TRUE.
  if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN) return m == WM_KEYUP || m == WM_SYSKEYUP;
  const UINT vk = static_cast<UINT>(lpMsg->wParam);
  auto& wm = WindowManager::get();
  auto me = current_queue();
  std::lock_guard lock(wm.mutex);
  if (vk == VK_F1 && m == WM_KEYDOWN) {
    // Goes to the front of the queue, like the characters below, so it is read before input that
    // was already waiting.
    me->posted.push_front(MSG{lpMsg->hwnd, kWmKeyF1, 0, 0, lpMsg->time, lpMsg->pt});
    return TRUE;
  }
  // Bit 0x80 means held down and 0x01 toggled on, as note_input keeps them. The modifiers count
  // only once their own key messages have been taken from the queue.
  const bool shift = wm.keys[VK_SHIFT] & 0x80;
  const bool control = wm.keys[VK_CONTROL] & 0x80;
  const bool caps = wm.keys[VK_CAPITAL] & 0x01;
  const char ch = key_char(vk, shift, caps, control);
  // Keys without a character, such as the arrows, still return TRUE.
  if (!ch) return TRUE;
  me->posted.push_front(MSG{lpMsg->hwnd, m == WM_KEYDOWN ? static_cast<UINT>(WM_CHAR) : static_cast<UINT>(WM_SYSCHAR),
                            static_cast<WPARAM>(static_cast<unsigned char>(ch)), lpMsg->lParam, lpMsg->time, lpMsg->pt});
  return TRUE;
}

SHORT WINAPI VkKeyScanA(CHAR ch) {
  for (UINT vk = 1; vk < 256; ++vk) {
    // Skips the numeric keypad, so '*' is found as Shift+8 (0x138) and not as VK_MULTIPLY.
    if (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE) continue;
    // Inverts key_char by search: the lowest key code wins, and 0x100 marks Shift. 'a' gives 0x41
    // and 'A' gives 0x141.
    if (key_char(vk, false, false, false) == ch) return static_cast<SHORT>(vk);
    if (key_char(vk, true, false, false) == ch) return static_cast<SHORT>(vk | 0x100);
  }
  return -1;
}

UINT WINAPI MapVirtualKeyA(UINT uCode, UINT uMapType) {
  if (uMapType == MAPVK_VK_TO_CHAR) {
    const char c = key_char(uCode, false, false, false);
    // Letters are reported in upper case, though key_char without Shift gives lower case.
    return (c >= 'a' && c <= 'z') ? static_cast<UINT>(c - 'a' + 'A') : static_cast<unsigned char>(c);
  }
  // Scan codes and virtual keys are treated as the same numbers, so both directions return the
  // code unchanged; other map types give 0.
  return uMapType == MAPVK_VK_TO_VSC || uMapType == MAPVK_VSC_TO_VK ? uCode : 0;
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
  if (!lpMsg) return 0;
  if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
    const auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
    bool known = false;
    {
      auto& wm = WindowManager::get();
      auto me = current_queue();
      std::lock_guard lock(wm.mutex);
      // lParam is called as a function only if a timer of this thread still has it, so a message
      // read before KillTimer does not run the callback afterwards unless another timer shares it.
      for (const auto& t : me->timers) known |= t.proc == proc;
    }
    // Runs after the lock is released, so the callback can set or kill timers itself.
    if (known) proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
    return 0;
  }
  if (!lpMsg->hwnd) return 0;
  const Target t = target_of(lpMsg->hwnd);
  if (!t.thread || t.thread != current_thread()) {
    SetLastError(t.thread ? ERROR_WINDOW_OF_OTHER_THREAD : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (lpMsg->message == WM_PAINT) {
    auto& wm = WindowManager::get();
    std::lock_guard lock(wm.mutex);
    // Cleared before the call, so a request made while the procedure runs is kept. Left set, it
    // would make peek return WM_PAINT for this window endlessly.
    if (auto w = wm.find(lpMsg->hwnd)) w->internal_paint = false;
  }
  return call_proc(t.proc, lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

void WINAPI PostQuitMessage(int nExitCode) {
  auto me = current_queue();
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  // No message is queued: peek builds WM_QUIT from this flag, and a second call before that
  // replaces the exit code.
  me->quit = true;
  me->quit_code = nExitCode;
  me->new_bits |= QS_POSTMESSAGE;
  me->cv.notify_all();
}

UINT WINAPI RegisterWindowMessageA(LPCSTR lpString) {
  if (!lpString || !*lpString || IS_INTRESOURCE(lpString)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  return wm.add_atom(lpString);
}

DWORD WINAPI GetMessagePos() {
  auto me = current_queue();
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  // x is in the low word and y in the high word: (10, 20) gives 0x0014000A. Reading a quit, paint
  // or timer message leaves the position as it was.
  return static_cast<DWORD>(MAKELONG(me->message_pos.x, me->message_pos.y));
}

LONG WINAPI GetMessageTime() {
  auto me = current_queue();
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  // Tick counts above 0x7FFFFFFF come out negative, so compare times by difference.
  return static_cast<LONG>(me->message_time);
}

BOOL WINAPI InSendMessage() {
  auto me = current_queue();
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  // Stays true until the procedure returns, even after ReplyMessage. Sends within one thread do
  // not count, as they never enter the list.
  return !me->replying.empty();
}

BOOL WINAPI ReplyMessage(LRESULT lResult) {
  auto me = current_queue();
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  // The innermost send is answered, and once only. The sender goes on at once while the procedure
  // keeps running.
  if (me->replying.empty() || me->replying.back()->done) return FALSE;
  auto& s = *me->replying.back();
  s.result = lResult;
  s.done = true;
  if (auto q = wm.queue_of(s.sender)) q->cv.notify_all();
  return TRUE;
}

DWORD WINAPI GetQueueStatus(UINT flags) {
  auto me = current_queue();
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  UINT now = 0;
  for (const auto& m : me->posted)
    now |= is_input(m.message) ? (m.message >= WM_MOUSEFIRST ? QS_MOUSEBUTTON : QS_KEY) : QS_POSTMESSAGE;
  if (me->quit) now |= QS_POSTMESSAGE;
  if (!me->sent.empty()) now |= QS_SENDMESSAGE;
  if (find_paint_locked(wm, me->thread_id, nullptr)) now |= QS_PAINT;
  const DWORD tick = GetTickCount();
  for (const auto& t : me->timers)
    if (tick - t.last >= t.elapse) now |= QS_TIMER;
  const UINT added = me->new_bits & flags;
  // Only the bits asked for are reset. After PostQuitMessage, a query for QS_POSTMESSAGE gives
  // 0x00080008, and the next one 0x00000008 while the quit is still unread.
  me->new_bits &= ~flags;
  return (static_cast<DWORD>(added) << 16) | (now & flags);
}

// ---- timers --------------------------------------------------------------------------------

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  auto me = current_queue();
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  if (hWnd) {
    auto w = wm.find(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // Timers are kept in the calling thread's queue, so a window of another thread cannot be
    // served from here.
    if (w->thread != me->thread_id) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  // Periods below 10 ms are raised to 10, the same step in which wait_for_messages looks again.
  uElapse = std::clamp<UINT>(uElapse, 10u, 0x7FFFFFFFu);
  const DWORD now = GetTickCount();
  for (auto& t : me->timers) {
    // Setting an existing timer replaces its period and callback and starts it afresh. With
    // neither window nor id there is nothing to match, so a new timer is made each time.
    if (t.hwnd == hWnd && t.id == nIDEvent && (hWnd || nIDEvent)) {
      t.elapse = uElapse;
      t.proc = lpTimerFunc;
      t.last = now;
      return hWnd ? 1 : t.id;
    }
  }
  Timer t{hWnd, nIDEvent, uElapse, lpTimerFunc, now};
  // The id passed in is dropped for a new timer without a window, so KillTimer needs the returned
  // one.
  if (!hWnd) t.id = me->next_thread_timer++;
  me->timers.push_back(t);
  me->cv.notify_all();
  // 0 would mean failure, so a window timer with id 0 returns 1, yet it is stored and must be
  // killed as 0.
  return hWnd ? (nIDEvent ? nIDEvent : 1) : t.id;
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  auto me = current_queue();
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  const auto before = me->timers.size();
  // Only the calling thread's timers are searched. No queue clean-up is needed, because peek makes
  // timer messages on demand.
  std::erase_if(me->timers, [&](const Timer& t) { return t.hwnd == hWnd && t.id == uIDEvent; });
  return me->timers.size() != before;
}
