// One hive file on disk: change detection, reading, and the atomic replace under an advisory lock.
//
// Beside "<hive>" lives "<hive>.lock". Writers hold flock(LOCK_EX) on it while they read, change
// and replace the hive, and bump the 8-byte change counter it holds. A reader notices a change by
// the hive's device, inode, size and modification time together with that counter (which catches
// a rewrite within one clock tick that happens to reuse the inode and keep the size).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "kernel/types.h"

namespace qv::registry {

struct FileStamp {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  uint64_t counter = 0;

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Largest hive read; a larger file counts as unreadable (and so is never overwritten).
inline constexpr uint64_t kMaxHiveFileSize = 64u << 20;

class HiveFile {
 public:
  HiveFile() = default;
  explicit HiveFile(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }

  // The current stamp, without reading the hive.
  FileStamp stamp() const;

  // The hive's bytes and their stamp. A missing file reads as empty; ERROR_CANTREAD when it
  // exists but cannot be read.
  LONG read(std::string& bytes, FileStamp& stamp) const;

  class Lock {
   public:
    Lock() = default;
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    friend class HiveFile;
    int fd_ = -1;
  };
  // Takes the writers' lock, waiting for another writer to finish.
  LONG lock(Lock& lock) const;

  // Replaces the hive atomically (qv::kernel::replace_file_atomically: the old file stays whole on
  // any failure), then bumps the counter. stamp receives the new file's stamp.
  LONG replace(const Lock& lock, std::string_view bytes, FileStamp& stamp) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path lock_path_;
};

void set_hive_writes_fail(bool fail);

}  // namespace qv::registry
