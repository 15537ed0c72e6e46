// The phone-number composer: splits a free-form number into country code, area code, local
// number and extension, and composes the parts into "+country (area) local extension".
#pragma once

#include "mfc/dialog.h"

#define IDD_PHONE_NUMBER 142
#define IDC_PHONE_AREA 1167
#define IDC_PHONE_LOCAL 1168
#define IDC_PHONE_EXTENSION 1169
#define IDC_PHONE_COUNTRY 1170
#define IDC_PHONE_NUMBER 1171
#define IDC_PHONE_PREVIEW 1172

class CPhoneNumberDlg : public CDialog {
 public:
  explicit CPhoneNumberDlg(CWnd* pParent);

  CString m_strComposed;
  CString m_strNumber;
  CString m_strCountry;
  CString m_strArea;
  CString m_strLocal;
  CString m_strExtension;

  void ParseNumber();
  void ComposeNumber();
  static BOOL IsAllDigits(LPCTSTR lpszText);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void DoDataExchange(CDataExchange* pDX) override;

  afx_msg void OnChangeField();
  DECLARE_MESSAGE_MAP()
};
