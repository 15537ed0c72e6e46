// A POSIX file with positioned I/O and open-file-description locks, counting the bytes it reads.
// OFD locks belong to the open file description: two descriptors conflict even in one process,
// while every handle of one context shares a descriptor, so the engine keeps its own lock table
// for conflicts between those handles (see DataFile).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace qv::xbase::detail {

// What a context lends the files it opens: the read counter, the longest wait for another
// process's change of a shared structure, and the test hook run before every change of a file.
struct FileEnv {
  std::uint64_t* bytes_read = nullptr;
  const int* wait_ms = nullptr;       // null: kDefaultWaitMs
  std::function<int()> before_write;  // nonzero: the change fails
};
inline constexpr int kDefaultWaitMs = 30000;

class OsFile {
 public:
  enum class Mode { ReadOnly, ReadWrite, CreateNew, CreateOrTruncate, CreateOrOpen };

  OsFile() = default;
  ~OsFile();
  OsFile(OsFile&& other) noexcept;
  OsFile& operator=(OsFile&& other) noexcept;
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;

  // 0, or errno.
  int open(const std::filesystem::path& path, Mode mode);
  // The context whose hook and wait bound apply (none: no hook, the default bound).
  void set_env(const FileEnv* env) { env_ = env; }
  const FileEnv* env() const { return env_; }
  void close();
  bool is_open() const { return fd_ >= 0; }
  bool writable() const { return writable_; }
  int fd() const { return fd_; }

  // Bytes read (short at the end of the file); -1 on error.
  long long read_at(std::uint64_t offset, void* buffer, std::size_t size, std::uint64_t* counter) const;
  bool write_at(std::uint64_t offset, const void* buffer, std::size_t size) const;
  // The pieces one after another from offset, in as few calls as the system takes them.
  struct Piece {
    const void* data;
    std::size_t size;
  };
  bool write_pieces(std::uint64_t offset, std::span<const Piece> pieces) const;
  bool truncate(std::uint64_t size) const;
  long long size() const;
  // The open file's device and inode (as found when it was opened; they never change).
  bool identity(std::uint64_t& device, std::uint64_t& inode) const;

  // Exclusive byte-range locks. try_lock: true when taken.
  bool try_lock(std::uint64_t start, std::uint64_t length) const;
  // Waits for an exclusive (or shared) lock as long as the environment's bound: 0, kLocked when
  // the bound passed, or kErrRead/kErrWrite.
  int wait_lock(std::uint64_t start, std::uint64_t length) const;
  // A shared lock: readers of a structure that a writer changes under wait_lock.
  int wait_shared(std::uint64_t start, std::uint64_t length) const;
  void unlock(std::uint64_t start, std::uint64_t length) const;
  // True when another open file description holds a lock overlapping the range.
  bool locked_elsewhere(std::uint64_t start, std::uint64_t length) const;

 private:
  int wait_for(short type, std::uint64_t start, std::uint64_t length) const;
  bool hook() const;

  int fd_ = -1;
  bool writable_ = false;
  const FileEnv* env_ = nullptr;
  std::uint64_t device_ = 0, inode_ = 0;
};

// Runs the environment's hook before a change that is not a write through an OsFile (a rename);
// false when it makes the change fail.
bool before_change(const FileEnv* env);
// Waits for `take` to succeed within the environment's bound, pausing ever longer between tries.
bool within_bound(const FileEnv* env, const std::function<bool()>& take);

// Byte ranges the engine locks in a table file, far beyond any real data. Record r locks
// kLockBase + r; the append lock is kLockBase itself; a file lock covers the whole span.
inline constexpr std::uint64_t kLockBase = 0x40000000ull;
inline constexpr std::uint64_t kLockSpan = 0x3FFFFFFFull;
// The last byte of the span, held by a reader that rebuilds the table's lagging index: it
// conflicts with a file lock, as every other writer of the index does.
inline constexpr std::uint64_t kRebuildLock = kLockBase + kLockSpan - 1;
// The byte that serialises structural changes of a memo or index file.
inline constexpr std::uint64_t kMutateLock = 0x7FFFFFF0ull;
// The byte a temporary file is held by while its writer lives (beyond every other lock).
inline constexpr std::uint64_t kTempLock = 0x80000000ull;

}  // namespace qv::xbase::detail
