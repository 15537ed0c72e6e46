// One hive file on disk: change detection, reading, the journal of sets, and the atomic replace
// under an advisory lock.
//
// Beside "<hive>" lives "<hive>.lock". Writers hold flock(LOCK_EX) on it while they read, change
// and replace the hive or append to its journal, and bump the 8-byte change counter it holds; a
// reader that loads the hive holds flock(LOCK_SH) on it, so the bytes it reads and their stamp
// belong together. Every wait for it is bounded (kernel/file_lock.h). A reader notices a change by
// the device, inode, size and modification time of the hive and of its journal, together with
// that counter (which catches a rewrite within one clock tick that happens to reuse the inode and
// keep the size).
//
// The journal "<hive>.journal" holds sets made since the hive was last written whole, in the
// hive's own format: each a record "[ROOT\path]", the value's lines, and a blank line, appended
// and flushed to disk before the set returns. The registry is the hive with the journal's values
// set on it in order; only records that end with their blank line count (a record cut short by a
// killed writer was never acknowledged, and the next writer cuts it off). A whole write of the
// hive includes the journal and then removes it; a writer killed between the two leaves a journal
// whose sets are already in the hive, and setting them again changes nothing, so no binding
// between the two files is needed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "kernel/file_lock.h"
#include "kernel/types.h"
#include "regedit_format.h"

namespace qv::registry {

struct FileId {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t mtime_ns = 0;

  friend bool operator==(const FileId&, const FileId&) = default;
};

// The hive's own identity, the change counter and the journal's identity.
struct FileStamp : FileId {
  uint64_t counter = 0;   // bumped by every change
  uint64_t rewrites = 0;  // bumped by every whole write
  FileId journal;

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
  const std::filesystem::path& journal_path() const { return journal_path_; }

  // The current stamp, without reading the hive.
  FileStamp stamp() const;

  // Reads and parses the hive with its journal (call under the lock). ERROR_BADDB when either
  // does not parse whole, ERROR_CANTREAD when either cannot be read; problem then says why, naming
  // the file and the line. journal_used receives the length of the journal's whole records.
  LONG load(std::string_view root_name, ParsedHive& parsed, FileStamp& stamp, std::string& problem,
            uint64_t* journal_used = nullptr) const;

  // Sets on root what the journal gained since `known` (the stamp root was read at, journal_used
  // its whole records), when the hive is as it was then and the journal only grew; false when the
  // hive must be loaded afresh instead, or the new records did not parse. Call under the lock.
  bool catch_up(std::string_view root_name, Key& root, const FileStamp& known, uint64_t& journal_used,
                FileStamp& stamp) const;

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
  // any failure), removes the journal, whose sets bytes must hold, then bumps the counter. stamp
  // receives the new files' stamp.
  LONG replace(const Lock& lock, std::string_view bytes, FileStamp& stamp) const;

  // Appends one record to the journal at journal_used (cutting off what a killed writer left
  // after it) and flushes it to disk, then bumps the counter. On failure the journal is as it
  // was. journal_used and stamp follow the append.
  LONG append(const Lock& lock, std::string_view record, uint64_t& journal_used, FileStamp& stamp) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path lock_path_;
  std::filesystem::path journal_path_;
};

void set_hive_writes_fail(bool fail);

// Sets go to the journal once the hive file is this large: 64 KiB, where writing the whole hive
// starts to cost more than the flush itself.
inline constexpr uint64_t kJournalThreshold = 64u << 10;
uint64_t journal_threshold();

namespace testing {
// Makes sets go to the journal from a hive of `bytes` on (0: every set); restore with
// kJournalThreshold.
void set_journal_threshold(uint64_t bytes);

// The steps of a journal append and of the journal's removal after a whole write; the hook runs
// after each, and crash tests kill the process there. An empty hook removes it.
enum class JournalStep { cut, written, synced, removing };
void set_journal_step_hook(std::function<void(JournalStep)> hook);
}  // namespace testing

}  // namespace qv::registry
