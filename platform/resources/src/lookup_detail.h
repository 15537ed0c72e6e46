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

// Of the entries of one type and name, in file order, the one of the language FindResourceEx
// prefers for `language` (the first when none is of a preferred language); nullptr when empty.
const ModuleEntry* pick_language(std::span<const ModuleEntry* const> candidates, LANGID language);

// The longest prefix of an ANSI text that fits `limit` bytes without splitting a double-byte character.
std::size_t fitting_prefix(std::string_view ansi, std::size_t limit);

}  // namespace qv::resources::detail
