// Directories, directory listings with wildcards, the current, Windows and temporary
// directories, path forms, and the drives with their free space.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "file_object.h"
#include "kernel/errors.h"
#include "kernel/files.h"
#include "kernel/paths.h"

namespace qv::kernel {
namespace {

// Implements the Win32 directory, search, path and drive calls on POSIX ones. Windows paths become
// native ones through native_or_error, which sets the last error when it fails, and text goes back
// to callers through copy_out. A search is a snapshot: FindFirstFileA reads, sorts and filters the
// whole directory into a FindObject, and FindNextFileA then steps through that list without
// touching the disk. Both free-space calls take their byte counts from disk_space and differ in
// how they report them.
constexpr std::string_view kWindowsDir = "C:\\WINDOWS";
constexpr std::string_view kSystemDir = "C:\\WINDOWS\\SYSTEM";
constexpr std::string_view kTempDir = "C:\\WINDOWS\\TEMP\\";

class FindObject : public KernelObject {
 public:
  std::vector<WIN32_FIND_DATAA> entries;
  // Index of the entry FindNextFileA hands out next; it starts at 1 for the caller because
  // FindFirstFileA returns entry 0 itself.
  std::size_t next = 0;
};

bool is_sep(char c) { return c == '\\' || c == '/'; }

// The name must be shorter than MAX_PATH, since it is copied into cFileName without a length test;
// FindFirstFileA drops longer names while it reads the directory.
WIN32_FIND_DATAA find_data(const std::string& name, const struct stat& st) {
  WIN32_FIND_DATAA d{};
  // The read-only bit belongs to the file branch alone, as | binds tighter than ?:. It follows the
  // owner's write bit, so mode 0444 gives archive plus read-only.
  d.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY
                                           : FILE_ATTRIBUTE_ARCHIVE |
                                                 (st.st_mode & S_IWUSR ? 0 : FILE_ATTRIBUTE_READONLY);
  // The modification time stands in for the creation time, so the two fields match.
  d.ftCreationTime = filetime_from_timespec(st.st_mtim);
  d.ftLastAccessTime = filetime_from_timespec(st.st_atim);
  d.ftLastWriteTime = filetime_from_timespec(st.st_mtim);
  if (!S_ISDIR(st.st_mode)) {
    // The 64-bit size is split in two halves: 5 GiB is 0x140000000, which gives 1 in the high part
    // and 0x40000000 in the low part.
    d.nFileSizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(st.st_size) >> 32);
    d.nFileSizeLow = static_cast<DWORD>(st.st_size);
  }
  std::memcpy(d.cFileName, name.c_str(), name.size() + 1);
  return d;
}

bool stat_dir(const std::filesystem::path& native) {
  struct stat st{};
  return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The native directory of a drive root or directory argument, current directory for NULL.
std::filesystem::path directory_or_error(LPCSTR path) {
  const std::string dir = path ? std::string(path) : current_directory();
  const auto native = native_or_error(dir.c_str());
  if (native.empty()) return {};
  if (!stat_dir(native)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return {};
  }
  return native;
}

}  // namespace
}  // namespace qv::kernel

using namespace qv::kernel;

BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  const auto native = native_or_error(lpPathName);
  if (native.empty()) return FALSE;
  if (::mkdir(native.c_str(), 0777) != 0) {
    // ENOENT from mkdir means that a parent is missing, not the new directory itself, hence the
    // path error instead of the general mapping.
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : error_from_errno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName) {
  const auto native = native_or_error(lpPathName);
  if (native.empty()) return FALSE;
  struct stat st{};
  // lstat does not follow links, so a link to a directory fails below with ERROR_DIRECTORY and its
  // target is left alone.
  if (::lstat(native.c_str(), &st) != 0) {
    SetLastError(missing_error(native));
    return FALSE;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  if (full_windows_path(lpPathName)->size() == 3) {  // a drive root
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::rmdir(native.c_str()) != 0) {
    SetLastError(error_from_errno(errno));
    return FALSE;
  }
  return TRUE;
}

HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
  if (!lpFileName || !lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::string_view spec(lpFileName);
  std::size_t cut = spec.size();
  while (cut > 0 && !is_sep(spec[cut - 1])) --cut;
  std::string dir(spec.substr(0, cut));
  std::string pattern(spec.substr(cut));
  if (dir.empty() && pattern.size() >= 2 && pattern[1] == ':') {  // "C:*.DBF"
    dir = pattern.substr(0, 2);
    pattern.erase(0, 2);
  }
  // A spec that ends in a separator leaves no pattern and so finds nothing.
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (dir.empty()) dir = current_directory();
  const auto full_dir = full_windows_path(dir);
  const auto native = native_or_error(dir.c_str());
  if (native.empty()) return INVALID_HANDLE_VALUE;
  DIR* d = ::opendir(native.c_str());
  if (!d) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string_view n(e->d_name);
    // The dot entries are dropped here and put back in front after the sort, where they belong
    // only below a root. A name of MAX_PATH bytes or more would not fit into cFileName with its
    // NUL.
    if (n != "." && n != ".." && n.size() < MAX_PATH) names.emplace_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int c = compare_nocase(a, b);
    // Names that differ only in case fall back to byte order, so the result does not depend on the
    // order readdir gave.
    return c != 0 ? c < 0 : a < b;
  });
  // The size test leaves out drive roots, which are three characters long. The two dot names still
  // have to pass the pattern below.
  if (full_dir && full_dir->size() > 3) names.insert(names.begin(), {".", ".."});

  auto find = std::make_shared<FindObject>();
  for (const std::string& name : names) {
    if (!wildcard_match(pattern, name)) continue;
    struct stat st{};
    // stat follows links, so a link is listed with its target's type, size and times. An entry
    // removed since readdir is skipped here too.
    if (::stat((native / name).c_str(), &st) != 0) continue;  // dangling link
    find->entries.push_back(find_data(name, st));
  }
  // No handle is made for an empty result, so a FindObject that a caller can reach holds at least
  // one entry.
  if (find->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *lpFindFileData = find->entries[0];
  find->next = 1;
  SetLastError(ERROR_SUCCESS);
  return add_handle(std::move(find));
}

BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
  auto find = handle_as<FindObject>(hFindFile);
  if (!find) return FALSE;
  // The index stays put at the end, so further calls keep failing with ERROR_NO_MORE_FILES.
  if (find->next >= find->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  // A null output pointer still uses up the entry, because the index moves on either way.
  if (lpFindFileData) *lpFindFileData = find->entries[find->next];
  ++find->next;
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
  // The type test comes first so that a handle of another kind is refused instead of being closed.
  if (!handle_as<FindObject>(hFindFile)) return FALSE;
  return CloseHandle(hFindFile);
}

DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
  return copy_out(current_directory(), lpBuffer, nBufferLength);
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName) {
  if (!lpPathName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return set_current_directory(lpPathName) ? TRUE : FALSE;
}

UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
  return copy_out(kWindowsDir, lpBuffer, uSize);
}

UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
  return copy_out(kSystemDir, lpBuffer, uSize);
}

DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
  const auto native = to_native(kTempDir);
  // Creates the directory when it is absent. The error code is not looked at, so the path is
  // returned even if creation failed.
  if (!native.empty() && !stat_dir(native)) {
    std::error_code ec;
    std::filesystem::create_directories(to_native(kWindowsDir) / "temp", ec);
  }
  return copy_out(kTempDir, lpBuffer, nBufferLength);
}

UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique,
                             LPSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto native_dir = native_or_error(lpPathName);
  if (native_dir.empty()) return 0;
  if (!stat_dir(native_dir)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  std::string base = *full_windows_path(lpPathName);
  if (base.back() != '\\') base += '\\';
  // At most three characters of the prefix are used: C:\TMP with ABCD gives C:\TMP\ABC, and the
  // number 0x1A2B completes it to C:\TMP\ABC1A2B.TMP.
  base += std::string_view(lpPrefixString ? lpPrefixString : "").substr(0, 3);
  // Nine covers four hex digits, .TMP and the NUL, so either memcpy below stays within a caller's
  // buffer of MAX_PATH bytes.
  if (base.size() + 9 >= MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  auto make_name = [&](UINT u) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", u & 0xFFFF);
    return base + hex + ".TMP";
  };
  // A nonzero uUnique only builds the name; no file is created or looked for. The name carries the
  // low 16 bits while the full value is returned: 0x12345 yields 2345.TMP and returns 0x12345.
  if (uUnique) {
    const std::string name = make_name(uUnique);
    std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
    return uUnique;
  }
  // Starting from the process id makes different processes probe different numbers first; the
  // atomic step gives each thread its own draw.
  static std::atomic<UINT> counter{static_cast<UINT>(::getpid()) * 7919u};
  for (int tries = 0; tries < 0x10000; ++tries) {
    const UINT u = counter.fetch_add(1) & 0xFFFF;
    // Zero is the failure result of this function, so it cannot serve as a number.
    if (u == 0) continue;
    const std::string name = make_name(u);
    // CREATE_NEW tests and creates in one step, so two callers cannot both get the same name. Only
    // ERROR_FILE_EXISTS leads to another try; other errors end the search and stay set for the
    // caller.
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
      return u;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return 0;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

// No 8.3 form is made up: the path of an existing file comes back as it was given, and a missing
// one fails.
DWORD WINAPI GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer) {
  const auto native = native_or_error(lpszLongPath);
  if (native.empty()) return 0;
  struct stat st{};
  if (::stat(native.c_str(), &st) != 0) {
    SetLastError(missing_error(native));
    return 0;
  }
  const std::string path(lpszLongPath);  // the buffers may be the same
  return copy_out(path, lpszShortPath, cchBuffer);
}

DWORD WINAPI GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer,
                              LPSTR* lpFilePart) {
  if (lpFilePart) *lpFilePart = nullptr;
  const auto full = lpFileName ? full_windows_path(lpFileName) : std::nullopt;
  if (!full) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::string out = *full;
  const std::string_view in(lpFileName);
  if (out.size() > 3 && is_sep(in.back())) out += '\\';  // a trailing separator stays
  const DWORD r = copy_out(out, lpBuffer, nBufferLength);
  // copy_out returns the bare text length only when it filled the buffer; otherwise the result
  // counts the NUL and is larger. In C:\DATA\A.DBF the last backslash is at index 7, so the file
  // part starts at 8. A path ending in a backslash has no file part, and the pointer stays null.
  if (r == out.size() && lpFilePart && out.back() != '\\') *lpFilePart = lpBuffer + out.rfind('\\') + 1;
  return r;
}

DWORD WINAPI GetLogicalDriveStringsA(DWORD nBufferLength, LPSTR lpBuffer) {
  // The explicit length keeps the embedded NULs, which would otherwise end the text after C:\. The
  // NUL that copy_out adds is the second one that closes the list.
  return copy_out(std::string_view("C:\\\0Z:\\\0", 8), lpBuffer, nBufferLength);
}

// C is bit 2 and Z is bit 25, together 0x02000004.
DWORD WINAPI GetLogicalDrives() { return (1u << ('C' - 'A')) | (1u << ('Z' - 'A')); }

UINT WINAPI GetDriveTypeA(LPCSTR lpRootPathName) {
  const std::string root = lpRootPathName ? std::string(lpRootPathName) : current_directory();
  if (root.size() >= 2 && root[1] == ':') {
    const unsigned char letter = fold_upper(static_cast<unsigned char>(root[0]));
    if ((letter == 'C' || letter == 'Z') && (root.size() == 2 || (root.size() == 3 && is_sep(root[2]))))
      return DRIVE_FIXED;
  }
  return DRIVE_NO_ROOT_DIR;
}

namespace {

bool disk_space(LPCSTR path, std::uint64_t& free_to_caller, std::uint64_t& total, std::uint64_t& free) {
  const auto native = directory_or_error(path);
  if (native.empty()) return false;
  struct statvfs vfs{};
  if (::statvfs(native.c_str(), &vfs) != 0) {
    SetLastError(error_from_errno(errno));
    return false;
  }
  // The block counts are in units of f_frsize; f_bsize serves only when that is zero.
  const std::uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  // f_bavail leaves out the blocks reserved for privileged processes, which f_bfree includes, so
  // the caller's share can be the smaller one.
  free_to_caller = std::uint64_t{vfs.f_bavail} * unit;
  total = std::uint64_t{vfs.f_blocks} * unit;
  free = std::uint64_t{vfs.f_bfree} * unit;
  return true;
}

}  // namespace

BOOL WINAPI GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster,
                              LPDWORD lpBytesPerSector, LPDWORD lpNumberOfFreeClusters,
                              LPDWORD lpTotalNumberOfClusters) {
  std::uint64_t avail = 0, total = 0, free = 0;
  if (!disk_space(lpRootPathName, avail, total, free)) return FALSE;
  constexpr std::uint64_t kSector = 512;
  constexpr std::uint64_t kByteCap = 0x7FFFFFFF;
  // Starts with 4 KiB clusters and doubles them until the cluster count fits in 32 bits: at 16 TiB
  // the count would be 2^32, so the loop moves on to 16 sectors.
  std::uint64_t sectors = 8;
  while (total / (sectors * kSector) > 0xFFFFFFFFull) sectors *= 2;
  const std::uint64_t cluster = sectors * kSector;
  // Keeps the product of the reported values within a signed 32-bit number. With 4 KiB clusters
  // the cap is 524287, so a larger disk shows as 2147479552 bytes.
  const std::uint64_t cap = kByteCap / cluster;
  if (lpSectorsPerCluster) *lpSectorsPerCluster = static_cast<DWORD>(sectors);
  if (lpBytesPerSector) *lpBytesPerSector = static_cast<DWORD>(kSector);
  if (lpNumberOfFreeClusters) *lpNumberOfFreeClusters = static_cast<DWORD>(std::min(avail / cluster, cap));
  if (lpTotalNumberOfClusters) *lpTotalNumberOfClusters = static_cast<DWORD>(std::min(total / cluster, cap));
  return TRUE;
}

BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                PULARGE_INTEGER lpTotalNumberOfBytes,
                                PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
  std::uint64_t avail = 0, total = 0, free = 0;
  if (!disk_space(lpDirectoryName, avail, total, free)) return FALSE;
  // Full 64-bit byte counts, without the cap that GetDiskFreeSpaceA applies.
  if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = avail;
  if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = total;
  if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = free;
  return TRUE;
}
