// What the module state takes from the resources area.
#pragma once

#include "kernel/types.h"

namespace qv::mfc {

bool has_resource(HINSTANCE module, LPCSTR name, LPCSTR type);
// LoadString with Windows semantics: at most size - 1 characters and the NUL; 0 when missing.
int load_string(HINSTANCE module, UINT id, LPSTR buffer, int size);

}  // namespace qv::mfc
