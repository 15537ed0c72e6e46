// CAddressListViewer: paging by PERSON_ID through relations on the table, filling templates.
#include "address_list_viewer.h"

#include <algorithm>

#include "contactbook/trace.h"
#include "field_templates.h"
#include "xbase/relation.h"

namespace {

// Shows persons as grid rows without keeping a list of them: each step to a neighbouring person is
// a fresh query under a lock. InitColumns counts the rows and makes the columns,
// AdjustColumnWidths fills the cells from m_lStartOffset onward, and Relayout then recomputes the
// scroll ranges. OnVScroll moves two values that must stay in step, m_lStartOffset (a PERSON_ID)
// and m_nTopLine (a row number); they differ because ids can have gaps.
constexpr const char* kLockFailed = "Could not lock master m_recADDRESS in FillAddressList\n";

// IdQuery("<", 42) gives "(PERSON_ID < 42) .AND. (.NOT. DELETED())". The cast makes the argument
// match %ld where LONG is narrower than long.
CString IdQuery(const char* op, LONG lId) {
  CString query;
  query.Format("(PERSON_ID %s %ld) .AND. (.NOT. DELETED())", op, static_cast<long>(lId));
  return query;
}

}  // namespace

BEGIN_MESSAGE_MAP(CAddressListViewer, CFileViewer)
  ON_WM_KEYDOWN()
END_MESSAGE_MAP()

CAddressListViewer::CAddressListViewer(ADDRESS* pAddress, CPtrList* pLabels) : CFileViewer(pAddress, pLabels) {
  DebugOutputString(4, "CAddressListViewer::CAddressListViewer %p\n", static_cast<void*>(this));
  // Holds only until InitColumns replaces it with the first PERSON_ID found.
  m_lStartOffset = 1;
}

LONG CAddressListViewer::QueryPersonId(const CString& strQuery, const char* pszSort, bool bLast) {
  if (!m_recADDRESS) return -1;
  qv::xbase::Relation relation;
  if (relation.init(m_recADDRESS->data) != 0) return -1;
  if (relation.lock() != 0) {
    relation.free();
    DebugOutputString(4, kLockFailed);
    return -1;
  }
  // Only the first person's query reports refused expressions.
  if (relation.set_query(static_cast<LPCSTR>(strQuery)) != 0 && pszSort) DebugOutputString(4, "querySet failed\n");
  if (pszSort && relation.set_sort(pszSort) != 0) DebugOutputString(4, "sortSet failed\n");
  int rc = bLast ? relation.bottom() : relation.top();
  // The query leaves the table on the row it found, so the id is read from the record while the
  // lock is still held. An empty result gives -1.
  LONG id = rc == qv::xbase::kOk ? static_cast<LONG>(m_recADDRESS->PERSON_ID.as_long()) : -1;
  relation.unlock();
  relation.free();
  return id;
}

LONG CAddressListViewer::GetFirstPersonId() { return QueryPersonId(".NOT. DELETED()", "PERSON_ID", false); }
LONG CAddressListViewer::GetLastPersonId() { return QueryPersonId(IdQuery(">", 0), nullptr, true); }
LONG CAddressListViewer::GetNextPersonId(LONG lId) { return QueryPersonId(IdQuery(">", lId), nullptr, false); }
LONG CAddressListViewer::GetPreviousPersonId(LONG lId) { return QueryPersonId(IdQuery("<", lId), nullptr, true); }

void CAddressListViewer::Relayout() {
  CRect client;
  GetClientRect(client);
  m_grid.OnSize(client);
  UpdateScrollRanges(0);
}

void CAddressListViewer::InitColumns() {
  if (!m_recADDRESS || !m_pLabels || !::IsWindow(m_hWnd)) return;
  MeasureFontNow();
  // Must come before the relation below, since it takes and releases a lock of its own.
  m_lFirstPersonId = GetFirstPersonId();
  m_lStartOffset = m_lFirstPersonId;
  qv::xbase::Relation relation;
  if (relation.init(m_recADDRESS->data) != 0) return;
  if (relation.lock() != 0) {
    relation.free();
    DebugOutputString(4, kLockFailed);
    return;
  }
  relation.set_query(".NOT. DELETED()");
  // Despite its name this holds the number of rows. Walking the table is slow, so it is done only
  // while the count is still zero.
  if (m_nMaxTopLine == 0) {
    HCURSOR previous = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    for (int rc = relation.top(); rc == qv::xbase::kOk; rc = relation.skip(1)) ++m_nMaxTopLine;
    ::SetCursor(previous);
  }
  relation.unlock();
  relation.free();
  for (POSITION pos = m_pLabels->GetHeadPosition(); pos;) {
    auto* pLabel = static_cast<CFieldLabel*>(m_pLabels->GetNext(pos));
    if (!pLabel || pLabel->m_pField == &m_recADDRESS->NOTES) continue;  // the notes only on request
    CColumn* pColumn = MakeColumn();
    if (!pColumn) continue;
    pColumn->m_strTitle = pLabel->m_strCaption;
    m_grid.AddColumn(pColumn);
  }
  m_grid.BuildRows();
  Relayout();
  CRect client;
  GetClientRect(client);
  m_grid.SetViewRect(client.left, client.top, client.right, client.bottom);
}

BOOL CAddressListViewer::AdjustColumnWidths() {
  if (m_grid.IsEmpty()) InitColumns();
  if (!m_recADDRESS || !m_pLabels || !::IsWindow(m_hWnd)) return FALSE;
  qv::xbase::Relation relation;
  if (relation.init(m_recADDRESS->data) != 0) return FALSE;
  if (relation.lock() != 0) {
    relation.free();
    DebugOutputString(4, kLockFailed);
    return FALSE;
  }
  // ">=" keeps the start row itself on the page, where the step to the next person uses ">".
  relation.set_query(static_cast<LPCSTR>(IdQuery(">=", m_lStartOffset)));
  int rc = relation.top();
  for (int i = 0; rc == qv::xbase::kOk && i < m_nLinesPerPage; ++i, rc = relation.skip(1)) {
    for (POSITION pos = m_grid.GetFirstColumnPosition(); pos;) {
      CColumn* pColumn = m_grid.GetNextColumn(pos);
      // Works on a copy: the replacement rewrites the string, and the title must stay a template
      // for the next row.
      CString text = pColumn->m_strTitle;
      ReplaceFieldsInTemplate(text, *m_pLabels, FALSE);
      if (CCell* pCell = pColumn->CellAt(i)) {
        pColumn->UpdateMaxWidth(text.GetLength());
        pCell->SetText(text);
      }
    }
  }
  relation.unlock();
  relation.free();
  // Comes after the fill, because the horizontal range depends on the widths just updated.
  Relayout();
  Invalidate(TRUE);
  UpdateWindow();
  return FALSE;
}

void CAddressListViewer::UpdateScrollRanges(int) {
  int hMin = 0, hMax = 0, vMin = 0, vMax = 0;
  GetScrollRange(SB_HORZ, &hMin, &hMax);
  GetScrollRange(SB_VERT, &vMin, &vMax);
  CRect client;
  GetClientRect(client);
  const int total = m_grid.GetTotalWidth();
  const int separators = std::max(0, m_grid.m_columns.GetCount() - 2);
  // Counted in characters: 640 pixels less 5 separators at 8 pixels each gives 635 / 8 = 79. A
  // width of 0, before the font is measured, must not divide.
  const int visible = m_nCharWidth > 0 ? (client.Width() - separators) / m_nCharWidth : 0;
  if (total <= visible) {
    SetScrollRange(SB_HORZ, 0, 0, TRUE);
    m_grid.OnSize(client);
  } else {
    SetScrollRange(SB_HORZ, hMin, total - visible, FALSE);
  }
  if (m_nLinesPerPage >= m_nMaxTopLine) {
    SetScrollRange(SB_VERT, 0, 0, TRUE);
    m_grid.OnSize(client);
  } else {
    // The last top line that still fills the page: 50 rows with 20 lines give 30.
    SetScrollRange(SB_VERT, vMin, m_nMaxTopLine - m_nLinesPerPage, FALSE);
  }
}

void CAddressListViewer::TakeFocus() {
  // Insert and Delete reach OnKeyDown only while this window has the focus.
  if (CWnd::GetFocus() != this) SetFocus();
}

void CAddressListViewer::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
  TakeFocus();
  const LONG startBefore = m_lStartOffset;
  const int topBefore = m_nTopLine;
  int minPos = 0, maxPos = 0;
  GetScrollRange(SB_VERT, &minPos, &maxPos);
  // Puts id and row number back together, so that a page move that runs out of rows leaves neither
  // half changed.
  auto restore = [&] {
    m_lStartOffset = startBefore;
    m_nTopLine = topBefore;
  };
  switch (nSBCode) {
    case SB_LINEUP:
      if (m_lStartOffset == m_lFirstPersonId) break;
      if (LONG id = GetPreviousPersonId(m_lStartOffset); id != -1) {
        m_lStartOffset = id;
        --m_nTopLine;
      }
      break;
    case SB_LINEDOWN:
      if (LONG id = GetNextPersonId(m_lStartOffset); id != -1) {
        ++m_nTopLine;
        // At the last top line the id stays and the clamp below takes the row number back, so
        // nothing scrolls.
        if (m_nTopLine <= maxPos) m_lStartOffset = id;
      }
      break;
    case SB_PAGEUP:
      if (m_lStartOffset == m_lFirstPersonId) break;
      // One step less than a page, so one row of the old page stays in view.
      for (int i = 0; i < m_nLinesPerPage - 1; ++i) {
        LONG id = GetPreviousPersonId(m_lStartOffset);
        if (id == -1) {
          restore();
          return;
        }
        m_lStartOffset = id;
        --m_nTopLine;
      }
      break;
    case SB_PAGEDOWN:
      // Lets only a full page move through. With 50 rows and 20 lines, position 11 passes (11 + 39
      // = 50) and lands on 30, the last top line; 12 is refused.
      if (GetScrollPos(SB_VERT) + 2 * m_nLinesPerPage - 1 > m_nMaxTopLine) break;
      for (int i = 0; i < m_nLinesPerPage - 1; ++i) {
        LONG id = GetNextPersonId(m_lStartOffset);
        if (id == -1) {
          restore();
          return;
        }
        ++m_nTopLine;
        if (m_nTopLine > maxPos) break;
        m_lStartOffset = id;
      }
      break;
    case SB_THUMBPOSITION:
      m_nTopLine = static_cast<int>(nPos);
      m_lStartOffset = m_lFirstPersonId;
      // A row number says nothing about the id, so the rows are walked from the first person, one
      // query per step.
      for (UINT i = 0; i < nPos; ++i)
        if (LONG id = GetNextPersonId(m_lStartOffset); id != -1) m_lStartOffset = id;
      break;
    case SB_TOP:
      m_lStartOffset = m_lFirstPersonId;
      m_nTopLine = 0;
      break;
    case SB_BOTTOM: {
      LONG id = GetLastPersonId();
      if (id == -1) break;
      m_lStartOffset = id;
      for (int i = 0; i < m_nLinesPerPage - 1; ++i)
        if (LONG previous = GetPreviousPersonId(m_lStartOffset); previous != -1) m_lStartOffset = previous;
      // Deliberately past the range; the clamp below lowers it to the last top line, 50 to 30 in a
      // table of 50 rows with 20 lines.
      m_nTopLine = m_nMaxTopLine;
      break;
    }
    default:
      // Other codes, such as SB_THUMBTRACK, change nothing, so dragging the thumb takes effect
      // only on release.
      return;
  }
  m_nTopLine = std::clamp(m_nTopLine, minPos, std::max(minPos, maxPos));
  if (m_nTopLine != topBefore) ScrollToTopLine(topBefore);
}

void CAddressListViewer::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (nChar == VK_INSERT) {
    auto* pColumn = new CColumn(m_nLineHeight, 4);
    // The grid gets the column only once its cells exist; otherwise it is still owned here and
    // deleted.
    if (pColumn->CreateCells(m_nLinesPerPage)) m_grid.InsertColumn(pColumn, m_pSelectedColumn);
    else delete pColumn;
    Relayout();
    NotifyOwner();
    Invalidate(TRUE);
    UpdateWindow();
    return;
  }
  if (nChar == VK_DELETE) {
    if (!m_pSelectedColumn) return;
    m_grid.RemoveColumn(m_pSelectedColumn);
    // Cleared at once, or a second Delete would pass on a column that has left the grid.
    m_pSelectedColumn = nullptr;
    Relayout();
    Invalidate(TRUE);
    UpdateWindow();
    NotifyOwner();
    return;
  }
  CFileViewer::OnKeyDown(nChar, nRepCnt, nFlags);
}

int CAddressListViewer::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  // A result of -1 makes Windows abandon the window, so the scroll state is set only after
  // success.
  if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
  m_nTopLine = 0;
  m_nHorzPos = 0;
  SetScrollPos(SB_VERT, 0, TRUE);
  SetScrollPos(SB_HORZ, 0, TRUE);
  return 0;
}

void CAddressListViewer::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
  TakeFocus();
  ScrollSideways(nSBCode, nPos);
}

void CAddressListViewer::OnLButtonDown(UINT nFlags, CPoint point) {
  TakeFocus();
  // Selecting here decides which column Delete removes and where Insert places a new one.
  if (m_bSelectionEnabled) ToggleColumnAt(point);
  CWnd::OnLButtonDown(nFlags, point);
}

void CAddressListViewer::OnLButtonUp(UINT nFlags, CPoint point) { CWnd::OnLButtonUp(nFlags, point); }

void CAddressListViewer::OnMouseMove(UINT nFlags, CPoint point) { CWnd::OnMouseMove(nFlags, point); }
