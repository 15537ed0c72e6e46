// Threads, waits, critical sections, mutexes and events.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "kernel/errors.h"
#include "kernel/threads.h"

namespace {

// Checks the Win32 thread and wait calls against real threads. The thread procedures at the top
// either return their parameter or wait on a shared event and count the wake-up, and the tests
// read the results through exit codes, wait results and atomic counters. Waits meant to fail use
// short timeouts and waits meant to succeed use long ones, so a lost wake-up shows as a failed
// check. Auto-reset events and mutexes change state when a wait succeeds, so the order of the
// waits in a test matters.
DWORD WINAPI return_param(LPVOID p) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(p)); }

// Shared by a test and the threads it starts. It lives on the test's stack, so the threads must be
// done with it before the test returns.
struct Counter {
  HANDLE event;
  std::atomic<int> woke{0};
};

DWORD WINAPI wait_then_count(LPVOID p) {
  auto* c = static_cast<Counter*>(p);
  // A wait that times out is not counted, so a thread that was never released leaves the count
  // short after 5 s.
  if (WaitForSingleObject(c->event, 5000) == WAIT_OBJECT_0) ++c->woke;
  return 0;
}

// Waits (bounded) until pred holds.
template <class Pred>
bool eventually(Pred pred) {
  // At most 500 sleeps of 2 ms, about a second. The predicate runs once more for the return value,
  // even after it held, so one with side effects must bear an extra call.
  for (int i = 0; i < 500 && !pred(); ++i) Sleep(2);
  return pred();
}

}  // namespace

TEST(Threads, ExitCodeAndSignalledHandle) {
  DWORD id = 0;
  // Started suspended, so the thread cannot end before the checks for STILL_ACTIVE and for the
  // timeout.
  HANDLE t = CreateThread(nullptr, 0, return_param, reinterpret_cast<LPVOID>(7), CREATE_SUSPENDED, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 20), static_cast<DWORD>(WAIT_TIMEOUT));  // still suspended
  // ResumeThread returns the suspend count from before the call: 1 here, which drops to 0 and lets
  // the thread run.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(CloseHandle(t));
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Events, AutoResetReleasesOneWaiterManualResetReleasesAll) {
  for (const bool manual : {false, true}) {
    Counter c{CreateEventA(nullptr, manual, FALSE, nullptr)};
    HANDLE threads[3];
    for (HANDLE& t : threads) t = CreateThread(nullptr, 0, wait_then_count, &c, 0, nullptr);
    // Gives the threads time to block in their waits. One that comes later still finds the event
    // set, unless another waiter has used up an auto-reset one.
    Sleep(30);
    ASSERT_TRUE(SetEvent(c.event));
    if (manual) {
      EXPECT_TRUE(eventually([&] { return c.woke == 3; }));
      EXPECT_EQ(WaitForSingleObject(c.event, 0), WAIT_OBJECT_0);  // stays set
    } else {
      EXPECT_TRUE(eventually([&] { return c.woke == 1; }));
      // Time for a second thread to wake, if the one SetEvent had released more than one.
      Sleep(30);
      EXPECT_EQ(c.woke, 1);  // the one release reset the event
      // Each round releases one more thread, 1 to 2 to 3. It waits for the count to rise before
      // the next SetEvent, because setting an event that is still set adds nothing.
      for (int seen = c.woke; seen < 3; seen = c.woke) {
        SetEvent(c.event);
        EXPECT_TRUE(eventually([&] { return c.woke > seen; }));
      }
    }
    // Waits for all three threads to end, since they use the counter on this stack frame.
    EXPECT_EQ(WaitForMultipleObjects(3, threads, TRUE, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(c.woke, 3);
    EXPECT_EQ(WaitForSingleObject(c.event, 0), manual ? WAIT_OBJECT_0 : static_cast<DWORD>(WAIT_TIMEOUT));
    ResetEvent(c.event);
    EXPECT_EQ(WaitForSingleObject(c.event, 10), static_cast<DWORD>(WAIT_TIMEOUT));
    for (HANDLE t : threads) CloseHandle(t);
    CloseHandle(c.event);
  }
}

TEST(Events, PulseReleasesOnlyCurrentWaitersAndLeavesTheEventReset) {
  Counter c{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  HANDLE threads[2];
  for (HANDLE& t : threads) t = CreateThread(nullptr, 0, wait_then_count, &c, 0, nullptr);
  // A pulse reaches only threads already waiting, so pulse until both have been reached.
  EXPECT_TRUE(eventually([&] {
    // The predicate acts as well as tests: each poll sends another pulse. The extra call after it
    // held finds no thread left to release.
    PulseEvent(c.event);
    return c.woke == 2;
  }));
  EXPECT_EQ(WaitForSingleObject(c.event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  for (HANDLE t : threads) CloseHandle(t);
  CloseHandle(c.event);
}

// A host that names an event per call (a fax job's id, say) makes thousands over a day: the name of
// a closed event must not stay behind.
TEST(Events, ClosedNamedEventsLeaveNoNameBehind) {
  // Adding 100000 keeps every number at six digits, so all names have the same length and differ
  // only in the number.
  auto make_and_close = [](int i) {
    const std::string name = "PELLAM FAX ALLOC ID: " + std::to_string(100000 + i);
    CloseHandle(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
  };
  // The first 100 rounds let one-time allocations happen before the baseline is taken.
  for (int i = 0; i < 100; ++i) make_and_close(i);
  const size_t before = mallinfo2().uordblks;
  if (before == 0) GTEST_SKIP() << "this allocator does not say what it holds";
  for (int i = 100; i < 5100; ++i) make_and_close(i);
  // A kept name costs some 100 bytes: 5000 of them would be half a megabyte.
  EXPECT_LT(mallinfo2().uordblks, before + 16 * 1024);
}

TEST(Events, NamedEventsAreSharedWithinTheProcess) {
  HANDLE first = CreateEventA(nullptr, TRUE, FALSE, "PELLAM FAX ALLOC ID: 1");
  ASSERT_NE(first, nullptr);
  // The last error tells a new event from an existing one, as the handle is valid in both cases.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // The name exists already, so under Win32 rules the manual-reset and initial-state arguments are
  // ignored and the event stays manual-reset.
  HANDLE second = CreateEventA(nullptr, FALSE, TRUE, "PELLAM FAX ALLOC ID: 1");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(first, second);
  HANDLE opened = OpenEventA(EVENT_ALL_ACCESS, FALSE, "PELLAM FAX ALLOC ID: 1");
  ASSERT_NE(opened, nullptr);
  SetEvent(opened);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);  // one event behind three handles

  EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "PELLAM FAX DEALLOC ID: 1"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Events and mutexes share one set of names, so a name held by an event cannot be used for a
  // mutex.
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "PELLAM FAX ALLOC ID: 1"), nullptr);  // another kind
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  for (HANDLE h : {first, second, opened}) CloseHandle(h);
  EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "PELLAM FAX ALLOC ID: 1"), nullptr);  // gone with its handles
}

TEST(Mutexes, AreRecursiveAndOwnedByOneThread) {
  HANDLE m = CreateMutexA(nullptr, TRUE, "trace");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // the owner enters again
  // Both start at values the checks below reject, so a thread that did not store its results would
  // fail the test.
  std::atomic<DWORD> other_wait{0}, other_release{1};
  std::thread t([&] {
    // A second handle to the same mutex: ownership belongs to the thread, whichever handle it
    // uses.
    HANDLE same = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "trace");
    other_wait = WaitForSingleObject(same, 20);
    other_release = ReleaseMutex(same);
    CloseHandle(same);
  });
  t.join();
  EXPECT_EQ(other_wait, static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(other_release, 0u);
  // Two releases match the two acquisitions, the initial ownership and the wait above; the third
  // has nothing left to release.
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  std::thread t2([&] { other_wait = WaitForSingleObject(m, 1000); ReleaseMutex(m); });
  t2.join();
  EXPECT_EQ(other_wait, WAIT_OBJECT_0);
  CloseHandle(m);
}

// A thread that ends while it owns mutexes (taken by a wait, or made owned) leaves each abandoned:
// a thread waiting for one, with 30 s to wait, has it at once with WAIT_ABANDONED_0 + its index,
// and owns it as after any wait; the wait after that answers as usual.
TEST(Mutexes, OneWhoseOwnerEndsIsAbandonedToItsWaiterAtOnce) {
  for (const bool made_owned : {false, true}) {
    SCOPED_TRACE(made_owned ? "made owned" : "taken by a wait");
    HANDLE m = made_owned ? nullptr : CreateMutexA(nullptr, FALSE, "fax client");
    HANDLE second = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE other = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> owned{false}, finish{false};
    std::thread owner([&] {
      // Here the thread that creates the mutex owns it from the start, without any wait.
      if (made_owned) m = CreateMutexA(nullptr, TRUE, "fax client");
      else WaitForSingleObject(m, 0);
      WaitForSingleObject(second, 0);  // the thread owns two when it ends
      // Set only once both mutexes are owned. The main thread waits for it before it opens the
      // name, which in the made-owned case does not exist earlier.
      owned = true;
      while (!finish) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });  // ends without ReleaseMutex
    while (!owned) std::this_thread::yield();
    HANDLE opened = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "fax client");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(WaitForSingleObject(opened, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    const auto started = std::chrono::steady_clock::now();
    std::thread ender([&] {
      // The delay lets the main thread block in its wait first, so the owner's end has to wake a
      // waiter already there.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      finish = true;
    });
    // The event at index 0 is never set, so the answer must carry index 1: WAIT_ABANDONED_0 + 1.
    const HANDLE both[] = {other, opened};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 30000), static_cast<DWORD>(WAIT_ABANDONED_0 + 1));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "the wait outlived the owner";
    owner.join();
    ender.join();
    // Nobody was waiting for this one when its owner ended; the abandoned state is kept for the
    // next wait.
    EXPECT_EQ(WaitForSingleObject(second, 30000), static_cast<DWORD>(WAIT_ABANDONED_0));
    EXPECT_TRUE(ReleaseMutex(second));
    // The abandoned wait counted as the first acquisition and this is the second, so two releases
    // succeed and the third fails.
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);  // this thread owns it now
    EXPECT_TRUE(ReleaseMutex(opened));
    EXPECT_TRUE(ReleaseMutex(opened));
    EXPECT_FALSE(ReleaseMutex(opened));
    std::atomic<DWORD> next{0};
    std::thread([&] {
      next = WaitForSingleObject(opened, 1000);
      ReleaseMutex(opened);
    }).join();
    EXPECT_EQ(next, WAIT_OBJECT_0);
    for (HANDLE h : {m, second, opened, other}) CloseHandle(h);
  }
}

TEST(CriticalSections, AreRecursiveAndExcludeOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // The owner enters a second time, so it takes two leaves before another thread can enter.
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  std::atomic<int> other{-1};
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_EQ(other, 0);
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread([&] {
    other = TryEnterCriticalSection(&cs);
    // Only a thread that got in may leave.
    if (other) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_EQ(other, 1);
  DeleteCriticalSection(&cs);
}

TEST(Waits, TimeoutsAndWaitForAny) {
  HANDLE a = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE b = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(a, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  // 45 ms instead of 50 allows for a little timer rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
  SetEvent(a);
  SetEvent(a);  // an auto-reset event does not count
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  HANDLE both[] = {a, b};
  // Only b is set, so the answer is index 1, and the successful wait resets b.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // b was reset
  SetEvent(a);
  SetEvent(b);
  // Waiting for all takes both events in one step, so each is found reset afterwards.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(b, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(a);
  CloseHandle(b);
}
