// Combo boxes and list boxes: string search and prefix selection, dropping and closing the list
// around a choice, the dropped list as a popup drawn with its selection and its bar, owner-drawn
// fixed boxes, the edit field, and the user's choices in list boxes.
#include <string>

#include <gmock/gmock.h>

#include "control_parent.h"
#include "picture.h"
#include "user/automation.h"

using ::testing::ElementsAre;

namespace qv::user::test {
namespace {

class ComboBox : public ControlTest {
 protected:
  HWND combo(DWORD style, std::initializer_list<const char*> items) {
    HWND c = make("ComboBox", style | WS_VSCROLL, 10, 10, 150, 120, 40016);
    for (const char* t : items) SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    return c;
  }
  LRESULT send(HWND c, UINT msg, WPARAM wp, const char* text) {
    return SendMessageA(c, msg, wp, reinterpret_cast<LPARAM>(text));
  }
  // The client point of the list's row `row` while dropped.
  POINT row_point(HWND c, int row) {
    RECT rc;
    GetClientRect(c, &rc);
    const auto h = static_cast<int>(SendMessageA(c, CB_GETITEMHEIGHT, 0, 0));
    return POINT{20, rc.bottom + row * h + h / 2};
  }
};

TEST_F(ComboBox, FindsAndSelectsByPrefixIgnoringCase) {
  HWND c = combo(CBS_DROPDOWNLIST, {"Home", "home office", "Office", "Mobile", "Fax"});
  struct Case {
    UINT msg;
    int start;
    const char* text;
    LRESULT found;
  };
  const Case cases[] = {
      {CB_FINDSTRING, -1, "ho", 0},         {CB_FINDSTRING, 0, "ho", 1},
      {CB_FINDSTRING, 1, "ho", 0},          {CB_FINDSTRING, -1, "HOME O", 1},
      {CB_FINDSTRING, -1, "x", CB_ERR},     {CB_FINDSTRING, 2, "", 3},
      {CB_FINDSTRING, 99, "f", 4},          {CB_FINDSTRINGEXACT, -1, "home", 0},
      {CB_FINDSTRINGEXACT, 0, "HOME", 0},   {CB_FINDSTRINGEXACT, -1, "home off", CB_ERR},
      {CB_FINDSTRINGEXACT, -1, "fax", 4},
  };
  for (const Case& k : cases)
    EXPECT_EQ(send(c, k.msg, static_cast<WPARAM>(k.start), k.text), k.found) << k.text << " after " << k.start;

  EXPECT_EQ(send(c, CB_SELECTSTRING, static_cast<WPARAM>(-1), "of"), 2);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(automation::Window(c).text(), "Office");
  EXPECT_EQ(send(c, CB_SELECTSTRING, static_cast<WPARAM>(-1), "zz"), CB_ERR);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 2) << "a failed search keeps the selection";
  EXPECT_EQ(send(c, CB_SELECTSTRING, 2, "o"), 2) << "wraps round to the start item itself";
  EXPECT_TRUE(notices_.empty()) << "no notification for selections by message";

  HWND sorted = combo(CBS_DROPDOWNLIST | CBS_SORT, {"beta", "Alpha", "alpha", "Gamma"});
  std::vector<std::string> order;
  for (int i = 0; i < 4; ++i) {
    char buf[16] = {};
    SendMessageA(sorted, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf));
    order.push_back(buf);
  }
  EXPECT_THAT(order, ElementsAre("Alpha", "alpha", "beta", "Gamma"));
}

TEST_F(ComboBox, DropsAndClosesAroundTheUsersChoice) {
  HWND c = combo(CBS_DROPDOWNLIST, {"All", "Voice", "Data", "Fax"});
  SendMessageA(c, CB_SETCURSEL, 0, 0);
  ASSERT_TRUE(automation::Window(c).click());
  EXPECT_TRUE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_THAT(codes(WM_COMMAND), ElementsAre(CBN_SETFOCUS, CBN_DROPDOWN));
  notices_.clear();
  ASSERT_TRUE(automation::Window(c).click_at(row_point(c, 2)));
  EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_THAT(codes(WM_COMMAND), ElementsAre(CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP));
  ASSERT_EQ(with_code(CBN_CLOSEUP).size(), 1u);
  EXPECT_EQ(with_code(CBN_CLOSEUP)[0]->selection, 2) << "the choice is made before CBN_CLOSEUP";
  EXPECT_EQ(automation::Window(c).text(), "Data");

  struct Keys {
    const char* what;
    std::vector<UINT> keys;
    std::vector<UINT> notes;
    LRESULT selection;
  };
  const Keys cases[] = {
      {"F4, down, Return", {VK_F4, VK_DOWN, VK_RETURN}, {CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}, 3},
      {"F4, up, Esc", {VK_F4, VK_UP, VK_ESCAPE}, {CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDCANCEL, CBN_CLOSEUP}, 2},
      {"closed: down changes the selection", {VK_DOWN}, {CBN_SELCHANGE}, 3},
      {"F4 twice", {VK_F4, VK_F4}, {CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP}, 2},
  };
  for (const Keys& k : cases) {
    SendMessageA(c, CB_SETCURSEL, 2, 0);
    notices_.clear();
    for (UINT vk : k.keys) automation::Window(c).press(vk);
    EXPECT_EQ(codes(WM_COMMAND), k.notes) << k.what;
    EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), k.selection) << k.what;
    EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0)) << k.what;
  }
}

// The dropped list holds more items than it shows: the wheel scrolls it three rows a notch,
// never past its last page; the keys keep the chosen item in view; a closed box's wheel leaves the
// list where it is.
TEST_F(ComboBox, TheDroppedListScrollsByTheWheelAndKeepsTheChoiceInView) {
  HWND c = combo(CBS_DROPDOWNLIST, {});
  for (int i = 0; i < 30; ++i) send(c, CB_ADDSTRING, 0, ("Line " + std::to_string(i)).c_str());
  const auto top = [&] { return static_cast<int>(SendMessageA(c, CB_GETTOPINDEX, 0, 0)); };
  SendMessageA(c, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  EXPECT_EQ(top(), 0) << "closed";
  ASSERT_TRUE(automation::Window(c).focus());
  automation::Window(c).press(VK_F4);
  ASSERT_TRUE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
  SendMessageA(c, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  EXPECT_EQ(top(), 3);
  for (int i = 0; i < 20; ++i) SendMessageA(c, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  const int last_top = top();
  EXPECT_GT(last_top, 3);
  EXPECT_LT(last_top, 30) << "the last page stays full";
  SendMessageA(c, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_EQ(top(), last_top - 3);
  // Home then End through the keys: the choice is always among the rows shown.
  automation::Window(c).press(VK_HOME);
  EXPECT_EQ(top(), 0);
  automation::Window(c).press(VK_END);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 29);
  EXPECT_EQ(top(), last_top);
}

// The dropped list is a popup window of its own below the box (above it where the screen has no
// room below), as wide as the box, as tall as the rows the dropped height holds, with its bar over
// more items than it shows. It takes no focus and runs no loop of its own: the calls return with
// it shown. Its picture shows the selected row highlighted and the thumb at the top, or at the end
// once End chose the last item; a click outside closes it as a cancel.
TEST_F(ComboBox, TheDroppedListIsAPopupShowingTheSelectionAndItsBar) {
  HWND c = combo(CBS_DROPDOWNLIST, {});
  for (int i = 0; i < 30; ++i) send(c, CB_ADDSTRING, 0, ("Line " + std::to_string(i)).c_str());
  SendMessageA(c, CB_SETCURSEL, 2, 0);
  ASSERT_TRUE(automation::Window(c).click());
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(c, &info));
  HWND list = info.hwndList;
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(IsWindowVisible(list));
  EXPECT_EQ(GetAncestor(list, GA_ROOT), list) << "a popup, not a child of the dialog";
  EXPECT_EQ(GetWindow(list, GW_OWNER), parent_);
  EXPECT_EQ(GetFocus(), c) << "the box keeps the focus";
  EXPECT_EQ(GetCapture(), list);

  const int h = static_cast<int>(SendMessageA(c, CB_GETITEMHEIGHT, 0, 0));
  RECT box{}, r{};
  GetWindowRect(c, &box);
  GetWindowRect(list, &r);
  const int rows = (120 - (box.bottom - box.top) - 2) / h;  // the dropped height given is 120
  EXPECT_EQ(r.left, box.left);
  EXPECT_EQ(r.top, box.bottom) << "below the box";
  EXPECT_EQ(r.right - r.left, box.right - box.left);
  EXPECT_EQ(r.bottom - r.top, rows * h + 2) << "whole rows within the dropped height, in a 1-pixel border";
  EXPECT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL) << "30 items in " << rows << " rows";

  // A row's left margin in the list's picture: the highlight on the selected row only.
  const auto row_colour = [&](const Picture& p, int row) { return p.at(2, 1 + row * h + h / 2); };
  RECT client{};
  GetClientRect(list, &client);
  const auto below_up_arrow = [&](const Picture& p) { return p.at(1 + client.right + 2, 1 + 16 + 1); };
  {
    Picture p(list);
    ASSERT_TRUE(p);
    EXPECT_EQ(SendMessageA(c, CB_GETTOPINDEX, 0, 0), 0);
    EXPECT_EQ(row_colour(p, 2), kHighlight) << "the selection, Line 2";
    EXPECT_EQ(row_colour(p, 1), kWhite);
    EXPECT_EQ(row_colour(p, 3), kWhite);
    EXPECT_EQ(below_up_arrow(p), kWhite) << "the thumb's light edge at the top of the track";
  }
  automation::Window(c).press(VK_END);
  EXPECT_EQ(SendMessageA(c, CB_GETTOPINDEX, 0, 0), 30 - rows) << "the last item in view";
  {
    Picture p(list);
    EXPECT_EQ(row_colour(p, rows - 1), kHighlight) << "the selection, Line 29, on the last row";
    EXPECT_EQ(row_colour(p, 0), kWhite);
    EXPECT_EQ(below_up_arrow(p), rgb_of(GetSysColor(COLOR_SCROLLBAR))) << "the thumb has gone to the end";
  }
  // A click outside the list closes it as a cancel: the selection it had when it dropped.
  notices_.clear();
  ASSERT_TRUE(automation::Window(parent_).click_at({400, 300}));
  EXPECT_THAT(codes(WM_COMMAND), ElementsAre(CBN_SELENDCANCEL, CBN_CLOSEUP));
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 2);

  // Scrolled by its bar, the list's rows are the items from its new top: a click on row 1 picks
  // the item after the top.
  ASSERT_TRUE(automation::Window(c).click());
  const auto dropped_top = static_cast<int>(SendMessageA(c, CB_GETTOPINDEX, 0, 0));
  EXPECT_EQ(dropped_top, 2) << "the selection in view";
  GetClientRect(list, &client);
  ASSERT_TRUE(automation::Window(list).click_at({client.right + 8, client.bottom - 8}));  // the down arrow
  deliver_queued_messages();
  const auto top = static_cast<int>(SendMessageA(c, CB_GETTOPINDEX, 0, 0));
  EXPECT_EQ(top, dropped_top + 1);
  notices_.clear();
  ASSERT_TRUE(automation::Window(list).click_at({20, h + h / 2}));
  EXPECT_THAT(codes(WM_COMMAND), ElementsAre(CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP));
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), top + 1);
  EXPECT_FALSE(IsWindowVisible(list));

  // With no room below the box on the screen the list drops above it; a few items, a short list
  // with no bar.
  HWND low = make("ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL, 10, 10, 150, 120, 40017);
  for (const char* t : {"One", "Two", "Three"}) send(low, CB_ADDSTRING, 0, t);
  SetWindowPos(parent_, nullptr, 0, GetSystemMetrics(SM_CYSCREEN) - 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetFocus(low);
  SendMessageA(low, CB_SHOWDROPDOWN, TRUE, 0);
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(low, &info));
  GetWindowRect(low, &box);
  GetWindowRect(info.hwndList, &r);
  EXPECT_EQ(r.bottom, box.top) << "above the box";
  EXPECT_EQ(r.bottom - r.top, 3 * h + 2) << "as tall as its three items";
  EXPECT_FALSE(GetWindowLongA(info.hwndList, GWL_STYLE) & WS_VSCROLL);
  automation::Window(low).press(VK_ESCAPE);
  EXPECT_FALSE(IsWindowVisible(info.hwndList));
  DestroyWindow(low);
  EXPECT_FALSE(IsWindow(info.hwndList)) << "the list goes with its box";
}

// A simple box's list is a child below its field, always shown, with its bar over more items than
// it shows; a click on a row chooses that item (CBN_SELENDOK right before CBN_SELCHANGE), and no
// list drops.
TEST_F(ComboBox, ASimpleBoxShowsItsListBelowItsFieldWithItsBar) {
  HWND c = combo(CBS_SIMPLE, {});
  for (int i = 0; i < 30; ++i) send(c, CB_ADDSTRING, 0, ("Line " + std::to_string(i)).c_str());
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(c, &info));
  HWND list = info.hwndList;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(GetParent(list), c);
  EXPECT_TRUE(IsWindowVisible(list));
  RECT box{}, r{};
  GetWindowRect(c, &box);
  GetWindowRect(list, &r);
  EXPECT_EQ(box.bottom - box.top, 120) << "a simple box keeps the height it was given";
  EXPECT_EQ(r.bottom, box.bottom);
  EXPECT_GT(r.top, box.top);
  EXPECT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL);
  SendMessageA(list, WM_VSCROLL, SB_BOTTOM, 0);
  const auto top = static_cast<int>(SendMessageA(c, CB_GETTOPINDEX, 0, 0));
  EXPECT_GT(top, 0);
  const int h = static_cast<int>(SendMessageA(c, CB_GETITEMHEIGHT, 0, 0));
  notices_.clear();
  ASSERT_TRUE(automation::Window(list).click_at({20, h / 2}));
  EXPECT_THAT(codes(WM_COMMAND), ElementsAre(CBN_SETFOCUS, CBN_SELENDOK, CBN_SELCHANGE));
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), top);
  EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
}

TEST_F(ComboBox, OwnerDrawnFixedBoxMeasuresOnceAndDrawsItsField) {
  measure_height_ = 10;
  HWND c = combo(CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, {"Home", "Work"});
  std::vector<UINT> measured;
  for (const Notice& n : notices_)
    if (n.msg == WM_MEASUREITEM) measured.push_back(n.code);
  EXPECT_THAT(measured, ElementsAre(static_cast<UINT>(-1), 0u)) << "the field, then the items";
  EXPECT_EQ(SendMessageA(c, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 10);
  EXPECT_EQ(SendMessageA(c, CB_GETITEMHEIGHT, 0, 0), 10);
  EXPECT_EQ(SendMessageA(c, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 12), CB_OKAY);
  RECT wr;
  GetWindowRect(c, &wr);
  EXPECT_EQ(wr.bottom - wr.top, 12 + 6) << "the box is as tall as its field";

  auto field_draws = [&] {
    std::vector<std::pair<UINT, UINT>> out;
    for (const Notice& n : notices_)
      if (n.msg == WM_DRAWITEM) out.emplace_back(n.draw.itemID, n.draw.itemState & ODS_COMBOBOXEDIT);
    return out;
  };
  notices_.clear();
  InvalidateRect(c, nullptr, TRUE);
  UpdateWindow(c);
  EXPECT_THAT(field_draws(), ElementsAre(std::pair<UINT, UINT>(static_cast<UINT>(-1), ODS_COMBOBOXEDIT)));
  SendMessageA(c, CB_SETCURSEL, 1, 0);
  notices_.clear();
  UpdateWindow(c);
  EXPECT_THAT(field_draws(), ElementsAre(std::pair<UINT, UINT>(1u, ODS_COMBOBOXEDIT)));
  EXPECT_EQ(SendMessageA(c, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("ho")), 0);
}

TEST_F(ComboBox, DropDownBoxKeepsItsTextInAnEditField) {
  HWND c = combo(CBS_DROPDOWN | CBS_AUTOHSCROLL, {"Alice", "Bob"});
  HWND edit = GetDlgItem(c, 1001);
  ASSERT_NE(edit, nullptr);
  SendMessageA(c, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(automation::Window(edit).text(), "Bob");
  EXPECT_TRUE(with_code(CBN_EDITCHANGE).empty()) << "the box's own change is no edit change";
  ASSERT_TRUE(automation::Window(c).type("Carol"));
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(automation::Window(c).text(), "Carol");
  EXPECT_EQ(with_code(CBN_EDITCHANGE).size(), 5u);
  EXPECT_EQ(with_code(CBN_EDITUPDATE).size(), 5u);
  EXPECT_EQ(with_code(CBN_SETFOCUS).size(), 1u);
  EXPECT_EQ(SendMessageA(c, CB_LIMITTEXT, 3, 0), TRUE);
  EXPECT_EQ(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0), 3);

  MoveWindow(c, 10, 10, 150, 200, FALSE);
  RECT wr, dropped;
  GetWindowRect(c, &wr);
  SendMessageA(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_LT(wr.bottom - wr.top, 40) << "the field keeps its height";
  EXPECT_EQ(dropped.bottom - dropped.top, 200) << "the height given is the dropped height";
}

class ListBox : public ControlTest {
 protected:
  HWND box(DWORD style, std::initializer_list<const char*> items) {
    HWND b = make("ListBox", style, 10, 10, 150, 200);
    for (const char* t : items) SendMessageA(b, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    return b;
  }
  POINT row_point(HWND b, int row) {
    RECT r{};
    SendMessageA(b, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    return POINT{r.left + 5, (r.top + r.bottom) / 2};
  }
};

TEST_F(ListBox, NotifiesTheUsersChoicesOnlyWithLbsNotify) {
  for (bool notify : {true, false}) {
    HWND b = box(notify ? LBS_NOTIFY : 0, {"one", "two", "three"});
    notices_.clear();
    EXPECT_EQ(SendMessageA(b, LB_SETCURSEL, 1, 0), 1);
    EXPECT_TRUE(with_code(LBN_SELCHANGE).empty()) << "not for LB_SETCURSEL";
    ASSERT_TRUE(automation::Window(b).click_at(row_point(b, 2)));
    EXPECT_EQ(SendMessageA(b, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(with_code(LBN_SELCHANGE).size(), notify ? 1u : 0u);
    const POINT p = row_point(b, 2);
    SendMessageA(b, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(with_code(LBN_DBLCLK).size(), notify ? 1u : 0u);
    automation::Window(b).press(VK_UP);
    EXPECT_EQ(SendMessageA(b, LB_GETCURSEL, 0, 0), 1);
    DestroyWindow(b);
  }
}

TEST_F(ListBox, SortsSearchesSelectsManyAndTellsTheOwnerOfDeletedData) {
  HWND b = box(LBS_SORT | LBS_MULTIPLESEL, {"pear", "Apple", "fig"});
  char buf[16] = {};
  SendMessageA(b, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "Apple");
  EXPECT_EQ(SendMessageA(b, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("F")), 1);
  EXPECT_EQ(SendMessageA(b, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("PEAR")), 2);
  EXPECT_EQ(SendMessageA(b, LB_SETCURSEL, 0, 0), LB_ERR) << "not for a multiple-selection box";
  SendMessageA(b, LB_SETSEL, TRUE, 0);
  SendMessageA(b, LB_SETSEL, TRUE, 2);
  int selected[4] = {};
  EXPECT_EQ(SendMessageA(b, LB_GETSELCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageA(b, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(selected)), 2);
  EXPECT_EQ(selected[0], 0);
  EXPECT_EQ(selected[1], 2);

  SendMessageA(b, LB_SETITEMDATA, 1, 0x1234);
  notices_.clear();
  EXPECT_EQ(SendMessageA(b, LB_DELETESTRING, 1, 0), 2);
  ASSERT_EQ(codes(WM_DELETEITEM).size(), 1u);
  EXPECT_EQ(notices_[0].data, 0x1234u);
  EXPECT_EQ(SendMessageA(b, LB_DELETESTRING, 7, 0), LB_ERR);

  HWND owner = box(LBS_OWNERDRAWFIXED, {});
  SendMessageA(owner, LB_ADDSTRING, 0, 0x10);
  SendMessageA(owner, LB_ADDSTRING, 0, 0x20);
  EXPECT_EQ(SendMessageA(owner, LB_FINDSTRING, static_cast<WPARAM>(-1), 0x20), 1) << "item data are compared";
  EXPECT_EQ(SendMessageA(owner, LB_GETITEMDATA, 0, 0), 0x10);
}

}  // namespace
}  // namespace qv::user::test
