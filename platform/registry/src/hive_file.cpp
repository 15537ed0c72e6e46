// Hive files on disk: stamps, reads, and the locked atomic replace.
#include "hive_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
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

// The lock file holds two little-endian 8-byte numbers: the change counter, bumped by every
// change, and the rewrite counter, bumped by every whole write. A file of 8 bytes (an older one)
// reads a rewrite counter of 0.
struct Counters {
  uint64_t changes = 0;
  uint64_t rewrites = 0;
};

Counters read_counters(int fd) {
  unsigned char b[16] = {};
  ssize_t n;
  do {
    n = ::pread(fd, b, sizeof b, 0);
  } while (n < 0 && errno == EINTR);
  Counters c;
  for (int i = 7; i >= 0; --i) c.changes = (c.changes << 8) | b[i];
  for (int i = 15; i >= 8; --i) c.rewrites = (c.rewrites << 8) | b[i];
  return c;
}

Counters read_counters(const std::filesystem::path& lock_path) {
  Fd fd(::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC));
  return fd.get() < 0 ? Counters{} : read_counters(fd.get());
}

// Bumps the change counter, and the rewrite counter when rewrite is set; the new values go into
// stamp.
void bump_counters(int fd, bool rewrite, FileStamp& stamp) {
  Counters c = read_counters(fd);
  ++c.changes;
  if (rewrite) ++c.rewrites;
  unsigned char b[16];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(c.changes >> (8 * i));
  for (int i = 0; i < 8; ++i) b[8 + i] = static_cast<unsigned char>(c.rewrites >> (8 * i));
  ssize_t n;
  do {
    n = ::pwrite(fd, b, sizeof b, 0);
  } while (n < 0 && errno == EINTR);
  stamp.counter = c.changes;
  stamp.rewrites = c.rewrites;
}

void fill_stamp(const struct stat& st, FileId& stamp) {
  stamp.exists = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void stat_into(const std::filesystem::path& path, FileId& id) {
  id = FileId{};
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) fill_stamp(st, id);
}

// The file's bytes from offset on, and its identity. A missing file reads as empty;
// ERROR_CANTREAD when it exists but cannot be read (id is then the file's as far as it is known).
LONG read_file(const std::filesystem::path& path, std::string& bytes, FileId& id, uint64_t offset = 0) {
  bytes.clear();
  id = FileId{};
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // A root whose directory is missing holds no hive either.
    if (errno == ENOENT || errno == ENOTDIR) return ERROR_SUCCESS;
    stat_into(path, id);
    return ERROR_CANTREAD;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return ERROR_CANTREAD;
  fill_stamp(st, id);
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxHiveFileSize) return ERROR_CANTREAD;
  if (offset >= static_cast<uint64_t>(st.st_size)) return ERROR_SUCCESS;
  bytes.resize(static_cast<size_t>(st.st_size - offset));
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd.get(), bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ERROR_CANTREAD;
    if (n == 0) break;  // shrank under us: what we have is what the file held
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return ERROR_SUCCESS;
}

// The length of the journal's records that end with their blank line.
size_t whole_records(std::string_view journal) {
  const size_t end = journal.rfind("\n\n");
  return end == std::string_view::npos ? 0 : end + 2;
}

std::function<void(testing::JournalStep)>& journal_step_hook() {
  static std::function<void(testing::JournalStep)> hook;
  return hook;
}

void journal_step(testing::JournalStep step) {
  if (journal_step_hook()) journal_step_hook()(step);
}

bool write_all_at(int fd, std::string_view bytes, uint64_t offset) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void set_hive_writes_fail(bool fail) { g_fail_writes.store(fail); }

std::atomic<uint64_t> g_journal_threshold{kJournalThreshold};

uint64_t journal_threshold() { return g_journal_threshold.load(); }

void testing::set_journal_threshold(uint64_t bytes) { g_journal_threshold.store(bytes); }

void testing::set_journal_step_hook(std::function<void(JournalStep)> hook) { journal_step_hook() = std::move(hook); }

HiveFile::HiveFile(std::filesystem::path path)
    : path_(std::move(path)), lock_path_(path_.string() + ".lock"), journal_path_(path_.string() + ".journal") {}

FileStamp HiveFile::stamp() const {
  FileStamp s;
  const Counters c = read_counters(lock_path_);
  s.counter = c.changes;
  s.rewrites = c.rewrites;
  stat_into(path_, s);
  stat_into(journal_path_, s.journal);
  return s;
}

HiveFile::Lock::~Lock() {
  if (fd_ >= 0) ::close(fd_);
}

LONG HiveFile::load(std::string_view root_name, ParsedHive& parsed, FileStamp& stamp, std::string& problem,
                    uint64_t* journal_used) const {
  stamp = FileStamp{};
  const Counters c = read_counters(lock_path_);
  stamp.counter = c.changes;
  stamp.rewrites = c.rewrites;
  auto unreadable = [&](const FileId& id, const char* what) {
    problem = std::string(what) + (id.size > kMaxHiveFileSize ? "cannot be read: larger than the 64 MB a hive may be"
                                                              : "cannot be read");
    return ERROR_CANTREAD;
  };
  stat_into(journal_path_, stamp.journal);  // known even when the hive goes unread
  std::string bytes;
  if (read_file(path_, bytes, stamp) != ERROR_SUCCESS) return unreadable(stamp, "");
  // A hive that exists holds at least its header: an empty file lost what it held.
  if (stamp.exists && bytes.empty()) {
    problem = "empty (0 bytes): a hive holds at least its header, so what it held is lost";
    return ERROR_BADDB;
  }
  parsed = parse_hive(bytes, root_name);
  if (!parsed.whole()) {
    problem = "line " + std::to_string(parsed.first_bad_line) + ": " + parsed.problem;
    return ERROR_BADDB;
  }
  if (read_file(journal_path_, bytes, stamp.journal) != ERROR_SUCCESS)
    return unreadable(stamp.journal, "its journal ");
  const size_t used = whole_records(bytes);
  ParsedHive journal = parse_hive(std::string_view(bytes).substr(0, used), root_name);
  if (!journal.whole()) {
    problem = "its journal " + journal_path_.filename().string() + ": line " + std::to_string(journal.first_bad_line) +
              ": " + journal.problem;
    return ERROR_BADDB;
  }
  set_values_of(parsed.root, journal.root);
  if (journal_used) *journal_used = used;
  return ERROR_SUCCESS;
}

bool HiveFile::catch_up(std::string_view root_name, Key& root, const FileStamp& known, uint64_t& journal_used,
                        FileStamp& stamp) const {
  stamp = this->stamp();
  if (static_cast<const FileId&>(stamp) != static_cast<const FileId&>(known) || stamp.rewrites != known.rewrites ||
      !stamp.journal.exists || stamp.journal.size < journal_used)
    return false;
  if (known.journal.exists
          ? stamp.journal.device != known.journal.device || stamp.journal.inode != known.journal.inode
          : journal_used != 0)
    return false;
  std::string tail;
  FileId id;
  if (read_file(journal_path_, tail, id, journal_used) != ERROR_SUCCESS || id.inode != stamp.journal.inode)
    return false;
  const size_t used = whole_records(tail);
  // Records that follow others are no file of their own: a header there is damage. A tail read
  // from the start is the whole journal, read as a load reads it.
  ParsedHive added = parse_hive(std::string_view(tail).substr(0, used), root_name, journal_used > 0);
  if (!added.whole()) return false;
  set_values_of(root, added.root);
  journal_used += used;
  stamp.journal = id;
  return true;
}

namespace {

// A hive's file that refuses a write is named with the system's reason, once per process and
// reason, so the failure of the Reg... call that follows says which file stands in the way.
void tell_refused(const std::filesystem::path& file, const char* what, int err) {
  static std::mutex mutex;
  static std::set<std::string> told;
  const std::string note = "registry: " + file.string() + ": " + what + " (" + std::strerror(err) + ")\n";
  std::lock_guard guard(mutex);
  if (told.insert(note).second) OutputDebugStringA(note.c_str());
}

}  // namespace

LONG HiveFile::lock(Lock& lock, qv::kernel::LockMode mode) const {
  const bool reader = mode == qv::kernel::LockMode::shared;
  const int fd = reader ? ::open(lock_path_.c_str(), O_RDONLY | O_CLOEXEC)
                        : ::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 && reader) return ERROR_SUCCESS;
  if (fd < 0) {
    const int err = errno;
    tell_refused(lock_path_, "the hive's lock file cannot be opened; nothing is written to the hive", err);
    return write_error(qv::kernel::error_from_errno(err));
  }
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
  errno = 0;
  const bool replaced = qv::kernel::replace_file_atomically(path_, bytes);
  const int err = errno;
  const DWORD error = GetLastError();
  SetLastError(saved_error);
  if (!replaced) {
    tell_refused(path_, "the hive cannot be written; the change is not made", err ? err : EIO);
    return write_error(error);
  }

  // The hive now holds the journal's sets; one that outlives a kill here sets them again.
  journal_step(testing::JournalStep::removing);
  ::unlink(journal_path_.c_str());
  stamp = FileStamp{};
  bump_counters(lock.fd_, true, stamp);
  stat_into(path_, stamp);
  stat_into(journal_path_, stamp.journal);
  return ERROR_SUCCESS;
}

LONG HiveFile::append(const Lock& lock, std::string_view record, uint64_t& journal_used, FileStamp& stamp) const {
  if (g_fail_writes.load()) return ERROR_CANTWRITE;
  struct stat hive {};
  const mode_t mode = ::stat(path_.c_str(), &hive) == 0 ? (hive.st_mode & 0777) : 0600;
  Fd fd(::open(journal_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode));
  if (fd.get() < 0) return write_error(qv::kernel::error_from_errno(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return ERROR_CANTWRITE;
  const bool fresh = journal_used == 0;
  auto fail = [&](int err) {
    // What was added goes again; a journal made for this record goes with it.
    if (fresh) {
      ::unlink(journal_path_.c_str());
    } else if (::ftruncate(fd.get(), static_cast<off_t>(journal_used)) != 0) {
      // Left as it is, the part written is cut off by the next writer, as after a kill.
    }
    return write_error(qv::kernel::error_from_errno(err));
  };
  // A record a killed writer left unfinished was never acknowledged.
  if (static_cast<uint64_t>(st.st_size) > journal_used && ::ftruncate(fd.get(), static_cast<off_t>(journal_used)) != 0)
    return fail(errno);
  journal_step(testing::JournalStep::cut);
  if (!write_all_at(fd.get(), record, journal_used)) return fail(errno ? errno : ENOSPC);
  journal_step(testing::JournalStep::written);
  if (::fdatasync(fd.get()) != 0) return fail(errno);
  if (fresh) {
    // A new journal is kept only once its directory entry is on disk too.
    Fd dir(::open(path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || ::fsync(dir.get()) != 0) return fail(errno);
  }
  journal_step(testing::JournalStep::synced);
  journal_used += record.size();
  bump_counters(lock.fd_, false, stamp);
  if (::fstat(fd.get(), &st) == 0) fill_stamp(st, stamp.journal);
  return ERROR_SUCCESS;
}

}  // namespace qv::registry
