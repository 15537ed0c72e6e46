// Temporary files beside the file they become, and the lock that serialises creators in a folder.
//
// A temporary file is named "<target name>.tmp-<12 hex digits>" and held by an OFD lock on
// kTempLock while its writer lives. A writer killed part way leaves it behind; the next creator or
// opener of the same table removes those whose lock it can take (their writer is gone), and never
// one that a live writer holds.
#pragma once

#include <filesystem>

#include "os_file.h"

namespace qv::xbase::detail {

class TempFile {
 public:
  TempFile() = default;
  ~TempFile();  // removes the file unless it was moved into place
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates and locks a new temporary file for target. 0, or kErrCreate.
  int make(const std::filesystem::path& target, const FileEnv* env);
  // The same, unlinked at once: scratch space that vanishes with its descriptor.
  int make_anonymous(const std::filesystem::path& target, const FileEnv* env);
  // Moves the file to target, replacing what is there, or (replace false) only when nothing is:
  // 0, kErrCreate when target exists, kErrWrite.
  int move_to(const std::filesystem::path& target, bool replace);

  OsFile& file() { return os_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  OsFile os_;
  std::filesystem::path path_;  // empty once moved or unlinked
};

// Removes the leftovers of dead writers of target's temporary files.
void remove_leftovers(const std::filesystem::path& target);

// Serialises the creators of tables in one folder (flock on the folder): a table appears whole,
// and a creator that finds it there knows it is whole.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // 0, kLocked when the environment's bound passed, kErrCreate when the folder cannot be opened.
  int take(const std::filesystem::path& folder, const FileEnv* env);

 private:
  int fd_ = -1;
};

}  // namespace qv::xbase::detail
