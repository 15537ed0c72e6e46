// Repairing a platform root whose hives are damaged: for the host's set-up (qvhost setup --repair).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "kernel/types.h"

namespace qv::registry {

struct HiveRepair {
  std::filesystem::path hive;      // the hive file
  std::filesystem::path moved_to;  // where the damaged hive (or, with no hive, its journal) is now
  std::string problem;             // why ("line 3: malformed value", "cannot be read")
};

// Checks system.reg and user.reg of the platform root at root. Each that exists and does not
// parse whole with its journal, or cannot be read, is renamed under its lock to "<hive>.damaged-N"
// (N from 1: the first name not taken, so an earlier copy is never overwritten), its journal
// likewise to "<hive>.journal.damaged-N", and an empty hive takes its place. Nothing is deleted. ERROR_SUCCESS, with what was moved in repaired (empty for a sound
// root); else the error of the first hive that could not be repaired.
LONG repair_hives(const std::filesystem::path& root, std::vector<HiveRepair>& repaired);

}  // namespace qv::registry
