// The host's lock file in the platform root (flock with the platform's bounded wait).
#include "root_lock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "kernel/file_lock.h"
#include "kernel/platform_root.h"

namespace qvhost {

RootLock::RootLock(Road& road, std::chrono::milliseconds limit) {
  const std::string path = (qv::kernel::platform_root() / "qvhost.lock").string();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    reason_ = path + ": " + std::strerror(errno);
    return;
  }
  // A short try first, so that a wait worth mentioning is said before the rest of it.
  constexpr auto kQuiet = std::chrono::milliseconds(500);
  DWORD error = qv::kernel::lock_with_limit(fd, qv::kernel::LockMode::exclusive, std::min(limit, kQuiet));
  if (error == ERROR_TIMEOUT && limit > kQuiet) {
    road.step("waiting for another qvhost on this root (%s)", path.c_str());
    error = qv::kernel::lock_with_limit(fd, qv::kernel::LockMode::exclusive, limit - kQuiet);
  }
  if (error == ERROR_SUCCESS) {
    fd_ = fd;
    return;
  }
  reason_ = error == ERROR_TIMEOUT ? path + ": another qvhost held it for " +
                                         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                                         " s"
                                   : path + ": " + error_text(error);
  ::close(fd);
}

RootLock::~RootLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the flock
}

}  // namespace qvhost
