// The control objects' operations that take more than one message, their owner-draw
// reflection, the image list's handle map and the temporary objects of control windows.
#include "mfc/controls.h"

#include <cctype>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "kernel/memory.h"
#include "mfc/dialog.h"
#include "resources/lookup.h"
#include "thread_state.h"

using qv::mfc::thread_state;

// Implements the control wrappers' calls that need more than a single message: filling item
// structures, sizing text buffers, and passing owner-draw messages on to virtual methods of the
// control object. Most methods keep no state and ask the window itself through SendMessage. Image
// lists differ: they have no window, so a map in the thread's state ties each handle to its
// object, and owned handles must be kept apart from temporary ones. The last function chooses the
// wrapper type for a window that has no object yet, going by its class name.
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNCREATE(CImageList, CObject)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolBarCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

namespace {

// The text of an item whose length comes first: `length` then `get` into a buffer of that size.
template <class Length, class Get>
CString item_text(Length length, Get get) {
  CString text;
  // An error result such as LB_ERR is negative, so a bad index and an empty item both end as an
  // empty string.
  LRESULT n = length();
  if (n <= 0) return text;
  get(text.GetBufferSetLength(static_cast<int>(n)));
  // Without a length, ReleaseBuffer cuts the string at its terminator, which matters because the
  // length message may report more than the text really has.
  text.ReleaseBuffer();
  return text;
}

}  // namespace

// ---- owner draw ---------------------------------------------------------------------------------

namespace {

// The owner-draw messages a control's parent reflects to it; false for any other message.
template <class Control>
bool draw_item(Control& control, UINT message, LPARAM lParam, LRESULT* pResult) {
  // False tells the caller to go on to CWnd::OnChildNotify; true ends the handling there.
  if (message != WM_DRAWITEM) return false;
  control.DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  if (pResult) *pResult = TRUE;
  return true;
}

// The same for list and combo boxes, which also measure, compare and delete their items.
template <class Box>
bool box_item(Box& box, UINT message, LPARAM lParam, LRESULT* pResult) {
  switch (message) {
    case WM_MEASUREITEM:
      box.MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
      break;
    case WM_COMPAREITEM:
      // The comparison's own result is the answer to the message, so this case returns before the
      // common TRUE below could overwrite it. Without pResult there is nowhere to put the order,
      // and CompareItem is not called.
      if (pResult) *pResult = box.CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
      return true;
    case WM_DELETEITEM:
      box.DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
      break;
    default:
      // Drawing is the one message shared with the other controls; anything else comes back false.
      return draw_item(box, message, lParam, pResult);
  }
  if (pResult) *pResult = TRUE;
  return true;
}

}  // namespace

// The base class sees the message only when draw_item did not take it, because || stops at the
// first true value.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return draw_item(*this, message, lParam, pResult) || CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return box_item(*this, message, lParam, pResult) || CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return box_item(*this, message, lParam, pResult) || CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

// Only WM_DRAWITEM is picked out here; measure, compare and delete messages go on to the base
// class, unlike in the list and combo boxes.
BOOL CHeaderCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return draw_item(*this, message, lParam, pResult) || CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return draw_item(*this, message, lParam, pResult) || CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

// ---- standard controls --------------------------------------------------------------------------

int CEdit::GetLine(int nIndex, LPTSTR lpszBuffer, int nMaxLength) const {
  // The buffer must hold at least the WORD written into it below.
  if (!lpszBuffer || nMaxLength < static_cast<int>(sizeof(WORD))) return 0;
  // The size travels in 16 bits, so it is capped first: 70000 would otherwise wrap to 4464.
  const WORD size = static_cast<WORD>(nMaxLength > 0xFFFF ? 0xFFFF : nMaxLength);
  // EM_GETLINE takes the buffer's capacity from its first WORD. memcpy is used because a character
  // buffer need not be aligned for a WORD.
  std::memcpy(lpszBuffer, &size, sizeof size);
  return GetLine(nIndex, lpszBuffer);
}

void CListBox::GetText(int nIndex, CString& rString) const {
  rString = item_text([&] { return SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(nIndex)); },
                      [&](LPTSTR buffer) { SendMessage(LB_GETTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(buffer)); });
}

UINT CListBox::ItemFromPoint(CPoint pt, BOOL& bOutside) const {
  DWORD result = static_cast<DWORD>(SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y)));
  // The reply packs two values: the low word is the nearest item's index, and a nonzero high word
  // means the point lies outside the client area.
  bOutside = HIWORD(result) != 0;
  return LOWORD(result);
}

void CComboBox::GetLBText(int nIndex, CString& rString) const {
  rString = item_text([&] { return SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(nIndex)); },
                      [&](LPTSTR buffer) { SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(buffer)); });
}

// ---- CImageList -----------------------------------------------------------------------------------

CImageList::~CImageList() { DeleteImageList(); }

CImageList* PASCAL CImageList::FromHandle(HIMAGELIST hImageList) {
  qv::mfc::ThreadState* s = thread_state();
  if (!s) return nullptr;
  // The function passed in builds a wrapper that borrows the handle; DeleteTempMap later removes
  // such wrappers.
  return s->image_lists.from_handle(hImageList, [](HIMAGELIST h) {
    auto list = std::make_unique<CImageList>();
    list->m_hImageList = h;
    return list;
  });
}

CImageList* PASCAL CImageList::FromHandlePermanent(HIMAGELIST hImageList) {
  qv::mfc::ThreadState* s = thread_state();
  // Only looks up: unlike FromHandle, it never makes a wrapper for an unknown handle.
  return s && hImageList ? s->image_lists.lookup_permanent(hImageList) : nullptr;
}

void PASCAL CImageList::DeleteTempMap() {
  // The handle is cleared before a temporary goes away, because ~CImageList calls DeleteImageList
  // and would otherwise destroy an image list that the wrapper merely borrowed.
  if (qv::mfc::ThreadState* s = thread_state()) s->image_lists.delete_temporaries([](CImageList& l) { l.m_hImageList = nullptr; });
}

BOOL CImageList::Attach(HIMAGELIST hImageList) {
  qv::mfc::ThreadState* s = thread_state();
  return s && s->image_lists.attach(this, m_hImageList, hImageList);
}

HIMAGELIST CImageList::Detach() {
  qv::mfc::ThreadState* s = thread_state();
  // Even without thread state the handle is given up and m_hImageList cleared, so DeleteImageList
  // still works then.
  return s ? s->image_lists.detach(this, m_hImageList) : std::exchange(m_hImageList, nullptr);
}

BOOL CImageList::Create(LPCTSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask) {
  // The module that holds the bitmap is found first, since the resource need not be in the main
  // program.
  HINSTANCE hInst = AfxFindResourceHandle(lpszBitmapID, RT_BITMAP);
  return Attach(::ImageList_LoadImageA(hInst, lpszBitmapID, cx, nGrow, crMask, IMAGE_BITMAP, 0));
}

BOOL CImageList::DeleteImageList() {
  // Makes a repeated delete harmless, as when the destructor runs after an explicit
  // DeleteImageList.
  if (!m_hImageList) return FALSE;
  // Detach runs first, so neither the map nor this object still holds the handle when it is
  // destroyed.
  return ::ImageList_Destroy(Detach());
}

// ---- CTreeCtrl ------------------------------------------------------------------------------------

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const {
  // The structure starts zeroed, so if the control fills in nothing the answer is FALSE.
  TVITEM item{};
  item.hItem = hItem;
  item.mask = TVIF_CHILDREN;
  GetItem(&item);
  return item.cChildren != 0;
}

BOOL CTreeCtrl::SetItem(HTREEITEM hItem, UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                        UINT nStateMask, LPARAM lParam) {
  TVITEM item{};
  item.hItem = hItem;
  // nMask decides which of the fields below the control reads; the rest may hold anything. The
  // same holds for the insert and list view forms.
  item.mask = nMask;
  // The structure serves both reading and writing, so its pointer is not const; the cast is for
  // the type only, as the text is just read when setting.
  item.pszText = const_cast<LPTSTR>(lpszItem);
  item.iImage = nImage;
  item.iSelectedImage = nSelectedImage;
  item.state = nState;
  item.stateMask = nStateMask;
  item.lParam = lParam;
  return SetItem(&item);
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
  // The control copies at most cchTextMax - 1 characters: grow until the text fits.
  for (int size = 128;; size *= 2) {
    std::string buffer(static_cast<std::size_t>(size), '\0');
    TVITEM item{};
    item.hItem = hItem;
    item.mask = TVIF_TEXT;
    item.pszText = buffer.data();
    item.cchTextMax = size;
    if (!GetItem(&item)) return CString();
    // The control may answer by pointing pszText at text of its own instead of filling the buffer,
    // so the pointer is read back.
    const char* text = item.pszText ? item.pszText : "";
    // Our buffer is searched only up to its size, while text held by the control is taken to be
    // NUL-terminated.
    const std::size_t n = text == buffer.data() ? strnlen(text, buffer.size()) : std::strlen(text);
    // A result of size - 1 characters may have been cut, so only a shorter one is accepted. With
    // 200 characters, the first round gives 127 of 128 and is retried, and the second gives 200,
    // below 255, and is returned. Text at the control's own pointer is already whole. At 1048576
    // bytes the loop ends with whatever fitted.
    if (text != buffer.data() || static_cast<int>(n) < size - 1 || size >= (1 << 20)) return CString(text, static_cast<int>(n));
  }
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const {
  TVITEM item{};
  item.hItem = hItem;
  item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  BOOL ok = GetItem(&item);
  // Both outputs are written whether or not the call worked, so the return value has to be checked
  // before using them.
  nImage = item.iImage;
  nSelectedImage = item.iSelectedImage;
  return ok;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
  TVITEM item{};
  item.hItem = hItem;
  item.mask = TVIF_PARAM;
  GetItem(&item);
  // A failed request yields 0, which looks the same as a stored value of 0.
  return static_cast<DWORD_PTR>(item.lParam);
}

HTREEITEM CTreeCtrl::InsertItem(UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                                UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter) {
  // Parent and position sit outside the item part: hInsertAfter may be a sibling or one of the
  // TVI_ constants.
  TVINSERTSTRUCT tvis{};
  tvis.hParent = hParent;
  tvis.hInsertAfter = hInsertAfter;
  tvis.item.mask = nMask;
  tvis.item.pszText = const_cast<LPTSTR>(lpszItem);
  tvis.item.iImage = nImage;
  tvis.item.iSelectedImage = nSelectedImage;
  tvis.item.state = nState;
  tvis.item.stateMask = nStateMask;
  tvis.item.lParam = lParam;
  return InsertItem(&tvis);
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const {
  TVHITTESTINFO hti{};
  hti.pt = pt;
  HTREEITEM h = HitTest(&hti);
  // The flags say which part of the item or control was hit, and they are filled in even when no
  // item is returned.
  if (pFlags) *pFlags = hti.flags;
  return h;
}

// ---- CListCtrl --------------------------------------------------------------------------------------

BOOL CListCtrl::SetItem(int nItem, int nSubItem, UINT nMask, LPCTSTR lpszItem, int nImage, UINT nState, UINT nStateMask,
                        LPARAM lParam) {
  LVITEM item{};
  item.mask = nMask;
  item.iItem = nItem;
  item.iSubItem = nSubItem;
  item.stateMask = nStateMask;
  item.state = nState;
  item.pszText = const_cast<LPTSTR>(lpszItem);
  item.iImage = nImage;
  item.lParam = lParam;
  return SetItem(&item);
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const {
  LVHITTESTINFO hti{};
  hti.pt = pt;
  int i = HitTest(&hti);
  if (pFlags) *pFlags = hti.flags;
  return i;
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
  LVITEM item{};
  // Only the bits set in nMask change. The item's index goes as a separate argument, so iItem and
  // mask stay zero.
  item.stateMask = nMask;
  item.state = nState;
  return SetItemState(nItem, &item);
}

int CListCtrl::GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const {
  LVITEM item{};
  // The row goes in wParam, so the structure carries just the column and the buffer.
  item.iSubItem = nSubItem;
  item.cchTextMax = nLen;
  item.pszText = lpszText;
  return static_cast<int>(SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
  // The control copies at most cchTextMax - 1 characters: grow until the text fits.
  for (int size = 128;; size *= 2) {
    std::string buffer(static_cast<std::size_t>(size), '\0');
    int n = GetItemText(nItem, nSubItem, buffer.data(), size);
    // The count returned is tested as in the tree's GetItemText: 127 characters from a 128-byte
    // buffer may be a cut text and cause a retry with 256. A negative count passes the test at
    // once and becomes an empty string.
    if (n < size - 1 || size >= (1 << 20)) return CString(buffer.data(), n < 0 ? 0 : n);
  }
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText) {
  LVITEM item{};
  item.iSubItem = nSubItem;
  item.pszText = const_cast<LPTSTR>(lpszText);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
  LVITEM item{};
  item.iItem = nItem;
  item.mask = LVIF_PARAM;
  GetItem(&item);
  return static_cast<DWORD_PTR>(item.lParam);
}

int CListCtrl::InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask, int nImage, LPARAM lParam) {
  // iSubItem stays 0, as an insert creates the row itself; other columns are filled afterwards
  // with SetItemText or SetItem. The index returned can differ from nItem when the control sorts.
  LVITEM item{};
  item.mask = nMask;
  item.iItem = nItem;
  item.state = nState;
  item.stateMask = nStateMask;
  item.pszText = const_cast<LPTSTR>(lpszItem);
  item.iImage = nImage;
  item.lParam = lParam;
  return InsertItem(&item);
}

int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
  LVCOLUMN column{};
  column.mask = LVCF_TEXT | LVCF_FMT;
  column.pszText = const_cast<LPTSTR>(lpszColumnHeading);
  column.fmt = nFormat;
  // -1 stands for "not given": the mask bit is left out, so the control uses its default. Zero
  // can't serve for that, being a valid width and a valid subitem.
  if (nWidth != -1) {
    column.mask |= LVCF_WIDTH;
    column.cx = nWidth;
  }
  if (nSubItem != -1) {
    column.mask |= LVCF_SUBITEM;
    column.iSubItem = nSubItem;
  }
  return InsertColumn(nCol, &column);
}

// ---- CToolTipCtrl ---------------------------------------------------------------------------------

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
  // A tooltip is a popup, so pParentWnd becomes its owner rather than its parent, and it isn't
  // clipped to that window.
  return CWnd::CreateEx(0, TOOLTIPS_CLASS, NULL, WS_POPUP | dwStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, pParentWnd ? pParentWnd->m_hWnd : nullptr, nullptr, nullptr);
}

void CToolTipCtrl::FillInToolInfo(TOOLINFO& ti, CWnd* pWnd, UINT_PTR nIDTool) const {
  // Everything is reset, so callers must set the text, rectangle or module after this call, not
  // before.
  ti = TOOLINFO{};
  ti.cbSize = sizeof ti;
  HWND hWnd = pWnd ? pWnd->m_hWnd : nullptr;
  // A tool is identified by hwnd and uId together, in one of two forms. With nIDTool 0 the tool is
  // the whole window pWnd: uId holds its handle and hwnd its parent. Otherwise it is an area
  // inside pWnd, numbered nIDTool. Later calls must pass the same pWnd and nIDTool that added the
  // tool, or the control won't find it.
  if (nIDTool == 0) {
    ti.hwnd = hWnd ? ::GetParent(hWnd) : nullptr;
    ti.uFlags = TTF_IDISHWND;
    ti.uId = reinterpret_cast<UINT_PTR>(hWnd);
  } else {
    ti.hwnd = hWnd;
    ti.uId = nIDTool;
  }
}

void CToolTipCtrl::GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool) const {
  TOOLINFO ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  char buffer[256] = "";
  ti.lpszText = buffer;
  // wParam tells the control the buffer's size.
  SendMessage(TTM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(&ti));
  // Keeps the buffer terminated even if the text fills it.
  buffer[sizeof buffer - 1] = '\0';
  str = buffer;
}

BOOL CToolTipCtrl::GetToolInfo(LPTOOLINFO lpToolInfo, CWnd* pWnd, UINT_PTR nIDTool) const {
  // The caller's structure is overwritten, including its lpszText. A null lpszText asks for the
  // tool's data without its text; GetText fetches that.
  FillInToolInfo(*lpToolInfo, pWnd, nIDTool);
  return static_cast<BOOL>(SendMessage(TTM_GETTOOLINFO, 0, reinterpret_cast<LPARAM>(lpToolInfo)));
}

void CToolTipCtrl::SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect) {
  TOOLINFO ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  ti.rect = *lpRect;
  SendMessage(TTM_NEWTOOLRECT, 0, reinterpret_cast<LPARAM>(&ti));
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  TOOLINFO ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  // Without a rectangle the area stays empty, which suits a tool that is a whole window.
  if (lpRectTool) ti.rect = *lpRectTool;
  // String resources are stored in blocks of 16, and the resource to look for is the block: for
  // string 1000, (1000 >> 4) + 1 = 63, which holds 992 to 1007.
  ti.hinst = AfxFindResourceHandle(MAKEINTRESOURCE((nIDText >> 4) + 1), RT_STRING);
  // The text stays a resource number, which the control loads from hinst itself.
  ti.lpszText = MAKEINTRESOURCE(nIDText);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  TOOLINFO ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  if (lpRectTool) ti.rect = *lpRectTool;
  ti.lpszText = const_cast<LPTSTR>(lpszText);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool) {
  TOOLINFO ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
}

BOOL CToolTipCtrl::HitTest(CWnd* pWnd, CPoint pt, LPTOOLINFO lpToolInfo) const {
  TTHITTESTINFO hti{};
  hti.hwnd = pWnd ? pWnd->m_hWnd : nullptr;
  hti.pt = pt;
  // The nested structure needs its own size, by which the control recognises its layout.
  hti.ti.cbSize = sizeof(TOOLINFO);
  BOOL hit = static_cast<BOOL>(SendMessage(TTM_HITTEST, 0, reinterpret_cast<LPARAM>(&hti)));
  // On a miss the caller's structure is left untouched.
  if (hit && lpToolInfo) *lpToolInfo = hti.ti;
  return hit;
}

void CToolTipCtrl::UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool) {
  TOOLINFO ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  ti.lpszText = const_cast<LPTSTR>(lpszText);
  SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(UINT nIDText, CWnd* pWnd, UINT_PTR nIDTool) {
  // Unlike AddTool with a number, the string is loaded here and sent as text; it lives until the
  // other overload returns.
  CString text;
  text.LoadString(nIDText);
  UpdateTipText(text, pWnd, nIDTool);
}

// ---- CToolBarCtrl -----------------------------------------------------------------------------------

BOOL CToolBarCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  if (!CWnd::Create(TOOLBARCLASSNAME, NULL, dwStyle, rect, pParentWnd, nID)) return FALSE;
  // The control learns the version of TBBUTTON in use from its size, and must be told before any
  // bitmap or button is added.
  SetButtonStructSize(sizeof(TBBUTTON));
  return TRUE;
}

int CToolBarCtrl::AddBitmap(int nNumButtons, UINT nBitmapID) {
  // With a module given, the second field is a resource number; the overload below passes a null
  // module, which makes it a bitmap handle.
  TBADDBITMAP tbab{AfxFindResourceHandle(MAKEINTRESOURCE(nBitmapID), RT_BITMAP), nBitmapID};
  return static_cast<int>(SendMessage(TB_ADDBITMAP, static_cast<WPARAM>(nNumButtons), reinterpret_cast<LPARAM>(&tbab)));
}

int CToolBarCtrl::AddBitmap(int nNumButtons, HBITMAP hBitmap) {
  TBADDBITMAP tbab{nullptr, reinterpret_cast<UINT_PTR>(hBitmap)};
  return static_cast<int>(SendMessage(TB_ADDBITMAP, static_cast<WPARAM>(nNumButtons), reinterpret_cast<LPARAM>(&tbab)));
}

int CToolBarCtrl::AddString(UINT nStringID) {
  CString text;
  // -1 is also what the control returns on failure, so callers need one test only.
  if (!text.LoadString(nStringID)) return -1;
  std::string strings(static_cast<LPCTSTR>(text));
  strings.push_back('\0');  // the list of strings ends with an empty one
  // "Open" is sent as its four letters and two NULs: the one pushed above and the one that c_str()
  // supplies.
  return AddStrings(strings.c_str());
}

// ---- CProgressCtrl, CRichEditCtrl ---------------------------------------------------------------------

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
  PBRANGE range{};
  // With a structure passed, both limits are filled in; wParam only chooses which one is also
  // returned.
  SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  nLower = range.iLow;
  nUpper = range.iHigh;
}

CString CRichEditCtrl::GetSelText() const {
  CHARRANGE cr{};
  GetSel(cr);
  LONG length = cr.cpMax - cr.cpMin;
  // A negative cpMax means the selection runs to the end of the text: from 10 in a text of 50, the
  // length is 40.
  if (cr.cpMax < 0) length = static_cast<LONG>(GetTextLength()) - cr.cpMin;
  CString text;
  if (length <= 0) return text;
  LRESULT n = SendMessage(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(text.GetBufferSetLength(static_cast<int>(length))));
  // The count is held between 0 and the length requested, so the string never claims more than its
  // buffer.
  text.ReleaseBuffer(n < 0 ? 0 : (n > length ? length : static_cast<int>(n)));
  return text;
}

// ---- temporary objects of control windows ---------------------------------------------------------

std::unique_ptr<CWnd> qv::mfc::make_temporary_window(HWND hWnd) {
  // If the name can't be read it stays empty, matches nothing below and yields a plain CWnd.
  char name[64] = "";
  ::GetClassNameA(hWnd, name, sizeof name);
  std::string key(name);
  // Window class names ignore case, so "Button" and "BUTTON" must compare equal.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::unique_ptr<CWnd> wnd;
  // Whole names are compared, so a control registered under another name gets a plain CWnd, even
  // if it behaves like one of these.
  if (key == "button") wnd = std::make_unique<CButton>();
  else if (key == "edit") wnd = std::make_unique<CEdit>();
  else if (key == "static") wnd = std::make_unique<CStatic>();
  else if (key == "listbox") wnd = std::make_unique<CListBox>();
  else if (key == "combobox") wnd = std::make_unique<CComboBox>();
  else if (key == "scrollbar") wnd = std::make_unique<CScrollBar>();
  else if (key == "systreeview32") wnd = std::make_unique<CTreeCtrl>();
  else if (key == "syslistview32") wnd = std::make_unique<CListCtrl>();
  else if (key == "sysheader32") wnd = std::make_unique<CHeaderCtrl>();
  else if (key == "systabcontrol32") wnd = std::make_unique<CTabCtrl>();
  else if (key == "toolbarwindow32") wnd = std::make_unique<CToolBarCtrl>();
  else if (key == "tooltips_class32") wnd = std::make_unique<CToolTipCtrl>();
  else if (key == "msctls_progress32") wnd = std::make_unique<CProgressCtrl>();
  else if (key == "richedit" || key == "richedit20a") wnd = std::make_unique<CRichEditCtrl>();
  else if (key == "#32770") wnd = std::make_unique<CDialog>();
  else wnd = std::make_unique<CWnd>();
  // The handle is stored directly, without subclassing, so the window keeps its own procedure.
  wnd->m_hWnd = hWnd;
  return wnd;
}
