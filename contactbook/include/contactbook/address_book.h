// The address book service: the application object of the library, the service object that the
// host creates, its registrations of windows and sinks, and the notification record that every
// change of an entry travels in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "contactbook/records.h"
#include "contactbook/tables.h"
#include "kernel/large_room.h"
#include "mfc/app.h"
#include "mfc/collections.h"
#include "mfc/object.h"
#include "user/commctrl.h"
#include "xbase/context.h"

class ADDR_ENTRY;
class CMAPIEntry;
class CMenu;
class CAddrCmdTarget;
class CAddressBook;
namespace qv::kernel {
class FileWatch;
}
namespace qv::contactbook {
class PreparedPhoneLookup;
}
class CAddrProp;
class CWnd;
struct IMAPISession;
struct IAddrBook;

// Registration types (bits).
#define LISTBOX_TYPE 0x01u
#define TREEVIEW_TYPE 0x02u
#define LISTCTRL_TYPE 0x04u
#define OBLIST_TYPE 0x08u
#define WINDOW_TYPE 0x10u
// Travels in the type: the command window opens the property dialog of a person it creates.
#define REGISTER_EDIT_NEW_PERSON 0x1000u

// Notification events.
#define AB_ENTRY_ADDED 0x01u
#define AB_ENTRY_CHANGED 0x02u
#define AB_ENTRY_DELETED 0x04u
// Every registered window empties its tree (its entries are freed); no entry travels with it.
#define AB_EMPTY_TREE 0x08u
#define AB_TABLE_CHANGED 0x10u

#pragma pack(push, 1)

// The locator of one list-box item. Offsets: nIndex 0, dwItemData 4, lpszText 8 (12 bytes);
// 64-bit: 0, 4, 12 (20 bytes).
typedef struct tagLB_INSERTSTRUCT {
  int nIndex;
  DWORD_PTR dwItemData;  // the entry
  LPCSTR lpszText;
} LB_INSERTSTRUCT, *LPLB_INSERTSTRUCT;

// One change of an entry. Senders clear it whole before filling it. Offsets with 4-byte pointers
// (64-bit in brackets): ulEvent 0, pEntry 4, pParentEntry 8 (12), hwndOrigin 12 (20),
// dwReserved1 16 (28), lpEntryID 20 (32), ulEntryIDSize 24 (40), ulInstanceKeySize 28 (44),
// lpInstanceKey 32 (48), ulParentInstanceKeySize 36 (56), lpParentInstanceKey 40 (60),
// dwReserved2 44 (68), bSelectForEditing 48 (72), the item locator 52 (76): 100 (148) bytes.
// The record is byte-packed: copy the locator out (and its new item back) rather than pass its
// address to a function.
typedef struct tagADDR_NOTIF {
  ULONG ulEvent;
  ADDR_ENTRY* pEntry;
  ADDR_ENTRY* pParentEntry;
  HWND hwndOrigin;
  DWORD dwReserved1;
  LPBYTE lpEntryID;  // used when pEntry is NULL
  ULONG ulEntryIDSize;
  ULONG ulInstanceKeySize;
  LPBYTE lpInstanceKey;
  ULONG ulParentInstanceKeySize;
  LPBYTE lpParentInstanceKey;
  DWORD dwReserved2;
  BOOL bSelectForEditing;
  union {
    TV_INSERTSTRUCT TreeItem;        // tree registrations
    tagLB_INSERTSTRUCT ListBoxItem;  // list-box registrations
  };
} ADDR_NOTIF, *LPADDR_NOTIF;

// What a command acts on. Offsets: wKey 0, dwType 2, hWnd 6, pParentEntry 10 (14), pEntry 14 (22):
// 18 (30) bytes.
typedef struct tagCMD_CONTEXT {
  WORD wKey;
  DWORD dwType;
  HWND hWnd;
  ADDR_ENTRY* pParentEntry;
  ADDR_ENTRY* pEntry;
} CMD_CONTEXT, *LPCMD_CONTEXT;

#pragma pack(pop)

static_assert(sizeof(tagLB_INSERTSTRUCT) == (sizeof(void*) == 4 ? 12 : 20));
static_assert(sizeof(TV_INSERTSTRUCT) == (sizeof(void*) == 4 ? 40 + 8 : 72));
static_assert(offsetof(tagADDR_NOTIF, lpEntryID) == (sizeof(void*) == 4 ? 20 : 32));
static_assert(offsetof(tagADDR_NOTIF, bSelectForEditing) == (sizeof(void*) == 4 ? 48 : 72));
static_assert(offsetof(tagADDR_NOTIF, TreeItem) == (sizeof(void*) == 4 ? 52 : 76));
static_assert(sizeof(tagADDR_NOTIF) == (sizeof(void*) == 4 ? 100 : 148));
static_assert(sizeof(tagCMD_CONTEXT) == (sizeof(void*) == 4 ? 18 : 30));

// The sink of a registration: (sink object, a private copy of the notification, key).
typedef LONG(WINAPI* ADDRSINKPROC)(LPVOID pSinkObject, tagADDR_NOTIF* pNotif, WORD wKey);
// The iteration callback: (ADDRESS on the row, context, GROUPDAT).
typedef BOOL(WINAPI* ADDRITERPROC)(LPARAM pTable, LPARAM pContext, LPARAM pMemberTable);

// One entry that a registered window shows.
struct CNotification {
  std::vector<BYTE> entryID;  // a copy: the entry's own block may be replaced while it is shown
  union {
    TV_INSERTSTRUCT TreeItem;
    tagLB_INSERTSTRUCT ListBoxItem;
    LPARAM ListPosition;  // object lists: the entry's position in the list
    int ListRow;          // list controls: the row index
    BYTE bytes[sizeof(TV_INSERTSTRUCT)];
  } locator{};
  std::uint64_t serial = 0;  // its place in the order in which the records were begun
  BOOL Matches(const BYTE* lpEntryID, ULONG ulSize) const;
  // The list's own links among the records of the same entry ID, oldest first.
  CNotification* olderOfEntry = nullptr;
  CNotification* newerOfEntry = nullptr;
};

// The records of one registration in the order in which they were begun, also found by entry ID,
// so that neither finding nor removing one walks the others. A scan by position takes End() when
// it starts and visits only records older than that; records removed meanwhile are passed over.
class CNotificationList {
 public:
  using Serial = std::uint64_t;
  // An empty record for Add: one that a Remove left, if there is one. The records of a filling
  // that was emptied serve the next one, so that a refill allocates nothing.
  std::unique_ptr<CNotification> Fresh();
  CNotification* Add(std::unique_ptr<CNotification> rec);
  // Deletes the record.
  void Remove(CNotification* rec);
  // The oldest record at or after position `from` and before `end`; NULL when there is none.
  CNotification* NextFrom(Serial from, Serial end) const;
  // The same among the records of one entry ID.
  CNotification* NextOfEntry(const BYTE* lpEntryID, ULONG ulSize, Serial from, Serial end) const;
  Serial End() const { return m_next; }
  std::size_t size() const { return m_live; }
  bool empty() const { return m_live == 0; }
  // Ends every record (kept for Fresh).
  void clear();
  // Room for `more` records beyond those there are, made at once before a filling adds them.
  void Reserve(std::size_t more);
  // Asks the processor for the slot an Add of that entry ID will look at, a few Adds ahead.
  void Prefetch(const BYTE* lpEntryID, ULONG ulSize) const;
  template <class F>
  void ForEach(F f) const {
    for (const Slot& slot : m_byOrder)
      if (slot.rec) f(*slot.rec);
  }

 private:
  // The records in the order they were begun, a removed one's slot empty until the empty slots
  // outnumber the others and are dropped; found by serial with a binary search.
  struct Slot {
    Serial serial;
    std::unique_ptr<CNotification> rec;
  };
  std::vector<Slot> m_byOrder;
  std::vector<std::unique_ptr<CNotification>> m_spare;  // removed records, for Fresh
  std::size_t m_live = 0;
  std::size_t FirstSlotFrom(Serial from) const;
  // The oldest and newest records of each entry ID, linked through the records, in a table of
  // open addressing: a slot keeps its ID's hash, so that probing and growing read no record. A
  // slot is used only if it carries the table's generation, so that emptying the table is one
  // step, not a write of every slot.
  struct Chain {
    std::uint32_t hash;  // the low half of the ID's hash
    std::uint32_t generation;
    CNotification* oldest;
    CNotification* newest;
  };
  bool Used(const Chain& chain) const { return chain.generation == m_generation; }
  // A power of two long, at most three quarters used; read at random, so its room is large room.
  using ChainTable = std::vector<Chain, qv::kernel::LargeRoomAllocator<Chain>>;
  ChainTable m_byEntry;
  std::uint32_t m_generation = 1;  // never 0, the generation of a slot never used
  std::size_t m_entries = 0;
  static std::uint64_t IdHash(const BYTE* lpEntryID, ULONG ulSize);
  // The slot of the ID, or the size of the table when it has none.
  std::size_t FindEntry(const BYTE* lpEntryID, ULONG ulSize, std::uint64_t hash) const;
  void EraseEntry(std::size_t slot);
  void GrowEntries(std::size_t entries);
  Serial m_next = 1;
  // The slot NextFrom answered last: a scan that steps on from it starts there.
  mutable std::size_t m_cursor = 0;
};

// One registration: a window (or none), its types, its sink and its own objects of the tables.
class CRegisteredObject : public CObject {
  DECLARE_DYNAMIC(CRegisteredObject)
 public:
  CRegisteredObject(HWND hWnd, DWORD dwType, ADDRSINKPROC pfnSink, LPVOID pvSinkObject);
  ~CRegisteredObject() override;
  CRegisteredObject(const CRegisteredObject&) = delete;
  CRegisteredObject& operator=(const CRegisteredObject&) = delete;

  // GROUPINF, ADDRESS, GROUPDAT in this order; FALSE (all closed) at the first error.
  BOOL OpenTables(qv::xbase::Context& context);
  void CloseTables();
  // The sink's answer, 0 without a sink.
  LONG CallSink(tagADDR_NOTIF* pNotif);

  HWND m_hWnd;
  DWORD m_dwType;
  LPVOID m_pvSinkObject;
  ADDRSINKPROC m_pvSinkFunction;
  CNotificationList m_Notifications;
  WORD m_wKey = 0;
  ADDRESS m_recADDRESS;
  GROUPINF m_recGROUPINF;
  GROUPDAT m_recGROUPDAT;
  // What the tables' locations were read under: the registry's change count and the product.
  std::uint64_t m_nLocationCount = 0;
  std::string m_strLocationProduct;
  // The caller lookup's compiled queries over m_recADDRESS; dropped before the tables close.
  std::vector<std::unique_ptr<qv::contactbook::PreparedPhoneLookup>> m_PhoneLookups;
};

// The library's application object ("quorvdb.dll").
class CDatabaseDLL : public CWinApp {
 public:
  CDatabaseDLL();
  BOOL InitInstance() override;
  int ExitInstance() override;

  DWORD m_dwGroups = 0;     // "Groups"
  DWORD m_dwMAPI = 0;       // "MAPI"
  DWORD m_dwInterface = 0;  // "Interface" (bits)
  qv::xbase::Context m_context;
  HIMAGELIST m_hImageList = nullptr;

  DECLARE_MESSAGE_MAP()
};

// The application object, reached from any code of the library.
CDatabaseDLL* GetDatabaseApp();

class CAddressBook : public CObject {
 public:
  CAddressBook();
  ~CAddressBook() override;
  CAddressBook(const CAddressBook&) = delete;
  CAddressBook& operator=(const CAddressBook&) = delete;

  // A modeless entry property dialog (template 138) over the parent; NULL when it is not made.
  CAddrProp* CreatePropertiesDlg(CWnd* pParent);

  // Lifecycle.
  BOOL InitInstance();
  int ExitInstance();
  CAddrCmdTarget* GetCmdHandler();

  // Operations for the host and the windows. PreProcessMessage hands a registered tree's message
  // to the command window: nonzero when it was handled there.
  LONG PreProcessMessage(LRESULT* pResult, CWnd* pWnd, WORD wKey, UINT message, WPARAM wParam, LPARAM lParam);
  // The phone list, modal: 1 (OK), 5 (Dial) or 0 (cancelled).
  LONG GetAddressBook(HWND hWndParent, int nFilterMask, tagADDR_RECORD* pRecord, BOOL bCopyRecord, void* pSelectEntry,
                      int nStartFlag);
  LONG ImportDelimitedFile(HWND hWndOwner);
  LONG ExportDelimitedFile(HWND hWndOwner);

  // Registrations and notification.
  WORD Register(HWND hWnd, DWORD dwType, ADDRSINKPROC pfnSink, LPVOID pvSinkObject);
  void UnRegister(WORD wKey);
  BOOL BeginNotification(WORD wKey, LPARAM lEntry, LPARAM lLocator);
  BOOL EndNotification(WORD wKey, LPARAM lEntry, LPARAM lParentItem);
  void NotifySinks(const tagADDR_NOTIF* pNotif);
  void SendTableChangedNotifications(CRegisteredObject* pRegObject, tagADDR_NOTIF& notif);
  static LONG WINAPI DefaultCallback(LPVOID pSinkObject, tagADDR_NOTIF* pNotif, WORD wKey);

  // A registration's window and table objects (NULL for an unknown key).
  CRegisteredObject* FindRegistration(WORD wKey);
  HWND GetWindowHandle(WORD wKey);
  ADDRESS* GetAddressTable(WORD wKey);
  GROUPINF* GetGroupInfoTable(WORD wKey);
  GROUPDAT* GetGroupDataTable(WORD wKey);
  // The sort mode of the registration's own root, 0 without one.
  int GetSortMode(WORD wKey);

  // Filling of registered windows.
  BOOL InsertQVEntries(WORD wFilter, WORD wKey, int nSortMode, BOOL bWithGroups, BOOL bDefaultOnly);
  BOOL InsertQVRoot(WORD wKey, int nSortMode);
  BOOL InsertQVPeople(WORD wKey, int nSortMode, int nFilter, BOOL bDefaultOnly);
  BOOL InsertQVCompanies(WORD wKey, int nSortMode, int nFilter);
  BOOL InsertQVGroups(WORD wKey, int nSortMode, int nFilter, BOOL bDefaultOnly);
  BOOL InsertGroupMembers(LONG lGroupID, WORD wKey, int nSortMode, int nFilter, BOOL bDefaultOnly);
  BOOL HasEntries(WORD wKey);
  // Empties the registration's tree (keeping the MAPI part when bKeepMAPI), puts the MAPI
  // containers back otherwise, and inserts the own root with its persons (only those the filter
  // bits keep) and groups in the sort order; the root is expanded as the old one was (at the first
  // fill: expanded) and selected when the selection was on the old root or a child of it.
  BOOL RefillWithRestoredQVRoot(WORD wFilter, WORD wKey, int nSortOrder, BOOL bKeepMAPI);
  BOOL DeleteEntries(WORD wKey, BOOL bOwnRootOnly);
  HTREEITEM GetQuorvaneRoot(WORD wKey);
  ADDR_ENTRY* GetQuorvaneRootEntry(WORD wKey);
  ADDR_ENTRY* GetChildByKey(WORD wKey, ADDR_ENTRY* pEntry);
  ADDR_ENTRY* GetNextSiblingByKey(WORD wKey, ADDR_ENTRY* pEntry);

  // What the host asks when a call comes in or goes out (lookups.h has the plain exports).
  // The caller's matches: the first in pRecord, further ones chained in global blocks it owns.
  LONG FindPersonByPhone(tagPHONE_CONNECTION* pConnection, tagADDR_RECORD* pRecord);
  LONG AddToPhoneBook(HWND hWnd, tagADDR_RECORD* pRecord);
  // List types: 1 speed-dial persons, 2 the others, any other value all; deleted rows never.
  BOOL IterateFunctionOnAddressList(WORD wKey, ADDRITERPROC pfnCallback, LPVOID pContext, int nSortMode,
                                    DWORD dwListType);
  BOOL AppendAddressList(WORD wKey, WORD wValue, int nSortMode, DWORD dwListType);
  BOOL GenerateSpeedDialListMenu(WORD wKey, UINT nFirstID, WORD wValue, CMenu& menu, CDWordArray& ids,
                                 int nSortMode);
  // The records behind a tree item: a person alone, a group's members chained (wFilter as for
  // GetGroupMembers). The record is emptied first; FALSE for an item without an own entry.
  BOOL GetItemAddresses(tagADDR_RECORD& record, HWND hTree, HTREEITEM hItem, WORD wFilter);

  // MAPI.
  BOOL MAPILogon(HWND hWnd);
  BOOL MAPIGetAB(HWND hWnd);
  BOOL MAPILogoff(HWND hWnd);
  // Places a session opened by the host (the service holds a reference of its own).
  void SetMAPISession(IMAPISession* pSession);
  IAddrBook* GetMAPIAddrBook() const { return m_lpAddrBook; }
  BOOL InsertMAPIEntries(WORD wKey);
  HTREEITEM InsertMAPIEntry(WORD wKey, CMAPIEntry* pEntry, HTREEITEM hParent, BOOL bWithChildren,
                            HTREEITEM hInsertAfter);
  BOOL ReloadMAPIEntry(WORD wKey, HTREEITEM hItem, BOOL bWithChildren);

  IMAPISession* m_lpMAPISession = nullptr;
  IAddrBook* m_lpAddrBook = nullptr;
  WORD m_wNextKey = 0;
  CMapWordToPtr m_mapRegistrations{10};
  HINSTANCE m_hSavedResource = nullptr;
  HINSTANCE m_hResourceDll = nullptr;
  CAddrCmdTarget* m_pCmdTarget = nullptr;

 private:
  void NotifyAdded(CRegisteredObject* pRegObject, const tagADDR_NOTIF& source);
  void NotifyDeleted(CRegisteredObject* pRegObject, const tagADDR_NOTIF& source);
  void NotifyChanged(CRegisteredObject* pRegObject, const tagADDR_NOTIF& source);
  // The item text and images of an entry for a tree, in the registration's name order.
  void PrepareTreeItem(CRegisteredObject* pRegObject, ADDR_ENTRY* pEntry, TVITEM& item, char* buffer);
  WORD TakeKey();
  // The tables of the last registration without window or sink stay open for the next one, taken
  // up again only while their locations read the same and each path still names its file.
  CRegisteredObject* TakeSpareTables();
  void KeepSpareTables(CRegisteredObject* pRegObject);
  void DropSpareTables();
  CRegisteredObject* m_pSpareTables = nullptr;
  CRegisteredObject* m_pTakenSpare = nullptr;  // the spare tables while a registration has them
  std::unique_ptr<qv::kernel::FileWatch> m_pSpareWatch;  // of the spare tables' files
  // A group member that stands for a MAPI entry: inserted when its name resolves; FALSE when its
  // properties cannot be read.
  BOOL InsertMAPIMember(WORD wKey, ADDRESS& people, HTREEITEM hGroup);
};
