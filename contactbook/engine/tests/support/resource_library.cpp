// A test's resource library as the service's.
#include "resource_library.h"

#include <gtest/gtest.h>

#include "qvhelp/qvhelp.h"

namespace contactbook::test {

// Writes the module before it points the setting at it; a failed write returns early and leaves
// the setting as it was.
void UseResourceLibrary(const qv::resources::ModuleBuilder& module, const qv::test::TempRoot& root,
                        const std::string& fileName) {
  ASSERT_TRUE(module.write_file(root.drive_c() / fileName));
  ASSERT_TRUE(qvhelpSetRegistryLocalString("\\Contactbook", "ResourceDll", ("C:\\" + fileName).c_str()));
}

}  // namespace contactbook::test
