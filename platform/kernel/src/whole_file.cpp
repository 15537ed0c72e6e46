// Whole-file reads, the writers' lock and atomic replaces.
#include "kernel/whole_file.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/unique_fd.h"
#include "kernel/errors.h"
#include "kernel/file_lock.h"
#include "kernel/testing.h"

namespace qv::kernel {
namespace {

// Replaces a file by writing a temporary file beside it, syncing that and renaming it over the
// target, so a reader finds the old bytes or the new ones, not a mixture. A lock on the target's
// directory comes first, because leftovers of interrupted replaces may be deleted only under it.
// Failures reach the caller as a false or empty result with the reason in SetLastError. Beside
// this stand a whole-file read, a check whether a recorded process is gone, and a move to the
// first free numbered name.
constexpr std::string_view kTempInfix = ".tmp-";
constexpr size_t kTempUniqueChars = 6;  // what mkstemp puts in place of XXXXXX

using Fd = UniqueFd;

std::mutex g_hook_mutex;
std::function<void(testing::ReplaceStep)> g_step_hook;

void reached(testing::ReplaceStep step) {
  std::function<void(testing::ReplaceStep)> hook;
  {
    std::lock_guard lock(g_hook_mutex);
    hook = g_step_hook;
  }
  // Called on a copy after the mutex is released, so a hook may itself call set_replace_step_hook
  // without deadlock.
  if (hook) hook(step);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The temporary file lives in target's directory: a missing name there is a missing path.
DWORD write_error(int err) {
  return err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : error_from_errno(err);
}

std::filesystem::path directory_of(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether a directory entry is one of target's temporary files.
bool is_temp_of(std::string_view entry, std::string_view target_name) {
  // For target "a.dbf" the prefix ".a.dbf.tmp-" has 1 + 5 + 5 = 11 characters, so only entries of
  // 17 characters can match.
  const size_t prefix = 1 + target_name.size() + kTempInfix.size();
  if (entry.size() != prefix + kTempUniqueChars || entry[0] != '.') return false;
  for (size_t i = 0; i < target_name.size(); ++i)
    if (ascii_lower(entry[1 + i]) != ascii_lower(target_name[i])) return false;
  if (entry.substr(1 + target_name.size(), kTempInfix.size()) != kTempInfix) return false;
  for (char c : entry.substr(prefix))
    if (!is_alnum(c)) return false;
  return true;
}

// Removes what interrupted replaces of target left; only a holder of the lock may.
void remove_leftovers(const std::filesystem::path& dir, std::string_view target_name) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    if (is_temp_of(e->d_name, target_name)) ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

}  // namespace

WholeFileLock::WholeFileLock(const std::filesystem::path& target) {
  int fd;
  // The directory is locked rather than the target, which may not exist yet and whose name refers
  // to a new inode after each replace. Targets in the same directory therefore share one lock.
  do fd = ::open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error_ = write_error(errno);
    SetLastError(error_);
    return;
  }
  error_ = lock_with_limit(fd, LockMode::exclusive);
  if (error_ != ERROR_SUCCESS) {
    ::close(fd);
    SetLastError(error_);
    return;
  }
  // Set only once the lock is obtained, so the destructor has nothing to close after a failed
  // construction.
  fd_ = fd;
}

WholeFileLock::~WholeFileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor of the lock releases it
}

bool replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  WholeFileLock lock(target);
  return replace_file_atomically(lock, target, bytes);
}

bool replace_file_atomically(const WholeFileLock& lock, const std::filesystem::path& target,
                             std::string_view bytes) {
  if (!lock.held()) {
    SetLastError(lock.error());
    return false;
  }
  const std::filesystem::path dir = directory_of(target);
  const std::string name = target.filename().string();
  remove_leftovers(dir, name);
  // mkostemp overwrites the XXXXXX in place, so temp then holds the real name for the rename and
  // the unlink. Staying in the target's directory keeps the rename within one directory.
  std::string temp = (dir / ("." + name + std::string(kTempInfix) + "XXXXXX")).string();
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    SetLastError(write_error(errno));
    return false;
  }
  reached(testing::ReplaceStep::created);
  struct stat st {};
  // An existing target passes its permission bits on to the replacement; a new file gets 0644
  // instead of the owner-only mode mkostemp gives.
  mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  bool ok = write_all(fd.get(), bytes) && ::fchmod(fd.get(), mode) == 0;
  if (ok) reached(testing::ReplaceStep::written);
  // Synced before the rename, so that after a crash the target's name does not lead to data that
  // had not reached the disk.
  ok = ok && ::fsync(fd.get()) == 0;
  // close stands first so that it runs even when an earlier step failed; its own failure also
  // stops the rename.
  ok = fd.close() && ok;
  if (ok) reached(testing::ReplaceStep::synced);
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    // Kept before unlink can change errno.
    int err = errno;
    ::unlink(temp.c_str());
    SetLastError(write_error(err));
    return false;
  }
  reached(testing::ReplaceStep::renamed);
  // The rename is durable once the directory is; a failure here loses nothing already written.
  Fd dirfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirfd.get() >= 0) ::fsync(dirfd.get());
  return true;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::string bytes;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // A missing file reads as empty, so callers cannot tell it from a file of zero bytes; nullopt
    // is left for real errors.
    if (errno == ENOENT || errno == ENOTDIR) return bytes;
    SetLastError(error_from_errno(errno));
    return std::nullopt;
  }
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastError(errno == EISDIR ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
      return std::nullopt;
    }
    if (n == 0) return bytes;
    bytes.append(chunk, static_cast<size_t>(n));
  }
}

bool writer_has_ended(std::string_view pid_text) {
  // At most nine digits, so the largest value, 999999999, fits a 32-bit pid_t and stol cannot
  // throw.
  if (pid_text.empty() || pid_text.size() > 9 || pid_text.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  const pid_t pid = static_cast<pid_t>(std::stol(std::string(pid_text)));
  // Signal 0 only tests for existence. ESRCH alone counts as ended: EPERM means the process lives
  // under another user. Zero is excluded because kill would then address the caller's own process
  // group.
  return pid > 0 && pid != getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

DWORD move_aside_numbered(const std::filesystem::path& file, std::string_view suffix,
                          std::filesystem::path& moved_to) {
  constexpr int kMaxCopies = 100000;
  for (int n = 1; n <= kMaxCopies; ++n) {
    // With suffix ".bad", "x.log" is tried as "x.log.bad1", then "x.log.bad2" if that is taken.
    // After a failure moved_to still holds the last name tried.
    moved_to = file.string() + std::string(suffix) + std::to_string(n);
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, moved_to.c_str(), RENAME_NOREPLACE) == 0) return ERROR_SUCCESS;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
      // A file system without RENAME_NOREPLACE: a hard link fails the same way on a taken name.
      if (::link(file.c_str(), moved_to.c_str()) == 0) {
        ::unlink(file.c_str());
        return ERROR_SUCCESS;
      }
      err = errno;
    }
    if (err != EEXIST) return error_from_errno(err);
  }
  return ERROR_ALREADY_EXISTS;
}

}  // namespace qv::kernel

namespace qv::kernel::testing {

void set_replace_step_hook(std::function<void(ReplaceStep)> hook) {
  std::lock_guard lock(g_hook_mutex);
  g_step_hook = std::move(hook);
}

}  // namespace qv::kernel::testing
