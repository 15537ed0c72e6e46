// The entry property dialog: the property list on top, a toolbar that shows the caller-ID or the
// notes page, and the details page. A child pane of the phone list (template 138), a modeless
// dialog of the host (138) or a modal dialog of the entries (139).
#pragma once

#include "contactbook/help_dialogs.h"
#include "mfc/collections.h"
#include "mfc/controls.h"

class ADDR_ENTRY;
class CAddressBook;
class CCallerIdPropertySheet;
class CDetailsPropertySheet;
class CNotesPropertySheet;
class CPropertiesListCtrl;

#define IDD_ADDR_PROP 138
#define IDD_ADDR_PROP_MODAL 139
#define ID_VIEW_CALLER_ID 40006
#define ID_VIEW_NOTES 40007
#define IDC_SELECTION_TOOLBAR 556

class CSelectionToolBar : public CToolBarCtrl {
 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnEnable(BOOL bEnable);
  DECLARE_MESSAGE_MAP()

 private:
  char m_szTip[513] = {};
};

class CAddrProp : public CChildDlg {
 public:
  CAddrProp(CAddressBook* pAddressBook, CWnd* pParent, UINT nIDTemplate);
  ~CAddrProp() override;

  void SelectEntry(ADDR_ENTRY* pEntry);
  // Stores every page's edits for the entry: FALSE when a page refused its values.
  BOOL RecordChanges(ADDR_ENTRY* pEntry);
  void InitProperties();
  void EnlargeListCtrl(BOOL bEnlarge);
  afx_msg void OnViewCallerId();
  afx_msg void OnViewNotes();
  afx_msg LRESULT OnEnableToolTips(WPARAM wParam, LPARAM lParam);
  afx_msg void OnChangePropertyEdit();

  CSelectionToolBar m_tbSelection;
  CPropertiesListCtrl* m_pListCtrl = nullptr;
  CCallerIdPropertySheet* m_pCallerIdPage = nullptr;
  CNotesPropertySheet* m_pNotesPage = nullptr;
  CDetailsPropertySheet* m_pDetailsPage = nullptr;
  CPtrArray m_arrPages;
  CAddressBook* m_pAddressBook;
  int m_nDetailsPage = 0;
  BOOL m_bViewNotes = FALSE;
  BOOL m_bViewCallerId = FALSE;
  ADDR_ENTRY* m_pEntry = nullptr;

  // Context help: {control, help id} pairs ending with {0, 0}, and the dialog's own topic.
  static const DWORD m_nHelpIDs[];
  static const DWORD m_dwDialogHelpID;

 protected:
  BOOL OnInitDialog() override;
  // OK stores every page first; a page that refuses keeps the dialog open.
  void OnOK() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  const DWORD* GetHelpIDs() override;
  DWORD GetDialogHelpID() const override { return m_dwDialogHelpID; }
  // A placeholder's client area in the dialog's client coordinates.
  BOOL PlaceholderRect(int nID, RECT& rect);
  void ShowPage(CWnd* pPage, BOOL bShow);
  void TogglePage(BOOL& bFlag, BOOL& bOtherFlag, CWnd* pPage, CWnd* pOtherPage, UINT nCommand, UINT nOtherCommand,
                  int nFocusID);

  afx_msg void OnEnable(BOOL bEnable);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()
};
