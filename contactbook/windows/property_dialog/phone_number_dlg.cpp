// The phone-number composer.
#include "phone_number_dlg.h"

#include <array>

#include "../message_boxes.h"

namespace {

// Keeps the text of a phone number and its four parts in step. On opening, ParseNumber splits
// m_strNumber, UpdateData puts the parts into the controls and ComposeNumber builds the preview;
// after that a change in a part's control is read back and composed again. OK passes the checks in
// DoDataExchange before the result is built, while Cancel skips them. The outcome stands in
// m_strComposed in both cases.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

BEGIN_MESSAGE_MAP(CPhoneNumberDlg, CDialog)
  ON_EN_CHANGE(IDC_PHONE_COUNTRY, OnChangeField)
  ON_EN_CHANGE(IDC_PHONE_AREA, OnChangeField)
  ON_EN_CHANGE(IDC_PHONE_LOCAL, OnChangeField)
  ON_EN_CHANGE(IDC_PHONE_EXTENSION, OnChangeField)
END_MESSAGE_MAP()

CPhoneNumberDlg::CPhoneNumberDlg(CWnd* pParent) : CDialog(IDD_PHONE_NUMBER, pParent) {}

BOOL CPhoneNumberDlg::IsAllDigits(LPCTSTR lpszText) {
  if (lpszText == nullptr) return TRUE;
  for (const char* p = lpszText; *p; ++p) {
    if (!IsDigit(*p)) return FALSE;
  }
  return TRUE;
}

void CPhoneNumberDlg::ParseNumber() {
  std::array<CString*, 4> parts = {&m_strCountry, &m_strArea, &m_strLocal, &m_strExtension};
  for (CString* part : parts) part->Empty();
  std::size_t index = 0;
  bool digitSeen = false, explicitForm = false;
  const char* p = m_strNumber;
  // Each run of digits fills one part, and the text between runs moves on to the next: "+49 (30)
  // 1234567 12" gives 49, 30, 1234567 and 12. Digits of a fifth run are dropped.
  while (*p) {
    if (IsDigit(*p)) {
      if (index < parts.size()) *parts[index] += *p;
      digitSeen = true;
      ++p;
      continue;
    }
    bool opened = false, closed = false;
    for (; *p && !IsDigit(*p); ++p) {
      if (*p == '+' && !digitSeen) explicitForm = true;
      if (*p == '(') {
        explicitForm = true;
        opened = true;
      }
      if (*p == ')' && opened) closed = true;
    }
    if (digitSeen || opened) ++index;
    // A pair of parentheses without digits skips the area code: in "+1 () 5551234" the index goes
    // from 0 to 2.
    if (closed) ++index;
  }
  // Without a leading "+" or a "(" the parts move one place on, unless all four are filled: "425
  // 5551212" becomes area code 425 and local number 5551212.
  if (!explicitForm && m_strExtension.IsEmpty()) {
    m_strExtension = m_strLocal;
    m_strLocal = m_strArea;
    m_strArea = m_strCountry;
    m_strCountry.Empty();
  }
}

void CPhoneNumberDlg::ComposeNumber() {
  for (CString* part : {&m_strCountry, &m_strArea, &m_strLocal, &m_strExtension}) {
    part->TrimLeft();
    part->TrimRight();
  }
  CString bad;
  bad.LoadString(40102);
  auto shown = [&](const CString& part) -> const CString& { return IsAllDigits(part) ? part : bad; };
  m_strComposed = "+" + shown(m_strCountry) + " (" + shown(m_strArea) + ") " + shown(m_strLocal) + " " +
                  shown(m_strExtension);
  if (m_hWnd != nullptr && ::GetDlgItem(m_hWnd, IDC_PHONE_PREVIEW) != nullptr) {
    SetDlgItemText(IDC_PHONE_PREVIEW, m_strComposed);
  }
}

BOOL CPhoneNumberDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  ParseNumber();
  UpdateData(FALSE);
  ComposeNumber();
  return TRUE;
}

void CPhoneNumberDlg::OnChangeField() {
  // Read control by control, because UpdateData(TRUE) would run the checks and raise a message on
  // a half-typed number.
  GetDlgItemText(IDC_PHONE_COUNTRY, m_strCountry);
  GetDlgItemText(IDC_PHONE_AREA, m_strArea);
  GetDlgItemText(IDC_PHONE_LOCAL, m_strLocal);
  GetDlgItemText(IDC_PHONE_EXTENSION, m_strExtension);
  ComposeNumber();
}

void CPhoneNumberDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_PHONE_NUMBER, m_strNumber);
  DDX_Text(pDX, IDC_PHONE_COUNTRY, m_strCountry);
  DDX_Text(pDX, IDC_PHONE_AREA, m_strArea);
  DDX_Text(pDX, IDC_PHONE_LOCAL, m_strLocal);
  DDX_Text(pDX, IDC_PHONE_EXTENSION, m_strExtension);
  if (!pDX->m_bSaveAndValidate) return;
  const struct {
    bool failed;
    int control;
    UINT message;
  } checks[] = {
      {m_strCountry.IsEmpty() != FALSE, IDC_PHONE_COUNTRY, 40100},
      {m_strLocal.IsEmpty() != FALSE, IDC_PHONE_LOCAL, 40100},
      {!IsAllDigits(m_strCountry), IDC_PHONE_COUNTRY, 40101},
      {!IsAllDigits(m_strArea), IDC_PHONE_AREA, 40101},
      {!IsAllDigits(m_strLocal), IDC_PHONE_LOCAL, 40101},
      {!IsAllDigits(m_strExtension), IDC_PHONE_EXTENSION, 40101},
  };
  // Fail throws, so only the first failed check is reported. IsAllDigits accepts an empty text,
  // hence the separate checks for the two parts that must be filled.
  for (const auto& check : checks) {
    if (!check.failed) continue;
    pDX->PrepareEditCtrl(check.control);
    MsgBoxIds(this, check.message, 0, MB_ICONEXCLAMATION);
    pDX->Fail();
  }
}

void CPhoneNumberDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  ComposeNumber();
  EndDialog(IDOK);
}

void CPhoneNumberDlg::OnCancel() {
  m_strComposed = m_strNumber;
  EndDialog(IDCANCEL);
}
