// Checks that a built code library exports functions under their own (unmangled) names.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "kernel/modules.h"

namespace qv::test {

struct NamedExport {
  const char* name;
  FARPROC function;  // the function as the test links it
};

// Through the generic function pointer type void (*)(), which any function pointer converts to
// and from without a cast between incompatible function types.
using AnyFunction = void (*)();

#define QV_NAMED_EXPORT(function) \
  ::qv::test::NamedExport { #function, reinterpret_cast<FARPROC>(reinterpret_cast<::qv::test::AnyFunction>(&function)) }

// An export by name as the generic function pointer, for the caller to cast to its own type.
inline AnyFunction find_export(HMODULE module, const char* name) {
  return reinterpret_cast<AnyFunction>(GetProcAddress(module, name));
}

// Loads the library by its absolute path (code libraries load no other way) and expects each
// name to resolve to that very function. The caller frees the module.
inline HMODULE expect_named_exports(const char* library, std::initializer_list<NamedExport> exports) {
  HMODULE module = LoadLibraryA(library);
  EXPECT_NE(module, nullptr) << library;
  if (module == nullptr) return nullptr;
  for (const NamedExport& e : exports) EXPECT_EQ(GetProcAddress(module, e.name), e.function) << e.name;
  return module;
}

}  // namespace qv::test
