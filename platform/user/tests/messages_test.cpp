// Messages: queues, sends within and across threads, registered messages, broadcast, timers,
// key translation.
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "kernel/testing.h"
#include "kernel/threads.h"
#include "user_fixture.h"

using ::testing::ElementsAre;

namespace qv::user::test {
namespace {

// Drives the message API from the caller's side: a test makes windows, posts or sends to them,
// takes messages back with PeekMessageA or GetMessageA, and compares ids, order and results. Where
// a second thread owns the window, its handle passes through a plain variable that is written
// before an atomic flag is set and read after the flag is seen set. The broadcast test reads
// deliveries from message_log(), which it clears before each round. The tick source is shared
// state that the timer tests replace, so the destructor resets it.
class Messages : public UserTest {
 protected:
  Messages() { register_logging_class(); }
  // The timer tests install lambdas that refer to a local of the test body, which is already gone
  // here, so the source must not outlive the test.
  ~Messages() override { qv::kernel::testing::set_tick_source({}); }

  HWND window(const char* title = "") {
    return CreateWindowExA(0, "QvLog", title, WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  }
  static void drain() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
};

TEST_F(Messages, PostedMessagesComeInOrderAndPeekCanLeaveThem) {
  HWND h = window();
  PostMessageA(h, WM_USER + 1, 1, 0);
  PostMessageA(h, WM_USER + 2, 2, 0);
  PostMessageA(nullptr, WM_USER + 3, 3, 0);  // a thread message
  MSG m;
  // PM_NOREMOVE leaves WM_USER + 1 queued, which is why GetMessageA can still fetch it after the
  // filtered peeks have taken the other two.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 1u);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 3, PM_REMOVE));  // a range skips the first
  EXPECT_EQ(m.message, WM_USER + 2u);
  ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)), 0, 0, PM_REMOVE));  // thread only
  EXPECT_EQ(m.message, WM_USER + 3u);
  EXPECT_EQ(m.hwnd, nullptr);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_USER + 1u);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
}

TEST_F(Messages, DefaultProcedureTurnsImeCharactersIntoCharacters) {
  HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  // Each case pairs a WM_IME_CHAR code with the WM_CHAR codes it must become: 0x8140 has a high
  // byte, so it splits into 0x81 then 0x40, while 0xE9 has none and stays one message.
  struct Case {
    WPARAM ime;
    std::vector<WPARAM> chars;
  } cases[] = {{'a', {'a'}}, {0x8140, {0x81, 0x40}}, {0xE9, {0xE9}}};
  for (const Case& c : cases) {
    EXPECT_EQ(DefWindowProcA(w, WM_IME_CHAR, c.ime, 7), 0);
    std::vector<WPARAM> got;
    MSG msg;
    while (PeekMessageA(&msg, w, 0, 0, PM_REMOVE)) {
      EXPECT_EQ(msg.message, static_cast<UINT>(WM_CHAR));
      EXPECT_EQ(msg.lParam, 7);
      got.push_back(msg.wParam);
    }
    EXPECT_EQ(got, c.chars);
  }
  DestroyWindow(w);
}

TEST_F(Messages, QuitComesAfterThePostedMessages) {
  HWND h = window();
  // Although requested first, the quit is held back until the posted queue is empty, so WM_USER is
  // fetched before it.
  PostQuitMessage(3);
  PostMessageA(h, WM_USER, 0, 0);
  MSG m;
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
  EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

LRESULT CALLBACK answer_42(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_USER) return 42;
  return DefWindowProcA(h, msg, w, l);
}

TEST_F(Messages, DispatchAndSendReturnTheProcedureResult) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = answer_42;
  wc.lpszClassName = "QvAnswer";
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, "QvAnswer", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 42);
  PostMessageA(h, WM_USER, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, h, 0, 0, PM_REMOVE));
  EXPECT_EQ(DispatchMessageA(&m), 42);
  DestroyWindow(h);
  // The handle is stale now: the send returns 0, and since a procedure could answer 0 too, the
  // last error tells the failure apart.
  EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(Messages, RegisteredMessagesAreOneIdPerNameIgnoringCase) {
  const UINT a = RegisterWindowMessageA("QvTestMessage");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessageA("qvtestMESSAGE"), a);
  EXPECT_NE(RegisterWindowMessageA("QvOtherMessage"), a);
  EXPECT_EQ(RegisterWindowMessageA(""), 0u);
}

TEST_F(Messages, BroadcastReachesTopLevelWindowsNotChildren) {
  const UINT msg = RegisterWindowMessageA("QvBroadcast");
  HWND a = window("a");
  HWND b = window("b");
  HWND c = CreateWindowExA(0, "QvLog", "", WS_CHILD, 0, 0, 1, 1, a, nullptr, nullptr, nullptr);
  message_log().clear();
  EXPECT_TRUE(SendMessageA(HWND_BROADCAST, msg, 7, 0));
  // Keeps the log entries of the broadcast id alone, since the windows may log other messages too;
  // a window that got it twice would appear twice and fail the match.
  auto receivers = [&] {
    std::vector<HWND> r;
    for (const auto& m : message_log())
      if (m.msg == msg) r.push_back(m.hwnd);
    return r;
  };
  EXPECT_THAT(receivers(), ::testing::UnorderedElementsAre(a, b));
  message_log().clear();
  EXPECT_TRUE(PostMessageA(HWND_BROADCAST, msg, 8, 0));
  drain();
  const auto posted_to = receivers();
  EXPECT_THAT(posted_to, ::testing::UnorderedElementsAre(a, b));
  EXPECT_EQ(std::count(posted_to.begin(), posted_to.end(), c), 0);
}

// A thread that owns one window and pumps its queue until WM_QUIT.
class PumpThread {
 public:
  // The thread starts in the body, when all members are initialised; started from the initializer
  // list, it could have hwnd_ and thread_id_ overwritten by their defaults. The constructor
  // returns only after ready_ is set, so hwnd() and stop() see both values.
  PumpThread() {
    thread_ = std::thread([this] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER) return static_cast<LRESULT>(w * 2);
        return DefWindowProcA(h, m, w, l);
      };
      wc.lpszClassName = "QvPump";
      RegisterClassA(&wc);
      hwnd_ = CreateWindowExA(0, "QvPump", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
      thread_id_ = GetCurrentThreadId();
      ready_ = true;
      MSG m;
      while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
      DestroyWindow(hwnd_);
    });
    while (!ready_) std::this_thread::yield();
  }
  ~PumpThread() { stop(); }
  // May be called twice: after the first join the thread is no longer joinable, so the
  // destructor's call does nothing. WM_QUIT makes the thread's GetMessageA return 0, which ends
  // its loop and lets it destroy its own window.
  void stop() {
    if (thread_.joinable()) {
      PostThreadMessageA(thread_id_, WM_QUIT, 0, 0);
      thread_.join();
    }
  }
  HWND hwnd() const { return hwnd_; }

 private:
  std::thread thread_;
  std::atomic<bool> ready_{false};
  HWND hwnd_ = nullptr;
  DWORD thread_id_ = 0;
};

TEST_F(Messages, SendToAnotherThreadRunsThereAndReturnsItsResult) {
  PumpThread pump;
  EXPECT_EQ(SendMessageA(pump.hwnd(), WM_USER, 21, 0), 42);
  DWORD_PTR result = 0;
  // Here the return value reports only success; the procedure's answer, 5 * 2 = 10, comes back
  // through result.
  EXPECT_TRUE(SendMessageTimeoutA(pump.hwnd(), WM_USER, 5, 0, SMTO_NORMAL, 1000, &result));
  EXPECT_EQ(result, 10u);
  EXPECT_NE(GetWindowThreadProcessId(pump.hwnd(), nullptr), GetCurrentThreadId());
  const HWND gone = pump.hwnd();
  pump.stop();
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_EQ(SendMessageA(gone, WM_USER, 1, 0), 0);
}

TEST_F(Messages, SendTimeoutGivesUpOnAThreadThatDoesNotPump) {
  std::atomic<bool> ready{false}, release{false};
  HWND h = nullptr;
  std::thread sleeper([&] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "QvSleeper";
    RegisterClassA(&wc);
    h = CreateWindowExA(0, "QvSleeper", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ready = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    DestroyWindow(h);
  });
  while (!ready) std::this_thread::yield();
  DWORD_PTR result = 99;
  // The owner sleeps without looking at its queue, so the 50 ms run out; release is set only
  // afterwards.
  EXPECT_FALSE(SendMessageTimeoutA(h, WM_USER, 0, 0, SMTO_NORMAL, 50, &result));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  release = true;
  sleeper.join();
}

// A send waiting on a thread that does not pump ends as soon as nobody can ever answer it: when
// that thread destroys the window, or ends, before it takes the message. The send fails (as a
// send to a destroyed window does) well within its 30 s, whatever the receiver does afterwards.
TEST_F(Messages, ASendWhoseWindowOrThreadGoesBeforeItIsTakenFailsAtOnce) {
  // With window_destroyed the thread lives on, so the send must end on the loss of the window;
  // with thread_ended the thread returns without destroying the window itself.
  enum class Going { window_destroyed, thread_ended };
  for (Going going : {Going::window_destroyed, Going::thread_ended}) {
    SCOPED_TRACE(going == Going::window_destroyed ? "window destroyed" : "thread ended");
    std::atomic<bool> ready{false}, queued{false}, gone{false};
    HWND h = nullptr;
    std::thread receiver([&] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = DefWindowProcA;
      wc.lpszClassName = "QvGoing";
      RegisterClassA(&wc);
      h = CreateWindowExA(0, "QvGoing", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
      ready = true;
      while (!(GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // GetQueueStatus has reported the sent message without delivering it, so from here on the
      // receiver leaves with the send still pending.
      queued = true;
      if (going == Going::window_destroyed) {
        DestroyWindow(h);
        gone = true;
        // The thread lives on without taking any message.
        std::this_thread::sleep_for(std::chrono::seconds(3));
      } else {
        gone = true;
      }
    });
    while (!ready) std::this_thread::yield();
    DWORD_PTR result = 99;
    const auto started = std::chrono::steady_clock::now();
    SetLastError(0);
    EXPECT_FALSE(SendMessageTimeoutA(h, WM_USER, 0, 0, SMTO_NORMAL, 30000, &result));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(result, 0u);
    // The 2 s limit is under the receiver's 3 s sleep, so in the first case the thread's end
    // cannot be what released the send.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "the send waited on";
    EXPECT_TRUE(queued);
    receiver.join();
  }
}

TEST_F(Messages, PostThreadMessageNeedsAThreadWithAQueue) {
  EXPECT_FALSE(PostThreadMessageA(0x7FFFFFF0, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  EXPECT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0));
}

// A timer callback gets no context pointer of its own, so on_timer records ids in a global that
// the test clears before counting.
std::vector<UINT_PTR> g_timer_calls;
void CALLBACK on_timer(HWND, UINT, UINT_PTR id, DWORD) { g_timer_calls.push_back(id); }

TEST_F(Messages, TimersFallDueOnTheTickClock) {
  std::atomic<DWORD> now{1000};
  qv::kernel::testing::set_tick_source([&] { return now.load(); });
  HWND h = window();
  // Due at 1000 + 100 = 1100. A timer on a window keeps the id it was given; the next one, with no
  // window, gets an id chosen by SetTimer and is due at 1250.
  ASSERT_EQ(SetTimer(h, 5, 100, nullptr), 5u);
  const UINT_PTR thread_timer = SetTimer(nullptr, 0, 250, on_timer);
  ASSERT_NE(thread_timer, 0u);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  now = 1100;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(m.hwnd, h);
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));  // one per period
  // At 1250 both timers are due, but the window's has no callback and goes to the window
  // procedure, so on_timer records the thread timer's id alone.
  now = 1250;
  g_timer_calls.clear();
  drain();
  EXPECT_THAT(g_timer_calls, ElementsAre(thread_timer));
  EXPECT_TRUE(KillTimer(h, 5));
  EXPECT_FALSE(KillTimer(h, 5));
  now = 5000;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(m.hwnd, nullptr);  // only the thread timer is left
  EXPECT_TRUE(KillTimer(nullptr, thread_timer));
}

TEST_F(Messages, GetMessageWakesForATimerOfAnAdvancingClock) {
  std::atomic<DWORD> now{0};
  qv::kernel::testing::set_tick_source([&] { return now.load(); });
  HWND h = window();
  SetTimer(h, 1, 50, nullptr);
  // Nothing is posted when the clock jumps past the due time of 50, so GetMessageA has to notice
  // the new tick value itself.
  std::thread clock([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    now = 60;
  });
  MSG m;
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  clock.join();
}

TEST_F(Messages, TranslateMessageMakesCharactersFromKeys) {
  HWND h = window();
  struct Case {
    UINT vk;
    bool shift;
    char expected;
  } cases[] = {{'A', false, 'a'}, {'A', true, 'A'}, {'1', true, '!'}, {VK_SPACE, false, ' '},
               {VK_RETURN, false, '\r'}, {0xBE, false, '.'}, {VK_NUMPAD7, false, '7'}};
  for (const auto& c : cases) {
    // Shift goes through the queue as well, since GetKeyState follows the key messages a thread
    // has retrieved, not those still waiting.
    if (c.shift) PostMessageA(h, WM_KEYDOWN, VK_SHIFT, 1);
    PostMessageA(h, WM_KEYDOWN, c.vk, 1);
    MSG m;
    if (c.shift) {
      PeekMessageA(&m, h, 0, 0, PM_REMOVE);
      EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    }
    ASSERT_TRUE(PeekMessageA(&m, h, 0, 0, PM_REMOVE));
    // Posts the WM_CHAR as a separate message, which the next peek fetches; m itself stays the key
    // message.
    TranslateMessage(&m);
    ASSERT_TRUE(PeekMessageA(&m, h, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_CHAR)) << c.vk;
    EXPECT_EQ(static_cast<char>(m.wParam), c.expected) << c.vk;
    if (c.shift) {
      // Shift must be released and that message retrieved too, or the next case, such as VK_SPACE
      // after '1', would run with Shift down.
      PostMessageA(h, WM_KEYUP, VK_SHIFT, 1);
      PeekMessageA(&m, h, 0, 0, PM_REMOVE);
      EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    }
  }
}

}  // namespace
}  // namespace qv::user::test
