// The address list viewer: pages of persons by PERSON_ID, deleted persons skipped, columns from
// the labels filled by their templates, Insert and Delete of columns, a table that cannot be
// locked.
#include "address_list_viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "service_fixture.h"
#include "contactbook/engine_helpers.h"
#include "viewer_support.h"

namespace contactbook::test {
namespace {

class AddressListViewerTest : public ServiceTest {
 protected:
  // A failed ASSERT here makes googletest skip the test body, so no test runs without the service
  // or the owner window. TearDown still runs, which is why it checks viewer_ before using it.
  void SetUp() override {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(owner_.CreateEx(0, AfxRegisterWndClass(0), "Export", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                nullptr));
  }
  void TearDown() override {
    if (viewer_ && viewer_->m_hWnd) viewer_->DestroyWindow();
    owner_.DestroyWindow();
  }

  // Persons get the ids 1 to count and names that carry the id, so a cell text tells which row it
  // came from: id 7 is "F7" "L7". Deleted ids are still written, with their flag set, and leave
  // gaps in the sequence the viewer has to step over.
  void People(int count, std::vector<int> deleted = {}) {
    std::vector<PersonRow> rows;
    for (int id = 1; id <= count; ++id) {
      PersonRow row{{id, "F" + std::to_string(id), "L" + std::to_string(id), "Co"}};
      row.deleted = std::find(deleted.begin(), deleted.end(), id) != deleted.end();
      rows.push_back(row);
    }
    AddPeople(rows);
  }
  // The label is bound to the field object of the same table the viewer is given, so moving that
  // table to another row changes what the label reads. labels_ owns the labels and list_ holds
  // plain pointers to them; the unique_ptr keeps each address valid while the vector grows.
  void Label(qv::xbase::Field ADDRESS::*field, const char* caption) {
    labels_.push_back(std::make_unique<CFieldLabel>(&(table()->*field), 0, TRUE));
    labels_.back()->m_strCaption = caption;
    list_.AddTail(labels_.back().get());
  }
  ADDRESS* table() { return book_.GetAddressTable(Tables()); }

  // A viewer of `lines` lines as the export dialog makes it: table and labels set, then created.
  void MakeViewer(int lines, int width = 400) {
    // The height comes from the owner's real line height, so the tests do not depend on the font.
    // The extra half line must not count as a line: at a height of 16, ten lines ask for 168
    // pixels and m_nLinesPerPage still has to be 10.
    const int height = ViewerLineHeight(&owner_);
    ASSERT_GT(height, 0);
    viewer_ = std::make_unique<CAddressListViewer>();
    viewer_->m_recADDRESS = table();
    viewer_->m_pLabels = &list_;
    ASSERT_TRUE(viewer_->Create(nullptr, "Export File", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, lines * height + height / 2),
                                &owner_, CFileViewer::kPlaceholderID));
    viewer_->SetSelectionEnabled(TRUE);
    viewer_->UpdateWindow();
    ASSERT_EQ(lines, viewer_->m_nLinesPerPage);
  }
  std::vector<std::string> Column(int j) const { return ColumnTexts(viewer_->m_grid, j); }
  CColumn* ColumnAt(int j) const {
    POSITION pos = viewer_->m_grid.m_columns.FindIndex(j);
    return pos ? static_cast<CColumn*>(viewer_->m_grid.m_columns.GetAt(pos)) : nullptr;
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> out;
    for (POSITION pos = viewer_->m_grid.GetFirstColumnPosition(); pos;)
      out.emplace_back(viewer_->m_grid.GetNextColumn(pos)->m_strTitle);
    return out;
  }
  // SendMessage returns after the key has been handled, so a test can check the viewer's state on
  // its next line.
  void Key(UINT vk) { viewer_->SendMessage(WM_KEYDOWN, vk, 0); }

  // Members are destroyed in reverse order: the viewer goes first, while the list and labels it
  // points to still exist, and the owner goes last.
  ViewerOwner owner_;
  std::vector<std::unique_ptr<CFieldLabel>> labels_;
  CPtrList list_;
  std::unique_ptr<CAddressListViewer> viewer_;
};

TEST_F(AddressListViewerTest, PagesThroughThePersonsByTheirIds) {
  People(30);
  Label(&ADDRESS::FIRST_NAME, "[First Name]");
  MakeViewer(10);
  EXPECT_EQ(30, viewer_->m_nMaxTopLine);  // the rows, counted once
  EXPECT_EQ(1, viewer_->m_lFirstPersonId);
  EXPECT_EQ(std::vector<std::string>{"[First Name]"}, Titles());
  // The steps run on one viewer, each from where the last one ended. A page moves nine of the ten
  // lines, so one line stays in view: VK_NEXT goes from 0 to 9, VK_PRIOR from 20 to 11. The last
  // top line is 30 - 10 = 20, where VK_DOWN stops. With no id missing, the first person shown is
  // top + 1.
  struct Step {
    UINT key;
    int top;
    LONG start;
  } steps[] = {
      {VK_UP, 0, 1},    {VK_PRIOR, 0, 1},  {VK_NEXT, 9, 10}, {VK_UP, 8, 9},   {VK_DOWN, 9, 10},
      {VK_END, 20, 21}, {VK_DOWN, 20, 21}, {VK_PRIOR, 11, 12}, {VK_HOME, 0, 1},
  };
  for (const Step& s : steps) {
    Key(s.key);
    EXPECT_EQ(s.top, viewer_->m_nTopLine) << s.key;
    EXPECT_EQ(s.start, viewer_->GetStartOffset()) << s.key;
    EXPECT_EQ("F" + std::to_string(s.start), Column(0)[0]) << s.key;
  }
  Key(VK_END);
  EXPECT_EQ(20, viewer_->GetScrollPos(SB_VERT));
  EXPECT_EQ("F30", Column(0)[9]);
}

TEST_F(AddressListViewerTest, AShortTableFitsAndStays) {
  People(5);
  Label(&ADDRESS::LAST_NAME, "[Last Name]");
  MakeViewer(10);
  EXPECT_EQ((std::vector<std::string>{"L1", "L2", "L3", "L4", "L5", "", "", "", "", ""}), Column(0));
  int minPos = 0, maxPos = 0;
  viewer_->GetScrollRange(SB_VERT, &minPos, &maxPos);
  EXPECT_EQ(0, maxPos);
  viewer_->GetScrollRange(SB_HORZ, &minPos, &maxPos);
  EXPECT_EQ(0, maxPos);  // the columns fit
  // Five persons on ten lines leave nothing to scroll in either direction, so each key must leave
  // both positions at 0.
  for (UINT key : {VK_DOWN, VK_NEXT, VK_END, VK_RIGHT, VK_LEFT, VK_HOME}) {
    Key(key);
    EXPECT_EQ(0, viewer_->m_nTopLine) << key;
    EXPECT_EQ(0, viewer_->m_nHorzPos) << key;
    EXPECT_EQ("L1", Column(0)[0]) << key;
  }
}

TEST_F(AddressListViewerTest, DeletedPersonsAreSkippedAndNotCounted) {
  People(12, {1, 5});
  Label(&ADDRESS::FIRST_NAME, "[First Name]");
  MakeViewer(4);
  EXPECT_EQ(10, viewer_->m_nMaxTopLine);
  EXPECT_EQ(2, viewer_->m_lFirstPersonId);
  // Four lines take four live persons, not four ids: id 5 is passed over and F6 fills the last
  // line. Two steps down start the page at id 4, and one step up lands on id 3.
  EXPECT_EQ((std::vector<std::string>{"F2", "F3", "F4", "F6"}), Column(0));
  Key(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_EQ((std::vector<std::string>{"F4", "F6", "F7", "F8"}), Column(0));
  Key(VK_UP);
  EXPECT_EQ("F3", Column(0)[0]);
  EXPECT_EQ(2, viewer_->GetFirstPersonId());
  EXPECT_EQ(12, viewer_->GetLastPersonId());
  // Neighbours are looked up by id across the gap, so 4 and 6 are next to each other. Past either
  // end the answer is -1; id 2 has no predecessor because id 1 is deleted.
  EXPECT_EQ(6, viewer_->GetNextPersonId(4));
  EXPECT_EQ(4, viewer_->GetPreviousPersonId(6));
  EXPECT_EQ(-1, viewer_->GetPreviousPersonId(2));
  EXPECT_EQ(-1, viewer_->GetNextPersonId(12));
}

TEST_F(AddressListViewerTest, TemplatesFillTheCellsOfTheirColumns) {
  People(2);
  Label(&ADDRESS::FIRST_NAME, "[First Name]");
  Label(&ADDRESS::LAST_NAME, "[Last Name]");
  MakeViewer(3);
  EXPECT_EQ((std::vector<std::string>{"[First Name]", "[Last Name]"}), Titles());
  // The title is the column's template, and writing it directly does not refill the cells;
  // AdjustColumnWidths does. The text between the labels is copied, so person 1 gives "L1, F1 F1",
  // nine characters, the width expected below. The third line has no person and stays empty,
  // without the comma.
  ColumnAt(0)->m_strTitle = "[Last Name], [First Name] [First Name]";
  ColumnAt(1)->m_strTitle = "";
  viewer_->AdjustColumnWidths();
  EXPECT_EQ((std::vector<std::string>{"L1, F1 F1", "L2, F2 F2", ""}), Column(0));
  EXPECT_EQ((std::vector<std::string>{"", "", ""}), Column(1));
  EXPECT_EQ(4, ColumnAt(1)->GetWidth());  // its values were two characters long
  EXPECT_EQ(9, ColumnAt(0)->GetWidth());
}

TEST_F(AddressListViewerTest, InsertAndDeleteShapeTheColumns) {
  People(2);
  Label(&ADDRESS::FIRST_NAME, "[First Name]");
  Label(&ADDRESS::LAST_NAME, "[Last Name]");
  Label(&ADDRESS::COMPANY, "[Company]");
  MakeViewer(3);
  Key(VK_INSERT);  // no selection: an empty column at the left
  EXPECT_EQ((std::vector<std::string>{"", "[First Name]", "[Last Name]", "[Company]"}), Titles());
  EXPECT_EQ(3u, Column(0).size());
  EXPECT_EQ(1u, owner_.commands.size());
  // A new column has to add a cell to each row as well, so the row's count must follow the number
  // of columns; it is checked again after the last delete.
  EXPECT_EQ(4, static_cast<CRow*>(viewer_->m_grid.m_rows.GetHead())->GetCount());

  CColumn* third = ColumnAt(2);
  // Insert puts the empty column to the left of the selected one. The selection stays on "[Last
  // Name]", now at index 3, so the delete that follows removes that column and not the new one.
  viewer_->m_pSelectedColumn = third;
  Key(VK_INSERT);
  EXPECT_EQ((std::vector<std::string>{"", "[First Name]", "", "[Last Name]", "[Company]"}), Titles());

  Key(VK_DELETE);  // the selected column goes
  EXPECT_EQ((std::vector<std::string>{"", "[First Name]", "", "[Company]"}), Titles());
  EXPECT_EQ(nullptr, viewer_->m_pSelectedColumn);
  EXPECT_EQ(3u, owner_.commands.size());
  Key(VK_DELETE);  // nothing selected: nothing changes
  EXPECT_EQ(4u, Titles().size());
  EXPECT_EQ(3u, owner_.commands.size());
  EXPECT_EQ(4, static_cast<CRow*>(viewer_->m_grid.m_rows.GetHead())->GetCount());
}

TEST_F(AddressListViewerTest, ATableThatCannotBeLockedShowsNothingAndMovesNothing) {
  People(3);
  Label(&ADDRESS::FIRST_NAME, "[First Name]");
  // A second registration has a table handle of its own, so its file lock stands in the way of the
  // viewer's handle just as another program's would.
  WORD other = book_.Register(nullptr, WINDOW_TYPE, nullptr, nullptr);
  ASSERT_NE(0, other);
  ASSERT_EQ(0, book_.GetAddressTable(other)->data.lock_file());
  MakeViewer(3);
  EXPECT_TRUE(viewer_->m_grid.IsEmpty());
  EXPECT_EQ(-1, viewer_->GetFirstPersonId());
  EXPECT_FALSE(TracesWith("Could not lock master m_recADDRESS in FillAddressList").empty());
  Key(VK_DOWN);
  EXPECT_EQ(0, viewer_->m_nTopLine);
  book_.GetAddressTable(other)->data.unlock();
  viewer_->AdjustColumnWidths();  // the lock is free again: the columns come
  EXPECT_EQ((std::vector<std::string>{"F1", "F2", "F3"}), Column(0));
}

TEST_F(AddressListViewerTest, WithoutTableOrLabelsNothingIsMade) {
  People(3);
  // MakeViewer is not used because it sets the table and the labels; here both stay unset, and
  // filling, scrolling and inserting have to cope without them.
  viewer_ = std::make_unique<CAddressListViewer>();
  ASSERT_TRUE(viewer_->Create(nullptr, "Export File", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &owner_, 1118));
  viewer_->UpdateWindow();
  EXPECT_FALSE(viewer_->AdjustColumnWidths());
  EXPECT_TRUE(viewer_->m_grid.IsEmpty());
  Key(VK_DOWN);
  Key(VK_INSERT);  // a column can still be made by hand
  EXPECT_EQ(1, viewer_->m_grid.m_columns.GetCount());
}

}  // namespace
}  // namespace contactbook::test
