/*
 * Fills dialog resource structures for window tests and swaps in a resource module for the length
 * of one test. The constructor notes the current resource handle and LoadResources replaces it, so
 * resources must be in builder_ before that call. The destructor puts the handle back.
 */
#include "win_fixture.h"

#include "kernel/modules.h"
#include "user/testing.h"

namespace qv::mfc::test {

res::DialogItem item(WORD class_ordinal, int id, DWORD style, std::u16string title, SHORT x, SHORT y, SHORT cx,
                     SHORT cy) {
  res::DialogItem i;
  i.window_class = res::NameOrOrdinal::of(class_ordinal);
  i.title = res::NameOrOrdinal::of(std::move(title));
  i.id = static_cast<DWORD>(id);
  i.style = WS_CHILD | WS_VISIBLE | style;
  i.x = x;
  i.y = y;
  i.cx = cx;
  i.cy = cy;
  return i;
}

res::DialogTemplate dialog(std::u16string caption, std::vector<res::DialogItem> items, DWORD style) {
  res::DialogTemplate t;
  // DS_SETFONT is added to a caller's style too, since the template carries a font.
  t.style = (style ? style : WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME) | DS_SETFONT;
  t.cx = 200;
  t.cy = 120;
  t.title = std::move(caption);
  t.font = res::DialogFont{8, 0, false, 1, u"MS Sans Serif"};
  t.items = std::move(items);
  return t;
}

WinTest::WinTest() : saved_resources_(AfxGetResourceHandle()) {}

WinTest::~WinTest() {
  qv::user::testing::reset();
  CWnd::DeleteTempMap();
  CMenu::DeleteTempMap();
  CImageList::DeleteTempMap();
  // The old handle returns before the module is freed, so the current handle does not outlive its
  // module.
  AfxSetResourceHandle(saved_resources_);
  if (module_) FreeLibrary(module_);
}

void WinTest::LoadResources() {
  module_ = builder_.load("win-test-resources");
  AfxSetResourceHandle(module_);
}

}  // namespace qv::mfc::test
