// Read-only file mapping: CreateFileMapping over a file handle and views of it.
#include <sys/mman.h>
#include <sys/stat.h>

#include <map>
#include <mutex>

#include "file_object.h"
#include "kernel/errors.h"
#include "kernel/files.h"

namespace qv::kernel {
namespace {

// View offsets must be multiples of 64 KiB: 0x20000 is accepted, 0x21000 is refused.
constexpr std::uint64_t kGranularity = 0x10000;

class MappingObject : public KernelObject {
 public:
  MappingObject(std::shared_ptr<FileObject> file, std::uint64_t size, bool copy_on_write)
      : file(std::move(file)), size(size), copy_on_write(copy_on_write) {}
  std::shared_ptr<FileObject> file;  // keeps the file open while the mapping exists
  // In bytes; CreateFileMappingA ensures it is above 0 and within the file's length at creation.
  std::uint64_t size;
  bool copy_on_write;
};

// The length is kept because UnmapViewOfFile receives only an address. The mapping reference lets
// a view outlive the closing of both the mapping handle and the file handle.
struct View {
  std::size_t length;
  std::shared_ptr<MappingObject> mapping;
};

struct Views {
  std::mutex mutex;
  std::map<const void*, View> by_address;
};

Views& views() {
  static Views v;
  return v;
}

}  // namespace
}  // namespace qv::kernel

using namespace qv::kernel;

HANDLE WINAPI CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect,
                                 DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName) {
  if (lpName || (flProtect != PAGE_READONLY && flProtect != PAGE_WRITECOPY)) {
    SetLastError(lpName ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto file = handle_as<FileObject>(hFile);
  if (!file) return nullptr;
  if (!file->can_read() || !file->fd_readable()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  struct stat st{};
  if (::fstat(file->fd(), &st) != 0) {
    SetLastError(error_from_errno(errno));
    return nullptr;
  }
  // The halves form one 64-bit size: high 1 and low 0x10 give 0x100000010. Zero in both means the
  // whole file, so an empty file fails below.
  std::uint64_t size = (std::uint64_t{dwMaximumSizeHigh} << 32) | dwMaximumSizeLow;
  if (size == 0) size = static_cast<std::uint64_t>(st.st_size);
  if (size == 0) {
    SetLastError(ERROR_FILE_INVALID);
    return nullptr;
  }
  if (size > static_cast<std::uint64_t>(st.st_size)) {  // a read-only mapping cannot grow the file
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Win32 callers may read the last error even after success, to learn whether the mapping already
  // existed, so an old value must not remain.
  SetLastError(ERROR_SUCCESS);
  return add_handle(std::make_shared<MappingObject>(std::move(file), size, flProtect == PAGE_WRITECOPY));
}

LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess,
                            DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                            SIZE_T dwNumberOfBytesToMap) {
  auto mapping = handle_as<MappingObject>(hFileMappingObject);
  if (!mapping) return nullptr;
  const bool copy = dwDesiredAccess & FILE_MAP_COPY;
  if ((dwDesiredAccess & FILE_MAP_WRITE) && !copy) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::uint64_t offset = (std::uint64_t{dwFileOffsetHigh} << 32) | dwFileOffsetLow;
  if (offset % kGranularity) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  // Testing the offset first keeps the subtraction from wrapping. With size 0x18000 and offset
  // 0x10000, 0x8000 bytes remain: a request for 0x8001 is refused, and 0 maps all 0x8000.
  if (offset >= mapping->size || dwNumberOfBytesToMap > mapping->size - offset) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::size_t length = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : mapping->size - offset;
  // Private pages are writable, but writes stay in this view and never reach the file, so a
  // descriptor open only for reading is enough.
  const bool private_pages = copy || mapping->copy_on_write;
  void* p = ::mmap(nullptr, length, private_pages ? PROT_READ | PROT_WRITE : PROT_READ,
                   private_pages ? MAP_PRIVATE : MAP_SHARED, mapping->file->fd(),
                   static_cast<off_t>(offset));
  if (p == MAP_FAILED) {
    SetLastError(error_from_errno(errno));
    return nullptr;
  }
  Views& v = views();
  std::lock_guard lock(v.mutex);
  v.by_address.emplace(p, View{length, std::move(mapping)});
  return p;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
  Views& v = views();
  View view;
  {
    std::lock_guard lock(v.mutex);
    auto it = v.by_address.find(lpBaseAddress);
    if (it == v.by_address.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    view = std::move(it->second);
    // The entry goes before the pages are unmapped. Afterwards the system may give the same
    // address to a new view, whose emplace would do nothing if the old entry were still there.
    v.by_address.erase(it);
  }
  ::munmap(const_cast<void*>(lpBaseAddress), view.length);
  return TRUE;
}
