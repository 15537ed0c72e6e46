// The root of the own database (it carries the sort mode) and the company nodes.
#include "contactbook/address_book.h"
#include "contactbook/entries.h"
#include "contactbook/trace.h"
#include "entry_support.h"
#include "mfc/menu.h"
#include "service_state.h"

using namespace qv::contactbook;

// Implements two kinds of tree node, each of which prints itself, builds its context menu,
// duplicates itself and supplies its name. The root holds pointers to the address, group info and
// group data tables and hands them to the person and group entries it creates. The company node
// holds no tables, so its duplicate is simply a fresh object. Printing in both goes through
// PrintEntry, which differs only in the name order and the range passed to it.
IMPLEMENT_DYNAMIC(CRootEntry, ADDR_ENTRY)
IMPLEMENT_DYNAMIC(CCompanyEntry, ADDR_ENTRY)

namespace {
constexpr UINT kRootCaption = 32056;
}  // namespace

CRootEntry::CRootEntry(ADDRESS* pAddress, GROUPINF* pGroupInf, GROUPDAT* pGroupDat)
    : m_pADDRESS(pAddress), m_pGROUPINF(pGroupInf), m_pGROUPDAT(pGroupDat) {
  AssignEntryID(ENTRY_TYPE_ROOT, -1);
}

BOOL CRootEntry::Print(CAddressBook* pAddressBook, ADDR_ENTRY* pParent, WORD wKey) {
  // The switch lasts until the method returns, so it has to stand before any statement that
  // depends on the module state, such as loading a text.
  CONTACTBOOK_MANAGE_STATE();
  return PrintEntry(pAddressBook, this, pParent, wKey, m_nSortMode, kPrintRangeAll);
}

ADDR_ENTRY* CRootEntry::NewPerson(CAddressBook* pAddressBook, ADDR_ENTRY*, BOOL bEdit, HWND hwndParent) {
  CONTACTBOOK_MANAGE_STATE();
  DebugOutputString(4, "CRootEntry::NewPerson");
  auto* person = new CPersonEntry(-1, m_pADDRESS, m_pGROUPDAT);
  DebugOutputString(4, "pPersonEntry = %p", static_cast<void*>(person));
  // The entry is handed out only once Create succeeds; on failure it is deleted here and the
  // caller gets null.
  if (!person->Create(pAddressBook, bEdit, hwndParent)) {
    DebugOutputString(4, "pPersonEntry->Create failed");
    delete person;
    return nullptr;
  }
  DebugOutputString(4, "CRootEntry::NewPerson returns %p", static_cast<void*>(person));
  return person;
}

ADDR_ENTRY* CRootEntry::NewGroup(CAddressBook* pAddressBook, ADDR_ENTRY*) {
  CONTACTBOOK_MANAGE_STATE();
  // A null address book is accepted and leaves the group with a null MAPI book.
  IAddrBook* book = pAddressBook ? pAddressBook->GetMAPIAddrBook() : nullptr;
  auto* group = new CGroupEntry(-1, book, m_pADDRESS, m_pGROUPINF, m_pGROUPDAT);
  if (!group->Create(nullptr, FALSE, nullptr)) {
    delete group;
    return nullptr;
  }
  return group;
}

CMenu* CRootEntry::CreateContextMenu(CWnd*, ADDR_ENTRY*) {
  CONTACTBOOK_MANAGE_STATE();
  // The command for a new group is offered only while m_dwGroups is nonzero.
  CMenu* menu = GetDatabaseApp()->m_dwGroups
                    ? BuildEntryMenu({{29002, ID_ENTRY_NEW_PERSON}, {29003, ID_ENTRY_NEW_GROUP}, {29004, ID_ENTRY_PRINT}})
                    : BuildEntryMenu({{29002, ID_ENTRY_NEW_PERSON}, {29004, ID_ENTRY_PRINT}});
  if (menu == nullptr) return nullptr;
  CString caption = LoadText(32061);
  CString byCompany = LoadText(32062);
  CString byFirst = LoadText(32063);
  CString byLast = LoadText(32064);
  CMenu sort;
  // Without the submenu the entry menu is still usable, so it is returned without the sort
  // choices.
  if (!sort.CreatePopupMenu()) return menu;
  // Mode 1 ticks first name, 0 last name and 3 company; with another value, such as 2, none is
  // ticked.
  auto checked = [this](int mode) { return m_nSortMode == mode ? MF_CHECKED : MF_UNCHECKED; };
  sort.AppendMenu(MF_STRING | checked(1), ID_ENTRY_SORT_FIRST, byFirst);
  sort.AppendMenu(MF_STRING | checked(0), ID_ENTRY_SORT_LAST, byLast);
  sort.AppendMenu(MF_STRING | checked(3), ID_ENTRY_SORT_COMPANY, byCompany);
  // From here the first menu owns the submenu.
  menu->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sort.Detach()), caption);
  return menu;
}

ADDR_ENTRY* CRootEntry::Duplicate(CAddressBook* pAddressBook, WORD wKey) {
  // The copy takes its tables from the registration under wKey, not from this entry, so an unknown
  // key gives null.
  if (pAddressBook == nullptr || pAddressBook->FindRegistration(wKey) == nullptr) return nullptr;
  return new CRootEntry(pAddressBook->GetAddressTable(wKey), pAddressBook->GetGroupInfoTable(wKey),
                        pAddressBook->GetGroupDataTable(wKey));
}

BOOL CRootEntry::ConstructName(int, LPSTR lpszBuffer) {
  CONTACTBOOK_MANAGE_STATE();
  CopyName(lpszBuffer, LoadText(kRootCaption));
  return TRUE;
}

CCompanyEntry::CCompanyEntry() { AssignEntryID(ENTRY_TYPE_COMPANY, -1); }

BOOL CCompanyEntry::Print(CAddressBook* pAddressBook, ADDR_ENTRY* pParent, WORD wKey) {
  CONTACTBOOK_MANAGE_STATE();
  return PrintEntry(pAddressBook, this, pParent, wKey, ParentNameOrder(pParent), kPrintRangeSelection);
}

CMenu* CCompanyEntry::CreateContextMenu(CWnd*, ADDR_ENTRY*) {
  CONTACTBOOK_MANAGE_STATE();
  return BuildEntryMenu({{29004, ID_ENTRY_PRINT}});
}

ADDR_ENTRY* CCompanyEntry::Duplicate(CAddressBook*, WORD) { return new CCompanyEntry; }

BOOL CCompanyEntry::ConstructName(int, LPSTR lpszBuffer) {
  // Leaves an empty string and reports FALSE, where the root reports TRUE; a null buffer is
  // allowed.
  if (lpszBuffer) lpszBuffer[0] = '\0';
  return FALSE;
}
