// Context-menu clean-up and menu copies.
#include <string>
#include <vector>

#include "qvhelp/qvhelp.h"
#include "qvhelp_fixture.h"
#include "user/menus.h"

namespace qvhelp::test {
namespace {

using Menus = QvhelpTest;

// A popup menu from a script: "-" a separator, "~Name" a grayed command, "!Name" a disabled one.
HMENU make_menu(const std::vector<std::string>& items) {
  HMENU menu = CreatePopupMenu();
  // Ids count up from 100 over the commands only. Separators get id 0, which describe() relies on
  // to recognise them.
  UINT id = 100;
  for (const std::string& item : items) {
    if (item == "-") {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    } else if (item[0] == '~' || item[0] == '!') {
      // The marker character chooses the state and is left out of the item's text.
      AppendMenuA(menu, MF_STRING | (item[0] == '~' ? MF_GRAYED : MF_DISABLED), id++, item.c_str() + 1);
    } else {
      AppendMenuA(menu, MF_STRING, id++, item.c_str());
    }
  }
  return menu;
}

std::string describe(HMENU menu) {
  std::string out;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[64] = "";
    GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
    if (!out.empty()) out += ",";
    // A popup item reports an id of -1 and not 0, so it is shown by its text like a command.
    out += GetMenuItemID(menu, i) == 0 ? "-" : text;
  }
  return out;
}

TEST_F(Menus, CleanUpDropsGrayedCommandsAndSpareSeparators) {
  // Separators go at both ends and where they repeat, also when a dropped command had stood
  // between them. In the first row only Copy remains. A disabled item that is not grayed, such as
  // !Paste, stays.
  const struct {
    std::vector<std::string> items;
    const char* after;
  } cases[] = {
      {{"-", "~Cut", "-", "-", "Copy", "-", "-"}, "Copy"},
      {{"Copy", "-", "Paste", "-", "-"}, "Copy,-,Paste"},
      {{"Copy", "!Paste", "-", "-", "-", "Delete"}, "Copy,Paste,-,Delete"},
      {{"-", "-"}, ""},
      {{"~Cut"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    HMENU menu = make_menu(c.items);
    qvhelpCleanUpContextMenu(menu);
    EXPECT_EQ(describe(menu), c.after);
    DestroyMenu(menu);
  }
}

TEST_F(Menus, CopyKeepsTextsIdsAndPopupsButNoStates) {
  // Inner gets id 100 and starts out grayed, so the copy can be checked for a kept id and a lost
  // state.
  HMENU sub = make_menu({"~Inner", "-", "Deeper"});
  HMENU menu = CreateMenu();
  AppendMenuA(menu, MF_STRING | MF_CHECKED, 7, "&File");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&Edit");
  HMENU copy = qvhelpCopyMenu(menu, FALSE);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(describe(copy), "&File,-,&Edit");
  EXPECT_EQ(GetMenuItemID(copy, 0), 7u);
  EXPECT_EQ(GetMenuState(copy, 0, MF_BYPOSITION) & (MF_CHECKED | MF_GRAYED), 0u);
  HMENU sub_copy = GetSubMenu(copy, 2);
  ASSERT_NE(sub_copy, nullptr);
  // The popup must be a copy too. DestroyMenu also destroys the popups inside a menu, so a shared
  // one would be destroyed twice at the end of this test.
  EXPECT_NE(sub_copy, sub);
  EXPECT_EQ(describe(sub_copy), "Inner,-,Deeper");
  EXPECT_EQ(GetMenuItemID(sub_copy, 0), 100u);
  EXPECT_EQ(GetMenuState(sub_copy, 0, MF_BYPOSITION) & MF_GRAYED, 0u);
  DestroyMenu(copy);
  DestroyMenu(menu);
}

}  // namespace
}  // namespace qvhelp::test
