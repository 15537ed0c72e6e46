// The child process of crash tests, its acknowledgements and its kill.
#include "crash_child.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qv::test {

int crash_runs(int fallback) {
  const char* text = std::getenv("QV_CRASH_RUNS");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : fallback;
}

std::vector<uint32_t> run_and_kill(const std::function<void(const Ack& ack)>& work,
                                   std::chrono::microseconds kill_after) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    work([&](uint32_t n) {
      unsigned char b[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                            static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
      if (::write(fds[1], b, sizeof b) != sizeof b) ::_exit(3);
    });
    ::_exit(0);
  }
  ::close(fds[1]);
  if (pid > 0 && kill_after.count() > 0) {
    std::this_thread::sleep_for(kill_after);
    ::kill(pid, SIGKILL);
  }
  // The pipe ends when the child is gone; an acknowledgement is whole or was never sent.
  std::vector<uint32_t> acks;
  std::vector<unsigned char> bytes;
  unsigned char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  ::close(fds[0]);
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
    acks.push_back(bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (static_cast<uint32_t>(bytes[i + 3]) << 24));
  return acks;
}

}  // namespace qv::test
