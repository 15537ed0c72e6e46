// The entries that tree and list items stand for: the abstract ADDR_ENTRY and the own database's
// root, persons, groups and company nodes. An entry names the table objects of one registration
// and never owns them.
#pragma once

#include <functional>
#include <string>

#include "contactbook/address_book.h"
#include "contactbook/records.h"
#include "contactbook/tables.h"
#include "mfc/fixed_alloc.h"
#include "mfc/object.h"
#include "user/commctrl.h"

class CWnd;
class CMenu;
class CEdit;
class CTreeCtrl;
class CPropertiesListCtrl;
class CPropertyDialog;

// Images of the entry image list (bitmap 108).
#define IMAGE_ROOT 27
#define IMAGE_ROOT_SELECTED 28
#define IMAGE_GROUP 29
#define IMAGE_GROUP_SELECTED 30
#define IMAGE_COMPANY 31
#define IMAGE_COMPANY_SELECTED 32

// Commands of the context menus.
#define ID_ENTRY_IMPORT 40008
#define ID_ENTRY_EXPORT 40009
#define ID_ENTRY_NEW_PERSON 40010
#define ID_ENTRY_NEW_GROUP 40011
#define ID_ENTRY_DELETE 40012
#define ID_ENTRY_PRINT 40013
#define ID_ENTRY_SORT_FIRST 40015
#define ID_ENTRY_SORT_LAST 40016
#define ID_ENTRY_SORT_COMPANY 40017
#define ID_ENTRY_SORT_TEXT 40018
#define ID_ENTRY_PHONE_LIST 40020

class ADDR_ENTRY : public CObject {
  DECLARE_DYNAMIC(ADDR_ENTRY)
 public:
  ADDR_ENTRY();
  ~ADDR_ENTRY() override;
  ADDR_ENTRY(const ADDR_ENTRY&) = delete;
  ADDR_ENTRY& operator=(const ADDR_ENTRY&) = delete;

  virtual BOOL Edit(CWnd* pParent, CAddressBook* pAddressBook) = 0;
  virtual BOOL Delete(CAddressBook* pAddressBook, ADDR_ENTRY* pParent) = 0;
  virtual BOOL Create(CAddressBook* pAddressBook, BOOL bEdit, HWND hwndParent) = 0;
  virtual BOOL Print(CAddressBook* pAddressBook, ADDR_ENTRY* pParent, WORD wKey) = 0;
  virtual BOOL ConvertToAddressRecord(tagADDR_RECORD* pRecord) = 0;
  virtual ADDR_ENTRY* NewPerson(CAddressBook* pAddressBook, ADDR_ENTRY* pParent, BOOL bEdit, HWND hwndParent);
  virtual ADDR_ENTRY* NewGroup(CAddressBook* pAddressBook, ADDR_ENTRY* pParent);
  virtual void Insert(CTreeCtrl& tree);
  virtual BOOL IsModifiable(ADDR_ENTRY* pUnused) = 0;
  virtual BOOL IsAddressable() = 0;
  virtual BOOL IsContainer() = 0;
  virtual BOOL IsHierarchy() = 0;
  virtual CMenu* CreateContextMenu(CWnd* pWnd, ADDR_ENTRY* pParent);
  virtual BOOL CanBeDeleted(ADDR_ENTRY* pParent);
  virtual BOOL CanBeDragged();
  virtual BOOL CanAccept(ADDR_ENTRY* pDropped);
  virtual BOOL Accept(ADDR_ENTRY* pDropped);
  virtual ADDR_ENTRY* Duplicate(CAddressBook* pAddressBook, WORD wKey) = 0;
  virtual BOOL IsSame(ADDR_ENTRY* pOther);
  virtual LPBYTE GetEntryID();
  virtual ULONG GetEntryIDSize();
  virtual void AssignEntryID(ULONG ulEntryType, LONG lRecordID);
  virtual BOOL ConstructName(int nOrder, LPSTR lpszBuffer) = 0;
  virtual HTREEITEM InsertTreeViewEntry(CWnd* pTree, HTREEITEM hParent, HTREEITEM hInsertAfter);
  virtual BOOL EditTreeViewItem(CWnd* pTree, HTREEITEM hItem);
  virtual int GetSelectedImage(void* pUnused) = 0;
  virtual int GetImage(void* pUnused) = 0;
  virtual BOOL InsertProperties(CEdit& edit);
  virtual BOOL UpdatePropertyListCtrlDisplay(CPropertiesListCtrl* pList, BOOL bNewEntry);
  virtual BOOL UpdatePropertyDialogDisplay(CPropertyDialog* pPage, BOOL bSave);
  virtual BOOL SetName(CAddressBook* pAddressBook, LPSTR lpszName);

  ULONG m_ulEntryIDSize = 0;
  LPBYTE m_lpEntryID = nullptr;  // a fixed global block owned by the entry
};

class CRootEntry : public ADDR_ENTRY {
  DECLARE_DYNAMIC(CRootEntry)
 public:
  CRootEntry(ADDRESS* pAddress, GROUPINF* pGroupInf, GROUPDAT* pGroupDat);

  void SetSortMode(int nSortMode) { m_nSortMode = nSortMode; }
  int GetSortMode() const { return m_nSortMode; }

  BOOL Edit(CWnd*, CAddressBook*) override { return FALSE; }
  BOOL Delete(CAddressBook*, ADDR_ENTRY*) override { return FALSE; }
  BOOL Create(CAddressBook*, BOOL, HWND) override { return FALSE; }
  BOOL Print(CAddressBook* pAddressBook, ADDR_ENTRY* pParent, WORD wKey) override;
  BOOL ConvertToAddressRecord(tagADDR_RECORD*) override { return FALSE; }
  ADDR_ENTRY* NewPerson(CAddressBook* pAddressBook, ADDR_ENTRY* pParent, BOOL bEdit, HWND hwndParent) override;
  ADDR_ENTRY* NewGroup(CAddressBook* pAddressBook, ADDR_ENTRY* pParent) override;
  BOOL IsModifiable(ADDR_ENTRY*) override { return TRUE; }
  BOOL IsAddressable() override { return FALSE; }
  BOOL IsContainer() override { return TRUE; }
  BOOL IsHierarchy() override { return TRUE; }
  CMenu* CreateContextMenu(CWnd* pWnd, ADDR_ENTRY* pParent) override;
  ADDR_ENTRY* Duplicate(CAddressBook* pAddressBook, WORD wKey) override;
  BOOL ConstructName(int nOrder, LPSTR lpszBuffer) override;
  int GetSelectedImage(void*) override { return IMAGE_ROOT_SELECTED; }
  int GetImage(void*) override { return IMAGE_ROOT; }

  int m_nSortMode = 1;
  ADDRESS* m_pADDRESS;
  GROUPINF* m_pGROUPINF;
  GROUPDAT* m_pGROUPDAT;
};

// Persons are made and deleted by the hundred thousand when the phone list opens and closes: their
// entries come from slots of their own, neighbours in memory when made one after another.
class CPersonEntry : public ADDR_ENTRY {
  DECLARE_DYNAMIC(CPersonEntry)
  DECLARE_FIXED_ALLOC(CPersonEntry)
 public:
  CPersonEntry(LONG lPersonID, ADDRESS* pAddress, GROUPDAT* pGroupDat);
  explicit CPersonEntry(CPersonEntry* pOther);

  BOOL Edit(CWnd* pParent, CAddressBook* pAddressBook) override;
  BOOL Delete(CAddressBook* pAddressBook, ADDR_ENTRY* pParent) override;
  BOOL Create(CAddressBook* pAddressBook, BOOL bEdit, HWND hwndParent) override;
  BOOL Print(CAddressBook* pAddressBook, ADDR_ENTRY* pParent, WORD wKey) override;
  BOOL ConvertToAddressRecord(tagADDR_RECORD* pRecord) override;
  BOOL IsModifiable(ADDR_ENTRY*) override { return TRUE; }
  BOOL IsAddressable() override { return TRUE; }
  BOOL IsContainer() override { return FALSE; }
  BOOL IsHierarchy() override { return FALSE; }
  CMenu* CreateContextMenu(CWnd* pWnd, ADDR_ENTRY* pParent) override;
  ADDR_ENTRY* Duplicate(CAddressBook* pAddressBook, WORD wKey) override;
  BOOL ConstructName(int nOrder, LPSTR lpszBuffer) override;
  HTREEITEM InsertTreeViewEntry(CWnd*, HTREEITEM, HTREEITEM) override { return nullptr; }
  BOOL EditTreeViewItem(CWnd*, HTREEITEM) override { return TRUE; }
  int GetSelectedImage(void* pUnused) override { return GetImage(pUnused); }
  int GetImage(void* pUnused) override;
  BOOL InsertProperties(CEdit&) override { return FALSE; }
  BOOL UpdatePropertyListCtrlDisplay(CPropertiesListCtrl* pList, BOOL bNewEntry) override;
  BOOL UpdatePropertyDialogDisplay(CPropertyDialog* pPage, BOOL bSave) override;

  // The top of m_pADDRESS, then PERSON_ID: TRUE on the person's row.
  BOOL FindRow();

  // Create without the dialog for a person whose values are known at once: fill writes them into
  // the new row before the row is appended, so the person is in the table whole or not at all.
  // With bHoldLocks the table's locks stay for the caller's next persons (it releases them with
  // the table's unlock). 0, or the table's code of the step that failed (kLocked: another
  // handle or program holds the table).
  int CreateWhole(const std::function<void(ADDRESS&)>& fill, BOOL bHoldLocks);

  ADDRESS* m_pADDRESS;
  GROUPDAT* m_pGROUPDAT;
  LONG m_lID;

 private:
  // Tells the user, over the page's dialog, that the page's values were not stored and why.
  static void TellNotStored(CPropertyDialog* pPage, const std::string& why);
};

class CGroupEntry : public ADDR_ENTRY {
  DECLARE_DYNAMIC(CGroupEntry)
 public:
  CGroupEntry(LONG lGroupID, IAddrBook* pAddrBook, ADDRESS* pAddress, GROUPINF* pGroupInf, GROUPDAT* pGroupDat);

  BOOL Edit(CWnd*, CAddressBook*) override { return FALSE; }
  BOOL Delete(CAddressBook* pAddressBook, ADDR_ENTRY* pParent) override;
  BOOL Create(CAddressBook* pAddressBook, BOOL bEdit, HWND hwndParent) override;
  BOOL Print(CAddressBook* pAddressBook, ADDR_ENTRY* pParent, WORD wKey) override;
  BOOL ConvertToAddressRecord(tagADDR_RECORD* pRecord) override;
  ADDR_ENTRY* NewPerson(CAddressBook* pAddressBook, ADDR_ENTRY* pParent, BOOL bEdit, HWND hwndParent) override;
  BOOL IsModifiable(ADDR_ENTRY*) override { return TRUE; }
  BOOL IsAddressable() override { return TRUE; }
  BOOL IsContainer() override { return TRUE; }
  BOOL IsHierarchy() override { return FALSE; }
  CMenu* CreateContextMenu(CWnd* pWnd, ADDR_ENTRY* pParent) override;
  BOOL CanAccept(ADDR_ENTRY* pDropped) override;
  BOOL Accept(ADDR_ENTRY* pDropped) override;
  ADDR_ENTRY* Duplicate(CAddressBook* pAddressBook, WORD wKey) override;
  BOOL ConstructName(int nOrder, LPSTR lpszBuffer) override;
  int GetSelectedImage(void*) override { return IMAGE_GROUP_SELECTED; }
  int GetImage(void*) override { return IMAGE_GROUP; }
  BOOL UpdatePropertyListCtrlDisplay(CPropertiesListCtrl* pList, BOOL bNewEntry) override;
  BOOL SetName(CAddressBook* pAddressBook, LPSTR lpszName) override;

  LONG m_lGroupID;
  ADDRESS* m_pADDRESS;
  GROUPINF* m_pGROUPINF;
  GROUPDAT* m_pGROUPDAT;
  IAddrBook* m_pAddrBook;
};

class CCompanyEntry : public ADDR_ENTRY {
  DECLARE_DYNAMIC(CCompanyEntry)
 public:
  CCompanyEntry();

  BOOL Edit(CWnd*, CAddressBook*) override { return FALSE; }
  BOOL Delete(CAddressBook*, ADDR_ENTRY*) override { return FALSE; }
  BOOL Create(CAddressBook*, BOOL, HWND) override { return FALSE; }
  BOOL Print(CAddressBook* pAddressBook, ADDR_ENTRY* pParent, WORD wKey) override;
  BOOL ConvertToAddressRecord(tagADDR_RECORD*) override { return FALSE; }
  BOOL IsModifiable(ADDR_ENTRY*) override { return FALSE; }
  BOOL IsAddressable() override { return TRUE; }
  BOOL IsContainer() override { return FALSE; }
  BOOL IsHierarchy() override { return FALSE; }
  CMenu* CreateContextMenu(CWnd* pWnd, ADDR_ENTRY* pParent) override;
  BOOL CanBeDeleted(ADDR_ENTRY*) override { return FALSE; }
  ADDR_ENTRY* Duplicate(CAddressBook* pAddressBook, WORD wKey) override;
  BOOL ConstructName(int nOrder, LPSTR lpszBuffer) override;
  int GetSelectedImage(void*) override { return IMAGE_COMPANY_SELECTED; }
  int GetImage(void*) override { return IMAGE_COMPANY; }

  int m_nUnused = 0;
};

// An entry pointer from item data: NULL for 0 and for the top 64 KiB of the pointer range.
ADDR_ENTRY* EntryFromItemData(LPARAM lParam);
// The entry is a CMAPIEntry (or derived from it).
BOOL IsMAPIEntry(const CObject* pObject);
// The instance key of a MAPI entry (NULL and 0 without a row).
class CMAPIEntry;
LPBYTE MAPIEntryInstanceKey(CMAPIEntry* pEntry);
ULONG MAPIEntryInstanceKeySize(CMAPIEntry* pEntry);
