// Where the platform keeps its state between runs.
#include "kernel/platform_root.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace qv::kernel {
namespace {

// The mutex guards root and prepared. The generation is atomic so that it can be read without the
// lock.
struct RootState {
  std::mutex mutex;
  std::filesystem::path root;
  bool prepared = false;
  std::atomic<unsigned> generation{0};
};

RootState& state() {
  static RootState s;
  return s;
}

// An empty variable counts as unset and the next choice is tried.
std::filesystem::path default_root() {
  if (const char* env = std::getenv("QUORVANE_ROOT"); env && *env) return env;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "quorvane";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "share" / "quorvane";
}

}  // namespace

std::filesystem::path platform_root() {
  RootState& s = state();
  std::lock_guard lock(s.mutex);
  // An empty root stands for not chosen yet, so passing an empty path to set_platform_root brings
  // the default back.
  if (s.root.empty()) s.root = default_root();
  if (!s.prepared) {
    std::error_code ec;
    std::filesystem::create_directories(s.root / "drive_c" / "windows", ec);
    s.prepared = true;
  }
  return s.root;
}

void set_platform_root(const std::filesystem::path& root) {
  RootState& s = state();
  std::lock_guard lock(s.mutex);
  s.root = root;
  // Makes the next platform_root call create the directories under the new root.
  s.prepared = false;
  // Tells current_directory that its stored path belongs to the old root.
  s.generation.fetch_add(1);
}

unsigned platform_root_generation() { return state().generation.load(); }

}  // namespace qv::kernel
