// Fuzzes a hive's journal and lock file as a second process finds them: the input is the hive, its
// journal, its lock file (the change counters) and a record another writer appends, joined by the
// part marker. A reader that loaded the hive catches up with the appended record; what it then
// holds, and the files' stamp it then knows, must be what a fresh load reads. Each change bumps the change counter by one, and a whole
// write the rewrite counter too, whatever the lock file held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "hive_file.h"
#include "kernel/errors.h"
#include "regedit_format.h"

namespace {

constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE";

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = qv::fuzz::split_parts(data, size, 4);
  const auto dir = qv::fuzz::scratch_dir() / "hive";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const auto path = dir / "system.reg";
  qv::fuzz::write_file(path, parts[0]);
  qv::fuzz::write_file(path.string() + ".journal", parts[1], true);
  qv::fuzz::write_file(path.string() + ".lock", parts[2], true);

  const qv::registry::HiveFile reader(path), writer(path);
  qv::registry::ParsedHive held;
  qv::registry::FileStamp stamp;
  std::string problem;
  uint64_t used = 0;
  if (reader.load(kRoot, held, stamp, problem, &used) != ERROR_SUCCESS) return 0;

  // Another process appends a record the way every writer does.
  {
    qv::registry::ParsedHive theirs;
    qv::registry::FileStamp their_stamp;
    uint64_t their_used = 0;
    check(writer.load(kRoot, theirs, their_stamp, problem, &their_used) == ERROR_SUCCESS);
    qv::registry::HiveFile::Lock lock;
    if (writer.lock(lock) != ERROR_SUCCESS) return 0;
    const qv::registry::FileStamp before = writer.stamp();
    const std::string_view record(reinterpret_cast<const char*>(parts[3].data()), parts[3].size());
    if (writer.append(lock, record, their_used, their_stamp) == ERROR_SUCCESS) {
      check(their_stamp.counter == before.counter + 1 && their_stamp.rewrites == before.rewrites);
      check(writer.stamp() == their_stamp);
    }
  }

  qv::registry::FileStamp caught;
  if (reader.catch_up(kRoot, held.root, stamp, used, caught)) {
    qv::registry::ParsedHive fresh;
    qv::registry::FileStamp fresh_stamp;
    uint64_t fresh_used = 0;
    check(reader.load(kRoot, fresh, fresh_stamp, problem, &fresh_used) == ERROR_SUCCESS);
    // A blank line that starts a record cut short counts with the whole records before it for a
    // fresh load, not for the catch-up, which reads from the record's start: either cut is sound.
    check(fresh.root == held.root && fresh_used >= used && fresh_stamp == caught);
  }

  // A whole write folds the journal in.
  qv::registry::HiveFile::Lock lock;
  if (writer.lock(lock) != ERROR_SUCCESS) return 0;
  qv::registry::ParsedHive now;
  if (writer.load(kRoot, now, stamp, problem, &used) != ERROR_SUCCESS) return 0;
  const qv::registry::FileStamp before = writer.stamp();
  qv::registry::FileStamp after;
  if (writer.replace(lock, qv::registry::write_hive(now.root, kRoot), after) == ERROR_SUCCESS) {
    check(after.counter == before.counter + 1 && after.rewrites == before.rewrites + 1);
    qv::registry::ParsedHive again;
    check(writer.load(kRoot, again, stamp, problem, &used) == ERROR_SUCCESS && again.root == now.root);
  }
  return 0;
}
