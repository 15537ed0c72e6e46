// Controls as they are drawn: each state of a button (normal, default, disabled, checked, the
// third state, focused) by the pixels that tell them apart, and every control that can hold more rows
// than it shows (a combo box's dropped list among them) with its vertical scroll bar, arrows on its
// end buttons, scrolled by the bar, the wheel and the keys, its thumb at the end when it is
// scrolled to the end.
#include <functional>
#include <string>

#include <gmock/gmock.h>

#include "control_parent.h"
#include "picture.h"
#include "user/automation.h"

namespace qv::user::test {
namespace {

// A child's rectangle in the picture of the test's parent, which has no frame.
RECT window_in(HWND parent, HWND child) {
  RECT w{}, c{};
  GetWindowRect(parent, &w);
  GetWindowRect(child, &c);
  return {c.left - w.left, c.top - w.top, c.right - w.left, c.bottom - w.top};
}

class ControlDrawing : public ControlTest {};

// The mark is the 13-pixel square at the left of the button, centred in its height.
TEST_F(ControlDrawing, CheckBoxesAndRadioButtonsShowEachStateInTheirMark) {
  struct Case {
    const char* what;
    DWORD type;
    UINT check;
    bool enabled;
    Rgb corner;     // the mark's top-left pixel: a box's frame, outside a radio's circle
    Rgb middle;     // (6, 6): a radio's dot, a check mark's bend
    Rgb tick;       // (3, 7): on the check mark's left stroke
    Rgb inside;     // (3, 3): inside the box or circle, off every mark
  };
  const Case cases[] = {
      {"check box", BS_AUTOCHECKBOX, BST_UNCHECKED, true, kShadow, kWhite, kWhite, kWhite},
      {"checked check box", BS_AUTOCHECKBOX, BST_CHECKED, true, kShadow, kBlack, kBlack, kWhite},
      {"checked check box, disabled", BS_AUTOCHECKBOX, BST_CHECKED, false, kShadow, kShadow, kShadow, kFace},
      {"three-state box, third state", BS_AUTO3STATE, BST_INDETERMINATE, true, kShadow, kShadow, kShadow, kFace},
      {"three-state box, checked", BS_AUTO3STATE, BST_CHECKED, true, kShadow, kBlack, kBlack, kWhite},
      {"radio button", BS_AUTORADIOBUTTON, BST_UNCHECKED, true, kFace, kWhite, kWhite, kWhite},
      {"chosen radio button", BS_AUTORADIOBUTTON, BST_CHECKED, true, kFace, kBlack, kWhite, kWhite},
      {"chosen radio button, disabled", BS_AUTORADIOBUTTON, BST_CHECKED, false, kFace, kShadow, kFace, kFace},
  };
  for (const Case& c : cases) {
    HWND b = make("Button", c.type, 10, 10, 120, 21, 100, "Selected entry");
    SendMessageA(b, BM_SETCHECK, c.check, 0);
    EnableWindow(b, c.enabled);
    Picture p(parent_);
    ASSERT_TRUE(p);
    const RECT r = window_in(parent_, b);
    const POINT mark{r.left, r.top + (21 - 13) / 2};
    EXPECT_EQ(p.at(mark.x, mark.y), c.corner) << c.what;
    EXPECT_EQ(p.at(mark.x + 6, mark.y + 6), c.middle) << c.what;
    EXPECT_EQ(p.at(mark.x + 3, mark.y + 7), c.tick) << c.what;
    EXPECT_EQ(p.at(mark.x + 3, mark.y + 3), c.inside) << c.what;
    DestroyWindow(b);
  }
}

// Push buttons: a one-pixel frame, a second one inside it for the default button, the caption in
// black, grey when disabled, and the focus frame four pixels in.
TEST_F(ControlDrawing, PushButtonsShowDefaultDisabledAndFocusedStates) {
  struct Case {
    const char* what;
    DWORD type;
    bool enabled, focused;
    Rgb inner;         // (1, 1): the default button's second frame
    bool dark_caption;  // the caption's letters are dark
    bool focus_frame;   // the column four pixels in holds the focus frame's dots
  };
  const Case cases[] = {
      {"push button", BS_PUSHBUTTON, true, false, kFace, true, false},
      {"default push button", BS_DEFPUSHBUTTON, true, false, kBlack, true, false},
      {"disabled push button", BS_PUSHBUTTON, false, false, kFace, false, false},
      {"focused push button", BS_PUSHBUTTON, true, true, kFace, true, true},
  };
  HWND elsewhere = make("Button", BS_PUSHBUTTON | WS_TABSTOP, 10, 60, 80, 23, 101, "Other");
  for (const Case& c : cases) {
    HWND b = make("Button", c.type | WS_TABSTOP, 10, 10, 100, 23, 100, "Dial");
    EnableWindow(b, c.enabled);
    SetFocus(c.focused ? b : elsewhere);
    Picture p(parent_);
    const RECT r = window_in(parent_, b);
    EXPECT_EQ(p.at(r.left, r.top), kBlack) << c.what << ": the frame";
    EXPECT_EQ(p.at(r.left + 1, r.top + 1), c.inner) << c.what;
    EXPECT_EQ(p.dark_pixels({r.left + 30, r.top + 5, r.right - 30, r.bottom - 5}) > 10, c.dark_caption) << c.what;
    EXPECT_EQ(p.dark_pixels({r.left + 4, r.top + 6, r.left + 5, r.bottom - 6}) > 0, c.focus_frame) << c.what;
    DestroyWindow(b);
  }
}

TEST_F(ControlDrawing, AFocusedButtonFramesItsLabel) {
  HWND b = make("Button", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 10, 120, 21, 100, "All entries");
  HWND other = make("Button", BS_PUSHBUTTON | WS_TABSTOP, 10, 40, 80, 21, 101, "OK");
  // The label's top row lies above its letters: only the focus frame draws there.
  const auto top_row_ink = [&] {
    Picture p(parent_);
    const RECT r = window_in(parent_, b);
    return p.dark_pixels({r.left + 17, r.top, r.right, r.top + 1});
  };
  SetFocus(other);
  EXPECT_EQ(top_row_ink(), 0);
  SetFocus(b);
  EXPECT_GT(top_row_ink(), 10);
}

class ScrollingControls : public ControlDrawing {
 public:
  HWND made(const char* cls, DWORD style) { return make(cls, WS_BORDER | style, 20, 20, 200, 120, 100); }
};

// The combo box whose dropped list `list` is (the one combo box of the list's owner).
HWND box_of(HWND list) { return FindWindowExA(GetWindow(list, GW_OWNER), nullptr, "ComboBox", nullptr); }

bool is_dropped_list(HWND h) {
  char name[32] = {};
  GetClassNameA(h, name, sizeof name);
  return std::string(name) == "ComboLBox";
}

// The window that takes the keys for a control with rows: a dropped list's keys are its box's.
HWND keys_to(HWND h) { return is_dropped_list(h) ? box_of(h) : h; }

// The window a control's picture is taken of: its top-level window (a dropped list is one).
HWND top_of(HWND h) { return GetAncestor(h, GA_ROOT); }

// A control of one class with rows: how it is made, filled, and where its first shown row is.
struct Scroller {
  const char* what;
  std::function<HWND(ScrollingControls&)> make;
  std::function<void(HWND, int)> fill;  // adds n rows
  std::function<int(HWND)> top;
  bool bar_stays;  // the bar is shown, disabled, while everything fits
};

std::vector<Scroller> scrollers() {
  const auto text = [](int i) { return "Row " + std::to_string(i); };
  return {
      {"list view",
       [](ScrollingControls& t) {
         HWND h = t.made(WC_LISTVIEWA, LVS_REPORT);
         LVCOLUMNA col{};
         col.mask = LVCF_TEXT | LVCF_WIDTH;
         col.cx = 150;
         col.pszText = const_cast<char*>("Field");
         SendMessageA(h, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
         return h;
       },
       [text](HWND h, int n) {
         const int from = static_cast<int>(SendMessageA(h, LVM_GETITEMCOUNT, 0, 0));
         for (int i = from; i < from + n; ++i) {
           const std::string s = text(i);
           LVITEMA it{};
           it.mask = LVIF_TEXT;
           it.iItem = i;
           it.pszText = const_cast<char*>(s.c_str());
           SendMessageA(h, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
         }
       },
       [](HWND h) { return static_cast<int>(SendMessageA(h, LVM_GETTOPINDEX, 0, 0)); }, false},
      {"list box",
       [](ScrollingControls& t) {
         return t.made("ListBox", LBS_NOTIFY | WS_VSCROLL);
       },
       [text](HWND h, int n) {
         for (int i = 0; i < n; ++i)
           SendMessageA(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text(i).c_str()));
       },
       [](HWND h) { return static_cast<int>(SendMessageA(h, LB_GETTOPINDEX, 0, 0)); }, false},
      {"tree view",
       [](ScrollingControls& t) { return t.made(WC_TREEVIEWA, 0); },
       [text](HWND h, int n) {
         for (int i = 0; i < n; ++i) {
           const std::string s = text(i);
           TVINSERTSTRUCTA is{};
           is.hParent = TVI_ROOT;
           is.hInsertAfter = TVI_LAST;
           is.item.mask = TVIF_TEXT;
           is.item.pszText = const_cast<char*>(s.c_str());
           SendMessageA(h, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&is));
         }
       },
       [](HWND h) {
         // The first shown item's place among the roots, which are all there is.
         auto first = reinterpret_cast<HTREEITEM>(SendMessageA(h, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0));
         int row = 0;
         for (auto i = reinterpret_cast<HTREEITEM>(SendMessageA(h, TVM_GETNEXTITEM, TVGN_ROOT, 0)); i && i != first;
              i = reinterpret_cast<HTREEITEM>(SendMessageA(h, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(i))))
           ++row;
         return row;
       },
       false},
      {"multi-line edit",
       [](ScrollingControls& t) {
         return t.made("Edit", ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL);
       },
       [text](HWND h, int n) {
         std::string all(static_cast<std::size_t>(GetWindowTextLengthA(h)), '\0');
         GetWindowTextA(h, all.data(), static_cast<int>(all.size()) + 1);
         for (int i = 0; i < n; ++i) all += (all.empty() ? "" : "\r\n") + text(i);
         SetWindowTextA(h, all.c_str());
       },
       [](HWND h) { return static_cast<int>(SendMessageA(h, EM_GETFIRSTVISIBLELINE, 0, 0)); }, true},
      {"dropped list of a combo box",
       [](ScrollingControls& t) {
         HWND box = t.made("ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL);
         SetFocus(box);
         SendMessageA(box, CB_SHOWDROPDOWN, TRUE, 0);
         COMBOBOXINFO info{};
         info.cbSize = sizeof info;
         return GetComboBoxInfo(box, &info) ? info.hwndList : nullptr;
       },
       [text](HWND h, int n) {
         HWND box = box_of(h);
         const int from = static_cast<int>(SendMessageA(box, CB_GETCOUNT, 0, 0));
         for (int i = from; i < from + n; ++i)
           SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text(i).c_str()));
       },
       [](HWND h) { return static_cast<int>(SendMessageA(box_of(h), CB_GETTOPINDEX, 0, 0)); }, false},
  };
}

bool has_bar(HWND h) {
  UpdateWindow(h);  // a tree view's bar follows its rows when it paints
  return (GetWindowLongA(h, GWL_STYLE) & WS_VSCROLL) != 0;
}

// The bar's rectangle in the parent's picture: right of the client area, as tall as it.
RECT bar_in(HWND parent, HWND h) {
  RECT client{};
  GetClientRect(h, &client);
  POINT o{0, 0};
  ClientToScreen(h, &o);
  RECT w{};
  GetWindowRect(parent, &w);
  const int left = o.x - w.left + client.right, top = o.y - w.top;
  return {left, top, left + 16, top + client.bottom};
}

TEST_F(ScrollingControls, ShowTheVerticalBarOnlyWhileTheRowsOutrunThem) {
  for (const Scroller& c : scrollers()) {
    HWND h = c.make(*this);
    ASSERT_NE(h, nullptr) << c.what;
    c.fill(h, 3);
    EXPECT_EQ(has_bar(h), c.bar_stays) << c.what << " with 3 rows";
    c.fill(h, 40);
    ASSERT_TRUE(has_bar(h)) << c.what << " with 43 rows";
    // The end buttons carry arrows: the up button's point, the down button's base, in the
    // button text's black.
    Picture p(top_of(h));
    const RECT bar = bar_in(top_of(h), h);
    const int cx = bar.left + 8;
    EXPECT_EQ(p.at(cx, bar.top + 8 - 2), kBlack) << c.what << ": the up arrow's point";
    EXPECT_EQ(p.at(cx - 3, bar.top + 8 + 1), kBlack) << c.what << ": the up arrow's base";
    EXPECT_EQ(p.at(cx, bar.bottom - 8 + 1), kBlack) << c.what << ": the down arrow's point";
    EXPECT_EQ(p.at(cx + 3, bar.bottom - 8 - 2), kBlack) << c.what << ": the down arrow's base";
    DestroyWindow(keys_to(h));
  }
}

TEST_F(ScrollingControls, ScrollByTheBarTheWheelAndTheKeysToTheLastRow) {
  for (const Scroller& c : scrollers()) {
    HWND h = c.make(*this);
    c.fill(h, 40);
    ASSERT_TRUE(has_bar(h)) << c.what;
    automation::Window w(h);
    RECT client{};
    GetClientRect(h, &client);
    // The down arrow: one row; the track below the thumb: a page.
    ASSERT_TRUE(w.click_at({client.right + 8, client.bottom - 8})) << c.what;
    deliver_queued_messages();
    EXPECT_EQ(c.top(h), 1) << c.what << " after the down arrow";
    ASSERT_TRUE(w.click_at({client.right + 8, client.bottom - 24})) << c.what;
    deliver_queued_messages();
    const int page = c.top(h) - 1;
    EXPECT_GT(page, 2) << c.what << " after a page down";
    ASSERT_TRUE(w.click_at({client.right + 8, 8})) << c.what;
    deliver_queued_messages();
    EXPECT_EQ(c.top(h), page) << c.what << " after the up arrow";
    // The wheel: three rows a notch each way.
    SendMessageA(h, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(c.top(h), page + 3) << c.what << " after a notch down";
    SendMessageA(h, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(c.top(h), page) << c.what << " after a notch up";
    // To the end: the last row shown, the thumb at the track's bottom and the track above it bare.
    SendMessageA(h, WM_VSCROLL, SB_BOTTOM, 0);
    const int last_top = c.top(h);
    EXPECT_EQ(last_top, 40 - page) << c.what << " at the end";
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    UpdateWindow(h);
    ASSERT_TRUE(GetScrollInfo(h, SB_VERT, &si)) << c.what;
    EXPECT_EQ(si.nPos, last_top) << c.what;
    EXPECT_EQ(si.nMax, 39) << c.what;
    Picture p(top_of(h));
    const RECT bar = bar_in(top_of(h), h);
    EXPECT_EQ(p.at(bar.left + 2, bar.top + 16 + 1), rgb_of(GetSysColor(COLOR_SCROLLBAR))) << c.what << ": the track under the up arrow";
    EXPECT_EQ(p.at(bar.left + 2, bar.bottom - 16 - 2), kShadow) << c.what << ": the thumb's shadow over the down arrow";
    SendMessageA(h, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(c.top(h), 0) << c.what;
    Picture q(top_of(h));
    EXPECT_EQ(q.at(bar.left + 2, bar.top + 16 + 1), kWhite) << c.what << ": the thumb's light edge under the up arrow";
    DestroyWindow(keys_to(h));
  }
}

// Moving the focus down a row at a time keeps the focused row in view.
TEST_F(ScrollingControls, KeepTheFocusedRowInView) {
  for (const Scroller& c : scrollers()) {
    if (std::string(c.what) == "multi-line edit") continue;  // an edit's caret: EditControl's tests
    HWND h = c.make(*this);
    c.fill(h, 40);
    SetFocus(keys_to(h));
    automation::Window w(keys_to(h));
    ASSERT_TRUE(w.press(VK_HOME)) << c.what;
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(w.press(VK_DOWN)) << c.what;
    const int top = c.top(h);
    EXPECT_GT(top, 0) << c.what;
    EXPECT_LE(top, 25) << c.what;
    ASSERT_TRUE(w.press(VK_END)) << c.what;
    EXPECT_GT(c.top(h), top) << c.what << " after End";
    DestroyWindow(keys_to(h));
  }
}

}  // namespace
}  // namespace qv::user::test
