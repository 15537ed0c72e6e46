// The phone list's toolbar and its two drop-down boxes.
#include "phone_list_toolbar.h"

#include <cstring>

#include "contactbook/address_book.h"
#include "gdi/gdi.h"
#include "kernel/environment.h"

namespace {

// One buffer for every toolbar's tool tip text: a request overwrites the previous text.
char g_szToolTip[512];

// The masked value is folded to TRUE or FALSE, so callers get the same answer whichever bit they
// test.
BOOL InterfaceBit(DWORD bit) { return (GetDatabaseApp()->m_dwInterface & bit) ? TRUE : FALSE; }

}  // namespace

int PhoneListToolBarFont(BOOL* pbNewShell) {
  // GetVersion keeps the major version in the low byte of the low word and the minor in the high
  // byte: 0x3303 (3.51) gives 3 and so the older font.
  const BOOL newShell = LOBYTE(LOWORD(::GetVersion())) >= 4;
  if (pbNewShell) *pbNewShell = newShell;
  return newShell ? DEFAULT_GUI_FONT : ANSI_VAR_FONT;
}

// ---- CToolBarComboBox -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CToolBarComboBox, CComboBox)
  ON_WM_CREATE()
END_MESSAGE_MAP()

int CToolBarComboBox::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  // The base class goes first, and -1 makes the window's creation fail.
  if (CComboBox::OnCreate(lpCreateStruct) == -1) return -1;
  m_nFontObject = PhoneListToolBarFont(&m_bNewShell);
  // A stock font belongs to the system, so nothing here deletes it.
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(m_nFontObject)), FALSE);
  return 0;
}

// The toolbar registers the boxes without TTF_SUBCLASS, so their tips appear only if mouse
// messages are relayed to the toolbar's tip control. The box still handles each message itself.
LRESULT CToolBarComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) {
    HWND parent = ::GetParent(m_hWnd);
    HWND tips = parent ? reinterpret_cast<HWND>(::SendMessageA(parent, TB_GETTOOLTIPS, 0, 0)) : nullptr;
    if (tips) {
      MSG msg{m_hWnd, message, wParam, lParam, 0, {0, 0}};
      ::SendMessageA(tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    }
  }
  return CComboBox::WindowProc(message, wParam, lParam);
}

void CToolBarComboBox::GetText(CString& strText) const {
  const int index = GetCurSel();
  if (index == CB_ERR) GetWindowText(strText);
  else GetLBText(index, strText);
}

void CToolBarComboBox::SelectText(LPCTSTR lpszText, BOOL bExact) {
  // Starting at -1 searches the list from its first item.
  const int index = bExact ? FindStringExact(-1, lpszText) : FindString(-1, lpszText);
  // CB_ERR is -1, which clears the selection and the edit field with it; the text therefore has to
  // be set afterwards.
  SetCurSel(index);
  if (index == CB_ERR) SetWindowText(lpszText);
}

BOOL CToolBarComboBox::LimitText(int nMaxChars) {
  if (!SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(nMaxChars))) return FALSE;
  m_nLimitText = nMaxChars;
  return TRUE;
}

// ---- CPhoneListToolBar ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPhoneListToolBar, CToolBarCtrl)
  ON_WM_CREATE()
END_MESSAGE_MAP()

CPhoneListToolBar::CPhoneListToolBar() {
  // The font is measured on the screen's DC because the toolbar has no window yet, and OnCreate
  // needs the sizes for the boxes.
  m_nFontObject = PhoneListToolBarFont(&m_bNewShell);
  HDC screen = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(screen, ::GetStockObject(m_nFontObject));
  TEXTMETRICA metrics;
  std::memset(&metrics, 0, sizeof metrics);
  ::GetTextMetricsA(screen, &metrics);
  ::SelectObject(screen, old);
  ::ReleaseDC(nullptr, screen);
  m_sizeChar.cx = metrics.tmAveCharWidth;
  m_sizeChar.cy = metrics.tmHeight;
}

int CPhoneListToolBar::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CToolBarCtrl::OnCreate(lpCreateStruct) == -1) return -1;
  const DWORD style = WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;
  // A drop-down box's creation height includes its open list. With characters of 5 by 13 pixels
  // this asks for 75 by 182.
  const RECT view{0, 0, 15 * m_sizeChar.cx, 14 * m_sizeChar.cy};
  if (!m_cbView.Create(style | WS_CHILD, view, this, IDC_VIEW_FILTER_BOX)) return -1;
  // The box is hidden, not left out, so PlaceCombos and the tool tips below still have a window to
  // work with.
  if (InterfaceBit(2)) {
    m_cbView.ShowWindow(SW_HIDE);
    m_cbView.EnableWindow(FALSE);
  }
  const RECT sort{0, 0, 18 * m_sizeChar.cx, 10 * m_sizeChar.cy};
  if (!m_cbSort.Create(style | WS_CHILD, sort, this, IDC_SORT_BOX)) return -1;
  if (HWND tips = reinterpret_cast<HWND>(SendMessage(TB_GETTOOLTIPS))) {
    for (CToolBarComboBox* box : {&m_cbView, &m_cbSort}) {
      TOOLINFOA info;
      std::memset(&info, 0, sizeof info);
      info.cbSize = sizeof info;
      // TTF_IDISHWND makes uId a window handle. The text is a string resource whose number equals
      // the box's control ID.
      info.uFlags = TTF_IDISHWND | TTF_CENTERTIP;
      info.hwnd = m_hWnd;
      info.uId = reinterpret_cast<UINT_PTR>(box->m_hWnd);
      info.hinst = AfxGetResourceHandle();
      info.lpszText = MAKEINTRESOURCEA(box->GetDlgCtrlID());
      ::SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    }
  }
  return 0;
}

// The first call may insert separators and shift later buttons, so nID2's index is looked up only
// afterwards. nID1's button must stand before nID2's, or the second call would push it away from
// its box.
void CPhoneListToolBar::PlaceCombos(UINT nID1, UINT nID2) {
  PlaceCombo(m_cbView, nID1);
  PlaceCombo(m_cbSort, nID2);
}

void CPhoneListToolBar::PlaceCombo(CToolBarComboBox& box, UINT nID) {
  RECT boxRect{}, separator{}, client{};
  box.GetWindowRect(&boxRect);
  const int boxHeight = boxRect.bottom - boxRect.top;
  const int boxWidth = boxRect.right - boxRect.left;
  // Item 0 serves as the measure of a separator's width, so the row has to begin with one.
  GetItemRect(0, &separator);
  const int separatorWidth = separator.right - separator.left;
  GetClientRect(&client);
  const int barHeight = client.bottom - client.top;
  int index = static_cast<int>(CommandToIndex(nID));
  // An unknown command gives -1 and the first button has no item before it; in both cases the box
  // stays where it is.
  if (index < 1) return;
  RECT before{};
  GetItemRect(index - 1, &before);
  box.SetWindowPos(nullptr, before.left, (barHeight - boxHeight) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  const int right = before.left + boxWidth;
  // Separators are inserted until the button clears the box by half a separator. With width 8, a
  // box from 10 to 85 and the button at 18, nine of them move it to 90, past the needed 89. The
  // index follows the button as it moves.
  for (;;) {
    RECT item{};
    if (!GetItemRect(index, &item) || item.left - right >= separatorWidth / 2) break;
    TBBUTTON button;
    std::memset(&button, 0, sizeof button);
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = TBSTYLE_SEP;
    if (!InsertButton(index, &button)) break;
    ++index;
  }
}

LRESULT CPhoneListToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The boxes are children of the toolbar, so their notifications arrive here first.
  if (message == WM_COMMAND && OnCommand(wParam, lParam)) return 0;
  if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->code == TTN_NEEDTEXTA) {
      auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
      // Emptied first, so an ID without a string shows no leftover text.
      g_szToolTip[0] = '\0';
      ::LoadStringA(AfxGetResourceHandle(), static_cast<UINT>(header->idFrom), g_szToolTip, sizeof g_szToolTip);
      // The tip control reads this pointer after the handler has returned, so the buffer cannot be
      // a local one.
      info->lpszText = g_szToolTip;
    }
  }
  return CToolBarCtrl::WindowProc(message, wParam, lParam);
}
