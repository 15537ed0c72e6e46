// Walks over the items of a registered tree, the entry ID of a tree item or an entry for the
// host, display-name resolution through a MAPI address book, field labels and field texts.
#pragma once

#include "contactbook/records.h"
#include "mfc/collections.h"
#include "mfc/string.h"
#include "user/commctrl.h"
#include "xbase/table.h"

class ADDR_ENTRY;
struct IAddrBook;
struct _ADRLIST;

// Every item below hParent, each child before its own subtree, siblings in tree order.
void WalkTreeItems(CDWordArray& items, HTREEITEM hParent, HWND hTree);
// On 64-bit the item handles do not fit a DWORD array: the same walk into a pointer array.
void WalkTreeItems(CPtrArray& items, HTREEITEM hParent, HWND hTree);
// The direct child of hParent whose entry is the group lGroupID; NULL when none.
HTREEITEM FindGroupTreeItem(HWND hTree, HTREEITEM hParent, LONG lGroupID);

extern "C" {
BOOL WINAPI GetEntryID(IAddrBook* pAddrBook, HWND hTree, HTREEITEM hItem, tagENTRYID_PAIR* pEntryID);
BOOL WINAPI GetAddrEntryID(IAddrBook* pAddrBook, DWORD dwUnused, ADDR_ENTRY* pEntry, tagENTRYID_PAIR* pEntryID);
BOOL IsAddressable(HWND hTree, HTREEITEM hItem);
}

// The entry ID block (fixed global memory) belongs to the caller.
BOOL ResolveDisplayNameToEntryID(IAddrBook* pAddrBook, HWND hWnd, LPCSTR lpszName, ULONG* pulSize,
                                 LPBYTE* ppEntryID);
BOOL FreeResolveList(_ADRLIST* pList);

class CFieldLabel {
 public:
  CFieldLabel(qv::xbase::Field* pField, UINT nStringID, BOOL bBracketed);

  qv::xbase::Field* m_pField;
  CString m_strCaption;
};

void GetFieldText(CString& strText, const qv::xbase::Field& field);
