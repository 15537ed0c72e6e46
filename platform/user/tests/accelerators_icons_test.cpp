// Accelerator tables and module icons: tables from a module or from memory, the keys they turn
// into commands, and icons that are found only when their images hold.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/modules.h"
#include "resources/module_builder.h"
#include "controls/bmp_bytes.h"
#include "user_fixture.h"

namespace qv::user::test {
namespace {

namespace res = qv::resources;

// Feeds key messages to TranslateAcceleratorA for a real window and reads the resulting
// WM_COMMANDs back from the message log, then checks icon loading against modules built in memory.
// The fixture's window belongs to the logging class, so what its procedure receives can be
// inspected afterwards. Key changes the modifier state and Translate tries one message under it.
// That state lasts between Translate calls, so a test must release a modifier before trying
// entries that don't ask for it.
class Accelerators : public UserTest {
 protected:
  Accelerators() {
    register_logging_class();
    window_ = CreateWindowExA(0, "QvLog", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                              nullptr, nullptr);
  }
  // A modifier held as the queue sees it: its key-down taken from the queue.
  void Key(int vk, bool down) {
    PostMessageA(window_, down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(vk), 0);
    MSG msg;
    // A failed ASSERT returns from Key alone; the calling test carries on.
    ASSERT_TRUE(PeekMessageA(&msg, window_, 0, 0, PM_REMOVE));
  }
  // TranslateAccelerator of one key message, and the commands it sent.
  std::vector<WPARAM> Translate(HACCEL table, UINT message, WPARAM key, int expected_result) {
    message_log().clear();
    // The message is built by hand and never queued, so trying a key doesn't go through the queue
    // step that Key relies on.
    MSG msg{window_, message, key, 0, 0, {}};
    EXPECT_EQ(TranslateAcceleratorA(window_, table, &msg), expected_result) << message << " " << key;
    std::vector<WPARAM> commands;
    for (const Logged& l : message_log())
      if (l.msg == WM_COMMAND) commands.push_back(l.wparam);
    return commands;
  }

  HWND window_ = nullptr;
};

TEST_F(Accelerators, KeysWithTheirModifiersBecomeCommands) {
  res::ModuleBuilder builder;
  const std::vector<res::Accelerator> entries = {
      {FVIRTKEY | FCONTROL, 'P', 11048}, {FVIRTKEY, VK_F1, 40229}, {0, 'x', 300}, {FALT, 'y', 301}};
  builder.add_accelerators(WORD{11111}, entries);
  HMODULE module = builder.load();
  HACCEL table = LoadAcceleratorsA(module, MAKEINTRESOURCE(11111));
  ASSERT_NE(table, nullptr);
  // A null buffer asks for the entry count, here 4; with a buffer, the result is the number
  // copied, limited by the given size.
  EXPECT_EQ(CopyAcceleratorTableA(table, nullptr, 0), 4);
  ACCEL first{};
  EXPECT_EQ(CopyAcceleratorTableA(table, &first, 1), 1);
  EXPECT_EQ(first.cmd, 11048);

  EXPECT_TRUE(Translate(table, WM_KEYDOWN, 'P', 0).empty());  // Ctrl is not held
  Key(VK_CONTROL, true);
  // The high word 1 marks a command that came from an accelerator, so id 11048 arrives as 65536 +
  // 11048 = 76584.
  EXPECT_EQ(Translate(table, WM_KEYDOWN, 'P', 1), (std::vector<WPARAM>{MAKEWPARAM(11048, 1)}));
  EXPECT_TRUE(Translate(table, WM_KEYDOWN, VK_F1, 0).empty());  // F1 asks for no Ctrl
  Key(VK_CONTROL, false);
  EXPECT_EQ(Translate(table, WM_KEYDOWN, VK_F1, 1), (std::vector<WPARAM>{MAKEWPARAM(40229, 1)}));
  EXPECT_EQ(Translate(table, WM_CHAR, 'x', 1), (std::vector<WPARAM>{MAKEWPARAM(300, 1)}));
  EXPECT_TRUE(Translate(table, WM_KEYDOWN, 'X', 0).empty());  // a character entry is no key
  // The FALT character entry matches WM_SYSCHAR, the message for a character typed with Alt, and
  // not plain WM_CHAR.
  EXPECT_TRUE(Translate(table, WM_CHAR, 'y', 0).empty());
  EXPECT_EQ(Translate(table, WM_SYSCHAR, 'y', 1), (std::vector<WPARAM>{MAKEWPARAM(301, 1)}));

  EXPECT_TRUE(DestroyAcceleratorTable(table));
  EXPECT_TRUE(Translate(table, WM_KEYDOWN, VK_F1, 0).empty());
  EXPECT_EQ(LoadAcceleratorsA(module, MAKEINTRESOURCE(11112)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  FreeLibrary(module);
}

TEST_F(Accelerators, CommandOfAGrayedMenuItemIsNotSent) {
  ACCEL entry{FVIRTKEY, VK_F5, 500};
  HACCEL table = CreateAcceleratorTableA(&entry, 1);
  ASSERT_NE(table, nullptr);
  HMENU menu = CreateMenu();
  AppendMenuA(menu, MF_STRING | MF_GRAYED, 500, "&Refresh");
  SetMenu(window_, menu);
  // The result is 1 although nothing is sent: the grayed item's key still counts as translated.
  EXPECT_TRUE(Translate(table, WM_KEYDOWN, VK_F5, 1).empty());
  EnableMenuItem(menu, 500, MF_BYCOMMAND | MF_ENABLED);
  EXPECT_EQ(Translate(table, WM_KEYDOWN, VK_F5, 1).size(), 1u);
  DestroyAcceleratorTable(table);
  EXPECT_EQ(CreateAcceleratorTableA(nullptr, 1), nullptr);
}

TEST_F(Accelerators, ModuleIconsAreFoundOnlyWhenTheirImagesHold) {
  res::ModuleBuilder builder;
  builder.add_icon(WORD{11111}, ico_file(16, 16, [](int, int) { return RGB(0, 0, 255); }));
  // A directory whose image is cut short.
  builder.add_raw(res::kTypeIcon, WORD{9}, res::kDefaultResourceLanguage, std::vector<std::uint8_t>(40, 0));
  // The last two values match the 40 bytes and id 9 of the icon added above, so the lookup reaches
  // an image and fails on its contents.
  const std::vector<res::IconEntry> broken = {{16, 16, 0, 1, 32, 40, 9}};
  builder.add_raw(res::kTypeGroupIcon, WORD{5}, res::kDefaultResourceLanguage, res::write_group_icon(broken));
  HMODULE module = builder.load();
  HICON icon = LoadIconA(module, MAKEINTRESOURCE(11111));
  EXPECT_NE(icon, nullptr);
  // Loading the same icon again must give the same handle, not a new copy.
  EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCE(11111)), icon);
  EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCE(11112)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCE(5)), nullptr);
  // The group exists but its image doesn't hold, hence a different error from the absent name
  // 11112.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
  EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
  FreeLibrary(module);
}

}  // namespace
}  // namespace qv::user::test
