// The phone list: the modal main window of the address book with the entry tree on the left, the
// entry property dialog as a pane on the right and a toolbar with a view filter and a sort box.
// The user browses, edits the selected person in place and ends it by choosing an entry (IDOK),
// dialling the selected person (IDD_DIAL_RESULT) or closing it.
#pragma once

#include "contactbook/help_dialogs.h"
#include "contactbook/records.h"
#include "mfc/controls.h"
#include "phone_list_toolbar.h"

class ADDR_ENTRY;
class CAddressBook;
class CAddrProp;
class CHybridTreeCtrl;
class CRootEntry;
struct tagADDR_NOTIF;

#define IDD_PHONE_LIST 117
#define IDC_TREE_AREA 1157
#define IDC_PROPERTY_AREA 1163
#define ID_PHONE_LIST_DIAL 40014
// What DoModal answers when the user dialled the selected person.
#define IDD_DIAL_RESULT 5

class CPhoneListDlg : public CHelpDialog {
 public:
  CPhoneListDlg(CAddressBook* pAddressBook, CWnd* pParent, BOOL bSelectMode, ADDR_ENTRY* pSelectEntry,
                BOOL bNewEntry);
  ~CPhoneListDlg() override;

  static LONG WINAPI AddrCallback(LPVOID pSinkObject, tagADDR_NOTIF* pNotif, WORD wKey);
  BOOL RecordChanges(ADDR_ENTRY* pEntry);

  CButton m_btnOK;
  int m_nViewFilter = 0;
  ADDR_ENTRY* m_pSelectEntry;
  BOOL m_bNewEntry;
  tagADDR_RECORD m_record;
  WORD m_wKey = 0;
  CRootEntry* m_pRootEntry = nullptr;
  BOOL m_bSortSync = FALSE;
  CPhoneListToolBar m_toolBar;
  CHybridTreeCtrl* m_pTreeCtrl = nullptr;
  CAddrProp* m_pAddressProp = nullptr;
  int m_nSortPreference;
  BOOL m_bSelectMode;
  BOOL m_bTreeReady = TRUE;
  CAddressBook* m_pAddressBook;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void DoDataExchange(CDataExchange* pDX) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  const DWORD* GetHelpIDs() override;
  DWORD GetDialogHelpID() const override { return 66; }

  BOOL CommitChanges();
  void UpdateCommandState(HTREEITEM hItem);
  void SetViewFilterCombo(int nFilter);

  afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
  afx_msg void OnDestroy();
  afx_msg void OnHelpCommand();
  afx_msg void OnViewFilterCloseUp();
  afx_msg void OnSortCloseUp();
  afx_msg void OnDblclkTreectrl(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnTreeSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnSelchangedTreectrl(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnDial();
  afx_msg void OnViewCallerId();
  afx_msg void OnViewNotes();
  afx_msg LRESULT OnEnableToolTips(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  // The entry of the tree's selected item (NULL without selection) and of its parent item.
  ADDR_ENTRY* SelectedEntry() const;
  ADDR_ENTRY* SelectedParentEntry() const;
  // One of the property list's in-place editors has the focus.
  BOOL EditorHasFocus() const;
  void EndPersonEdits(ADDR_ENTRY* pEntry);
  void SetSortChecks();
  // Refills the tree and hands the selected item's entry to the property pane again.
  void Refill(int nFilter, int nSortOrder);
  void ShowSelectedEntry();
  BOOL AreaOf(int nID, RECT& rect);
};
