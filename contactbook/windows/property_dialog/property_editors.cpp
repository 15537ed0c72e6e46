// The text editor and the drop-down of the property list.
#include "property_editors.h"

#include <vector>

#include <algorithm>
#include <cstring>
#include <string>

#include "contactbook/addr_columns.h"
#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "contactbook/properties_list_ctrl.h"
#include "contactbook/trace.h"
#include "pic_edit.h"
#include "phone_number_dlg.h"
#include "text/strings.h"
#include "user/dialogs.h"

namespace {

constexpr int kVideoPhoneProperty = 11;

bool ShiftDown() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

// One character of a text (two bytes for a double-byte character) as a string.
std::string CharAt(const char* p) {
  // At the end of the text CharNextA does not advance, so the result is an empty string.
  const char* next = CharNextA(p);
  return std::string(p, static_cast<std::size_t>(next - p));
}

// lstrcmpA compares by the user's locale and not by byte value, so a range follows the locale's
// sort order and may take in letters of the other case.
bool InRange(const std::string& c, const std::string& first, const std::string& last) {
  return lstrcmpA(c.c_str(), first.c_str()) >= 0 && lstrcmpA(c.c_str(), last.c_str()) <= 0;
}

// Moves the focus to the tab stop after (or before) the list among the controls of a window.
BOOL FocusTabStop(HWND hContainer, HWND hList, BOOL bPrevious) {
  if (hContainer == nullptr) return FALSE;
  HWND hNext = GetNextDlgTabItem(hContainer, hList, bPrevious);
  // A window whose only tab stop is the list returns the list itself, which counts as nowhere to
  // go.
  if (hNext == nullptr || hNext == hList) return FALSE;
  SetFocus(hNext);
  return TRUE;
}

}  // namespace

// Turns a key into the row to edit next. The result -2 means the key does not move between rows,
// and -1 that there is no row in that direction. Page keys stop at the ends: from row 3 with a
// page of 10, page up gives row 0.
int NextEditRow(CPropertiesListCtrl* pList, int nRow, UINT nChar, BOOL bShift) {
  const int page = pList->GetCountPerPage();
  const int last = pList->GetItemCount() - 1;
  switch (nChar) {
    case VK_TAB: return pList->GetNextItem(nRow, bShift ? LVNI_ABOVE : LVNI_BELOW);
    case VK_RETURN:
    case VK_DOWN: return pList->GetNextItem(nRow, LVNI_BELOW);
    case VK_UP: return pList->GetNextItem(nRow, LVNI_ABOVE);
    case VK_PRIOR: return std::max(nRow - page, 0);
    case VK_NEXT: return std::min(nRow + page, last);
    default: return -2;
  }
}

// Picks the editor by asking the column what the row holds: number type, phone number or plain
// text. The click flag is set before BeginEdit because BeginEdit sets the focus, and the focus
// handler reads the flag.
void OpenRowEditor(CPropertiesListCtrl* pList, int nRow, CAddrColumn* pColumn, BOOL bByClick) {
  if (pColumn == nullptr) return;
  RECT rect;
  pList->GetEditRect(rect, nRow);
  if (pColumn->IsNumberTypeField(nRow)) {
    pList->GetComboEditor()->BeginEdit(rect, nRow, pColumn);
  } else if (pColumn->IsPhoneNumberField(nRow)) {
    CPicEdit* edit = pList->GetMaskedEditor();
    if (bByClick) edit->m_bOpenedByClick = edit->m_bMouseActivated = TRUE;
    edit->BeginEdit(rect, nRow, pColumn);
  } else {
    CPropertyEdit* edit = pList->GetTextEditor();
    if (bByClick) edit->m_bOpenedByClick = TRUE;
    edit->BeginEdit(rect, nRow, pColumn);
  }
  pList->m_iEditItem = nRow;
}

// ---- CPropertyEdit ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropertyEdit, CEdit)
  ON_WM_KEYDOWN()
  ON_WM_KILLFOCUS()
  ON_WM_GETDLGCODE()
  ON_WM_CHAR()
  ON_MESSAGE(WM_IME_CHAR, OnImeChar)
  ON_WM_MOUSEACTIVATE()
  ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CPropertyEdit::CPropertyEdit(CPropertiesListCtrl* pList) : m_pList(pList) {
  DebugOutputString(4, "CPropertyEdit::CPropertyEdit %p", static_cast<void*>(this));
}

// The first character of the set is its range separator; the rest are single characters and
// ranges. In "-0-9A" the separator is "-", so "5" matches the range 0 to 9 and "A" matches as a
// single. An empty set accepts everything.
BOOL CPropertyEdit::IsInCharSet(const CString& strCharSet, LPCSTR lpszChar) {
  if (strCharSet.IsEmpty()) return TRUE;
  const std::string c(lpszChar ? lpszChar : "");
  const char* set = strCharSet;
  const std::string separator = CharAt(set);
  for (const char* p = CharNextA(set); *p;) {
    const std::string first = CharAt(p);
    const char* q = CharNextA(p);
    std::string last = first;
    // A separator with nothing after it forms no range and is taken as an ordinary character in
    // the next round.
    if (*q && CharAt(q) == separator && *CharNextA(q)) {
      last = CharAt(CharNextA(q));
      p = CharNextA(CharNextA(q));
    } else {
      p = q;
    }
    if (InRange(c, first, last)) return TRUE;
  }
  return FALSE;
}

// The first move gives the edit its size so that its inner margin can be read; the second shifts
// it left by that margin, so the text starts at the cell's edge. With a cell at 141 and a margin
// of 3, the edit starts at 138 and is 3 wider, keeping its right edge.
void CPropertyEdit::PlaceOnCell(const RECT& rect) {
  MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  RECT format{};
  GetRect(&format);
  MoveWindow(rect.left - format.left, rect.top, rect.right - rect.left + format.left, rect.bottom - rect.top);
}

void CPropertyEdit::BeginEdit(RECT rect, int nRow, CAddrColumn* pColumn) {
  // Ending the previous edit hides the window, and losing the focus clears the click flag, so the
  // flag is kept here and restored afterwards.
  const BOOL byClick = m_bOpenedByClick;
  if (m_iItem != -1) EndEdit();
  m_strCharSet.Empty();
  // Typing is restricted only in this row; in the others the emptied set lets every character
  // through.
  if (nRow == 2) m_strCharSet.LoadString(40093);
  m_bOpenedByClick = byClick;
  m_pColumn = pColumn;
  m_iItem = nRow;
  CString text = pColumn->GetString(nRow);
  PlaceOnCell(rect);
  const int limit = pColumn->GetFieldLength(nRow);
  if (limit != 0) LimitText(limit);
  m_strStartText = text;
  SetWindowText(text);
  // From here only the user's changes count as modified, and EndEdit writes nothing for an
  // unmodified text.
  SetModify(FALSE);
  SetFont(m_pList->GetFont());
  Invalidate();
  ShowWindow(SW_SHOW);
  // This must follow the text, because OnSetFocus selects all of it unless the row was opened by a
  // click.
  SetFocus();
}

// Stores a changed text in the column and hides the editor. A row of -1 means no edit is running.
// FALSE means that nothing was ended or that the edit was dropped, and the caller must then not go
// on to another row.
BOOL CPropertyEdit::EndEdit() {
  // While the composer runs this edit is being ended already.
  if (m_iItem == -1 || m_bComposerOpen) return FALSE;
  const int row = m_iItem;
  CAddrColumn* column = m_pColumn;
  if (GetModify()) {
    CString text;
    GetWindowText(text);
    // The video-phone address is a person's row; the same row of a MAPI entry is plain text.
    if (m_pList->IsShowingPersonRows() && PersonPropertyFromRow(m_iItem) == kVideoPhoneProperty) {
      text.TrimLeft();
      text.TrimRight();
      // Only a new, non-empty text without "@" goes to the composer: "5551234" opens it, while
      // "ann@home" or a cleared field is stored as typed.
      if (!text.IsEmpty() && text != m_strStartText && text.Find('@') < 0) {
        CPhoneNumberDlg composer(m_pList);
        composer.m_strNumber = text;
        // While set, this flag keeps OnKillFocus and a nested EndEdit from ending the edit, and
        // keeps the list from opening an editor when the focus returns.
        m_bComposerOpen = TRUE;
        // The composer's loop runs the host's code, which may close the dialog holding this
        // editor or show another entry in its list: the row is then written nowhere.
        const HWND hSelf = m_hWnd;
        const HWND hList = m_pList->m_hWnd;
        // The entry shown is known by its id: a new copy may take the old one's address.
        auto shownID = [this] {
          ADDR_ENTRY* entry = m_pList->GetEntry();
          const BYTE* id = entry ? entry->GetEntryID() : nullptr;
          return id ? std::vector<BYTE>(id, id + entry->GetEntryIDSize()) : std::vector<BYTE>();
        };
        const std::vector<BYTE> shown = shownID();
        const INT_PTR result = composer.DoModal();
        // This object may be gone, so no member may be touched before this test. The handle is a
        // local copy, and since Windows can reuse handles, it must also still map to this very
        // object.
        if (!::IsWindow(hSelf) || CWnd::FromHandlePermanent(hSelf) != this) return FALSE;
        m_bComposerOpen = FALSE;
        if (!::IsWindow(hList) || shownID() != shown || m_pColumn != column) {
          // The edit is dropped: clearing the modified mark and the row keeps the later loss of
          // focus from writing the text.
          SetModify(FALSE);
          m_iItem = -1;
          ShowWindow(SW_HIDE);
          return FALSE;
        }
        text = result == IDCANCEL ? m_strStartText : composer.m_strComposed;
      }
    }
    SetModify(FALSE);
    if (column) column->SetString(row, text);
  }
  // The row is cleared before hiding, because hiding takes the focus away and OnKillFocus calls
  // EndEdit again, which then returns at once.
  m_iItem = -1;
  ShowWindow(SW_HIDE);
  return TRUE;
}

// Returns TRUE when the key has been used up. At the first or last row, Tab leaves the list, while
// the other row keys are swallowed.
BOOL CPropertyEdit::MoveByKey(UINT nChar) {
  const BOOL shift = ShiftDown() ? TRUE : FALSE;
  const int next = NextEditRow(m_pList, m_iItem, nChar, shift);
  if (next == -2) return FALSE;
  if (next == -1) {
    if (nChar == VK_TAB) {
      HWND parent = ::GetParent(m_pList->m_hWnd);
      if (!shift) FocusTabStop(parent, m_pList->m_hWnd, FALSE);
      else FocusTabStop(parent ? ::GetParent(parent) : nullptr, m_pList->m_hWnd, TRUE);
    }
    return TRUE;
  }
  CAddrColumn* column = m_pColumn;
  // After FALSE the editor may already be destroyed, so the method leaves without using a member.
  if (!EndEdit()) return TRUE;
  // Scrolling comes first, because OpenRowEditor computes the cell's position from the present
  // scroll state.
  m_pList->EnsureVisible(next, FALSE);
  OpenRowEditor(m_pList, next, column, FALSE);
  return TRUE;
}

void CPropertyEdit::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (m_iItem != -1 && MoveByKey(nChar)) return;
  CEdit::OnKeyDown(nChar, nRepCnt, nFlags);
}

// Characters below "/" skip the set test, which lets backspace and other control characters
// through along with marks such as "-" and "+". Characters OnImeChar has already tested are not
// tested again. Tab is dropped because OnKeyDown has used it to move.
void CPropertyEdit::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (nChar == VK_TAB) return;
  if (m_nImeChars == 0 && nChar >= '/') {
    const char c[2] = {static_cast<char>(nChar), '\0'};
    if (!IsInCharSet(m_strCharSet, c)) return;
  }
  CEdit::OnChar(nChar, nRepCnt, nFlags);
  if (m_nImeChars > 0) --m_nImeChars;
}

// A double-byte character arrives with its lead byte in the high half, so 0x82A0 becomes the bytes
// 82 A0. One outside the set is discarded by not passing the message on.
LRESULT CPropertyEdit::OnImeChar(WPARAM wParam, LPARAM) {
  char c[3] = {};
  if (wParam & 0xFF00) {
    c[0] = static_cast<char>((wParam >> 8) & 0xFF);
    c[1] = static_cast<char>(wParam & 0xFF);
  } else {
    c[0] = static_cast<char>(wParam & 0xFF);
  }
  if (IsInCharSet(m_strCharSet, c)) {
    ++m_nImeChars;
    Default();
  }
  return 0;
}

void CPropertyEdit::OnKillFocus(CWnd* pNewWnd) {
  // The flag holds for one opening only, so the next row reached by key is selected whole again.
  m_bOpenedByClick = FALSE;
  CEdit::OnKillFocus(pNewWnd);
  if (!m_bComposerOpen) EndEdit();
}

void CPropertyEdit::OnSetFocus(CWnd* pOldWnd) {
  CEdit::OnSetFocus(pOldWnd);
  // Opened by key, the whole text is selected and typing replaces it. After a click the selection
  // is left alone so the mouse can place the caret.
  if (!m_bOpenedByClick) {
    SetSel(0, GetWindowTextLength());
    SendMessage(EM_SCROLLCARET);
  }
}

int CPropertyEdit::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) {
  m_bOpenedByClick = TRUE;
  return CEdit::OnMouseActivate(pDesktopWnd, nHitTest, message);
}

// Without DLGC_WANTTAB the dialog would use Tab itself and it would not reach MoveByKey.
UINT CPropertyEdit::OnGetDlgCode() { return static_cast<UINT>(Default()) | DLGC_WANTTAB; }

// ---- CPropertyComboBox ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropertyComboBox, CComboBox)
  ON_WM_KILLFOCUS()
  ON_WM_DESTROY()
  ON_WM_KEYDOWN()
  ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

CPropertyComboBox::CPropertyComboBox(CPropertiesListCtrl* pList) : m_pList(pList) {
  DebugOutputString(4, "CPropertyComboBox::CPropertyComboBox %p", static_cast<void*>(this));
}

// The list is rebuilt at each opening because the choices depend on the row. It must be filled
// before the current text can be selected in it.
void CPropertyComboBox::BeginEdit(RECT rect, int nRow, CAddrColumn* pColumn) {
  while (DeleteString(0) != CB_ERR) {
  }
  FillPropertyRowList(this, nRow);
  m_pColumn = pColumn;
  m_iItem = nRow;
  CString text = pColumn->GetString(nRow);
  SelectString(-1, text);
  m_strStartText = text;
  // For a drop-down combo the height includes the opened list, so 200 is not the height of the
  // closed field.
  MoveWindow(rect.left, rect.top, rect.right - rect.left, 200);
  ShowWindow(SW_SHOW);
  SetFont(m_pList->GetFont());
  Invalidate();
  SetFocus();
}

// Stores the position of the choice and not its text: the third item is written as "2". The order
// of the filled list is therefore part of what is stored. An unchanged choice writes nothing.
void CPropertyComboBox::EndEdit() {
  if (m_iItem == -1) return;
  const int selection = GetCurSel();
  CString text;
  if (selection != CB_ERR) GetLBText(selection, text);
  if (text != m_strStartText) {
    const int property = PersonPropertyFromRow(m_iItem);
    // The type rows are the odd properties from 13 to 27: 13 and 15 are stored, 14 is not.
    const bool typeRow = property >= 13 && property <= 27 && property % 2 == 1;
    if (typeRow && selection != CB_ERR && m_pColumn) {
      CString value;
      value.Format("%d", selection);
      const int row = m_iItem;
      // Cleared before the write, so that an EndEdit called during it finds no edit running.
      m_iItem = -1;
      m_pColumn->SetString(row, value);
    }
  }
  m_iItem = -1;
  ShowWindow(SW_HIDE);
}

void CPropertyComboBox::OnKillFocus(CWnd* pNewWnd) {
  DebugOutputString(4, "CPropertyComboBox::OnKillFocus\n");
  EndEdit();
  CComboBox::OnKillFocus(pNewWnd);
}

void CPropertyComboBox::OnDestroy() { CComboBox::OnDestroy(); }

// Does for the drop-down what MoveByKey does for the text editor. When Tab leaves the list, the
// choice is stored by OnKillFocus.
void CPropertyComboBox::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (m_iItem != -1) {
    const BOOL shift = ShiftDown() ? TRUE : FALSE;
    const int next = NextEditRow(m_pList, m_iItem, nChar, shift);
    if (next == -1 && nChar == VK_TAB) {
      HWND parent = ::GetParent(m_pList->m_hWnd);
      const BOOL moved = !shift ? FocusTabStop(parent, m_pList->m_hWnd, FALSE)
                                : FocusTabStop(parent ? ::GetParent(parent) : nullptr, m_pList->m_hWnd, TRUE);
      if (moved) return;
    } else if (next >= 0) {
      CAddrColumn* column = m_pColumn;
      EndEdit();
      m_pList->EnsureVisible(next, FALSE);
      OpenRowEditor(m_pList, next, column, FALSE);
    }
  }
  // The arrow and page keys stop here even when no row follows; the combo box would otherwise use
  // them to change its selection.
  if (nChar == VK_UP || nChar == VK_DOWN || nChar == VK_PRIOR || nChar == VK_NEXT) return;
  CComboBox::OnKeyDown(nChar, nRepCnt, nFlags);
}

UINT CPropertyComboBox::OnGetDlgCode() { return static_cast<UINT>(Default()) | DLGC_WANTTAB; }

void CPropertyComboBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) { lpMeasureItemStruct->itemHeight = 12; }

void CPropertyComboBox::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  if (static_cast<int>(lpDrawItemStruct->itemID) == -1) return;
  HDC dc = lpDrawItemStruct->hDC;
  // The highlight shows only while the list is dropped, so the closed field looks like an ordinary
  // cell.
  const bool highlighted = (lpDrawItemStruct->itemState & ODS_SELECTED) && GetDroppedState();
  const COLORREF oldText = ::SetTextColor(dc, GetSysColor(highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  const COLORREF oldBack = ::SetBkColor(dc, GetSysColor(highlighted ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  char text[256] = {};
  const int length = static_cast<int>(SendMessage(CB_GETLBTEXTLEN, lpDrawItemStruct->itemID));
  // The strict comparison leaves room for the terminator: 255 characters fit, while a longer text
  // or a failed length query is drawn as empty.
  if (length >= 0 && length < static_cast<int>(sizeof text)) {
    SendMessage(CB_GETLBTEXT, lpDrawItemStruct->itemID, reinterpret_cast<LPARAM>(text));
  }
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  const RECT& r = lpDrawItemStruct->rcItem;
  // Centres the text: a row from 0 to 12 with a 10-pixel font gives y = 1.
  const int y = (r.top + r.bottom - metrics.tmHeight) / 2;
  // The indent is two horizontal dialog units: a base unit of 8 gives 2 * (8 / 4) = 4 pixels.
  const int x = 2 * (LOWORD(GetDialogBaseUnits()) / 4);
  ExtTextOutA(dc, x, y, ETO_CLIPPED | ETO_OPAQUE, &r, text, static_cast<UINT>(std::strlen(text)), nullptr);
  ::SetTextColor(dc, oldText);
  ::SetBkColor(dc, oldBack);
}
