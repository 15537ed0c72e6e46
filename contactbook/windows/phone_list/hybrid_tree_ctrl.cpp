// The entry tree and the lookups of entries in any tree whose item data are entries.
#include "hybrid_tree_ctrl.h"

#include <cstring>

#include "contactbook/address_book.h"
#include "contactbook/entries.h"
#include "contactbook/items.h"
#include "contactbook/mapi_entry.h"
#include "contactbook/trace.h"
#include "../../engine/entry_support.h"
#include "phone_list_dlg.h"
#include "../../engine/window_points.h"

// ---- lookups ----------------------------------------------------------------------------------

BOOL KeysEqual(ULONG cbKey1, const BYTE* lpKey1, ULONG cbKey2, const BYTE* lpKey2) {
  // Two empty keys are equal whatever their pointers are. For a non-empty size both pointers must
  // be set, so a size that comes with a null pointer matches nothing.
  if (cbKey2 != cbKey1) return FALSE;
  if (cbKey1 == 0) return TRUE;
  return lpKey1 && lpKey2 && std::memcmp(lpKey1, lpKey2, cbKey1) == 0;
}

// Asks the control for the item's lParam alone and turns it into an entry. A null tree, a null
// item or a failed query gives null, so callers can pass a selection or a parent that may not
// exist.
ADDR_ENTRY* GetTreeItemEntry(HWND hTree, HTREEITEM hItem) {
  if (hTree == nullptr || hItem == nullptr) return nullptr;
  TVITEM item;
  std::memset(&item, 0, sizeof item);
  item.mask = TVIF_PARAM;
  item.hItem = hItem;
  if (!TreeView_GetItem(hTree, &item)) return nullptr;
  return EntryFromItemData(item.lParam);
}

// An empty parent key (size 0 and a null pointer) is a wildcard: it accepts every non-null item,
// top-level ones included. With a real key the item must have a parent, and that parent must be a
// MAPI entry with the same instance key.
BOOL IsParentInstanceKey(HWND hTree, HTREEITEM hItem, ULONG cbKey, const BYTE* lpKey) {
  if (hItem == nullptr) return FALSE;
  if (cbKey == 0 && lpKey == nullptr) return TRUE;
  HTREEITEM parent = TreeView_GetParent(hTree, hItem);
  if (parent == nullptr) return FALSE;
  ADDR_ENTRY* entry = GetTreeItemEntry(hTree, parent);
  if (!IsMAPIEntry(entry)) return FALSE;
  auto* mapi = static_cast<CMAPIEntry*>(entry);
  const BYTE* key = MAPIEntryInstanceKey(mapi);
  if (key == nullptr) return FALSE;
  return KeysEqual(MAPIEntryInstanceKeySize(mapi), key, cbKey, lpKey);
}

namespace {

void TraceKeys(const char* what, ULONG cbKey, const BYTE* lpKey, ULONG cbChild, const BYTE* lpChild) {
  DebugOutputString(4, "%s, ulKeySize %ld lpKey %p, ulChildKeySize %ld lpChildKey %p", what, static_cast<long>(cbKey),
                    static_cast<const void*>(lpKey), static_cast<long>(cbChild), static_cast<const void*>(lpChild));
}

}  // namespace

// Depth-first search that visits an item, then its whole subtree, then its next sibling. Started
// at A, which has child A1 and sibling B, it visits A, A1, B. Siblings before hStart are not
// looked at, so the caller's starting item decides how much of the tree is covered.
HTREEITEM FindMAPIEntryInTree(HWND hTree, HTREEITEM hStart, ULONG cbKey, const BYTE* lpKey, ULONG cbParentKey,
                              const BYTE* lpParentKey) {
  for (HTREEITEM item = hStart; item; item = TreeView_GetNextSibling(hTree, item)) {
    if (ADDR_ENTRY* entry = GetTreeItemEntry(hTree, item)) {
      if (IsMAPIEntry(entry)) {
        auto* mapi = static_cast<CMAPIEntry*>(entry);
        const ULONG cbOwn = MAPIEntryInstanceKeySize(mapi);
        const BYTE* own = MAPIEntryInstanceKey(mapi);
        DebugOutputString(4, "Mapi Name %s, ulKeySize %ld lpKey %p, ulChildKeySize %ld lpChildKey %p",
                          mapi->GetDisplayName(), static_cast<long>(cbKey), static_cast<const void*>(lpKey),
                          static_cast<long>(cbOwn), static_cast<const void*>(own));
        if (KeysEqual(cbKey, lpKey, cbOwn, own)) {
          TraceKeys("Instance Keys Equal", cbKey, lpKey, cbOwn, own);
          // An equal instance key is not enough for a MAPI entry: the parent key has to match too.
          // On a mismatch the search goes on through the children and siblings, because the same
          // key may turn up again under another parent.
          if (IsParentInstanceKey(hTree, item, cbParentKey, lpParentKey)) {
            TraceKeys("Same parent", cbKey, lpKey, cbOwn, own);
            return item;
          }
          TraceKeys("Different Parent", cbKey, lpKey, cbOwn, own);
        } else {
          TraceKeys("Instance Keys Unequal", cbKey, lpKey, cbOwn, own);
        }
      } else {
        // Entries that are not MAPI entries are compared by entry ID, and lpParentKey plays no
        // part, so the first equal ID ends the search.
        const ULONG cbOwn = entry->GetEntryIDSize();
        const BYTE* own = entry->GetEntryID();
        if (KeysEqual(cbKey, lpKey, cbOwn, own)) {
          TraceKeys("Instance Keys Equal", cbKey, lpKey, cbOwn, own);
          TraceKeys("Same parent", cbKey, lpKey, cbOwn, own);
          return item;
        }
        TraceKeys("Instance Keys Unequal", cbKey, lpKey, cbOwn, own);
      }
    }
    if (HTREEITEM child = TreeView_GetChild(hTree, item)) {
      if (HTREEITEM found = FindMAPIEntryInTree(hTree, child, cbKey, lpKey, cbParentKey, lpParentKey)) return found;
    }
  }
  return nullptr;
}

// ---- CHybridTreeCtrl --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CHybridTreeCtrl, CTreeCtrl)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CHybridTreeCtrl::CHybridTreeCtrl() {
  DebugOutputString(4, "CHybridTreeCtrl::CHybridTreeCtrl %p\n", static_cast<void*>(this));
}

// The window has to exist first because its handle is part of the registration. Until Register
// returns, m_wKey is still 0, and AddrCallback turns away a notification carrying any other key.
// FALSE can therefore mean that the window was made but the registration was not.
BOOL CHybridTreeCtrl::Create(CAddressBook* pAddressBook, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  if (!CTreeCtrl::Create(dwStyle, rect, pParentWnd, nID)) return FALSE;
  m_pParentWnd = pParentWnd;
  m_pAddressBook = pAddressBook;
  m_wKey = pAddressBook ? pAddressBook->Register(m_hWnd, TREEVIEW_TYPE, &CHybridTreeCtrl::AddrCallback, this) : 0;
  return m_wKey != 0;
}

void CHybridTreeCtrl::OnDestroy() {
  // The registration ends while the window still exists. With m_wKey then 0, a late notification
  // for the old key fails the key test in AddrCallback instead of reaching a dying control.
  if (m_pAddressBook && m_wKey != 0) m_pAddressBook->UnRegister(m_wKey);
  m_wKey = 0;
  Default();
}

int CHybridTreeCtrl::NameOrder() const {
  // The parent is the phone list whenever the dialog made this tree; any other parent shows the
  // names in the order of the registration's own root.
  if (auto* dialog = dynamic_cast<CPhoneListDlg*>(m_pParentWnd)) return dialog->m_nSortPreference;
  return m_pAddressBook ? m_pAddressBook->GetSortMode(m_wKey) : 0;
}

LONG WINAPI CHybridTreeCtrl::AddrCallback(LPVOID pSinkObject, tagADDR_NOTIF* pNotif, WORD wKey) {
  DebugOutputString(4, "CHybridTreeCtrl::AddrCallback pAddrNotif %p", static_cast<void*>(pNotif));
  auto* self = static_cast<CHybridTreeCtrl*>(pSinkObject);
  if (self == nullptr || pNotif == nullptr || wKey != self->m_wKey || self->m_hWnd == nullptr) {
    DebugOutputString(4, "improper callback in CHybridTreeCtrl\n");
    return 0;
  }
  TV_INSERTSTRUCT is;
  // The handlers work on a copy of the tree item whose text points at the local name buffer. That
  // pointer is good only until this callback returns, so it must not be stored or written back
  // into pNotif.
  std::memcpy(&is, &pNotif->TreeItem, sizeof is);
  char name[qv::contactbook::kDisplayNameSize] = {};
  GetDisplayName(self->NameOrder(), pNotif->pEntry, name);
  is.item.pszText = name;
  is.item.cchTextMax = static_cast<int>(sizeof name);
  LONG answer = 0;
  switch (pNotif->ulEvent) {
    case AB_EMPTY_TREE:
      self->m_pAddressBook->DeleteEntries(self->m_wKey, FALSE);
      self->TellParentNothingSelected();
      break;
    case AB_ENTRY_CHANGED: answer = self->OnChanged(pNotif, is); break;
    case AB_ENTRY_DELETED: answer = self->OnDeleted(pNotif); break;
    case AB_ENTRY_ADDED: answer = self->OnAdded(pNotif, is); break;
    default: break;
  }
  DebugOutputString(4, "CHybridTreeCtrl::AddrCallback returns %p", reinterpret_cast<void*>(static_cast<LONG_PTR>(answer)));
  return answer;
}

// A child of a MAPI entry is replaced rather than updated: its item goes, the parent loads the
// child again by the notification's instance key, and the new entry is inserted under the same
// tree parent. Any other entry has its item updated in place.
LONG CHybridTreeCtrl::OnChanged(tagADDR_NOTIF* pNotif, TV_INSERTSTRUCT& is) {
  ADDR_ENTRY* parent = pNotif->pParentEntry;
  if (IsMAPIEntry(parent)) {
    HTREEITEM item = is.item.hItem;
    // This runs before DeleteItem because it is given the item handle, which is no longer valid
    // once the item has been deleted.
    FreeListCtrlItem(m_pAddressBook, m_wKey, m_hWnd, item, TRUE);
    const LONG deleted = DeleteItem(item);
    CMAPIEntry* child = static_cast<CMAPIEntry*>(parent)->LoadChildren(
        pNotif->ulInstanceKeySize, pNotif->lpInstanceKey, m_hWnd);
    // A loaded child that the address book did not insert still belongs to this method, so it is
    // deleted here and 0 is returned. If no child was loaded, the result of the deletion is
    // returned.
    if (child && !m_pAddressBook->InsertMAPIEntry(m_wKey, child, is.hParent, TRUE, TVI_SORT)) {
      delete child;
      return 0;
    }
    return deleted;
  }
  return static_cast<LONG>(::UpdateItem(m_hWnd, is));
}

LONG CHybridTreeCtrl::OnDeleted(tagADDR_NOTIF* pNotif) {
  HTREEITEM item = pNotif->TreeItem.item.hItem;
  DebugOutputString(4, "CHybridTreeCtrl::AddrCallback,  AB_ENTRY_DELETED %p, deleting tree item %p with lParam %p\n",
                    static_cast<void*>(this), static_cast<void*>(item),
                    static_cast<void*>(GetTreeItemEntry(m_hWnd, item)));
  if (item == nullptr) return 0;
  FreeListCtrlItem(m_pAddressBook, m_wKey, m_hWnd, item, TRUE);
  const LONG deleted = DeleteItem(item);
  Invalidate(TRUE);
  // Deleting the item may have left the tree without a selection. The call does nothing when
  // another item is selected.
  TellParentNothingSelected();
  return deleted;
}

void CHybridTreeCtrl::TellParentNothingSelected() {
  if (GetSelectedItem() != nullptr || m_pParentWnd == nullptr) return;
  // The parent empties its property pane, which may still show a freed entry.
  NMTREEVIEW nm;
  // Zeroing leaves itemOld and itemNew without handles. In CPhoneListDlg::OnSelchangedTreectrl
  // neither side then yields an entry, which leads to the branch that disables the property pane.
  // SendMessage makes this happen before the caller goes on.
  std::memset(&nm, 0, sizeof nm);
  nm.hdr.hwndFrom = m_hWnd;
  nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
  nm.hdr.code = TVN_SELCHANGING;
  m_pParentWnd->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&nm));
}

LONG CHybridTreeCtrl::OnAdded(tagADDR_NOTIF* pNotif, TV_INSERTSTRUCT& is) {
  HTREEITEM item = ::InsertItem(m_hWnd, is);
  if (item == nullptr) return 0;
  // The new handle goes into the notification, where the sender can read it, and into the local
  // copy. This must come before the locator is copied, or BeginNotification would be given a
  // locator without the item's handle.
  pNotif->TreeItem.item.hItem = item;
  is.item.hItem = item;
  TV_INSERTSTRUCT locator;
  std::memcpy(&locator, &pNotif->TreeItem, sizeof locator);
  m_pAddressBook->BeginNotification(m_wKey, static_cast<LPARAM>(is.item.lParam), reinterpret_cast<LPARAM>(&locator));
  EnsureVisible(item);
  SelectItem(item);
  return static_cast<LONG>(reinterpret_cast<LONG_PTR>(item));
}
