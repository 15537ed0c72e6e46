// A fixture for the class library's window tests: a fresh platform root, a resource module of
// the test's own made with the module builder and current while the test runs, and the window
// manager and the temporary objects reset after it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mfc/windows.h"
#include "resources/module_builder.h"
#include "temp_root.h"

namespace qv::mfc::test {

namespace res = qv::resources;

// A template item of a predefined class (0x80 button, 0x81 edit, 0x82 static, 0x83 list box,
// 0x85 combo box) at (x, y) in dialog units.
res::DialogItem item(WORD class_ordinal, int id, DWORD style, std::u16string title = u"", SHORT x = 4, SHORT y = 4,
                     SHORT cx = 60, SHORT cy = 12);
// A dialog template with a font, a caption and the items.
res::DialogTemplate dialog(std::u16string caption, std::vector<res::DialogItem> items, DWORD style = 0);

class WinTest : public ::testing::Test {
 protected:
  WinTest();
  ~WinTest() override;

  // Builds the module from builder_ and makes it the current resource handle.
  void LoadResources();

  qv::test::TempRoot root_;
  res::ModuleBuilder builder_;
  HMODULE module_ = nullptr;
  HINSTANCE saved_resources_ = nullptr;
};

}  // namespace qv::mfc::test
