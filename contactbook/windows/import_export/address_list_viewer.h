// CAddressListViewer: the export's preview grid: one page of the persons of the ADDRESS table in
// PERSON_ID order, one column per field template (its title), each cell the template filled from
// its row. Insert adds an empty column, Delete removes the selected one. The start offset holds
// the PERSON_ID of the page's first row.
#pragma once

#include "file_viewer.h"

class CAddressListViewer : public CFileViewer {
 public:
  CAddressListViewer(ADDRESS* pAddress = nullptr, CPtrList* pLabels = nullptr);

  void UpdateScrollRanges(int nUnused) override;
  BOOL AdjustColumnWidths() override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
  void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
  void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  // One column per label, titled with its caption; counts the rows once.
  virtual void InitColumns();

  // PERSON_IDs of rows that are not deleted; -1 for none (or a table that cannot be locked).
  LONG GetFirstPersonId();
  LONG GetLastPersonId();
  LONG GetNextPersonId(LONG lId);
  LONG GetPreviousPersonId(LONG lId);

  LONG m_lFirstPersonId = 1;

 private:
  LONG QueryPersonId(const CString& strQuery, const char* pszSort, bool bLast);
  void TakeFocus();
  void Relayout();

  DECLARE_MESSAGE_MAP()
};
