// Windows paths mapped onto the native file system: C: is <root>/drive_c, Z: is /, a path that
// starts with / is native; `\` and `/` both separate; each existing component is found ignoring
// case, and new names keep the case they are given.
// Layer-internal C++ interface; the file API maps every path it is given through it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "kernel/types.h"

namespace qv::kernel {

// Upper case of one byte for file names: ASCII and the Windows-1252 letters (Latin-1 range plus
// the four letters in 0x80-0x9F). Independent of the selected ANSI code page on purpose, so the
// same name always finds the same file.
unsigned char fold_upper(unsigned char c);
bool equal_nocase(std::string_view a, std::string_view b);
// <0, 0, >0 after folding both sides.
int compare_nocase(std::string_view a, std::string_view b);

// Windows wildcard match of one file name, ignoring case: `*` any run, `?` one character
// (or nothing before a dot or at the end), `*.*` every name, `*.` names without an extension.
bool wildcard_match(std::string_view pattern, std::string_view name);

// The absolute Windows form of a path ("C:\DATA\X.DBF"): `/` made `\`, "." and ".." resolved,
// trailing dots and spaces of components dropped, a relative path taken against the current
// directory, a native path (leading /) put on Z:. No file system access. nullopt for an empty
// path and for UNC or device paths, which the layer does not map.
std::optional<std::string> full_windows_path(std::string_view path);

// The native path of a Windows path, each existing component found ignoring case (the exact name
// wins; among several matches the first in byte order). Empty on failure, with *error set to
// ERROR_PATH_NOT_FOUND (unmappable path, drive other than C: or Z:), ERROR_INVALID_NAME
// (a component with one of <>:"|?* or a control character) or ERROR_FILENAME_EXCED_RANGE
// (the Windows form is MAX_PATH or longer).
// With `found`, it receives the lstat of the path when the whole path exists as given (st_mode
// is 0 otherwise).
std::filesystem::path to_native(std::string_view windows_path, DWORD* error = nullptr, struct ::stat* found = nullptr);

// The Windows path of a native one: below <root>/drive_c it is on C:, anything else on Z:.
// A relative native path is taken against the process's native working directory.
std::string to_windows(const std::filesystem::path& native);

// The current directory (GetCurrentDirectory): a full Windows path without a trailing backslash
// except at a drive root. It starts as C:\ and returns there whenever the platform root changes.
std::string current_directory();
// Sets it after checking that the directory exists; false with the last error set otherwise.
bool set_current_directory(std::string_view path);

}  // namespace qv::kernel
