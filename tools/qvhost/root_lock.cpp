// The host's lock file in the platform root (flock, polled so that the wait is bounded).
#include "root_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "kernel/platform_root.h"

namespace qvhost {

RootLock::RootLock(Road& road, std::chrono::milliseconds limit) {
  const std::string path = (qv::kernel::platform_root() / "qvhost.lock").string();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    reason_ = path + ": " + std::strerror(errno);
    return;
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  bool told = false;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    const auto waited = Clock::now() - start;
    if (waited >= limit) {
      errno = ETIMEDOUT;
      break;
    }
    if (!told && waited >= std::chrono::milliseconds(500)) {
      road.step("waiting for another qvhost on this root (%s)", path.c_str());
      told = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reason_ = errno == ETIMEDOUT ? path + ": another qvhost held it for " +
                                     std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                                     " s"
                               : path + ": " + std::strerror(errno);
  ::close(fd);
}

RootLock::~RootLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the flock
}

}  // namespace qvhost
