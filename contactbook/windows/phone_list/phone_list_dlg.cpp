// The phone list dialog and the service's GetAddressBook, which runs it.
#include "phone_list_dlg.h"

#include <cstring>

#include "contactbook/addr_columns.h"
#include "contactbook/addr_prop.h"
#include "contactbook/address_book.h"
#include "contactbook/cmd_target.h"
#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "contactbook/lookups.h"
#include "contactbook/mapi_entry.h"
#include "contactbook/properties_list_ctrl.h"
#include "contactbook/trace.h"
#include "hybrid_tree_ctrl.h"
#include "message_boxes.h"
#include "../property_dialog/pic_edit.h"
#include "../property_dialog/property_editors.h"
#include "qvhelp/qvhelp.h"
#include "../../engine/service_state.h"
#include "../../engine/window_points.h"

namespace {

// "quorvaneEnableToolTips", registered when the dialog starts (the same id for every window).
UINT g_nEnableToolTipsMessage = 0;

constexpr const char* kSettingsKey = "\\Contactbook";
constexpr UINT kStrOkSelect = 32057, kStrCancel = 32058, kStrCaptionBrowse = 32059, kStrCaptionSelect = 32060;
constexpr UINT kStrSortLast = 32066, kStrSortFirst = 32067, kStrSortText = 40097;
constexpr UINT kStrCannotDial = 10;
constexpr UINT kToolbarBitmap = 11111;
constexpr UINT kStrFilterAll = 43, kStrFilterVoice = 42, kStrFilterFax = 46, kStrFilterPager = 82, kStrFilterEMail = 44;

// Pairs of a control id and its help context id, ended by a pair of zeros, which is the array form
// WinHelp expects. New pairs go before the terminator.
const DWORD kHelpIDs[] = {40016, 156, 40015, 159, 40010, 157, 40013, 158, 40012, 160, 40008, 161,
                          40009, 162, ID_HELP, 149, IDCANCEL, 619, IDC_ENTRY_TREE, 615, 0, 0};

// The setting is read as a four-byte binary value. When the read fails the fallback is returned
// and nothing is written, so an absent setting stays absent until WriteSetting stores it.
int ReadSetting(const char* name, int fallback) {
  DWORD value = static_cast<DWORD>(fallback);
  if (!qvhelpGetRegistryUserBinary(kSettingsKey, name, &value, sizeof value)) return fallback;
  return static_cast<int>(value);
}

void WriteSetting(const char* name, int value) {
  const DWORD data = static_cast<DWORD>(value);
  qvhelpSetRegistryUserBinary(kSettingsKey, name, &data, sizeof data);
}

// Sort preferences are 0 for last name, 1 for first name and 2 for text. The numbers are also the
// item positions in the sort box, and 2 is the default only where text sorting is enabled.
int DefaultSortPreference() { return IsSortTextEnabled() ? 2 : 0; }

BOOL InterfaceBit(DWORD bit) { return (GetDatabaseApp()->m_dwInterface & bit) ? TRUE : FALSE; }

// Accepts null, so callers can test the result of SelectedEntry without a check of their own.
bool IsPerson(const ADDR_ENTRY* entry) { return entry && entry->IsKindOf(RUNTIME_CLASS(CPersonEntry)); }

CString Loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

}  // namespace

// The handler named OnSelchangedTreectrl is bound to TVN_SELCHANGING, which arrives before the
// selection moves and can be refused; TVN_SELCHANGED goes to OnTreeSelChanged. Commands without an
// entry here, such as ID_ENTRY_DELETE, are forwarded by WindowProc to the address book's command
// handler. The registered message is mapped through the variable, so the id assigned in
// OnInitDialog is the one that counts.
BEGIN_MESSAGE_MAP(CPhoneListDlg, CHelpDialog)
  ON_WM_INITMENUPOPUP()
  ON_WM_DESTROY()
  ON_COMMAND(ID_HELP, OnHelpCommand)
  ON_CBN_CLOSEUP(IDC_VIEW_FILTER_BOX, OnViewFilterCloseUp)
  ON_CBN_CLOSEUP(IDC_SORT_BOX, OnSortCloseUp)
  ON_NOTIFY(NM_DBLCLK, IDC_ENTRY_TREE, OnDblclkTreectrl)
  ON_NOTIFY(TVN_SELCHANGED, IDC_ENTRY_TREE, OnTreeSelChanged)
  ON_NOTIFY(TVN_SELCHANGING, IDC_ENTRY_TREE, OnSelchangedTreectrl)
  ON_COMMAND(ID_PHONE_LIST_DIAL, OnDial)
  ON_COMMAND(ID_APP_EXIT, OnCancel)
  ON_COMMAND(ID_VIEW_CALLER_ID, OnViewCallerId)
  ON_COMMAND(ID_VIEW_NOTES, OnViewNotes)
  ON_REGISTERED_MESSAGE(g_nEnableToolTipsMessage, OnEnableToolTips)
END_MESSAGE_MAP()

CPhoneListDlg::CPhoneListDlg(CAddressBook* pAddressBook, CWnd* pParent, BOOL bSelectMode, ADDR_ENTRY* pSelectEntry,
                             BOOL bNewEntry)
    : CHelpDialog(IDD_PHONE_LIST, pParent),
      m_pSelectEntry(pSelectEntry),
      m_bNewEntry(bNewEntry),
      m_nSortPreference(ReadSetting("SortPreference", DefaultSortPreference())),
      m_bSelectMode(bSelectMode),
      m_pAddressBook(pAddressBook) {
  // Zeroing makes lpszNotes null until OnOK or OnDial converts an entry. GetAddressBook tests that
  // pointer after the dialog closes to decide whether there is a notes block to free.
  std::memset(&m_record, 0, sizeof m_record);
}

CPhoneListDlg::~CPhoneListDlg() {
  // A window still open (its modal loop left by an exception) goes while this object is whole,
  // so that OnDestroy ends the registrations and frees the tree's entries before its parts go.
  if (m_hWnd) DestroyWindow();
  // A dialog that was never created (or failed before OnDestroy) still owns its parts.
  delete m_pRootEntry;
  // OnDestroy sets these pointers to null after deleting the objects, so after an ordinary close
  // the deletes here have nothing to do.
  delete m_pAddressProp;
  delete m_pTreeCtrl;
}

const DWORD* CPhoneListDlg::GetHelpIDs() { return kHelpIDs; }

void CPhoneListDlg::DoDataExchange(CDataExchange* pDX) {
  CHelpDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDOK, m_btnOK);
}

// Turns a placeholder control's client area into dialog client coordinates by way of the screen,
// ready for placing a child window. If the placeholder is missing, rect keeps its previous
// contents and FALSE is returned.
BOOL CPhoneListDlg::AreaOf(int nID, RECT& rect) {
  CWnd* placeholder = GetDlgItem(nID);
  if (placeholder == nullptr) return FALSE;
  placeholder->GetClientRect(&rect);
  placeholder->ClientToScreen(&rect);
  ScreenToClient(&rect);
  return TRUE;
}

// Builds the dialog in dependent steps: registration and root entry, toolbar, tree, property pane,
// combo contents, then the first fill and selection. The fill needs the tree's registration key,
// and the selection needs the filled tree and the pane. A step that fails ends the dialog with
// IDCANCEL, and OnDestroy and the destructor release what was already made.
BOOL CPhoneListDlg::OnInitDialog() {
  CONTACTBOOK_MANAGE_STATE();
  if (!IsCallerIdEnabled()) {
    if (CMenu* menu = GetMenu()) menu->DeleteMenu(ID_VIEW_CALLER_ID, MF_BYCOMMAND);
  }
  g_nEnableToolTipsMessage = ::RegisterWindowMessageA("quorvaneEnableToolTips");
  ::RegisterWindowMessageA("quorvaneProgressDialogCancelled");
  // This registration is the dialog's own, separate from the one the tree makes for itself. The
  // two have different keys, and m_wKey here must not be used where the tree's GetKey is wanted.
  m_wKey = m_pAddressBook->Register(m_hWnd, WINDOW_TYPE, &CPhoneListDlg::AddrCallback, this);
  m_pRootEntry = new CRootEntry(nullptr, nullptr, nullptr);
  // The root entry is handed over as a raw pointer and stays owned by the dialog. OnDestroy ends
  // this notification with the same pointer before deleting it.
  m_pAddressBook->BeginNotification(m_wKey, reinterpret_cast<LPARAM>(m_pRootEntry), 0);

  const RECT none{0, 0, 0, 0};
  if (!m_toolBar.Create(WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | CCS_TOP, none, this, IDC_PHONE_LIST_TOOLBAR)) {
    DebugOutputString(4, "CPhoneListDlg::OnInitDialog() Create failed");
    EndDialog(IDCANCEL);
    return FALSE;
  }
  if (m_toolBar.AddBitmap(7, kToolbarBitmap) == -1) {
    DebugOutputString(4, "CPhoneListDlg::OnInitDialog() AddBitmap failed");
    EndDialog(IDCANCEL);
    return FALSE;
  }
  if (GetDatabaseApp()->m_dwGroups == 0) {
    if (CMenu* menu = GetMenu()) {
      if (CMenu* first = menu->GetSubMenu(0)) first->DeleteMenu(ID_ENTRY_NEW_GROUP, MF_BYCOMMAND);
    }
  }
  struct ButtonSpec {
    int image;
    int command;
  };
  // An image of -1 marks a separator. The table has twelve rows, and that number is repeated in
  // the buffer size, the loop and the AddButtons call, so all of them change together.
  static const ButtonSpec kButtons[] = {{-1, 0},  {-1, 0}, {1, ID_ENTRY_NEW_PERSON}, {2, ID_ENTRY_PRINT},
                                        {-1, 0},  {-1, 0}, {3, ID_PHONE_LIST_DIAL},  {-1, 0},
                                        {4, ID_ENTRY_DELETE}, {-1, 0}, {5, ID_ENTRY_IMPORT}, {6, ID_ENTRY_EXPORT}};
  TBBUTTON buttons[12];
  std::memset(buttons, 0, sizeof buttons);
  for (int i = 0; i < 12; ++i) {
    // For a separator the control reads iBitmap as a width, not as an image index, so the marker
    // -1 must not get through; 0 leaves the width to the control.
    buttons[i].iBitmap = kButtons[i].image < 0 ? 0 : kButtons[i].image;
    buttons[i].idCommand = kButtons[i].command;
    buttons[i].fsState = TBSTATE_ENABLED;
    buttons[i].fsStyle = kButtons[i].image < 0 ? TBSTYLE_SEP : TBSTYLE_BUTTON;
  }
  if (!m_toolBar.AddButtons(12, buttons)) {
    DebugOutputString(4, "CPhoneListDlg::OnInitDialog() AddButtons");
    EndDialog(IDCANCEL);
    return FALSE;
  }

  CHelpDialog::OnInitDialog();
  ModifyStyleEx(0, WS_EX_CONTEXTHELP);
  // Called directly to set the initial tooltip state; the registered message later runs the same
  // handler whenever the setting is announced.
  OnEnableToolTips(0, 0);
  m_toolBar.PlaceCombos(ID_ENTRY_NEW_PERSON, ID_PHONE_LIST_DIAL);

  CComboBox& sort = m_toolBar.m_cbSort;
  // The order of these strings defines the sort preference: position 0 is last name, 1 first name,
  // 2 text. SetCurSel and GetCurSel use the position as the value with no translation, so a new
  // order must go at the end.
  sort.AddString(Loaded(kStrSortLast));
  sort.AddString(Loaded(kStrSortFirst));
  if (IsSortTextEnabled()) sort.AddString(Loaded(kStrSortText));

  RECT area{};
  AreaOf(IDC_TREE_AREA, area);
  // The pointer is stored before Create so that a tree whose creation fails is still found and
  // deleted during cleanup.
  m_pTreeCtrl = new CHybridTreeCtrl;
  if (!m_pTreeCtrl->Create(m_pAddressBook, WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_EDITLABELS | TVS_SHOWSELALWAYS,
                           area, this, IDC_ENTRY_TREE)) {
    EndDialog(IDCANCEL);
    return FALSE;
  }
  m_pAddressProp = new CAddrProp(m_pAddressBook, this, IDD_ADDR_PROP);
  const int viewCallerId = ReadSetting("ViewCallerId", 0);
  const int viewNotes = ReadSetting("ViewNotes", 0);
  if (!m_pAddressProp->CreateIndirect(IDD_ADDR_PROP, this)) {
    EndDialog(IDCANCEL);
    return FALSE;
  }
  // The same template serves the host's modeless dialog: a template made as a popup becomes a
  // pane of this dialog here.
  if (!(m_pAddressProp->GetStyle() & WS_CHILD)) {
    // WS_POPUP has to be exchanged for WS_CHILD before SetParent, because SetParent does not
    // change these styles itself.
    m_pAddressProp->ModifyStyle(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME, WS_CHILD,
                                SWP_FRAMECHANGED);
    m_pAddressProp->SetParent(this);
  }
  AreaOf(IDC_PROPERTY_AREA, area);
  m_pAddressProp->MoveWindow(&area, TRUE);
  m_pAddressProp->ShowWindow(SW_SHOW);
  if (HIMAGELIST images = GetDatabaseApp()->m_hImageList) TreeView_SetImageList(m_pTreeCtrl->m_hWnd, images, TVSIL_NORMAL);

  CComboBox& view = m_toolBar.m_cbView;
  struct FilterSpec {
    UINT text;
    DWORD filter;
  };
  static const FilterSpec kFilters[] = {{kStrFilterAll, 0}, {kStrFilterVoice, 1}, {kStrFilterFax, 4}, {kStrFilterPager, 0x10}};
  // Each item carries its filter bit as item data, since position and filter differ: the pager
  // filter 0x10 sits at position 3. SetViewFilterCombo repeats these positions in its own table.
  for (const FilterSpec& f : kFilters) view.SetItemData(view.AddString(Loaded(f.text)), f.filter);
  // E-mail is offered only when the interface has bit 4. It comes last, so leaving it out does not
  // shift the positions of the other filters.
  if (InterfaceBit(4)) view.SetItemData(view.AddString(Loaded(kStrFilterEMail)), 8);
  // GetAddressBook stores the caller's filter in m_nViewFilter between construction and DoModal,
  // so it is already in place here.
  SetViewFilterCombo(m_nViewFilter);

  if (!m_bSelectMode) {
    m_btnOK.ShowWindow(SW_HIDE);
    SetDlgItemText(IDCANCEL, Loaded(kStrCancel));
    SetWindowText(Loaded(kStrCaptionBrowse));
  } else {
    SetDlgItemText(IDCANCEL, Loaded(kStrCancel));
    m_btnOK.SetWindowText(Loaded(kStrOkSelect));
    SetWindowText(Loaded(kStrCaptionSelect));
  }
  HCURSOR previous = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
  // The saved views are switched on through the same pane handlers that the menu commands use, and
  // only when the stored value is not zero.
  if (viewCallerId) m_pAddressProp->OnViewCallerId();
  if (viewNotes) m_pAddressProp->OnViewNotes();

  // While m_bTreeReady is FALSE, OnSelchangedTreectrl returns at once. Selection changes caused by
  // filling the tree therefore neither record edits nor load the pane.
  m_bTreeReady = FALSE;
  m_pAddressBook->RefillWithRestoredQVRoot(static_cast<WORD>(m_nViewFilter), m_pTreeCtrl->GetKey(), m_nSortPreference,
                                           FALSE);
  m_bTreeReady = TRUE;
  if (!InterfaceBit(2)) m_nViewFilter = 0;

  if (m_bNewEntry) {
    m_pTreeCtrl->SelectItem(m_pAddressBook->GetQuorvaneRoot(m_pTreeCtrl->GetKey()));
    // The command is posted, not sent, so it runs from the message loop after initialization has
    // finished. WindowProc then forwards it with the root selected just above as its context.
    PostMessage(WM_COMMAND, ID_ENTRY_NEW_PERSON, 0);
  } else if (m_pSelectEntry) {
    HTREEITEM first = m_pTreeCtrl->GetFirstVisibleItem();
    // The empty parent key lets the entry match under whichever parent it has. The search runs
    // from the first visible item, and that item is selected instead if the entry is not found.
    HTREEITEM found = FindMAPIEntryInTree(m_pTreeCtrl->m_hWnd, first, m_pSelectEntry->GetEntryIDSize(),
                                          m_pSelectEntry->GetEntryID(), 0, nullptr);
    m_pTreeCtrl->SelectItem(found ? found : first);
  } else {
    m_pAddressProp->EnableWindow(FALSE);
  }
  ::SetCursor(previous);
  sort.SetCurSel(m_nSortPreference);
  m_pTreeCtrl->SetFocus();
  // FALSE tells the dialog manager that the focus has been set already; TRUE would move it from
  // the tree to the first control.
  return FALSE;
}

// The filter is a bit mask but the box can show only one item, so the first bit set in the order
// voice, fax, pager, e-mail wins. For example, 0x14 has bits 4 and 0x10 and selects position 2,
// fax. A non-zero mask with none of these bits leaves the box as it was.
void CPhoneListDlg::SetViewFilterCombo(int nFilter) {
  CComboBox& view = m_toolBar.m_cbView;
  if (nFilter == 0) {
    view.SetCurSel(0);
    return;
  }
  static const struct {
    int bit, item;
  } kOrder[] = {{1, 1}, {4, 2}, {0x10, 3}, {8, 4}};
  for (const auto& o : kOrder) {
    if (nFilter & o.bit) {
      view.SetCurSel(o.item);
      return;
    }
  }
}

// Null when the tree does not exist, has lost its window or has no selection. The pointer belongs
// to the tree item and a refill replaces it, so it should be fetched again after anything that may
// run other code.
ADDR_ENTRY* CPhoneListDlg::SelectedEntry() const {
  if (m_pTreeCtrl == nullptr || m_pTreeCtrl->m_hWnd == nullptr) return nullptr;
  return GetTreeItemEntry(m_pTreeCtrl->m_hWnd, m_pTreeCtrl->GetSelectedItem());
}

ADDR_ENTRY* CPhoneListDlg::SelectedParentEntry() const {
  if (m_pTreeCtrl == nullptr || m_pTreeCtrl->m_hWnd == nullptr) return nullptr;
  HTREEITEM selected = m_pTreeCtrl->GetSelectedItem();
  // A top-level item has no parent, so the result is null just as it is without a selection.
  return selected ? GetTreeItemEntry(m_pTreeCtrl->m_hWnd, m_pTreeCtrl->GetParentItem(selected)) : nullptr;
}

BOOL CPhoneListDlg::EditorHasFocus() const {
  if (m_pAddressProp == nullptr || m_pAddressProp->m_pListCtrl == nullptr) return FALSE;
  const HWND focus = ::GetFocus();
  if (focus == nullptr) return FALSE;
  CPropertiesListCtrl* list = m_pAddressProp->m_pListCtrl;
  const CWnd* editors[] = {list->GetTextEditor(), list->GetComboEditor(), list->GetMaskedEditor()};
  for (const CWnd* editor : editors) {
    // IsChild is needed because the focus may be on a window inside the editor, such as the edit
    // field of a combo box, and not on the editor itself.
    if (editor && editor->m_hWnd && (editor->m_hWnd == focus || ::IsChild(editor->m_hWnd, focus))) return TRUE;
  }
  return FALSE;
}

void CPhoneListDlg::EndPersonEdits(ADDR_ENTRY* pEntry) {
  if (!IsPerson(pEntry) || m_pAddressProp == nullptr || m_pAddressProp->m_pListCtrl == nullptr) return;
  if (CPicEdit* masked = m_pAddressProp->m_pListCtrl->GetMaskedEditor()) {
    // The changed numbers are checked against the entry they were typed for, and the list of rows
    // is emptied afterwards. Otherwise the next person shown would inherit row numbers that belong
    // to this one.
    masked->CheckChangedNumbers(pEntry);
    masked->m_arrChangedRows.RemoveAll();
  }
}

BOOL CPhoneListDlg::RecordChanges(ADDR_ENTRY* pEntry) {
  DebugOutputString(4, "CPhoneListDlg::RecordChanges, m_pAddressProp %p, pEntry %p", static_cast<void*>(m_pAddressProp),
                    static_cast<void*>(pEntry));
  // Without a pane there is nothing to record, which counts as success so that callers can carry
  // on.
  return m_pAddressProp ? m_pAddressProp->RecordChanges(pEntry) : TRUE;
}

// Brings the selected entry fully up to date: ends the open editor, records the pane's values,
// then flushes the person's tables. TRUE also covers having no selection. On FALSE the caller has
// to stop, since the value was refused or the selected entry is no longer the same.
BOOL CPhoneListDlg::CommitChanges() {
  // Moving the focus to the tree takes it from the in-place editor before the values are recorded.
  if (EditorHasFocus() && m_pTreeCtrl) m_pTreeCtrl->SetFocus();
  ADDR_ENTRY* entry = SelectedEntry();
  if (entry == nullptr) return TRUE;
  // A page that refuses its value says so in a message box, whose loop runs the host's code: the
  // entry is taken from the selection again before its tables are flushed.
  const HWND hSelf = m_hWnd;
  const BOOL result = RecordChanges(entry);
  // The window is tested first through the saved handle, because SelectedEntry reads members that
  // are usable only while the dialog exists. A different entry means the old pointer may be stale,
  // so its tables are not touched.
  if (!::IsWindow(hSelf) || SelectedEntry() != entry) return FALSE;
  if (IsPerson(entry)) {
    auto* person = static_cast<CPersonEntry*>(entry);
    if (GROUPDAT* members = person->m_pGROUPDAT) {
      members->data.flush();
      members->data.unlock();
    }
    // The address table is flushed only when it reports a change, whereas the group table above is
    // flushed whenever the person has one. In both cases the flush comes before the unlock.
    if (ADDRESS* people = person->m_pADDRESS; people && people->data.changed()) {
      people->data.flush();
      people->data.unlock();
    }
  }
  return result;
}

void CPhoneListDlg::SetSortChecks() {
  CMenu* menu = GetMenu();
  if (menu == nullptr) return;
  // CheckMenuItem does not clear the other items of a group, so all three are set on every call.
  // At most one ends up checked.
  menu->CheckMenuItem(ID_ENTRY_SORT_FIRST, MF_BYCOMMAND | (m_nSortPreference == 1 ? MF_CHECKED : MF_UNCHECKED));
  menu->CheckMenuItem(ID_ENTRY_SORT_LAST, MF_BYCOMMAND | (m_nSortPreference == 0 ? MF_CHECKED : MF_UNCHECKED));
  menu->CheckMenuItem(ID_ENTRY_SORT_TEXT, MF_BYCOMMAND | (m_nSortPreference == 2 ? MF_CHECKED : MF_UNCHECKED));
}

// Takes the item as a parameter instead of asking for the selection: during TVN_SELCHANGING the
// tree still reports the old item, while the commands must suit the new one. The menu and the
// toolbar are driven from one table so that they agree.
void CPhoneListDlg::UpdateCommandState(HTREEITEM hItem) {
  ADDR_ENTRY* entry = hItem && m_pTreeCtrl ? GetTreeItemEntry(m_pTreeCtrl->m_hWnd, hItem) : nullptr;
  BOOL newPerson = TRUE, newGroup = TRUE;
  // Without MAPI, new persons and groups are allowed whatever is selected. With it, a person needs
  // a modifiable container and a group needs a modifiable hierarchy, so both are off when nothing
  // is selected.
  if (GetDatabaseApp()->m_dwMAPI != 0) {
    newPerson = entry && entry->IsContainer() && entry->IsModifiable(nullptr);
    newGroup = entry && entry->IsHierarchy() && entry->IsModifiable(nullptr);
  }
  const BOOL selected = entry != nullptr;
  const BOOL hasEntries = m_pTreeCtrl ? m_pAddressBook->HasEntries(m_pTreeCtrl->GetKey()) : FALSE;
  const BOOL print = entry && !IsMAPIEntry(entry);
  const BOOL dial = IsPerson(entry);
  const struct {
    UINT id;
    BOOL on;
  } states[] = {{ID_ENTRY_NEW_PERSON, newPerson}, {ID_ENTRY_NEW_GROUP, newGroup}, {ID_ENTRY_DELETE, selected},
                {ID_ENTRY_IMPORT, TRUE},          {ID_ENTRY_EXPORT, hasEntries}, {ID_ENTRY_PRINT, print},
                {ID_PHONE_LIST_DIAL, dial}};
  if (CMenu* menu = GetMenu()) {
    auto enable = [menu](UINT id, BOOL on) { menu->EnableMenuItem(id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED | MF_DISABLED)); };
    for (const auto& s : states) enable(s.id, s.on);
    for (UINT id : {ID_ENTRY_SORT_FIRST, ID_ENTRY_SORT_LAST, ID_ENTRY_SORT_TEXT}) enable(id, TRUE);
    CSelectionToolBar& pageBar = m_pAddressProp->m_tbSelection;
    // These two commands follow the button state on the pane's own toolbar, and count as disabled
    // while that toolbar has no window.
    enable(ID_VIEW_CALLER_ID, pageBar.m_hWnd && pageBar.IsButtonEnabled(ID_VIEW_CALLER_ID));
    enable(ID_VIEW_NOTES, pageBar.m_hWnd && pageBar.IsButtonEnabled(ID_VIEW_NOTES));
    menu->CheckMenuItem(ID_VIEW_NOTES, MF_BYCOMMAND | (m_pAddressProp->m_bViewNotes ? MF_CHECKED : MF_UNCHECKED));
    menu->CheckMenuItem(ID_VIEW_CALLER_ID, MF_BYCOMMAND | (m_pAddressProp->m_bViewCallerId ? MF_CHECKED : MF_UNCHECKED));
    SetSortChecks();
  }
  for (const auto& s : states) m_toolBar.EnableButton(static_cast<int>(s.id), s.on);
  m_toolBar.m_cbSort.EnableWindow(TRUE);
  if (m_bSelectMode) m_btnOK.EnableWindow(selected);
}

void CPhoneListDlg::OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu) {
  (void)pPopupMenu;
  // Only the popup at position 1 triggers a refresh; the system menu and the other popups keep the
  // state set earlier.
  if (bSysMenu || nIndex != 1 || m_pTreeCtrl == nullptr) return;
  UpdateCommandState(m_pTreeCtrl->GetSelectedItem());
}

void CPhoneListDlg::ShowSelectedEntry() {
  // The tree does not report selecting the item that is selected already, and a refill freed the
  // entry the pane showed: the pane gets the selected item's new entry here.
  HTREEITEM selected = m_pTreeCtrl->GetSelectedItem();
  // With no selection, a zeroed notification sends the change handler down its path without an
  // entry, the one that disables the pane. m_bTreeReady must be TRUE by now, or that handler would
  // return early.
  if (selected == nullptr) {
    NMTREEVIEW none;
    std::memset(&none, 0, sizeof none);
    LRESULT result = 0;
    OnSelchangedTreectrl(&none.hdr, &result);
    return;
  }
  m_pTreeCtrl->SelectItem(selected);
  m_pAddressProp->EnableWindow(TRUE);
  m_pAddressProp->SelectEntry(GetTreeItemEntry(m_pTreeCtrl->m_hWnd, selected));
  UpdateCommandState(selected);
}

// Replaces the tree's entries under a new filter or order, then attaches the pane to the new entry
// of the selected item. The two combo handlers record a person's pending edits before calling
// this, because the edited entry does not survive the refill.
void CPhoneListDlg::Refill(int nFilter, int nSortOrder) {
  m_bTreeReady = FALSE;
  m_pAddressBook->RefillWithRestoredQVRoot(static_cast<WORD>(nFilter), m_pTreeCtrl->GetKey(), nSortOrder, TRUE);
  m_bTreeReady = TRUE;
  ShowSelectedEntry();
}

LONG WINAPI CPhoneListDlg::AddrCallback(LPVOID pSinkObject, tagADDR_NOTIF* pNotif, WORD wKey) {
  DebugOutputString(4, "CPhoneListDlg::AddrCallback");
  DebugOutputString(4, "pAddrNotif %p", static_cast<void*>(pNotif));
  auto* self = static_cast<CPhoneListDlg*>(pSinkObject);
  if (self == nullptr || pNotif == nullptr || wKey != self->m_wKey) return 0;
  const HWND tree = self->m_pTreeCtrl ? self->m_pTreeCtrl->m_hWnd : nullptr;
  switch (pNotif->ulEvent) {
    case AB_ENTRY_CHANGED: {
      DebugOutputString(4, "AB_ENTRY_CHANGED");
      auto* root = dynamic_cast<CRootEntry*>(pNotif->pEntry);
      // Only a change of the root entry that came from this dialog's own tree matters here;
      // changes from other windows are ignored.
      if (root == nullptr || tree == nullptr || pNotif->hwndOrigin != tree) break;
      const int order = root->GetSortMode();
      // Stopping when the order is already current keeps a repeated notification from causing
      // another refill.
      if (order == self->m_nSortPreference) break;
      // While this flag is set OnSortCloseUp returns at once, so a change made by the program is
      // not handled as a choice by the user.
      self->m_bSortSync = TRUE;
      self->m_toolBar.m_cbSort.SetCurSel(order);
      self->m_pRootEntry->SetSortMode(order);
      self->m_nSortPreference = order;
      self->m_bSortSync = FALSE;
      self->Refill(self->m_nViewFilter, order);
      self->SetSortChecks();
      break;
    }
    case AB_ENTRY_DELETED: DebugOutputString(4, "AB_ENTRY_DELETED"); break;
    case AB_ENTRY_ADDED:
      DebugOutputString(4, "AB_ENTRY_ADDED");
      // After an addition from this tree that is not meant for label editing, the focus moves to
      // the property list with its first row in view, ready for typing.
      if (tree && pNotif->hwndOrigin == tree && !pNotif->bSelectForEditing && self->m_pAddressProp &&
          self->m_pAddressProp->m_pListCtrl) {
        self->m_pAddressProp->m_pListCtrl->EnsureVisible(0, FALSE);
        self->m_pAddressProp->m_pListCtrl->SetFocus();
      }
      break;
    default: break;
  }
  DebugOutputString(4, "CPhoneListDlg::AddrCallback returns %p", nullptr);
  return 0;
}

void CPhoneListDlg::OnDblclkTreectrl(NMHDR*, LRESULT* pResult) { *pResult = 0; }

void CPhoneListDlg::OnTreeSelChanged(NMHDR*, LRESULT* pResult) {
  if (m_bTreeReady) *pResult = 0;
}

// Runs before the selection moves: records the old entry's edits, then loads the new entry into
// the pane. If the edits are refused, a result of 1 makes the tree keep the old selection, so the
// user stays with the value that needs correcting.
void CPhoneListDlg::OnSelchangedTreectrl(NMHDR* pNMHDR, LRESULT* pResult) {
  *pResult = 0;
  if (!m_bTreeReady || m_pTreeCtrl == nullptr || m_pAddressProp == nullptr) return;
  auto* tv = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
  DebugOutputString(4, "CPhoneListDlg::OnSelchangedTreectrl, itemNew %p, itemOld %p", static_cast<void*>(tv->itemNew.hItem),
                    static_cast<void*>(tv->itemOld.hItem));
  if (EditorHasFocus()) m_pTreeCtrl->SetFocus();
  // The items' own data: an item whose entry was freed has none.
  ADDR_ENTRY* oldEntry = tv->itemOld.hItem ? GetTreeItemEntry(m_pTreeCtrl->m_hWnd, tv->itemOld.hItem) : nullptr;
  if (!RecordChanges(oldEntry)) {
    DebugOutputString(4, "CPhoneListDlg::RecordChanges failed");
    *pResult = 1;
    return;
  }
  DebugOutputString(4, "CPhoneListDlg::RecordChanges %p", static_cast<void*>(oldEntry));
  // Reached only once the old entry's values have been accepted; after a refusal the list of
  // changed rows is kept for the next attempt.
  EndPersonEdits(oldEntry);
  ADDR_ENTRY* newEntry = tv->itemNew.hItem ? GetTreeItemEntry(m_pTreeCtrl->m_hWnd, tv->itemNew.hItem) : nullptr;
  if (newEntry) {
    m_pAddressProp->EnableWindow(TRUE);
    m_pAddressProp->SelectEntry(newEntry);
    UpdateCommandState(tv->itemNew.hItem);
  } else {
    m_pAddressProp->EnableWindow(FALSE);
  }
}

void CPhoneListDlg::OnViewFilterCloseUp() {
  CComboBox& view = m_toolBar.m_cbView;
  const int index = view.GetCurSel();
  if (index == CB_ERR) return;
  const int filter = static_cast<int>(view.GetItemData(index));
  // The box also closes when the user picks the current filter again, and that must not cost a
  // refill.
  if (filter == m_nViewFilter) return;
  ADDR_ENTRY* entry = SelectedEntry();
  if (IsPerson(entry) && !RecordChanges(entry)) {
    // After a refusal the box has to show the filter still in force. m_nViewFilter holds a filter
    // value, not a position, so the item is found by its data: 0x10 is at position 3.
    for (int i = 0; i < view.GetCount(); ++i) {
      if (static_cast<int>(view.GetItemData(i)) == m_nViewFilter) view.SetCurSel(i);
    }
    return;
  }
  m_nViewFilter = filter;
  Refill(filter, m_nSortPreference);
}

void CPhoneListDlg::OnSortCloseUp() {
  if (m_bSortSync) return;
  CComboBox& sort = m_toolBar.m_cbSort;
  ADDR_ENTRY* entry = SelectedEntry();
  if (IsPerson(entry) && !RecordChanges(entry)) {
    // Here position and value are the same number, so the old preference can be selected directly.
    sort.SetCurSel(m_nSortPreference);
    return;
  }
  const int order = sort.GetCurSel();
  if (order == CB_ERR || order == m_nSortPreference) return;
  m_nSortPreference = order;
  Refill(m_nViewFilter, order);
  SetSortChecks();
}

// The Enter key reaches this handler from other controls too, so the dialog closes only if the OK
// button itself has the focus. Otherwise Enter completes what is being edited: a tree label is
// accepted, and a property editor is sent the key.
void CPhoneListDlg::OnOK() {
  ADDR_ENTRY* entry = SelectedEntry();
  const HWND focus = ::GetFocus();
  const bool okFocused = m_btnOK.m_hWnd && focus == m_btnOK.m_hWnd;
  if (okFocused) EndPersonEdits(entry);
  if (!okFocused) {
    if (m_pTreeCtrl && m_pTreeCtrl->GetEditControl() && focus == m_pTreeCtrl->GetEditControl()->m_hWnd) {
      // FALSE means do not cancel: the typed label is kept.
      m_pTreeCtrl->EndEditLabelNow(FALSE);
    } else if (EditorHasFocus()) {
      ::SendMessageA(focus, WM_KEYDOWN, VK_RETURN, 0);
    }
    return;
  }
  if (m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSelectedItem() == nullptr || !CommitChanges()) return;
  // The entry is fetched again because CommitChanges may have shown a message box, and other code
  // can run in its loop.
  entry = SelectedEntry();
  if (entry == nullptr) return;
  entry->ConvertToAddressRecord(&m_record);
  EndDialog(IDOK);
}

// Cancelling means that no entry is chosen, not that edits are dropped: they are still committed,
// and a refused value keeps the dialog open. ID_APP_EXIT comes through here as well.
void CPhoneListDlg::OnCancel() {
  EndPersonEdits(SelectedEntry());
  if (!CommitChanges()) return;
  WriteSetting("SortPreference", m_nSortPreference);
  EndDialog(IDCANCEL);
}

void CPhoneListDlg::OnDial() {
  if (m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSelectedItem() == nullptr || !CommitChanges()) return;
  ADDR_ENTRY* entry = SelectedEntry();
  if (entry == nullptr) return;
  entry->ConvertToAddressRecord(&m_record);
  if (CanWeDialThisNumber(&m_record)) {
    DebugOutputString(4, "CPhoneListDlg::OnDial, defCon.pNumber %p", m_record.Default.lpConnection);
    // The stored preference is read back because OnDestroy writes m_nSortPreference. A sort order
    // changed during this session is therefore not saved when the dialog closes by dialing.
    m_nSortPreference = ReadSetting("SortPreference", DefaultSortPreference());
    // This result differs from IDOK so that GetAddressBook can tell a dial request from a
    // selection and pass the record on even when the dialog was opened for browsing.
    EndDialog(IDD_DIAL_RESULT);
    return;
  }
  MsgBoxIds(this, kStrCannotDial, 0, MB_ICONEXCLAMATION);
  const int index = m_record.Default.DEF_NUM;
  // Only default numbers 0 to 7 have a row to open; for any other value the message box is the
  // whole answer.
  if (index < 0 || index > 7 || m_pAddressProp == nullptr || m_pAddressProp->m_pListCtrl == nullptr) return;
  // The numbers take every second row, starting at 12, and each feature that is off moves them up
  // by one. Number 2 is at 12 + 4 = 16 with both features on, and at 14 with both off.
  int row = 12 + 2 * index;
  if (!IsVideoPhonePlatform()) --row;
  if (!IsSortTextEnabled()) --row;
  CPropertiesListCtrl* list = m_pAddressProp->m_pListCtrl;
  RECT rect{};
  list->GetEditRect(rect, row);
  if (CPicEdit* masked = list->GetMaskedEditor()) masked->BeginEdit(rect, row, list->GetDataColumn());
}

// The order matters. Settings are saved while the pane still holds them, the root's notification
// ends before the root is deleted, and the pane goes before the tree because it may be showing an
// entry that the tree's cleanup frees.
void CPhoneListDlg::OnDestroy() {
  if (m_pAddressProp) {
    WriteSetting("ViewCallerId", m_pAddressProp->m_bViewCallerId);
    WriteSetting("ViewNotes", m_pAddressProp->m_bViewNotes);
  }
  WriteSetting("SortPreference", m_nSortPreference);
  m_pAddressBook->EndNotification(m_wKey, reinterpret_cast<LPARAM>(m_pRootEntry), 0);
  m_pAddressBook->UnRegister(m_wKey);
  m_wKey = 0;
  delete m_pRootEntry;
  m_pRootEntry = nullptr;
  if (m_pAddressProp) {
    if (m_pAddressProp->m_hWnd) m_pAddressProp->DestroyWindow();
    delete m_pAddressProp;
    m_pAddressProp = nullptr;
  }
  // From here on, selection changes caused by emptying the tree are ignored; the pane they would
  // update is gone.
  m_bTreeReady = FALSE;
  if (m_pTreeCtrl) {
    if (m_pTreeCtrl->m_hWnd) {
      // The entries are freed while the tree is still registered, because DestroyWindow leads to
      // the tree's own OnDestroy, which gives up the key.
      m_pAddressBook->DeleteEntries(m_pTreeCtrl->GetKey(), FALSE);
      m_pTreeCtrl->DestroyWindow();
    }
    delete m_pTreeCtrl;
    m_pTreeCtrl = nullptr;
  }
  CHelpDialog::OnDestroy();
}

void CPhoneListDlg::OnHelpCommand() {
  CWinApp* app = AfxGetApp();
  ::WinHelpA(m_hWnd, app ? app->m_pszHelpFilePath : nullptr, HELP_CONTEXT, 66);
}

void CPhoneListDlg::OnViewCallerId() {
  if (m_pAddressProp) m_pAddressProp->OnViewCallerId();
}

void CPhoneListDlg::OnViewNotes() {
  if (m_pAddressProp) m_pAddressProp->OnViewNotes();
}

LRESULT CPhoneListDlg::OnEnableToolTips(WPARAM, LPARAM) {
  if (m_toolBar.m_hWnd) {
    if (CToolTipCtrl* tips = m_toolBar.GetToolTips()) tips->Activate(qvhelpAreToolTipsEnabled());
  }
  return 0;
}

// Gives the address book's command handler the first chance at each message and, for commands,
// describes the current selection to it before passing the command on. What it does not take goes
// through the dialog's own message map. Before the tree exists and after it is gone, messages go
// straight to the base class.
LRESULT CPhoneListDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORDLG) return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
  CAddrCmdTarget* commands = m_pAddressBook ? m_pAddressBook->GetCmdHandler() : nullptr;
  if (commands && m_pTreeCtrl && m_pTreeCtrl->m_hWnd) {
    LRESULT result = 0;
    if (commands->PreProcessMessage(&result, this, m_pTreeCtrl->GetKey(), message, wParam, lParam)) return result;
    if (message == WM_COMMAND) {
      // Pending edits are committed first so that the pages are printed from current data. The
      // command goes on even if the commit is refused.
      if (LOWORD(wParam) == ID_ENTRY_PRINT) CommitChanges();
      tagCMD_CONTEXT context;
      std::memset(&context, 0, sizeof context);
      context.wKey = m_pTreeCtrl->GetKey();
      context.dwType = TREEVIEW_TYPE;
      context.hWnd = m_pTreeCtrl->m_hWnd;
      context.pParentEntry = SelectedParentEntry();
      context.pEntry = SelectedEntry();
      // The context has to be set before the dispatch, since the forwarded message carries only
      // the command and not the tree or entry it applies to. Both entry pointers may be null.
      commands->SetCommandContext(context);
      MSG msg{commands->m_hWnd, WM_COMMAND, wParam, lParam, 0, {0, 0}};
      // DispatchMessage calls the handler's window procedure directly, so its answer is available
      // at once. 1 means the command was handled; any other value lets the dialog's own handlers
      // try it.
      if (::DispatchMessageA(&msg) == 1) return 0;
    }
  }
  return CHelpDialog::WindowProc(message, wParam, lParam);
}

// ---- the service's phone list -------------------------------------------------------------------

namespace {

// Empties the caller's record. A notes block it points to is the caller's, who frees it (maybe
// already has): it is never freed here.
void ClearRecord(tagADDR_RECORD* pRecord) { InitAddressRecord(pRecord); }

}  // namespace

// Runs the dialog modally and returns IDOK, IDD_DIAL_RESULT, or 0 for a cancelled dialog, a
// missing record or an MFC exception. The caller's record is emptied at the start and again on
// cancel when bCopyRecord is set, so it never keeps old contents after a cancel.
LONG CAddressBook::GetAddressBook(HWND hWndParent, int nFilterMask, tagADDR_RECORD* pRecord, BOOL bCopyRecord,
                                  void* pSelectEntry, int nStartFlag) {
  CONTACTBOOK_MANAGE_STATE();
  if (bCopyRecord && pRecord == nullptr) return 0;
  try {
    if (bCopyRecord) ClearRecord(pRecord);
    // bCopyRecord doubles as the dialog's select mode: only a caller that wants a record back gets
    // a visible OK button.
    CPhoneListDlg dialog(this, CWnd::FromHandle(hWndParent), bCopyRecord, static_cast<ADDR_ENTRY*>(pSelectEntry),
                         nStartFlag);
    // Must be set before DoModal, because OnInitDialog uses the filter for the view box and the
    // first fill.
    dialog.m_nViewFilter = nFilterMask;
    const INT_PTR result = dialog.DoModal();
    if (result != IDOK && result != IDD_DIAL_RESULT) {
      DebugOutputString(4, "The dialog was cancelled.\n");
      if (bCopyRecord) ClearRecord(pRecord);
      // A cancelled dialog can still hold notes: OnDial fills m_record before it finds that the
      // number cannot be dialed, and the user may cancel after that.
      if (dialog.m_record.lpszNotes) FreeGlobal(dialog.m_record.lpszNotes);
      return 0;
    }
    if (pRecord && (bCopyRecord || result == IDD_DIAL_RESULT)) {
      // The bytewise copy also hands over the notes block, which from here on is the caller's to
      // free; that is why this branch does not free it. A dial result fills the record even if
      // bCopyRecord is FALSE.
      std::memcpy(pRecord, &dialog.m_record, sizeof *pRecord);
      // Default contains the pointer lpConnection, copied from a record that goes away with the
      // dialog, so it is set again for the caller's own record.
      PointDefaultConnection(pRecord);
    } else if (dialog.m_record.lpszNotes) {
      // Nobody takes the chosen record: its notes block goes with the dialog.
      FreeGlobal(dialog.m_record.lpszNotes);
    }
    return static_cast<LONG>(result);
  } catch (CException* e) {
    e->Delete();  // the host hears of it by the result alone
    return 0;
  }
}
