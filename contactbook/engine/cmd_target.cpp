// The hidden command window of the service: the filter of registered trees' notifications (keys,
// label editing, right clicks), the entries' context menus and the commands they carry.
#include "contactbook/cmd_target.h"

#include <cstring>
#include <memory>

#include "../windows/message_boxes.h"
#include "contactbook/entries.h"
#include "contactbook/items.h"
#include "contactbook/mapi_entry.h"
#include "contactbook/trace.h"
#include "entry_support.h"
#include "mfc/menu.h"
#include "service_state.h"
#include "user/commctrl.h"
#include "user/msgbox.h"
#include "user/windows.h"
#include "window_points.h"

using qv::contactbook::DestroyEntryMenu;
using qv::contactbook::EntryStillShown;

namespace {

constexpr UINT kDeleteQuestion = 11;
constexpr UINT kDeleteCaption = 12;

tagCMD_CONTEXT MakeContext(WORD wKey, HWND hWnd, ADDR_ENTRY* pParentEntry, ADDR_ENTRY* pEntry) {
  tagCMD_CONTEXT context;
  std::memset(&context, 0, sizeof context);
  context.wKey = wKey;
  context.dwType = TREEVIEW_TYPE;
  context.hWnd = hWnd;
  context.pParentEntry = pParentEntry;
  context.pEntry = pEntry;
  return context;
}

bool ContextStillShown(const tagCMD_CONTEXT& context) {
  return EntryStillShown(context.hWnd, context.pEntry) &&
         (context.pParentEntry == nullptr || EntryStillShown(context.hWnd, context.pParentEntry));
}

tagADDR_NOTIF ZeroedNotif(ULONG ulEvent) {
  tagADDR_NOTIF notif;
  std::memset(&notif, 0, sizeof notif);
  notif.ulEvent = ulEvent;
  return notif;
}

}  // namespace

IMPLEMENT_DYNCREATE(CAddrCmdTarget, CWnd)

BEGIN_MESSAGE_MAP(CAddrCmdTarget, CWnd)
ON_COMMAND(ID_ENTRY_IMPORT, OnImport)
ON_COMMAND(ID_ENTRY_EXPORT, OnExport)
ON_COMMAND(ID_ENTRY_NEW_PERSON, OnNewPerson)
ON_COMMAND(ID_ENTRY_NEW_GROUP, OnNewGroup)
ON_COMMAND(ID_ENTRY_DELETE, OnDelete)
ON_COMMAND(ID_ENTRY_PRINT, OnPrint)
ON_COMMAND(ID_ENTRY_SORT_FIRST, OnSortFirstName)
ON_COMMAND(ID_ENTRY_SORT_LAST, OnSortLastName)
ON_COMMAND(ID_ENTRY_SORT_COMPANY, OnSortCompany)
ON_COMMAND(ID_ENTRY_SORT_TEXT, OnSortText)
ON_COMMAND(ID_ENTRY_PHONE_LIST, OnPhoneList)
ON_COMMAND_RANGE(ID_ENTRY_NEW_FROM_TEMPLATE_FIRST, ID_ENTRY_NEW_FROM_TEMPLATE_LAST, OnNewFromTemplate)
ON_WM_TIMER()
END_MESSAGE_MAP()

CAddrCmdTarget::CAddrCmdTarget() { DebugOutputString(4, "CAddrCmdTarget::CAddrCmdTarget %p\n", static_cast<void*>(this)); }

CAddrCmdTarget::CAddrCmdTarget(CAddressBook* pAddressBook) : m_pAddressBook(pAddressBook) {}

CAddrCmdTarget::~CAddrCmdTarget() = default;

LONG CAddressBook::PreProcessMessage(LRESULT* pResult, CWnd* pWnd, WORD wKey, UINT message, WPARAM wParam,
                                     LPARAM lParam) {
  if (m_pCmdTarget == nullptr) return 0;
  return m_pCmdTarget->PreProcessMessage(pResult, pWnd, wKey, message, wParam, lParam);
}

LONG CAddrCmdTarget::PreProcessMessage(LRESULT* pResult, CWnd*, WORD wKey, UINT message, WPARAM, LPARAM lParam) {
  CONTACTBOOK_MANAGE_STATE();
  // Mouse moves and button releases would only act during a drag, and no drag starts.
  if (message != WM_NOTIFY || m_pAddressBook == nullptr || lParam == 0) return 0;
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  CRegisteredObject* reg = m_pAddressBook->FindRegistration(wKey);
  if (reg == nullptr || reg->m_hWnd == nullptr || reg->m_hWnd != header->hwndFrom) return 0;
  const HWND hSource = header->hwndFrom;
  auto write = [pResult](LRESULT value) {
    if (pResult) *pResult = value;
  };
  switch (header->code) {
    case TVN_KEYDOWN: {
      WORD vk = 0;
      std::memcpy(&vk, reinterpret_cast<const BYTE*>(lParam) + offsetof(NMTVKEYDOWN, wVKey), sizeof vk);
      OnKeyDown(pResult, wKey, hSource, vk);
      return 1;
    }
    case TVN_BEGINLABELEDIT: {
      const auto* info = reinterpret_cast<const NMTVDISPINFO*>(lParam);
      ADDR_ENTRY* entry = EntryFromItemData(info->item.lParam);
      write(entry && entry->IsKindOf(RUNTIME_CLASS(CGroupEntry)) ? 0 : 1);
      return 1;
    }
    case TVN_ENDLABELEDIT: {
      const auto* info = reinterpret_cast<const NMTVDISPINFO*>(lParam);
      ADDR_ENTRY* entry = EntryFromItemData(info->item.lParam);
      if (entry && info->item.pszText) entry->SetName(m_pAddressBook, info->item.pszText);
      write(0);
      return 1;
    }
    case TVN_BEGINDRAG:
      return 1;
    case NM_RCLICK: {
      const DWORD type = reg->m_dwType;
      if (type & TREEVIEW_TYPE) TreeContextMenu(wKey, hSource);
      // The tree's menu ran a message loop, which may have ended the registration.
      if ((type & OBLIST_TYPE) && m_pAddressBook->FindRegistration(wKey) != nullptr) ListContextMenu(wKey, header);
      return 1;
    }
    default:
      return 0;
  }
}

void CAddrCmdTarget::OnKeyDown(LRESULT* pResult, WORD wKey, HWND hTree, WORD wVKey) {
  if (wVKey == VK_RETURN) {
    DebugOutputString(4, "CAddrCmdTarget::OnKeyDown VK_RETURN\n");
    return;
  }
  if (wVKey == VK_DELETE) {
    ADDR_ENTRY* entry = GetTreeItemEntry(hTree, TreeView_GetSelection(hTree));
    if (entry == nullptr) return;
    if (pResult) *pResult = 0;
    // No parent in the context: the person leaves the address book, also when it is selected
    // under a group (the context menu's delete only removes the membership there).
    SetCommandContext(MakeContext(wKey, hTree, nullptr, entry));
    OnDelete();
    return;
  }
  if (pResult) *pResult = 0;
}

void CAddrCmdTarget::TreeContextMenu(WORD wKey, HWND hTree) {
  if (HTREEITEM drop = TreeView_GetDropHilight(hTree)) {
    TreeView_SelectItem(hTree, drop);
  } else if (TreeView_GetSelection(hTree) == nullptr) {
    return;
  }
  HTREEITEM selected = TreeView_GetSelection(hTree);
  ADDR_ENTRY* entry = GetTreeItemEntry(hTree, selected);
  if (entry == nullptr) return;
  ADDR_ENTRY* parent = GetTreeItemEntry(hTree, TreeView_GetParent(hTree, selected));
  CMenu* menu = entry->CreateContextMenu(CWnd::FromHandle(hTree), parent);
  if (menu == nullptr) return;
  ShowContextMenu(menu, MakeContext(wKey, hTree, parent, entry));
}

void CAddrCmdTarget::ListContextMenu(WORD wKey, const NMHDR* pHeader) {
  // The element's entry follows the header.
  ADDR_ENTRY* entry = nullptr;
  std::memcpy(&entry, reinterpret_cast<const BYTE*>(pHeader) + sizeof(NMHDR), sizeof entry);
  if (entry == nullptr) return;
  CMenu* menu = entry->CreateContextMenu(CWnd::FromHandle(pHeader->hwndFrom), nullptr);
  if (menu == nullptr) return;
  ShowContextMenu(menu, MakeContext(wKey, pHeader->hwndFrom, nullptr, entry));
}

void CAddrCmdTarget::ShowContextMenu(CMenu* pMenu, const tagCMD_CONTEXT& context) {
  pMenu->RemoveMenu(ID_ENTRY_PHONE_LIST, MF_BYCOMMAND);
  SetCommandContext(context);
  POINT at{};
  GetCursorPos(&at);
  pMenu->TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, this);
  DestroyEntryMenu(pMenu);
}

void CAddrCmdTarget::OnImport() {
  CONTACTBOOK_MANAGE_STATE();
  if (m_pAddressBook) m_pAddressBook->ImportDelimitedFile(m_Context.hWnd);
}

void CAddrCmdTarget::OnExport() {
  CONTACTBOOK_MANAGE_STATE();
  if (m_pAddressBook) m_pAddressBook->ExportDelimitedFile(m_Context.hWnd);
}

void CAddrCmdTarget::OnNewPerson() {
  CONTACTBOOK_MANAGE_STATE();
  const tagCMD_CONTEXT context = m_Context;  // a command run from the dialog's loop replaces it
  CRegisteredObject* reg = m_pAddressBook ? m_pAddressBook->FindRegistration(context.wKey) : nullptr;
  if (reg == nullptr) return;
  auto person = std::make_unique<CPersonEntry>(-1, &reg->m_recADDRESS, &reg->m_recGROUPDAT);
  DebugOutputString(4, "pPersonEntry = %p", static_cast<void*>(person.get()));
  const BOOL bEdit = (reg->m_dwType & REGISTER_EDIT_NEW_PERSON) ? TRUE : FALSE;
  if (!person->Create(m_pAddressBook, bEdit, context.hWnd)) {
    DebugOutputString(4, "pPersonEntry->Create failed");
    return;
  }
  // The property dialog ran a message loop: the registration is looked up again by its key, and
  // a parent that no item holds any more is not named.
  if (m_pAddressBook->FindRegistration(context.wKey) != reg) return;
  tagADDR_NOTIF notif = ZeroedNotif(AB_ENTRY_ADDED);
  notif.pEntry = person.get();
  notif.pParentEntry = context.pEntry && EntryStillShown(context.hWnd, context.pEntry) ? context.pEntry : nullptr;
  notif.hwndOrigin = context.hWnd;
  notif.TreeItem.hInsertAfter = TVI_SORT;
  notif.bSelectForEditing = FALSE;
  m_pAddressBook->NotifySinks(&notif);
}

// The menu that chose a command ran a message loop, in which the host may have refilled or
// emptied the tree or ended its registration: a command runs only on entries items still hold.
bool CAddrCmdTarget::ContextUsable() const {
  return m_pAddressBook != nullptr && m_Context.pEntry != nullptr && ContextStillShown(m_Context);
}

void CAddrCmdTarget::OnNewGroup() {
  CONTACTBOOK_MANAGE_STATE();
  if (!ContextUsable()) return;
  std::unique_ptr<ADDR_ENTRY> group(m_Context.pEntry->NewGroup(m_pAddressBook, m_Context.pParentEntry));
  // A MAPI entry announces its own addition.
  if (group == nullptr || IsMAPIEntry(group.get())) return;
  tagADDR_NOTIF notif = ZeroedNotif(AB_ENTRY_ADDED);
  notif.pEntry = group.get();
  notif.pParentEntry = m_Context.pEntry;
  notif.hwndOrigin = m_Context.hWnd;
  notif.bSelectForEditing = TRUE;
  m_pAddressBook->NotifySinks(&notif);
}

void CAddrCmdTarget::OnDelete() {
  CONTACTBOOK_MANAGE_STATE();
  if (!ContextUsable()) return;
  if (MsgBoxIds(CWnd::FromHandle(m_Context.hWnd), kDeleteQuestion, kDeleteCaption, MB_YESNO) != IDYES) return;
  if (m_Context.pEntry == nullptr || !ContextStillShown(m_Context)) return;
  ADDR_ENTRY* entry = m_Context.pEntry;
  ADDR_ENTRY* parent = m_Context.pParentEntry;
  // A MAPI entry's deletion is announced by the entry itself (from an own group) or by the
  // provider's table (from a container); the sinks may have freed the entry when Delete returns.
  const bool announcesItself = IsMAPIEntry(entry);
  if (!entry->Delete(m_pAddressBook, parent)) return;
  if (announcesItself) {
    m_Context.pEntry = nullptr;
    m_Context.pParentEntry = nullptr;
    return;
  }
  std::unique_ptr<ADDR_ENTRY> entryCopy(entry->Duplicate(m_pAddressBook, m_Context.wKey));
  if (entryCopy == nullptr) return;
  std::unique_ptr<ADDR_ENTRY> parentCopy;
  if (parent) {
    parentCopy.reset(parent->Duplicate(m_pAddressBook, m_Context.wKey));
    if (parentCopy == nullptr) return;
  }
  tagADDR_NOTIF notif = ZeroedNotif(AB_ENTRY_DELETED);
  notif.pEntry = entryCopy.get();
  notif.pParentEntry = parentCopy.get();
  // The sinks free the items of the deleted entry, and with them the entries the context names.
  m_Context.pEntry = nullptr;
  m_Context.pParentEntry = nullptr;
  m_pAddressBook->NotifySinks(&notif);
}

void CAddrCmdTarget::OnPrint() {
  CONTACTBOOK_MANAGE_STATE();
  if (ContextUsable()) m_Context.pEntry->Print(m_pAddressBook, m_Context.pParentEntry, m_Context.wKey);
}

void CAddrCmdTarget::ChangeSortMode(int nSortMode) {
  CONTACTBOOK_MANAGE_STATE();
  if (m_pAddressBook == nullptr) return;
  CRootEntry root(nullptr, nullptr, nullptr);
  root.SetSortMode(nSortMode);
  tagADDR_NOTIF notif = ZeroedNotif(AB_ENTRY_CHANGED);
  notif.pEntry = &root;
  notif.hwndOrigin = m_Context.hWnd;
  m_pAddressBook->NotifySinks(&notif);
}

void CAddrCmdTarget::OnSortFirstName() { ChangeSortMode(1); }
void CAddrCmdTarget::OnSortLastName() { ChangeSortMode(0); }
void CAddrCmdTarget::OnSortCompany() {}
void CAddrCmdTarget::OnSortText() { ChangeSortMode(2); }

void CAddrCmdTarget::OnPhoneList() {
  CONTACTBOOK_MANAGE_STATE();
  if (ContextUsable()) m_pAddressBook->GetAddressBook(m_Context.hWnd, 0, nullptr, FALSE, m_Context.pEntry, 0);
}

void CAddrCmdTarget::OnNewFromTemplate(UINT nID) {
  CONTACTBOOK_MANAGE_STATE();
  if (!ContextUsable() || !IsMAPIEntry(m_Context.pEntry)) return;
  auto* mapi = static_cast<CMAPIEntry*>(m_Context.pEntry);
  delete mapi->NewFromTemplate(CWnd::FromHandle(m_Context.hWnd), static_cast<int>(nID - ID_ENTRY_NEW_FROM_TEMPLATE_FIRST));
}

// The drag autoscroll timer; no drag starts, so it never runs.
void CAddrCmdTarget::OnTimer(UINT_PTR) {}
