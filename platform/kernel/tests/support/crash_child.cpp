// The child process of crash tests, its acknowledgements and its kill.
#include "crash_child.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qv::test {

// Forks child processes for crash tests, kills them at chosen moments and collects what they
// managed to say through pipes. run_and_kill handles one child that acknowledges numbers.
// run_hosts handles several: each reports ready through HostSide, waits for a common release, then
// sends reports of a fixed size, which the parent hands on as they arrive. A pipe's end tells the
// parent that a child is finished, so both sides must close the ends they do not use.
// host_ended_well then judges the statuses that run_hosts returns.
int crash_runs(int fallback) {
  const char* text = std::getenv("QV_CRASH_RUNS");
  // atoi gives 0 for text that is no number, so unset, unreadable, zero and negative values all
  // lead to the fallback.
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : fallback;
}

// Returns the numbers the child acknowledged before it ended, in order. A kill_after of zero lets
// the child run to its end. The result is also empty when the pipe or the fork fails, so a caller
// cannot tell that from a child that said nothing.
std::vector<uint32_t> run_and_kill(const std::function<void(const Ack& ack)>& work,
                                   std::chrono::microseconds kill_after) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    work([&](uint32_t n) {
      // Lowest byte first, as the parent puts it together again: 0x01020304 is sent as 04 03 02
      // 01.
      unsigned char b[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                            static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
      // _exit skips the exit handlers and buffered output the child inherited, which would
      // otherwise run or appear twice.
      if (::write(fds[1], b, sizeof b) != sizeof b) ::_exit(3);
    });
    ::_exit(0);
  }
  ::close(fds[1]);
  if (pid > 0 && kill_after.count() > 0) {
    // Nothing is read meanwhile, so a child that fills the pipe blocks in its write until the
    // kill.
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
  // Collected only after the pipe is drained; waiting first could hang on a child blocked by a
  // full pipe.
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
    acks.push_back(bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (static_cast<uint32_t>(bytes[i + 3]) << 24));
  return acks;
}

// Tells the parent that this host is ready, then blocks until the release. Only the first call
// does so; later ones return at once.
void HostSide::wait_for_start() {
  if (started_) return;
  started_ = true;
  const char ready = 'r';
  if (::write(ready_fd_, &ready, 1) != 1) ::_exit(3);
  char go = 0;
  ssize_t n;
  do n = ::read(start_fd_, &go, 1);
  while (n < 0 && errno == EINTR);
  if (n != 1) ::_exit(3);  // the parent went away
}

void HostSide::report(const void* bytes) {
  // Below PIPE_BUF, one write is whole or not there at all, also when the host is killed.
  if (::write(report_fd_, bytes, report_size_) != static_cast<ssize_t>(report_size_)) ::_exit(4);
}

// Runs in three stages: fork all hosts, release them together, then read reports and send kills
// until every pipe has ended. Setup failures abort, since a test with fewer hosts would prove
// little.
std::vector<int> run_hosts(int hosts, std::size_t report_size, const std::function<void(int host, HostSide& side)>& work,
                           const std::function<void(int host, const void* bytes)>& heard,
                           const std::vector<std::chrono::microseconds>& kill_after) {
  int start[2], ready[2];
  if (report_size == 0 || report_size > PIPE_BUF || ::pipe(start) != 0 || ::pipe(ready) != 0) std::abort();
  struct Host {
    pid_t pid = -1;
    int fd = -1;
    // Bytes read but not yet forming a whole report.
    std::string pending;
  };
  std::vector<Host> children(static_cast<size_t>(hosts));
  for (int h = 0; h < hosts; ++h) {
    int reports[2];
    if (::pipe(reports) != 0) std::abort();
    const pid_t pid = ::fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
      ::close(reports[0]);
      ::close(start[1]);
      ::close(ready[0]);
      // A copy of another host's read end would keep that pipe open after the parent is gone, and
      // its writes would go on succeeding.
      for (int earlier = 0; earlier < h; ++earlier) ::close(children[static_cast<size_t>(earlier)].fd);
      HostSide side(start[0], ready[1], reports[1], report_size);
      work(h, side);
      ::_exit(0);
    }
    ::close(reports[1]);
    children[static_cast<size_t>(h)].pid = pid;
    children[static_cast<size_t>(h)].fd = reports[0];
  }
  ::close(start[0]);
  ::close(ready[1]);
  // The hosts are released once each is ready or gone (killed while it opened its files, or done
  // without waiting), so that none starts its work while another is still opening its files.
  std::vector<int> statuses(children.size(), 0);
  std::vector<bool> reaped(children.size(), false);
  for (int ready_hosts = 0;;) {
    int gone = 0;
    for (size_t h = 0; h < children.size(); ++h) {
      if (!reaped[h] && ::waitpid(children[h].pid, &statuses[h], WNOHANG) == children[h].pid) reaped[h] = true;
      gone += reaped[h] ? 1 : 0;
    }
    if (ready_hosts + gone >= hosts) break;
    pollfd p{ready[0], POLLIN, 0};
    // The short timeout brings the loop back to waitpid, the one place where a host that died
    // without a word is noticed.
    if (::poll(&p, 1, 5) <= 0) continue;
    char got[64];
    const ssize_t n = ::read(ready[0], got, sizeof got);
    if (n > 0) ready_hosts += static_cast<int>(n);
  }
  ::close(ready[0]);
  // One byte for each host, as each reads exactly one.
  const std::string go(static_cast<size_t>(hosts), 'g');
  if (::write(start[1], go.data(), go.size()) != static_cast<ssize_t>(go.size())) std::abort();
  ::close(start[1]);
  const auto released = std::chrono::steady_clock::now();
  // The kills in time order.
  std::vector<std::pair<std::chrono::steady_clock::time_point, pid_t>> kills;
  // Times count from the release, not from the fork. Zero or a missing entry means that host is
  // not killed.
  for (size_t h = 0; h < kill_after.size() && h < children.size(); ++h)
    if (kill_after[h].count() > 0) kills.emplace_back(released + kill_after[h], children[h].pid);
  std::sort(kills.begin(), kills.end());
  size_t next_kill = 0;
  for (;;) {
    std::vector<pollfd> open;
    std::vector<size_t> whose;
    for (size_t h = 0; h < children.size(); ++h)
      if (children[h].fd >= 0) {
        open.push_back({children[h].fd, POLLIN, 0});
        whose.push_back(h);
      }
    if (open.empty()) break;
    int timeout = -1;
    if (next_kill < kills.size()) {
      const auto left = kills[next_kill].first - std::chrono::steady_clock::now();
      // Rounded up: 300 microseconds cut to 0 ms would make the loop spin until the kill is due.
      // Without kills left, -1 waits for data alone.
      timeout = static_cast<int>(std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    }
    const int ready = ::poll(open.data(), open.size(), timeout);
    if (ready < 0 && errno != EINTR) std::abort();
    while (next_kill < kills.size() && kills[next_kill].first <= std::chrono::steady_clock::now())
      ::kill(kills[next_kill++].second, SIGKILL);
    // After a timeout or an interrupted poll, there are no results to look at.
    for (size_t i = 0; ready > 0 && i < open.size(); ++i) {
      if (!open[i].revents) continue;
      Host& host = children[whose[i]];
      char buf[4096];
      const ssize_t n = ::read(host.fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(host.fd);
        host.fd = -1;
        continue;
      }
      host.pending.append(buf, static_cast<size_t>(n));
      size_t at = 0;
      // Reads need not end on a report's edge. With reports of 16 bytes and 40 pending, two are
      // handed on and 8 bytes wait for the next read.
      for (; at + report_size <= host.pending.size(); at += report_size)
        heard(static_cast<int>(whose[i]), host.pending.data() + at);
      host.pending.erase(0, at);
    }
  }
  for (size_t h = 0; h < children.size(); ++h) {
    // Hosts collected during the start already have their status; asking again would fail.
    while (!reaped[h] && ::waitpid(children[h].pid, &statuses[h], 0) < 0 && errno == EINTR) {
    }
  }
  return statuses;
}

// An exit code of 0 is good, as is SIGKILL where the test allows it. The codes 3 and 4 from a
// broken pipe, and any other signal, are not.
bool host_ended_well(int status, bool may_be_killed) {
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 0;
  return may_be_killed && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace qv::test
