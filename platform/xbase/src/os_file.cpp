// POSIX positioned I/O and OFD locks for the engine's files.
#include "os_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <climits>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include "xbase/codes.h"

namespace qv::xbase::detail {

OsFile::~OsFile() { close(); }

// The source gives up its descriptor, otherwise both destructors would close it.
OsFile::OsFile(OsFile&& other) noexcept
    : fd_(other.fd_), writable_(other.writable_), env_(other.env_), device_(other.device_), inode_(other.inode_) {
  other.fd_ = -1;
}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
  // Without this test a self-assignment would close the very descriptor it is to keep.
  if (this != &other) {
    close();
    fd_ = other.fd_;
    writable_ = other.writable_;
    env_ = other.env_;
    device_ = other.device_;
    inode_ = other.inode_;
    other.fd_ = -1;
  }
  return *this;
}

// Closes what was open first, so a failed open leaves the object closed. The descriptor stays
// local until it proves to be a regular file; the environment set earlier is kept.
int OsFile::open(const std::filesystem::path& path, Mode mode) {
  close();
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::ReadOnly: flags |= O_RDONLY; break;
    case Mode::ReadWrite: flags |= O_RDWR; break;
    case Mode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case Mode::CreateOrTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case Mode::CreateOrOpen: flags |= O_RDWR | O_CREAT; break;
  }
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return errno ? errno : EIO;
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  fd_ = fd;
  // Also decides the kind of lock that try_lock and wait_lock ask for.
  writable_ = mode != Mode::ReadOnly;
  device_ = std::uint64_t(st.st_dev);
  inode_ = std::uint64_t(st.st_ino);
  return 0;
}

void OsFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// pread leaves the shared file position alone, so handles on one descriptor do not disturb each
// other. Partial reads are continued, so a short result means the end of the file; after an error
// nothing is added to the counter.
long long OsFile::read_at(std::uint64_t offset, void* buffer, std::size_t size, std::uint64_t* counter) const {
  std::size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < size) {
    ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (counter) *counter += done;
  return static_cast<long long>(done);
}

bool before_change(const FileEnv* env) {
  if (!env || !env->before_write) return true;
  if (env->before_write() == 0) return true;
  // A refused change looks like a failed system call to callers that read errno.
  errno = EIO;
  return false;
}

bool OsFile::hook() const { return before_change(env_); }

// The hook runs once per call, before the first byte, however many pwrite calls follow. An error
// midway leaves the bytes already written in the file.
bool OsFile::write_at(std::uint64_t offset, const void* buffer, std::size_t size) const {
  if (!hook()) return false;
  std::size_t done = 0;
  const auto* in = static_cast<const char*>(buffer);
  while (done < size) {
    ssize_t n = ::pwrite(fd_, in + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool OsFile::write_pieces(std::uint64_t offset, std::span<const Piece> pieces) const {
  if (!hook()) return false;
  std::vector<iovec> io;
  io.reserve(pieces.size());
  for (const Piece& p : pieces)
    if (p.size) io.push_back({const_cast<void*>(p.data), p.size});
  std::size_t first = 0;
  while (first < io.size()) {
    // The system takes at most IOV_MAX pieces in one call; the loop sends the rest.
    const int n = int(std::min<std::size_t>(io.size() - first, IOV_MAX));
    ssize_t done = ::pwritev(fd_, io.data() + first, n, static_cast<off_t>(offset));
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    offset += std::uint64_t(done);
    // Past the pieces written whole; a piece written in part goes on from where it stopped.
    while (first < io.size() && std::size_t(done) >= io[first].iov_len) done -= ssize_t(io[first++].iov_len);
    // With pieces of 100 and 200 bytes and 150 written, the first is passed over, `done` falls to
    // 50, and the second goes on 50 bytes in with 150 left.
    if (first < io.size() && done > 0) {
      io[first].iov_base = static_cast<char*>(io[first].iov_base) + done;
      io[first].iov_len -= std::size_t(done);
    }
  }
  return true;
}

bool OsFile::truncate(std::uint64_t size) const {
  return hook() && ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

// Asks the system each time, so growth by other processes is seen.
long long OsFile::size() const {
  struct stat st{};
  if (fstat(fd_, &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

bool OsFile::identity(std::uint64_t& device, std::uint64_t& inode) const {
  if (fd_ < 0) return false;
  device = device_;
  inode = inode_;
  return true;
}

namespace {
// l_pid must be 0 for the OFD lock commands, which otherwise fail with EINVAL.
struct flock range(short type, std::uint64_t start, std::uint64_t length) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  return fl;
}
}  // namespace

// Makes one attempt without waiting, repeated only when a signal interrupts it. False stands for a
// conflicting lock and for any other failure alike.
bool OsFile::try_lock(std::uint64_t start, std::uint64_t length) const {
  // A read-only descriptor cannot hold a write lock; readers take read locks, which still keep
  // writers out of the range.
  struct flock fl = range(writable_ ? F_WRLCK : F_RDLCK, start, length);
  while (fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// `take` runs at least once, even with a bound of 0. The last sleep is cut to end at the deadline
// and is followed by one more try before giving up.
bool within_bound(const FileEnv* env, const std::function<bool()>& take) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(env && env->wait_ms ? *env->wait_ms : kDefaultWaitMs);
  auto pause = std::chrono::microseconds(50);
  for (;;) {
    if (take()) return true;
    auto now = clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<clock::duration>(pause, deadline - now));
    // Doubles from 50 microseconds while below 10 ms, so it settles at 12.8 ms: quick to catch
    // short holds, cheap during long ones.
    if (pause < std::chrono::milliseconds(10)) pause *= 2;
  }
}

// Polls rather than blocking in F_OFD_SETLKW: the wait stays bounded, and a writer that hangs
// with the lock held cannot stall everybody else for ever.
int OsFile::wait_for(short type, std::uint64_t start, std::uint64_t length) const {
  {
    // Mostly free at once: no clock and no bound for that.
    struct flock fl = range(type, start, length);
    if (fcntl(fd_, F_OFD_SETLK, &fl) == 0) return 0;
  }
  // Set for errors that waiting cannot cure. The callback then returns true just to end the
  // polling, which is why `failure` is looked at before `taken`.
  int failure = 0;
  bool taken = within_bound(env_, [&] {
    struct flock fl = range(type, start, length);
    while (fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
      if (errno == EINTR) continue;
      // EAGAIN and EACCES both mean that another holder has the range, so those alone are worth
      // another try.
      if (errno != EAGAIN && errno != EACCES) failure = type == F_RDLCK ? kErrRead : kErrWrite;
      return failure != 0;
    }
    return true;
  });
  if (failure) return failure;
  return taken ? 0 : kLocked;
}

// On a read-only file this is a shared lock: it keeps writers out but not other readers.
int OsFile::wait_lock(std::uint64_t start, std::uint64_t length) const {
  return wait_for(writable_ ? F_WRLCK : F_RDLCK, start, length);
}

int OsFile::wait_shared(std::uint64_t start, std::uint64_t length) const { return wait_for(F_RDLCK, start, length); }

void OsFile::unlock(std::uint64_t start, std::uint64_t length) const {
  struct flock fl = range(F_UNLCK, start, length);
  fcntl(fd_, F_OFD_SETLK, &fl);
}

bool OsFile::locked_elsewhere(std::uint64_t start, std::uint64_t length) const {
  // Probes as an exclusive lock so that shared holders conflict too. F_OFD_GETLK takes nothing: it
  // overwrites `fl` with a conflicting lock, or sets its type to F_UNLCK when there is none. Locks
  // held through this same open file description do not count.
  struct flock fl = range(F_WRLCK, start, length);
  if (fcntl(fd_, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

}  // namespace qv::xbase::detail
