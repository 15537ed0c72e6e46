// The resource search over a module's bytes, shared by the API functions and the fuzz targets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kernel/types.h"
#include "resources/module_format.h"

namespace qv::resources::detail {

// A type or name as the API receives it: MAKEINTRESOURCE, "#123" or a name in the ANSI code page.
struct ResourceQuery {
  WORD ordinal = 0;  // 0 for a name
  std::string name;
};
// nullopt for NULL, MAKEINTRESOURCE(0) or "".
std::optional<ResourceQuery> make_query(LPCSTR value);

// The entry FindResourceEx picks; nullptr with *error set to the Windows code when there is none.
const ModuleEntry* find_entry(const std::vector<ModuleEntry>& entries, const ResourceQuery& type,
                              const ResourceQuery& name, LANGID language, DWORD* error);

// String `id` of the module's string table; nullopt when its block or the string is missing.
std::optional<std::u16string> find_string(const std::vector<ModuleEntry>& entries, UINT id);

// The longest prefix of an ANSI text that fits `limit` bytes without splitting a double-byte character.
std::size_t fitting_prefix(std::string_view ansi, std::size_t limit);

}  // namespace qv::resources::detail
