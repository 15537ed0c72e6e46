// The process-wide owner of module states, registered classes and extension modules.
#pragma once

#include <string_view>

#include "mfc/app.h"
#include "mfc/object.h"

namespace qv::mfc {

// The executable or shared library that holds an address (NULL when none does, e.g. the heap).
// Give it code addresses or objects with internal linkage: an exported object that an
// executable uses is copied into the executable (a copy relocation) and would name that.
const void* module_of(const void* address);

// The module of the code that called the class library function this is used in.
#define QV_CALLER_MODULE() \
  ::qv::mfc::module_of(__builtin_extract_return_addr(__builtin_return_address(0)))

// A class registered by code in `module`.
void register_class(CRuntimeClass* cls, const void* module);
void unregister_class(CRuntimeClass* cls);

// The class named `name` among the classes the state sees: its own, then its chain's.
CRuntimeClass* find_class(const AFX_MODULE_STATE& state, std::string_view name);

// The library state of a module, or NULL.
AFX_MODULE_STATE* library_state_of_module(const void* module);

// LoadString through AfxFindResourceHandle for the string's block; the characters copied.
int load_string_through_chain(UINT id, char* buffer, int size);

}  // namespace qv::mfc
