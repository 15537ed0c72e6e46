// Sets N values (default 10,000) under one key through one handle, timing each set, then queries
// values, and prints the mean CPU cost of a set among the last thousand against one among the
// first hundred (target 2.0), with the elapsed times beside, and the same for a query in the full
// hive against one in the hive of a hundred values. Never run as a test.
//
//   qv_registry_bench [values]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/platform_root.h"
#include "registry/registry.h"

namespace {

double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

std::string name_of(int i) { return "Value" + std::to_string(i); }

bool set(HKEY key, int i) {
  const DWORD v = static_cast<DWORD>(i);
  return RegSetValueExA(key, name_of(i).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) ==
         ERROR_SUCCESS;
}

// Mean CPU seconds of a query of each of the `among` values set last, before `end`.
double query_cost(HKEY key, int end, int among, int rounds) {
  double start = cpu_now();
  for (int r = 0; r < rounds; ++r) {
    for (int i = end - among; i < end; ++i) {
      DWORD v = 0, size = sizeof v, type = 0;
      if (RegQueryValueExA(key, name_of(i).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) !=
          ERROR_SUCCESS)
        std::exit(1);
    }
  }
  return (cpu_now() - start) / (static_cast<double>(among) * rounds);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(1100, std::atoi(argv[1])) : 10000;
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qv-registry-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  qv::kernel::set_platform_root(dir);
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Bench", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    std::fprintf(stderr, "cannot create the key\n");
    return 1;
  }
  std::vector<double> costs(static_cast<size_t>(n)), walls(static_cast<size_t>(n));
  double small_query = 0;
  for (int i = 0; i < n; ++i) {
    const double start = cpu_now();
    const auto wall_start = std::chrono::steady_clock::now();
    if (!set(key, i)) {
      std::fprintf(stderr, "set %d failed\n", i);
      return 1;
    }
    costs[static_cast<size_t>(i)] = cpu_now() - start;
    walls[static_cast<size_t>(i)] = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    if (i == 99) small_query = query_cost(key, 100, 100, 20);
  }
  double first = 0, last = 0, first_wall = 0, last_wall = 0;
  for (int i = 0; i < 100; ++i) {
    first += costs[static_cast<size_t>(i)] / 100;
    first_wall += walls[static_cast<size_t>(i)] / 100;
  }
  for (int i = n - 1000; i < n; ++i) {
    last += costs[static_cast<size_t>(i)] / 1000;
    last_wall += walls[static_cast<size_t>(i)] / 1000;
  }
  const double large_query = query_cost(key, n, 100, 20);
  RegCloseKey(key);
  std::printf("%d values set under one key\n", n);
  std::printf("set: first hundred %.1f us CPU, last thousand %.1f us CPU; ratio %.2f (target 2.0)\n", first * 1e6,
              last * 1e6, last / first);
  std::printf("set elapsed: first hundred %.1f us, last thousand %.1f us; ratio %.2f\n", first_wall * 1e6,
              last_wall * 1e6, last_wall / first_wall);
  std::printf("query: hive of 100 values %.2f us CPU, hive of %d values %.2f us CPU; ratio %.2f (target 2.0)\n",
              small_query * 1e6, n, large_query * 1e6, large_query / small_query);
  fs::remove_all(dir);
  return 0;
}
