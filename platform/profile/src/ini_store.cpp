// INI files on disk: where a name lives, reading, and the atomic replace every write goes through.
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/errors.h"
#include "kernel/paths.h"
#include "profile/ini_file.h"

namespace qv::profile {
namespace {

DWORD error_from_errno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    default: return ERROR_WRITE_FAULT;
  }
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, so that a failing close is seen.
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Writes bytes to a temporary file beside target and renames it over target. The temporary file
// is removed again on any failure, so target is either the old file or the new one, never less.
bool replace_file(const std::filesystem::path& target, std::string_view bytes) {
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  Fd fd(::mkstemp(temp.data()));
  if (fd.get() < 0) {
    SetLastError(error_from_errno(errno));
    return false;
  }
  struct stat st {};
  mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  bool ok = write_all(fd.get(), bytes) && ::fchmod(fd.get(), mode) == 0 && ::fsync(fd.get()) == 0;
  ok = fd.close() && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    int err = errno;
    ::unlink(temp.c_str());
    SetLastError(error_from_errno(err));
    return false;
  }
  // The rename is durable once the directory is; a failure here loses nothing already written.
  Fd dirfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirfd.get() >= 0) ::fsync(dirfd.get());
  return true;
}

// A missing file reads as empty; nullopt (with the error set) when an existing file cannot be read,
// so that a write never replaces a file it could not read.
std::optional<std::string> read_bytes(const std::filesystem::path& path) {
  std::string bytes;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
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

std::mutex& write_lock() {
  static std::mutex m;
  return m;
}

}  // namespace

std::optional<std::filesystem::path> resolve_file(std::string_view file_name) {
  if (file_name.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  std::string windows_path(file_name);
  if (file_name.find_first_of("\\/:") == std::string_view::npos) windows_path = "C:\\windows\\" + windows_path;
  DWORD error = ERROR_PATH_NOT_FOUND;
  std::filesystem::path native = qv::kernel::to_native(windows_path, &error);
  if (native.empty()) {
    SetLastError(error);
    return std::nullopt;
  }
  return native;
}

IniDocument load_file(std::string_view file_name) {
  std::optional<std::filesystem::path> path = resolve_file(file_name);
  if (!path) return {};
  return IniDocument::parse(read_bytes(*path).value_or(std::string{}));
}

BOOL edit_file(std::string_view file_name, const std::function<bool(IniDocument&)>& edit) {
  std::optional<std::filesystem::path> path = resolve_file(file_name);
  if (!path) return FALSE;
  std::lock_guard lock(write_lock());
  std::optional<std::string> bytes = read_bytes(*path);
  if (!bytes) return FALSE;
  IniDocument doc = IniDocument::parse(*bytes);
  if (!edit(doc)) return TRUE;
  return replace_file(*path, doc.serialize()) ? TRUE : FALSE;
}

std::optional<std::string> read_value(std::string_view file_name, std::string_view section,
                                      std::string_view key) {
  return load_file(file_name).value(section, key);
}

BOOL write_value(std::string_view file_name, std::string_view section, std::string_view key,
                 std::optional<std::string_view> value) {
  if (!valid_section_name(section) || !valid_key_name(key) || (value && !valid_value(*value))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return edit_file(file_name, [&](IniDocument& doc) {
    return value ? doc.set_value(section, key, *value) : doc.remove_key(section, key);
  });
}

}  // namespace qv::profile
