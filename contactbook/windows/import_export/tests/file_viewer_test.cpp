// The file viewer: a page of a delimited file in a grid, moving by lines and pages, sideways
// scrolling, column selection told to the owner, and files that cannot be opened.
#include "file_viewer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "kernel/files.h"
#include <cairo.h>

#include "user/automation.h"
#include "user/snapshot.h"
#include "viewer_support.h"

namespace contactbook::test {
namespace {

using qv::user::automation::Script;

// Drives a real viewer window inside a popup owner that records the commands it receives. A test
// calls MakeViewer to get a page of a known number of lines, writes a file with File, opens it
// with Assign and then sends keys, scroll codes or clicks. The results are read from the viewer's
// members and from the cell texts of its grid. Assign needs a viewer, so MakeViewer comes first.
class FileViewerTest : public EngineTest {
 protected:
  FileViewerTest() {
    EXPECT_TRUE(owner_.CreateEx(0, AfxRegisterWndClass(0), "Import", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                nullptr));
  }
  // The child goes before its owner. The checks cover tests that make no viewer or whose viewer
  // has no window.
  ~FileViewerTest() override {
    if (viewer_ && viewer_->m_hWnd) viewer_->DestroyWindow();
    owner_.DestroyWindow();
  }

  // A viewer whose client area holds `lines` lines of its font, painted once.
  void MakeViewer(int lines, int width = 400, bool selection = false) {
    // Measured on the owner, because the height is needed to size a viewer that does not exist
    // yet.
    const int height = ViewerLineHeight(&owner_);
    ASSERT_GT(height, 0);
    viewer_ = std::make_unique<CFileViewer>();
    // The extra half line shows that a partly visible line does not count: 10.5 line heights still
    // make a page of 10.
    ASSERT_TRUE(viewer_->Create(nullptr, "Import File", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, lines * height + height / 2),
                                &owner_, CFileViewer::kPlaceholderID));
    viewer_->SetSelectionEnabled(selection ? TRUE : FALSE);
    viewer_->UpdateWindow();
    ASSERT_EQ(lines, viewer_->m_nLinesPerPage);
  }
  // Writes through the host's path but returns the Windows path, which is the one the viewer
  // opens.
  std::string File(const std::string& name, const std::string& bytes) {
    qv::test::write_file(native("C:\\DATA\\" + name), bytes);
    return "C:\\DATA\\" + name;
  }
  bool Assign(const std::string& path, const char* delimiters = ",") {
    if (!viewer_->AssignFile(path.c_str(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) return false;
    // The delimiters belong to the open file object, so they can be added only after AssignFile
    // has succeeded. The columns are then measured again, now that the fields can be told apart.
    for (const char* d = delimiters; *d; ++d) viewer_->GetFile()->AddDelimiter(static_cast<BYTE>(*d));
    viewer_->AdjustColumnWidths();
    return true;
  }
  // The texts of column j from the top.
  std::vector<std::string> Column(int j) const { return ColumnTexts(viewer_->m_grid, j); }
  std::string FirstCell() const {
    std::vector<std::string> c = Column(0);
    return c.empty() ? std::string() : c[0];
  }
  // SendMessage returns after the key has been handled, so the new position can be checked at
  // once.
  void Key(UINT vk) { viewer_->SendMessage(WM_KEYDOWN, vk, 0); }

  ViewerOwner owner_;
  std::unique_ptr<CFileViewer> viewer_;
};

std::string Lines(int n, const std::string& end = "\r\n") {
  std::string bytes;
  for (int i = 1; i <= n; ++i) bytes += "l" + std::to_string(i) + ",x" + end;
  return bytes;
}

// The same moves whatever ends the file's lines: CR LF, LF or CR.
TEST_F(FileViewerTest, MovesThroughALongFileByLinesAndPages) {
  MakeViewer(10);
  for (const char* end : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(end[0] == '\r' ? (end[1] ? "CR LF" : "CR") : "LF");
    viewer_->SetStartOffset(0);  // as the import dialog does before it assigns a file
    ASSERT_TRUE(Assign(File("LONG.TXT", Lines(30, end))));
    EXPECT_EQ(20, viewer_->m_nMaxTopLine);
    // The steps build on each other. A page is 10 lines and stops at the limits: from 11, VK_NEXT
    // would reach 21 but stays at 20, and VK_PRIOR then goes to 10. The first cell is "l" plus the
    // top line plus 1.
    struct Step {
      UINT key;
      int top;
      const char* first;
    } steps[] = {
        {VK_UP, 0, "l1"},     {VK_PRIOR, 0, "l1"},  {VK_DOWN, 1, "l2"},  {VK_NEXT, 11, "l12"}, {VK_NEXT, 20, "l21"},
        {VK_NEXT, 20, "l21"}, {VK_DOWN, 20, "l21"}, {VK_HOME, 0, "l1"},  {VK_END, 20, "l21"},  {VK_PRIOR, 10, "l11"},
        {VK_UP, 9, "l10"},    {VK_HOME, 0, "l1"},
    };
    for (const Step& s : steps) {
      Key(s.key);
      EXPECT_EQ(s.top, viewer_->m_nTopLine) << s.key << " to " << s.first;
      EXPECT_EQ(s.first, FirstCell()) << s.key;
      EXPECT_EQ(10u, Column(0).size());
    }
    Key(VK_END);
    EXPECT_EQ("l30", Column(0)[9]);
  }
}

TEST_F(FileViewerTest, AShortFileShowsWholeAndStays) {
  MakeViewer(10);
  ASSERT_TRUE(Assign(File("SHORT.TXT", Lines(3))));
  // Lines of the page beyond the end of the file still have rows, with empty cells.
  EXPECT_EQ((std::vector<std::string>{"l1", "l2", "l3", "", "", "", "", "", "", ""}), Column(0));
  for (UINT key : {VK_DOWN, VK_NEXT, VK_END}) {
    Key(key);
    EXPECT_EQ(0, viewer_->m_nTopLine) << key;
    EXPECT_EQ(0, viewer_->GetStartOffset()) << key;
    EXPECT_EQ("l1", FirstCell()) << key;
  }
}

TEST_F(FileViewerTest, ColumnsFollowTheFieldsOfThePage) {
  MakeViewer(4);
  ASSERT_TRUE(Assign(File("FIELDS.TXT", "\r\na,b\r\nlong field12,c,d\r\n")));
  // The column count comes from the line with the most fields, here the third; shorter lines get
  // empty cells.
  EXPECT_EQ(3, viewer_->m_grid.m_columns.GetCount());
  EXPECT_EQ((std::vector<std::string>{"", "a", "long field12", ""}), Column(0));
  EXPECT_EQ((std::vector<std::string>{"", "b", "c", ""}), Column(1));
  EXPECT_EQ((std::vector<std::string>{"", "", "d", ""}), Column(2));
  std::vector<int> widths;
  for (POSITION pos = viewer_->m_grid.GetFirstColumnPosition(); pos;) widths.push_back(viewer_->m_grid.GetNextColumn(pos)->GetWidth());
  // Widths are in characters: "long field12" has 12, while columns of single characters still get
  // 4.
  EXPECT_EQ((std::vector<int>{12, 4, 4}), widths);
  EXPECT_EQ(4, viewer_->m_grid.m_rows.GetCount());  // one row per line of the page
  // An empty first line still makes a column.
  ASSERT_TRUE(Assign(File("EMPTY.TXT", "\r\n\r\n")));
  EXPECT_EQ(1, viewer_->m_grid.m_columns.GetCount());
}

TEST_F(FileViewerTest, ScrollsSidewaysWithinItsRange) {
  MakeViewer(3, 80);
  ASSERT_TRUE(Assign(File("WIDE.TXT", std::string(40, 'w') + "," + std::string(40, 'v') + "\r\n")));
  int minPos = 0, maxPos = 0;
  viewer_->GetScrollRange(SB_HORZ, &minPos, &maxPos);
  EXPECT_EQ(0, minPos);
  // The range is the sum of the column widths, 40 + 40 characters. One position is one character,
  // which is why the view's left edge below is the position times the character width.
  EXPECT_EQ(80, maxPos);
  const int cw = viewer_->m_nCharWidth;
  for (int i = 0; i < 5; ++i) Key(VK_RIGHT);
  EXPECT_EQ(5, viewer_->m_nHorzPos);
  EXPECT_EQ(5 * cw, viewer_->m_grid.m_rectView.left);
  // A page left is 10 characters, so from 5 it stops at 0 and does not go negative.
  viewer_->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_PAGELEFT, 0), 0);
  EXPECT_EQ(0, viewer_->m_nHorzPos);
  EXPECT_EQ(0, viewer_->m_grid.m_rectView.left);
  viewer_->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_PAGELEFT, 0), 0);
  EXPECT_EQ(0, viewer_->m_nHorzPos);
  viewer_->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 500), 0);
  // A thumb position beyond the range, here 500, is cut to its end.
  EXPECT_EQ(80, viewer_->m_nHorzPos);
  Key(VK_HOME);
  EXPECT_EQ(0, viewer_->m_nHorzPos);
  EXPECT_EQ(0, viewer_->m_nTopLine);
}

// The scroll codes the keys do not send: the thumb position goes to its line from the top of the
// file, the thumb's dragging moves nothing, and sideways a page is 10 characters.
TEST_F(FileViewerTest, ScrollCodesBeyondTheKeys) {
  MakeViewer(5, 80);
  ASSERT_TRUE(Assign(File("CODES.TXT", Lines(20) + std::string(40, 'w') + ",v\r\n")));
  struct Step {
    UINT message;
    int code, position;
    int top, horz;  // afterwards
    const char* first;
  } steps[] = {
      {WM_VSCROLL, SB_THUMBPOSITION, 7, 7, 0, "l8"},  {WM_VSCROLL, SB_THUMBTRACK, 2, 7, 0, "l8"},
      {WM_VSCROLL, SB_TOP, 0, 0, 0, "l1"},            {WM_VSCROLL, SB_BOTTOM, 0, 16, 0, "l17"},
      {WM_HSCROLL, SB_PAGERIGHT, 0, 16, 10, "l17"},   {WM_HSCROLL, SB_PAGERIGHT, 0, 16, 20, "l17"},
      {WM_HSCROLL, SB_LINELEFT, 0, 16, 19, "l17"},    {WM_HSCROLL, SB_THUMBTRACK, 3, 16, 19, "l17"},
      {WM_HSCROLL, SB_RIGHT, 0, 16, 19, "l17"},       {WM_HSCROLL, SB_PAGELEFT, 0, 16, 9, "l17"},
      {WM_HSCROLL, SB_LEFT, 0, 16, 0, "l17"},
  };
  for (const Step& s : steps) {
    // The scroll code travels in the low word and the thumb position in the high word.
    viewer_->SendMessage(s.message, MAKEWPARAM(s.code, s.position), 0);
    EXPECT_EQ(s.top, viewer_->m_nTopLine) << s.message << " " << s.code;
    EXPECT_EQ(s.horz, viewer_->m_nHorzPos) << s.message << " " << s.code;
    EXPECT_EQ(s.first, FirstCell()) << s.message << " " << s.code;
  }
  // With this flag a dialog hands the arrow keys to the viewer instead of using them to move
  // between controls.
  EXPECT_EQ(DLGC_WANTALLKEYS, viewer_->SendMessage(WM_GETDLGCODE) & DLGC_WANTALLKEYS);
}

// A file assigned after the viewer was moved down and sideways shows from its top-left corner.
TEST_F(FileViewerTest, ANewFileShowsFromItsTopLeftCorner) {
  MakeViewer(5, 80);
  ASSERT_TRUE(Assign(File("MOVED.TXT", Lines(20) + std::string(40, 'w') + ",v\r\n")));
  Key(VK_DOWN);
  Key(VK_DOWN);
  for (int i = 0; i < 3; ++i) Key(VK_RIGHT);
  ASSERT_EQ(2, viewer_->m_nTopLine);
  ASSERT_EQ(3, viewer_->m_nHorzPos);
  viewer_->SetStartOffset(0);  // as the import dialog does before it assigns a file
  ASSERT_TRUE(Assign(File("NEXT.TXT", Lines(20))));
  EXPECT_EQ(0, viewer_->m_nTopLine);
  EXPECT_EQ(0, viewer_->m_nHorzPos);
  // The scroll bars keep positions of their own beside the viewer's members, so both have to
  // return to 0.
  EXPECT_EQ(0, viewer_->GetScrollPos(SB_HORZ));
  EXPECT_EQ(0, viewer_->GetScrollPos(SB_VERT));
  EXPECT_EQ(0, viewer_->m_grid.m_rectView.left);
  EXPECT_EQ("l1", FirstCell());
}

TEST_F(FileViewerTest, AClickSelectsAColumnAndTellsTheOwner) {
  MakeViewer(3, 400, true);
  ASSERT_TRUE(Assign(File("PICK.TXT", "aaaa,bbbb\r\n")));
  POSITION pos = viewer_->m_grid.GetFirstColumnPosition();
  // Steps over the first column; GetNextColumn advances pos, so the next call returns the second.
  viewer_->m_grid.GetNextColumn(pos);
  CColumn* second = viewer_->m_grid.GetNextColumn(pos);
  CPoint inSecond(second->GetRect().left + 2, 2);
  viewer_->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(inSecond.x, inSecond.y));
  EXPECT_EQ(second, viewer_->m_pSelectedColumn);
  ASSERT_EQ(1u, owner_.commands.size());
  // The command carries the viewer's control ID, which is also the ID of the placeholder it can
  // replace.
  EXPECT_EQ(1118, owner_.commands[0].id);
  EXPECT_EQ(0, owner_.commands[0].code);
  EXPECT_EQ(viewer_->m_hWnd, owner_.commands[0].from);
  // A click also takes the focus, so the scrolling keys then go to the viewer.
  EXPECT_EQ(viewer_->m_hWnd, ::GetFocus());
  // A second click on the selected column clears the selection, and the owner is told of that too.
  viewer_->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(inSecond.x, inSecond.y));
  EXPECT_EQ(nullptr, viewer_->m_pSelectedColumn);
  EXPECT_EQ(2u, owner_.commands.size());
  // With selection disabled, a click neither selects nor sends a command, so the count stays at 2.
  viewer_->SetSelectionEnabled(FALSE);
  viewer_->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(inSecond.x, inSecond.y));
  EXPECT_EQ(nullptr, viewer_->m_pSelectedColumn);
  EXPECT_EQ(2u, owner_.commands.size());
  EXPECT_EQ(static_cast<LRESULT>(DLGC_WANTALLKEYS), viewer_->SendMessage(WM_GETDLGCODE) & DLGC_WANTALLKEYS);
}

TEST_F(FileViewerTest, PaintsTheSelectedColumnInHighlightColours) {
  MakeViewer(3, 400, true);
  ASSERT_TRUE(Assign(File("PAINT.TXT", "aaaa,bbbb\r\n")));
  POSITION pos = viewer_->m_grid.GetFirstColumnPosition();
  CColumn* first = viewer_->m_grid.GetNextColumn(pos);
  CColumn* second = viewer_->m_grid.GetNextColumn(pos);
  viewer_->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(second->GetRect().left + 2, 2));
  // Paints the new selection now, so that the picture taken below contains it.
  viewer_->UpdateWindow();
  // Inside the empty cells of the second line: only their background shows.
  const int y = viewer_->m_nLineHeight + viewer_->m_nLineHeight / 2;
  cairo_surface_t* picture = qv::user::compose_window(viewer_->m_hWnd);
  ASSERT_NE(nullptr, picture);
  // Cairo requires a flush before a surface's pixels are read directly.
  cairo_surface_flush(picture);
  // The stride is in bytes, so the row is found before the cast to 32-bit pixels. Cairo keeps red
  // in the higher bits and a COLORREF keeps it in the lowest, so the channels are taken apart and
  // packed again with RGB.
  auto pixel = [&](int x, int yy) {
    const unsigned char* row = cairo_image_surface_get_data(picture) + yy * cairo_image_surface_get_stride(picture);
    uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  };
  EXPECT_EQ(::GetSysColor(COLOR_HIGHLIGHT), pixel(second->GetRect().left + 3, y));
  EXPECT_EQ(RGB(255, 255, 255), pixel(first->GetRect().left + 3, y));
  EXPECT_EQ(::GetSysColor(COLOR_GRAYTEXT), pixel(first->GetRect().right, y));  // the cell's right edge
  EXPECT_EQ(RGB(255, 255, 255), pixel(second->GetRect().right + 20, y));       // right of the grid
  cairo_surface_destroy(picture);
}

TEST_F(FileViewerTest, FilesThatCannotBeOpenedAreSaidSo) {
  // Distinct texts show which message was chosen: 40044 for a file that is in use, 40045 for one
  // that is missing.
  TestStrings strings({{40044, "held by another program"}, {40045, "cannot be opened"}});
  MakeViewer(3);
  std::vector<std::string> shown;
  Script script;
  script.on_message_box([&](qv::user::automation::Prompt& p) { shown.push_back(p.text() + "|" + p.caption()); });
  EXPECT_FALSE(Assign("C:\\DATA\\MISSING.TXT"));
  std::string held = File("HELD.TXT", "a\r\n");
  // A share mode of 0 refuses any other open of the file, so the viewer's attempt fails although
  // the file exists.
  HANDLE h = ::CreateFileA(held.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_FALSE(Assign(held));
  ::CloseHandle(h);
  EXPECT_EQ((std::vector<std::string>{"cannot be opened|Import", "held by another program|Import"}), shown);
  EXPECT_EQ(nullptr, viewer_->GetFile());
  Key(VK_DOWN);  // without a file nothing moves
  EXPECT_EQ(0, viewer_->m_nTopLine);
  // Once the handle is closed the same path opens, so earlier failures do not leave the viewer
  // unusable.
  EXPECT_TRUE(Assign(held));
}

TEST_F(FileViewerTest, PlaceholderMissingMakesNoWindow) {
  CFileViewer viewer;
  // Without a control of the expected ID in the owner there is no place to take over, so the call
  // fails. The viewer then has no window, and both assigning a file and adjusting the columns
  // return FALSE.
  EXPECT_FALSE(viewer.CreateOverPlaceholder(&owner_, "Import File"));
  EXPECT_EQ(nullptr, viewer.m_hWnd);
  EXPECT_FALSE(viewer.AssignFile(File("X.TXT", "a\r\n").c_str(), CFile::modeRead | CFile::typeBinary));
  EXPECT_FALSE(viewer.AdjustColumnWidths());

  CWnd placeholder;
  ASSERT_TRUE(placeholder.Create("STATIC", "", WS_CHILD, CRect(10, 20, 210, 120), &owner_, 1118));
  // The same viewer object can be tried again after the failure, now that the placeholder exists.
  EXPECT_TRUE(viewer.CreateOverPlaceholder(&owner_, "Import File"));
  // The window rectangle comes in screen coordinates. Each corner is converted to the owner's
  // client area to compare it with the rectangle the placeholder was created with.
  CRect r;
  ::GetWindowRect(viewer.m_hWnd, r);
  ::ScreenToClient(owner_.m_hWnd, reinterpret_cast<LPPOINT>(&r.left));
  ::ScreenToClient(owner_.m_hWnd, reinterpret_cast<LPPOINT>(&r.right));
  EXPECT_TRUE(r.EqualRect(CRect(10, 20, 210, 120)));
  EXPECT_EQ(1118, viewer.GetDlgCtrlID());
  // Bordered child; its vertical scroll bar is hidden from the start (the keyboard scrolls).
  const DWORD style = static_cast<DWORD>(::GetWindowLongA(viewer.m_hWnd, GWL_STYLE));
  EXPECT_EQ(static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_BORDER), style & (WS_CHILD | WS_VISIBLE | WS_BORDER));
  EXPECT_EQ(0u, style & WS_VSCROLL);
  // This viewer is local to the test, so the fixture's destructor does not destroy its window.
  viewer.DestroyWindow();
}

}  // namespace
}  // namespace contactbook::test
