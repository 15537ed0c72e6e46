// The base of the entry property dialog's pages: how a page is filled from a record, exchanges
// data with the entry's ADDRESS row, and is told the entry it shows.
#pragma once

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

  WORD m_wKey = 0;
  ADDR_ENTRY* m_pEntry = nullptr;
  CAddressBook* m_pAddressBook = nullptr;

 protected:
  // Dialog colours come from the default window procedure.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DWORD GetDialogHelpID() const override { return 66; }
  // Enables or disables every child control.
  void EnableChildren(BOOL bEnable);
};
