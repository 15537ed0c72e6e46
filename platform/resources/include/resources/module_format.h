// The resource-module file: resources keyed by type, name and language, read and written whole.
// The byte layout is documented in src/module_format.cpp beside its reader and writer.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/types.h"

namespace qv::resources {

inline constexpr WORD kModuleFormatVersion = 1;

// A resource type or name: a 16-bit ordinal (1 to 0xFFFF) or a UTF-16 name, as in a Windows module.
class ResourceId {
 public:
  // Any integer; one outside 1..0xFFFF makes an id that the writer refuses.
  template <std::integral T>
  ResourceId(T ordinal) : ordinal_(ordinal >= 1 && ordinal <= 0xFFFF ? static_cast<WORD>(ordinal) : 0) {}
  ResourceId(std::u16string name) : name_(std::move(name)) {}
  ResourceId(const char16_t* name) : name_(name) {}

  bool is_name() const { return ordinal_ == 0; }
  WORD ordinal() const { return ordinal_; }
  const std::u16string& name() const { return name_; }

  friend bool operator==(const ResourceId&, const ResourceId&) = default;

 private:
  WORD ordinal_ = 0;  // 0 when the id is a name
  std::u16string name_;
};

// One resource to write.
struct ModuleResource {
  ResourceId type;
  ResourceId name;
  LANGID language = 0;
  std::vector<std::uint8_t> data;
};

// One resource of a validated module; data points into the module's bytes.
struct ModuleEntry {
  ResourceId type;
  ResourceId name;
  LANGID language = 0;
  std::span<const std::uint8_t> data;
  std::size_t record_offset = 0;  // where the entry's record sits in the module's bytes
};

// The module file for these resources. Throws std::invalid_argument for an ordinal 0, an empty name,
// a name with a NUL or longer than 0xFFFF characters, or the same type, name and language twice.
std::vector<std::uint8_t> write_module(std::span<const ModuleResource> resources);

// Every entry of a module, in file order; nullopt when any offset, length or field is invalid, with
// what is wrong in `problem` when given ("empty (0 bytes)", "no resource-module signature: ...",
// "resource 3 of 40: its 812 bytes at offset 9000 run past the end ...").
std::optional<std::vector<ModuleEntry>> parse_module(std::span<const std::uint8_t> bytes,
                                                     std::string* problem = nullptr);

// What is wrong with the resource module at a native path ("missing", "cannot be read", or what
// parse_module says); "" for a sound module. For a host that names the file of a failed lookup.
std::string module_file_problem(const std::filesystem::path& file);

}  // namespace qv::resources
