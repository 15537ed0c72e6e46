// Menus: editing and states, templates, and popup menus answered through automation.
#include <gmock/gmock.h>

#include "kernel/modules.h"
#include "resources/module_builder.h"
#include "user/automation.h"
#include "user_fixture.h"

using ::testing::ElementsAre;
namespace res = qv::resources;

namespace qv::user::test {
namespace {

// Checks menu handles on their own, then opens popups and menu bars and answers them through
// automation instead of a mouse. The fixture's popup nests a submenu, so lookups by command id can
// be tested across levels. For popups the pick comes back from the tracking call or as a posted
// WM_COMMAND, which is seen once the test pumps the queue; for bars it is in the owner's log right
// after the pick. The owner hears of an opening first and may gray items before the pick is
// decided.
constexpr UINT kOpen = 100, kSave = 101, kCopy = 200, kPaste = 201, kPrint = 300;

// The popup is Open at 0, a separator at 1 and the Edit submenu at 2, which holds Copy and a
// grayed Paste. Once appended, edit_ belongs to popup_, so the destructor destroys the parent
// alone.
class Menus : public UserTest {
 protected:
  Menus() {
    register_logging_class();
    owner_ = CreateWindowExA(0, "QvLog", "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    edit_ = CreatePopupMenu();
    AppendMenuA(edit_, MF_STRING, kCopy, "&Copy\tCtrl+C");
    AppendMenuA(edit_, MF_STRING | MF_GRAYED, kPaste, "&Paste");
    popup_ = CreatePopupMenu();
    AppendMenuA(popup_, MF_STRING, kOpen, "&Open");
    AppendMenuA(popup_, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(popup_, MF_POPUP, reinterpret_cast<UINT_PTR>(edit_), "&Edit");
  }
  ~Menus() override { DestroyMenu(popup_); }

  // Empties the thread's queue and returns the command ids found. Messages are dispatched as well,
  // so a posted command enters the owner's log at this point and not before.
  std::vector<std::string> posted_commands() {
    std::vector<std::string> out;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_COMMAND) out.push_back(std::to_string(LOWORD(m.wParam)));
      DispatchMessageA(&m);
    }
    return out;
  }

  HWND owner_;
  HMENU edit_, popup_;
};

TEST_F(Menus, ItemsAreFoundByPositionAndByCommandThroughSubmenus) {
  EXPECT_EQ(GetMenuItemCount(popup_), 3);
  EXPECT_EQ(GetMenuItemID(popup_, 0), kOpen);
  EXPECT_EQ(GetMenuItemID(popup_, 2), static_cast<UINT>(-1));  // a submenu
  EXPECT_EQ(GetSubMenu(popup_, 2), edit_);
  // For a submenu the low byte holds the flags and the high byte the item count, here 2 for Copy
  // and Paste.
  EXPECT_EQ(GetMenuState(popup_, 2, MF_BYPOSITION), static_cast<UINT>(MF_POPUP | (2 << 8)));
  // kPaste sits in the submenu; a search by command descends into it.
  EXPECT_EQ(GetMenuState(popup_, kPaste, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(popup_, 1, MF_BYPOSITION), static_cast<UINT>(MF_SEPARATOR));
  EXPECT_EQ(GetMenuState(popup_, 999, MF_BYCOMMAND), static_cast<UINT>(-1));
  char text[32];
  EXPECT_EQ(GetMenuStringA(popup_, kCopy, text, sizeof text, MF_BYCOMMAND), 12);
  EXPECT_STREQ(text, "&Copy\tCtrl+C");
  EXPECT_EQ(GetMenuStringA(popup_, kCopy, text, 4, MF_BYCOMMAND), 3);
  EXPECT_STREQ(text, "&Co");
}

TEST_F(Menus, EditingKeepsOrderAndReportsPreviousStates) {
  ASSERT_TRUE(InsertMenuA(popup_, kOpen, MF_BYCOMMAND | MF_STRING, kSave, "&Save"));  // before Open
  EXPECT_EQ(GetMenuItemID(popup_, 0), kSave);
  ASSERT_TRUE(InsertMenuA(popup_, 99, MF_BYPOSITION | MF_STRING, kPrint, "&Print"));  // past the end appends
  // The order is now Save, Open, separator, Edit, Print.
  EXPECT_EQ(GetMenuItemID(popup_, 4), kPrint);
  // The return value is the state before the call, so the second call confirms what the first one
  // set.
  EXPECT_EQ(EnableMenuItem(popup_, kPrint, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
  EXPECT_EQ(EnableMenuItem(popup_, kPrint, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(popup_, 999, MF_BYCOMMAND), -1);
  EXPECT_EQ(CheckMenuItem(popup_, kCopy, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(CheckMenuItem(popup_, kCopy, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  ASSERT_TRUE(ModifyMenuA(popup_, kSave, MF_BYCOMMAND | MF_STRING, kSave, "Save &As"));
  char text[16];
  GetMenuStringA(popup_, kSave, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "Save &As");
  ASSERT_TRUE(SetMenuDefaultItem(popup_, kOpen, FALSE));
  EXPECT_EQ(GetMenuDefaultItem(popup_, FALSE, 0), kOpen);
  EXPECT_TRUE(GetMenuState(popup_, kOpen, MF_BYCOMMAND) & MF_DEFAULT);
  // RemoveMenu leaves the submenu alive; DeleteMenu destroys it.
  ASSERT_TRUE(RemoveMenu(popup_, 3, MF_BYPOSITION));
  // edit_ was at position 3 and now has no parent; appending it again below puts it back under
  // popup_.
  EXPECT_TRUE(IsMenu(edit_));
  AppendMenuA(popup_, MF_POPUP, reinterpret_cast<UINT_PTR>(edit_), "&Edit");
  ASSERT_TRUE(DeleteMenu(popup_, kCopy, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(edit_), 1);
  // There are five items again, so the last position is 4, the Edit submenu.
  ASSERT_TRUE(DeleteMenu(popup_, static_cast<UINT>(GetMenuItemCount(popup_) - 1), MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(edit_));
  EXPECT_FALSE(DeleteMenu(popup_, 999, MF_BYCOMMAND));
}

TEST_F(Menus, TemplatesLoadIntoMenusWithTheirStates) {
  res::MenuTemplate t;
  t.items = {res::MenuItem::submenu(u"&File", {res::MenuItem::command(u"&Open", kOpen), res::MenuItem::separator(),
                                               res::MenuItem::command(u"&Print", kPrint, res::kMenuGrayed)}),
             res::MenuItem::submenu(u"&Edit", {res::MenuItem::command(u"&Copy", kCopy, res::kMenuChecked)})};
  HMODULE module = res::ModuleBuilder().add_menu(300, t).load("menus.dll");
  HMENU bar = LoadMenuA(module, MAKEINTRESOURCE(300));
  ASSERT_TRUE(bar);
  EXPECT_EQ(GetMenuItemCount(bar), 2);
  HMENU file = GetSubMenu(bar, 0);
  EXPECT_EQ(GetMenuItemCount(file), 3);
  EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION), static_cast<UINT>(MF_SEPARATOR));
  EXPECT_EQ(GetMenuState(bar, kPrint, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(bar, kCopy, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
  const auto bytes = res::write_menu_template(t);
  HMENU same = LoadMenuIndirectA(bytes.data());
  ASSERT_TRUE(same);
  EXPECT_EQ(GetMenuItemID(GetSubMenu(same, 0), 0), kOpen);
  EXPECT_EQ(LoadMenuA(module, MAKEINTRESOURCE(301)), nullptr);
  // A window's menu goes with the window.
  HWND framed = CreateWindowExA(0, "QvLog", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, bar, nullptr, nullptr);
  EXPECT_EQ(GetMenu(framed), bar);
  DestroyWindow(framed);
  EXPECT_FALSE(IsMenu(bar));
  // This menu was never attached to a window, so it must be destroyed here; bar went with its
  // window.
  DestroyMenu(same);
  FreeLibrary(module);
}

TEST_F(Menus, PickedCommandIsPostedAfterTheMenuClosed) {
  automation::Script s;
  s.on_popup_menu(kOpen);
  message_log().clear();
  EXPECT_TRUE(TrackPopupMenu(popup_, TPM_RIGHTBUTTON, 10, 10, 0, owner_, nullptr));
  // Copied before the queue is pumped: WM_INITMENUPOPUP was sent during the call, but WM_COMMAND
  // is still waiting in the queue.
  std::vector<std::string> sent = logged_names(owner_);
  EXPECT_THAT(sent, ::testing::Contains("WM_INITMENUPOPUP"));
  EXPECT_THAT(sent, ::testing::Not(::testing::Contains("WM_COMMAND")));
  EXPECT_THAT(posted_commands(), ElementsAre(std::to_string(kOpen)));
  ASSERT_EQ(s.events().size(), 1u);
  EXPECT_EQ(s.events()[0].kind, automation::Kind::PopupMenu);
  EXPECT_EQ(s.events()[0].result, static_cast<INT_PTR>(kOpen));
}

TEST_F(Menus, ReturnCommandGivesTheIdAndPostsNothing) {
  automation::Script s;
  // The path matches without regard to case, '&' or the shortcut text after the tab, so edit/copy
  // finds "&Copy\tCtrl+C" under "&Edit".
  s.on_popup_menu([](automation::PopupMenu& p) { EXPECT_TRUE(p.pick("edit/copy")); });
  message_log().clear();
  EXPECT_EQ(TrackPopupMenuEx(popup_, TPM_RETURNCMD, 0, 0, owner_, nullptr), static_cast<BOOL>(kCopy));
  EXPECT_THAT(posted_commands(), ElementsAre());
  // Opening the submenu on the way told the owner.
  int init_popups = 0;
  // popup_ itself also opens, so the count is limited to edit_.
  for (const auto& m : message_log())
    if (m.msg == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(m.wparam) == edit_) ++init_popups;
  EXPECT_EQ(init_popups, 1);
}

TEST_F(Menus, NothingIsPickedWithoutAnAnswerOrForAGrayedCommand) {
  EXPECT_EQ(TrackPopupMenuEx(popup_, TPM_RETURNCMD, 0, 0, owner_, nullptr), 0);
  automation::Script s;
  s.on_popup_menu([](automation::PopupMenu& p) {
    EXPECT_FALSE(p.pick(kPaste));
    EXPECT_FALSE(p.pick(999));
    EXPECT_FALSE(p.pick("Edit"));  // a submenu is no command
  });
  // Without TPM_RETURNCMD the call reports TRUE even though nothing was picked; the event's result
  // of 0 tells the difference.
  EXPECT_TRUE(TrackPopupMenu(popup_, 0, 0, 0, 0, owner_, nullptr));
  EXPECT_THAT(posted_commands(), ElementsAre());
  ASSERT_EQ(s.events().size(), 1u);
  EXPECT_EQ(s.events()[0].result, 0);
}

LRESULT CALLBACK gray_on_init(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // WPARAM is the popup about to open. The search is by command, so a popup without kOpen is left
  // as it is.
  if (msg == WM_INITMENUPOPUP) EnableMenuItem(reinterpret_cast<HMENU>(w), kOpen, MF_BYCOMMAND | MF_GRAYED);
  return DefWindowProcA(h, msg, w, l);
}

// A window that grays kOpen whenever a popup of it opens.
HWND gray_owner() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = gray_on_init;
  wc.lpszClassName = "QvGray";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "QvGray", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(Menus, OwnerUpdatesItemsInInitMenuPopupBeforeThePick) {
  HWND owner = gray_owner();
  automation::Script s;
  // The script picks kOpen, but the owner grays it on WM_INITMENUPOPUP, before the pick is
  // decided, so the call returns 0.
  s.on_popup_menu(kOpen);
  EXPECT_EQ(TrackPopupMenuEx(popup_, TPM_RETURNCMD, 0, 0, owner, nullptr), 0);
}

}  // namespace
}  // namespace qv::user::test

namespace qv::user::test {
namespace {

// A bar of two popups: File (Open) and Edit (Copy, Paste grayed).
class MenuBars : public Menus {
 protected:
  // The base constructor has already made owner_, which takes over bar_ and its popups; they go
  // with the window, so no destructor is needed here. bar_edit_ is separate from the inherited
  // edit_, though both use kCopy and kPaste.
  MenuBars() {
    bar_ = CreateMenu();
    file_ = CreatePopupMenu();
    AppendMenuA(file_, MF_STRING, kOpen, "&Open");
    AppendMenuA(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(file_), "&File");
    bar_edit_ = CreatePopupMenu();
    AppendMenuA(bar_edit_, MF_STRING, kCopy, "&Copy");
    AppendMenuA(bar_edit_, MF_STRING | MF_GRAYED, kPaste, "&Paste");
    AppendMenuA(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(bar_edit_), "&Edit");
    EXPECT_TRUE(SetMenu(owner_, bar_));
  }
  // The menu messages the owner got: name, and for WM_INITMENU(POPUP) the menu and the index.
  std::vector<std::string> menu_messages() {
    std::vector<std::string> out;
    for (const Logged& l : message_log()) {
      if (l.hwnd != owner_) continue;
      if (l.msg == WM_INITMENU) out.push_back(std::string("WM_INITMENU") + (reinterpret_cast<HMENU>(l.wparam) == bar_ ? " bar" : " ?"));
      if (l.msg == WM_INITMENUPOPUP) {
        const auto menu = reinterpret_cast<HMENU>(l.wparam);
        out.push_back(std::string("WM_INITMENUPOPUP ") + (menu == file_ ? "file " : menu == bar_edit_ ? "edit " : "? ") +
                      std::to_string(LOWORD(l.lparam)));
      }
      if (l.msg == WM_COMMAND) out.push_back("WM_COMMAND " + std::to_string(LOWORD(l.wparam)) + " " + std::to_string(HIWORD(l.wparam)));
    }
    return out;
  }
  HMENU bar_, file_, bar_edit_;
};

TEST_F(MenuBars, OpeningAPopupSendsInitMenuThenInitMenuPopupWithItsIndex) {
  automation::MenuBar menu(owner_);
  message_log().clear();
  const auto items = menu.open(1);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].id, kPaste);
  EXPECT_TRUE(items[1].state & MF_GRAYED);
  EXPECT_THAT(menu_messages(), ElementsAre("WM_INITMENU bar", "WM_INITMENUPOPUP edit 1"));
  // There are two popups, so index 2 is past the end and gives an empty list, as does a bar
  // without a window.
  EXPECT_TRUE(menu.open(2).empty());
  EXPECT_TRUE(automation::MenuBar(nullptr).open(0).empty());
}

TEST_F(MenuBars, PickedCommandArrivesAsAMenuCommandAfterTheInitMessages) {
  automation::MenuBar menu(owner_);
  message_log().clear();
  EXPECT_TRUE(menu.pick(kCopy));
  // Just the popup that holds Copy is opened; File gets no message. The command is logged without
  // pumping the queue, unlike a pick from a tracked popup.
  EXPECT_THAT(menu_messages(), ElementsAre("WM_INITMENU bar", "WM_INITMENUPOPUP edit 1", "WM_COMMAND 200 0"));
  message_log().clear();
  EXPECT_FALSE(menu.pick(kPaste));  // grayed
  EXPECT_FALSE(menu.pick(kPrint));  // not in the bar
  // Both failed picks together leave one pair of messages: the grayed Paste is reached by opening
  // Edit, while kPrint, being absent, opens nothing.
  EXPECT_THAT(menu_messages(), ElementsAre("WM_INITMENU bar", "WM_INITMENUPOPUP edit 1"));
}

TEST_F(MenuBars, OwnerGrayingACommandWhenItsPopupOpensStopsThePick) {
  HWND owner = gray_owner();
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, kOpen, "&Open");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  ASSERT_TRUE(SetMenu(owner, bar));
  // kOpen is enabled until the File popup opens; the owner then grays it, and the pick sees the
  // new state.
  EXPECT_FALSE(automation::MenuBar(owner).pick(kOpen));
}

}  // namespace
}  // namespace qv::user::test
