// Context menus, print runs and texts shared by the entry classes.
#include "entry_support.h"

#include <algorithm>
#include <cstring>

#include "checked_format.h"
#include "contactbook/address_book.h"
#include "mfc/menu.h"
#include "user/commctrl.h"
#include "contactbook/items.h"
#include "mfc/wnd.h"
#include "text/codepage.h"
#include "text/strings.h"
#include "window_points.h"

namespace qv::contactbook {

// Holds the steps the entry classes share: building menus, starting a print, joining tables for a
// deletion, copying names into fixed buffers, numbering new rows and keeping a private table
// registration. A string that cannot be loaded comes back empty, and BuildEntryMenu relies on that
// to give up.
CString LoadText(UINT nID) {
  CString text;
  text.LoadString(nID);
  return text;
}

void DestroyEntryMenu(CMenu* pMenu) {
  if (pMenu == nullptr) return;
  pMenu->DestroyMenu();
  delete pMenu;
}

CMenu* BuildEntryMenu(std::initializer_list<MenuItemSpec> items) {
  auto* menu = new CMenu;
  if (!menu->CreatePopupMenu()) {
    delete menu;
    return nullptr;
  }
  for (const MenuItemSpec& item : items) {
    CString text = LoadText(item.nStringID);
    // The menu is all or nothing: one failing item destroys the items already added.
    if (text.IsEmpty() || !menu->AppendMenu(MF_STRING, item.nCommand, text)) {
      DestroyEntryMenu(menu);
      return nullptr;
    }
  }
  return menu;
}

int ParentNameOrder(ADDR_ENTRY* pParent) {
  auto* root = dynamic_cast<CRootEntry*>(pParent);
  return root ? root->GetSortMode() : 0;
}

BOOL PrintEntry(CAddressBook* pAddressBook, ADDR_ENTRY* pEntry, ADDR_ENTRY*, WORD wKey, int nNameOrder,
                int nPrintRange) {
  CWnd* parent = pAddressBook ? CWnd::FromHandle(pAddressBook->GetWindowHandle(wKey)) : nullptr;
  RunEntryPrintDialog(pAddressBook, pEntry, wKey, parent, nNameOrder, nPrintRange);
  return TRUE;
}

BOOL MakeDeleteRelation(qv::xbase::Relation& relation, qv::xbase::Table& master, qv::xbase::Table& slave,
                        const char* expression, const qv::xbase::Tag& slaveTag, UINT nQueryTemplate, LONG lID) {
  if (relation.init(master) != 0) return FALSE;
  // Success gives a node number above 0. A failure is caught below together with a bad query text,
  // so that both free the relation.
  const int node = relation.add_slave(0, slave, expression, slaveTag);
  if (node > 0) relation.set_type(node, qv::xbase::kRelateScan);
  CString query;
  if (node <= 0 || !FormatChecked(query, nQueryTemplate, lID) || query.IsEmpty()) {
    relation.free();
    return FALSE;
  }
  if (!SetQueryFromString(relation, query, nQueryTemplate)) {
    relation.free();
    return FALSE;
  }
  return TRUE;
}

// With nSize 5, "Anders" becomes "Ande" and a zero. A null buffer or a size of 0 writes nothing.
void CopyCut(LPSTR lpszBuffer, std::string_view text, std::size_t nSize) {
  if (lpszBuffer == nullptr || nSize == 0) return;
  const std::size_t n = qv::text::fitting_prefix(text, nSize - 1);
  if (n) std::memcpy(lpszBuffer, text.data(), n);
  lpszBuffer[n] = '\0';
}

void CopyName(LPSTR lpszBuffer, const char* text, std::size_t nSize) {
  CopyCut(lpszBuffer, text ? std::string_view(text) : std::string_view(), nSize);
}

// If the highest key is 41 the new row gets 42. On success the lock stays held for the caller's
// append; each failure path goes through fail, which unlocks.
int StartNumberedRow(qv::xbase::Table& table, const qv::xbase::Tag& tag, const qv::xbase::Field& key, LONG& lID,
                     int* pBottom, NumberedKey* pLast) {
  auto fail = [&](int rc) {
    table.unlock();
    return rc;
  };
  table.select_tag(tag);
  if (const int rc = table.lock_append(); rc != 0) return fail(rc);
  const std::uint64_t epoch = table.file_lock_epoch();
  LONG id = 0;
  // An epoch of 0 never matches, so the key is then read from the table. On this shortcut pBottom
  // is left untouched.
  if (pLast && epoch != 0 && pLast->uEpoch == epoch) {
    id = pLast->lID + 1;
  } else {
    const int bottom = table.bottom();
    if (pBottom) *pBottom = bottom;
    // Negative engine codes are passed on; other unexpected answers are reported as kLocked.
    if (bottom != qv::xbase::kOk && bottom != qv::xbase::kEof) return fail(bottom < 0 ? bottom : qv::xbase::kLocked);
    id = (bottom == qv::xbase::kOk ? key.as_long() : 0) + 1;
  }
  if (const int rc = table.append_start(); rc != 0) return fail(rc);
  // Remembered only after the append has started, so a failed start does not use up a number.
  if (pLast) *pLast = {epoch, id};
  lID = id;
  return 0;
}

// pEntry may already be freed, so it is only handed on as a pointer to look for and not
// dereferenced here.
bool EntryStillShown(HWND hWnd, ADDR_ENTRY* pEntry) {
  char cls[32] = {};
  if (hWnd == nullptr || !IsWindow(hWnd)) return false;
  GetClassNameA(hWnd, cls, sizeof cls);
  return std::strcmp(cls, WC_TREEVIEWA) != 0 || FindTreeCtrlItem(hWnd, nullptr, pEntry) != nullptr;
}

OwnTables::OwnTables(CAddressBook* pAddressBook) : m_pAddressBook(pAddressBook) {
  if (m_pAddressBook) m_wKey = m_pAddressBook->Register(nullptr, 0, nullptr, nullptr);
}

OwnTables::~OwnTables() {
  // A nonzero key can only come from Register, so the address book is not null here.
  if (m_wKey) m_pAddressBook->UnRegister(m_wKey);
}

ADDRESS* OwnTables::address() const { return m_wKey ? m_pAddressBook->GetAddressTable(m_wKey) : nullptr; }
GROUPDAT* OwnTables::groupdat() const { return m_wKey ? m_pAddressBook->GetGroupDataTable(m_wKey) : nullptr; }

}  // namespace qv::contactbook
