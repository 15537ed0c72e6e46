// Hive files on disk: stamps, reads, and the locked atomic replace.
#include "hive_file.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/unique_fd.h"
#include "kernel/debug.h"
#include "kernel/errors.h"
#include "kernel/whole_file.h"

namespace qv::registry {
namespace {

std::atomic<bool> g_fail_writes{false};

// A change that cannot be made is refused (ERROR_ACCESS_DENIED) or cannot be written (ERROR_CANTWRITE).
LONG write_error(DWORD error) { return error == ERROR_ACCESS_DENIED ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE; }

using Fd = qv::kernel::UniqueFd;

uint64_t read_counter(int fd) {
  unsigned char b[8] = {};
  ssize_t n;
  do {
    n = ::pread(fd, b, sizeof b, 0);
  } while (n < 0 && errno == EINTR);
  uint64_t c = 0;
  for (int i = 7; i >= 0; --i) c = (c << 8) | b[i];
  return c;
}

uint64_t read_counter(const std::filesystem::path& lock_path) {
  Fd fd(::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC));
  return fd.get() < 0 ? 0 : read_counter(fd.get());
}

bool write_counter(int fd, uint64_t c) {
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(c >> (8 * i));
  ssize_t n;
  do {
    n = ::pwrite(fd, b, sizeof b, 0);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof b);
}

void fill_stamp(const struct stat& st, FileStamp& stamp) {
  stamp.exists = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

void set_hive_writes_fail(bool fail) { g_fail_writes.store(fail); }

HiveFile::HiveFile(std::filesystem::path path)
    : path_(std::move(path)), lock_path_(path_.string() + ".lock") {}

FileStamp HiveFile::stamp() const {
  FileStamp s;
  s.counter = read_counter(lock_path_);
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0) fill_stamp(st, s);
  return s;
}

LONG HiveFile::read(std::string& bytes, FileStamp& stamp) const {
  bytes.clear();
  stamp = FileStamp{};
  stamp.counter = read_counter(lock_path_);
  Fd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // A root whose directory is missing holds no hive either.
    if (errno == ENOENT || errno == ENOTDIR) return ERROR_SUCCESS;
    stamp = this->stamp();
    return ERROR_CANTREAD;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return ERROR_CANTREAD;
  fill_stamp(st, stamp);
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxHiveFileSize) return ERROR_CANTREAD;
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ERROR_CANTREAD;
    if (n == 0) break;  // shrank under us: what we have is what the file held
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return ERROR_SUCCESS;
}

HiveFile::Lock::~Lock() {
  if (fd_ >= 0) ::close(fd_);
}

LONG HiveFile::load(std::string_view root_name, ParsedHive& parsed, FileStamp& stamp,
                    std::string& problem) const {
  std::string bytes;
  if (read(bytes, stamp) != ERROR_SUCCESS) {
    problem = stamp.size > kMaxHiveFileSize ? "cannot be read: larger than the 64 MB a hive may be"
                                            : "cannot be read";
    return ERROR_CANTREAD;
  }
  parsed = parse_hive(bytes, root_name);
  if (parsed.whole()) return ERROR_SUCCESS;
  problem = "line " + std::to_string(parsed.first_bad_line) + ": " + parsed.problem;
  return ERROR_BADDB;
}

LONG HiveFile::lock(Lock& lock, qv::kernel::LockMode mode) const {
  const bool reader = mode == qv::kernel::LockMode::shared;
  const int fd = reader ? ::open(lock_path_.c_str(), O_RDONLY | O_CLOEXEC)
                        : ::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 && reader) return ERROR_SUCCESS;
  if (fd < 0) return write_error(qv::kernel::error_from_errno(errno));
  const DWORD r = qv::kernel::lock_with_limit(fd, mode);
  if (r != ERROR_SUCCESS) {
    ::close(fd);
    if (r != ERROR_TIMEOUT) return write_error(r);
    const std::string note = "registry: gave up waiting for the lock of " + lock_path_.string() + "\n";
    OutputDebugStringA(note.c_str());
    return ERROR_TIMEOUT;
  }
  lock.fd_ = fd;
  return ERROR_SUCCESS;
}

LONG HiveFile::replace(const Lock& lock, std::string_view bytes, FileStamp& stamp) const {
  if (g_fail_writes.load()) return ERROR_CANTWRITE;
  // The Reg... functions leave the last error alone.
  const DWORD saved_error = GetLastError();
  const bool replaced = qv::kernel::replace_file_atomically(path_, bytes);
  const DWORD error = GetLastError();
  SetLastError(saved_error);
  if (!replaced) return write_error(error);

  const uint64_t counter = read_counter(lock.fd_) + 1;
  write_counter(lock.fd_, counter);
  stamp = FileStamp{};
  stamp.counter = counter;
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0) fill_stamp(st, stamp);
  return ERROR_SUCCESS;
}

}  // namespace qv::registry
