// Crash tests: a child process does the work and acknowledges each operation it finished; it is
// killed with SIGKILL part way, and the test then checks that every acknowledged operation lasted.
// Sharing tests: several such children (hosts) work on one platform root at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

namespace qv::test {

// How many kills a crash test makes: QV_CRASH_RUNS when it is set to a positive number (a longer
// run), else fallback (what CI runs).
int crash_runs(int fallback);

using Ack = std::function<void(uint32_t)>;

// Runs work(ack) in a forked child, which reports each finished operation with ack(n). With
// kill_after > 0 the child is killed with SIGKILL that long after it started (it may kill itself
// sooner, e.g. from a step hook); with 0 it runs until it dies or returns. Returns the
// acknowledged numbers in order.
std::vector<uint32_t> run_and_kill(const std::function<void(const Ack& ack)>& work,
                                   std::chrono::microseconds kill_after);

// One host of run_hosts, as its child process sees it.
class HostSide {
 public:
  HostSide(int start_fd, int ready_fd, int report_fd, std::size_t report_size)
      : start_fd_(start_fd), ready_fd_(ready_fd), report_fd_(report_fd), report_size_(report_size) {}
  // Says this host is ready and waits until every host is, so that the hosts' work overlaps; a
  // host calls it once it has done what comes before (opening its files). Later calls return at
  // once.
  void wait_for_start();
  // Tells the parent of one finished operation; report_size bytes, written whole or not at all.
  void report(const void* bytes);

 private:
  int start_fd_, ready_fd_, report_fd_;
  std::size_t report_size_;
  bool started_ = false;
};

// Runs work(host, side) for hosts 0..hosts-1, each in a child process of its own that ends with
// _exit(0) when work returns (work may end it sooner with another code). The hosts are released
// together once the last is forked; host h is killed with SIGKILL kill_after[h] after the release
// when that is above 0 (hosts past the end of kill_after are not killed). heard(host, bytes) gets
// every report, each whole, in each host's order. The answer: each host's wait status.
//
// A child inherits the parent's open files, and with them the locks on their open file
// descriptions (OFD locks, flock): a host opens the files it shares with the others itself.
std::vector<int> run_hosts(int hosts, std::size_t report_size, const std::function<void(int host, HostSide& side)>& work,
                           const std::function<void(int host, const void* bytes)>& heard,
                           const std::vector<std::chrono::microseconds>& kill_after = {});

// The same with reports of one trivially copyable type.
template <class Report>
std::vector<int> run_hosts(int hosts, const std::function<void(int host, const std::function<void(const Report&)>& report,
                                                                HostSide& side)>& work,
                           const std::function<void(int host, const Report& report)>& heard,
                           const std::vector<std::chrono::microseconds>& kill_after = {}) {
  static_assert(std::is_trivially_copyable_v<Report>);
  return run_hosts(
      hosts, sizeof(Report),
      [&](int host, HostSide& side) { work(host, [&side](const Report& r) { side.report(&r); }, side); },
      [&](int host, const void* bytes) {
        Report r;
        std::memcpy(&r, bytes, sizeof r);
        heard(host, r);
      },
      kill_after);
}

// Whether a host of run_hosts ended as it should: with exit code 0, or, when it may have been
// killed, by SIGKILL.
bool host_ended_well(int status, bool may_be_killed);

}  // namespace qv::test
