// INI files on disk: where a name lives, reading, and the atomic replace every write goes through.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/errors.h"
#include "kernel/paths.h"
#include "kernel/whole_file.h"
#include "profile/ini_file.h"

namespace qv::profile {

std::optional<std::filesystem::path> resolve_file(std::string_view file_name) {
  if (file_name.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  std::string windows_path(file_name);
  if (file_name.find_first_of("\\/:") == std::string_view::npos) windows_path = "C:\\windows\\" + windows_path;
  DWORD error = ERROR_PATH_NOT_FOUND;
  std::filesystem::path native = qv::kernel::to_native(windows_path, &error);
  if (native.empty()) {
    SetLastError(error);
    return std::nullopt;
  }
  return native;
}

IniDocument load_file(std::string_view file_name) {
  std::optional<std::filesystem::path> path = resolve_file(file_name);
  if (!path) return {};
  return IniDocument::parse(qv::kernel::read_whole_file(*path).value_or(std::string{}));
}

BOOL edit_file(std::string_view file_name, const std::function<bool(IniDocument&)>& edit) {
  std::optional<std::filesystem::path> path = resolve_file(file_name);
  if (!path) return FALSE;
  // Other processes edit the same files: the read, the edit and the write happen under one lock.
  // A missing directory holds no file to edit; an edit that changes nothing still succeeds.
  qv::kernel::WholeFileLock lock(*path);
  if (!lock.held() && lock.error() != ERROR_PATH_NOT_FOUND) return FALSE;
  std::optional<std::string> bytes = qv::kernel::read_whole_file(*path);
  if (!bytes) return FALSE;
  IniDocument doc = IniDocument::parse(*bytes);
  if (!edit(doc)) return TRUE;
  return qv::kernel::replace_file_atomically(lock, *path, doc.serialize()) ? TRUE : FALSE;
}

std::optional<std::string> read_value(std::string_view file_name, std::string_view section,
                                      std::string_view key) {
  return load_file(file_name).value(section, key);
}

BOOL write_value(std::string_view file_name, std::string_view section, std::string_view key,
                 std::optional<std::string_view> value) {
  if (!valid_section_name(section) || !valid_key_name(key) || (value && !valid_value(*value))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return edit_file(file_name, [&](IniDocument& doc) {
    return value ? doc.set_value(section, key, *value) : doc.remove_key(section, key);
  });
}

}  // namespace qv::profile
