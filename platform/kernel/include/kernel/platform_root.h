// The platform root: the one directory that holds the registry hives, drive C: and the spool.
// Layer-internal C++ interface; the Windows API names map their paths through it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qv::kernel {

// $QUORVANE_ROOT when set, else $XDG_DATA_HOME/quorvane, else ~/.local/share/quorvane.
// The directory and its drive_c/windows folder are created on first use.
std::filesystem::path platform_root();

// Replaces the root for this process (tests, the demo host). Areas that cache state per root
// (the registry) see the change on their next call.
void set_platform_root(const std::filesystem::path& root);

// Increments every time set_platform_root is called; lets caches notice a new root cheaply.
unsigned platform_root_generation();

}  // namespace qv::kernel
