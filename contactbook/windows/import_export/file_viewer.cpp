// CFileViewer: paging through a delimited text file, painting the grid, column selection.
#include "file_viewer.h"

#include <algorithm>

#include "contactbook/trace.h"
#include "message_boxes.h"

namespace {

// AssignFile shows this text when the open failed because another process holds the file, and the
// next one for every other cause.
constexpr UINT kSharingViolationText = 40044;
constexpr UINT kCannotOpenText = 40045;
constexpr int kComboChild = 55555;

}  // namespace

BEGIN_MESSAGE_MAP(CFileViewer, CWnd)
  ON_WM_CREATE()
  ON_WM_HSCROLL()
  ON_WM_PAINT()
  ON_WM_VSCROLL()
  ON_WM_KEYDOWN()
  ON_WM_DESTROY()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_SIZE()
  ON_WM_MOUSEMOVE()
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
  ON_CBN_CLOSEUP(kComboChild, OnComboCloseUp)
  ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

CFileViewer::CFileViewer(ADDRESS* pAddress, CPtrList* pLabels) : m_recADDRESS(pAddress), m_pLabels(pLabels) {
  DebugOutputString(4, "CFileViewer::CFileViewer %p\n", static_cast<void*>(this));
  // A fixed-pitch font lets the viewer turn character counts into pixels by one multiplication. It
  // is a stock object owned by the system, which is why the destructor detaches the handle instead
  // of leaving it to CFont to delete.
  m_font.Attach(::GetStockObject(SYSTEM_FIXED_FONT));
}

CFileViewer::~CFileViewer() {
  delete m_pFile;
  m_font.Detach();
}

BOOL CFileViewer::CreateOverPlaceholder(CWnd* pDialog, LPCTSTR lpszTitle, UINT nID) {
  HWND placeholder = pDialog ? ::GetDlgItem(pDialog->m_hWnd, static_cast<int>(nID)) : nullptr;
  if (!placeholder) return FALSE;
  // GetWindowRect answers in screen coordinates, but a child window is placed relative to its
  // parent's client area, so both corners are converted before Create.
  CRect r;
  ::GetWindowRect(placeholder, r);
  ::ScreenToClient(pDialog->m_hWnd, reinterpret_cast<LPPOINT>(&r.left));
  ::ScreenToClient(pDialog->m_hWnd, reinterpret_cast<LPPOINT>(&r.right));
  return Create(nullptr, lpszTitle, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL, r, pDialog, nID);
}

// The low word carries the viewer's control id and the high word code 0. SendMessage returns only
// after the parent has handled it, so the parent's handler runs inside the mouse click.
void CFileViewer::NotifyOwner() {
  CWnd* pParent = GetParent();
  if (pParent)
    pParent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), reinterpret_cast<LPARAM>(m_hWnd));
}

// Writes only the places the grid has now and never shrinks the vector: with five kept templates
// and a grid of three columns, entries 0 to 2 are refreshed and 3 and 4 stay for a later page with
// more fields.
void CFileViewer::KeepTemplates() {
  size_t j = 0;
  for (POSITION pos = m_grid.GetFirstColumnPosition(); pos; ++j) {
    CColumn* pColumn = m_grid.GetNextColumn(pos);
    if (j >= m_templates.size()) m_templates.resize(j + 1);
    m_templates[j] = pColumn->m_strTitle;
  }
}

const std::vector<CString>& CFileViewer::ColumnTemplates() {
  // The titles may have been edited since the last page load, so they are collected again before
  // answering.
  KeepTemplates();
  return m_templates;
}

void CFileViewer::ClearGrid() {
  m_grid.m_rows.DeleteAll();
  m_grid.m_columns.DeleteAll();
  // The pointer refers to a column that has just been deleted, so it must not outlive this call.
  m_pSelectedColumn = nullptr;
}

// Line height and lines per page must be measured before this runs, since they size the cells. The
// caller owns the result until it adds it to the grid.
CColumn* CFileViewer::MakeColumn() {
  auto* pColumn = new CColumn(m_nLineHeight, 4);
  if (pColumn->CreateCells(m_nLinesPerPage)) return pColumn;
  delete pColumn;
  return nullptr;
}

CColumn* CFileViewer::ColumnAt(CPoint point) {
  for (POSITION pos = m_grid.GetFirstColumnPosition(); pos;) {
    CColumn* pColumn = m_grid.GetNextColumn(pos);
    CRect r = pColumn->GetRect();
    // Column rectangles are in grid coordinates; taking off the view's corner gives client
    // coordinates. With the view's left at 80, a column from 100 to 180 is hit at client x 20 to
    // 99, as PtInRect leaves out the right edge.
    r.OffsetRect(-m_grid.m_rectView.left, -m_grid.m_rectView.top);
    if (r.PtInRect(point)) return pColumn;
  }
  return nullptr;
}

void CFileViewer::ToggleColumnAt(CPoint point) {
  CColumn* pColumn = ColumnAt(point);
  if (!pColumn) return;
  // A click on the selected column deselects it. A click beside all columns has already returned,
  // so it neither changes the selection nor notifies.
  m_pSelectedColumn = pColumn == m_pSelectedColumn ? nullptr : pColumn;
  Invalidate(TRUE);
  // Paints the new selection at once, before the owner's handler gets to run.
  UpdateWindow();
  NotifyOwner();
}

void CFileViewer::EraseRightOfGrid(CRect rectLast, CRect rectClient, CDC* pDC) {
  if (rectLast.right >= rectClient.right) return;
  CBrush white;
  white.CreateSolidBrush(RGB(255, 255, 255));
  CRect r(rectLast.right + 1, rectClient.top, rectClient.right, rectClient.bottom);
  pDC->FillRect(r, &white);
}

void CFileViewer::EraseBelowGrid(CRect rectLast, CRect rectClient, CDC* pDC) {
  if (rectLast.bottom + 1 >= rectClient.bottom) return;
  CBrush white;
  white.CreateSolidBrush(RGB(255, 255, 255));
  CRect r(rectClient.left, rectLast.bottom + 1, rectClient.right, rectClient.bottom);
  pDC->FillRect(r, &white);
}

BOOL CFileViewer::AssignFile(LPCTSTR lpszFileName, UINT nOpenFlags) {
  if (!::IsWindow(m_hWnd)) return FALSE;
  try {
    // The old file is closed and the pointer cleared before the new open, so a throwing
    // constructor cannot leave m_pFile pointing at a deleted object.
    delete m_pFile;
    m_pFile = nullptr;
    m_pFile = new CDelimitedFile(lpszFileName, nOpenFlags);
    AdjustColumnWidths();
  } catch (CFileException* e) {
    UINT text = e->m_cause == CFileException::sharingViolation ? kSharingViolationText : kCannotOpenText;
    e->Delete();
    MsgBoxIds(GetParent(), text, 0, MB_ICONEXCLAMATION);
    DebugOutputString(4, "FileException in AssignFile\n");
    // Still null when the constructor threw, and set when the exception came out of the page load.
    delete m_pFile;
    m_pFile = nullptr;
    return FALSE;
  }
  m_nTopLine = 0;
  SetScrollPos(SB_VERT, 0, TRUE);
  m_nHorzPos = 0;
  SetScrollPos(SB_HORZ, 0, TRUE);
  CRect client;
  GetClientRect(client);
  // Sideways scrolling shifts the view rectangle, so it goes back to the client area together with
  // the horizontal position.
  m_grid.SetViewRect(client.left, client.top, client.right, client.bottom);
  return TRUE;
}

void CFileViewer::UpdateScrollRanges(int) {
  int lines = m_pFile ? m_pFile->GetLineCount() : 0;
  // The highest top line that still fills a page: 100 lines at 20 per page give 80, and a file
  // shorter than a page gives 0.
  m_nMaxTopLine = std::max(0, lines - m_nLinesPerPage);
  SetScrollRange(SB_VERT, 0, 0, TRUE);
  SetScrollRange(SB_HORZ, 0, m_grid.GetTotalWidth(), FALSE);
}

BOOL CFileViewer::EraseBackground(CDC* pDC) {
  CRect client;
  GetClientRect(client);
  CBrush white;
  white.CreateSolidBrush(RGB(255, 255, 255));
  pDC->FillRect(client, &white);
  return TRUE;
}

BOOL CFileViewer::AdjustColumnWidths() {
  if (!m_pFile || !::IsWindow(m_hWnd)) return FALSE;
  // The order matters: MakeColumn needs the font's measures, and the titles must be saved before
  // ClearGrid deletes the columns that hold them.
  MeasureFontNow();
  KeepTemplates();
  ClearGrid();
  BOOL changed = FALSE;
  auto templateOf = [this](size_t j) { return j < m_templates.size() ? m_templates[j] : CString(); };
  try {
    m_pFile->Seek(m_lStartOffset, CFile::begin);
    for (int i = 0; i < m_nLinesPerPage; ++i) {
      CString line;
      // Past the end of the file the remaining cells of the page simply stay empty.
      if (m_pFile->ReadRecord(line) == -1) continue;
      // A first record without any field still gets one column, so the grid does not stay empty.
      if (m_grid.IsEmpty()) {
        if (CColumn* pColumn = MakeColumn()) {
          pColumn->m_strTitle = templateOf(0);
          m_grid.AddColumn(pColumn);
          changed = TRUE;
        }
      }
      POSITION pos = m_grid.GetFirstColumnPosition();
      CString field;
      for (size_t j = 0; m_pFile->GetNextField(line, field); ++j) {
        CColumn* pColumn = pos ? m_grid.GetNextColumn(pos) : nullptr;
        if (!pColumn) {
          pColumn = MakeColumn();
          if (!pColumn) return FALSE;
          pColumn->m_strTitle = templateOf(j);
          m_grid.AddColumn(pColumn);
          changed = TRUE;
        }
        if (CCell* pCell = pColumn->CellAt(i)) {
          pCell->SetText(field);
          changed = TRUE;
        }
        if (pColumn->UpdateMaxWidth(field.GetLength())) changed = TRUE;
      }
    }
  } catch (CFileException* e) {
    e->Delete();
    DebugOutputString(4, "max column adjustment failed\n");
    return FALSE;
  }
  if (changed) {
    // ClearGrid emptied the rows too, and OnPaint draws by walking rows, so they are rebuilt once
    // all columns exist.
    m_grid.BuildRows();
    CRect before;
    GetClientRect(before);
    m_grid.OnSize(before);
    UpdateScrollRanges(0);
    CRect after;
    GetClientRect(after);
    if (!after.EqualRect(before)) {
      // A scroll bar came or went: the grid is shown from its left edge again, and so is the
      // sideways position.
      m_grid.OnSize(after);
      m_grid.SetViewRect(after.left, after.top, after.right, after.bottom);
      m_nHorzPos = 0;
      SetScrollPos(SB_HORZ, 0, TRUE);
    }
    Invalidate(TRUE);
    UpdateWindow();
  }
  return changed;
}

void CFileViewer::OnComboCloseUp() {}

// Keys become scroll messages to the window itself, so keyboard and scroll bar share the same
// handlers, including those a derived class replaces. Home also returns to the left edge, while
// End moves only vertically.
void CFileViewer::OnKeyDown(UINT nChar, UINT, UINT) {
  auto vscroll = [this](UINT code) { SendMessage(WM_VSCROLL, MAKEWPARAM(code, 0), 0); };
  auto hscroll = [this](UINT code) { SendMessage(WM_HSCROLL, MAKEWPARAM(code, 0), 0); };
  switch (nChar) {
    case VK_PRIOR: vscroll(SB_PAGEUP); break;
    case VK_NEXT: vscroll(SB_PAGEDOWN); break;
    case VK_END: vscroll(SB_BOTTOM); break;
    case VK_HOME:
      vscroll(SB_TOP);
      hscroll(SB_LEFT);
      break;
    case VK_LEFT: hscroll(SB_LINELEFT); break;
    case VK_UP: vscroll(SB_LINEUP); break;
    case VK_RIGHT: hscroll(SB_LINERIGHT); break;
    case VK_DOWN: vscroll(SB_LINEDOWN); break;
    default: break;
  }
}

int CFileViewer::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  // Answering -1 to WM_CREATE makes Windows destroy the window and fail the creation.
  if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
  m_nTopLine = 0;
  SetScrollPos(SB_VERT, 0, TRUE);
  SetScrollRange(SB_VERT, 0, 0, TRUE);
  m_nHorzPos = 0;
  SetScrollPos(SB_HORZ, 0, TRUE);
  CRect client;
  GetClientRect(client);
  m_grid.SetViewRect(client.left, client.top, client.right, client.bottom);
  return 0;
}

void CFileViewer::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
  if (m_pFile) ScrollSideways(nSBCode, nPos);
}

// Positions count characters: a line step is 1, a page step 10. Codes not listed, such as thumb
// tracking, are ignored.
void CFileViewer::ScrollSideways(UINT nSBCode, UINT nPos) {
  const int before = m_nHorzPos;
  int pos = before;
  switch (nSBCode) {
    case SB_LINELEFT: if (pos != 0) pos -= 1; break;
    case SB_LINERIGHT: pos += 1; break;
    case SB_PAGELEFT: if (pos != 0) pos -= 10; break;
    case SB_PAGERIGHT: pos += 10; break;
    case SB_THUMBPOSITION: pos = static_cast<int>(nPos); break;
    case SB_LEFT: pos = 0; break;
    default: return;
  }
  int minPos = 0, maxPos = 0;
  GetScrollRange(SB_HORZ, &minPos, &maxPos);
  // Catches steps past either end: a page left from 5 gives -5 and ends at 0.
  pos = std::clamp(pos, minPos, std::max(minPos, maxPos));
  if (pos == before) return;
  m_nHorzPos = pos;
  // Going from 3 to 13 with 8-pixel characters gives -80: the picture moves 80 pixels left and the
  // view's edges move 80 to the right. The view must be shifted before UpdateWindow, because
  // OnPaint places the uncovered cells by it.
  const int dx = (before - pos) * m_nCharWidth;
  SetScrollPos(SB_HORZ, pos, TRUE);
  ScrollWindow(dx, 0);
  m_grid.m_rectView.left -= dx;
  m_grid.m_rectView.right -= dx;
  UpdateWindow();
}

void CFileViewer::OnPaint() {
  DebugOutputString(4, "CFileViewer::OnPaint");
  CPaintDC dc(this);
  CRect client;
  GetClientRect(client);
  CFont* pOldFont = dc.SelectObject(&m_font);
  if (m_nCharWidth == 0) MeasureFont(dc);
  // The first paint loads the page if nothing has done so. The flag is set even when the grid
  // stays empty, for instance without a file, so later paints do not try again.
  if (m_grid.IsEmpty() && !m_grid.m_bLaidOut) {
    m_grid.SetViewRect(client.left, client.top, client.right, client.bottom);
    AdjustColumnWidths();
    m_grid.m_bLaidOut = TRUE;
  }
  dc.SetTextAlign(0);
  dc.SetBkColor(RGB(255, 255, 255));
  // With no cell shown, right and bottom stay at the client's corner and the two erase calls below
  // whiten the area from there.
  CRect last(client.left, client.top, client.left, client.top);
  // Starts inside out, so the first highlighted cell replaces all four edges through min and max.
  // Without such a cell it stays empty and no focus frame is drawn.
  CRect focus(32767, 32767, 0, 0);
  const CRect view = m_grid.m_rectView;
  for (POSITION rowPos = m_grid.GetFirstRowPosition(); rowPos;) {
    CRow* pRow = m_grid.GetNextRow(rowPos);
    for (POSITION cellPos = pRow->GetHeadPosition(); cellPos;) {
      auto* pCell = static_cast<CCell*>(pRow->GetNext(cellPos));
      CRect r = pCell->GetRect();
      CRect shown;
      // The test is made in grid coordinates, before the cell is moved to client coordinates.
      if (!shown.IntersectRect(r, view)) continue;
      r.OffsetRect(-view.left, -view.top);
      bool highlight = m_bSelectionEnabled && pCell->m_pOwner == m_pSelectedColumn;
      COLORREF oldBk = 0, oldText = 0;
      if (highlight) {
        focus.SetRect(std::min(focus.left, r.left), std::min(focus.top, r.top), std::max(focus.right, r.right),
                      std::max(focus.bottom, r.bottom));
        oldBk = dc.SetBkColor(::GetSysColor(COLOR_HIGHLIGHT));
        oldText = dc.SetTextColor(::GetSysColor(COLOR_HIGHLIGHTTEXT));
      }
      // Recorded even for a cell that needs no repainting, because the erase calls need the grid's
      // extent and not just the part drawn this time.
      last = r;
      if (::RectVisible(dc.m_hDC, r)) pCell->OnPaint(r, &dc);
      if (highlight) {
        dc.SetBkColor(oldBk);
        dc.SetTextColor(oldText);
      }
    }
  }
  EraseBelowGrid(last, client, &dc);
  EraseRightOfGrid(last, client, &dc);
  // The old font goes back before the device context is released, as a selected object must not
  // stay in it.
  dc.SelectObject(pOldFont);
  if (CWnd::GetFocus() == this && !focus.IsRectEmpty()) dc.DrawFocusRect(focus);
}

// The viewer's font must already be selected into dc.
void CFileViewer::MeasureFont(CDC& dc) {
  TEXTMETRIC tm{};
  dc.GetTextMetrics(&tm);
  // Never 0: the divisions and the layout below rely on it.
  m_nCharWidth = std::max(1, static_cast<int>(tm.tmAveCharWidth));
  m_nLineHeight = std::max(1, static_cast<int>(tm.tmHeight + tm.tmExternalLeading));
  CRect client;
  GetClientRect(client);
  // Only whole lines count: a client height of 330 with 16-pixel lines gives 20.
  m_nLinesPerPage = std::max(0, client.Height()) / m_nLineHeight;
  m_grid.SetCharWidth(m_nCharWidth);
}

void CFileViewer::MeasureFontNow() {
  // A nonzero character width marks the measures as taken.
  if (m_nCharWidth != 0 || !m_hWnd) return;
  CClientDC dc(this);
  CFont* pOldFont = dc.SelectObject(&m_font);
  MeasureFont(dc);
  dc.SelectObject(pOldFont);
}

void CFileViewer::ScrollToTopLine(int nOldTop) {
  SetScrollPos(SB_VERT, m_nTopLine, TRUE);
  CRect client;
  GetClientRect(client);
  // Limits the move to whole lines, leaving out the partial strip at the bottom.
  CRect clip(client.left, 0, client.right, m_nLinesPerPage * m_nLineHeight);
  ScrollWindow(0, (nOldTop - m_nTopLine) * m_nLineHeight, nullptr, clip);
  AdjustColumnWidths();
}

// The byte offset of the first shown record and its line number describe the same place, so each
// case moves both. Records differ in length, so offsets are found by reading record by record.
void CFileViewer::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
  if (!m_pFile) return;
  const LONG startBefore = m_lStartOffset;
  const int topBefore = m_nTopLine;
  CString line;
  try {
    switch (nSBCode) {
      case SB_LINEUP:
        if (m_lStartOffset == 0) break;
        if (LONG start = m_pFile->GetPreviousRecord(line, m_lStartOffset); start != -1) m_lStartOffset = start;
        --m_nTopLine;
        break;
      case SB_LINEDOWN: {
        LONG next = m_pFile->ReadRecord(line, m_lStartOffset);
        if (next == -1) break;
        m_lStartOffset = next;
        ++m_nTopLine;
        // A move down needs a full page after it.
        for (int i = 0; i < m_nLinesPerPage; ++i) {
          next = m_pFile->ReadRecord(line, next);
          if (next == -1) {
            m_lStartOffset = startBefore;
            m_nTopLine = topBefore;
            break;
          }
        }
        break;
      }
      case SB_PAGEUP:
        if (m_lStartOffset == 0) break;
        for (int i = 0; i < m_nLinesPerPage; ++i)
          if (LONG start = m_pFile->GetPreviousRecord(line, m_lStartOffset); start != -1) m_lStartOffset = start;
        m_nTopLine -= m_nLinesPerPage;
        break;
      case SB_PAGEDOWN: {
        // A page forward, or as far as the last page starts.
        int steps = std::min(m_nLinesPerPage, m_nMaxTopLine - m_nTopLine);
        for (int i = 0; i < steps; ++i) {
          LONG next = m_pFile->ReadRecord(line, m_lStartOffset);
          if (next == -1) break;
          m_lStartOffset = next;
          ++m_nTopLine;
        }
        break;
      }
      case SB_THUMBPOSITION:
        m_nTopLine = static_cast<int>(nPos);
        m_pFile->SeekToBegin();
        m_lStartOffset = 0;
        // The position is a line number, reached by reading that many records from the start, so
        // the time grows with the distance.
        for (UINT i = 0; i < nPos; ++i)
          if (LONG next = m_pFile->ReadRecord(line, m_lStartOffset); next != -1) m_lStartOffset = next;
        break;
      case SB_TOP:
        m_pFile->SeekToBegin();
        m_lStartOffset = 0;
        m_nTopLine = 0;
        break;
      case SB_BOTTOM:
        // Walks back one page from the end, which lands on the record that m_nMaxTopLine numbers,
        // or on the first record of a short file.
        m_lStartOffset = static_cast<LONG>(m_pFile->SeekToEnd());
        for (int i = 0; i < m_nLinesPerPage; ++i)
          if (LONG start = m_pFile->GetPreviousRecord(line, m_lStartOffset); start != -1) m_lStartOffset = start;
        m_nTopLine = m_nMaxTopLine;
        break;
      default:
        return;
    }
  } catch (CFileException* e) {
    e->Delete();
    DebugOutputString(4, "Bad Seek in OnVScroll\n");
    m_lStartOffset = 0;
  }
  if (m_nTopLine < 0) m_nTopLine = 0;
  // An unchanged top line means no scrolling and no reload of the page.
  if (m_nTopLine != topBefore) {
    ScrollToTopLine(topBefore);
    UpdateWindow();
  }
}

void CFileViewer::OnDestroy() { CWnd::OnDestroy(); }

void CFileViewer::OnLButtonDown(UINT nFlags, CPoint point) {
  DebugOutputString(4, "CFileViewer::OnLButtonDown\n");
  // A child window does not get the focus from a click by itself, and without it the scroll keys
  // would not arrive here.
  SetFocus();
  if (m_bSelectionEnabled) ToggleColumnAt(point);
  CWnd::OnLButtonDown(nFlags, point);
}

void CFileViewer::OnLButtonUp(UINT nFlags, CPoint point) { CWnd::OnLButtonUp(nFlags, point); }

void CFileViewer::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  m_grid.OnSize(CRect(0, 0, cx, cy));
}

void CFileViewer::OnMouseMove(UINT nFlags, CPoint point) { CWnd::OnMouseMove(nFlags, point); }

void CFileViewer::OnSetFocus(CWnd* pOldWnd) {
  // OnPaint frames the selected column only while the viewer has the focus, so gaining or losing
  // it needs a repaint. The background need not be erased, as the paint covers it.
  Invalidate(FALSE);
  CWnd::OnSetFocus(pOldWnd);
}

void CFileViewer::OnKillFocus(CWnd* pNewWnd) {
  Invalidate(FALSE);
  CWnd::OnKillFocus(pNewWnd);
}

// Without this flag the dialog would keep the arrow keys for moving between controls, and
// OnKeyDown would not see them.
UINT CFileViewer::OnGetDlgCode() { return CWnd::OnGetDlgCode() | DLGC_WANTALLKEYS; }
