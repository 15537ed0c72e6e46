// Bounded lock waits.
#include "kernel/file_lock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <thread>

#include "kernel/errors.h"
#include "kernel/testing.h"
#include "kernel/whole_file.h"

namespace qv::kernel {
namespace {

// Takes flock locks with a bounded wait and tells whether a file is locked exclusively. flock has
// no timeout, so lock_with_limit polls without blocking until its deadline. The configured limit
// is an atomic that lock_wait_limit reads; each wait uses the limit passed to it.
constexpr std::chrono::milliseconds kDefaultLimit{30000};

std::atomic<long long> g_limit_ms{kDefaultLimit.count()};

}  // namespace

std::chrono::milliseconds lock_wait_limit() { return std::chrono::milliseconds(g_limit_ms.load()); }

DWORD lock_with_limit(int fd, LockMode mode, std::chrono::milliseconds limit) {
  const int op = (mode == LockMode::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (::flock(fd, op) == 0) return ERROR_SUCCESS;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return error_from_errno(errno);
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return ERROR_TIMEOUT;
    // Pauses grow from 1 to 32 ms, and the last is cut to the time left, so one more try follows
    // it.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds{32});
  }
}

bool held_exclusively(const std::filesystem::path& native) {
  // O_NONBLOCK keeps a FIFO from stalling the open; a link fails it and counts as not held.
  const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  int rc;
  do {
    rc = ::flock(fd, LOCK_SH | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  // Other shared locks do not refuse this one, so EWOULDBLOCK means an exclusive holder.
  const bool held = rc != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // releases what was taken
  return held;
}

}  // namespace qv::kernel

namespace qv::kernel::testing {

void set_lock_wait_limit(std::chrono::milliseconds limit) {
  // Zero or a negative value restores the default.
  g_limit_ms.store(limit.count() > 0 ? limit.count() : kDefaultLimit.count());
}

}  // namespace qv::kernel::testing
