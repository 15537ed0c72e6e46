// The module state's use of the resources area.
#include "resource_bridge.h"

#include "resources/resources.h"

namespace qv::mfc {

bool has_resource(HINSTANCE module, LPCSTR name, LPCSTR type) { return FindResourceA(module, name, type) != nullptr; }

int load_string(HINSTANCE module, UINT id, LPSTR buffer, int size) { return LoadStringA(module, id, buffer, size); }

}  // namespace qv::mfc
