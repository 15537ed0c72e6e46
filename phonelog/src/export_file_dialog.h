// The export of the call list: CExportFileDialog, where the user names the file and chooses the
// delimiter and the text qualifier, and the lines the export writes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dialog_template_controls.h"
#include "mfc/controls.h"
#include "mfc/dialog.h"
#include "phonelog/phonelog.h"

enum : UINT {
  IDD_CLOG_EXPORT = 127,
  IDD_CLOG_EXPORT_OPTIONS = 128,
  IDC_EXPORT_BACK = 1360,
  IDC_EXPORT_NEXT = 1104,
  IDC_EXPORT_FINISH = 1105,
  IDC_EXPORT_ANCHOR = 1106,
  IDC_EXPORT_DELIM_TAB = 1108,
  IDC_EXPORT_DELIM_THIRD = 1109,   // first character of string 1659
  IDC_EXPORT_DELIM_SECOND = 1110,  // first character of string 11073
  IDC_EXPORT_DELIM_OTHER = 1111,
  IDC_EXPORT_DELIM_FIRST = 1112,   // first character of string 11072
  IDC_EXPORT_QUALIFIER = 1113,
  IDC_EXPORT_BROWSE = 1116,
  IDC_EXPORT_ONLY_ENABLED = 1120,
  IDC_EXPORT_OTHER_TEXT = 1121,
  IDC_EXPORT_FILE = 1130,
  IDS_EXPORT_DELIM_THIRD = 1659,
  IDS_EXPORT_DEFAULT_EXT = 11064,
  IDS_EXPORT_BROWSE_NAME = 11065,
  IDS_EXPORT_QUALIFIER_SINGLE = 11066,
  IDS_EXPORT_QUALIFIER_DOUBLE = 11067,
  IDS_EXPORT_QUALIFIER_NONE = 11068,
  IDS_EXPORT_NO_DIRECTORY = 11069,  // the directory
  IDS_EXPORT_REPLACE = 11070,
  IDS_EXPORT_NO_NAME = 11071,       // the name part
  IDS_EXPORT_DELIM_FIRST = 11072,
  IDS_EXPORT_DELIM_SECOND = 11073,
  IDS_EXPORT_FILTER = 11074,
  IDS_EXPORT_CANNOT_CREATE = 11075,
  IDS_EXPORT_CANNOT_WRITE = 11076,
};

// The delimiter choices, in the order of the dialog's members.
enum ExportDelimiter { kDelimFirst, kDelimSecond, kDelimThird, kDelimTab, kDelimOther, kDelimiterChoices };

class CExportFileDialog : public CDialog {
 public:
  explicit CExportFileDialog(CWnd* pParent);

  // The delimiter text and the qualifier text the members choose ("" for none).
  CString Delimiter() const;
  CString Qualifier() const;
  // Checks the file name and makes it a full path (asking before an existing file is replaced);
  // FALSE keeps the dialog open.
  BOOL ComposeExportPath();

  CButton m_btnBack;
  CButton m_btnNext;
  CButton m_btnFinish;
  std::vector<std::unique_ptr<CDialogTemplateControls>> m_Pages;
  int m_nStep = 0;
  BOOL m_bOverwrite = FALSE;
  CEdit m_editFile;
  CComboBox m_boxQualifier;
  BOOL m_bDelimiter[kDelimiterChoices] = {TRUE, FALSE, FALSE, FALSE, FALSE};
  CString m_strOtherDelimiter;
  CString m_strQualifier{"\""};
  CString m_strFileName;
  HINSTANCE m_hResourceModule = nullptr;
  HINSTANCE m_hSavedResource = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  afx_msg void OnDestroy();
  afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  afx_msg void OnFinish();
  afx_msg void OnNext();
  afx_msg void OnBack();
  afx_msg void OnBrowse();
  afx_msg void OnDelimFirst();
  afx_msg void OnDelimOther();
  afx_msg void OnDelimSecond();
  afx_msg void OnDelimThird();
  afx_msg void OnDelimTab();
  afx_msg void OnOptionChange();
  afx_msg void OnFileChange();
  DECLARE_MESSAGE_MAP()

 private:
  void ToggleDelimiter(int nChoice);
  void ShowStep(int nStep);
  void UpdateStepButtons();
  void EnablePageControls();
  void FocusFileName();

  BOOL m_bExchanging = FALSE;  // the members and the controls are being exchanged
};

namespace qv::phonelog {

// The export's line of a call: one field per column, each wrapped in the qualifier (when not
// empty, a qualifier inside it doubled), joined by the delimiter, CR LF after the last.
std::string ExportLine(CCallLog& log, CCLogInfo* pCall, const CString& delimiter, const CString& qualifier);

}  // namespace qv::phonelog
