// The hive files' watch: an inotify watch of the platform root's directory, read without waiting.
#include "hive_watch.h"

#include <sys/inotify.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>

namespace qv::registry {
namespace {

// A forked child shares the parent's watch descriptor, and a read in either takes the events from
// the other: the child drops it and makes its own.
std::atomic<bool> g_forked{false};

void note_fork() { g_forked.store(true); }

constexpr uint32_t kEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE |
                             IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

HiveWatch::HiveWatch() {
  static const int registered = ::pthread_atfork(nullptr, nullptr, note_fork);
  (void)registered;
}

HiveWatch::~HiveWatch() { stop(); }

void HiveWatch::watch(const std::filesystem::path& dir, std::vector<std::vector<std::string>> files) {
  stop();
  dir_ = dir;
  files_ = std::move(files);
  pending_.assign(files_.size(), true);
  start();
}

void HiveWatch::start() {
  if (dir_.empty()) return;
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return;
  if (::inotify_add_watch(fd, dir_.c_str(), kEvents) < 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

void HiveWatch::stop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void HiveWatch::drain() {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // EAGAIN: nothing more
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        // Events were lost, or the directory went: every file may have changed.
        std::fill(pending_.begin(), pending_.end(), true);
        if (!(e->mask & IN_Q_OVERFLOW)) stop();
        if (fd_ < 0) return;
        continue;
      }
      if (!e->len) continue;
      const std::string_view name(e->name);
      for (size_t i = 0; i < files_.size(); ++i)
        if (std::find(files_[i].begin(), files_[i].end(), name) != files_[i].end()) pending_[i] = true;
    }
  }
}

bool HiveWatch::may_have_changed(size_t hive) {
  if (g_forked.exchange(false)) {
    stop();
    std::fill(pending_.begin(), pending_.end(), true);
  }
  if (fd_ < 0) {
    start();
    if (fd_ < 0) return true;
  }
  drain();
  if (hive >= pending_.size()) return true;
  const bool changed = pending_[hive];
  pending_[hive] = false;
  return changed;
}

}  // namespace qv::registry
