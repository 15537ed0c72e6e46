// Moving damaged hives aside and starting them afresh.
#include "registry/repair.h"

#include "hive_file.h"
#include "kernel/errors.h"
#include "kernel/whole_file.h"

namespace qv::registry {
namespace {

LONG move_aside(const std::filesystem::path& file, std::filesystem::path& moved_to) {
  return static_cast<LONG>(qv::kernel::move_aside_numbered(file, ".damaged-", moved_to));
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
