// The property sheet of one call: its fields, its comments (the one thing the user edits) and
// the text of its activities, from the resource library's templates.
#pragma once

#include "mfc/propsheet.h"
#include "phonelog/phonelog.h"

enum : UINT {
  IDS_CLOG_SHEET_CAPTION = 11023,
  IDD_CLOG_CALL_PAGE = 11054,
  IDD_CLOG_COMMENTS_PAGE = 11057,
  IDD_CLOG_ACTIVITY_PAGE = 281,
  IDC_CLOG_COMMENTS = 11030,
  IDC_CLOG_TEXTB = 11031,
  IDC_CLOG_RESULT = 11032,
  IDC_CLOG_DIRECTION = 11033,
  IDC_CLOG_TEXTA = 11034,
  IDC_CLOG_TEXTC = 11035,
  IDC_CLOG_DATETIME = 11036,
  IDC_CLOG_DURATION = 11038,
  IDC_CLOG_ACTIVITIES = 1694,
  IDS_CLOG_ACTIVITY_LINE = 9603,      // kind text, start text
  IDS_CLOG_ACTIVITY_DURATION = 11078, // line, duration
  IDS_CLOG_ACTIVITY_MARKED = 11079,   // line
  IDS_CLOG_ACTIVITY_KIND_BASE = 11080,  // kinds 1, 2, 4, 8, 16, 32 in turn
};

class CCallPropertySheet : public CPropertySheet {
 public:
  CCallPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage);
  BOOL OnInitDialog() override;

  HINSTANCE m_hResourceModule = nullptr;
  HINSTANCE m_hSavedResource = nullptr;

 protected:
  afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  DECLARE_MESSAGE_MAP()
};

class CCallInfoPage : public CPropertyPage {
  DECLARE_DYNCREATE(CCallInfoPage)
 public:
  CCallInfoPage();
  CString m_strDirection, m_strTextA, m_strTextB, m_strDateTime, m_strDuration, m_strResult, m_strTextC;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};

class CCallComPage : public CPropertyPage {
  DECLARE_DYNCREATE(CCallComPage)
 public:
  CCallComPage();
  CString m_strComments;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};

class CCallActivityInfoPage : public CPropertyPage {
  DECLARE_DYNCREATE(CCallActivityInfoPage)
 public:
  CCallActivityInfoPage();
  BOOL OnInitDialog() override;
  // One line per activity, each ending in CR LF.
  static CString ActivityText(CObList& activities);

  CCLogActivityObList* m_pActivityList = nullptr;
  CString m_strStart, m_strDuration, m_strText;
};
