// How the kernel's module table and the resource loader share data modules.
// A file whose first bytes are kResourceModuleSignature loads as data (a resource module) and never
// runs code; any other file loads only as a shared object by absolute path.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/types.h"

namespace qv::kernel {

// An array of its own, so every library sees one object (a view over a literal may see
// different copies of the literal in different shared objects).
inline constexpr char kResourceModuleSignatureBytes[8] = {'Q', 'V', 'R', 'E', 'S', 'M', 'O', 'D'};
inline constexpr std::string_view kResourceModuleSignature{kResourceModuleSignatureBytes, 8};

// The bytes of a loaded resource module; empty for code modules and unknown handles.
std::span<const std::uint8_t> module_data(HMODULE module);

// The data module whose bytes hold the address, or NULL: how a template handed over by pointer
// alone (CreateDialogIndirect, LoadMenuIndirect) is read within the resource it came from.
HMODULE data_module_at(const void* address);

// Registers an in-memory resource module (tests, builders) under a name; FreeLibrary releases it.
// Returns NULL when the bytes do not start with the signature.
HMODULE load_data_module(std::vector<std::uint8_t> bytes, std::string name);

// Modules loaded and not yet freed (LoadLibrary counts, the host's own module excluded).
std::size_t live_module_count();

}  // namespace qv::kernel
