// The host's lock file in the platform root, "qvhost.lock": it makes hosts on one root take
// turns for the steps that look at shared files and then make or rewrite them (the root's
// set-up, the address book's open-or-create of its tables, the call log's road). Released when
// the holder ends, however it ends.
#pragma once

#include <chrono>
#include <string>

#include "road.h"

namespace qvhost {

// How long a host waits for another's turn before it gives up (a road takes well under a second).
inline constexpr std::chrono::seconds kRootLockWait{60};

class RootLock {
 public:
  // Waits at most `limit`; says on the road when it has to wait.
  explicit RootLock(Road& road, std::chrono::milliseconds limit = kRootLockWait);
  ~RootLock();
  RootLock(const RootLock&) = delete;
  RootLock& operator=(const RootLock&) = delete;

  bool held() const { return fd_ >= 0; }
  // Why the lock was not taken, naming the lock file.
  const std::string& reason() const { return reason_; }

 private:
  int fd_ = -1;
  std::string reason_;
};

}  // namespace qvhost
