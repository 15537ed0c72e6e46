// The entry property dialog.
#include "contactbook/addr_prop.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "contactbook/address_book.h"
#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "contactbook/properties_list_ctrl.h"
#include "contactbook/trace.h"
#include "../../engine/entry_support.h"
#include "message_boxes.h"
#include "../../engine/service_state.h"
#include "property_pages.h"
#include "qvhelp/qvhelp.h"

namespace {

// Shows one address book entry as a property list with caller ID, notes and details pages, and
// stores what the user changes. OnInitDialog creates the parts, SelectEntry hands them an entry,
// and RecordChanges sends each page's values back through the entry's UpdatePropertyDialogDisplay.
// For a person that call finds the table row, exchanges data with the page and flushes at once.
// The caller ID and notes pages share one area, so at most one view flag is set and the list
// shrinks while a page is open. RunPropertyDialog runs the dialog modally, CreatePropertiesDlg
// creates it modeless.
constexpr int kPagesArea = 1149;
// These ids belong to template controls that only mark areas. PlaceholderRect reads their
// rectangles, so the layout is changed in the template and not in code.
constexpr int kToolbarCorner = 1150;
constexpr int kEnlargedList = 1151;
constexpr int kSmallList = 1152;
constexpr int kDetailsArea = 1155;

// The message map keeps the address of this variable, not its value, so it can be filled in
// OnInitDialog, after the map has been built.
UINT g_nEnableToolTipsMessage = 0;

// TRUE if at least one bit of the mask is set: a mask of 3 matches the values 1, 2 and 3.
BOOL InterfaceBits(DWORD mask) { return (GetDatabaseApp()->m_dwInterface & mask) ? TRUE : FALSE; }

bool IsPerson(ADDR_ENTRY* pEntry) { return pEntry != nullptr && pEntry->IsKindOf(RUNTIME_CLASS(CPersonEntry)); }

}  // namespace

// ---- CSelectionToolBar ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSelectionToolBar, CToolBarCtrl)
  ON_WM_ENABLE()
END_MESSAGE_MAP()

void CSelectionToolBar::OnEnable(BOOL bEnable) {
  // The bar's own enabled state does not grey its buttons, so it is passed on to both.
  EnableButton(ID_VIEW_CALLER_ID, bEnable);
  EnableButton(ID_VIEW_NOTES, bEnable);
}

LRESULT CSelectionToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->code == TTN_NEEDTEXTA) {
      auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
      // The text lives in a member because the tip control reads the pointer after this handler
      // has returned. It is cleared first, so a command without a string shows an empty tip and
      // not the last one. The command id doubles as the string's resource id.
      m_szTip[0] = '\0';
      ::LoadStringA(AfxGetResourceHandle(), static_cast<UINT>(header->idFrom), m_szTip, sizeof m_szTip - 1);
      info->lpszText = m_szTip;
    }
  }
  return CToolBarCtrl::WindowProc(message, wParam, lParam);
}

// ---- CAddrProp --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CAddrProp, CHelpDialog)
  ON_WM_DESTROY()
  ON_WM_ENABLE()
  ON_COMMAND(ID_VIEW_CALLER_ID, OnViewCallerId)
  ON_COMMAND(ID_VIEW_NOTES, OnViewNotes)
  ON_EN_CHANGE(IDC_SELECTION_TOOLBAR, OnChangePropertyEdit)
  ON_REGISTERED_MESSAGE(g_nEnableToolTipsMessage, OnEnableToolTips)
END_MESSAGE_MAP()

CAddrProp::CAddrProp(CAddressBook* pAddressBook, CWnd* pParent, UINT nIDTemplate)
    : CChildDlg(nIDTemplate, pParent), m_pAddressBook(pAddressBook) {
  DebugOutputString(4, "CAddrProp::CAddrProp %p\n", static_cast<void*>(this));
}

// OnDestroy empties the array and sets the list pointer to null, so after a normal close nothing
// is deleted twice here.
CAddrProp::~CAddrProp() {
  // Pages and list normally go in OnDestroy; a dialog never created has none.
  for (INT_PTR i = 0; i < m_arrPages.GetSize(); ++i) delete static_cast<CPropertyDialog*>(m_arrPages[i]);
  delete m_pListCtrl;
}

// Pairs of a control id and its help id, closed by two zeros.
const DWORD CAddrProp::m_nHelpIDs[] = {40006, 163, 40007, 164, 554, 166, 0, 0};
const DWORD CAddrProp::m_dwDialogHelpID = 66;

const DWORD* CAddrProp::GetHelpIDs() { return m_nHelpIDs; }

// Gives a placeholder's area in the dialog's client coordinates, which MoveWindow needs for a
// child. The rectangle is converted as two points, left/top and right/bottom. Without the control
// the result is FALSE and rect is left as it was, so callers test before they move anything.
BOOL CAddrProp::PlaceholderRect(int nID, RECT& rect) {
  HWND placeholder = ::GetDlgItem(m_hWnd, nID);
  if (placeholder == nullptr) return FALSE;
  ::GetClientRect(placeholder, &rect);
  ::ClientToScreen(placeholder, reinterpret_cast<POINT*>(&rect.left));
  ::ClientToScreen(placeholder, reinterpret_cast<POINT*>(&rect.right));
  ScreenToClient(&rect);
  return TRUE;
}

BOOL CAddrProp::OnInitDialog() {
  CChildDlg::OnInitDialog();
  m_bViewNotes = m_bViewCallerId = FALSE;
  ModifyStyleEx(0, WS_EX_CONTEXTHELP);
  // The same string gives the same number throughout a Windows session, so a second dialog stores
  // an equal value.
  g_nEnableToolTipsMessage = ::RegisterWindowMessageA("quorvaneEnableToolTips");

  const RECT empty = {0, 0, 0, 0};
  // The CCS styles stop the bar from aligning and sizing itself to the parent; otherwise it would
  // leave the corner it is moved to below.
  if (!m_tbSelection.Create(WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NOPARENTALIGN | CCS_NORESIZE,
                            empty, this, IDC_SELECTION_TOOLBAR)) {
    DebugOutputString(4, "m_tbSelection.Create failed");
    return FALSE;
  }
  if (m_tbSelection.AddBitmap(2, 109) == -1) {
    DebugOutputString(4, "m_tbSelection.AddBitmap failed");
    return FALSE;
  }
  TBBUTTON buttons[2];
  std::memset(buttons, 0, sizeof buttons);
  buttons[0].iBitmap = 0;
  buttons[0].idCommand = ID_VIEW_NOTES;
  buttons[0].fsState = 0;
  buttons[0].fsStyle = TBSTYLE_BUTTON;
  buttons[1].iBitmap = 1;
  buttons[1].idCommand = ID_VIEW_CALLER_ID;
  buttons[1].fsState = TBSTATE_ENABLED;
  buttons[1].fsStyle = TBSTYLE_BUTTON;
  // Without caller ID only the first array element is added, so the notes button has to stay
  // first.
  if (!m_tbSelection.AddButtons(IsCallerIdEnabled() ? 2 : 1, buttons)) {
    DebugOutputString(4, "m_tbSelection.AddButtons");
    return FALSE;
  }
  // Takes over the current tool tip setting now; later changes arrive as the registered message.
  OnEnableToolTips(0, 0);
  RECT corner{};
  if (PlaceholderRect(kToolbarCorner, corner)) m_tbSelection.MoveWindow(corner.left, corner.top, 56, 44, TRUE);
  m_tbSelection.SendMessage(TB_AUTOSIZE);

  m_pListCtrl = new CPropertiesListCtrl;
  const RECT start = {0, 0, 100, 100};
  if (!m_pListCtrl->Create(m_pAddressBook,
                           WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_AUTOARRANGE |
                               LVS_OWNERDRAWFIXED,
                           start, this, IDC_PROPERTY_LIST)) {
    EndDialog(IDCANCEL);
    return FALSE;
  }
  // No page is open yet, so the list starts in the large area.
  EnlargeListCtrl(TRUE);

  RECT area{};
  m_pCallerIdPage = new CCallerIdPropertySheet(this);
  m_pCallerIdPage->m_pAddressBook = m_pAddressBook;
  // A page enters the array before its window is created, so the array already owns it if creation
  // fails and OnDestroy or the destructor frees it.
  m_arrPages.Add(m_pCallerIdPage);
  if (!m_pCallerIdPage->CreateIndirect(IDD_CALLER_ID_PAGE, this)) {
    EndDialog(IDCANCEL);
    return FALSE;
  }
  if (PlaceholderRect(kPagesArea, area)) m_pCallerIdPage->MoveWindow(&area, TRUE);

  m_pNotesPage = new CNotesPropertySheet(this);
  m_pNotesPage->m_pAddressBook = m_pAddressBook;
  m_arrPages.Add(m_pNotesPage);
  if (!m_pNotesPage->CreateIndirect(IDD_NOTES_PAGE, this)) {
    EndDialog(IDCANCEL);
    return FALSE;
  }
  if (PlaceholderRect(kPagesArea, area)) {
    area.right += 1;
    m_pNotesPage->MoveWindow(&area, TRUE);
  }

  m_pDetailsPage = new CDetailsPropertySheet(this);
  m_pDetailsPage->m_pAddressBook = m_pAddressBook;
  // RecordChanges compares against this index, because the details page has its own area and takes
  // no part in the switching of the other two.
  m_nDetailsPage = static_cast<int>(m_arrPages.Add(m_pDetailsPage));
  if (!m_pDetailsPage->CreateIndirect(IsKestralServerInstalled() ? IDD_DETAILS_PAGE_SPEED_DIAL : IDD_DETAILS_PAGE,
                                      this)) {
    EndDialog(IDCANCEL);
    return FALSE;
  }
  if (PlaceholderRect(kDetailsArea, area)) m_pDetailsPage->MoveWindow(&area, TRUE);

  // RunPropertyDialog sets the entry before the window exists; it is shown only now, when the list
  // and all pages are there to receive it.
  if (m_pEntry) SelectEntry(m_pEntry);
  return TRUE;
}

void CAddrProp::EnlargeListCtrl(BOOL bEnlarge) {
  RECT area{};
  if (m_pListCtrl && PlaceholderRect(bEnlarge ? kEnlargedList : kSmallList, area)) m_pListCtrl->MoveWindow(&area, TRUE);
}

// Accepts a page that is null or has no window, so callers need no checks during set-up and after
// destruction.
void CAddrProp::ShowPage(CWnd* pPage, BOOL bShow) {
  if (pPage && pPage->m_hWnd) pPage->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

// Shows another entry, or none when pEntry is null. It does not store what was typed for the
// previous entry; that is the job of RecordChanges. Pages are filled before they are shown, and
// for anything but a person they end up hidden.
void CAddrProp::SelectEntry(ADDR_ENTRY* pEntry) {
  CONTACTBOOK_MANAGE_STATE();
  m_pEntry = pEntry;
  if (m_pListCtrl) m_pListCtrl->SetEntry(pEntry);
  for (INT_PTR i = 0; i < m_arrPages.GetSize(); ++i) {
    auto* page = static_cast<CPropertyDialog*>(m_arrPages[i]);
    page->SetEntry(pEntry);
    if (pEntry) pEntry->UpdatePropertyDialogDisplay(page, FALSE);
  }
  const BOOL person = IsPerson(pEntry) ? TRUE : FALSE;
  // OnViewCallerId tests the same bits and returns early, so the flag stays FALSE and there is no
  // page to show or hide.
  if (!InterfaceBits(3)) ShowPage(m_pCallerIdPage, person && m_bViewCallerId);
  ShowPage(m_pNotesPage, person && m_bViewNotes);
  ShowPage(m_pDetailsPage, person);
  if (person && InterfaceBits(2) && m_pDetailsPage) {
    if (CWnd* combo = m_pDetailsPage->GetDlgItem(IDC_DEFAULT_NUMBER)) {
      // The box is disabled as well as hidden, since a hidden control that is still enabled could
      // be given the focus.
      combo->ShowWindow(SW_HIDE);
      combo->EnableWindow(FALSE);
    }
    if (CWnd* label = m_pDetailsPage->GetDlgItem(IDC_DEFAULT_NUMBER_LABEL)) label->ShowWindow(SW_HIDE);
  }
  if (m_tbSelection.m_hWnd) {
    m_tbSelection.EnableButton(ID_VIEW_NOTES, person);
    m_tbSelection.EnableButton(ID_VIEW_CALLER_ID, person);
  }
  if (person && (m_bViewNotes || m_bViewCallerId)) EnlargeListCtrl(FALSE);
}

namespace {

// The page's first control that takes the focus from the keyboard (a tab stop, shown, enabled).
HWND FirstTabStop(HWND page) {
  for (HWND child = ::GetWindow(page, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // The control's own style bits are read, so the answer does not depend on whether the page
    // around it is visible.
    const LONG style = ::GetWindowLongA(child, GWL_STYLE);
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return child;
  }
  return nullptr;
}

}  // namespace

// Stores the pages in order and stops at the first one that fails, so earlier pages may already be
// written when FALSE is returned. A null entry counts as success, which lets OnOK close an empty
// dialog. Callers must not close or switch pages after FALSE: the failing page has been brought up
// for the user to correct.
BOOL CAddrProp::RecordChanges(ADDR_ENTRY* pEntry) {
  CONTACTBOOK_MANAGE_STATE();
  DebugOutputString(4, "CAddrProp::RecordChanges");
  if (pEntry == nullptr) return TRUE;
  for (INT_PTR i = 0; i < m_arrPages.GetSize(); ++i) {
    auto* page = static_cast<CPropertyDialog*>(m_arrPages[i]);
    if (page->UpdateData(TRUE)) {
      // A store that did not reach the table was told to the user by the entry; the dialog stays.
      if (!pEntry->UpdatePropertyDialogDisplay(page, TRUE)) return FALSE;
      continue;
    }
    if (i != m_nDetailsPage) {
      // Taken before the loop below, which shows the page and would lose the answer.
      const bool was_hidden = !(page->GetStyle() & WS_VISIBLE);
      for (INT_PTR j = 0; j < m_arrPages.GetSize(); ++j) {
        // If the caller ID page at index 0 fails, it is shown with the details page and the notes
        // page is hidden.
        ShowPage(static_cast<CWnd*>(m_arrPages[j]), j == i || j == m_nDetailsPage);
      }
      // A shown page's check focused its failing control; a page the user did not see opens
      // at its first control.
      HWND focus = ::GetFocus();
      if (was_hidden || !focus || !::IsChild(page->m_hWnd, focus)) {
        if (HWND first = FirstTabStop(page->m_hWnd)) ::SetFocus(first);
        else page->SetFocus();
      }
      // The page that has just been opened needs the room, so the list goes to its small area.
      EnlargeListCtrl(FALSE);
    }
    return FALSE;
  }
  return TRUE;
}

// Empties all pages by loading them from a record of zeros. The entry and its table row are not
// touched, and a page without a window only takes the values into its members.
void CAddrProp::InitProperties() {
  CONTACTBOOK_MANAGE_STATE();
  tagADDR_RECORD record;
  std::memset(&record, 0, sizeof record);
  for (INT_PTR i = 0; i < m_arrPages.GetSize(); ++i) {
    auto* page = static_cast<CPropertyDialog*>(m_arrPages[i]);
    page->UpdateFromRecord(&record);
    if (page->m_hWnd) page->UpdateData(FALSE);
  }
}

// Switches one page on or off and closes the other. The flags are references to the dialog's
// members, so the change lasts. With caller ID open, a click on notes sets the notes flag, clears
// the caller ID flag and swaps the pages while the list stays small; a second click clears the
// notes flag and enlarges the list.
void CAddrProp::TogglePage(BOOL& bFlag, BOOL& bOtherFlag, CWnd* pPage, CWnd* pOtherPage, UINT nCommand,
                           UINT nOtherCommand, int nFocusID) {
  if (m_pEntry && !RecordChanges(m_pEntry)) {
    // The page did not change, so the button is set back to match the flag after the click.
    m_tbSelection.PressButton(nCommand, bFlag);
    return;
  }
  bFlag = !bFlag;
  bOtherFlag = FALSE;
  m_tbSelection.CheckButton(nCommand, bFlag);
  m_tbSelection.CheckButton(nOtherCommand, bOtherFlag);
  // Both pages lie over the same placeholder, so the other one is hidden first.
  ShowPage(pOtherPage, FALSE);
  if (bFlag) {
    ShowPage(pPage, TRUE);
    EnlargeListCtrl(FALSE);
    if (pPage) {
      HWND control = ::GetDlgItem(pPage->m_hWnd, nFocusID);
      // If the preferred control is missing or disabled, the focus goes to the page's next tab
      // stop instead.
      if (control && ::IsWindowEnabled(control)) ::SetFocus(control);
      else if (HWND next = ::GetNextDlgTabItem(pPage->m_hWnd, control, FALSE)) ::SetFocus(next);
    }
  } else {
    ShowPage(pPage, FALSE);
    EnlargeListCtrl(TRUE);
    if (m_pListCtrl) m_pListCtrl->SetFocus();
  }
}

void CAddrProp::OnViewCallerId() {
  if (InterfaceBits(3)) return;
  TogglePage(m_bViewCallerId, m_bViewNotes, m_pCallerIdPage, m_pNotesPage, ID_VIEW_CALLER_ID, ID_VIEW_NOTES,
             IDC_DONOT_RING);
}

void CAddrProp::OnViewNotes() {
  TogglePage(m_bViewNotes, m_bViewCallerId, m_pNotesPage, m_pCallerIdPage, ID_VIEW_NOTES, ID_VIEW_CALLER_ID,
             IDC_NOTES);
}

LRESULT CAddrProp::OnEnableToolTips(WPARAM, LPARAM) {
  const BOOL enabled = qvhelpAreToolTipsEnabled();
  if (m_tbSelection.m_hWnd) {
    if (CToolTipCtrl* tips = m_tbSelection.GetToolTips()) tips->Activate(enabled);
  }
  return 0;
}

void CAddrProp::OnChangePropertyEdit() {}

void CAddrProp::OnEnable(BOOL bEnable) {
  // A pane that its window disables shows no entry; a top-level dialog is disabled by its own
  // message boxes, and must keep what was typed.
  if (GetStyle() & WS_CHILD) InitProperties();
  // Disabling a window blocks input to its children but does not draw them as disabled, so each
  // direct child is switched as well.
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    ::EnableWindow(child, bEnable);
  }
}

// A failed store leaves the dialog open with the typed values in place.
void CAddrProp::OnOK() {
  if (!RecordChanges(m_pEntry)) return;
  EndDialog(IDOK);
}

// Each window is destroyed before its C++ object is deleted. The pointers are then set to null
// because messages can still arrive: WindowProc and ShowPage test them.
void CAddrProp::OnDestroy() {
  for (INT_PTR i = 0; i < m_arrPages.GetSize(); ++i) {
    auto* page = static_cast<CPropertyDialog*>(m_arrPages[i]);
    if (page->m_hWnd) page->DestroyWindow();
    delete page;
  }
  m_arrPages.RemoveAll();
  m_pCallerIdPage = nullptr;
  m_pNotesPage = nullptr;
  m_pDetailsPage = nullptr;
  if (m_pListCtrl) {
    // The key is read from the list while it still exists, and the entries held under it are
    // released before the control goes.
    if (m_pAddressBook) m_pAddressBook->DeleteEntries(m_pListCtrl->GetKey(), FALSE);
    m_pListCtrl->DestroyWindow();
    delete m_pListCtrl;
    m_pListCtrl = nullptr;
  }
  CChildDlg::OnDestroy();
}

LRESULT CAddrProp::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && m_pListCtrl) {
    // Controls notify their parent, so the dialog passes the message on to the list, with the
    // sender's id to tell whose it is. Normal handling continues below in any case.
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header) m_pListCtrl->HandleParentNotify(message, static_cast<UINT>(header->idFrom), header);
  }
  if (message == WM_CTLCOLORDLG) {
    DebugOutputString(4, "CAddrProp(%p)::WindowProc, WM_CTLCOLORDLG hdcDlg %p, hwndDlg %p", static_cast<void*>(m_hWnd),
                      reinterpret_cast<void*>(wParam), reinterpret_cast<void*>(lParam));
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
  }
  return CChildDlg::WindowProc(message, wParam, lParam);
}

// ---- The engine's entry points ----------------------------------------------------------------

namespace qv::contactbook {

int RunPropertyDialog(CAddressBook* pAddressBook, CWnd* pParent, UINT nTemplate, ADDR_ENTRY* pEntry) {
  // The dialog's loop runs the host's code, which may free the caller's entry or end the
  // registration whose tables it reads: a person is shown and written through a copy of its
  // entry over tables of the dialog's own.
  std::optional<OwnTables> own;
  // Declared after the tables and therefore destroyed before them, since the copy works on those
  // tables. The dialog, declared last, goes first of all.
  std::unique_ptr<ADDR_ENTRY> copy;
  if (pAddressBook && IsPerson(pEntry)) {
    own.emplace(pAddressBook);
    // Without a key there are no own tables, the copy stays null and the caller's entry is shown
    // directly.
    if (own->key()) copy.reset(pEntry->Duplicate(pAddressBook, own->key()));
  }
  CAddrProp dialog(pAddressBook, pParent, nTemplate);
  dialog.m_pEntry = copy ? copy.get() : pEntry;
  const int result = static_cast<int>(dialog.DoModal());
  // The entry belongs to the caller or to the copy, so the dialog gives up its pointer before
  // either can go away.
  dialog.m_pEntry = nullptr;
  return result;
}

}  // namespace qv::contactbook

// Creates the modeless form without an entry; nothing is shown until SelectEntry is called. If the
// window cannot be created the object is deleted and null is returned.
CAddrProp* CAddressBook::CreatePropertiesDlg(CWnd* pParent) {
  CONTACTBOOK_MANAGE_STATE();
  auto* dialog = new CAddrProp(this, pParent, IDD_ADDR_PROP);
  if (!dialog->Create(IDD_ADDR_PROP, pParent)) {
    delete dialog;
    return nullptr;
  }
  return dialog;
}

// The default for entries that have no pages: the page is hidden. TRUE also answers a save, so
// RecordChanges does not stop at an entry with nothing to store.
BOOL ADDR_ENTRY::UpdatePropertyDialogDisplay(CPropertyDialog* pPage, BOOL) {
  if (pPage && pPage->m_hWnd) pPage->ShowWindow(SW_HIDE);
  return TRUE;
}

// Moves a person's data between page and table row, in the direction bSave gives. The row is found
// anew on each call, because the table is shared and may stand on another person. FALSE on a save
// makes RecordChanges keep the dialog open.
BOOL CPersonEntry::UpdatePropertyDialogDisplay(CPropertyDialog* pPage, BOOL bSave) {
  if (pPage == nullptr) return FALSE;
  if (!FindRow()) {
    // The user is told only when typed values would be lost; a failed load is just returned.
    if (bSave) TellNotStored(pPage, "the person's row cannot be found");
    return FALSE;
  }
  pPage->ExchangeTableData(m_pADDRESS, bSave);
  if (!bSave) return TRUE;
  // The page's values (a memo's text among them) are written now, so that a store the table
  // refuses is known while the user can still act on it, never after the dialog closed.
  qv::xbase::Table& table = m_pADDRESS->data;
  // Nothing differed from the row, so there is nothing to write and the save counts as done.
  if (!table.changed()) return TRUE;
  const int rc = table.flush();
  if (rc == qv::xbase::kOk) return TRUE;
  // The memo's problem is fetched right after the flush, before the calls below act on the table
  // again.
  const std::string memo = rc == qv::xbase::kErrFormat ? table.memo_problem() : std::string();
  table.changed(0);  // what could not be stored is not written later behind the user's back
  // The lock is released before the message box opens, so the row is not held while the user reads
  // it.
  table.unlock();
  // The memo's own explanation is preferred; otherwise the text names the table file and the code
  // the flush returned.
  TellNotStored(pPage, !memo.empty() ? memo
                                     : table.native_file().string() + ": the row is not written (dBASE code " +
                                           std::to_string(rc) + ")");
  return FALSE;
}

void CPersonEntry::TellNotStored(CPropertyDialog* pPage, const std::string& why) {
  const std::string text = "The changes to this person cannot be stored: " + why + ".";
  DebugOutputString(4, "CPersonEntry: %s", text.c_str());
  // The box belongs to the page's parent, so the whole dialog is disabled while it is open and not
  // just the page.
  CWnd* owner = pPage->GetParent() ? pPage->GetParent() : pPage;
  MsgBox(owner, text.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
}
