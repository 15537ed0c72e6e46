// A resource library made by a test, written under the platform root and named as the service's
// "ResourceDll", so that the next start of the service loads it in place of the product's.
#pragma once

#include <string>

#include "resources/module_builder.h"
#include "temp_root.h"

namespace contactbook::test {

// Writes the module to C:\<fileName> and points the setting at it.
void UseResourceLibrary(const qv::resources::ModuleBuilder& module, const qv::test::TempRoot& root,
                        const std::string& fileName);

}  // namespace contactbook::test
