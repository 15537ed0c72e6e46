// The files' watch: one inotify descriptor with a watch of each folder, read without waiting.
#include "kernel/file_watch.h"

#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace qv::kernel {
namespace {

// A forked child shares the parent's descriptor, and a read in either takes the events from the
// other: the child drops it and makes its own.
std::atomic<unsigned> g_forks{0};

void note_fork() { g_forks.fetch_add(1); }

// IN_ONLYDIR is not an event but a flag: with it, inotify_add_watch fails for a path that is not a
// folder.
constexpr uint32_t kNames = IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF |
                            IN_ONLYDIR;
constexpr uint32_t kContents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;

}  // namespace

FileWatch::FileWatch() {
  // The static makes this registration happen once per process, however many watches are built. As
  // the third argument, note_fork runs in the child alone, so the parent's count stays as it was.
  static const int registered = ::pthread_atfork(nullptr, nullptr, note_fork);
  (void)registered;
}

FileWatch::~FileWatch() { stop(); }

void FileWatch::watch(std::vector<std::vector<std::filesystem::path>> groups, bool contents) {
  stop();
  contents_ = contents;
  folders_.clear();
  groups_.clear();
  for (const auto& group : groups) {
    std::vector<File> files;
    for (const auto& path : group) {
      const std::filesystem::path folder = path.parent_path();
      // Files of one folder share one entry: /a/x and /a/y both get folder index 0 and need one
      // watch.
      auto at = std::find(folders_.begin(), folders_.end(), folder);
      if (at == folders_.end()) at = folders_.insert(folders_.end(), folder);
      files.push_back({static_cast<std::size_t>(at - folders_.begin()), path.filename().string()});
    }
    groups_.push_back(std::move(files));
  }
  // Every group starts as changed, since nothing is known of its files before the watch.
  pending_.assign(groups_.size(), true);
  start();
}

void FileWatch::start() {
  if (folders_.empty()) return;
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return;
  descriptors_.clear();
  for (const auto& folder : folders_) {
    const int wd = ::inotify_add_watch(fd, folder.c_str(), kNames | (contents_ ? kContents : 0));
    // One folder that cannot be watched gives up the whole descriptor; while fd_ is -1,
    // may_have_changed answers true.
    if (wd < 0) {
      ::close(fd);
      descriptors_.clear();
      return;
    }
    descriptors_.push_back(wd);
  }
  fd_ = fd;
  forks_ = g_forks.load();
}

void FileWatch::stop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  descriptors_.clear();
}

void FileWatch::drain() {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // EAGAIN: nothing more
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      // len counts the NUL padding after the name: "a.txt" padded to 16 bytes gives a step of 16 +
      // 16 = 32.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        // Events were lost, or a folder went: every file may have changed.
        std::fill(pending_.begin(), pending_.end(), true);
        // After an overflow the watches are still valid; in the other cases the descriptor is
        // dropped and the next may_have_changed starts a new one.
        if (!(e->mask & IN_Q_OVERFLOW)) stop();
        if (fd_ < 0) return;
        continue;
      }
      if (!e->len) continue;
      // descriptors_ runs parallel to folders_, so the position found here is the folder index
      // kept in File.
      const auto folder = std::find(descriptors_.begin(), descriptors_.end(), e->wd);
      if (folder == descriptors_.end()) continue;
      const auto index = static_cast<std::size_t>(folder - descriptors_.begin());
      const std::string_view name(e->name);
      for (std::size_t g = 0; g < groups_.size(); ++g)
        for (const File& f : groups_[g])
          if (f.folder == index && f.name == name) pending_[g] = true;
    }
  }
}

bool FileWatch::may_have_changed(std::size_t group, bool look) {
  if (fd_ >= 0 && forks_ != g_forks.load()) {
    // In a forked child: the descriptor is the parent's.
    ::close(fd_);
    fd_ = -1;
    descriptors_.clear();
    std::fill(pending_.begin(), pending_.end(), true);
  }
  if (fd_ < 0) {
    start();
    // The pending flag is not cleared here, so the group is reported once more after a later
    // start() succeeds, which covers changes made while nothing was watched.
    if (fd_ < 0) return true;
  }
  // Without look, new events stay queued in the descriptor and the answer comes from the flags
  // already set.
  if (look) drain();
  if (group >= pending_.size()) return true;
  const bool changed = pending_[group];
  pending_[group] = false;
  return changed;
}

}  // namespace qv::kernel
