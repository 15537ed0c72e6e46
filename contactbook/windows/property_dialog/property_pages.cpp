// The caller-ID, notes and details pages of the entry property dialog.
#include "property_pages.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "../message_boxes.h"
#include "checked_format.h"
#include "contactbook/address_book.h"
#include "contactbook/engine_helpers.h"
#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "contactbook/lookups.h"
#include "contactbook/mapi_entry.h"
#include "contactbook/names.h"
#include "contactbook/queries.h"
#include "contactbook/tables.h"
#include "contactbook/trace.h"
#include "kernel/files.h"
#include "mfc/commdlg.h"
#include "qvhelp/qvhelp.h"
#include "user/ctl3d.h"

namespace {

// Slot numbers below this one mean phone numbers, and this one means the e-mail address. The same
// number is the combo's item data and the stored DEF_NUM, so changing it would change the meaning
// of saved rows.
constexpr int kEMailSlot = 8;

std::string Trimmed(const qv::xbase::Field& field) {
  CString text;
  GetFieldText(text, field);
  return std::string(static_cast<LPCSTR>(text));
}

// The buffer starts zeroed and only 63 of its 64 bytes are offered, so the text stays terminated.
// The comparison covers the whole name, case included, for names shorter than 63 characters.
bool SkinIs(const char* name) {
  char skin[64] = {};
  qvhelpGetCurrentCpiName(skin, 63);
  return std::strncmp(skin, name, 63) == 0;
}

// An empty path counts as missing, so a ticked option with no file chosen fails the page's checks.
// A folder's path passes, since only the attributes are asked for.
bool FileExists(const CString& path) {
  if (path.IsEmpty()) return false;
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

BOOL InterfaceBit(DWORD bit) { return (GetDatabaseApp()->m_dwInterface & bit) ? TRUE : FALSE; }

// Sends the address book's sinks a change notice for the entry. The structure is zeroed first, so
// the members not set here reach the sinks as zero rather than as stack contents. Without a book
// or an entry nothing is sent.
void Announce(CAddressBook* pBook, ADDR_ENTRY* pEntry) {
  if (pBook == nullptr || pEntry == nullptr) return;
  ADDR_NOTIF notif;
  std::memset(&notif, 0, sizeof notif);
  notif.ulEvent = AB_ENTRY_CHANGED;
  notif.pEntry = pEntry;
  pBook->NotifySinks(&notif);
}

}  // namespace

// ---- CPropertyDialog --------------------------------------------------------------------------

CPropertyDialog::CPropertyDialog(UINT nIDTemplate, CWnd* pParentWnd) : CChildDlg(nIDTemplate, pParentWnd) {}

// The base page keeps no entry. A page that needs one overrides this, as the details page does.
void CPropertyDialog::SetEntry(ADDR_ENTRY*) {}

// The book is stored before the window is made, so it is already set while OnInitDialog runs.
// Registration needs the window handle and therefore comes last; m_wKey is not yet set during
// initialisation. A page without a book opens normally but gets no notifications.
BOOL CPropertyDialog::Create(CAddressBook* pAddressBook, UINT nIDTemplate, CWnd* pParentWnd) {
  m_pAddressBook = pAddressBook;
  if (!CChildDlg::Create(nIDTemplate, pParentWnd)) return FALSE;
  if (pAddressBook) m_wKey = pAddressBook->Register(m_hWnd, WINDOW_TYPE, &CPropertyDialog::AddrCallback, this);
  return TRUE;
}

// Static entry point for the book. The sink object is the page pointer handed to Register, and the
// call goes on to that page's virtual OnAddrCallback. The pointer is used as it stands, so the
// page must unregister before it goes away.
LONG WINAPI CPropertyDialog::AddrCallback(LPVOID pSinkObject, tagADDR_NOTIF*, WORD) {
  auto* page = static_cast<CPropertyDialog*>(pSinkObject);
  return page ? page->OnAddrCallback() : 0;
}

// These colour messages go straight to the system's default handling and skip the MFC message map,
// so an ON_WM_CTLCOLOR handler on a page would not run for dialogs, buttons or static text. Edit
// and list box colours still take the normal route.
LRESULT CPropertyDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORDLG || message == WM_CTLCOLORBTN || message == WM_CTLCOLORSTATIC) {
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
  }
  return CChildDlg::WindowProc(message, wParam, lParam);
}

// GetWindow with GW_CHILD and GW_HWNDNEXT visits direct children only, so windows nested inside a
// control are not touched. It sets every child to the same state, whatever rules a page has for
// single controls.
void CPropertyDialog::EnableChildren(BOOL bEnable) {
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    ::EnableWindow(child, bEnable);
  }
}

// ---- CCallerIdPropertySheet -------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CCallerIdPropertySheet, CHelpDialog)
  ON_BN_CLICKED(IDC_BROWSE_RING, OnBrowseRing)
  ON_BN_CLICKED(IDC_BROWSE_GREETING, OnBrowseGreeting)
  ON_BN_CLICKED(IDC_USE_OTHER, OnCheck)
  ON_BN_CLICKED(IDC_ANS_HANGUP, OnCheck)
  ON_BN_CLICKED(IDC_DONOT_ANSR, OnCheck)
  ON_BN_CLICKED(IDC_USE_DIFFG, OnCheck)
  ON_BN_CLICKED(IDC_DONOT_RING, OnCheck)
  ON_WM_DESTROY()
  ON_WM_ENABLE()
END_MESSAGE_MAP()

CCallerIdPropertySheet::CCallerIdPropertySheet(CWnd* pParent) : CPropertyDialog(IDD_CALLER_ID_PAGE_CLASS, pParent) {}

// The numbers are read in pairs and closed by a pair of zeros. GetHelpIDs hands out a bare pointer
// without a length, so the zero pair has to stay last.
const DWORD CCallerIdPropertySheet::m_nHelpIDs[] = {1060, 610, 1061, 612, 1065, 618, 1062, 611, 1066, 618,
                                                    1063, 613, 1064, 614, 1068, 205, 1067, 205, 0,    0};
const DWORD CCallerIdPropertySheet::m_dwDialogHelpID = 66;

const DWORD* CCallerIdPropertySheet::GetHelpIDs() { return m_nHelpIDs; }

// Derives the enabled state of every option from the five flags, not from the check boxes, so the
// flags must be current before the call. It does nothing before the window exists, which lets
// ExchangeTableData call it at any time.
void CCallerIdPropertySheet::UpdateControls() {
  if (m_hWnd == nullptr) return;
  auto enable = [this](int id, bool on) {
    if (HWND h = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(h, on ? TRUE : FALSE);
  };
  // With this skin only the custom ring can be chosen; the other four options stay disabled
  // whatever their flags say.
  if (SkinIs("Corvel Basic")) {
    enable(IDC_USE_OTHER, true);
    for (int id : {IDC_DONOT_RING, IDC_USE_DIFFG, IDC_DONOT_ANSR, IDC_ANS_HANGUP}) enable(id, false);
  } else {
    // Not ringing and ringing with another file exclude each other, and not ringing wins. For
    // example, with only m_nDoNotRing at 1, the boxes for another ring, not answering and
    // answer-and-hang-up are disabled, while the one for a different greeting stays enabled.
    if (m_nUseOther && m_nDoNotRing) m_nUseOther = 0;
    enable(IDC_USE_OTHER, !m_nDoNotRing);
    enable(IDC_DONOT_RING, !m_nUseOther && !m_nAnswerHangUp && !m_nDoNotAnswer);
    enable(IDC_USE_DIFFG, !m_nDoNotAnswer);
    enable(IDC_DONOT_ANSR, !m_nUseDiffG && !m_nDoNotRing && !m_nAnswerHangUp);
    enable(IDC_ANS_HANGUP, !m_nDoNotRing && !m_nDoNotAnswer);
  }
  // A file box and its browse button follow their option, and are also closed when the call would
  // not ring or not be answered at all, since the file would then have no use.
  const bool ring = !m_nDoNotRing && m_nUseOther;
  const bool greeting = !m_nDoNotAnswer && m_nUseDiffG;
  enable(IDC_RING_FILE, ring);
  enable(IDC_BROWSE_RING, ring);
  enable(IDC_GREETING_FILE, greeting);
  enable(IDC_BROWSE_GREETING, greeting);
}

BOOL CCallerIdPropertySheet::OnInitDialog() {
  CChildDlg::OnInitDialog();
  Ctl3dSubclassDlgEx(m_hWnd, CTL3D_ALL);
  // 254 characters is the most a user can type or paste into either path box. The limit does not
  // shorten text that code puts there.
  m_editRing.LimitText(254);
  m_editGreeting.LimitText(254);
  UpdateControls();
  return TRUE;
}

void CCallerIdPropertySheet::DoDataExchange(CDataExchange* pDX) {
  CChildDlg::DoDataExchange(pDX);
  // The controls are attached before any value is exchanged. DDX_Control subclasses a window only
  // on the first exchange, so later calls leave the attached objects alone.
  DDX_Control(pDX, IDC_USE_OTHER, m_btnUseOther);
  DDX_Control(pDX, IDC_DONOT_RING, m_btnDoNotRing);
  DDX_Control(pDX, IDC_USE_DIFFG, m_btnUseDiffG);
  DDX_Control(pDX, IDC_DONOT_ANSR, m_btnDoNotAnswer);
  DDX_Control(pDX, IDC_ANS_HANGUP, m_btnAnswerHangUp);
  DDX_Control(pDX, IDC_GREETING_FILE, m_editGreeting);
  DDX_Control(pDX, IDC_RING_FILE, m_editRing);
  DDX_Check(pDX, IDC_USE_OTHER, m_nUseOther);
  DDX_Check(pDX, IDC_ANS_HANGUP, m_nAnswerHangUp);
  DDX_Check(pDX, IDC_DONOT_ANSR, m_nDoNotAnswer);
  DDX_Text(pDX, IDC_RING_FILE, m_strRingFile);
  DDX_Text(pDX, IDC_GREETING_FILE, m_strGreetingFile);
  DDX_Check(pDX, IDC_USE_DIFFG, m_nUseDiffG);
  DDX_Check(pDX, IDC_DONOT_RING, m_nDoNotRing);
  if (SkinIs("Corvel Advanced") && m_nUseOther && m_nDoNotRing) m_nUseOther = 0;
  // The file checks below apply only when the page is being read. While values are being shown, a
  // missing file must not raise a message.
  if (!pDX->m_bSaveAndValidate) return;
  // Only a ticked option needs its file. The greeting is checked first, and Fail throws, so when
  // both files are missing the user sees the greeting message alone and meets the ring message on
  // the next try.
  if (m_nUseDiffG && !FileExists(m_strGreetingFile)) {
    MsgBoxIds(GetParent(), 30010, 40035, MB_ICONEXCLAMATION);
    // PrepareEditCtrl has to come before Fail: it names the control that gets the focus back when
    // the exchange is abandoned. UpdateData then returns FALSE to its caller.
    pDX->PrepareEditCtrl(IDC_GREETING_FILE);
    pDX->Fail();
  }
  if (m_nUseOther && !FileExists(m_strRingFile)) {
    MsgBoxIds(GetParent(), 30011, 40036, MB_ICONEXCLAMATION);
    pDX->PrepareEditCtrl(IDC_RING_FILE);
    pDX->Fail();
  }
}

// Fills the members only; the controls keep their old contents until the next UpdateData(FALSE).
// Flags are reduced to 0 or 1, because DDX_Check would take a 2 as the undetermined state.
void CCallerIdPropertySheet::UpdateFromRecord(tagADDR_RECORD* pRecord) {
  m_strRingFile = pRecord->OTHER_RING;
  m_strGreetingFile = pRecord->DIFF_GREET;
  m_nUseOther = pRecord->USE_OTHER ? 1 : 0;
  m_nUseDiffG = pRecord->USE_DIFFG ? 1 : 0;
  m_nAnswerHangUp = pRecord->ANS_HANGUP ? 1 : 0;
  m_nDoNotRing = pRecord->DONOT_RING ? 1 : 0;
  m_nDoNotAnswer = pRecord->DONOT_ANSR ? 1 : 0;
}

// Copies between the members and the table's current row, so the caller must have positioned the
// table. Saving takes the members as they are, so a caller wanting the screen's contents must run
// UpdateData(TRUE) first. Unlike the details page's store, it neither flushes nor unlocks the row.
void CCallerIdPropertySheet::ExchangeTableData(ADDRESS* pTable, BOOL bSave) {
  if (pTable == nullptr) return;
  if (bSave) {
    pTable->OTHER_RING.assign(static_cast<LPCSTR>(m_strRingFile));
    pTable->USE_OTHER.assign_long(m_nUseOther);
    pTable->ANS_HANGUP.assign_long(m_nAnswerHangUp);
    pTable->DONOT_ANSR.assign_long(m_nDoNotAnswer);
    pTable->DIFF_GREET.assign(static_cast<LPCSTR>(m_strGreetingFile));
    pTable->USE_DIFFG.assign_long(m_nUseDiffG);
    pTable->DONOT_RING.assign_long(m_nDoNotRing);
    return;
  }
  m_strRingFile = Trimmed(pTable->OTHER_RING).c_str();
  m_strGreetingFile = Trimmed(pTable->DIFF_GREET).c_str();
  m_nUseOther = pTable->USE_OTHER.as_long();
  m_nAnswerHangUp = pTable->ANS_HANGUP.as_long();
  m_nDoNotAnswer = pTable->DONOT_ANSR.as_long();
  m_nUseDiffG = pTable->USE_DIFFG.as_long();
  m_nDoNotRing = pTable->DONOT_RING.as_long();
  UpdateControls();
  // The row may be loaded before the window exists; the members then wait for the first exchange.
  // With a window, the text must be in place before it is selected, so the selection comes after
  // UpdateData.
  if (m_hWnd) {
    UpdateData(FALSE);
    m_editRing.SetSel(0, -1);
    m_editGreeting.SetSel(0, -1);
  }
}

// One handler serves all five boxes and finds the clicked one from the low word of the command's
// wParam. It reads that box alone instead of calling UpdateData(TRUE), which would run the file
// checks and complain before the user has had a chance to choose a file.
void CCallerIdPropertySheet::OnCheck() {
  const MSG* msg = GetCurrentMessage();
  const int id = LOWORD(msg->wParam);
  const int state = static_cast<int>(::SendDlgItemMessageA(m_hWnd, id, BM_GETCHECK, 0, 0)) == BST_CHECKED ? 1 : 0;
  switch (id) {
    case IDC_USE_OTHER: m_nUseOther = state; break;
    case IDC_DONOT_RING: m_nDoNotRing = state; break;
    case IDC_USE_DIFFG: m_nUseDiffG = state; break;
    case IDC_DONOT_ANSR: m_nDoNotAnswer = state; break;
    case IDC_ANS_HANGUP: m_nAnswerHangUp = state; break;
    default: break;
  }
  UpdateControls();
}

// strFile must be the member that DoDataExchange ties to nEdit, because the chosen path reaches
// the screen through UpdateData(FALSE). If a resource string is missing no dialog opens, and
// cancelling leaves the path unchanged.
void CCallerIdPropertySheet::Browse(CString& strFile, int nEdit) {
  CString extension, name, filter;
  if (!extension.LoadString(20) || !name.LoadString(21) || !filter.LoadString(19)) return;
  CFileDialog dialog(TRUE, extension, name, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter, GetParent());
  if (dialog.DoModal() != IDOK) return;
  strFile = dialog.GetPathName();
  UpdateData(FALSE);
  ::SendDlgItemMessageA(m_hWnd, nEdit, EM_SETSEL, 0, -1);
}

void CCallerIdPropertySheet::OnBrowseRing() { Browse(m_strRingFile, IDC_RING_FILE); }
void CCallerIdPropertySheet::OnBrowseGreeting() { Browse(m_strGreetingFile, IDC_GREETING_FILE); }

// Disabling closes everything, but enabling must go through UpdateControls. Simply enabling each
// child would open options that the current flags rule out.
void CCallerIdPropertySheet::OnEnable(BOOL bEnable) {
  if (!bEnable) EnableChildren(FALSE);
  else UpdateControls();
}

// The book holds a raw pointer to this page, so the registration ends before the window does.
// m_wKey is zero when the page never registered, and then there is nothing to undo.
void CCallerIdPropertySheet::OnDestroy() {
  if (m_pAddressBook && m_wKey) m_pAddressBook->UnRegister(m_wKey);
  CChildDlg::OnDestroy();
}

// ---- CNotesPropertySheet ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNotesPropertySheet, CHelpDialog)
  ON_WM_DESTROY()
  ON_WM_ENABLE()
END_MESSAGE_MAP()

CNotesPropertySheet::CNotesPropertySheet(CWnd* pParent) : CPropertyDialog(IDD_NOTES_PAGE, pParent) {}

const DWORD CNotesPropertySheet::m_nHelpIDs[] = {1009, 164, 0, 0};
const DWORD CNotesPropertySheet::m_dwDialogHelpID = 66;

const DWORD* CNotesPropertySheet::GetHelpIDs() { return m_nHelpIDs; }

BOOL CNotesPropertySheet::OnInitDialog() {
  CChildDlg::OnInitDialog();
  Ctl3dSubclassDlgEx(m_hWnd, CTL3D_ALL);
  return TRUE;
}

void CNotesPropertySheet::DoDataExchange(CDataExchange* pDX) {
  CChildDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_NOTES, m_editNotes);
  DDX_Text(pDX, IDC_NOTES, m_strNotes);
}

// A record without notes has a null pointer, which is turned into empty text here. The string is
// copied, so the record's owner may free its notes afterwards.
void CNotesPropertySheet::UpdateFromRecord(tagADDR_RECORD* pRecord) {
  m_strNotes = pRecord->lpszNotes ? pRecord->lpszNotes : "";
}

// Notes go through the field's memo calls, unlike the other pages' values, which are assigned to
// the fields directly.
void CNotesPropertySheet::ExchangeTableData(ADDRESS* pTable, BOOL bSave) {
  if (pTable == nullptr) return;
  if (bSave) {
    pTable->NOTES.set_memo(static_cast<LPCSTR>(m_strNotes));
    return;
  }
  m_strNotes = pTable->NOTES.memo().c_str();
  if (m_hWnd) UpdateData(FALSE);
}

void CNotesPropertySheet::OnEnable(BOOL bEnable) { EnableChildren(bEnable); }

void CNotesPropertySheet::OnDestroy() {
  if (m_pAddressBook && m_wKey) m_pAddressBook->UnRegister(m_wKey);
  CChildDlg::OnDestroy();
}

// ---- CDetailsPropertySheet --------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDetailsPropertySheet, CHelpDialog)
  ON_CBN_DROPDOWN(IDC_DEFAULT_NUMBER, OnDropDown)
  ON_CBN_CLOSEUP(IDC_DEFAULT_NUMBER, OnCloseUp)
  ON_WM_DESTROY()
  ON_WM_ENABLE()
  ON_BN_CLICKED(IDC_SPEED_DIAL, OnSpeedDial)
END_MESSAGE_MAP()

CDetailsPropertySheet::CDetailsPropertySheet(CWnd* pParent) : CPropertyDialog(IDD_DETAILS_PAGE, pParent) {
  // A speed-dial limit is replaced only when its registry value was read, so each member otherwise
  // keeps the value it had on entering the constructor body. No check is made that the minimum
  // lies below the maximum.
  std::memset(&m_Default, 0, sizeof m_Default);
  DWORD value = 0;
  if (qvhelpGetRegistryLocalBinary("\\Contactbook", "MinSpeedDialNumber", &value, sizeof value)) {
    m_nMinSpeedDial = static_cast<int>(value);
  }
  if (qvhelpGetRegistryLocalBinary("\\Contactbook", "MaxSpeedDialNumber", &value, sizeof value)) {
    m_nMaxSpeedDial = static_cast<int>(value);
  }
}

const DWORD CDetailsPropertySheet::m_nHelpIDs[] = {1056, 609, 1122, 616, 0, 0};
const DWORD CDetailsPropertySheet::m_dwDialogHelpID = 66;

const DWORD* CDetailsPropertySheet::GetHelpIDs() { return m_nHelpIDs; }

// The gate for all row access on this page. It checks the entry's class before the cast, then has
// the entry find its row, and returns null if either step fails. Callers treat null as nothing to
// load or store.
ADDRESS* CDetailsPropertySheet::PersonRow() {
  if (m_pEntry == nullptr || !m_pEntry->IsKindOf(RUNTIME_CLASS(CPersonEntry))) return nullptr;
  auto* person = static_cast<CPersonEntry*>(m_pEntry);
  return person->FindRow() ? person->m_pADDRESS : nullptr;
}

// Rebuilds the list from the row's descriptions. Each item carries its slot number as data,
// because position and slot can differ. With bKeepSelection the slot comes from the item now
// selected, otherwise from m_nDefaultIndex; it must be read before ResetContent, which drops the
// selection along with the items.
void CDetailsPropertySheet::FillCombo(BOOL bKeepSelection, ADDRESS* pTable) {
  if (m_cbDefault.m_hWnd == nullptr || pTable == nullptr) return;
  int slot = m_nDefaultIndex;
  if (bKeepSelection) {
    const int selected = m_cbDefault.GetCurSel();
    slot = selected == CB_ERR ? 0 : static_cast<int>(m_cbDefault.GetItemData(selected));
  }
  m_cbDefault.ResetContent();
  auto add = [this](const std::string& text, int data) {
    // AddString returns the item's real position, which need not be the end in a sorted combo, so
    // the slot is attached at that index.
    const int index = m_cbDefault.AddString(text.c_str());
    if (index >= 0) m_cbDefault.SetItemData(index, static_cast<DWORD_PTR>(data));
  };
  // Where the e-mail item is offered it is added first. In an unsorted combo, slot 0 then sits at
  // position 1 and slot 8 at position 0, which is why the selection below is searched by item
  // data.
  if (IsVideoPhonePlatform()) add(Trimmed(pTable->EMAIL_DES1), kEMailSlot);
  for (int i = 0; i < PHONE_SLOT_COUNT; ++i) add(Trimmed(pTable->NumDes(i)), i);
  // With this interface bit set nothing is selected here, and m_nSelected keeps its value.
  // DoDataExchange then takes the e-mail slot as the default without looking at the combo.
  if (InterfaceBit(2)) return;
  for (int i = 0; i < m_cbDefault.GetCount(); ++i) {
    if (static_cast<int>(m_cbDefault.GetItemData(i)) == slot) {
      m_cbDefault.SetCurSel(i);
      m_nSelected = i;
      break;
    }
  }
}

// A combo item's text cannot be changed in place, so the item is deleted and inserted again.
// InsertString, unlike AddString, does not sort, so the position is kept; the slot data and the
// selection are lost with the old item and must be set again. Returns FALSE when no item carries
// the slot.
BOOL CDetailsPropertySheet::SetSlotDescription(int nSlot, LPCTSTR lpszText) {
  if (m_cbDefault.m_hWnd == nullptr || lpszText == nullptr) return FALSE;
  const int selected = m_cbDefault.GetCurSel();
  for (int i = 0; i < m_cbDefault.GetCount(); ++i) {
    if (static_cast<int>(m_cbDefault.GetItemData(i)) != nSlot) continue;
    m_cbDefault.DeleteString(i);
    const int index = m_cbDefault.InsertString(i, lpszText);
    if (index >= 0) m_cbDefault.SetItemData(index, static_cast<DWORD_PTR>(nSlot));
    if (selected != CB_ERR) m_cbDefault.SetCurSel(selected);
    return index >= 0;
  }
  return FALSE;
}

void CDetailsPropertySheet::SetEntry(ADDR_ENTRY* pEntry) {
  m_pEntry = pEntry;
  if (ADDRESS* table = PersonRow()) {
    ExchangeTableData(table, FALSE);
    FillCombo(FALSE, table);
  }
}

BOOL CDetailsPropertySheet::OnInitDialog() {
  CChildDlg::OnInitDialog();
  // Attaches the combo, without which FillCombo returns at once. While the list is still empty
  // this exchange also leaves m_nDefaultIndex at 0, or at the e-mail slot with interface bit 2, so
  // an entry's default has to be loaded after this.
  UpdateData(FALSE);
  return TRUE;
}

// Checks a FormatMessage template against the arguments before it is used. Each numbered insert is
// turned into a printf form and tested against the argument at that place: "%2!d!" tests "%d"
// against the second one, and a plain "%1" tests "%s" against the first. Arguments the template
// never uses are accepted.
bool MessageTemplateFits(const char* lpszTemplate, std::initializer_list<qv::contactbook::FormatArg> args) {
  const std::vector<qv::contactbook::FormatArg> kinds(args);
  for (const char* p = lpszTemplate; *p; ++p) {
    if (*p != '%') continue;
    if (*++p == '\0') break;
    if (*p < '1' || *p > '9') continue;  // %%, %n, %0 and the like take no insert
    std::size_t index = static_cast<std::size_t>(*p - '0');
    // An insert number has one or two digits. For "%12" the index starts at 1 and becomes 1 * 10 +
    // 2 = 12; a third digit would be plain text.
    if (p[1] >= '0' && p[1] <= '9') index = index * 10 + static_cast<std::size_t>(*++p - '0');
    std::string form = "%s";
    if (p[1] == '!') {
      // The text between the exclamation marks is the printf format without its percent sign. An
      // opening mark with no closing one makes the template unfit. Moving p to the closing mark
      // keeps the format's own characters from being scanned as template text.
      const char* end = std::strchr(p + 2, '!');
      if (end == nullptr) return false;
      form = "%" + std::string(p + 2, end);
      p = end;
    }
    // The first digit is 1 to 9, so index is at least 1 and index - 1 cannot wrap. A number beyond
    // the arguments given is refused before the vector is read.
    if (index > kinds.size() || !qv::contactbook::FormatFits(form.c_str(), {kinds[index - 1]})) return false;
  }
  return true;
}

namespace {

// The message of a resource template filled with the inserts; empty when the template is missing
// or reads its inserts otherwise.
template <class... Args>
CString ResourceMessage(UINT nID, const Args&... args) {
  CString format, message;
  format.LoadString(nID);
  // FormatMessage fetches arguments purely by what the template says, so a string insert filled
  // with an integer would be followed as a pointer. The fit is therefore tested first, and a
  // template that fails is reported instead of filled.
  if (!format.IsEmpty() && MessageTemplateFits(format, {qv::contactbook::FormatArgOf<Args>()...})) {
    FormatMessageString(message, format, qv::contactbook::FormatPass(args)...);
  } else {
    qv::mfc::ReportDamagedString(nID, "(\"" + std::string(static_cast<LPCSTR>(format)) +
                                          "\"), which the code fills as a message, is missing or reads inserts other "
                                          "than the code gives");
  }
  return message;
}

// The person the speed-dial lookup finds for the number, when it is not nPersonID: the name,
// last name first (empty for a person without names).
bool FindOtherSpeedDial(int nNumber, int nPersonID, std::string& name) {
  tagADDR_RECORD found;
  if (!FindPersonBySpeedDialNumber(nNumber, &found)) return false;
  // The lookup's record brings its own notes block, which is not needed here. It is freed before
  // the first return, so both outcomes release it.
  FreeGlobal(found.lpszNotes);
  // The person being edited may keep their own number; only someone else holding it counts as a
  // clash.
  if (found.PERSON_ID == nPersonID) return false;
  // The buffers are one byte longer than the fields and zeroed, so a name that fills its field
  // completely is still terminated.
  char first[sizeof found.FIRST_NAME + 1] = {};
  char last[sizeof found.LAST_NAME + 1] = {};
  std::memcpy(first, found.FIRST_NAME, sizeof found.FIRST_NAME);
  std::memcpy(last, found.LAST_NAME, sizeof found.LAST_NAME);
  CString filled;
  if (*first || *last) FormatPersonName(0, first, last, filled);
  name = std::string(static_cast<LPCSTR>(filled)).substr(0, 1024);
  return true;
}

}  // namespace

void CDetailsPropertySheet::DoDataExchange(CDataExchange* pDX) {
  CChildDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_DEFAULT_NUMBER, m_cbDefault);
  DDX_CBIndex(pDX, IDC_DEFAULT_NUMBER, m_nSelected);
  DDX_Check(pDX, IDC_SPEED_DIAL, m_nSpeedDial);
  // m_nSelected is a position, m_nDefaultIndex a slot, and the item data converts one to the
  // other. A position outside the list, including CB_ERR, gives slot 0. This runs while showing as
  // well as while reading.
  if (InterfaceBit(2)) {
    m_nDefaultIndex = kEMailSlot;
  } else {
    const int selected = m_nSelected;
    m_nDefaultIndex = (selected >= 0 && selected < m_cbDefault.GetCount())
                          ? static_cast<int>(m_cbDefault.GetItemData(selected))
                          : 0;
  }
  // Without this server the page neither shows nor checks the speed-dial number, and
  // m_nSpeedDialNumber keeps the value loaded from the row.
  if (!IsKestralServerInstalled()) return;
  HWND edit = ::GetDlgItem(m_hWnd, IDC_SPEED_DIAL_NUMBER);
  // With the box unticked the number field is emptied and closed, and no number is checked. The
  // member is not cleared, so the next store writes the old number back beside the cleared flag.
  if (!m_nSpeedDial) {
    if (edit) {
      ::SetWindowTextA(edit, "");
      ::EnableWindow(edit, FALSE);
    }
    return;
  }
  if (edit) ::EnableWindow(edit, TRUE);
  if (!pDX->m_bSaveAndValidate) {
    CString text;
    text.Format("%d", m_nSpeedDialNumber);
    if (edit) ::SetWindowTextA(edit, text);
    return;
  }
  char text[32] = {};
  if (edit) ::GetWindowTextA(edit, text, sizeof text);
  int number = -1;
  // Text that does not begin with a number becomes -1, which the range test refuses as long as the
  // minimum is 0 or more. Reading stops at the first character that does not fit, so "12a" counts
  // as 12.
  if (std::sscanf(text, "%d", &number) != 1) number = -1;
  if (number < m_nMinSpeedDial || number > m_nMaxSpeedDial) {
    CString caption;
    caption.LoadString(32059);
    MsgBox(this, ResourceMessage(40103, m_nMinSpeedDial, m_nMaxSpeedDial), caption, MB_ICONEXCLAMATION);
    if (edit) pDX->PrepareEditCtrl(IDC_SPEED_DIAL_NUMBER);
    pDX->Fail();
  }
  std::string other;
  // The range is tested first, so only a usable number is looked up. If another person has it, the
  // message gives the number and that person's name.
  if (FindOtherSpeedDial(number, m_nPersonID, other)) {
    CString caption;
    caption.LoadString(32059);
    MsgBox(this, ResourceMessage(40104, number, CString(other.c_str())), caption, MB_ICONEXCLAMATION);
    if (edit) pDX->PrepareEditCtrl(IDC_SPEED_DIAL_NUMBER);
    pDX->Fail();
  }
  // Reached only when both checks passed, since Fail throws. A refused number therefore leaves the
  // previous one in the member.
  m_nSpeedDialNumber = number;
}

// Moves the default off a slot that has no value, so that a saved default points to something
// whenever the row has any number or address. Nothing changes when no item is selected, when the
// selected slot is filled or when every slot is empty.
void CDetailsPropertySheet::EnsureDefault(ADDRESS* pTable) {
  if (m_bEnsuring || pTable == nullptr || m_cbDefault.m_hWnd == nullptr) return;
  const int selected = m_cbDefault.GetCurSel();
  const int slot = selected == CB_ERR ? -1 : static_cast<int>(m_cbDefault.GetItemData(selected));
  if (slot < 0 || slot > kEMailSlot) return;
  auto value = [pTable](int s) { return Trimmed(s == kEMailSlot ? pTable->EMAIL_ADR1 : pTable->Num(s)); };
  if (!value(slot).empty()) return;
  int filled = -1;
  // Takes the lowest filled slot. If slot 3 is selected but empty and slots 1 and 5 are filled,
  // the result is 1. The e-mail address is tried last and wins only when no phone slot is filled.
  for (int s = 0; s <= kEMailSlot && filled < 0; ++s) {
    if (!value(s).empty()) filled = s;
  }
  if (filled < 0) return;
  if (InterfaceBit(2)) {
    filled = kEMailSlot;
  } else {
    for (int i = 0; i < m_cbDefault.GetCount(); ++i) {
      if (static_cast<int>(m_cbDefault.GetItemData(i)) == filled) {
        m_cbDefault.SetCurSel(i);
        m_nSelected = i;
      }
    }
  }
  // Set apart from the combo because the chosen slot may have no item: the e-mail slot is listed
  // only on the video-phone platform. The store below writes this member, not the selection.
  m_nDefaultIndex = filled;
  // The store below finds the new slot filled; the flag keeps it from checking again.
  m_bEnsuring = true;
  if (ADDRESS* table = PersonRow()) ExchangeTableData(table, TRUE);
  m_bEnsuring = false;
  Announce(m_pAddressBook, m_pEntry);
}

void CDetailsPropertySheet::UpdateFromRecord(tagADDR_RECORD* pRecord) {
  m_Default.DEF_NUM = pRecord->Default.DEF_NUM;
  // The e-mail flag is derived from the slot each time and never set on its own, so the two cannot
  // disagree.
  m_Default.bEMail = m_Default.DEF_NUM >= kEMailSlot ? TRUE : FALSE;
  m_nDefaultIndex = m_Default.DEF_NUM;
}

void CDetailsPropertySheet::ExchangeTableData(ADDRESS* pTable, BOOL bSave) {
  if (pTable == nullptr) return;
  if (!bSave) {
    // Keeps the low byte, so the slot lies between 0 and 255, and 8 or more counts as e-mail.
    m_Default.DEF_NUM = static_cast<BYTE>(pTable->DEF_NUM.as_long() & 0xFF);
    m_Default.bEMail = m_Default.DEF_NUM >= kEMailSlot ? TRUE : FALSE;
    m_nDefaultIndex = m_Default.DEF_NUM;
    m_nSpeedDial = pTable->SPEED_DIAL.as_long();
    // The speed-dial number lives in the row's BAUD_RATE field, both here and in the store below.
    m_nSpeedDialNumber = pTable->BAUD_RATE.as_long();
    m_nPersonID = pTable->PERSON_ID.as_long();
    // A slot number used as a provisional position. FillCombo replaces it with the position of the
    // matching item, and must run before UpdateData, which applies m_nSelected to the combo and
    // reads the default slot back from it.
    m_nSelected = m_nDefaultIndex;
    FillCombo(FALSE, pTable);
    if (m_hWnd) UpdateData(FALSE);
    return;
  }
  // The default is settled before anything is written, as this step may change m_nDefaultIndex.
  // The list is then rebuilt around the slot that is selected at that point.
  EnsureDefault(pTable);
  FillCombo(TRUE, pTable);
  pTable->SPEED_DIAL.assign_long(m_nSpeedDial);
  pTable->BAUD_RATE.assign_long(m_nSpeedDialNumber);
  m_Default.DEF_NUM = static_cast<BYTE>(m_nDefaultIndex);
  pTable->DEF_NUM.assign_long(m_Default.DEF_NUM);
  // The row is copied to a zeroed record so that the number type can be read by slot. DEF_TYPE and
  // DEFNT_STR repeat facts about the default slot and must be written again whenever DEF_NUM
  // changes.
  auto record = std::make_unique<tagADDR_RECORD>();
  std::memset(record.get(), 0, sizeof *record);
  CopyToAddressRecord(record.get(), *pTable);
  if (m_Default.DEF_NUM < kEMailSlot) {
    const DWORD type = record->Number[m_Default.DEF_NUM].NUM_TYPE;
    pTable->DEF_TYPE.assign_long(static_cast<std::int32_t>(type));
    pTable->DEFNT_STR.assign(static_cast<LPCSTR>(GetNumberTypeDigits(type)));
  } else {
    // An e-mail default has no number type of its own, so it stores the fixed type 6 and an empty
    // digit string. The test above also keeps slots of 8 and more from indexing the Number array.
    pTable->DEF_TYPE.assign_long(6);
    pTable->DEFNT_STR.assign("");
  }
  // CopyToAddressRecord can leave a notes block in the record. The smart pointer frees only the
  // record itself, so the block is released separately.
  FreeGlobal(record->lpszNotes);
  pTable->data.flush();
  pTable->data.unlock();
}

// The store comes before the notice, so a sink that reads the row again finds the new values. If
// the row is not found, neither happens.
void CDetailsPropertySheet::StoreAndAnnounce() {
  if (ADDRESS* table = PersonRow()) {
    ExchangeTableData(table, TRUE);
    Announce(m_pAddressBook, m_pEntry);
  }
}

// The notice is only traced; the page does not reload itself when the book reports a change.
LONG CDetailsPropertySheet::OnAddrCallback() {
  DebugOutputString(4, "CDetailsPropertySheet::AddrCallback");
  return 0;
}

void CDetailsPropertySheet::OnDropDown() {
  // Refreshes the descriptions just before the list is shown, in case the row has changed since
  // the last fill. The selection is set back to the slot in m_nDefaultIndex.
  if (ADDRESS* table = PersonRow()) FillCombo(FALSE, table);
}

void CDetailsPropertySheet::OnCloseUp() {
  // For MAPI entries the choice is not stored. Other entries that are not persons pass this test
  // but end at PersonRow, which gives them no row.
  if (m_pEntry == nullptr || m_pEntry->IsKindOf(RUNTIME_CLASS(CMAPIEntry))) return;
  // A page whose checks fail (its message shown) stores nothing.
  if (!UpdateData(TRUE)) return;
  StoreAndAnnounce();
}

// Either way the number field starts empty, so ticking the box again does not bring back the
// earlier number. The focus moves only after the field is enabled, because a disabled window
// cannot take keyboard input.
void CDetailsPropertySheet::OnSpeedDial() {
  HWND edit = ::GetDlgItem(m_hWnd, IDC_SPEED_DIAL_NUMBER);
  if (edit == nullptr || ::GetDlgItem(m_hWnd, IDC_SPEED_DIAL) == nullptr) return;
  ::SetWindowTextA(edit, "");
  const bool checked = ::IsDlgButtonChecked(m_hWnd, IDC_SPEED_DIAL) == BST_CHECKED;
  ::EnableWindow(edit, checked ? TRUE : FALSE);
  if (checked) ::SetFocus(edit);
}

void CDetailsPropertySheet::OnEnable(BOOL bEnable) { EnableChildren(bEnable); }

void CDetailsPropertySheet::OnDestroy() {
  if (m_pAddressBook && m_wKey) m_pAddressBook->UnRegister(m_wKey);
  CChildDlg::OnDestroy();
}
