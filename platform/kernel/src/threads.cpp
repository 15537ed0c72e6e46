// Threads, waitable objects and critical sections.
// Every waitable object's state is guarded by one lock with one condition variable: a wait for
// several objects then needs no per-object registration, and state changes are rare enough
// that waking every waiter to re-check costs nothing that matters.
#include "kernel/threads.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "handle_table.h"

namespace qv::kernel {
namespace {

// Code that changes a waitable object holds the mutex for the change and then calls notify_all, so
// that wait_for looks at its objects again.
struct Hub {
  std::mutex mutex;
  std::condition_variable changed;
};

// Never destroyed: threads created with CreateThread may still wait on it while the process
// exits.
Hub& hub() {
  alignas(Hub) static unsigned char storage[sizeof(Hub)];
  // Placement new into static storage means that no destructor is registered for process exit,
  // while the static pointer still gives one-time, thread-safe construction.
  static Hub* const h = new (storage) Hub;
  return *h;
}

std::atomic<DWORD> next_thread_id{0x1000};
// 0 means that this thread has no id yet; GetCurrentThreadId fills it in on demand.
thread_local DWORD t_thread_id = 0;

DWORD new_thread_id() { return next_thread_id.fetch_add(4); }

// An object a thread can wait for. All members run under the hub lock.
class Waitable : public KernelObject {
 public:
  // The state a wait notes when it starts (pulses count only for waits begun before them).
  virtual std::uint64_t mark() const { return 0; }
  // Says whether the given thread could take the object now, without changing it. That lets a wait
  // for all objects test the whole set before touching one.
  virtual bool ready(DWORD thread, std::uint64_t mark) const = 0;
  // Called after ready answered true, with the lock held all the while, so the state cannot change
  // between the two.
  virtual void acquire(DWORD thread, std::uint64_t mark) = 0;
  virtual void add_waiter(int) {}
};

// Becomes ready when the thread function has returned and stays so, since acquire uses nothing up:
// all waiters are released, late ones too. The running thread shares ownership, so closing the
// handle does not end its life.
class ThreadObject : public Waitable {
 public:
  bool ready(DWORD, std::uint64_t) const override { return finished; }
  void acquire(DWORD, std::uint64_t) override {}

  DWORD id = 0;
  bool suspended = false;
  bool finished = false;
  DWORD exit_code = STILL_ACTIVE;
  int priority = THREAD_PRIORITY_NORMAL;
};

class MutexObject : public Waitable {
 public:
  // The owner may take the mutex again without blocking, and count then goes up. Owner 0 means
  // free.
  bool ready(DWORD thread, std::uint64_t) const override { return owner == 0 || owner == thread; }
  void acquire(DWORD thread, std::uint64_t) override {
    owner = thread;
    ++count;
  }

  DWORD owner = 0;
  unsigned count = 0;
  // Its owner ended without releasing it: the next wait that takes it answers WAIT_ABANDONED.
  bool abandoned = false;
};

// The mutexes a thread has taken: when the thread ends, those it still owns are abandoned, so
// that a thread waiting for one of them is not kept waiting by an owner that is gone.
struct OwnedMutexes {
  DWORD thread = 0;
  // Weak references, so this record does not keep a mutex alive after its last handle is closed.
  std::vector<std::weak_ptr<MutexObject>> mutexes;
  ~OwnedMutexes();
};
// Destroyed when the thread ends, which is what runs the abandoning below.
thread_local OwnedMutexes t_owned;

OwnedMutexes::~OwnedMutexes() {
  if (mutexes.empty()) return;
  {
    std::lock_guard lock(hub().mutex);
    for (auto& w : mutexes)
      if (auto m = w.lock(); m && m->owner == thread) {
        m->owner = 0;
        m->count = 0;
        m->abandoned = true;
      }
  }
  hub().changed.notify_all();
}

// Under the hub lock, after the calling thread took m.
void note_owned(const std::shared_ptr<MutexObject>& m, DWORD self) {
  t_owned.thread = self;
  // Drops mutexes that are gone or no longer owned, and m itself, so that taking one mutex
  // repeatedly leaves a single entry and the list stays short.
  std::erase_if(t_owned.mutexes, [&](const std::weak_ptr<MutexObject>& w) {
    auto held = w.lock();
    return !held || held->owner != self || held == m;
  });
  t_owned.mutexes.push_back(m);
}

class EventObject : public Waitable {
 public:
  EventObject(bool manual, bool signaled) : manual(manual), signaled(signaled) {}
  std::uint64_t mark() const override { return pulses; }
  bool ready(DWORD, std::uint64_t mark) const override {
    // A pulse is seen by a wait whose mark is older than the counter. If a wait began at 4 and a
    // pulse made it 5, that wait passes, while one begun afterwards has mark 5 and does not.
    return signaled || (mark != pulses && (manual || pulse_wakes > 0));
  }
  void acquire(DWORD, std::uint64_t) override {
    if (manual) return;
    // An auto-reset event is used up by the wait that takes it: the signal first, or else the
    // single release left by a pulse.
    if (signaled)
      signaled = false;
    else if (pulse_wakes > 0)
      --pulse_wakes;
  }
  void add_waiter(int delta) override { waiters += delta; }

  const bool manual;
  bool signaled;
  std::uint64_t pulses = 0;
  int pulse_wakes = 0;  // auto-reset: waiters the last pulse may still release
  // Counted by wait_for, and read by PulseEvent to tell whether there is anyone to release.
  int waiters = 0;
};

// Named objects of this process; an entry expires with the object's last handle.
struct Names {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<KernelObject>> objects;
};

Names& names() {
  static Names n;
  return n;
}

// Creates or opens a named object of type T; `make` builds a new one.
template <class T, class Make>
HANDLE create_named(LPCSTR name, Make make) {
  if (!name) {
    HANDLE h = add_handle(make());
    SetLastError(ERROR_SUCCESS);
    return h;
  }
  Names& n = names();
  // Held from lookup to insertion, so two threads that create the same name end up with one
  // object. The mutex factory takes the hub lock inside it, so the hub lock must not be held when
  // the names lock is taken.
  std::lock_guard lock(n.mutex);
  // Names of objects whose last handle closed go here, or every name ever used would stay.
  std::erase_if(n.objects, [](const auto& entry) { return entry.second.expired(); });
  auto& slot = n.objects[name];
  if (auto existing = slot.lock()) {
    // Events and mutexes share one set of names, so a name in use by the other kind is refused.
    auto typed = std::dynamic_pointer_cast<T>(existing);
    if (!typed) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    HANDLE h = add_handle(typed);
    // Set after add_handle so that it is the last word: the handle is valid, and this code is how
    // the caller learns that the object is not new.
    SetLastError(ERROR_ALREADY_EXISTS);
    return h;
  }
  auto fresh = make();
  slot = fresh;
  HANDLE h = add_handle(std::move(fresh));
  SetLastError(ERROR_SUCCESS);
  return h;
}

template <class T>
HANDLE open_named(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Names& n = names();
  std::lock_guard lock(n.mutex);
  auto it = n.objects.find(name);
  // An entry whose object is gone locks to null and is treated like a name that was not found.
  auto existing = it == n.objects.end() ? nullptr : it->second.lock();
  if (!existing) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto typed = std::dynamic_pointer_cast<T>(existing);
  if (!typed) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return add_handle(std::move(typed));
}

// Waits for one or all of the objects. It notes the marks, then repeats test, take or sleep under
// the hub lock until something is ready or the time is up.
DWORD wait_for(const HANDLE* handles, DWORD count, bool all, DWORD ms) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // The shared pointers keep the objects alive for the whole wait, even if another thread closes
  // the handles.
  std::vector<std::shared_ptr<Waitable>> objects;
  for (DWORD i = 0; i < count; ++i) {
    auto w = handle_as<Waitable>(handles[i]);
    if (!w) return WAIT_FAILED;
    objects.push_back(std::move(w));
  }
  const DWORD self = GetCurrentThreadId();
  // Fixed once, so wake-ups for unrelated objects do not lengthen the wait. For INFINITE the value
  // is not used.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  Hub& h = hub();
  std::unique_lock lock(h.mutex);
  std::vector<std::uint64_t> marks;
  for (auto& o : objects) {
    // Mark and waiter count are taken under one lock with the first test, so a pulse falls either
    // wholly before this wait or within it.
    marks.push_back(o->mark());
    o->add_waiter(1);
  }
  // Each return from the loop goes through here, or the waiter count would stay too high and
  // PulseEvent would reckon with waiters that are gone.
  auto finish = [&](DWORD result) {
    for (auto& o : objects) o->add_waiter(-1);
    return result;
  };
  // Acquires o; true when it is a mutex whose owner ended without releasing it.
  auto take = [&](const std::shared_ptr<Waitable>& o, std::uint64_t mark) {
    o->acquire(self, mark);
    auto m = std::dynamic_pointer_cast<MutexObject>(o);
    if (!m) return false;
    note_owned(m, self);
    // Clears the flag while reading it, so just the first taker is told that the mutex was
    // abandoned.
    return std::exchange(m->abandoned, false);
  };
  for (;;) {
    if (all) {
      bool every = true;
      // Nothing is taken until the whole set is ready, so a thread waiting for two mutexes does
      // not hold one while it waits for the other.
      for (DWORD i = 0; i < count && every; ++i) every = objects[i]->ready(self, marks[i]);
      if (every) {
        bool abandoned = false;
        // take stands on the left of || so that it runs for each object; the other way round, it
        // would be skipped after the first abandoned mutex.
        for (DWORD i = 0; i < count; ++i) abandoned = take(objects[i], marks[i]) || abandoned;
        return finish(abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0);
      }
    } else {
      // The lowest ready index wins, and it is added to the result: with the third object ready
      // the answer is WAIT_OBJECT_0 + 2. The other objects are left untouched.
      for (DWORD i = 0; i < count; ++i)
        if (objects[i]->ready(self, marks[i]))
          return finish((take(objects[i], marks[i]) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i);
    }
    // Reached after a test that found nothing, so a timeout of 0 still takes an object that is
    // ready at once.
    if (ms == 0) return finish(WAIT_TIMEOUT);
    if (ms == INFINITE)
      h.changed.wait(lock);
    else if (h.changed.wait_until(lock, deadline) == std::cv_status::timeout &&
             std::chrono::steady_clock::now() >= deadline) {
      // One last look: the state may have changed just as the time ran out.
      ms = 0;
    }
  }
}

// Changes an event's state under the hub lock and wakes the waiters.
template <class Change>
BOOL change_event(HANDLE handle, Change change) {
  auto e = handle_as<EventObject>(handle);
  if (!e) return FALSE;
  {
    std::lock_guard lock(hub().mutex);
    change(*e);
  }
  // All waiters wake, but they test one after another under the lock, so the first to take an
  // auto-reset event clears it and the rest go back to sleep.
  hub().changed.notify_all();
  return TRUE;
}

// The system mutex lives inside the caller's structure. The assertions stop the build on a
// platform where it would not fit or would be misaligned.
pthread_mutex_t* native(LPCRITICAL_SECTION cs) {
  static_assert(sizeof(pthread_mutex_t) <= sizeof(cs->opaque));
  static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION));
  return std::launder(reinterpret_cast<pthread_mutex_t*>(cs->opaque));
}

}  // namespace
}  // namespace qv::kernel

using namespace qv::kernel;

DWORD WINAPI GetCurrentThreadId() {
  // Serves threads that were not started by CreateThread, such as the main one; those that were
  // have their id set before their function runs.
  if (!t_thread_id) t_thread_id = new_thread_id();
  return t_thread_id;
}

DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

void WINAPI Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress,
                           LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (!lpStartAddress) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto thread = std::make_shared<ThreadObject>();
  // Chosen before the thread starts, so that the creator can report it without waiting for the new
  // thread.
  thread->id = new_thread_id();
  thread->suspended = dwCreationFlags & CREATE_SUSPENDED;
  try {
    std::thread([thread, lpStartAddress, lpParameter] {
      t_thread_id = thread->id;
      {
        std::unique_lock lock(hub().mutex);
        // A suspended thread does exist but stops here before its start function, until
        // ResumeThread clears the flag. The predicate matters, since the shared condition also
        // wakes for changes to other objects.
        hub().changed.wait(lock, [&] { return !thread->suspended; });
      }
      const DWORD code = lpStartAddress(lpParameter);
      {
        // Code and flag change under one lock, so a waiter released by finished also finds the
        // final exit code.
        std::lock_guard lock(hub().mutex);
        thread->exit_code = code;
        thread->finished = true;
      }
      hub().changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (lpThreadId) *lpThreadId = thread->id;
  SetLastError(ERROR_SUCCESS);
  return add_handle(std::move(thread));
}

// Suspension is a flag and not a count, so the answer is 1 for a thread that was held at its start
// and 0 for one that was not; -1 means a bad handle.
DWORD WINAPI ResumeThread(HANDLE hThread) {
  auto thread = handle_as<ThreadObject>(hThread);
  if (!thread) return static_cast<DWORD>(-1);
  DWORD previous;
  {
    std::lock_guard lock(hub().mutex);
    previous = thread->suspended ? 1 : 0;
    thread->suspended = false;
  }
  hub().changed.notify_all();
  return previous;
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  auto thread = handle_as<ThreadObject>(hThread);
  if (!thread) return FALSE;
  std::lock_guard lock(hub().mutex);
  // Until the thread function returns this is STILL_ACTIVE, the initial value of the field.
  if (lpExitCode) *lpExitCode = thread->exit_code;
  return TRUE;
}

BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority) {
  auto thread = handle_as<ThreadObject>(hThread);
  if (!thread) return FALSE;
  std::lock_guard lock(hub().mutex);
  // The value is stored for GetThreadPriority to return; this function does not pass it on to the
  // scheduler.
  thread->priority = nPriority;
  return TRUE;
}

int WINAPI GetThreadPriority(HANDLE hThread) {
  auto thread = handle_as<ThreadObject>(hThread);
  if (!thread) return THREAD_PRIORITY_ERROR_RETURN;
  std::lock_guard lock(hub().mutex);
  return thread->priority;
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return wait_for(&hHandle, 1, false, dwMilliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                    DWORD dwMilliseconds) {
  return wait_for(lpHandles, nCount, bWaitAll, dwMilliseconds);
}

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // A thread may enter a critical section it already holds, which a default pthread mutex does not
  // promise. It must then leave as many times as it entered.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(new (lpCriticalSection->opaque) pthread_mutex_t, &attr);
  // The mutex does not depend on the attributes once it is initialised.
  pthread_mutexattr_destroy(&attr);
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD) {
  InitializeCriticalSection(lpCriticalSection);
  return TRUE;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  pthread_mutex_lock(native(lpCriticalSection));
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  return pthread_mutex_trylock(native(lpCriticalSection)) == 0;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  pthread_mutex_unlock(native(lpCriticalSection));
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  pthread_mutex_destroy(native(lpCriticalSection));
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
  const DWORD self = GetCurrentThreadId();
  return create_named<MutexObject>(lpName, [&] {
    auto m = std::make_shared<MutexObject>();
    // Runs just for a new mutex. When the name already exists the caller gets a handle without
    // ownership, whatever bInitialOwner says.
    if (bInitialOwner) {
      std::lock_guard lock(hub().mutex);
      m->owner = self;
      m->count = 1;
      // Recorded like a mutex taken by a wait, so that it too is abandoned if this thread ends
      // while owning it.
      note_owned(m, self);
    }
    return m;
  });
}

HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR lpName) { return open_named<MutexObject>(lpName); }

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
  auto m = handle_as<MutexObject>(hMutex);
  if (!m) return FALSE;
  {
    std::lock_guard lock(hub().mutex);
    if (m->owner != GetCurrentThreadId()) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    // Ownership ends with the last release: after two waits by the owner, the first call leaves
    // count at 1 and the mutex is still held.
    if (--m->count == 0) m->owner = 0;
  }
  hub().changed.notify_all();
  return TRUE;
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
  return create_named<EventObject>(
      lpName, [&] { return std::make_shared<EventObject>(bManualReset != 0, bInitialState != 0); });
}

HANDLE WINAPI OpenEventA(DWORD, BOOL, LPCSTR lpName) { return open_named<EventObject>(lpName); }

BOOL WINAPI SetEvent(HANDLE hEvent) {
  return change_event(hEvent, [](EventObject& e) { e.signaled = true; });
}

BOOL WINAPI ResetEvent(HANDLE hEvent) {
  return change_event(hEvent, [](EventObject& e) { e.signaled = false; });
}

BOOL WINAPI PulseEvent(HANDLE hEvent) {
  return change_event(hEvent, [](EventObject& e) {
    e.signaled = false;
    ++e.pulses;
    // An auto-reset pulse lets at most one present waiter through and is lost when there is none.
    // A manual one needs no count, since the changed pulse number alone releases all earlier
    // waits.
    e.pulse_wakes = !e.manual && e.waiters > 0 ? 1 : 0;
  });
}
