// Walks of a registration's person table with a callback, and the two contexts the service walks
// with: the speed-dial menu and the persons appended to a registered tree.
#include "contactbook/speed_dial.h"

#include <cstring>

#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "contactbook/names.h"
#include "contactbook/queries.h"
#include "contactbook/trace.h"
#include "mfc/menu.h"
#include "service_state.h"
#include "text/strings.h"

namespace {

// Each person row that passes the query goes to a callback while the table is locked, and the
// callback turns the row into a menu or tree item. The callback receives its context object as an
// LPARAM; that object lives on the stack of the public method that started the walk, so it serves
// one walk only. Menu items are placed by comparing their texts, while tree items keep the order
// of the walk. Callback results are ignored, so FALSE drops one person and the walk goes on.
constexpr int kMenuTextSize = 256;
// Menu texts are read into this one buffer: menus are built on one thread.
char g_menuText[kMenuTextSize];

// Deleted rows are excluded for each list type. A value other than 1 or 2 is no error: it selects
// both kinds of person.
LPCSTR ListQuery(DWORD dwListType) {
  switch (dwListType) {
    case 1: return "(SPEED_DIAL = 1) .AND. (.NOT. DELETED())";
    case 2: return "(SPEED_DIAL = 0) .AND. (.NOT. DELETED())";
    default: return ".NOT. DELETED()";
  }
}

// Runs `iterate` with the wait cursor shown.
template <class F>
BOOL WithWaitCursor(F&& iterate) {
  CWinApp* app = AfxGetApp();
  // The +1 must be matched by the -1 below, since MFC counts these calls and keeps the hourglass
  // while the count is above zero.
  if (app) app->DoWaitCursor(1);
  const BOOL result = iterate();
  if (app) app->DoWaitCursor(-1);
  return result;
}

}  // namespace

// Returns FALSE for an unknown key, a null callback, or a query, sort order or lock that fails.
// TRUE means that the walk took place, even if no row matched and the callback was not called
// once. Once the relation is set up, each way out frees it.
BOOL CAddressBook::IterateFunctionOnAddressList(WORD wKey, ADDRITERPROC pfnCallback, LPVOID pContext, int nSortMode,
                                                DWORD dwListType) {
  CONTACTBOOK_MANAGE_STATE();
  CRegisteredObject* reg = FindRegistration(wKey);
  if (reg == nullptr || pfnCallback == nullptr) return FALSE;
  qv::xbase::Relation relation;
  relation.init(reg->m_recADDRESS.data);
  relation.set_type(0, qv::xbase::kRelateScan);
  if (relation.set_query(ListQuery(dwListType)) != 0) {
    DebugOutputString(4, "Queryset failed in IterateFunctionOnSpeedDialList\n");
    relation.free();
    return FALSE;
  }
  // The sort order is set first, so a failure there leaves no lock to undo.
  if (!SetNameSortOrder(relation, nSortMode) || relation.lock() != 0) {
    relation.free();
    return FALSE;
  }
  for (int rc = relation.top(); rc == qv::xbase::kOk; rc = relation.skip(1)) {
    // The callback gets the registration's own table, whose fields show the row the walk stands
    // on, so it must read what it needs before it returns and must not move the table.
    pfnCallback(reinterpret_cast<LPARAM>(&reg->m_recADDRESS), reinterpret_cast<LPARAM>(pContext),
                reinterpret_cast<LPARAM>(&reg->m_recGROUPDAT));
  }
  relation.unlock();
  relation.free();
  return TRUE;
}

BOOL CAddressBook::AppendAddressList(WORD wKey, WORD wValue, int nSortMode, DWORD dwListType) {
  CONTACTBOOK_MANAGE_STATE();
  CRegisteredObject* reg = FindRegistration(wKey);
  // Only a registration of the tree view type has a tree to fill.
  if (reg == nullptr || !(reg->m_dwType & TREEVIEW_TYPE)) return FALSE;
  CAppendEntryToTreeView appender(wKey, wValue, nSortMode, this);
  return WithWaitCursor([&] {
    return IterateFunctionOnAddressList(wKey, &CAppendEntryToTreeView::AppendToTreeViewCallback, &appender, nSortMode,
                                        dwListType);
  });
}

// The command IDs run upwards from nFirstID, and ids receives the matching person keys. An unknown
// wKey is caught by the walk, which then returns FALSE with menu and ids untouched.
BOOL CAddressBook::GenerateSpeedDialListMenu(WORD wKey, UINT nFirstID, WORD wValue, CMenu& menu, CDWordArray& ids,
                                             int nSortMode) {
  CONTACTBOOK_MANAGE_STATE();
  CAppendEntryToMenu appender(nFirstID, wValue, &menu, &ids, nSortMode);
  return WithWaitCursor([&] {
    return IterateFunctionOnAddressList(wKey, &CAppendEntryToMenu::AppendToMenuCallback, &appender, nSortMode, 1);
  });
}

CAppendEntryToMenu::CAppendEntryToMenu(UINT nFirstID, WORD wSpare, CMenu* pMenu, CDWordArray* pIDs, int nNameOrder)
    : m_pMenu(pMenu), m_wSpare(wSpare), m_nNextID(nFirstID), m_pIDs(pIDs), m_nNameOrder(nNameOrder) {}

CAppendEntryToMenu::~CAppendEntryToMenu() = default;

CAppendEntryToMenu& CAppendEntryToMenu::operator=(const CAppendEntryToMenu& other) {
  m_pMenu = other.m_pMenu;
  m_wSpare = other.m_wSpare;
  m_nNextID = other.m_nNextID;
  m_pIDs = other.m_pIDs;
  m_nNameOrder = other.m_nNameOrder;
  return *this;
}

// Inserts before the first item whose text sorts after the new one, so equal texts stay in order
// of arrival. Items the caller had already put in the menu are compared too. The command ID tells
// the order of adding, not the position: with a first ID of 100 and an empty array, the third
// person added has ID 102 and key ids[2], wherever the item stands.
BOOL CAppendEntryToMenu::AppendToMenu(char* lpszText, LONG lPersonID) {
  CONTACTBOOK_MANAGE_STATE();
  if (m_pMenu == nullptr || m_pIDs == nullptr || lpszText == nullptr) return FALSE;
  const UINT count = m_pMenu->GetMenuItemCount();
  UINT position = 0;
  for (; position < count; ++position) {
    // Emptied each time, so an item without text compares as empty and not as the item before it.
    g_menuText[0] = '\0';
    m_pMenu->GetMenuString(position, g_menuText, kMenuTextSize, MF_BYPOSITION);
    g_menuText[kMenuTextSize - 1] = '\0';
    if (lstrcmpiA(g_menuText, lpszText) > 0) break;
  }
  const BOOL added = position < count ? m_pMenu->InsertMenu(position, MF_BYPOSITION | MF_STRING, m_nNextID, lpszText)
                                      : m_pMenu->AppendMenu(MF_STRING, m_nNextID, lpszText);
  if (!added) return FALSE;
  // ID and key advance together and only after the item is in the menu; otherwise later IDs would
  // point at the wrong persons.
  ++m_nNextID;
  m_pIDs->Add(static_cast<DWORD>(lPersonID));
  return TRUE;
}

BOOL WINAPI CAppendEntryToMenu::AppendToMenuCallback(LPARAM pTable, LPARAM pContext, LPARAM) {
  CONTACTBOOK_MANAGE_STATE();
  auto* table = reinterpret_cast<ADDRESS*>(pTable);
  auto* self = reinterpret_cast<CAppendEntryToMenu*>(pContext);
  if (table == nullptr || self == nullptr) return FALSE;
  CString name;
  FormatRowName(self->m_nNameOrder, *table, name);
  CString text = name;
  // The two-digit padding makes the text comparison follow the number: "03" sorts before "12",
  // where a bare "3" would not.
  if (IsKestralServerInstalled()) FormatMessageString(text, "%1!02d!  %2", table->BAUD_RATE.as_long(), static_cast<LPCSTR>(name));
  return self->AppendToMenu(text.GetBuffer(text.GetLength()), table->PERSON_ID.as_long());
}

CAppendEntryToTreeView::CAppendEntryToTreeView(WORD wKey, WORD wSpare, int nNameOrder, CAddressBook* pAddressBook)
    : m_wSpare(wSpare), m_hWnd(pAddressBook ? pAddressBook->GetWindowHandle(wKey) : nullptr), m_wKey(wKey),
      m_nNameOrder(nNameOrder), m_pAddressBook(pAddressBook) {
  // A null window marks the context as unusable, and both append methods then refuse.
  if (pAddressBook == nullptr || pAddressBook->FindRegistration(wKey) == nullptr) m_hWnd = nullptr;
}

CAppendEntryToTreeView::~CAppendEntryToTreeView() = default;

CAppendEntryToTreeView& CAppendEntryToTreeView::operator=(const CAppendEntryToTreeView& other) {
  m_wSpare = other.m_wSpare;
  m_hWnd = other.m_hWnd;
  m_wKey = other.m_wKey;
  m_nNameOrder = other.m_nNameOrder;
  m_pAddressBook = other.m_pAddressBook;
  return *this;
}

BOOL CAppendEntryToTreeView::AppendToTreeView(char* lpszText, LPARAM lEntry) {
  CONTACTBOOK_MANAGE_STATE();
  if (m_hWnd == nullptr || m_pAddressBook == nullptr) return FALSE;
  TV_INSERTSTRUCT insert;
  std::memset(&insert, 0, sizeof insert);
  insert.hParent = TVI_ROOT;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM;
  insert.item.pszText = lpszText;
  insert.item.lParam = lEntry;
  HTREEITEM item = TreeView_InsertItem(m_hWnd, &insert);
  if (item == nullptr) return FALSE;
  // The notification gets the same structure, so it must carry the new item's handle by then.
  insert.item.hItem = item;
  // The item holds the entry from here on, recorded or not: a record only lets later changes
  // find it.
  m_pAddressBook->BeginNotification(m_wKey, lEntry, reinterpret_cast<LPARAM>(&insert));
  return TRUE;
}

BOOL WINAPI CAppendEntryToTreeView::AppendToTreeViewCallback(LPARAM pTable, LPARAM pContext, LPARAM pMemberTable) {
  CONTACTBOOK_MANAGE_STATE();
  auto* table = reinterpret_cast<ADDRESS*>(pTable);
  auto* self = reinterpret_cast<CAppendEntryToTreeView*>(pContext);
  if (table == nullptr || self == nullptr || self->m_hWnd == nullptr) return FALSE;
  // Rows with a nonzero MAPI_ENTRY get no tree item.
  if (table->MAPI_ENTRY.as_long() != 0) return FALSE;
  CString name;
  FormatRowName(self->m_nNameOrder, *table, name);
  auto* entry = new CPersonEntry(table->PERSON_ID.as_long(), table, reinterpret_cast<GROUPDAT*>(pMemberTable));
  if (!self->AppendToTreeView(name.GetBuffer(name.GetLength()), reinterpret_cast<LPARAM>(entry))) {
    // Without an item nobody owns the entry.
    delete entry;
    return FALSE;
  }
  return TRUE;
}
