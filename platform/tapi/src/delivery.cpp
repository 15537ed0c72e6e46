// Event delivery: one hidden top-level window of class "TapiDllWinClass" per application, made on
// the thread that initialised it. Each queued event posts one message to it; whichever loop
// dispatches the message (the host's own, PumpTapiWindowMessages, a modal loop) runs the event.
#include <mutex>

#include "core.h"
#include "user/layer.h"
#include "user/windows.h"

namespace qv::tapi {
namespace {

constexpr char kClassName[] = "TapiDllWinClass";
constexpr UINT kEventMessage = WM_USER + 0x54;

LRESULT CALLBACK event_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == kEventMessage) {
    Core::get().run_next_event(static_cast<DWORD>(wparam));
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

bool register_class() {
  static bool registered = [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = event_window_proc;
    wc.lpszClassName = kClassName;
    return qv::user::register_system_class(wc);
  }();
  return registered;
}

class EventWindow final : public Waker {
 public:
  EventWindow(HWND hwnd, DWORD app) : hwnd_(hwnd), app_(app) {}
  ~EventWindow() override {
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }
  void wake() override { PostMessageA(hwnd_, kEventMessage, app_, 0); }

 private:
  HWND hwnd_;
  DWORD app_;
};

}  // namespace

std::unique_ptr<Waker> make_waker(DWORD app) {
  if (!register_class()) return nullptr;
  HWND hwnd = CreateWindowExA(0, kClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (hwnd == nullptr) return nullptr;
  return std::make_unique<EventWindow>(hwnd, app);
}

}  // namespace qv::tapi
