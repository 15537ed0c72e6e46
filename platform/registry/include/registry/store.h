// The registry's store as a C++ interface for tests and the host: where the hives live, forcing a
// re-read, exact stored bytes, counting open keys, and a hook that makes hive writes fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "kernel/types.h"

namespace qv::registry {

// The hive files of the current platform root: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
std::filesystem::path machine_hive_path();
std::filesystem::path user_hive_path();

// A number that stays the same only while no value of either hive has changed, here or in another
// process (each call catches up with the files first, cheaply when the watch saw nothing): what
// was read from the registry may be kept while it stays.
std::uint64_t change_count();

// Drops what this process holds of both hives, so the next call reads them from disk. A change
// made by another process, or by hand, is seen anyway (each call learns of it through a watch of
// the files); this is for tests that edit a hive file within one clock tick. Open handles stay open and go on naming
// their keys by path.
void reload();

// A value's type and exactly the bytes its writer stored (a query adds the NUL a text lacks; this
// does not), through a handle with KEY_QUERY_VALUE. The result is what RegQueryValueEx would give.
LONG stored_value(HKEY key, const char* name, DWORD& type, std::string& bytes);

// Open key handles of this process (the predefined roots are not counted).
size_t open_key_count();

// Test hook: while on, every change fails with ERROR_CANTWRITE before the disk is touched, as a
// full disk would fail it, and the registry stays as it was.
void set_writes_fail(bool fail);

}  // namespace qv::registry
