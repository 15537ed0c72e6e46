// The base of the entry property dialog's pages: how a page is filled from a record, exchanges
// data with the entry's ADDRESS row, and is told the entry it shows.
#pragma once

#include "contactbook/address_book.h"
#include "contactbook/help_dialogs.h"
#include "contactbook/records.h"

class ADDR_ENTRY;
class ADDRESS;
class CAddressBook;

class CPropertyDialog : public CChildDlg {
 public:
  CPropertyDialog(UINT nIDTemplate, CWnd* pParentWnd);

  virtual void UpdateFromRecord(tagADDR_RECORD* pRecord) = 0;
  // Loads the page from the row the table stands on (FALSE) or stores the page into it (TRUE).
  virtual void ExchangeTableData(ADDRESS* pTable, BOOL bSave) = 0;
  virtual void SetEntry(ADDR_ENTRY* pEntry);
  // The page as a modeless dialog of its own, registered with the address book (WINDOW_TYPE) until
  // it is destroyed; the entry property dialog makes its pages unregistered instead.
  using CChildDlg::Create;
  BOOL Create(CAddressBook* pAddressBook, UINT nIDTemplate, CWnd* pParentWnd);

  WORD m_wKey = 0;
  ADDR_ENTRY* m_pEntry = nullptr;
  CAddressBook* m_pAddressBook = nullptr;

 protected:
  // Dialog colours come from the default window procedure.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DWORD GetDialogHelpID() const override { return 66; }
  // Enables or disables every child control.
  void EnableChildren(BOOL bEnable);
  // What the registered page answers a notification.
  virtual LONG OnAddrCallback() { return 0; }
  static LONG WINAPI AddrCallback(LPVOID pSinkObject, tagADDR_NOTIF* pNotif, WORD wKey);
};
