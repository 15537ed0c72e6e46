// Crash tests: a child process does the work and acknowledges each operation it finished; it is
// killed with SIGKILL part way, and the test then checks that every acknowledged operation lasted.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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

}  // namespace qv::test
