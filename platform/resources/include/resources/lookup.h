// The bytes of resources in loaded modules, for the code that builds menus, dialogs and bitmaps
// from them (LoadMenu, CreateDialog, LoadBitmap and the like).
#pragma once

#include <cstdint>
#include <span>

#include "kernel/types.h"

namespace qv::resources {

// The resource that FindResourceEx would find (type and name as MAKEINTRESOURCE values, "#123"
// or names; the same language rules); empty when there is none (GetLastError says why) or the
// resource is empty. The bytes stay valid until the module is freed.
std::span<const std::uint8_t> find(HMODULE module, LPCSTR type, LPCSTR name, LANGID language = 0);

}  // namespace qv::resources
