// The grid: layout, rows gathered from columns, inserting and removing columns, used labels.
#include "grid.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "contactbook/engine_helpers.h"

namespace {

// Takes the width before the height, the reverse of the CColumn constructor. The tests hand the
// raw pointer to a grid and do not delete it themselves.
CColumn* Column(int cells, int width = 4, int height = 16) {
  auto* c = new CColumn(height, width);
  c->CreateCells(cells);
  return c;
}

// Each row as the indexes of the columns its cells come from.
std::vector<std::vector<int>> RowOwners(const CGrid& grid) {
  std::vector<std::vector<int>> rows;
  for (POSITION pos = grid.GetFirstRowPosition(); pos;) {
    CRow* row = grid.GetNextRow(pos);
    std::vector<int> owners;
    // Each cell is traced through m_pOwner to its column's index, so a row shows both which
    // columns reach it and in what order. A column too short for the row is simply absent.
    for (POSITION c = row->GetHeadPosition(); c;)
      owners.push_back(grid.m_columns.IndexOf(static_cast<CCell*>(row->GetNext(c))->m_pOwner));
    rows.push_back(owners);
  }
  return rows;
}

TEST(Grid, AnEmptyGridHasNoWidthAndNoRows) {
  CGrid grid;
  EXPECT_TRUE(grid.IsEmpty());
  EXPECT_EQ(0, grid.GetTotalWidth());
  // The rectangle is kept even with no columns to lay out.
  grid.OnSize(CRect(1, 2, 3, 4));
  EXPECT_TRUE(grid.rectBounding.EqualRect(CRect(1, 2, 3, 4)));
  grid.BuildRows();
  EXPECT_TRUE(grid.m_rows.IsEmpty());
}

TEST(Grid, LaysColumnsOutOnePixelApartAndCellsOneBelowTheOther) {
  CGrid grid;
  CColumn* a = Column(3, 4);
  CColumn* b = Column(3, 10);
  grid.AddColumn(a);
  grid.AddColumn(b);
  // Widths are summed in characters, 4 + 10, without the pixel between the columns.
  EXPECT_EQ(14, grid.GetTotalWidth());
  grid.OnSize(CRect(0, 0, 500, 300));
  // A character takes 8 pixels here: 4 make 32. The second column starts one pixel further on, at
  // 33, and ends at 33 + 10 * 8 = 113.
  EXPECT_TRUE(a->GetRect().EqualRect(CRect(0, 0, 32, 300)));
  EXPECT_TRUE(b->GetRect().EqualRect(CRect(33, 0, 113, 300)));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(a->CellAt(i)->GetRect().EqualRect(CRect(0, 16 * i, 32, 16 * i + 16))) << i;
  // Columns run on past the rectangle's right edge.
  grid.OnSize(CRect(0, 0, 40, 300));
  EXPECT_EQ(113, b->GetRect().right);
  grid.ResetColumnWidths();
  EXPECT_EQ(8, grid.GetTotalWidth());
}

TEST(Grid, WidthsOnlyGrow) {
  CColumn c(16, 4);
  // The result tells whether the width changed, so an equal width gives false just as a smaller
  // one does.
  EXPECT_FALSE(c.UpdateMaxWidth(3));
  EXPECT_EQ(4, c.GetWidth());
  EXPECT_FALSE(c.UpdateMaxWidth(4));
  EXPECT_TRUE(c.UpdateMaxWidth(7));
  EXPECT_EQ(7, c.GetWidth());
}

TEST(Grid, RowsGatherTheCellsOfEachLine) {
  CGrid grid;
  grid.AddColumn(Column(3));
  grid.AddColumn(Column(3));
  grid.AddColumn(Column(2));
  grid.BuildRows();
  // The third column has only two cells, so the last row holds two cells and no placeholder.
  EXPECT_EQ((std::vector<std::vector<int>>{{0, 1, 2}, {0, 1, 2}, {0, 1}}), RowOwners(grid));
  grid.BuildRows();  // again: the cells are not added twice
  EXPECT_EQ((std::vector<std::vector<int>>{{0, 1, 2}, {0, 1, 2}, {0, 1}}), RowOwners(grid));
}

TEST(Grid, InsertingAndRemovingColumnsKeepsTheRowsInColumnOrder) {
  CGrid grid;
  CColumn* a = Column(2);
  CColumn* b = Column(2);
  grid.AddColumn(a);
  grid.AddColumn(b);
  grid.BuildRows();

  CColumn* first = Column(2);
  // A null second argument puts the new column in front of all others.
  grid.InsertColumn(first, nullptr);
  EXPECT_EQ(0, grid.m_columns.IndexOf(first));
  EXPECT_EQ(first->CellAt(1), static_cast<CRow*>(grid.m_rows.GetAt(grid.m_rows.FindIndex(1)))->CellAt(0));
  // Removal has to take the column's cells out of the rows as well; the remaining columns then
  // count from 0 again.
  grid.RemoveColumn(first);
  EXPECT_EQ((std::vector<std::vector<int>>{{0, 1}, {0, 1}}), RowOwners(grid));

  CColumn* middle = Column(2);
  // The new column takes the place of b, which moves one to the right: a, middle, b.
  grid.InsertColumn(middle, b);
  EXPECT_EQ(1, grid.m_columns.IndexOf(middle));
  EXPECT_EQ(middle->CellAt(0), static_cast<CRow*>(grid.m_rows.GetHead())->CellAt(1));

  // Lives on the stack, so the grid must neither keep nor delete it. As an insert position it is
  // not found, and the new column goes to the end, index 3.
  CColumn stranger(16, 4);  // not in the grid
  CColumn* last = Column(2);
  grid.InsertColumn(last, &stranger);
  EXPECT_EQ(3, grid.m_columns.IndexOf(last));
  EXPECT_EQ(last->CellAt(1), static_cast<CRow*>(grid.m_rows.GetTail())->CellAt(3));

  grid.RemoveColumn(&stranger);  // nothing happens, nothing is deleted
  EXPECT_EQ(4, grid.m_columns.GetCount());
  EXPECT_EQ(4, grid.m_rows.GetHead() ? static_cast<CRow*>(grid.m_rows.GetHead())->GetCount() : 0);
}

TEST(Grid, RemoveUsedLabelsCountsLongerCaptionsFirst) {
  struct Label {
    std::unique_ptr<CFieldLabel> label;
    explicit Label(const char* caption) : label(new CFieldLabel(nullptr, 0, FALSE)) { label->m_strCaption = caption; }
  };
  // Owns the labels; the list below holds only raw pointers to them, so taking one off the list
  // does not free it here.
  std::vector<Label> labels;
  for (const char* c : {"[Name]", "[First Name]", "[City]", "[Zip]"}) labels.emplace_back(c);
  CPtrList list;
  for (auto& l : labels) list.AddTail(l.label.get());

  CGrid grid;
  grid.AddColumn(Column(1));
  grid.AddColumn(Column(1));
  static_cast<CColumn*>(grid.m_columns.GetHead())->m_strTitle = "[First Name] [City], [City]";
  // An empty title uses no label and must not disturb the matches from the other column.
  static_cast<CColumn*>(grid.m_columns.GetTail())->m_strTitle = "";
  EXPECT_TRUE(grid.RemoveUsedLabels(list));
  // [Name] is only part of [First Name]; [City] twice is removed once; the order stays.
  std::vector<std::string> left;
  for (POSITION pos = list.GetHeadPosition(); pos;) left.emplace_back(static_cast<CFieldLabel*>(list.GetNext(pos))->m_strCaption);
  EXPECT_EQ((std::vector<std::string>{"[Name]", "[Zip]"}), left);
}

}  // namespace
