// The module state's use of the resources area.
#include "resource_bridge.h"

namespace qv::mfc {

bool has_resource(HINSTANCE module, LPCSTR name, LPCSTR type) {
  (void)module;
  (void)name;
  (void)type;
  return false;
}

int load_string(HINSTANCE module, UINT id, LPSTR buffer, int size) {
  (void)module;
  (void)id;
  if (size > 0) buffer[0] = '\0';
  return 0;
}

}  // namespace qv::mfc
