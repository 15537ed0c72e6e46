// The check at start: an ADDRESS table in an older layout is backed up and converted into the
// current layout, never losing what it held.
#pragma once

#include <string>

#include "kernel/types.h"
#include "xbase/context.h"

// The configured ADDRESS table: TRUE when it is missing (the first Open creates it), current, or
// has been converted; FALSE with the table left as it was otherwise.
BOOL UpgradeAddressDatabase();

namespace qv::contactbook {

// The same for a table path without extension, writing the new table in `context` (its rows are
// read in a read-only context of their own).
BOOL UpgradeAddressTable(const std::string& path, xbase::Context& context);

// Copies every plain file of a directory (not its subdirectories) into another, never replacing
// a file there: FALSE at the first copy that fails.
BOOL CopyAllFiles(const std::string& source, const std::string& destination);

// How many backup directories are tried: BACKUP, then BACKUP01 to BACKUP99.
inline constexpr int kBackupNames = 100;

}  // namespace qv::contactbook
