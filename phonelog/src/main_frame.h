// The log window: a toolbar with the command buttons and the line box over the call list, whose
// header shows the activity icons; it routes the user's commands to the list and the log and
// remembers its placement per user.
#pragma once

#include "call_list_ctrl.h"
#include "mfc/frame.h"
#include "phonelog/phonelog.h"

enum : UINT {
  IDR_CLOG_FRAME = 11111,  // frame resource and toolbar bitmap
  IDC_CLOG_LINE_BOX = 12122,
  IDW_CLOG_TOOLBAR = 15555,
  ID_CLOG_DELETE = 11050,
  ID_CLOG_CLEAR = 11040,
  ID_CLOG_PRINT = 11048,
  ID_CLOG_DIAL = 11041,
  ID_CLOG_EXPORT = 40209,
  ID_CLOG_HELP = 40229,
  IDS_CLOG_CLEAR_QUESTION = 11063,
};

class CLineComboBox : public CComboBox {};

class CCallLogToolBar : public CToolBar {
 public:
  // The toolbar control and its line box, 40 average characters wide.
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID);
  CLineComboBox m_LineBox;

 private:
  BOOL m_bWindows4 = TRUE;
  HFONT m_hStockFont = nullptr;
  int m_cxChar = 0;
  int m_cyChar = 0;
};

class CCallLogHeaderCtrl : public CHeaderCtrl {
 public:
  explicit CCallLogHeaderCtrl(CCallLog* pCallLog) : m_pCallLog(pCallLog) {}
  // The header image of columns 0 to 3, centred, from the list's small images.
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

  CCallLog* m_pCallLog;
  CImageList* m_pImages = nullptr;
};

class CMainFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
 public:
  explicit CMainFrame(CCallLog* pCallLog);
  ~CMainFrame() override;

  CCallLogListCtrl* GetList() const { return m_pListCtrl; }
  CComboBox& GetLineBox() { return m_wndToolBar.m_LineBox; }
  // CCallLog::WinIniChanged: the list's header is repainted.
  void WinIniChanged();

  static int WINAPI CallLogFrameSink(CCLogInfo* pCall, DWORD dwReason, void* pContext);

 protected:
  CMainFrame();
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Tells the log, which then knows the frame is gone however its window ended.
  void PostNcDestroy() override;

  afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnDestroy();
  afx_msg void OnFileClose();
  afx_msg void OnDelete();
  afx_msg void OnDial();
  afx_msg void OnProperties();
  afx_msg void OnClear();
  afx_msg void OnHelp();
  afx_msg void OnPrint();
  afx_msg void OnExport();
  afx_msg void OnUpdateNeedsRows(CCmdUI* pCmdUI);
  afx_msg void OnLineCloseUp();
  afx_msg void OnUpdateNeedsCalls(CCmdUI* pCmdUI);
  afx_msg void OnUpdateNeedsSelection(CCmdUI* pCmdUI);
  afx_msg void OnUpdateNeedsOneSelected(CCmdUI* pCmdUI);
  afx_msg LRESULT OnEnableToolTips(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  void ApplyToolTips();
  void SelectFirstRowIfNone();

  CCallLogListCtrl* m_pListCtrl = nullptr;
  CCallLog* m_pCallLog = nullptr;
  CCallLogHeaderCtrl* m_pHeaderCtrl = nullptr;
  CCallLogToolBar m_wndToolBar;
};
