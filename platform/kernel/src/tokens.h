// Pointer-sized handle values that are never valid addresses and never repeat (internal).
#pragma once

#include <cstdint>

namespace qv::kernel {

// A fresh value inside a reserved, inaccessible address range; 0 when the range is used up.
std::uintptr_t new_token();

}  // namespace qv::kernel
