// Files that are read and written whole (registry hives, INI files, the call log): an atomic
// replace that never loses the previous file, and a read that tells "missing" from "unreadable".
// Layer-internal C++ interface over native paths; map Windows paths with to_native first.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/types.h"

namespace qv::kernel {

// The Windows error for an errno value.
DWORD error_from_errno(int err);

// Writes bytes to a temporary file beside target, fsyncs it, keeps target's permission bits and
// renames it over target, then fsyncs the directory. On failure the temporary file is removed,
// target is untouched, the last error is set and the result is false.
bool replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// The whole file; "" for a missing file; nullopt (last error set) when it exists but cannot be read,
// so a caller never replaces a file it could not read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace qv::kernel
