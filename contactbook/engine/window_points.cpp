// The engine's calls into the address book's windows: the import and export wizards
// (windows/import_export). The tree lookups, the phone list and the print dialog live in
// windows/phone_list, the property dialog in windows/property_dialog.
#include "window_points.h"

#include "../windows/import_export/export_dialog.h"
#include "../windows/import_export/import_dialog.h"
#include "contactbook/address_book.h"
#include "contactbook/tables.h"
#include "service_state.h"

LONG CAddressBook::ImportDelimitedFile(HWND hWndOwner) {
  CONTACTBOOK_MANAGE_STATE();
  {
    CImportDlg dialog(this, CWnd::FromHandle(hWndOwner));
    dialog.DoModal();
  }
  if (hWndOwner) InvalidateRect(hWndOwner, nullptr, TRUE);
  return 1;
}

LONG CAddressBook::ExportDelimitedFile(HWND hWndOwner) {
  CONTACTBOOK_MANAGE_STATE();
  ADDRESS table;
  if (table.Open(GetDatabaseApp()->m_context) != 0) {
    table.Close();
    return 0;
  }
  CExportDlg dialog(CWnd::FromHandle(hWndOwner), &table);
  if (dialog.DoModal() != IDOK) {
    table.data.flush();
    table.data.unlock();
  }
  table.Close();
  return 1;
}
