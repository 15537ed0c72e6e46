// A fixture for the address book windows' tests: a fresh platform root, the windows' own test
// resources (compiled by rescomp) or a module made with the builder as the current resource
// handle, an application object with a help file, and the window manager reset afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mfc/windows.h"
#include "resources/module_builder.h"
#include "temp_root.h"

namespace contactbook::test {

namespace res = qv::resources;

// A template item of a predefined class ordinal (0x80 button, 0x81 edit, 0x82 static, ...).
res::DialogItem item(WORD class_ordinal, int id, DWORD style, std::u16string title = u"", SHORT x = 4, SHORT y = 4);
// A template with the dialog font.
res::DialogTemplate dialog(std::u16string caption, std::vector<res::DialogItem> items, DWORD style);

class WindowsTest : public ::testing::Test {
 protected:
  WindowsTest();
  ~WindowsTest() override;

  // Makes the module built from builder_ the current resource handle.
  void UseBuilder();
  // Makes the rescomp-compiled test module the current resource handle.
  void UseCompiled();
  // The trace lines written since the trace facility started (level 4 and below).
  void StartTrace();
  std::vector<std::string> trace_;

  qv::test::TempRoot root_;
  res::ModuleBuilder builder_;

 private:
  HMODULE module_ = nullptr;
  HINSTANCE previous_resources_ = nullptr;
  CWinApp app_{"contactbook windows test"};
  bool tracing_ = false;
};

}  // namespace contactbook::test
