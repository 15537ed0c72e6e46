// The engine tests' fixture.
#include "engine_fixture.h"

#include "kernel/files.h"
#include "kernel/modules.h"
#include "mfc/app.h"
#include "qvhelp/qvhelp.h"

namespace contactbook::test {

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

std::filesystem::path EngineTest::native(const std::string& windows_path) const {
  std::string rest = windows_path.substr(3);
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  return root_.drive_c() / rest;
}

}  // namespace contactbook::test
