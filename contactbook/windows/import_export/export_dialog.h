// CExportDlg: the two-step wizard that writes the persons of the address table into a delimited
// text file (the file, its delimiter and text qualifier; the columns' field templates, shaped in
// the address list viewer below the steps). Finish is the export run (export_dialog_run.cpp).
#pragma once

#include <string>
#include <vector>

#include "address_list_viewer.h"
#include "field_templates.h"
#include "import_dialog.h"
#include "contactbook/help_dialogs.h"
#include "mfc/collections.h"
#include "mfc/controls.h"

class ADDRESS;
class CColumn;

#define IDD_EXPORT 127
#define IDD_EXPORT_FILE 128
#define IDD_EXPORT_TEMPLATES 126
#define IDC_EXPORT_FILE_LABEL 1120
#define IDC_EXPORT_FILE_NAME 1130
#define IDC_EXPORT_TEMPLATE_LABEL 1132
#define IDC_EXPORT_DELIMITER_FRAME 1135
#define IDC_EXPORT_QUALIFIER_LABEL 1140

class CExportDlg : public CHelpDialog {
 public:
  // The table is the caller's, open for the dialog's life.
  CExportDlg(CWnd* pParent, ADDRESS* pTable);
  ~CExportDlg() override;

  // Completes the file name into a full path and checks it (only when it changed since the last
  // check): FALSE, after telling the user, when it cannot be written to.
  BOOL ComposeExportPath();
  // The export run (Finish).
  afx_msg void ExportRecords();

  CButton m_btnBack;
  CButton m_btnNext;
  CButton m_btnHelp;
  CButton m_btnFinish;
  CAddressListViewer m_wndViewer;
  int m_nStep = 0;
  ADDRESS* m_pADDRESS;
  CPtrList m_lstLabels;
  CPtrArray m_arrSteps;  // CDialogTemplateControls* of steps 0, 1
  CEdit m_editTemplate;
  CString m_strTemplate;
  CListBox m_lbFields;
  CColumn* m_pLastColumn = nullptr;
  CEdit m_editFileName;
  CComboBox m_cbQualifier;
  DelimiterOptions m_options;
  CString m_strFileName;
  BOOL m_bFileChanged = TRUE;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Enter: applies the template or checks the file name; never ends the dialog.
  void OnOK() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  const DWORD* GetHelpIDs() override;
  DWORD GetDialogHelpID() const override { return 71; }

  afx_msg void OnDestroy();
  afx_msg void OnHelpButton();
  afx_msg void OnNext();
  afx_msg void OnBack();
  afx_msg void OnBrowse();
  afx_msg void OnDelimiterClicked(UINT nID);
  afx_msg void OnOptionChanged();
  afx_msg void OnColumnChanged();
  afx_msg void OnFieldDoubleClick();
  afx_msg void OnTemplateKillFocus();
  DECLARE_MESSAGE_MAP()

 private:
  void UpdateButtons();
  void EnableControls();
  void ShowStep();
  void ChangeStep(int nStep);
  void FillQualifiers(std::initializer_list<UINT> ids, UINT nSelect);
  // One line of the file for the table's current row, CR LF at its end; empty without columns.
  // Appends the current row's line: each column's filled template as a field, CR LF at its end.
  void ComposeLine(const std::vector<CTemplateFill>& columns, TCHAR chDelimiter, TCHAR chQualifier, std::string& line);
  CColumn* SelectedColumn();
};
