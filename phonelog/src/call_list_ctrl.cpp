// The call list of the log window.
#include "call_list_ctrl.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "call_watch.h"
#include "columns.h"
#include "message_boxes.h"
#include "mfc/app.h"
#include "mfc/dc.h"
#include "mfc/menu.h"
#include "registry/registry.h"
#include "resource_text.h"
#include "text/strings.h"
#include "user_settings.h"

namespace {

constexpr char kPhonelogKey[] = "\\Phonelog";
constexpr int kColumnCount = 11;
constexpr int kDefaultWidths[kColumnCount] = {27, 27, 27, 27, 110, 106, 103, 75, 75, 75, 100};
constexpr int kTitleLimit = 51;
constexpr int kCellIndent = 7;
constexpr int kCellMargin = 14;  // a text must fit the column width minus this

CString ColWidthValue(int nColumn) {
  CString name;
  name.Format("ColWidth%d", nColumn);
  return name;
}


void* SinkPointer() {
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(&CCallLogListCtrl::CallLogListSink));
}

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int CompareTexts(const CString& a, const CString& b) { return Sign(::lstrcmpiA(a, b)); }

int CompareFlags(bool has1, bool has2) {
  if (has1 == has2) return 0;
  return has1 ? -1 : 1;
}

int CompareLongs(LONG a, LONG b) { return a < b ? -1 : (a > b ? 1 : 0); }

// A text that fits width pixels: characters are taken off its end until the rest and "..."
// fit; nothing is left when not even one character does.
CString FitText(CDC& dc, const CString& text, int width) {
  if (dc.GetTextExtent(text).cx <= width) return text;
  const char* start = text;
  const char* end = start + text.GetLength();
  while (end > start) {
    end = ::CharPrevA(start, end);
    CString shortened = CString(start, static_cast<int>(end - start)) + "...";
    if (end > start && dc.GetTextExtent(shortened).cx <= width) return shortened;
  }
  return CString();
}

// A text field within its width, as FieldText reads it.
std::string_view FieldView(const char* field, size_t width) { return std::string_view(field, strnlen(field, width)); }

// One sort of the rows: each row's collation key made once, found again by its call when the
// control compares two rows. The order is CompareCalls' (or its reverse): the same comparison of
// the same texts (lstrcmpiA's, which ends a text at its first NUL). Rows the keys do not know are
// compared by CompareCalls itself.
class RowKeys {
 public:
  RowKeys(int nColumn, bool bDescending) : column_(nColumn), descending_(bDescending), maker_(NORM_IGNORECASE) {}

  // Whether the column compares texts, which keys make cheaper.
  static bool Keyed(int nColumn) { return nColumn == 4 || nColumn == 5 || nColumn == 8 || nColumn == 9 || nColumn == 10; }

  void Reserve(size_t rows) {
    size_t capacity = 16;
    while (capacity < 2 * rows) capacity *= 2;
    slots_.assign(capacity, Slot{});
    places_.assign(capacity, Place{});
    mask_ = capacity - 1;
    bytes_.reserve(rows * 24);
  }

  void Add(CCLogInfo* pCall) {
    // The table stays at most half full, so that every search ends; a row past that is compared
    // by CompareCalls.
    if (slots_.empty() || 2 * (used_ + 1) > slots_.size()) return;
    const size_t at = Find(reinterpret_cast<LPARAM>(pCall));
    Slot& slot = slots_[at];
    if (slot.call) return;
    const size_t offset = bytes_.size();
    tagCLOGINFO* info = pCall->GetInfo();
    switch (column_) {
      case 4: maker_.append(FieldView(info->TextB, sizeof info->TextB), bytes_); break;
      case 5: maker_.append(FieldView(info->TextA, sizeof info->TextA), bytes_); break;
      case 9: maker_.append(FieldView(info->TextC, sizeof info->TextC), bytes_); break;
      case 8: {
        // A handful of results: each one's text and key are made once.
        auto found = results_.find(info->Result);
        if (found == results_.end()) {
          std::string key;
          const CString text = LoadIndexedString(IDS_CLOG_RESULT_BASE, static_cast<LONG>(info->Result));
          maker_.append(static_cast<LPCTSTR>(text), key);
          found = results_.emplace(info->Result, std::move(key)).first;
        }
        bytes_ += found->second;
        break;
      }
      case 10: maker_.append(static_cast<LPCTSTR>(*pCall->GetComments()), bytes_); break;
      default: return;
    }
    slot.call = reinterpret_cast<LPARAM>(pCall);
    ++used_;
    const std::string_view key = std::string_view(bytes_).substr(offset);
    slot.head = Head(key);
    slot.next = Head(key.size() > 8 ? key.substr(8) : std::string_view());
    places_[at] = {offset, bytes_.size() - offset};
  }

  static int CALLBACK Compare(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
    return reinterpret_cast<const RowKeys*>(lParamSort)->Compare(lParam1, lParam2);
  }

 private:
  // A comparison reads the slots of its two rows, where nearly every comparison ends: texts such
  // as numbers often share their first few characters.
  struct Slot {
    LPARAM call = 0;    // 0: free
    uint64_t head = 0;  // the key's first eight bytes, big-endian
    uint64_t next = 0;  // its next eight
  };
  struct Place {
    size_t offset = 0, length = 0;  // of the whole key in bytes_
  };

  static uint64_t Head(std::string_view key) {
    uint64_t head = 0;
    for (size_t i = 0; i < 8; ++i) head = (head << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
    return head;
  }

  // The call's slot, or the free one where it would go.
  size_t Find(LPARAM call) const {
    size_t at = (static_cast<uint64_t>(call) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & mask_;
    while (slots_[at].call != call && slots_[at].call) at = (at + 1) & mask_;
    return at;
  }

  int Compare(LPARAM lParam1, LPARAM lParam2) const {
    const size_t a = slots_.empty() ? 0 : Find(lParam1), b = slots_.empty() ? 0 : Find(lParam2);
    int result;
    if (slots_.empty() || !slots_[a].call || !slots_[b].call) {
      result = CCallLogListCtrl::CompareCalls(lParam1, lParam2, column_);
    } else if (slots_[a].head != slots_[b].head) {
      result = slots_[a].head < slots_[b].head ? -1 : 1;
    } else if (slots_[a].next != slots_[b].next) {
      result = slots_[a].next < slots_[b].next ? -1 : 1;
    } else {
      const std::string_view keys(bytes_);
      result = Sign(keys.substr(places_[a].offset, places_[a].length).compare(keys.substr(places_[b].offset, places_[b].length)));
    }
    return descending_ ? -result : result;
  }

  int column_;
  bool descending_;
  qv::text::CollationKeys maker_;
  std::vector<Slot> slots_;
  std::vector<Place> places_;
  size_t mask_ = 0, used_ = 0;
  std::string bytes_;  // every key, one after another
  std::map<DWORD, std::string> results_;
};

}  // namespace

BEGIN_MESSAGE_MAP(CCallLogListCtrl, CListCtrl)
  ON_WM_SIZE()
  ON_WM_RBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CCallLogListCtrl::CCallLogListCtrl(CCallLog* pCallLog) : m_pCallLog(pCallLog) {
  m_pCallLog->Register(SinkPointer(), this);

  // Only a column the list has can be sorted by.
  const LONG stored = GetUserLong(m_pCallLog, "LastColSorted", 4);
  m_nSortedColumn = stored >= 0 && stored < kColumnCount ? static_cast<int>(stored) : 4;

  if (!m_pCallLog->GetRegText(HKEY_CURRENT_USER, kPhonelogKey, "LastLineDesc", m_strLineFilter)) {
    CString configuration;
    if (!m_pCallLog->GetRegText(HKEY_CURRENT_USER, "\\Configurations", "Current Configuration", configuration))
      configuration = "Default";
    if (!m_pCallLog->GetRegText(HKEY_CURRENT_USER, "\\Configurations\\" + configuration, "TapiLineName",
                                m_strLineFilter))
      m_strLineFilter.Empty();
  }
}

CCallLogListCtrl::~CCallLogListCtrl() {
  SetUserLong(m_pCallLog, "LastColSorted", m_nSortedColumn);
  m_pCallLog->SetRegText(HKEY_CURRENT_USER, kPhonelogKey, "LastLineDesc", m_strLineFilter);
  if (m_hWnd) {
    for (int n = 0; n < m_pCallLog->GetNumbDataElements(); ++n) SetUserLong(m_pCallLog, ColWidthValue(n), GetColumnWidth(n));
    DestroyWindow();
  }
  m_pCallLog->UnRegister(SinkPointer());
}

BOOL CCallLogListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  if (!CListCtrl::Create(dwStyle, rect, pParentWnd, nID)) return FALSE;

  HINSTANCE saved = AfxGetResourceHandle();
  AfxSetResourceHandle(GetResourceModule());
  const BOOL made = m_ImageList.Create(IDB_CLOG_SMALL_IMAGES, 16, 0, RGB(255, 0, 255));
  AfxSetResourceHandle(saved);
  if (!made || m_ImageList.GetImageCount() < 7) {
    DestroyWindow();
    return FALSE;
  }
  SetImageList(&m_ImageList, LVSIL_SMALL);

  int n = 0;
  for (POSITION pos = m_pCallLog->GetColumnList().GetHeadPosition(); pos; ++n) {
    auto* pColumn = static_cast<CCLogColumn*>(m_pCallLog->GetColumnList().GetNext(pos));
    int width = static_cast<int>(GetUserLong(m_pCallLog, ColWidthValue(n), n < kColumnCount ? kDefaultWidths[n] : 100));
    if (width == 0) width = 100;
    if (InsertColumn(n, pColumn->GetTitle().Left(kTitleLimit), LVCFMT_LEFT, width, n) < 0) break;
  }

  for (POSITION pos = m_pCallLog->GetCallList().GetHeadPosition(); pos;) {
    auto* pCall = static_cast<CCLogInfo*>(m_pCallLog->GetCallList().GetNext(pos));
    if (ShowsLine(pCall)) AppendCall(pCall);
  }
  SortByColumn(m_nSortedColumn);
  return TRUE;
}

void CCallLogListCtrl::SetLineFilter(const CString& line) {
  m_strLineFilter = line;
  DeleteAllItems();
  for (POSITION pos = m_pCallLog->GetCallList().GetHeadPosition(); pos;) {
    auto* pCall = static_cast<CCLogInfo*>(m_pCallLog->GetCallList().GetNext(pos));
    if (ShowsLine(pCall)) AppendCall(pCall);
  }
}

BOOL CCallLogListCtrl::ShowsLine(CCLogInfo* pCall) const { return LineNameOf(pCall) == m_strLineFilter; }

void CCallLogListCtrl::AppendCall(CCLogInfo* pCall) {
  const int nItem = InsertItem(LVIF_TEXT | LVIF_PARAM, GetItemCount(), LPSTR_TEXTCALLBACK, 0, 0, 0,
                               reinterpret_cast<LPARAM>(pCall));
  if (nItem < 0) return;
  for (int n = 1; n < m_pCallLog->GetNumbDataElements(); ++n) SetItemText(nItem, n, LPSTR_TEXTCALLBACK);
}

int CCallLogListCtrl::FindCall(CCLogInfo* pCall) const {
  LVFINDINFO find = {};
  find.flags = LVFI_PARAM;
  find.lParam = reinterpret_cast<LPARAM>(pCall);
  return FindItem(&find);
}

CCLogInfo* CCallLogListCtrl::GetCall(int nItem) const {
  if (nItem < 0 || nItem >= GetItemCount()) return nullptr;
  return reinterpret_cast<CCLogInfo*>(GetItemData(nItem));
}

CCLogColumn* CCallLogListCtrl::Column(int nColumn) const {
  CObList& columns = m_pCallLog->GetColumnList();
  POSITION pos = nColumn >= 0 ? columns.FindIndex(nColumn) : nullptr;
  return pos ? static_cast<CCLogColumn*>(columns.GetAt(pos)) : nullptr;
}

void CCallLogListCtrl::SortByColumn(int nColumn) {
  CCLogColumn* pColumn = Column(nColumn);
  if (!pColumn) return;
  if (!RowKeys::Keyed(nColumn)) {
    SortItems(pColumn->IsAscending() ? &CompareCalls : &CallLogCompareProc, static_cast<DWORD_PTR>(nColumn));
    return;
  }
  // A text column: CompareCalls would make two collation keys in every comparison.
  // The rows are the calls of the shown line: their keys are made from the log's list.
  RowKeys keys(nColumn, !pColumn->IsAscending());
  keys.Reserve(static_cast<size_t>(GetItemCount()));
  const std::string_view line(m_strLineFilter, static_cast<size_t>(m_strLineFilter.GetLength()));
  for (POSITION pos = m_pCallLog->GetCallList().GetHeadPosition(); pos;) {
    auto* pCall = static_cast<CCLogInfo*>(m_pCallLog->GetCallList().GetNext(pos));
    if (FieldView(pCall->GetInfo()->LineName, sizeof pCall->GetInfo()->LineName) == line) keys.Add(pCall);
  }
  SortItems(&RowKeys::Compare, reinterpret_cast<DWORD_PTR>(&keys));
}

int CALLBACK CCallLogListCtrl::CompareCalls(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
  auto* pCall1 = reinterpret_cast<CCLogInfo*>(lParam1);
  auto* pCall2 = reinterpret_cast<CCLogInfo*>(lParam2);
  tagCLOGINFO* a = pCall1->GetInfo();
  tagCLOGINFO* b = pCall2->GetInfo();
  switch (lParamSort) {
    case 0:
      if (a->Direction == b->Direction) return 0;
      return a->Direction == 0 ? -1 : 1;
    case 1: return CompareFlags(pCall1->HasActivity(1 | 8), pCall2->HasActivity(1 | 8));
    case 2: return CompareFlags(pCall1->HasActivity(2 | 4), pCall2->HasActivity(2 | 4));
    case 3: return CompareFlags(pCall1->HasActivity(32), pCall2->HasActivity(32));
    case 4: return CompareTexts(CLOG_FIELD_TEXT(*a, TextB), CLOG_FIELD_TEXT(*b, TextB));
    case 5: return CompareTexts(CLOG_FIELD_TEXT(*a, TextA), CLOG_FIELD_TEXT(*b, TextA));
    case 9: return CompareTexts(CLOG_FIELD_TEXT(*a, TextC), CLOG_FIELD_TEXT(*b, TextC));
    case 6: return CompareLongs(a->CallTime, b->CallTime);
    case 7: return CompareLongs(a->Duration, b->Duration);
    case 8:
      return CompareTexts(LoadIndexedString(IDS_CLOG_RESULT_BASE, static_cast<LONG>(a->Result)),
                          LoadIndexedString(IDS_CLOG_RESULT_BASE, static_cast<LONG>(b->Result)));
    case 10: return CompareTexts(*pCall1->GetComments(), *pCall2->GetComments());
    default: return 0;
  }
}

int CALLBACK CCallLogListCtrl::CallLogCompareProc(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
  return -CompareCalls(lParam1, lParam2, lParamSort);
}

int WINAPI CCallLogListCtrl::CallLogListSink(CCLogInfo* pCall, DWORD dwReason, void* pContext) {
  auto* pList = static_cast<CCallLogListCtrl*>(pContext);
  if (!pList) return 0;
  if (!pList->m_hWnd) return 1;
  switch (dwReason) {
    case CLOG_NOTIFY_DELETED:
      if (int nItem = pList->FindCall(pCall); nItem >= 0) pList->DeleteItem(nItem);
      break;
    case CLOG_NOTIFY_UPDATED:
      if (int nItem = pList->FindCall(pCall); nItem >= 0) pList->RedrawItems(nItem, nItem);
      break;
    case CLOG_NOTIFY_ADDED:
      if (pCall && pList->ShowsLine(pCall) && pList->FindCall(pCall) < 0) pList->AppendCall(pCall);
      break;
    case CLOG_NOTIFY_CLEARED:
      pList->DeleteAllItems();
      break;
  }
  return 1;
}

void CCallLogListCtrl::DeleteSelectedCalls() {
  const int nFirst = GetNextItem(-1, LVNI_SELECTED);
  if (nFirst < 0) return;
  CString question, caption;
  LoadResString(IDS_CLOG_DELETE_QUESTION, question);
  LoadResString(IDS_CLOG_QUESTION_CAPTION, caption);

  // Each question runs the host's code: the window may close, any call may go, rows may move.
  const HWND hList = m_hWnd;
  CCallLog* pCallLog = m_pCallLog;
  std::set<LONG> asked;
  for (int nItem = nFirst; nItem >= 0;) {
    const int count = GetItemCount();
    CCLogInfo* pCall = GetCall(nItem);
    if (!pCall) break;
    asked.insert(pCall->GetID());
    qv::phonelog::CallWatch watch(pCall);
    const bool yes = MsgBox(this, question, caption, MB_YESNO) == IDYES;
    if (!::IsWindow(hList)) return;  // this list is gone with its window
    int expected = count;
    if (yes && !watch.gone()) {
      pCallLog->Delete(pCall->GetInfo());
      --expected;
    }
    // Only the row just deleted went: the next selected row may now stand at its place. Any other
    // change starts the scan again from the top, past the rows already asked about.
    int from = -1;
    if (GetItemCount() == expected) from = expected < count ? nItem - 1 : nItem;
    nItem = GetNextItem(from, LVNI_SELECTED);
    while (nItem >= 0 && GetCall(nItem) && asked.count(GetCall(nItem)->GetID()))
      nItem = GetNextItem(nItem, LVNI_SELECTED);
  }
  if (nFirst < GetItemCount()) SetItemState(nFirst, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

LRESULT CCallLogListCtrl::OnFrameNotify(UINT message, WPARAM, LPARAM lParam) {
  if (message == CLOG_MSG_WININICHANGED) {
    if (CHeaderCtrl* pHeader = GetHeaderCtrl()) {
      pHeader->Invalidate();
      pHeader->UpdateWindow();
    }
    return 0;
  }
  if (message != WM_NOTIFY || !m_hWnd) return 0;
  auto* pHeader = reinterpret_cast<NMHDR*>(lParam);
  if (!pHeader || pHeader->idFrom != IDC_CLOG_LIST) return 0;

  switch (pHeader->code) {
    case LVN_KEYDOWN:
      if (reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey == VK_DELETE) DeleteSelectedCalls();
      break;
    case LVN_GETDISPINFO: {
      auto* pInfo = reinterpret_cast<NMLVDISPINFO*>(lParam);
      CCLogInfo* pCall = GetCall(pInfo->item.iItem);
      CCLogColumn* pColumn = Column(pInfo->item.iSubItem);
      if (pCall && pColumn && (pInfo->item.mask & LVIF_TEXT))
        pInfo->item.pszText = const_cast<LPTSTR>(pColumn->GetTextPtr(pCall->GetInfo(), pCall->GetComments()));
      break;
    }
    case LVN_COLUMNCLICK: {
      const int nColumn = reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem;
      if (CCLogColumn* pColumn = Column(nColumn)) {
        pColumn->SetAscending(!pColumn->IsAscending());
        if (CHeaderCtrl* pHeaderCtrl = GetHeaderCtrl()) {
          pHeaderCtrl->Invalidate();
          pHeaderCtrl->UpdateWindow();
        }
        SortByColumn(nColumn);
        m_nSortedColumn = nColumn;
      }
      break;
    }
  }
  return 0;
}

void CCallLogListCtrl::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
  CCLogInfo* pCall = reinterpret_cast<CCLogInfo*>(lpDrawItemStruct->itemData);
  if (!pDC || !pCall) return;
  const CRect row(lpDrawItemStruct->rcItem);
  const bool selected = (lpDrawItemStruct->itemState & ODS_SELECTED) != 0;
  const COLORREF background = ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  const COLORREF foreground = ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);

  CFont font;
  CFont* pOldFont = nullptr;
  CString face;
  if (LoadResString(IDS_CLOG_ROW_FONT_FACE, face)) {
    CString charset, height;
    LoadResString(IDS_CLOG_ROW_FONT_CHARSET, charset);
    const int nHeight = LoadResString(IDS_CLOG_ROW_FONT_HEIGHT, height) ? std::atoi(height) : row.Height();
    if (font.CreateFont(nHeight, 0, 0, 0, 100, FALSE, FALSE, FALSE, static_cast<BYTE>(std::atoi(charset)),
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face))
      pOldFont = pDC->SelectObject(&font);
  }

  CRect client;
  GetClientRect(&client);
  pDC->FillSolidRect(CRect(row.left, row.top, std::max(row.right, client.right), row.bottom), background);

  if (lpDrawItemStruct->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    const COLORREF oldText = pDC->SetTextColor(foreground);
    const COLORREF oldBack = pDC->SetBkColor(background);
    int left = row.left;
    int n = 0;
    for (POSITION pos = m_pCallLog->GetColumnList().GetHeadPosition(); pos; ++n) {
      auto* pColumn = static_cast<CCLogColumn*>(m_pCallLog->GetColumnList().GetNext(pos));
      const int width = GetColumnWidth(n);
      const CRect cell(left, row.top, left + width, row.bottom);
      const CString text = FitText(*pDC, pColumn->GetTextPtr(pCall->GetInfo(), pCall->GetComments()),
                                   width - kCellMargin);
      pDC->ExtTextOut(cell.left + kCellIndent, row.top, ETO_CLIPPED | ETO_OPAQUE, &cell, text,
                      static_cast<UINT>(text.GetLength()), nullptr);
      const int nImage = pColumn->GetImage(pCall);
      if (nImage != -1) m_ImageList.Draw(pDC, nImage, CPoint(cell.left + width / 2 - 8, row.top), ILD_TRANSPARENT);
      left += width;
    }
    pDC->SetTextColor(oldText);
    pDC->SetBkColor(oldBack);
  }
  if (pOldFont) pDC->SelectObject(pOldFont);
}

void CCallLogListCtrl::OnSize(UINT nType, int cx, int cy) { CListCtrl::OnSize(nType, cx, cy); }

void CCallLogListCtrl::OnRButtonDown(UINT nFlags, CPoint point) {
  CListCtrl::OnRButtonDown(nFlags, point);
  const int nItem = HitTest(point);
  if (nItem < 0) return;
  SetItemState(nItem, LVIS_SELECTED, LVIS_SELECTED);
  CMenu menu;
  if (!LoadResMenu(IDR_CLOG_LIST_MENU, menu)) return;
  CMenu* pPopup = menu.GetSubMenu(0);
  if (!pPopup) return;
  pPopup->SetDefaultItem(ID_CLOG_PROPERTIES);
  CPoint screen = point;
  ClientToScreen(&screen);
  pPopup->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, GetParent());
}

void CCallLogListCtrl::OnLButtonDblClk(UINT nFlags, CPoint point) {
  CListCtrl::OnLButtonDblClk(nFlags, point);
  const int nItem = HitTest(point);
  if (nItem >= 0) ShowProperties(nItem, GetParent());  // nothing of this list is used after it
}

bool CCallLogListCtrl::ShowProperties(int nItem, CWnd* pParent) {
  CCLogInfo* pCall = GetCall(nItem);
  if (!pCall) return true;
  // The sheet's loop runs the host's code: the window may close and the call may go meanwhile.
  const HWND hList = m_hWnd;
  CCallLog* pCallLog = m_pCallLog;
  qv::phonelog::CallWatch watch(pCall);
  // A copy: GetComments refills the one-line text it returns.
  const CString before = *pCall->GetComments();
  pCall->Properties(pParent ? pParent->m_hWnd : nullptr);
  if (!::IsWindow(hList)) return false;
  if (!watch.gone() && *pCall->GetComments() != before) pCallLog->Update(pCall->GetInfo(), nullptr);
  return ::IsWindow(hList) != FALSE;
}
