// The engine's calls into the address book's windows. The tree lookups are complete; the print
// dialog and the phone list are not built yet and answer as cancelled. The property dialog and the entries' displays live with the dialog
// (windows/property_dialog).
#include "window_points.h"

#include <cstring>

#include "contactbook/entries.h"
#include "contactbook/tables.h"
#include "contactbook/trace.h"
#include "../windows/import_export/export_dialog.h"
#include "../windows/import_export/import_dialog.h"
#include "service_state.h"
#include "user/dialogs.h"

ADDR_ENTRY* GetTreeItemEntry(HWND hTree, HTREEITEM hItem) {
  if (hTree == nullptr || hItem == nullptr) return nullptr;
  TVITEM item;
  std::memset(&item, 0, sizeof item);
  item.mask = TVIF_PARAM;
  item.hItem = hItem;
  if (!TreeView_GetItem(hTree, &item)) return nullptr;
  return EntryFromItemData(item.lParam);
}

namespace {

bool SameBytes(ULONG cbA, const BYTE* a, ULONG cbB, const BYTE* b) {
  if (cbA != cbB) return false;
  if (cbA == 0) return true;
  return a && b && std::memcmp(a, b, cbA) == 0;
}

bool ItemMatches(HWND hTree, HTREEITEM hItem, ULONG cbKey, const BYTE* lpKey, ULONG cbParentKey,
                 const BYTE* lpParentKey) {
  ADDR_ENTRY* entry = GetTreeItemEntry(hTree, hItem);
  if (entry == nullptr) return false;
  if (!IsMAPIEntry(entry)) return SameBytes(entry->GetEntryIDSize(), entry->GetEntryID(), cbKey, lpKey);
  auto* mapi = reinterpret_cast<CMAPIEntry*>(entry);
  if (!SameBytes(MAPIEntryInstanceKeySize(mapi), MAPIEntryInstanceKey(mapi), cbKey, lpKey)) return false;
  if (cbParentKey == 0 && lpParentKey == nullptr) return true;
  ADDR_ENTRY* parent = GetTreeItemEntry(hTree, TreeView_GetParent(hTree, hItem));
  if (!IsMAPIEntry(parent)) return false;
  auto* mapiParent = reinterpret_cast<CMAPIEntry*>(parent);
  return SameBytes(MAPIEntryInstanceKeySize(mapiParent), MAPIEntryInstanceKey(mapiParent), cbParentKey, lpParentKey);
}

}  // namespace

HTREEITEM FindMAPIEntryInTree(HWND hTree, HTREEITEM hStart, ULONG cbKey, const BYTE* lpKey, ULONG cbParentKey,
                              const BYTE* lpParentKey) {
  for (HTREEITEM item = hStart; item; item = TreeView_GetNextSibling(hTree, item)) {
    if (ItemMatches(hTree, item, cbKey, lpKey, cbParentKey, lpParentKey)) return item;
    if (HTREEITEM child = TreeView_GetChild(hTree, item)) {
      if (HTREEITEM found = FindMAPIEntryInTree(hTree, child, cbKey, lpKey, cbParentKey, lpParentKey)) return found;
    }
  }
  return nullptr;
}

namespace qv::contactbook {

int RunEntryPrintDialog(CAddressBook*, ADDR_ENTRY*, WORD, CWnd*, int, int) { return IDCANCEL; }

}  // namespace qv::contactbook

// The phone list, as cancelled; the import and export wizards.
LONG CAddressBook::GetAddressBook(HWND, int, tagADDR_RECORD* pRecord, BOOL bCopyRecord, void*, int) {
  if (pRecord == nullptr && bCopyRecord) return 0;
  if (pRecord && bCopyRecord) InitAddressRecord(pRecord);
  DebugOutputString(4, "The dialog was cancelled.\n");
  return 0;
}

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
