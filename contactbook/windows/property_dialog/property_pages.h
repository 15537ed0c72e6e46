// The pages of the entry property dialog: caller ID, notes and details.
#pragma once

#include <initializer_list>

#include "checked_format.h"
#include "contactbook/property_dialog.h"
#include "mfc/controls.h"

#define IDD_CALLER_ID_PAGE 111
#define IDD_CALLER_ID_PAGE_CLASS 113
#define IDD_NOTES_PAGE 110
#define IDD_DETAILS_PAGE 137
#define IDD_DETAILS_PAGE_SPEED_DIAL 143

#define IDC_DONOT_RING 1060
#define IDC_USE_OTHER 1061
#define IDC_USE_DIFFG 1062
#define IDC_DONOT_ANSR 1063
#define IDC_ANS_HANGUP 1064
#define IDC_RING_FILE 1065
#define IDC_GREETING_FILE 1066
#define IDC_BROWSE_GREETING 1067
#define IDC_BROWSE_RING 1068
#define IDC_NOTES 1009
#define IDC_DEFAULT_NUMBER 1056
#define IDC_SPEED_DIAL 1122
#define IDC_SPEED_DIAL_NUMBER 1173
#define IDC_DEFAULT_NUMBER_LABEL 1174

// Whether a message template reads its inserts (%1 to %99, with or without a printf form between
// exclamation marks) only as the kinds given; an insert without a form is a text.
bool MessageTemplateFits(const char* lpszTemplate, std::initializer_list<qv::contactbook::FormatArg> args);

class CCallerIdPropertySheet : public CPropertyDialog {
 public:
  explicit CCallerIdPropertySheet(CWnd* pParent);

  void UpdateFromRecord(tagADDR_RECORD* pRecord) override;
  void ExchangeTableData(ADDRESS* pTable, BOOL bSave) override;
  void UpdateControls();

  CButton m_btnUseOther, m_btnDoNotRing, m_btnUseDiffG, m_btnDoNotAnswer, m_btnAnswerHangUp;
  CEdit m_editGreeting, m_editRing;
  int m_nUseOther = 0;
  int m_nAnswerHangUp = 0;
  int m_nDoNotAnswer = 0;
  CString m_strRingFile;
  CString m_strGreetingFile;
  int m_nUseDiffG = 0;
  int m_nDoNotRing = 0;

  static const DWORD m_nHelpIDs[];
  static const DWORD m_dwDialogHelpID;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  const DWORD* GetHelpIDs() override;
  DWORD GetDialogHelpID() const override { return m_dwDialogHelpID; }
  void Browse(CString& strFile, int nEdit);

  afx_msg void OnBrowseRing();
  afx_msg void OnBrowseGreeting();
  afx_msg void OnCheck();
  afx_msg void OnDestroy();
  afx_msg void OnEnable(BOOL bEnable);
  DECLARE_MESSAGE_MAP()
};

class CNotesPropertySheet : public CPropertyDialog {
 public:
  explicit CNotesPropertySheet(CWnd* pParent);

  void UpdateFromRecord(tagADDR_RECORD* pRecord) override;
  void ExchangeTableData(ADDRESS* pTable, BOOL bSave) override;

  CEdit m_editNotes;
  CString m_strNotes;

  static const DWORD m_nHelpIDs[];
  static const DWORD m_dwDialogHelpID;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  const DWORD* GetHelpIDs() override;
  DWORD GetDialogHelpID() const override { return m_dwDialogHelpID; }

  afx_msg void OnDestroy();
  afx_msg void OnEnable(BOOL bEnable);
  DECLARE_MESSAGE_MAP()
};

class CDetailsPropertySheet : public CPropertyDialog {
 public:
  explicit CDetailsPropertySheet(CWnd* pParent);

  void UpdateFromRecord(tagADDR_RECORD* pRecord) override;
  void ExchangeTableData(ADDRESS* pTable, BOOL bSave) override;
  void SetEntry(ADDR_ENTRY* pEntry) override;
  // Gives the default-number item of a slot (0 to 7 a phone number, 8 the e-mail address) a new
  // text, keeping the item's place and the selection; FALSE when no item holds that slot.
  BOOL SetSlotDescription(int nSlot, LPCTSTR lpszText);

  tagDEFAULT_CONNECTION m_Default;
  CComboBox m_cbDefault;
  int m_nSelected = -1;
  int m_nSpeedDial = 0;
  int m_nSpeedDialNumber = 0;
  int m_nMinSpeedDial = 1;
  int m_nMaxSpeedDial = 99;
  int m_nDefaultIndex = 0;
  int m_nPersonID = 0;

  static const DWORD m_nHelpIDs[];
  static const DWORD m_dwDialogHelpID;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  const DWORD* GetHelpIDs() override;
  DWORD GetDialogHelpID() const override { return m_dwDialogHelpID; }
  void FillCombo(BOOL bKeepSelection, ADDRESS* pTable);
  void EnsureDefault(ADDRESS* pTable);
  // The page's person positioned on its row: its table, or NULL.
  ADDRESS* PersonRow();
  void StoreAndAnnounce();
  LONG OnAddrCallback() override;

  afx_msg void OnDropDown();
  afx_msg void OnCloseUp();
  afx_msg void OnDestroy();
  afx_msg void OnEnable(BOOL bEnable);
  afx_msg void OnSpeedDial();
  DECLARE_MESSAGE_MAP()

 private:
  bool m_bEnsuring = false;
};
