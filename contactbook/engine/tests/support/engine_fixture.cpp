// The engine tests' fixture.
#include "engine_fixture.h"

#include "kernel/files.h"
#include "kernel/modules.h"
#include "mfc/app.h"
#include "qvhelp/qvhelp.h"
#include "resources/module_builder.h"

namespace contactbook::test {

// Prepares the process-wide state the engine reads: product name, resource handle and default
// directory. The fixture and TestStrings both save the current resource handle, install their own
// module and put the old handle back before freeing it, so nested uses must end in reverse order.
EngineTest::EngineTest() {
  qvhelpSetProductName("Quorvane");
  resources_ = LoadLibraryA(CONTACTBOOK_PRODUCT_MODULE);
  previous_resources_ = AfxGetResourceHandle();
  AfxSetResourceHandle(resources_);
  CreateDirectoryA(kDataDir, nullptr);
  qvhelpSetRegistryLocalString("", "DefaultDir", kDataDir);
}

EngineTest::~EngineTest() {
  AfxSetResourceHandle(previous_resources_);
  if (resources_) FreeLibrary(resources_);
}

// Drops the three characters of the drive prefix, so C:\QVDATA\A.DBF becomes QVDATA/A.DBF under
// the root's drive C.
std::filesystem::path EngineTest::native(const std::string& windows_path) const {
  std::string rest = windows_path.substr(3);
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  return root_.drive_c() / rest;
}

TestStrings::TestStrings(std::initializer_list<std::pair<UINT, const char*>> strings)
    : TestStrings(std::vector<std::pair<UINT, const char*>>(strings)) {}

TestStrings::TestStrings(const std::vector<std::pair<UINT, const char*>>& strings) {
  qv::resources::ModuleBuilder builder;
  for (const auto& [id, text] : strings) {
    std::u16string wide;
    // Going through unsigned char keeps high bytes from being sign-extended: 0xE9 becomes 0x00E9,
    // not 0xFFE9.
    for (const char* p = text; *p; ++p) wide += static_cast<char16_t>(static_cast<unsigned char>(*p));
    builder.add_string(id, wide);
  }
  module_ = builder.load("test-strings.dll");
  previous_ = AfxGetResourceHandle();
  AfxSetResourceHandle(module_);
}

TestStrings::~TestStrings() {
  AfxSetResourceHandle(previous_);
  if (module_) FreeLibrary(module_);
}

}  // namespace contactbook::test
