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
// left as they are. False when a step's template is missing or cannot be read whole (its module
// is named with it).
bool MakeStepPages(CPtrArray& steps, std::initializer_list<UINT> templates);
void DeleteStepPages(CPtrArray& steps);
// Creates or destroys the controls of a step.
void CreateStep(CPtrArray& steps, int nStep, CWnd* pParent);
void DestroyStep(CPtrArray& steps, int nStep, CWnd* pParent);
// WinHelp of the application's help file on a context.
void ShowHelpContext(HWND hWnd, DWORD dwContext);
// Enter in a wizard, unless the focus is on a push button or a control that takes every key, goes
// to the wizard's OnOK (which applies what was typed) instead of pressing the default button: the
// last step's default button starts the run, and Enter in an edit must not. TRUE when handled.
BOOL RouteEnterToOnOK(CDialog* pDialog, const MSG* pMsg);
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

// What an import run took from its file.
struct ImportTally {
  int records = 0;           // records read
  int imported = 0;          // persons written
  int notImportedHeld = 0;   // records not written while another program held the table
  int notWritten = 0;        // records whose person could not be written
  int cut = 0;               // records cut at the longest record
  int dropped = 0;           // control characters left out of values
  int unmapped = 0;          // characters of a UTF-8 file with no form in the code page (stored as "?")
  int valuesCut = 0;         // values longer than their fields, cut to them
  int unclosed = 0;          // records whose qualifier the file never closes, read to their line's end
  int notRemoved = 0;        // persons of a cancelled run that could not be taken back
  BOOL held = FALSE;         // the table was found held: the rest of the file was only counted
  BOOL IsWhole() const {
    return records > 0 && imported == records && cut == 0 && dropped == 0 && unmapped == 0 && valuesCut == 0 &&
           unclosed == 0;
  }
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
  // The last run's counts. The run ends the dialog with IDOK when it took the file whole, else
  // with IDABORT after a message that says what was left out and why.
  ImportTally m_tally;
  // While the run goes on, the registration stays even when the window goes (see OnDestroy).
  BOOL m_bRunning = FALSE;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Enter: opens the file in step 0, applies the template in step 2; never ends the dialog.
  void OnOK() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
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
  // The run itself; FALSE when the host closed the wizard inside one of the run's loops, after
  // which the run touched nothing of it.
  BOOL RunImport();
  // The messages waiting, as the run lets them in between persons: FALSE when the wizard went.
  BOOL LetMessagesIn();
  // The message at the end of a run that did not take the file whole.
  void ReportTally();
  CColumn* SelectedColumn();
  CGrid& Grid();
};
