// Temporary files held by a lock while their writer lives, their leftovers, and folder locks.
#include "temp_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/paths.h"
#include "xbase/codes.h"

namespace qv::xbase::detail {

namespace {

// Names have the form target + ".tmp-" + 12 hex digits. random_suffix() builds them and
// is_temp_of() recognises them, so a change to one must be matched in the other.
constexpr std::string_view kInfix = ".tmp-";
constexpr std::size_t kDigits = 12;

std::string random_suffix() {
  static thread_local std::mt19937_64 rng(std::random_device{}() ^
                                          std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                          (std::uint64_t(getpid()) << 32));
  char buf[kDigits + 1];
  // The mask keeps 48 bits, which is exactly 12 hex digits. Zero padding keeps the length fixed,
  // as is_temp_of() compares sizes.
  std::snprintf(buf, sizeof buf, "%012llx", static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
  return buf;
}

// Compares device and inode, so a name that was removed or reused no longer matches. lstat does
// not follow a symbolic link placed at the path.
bool same_file(int fd, const std::filesystem::path& path) {
  struct stat a{}, b{};
  return fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The lock belongs to the open file description, so it conflicts even with another open in the
// same process and ends when the last descriptor for it closes.
bool lock_temp(int fd) {
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(kTempLock);
  fl.l_len = 1;
  while (fcntl(fd, F_OFD_SETLK, &fl) != 0)
    if (errno != EINTR) return false;
  return true;
}

bool is_temp_of(std::string_view entry, std::string_view target) {
  // For the target "data.dbf" the entry must have 8 + 5 + 12 = 25 characters. This check also
  // keeps the substr calls below in range.
  if (entry.size() != target.size() + kInfix.size() + kDigits) return false;
  if (!qv::kernel::equal_nocase(entry.substr(0, target.size()), target)) return false;
  if (entry.substr(target.size(), kInfix.size()) != kInfix) return false;
  for (char c : entry.substr(target.size() + kInfix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

TempFile::~TempFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

// Appending to the full target path puts the file in the target's folder, so move_to() can rename
// it without crossing file systems. The members are set only once the file is locked and still
// under its name.
int TempFile::make(const std::filesystem::path& target, const FileEnv* env) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path p = target;
    p += std::string(kInfix) + random_suffix();
    if (!before_change(env)) return kErrCreate;
    OsFile f;
    if (int err = f.open(p, OsFile::Mode::CreateNew)) {
      if (err == EEXIST) continue;
      return kErrCreate;
    }
    // A cleaner may have taken the new file for a leftover between its creation and our lock:
    // then the name no longer leads to it.
    if (!lock_temp(f.fd()) || !same_file(f.fd(), p)) continue;
    f.set_env(env);
    os_ = std::move(f);
    path_ = std::move(p);
    return 0;
  }
  return kErrCreate;
}

int TempFile::make_anonymous(const std::filesystem::path& target, const FileEnv* env) {
  if (int rc = make(target, env)) return rc;
  ::unlink(path_.c_str());
  // With the name gone, an empty path keeps the destructor from unlinking it again and makes
  // move_to() refuse. The data lives on through the open descriptor.
  path_.clear();
  return 0;
}

// On failure path_ stays set, so the destructor still deletes the file. Without replace, a taken
// target gives kErrCreate, other failures kErrWrite.
int TempFile::move_to(const std::filesystem::path& target, bool replace) {
  if (path_.empty() || !before_change(os_.env())) return kErrWrite;
  if (replace) {
    if (::rename(path_.c_str(), target.c_str()) != 0) return kErrWrite;
  } else if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return kErrCreate;
    if (errno != EINVAL && errno != ENOSYS) return kErrWrite;
    // A file system without the flag: a link fails just the same when the name is taken.
    if (::link(path_.c_str(), target.c_str()) != 0) return errno == EEXIST ? kErrCreate : kErrWrite;
    ::unlink(path_.c_str());
  }
  path_.clear();
  return 0;
}

void remove_leftovers(const std::filesystem::path& target) {
  std::error_code ec;
  const std::string name = target.filename().string();
  std::filesystem::directory_iterator it(target.parent_path(), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path p = it->path();
    if (!is_temp_of(p.filename().string(), name)) continue;
    // A write lock needs a descriptor open for writing, hence O_RDWR.
    int fd = ::open(p.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // Taken: its writer is gone. Still under that name: nobody removed or moved it meanwhile.
    if (lock_temp(fd) && same_file(fd, p)) ::unlink(p.c_str());
    ::close(fd);
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

int FolderLock::take(const std::filesystem::path& folder, const FileEnv* env) {
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return kErrCreate;
  bool failed = false;
  bool taken = within_bound(env, [&] {
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      // EWOULDBLOCK means another holder, so the callback returns false. Any other error returns
      // true as success does, and failed tells the two apart afterwards.
      failed = errno != EWOULDBLOCK;
      return failed;
    }
    return true;
  });
  if (failed) return kErrCreate;
  return taken ? 0 : kLocked;
}

}  // namespace qv::xbase::detail
