// The service's MAPI session and address book, and the MAPI entries in registered trees.
#include "contactbook/address_book.h"
#include "contactbook/engine_helpers.h"
#include "contactbook/entries.h"
#include "contactbook/trace.h"
#include "service_state.h"
#include "window_points.h"

BOOL CAddressBook::MAPILogon(HWND) {
  CONTACTBOOK_MANAGE_STATE();
  if (GetDatabaseApp()->m_dwMAPI == 0) DebugOutputString(4, "MAPI is not supported within the current application!");
  return FALSE;
}

BOOL CAddressBook::MAPIGetAB(HWND) {
  CONTACTBOOK_MANAGE_STATE();
  return FALSE;
}

BOOL CAddressBook::MAPILogoff(HWND) {
  CONTACTBOOK_MANAGE_STATE();
  return TRUE;
}

void CAddressBook::SetMAPISession(IMAPISession* pSession) { m_lpMAPISession = pSession; }

BOOL CAddressBook::InsertMAPIEntries(WORD wKey) {
  CONTACTBOOK_MANAGE_STATE();
  if (FindRegistration(wKey) == nullptr || m_lpAddrBook == nullptr) return FALSE;
  return FALSE;
}

HTREEITEM CAddressBook::InsertMAPIEntry(WORD wKey, CMAPIEntry* pEntry, HTREEITEM, BOOL, HTREEITEM) {
  CONTACTBOOK_MANAGE_STATE();
  CRegisteredObject* reg = FindRegistration(wKey);
  if (pEntry == nullptr || reg == nullptr || !(reg->m_dwType & TREEVIEW_TYPE)) return nullptr;
  return nullptr;
}

BOOL CAddressBook::ReloadMAPIEntry(WORD wKey, HTREEITEM hItem, BOOL) {
  CONTACTBOOK_MANAGE_STATE();
  CRegisteredObject* reg = FindRegistration(wKey);
  if (reg == nullptr || !(reg->m_dwType & TREEVIEW_TYPE)) return FALSE;
  ADDR_ENTRY* entry = GetTreeItemEntry(reg->m_hWnd, hItem);
  if (!IsMAPIEntry(entry)) return FALSE;
  return FALSE;
}

BOOL CAddressBook::InsertMAPIMember(WORD, ADDRESS& people, HTREEITEM) {
  ULONG size = 0;
  LPBYTE id = nullptr;
  std::string name = people.DISP_NAME.text().substr(0, 253);
  if (!ResolveDisplayNameToEntryID(m_lpAddrBook, nullptr, name.c_str(), &size, &id)) return TRUE;
  FreeGlobal(id);
  return TRUE;
}

BOOL ResolveDisplayNameToEntryID(IAddrBook* pAddrBook, HWND, LPCSTR, ULONG*, LPBYTE*) {
  if (pAddrBook == nullptr) return FALSE;
  return FALSE;
}

BOOL FreeResolveList(_ADRLIST*) { return TRUE; }

LPBYTE MAPIEntryInstanceKey(CMAPIEntry*) { return nullptr; }
ULONG MAPIEntryInstanceKeySize(CMAPIEntry*) { return 0; }
