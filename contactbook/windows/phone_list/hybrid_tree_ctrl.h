// The entry tree of the phone list: a tree control registered with the address book, whose sink
// inserts, updates and removes its own items; every item's data is the entry it shows.
#pragma once

#include "mfc/controls.h"

class CAddressBook;
struct tagADDR_NOTIF;

#define IDC_ENTRY_TREE 560

class CHybridTreeCtrl : public CTreeCtrl {
 public:
  CHybridTreeCtrl();

  // The tree window and its TREEVIEW_TYPE registration: TRUE when both were made.
  BOOL Create(CAddressBook* pAddressBook, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  static LONG WINAPI AddrCallback(LPVOID pSinkObject, tagADDR_NOTIF* pNotif, WORD wKey);

  WORD GetKey() const { return m_wKey; }

  CWnd* m_pParentWnd = nullptr;
  CAddressBook* m_pAddressBook = nullptr;
  WORD m_wKey = 0;

 protected:
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  // The name order the items are shown in: the phone list's sort preference.
  int NameOrder() const;
  LONG OnChanged(tagADDR_NOTIF* pNotif, TV_INSERTSTRUCT& is);
  LONG OnDeleted(tagADDR_NOTIF* pNotif);
  LONG OnAdded(tagADDR_NOTIF* pNotif, TV_INSERTSTRUCT& is);
  // Without a selection the parent hears of a selection change without items.
  void TellParentNothingSelected();
};
