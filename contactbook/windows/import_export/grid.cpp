// The grid: columns, rows, cells and their layout.
#include "grid.h"

#include <new>

#include "contactbook/trace.h"
#include "field_templates.h"
#include "user/windows.h"

// Builds, lays out and paints a grid whose columns own the cells, while the rows only point at the
// same cells. Columns are added first, BuildRows then gathers cell i of each column into row i,
// and OnSize turns widths in characters into pixel rectangles from the grid down to the cell.
// Because cells are shared, a column leaving the grid has to leave the rows before it is deleted.
// RemoveUsedLabels stands apart from the layout and drops the field labels the columns already
// use.
void CCell::OnPaint(CRect r, CDC* pDC) {
  DebugOutputString(4, "CCell::OnPaint rectBounding(%d,%d) to (%d,%d)", r.left, r.top, r.right, r.bottom);
  // The text stands a little off the cell's left line, so neighbouring values read apart; what
  // does not fit is cut at the cell's edge, as the next cell would cover it anyway.
  constexpr int kTextInset = 2;
  pDC->ExtTextOut(r.left + kTextInset, r.top, ETO_OPAQUE | ETO_CLIPPED, r, m_strText,
                  static_cast<UINT>(m_strText.GetLength()), nullptr);
  CPen pen;
  pen.CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_GRAYTEXT));
  CPen* pOldPen = pDC->SelectObject(&pen);
  CGdiObject* pOldBrush = pDC->SelectStockObject(NULL_BRUSH);
  pDC->MoveTo(r.left, r.top);
  pDC->LineTo(r.right, r.top);
  // The line stands at x = r.right, the first pixel outside the filled rectangle, which
  // CGrid::OnSize leaves free between columns.
  pDC->MoveTo(r.right, r.top);
  pDC->LineTo(r.right, r.bottom);
  // The old pen goes back first, since a GDI pen still selected into a DC cannot be deleted when
  // pen leaves scope.
  pDC->SelectObject(pOldPen);
  if (pOldBrush) pDC->SelectObject(pOldBrush);
}

CColumn::~CColumn() {
  for (POSITION pos = GetHeadPosition(); pos;) delete static_cast<CCell*>(GetNext(pos));
  RemoveAll();
}

BOOL CColumn::CreateCells(int nCount) {
  for (int i = 0; i < nCount; ++i) {
    CCell* pCell = new (std::nothrow) CCell(this);
    if (!pCell) return FALSE;
    AddTail(pCell);
  }
  return TRUE;
}

BOOL CColumn::UpdateMaxWidth(int nLength) {
  if (m_nWidth >= nLength) return FALSE;
  m_nWidth = nLength;
  return TRUE;
}

void CColumn::OnSize(CRect r) {
  rectBounding = r;
  DebugOutputString(4, "CColumn::OnSize, rectBounding (%d,%d) to (%d,%d)\n", r.left, r.top, r.right, r.bottom);
  int y = r.top;
  for (POSITION pos = GetHeadPosition(); pos;) {
    static_cast<CCell*>(GetNext(pos))->SetRect(r.left, y, r.right, y + m_nRowHeight);
    y += m_nRowHeight;
  }
}

void CColumnList::DeleteAll() {
  for (POSITION pos = GetHeadPosition(); pos;) delete static_cast<CColumn*>(GetNext(pos));
  RemoveAll();
}

int CColumnList::IndexOf(const CColumn* pColumn) const {
  int i = 0;
  for (POSITION pos = GetHeadPosition(); pos; ++i)
    if (GetNext(pos) == pColumn) return i;
  return -1;
}

void CColumnList::ResetWidths() {
  for (POSITION pos = GetHeadPosition(); pos;) static_cast<CColumn*>(GetNext(pos))->SetWidth(4);
}

void CRowList::DeleteAll() {
  for (POSITION pos = GetHeadPosition(); pos;) delete static_cast<CRow*>(GetNext(pos));
  RemoveAll();
}

void CRowList::InsertCells(int nIndex, CColumn* pColumn) {
  int i = 0;
  for (POSITION pos = GetHeadPosition(); pos; ++i) {
    CRow* pRow = static_cast<CRow*>(GetNext(pos));
    CCell* pCell = pColumn->CellAt(i);
    if (!pCell) return;
    POSITION before = pRow->FindIndex(nIndex);
    if (before) pRow->InsertBefore(before, pCell);
    else pRow->AddTail(pCell);
  }
}

void CGrid::InsertColumn(CColumn* pColumn, CColumn* pBefore) {
  POSITION before = pBefore ? m_columns.Find(pBefore) : m_columns.GetHeadPosition();
  // InsertBefore with a null position inserts at the head, so a pBefore that was not found must go
  // to AddTail instead. The cast picks AddTail's single-object overload: a CColumn is itself a
  // CObList, and uncast its cells would be appended one by one.
  if (!pBefore || before) m_columns.InsertBefore(before, static_cast<CObject*>(pColumn));
  else m_columns.AddTail(static_cast<CObject*>(pColumn));
  m_rows.InsertCells(m_columns.IndexOf(pColumn), pColumn);
}

void CGrid::RemoveColumn(CColumn* pColumn) {
  int index = m_columns.IndexOf(pColumn);
  if (index < 0) return;
  m_columns.RemoveAt(m_columns.FindIndex(index));
  for (POSITION pos = m_rows.GetHeadPosition(); pos;) {
    CRow* pRow = static_cast<CRow*>(m_rows.GetNext(pos));
    if (POSITION cell = pRow->FindIndex(index)) pRow->RemoveAt(cell);
  }
  delete pColumn;
}

void CGrid::BuildRows() {
  POSITION rowPos = m_rows.GetHeadPosition();
  for (int i = 0;; ++i) {
    CRow* pRow;
    if (rowPos) {
      pRow = static_cast<CRow*>(m_rows.GetNext(rowPos));
    } else {
      pRow = new CRow;
      m_rows.AddTail(static_cast<CObject*>(pRow));
    }
    bool found = false;
    for (POSITION pos = m_columns.GetHeadPosition(); pos;) {
      CCell* pCell = static_cast<CColumn*>(m_columns.GetNext(pos))->CellAt(i);
      if (!pCell) continue;
      found = true;
      // The Find lets BuildRows run again over rows already built without listing a cell twice.
      if (!pRow->Find(pCell)) pRow->AddTail(pCell);
    }
    // No column reaches line i, so the rows are complete. With columns of 3 and 2 cells, i = 3
    // makes a fourth row, finds nothing and takes it away again.
    if (!found) {
      if (pRow->IsEmpty()) {
        m_rows.RemoveAt(m_rows.Find(pRow));
        delete pRow;
      }
      return;
    }
  }
}

void CGrid::OnSize(CRect r) {
  rectBounding = r;
  DebugOutputString(4, "CGrid::OnSize, rectBounding (%d,%d) (%d,%d)\n", r.left, r.top, r.right, r.bottom);
  int x = r.left;
  for (POSITION pos = m_columns.GetHeadPosition(); pos;) {
    CColumn* pColumn = static_cast<CColumn*>(m_columns.GetNext(pos));
    // With 8 pixels a character and widths 4 and 10 from x = 0, the columns span 0 to 32 and 33 to
    // 113.
    int right = x + pColumn->GetWidth() * m_nCharWidth;
    pColumn->OnSize(CRect(x, r.top, right, r.bottom));
    x = right + 1;
  }
}

int CGrid::GetTotalWidth() const {
  int total = 0;
  for (POSITION pos = m_columns.GetHeadPosition(); pos;) total += static_cast<CColumn*>(m_columns.GetNext(pos))->GetWidth();
  return total;
}

BOOL CGrid::RemoveUsedLabels(CPtrList& labels) {
  // Longest captions first; equal lengths keep their order.
  CPtrList sorted;
  for (POSITION pos = labels.GetHeadPosition(); pos;) {
    CFieldLabel* pLabel = static_cast<CFieldLabel*>(labels.GetNext(pos));
    int length = pLabel ? pLabel->m_strCaption.GetLength() : 0;
    POSITION at = sorted.GetHeadPosition();
    while (at) {
      auto* pOther = static_cast<CFieldLabel*>(sorted.GetAt(at));
      // The strict comparison puts a label behind those of equal length: lengths 5, 9, 5 come out
      // as 9, 5, 5.
      if ((pOther ? pOther->m_strCaption.GetLength() : 0) < length) break;
      sorted.GetNext(at);
    }
    if (at) sorted.InsertBefore(at, pLabel);
    else sorted.AddTail(pLabel);
  }
  for (POSITION pos = m_columns.GetHeadPosition(); pos;) {
    CPtrList used;
    // sorted is not shortened between columns, so a label used in two titles can turn up twice;
    // the second Find gives null and is skipped. The label objects themselves are not deleted.
    CollectUsedLabels(sorted, used, static_cast<CColumn*>(m_columns.GetNext(pos)));
    for (POSITION u = used.GetHeadPosition(); u;)
      if (POSITION found = labels.Find(used.GetNext(u))) labels.RemoveAt(found);
  }
  return TRUE;
}
