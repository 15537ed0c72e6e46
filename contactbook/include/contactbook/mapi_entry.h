// Entries of a MAPI address book in the tree: containers, mail users, distribution lists and
// their members, each one row of a MAPI table; containers and lists hold their opened object,
// its table and an advise sink that turns table notifications into address book notifications.
#pragma once

#include "contactbook/entries.h"
#include "mapi/interfaces.h"

class IQVMAPIAdviseSink;

// The columns of every table a MAPI entry opens, in this order.
enum MAPIEntryColumn { kColDisplayName, kColEntryID, kColObjectType, kColDisplayType, kColInstanceKey, kMAPIColumns };

class CMAPIEntry : public ADDR_ENTRY {
  DECLARE_DYNAMIC(CMAPIEntry)
 public:
  // Takes the row over (a MAPIAllocateBuffer block of kMAPIColumns values); none for the top of
  // the MAPI tree.
  CMAPIEntry(CAddressBook* pAddressBook, IAddrBook* pAddrBook, LPSPropValue lpRow);
  ~CMAPIEntry() override;

  BOOL Edit(CWnd* pParent, CAddressBook* pAddressBook) override;
  BOOL Delete(CAddressBook* pAddressBook, ADDR_ENTRY* pParent) override;
  BOOL Create(CAddressBook*, BOOL, HWND) override { return FALSE; }
  BOOL Print(CAddressBook*, ADDR_ENTRY*, WORD) override { return FALSE; }
  BOOL ConvertToAddressRecord(tagADDR_RECORD*) override { return FALSE; }
  ADDR_ENTRY* NewPerson(CAddressBook*, ADDR_ENTRY*, BOOL, HWND) override { return nullptr; }
  ADDR_ENTRY* NewGroup(CAddressBook*, ADDR_ENTRY*) override { return nullptr; }
  BOOL IsModifiable(ADDR_ENTRY* pParent) override;
  BOOL IsAddressable() override;
  BOOL IsContainer() override;
  BOOL IsHierarchy() override;
  CMenu* CreateContextMenu(CWnd* pWnd, ADDR_ENTRY* pParent) override;
  BOOL CanBeDeleted(ADDR_ENTRY* pEntry) override;
  BOOL CanAccept(ADDR_ENTRY* pDropped) override;
  BOOL Accept(ADDR_ENTRY* pDropped) override;
  // The same entry with a copy of its row, for the property list; its container and table are
  // not opened.
  ADDR_ENTRY* Duplicate(CAddressBook* pAddressBook, WORD wKey) override;
  LPBYTE GetEntryID() override;
  ULONG GetEntryIDSize() override;
  BOOL ConstructName(int nOrder, LPSTR lpszBuffer) override;
  int GetSelectedImage(void* pUnused) override;
  int GetImage(void* pUnused) override;
  // Opens the entry's property object (once), reads the property list's MAPI rows from it into
  // the list's value buffer and shows the rows; FALSE when the object cannot be opened or read
  // (the rows then show no values).
  BOOL UpdatePropertyListCtrlDisplay(CPropertiesListCtrl* pList, BOOL bNewEntry) override;

  // Opens the container and its table (contents with a row, hierarchy without) and, with
  // bAdvise, advises a sink for hWnd: OpenEntry's result.
  HRESULT AdviseTable(HWND hWnd, BOOL bAdvise);
  HRESULT OpenHierarchyTable();
  HRESULT OpenContentsTable();
  LPSPropValue GetRowAt(ULONG ulIndex);
  CMAPIEntry* CreateChildAt(ULONG ulIndex, HWND hWnd);
  CMAPIEntry* CreateChildByInstanceKey(ULONG cbKey, LPBYTE lpKey, HWND hWnd);
  CMAPIEntry* LoadChildren(ULONG cbKey, LPBYTE lpKey, HWND hWnd) { return CreateChildByInstanceKey(cbKey, lpKey, hWnd); }
  BOOL QueryRowCount(ULONG* pulCount);
  void SetRowCount(ULONG ulCount) { m_ulRowCount = ulCount; }
  ULONG GetStoredRowCount() const { return m_ulRowCount; }
  BOOL HasRow() const { return m_lpRow != nullptr; }
  // Frees the row held before.
  void SetRow(LPSPropValue lpRow);
  LPCSTR GetDisplayName() const;
  LPBYTE GetInstanceKey() const;
  ULONG GetInstanceKeySize() const;
  ULONG GetObjectType() const { return m_ulObjType; }
  ULONG GetDisplayType() const;
  // The commands 5000 to 5100 create nothing.
  CMAPIEntry* NewFromTemplate(CWnd* pWnd, int nTemplate);

  LPSPropValue m_lpRow = nullptr;
  LPMAPITABLE m_lpTable = nullptr;
  LPADRBOOK m_lpAddrBook;
  LPMAPICONTAINER m_lpContainer = nullptr;
  CAddressBook* m_pAddressBook;
  ULONG m_ulObjType = 0;
  ULONG m_ulRowCount = 0;
  IQVMAPIAdviseSink* m_pSink = nullptr;
  ULONG_PTR m_ulConnection = 0;
  // The object and the values the property list shows; the list's value buffer points into the
  // values until the entry is deleted.
  LPMAPIPROP m_lpPropObject = nullptr;
  LPSPropValue m_lpShownProps = nullptr;

 private:
  ULONG RowObjectType() const;
};

class IQVMAPIAdviseSink : public IMAPIAdviseSink {
 public:
  IQVMAPIAdviseSink(HWND hWnd, CMAPIEntry* pEntry);
  virtual ~IQVMAPIAdviseSink() = default;

  STDMETHOD(QueryInterface)(REFIID riid, LPVOID* ppvObj) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD_(ULONG, OnNotify)(ULONG cNotif, LPNOTIFICATION lpNotifications) override;

  HWND m_hWnd;
  ULONG m_cRef = 0;
  CMAPIEntry* m_pMAPIEntry;

 private:
  void SendEntryAddedNotification(const NOTIFICATION& notification);
};
