// Moving damaged hives aside and starting them afresh.
#include "registry/repair.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "hive_file.h"
#include "kernel/errors.h"
#include "kernel/whole_file.h"

namespace qv::registry {
namespace {

constexpr int kMaxDamagedCopies = 100000;

// Renames from to a name that was free; never replaces a file.
bool rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to, int& err) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  err = errno;
  if (err != EINVAL && err != ENOSYS) return false;
  // A file system without RENAME_NOREPLACE: a hard link fails the same way on a taken name.
  if (::link(from.c_str(), to.c_str()) != 0) {
    err = errno;
    return false;
  }
  ::unlink(from.c_str());
  return true;
}

LONG move_aside(const std::filesystem::path& hive, std::filesystem::path& moved_to) {
  for (int n = 1; n <= kMaxDamagedCopies; ++n) {
    moved_to = hive.string() + ".damaged-" + std::to_string(n);
    int err = 0;
    if (rename_without_replacing(hive, moved_to, err)) return ERROR_SUCCESS;
    if (err != EEXIST) return static_cast<LONG>(qv::kernel::error_from_errno(err));
  }
  return ERROR_ALREADY_EXISTS;
}

}  // namespace

LONG repair_hives(const std::filesystem::path& root, std::vector<HiveRepair>& repaired) {
  repaired.clear();
  for (const HiveName& name : kHiveNames) {
    const HiveFile file(root / name.file_name);
    HiveFile::Lock lock;
    if (LONG r = file.lock(lock); r != ERROR_SUCCESS) return r;
    ParsedHive parsed;
    FileStamp stamp;
    HiveRepair repair{file.path(), {}, {}};
    if (file.load(name.root_name, parsed, stamp, repair.problem) == ERROR_SUCCESS) continue;
    // The journal holds sets on the damaged hive: it goes aside with it, as "<hive>.journal.damaged-N".
    std::filesystem::path journal_moved_to;
    if (stamp.journal.exists) {
      if (LONG r = move_aside(file.journal_path(), journal_moved_to); r != ERROR_SUCCESS) return r;
    }
    if (stamp.exists) {
      if (LONG r = move_aside(file.path(), repair.moved_to); r != ERROR_SUCCESS) return r;
    } else {
      repair.moved_to = journal_moved_to;
    }
    repaired.push_back(repair);
    // Other processes see the fresh hive by the change counter the replace bumps.
    if (LONG r = file.replace(lock, write_hive(Key{}, name.root_name), stamp); r != ERROR_SUCCESS) return r;
  }
  return ERROR_SUCCESS;
}

}  // namespace qv::registry
