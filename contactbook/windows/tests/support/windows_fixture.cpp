/*
 * Builds dialog templates in memory and makes a test's resource module the current MFC resource
 * handle until the test ends. The constructor remembers the earlier handle for the destructor to
 * restore. A test calls either UseBuilder or UseCompiled, once, since both store into the single
 * module handle that gets freed. Tracing is off unless asked for.
 */
#include "windows_fixture.h"

#include <cstdlib>
#include <cstring>

#include "contactbook/trace.h"
#include "kernel/debug.h"
#include "kernel/modules.h"
#include "user/testing.h"

namespace contactbook::test {

res::DialogItem item(WORD class_ordinal, int id, DWORD style, std::u16string title, SHORT x, SHORT y) {
  res::DialogItem i;
  i.window_class = res::NameOrOrdinal::of(class_ordinal);
  i.title = res::NameOrOrdinal::of(std::move(title));
  i.id = static_cast<DWORD>(id);
  i.style = WS_CHILD | WS_VISIBLE | style;
  i.x = x;
  i.y = y;
  i.cx = 60;
  i.cy = 12;
  return i;
}

res::DialogTemplate dialog(std::u16string caption, std::vector<res::DialogItem> items, DWORD style) {
  res::DialogTemplate t;
  t.style = style | DS_SETFONT;
  t.cx = 200;
  t.cy = 120;
  t.title = std::move(caption);
  t.font = res::DialogFont{8, 0, false, 1, u"MS Sans Serif"};
  t.items = std::move(items);
  return t;
}

WindowsTest::WindowsTest() : previous_resources_(AfxGetResourceHandle()) {
  // MFC releases this path with free, so the replacement has to come from strdup and not be a
  // literal.
  std::free(const_cast<char*>(app_.m_pszHelpFilePath));
  app_.m_pszHelpFilePath = strdup("C:\\QV\\CONTACTS.HLP");
}

WindowsTest::~WindowsTest() {
  qv::user::testing::reset();
  CWnd::DeleteTempMap();
  // The earlier handle goes back before the module is freed, so the current handle never names an
  // unloaded library.
  AfxSetResourceHandle(previous_resources_);
  if (module_) FreeLibrary(module_);
  if (tracing_) {
    DebugTerminateApp();
    // The sink captures this fixture and must not outlive it.
    qv::kernel::set_debug_sink(nullptr);
  }
}

void WindowsTest::UseBuilder() {
  module_ = builder_.load("contactbook-windows-test");
  AfxSetResourceHandle(module_);
}

void WindowsTest::UseCompiled() {
  module_ = LoadLibraryA(CONTACTBOOK_WINDOWS_TEST_MODULE);
  ASSERT_NE(module_, nullptr) << CONTACTBOOK_WINDOWS_TEST_MODULE;
  AfxSetResourceHandle(module_);
}

void WindowsTest::StartTrace() {
  qv::test::write_file(root_.drive_c() / "windows" / "quorvane.ini", "[database]\r\nDebugLevel=4\r\nOutputDebug=1\r\n");
  qv::kernel::set_debug_sink([this](std::string_view text) { trace_.emplace_back(text); });
  DebugInitializeApp("quorvane.ini", "database");
  tracing_ = true;
}

}  // namespace contactbook::test
