// Whether files may have changed since the last look: an inotify watch of the folders that hold
// them, read without waiting, so that a look that finds nothing new costs one read instead of a
// look at each file. Files are watched in groups that answer together. A file counts as changed
// when it is made, removed or renamed (and, when contents are watched, written), or when its
// folder is removed or renamed. Where no watch can be had, after events were lost, and in a
// forked child until it has its own watch, every look answers "maybe".
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::kernel {

class FileWatch {
 public:
  FileWatch();
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Watches each group's files (native paths); `contents`: writes count as changes too.
  void watch(std::vector<std::vector<std::filesystem::path>> groups, bool contents);

  // Whether a file of the group may have changed since the last call for it. True until the
  // first call after watch() (nothing is known of the time before). Without `look`, only what
  // the last look saw counts, for asking of several groups at once.
  bool may_have_changed(std::size_t group, bool look = true);

 private:
  struct File {
    std::size_t folder;
    std::string name;
  };
  void start();
  void stop();
  void drain();

  int fd_ = -1;
  unsigned forks_ = 0;  // forks of this process seen when the watch was made
  bool contents_ = false;
  std::vector<std::filesystem::path> folders_;
  std::vector<int> descriptors_;  // the watch of each folder
  std::vector<std::vector<File>> groups_;
  std::vector<bool> pending_;
};

}  // namespace qv::kernel
