// The phone list's toolbar: a toolbar control that owns the view filter box and the sort box,
// places them over separators of its button row and gives them and its buttons tool tips.
#pragma once

#include "mfc/collections.h"
#include "mfc/controls.h"

#define IDC_PHONE_LIST_TOOLBAR 599
#define IDC_VIEW_FILTER_BOX 40016
#define IDC_SORT_BOX 40015

// DEFAULT_GUI_FONT on Windows 4 and later, else ANSI_VAR_FONT.
int PhoneListToolBarFont(BOOL* pbNewShell);

class CToolBarComboBox : public CComboBox {
 public:
  // The selected item's text, else the window text.
  void GetText(CString& strText) const;
  // Selects the first item equal to the text (bExact), or starting with it; with none, selects
  // nothing and shows the text.
  void SelectText(LPCTSTR lpszText, BOOL bExact);
  BOOL LimitText(int nMaxChars);

  CDWordArray m_arrUnused;
  int m_nFontObject = 0;
  BOOL m_bNewShell = FALSE;
  int m_nLimitText = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
  DECLARE_MESSAGE_MAP()
};

class CPhoneListToolBar : public CToolBarCtrl {
 public:
  CPhoneListToolBar();

  // The view filter box in front of the button with command nID1, the sort box in front of nID2.
  void PlaceCombos(UINT nID1, UINT nID2);

  int m_nFontObject = 0;
  BOOL m_bNewShell = FALSE;
  SIZE m_sizeChar{0, 0};
  CToolBarComboBox m_cbView;
  CToolBarComboBox m_cbSort;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
  DECLARE_MESSAGE_MAP()

 private:
  void PlaceCombo(CToolBarComboBox& box, UINT nID);
};
