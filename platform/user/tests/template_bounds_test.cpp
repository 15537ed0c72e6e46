// Templates handed over by pointer alone (LockResource's answer to CreateDialogIndirect,
// DialogBoxIndirect and LoadMenuIndirect) are read within the resource that holds them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/debug.h"
#include "kernel/memory.h"
#include "kernel/modules.h"
#include "resources/module_builder.h"
#include "resources/resources.h"
#include "user/dialogs.h"
#include "user/menus.h"
#include "user_fixture.h"

namespace res = qv::resources;

namespace qv::user::test {
namespace {

// Writes dialog and menu templates as bytes, stores them in a module file or a global block, and
// passes the bare pointer to the indirect creation calls. A template that fills its holder exactly
// must give a dialog or menu, while one that has been cut must fail with ERROR_INVALID_DATA, and
// for a module also with a debug note naming the file. A further test uses complete templates that
// name unknown window classes. The dialog procedure ends its dialog at once, so the modal calls
// return without input.
res::DialogTemplate dialog(std::size_t creation_data = 0) {
  res::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
  t.cx = 120;
  t.cy = 60;
  t.title = u"Bounded";
  t.font = res::DialogFont{8, 0, false, 1, u"MS Sans Serif"};
  res::DialogItem ok;
  // In dialog templates the ordinal 0x0080 stands for the predefined button class.
  ok.window_class = res::NameOrOrdinal::of(static_cast<WORD>(0x0080));
  ok.title = res::NameOrOrdinal::of(std::u16string(u"OK"));
  ok.id = IDOK;
  ok.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  ok.cx = 40;
  ok.cy = 14;
  // The item is the last one, so its creation data ends the template and a small cut falls inside
  // that data.
  ok.creation_data.assign(creation_data, 0x5a);
  t.items = {ok};
  return t;
}

// The last entry's text with its terminator takes 12 bytes as UTF-16, so the 7-byte cut among the
// cases lands inside that entry.
res::MenuTemplate menu() {
  res::MenuTemplate t;
  t.items = {res::MenuItem::submenu(u"&File", {res::MenuItem::command(u"&Open", 1), res::MenuItem::command(u"E&xit", 2)})};
  return t;
}

// Ending the dialog during WM_INITDIALOG makes the modal calls return IDOK instead of waiting for
// a user. Other messages return FALSE, which leaves them to the default dialog handling.
INT_PTR CALLBACK end_at_once(HWND dlg, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) EndDialog(dlg, IDOK);
  return msg == WM_INITDIALOG;
}

enum class Use { CreateDialog, DialogBox, Menu };

struct Case {
  const char* name;
  Use use;
  int cut;  // bytes taken off the template's end; the rest follows in the next resource
  std::size_t data = 0;  // bytes of creation data the dialog's item carries at the template's end
};

// UserTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class TemplateBounds : public UserTest, public ::testing::WithParamInterface<Case> {};

// The resource holds the template less `cut` bytes, and the next resource holds the bytes cut
// off, so a walk past the resource's end would find a whole template there.
TEST_P(TemplateBounds, ReadsWithinTheResourceAndNamesTheModuleWhenItDoesNotFit) {
  const Case c = GetParam();
  const bool is_menu = c.use == Use::Menu;
  const std::vector<std::uint8_t> whole = is_menu ? res::write_menu_template(menu()) : res::write_dialog_template(dialog(c.data));
  // Keeps the iterator arithmetic below in range and leaves at least one byte in the resource
  // under test.
  ASSERT_LT(static_cast<std::size_t>(c.cut), whole.size());
  const WORD type = is_menu ? res::kTypeMenu : res::kTypeDialog;
  std::vector<std::uint8_t> held(whole.begin(), whole.end() - c.cut);
  // The resource after the template is never empty.
  const std::vector<std::uint8_t> rest =
      c.cut > 0 ? std::vector<std::uint8_t>(whole.end() - c.cut, whole.end()) : std::vector<std::uint8_t>(1, 0);
  const std::filesystem::path file = root_.path() / "bounds.dll";
  ASSERT_TRUE(res::ModuleBuilder()
                  .add_raw(type, 7, res::kDefaultResourceLanguage, held)
                  .add_raw(res::kTypeRcdata, 8, res::kDefaultResourceLanguage, rest)
                  .write_file(file));
  HMODULE module = LoadLibraryA(file.string().c_str());
  ASSERT_TRUE(module);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCE(7), MAKEINTRESOURCE(type));
  ASSERT_TRUE(found);
  // The reported size has to be exact to the byte. If it were rounded up, the cases that are one
  // byte short would appear to fit.
  ASSERT_EQ(SizeofResource(module, found), held.size());
  const void* bytes = LockResource(LoadResource(module, found));

  std::string notes;
  // The sink refers to the local string, so it has to be replaced before this function returns. No
  // ASSERT stands between here and the restoring call, as one that failed would return early and
  // leave the sink behind.
  auto previous = qv::kernel::set_debug_sink([&](std::string_view t) { notes += t; });
  bool made = false;
  switch (c.use) {
    case Use::CreateDialog: {
      HWND d = CreateDialogIndirectParamA(module, static_cast<LPCDLGTEMPLATEA>(bytes), nullptr, end_at_once, 0);
      made = d != nullptr;
      // A modeless dialog outlives the creation call and is destroyed here, before its module is
      // freed. The modal call leaves no window handle to clean up.
      if (d) DestroyWindow(d);
      break;
    }
    case Use::DialogBox:
      // Success is the value passed to EndDialog; a template that cannot be read gives -1, which
      // also differs from IDOK.
      made = DialogBoxIndirectParamA(module, static_cast<LPCDLGTEMPLATEA>(bytes), nullptr, end_at_once, 0) == IDOK;
      break;
    case Use::Menu: {
      HMENU m = LoadMenuIndirectA(bytes);
      made = m != nullptr;
      if (m) DestroyMenu(m);
      break;
    }
  }
  qv::kernel::set_debug_sink(previous);
  FreeLibrary(module);

  if (c.cut == 0) {
    EXPECT_TRUE(made) << "a template that fills its resource exactly is whole";
    // A complete template must also pass without a word in the debug output.
    EXPECT_EQ(notes, "");
    return;
  }
  EXPECT_FALSE(made);
  // The error is read after the sink has been restored and the module freed, so this check relies
  // on both leaving the last error alone.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_NE(notes.find(file.string()), std::string::npos) << notes;
  EXPECT_NE(notes.find("does not fit its resource"), std::string::npos) << notes;
  EXPECT_NE(notes.find(is_menu ? "menu template" : "dialog template"), std::string::npos) << notes;
}

// Cuts of one byte test the exact limit, and larger ones end inside an item or the title. With 8
// bytes of item data and a cut of 4, half the data remains while the size stored before it still
// promises 8; the uncut case with the same data shows that such data is accepted as such. The
// names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    PointerOnly, TemplateBounds,
    ::testing::Values(Case{"DialogWhole", Use::CreateDialog, 0}, Case{"DialogOneByteShort", Use::CreateDialog, 1},
                      Case{"DialogCutInItsItems", Use::CreateDialog, 12},
                      Case{"DialogCutInItsTitle", Use::CreateDialog, 70},
                      Case{"DialogWholeWithItemData", Use::CreateDialog, 0, 8},
                      Case{"DialogCutInItsItemsData", Use::CreateDialog, 4, 8},
                      Case{"ModalDialogWhole", Use::DialogBox, 0}, Case{"ModalDialogOneByteShort", Use::DialogBox, 1},
                      Case{"ModalDialogCutInItsItems", Use::DialogBox, 12},
                      Case{"MenuWhole", Use::Menu, 0}, Case{"MenuOneByteShort", Use::Menu, 1},
                      Case{"MenuCutInAnItem", Use::Menu, 7}),
    [](const auto& info) { return std::string(info.param.name); });

// A template that fits and parses can still name what does not exist (a bit flipped in a class
// name): the dialog fails, and the module, the template and what could not be made are named.
TEST_F(UserTest, ATemplateThatMakesNoWindowNamesItsModule) {
  struct Named {
    const char* name;
    bool dialog_class;  // the dialog's own class, else its control's
    const char* said;
  } cases[] = {
      {"control class", false, "names a class \"Bvtton\" for its control 1 that does not exist"},
      {"dialog class", true, "names a dialog class \"#32771\" that does not exist"},
  };
  for (const Named& c : cases) {
    res::DialogTemplate t = dialog();
    // The standard dialog class is "#32770"; the last character here differs from it by one bit.
    if (c.dialog_class) t.window_class = res::NameOrOrdinal::of(std::u16string(u"#32771"));
    else t.items[0].window_class = res::NameOrOrdinal::of(std::u16string(u"Bvtton"));
    // Each case has its own file name, so the note must name the module of the current case.
    const std::filesystem::path file = root_.path() / (std::string(c.dialog_class ? "class" : "control") + ".dll");
    ASSERT_TRUE(res::ModuleBuilder().add_raw(res::kTypeDialog, 7, res::kDefaultResourceLanguage,
                                             res::write_dialog_template(t)).write_file(file));
    HMODULE module = LoadLibraryA(file.string().c_str());
    ASSERT_TRUE(module);
    std::string notes;
    auto previous = qv::kernel::set_debug_sink([&](std::string_view text) { notes += text; });
    HWND d = CreateDialogParamA(module, MAKEINTRESOURCE(7), nullptr, end_at_once, 0);
    const void* bytes = LockResource(LoadResource(module, FindResourceA(module, MAKEINTRESOURCE(7), RT_DIALOG)));
    // The same template is tried twice, by resource name above and by bare pointer here, as the
    // two calls learn of its module in different ways.
    const INT_PTR modal = DialogBoxIndirectParamA(module, static_cast<LPCDLGTEMPLATEA>(bytes), nullptr, end_at_once, 0);
    qv::kernel::set_debug_sink(previous);
    FreeLibrary(module);
    EXPECT_EQ(d, nullptr) << c.name;
    // DialogBoxIndirectParamA reports a dialog that could not be created as -1, not as 0 or null.
    EXPECT_EQ(modal, -1) << c.name;
    EXPECT_NE(notes.find(file.string()), std::string::npos) << c.name << ": " << notes;
    EXPECT_NE(notes.find("the dialog template (type 5, name 7"), std::string::npos) << c.name << ": " << notes;
    EXPECT_NE(notes.find(c.said), std::string::npos) << c.name << ": " << notes;
  }
}

using GlobalTemplates = UserTest;

// A template the caller put in a global block of its own is read within that block.
TEST_F(GlobalTemplates, DialogInAGlobalBlockIsReadWithinTheBlock) {
  const std::vector<std::uint8_t> whole = res::write_dialog_template(dialog());
  // The second round allocates and copies one byte less, so the block ends just before the
  // template does.
  for (const std::size_t size : {whole.size(), whole.size() - 1}) {
    SCOPED_TRACE(size);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    ASSERT_TRUE(block);
    void* bytes = GlobalLock(block);
    std::memcpy(bytes, whole.data(), size);
    // Clears the error of earlier calls, so the code checked below must come from this creation.
    SetLastError(0);
    // The module is null, so the limit has to be found from the pointer and the block it lies in.
    HWND d = CreateDialogIndirectParamA(nullptr, static_cast<LPCDLGTEMPLATEA>(bytes), nullptr, end_at_once, 0);
    if (size == whole.size()) {
      EXPECT_TRUE(d) << "a template that fills its block exactly is whole";
    } else {
      EXPECT_FALSE(d);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    }
    if (d) DestroyWindow(d);
    GlobalUnlock(block);
    GlobalFree(block);
  }
}

}  // namespace
}  // namespace qv::user::test
