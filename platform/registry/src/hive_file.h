// One hive file on disk: change detection, reading, and the atomic replace under an advisory lock.
//
// Beside "<hive>" lives "<hive>.lock". Writers hold flock(LOCK_EX) on it while they read, change
// and replace the hive, and bump the 8-byte change counter it holds; a reader that loads the hive
// holds flock(LOCK_SH) on it, so the bytes it reads and their stamp belong together. Every wait for
// it is bounded (kernel/file_lock.h). A reader notices a change by the hive's device, inode, size
// and modification time together with that counter (which catches a rewrite within one clock tick
// that happens to reuse the inode and keep the size).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "kernel/file_lock.h"
#include "kernel/types.h"
#include "regedit_format.h"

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

// The hives of a platform root: file name, and the root its sections are written under.
struct HiveName {
  const char* file_name;
  const char* root_name;
};
inline constexpr HiveName kHiveNames[2] = {{"system.reg", "HKEY_LOCAL_MACHINE"},
                                           {"user.reg", "HKEY_CURRENT_USER"}};

class HiveFile {
 public:
  HiveFile() = default;
  explicit HiveFile(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }

  // The current stamp, without reading the hive.
  FileStamp stamp() const;

  // The hive's bytes and their stamp. A missing file reads as empty; ERROR_CANTREAD when it
  // exists but cannot be read (stamp is then the file's as far as it is known).
  LONG read(std::string& bytes, FileStamp& stamp) const;

  // Reads and parses the hive (call under the lock). ERROR_BADDB when it does not parse whole,
  // ERROR_CANTREAD when it cannot be read; problem then says why, naming the line.
  LONG load(std::string_view root_name, ParsedHive& parsed, FileStamp& stamp, std::string& problem) const;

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
  // Takes the lock: exclusive for a writer, shared for a reader that loads the hive, waiting at
  // most the kernel's lock wait limit (ERROR_TIMEOUT after it). Only writers make the lock file; a
  // reader that finds none (no writer came yet, or it may not open it) goes on without it: the
  // rename keeps what it reads whole.
  LONG lock(Lock& lock, qv::kernel::LockMode mode = qv::kernel::LockMode::exclusive) const;

  // Replaces the hive atomically (qv::kernel::replace_file_atomically: the old file stays whole on
  // any failure), then bumps the counter. stamp receives the new file's stamp.
  LONG replace(const Lock& lock, std::string_view bytes, FileStamp& stamp) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path lock_path_;
};

void set_hive_writes_fail(bool fail);

}  // namespace qv::registry
