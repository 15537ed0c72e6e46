// What the engine calls in the address book's windows: the tree lookups and the dialogs that the
// entries and the service run (windows/phone_list). The import and export dialogs do not exist
// yet and answer as cancelled dialogs.
#pragma once

#include "kernel/types.h"
#include "user/commctrl.h"

class ADDR_ENTRY;
class CAddressBook;
class CWnd;

// The sizes are equal and so are the first cbKey1 bytes (two empty keys are equal).
BOOL KeysEqual(ULONG cbKey1, const BYTE* lpKey1, ULONG cbKey2, const BYTE* lpKey2);
// TRUE for no key asked for (0, NULL); else the item's parent is a MAPI entry with that key.
BOOL IsParentInstanceKey(HWND hTree, HTREEITEM hItem, ULONG cbKey, const BYTE* lpKey);
// The entry in an item's parameter (TVM_GETITEM, TVIF_PARAM, a zeroed item); NULL for none.
ADDR_ENTRY* GetTreeItemEntry(HWND hTree, HTREEITEM hItem);
// The item of a MAPI entry by instance key (and its parent's), or of another entry by entry ID.
HTREEITEM FindMAPIEntryInTree(HWND hTree, HTREEITEM hStart, ULONG cbKey, const BYTE* lpKey, ULONG cbParentKey,
                              const BYTE* lpParentKey);

namespace qv::contactbook {

// The entry property dialog on a template, modal, showing the entry: its DoModal result (built
// with the dialog).
int RunPropertyDialog(CAddressBook* pAddressBook, CWnd* pParent, UINT nTemplate, ADDR_ENTRY* pEntry);
// The entry print dialog (not setup only) with its name order and preset range; prints on IDOK.
// Its DoModal result.
int RunEntryPrintDialog(CAddressBook* pAddressBook, ADDR_ENTRY* pEntry, WORD wKey, CWnd* pParent, int nNameOrder,
                        int nPrintRange);

}  // namespace qv::contactbook
