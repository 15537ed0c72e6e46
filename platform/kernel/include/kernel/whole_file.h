// Files that are read and written whole (registry hives, INI files, the call log): the writers'
// lock, an atomic replace that never loses the previous file, and a read that tells "missing" from
// "unreadable". Layer-internal C++ interface over native paths; map Windows paths with to_native.
//
// Writers of such files in one directory take turns: each replace, and each read-change-write of
// a file, runs under flock(LOCK_EX) on the directory itself (WholeFileLock), taken with the bounded
// wait of kernel/file_lock.h. Readers need no lock: a rename shows them the old file or the new one.
//
// A replace writes ".<name>.tmp-XXXXXX" (six letters or digits) beside the target and renames it
// over the target. A writer killed part way leaves that file behind; the next replace of the same
// target, under the lock, removes every such file of its target (the name compared without regard
// to ASCII case) and nothing else, as no other writer can be using one then.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/errors.h"
#include "kernel/types.h"

namespace qv::kernel {

// The Windows error for an errno value.
DWORD error_from_errno(int err);

// The writers' lock of target's directory, held for the object's life.
class WholeFileLock {
 public:
  explicit WholeFileLock(const std::filesystem::path& target);
  ~WholeFileLock();
  WholeFileLock(const WholeFileLock&) = delete;
  WholeFileLock& operator=(const WholeFileLock&) = delete;

  // false when the lock was not taken; the last error says why (ERROR_TIMEOUT when another writer
  // kept it past the limit, ERROR_PATH_NOT_FOUND for a missing directory).
  bool held() const { return fd_ >= 0; }
  DWORD error() const { return error_; }

 private:
  int fd_ = -1;
  DWORD error_ = ERROR_SUCCESS;
};

// Under the lock of target's directory, removes target's leftover temporary files, writes bytes to
// a new temporary file beside target, fsyncs it, keeps target's permission bits and renames it over
// target, then fsyncs the directory. On failure the temporary file is removed, target is
// untouched, the last error is set and the result is false. The first form takes the lock itself;
// the second runs under one the caller holds for target.
bool replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);
bool replace_file_atomically(const WholeFileLock& lock, const std::filesystem::path& target,
                             std::string_view bytes);

// The whole file; "" for a missing file; nullopt (last error set) when it exists but cannot be read,
// so a caller never replaces a file it could not read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// Renames a damaged file to "<file><suffix>N" with the first N from 1 whose name is free, never
// replacing a file; moved_to names the copy. ERROR_SUCCESS, or the error of the rename.
DWORD move_aside_numbered(const std::filesystem::path& file, std::string_view suffix,
                          std::filesystem::path& moved_to);

// Writers that name a file of theirs by their process id (a spooled job, a temporary image):
// whether the process whose decimal id is pid_text has ended, so that a file it left can only be
// a killed writer's. False for this process, a running one, and text that is no process id.
bool writer_has_ended(std::string_view pid_text);

}  // namespace qv::kernel
