// Pictures of windows: a dialog from a template with real controls, composed and saved as PNG,
// checked pixel by pixel at places whose colours the classic scheme fixes.
#include <cairo.h>
#include <gmock/gmock.h>

#include "resources/dialog_template.h"
#include "user/commctrl.h"
#include "user/snapshot.h"
#include "user/user.h"
#include "picture.h"
#include "user_fixture.h"

namespace res = qv::resources;

namespace qv::user::test {
namespace {

constexpr int kButton = 10, kEdit = 11, kList = 12, kTree = 13;

res::DialogItem item(const char16_t* cls, int id, DWORD style, SHORT x, SHORT y, SHORT cx, SHORT cy,
                     std::u16string title = u"") {
  res::DialogItem i;
  i.window_class = res::NameOrOrdinal::of(std::u16string(cls));
  i.title = res::NameOrOrdinal::of(std::move(title));
  i.id = static_cast<DWORD>(id);
  i.style = WS_CHILD | WS_VISIBLE | style;
  i.x = x;
  i.y = y;
  i.cx = cx;
  i.cy = cy;
  return i;
}

std::vector<std::uint8_t> sample_dialog() {
  res::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 220;
  t.cy = 140;
  t.title = u"Sample";
  t.font = res::DialogFont{8, 0, false, 1, u"MS Sans Serif"};
  t.items = {item(u"BUTTON", kButton, BS_PUSHBUTTON | WS_TABSTOP, 8, 116, 60, 16, u"Dial"),
             item(u"EDIT", kEdit, ES_LEFT | WS_BORDER | WS_TABSTOP, 8, 8, 100, 14, u"Ada Lovelace"),
             item(u"LISTBOX", kList, LBS_NOTIFY | LBS_DISABLENOSCROLL | WS_BORDER | WS_VSCROLL, 8, 28, 100, 80),
             item(u"SysTreeView32", kTree, TVS_HASBUTTONS | TVS_LINESATROOT | WS_BORDER, 116, 8, 96, 100)};
  return res::write_dialog_template(t);
}

INT_PTR CALLBACK plain_proc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// A child's rectangle in the picture of its top-level window.
RECT in_picture(HWND top, HWND child) {
  RECT w{}, c{};
  GetWindowRect(top, &w);
  GetWindowRect(child, &c);
  return {c.left - w.left, c.top - w.top, c.right - w.left, c.bottom - w.top};
}

class Snapshot : public UserTest {
 protected:
  Snapshot() {
    const auto bytes = sample_dialog();
    dlg_ = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(bytes.data()), nullptr, plain_proc, 0);
    HWND list = GetDlgItem(dlg_, kList);
    for (const char* t : {"Babbage", "Hopper", "Lovelace"}) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    HWND tree = GetDlgItem(dlg_, kTree);
    TVINSERTSTRUCTA is{};
    is.hParent = TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT;
    is.item.pszText = const_cast<char*>("Friends");
    HTREEITEM group = TreeView_InsertItem(tree, &is);
    is.hParent = group;
    is.item.pszText = const_cast<char*>("Grace Hopper");
    TreeView_InsertItem(tree, &is);
    TreeView_Expand(tree, group, TVE_EXPAND);
    ShowWindow(dlg_, SW_SHOW);
  }
  ~Snapshot() override {
    if (IsWindow(dlg_)) DestroyWindow(dlg_);
  }
  HWND dlg_ = nullptr;
};

TEST_F(Snapshot, ShowsFrameCaptionAndEveryControlAsDrawn) {
  Picture p(qv::user::compose_window(dlg_));
  ASSERT_TRUE(p);
  RECT w{};
  GetWindowRect(dlg_, &w);
  EXPECT_EQ(p.width(), w.right - w.left);
  EXPECT_EQ(p.height(), w.bottom - w.top);

  // The caption bar (active or not, it is not the dialog's grey) with the title's letters on it.
  RECT client{};
  GetClientRect(dlg_, &client);
  POINT origin{0, 0};
  ClientToScreen(dlg_, &origin);
  const int caption_y = (origin.y - w.top) / 2;
  const Rgb bar = p.at((w.right - w.left) / 2, caption_y);
  EXPECT_NE(bar, kFace);
  int letters = 0;
  for (int y = 4; y < origin.y - w.top - 2; ++y)
    for (int x = 4; x < 60; ++x) letters += p.at(x, y) != bar;
  EXPECT_GT(letters, 10);
  // The dialog's own background between the controls.
  EXPECT_EQ(p.at(origin.x - w.left + 2, origin.y - w.top + client.bottom - 2), kFace);

  // The button: face colour, with its caption's dark pixels in the middle.
  const RECT b = in_picture(dlg_, GetDlgItem(dlg_, kButton));
  EXPECT_EQ(p.at(b.left + 6, (b.top + b.bottom) / 2), kFace);
  EXPECT_GT(p.dark_pixels({b.left + 4, b.top + 3, b.right - 4, b.bottom - 3}), 10);

  // The edit: white, with its text.
  const RECT e = in_picture(dlg_, GetDlgItem(dlg_, kEdit));
  EXPECT_EQ(p.at(e.right - 3, e.top + 3), kWhite);
  EXPECT_GT(p.dark_pixels({e.left + 2, e.top + 2, e.right - 2, e.bottom - 2}), 10);

  // The list box: the selected second item's row is highlighted, the first is not.
  HWND list = GetDlgItem(dlg_, kList);
  const RECT l = in_picture(dlg_, list);
  RECT row{};
  SendMessageA(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
  POINT lo{0, 0};
  ClientToScreen(list, &lo);
  const int row_x = lo.x - w.left + row.right - 8, row_y = lo.y - w.top + (row.top + row.bottom) / 2;
  EXPECT_EQ(p.at(row_x, row_y), kHighlight);
  EXPECT_EQ(p.at(row_x, row_y - (row.bottom - row.top)), kWhite);
  // Its vertical scroll bar sits in the frame, right of the client area.
  EXPECT_EQ(p.at(l.right - 2 - 8, l.top + 5), kFace);

  // The tree: both texts, the child's below the group's.
  const RECT t = in_picture(dlg_, GetDlgItem(dlg_, kTree));
  EXPECT_GT(p.dark_pixels({t.left + 2, t.top + 2, t.right - 2, t.top + 18}), 10);
  EXPECT_GT(p.dark_pixels({t.left + 2, t.top + 18, t.right - 2, t.top + 36}), 10);
  EXPECT_EQ(p.at(t.right - 4, t.bottom - 4), kWhite);
}

TEST_F(Snapshot, ChildrenAreClippedToTheirParent) {
  // A control moved half out of the dialog shows only inside the client area.
  HWND list = GetDlgItem(dlg_, kList);
  RECT client{};
  GetClientRect(dlg_, &client);
  SetWindowPos(list, nullptr, client.right - 20, 40, 100, 60, SWP_NOZORDER);
  Picture p(qv::user::compose_window(dlg_));
  ASSERT_TRUE(p);
  RECT w{};
  GetWindowRect(dlg_, &w);
  POINT origin{0, 0};
  ClientToScreen(dlg_, &origin);
  const int right_of_client = origin.x - w.left + client.right;
  // Inside: the list's white; at the frame: not white.
  EXPECT_EQ(p.at(right_of_client - 5, origin.y - w.top + 90), kWhite);
  EXPECT_NE(p.at(right_of_client + 1, origin.y - w.top + 90), kWhite);
}

// A group box draws its frame and its label only: the controls inside it show through, whatever
// their place in the template's order, and a repaint of the box (a new label) leaves them shown.
TEST_F(Snapshot, GroupBoxLeavesItsInteriorToTheControlsBehindIt) {
  constexpr int kGroup = 20, kCheck = 21, kInner = 22;
  res::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
  t.cx = 160;
  t.cy = 80;
  t.title = u"Groups";
  t.font = res::DialogFont{8, 0, false, 1, u"MS Sans Serif"};
  t.items = {item(u"BUTTON", kGroup, BS_GROUPBOX, 4, 4, 150, 60, u"Delimiters"),
             item(u"BUTTON", kCheck, BS_AUTOCHECKBOX | WS_TABSTOP, 12, 18, 60, 10, u"Comma"),
             item(u"EDIT", kInner, WS_BORDER | WS_TABSTOP, 12, 34, 60, 14)};
  const auto bytes = res::write_dialog_template(t);
  HWND dlg = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(bytes.data()), nullptr, plain_proc, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  for (int round = 0; round < 2; ++round) {
    Picture p(qv::user::compose_window(dlg));
    ASSERT_TRUE(p);
    const RECT g = in_picture(dlg, GetDlgItem(dlg, kGroup));
    const RECT c = in_picture(dlg, GetDlgItem(dlg, kCheck));
    const RECT e = in_picture(dlg, GetDlgItem(dlg, kInner));
    // The check box's white mark and its label, the edit's white field: all seen.
    EXPECT_EQ(p.at(c.left + 6, (c.top + c.bottom) / 2), kWhite) << round;
    EXPECT_GT(p.dark_pixels({c.left + 17, c.top, c.right, c.bottom}), 10) << round;
    EXPECT_EQ(p.at(e.right - 4, e.bottom - 4), kWhite) << round;
    // The frame: its bottom edge is drawn, its inside elsewhere is the dialog's face.
    int frame = 0;
    for (int x = g.left + 2; x < g.right - 2; ++x) frame += p.at(x, g.bottom - 1) != kFace;
    EXPECT_GT(frame, (g.right - g.left) / 2) << round;
    EXPECT_EQ(p.at(g.right - 8, g.bottom - 8), kFace) << round;
    // The label on the top edge.
    EXPECT_GT(p.dark_pixels({g.left + 6, g.top, g.left + 60, g.top + 14}), 10) << round;
    SetDlgItemTextA(dlg, kGroup, "Delim");
  }
  DestroyWindow(dlg);
}

TEST_F(Snapshot, SavesAPngAndRefusesAMissingWindow) {
  const auto file = root_.path() / "screens" / "sample.png";
  std::filesystem::create_directories(file.parent_path());
  ASSERT_TRUE(qv::user::save_window_png(dlg_, file));
  cairo_surface_t* back = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
  RECT w{};
  GetWindowRect(dlg_, &w);
  EXPECT_EQ(cairo_image_surface_get_width(back), w.right - w.left);
  cairo_surface_destroy(back);

  // A directory that does not exist: the file system's reason, nothing written.
  SetLastError(0);
  EXPECT_FALSE(qv::user::save_window_png(dlg_, root_.path() / "missing" / "sample.png"));
  EXPECT_NE(GetLastError(), 0u);

  HWND gone = dlg_;
  DestroyWindow(dlg_);
  SetLastError(0);
  EXPECT_FALSE(qv::user::save_window_png(gone, root_.path() / "gone.png"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "gone.png"));
}

}  // namespace
}  // namespace qv::user::test
