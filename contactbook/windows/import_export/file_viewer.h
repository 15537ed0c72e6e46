// CFileViewer: a child window that shows one page of a delimited text file as a grid (field j of
// line i in cell i of column j), scrolls sideways by characters and by lines through the file, and
// lets its owner's user select a column (told to the owner as WM_COMMAND, code 0).
// Its message handlers are virtual, so the address list viewer replaces them.
#pragma once

#include <vector>

#include "contactbook/tables.h"
#include "delimited_file.h"
#include "grid.h"
#include "mfc/wnd.h"

class CFileViewer : public CWnd {
 public:
  // The table and the label list are the address list viewer's; both may be null.
  CFileViewer(ADDRESS* pAddress = nullptr, CPtrList* pLabels = nullptr);
  ~CFileViewer() override;

  CDelimitedFile* GetFile() const { return m_pFile; }
  // The column templates (the columns' titles) by column from the left: a page load makes the
  // columns anew and gives each the template its place had, so what the user typed survives
  // every reload, also for columns the page at hand does not show.
  const std::vector<CString>& ColumnTemplates();
  // Creates the viewer as a bordered child with both scroll bars over the dialog's placeholder
  // control (same rectangle, same id): FALSE, and no window, when the dialog has no such control
  // or the window cannot be made. Loading and scrolling do nothing until the window exists.
  BOOL CreateOverPlaceholder(CWnd* pDialog, LPCTSTR lpszTitle, UINT nID = kPlaceholderID);
  static constexpr UINT kPlaceholderID = 1118;

  virtual void SetSelectionEnabled(BOOL bEnabled) { m_bSelectionEnabled = bEnabled; }
  virtual BOOL IsSelectionEnabled() { return m_bSelectionEnabled; }
  virtual void EraseRightOfGrid(CRect rectLast, CRect rectClient, CDC* pDC);
  virtual void EraseBelowGrid(CRect rectLast, CRect rectClient, CDC* pDC);
  virtual LONG GetStartOffset() { return m_lStartOffset; }
  virtual void SetStartOffset(LONG lOffset) { m_lStartOffset = lOffset; }
  // Opens the file (its lines counted) and loads the page at the start offset; on failure the
  // message 40044 (file held by another) or 40045 and no file. TRUE on success.
  virtual BOOL AssignFile(LPCTSTR lpszFileName, UINT nOpenFlags);
  virtual void UpdateScrollRanges(int nUnused);
  virtual BOOL EraseBackground(CDC* pDC);
  // Loads the page at the start offset into the grid: TRUE when anything changed.
  virtual BOOL AdjustColumnWidths();
  virtual void OnComboCloseUp();
  virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  virtual int OnCreate(LPCREATESTRUCT lpCreateStruct);
  virtual void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  virtual void OnPaint();
  virtual void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  virtual void OnDestroy();
  virtual void OnLButtonDown(UINT nFlags, CPoint point);
  virtual void OnLButtonUp(UINT nFlags, CPoint point);
  virtual void OnSize(UINT nType, int cx, int cy);
  virtual void OnMouseMove(UINT nFlags, CPoint point);
  virtual void OnSetFocus(CWnd* pOldWnd);
  virtual void OnKillFocus(CWnd* pNewWnd);

  CDelimitedFile* m_pFile = nullptr;
  LONG m_lStartOffset = 0;
  ADDRESS* m_recADDRESS;
  CColumn* m_pSelectedColumn = nullptr;
  CFont m_font;
  BOOL m_bSelectionEnabled = FALSE;
  CPtrList* m_pLabels;
  CGrid m_grid;
  int m_nHorzPos = 0;
  int m_nTopLine = 0;
  int m_nMaxTopLine = 0;
  int m_nCharWidth = 0;
  int m_nLineHeight = 0;
  int m_nLinesPerPage = 0;

 protected:
  // The titles of the grid's columns, kept by their place.
  void KeepTemplates();
  // Tells the parent that the selected column changed.
  void NotifyOwner();
  // Empties the grid: every column with its cells, every row; no column selected.
  void ClearGrid();
  // A column of the page: line-height rows, 4 characters wide, lines-per-page cells; null when
  // its cells cannot be made.
  CColumn* MakeColumn();
  // The column under a client point (the grid's view offset taken into account), or null.
  CColumn* ColumnAt(CPoint point);
  // Selects or deselects the column under the point, then redraws and notifies.
  void ToggleColumnAt(CPoint point);
  // Scrolls the shown lines by the change of the top line from nOldTop and reloads the page.
  void ScrollToTopLine(int nOldTop);
  // The sideways move of a WM_HSCROLL code.
  void ScrollSideways(UINT nSBCode, UINT nPos);
  // The font's character width, line height and the lines per page of the client area, taken
  // once (at the first paint, or when a page is loaded before it).
  void MeasureFont(CDC& dc);
  void MeasureFontNow();

  UINT OnGetDlgCode();

  std::vector<CString> m_templates;

  DECLARE_MESSAGE_MAP()
};
