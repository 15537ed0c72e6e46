// Whether the hive files of the platform root may have changed since the last look: inotify on
// the root's directory, so that a call that finds nothing new costs one read of the watch instead
// of a stat of each file. Where no watch can be had, every look answers "maybe".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv::registry {

class HiveWatch {
 public:
  HiveWatch();
  ~HiveWatch();
  HiveWatch(const HiveWatch&) = delete;
  HiveWatch& operator=(const HiveWatch&) = delete;

  // Watches dir for changes of the files of each hive (files[i]: the names of hive i's files).
  void watch(const std::filesystem::path& dir, std::vector<std::vector<std::string>> files);

  // Whether hive i's files may have changed since the last call for it. True while no watch is
  // set (the watch is tried again then), after events were lost, and in a forked child until it
  // has its own watch.
  bool may_have_changed(size_t hive);

 private:
  void start();
  void stop();
  void drain();

  int fd_ = -1;
  std::filesystem::path dir_;
  std::vector<std::vector<std::string>> files_;
  std::vector<bool> pending_;
};

}  // namespace qv::registry
