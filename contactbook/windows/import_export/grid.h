// The grid behind the file viewer and the address list viewer: columns of cells (cell i shows
// line i of the page), rows gathering one cell of each column, titles (field templates), widths in
// characters and the pixel layout. The viewers fill the texts and decide what to draw.
#pragma once

#include "mfc/collections.h"
#include "mfc/dc.h"
#include "mfc/geometry.h"
#include "mfc/string.h"

class CColumn;

class CCell : public CObject {
 public:
  explicit CCell(CColumn* pOwner) : m_pOwner(pOwner) {}

  void SetText(const CString& strText) { m_strText = strText; }
  const CString& GetText() const { return m_strText; }
  CRect GetRect() const { return m_rect; }
  void SetRect(int left, int top, int right, int bottom) { m_rect.SetRect(left, top, right, bottom); }
  // Draws the text opaque at r's top-left in the DC's colours and font (not clipped to r), then
  // the top and right edges in COLOR_GRAYTEXT.
  void OnPaint(CRect r, CDC* pDC);

  CString m_strText;
  CColumn* m_pOwner;
  CRect m_rect;
};

// An ordered list of cells with a title.
class CCellList : public CObList {
 public:
  CCellList() : CObList(10) {}
  CCell* CellAt(int nIndex) const {
    POSITION pos = FindIndex(nIndex);
    return pos ? static_cast<CCell*>(GetAt(pos)) : nullptr;
  }

  CString m_strTitle;
};

// A column owns its cells.
class CColumn : public CCellList {
 public:
  CColumn(int nRowHeight, int nWidth) : m_nWidth(nWidth), m_nRowHeight(nRowHeight) {}
  ~CColumn() override;

  // Appends n empty cells; FALSE at the first that cannot be made (those made so far stay).
  BOOL CreateCells(int nCount);
  // Widens the column to nLength characters: TRUE when it grew.
  BOOL UpdateMaxWidth(int nLength);
  int GetWidth() const { return m_nWidth; }
  void SetWidth(int nWidth) { m_nWidth = nWidth; }
  int GetRowHeight() const { return m_nRowHeight; }
  CRect GetRect() const { return rectBounding; }
  // The cells one below the other from r's top, each the row height tall, r.left to r.right wide.
  void OnSize(CRect r);

  int m_nWidth;
  int m_nRowHeight;
  CRect rectBounding;
};

// The cells of one line across the columns; it does not own them.
class CRow : public CCellList {};

class CColumnList : public CObList {
 public:
  CColumnList() : CObList(10) {}
  ~CColumnList() override { DeleteAll(); }
  // Deletes every column with its cells and empties the list.
  void DeleteAll();
  int IndexOf(const CColumn* pColumn) const;
  void ResetWidths();
};

class CRowList : public CObList {
 public:
  CRowList() : CObList(10) {}
  ~CRowList() override { DeleteAll(); }
  void DeleteAll();
  // Puts the column's cell i into row i, at index nIndex of the row (at its end when it is shorter).
  void InsertCells(int nIndex, CColumn* pColumn);
};

class CGrid : public CObject {
 public:
  CGrid() = default;

  BOOL IsEmpty() const { return m_columns.IsEmpty(); }
  // The grid owns the column from then on; the rows are not touched.
  POSITION AddColumn(CColumn* pColumn) { return m_columns.AddTail(static_cast<CObject*>(pColumn)); }
  // In front of pBefore (first when null, last when pBefore is not in the grid), with its cells put
  // into the rows.
  void InsertColumn(CColumn* pColumn, CColumn* pBefore);
  // Removes and deletes a column of the grid, its cells taken out of the rows; nothing otherwise.
  void RemoveColumn(CColumn* pColumn);
  void BuildRows();
  // Lays the columns out from r.left, one pixel apart, as wide as their widths take them.
  void OnSize(CRect r);
  int GetTotalWidth() const;
  void ResetColumnWidths() { m_columns.ResetWidths(); }
  // Removes from the list every label whose caption occurs in a column's title, longest captions
  // counted first. TRUE.
  BOOL RemoveUsedLabels(CPtrList& labels);
  void SetCharWidth(int nWidth) { m_nCharWidth = nWidth; }
  int GetCharWidth() const { return m_nCharWidth; }
  void SetViewRect(int left, int top, int right, int bottom) { m_rectView.SetRect(left, top, right, bottom); }

  POSITION GetFirstColumnPosition() const { return m_columns.GetHeadPosition(); }
  CColumn* GetNextColumn(POSITION& pos) const { return static_cast<CColumn*>(m_columns.GetNext(pos)); }
  POSITION GetFirstRowPosition() const { return m_rows.GetHeadPosition(); }
  CRow* GetNextRow(POSITION& pos) const { return static_cast<CRow*>(m_rows.GetNext(pos)); }

  CColumnList m_columns;
  CRowList m_rows;
  CRect rectBounding;
  CRect m_rectView;
  int m_nCharWidth = 8;
  BOOL m_bLaidOut = FALSE;
};
