// The contexts of CAddressBook::IterateFunctionOnAddressList that build the speed-dial menu and
// append persons to a registered tree. Their layouts cross the library boundary, byte-packed.
#pragma once

#include <cstddef>

#include "contactbook/address_book.h"
#include "mfc/collections.h"

class CMenu;

#pragma pack(push, 1)

// Items stay in alphabetical order of their texts; command ids follow the rows, and element k of
// the id array is the PERSON_ID of command first id + k. Offsets: menu 0, spare 4 (8), next id 6
// (10), ids 10 (14), name order 14 (22): 18 (26) bytes.
class CAppendEntryToMenu {
 public:
  CAppendEntryToMenu(UINT nFirstID, WORD wSpare, CMenu* pMenu, CDWordArray* pIDs, int nNameOrder);
  ~CAppendEntryToMenu();
  CAppendEntryToMenu& operator=(const CAppendEntryToMenu& other);

  BOOL AppendToMenu(char* lpszText, LONG lPersonID);
  static BOOL WINAPI AppendToMenuCallback(LPARAM pTable, LPARAM pContext, LPARAM pMemberTable);

  CMenu* m_pMenu;
  WORD m_wSpare;
  UINT m_nNextID;
  CDWordArray* m_pIDs;
  int m_nNameOrder;
};

// One top-level person item per row, recorded for notification under the key. Offsets: spare 0,
// tree 2, key 6 (10), name order 8 (12), service 12 (16): 16 (24) bytes.
class CAppendEntryToTreeView {
 public:
  CAppendEntryToTreeView(WORD wKey, WORD wSpare, int nNameOrder, CAddressBook* pAddressBook);
  ~CAppendEntryToTreeView();
  CAppendEntryToTreeView& operator=(const CAppendEntryToTreeView& other);

  // lEntry is the ADDR_ENTRY*, pointer-sized.
  BOOL AppendToTreeView(char* lpszText, LPARAM lEntry);
  static BOOL WINAPI AppendToTreeViewCallback(LPARAM pTable, LPARAM pContext, LPARAM pMemberTable);

  WORD m_wSpare;
  HWND m_hWnd;
  WORD m_wKey;
  int m_nNameOrder;
  CAddressBook* m_pAddressBook;
};

#pragma pack(pop)

static_assert(sizeof(CAppendEntryToMenu) == (sizeof(void*) == 4 ? 18 : 26));
static_assert(sizeof(CAppendEntryToTreeView) == (sizeof(void*) == 4 ? 16 : 24));
