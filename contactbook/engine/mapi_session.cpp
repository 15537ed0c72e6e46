// The service's MAPI session and address book, the MAPI entries in registered trees, and the
// resolution of display names into entry IDs.
#include <cstring>
#include <memory>
#include <string>

#include "contactbook/address_book.h"
#include "contactbook/engine_helpers.h"
#include "contactbook/items.h"
#include "contactbook/mapi_entry.h"
#include "contactbook/trace.h"
#include "entry_support.h"
#include "kernel/memory.h"
#include "mapi/buffers.h"
#include "mapi/codes.h"
#include "service_state.h"
#include "window_points.h"

namespace {
// Size in characters, terminator included, of the item text buffers. InsertMAPIEntry and
// ReloadMAPIEntry share it, so a name is cut at the same place when its item is made and when it
// is refreshed.
constexpr int kMAPITextSize = 130;
// InsertMAPIMember resolves a longer display name by its first 253 characters.
constexpr std::size_t kResolvedNameLength = 253;
}  // namespace

// Opens no session and returns FALSE whatever m_dwMAPI holds. m_lpMAPISession gets its value
// through SetMAPISession, which has to run before MAPIGetAB can succeed.
BOOL CAddressBook::MAPILogon(HWND) {
  CONTACTBOOK_MANAGE_STATE();
  if (GetDatabaseApp()->m_dwMAPI == 0) DebugOutputString(4, "MAPI is not supported within the current application!");
  return FALSE;
}

// Needs a session from SetMAPISession. The new book goes into a local first, so a failed open
// leaves the book already held in place.
BOOL CAddressBook::MAPIGetAB(HWND hWnd) {
  CONTACTBOOK_MANAGE_STATE();
  if (m_lpMAPISession == nullptr) return FALSE;
  LPADRBOOK book = nullptr;
  if (FAILED(m_lpMAPISession->OpenAddressBook(reinterpret_cast<ULONG_PTR>(hWnd), nullptr, 0, &book))) return FALSE;
  if (m_lpAddrBook) m_lpAddrBook->Release();
  m_lpAddrBook = book;
  return TRUE;
}

// Gives up the book first, because it was opened from the session. With neither held it does
// nothing and returns TRUE, so a second call does no harm.
BOOL CAddressBook::MAPILogoff(HWND hWnd) {
  CONTACTBOOK_MANAGE_STATE();
  if (m_lpAddrBook) {
    m_lpAddrBook->Release();
    DebugOutputString(4, "Released addressbook %p\n", static_cast<void*>(m_lpAddrBook));
    m_lpAddrBook = nullptr;
  }
  if (m_lpMAPISession) {
    // When Logoff fails the session pointer is kept and a later call can try again. The address
    // book is gone by then, so MAPIGetAB has to run before entries can be inserted.
    if (FAILED(m_lpMAPISession->Logoff(reinterpret_cast<ULONG_PTR>(hWnd), 0, 0))) return FALSE;
    DebugOutputString(4, "Released MAPISession\n");
    m_lpMAPISession->Release();
    m_lpMAPISession = nullptr;
  }
  return TRUE;
}

// Takes a reference of its own; null just drops the held session. AddRef comes before Release so
// that passing the session already held cannot destroy it in between. The address book is left as
// it is.
void CAddressBook::SetMAPISession(IMAPISession* pSession) {
  if (pSession) pSession->AddRef();
  if (m_lpMAPISession) m_lpMAPISession->Release();
  m_lpMAPISession = pSession;
}

BOOL CAddressBook::InsertMAPIEntries(WORD wKey) {
  CONTACTBOOK_MANAGE_STATE();
  CRegisteredObject* reg = FindRegistration(wKey);
  if (reg == nullptr || m_lpAddrBook == nullptr) return FALSE;
  // The host learns of a book that cannot be opened: FALSE, and the tree as it was.
  std::unique_ptr<CMAPIEntry> top(new CMAPIEntry(this, m_lpAddrBook, nullptr));
  // The top is built with a null row that could tell its type, so the type is set by hand.
  top->m_ulObjType = MAPI_ABCONT;
  if (FAILED(top->AdviseTable(reg->m_hWnd, TRUE)) || top->m_lpTable == nullptr) return FALSE;
  // The top has no item: its children go to the tree's top level.
  InsertMAPIEntry(wKey, top.get(), TVI_ROOT, TRUE, nullptr);
  return TRUE;
}

// Works down the tree by recursion. An entry with a row gets an item and its children go beneath
// it; an entry without one gets no item, its children go straight under hParent, and the result is
// null. When an entry with a row gets a null result, no item refers to it and the caller still has
// to delete it.
HTREEITEM CAddressBook::InsertMAPIEntry(WORD wKey, CMAPIEntry* pEntry, HTREEITEM hParent, BOOL bWithChildren,
                                        HTREEITEM hInsertAfter) {
  CONTACTBOOK_MANAGE_STATE();
  CRegisteredObject* reg = FindRegistration(wKey);
  if (pEntry == nullptr || reg == nullptr || !(reg->m_dwType & TREEVIEW_TYPE)) return nullptr;
  HTREEITEM item = nullptr;
  HTREEITEM childParent = hParent;
  if (pEntry->HasRow()) {
    char text[kMAPITextSize] = {};
    qv::contactbook::CopyName(text, pEntry->GetDisplayName(), kMAPITextSize);
    TV_INSERTSTRUCT is;
    std::memset(&is, 0, sizeof is);
    is.hParent = hParent;
    // Null means the end of the siblings, in table order. InsertMAPIMember passes TVI_SORT instead
    // to have its item placed by name.
    is.hInsertAfter = hInsertAfter ? hInsertAfter : TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_SELECTEDIMAGE;
    is.item.pszText = text;
    is.item.cchTextMax = kMAPITextSize;
    is.item.iImage = pEntry->GetImage(nullptr);
    is.item.iSelectedImage = pEntry->GetSelectedImage(nullptr);
    // The item carries the entry's address from here on, so the entry has to live as long as the
    // item does.
    is.item.lParam = reinterpret_cast<LPARAM>(pEntry);
    item = InsertItem(reg->m_hWnd, is);
    // Returns before any child is made, so the caller can delete the entry with nothing in the
    // tree below it.
    if (item == nullptr) return nullptr;
    is.item.hItem = item;
    // Sent once the item exists and its handle is in the structure, so the receiver can address
    // the item.
    BeginNotification(wKey, reinterpret_cast<LPARAM>(pEntry), reinterpret_cast<LPARAM>(&is));
    childParent = item;
  }
  if (bWithChildren) {
    // A child that cannot be inserted is left out; its siblings still go under the parent.
    for (ULONG i = 0; i < pEntry->GetStoredRowCount(); ++i) {
      CMAPIEntry* child = pEntry->CreateChildAt(i, reg->m_hWnd);
      // A child that cannot be made ends the loop, unlike one that cannot be inserted, which costs
      // just itself.
      if (child == nullptr) break;
      if (InsertMAPIEntry(wKey, child, childParent, TRUE, nullptr) == nullptr) delete child;
    }
  }
  return item;
}

// Reads the entry's columns again from its open container and updates the item in place. With
// bWithChildren it then adds the children from the table. It removes no item, so a caller who
// wants no doubles has to empty hItem first.
BOOL CAddressBook::ReloadMAPIEntry(WORD wKey, HTREEITEM hItem, BOOL bWithChildren) {
  CONTACTBOOK_MANAGE_STATE();
  CRegisteredObject* reg = FindRegistration(wKey);
  if (reg == nullptr || !(reg->m_dwType & TREEVIEW_TYPE)) return FALSE;
  // An item that holds another kind of entry, or none, gives null here and is refused.
  auto* entry = dynamic_cast<CMAPIEntry*>(GetTreeItemEntry(reg->m_hWnd, hItem));
  if (entry == nullptr) return FALSE;
  if (entry->HasRow()) {
    if (entry->m_lpContainer == nullptr) return FALSE;
    // Type and row count are kept across the change of row and put back afterwards, so the reload
    // alters neither.
    const ULONG objectType = entry->m_ulObjType;
    const ULONG rowCount = entry->GetStoredRowCount();
    ULONG count = 0;
    LPSPropValue props = nullptr;
    // The tag order fixes the order of the values in the row. InsertMAPIMember asks for the same
    // columns in the same order, so both kinds of row can be read alike.
    static const SizedSPropTagArray(kMAPIColumns, columns) = {
        kMAPIColumns, {PR_DISPLAY_NAME, PR_ENTRYID, PR_OBJECT_TYPE, PR_DISPLAY_TYPE, PR_INSTANCE_KEY}};
    if (FAILED(entry->m_lpContainer->GetProps(reinterpret_cast<LPSPropTagArray>(const_cast<void*>(
                                                  static_cast<const void*>(&columns))),
                                              0, &count, &props)) ||
        props == nullptr || count < kMAPIColumns) {
      MAPIFreeBuffer(props);
      // A container that no longer gives its columns is let go. Later reloads of this entry then
      // stop at the null check above.
      entry->m_lpContainer->Release();
      entry->m_lpContainer = nullptr;
      return FALSE;
    }
    entry->SetRow(props);  // frees the old row
    entry->m_ulObjType = objectType;
    entry->SetRowCount(rowCount);
    char text[kMAPITextSize] = {};
    qv::contactbook::CopyName(text, entry->GetDisplayName(), kMAPITextSize);
    TVITEM item;
    std::memset(&item, 0, sizeof item);
    // TVIF_PARAM is left out, so the item goes on pointing to the same entry.
    item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = hItem;
    item.pszText = text;
    item.cchTextMax = kMAPITextSize;
    item.iImage = entry->GetImage(nullptr);
    item.iSelectedImage = entry->GetSelectedImage(nullptr);
    TreeView_SetItem(reg->m_hWnd, &item);
  }
  if (bWithChildren) {
    ULONG count = 0;
    // A failed count is taken as no children; the refreshed item stays and the result is TRUE.
    if (!entry->QueryRowCount(&count)) count = 0;
    entry->SetRowCount(count);
    for (ULONG i = 0; i < count; ++i) {
      CMAPIEntry* child = entry->CreateChildAt(i, reg->m_hWnd);
      // Stricter than InsertMAPIEntry: the first child that fails ends the reload with FALSE, and
      // the siblings inserted before it stay in the tree.
      if (child == nullptr) return FALSE;
      if (InsertMAPIEntry(wKey, child, hItem, TRUE, nullptr) == nullptr) {
        delete child;
        return FALSE;
      }
    }
  }
  return TRUE;
}

// Goes from the person's name to an entry ID, from there to the opened object and its columns, and
// so to an item under hGroup. A name that does not resolve or open is passed over with TRUE; FALSE
// means that an opened object did not give its columns.
BOOL CAddressBook::InsertMAPIMember(WORD wKey, ADDRESS& people, HTREEITEM hGroup) {
  ULONG size = 0;
  LPBYTE id = nullptr;
  std::string name = people.DISP_NAME.text().substr(0, kResolvedNameLength);
  // A null address book is refused in here too, so OpenEntry below is not reached without one.
  if (!ResolveDisplayNameToEntryID(m_lpAddrBook, nullptr, name.c_str(), &size, &id)) return TRUE;
  ULONG type = 0;
  LPUNKNOWN unknown = nullptr;
  const HRESULT opened = m_lpAddrBook->OpenEntry(size, reinterpret_cast<LPENTRYID>(id), nullptr, 0, &type, &unknown);
  // Freed before the result is looked at, so that both outcomes release the block.
  FreeGlobal(id);
  if (FAILED(opened) || unknown == nullptr) return TRUE;
  auto* object = static_cast<LPMAPIPROP>(unknown);
  static const SizedSPropTagArray(kMAPIColumns, columns) = {
      kMAPIColumns, {PR_DISPLAY_NAME, PR_ENTRYID, PR_OBJECT_TYPE, PR_DISPLAY_TYPE, PR_INSTANCE_KEY}};
  ULONG count = 0;
  LPSPropValue props = nullptr;
  const HRESULT read = object->GetProps(
      reinterpret_cast<LPSPropTagArray>(const_cast<void*>(static_cast<const void*>(&columns))), 0, &count, &props);
  // The values lie in a MAPI buffer of their own and outlive the object.
  object->Release();
  if (FAILED(read) || props == nullptr || count < kMAPIColumns) {
    MAPIFreeBuffer(props);
    return FALSE;
  }
  auto* entry = new CMAPIEntry(this, m_lpAddrBook, props);
  if (InsertMAPIEntry(wKey, entry, hGroup, FALSE, TVI_SORT) == nullptr) delete entry;
  return TRUE;
}

// Has MAPI complete a list of one entry that holds just the display name, then copies out the
// entry ID. The outputs are written on success alone, and the caller frees the block with
// FreeGlobal.
BOOL ResolveDisplayNameToEntryID(IAddrBook* pAddrBook, HWND hWnd, LPCSTR lpszName, ULONG* pulSize, LPBYTE* ppEntryID) {
  if (pAddrBook == nullptr || lpszName == nullptr || pulSize == nullptr || ppEntryID == nullptr) return FALSE;
  LPADRLIST list = nullptr;
  if (FAILED(MAPIAllocateBuffer(CbNewADRLIST(1), reinterpret_cast<LPVOID*>(&list)))) return FALSE;
  std::memset(list, 0, CbNewADRLIST(1));
  LPSPropValue prop = nullptr;
  // The properties get a buffer apart from the list, because ResolveName may free this array and
  // put a larger one in its place.
  if (FAILED(MAPIAllocateBuffer(sizeof(SPropValue), reinterpret_cast<LPVOID*>(&prop)))) {
    MAPIFreeBuffer(list);
    return FALSE;
  }
  const std::size_t length = std::strlen(lpszName) + 1;
  LPSTR name = nullptr;
  // Tied to prop, so freeing prop frees the name with it.
  if (FAILED(MAPIAllocateMore(static_cast<ULONG>(length), prop, reinterpret_cast<LPVOID*>(&name)))) {
    MAPIFreeBuffer(prop);
    MAPIFreeBuffer(list);
    return FALSE;
  }
  std::memcpy(name, lpszName, length);
  std::memset(prop, 0, sizeof *prop);
  prop->ulPropTag = PR_DISPLAY_NAME;
  prop->Value.lpszA = name;
  list->cEntries = 1;
  list->aEntries[0].cValues = 1;
  list->aEntries[0].rgPropVals = prop;
  // No dialog flag is given, so an ambiguous name fails instead of asking the user.
  if (FAILED(pAddrBook->ResolveName(reinterpret_cast<ULONG_PTR>(hWnd), 0, nullptr, list))) {
    FreeResolveList(list);
    return FALSE;
  }
  BOOL found = FALSE;
  const ADRENTRY& resolved = list->aEntries[0];
  for (ULONG i = 0; i < resolved.cValues && resolved.rgPropVals; ++i) {
    const SPropValue& v = resolved.rgPropVals[i];
    if (v.ulPropTag != PR_ENTRYID) continue;
    // GPTR gives fixed memory whose handle is its address. An empty ID still asks for one byte, so
    // that null can mean failure.
    auto* block = static_cast<LPBYTE>(GlobalAlloc(GPTR, v.Value.bin.cb ? v.Value.bin.cb : 1));
    if (block) {
      std::memcpy(block, v.Value.bin.lpb, v.Value.bin.cb);
      *ppEntryID = block;
      *pulSize = v.Value.bin.cb;
      found = TRUE;
    }
    break;
  }
  FreeResolveList(list);
  return found;
}

// Each property array is a separate allocation, so the arrays go first, while the list that points
// to them is still there.
BOOL FreeResolveList(_ADRLIST* pList) {
  if (pList == nullptr) return TRUE;
  for (ULONG i = 0; i < pList->cEntries; ++i) MAPIFreeBuffer(pList->aEntries[i].rgPropVals);
  MAPIFreeBuffer(pList);
  return TRUE;
}
