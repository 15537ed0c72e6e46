// What every bench takes its figures with: the process's CPU time and the median of rounds, so
// that both sides of a comparison are timed alike.
#pragma once

#include <algorithm>
#include <ctime>
#include <vector>

namespace qv::bench {

inline double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace qv::bench
