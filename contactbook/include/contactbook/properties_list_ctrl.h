// The property list: one row per property of the shown entry, two cells (description, value)
// supplied by the column objects of the current column set, and in-place editors laid over a
// row's value cell. It registers as a list-control registration, so a change of the shown
// entry made anywhere redraws it.
#pragma once

#include "contactbook/addr_columns.h"
#include "contactbook/address_book.h"
#include "mapi/props.h"
#include "mfc/collections.h"
#include "mfc/controls.h"

class ADDR_ENTRY;
class ADDRESS;
class CAddrColumn;
class CPicEdit;
class CPropertyComboBox;
class CPropertyEdit;

#define IDC_PROPERTY_LIST 554
// One property value per MAPI row: 560 bytes with 4-byte pointers.
#define MAPI_VALUE_BUFFER_SIZE (MAPI_PROPERTY_ROWS * sizeof(SPropValue))
static_assert(sizeof(void*) != 4 || MAPI_VALUE_BUFFER_SIZE == 560);

class CPropertiesListCtrl : public CListCtrl {
 public:
  CPropertiesListCtrl();
  ~CPropertiesListCtrl() override;

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
  virtual BOOL Create(CAddressBook* pAddressBook, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  // Also the WM_SETFOCUS handler: opens an editor on the first (or, tabbing back, the last)
  // visible row, or passes the focus on when nothing can be edited.
  virtual void BeginEdit(CWnd* pOldWnd);

  void SetEntry(ADDR_ENTRY* pEntry);
  ADDR_ENTRY* GetEntry() const { return m_pEntry; }
  void InsertRows(int nCount);
  void InsertRow(int nRow, LPARAM lParam);
  void GetEditRect(RECT& rect, int nRow);
  // The MAPI set's value column.
  CAddrColumn* GetDataColumn();
  // The person set's value column.
  CAddrColumn* GetPersonDataColumn();

  void ShowPersonRows() { m_pCurrentColumns = &m_PersonColumns; }
  void ShowGroupRows() { m_pCurrentColumns = &m_GroupColumns; }
  void ShowMAPIRows() { m_pCurrentColumns = &m_MAPIColumns; }
  void ShowEntryRows() { m_pCurrentColumns = &m_EntryColumns; }
  BOOL IsShowingPersonRows() const { return m_pCurrentColumns == &m_PersonColumns; }
  BOOL IsShowingGroupRows() const { return m_pCurrentColumns == &m_GroupColumns; }
  BOOL IsShowingMAPIRows() const { return m_pCurrentColumns == &m_MAPIColumns; }

  LRESULT HandleParentNotify(UINT message, UINT nID, NMHDR* pNotify);
  static LONG WINAPI AddrCallback(LPVOID pSinkObject, tagADDR_NOTIF* pNotif, WORD wKey);

  WORD GetKey() const { return m_wKey; }
  CAddressBook* GetAddressBook() const { return m_pAddressBook; }
  ADDRESS* GetAddressTable() const { return m_pADDRESS; }
  SPropValue* GetMAPIValues() const { return static_cast<SPropValue*>(m_pMAPIValues); }
  CPropertyEdit* GetTextEditor() const { return m_pEdit; }
  CPicEdit* GetMaskedEditor() const { return m_pPicEdit; }
  CPropertyComboBox* GetComboEditor() const { return m_pCombo; }
  // The value column of the current set (index 1), or NULL.
  CAddrColumn* GetValueColumn();
  // Whether the window is one of the three editors.
  BOOL IsEditor(CWnd* pWnd) const;

  CPtrList m_GroupColumns;
  CPtrList m_PersonColumns;
  CPtrList m_MAPIColumns;
  CPtrList m_EntryColumns;
  CPtrList* m_pCurrentColumns = nullptr;
  ADDRESS* m_pADDRESS = nullptr;
  CAddressBook* m_pAddressBook = nullptr;
  void* m_pMAPIValues = nullptr;
  WORD m_wKey = 0;
  int m_iEditItem = -1;
  CPropertyEdit* m_pEdit = nullptr;
  CPicEdit* m_pPicEdit = nullptr;
  CPropertyComboBox* m_pCombo = nullptr;
  ADDR_ENTRY* m_pEntry = nullptr;

 protected:
  void CreateColumnsAndEditors();
  // Opens the value column's editor on a row (a click marks the text editors first).
  void OpenEditor(int nRow, BOOL bByClick);

  afx_msg void OnComboCloseUp();
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnCtlColorEdit(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnDefaultKeys(WPARAM wParam, LPARAM lParam);
  afx_msg void OnSetFocus(CWnd* pOldWnd);
  DECLARE_MESSAGE_MAP()
};
