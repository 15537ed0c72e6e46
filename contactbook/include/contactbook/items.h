// Item helpers for the host and the library's windows: list-box and tree items that hold entries,
// freeing an item's entries, finding an entry's item, and an entry's name, speed-dial number,
// sort text, image and context menu.
#pragma once

#include "contactbook/address_book.h"
#include "user/commctrl.h"

class ADDR_ENTRY;
class CMenu;

LONG InsertItem(HWND hListBox, tagLB_INSERTSTRUCT& item);
HTREEITEM InsertItem(HWND hTree, TV_INSERTSTRUCT& item);
LONG UpdateItem(HWND hListBox, tagLB_INSERTSTRUCT& item);
LRESULT UpdateItem(HWND hTree, TV_INSERTSTRUCT& item);

extern "C" {
void FreeListCtrlItem(CAddressBook* pAddressBook, WORD wKey, HWND hTree, HTREEITEM hItem, BOOL bWithChildren);
HTREEITEM FindTreeCtrlItem(HWND hTree, HTREEITEM hStart, ADDR_ENTRY* pEntry);
int FindListBoxItem(HWND hListBox, ADDR_ENTRY* pEntry);
BOOL WINAPI GetDisplayName(int nOrder, ADDR_ENTRY* pEntry, LPSTR lpszBuffer);
BOOL WINAPI GetSpeedDialNumber(ADDR_ENTRY* pEntry, LONG* plNumber);
BOOL WINAPI GetSortField(ADDR_ENTRY* pEntry, LPSTR lpszBuffer);
int WINAPI GetImageNumber(ADDR_ENTRY* pEntry);
CMenu* WINAPI ContextMenu(ADDR_ENTRY* pEntry);
}
