// CImportDlg: the three-step wizard that adds persons from a delimited text file (the file; its
// delimiters and text qualifier; a field template per column), with the file shown in a grid
// viewer below the steps. Its Import command is the import run (import_run.cpp).
#pragma once

#include <initializer_list>

#include "contactbook/help_dialogs.h"
#include "file_viewer.h"
#include "mfc/collections.h"
#include "mfc/controls.h"

class ADDRESS;
class CAddressBook;
class CColumn;
class CGrid;

#define IDD_IMPORT 122
#define IDD_IMPORT_FILE 123
#define IDD_IMPORT_DELIMITERS 119
#define IDD_IMPORT_TEMPLATES 121
// Controls of the wizards (the export shares the frame's and the options' ids).
#define IDC_WIZARD_BACK 1103
#define IDC_WIZARD_NEXT 1104
#define IDC_WIZARD_FINISH 1105
#define IDC_WIZARD_ANCHOR 1106
#define IDC_IMPORT_FILE_NAME 1107
#define IDC_DELIM_TAB 1108
#define IDC_DELIM_51 1109
#define IDC_DELIM_50 1110
#define IDC_DELIM_OTHER 1111
#define IDC_DELIM_49 1112
#define IDC_QUALIFIER 1113
#define IDC_BROWSE 1116
#define IDC_VIEWER 1118
#define IDC_OTHER_DELIMITER 1121
#define IDC_FIELD_LIST 1129
#define IDC_TEMPLATE 1131

// Shared by both wizards. The field labels in their order (names, the sort key, company and title,
// the address, the eight numbers as country code, area code and number; the notes when asked),
// owned by the list; the captions bare or in brackets.
void AppendFieldLabels(CPtrList& labels, ADDRESS& table, BOOL bBracketed, BOOL bWithNotes);
void DeleteFieldLabels(CPtrList& labels);
// The steps' CDialogTemplateControls, each placed from the anchor 1106; deleted with their controls
// left as they are.
void MakeStepPages(CPtrArray& steps, std::initializer_list<UINT> templates);
void DeleteStepPages(CPtrArray& steps);
// Creates or destroys the controls of a step.
void CreateStep(CPtrArray& steps, int nStep, CWnd* pParent);
void DestroyStep(CPtrArray& steps, int nStep, CWnd* pParent);
// WinHelp of the application's help file on a context.
void ShowHelpContext(HWND hWnd, DWORD dwContext);
// The strings 39 (default extension), 40 (initial name) and 41 (filter) of the wizards' file
// dialogs: FALSE when one is missing.
BOOL LoadFileDialogStrings(CString& strExtension, CString& strName, CString& strFilter);

// The delimiter and qualifier choices of both wizards, as the checks 1112, 1110, 1109, 1108,
// 1111, the edit 1121 and the combo 1113 show them.
struct DelimiterOptions {
  BOOL bDelim49 = TRUE;
  BOOL bDelim50 = FALSE;
  BOOL bDelim51 = FALSE;
  BOOL bDelimTab = FALSE;
  BOOL bDelimOther = FALSE;
  CString strOtherDelimiter;
  CString strQualifier = "\"";

  // Binds the combo and exchanges every choice.
  void Exchange(CDataExchange* pDX, CComboBox& rQualifier);
};

class CImportDlg : public CHelpDialog {
 public:
  CImportDlg(CAddressBook* pAddressBook, CWnd* pParent);
  ~CImportDlg() override;

  // Splits one field of a record by its column's template into the fields of the address table's
  // current row.
  void MapFieldToRecord(const CString& strTemplate, const CString& strText);

  CButton m_btnBack;
  CButton m_btnNext;
  CButton m_btnHelp;
  CButton m_btnImport;
  CFileViewer m_wndViewer;
  CEdit m_editFileName;
  int m_nStep = 0;
  BOOL m_bContinue = FALSE;
  ADDRESS* m_pADDRESS = nullptr;
  CAddressBook* m_pAddressBook;
  WORD m_wKey = 0;
  CPtrList m_lstLabels;
  CPtrArray m_arrSteps;  // CDialogTemplateControls* of steps 0, 1, 2
  CComboBox m_cbQualifier;
  CByteArray m_arrNamedDelimiters;
  DelimiterOptions m_options;
  CString m_strFileName;
  CEdit m_editTemplate;
  CString m_strTemplate;
  CListBox m_lbFields;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Enter: opens the file in step 0, applies the template in step 2; never ends the dialog.
  void OnOK() override;
  const DWORD* GetHelpIDs() override;
  DWORD GetDialogHelpID() const override { return 70; }

  afx_msg LRESULT OnProgressCancelled(WPARAM wParam, LPARAM lParam);
  afx_msg void OnDestroy();
  afx_msg void OnImport();
  afx_msg void OnHelpButton();
  afx_msg void OnNext();
  afx_msg void OnBack();
  afx_msg void OnBrowse();
  afx_msg void OnOptionChanged();
  afx_msg void OnColumnChanged();
  afx_msg void OnFieldDoubleClick();
  afx_msg void OnTemplateKillFocus();
  DECLARE_MESSAGE_MAP()

 private:
  void BuildLabels();
  void UpdateButtons();
  void ShowStep();
  void ApplyOptionsToFile();
  void RefreshFieldList();
  void LayoutViewer();
  // The end of a run that stopped early: the cursor back, the dialog shown again.
  void EndRunEarly(HCURSOR hPrevious);
  CColumn* SelectedColumn();
  CGrid& Grid();

  // The options were never applied to the file the viewer holds: step 1 then shows the dialog's
  // own qualifier instead of the file's unset one.
  BOOL m_bOptionsApplied = FALSE;
};
