// The call list of the log window: one owner-drawn row per call of one telephone line, sorted by
// any column, kept up to date through the log's callbacks.
#pragma once

#include <memory>

#include "mfc/controls.h"
#include "phonelog/phonelog.h"

// Resource ids the list uses.
enum : UINT {
  IDB_CLOG_SMALL_IMAGES = 265,
  IDR_CLOG_LIST_MENU = 11112,
  IDS_CLOG_QUESTION_CAPTION = 11021,
  IDS_CLOG_DELETE_QUESTION = 11062,
  IDS_CLOG_ROW_FONT_FACE = 11087,
  IDS_CLOG_ROW_FONT_CHARSET = 11088,
  IDS_CLOG_ROW_FONT_HEIGHT = 11089,
  ID_CLOG_PROPERTIES = 11049,
  IDC_CLOG_LIST = 500,
};

// The message CCallLog::WinIniChanged passes to OnFrameNotify: the header is repainted.
#define CLOG_MSG_WININICHANGED 300

// The window style the log window creates the list with.
constexpr DWORD kCallListStyle =
    WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_AUTOARRANGE | LVS_OWNERDRAWFIXED;

class CCallLogListCtrl : public CListCtrl {
 public:
  explicit CCallLogListCtrl(CCallLog* pCallLog);
  // Stores the sorted column, the filter and the column widths; the window must still exist for
  // the widths.
  ~CCallLogListCtrl() override;

  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  // Shows the calls whose LineName equals the text exactly, in log order.
  void SetLineFilter(const CString& line);
  const CString& GetLineFilter() const { return m_strLineFilter; }
  int GetSortedColumn() const { return m_nSortedColumn; }
  // Asks about each selected row (Yes deletes its call from the log). The list may be gone when
  // it returns (closed during a question): the caller checks its window.
  void DeleteSelectedCalls();
  // The WM_NOTIFY and message 300 the log window passes on.
  LRESULT OnFrameNotify(UINT message, WPARAM wParam, LPARAM lParam);
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
  // The row's call, or NULL.
  CCLogInfo* GetCall(int nItem) const;
  // The row's property sheet with pParent as its parent; a changed comment is saved to the log.
  // False when the list's window was destroyed meanwhile (the list object is gone then too, when
  // the log window owned it): the caller uses nothing of it after that.
  bool ShowProperties(int nItem, CWnd* pParent);
  CImageList& GetSmallImages() { return m_ImageList; }

  static int WINAPI CallLogListSink(CCLogInfo* pCall, DWORD dwReason, void* pContext);
  // -1, 0 or 1 by the column's rule; lParamSort is the column number.
  static int CALLBACK CompareCalls(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
  static int CALLBACK CallLogCompareProc(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

 protected:
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  void AppendCall(CCLogInfo* pCall);
  int FindCall(CCLogInfo* pCall) const;
  void SortByColumn(int nColumn);
  CCLogColumn* Column(int nColumn) const;
  BOOL ShowsLine(CCLogInfo* pCall) const;

  CCallLog* m_pCallLog;
  CImageList m_ImageList;
  int m_nSortedColumn = 4;
  CString m_strLineFilter;
  std::shared_ptr<void> m_pSortBuffers;  // what the last sort worked in, for the next one
};
