// The property list's in-place editors: the text editor of ordinary rows and the drop-down of
// number-type rows. Both move the edit between rows as a spreadsheet cell does and store the
// value through the row's column when the row is left.
#pragma once

#include "mfc/controls.h"

class CAddrColumn;
class CPropertiesListCtrl;

#define IDC_PROPERTY_EDIT 556
#define IDC_PROPERTY_PICEDIT 557
#define IDC_PROPERTY_COMBO 558

class CPropertyEdit : public CEdit {
 public:
  explicit CPropertyEdit(CPropertiesListCtrl* pList);

  // FALSE when no edit was open.
  virtual BOOL EndEdit();
  virtual void BeginEdit(RECT rect, int nRow, CAddrColumn* pColumn);

  // Whether a character belongs to the row's set (its first character separates ranges).
  static BOOL IsInCharSet(const CString& strCharSet, LPCSTR lpszChar);

  CAddrColumn* m_pColumn = nullptr;
  CPropertiesListCtrl* m_pList;
  int m_iItem = -1;
  BOOL m_bOpenedByClick = FALSE;
  CString m_strCharSet;
  int m_nImeChars = 0;
  BOOL m_bComposerOpen = FALSE;
  CString m_strStartText;

 protected:
  // Places the window on the cell so that its text starts where the list draws it.
  void PlaceOnCell(const RECT& rect);
  // Tab, Return and the arrow and page keys: TRUE when the key moved the edit or the focus.
  BOOL MoveByKey(UINT nChar);

  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnKillFocus(CWnd* pNewWnd);
  afx_msg UINT OnGetDlgCode();
  afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg LRESULT OnImeChar(WPARAM wParam, LPARAM lParam);
  afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
  afx_msg void OnSetFocus(CWnd* pOldWnd);
  DECLARE_MESSAGE_MAP()
};

class CPropertyComboBox : public CComboBox {
 public:
  explicit CPropertyComboBox(CPropertiesListCtrl* pList);

  void BeginEdit(RECT rect, int nRow, CAddrColumn* pColumn);
  void EndEdit();

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
  void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;

  CAddrColumn* m_pColumn = nullptr;
  CPropertiesListCtrl* m_pList;
  int m_iItem = -1;
  CString m_strStartText;

 protected:
  afx_msg void OnKillFocus(CWnd* pNewWnd);
  afx_msg void OnDestroy();
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg UINT OnGetDlgCode();
  DECLARE_MESSAGE_MAP()
};

// The row a key moves an edit on the list to (Tab, Return, arrows, pages); -1 for none, -2 for a
// key that does not move.
int NextEditRow(CPropertiesListCtrl* pList, int nRow, UINT nChar, BOOL bShift);
// Opens the editor a row of the column asks for on that row of the list.
void OpenRowEditor(CPropertiesListCtrl* pList, int nRow, CAddrColumn* pColumn, BOOL bByClick);
