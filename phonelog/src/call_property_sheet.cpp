// The call's property sheet and its three pages.
#include "call_property_sheet.h"

#include <memory>

#include "call_watch.h"
#include "columns.h"
#include "mfc/app.h"
#include "mfc/dialog.h"
#include "mfc/menu.h"
#include "resource_text.h"

// Shows one call in a modal sheet and takes back the comments the user edited. Properties fills
// the pages' members and copies the activities before the loop starts; two pages then exchange
// their strings with the controls through DDX, while the activity page builds its text when it is
// initialized. The sheet switches the resource handle as it gains and loses activation, and
// Properties restores the host's handle at the end.
IMPLEMENT_DYNCREATE(CCallInfoPage, CPropertyPage)
IMPLEMENT_DYNCREATE(CCallComPage, CPropertyPage)
IMPLEMENT_DYNCREATE(CCallActivityInfoPage, CPropertyPage)

namespace {

// The position of the kind in the table is the offset of its text: kind 8 is at index 3 and loads
// the base id plus 3. A value not in the table, such as 0 or the combination 3, gives an empty
// text.
CString KindText(DWORD kind) {
  const DWORD kinds[] = {1, 2, 4, 8, 16, 32};
  for (UINT n = 0; n < 6; ++n) {
    if (kinds[n] == kind) {
      CString text;
      LoadResString(IDS_CLOG_ACTIVITY_KIND_BASE + n, text);
      return text;
    }
  }
  return CString();
}

}  // namespace

BEGIN_MESSAGE_MAP(CCallPropertySheet, CPropertySheet)
  ON_WM_ACTIVATE()
END_MESSAGE_MAP()

CCallPropertySheet::CCallPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : CPropertySheet(nIDCaption, pParentWnd, iSelectPage) {}

BOOL CCallPropertySheet::OnInitDialog() {
  const BOOL result = CPropertySheet::OnInitDialog();
  // The sheet offers OK and Cancel only; its system menu moves and closes it.
  if (CMenu* pMenu = GetSystemMenu(FALSE)) {
    // Runs from the last item to the first, because deleting by position moves the later items
    // down.
    for (int n = static_cast<int>(pMenu->GetMenuItemCount()) - 1; n >= 0; --n) {
      const UINT id = pMenu->GetMenuItemID(n);
      if (id != SC_MOVE && id != SC_CLOSE) pMenu->DeleteMenu(static_cast<UINT>(n), MF_BYPOSITION);
    }
  }
  for (int id : {ID_HELP, ID_APPLY_NOW}) {
    if (CWnd* pButton = GetDlgItem(id)) pButton->ShowWindow(SW_HIDE);
  }
  return result;
}

// The host's windows go on working beside the sheet and load their own resources, so the log's
// module is set only while the sheet is active. Properties stores both handles before DoModal,
// since this runs inside it.
void CCallPropertySheet::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
  AfxSetResourceHandle(nState != WA_INACTIVE ? m_hResourceModule : m_hSavedResource);
  CPropertySheet::OnActivate(nState, pWndOther, bMinimized);
}

CCallInfoPage::CCallInfoPage() : CPropertyPage(IDD_CLOG_CALL_PAGE) {}

void CCallInfoPage::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_CLOG_DIRECTION, m_strDirection);
  DDX_Text(pDX, IDC_CLOG_TEXTA, m_strTextA);
  DDX_Text(pDX, IDC_CLOG_TEXTB, m_strTextB);
  DDX_Text(pDX, IDC_CLOG_DATETIME, m_strDateTime);
  DDX_Text(pDX, IDC_CLOG_DURATION, m_strDuration);
  DDX_Text(pDX, IDC_CLOG_RESULT, m_strResult);
  DDX_Text(pDX, IDC_CLOG_TEXTC, m_strTextC);
}

CCallComPage::CCallComPage() : CPropertyPage(IDD_CLOG_COMMENTS_PAGE) {}

void CCallComPage::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_CLOG_COMMENTS, m_strComments);
}

CCallActivityInfoPage::CCallActivityInfoPage() : CPropertyPage(IDD_CLOG_ACTIVITY_PAGE) {}

CString CCallActivityInfoPage::ActivityText(CObList& activities) {
  CString text;
  for (POSITION pos = activities.GetHeadPosition(); pos;) {
    tagCLOGACTIVITYINFO* pInfo = static_cast<CCLogActivityInfo*>(activities.GetNext(pos))->GetActivityInfo();
    CString line = FormatResTexts(IDS_CLOG_ACTIVITY_LINE, KindText(pInfo->Kind),
                                  FormatDateTime(CTime(static_cast<time_t>(pInfo->StartTime)), TRUE));
    // The templates nest: each one takes the line built so far as its first text. An activity that
    // ends when it starts gets no duration.
    if (pInfo->EndTime != pInfo->StartTime)
      line = FormatResTexts(IDS_CLOG_ACTIVITY_DURATION, line,
                            FormatDuration(CTimeSpan(static_cast<time_t>(pInfo->Duration)), FALSE, FALSE));
    if (pInfo->Status == 1) line = FormatResTexts(IDS_CLOG_ACTIVITY_MARKED, line);
    text += line + "\r\n";
  }
  return text;
}

BOOL CCallActivityInfoPage::OnInitDialog() {
  const BOOL result = CPropertyPage::OnInitDialog();
  if (m_pActivityList) m_strText = ActivityText(*m_pActivityList);
  SetDlgItemText(IDC_CLOG_ACTIVITIES, m_strText);
  return result;
}

// Returns what DoModal returned. On IDOK the comments are changed in the call object only; writing
// the log is left to the caller.
int CCLogInfo::Properties(HWND hWndParent) {
  const HINSTANCE saved = AfxGetResourceHandle();
  const HINSTANCE module = GetResourceModule();
  AfxSetResourceHandle(module);

  CCallPropertySheet sheet(IDS_CLOG_SHEET_CAPTION, hWndParent ? CWnd::FromHandle(hWndParent) : nullptr, 0);
  CCallInfoPage callPage;
  CCallComPage commentsPage;
  CCallActivityInfoPage activityPage;
  sheet.AddPage(&callPage);
  sheet.AddPage(&commentsPage);
  sheet.AddPage(&activityPage);

  callPage.m_strDirection = LoadIndexedString(IDS_CLOG_DIRECTION_BASE, static_cast<LONG>(m_CallInfo.Direction));
  callPage.m_strTextA = CLOG_FIELD_TEXT(m_CallInfo, TextA);
  callPage.m_strTextB = CLOG_FIELD_TEXT(m_CallInfo, TextB);
  callPage.m_strDateTime = FormatDateTime(CTime(static_cast<time_t>(m_CallInfo.CallTime)), FALSE);
  callPage.m_strDuration = FormatDuration(CTimeSpan(static_cast<time_t>(m_CallInfo.Duration)), FALSE, FALSE);
  callPage.m_strResult = LoadIndexedString(IDS_CLOG_RESULT_BASE, static_cast<LONG>(m_CallInfo.Result));
  callPage.m_strTextC = CLOG_FIELD_TEXT(m_CallInfo, TextC);
  commentsPage.m_strComments = m_strComments;
  // The activity page is made when it is first shown, inside the loop, by when the call may be
  // gone: it reads a copy of the activities.
  CCLogActivityObList activities;
  for (POSITION pos = m_ActivityList.GetHeadPosition(); pos;) {
    auto copy = std::make_unique<CCLogActivityInfo>();
    *copy = *static_cast<CCLogActivityInfo*>(m_ActivityList.GetNext(pos))->GetActivityInfo();
    activities.AddTail(copy.release());
  }
  activityPage.m_pActivityList = &activities;

  sheet.m_hResourceModule = module;
  sheet.m_hSavedResource = saved;
  // The sheet's loop runs the host's code, which may delete this call: then nothing is written.
  qv::phonelog::CallWatch watch(this);
  const INT_PTR result = sheet.DoModal();
  // The gone test comes before the assignment because m_strComments belongs to this call: once it
  // is deleted, no member may be touched. The page's own copy of the text is still there, as the
  // page is a local.
  if (result == IDOK && !watch.gone()) m_strComments = commentsPage.m_strComments;
  // OnActivate may have left either handle set, so the host's is put back whatever the result.
  // Only the local is used, which works even when the call is gone.
  AfxSetResourceHandle(saved);
  return static_cast<int>(result);
}
