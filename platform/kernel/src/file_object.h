// Open files and the helpers the file, directory and mapping sources share (internal).
#pragma once

#include "kernel/whole_file.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "handle_table.h"
#include "kernel/types.h"

namespace qv::kernel {

// A file opened by CreateFile. It owns one native descriptor, hence one open file description:
// the share-mode marks and LockFile ranges below belong to it and go away when it is closed.
class FileObject : public KernelObject {
 public:
  // open_mode is the descriptor's O_RDONLY / O_WRONLY / O_RDWR; can_read/can_write are the
  // access the caller asked for, which the descriptor may exceed.
  FileObject(int fd, int open_mode, bool can_read, bool can_write, std::filesystem::path native)
      : fd_(fd), open_mode_(open_mode), can_read_(can_read), can_write_(can_write),
        native_(std::move(native)) {}
  ~FileObject() override;
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;

  int fd() const { return fd_; }
  bool fd_readable() const { return open_mode_ != 1; }
  bool fd_writable() const { return open_mode_ != 0; }
  bool can_read() const { return can_read_; }
  bool can_write() const { return can_write_; }
  const std::filesystem::path& native() const { return native_; }
  void delete_on_close() { delete_on_close_ = true; }

  // Serialises position-dependent transfers and the lock list.
  std::mutex mutex;
  // Ranges this handle locked with LockFile: [offset, offset + length).
  std::vector<std::pair<std::uint64_t, std::uint64_t>> locks;

 private:
  int fd_;
  int open_mode_;
  bool can_read_;
  bool can_write_;
  bool delete_on_close_ = false;
  std::filesystem::path native_;
};

// ERROR_PATH_NOT_FOUND when the parent directory is missing, else ERROR_FILE_NOT_FOUND.
DWORD missing_error(const std::filesystem::path& native);

// Maps a Windows path for the API, setting the last error on failure (then the path is empty).
std::filesystem::path native_or_error(LPCSTR windows_path);

// Copies text out the way the Get...Directory family does: the length without the NUL when
// text and NUL fit in size, else the size needed including the NUL (buffer left alone).
DWORD copy_out(std::string_view text, LPSTR buffer, DWORD size);

// Windows FILETIME (100 ns units since 1601) from a native time and back.
FILETIME filetime_from_timespec(const struct timespec& ts);
struct timespec timespec_from_filetime(const FILETIME& ft);

// The share-mode and delete checks that DeleteFile and MoveFile make, as if they opened the file
// for delete access: false with ERROR_SHARING_VIOLATION while another handle (of any process)
// holds the file without FILE_SHARE_DELETE. `action` runs while the check still holds.
template <class Action>
bool with_delete_access(const std::filesystem::path& native, Action action);
bool delete_access_check(const std::filesystem::path& native, bool (*action)(void*), void* ctx);

template <class Action>
bool with_delete_access(const std::filesystem::path& native, Action action) {
  return delete_access_check(
      native, [](void* c) { return (*static_cast<Action*>(c))(); }, &action);
}

}  // namespace qv::kernel
