// Connections, per-thread queues and the hidden windows that run them.
#include "notify.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "kernel/threads.h"
#include "mapi/buffers.h"
#include "mapi/provider.h"
#include "user/layer.h"
#include "user/windows.h"

namespace qv::mapi {
namespace {

// Carries notifications from the thread that changes something to the thread that advised the
// sink. A post puts the notification in the target thread's queue and wakes that thread's hidden
// window, whose procedure then drains the queue. The connection, queue and window maps share one
// mutex, which is released before a sink is called or finally released, so that sink code can come
// back into the hub.
constexpr char kClassName[] = "QvMapiNotify";
constexpr UINT kDeliverMessage = WM_USER + 0x4D;

struct Connection {
  IMAPIAdviseSink* sink;
  DWORD thread;
};

struct Queued {
  ULONG_PTR connection;
  OwnedNotification notification;
};

// The area's one owner of connection state.
class Hub {
 public:
  static Hub& get() {
    static Hub* hub = new Hub;  // outlives every static destructor that may still release tables
    return *hub;
  }

  // The window is found or made before the lock is taken, because window_for locks the same
  // non-recursive mutex. Ids start at 1, which leaves 0 free to mean failure.
  ULONG_PTR connect(IMAPIAdviseSink* sink) {
    DWORD thread = GetCurrentThreadId();
    HWND hwnd = window_for(thread);
    if (!hwnd) return 0;
    sink->AddRef();
    std::lock_guard lock(mu_);
    ULONG_PTR id = ++last_id_;
    connections_[id] = {sink, thread};
    return id;
  }

  void disconnect(ULONG_PTR id) {
    IMAPIAdviseSink* sink = nullptr;
    // Declared outside the locked block so that the dropped notifications are freed after the
    // mutex is released.
    std::deque<Queued> dropped;
    {
      std::lock_guard lock(mu_);
      auto it = connections_.find(id);
      if (it == connections_.end()) return;
      sink = it->second.sink;
      auto& queue = queues_[it->second.thread];
      for (auto q = queue.begin(); q != queue.end();) {
        if (q->connection == id) {
          dropped.push_back(std::move(*q));
          q = queue.erase(q);
        } else {
          ++q;
        }
      }
      connections_.erase(it);
    }
    sink->Release();
  }

  void post(ULONG_PTR id, OwnedNotification n) {
    HWND hwnd = nullptr;
    {
      std::lock_guard lock(mu_);
      auto it = connections_.find(id);
      if (it == connections_.end()) return;
      // Queued even when no usable window is found; the item then waits for
      // deliver_queued_notifications or for the thread's next window.
      queues_[it->second.thread].push_back({id, std::move(n)});
      auto w = windows_.find(it->second.thread);
      if (w != windows_.end()) hwnd = w->second;
    }
    if (hwnd && is_ours(hwnd)) PostMessageA(hwnd, kDeliverMessage, 0, 0);
  }

  // Drains the whole queue, so one message may deliver several notifications and the later
  // messages find nothing to do. The lock is taken anew for each item, since a sink may change
  // connections or queues while it runs.
  void deliver(DWORD thread) {
    for (;;) {
      Queued item;
      IMAPIAdviseSink* sink = nullptr;
      {
        std::lock_guard lock(mu_);
        auto& queue = queues_[thread];
        if (queue.empty()) return;
        item = std::move(queue.front());
        queue.pop_front();
        auto it = connections_.find(item.connection);
        // The connection has ended, so its notification is dropped.
        if (it == connections_.end()) continue;
        sink = it->second.sink;
        sink->AddRef();  // a sink may end its own connection while it runs
      }
      sink->OnNotify(1, item.notification.notification);
      sink->Release();
    }
  }

 private:
  HWND window_for(DWORD thread) {
    {
      std::lock_guard lock(mu_);
      auto it = windows_.find(thread);
      if (it != windows_.end() && is_ours(it->second)) return it->second;
    }
    static const bool registered = [] {
      WNDCLASSEXA wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = window_proc;
      wc.lpszClassName = kClassName;
      return qv::user::register_system_class(wc);
    }();
    if (!registered) return nullptr;
    HWND hwnd = CreateWindowExA(0, kClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) return nullptr;
    std::lock_guard lock(mu_);
    windows_[thread] = hwnd;
    // Messages posted to an earlier window were lost with it, so what is still queued needs a new
    // wake-up.
    if (!queues_[thread].empty()) PostMessageA(hwnd, kDeliverMessage, 0, 0);
    return hwnd;
  }

  // Still our window (a test's reset destroys a thread's windows, and a handle may be reused).
  static bool is_ours(HWND hwnd) {
    // One byte more than the class name needs, so that a longer name starting with ours is not cut
    // down to an equal one.
    char name[sizeof kClassName + 1] = {};
    return IsWindow(hwnd) && GetClassNameA(hwnd, name, sizeof name) > 0 && std::strcmp(name, kClassName) == 0;
  }

  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == kDeliverMessage) {
      get().deliver(GetCurrentThreadId());
      return 0;
    }
    return DefWindowProcA(hwnd, msg, wparam, lparam);
  }

  std::mutex mu_;
  ULONG_PTR last_id_ = 0;
  std::map<ULONG_PTR, Connection> connections_;
  std::map<DWORD, std::deque<Queued>> queues_;
  std::map<DWORD, HWND> windows_;
};

}  // namespace

// Frees the notification held so far before taking the other one; the self-check keeps a self-move
// from freeing what it should keep.
OwnedNotification& OwnedNotification::operator=(OwnedNotification&& o) noexcept {
  if (this != &o) {
    MAPIFreeBuffer(notification);
    notification = o.notification;
    o.notification = nullptr;
  }
  return *this;
}

OwnedNotification::~OwnedNotification() { MAPIFreeBuffer(notification); }

ULONG_PTR connect_sink(IMAPIAdviseSink* sink) { return Hub::get().connect(sink); }
void disconnect_sink(ULONG_PTR connection) { Hub::get().disconnect(connection); }
void post_notification(ULONG_PTR connection, OwnedNotification n) { Hub::get().post(connection, std::move(n)); }
void deliver_queued_notifications() { Hub::get().deliver(GetCurrentThreadId()); }

void deliver_notifications() { deliver_queued_notifications(); }

}  // namespace qv::mapi
