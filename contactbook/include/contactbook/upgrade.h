// The check at start: an ADDRESS table in an older layout is backed up and converted into the
// current layout, never losing what it held, even when the process dies half-way.
#pragma once

#include <functional>
#include <string>

#include "kernel/types.h"

// The ADDRESS table of a directory (for the configured one, qv::contactbook::TableDirectory of
// "Address Database"): TRUE when it is current or has been converted. FALSE when there is no
// table, its layout is unknown, it has no live row, another process is upgrading it, or a step
// failed; the directory then holds its table as it was (or, should putting it back fail too, the
// next call finishes the swap first), and a copy is in the backup directory when one was made.
BOOL UpgradeAddressDatabase(LPCSTR lpszDirectory);

// Copies every plain file of a directory (not its subdirectories) into another, never replacing
// a file there: FALSE at the first copy that fails.
BOOL CopyAllFiles(LPCSTR lpszSource, LPCSTR lpszDestination);
// Deletes the plain files of a directory that match a wildcard pattern: FALSE at the first
// deletion that fails; TRUE when nothing matches.
BOOL DeleteMatchingFiles(LPCSTR lpszDirectory, LPCSTR lpszPattern);

namespace qv::contactbook::testing {

// Called before each file operation of the upgrade (kinds "mkdir", "copy", "write", "move",
// "delete"; the path it changes); returning true makes the operation fail. Empty removes it.
using UpgradeFileHook = std::function<bool(const char* kind, const std::string& path)>;
void set_upgrade_file_hook(UpgradeFileHook hook);

}  // namespace qv::contactbook::testing
