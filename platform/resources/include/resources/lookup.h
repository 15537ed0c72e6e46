// The bytes of resources in loaded modules, for the code that builds menus, dialogs and bitmaps
// from them (LoadMenu, CreateDialog, LoadBitmap and the like).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "kernel/types.h"

namespace qv::resources {

// The resource that FindResourceEx would find (type and name as MAKEINTRESOURCE values, "#123"
// or names; the same language rules); empty when there is none (GetLastError says why) or the
// resource is empty. The bytes stay valid until the module is freed.
std::span<const std::uint8_t> find(HMODULE module, LPCSTR type, LPCSTR name, LANGID language = 0);

// Where bytes handed over by pointer alone (LockResource's answer to CreateDialogIndirect or
// LoadMenuIndirect) lie in a loaded module: the bytes from the pointer to the end of the
// resource that holds them (to the module's end when no resource does), and which resource that
// is (empty when none). Empty for memory outside every module.
struct ResourceExtent {
  HMODULE module = nullptr;
  std::span<const std::uint8_t> rest;
  std::string resource;
};
std::optional<ResourceExtent> resource_extent(const void* address);

// Names the module's file on the debug output with what is wrong with one of its resources
// ("resources: <file>: <what>; it cannot be used"), once per file, size and problem.
void report_resource_damage(HMODULE module, const std::string& what);

// For a caller that cannot do without the resource: names the module's file as above with the
// resource it lacks ("the bitmap 265 is missing"; `bytes` empty, `why` empty) or cannot read ("the
// bitmap 265 (1064 bytes): its rows run past its end"). Nothing for a null handle or a module that
// is no resource module; a module whose table is damaged was named when it was first read.
void report_unusable_resource(HMODULE module, LPCSTR type, LPCSTR name, std::span<const std::uint8_t> bytes,
                              const std::string& why);

}  // namespace qv::resources
