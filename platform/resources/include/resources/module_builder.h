// Builds resource modules in code: tests make small modules with it, and the resource compiler
// writes its output through it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/types.h"
#include "resources/accelerators_icons.h"
#include "resources/dialog_template.h"
#include "resources/menu_template.h"
#include "resources/module_format.h"

namespace qv::resources {

// What the resource compiler gives resources that do not say otherwise: en-US.
inline constexpr LANGID kDefaultResourceLanguage = 0x0409;

// Resource type ordinals with Windows' RT_ values.
inline constexpr WORD kTypeBitmap = 2;
inline constexpr WORD kTypeIcon = 3;
inline constexpr WORD kTypeMenu = 4;
inline constexpr WORD kTypeDialog = 5;
inline constexpr WORD kTypeString = 6;
inline constexpr WORD kTypeAccelerator = 9;
inline constexpr WORD kTypeRcdata = 10;
inline constexpr WORD kTypeGroupIcon = 14;

// Every add_ throws std::invalid_argument when the resource cannot be stored (the same type, name
// and language twice, a string id above 0xFFFF or added twice, a template the writers refuse, a
// bitmap that is not a .bmp file).
class ModuleBuilder {
 public:
  // A string of the table; strings are grouped into RT_STRING blocks of 16 as Windows stores them.
  ModuleBuilder& add_string(UINT id, std::u16string_view text, LANGID language = kDefaultResourceLanguage);
  ModuleBuilder& add_dialog(ResourceId name, const DialogTemplate& dialog, LANGID language = kDefaultResourceLanguage);
  ModuleBuilder& add_menu(ResourceId name, const MenuTemplate& menu, LANGID language = kDefaultResourceLanguage);
  // The bytes of a .bmp file; stored without its 14-byte BITMAPFILEHEADER, as Windows stores them.
  ModuleBuilder& add_bitmap(ResourceId name, std::span<const std::uint8_t> bmp_file,
                            LANGID language = kDefaultResourceLanguage);
  ModuleBuilder& add_rcdata(ResourceId name, std::span<const std::uint8_t> bytes,
                            LANGID language = kDefaultResourceLanguage);
  // The images of a .ico file as RT_ICON resources (the next ordinals not taken) and their
  // directory as the RT_GROUP_ICON resource `name`.
  ModuleBuilder& add_icon(ResourceId name, std::span<const std::uint8_t> ico_file,
                          LANGID language = kDefaultResourceLanguage);
  ModuleBuilder& add_accelerators(ResourceId name, std::span<const Accelerator> table,
                                  LANGID language = kDefaultResourceLanguage);
  ModuleBuilder& add_raw(ResourceId type, ResourceId name, LANGID language, std::vector<std::uint8_t> bytes);

  // The module file: the resources in the order added, then the string blocks.
  std::vector<std::uint8_t> to_bytes() const;
  // Writes the module to a native path, replacing any file there only once it is complete.
  bool write_file(const std::filesystem::path& path) const;
  // Registers the module in memory (qv::kernel::load_data_module); FreeLibrary releases it.
  HMODULE load(std::string name = "memory-module") const;

 private:
  std::vector<ModuleResource> resources_;
  std::map<std::pair<LANGID, WORD>, std::array<std::u16string, 16>> string_blocks_;
  std::set<std::pair<LANGID, UINT>> string_ids_;
};

}  // namespace qv::resources
