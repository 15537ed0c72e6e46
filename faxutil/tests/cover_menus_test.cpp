// The line and polyline popup menus.
#include <gtest/gtest.h>

#include "faxutil/cover_objects.h"
#include "mfc/menu.h"

namespace {

// The menu is read back through its Win32 handle: a command at position 0, a separator at 1 and
// the submenu at 2.
template <typename Object>
void expect_line_menu(Object& object) {
  CMenu* menu = object.CreateContextMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(object.m_pContextMenu, menu);
  // The handle is kept in a local because DeleteContextMenu clears m_pContextMenu, and the IsMenu
  // checks still need the old value.
  HMENU h = menu->m_hMenu;
  ASSERT_EQ(GetMenuItemCount(h), 3);
  EXPECT_EQ(GetMenuItemID(h, 0), 32785u);
  EXPECT_NE(GetMenuState(h, 1, MF_BYPOSITION) & MF_SEPARATOR, 0u);
  char text[32] = {};
  GetMenuStringA(h, 2, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&Line Type");

  HMENU types = GetSubMenu(h, 2);
  ASSERT_NE(types, nullptr);
  // Neither list simply follows the position: the fifth item carries data 5 and the sixth 7, so
  // data taken from the index would fail.
  const UINT commands[] = {32796, 32792, 32838, 32793, 32794, 32795};
  const ULONG_PTR data[] = {0, 1, 2, 3, 5, 7};
  ASSERT_EQ(GetMenuItemCount(types), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_DATA | MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfoA(types, i, TRUE, &info));
    EXPECT_EQ(info.wID, commands[i]);
    EXPECT_EQ(info.dwItemData, data[i]);
    EXPECT_NE(info.fType & MFT_OWNERDRAW, 0u);
  }

  object.DeleteContextMenu();
  EXPECT_EQ(object.m_pContextMenu, nullptr);
  EXPECT_FALSE(IsMenu(h));
  // Destroying a menu destroys its submenus too, so this handle must be dead as well.
  EXPECT_FALSE(IsMenu(types));
  object.DeleteContextMenu();  // nothing left to delete
}

TEST(CoverMenus, LinesAndPolylinesBuildTheLineTypeMenu) {
  CLineInfo line(1, 1.0, 0, CPoint());
  expect_line_menu(line);
  CPolyInfo poly(1, 1.0, 0, CPoint());
  expect_line_menu(poly);
}

}  // namespace
