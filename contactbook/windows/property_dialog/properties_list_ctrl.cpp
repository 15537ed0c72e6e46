// The property list of the entry property dialog.
#include "contactbook/properties_list_ctrl.h"

#include <algorithm>
#include <cstring>

#include "../message_boxes.h"
#include "contactbook/addr_columns.h"
#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "contactbook/tables.h"
#include "contactbook/trace.h"
#include "contactbook/records.h"
#include "pic_edit.h"
#include "property_editors.h"
#include "qvhelp/qvhelp.h"

namespace {

constexpr int kDescriptionWidth = 140;
constexpr int kValueWidth = 300;
constexpr COLORREF kValueColour = RGB(0, 0, 255);

CString Loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// An index outside the set gives null instead of an error, so callers treat null as "no such
// column": HandleParentNotify leaves the text alone and OpenRowEditor returns.
CAddrColumn* ColumnAt(CPtrList* pSet, int nIndex) {
  if (pSet == nullptr || nIndex < 0 || nIndex >= pSet->GetCount()) return nullptr;
  POSITION pos = pSet->FindIndex(nIndex);
  return pos ? static_cast<CAddrColumn*>(pSet->GetAt(pos)) : nullptr;
}

// The sets own their columns. Each one is unlinked as it is deleted, so the set ends up empty and
// can be filled again or cleared a second time by the destructor.
void DeleteColumns(CPtrList& set) {
  while (!set.IsEmpty()) delete static_cast<CAddrColumn*>(set.RemoveHead());
}

// The default is put in the buffer before the read, so it is the result whenever the read leaves
// the buffer untouched. With a client width of 400, a stored 900 becomes 400, and a value too
// large for an int turns negative and becomes 0.
int StoredWidth(LPCSTR lpszName, int nDefault, int nClientWidth) {
  DWORD width = static_cast<DWORD>(nDefault);
  qvhelpGetRegistryUserBinary("\\Contactbook", lpszName, &width, sizeof width);
  // A stored width never puts the other column out of reach.
  const int bound = std::max(nClientWidth, 1);
  // The bound is at least 1 even for an empty client area, because std::clamp needs its lower
  // limit not to exceed its upper one.
  return std::clamp(static_cast<int>(width), 0, bound);
}

}  // namespace

BEGIN_MESSAGE_MAP(CPropertiesListCtrl, CListCtrl)
  ON_CBN_CLOSEUP(IDC_PROPERTY_COMBO, OnComboCloseUp)
  ON_WM_LBUTTONDOWN()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_CTLCOLOREDIT, OnCtlColorEdit)
  ON_MESSAGE(WM_KEYDOWN, OnDefaultKeys)
  ON_MESSAGE(WM_GETDLGCODE, OnDefaultKeys)
  ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CPropertiesListCtrl::CPropertiesListCtrl() {
  // The buffer is made before the window because CreateColumnsAndEditors builds the MAPI data
  // column on the MAPI values. SetEntry zeroes it whenever an entry is dropped.
  AllocGlobalZeroed(MAPI_VALUE_BUFFER_SIZE, &m_pMAPIValues);
}

CPropertiesListCtrl::~CPropertiesListCtrl() {
  FreeGlobal(m_pMAPIValues);
  DeleteColumns(m_PersonColumns);
  DeleteColumns(m_MAPIColumns);
  DeleteColumns(m_GroupColumns);
  // The address book knows the entry by its address, so the notification has to end while that
  // address still belongs to the entry.
  if (m_pEntry) {
    if (m_pAddressBook) m_pAddressBook->EndNotification(m_wKey, reinterpret_cast<LPARAM>(m_pEntry), 0);
    delete m_pEntry;
  }
  delete m_pEdit;
  delete m_pPicEdit;
  delete m_pCombo;
}

// The steps depend on each other: registering needs the window handle, the address table needs the
// key that registering returns, and the columns need the table. FALSE after the first step leaves
// the list window in existence.
BOOL CPropertiesListCtrl::Create(CAddressBook* pAddressBook, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                                 UINT nID) {
  if (!CListCtrl::Create(dwStyle, rect, pParentWnd, nID)) return FALSE;
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    char name[50] = {};
    ::GetClassNameA(child, name, sizeof name);
    // Without HDS_BUTTONS the header items no longer act as push buttons.
    if (std::strcmp(name, "SysHeader32") == 0) {
      ::SetWindowLongA(child, GWL_STYLE, ::GetWindowLongA(child, GWL_STYLE) & ~static_cast<LONG>(HDS_BUTTONS));
      break;
    }
  }
  m_pAddressBook = pAddressBook;
  if (pAddressBook == nullptr) return FALSE;
  // The static callback gets this object back as its sink, and the key tells it whether a
  // notification belongs to this list.
  m_wKey = pAddressBook->Register(m_hWnd, LISTCTRL_TYPE, &CPropertiesListCtrl::AddrCallback, this);
  if (m_wKey == 0) return FALSE;
  m_pADDRESS = pAddressBook->GetAddressTable(m_wKey);
  CreateColumnsAndEditors();
  return TRUE;
}

// Builds the three column sets, the two list columns and the three editors. The sets are emptied
// first, and the current-set pointer is cleared with them because it could otherwise lead to
// deleted columns.
void CPropertiesListCtrl::CreateColumnsAndEditors() {
  DeleteColumns(m_PersonColumns);
  DeleteColumns(m_MAPIColumns);
  DeleteColumns(m_GroupColumns);
  m_pCurrentColumns = nullptr;
  const CString property = Loaded(40037), value = Loaded(40038);
  m_PersonColumns.AddTail(new CQuorvaneDescriptionColumn(m_pADDRESS, property));
  m_PersonColumns.AddTail(new CQuorvaneDataColumn(m_pAddressBook, m_pADDRESS, value));
  m_MAPIColumns.AddTail(new CMAPIDescriptionColumn(property));
  m_MAPIColumns.AddTail(new CMAPIDataColumn(GetMAPIValues(), value));
  // The group columns keep pointers to the name columns inside the address table, so without a
  // table the group set stays empty.
  if (m_pADDRESS) {
    m_GroupColumns.AddTail(new CQVGroupColumn(m_pAddressBook, m_wKey, Loaded(32067), &m_pADDRESS->FIRST_NAME));
    m_GroupColumns.AddTail(new CQVGroupColumn(m_pAddressBook, m_wKey, Loaded(32066), &m_pADDRESS->LAST_NAME));
  }

  // The list is made small and then placed inside its parent: the parent bounds the widths.
  RECT client{};
  if (CWnd* parent = GetParent()) parent->GetClientRect(&client);
  else GetClientRect(&client);
  // One structure serves both inserts: mask, format and text limit carry over, and only width,
  // title and subitem change.
  LVCOLUMN column;
  std::memset(&column, 0, sizeof column);
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  column.fmt = LVCFMT_LEFT;
  column.cx = StoredWidth("PropDescColumnSize", kDescriptionWidth, client.right);
  column.pszText = const_cast<LPSTR>(static_cast<LPCSTR>(property));
  column.cchTextMax = 100;
  if (InsertColumn(0, &column) == -1) return;
  column.cx = StoredWidth("PropDataColumnSize", kValueWidth, client.right);
  column.pszText = const_cast<LPSTR>(static_cast<LPCSTR>(value));
  column.iSubItem = 1;
  if (InsertColumn(1, &column) == -1) return;

  // A throwaway position: the editors are created without WS_VISIBLE, and each BeginEdit moves its
  // editor onto the cell before showing it.
  const RECT start = {0, 0, 100, 100};
  m_pEdit = new CPropertyEdit(this);
  m_pEdit->Create(WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL, start, this, IDC_PROPERTY_EDIT);
  m_pEdit->SetFont(GetFont());
  m_pPicEdit = new CPicEdit(this);
  m_pPicEdit->Create(WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL, start, this, IDC_PROPERTY_PICEDIT);
  CString mask;
  LoadPhoneNumberMask(mask);
  m_pPicEdit->SetMask(mask);
  m_pCombo = new CPropertyComboBox(this);
  m_pCombo->Create(WS_CHILD | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS |
                       CBS_NOINTEGRALHEIGHT,
                   start, this, IDC_PROPERTY_COMBO);
  // Index -1 sets the height of the closed selection field, index 0 that of the rows in the
  // drop-down.
  m_pCombo->SetItemHeight(-1, 10);
  m_pCombo->SetItemHeight(0, 10);
}

// The list works on its own duplicate of the entry and owns it, so the caller's entry is not kept.
// The old duplicate is unsubscribed before it is deleted. Null just empties the list's entries
// under its key.
void CPropertiesListCtrl::SetEntry(ADDR_ENTRY* pEntry) {
  if (m_pEntry) {
    m_pAddressBook->EndNotification(m_wKey, reinterpret_cast<LPARAM>(m_pEntry), 0);
    delete m_pEntry;
    m_pEntry = nullptr;
    // A MAPI entry's values lived in the entry.
    if (m_pMAPIValues) std::memset(m_pMAPIValues, 0, MAPI_VALUE_BUFFER_SIZE);
  }
  if (pEntry == nullptr) {
    if (m_pAddressBook) m_pAddressBook->DeleteEntries(m_wKey, FALSE);
    return;
  }
  m_pEntry = pEntry->Duplicate(m_pAddressBook, m_wKey);
  if (m_pEntry) {
    // TRUE marks the first fill for a new entry; AddrCallback passes FALSE when the same entry has
    // changed.
    m_pEntry->UpdatePropertyListCtrlDisplay(this, TRUE);
    m_pAddressBook->BeginNotification(m_wKey, reinterpret_cast<LPARAM>(m_pEntry), 0);
  }
}

void CPropertiesListCtrl::InsertRows(int nCount) {
  for (int row = 0; row < nCount; ++row) InsertRow(row, 0);
}

// No text is stored in the row. Both cells are marked LPSTR_TEXTCALLBACK, so the control asks for
// their text each time and HandleParentNotify answers from the current columns.
void CPropertiesListCtrl::InsertRow(int nRow, LPARAM lParam) {
  LVITEM item;
  std::memset(&item, 0, sizeof item);
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = nRow;
  item.pszText = LPSTR_TEXTCALLBACK;
  item.lParam = lParam;
  const int index = InsertItem(&item);
  if (index < 0) return;
  // The parameter belongs to the item and not to its subitems, so the mask drops LVIF_PARAM. The
  // row is addressed by the index the control returned, which may differ from the one asked for.
  item.mask = LVIF_TEXT;
  item.iItem = index;
  item.iSubItem = 1;
  SetItem(&item);
}

// Takes the bounds of the whole row and moves the left edge to the start of the value column,
// corrected for horizontal scrolling. With a first column of 140 and a scroll of 30, the left edge
// is 140 + 1 - 30 = 111.
void CPropertiesListCtrl::GetEditRect(RECT& rect, int nRow) {
  std::memset(&rect, 0, sizeof rect);
  GetItemRect(nRow, &rect, LVIR_BOUNDS);
  SCROLLINFO info;
  std::memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  info.fMask = SIF_POS | SIF_RANGE;
  int scrolled = 0;
  if (::GetScrollInfo(m_hWnd, SB_HORZ, &info)) scrolled = info.nPos - info.nMin;
  rect.left = GetColumnWidth(0) + 1 - scrolled;
}

CAddrColumn* CPropertiesListCtrl::GetDataColumn() { return ColumnAt(&m_MAPIColumns, 1); }
CAddrColumn* CPropertiesListCtrl::GetPersonDataColumn() { return ColumnAt(&m_PersonColumns, 1); }
// Unlike the two getters above, this follows the set being shown, so it is null while no set is
// chosen.
CAddrColumn* CPropertiesListCtrl::GetValueColumn() { return ColumnAt(m_pCurrentColumns, 1); }

BOOL CPropertiesListCtrl::IsEditor(CWnd* pWnd) const {
  if (pWnd == nullptr) return FALSE;
  const HWND h = pWnd->m_hWnd;
  return (m_pEdit && h == m_pEdit->m_hWnd) || (m_pPicEdit && h == m_pPicEdit->m_hWnd) ||
                 (m_pCombo && h == m_pCombo->m_hWnd)
             ? TRUE
             : FALSE;
}

LONG WINAPI CPropertiesListCtrl::AddrCallback(LPVOID pSinkObject, tagADDR_NOTIF* pNotif, WORD wKey) {
  DebugOutputString(4, "CPropertiesListCtrl::AddrCallback");
  auto* self = static_cast<CPropertiesListCtrl*>(pSinkObject);
  // Returns 0 for a notification under another key and 1 for one that is the list's own, even if
  // its event changes nothing here.
  if (self == nullptr || pNotif == nullptr || wKey != self->m_wKey) return 0;
  if (pNotif->ulEvent == AB_ENTRY_CHANGED && self->m_pEntry) self->m_pEntry->UpdatePropertyListCtrlDisplay(self, FALSE);
  return 1;
}

// Supplies the text for cells inserted as callbacks: the subitem number picks the column and the
// item number the row. The control reads the string after this returns, so the column must keep it
// alive.
LRESULT CPropertiesListCtrl::HandleParentNotify(UINT, UINT nID, NMHDR* pNotify) {
  if (nID != IDC_PROPERTY_LIST || pNotify == nullptr) return 0;
  if (pNotify->code == LVN_GETDISPINFOA) {
    auto* info = reinterpret_cast<NMLVDISPINFOA*>(pNotify);
    if (CAddrColumn* column = ColumnAt(m_pCurrentColumns, info->item.iSubItem)) {
      info->item.pszText = const_cast<LPSTR>(column->GetText(info->item.iItem));
    }
  }
  return 0;
}

// Paints one row, column by column. Text too wide for its cell loses characters from the end until
// it fits together with "...". If nothing fits, the cell stays empty.
void CPropertiesListCtrl::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  HDC dc = lpDrawItemStruct->hDC;
  const bool enabled = IsWindowEnabled() != FALSE;
  const COLORREF text = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW);
  const COLORREF back = GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE);
  // A change of focus alone needs no repaint, since no focus mark is drawn.
  if (!(lpDrawItemStruct->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return;
  const COLORREF oldText = ::SetTextColor(dc, text);
  const COLORREF oldBack = ::SetBkColor(dc, back);
  RECT cell = lpDrawItemStruct->rcItem;
  const int row = static_cast<int>(lpDrawItemStruct->itemID);
  int index = 0;
  for (POSITION pos = m_pCurrentColumns ? m_pCurrentColumns->GetHeadPosition() : nullptr; pos; ++index) {
    auto* column = static_cast<CAddrColumn*>(m_pCurrentColumns->GetNext(pos));
    const int width = GetColumnWidth(index);
    cell.right = cell.left + width;
    CString shown = column->GetText(row);
    SIZE size{};
    GetTextExtentPoint32A(dc, shown, shown.GetLength(), &size);
    bool shortened = false;
    CString fitted = shown;
    // Two pixels are kept free on each side: a column of 140 leaves 136 for the text, which starts
    // at left + 2.
    while (size.cx > width - 4 && !fitted.IsEmpty()) {
      fitted = fitted.Left(fitted.GetLength() - 1);
      shortened = true;
      CString trial = fitted + "...";
      GetTextExtentPoint32A(dc, trial, trial.GetLength(), &size);
    }
    if (shortened) shown = fitted.IsEmpty() ? CString() : fitted + "...";
    RECT clip = cell;
    // The value cell reaches to the end of the row, so its opaque fill also covers the area right
    // of the last column.
    if (index == 1) clip.right = lpDrawItemStruct->rcItem.right;
    if (index != 1 || enabled) {
      const COLORREF previous = index == 1 ? ::SetTextColor(dc, kValueColour) : text;
      ExtTextOutA(dc, cell.left + 2, cell.top, ETO_CLIPPED | ETO_OPAQUE, &clip, shown, shown.GetLength(), nullptr);
      if (index == 1) ::SetTextColor(dc, previous);
    } else {
      // A disabled list hides its values: the empty string still fills the cell with the
      // background colour.
      ExtTextOutA(dc, cell.left + 2, cell.top, ETO_CLIPPED | ETO_OPAQUE, &clip, "", 0, nullptr);
    }
    cell.left = cell.right;
  }
  ::SetTextColor(dc, oldText);
  ::SetBkColor(dc, oldBack);
}

void CPropertiesListCtrl::OpenEditor(int nRow, BOOL bByClick) {
  const int count = GetItemCount();
  if (count == 0) return;
  // The callers may overshoot. With 12 rows, a request for row 19 opens row 11.
  OpenRowEditor(this, std::clamp(nRow, 0, count - 1), GetValueColumn(), bByClick);
}

// Runs when the list itself gets the focus and hands it on to a row's editor. Focus coming from
// one of the editors opens nothing, which lets the scroll handlers close an editor by focusing the
// list.
void CPropertiesListCtrl::BeginEdit(CWnd* pOldWnd) {
  // The focus coming back when the composer closes opens nothing: its edit is still ending.
  if (IsEditor(pOldWnd) || (m_pEdit && m_pEdit->m_bComposerOpen)) return;
  const HWND old = pOldWnd ? pOldWnd->m_hWnd : nullptr;
  if (!IsShowingPersonRows() && !IsShowingMAPIRows()) {
    HWND parent = ::GetParent(m_hWnd);
    HWND container = parent ? ::GetParent(parent) : nullptr;
    if (container == nullptr) return;
    HWND next = ::GetNextDlgTabItem(container, m_hWnd, FALSE);
    // If the next tab stop is where the focus came from, the user is moving backwards, so the stop
    // before the list is taken instead.
    if (next && next == old) next = ::GetNextDlgTabItem(container, m_hWnd, TRUE);
    if (next && next != m_hWnd) ::SetFocus(next);
    return;
  }
  int row = GetTopIndex();
  HWND parent = ::GetParent(m_hWnd);
  // Entering backwards, from the control after the list, starts at the bottom of the page: with
  // top row 4 and 10 rows per page that is row 13, which OpenEditor limits to the last row.
  if (parent && old && ::GetNextDlgTabItem(parent, m_hWnd, FALSE) == old) row += GetCountPerPage() - 1;
  OpenEditor(row, FALSE);
}

void CPropertiesListCtrl::OnSetFocus(CWnd* pOldWnd) { BeginEdit(pOldWnd); }

// The base handler is not called, so a click selects nothing. The whole row is tested, which means
// a click on the description opens the value's editor too.
void CPropertiesListCtrl::OnLButtonDown(UINT, CPoint point) {
  if (IsShowingMAPIRows()) {
    MsgBoxIds(this, 58, 13, MB_ICONEXCLAMATION);
    return;
  }
  // Only person rows are edited in place: group and entry rows have no value to store.
  if (!IsShowingPersonRows()) return;
  const int top = GetTopIndex();
  // One row beyond the full page is included, because the last row may be only partly visible.
  const int last = std::min(top + GetCountPerPage(), GetItemCount() - 1);
  for (int row = top; row <= last; ++row) {
    RECT bounds{};
    if (!GetItemRect(row, &bounds, LVIR_BOUNDS)) continue;
    if (::PtInRect(&bounds, point)) {
      OpenEditor(row, TRUE);
      return;
    }
  }
}

void CPropertiesListCtrl::OnHScroll(UINT, UINT, CScrollBar*) {
  // Taking the focus away ends the edit and stores its text before the rows move; otherwise the
  // editor would stay behind at its old place.
  if (IsEditor(GetFocus())) SetFocus();
  Default();
}

void CPropertiesListCtrl::OnVScroll(UINT, UINT, CScrollBar*) {
  if (IsEditor(GetFocus())) SetFocus();
  Default();
}

LRESULT CPropertiesListCtrl::OnCtlColorEdit(WPARAM wParam, LPARAM lParam) {
  const HWND edit = reinterpret_cast<HWND>(lParam);
  if ((m_pEdit && edit == m_pEdit->m_hWnd) || (m_pPicEdit && edit == m_pPicEdit->m_hWnd)) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    ::SetTextColor(dc, kValueColour);
    return reinterpret_cast<LRESULT>(SelectObject(dc, GetStockObject(NULL_BRUSH)));
  }
  return Default();
}

// Sends these messages past the list view's own procedure, so its built-in keyboard handling does
// not run. One handler serves both messages, hence the lookup of the current one.
LRESULT CPropertiesListCtrl::OnDefaultKeys(WPARAM, LPARAM) {
  const MSG* msg = GetCurrentMessage();
  return ::DefWindowProcA(m_hWnd, msg->message, msg->wParam, msg->lParam);
}

void CPropertiesListCtrl::OnComboCloseUp() {
  // A choice is stored as soon as the drop-down closes. EndEdit marks the combo idle, so the later
  // loss of focus does not store it again.
  if (m_pCombo) m_pCombo->EndEdit();
}

// The entries are deleted before the key they are filed under is given up. The widths are read
// while the window still has its columns, and go to the names StoredWidth reads at the next
// creation.
void CPropertiesListCtrl::OnDestroy() {
  if (m_wKey != 0 && m_pAddressBook) {
    // The rows' entries (a group's members) go with the rows.
    m_pAddressBook->DeleteEntries(m_wKey, FALSE);
    m_pAddressBook->UnRegister(m_wKey);
  }
  DWORD width = static_cast<DWORD>(GetColumnWidth(0));
  qvhelpSetRegistryUserBinary("\\Contactbook", "PropDescColumnSize", &width, sizeof width);
  width = static_cast<DWORD>(GetColumnWidth(1));
  qvhelpSetRegistryUserBinary("\\Contactbook", "PropDataColumnSize", &width, sizeof width);
  CListCtrl::OnDestroy();
}
