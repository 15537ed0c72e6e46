// CreateFile and the operations on open files and on single files by name.
//
// Share modes across handles and processes: every open file description marks what it holds
// with one-byte OFD read locks in a reserved range at the top of the file's offset space
// (kMarkBase: read, write and delete access, and deny-read, deny-write and deny-delete), and
// CreateFile checks the opposite marks of everybody else (F_OFD_GETLK) before it sets its own.
// The check and the marking run under flock() on the same file, which serialises concurrent
// opens; flock and fcntl locks are independent on Linux. LockFile uses exclusive OFD locks below
// kMarkBase, so both kinds conflict between handles of one process as well as between processes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "file_object.h"
#include "kernel/errors.h"
#include "kernel/file_lock.h"
#include "kernel/files.h"
#include "kernel/paths.h"

namespace qv::kernel {
namespace {

// The base and the marks above it still fit a signed 64-bit off_t, so the casts in lock_range stay
// positive.
constexpr std::uint64_t kMarkBase = 0x7FFFFFFF00000000ull;
// Each value is the distance of its byte from kMarkBase: kDenyWrite is the byte at kMarkBase + 4.
// Processes sharing files must agree on this order.
enum Mark : std::uint64_t { kHasRead, kHasWrite, kHasDelete, kDenyRead, kDenyWrite, kDenyDelete };

// Whether another open file description holds any lock on [start, start + len).
struct flock lock_range(short type, std::uint64_t start, std::uint64_t len) {
  // Zeroing also sets l_pid to 0, which the OFD commands require. A len of 0 would mean "to the
  // end of the file and beyond", so callers skip empty ranges before they get here.
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(len);
  return fl;
}

// Sets (or with F_UNLCK clears) an OFD lock without waiting.
bool set_lock(int fd, short type, std::uint64_t start, std::uint64_t len) {
  struct flock fl = lock_range(type, start, len);
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Asks whether a lock of this type could be set. Locks of the same open file description do not
// conflict, so only those of others show up. Probing with F_WRLCK finds shared and exclusive
// locks, probing with F_RDLCK finds exclusive ones alone. A query that fails counts as no lock.
bool others_lock(int fd, std::uint64_t start, std::uint64_t len, short type) {
  struct flock fl = lock_range(type, start, len);
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// Marks are read locks, so the probe has to be a write lock; a read probe would not collide with
// them.
bool others_marked(int fd, Mark m) { return others_lock(fd, kMarkBase + m, 1, F_WRLCK); }

// A read lock lets any number of handles hold the same mark at once. It needs a descriptor open
// for reading.
void set_mark(int fd, Mark m) { set_lock(fd, F_RDLCK, kMarkBase + m, 1); }

// Holds flock(LOCK_EX) on a descriptor for the life of the object. The gate is only ever held
// for a few system calls; if somebody else keeps an flock on the file for long (not this
// layer), the check goes ahead ungated after a second rather than hang.
class OpenGate {
 public:
  explicit OpenGate(int fd) : fd_(fd) { lock_with_limit(fd_, LockMode::exclusive, std::chrono::seconds(1)); }
  ~OpenGate() { ::flock(fd_, LOCK_UN); }
  // A copy would release the gate in its own destructor while the first object still counts on it.
  OpenGate(const OpenGate&) = delete;
  OpenGate& operator=(const OpenGate&) = delete;

 private:
  int fd_;
};

// The access one handle asks for, together with the FILE_SHARE_ bits it grants to others.
struct ShareRequest {
  bool read, write, del;
  DWORD share;
};

// A handle without data access (attributes only) neither checks nor records a share mode.
bool takes_part(const ShareRequest& r) { return r.read || r.write || r.del; }

// Checks both directions: the access wanted here against what others deny, and what is denied here
// against the access others have. Say a reader is open with FILE_SHARE_READ, so it holds kHasRead,
// kDenyWrite and kDenyDelete. A new open for writing then fails on kDenyWrite, and a new reader
// with share 0 fails on kHasRead.
bool share_conflicts(int fd, const ShareRequest& r) {
  if (!takes_part(r)) return false;
  return (r.read && others_marked(fd, kDenyRead)) || (r.write && others_marked(fd, kDenyWrite)) ||
         (r.del && others_marked(fd, kDenyDelete)) ||
         (!(r.share & FILE_SHARE_READ) && others_marked(fd, kHasRead)) ||
         (!(r.share & FILE_SHARE_WRITE) && others_marked(fd, kHasWrite)) ||
         (!(r.share & FILE_SHARE_DELETE) && others_marked(fd, kHasDelete));
}

// Call it after share_conflicts and under the same gate, or two opens could both pass the check
// before either has marked. Nothing clears the marks one by one: they go when the last descriptor
// of the open file description is closed.
void mark_share(int fd, const ShareRequest& r) {
  if (!takes_part(r)) return;
  if (r.read) set_mark(fd, kHasRead);
  if (r.write) set_mark(fd, kHasWrite);
  if (r.del) set_mark(fd, kHasDelete);
  if (!(r.share & FILE_SHARE_READ)) set_mark(fd, kDenyRead);
  if (!(r.share & FILE_SHARE_WRITE)) set_mark(fd, kDenyWrite);
  if (!(r.share & FILE_SHARE_DELETE)) set_mark(fd, kDenyDelete);
}

// [offset, offset + length) cut at the reserved range; empty when nothing of it is below it.
std::pair<std::uint64_t, std::uint64_t> usable_range(std::uint64_t offset, std::uint64_t length) {
  if (offset >= kMarkBase) return {offset, 0};
  // Comparing with the room left avoids overflow in offset + length. For offset kMarkBase - 10 and
  // length 100 the end becomes kMarkBase and 10 bytes remain.
  const std::uint64_t end = length > kMarkBase - offset ? kMarkBase : offset + length;
  return {offset, end - offset};
}

// A write is stopped by any lock of others in the range, a read by their exclusive locks alone. An
// empty range is never locked.
bool range_locked_by_others(const FileObject& f, std::uint64_t pos, std::uint64_t n, bool writing) {
  const auto [start, len] = usable_range(pos, n);
  return len && others_lock(f.fd(), start, len, writing ? F_WRLCK : F_RDLCK);
}

// The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. High 1 and
// low 5 give 0x100000005.
std::uint64_t make64(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

int open_retrying(const char* path, int flags, mode_t mode) {
  int fd;
  do fd = ::open(path, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens for CreateFile: read-write when the file allows it (LockFile needs a writable
// descriptor, access is checked by the handle), else as little as the caller asked for.
int open_native(const std::filesystem::path& native, int create_flags, mode_t mode, bool can_read,
                bool can_write, int& open_mode) {
  // O_CLOEXEC keeps a program started by exec from inheriting the descriptor, which would hold the
  // marks and locks after the handle is closed here.
  const int base = O_CLOEXEC | O_NOCTTY | create_flags;
  open_mode = O_RDWR;
  int fd = open_retrying(native.c_str(), base | O_RDWR, mode);
  // Only a refusal of write access is worth a second try with less. Other errors, such as ENOENT
  // and EEXIST, go back with errno intact, because CreateFile decides by them whether to look
  // again.
  if (fd >= 0 || (errno != EACCES && errno != EROFS && errno != EPERM)) return fd;
  // This also serves a handle with no data access at all. When reading and writing are both
  // wanted, neither fallback applies and the first error stands.
  if (!can_write) {
    open_mode = O_RDONLY;
    return open_retrying(native.c_str(), base | O_RDONLY, mode);
  }
  if (!can_read) {
    open_mode = O_WRONLY;
    return open_retrying(native.c_str(), base | O_WRONLY, mode);
  }
  return fd;
}

// The owner's write bit alone decides; folders and devices never count as read-only.
bool is_read_only(const struct stat& st) { return S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR); }

}  // namespace

FileObject::~FileObject() {
  // Runs when the last shared_ptr to the object goes, so a call still using the file on another
  // thread delays both the removal and the close.
  if (delete_on_close_) ::unlink(native_.c_str());
  ::close(fd_);
}

// ENOENT always maps to "file not found" here; callers that must tell a missing folder from a
// missing file use missing_error instead.
DWORD error_from_errno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EBUSY: return ERROR_BUSY;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_GEN_FAILURE;
  }
}

// Looks at the parent to choose the error: for /a/b/c it is "path not found" when /a/b is missing
// or is not a folder, else "file not found". A bare name without a parent gives the latter.
DWORD missing_error(const std::filesystem::path& native) {
  struct stat st{};
  const auto parent = native.parent_path();
  if (!parent.empty() && (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
    return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

// An empty path is the sign of failure, and the last error is then already set, so callers just
// return.
std::filesystem::path native_or_error(LPCSTR windows_path) {
  if (!windows_path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  DWORD error = ERROR_SUCCESS;
  auto native = to_native(windows_path, &error);
  if (native.empty()) SetLastError(error);
  return native;
}

// The two results differ by the NUL: "abc" with size 4 is copied and gives 3, while size 3 or a
// null buffer writes nothing and gives 4, the size to provide.
DWORD copy_out(std::string_view text, LPSTR buffer, DWORD size) {
  const DWORD needed = static_cast<DWORD>(text.size() + 1);
  if (!buffer || size < needed) return needed;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return static_cast<DWORD>(text.size());
}

namespace {
constexpr std::int64_t kUnixEpochTicks = 116444736000000000LL;  // 1970-01-01 in 1601 ticks
}

// One tick is 100 ns. For 1.5 seconds after 1970 the sum is 10000000 + 5000000 + kUnixEpochTicks =
// 116444736015000000. Times before 1601 become 0, as the unsigned halves cannot hold them.
FILETIME filetime_from_timespec(const struct timespec& ts) {
  std::int64_t ticks = static_cast<std::int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + kUnixEpochTicks;
  if (ticks < 0) ticks = 0;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32)};
}

struct timespec timespec_from_filetime(const FILETIME& ft) {
  const std::int64_t ticks =
      static_cast<std::int64_t>(make64(ft.dwHighDateTime, ft.dwLowDateTime)) - kUnixEpochTicks;
  std::int64_t sec = ticks / 10000000, rem = ticks % 10000000;
  // Division rounds toward zero, but tv_nsec must not be negative. One tick before 1970 gives sec
  // 0 and rem -1, which turn into sec -1 and rem 9999999, that is 999999900 ns.
  if (rem < 0) rem += 10000000, --sec;
  struct timespec ts{};
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>(rem * 100);
  return ts;
}

// Runs action only if no other open handle denies deletion. When action runs, its result is passed
// on and it sets the last error itself; a refusal here sets ERROR_SHARING_VIOLATION.
bool delete_access_check(const std::filesystem::path& native, bool (*action)(void*), void* ctx) {
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO.
  const int fd = open_retrying(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
  if (fd < 0) return action(ctx);  // unreadable: no handle of ours can hold it either
  bool ok;
  {
    // The gate spans the check and the action, so an open that waits for it cannot place its marks
    // between the two. The block ends the gate while fd is still open.
    OpenGate gate(fd);
    if (others_marked(fd, kDenyDelete)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      ok = false;
    } else {
      ok = action(ctx);
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace qv::kernel

using namespace qv::kernel;

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE) {
  const bool can_read = dwDesiredAccess & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA);
  const bool can_write =
      dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
  const bool want_delete =
      (dwDesiredAccess & (DELETE | GENERIC_ALL)) || (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE);
  const DWORD disp = dwCreationDisposition;
  // The range test relies on the dispositions being consecutive numbers. Truncating needs write
  // access, so TRUNCATE_EXISTING without it is refused before the file is touched.
  if (disp < CREATE_NEW || disp > TRUNCATE_EXISTING || (disp == TRUNCATE_EXISTING && !can_write)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const auto native = native_or_error(lpFileName);
  if (native.empty()) return INVALID_HANDLE_VALUE;

  // Applies to a new file only, less the umask. The creating open may still write to a 0444 file,
  // because the mode is checked at later opens.
  const mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int fd = -1, open_mode = O_RDWR;
  bool existed = false;
  // The stat and the open are separate steps, so the file can appear or vanish in between. Each
  // round looks afresh and applies the disposition to what it finds; after four lost races the
  // last error is reported.
  for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
    struct stat st{};
    existed = ::stat(native.c_str(), &st) == 0;
    if (existed && S_ISDIR(st.st_mode)) {
      SetLastError(disp == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    if (existed && disp == CREATE_NEW) {
      SetLastError(ERROR_FILE_EXISTS);
      return INVALID_HANDLE_VALUE;
    }
    if (!existed && (disp == OPEN_EXISTING || disp == TRUNCATE_EXISTING)) {
      SetLastError(missing_error(native));
      return INVALID_HANDLE_VALUE;
    }
    // Root ignores permission bits, so the read-only attribute is enforced here.
    if (existed && is_read_only(st) &&
        (can_write || want_delete || disp == CREATE_ALWAYS || disp == TRUNCATE_EXISTING)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    // O_EXCL makes the open fail if the file has appeared since the stat, and without O_CREAT it
    // fails if the file has gone. So existed is right for the file that was opened, which the
    // truncation and the final last error depend on.
    fd = open_native(native, existed ? 0 : O_CREAT | O_EXCL, mode, can_read, can_write, open_mode);
    if (fd < 0 && errno != EEXIST && errno != ENOENT) break;  // EEXIST/ENOENT: raced, look again
  }
  if (fd < 0) {
    SetLastError(errno == ENOENT ? missing_error(native) : error_from_errno(errno));
    return INVALID_HANDLE_VALUE;
  }

  const ShareRequest request{can_read, can_write, want_delete, dwShareMode};
  {
    OpenGate gate(fd);
    if (share_conflicts(fd, request)) {
      ::close(fd);
      SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
    // Read locks cannot be set on a write-only descriptor, so such a handle is checked against
    // others but leaves no marks.
    if (open_mode != O_WRONLY) mark_share(fd, request);
    // Truncation waits until the share check has passed, which is why O_TRUNC is not among the
    // open flags: a refused open must leave the contents alone.
    if (existed && (disp == CREATE_ALWAYS || disp == TRUNCATE_EXISTING) && ::ftruncate(fd, 0) != 0) {
      const int err = errno;
      ::close(fd);
      SetLastError(error_from_errno(err));
      return INVALID_HANDLE_VALUE;
    }
  }
  // From here on the FileObject owns fd and closes it in its destructor.
  auto file = std::make_shared<FileObject>(fd, open_mode, can_read, can_write, native);
  if (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) file->delete_on_close();
  HANDLE h = add_handle(std::move(file));
  // Success has two forms: OPEN_ALWAYS and CREATE_ALWAYS report through ERROR_ALREADY_EXISTS that
  // the file was there before, though the handle is valid.
  SetLastError(existed && (disp == OPEN_ALWAYS || disp == CREATE_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                          : ERROR_SUCCESS);
  return h;
}

namespace {

// Shared body of ReadFile and WriteFile.
template <class Transfer>
BOOL transfer(HANDLE hFile, DWORD n, LPDWORD done, LPOVERLAPPED ov, bool writing, Transfer op) {
  if (done) *done = 0;
  auto f = handle_as<FileObject>(hFile);
  if (!f) return FALSE;
  if (writing ? !f->can_write() : !f->can_read()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The mutex covers reading the position, the lock check and the whole loop, so another thread
  // using the same handle cannot move the shared position midway.
  std::lock_guard lock(f->mutex);
  // On something that cannot seek, lseek gives -1, which becomes the largest unsigned value.
  // usable_range then yields an empty range and the transfer goes on without a lock check.
  const std::uint64_t pos = ov ? make64(ov->u.s.OffsetHigh, ov->u.s.Offset)
                               : static_cast<std::uint64_t>(::lseek(f->fd(), 0, SEEK_CUR));
  if (range_locked_by_others(*f, pos, n, writing)) {
    SetLastError(ERROR_LOCK_VIOLATION);
    return FALSE;
  }
  DWORD total = 0;
  // Repeats after short transfers: for n = 100, a first result of 60 is followed by a request for
  // 40 at offset 60. With n = 0 the loop is skipped and the call succeeds.
  while (total < n) {
    // An offset of -1 tells op to use and advance the file position; any other value selects pread
    // or pwrite at that place.
    const ssize_t r = op(f->fd(), total, n - total, ov ? static_cast<off_t>(pos + total) : -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      SetLastError(error_from_errno(errno));
      // Bytes moved before the error are still reported.
      if (done) *done = total;
      return FALSE;
    }
    if (r == 0) break;  // end of file
    total += static_cast<DWORD>(r);
  }
  if (done) *done = total;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD n, LPDWORD lpRead, LPOVERLAPPED ov) {
  if (n && !lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* out = static_cast<char*>(lpBuffer);
  return transfer(hFile, n, lpRead, ov, false, [out](int fd, DWORD at, DWORD count, off_t off) {
    return off < 0 ? ::read(fd, out + at, count) : ::pread(fd, out + at, count, off);
  });
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD n, LPDWORD lpWritten, LPOVERLAPPED ov) {
  if (n && !lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* in = static_cast<const char*>(lpBuffer);
  return transfer(hFile, n, lpWritten, ov, true, [in](int fd, DWORD at, DWORD count, off_t off) {
    return off < 0 ? ::write(fd, in + at, count) : ::pwrite(fd, in + at, count, off);
  });
}

namespace {

// Works out the absolute target itself and moves with SEEK_SET, so a bad target is found before
// the position changes. On success the new position is in result and the last error is
// ERROR_SUCCESS.
bool seek(HANDLE hFile, std::int64_t distance, DWORD method, std::int64_t& result) {
  auto f = handle_as<FileObject>(hFile);
  if (!f) return false;
  std::lock_guard lock(f->mutex);
  std::int64_t base;
  struct stat st{};
  switch (method) {
    case FILE_BEGIN: base = 0; break;
    case FILE_CURRENT: base = ::lseek(f->fd(), 0, SEEK_CUR); break;
    case FILE_END:
      if (::fstat(f->fd(), &st) != 0) {
        SetLastError(error_from_errno(errno));
        return false;
      }
      base = st.st_size;
      break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return false;
  }
  // From position 10, a distance of -11 would end at -1 and is refused, leaving the position at
  // 10.
  if ((distance < 0 && base + distance < 0)) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return false;
  }
  result = base + distance;
  if (::lseek(f->fd(), static_cast<off_t>(result), SEEK_SET) < 0) {
    SetLastError(error_from_errno(errno));
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                            DWORD dwMoveMethod) {
  // The low part changes its meaning with the high pointer. Alone it is signed, so -1 moves back
  // one byte. With a high part it is the unsigned lower half: high 0 and low -1 move forward
  // 4294967295 bytes, high -1 and low -1 move back one.
  const std::int64_t distance =
      lpDistanceToMoveHigh
          ? static_cast<std::int64_t>(make64(static_cast<DWORD>(*lpDistanceToMoveHigh),
                                             static_cast<DWORD>(lDistanceToMove)))
          : lDistanceToMove;
  std::int64_t result = 0;
  if (!seek(hFile, distance, dwMoveMethod, result)) return INVALID_SET_FILE_POINTER;
  // A result of 0x100000005 is split into high 1 and a return value of 5. A low half of 0xFFFFFFFF
  // looks like INVALID_SET_FILE_POINTER; the last error, ERROR_SUCCESS from seek, tells them
  // apart.
  if (lpDistanceToMoveHigh) {
    *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<std::uint64_t>(result) >> 32);
  } else if (result > 0xFFFFFFFFll) {  // without the high part the result must fit 32 bits
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  return static_cast<DWORD>(result);
}

BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                             PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod) {
  std::int64_t result = 0;
  if (!seek(hFile, liDistanceToMove.QuadPart, dwMoveMethod, result)) return FALSE;
  if (lpNewFilePointer) lpNewFilePointer->QuadPart = result;
  return TRUE;
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  auto f = handle_as<FileObject>(hFile);
  if (!f) return FALSE;
  struct stat st{};
  if (::fstat(f->fd(), &st) != 0) {
    SetLastError(error_from_errno(errno));
    return FALSE;
  }
  if (lpFileSize) lpFileSize->QuadPart = st.st_size;
  return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(size.QuadPart) >> 32);
  // A size whose low half is 0xFFFFFFFF equals INVALID_FILE_SIZE, so callers need a cleared last
  // error to know it from a failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size.QuadPart);
}

BOOL WINAPI SetEndOfFile(HANDLE hFile) {
  auto f = handle_as<FileObject>(hFile);
  if (!f) return FALSE;
  if (!f->can_write()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::lock_guard lock(f->mutex);
  // The file ends at the current position, cut or extended with zeros. The mutex keeps the
  // position from moving between the two calls.
  if (::ftruncate(f->fd(), ::lseek(f->fd(), 0, SEEK_CUR)) != 0) {
    SetLastError(error_from_errno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
  auto f = handle_as<FileObject>(hFile);
  if (!f) return FALSE;
  if (!f->can_write()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::fsync(f->fd()) != 0) {
    SetLastError(error_from_errno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                        LPFILETIME lpLastWriteTime) {
  auto f = handle_as<FileObject>(hFile);
  if (!f) return FALSE;
  struct stat st{};
  if (::fstat(f->fd(), &st) != 0) {
    SetLastError(error_from_errno(errno));
    return FALSE;
  }
  // struct stat has no creation time, so the last write time is reported for it.
  if (lpCreationTime) *lpCreationTime = filetime_from_timespec(st.st_mtim);
  if (lpLastAccessTime) *lpLastAccessTime = filetime_from_timespec(st.st_atim);
  if (lpLastWriteTime) *lpLastWriteTime = filetime_from_timespec(st.st_mtim);
  return TRUE;
}

BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime,
                        const FILETIME* lpLastWriteTime) {
  auto f = handle_as<FileObject>(hFile);
  if (!f) return FALSE;
  if (!f->can_write()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  struct timespec times[2];
  // UTIME_OMIT leaves a time as it is and makes its tv_sec irrelevant; a time the caller passes
  // overwrites the whole entry. The creation time argument is ignored.
  times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
  if (lpLastAccessTime) times[0] = timespec_from_filetime(*lpLastAccessTime);
  if (lpLastWriteTime) times[1] = timespec_from_filetime(*lpLastWriteTime);
  if (::futimens(f->fd(), times) != 0) {
    SetLastError(error_from_errno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI LockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh,
                     DWORD nNumberOfBytesToLockLow, DWORD nNumberOfBytesToLockHigh) {
  auto f = handle_as<FileObject>(hFile);
  if (!f) return FALSE;
  const std::uint64_t offset = make64(dwFileOffsetHigh, dwFileOffsetLow);
  const std::uint64_t length = make64(nNumberOfBytesToLockHigh, nNumberOfBytesToLockLow);
  std::lock_guard lock(f->mutex);
  // The kernel sees no conflict between locks of one open file description, so overlaps within
  // this handle are found in its own list.
  for (const auto& [o, l] : f->locks) {
    // With [0, 10) held, a request for 10 bytes at 5 overlaps (5 < 10 and 0 < 15), while one at 10
    // does not. Empty ranges overlap nothing and clash only with an identical record.
    const bool overlap = length && l && offset < o + l && o < offset + length;
    if (overlap || (o == offset && l == length)) {
      SetLastError(ERROR_LOCK_VIOLATION);
      return FALSE;
    }
  }
  const auto [start, len] = usable_range(offset, length);
  // A descriptor that cannot be written (a read-only file) can only hold shared locks.
  if (len && !set_lock(f->fd(), f->fd_writable() ? F_WRLCK : F_RDLCK, start, len)) {
    // Both EAGAIN and EACCES may mean that somebody else holds the range; error_from_errno would
    // turn EACCES into "access denied".
    SetLastError(errno == EAGAIN || errno == EACCES ? ERROR_LOCK_VIOLATION : error_from_errno(errno));
    return FALSE;
  }
  // Recorded uncut and only after the kernel lock succeeded. A range wholly inside the reserved
  // part has no kernel lock but is recorded too, so UnlockFile can find it.
  f->locks.emplace_back(offset, length);
  return TRUE;
}

BOOL WINAPI UnlockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh,
                       DWORD nNumberOfBytesToUnlockLow, DWORD nNumberOfBytesToUnlockHigh) {
  auto f = handle_as<FileObject>(hFile);
  if (!f) return FALSE;
  const std::uint64_t offset = make64(dwFileOffsetHigh, dwFileOffsetLow);
  const std::uint64_t length = make64(nNumberOfBytesToUnlockHigh, nNumberOfBytesToUnlockLow);
  std::lock_guard lock(f->mutex);
  // The range must match a lock exactly: after locking [0, 100), unlocking [0, 50) gives
  // ERROR_NOT_LOCKED.
  auto it = std::find(f->locks.begin(), f->locks.end(), std::pair{offset, length});
  if (it == f->locks.end()) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  f->locks.erase(it);
  const auto [start, len] = usable_range(offset, length);
  // Cut the same way as in LockFile, so the marks above kMarkBase are not released by accident.
  if (len) set_lock(f->fd(), F_UNLCK, start, len);
  return TRUE;
}

namespace {

// Stats a named file for the by-name operations; false with the last error set when missing.
bool stat_existing(const std::filesystem::path& native, struct stat& st) {
  // lstat comes first so that a link whose target is gone still counts as existing and can be
  // deleted or moved.
  if (::lstat(native.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) ::stat(native.c_str(), &st);
    return true;
  }
  SetLastError(errno == ENOENT || errno == ENOTDIR ? missing_error(native) : error_from_errno(errno));
  return false;
}

}  // namespace

BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
  const auto native = native_or_error(lpFileName);
  if (native.empty()) return FALSE;
  struct stat st{};
  if (!stat_existing(native, st)) return FALSE;
  // unlink asks for write permission on the folder, not on the file, so the read-only attribute
  // has to be checked here.
  if (S_ISDIR(st.st_mode) || is_read_only(st)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return with_delete_access(native, [&] {
    if (::unlink(native.c_str()) == 0) return true;
    // errno is translated right after the unlink, before the calls that follow can overwrite it.
    SetLastError(error_from_errno(errno));
    return false;
  });
}

namespace {

// Copies the bytes, times and read-only attribute of one open file to another.
bool copy_contents(int in, int out) {
  // Moves bytes only, from the current position of each descriptor; CopyFileA sets times and
  // attribute afterwards. On false, errno still holds the cause.
  char buf[65536];
  for (;;) {
    const ssize_t r = ::read(in, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) return true;
    // A write may take fewer bytes than offered, so the rest of the block is offered again from
    // done.
    for (ssize_t done = 0; done < r;) {
      const ssize_t w = ::write(out, buf + done, static_cast<size_t>(r - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return false;
      done += w;
    }
  }
}

}  // namespace

BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
  HANDLE in = CreateFileA(lpExistingFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return FALSE;
  auto src = handle_as<FileObject>(in);
  // Share mode 0 keeps others out during the copy. Copying a file onto itself fails here before it
  // is truncated: the source handle has marked kDenyWrite, and this open asks to write.
  HANDLE out = CreateFileA(lpNewFileName, GENERIC_WRITE, 0, nullptr,
                           bFailIfExists ? CREATE_NEW : CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    // Saved because CloseHandle may set a last error of its own.
    const DWORD err = GetLastError();
    CloseHandle(in);
    SetLastError(err);
    return FALSE;
  }
  auto dst = handle_as<FileObject>(out);
  bool ok = copy_contents(src->fd(), dst->fd());
  DWORD err = ok ? ERROR_SUCCESS : error_from_errno(errno);
  struct stat st{};
  if (ok && ::fstat(src->fd(), &st) == 0) {
    // The times are set after the last write, since writing would change the modification time
    // again.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(dst->fd(), times);
    if (is_read_only(st)) ::fchmod(dst->fd(), st.st_mode & 07777);
  }
  const auto dst_native = dst->native();
  // The references are dropped before the handles are closed, as they would otherwise keep both
  // FileObjects, and so their descriptors and marks, alive.
  src.reset();
  dst.reset();
  CloseHandle(in);
  CloseHandle(out);
  // A failed copy does not leave a partial destination behind.
  if (!ok) {
    ::unlink(dst_native.c_str());
    SetLastError(err);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
  if (!lpNewFileName || (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto src = native_or_error(lpExistingFileName);
  if (src.empty()) return FALSE;
  auto dst = native_or_error(lpNewFileName);
  if (dst.empty()) return FALSE;
  struct stat sst{}, dst_st{};
  if (!stat_existing(src, sst)) return FALSE;
  const bool dst_exists = ::stat(dst.c_str(), &dst_st) == 0;
  // Equal device and inode numbers mean that both names lead to one file, so the rules for
  // replacing another file do not apply.
  if (dst_exists && dst_st.st_dev == sst.st_dev && dst_st.st_ino == sst.st_ino) {
    // The same file under another case: rename to the case given.
    const auto full = full_windows_path(lpNewFileName);
    const auto slash = full->rfind('\\');
    dst = dst.parent_path() / full->substr(slash + 1);
    if (dst == src) return TRUE;
  } else if (dst_exists) {
    if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (S_ISDIR(dst_st.st_mode) || is_read_only(dst_st)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // Replacing removes the old file at dst, so its open handles must permit deletion, just as for
    // DeleteFile. The action is empty because only the check is wanted.
    if (!with_delete_access(dst, [] { return true; })) return FALSE;
  } else {
    // A missing file at dst is the normal case; a missing folder is an error.
    const DWORD missing = missing_error(dst);
    if (missing == ERROR_PATH_NOT_FOUND) {
      SetLastError(missing);
      return FALSE;
    }
  }
  const bool replace = dwFlags & MOVEFILE_REPLACE_EXISTING;
  bool cross_device = false;
  const bool ok = with_delete_access(src, [&] {
    // RENAME_NOREPLACE joins the existence check and the rename in one step, so a file that
    // appeared at dst after the stat is not overwritten.
    int r = ::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), replace ? 0 : RENAME_NOREPLACE);
    // A file system that does not know the flag answers EINVAL; the rename is then done without
    // it.
    if (r != 0 && errno == EINVAL && !replace) r = ::rename(src.c_str(), dst.c_str());
    if (r == 0) return true;
    // Kept for the decision after the lambda, when errno may have changed.
    cross_device = errno == EXDEV;
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : error_from_errno(errno));
    return false;
  });
  // A rename cannot cross file systems, so a file is copied and then deleted, if the caller allows
  // it; folders are not moved this way. If the copy fails the source stays, and if only the
  // deletion fails both files remain and the result is FALSE.
  if (ok || !cross_device || !(dwFlags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(sst.st_mode)) return ok;
  return CopyFileA(lpExistingFileName, lpNewFileName, !replace) && DeleteFileA(lpExistingFileName);
}

BOOL WINAPI MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
  return MoveFileExA(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
  const auto native = native_or_error(lpFileName);
  if (native.empty()) return INVALID_FILE_ATTRIBUTES;
  struct stat st{};
  // stat follows links, so a link without a target is reported as missing.
  if (::stat(native.c_str(), &st) != 0) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? missing_error(native) : error_from_errno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return FILE_ATTRIBUTE_ARCHIVE | (is_read_only(st) ? FILE_ATTRIBUTE_READONLY : 0);
}

BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
  const auto native = native_or_error(lpFileName);
  if (native.empty()) return FALSE;
  struct stat st{};
  if (::stat(native.c_str(), &st) != 0) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? missing_error(native) : error_from_errno(errno));
    return FALSE;
  }
  if (S_ISDIR(st.st_mode)) return TRUE;
  // Setting read-only clears every write bit, clearing it gives back the owner's alone: 0664
  // becomes 0444, and 0444 becomes 0644. Other attribute bits are ignored.
  const mode_t mode = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? (st.st_mode & ~0222) : (st.st_mode | S_IWUSR);
  if (::chmod(native.c_str(), mode & 07777) != 0) {
    SetLastError(error_from_errno(errno));
    return FALSE;
  }
  return TRUE;
}
