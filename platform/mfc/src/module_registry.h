// The process-wide owner of module states, registered classes and extension modules.
#pragma once

#include <string_view>

#include "mfc/app.h"
#include "mfc/object.h"

namespace qv::mfc {

// The executable or shared library that holds an address (NULL when none does, e.g. the heap).
const void* module_of(const void* address);

void register_class(CRuntimeClass* cls);
void unregister_class(CRuntimeClass* cls);

// The class named `name` among the classes the state sees: its own, then its chain's.
CRuntimeClass* find_class(const AFX_MODULE_STATE& state, std::string_view name);

// The library state whose module holds `address`, or NULL.
AFX_MODULE_STATE* library_state_holding(const void* address);

// LoadString through AfxFindResourceHandle for the string's block; the characters copied.
int load_string_through_chain(UINT id, char* buffer, int size);

}  // namespace qv::mfc
