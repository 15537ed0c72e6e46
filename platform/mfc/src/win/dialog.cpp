// CDialog and dialog data exchange.
#include "mfc/dialog.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <utility>

#include "kernel/memory.h"
#include "mfc/propsheet.h"
#include "resources/lookup.h"
#include "thread_state.h"
#include "user/dialog_origin.h"

using qv::mfc::thread_state;

// ---- the dialog procedure ---------------------------------------------------------------------

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  qv::mfc::ThreadState* s = thread_state();
  CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
  if (!pWnd && s && s->creating && !s->creating->m_hWnd) {
    // The dialog's first message to its procedure: route its window through the object.
    pWnd = s->creating;
    s->creating = nullptr;
    if (!pWnd->SubclassWindow(hWnd)) return FALSE;
  }
  if (message != WM_INITDIALOG || !pWnd) return FALSE;
  AFX_MANAGE_STATE(pWnd->m_pModuleState);
  try {
    if (auto* pDialog = dynamic_cast<CDialog*>(pWnd)) return pDialog->OnInitDialog();
    if (auto* pSheet = dynamic_cast<CPropertySheet*>(pWnd)) return pSheet->OnInitDialog();
  } catch (CException* e) {
    if (!e->IsKindOf(RUNTIME_CLASS(CUserException))) e->ReportError(MB_ICONEXCLAMATION, AFX_IDP_INTERNAL_FAILURE);
    e->Delete();
  }
  return TRUE;
}

// ---- CDialog ------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd) : m_pParentWnd(pParentWnd) {
  SetTemplateName(lpszTemplateName);
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCE(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

void CDialog::SetTemplateName(LPCTSTR lpszTemplateName) {
  if (!lpszTemplateName || IS_INTRESOURCE(lpszTemplateName)) {
    m_lpszTemplateName = lpszTemplateName;
    if (lpszTemplateName && m_nIDHelp == 0) m_nIDHelp = LOWORD(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
    return;
  }
  m_strTemplateName = lpszTemplateName;
  m_lpszTemplateName = m_strTemplateName;
}

LPCDLGTEMPLATE CDialog::LoadTemplate(HINSTANCE* phInst) const {
  *phInst = AfxGetResourceHandle();
  if (m_lpszTemplateName) {
    HINSTANCE hInst = AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG);
    HRSRC hResource = hInst ? ::FindResourceA(hInst, m_lpszTemplateName, RT_DIALOG) : nullptr;
    HGLOBAL hTemplate = hResource ? ::LoadResource(hInst, hResource) : nullptr;
    if (!hTemplate) {
      // The dialog cannot be made without it: a template its module lacks names the module.
      if (!hResource) qv::resources::report_unusable_resource(hInst, RT_DIALOG, m_lpszTemplateName, {}, "");
      return nullptr;
    }
    *phInst = hInst;
    return static_cast<LPCDLGTEMPLATE>(::LockResource(hTemplate));
  }
  if (m_hDialogTemplate) {
    if (void* p = ::GlobalLock(m_hDialogTemplate)) {
      ::GlobalUnlock(m_hDialogTemplate);  // fixed blocks stay where they are
      return static_cast<LPCDLGTEMPLATE>(p);
    }
    return static_cast<LPCDLGTEMPLATE>(::LockResource(m_hDialogTemplate));
  }
  return m_lpDialogTemplate;
}

BOOL CDialog::Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd) {
  SetTemplateName(lpszTemplateName);
  HINSTANCE hInst = nullptr;
  LPCDLGTEMPLATE lpTemplate = LoadTemplate(&hInst);
  if (!lpTemplate) {
    PostNcDestroy();
    return FALSE;
  }
  return CreateIndirect(lpTemplate, pParentWnd, m_lpDialogInit, hInst);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd, void* lpDialogInit, HINSTANCE hInst) {
  qv::mfc::ThreadState* s = thread_state();
  if (!lpDialogTemplate || m_hWnd || !s) return FALSE;
  if (!hInst) hInst = AfxGetResourceHandle();
  m_lpDialogInit = lpDialogInit;
  if (!m_pParentWnd) m_pParentWnd = pParentWnd;
  CWnd* outer = s->creating;
  s->creating = this;
  // DoModal marks its dialog before it comes here; any other is modeless.
  const bool modeless = !(m_nFlags & WF_CONTINUEMODAL);
  const bool wasCreating = std::exchange(m_bCreatingModeless, modeless);
  m_bEndedWhileCreating = false;
  HWND hWnd = ::CreateDialogIndirectParamA(hInst, lpDialogTemplate, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                                           &AfxDlgProc, 0);
  const bool attached = s->creating != this;
  s->creating = outer;
  m_bCreatingModeless = wasCreating;
  if (!hWnd) return FALSE;
  if (!attached && m_hWnd != hWnd && !SubclassWindow(hWnd)) return FALSE;
  // A modeless dialog whose OnInitDialog ended or destroyed it was not made: no window is left.
  if (modeless && (std::exchange(m_bEndedWhileCreating, false) || !::IsWindow(hWnd))) {
    if (::IsWindow(hWnd)) DestroyWindow();
    return FALSE;
  }
  return TRUE;
}

BOOL CDialog::CreateIndirect(HGLOBAL hDialogTemplate, CWnd* pParentWnd, HINSTANCE hInst) {
  if (!hDialogTemplate) return FALSE;
  void* p = ::GlobalLock(hDialogTemplate);
  if (!p) return CreateIndirect(static_cast<LPCDLGTEMPLATE>(::LockResource(hDialogTemplate)), pParentWnd, nullptr, hInst);
  BOOL result = CreateIndirect(static_cast<LPCDLGTEMPLATE>(p), pParentWnd, nullptr, hInst);
  ::GlobalUnlock(hDialogTemplate);
  return result;
}

BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd, void* lpDialogInit) {
  m_lpDialogTemplate = lpDialogTemplate;
  m_lpDialogInit = lpDialogInit;
  m_pParentWnd = pParentWnd;
  return lpDialogTemplate != nullptr;
}

BOOL CDialog::InitModalIndirect(HGLOBAL hDialogTemplate, CWnd* pParentWnd) {
  m_hDialogTemplate = hDialogTemplate;
  m_pParentWnd = pParentWnd;
  return hDialogTemplate != nullptr;
}

INT_PTR CDialog::DoModal() {
  HINSTANCE hInst = nullptr;
  LPCDLGTEMPLATE lpTemplate = LoadTemplate(&hInst);
  if (!lpTemplate) return -1;
  HWND hWndParent = CWnd::GetSafeOwner_(m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, nullptr);
  m_nModalResult = -1;
  m_nFlags |= WF_CONTINUEMODAL;
  m_nIDModalTemplate = IS_INTRESOURCE(m_lpszTemplateName) ? LOWORD(reinterpret_cast<ULONG_PTR>(m_lpszTemplateName)) : 0;
  CWnd* const saved_parent = m_pParentWnd;
  try {
    if (CreateIndirect(lpTemplate, CWnd::FromHandle(hWndParent), m_lpDialogInit, hInst)) {
      if (m_nFlags & WF_CONTINUEMODAL) RunModalLoop(0);
      if (m_hWnd)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    }
  } catch (CException* e) {
    // A class-library exception out of the loop (a pre-translation, the code answering the
    // dialog) ends it as a failure; the owner is enabled again and the window goes below.
    e->Delete();
    m_nModalResult = -1;
  }
  m_pParentWnd = saved_parent;
  m_nFlags &= ~static_cast<UINT>(WF_CONTINUEMODAL);
  if (hWndParent && m_hWnd && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(hWndParent);
  DestroyWindow();
  return m_nModalResult;
}

void CDialog::EndDialog(int nResult) {
  if (m_bCreatingModeless) m_bEndedWhileCreating = true;
  if (m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL)) EndModalLoop(nResult);
  ::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
  if (!m_hWnd) return FALSE;
  if (CWnd::PreTranslateMessage(pMsg)) return TRUE;
  const bool input = (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) ||
                     (pMsg->message >= WM_MOUSEFIRST && pMsg->message <= WM_MOUSELAST);
  return input && IsDialogMessage(pMsg);
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  const UINT code = static_cast<UINT>(nCode);
  if ((code != CN_COMMAND && code != CN_UPDATE_COMMAND_UI) || !IS_COMMAND_ID(nID) || nID >= 0xF000) return FALSE;
  if (HWND hWndOwner = ::GetParent(m_hWnd)) {
    if (CWnd* pOwner = CWnd::FromHandlePermanent(hWndOwner); pOwner && pOwner->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
      return TRUE;
  }
  CWinThread* pThread = AfxGetThread();
  return pThread && pThread->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- UpdateData and CDataExchange -----------------------------------------------------------

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  qv::mfc::ThreadState* s = thread_state();
  if (!s) return FALSE;
  CDataExchange dx(this, bSaveAndValidate);
  HWND outer = s->lockout_notify;
  s->lockout_notify = m_hWnd;
  BOOL ok = FALSE;
  try {
    DoDataExchange(&dx);
    ok = TRUE;
  } catch (CException* e) {
    // A failed check has told the user; anything else is reported here.
    if (!e->IsKindOf(RUNTIME_CLASS(CUserException))) e->ReportError(MB_ICONEXCLAMATION, AFX_IDP_INTERNAL_FAILURE);
    e->Delete();
  }
  s->lockout_notify = outer;
  return ok;
}

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

HWND CDataExchange::PrepareCtrl(int nIDC) {
  HWND hWndCtrl = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
  if (!hWndCtrl) {
    // The code's controls are its template's: one missing is the template's damage.
    qv::user::report_dialog_template_fault(
        m_pDlgWnd->m_hWnd, "has no control " + std::to_string(nIDC) + " that the dialog's code exchanges data with");
    AfxThrowNotSupportedException();
  }
  m_hWndLastControl = hWndCtrl;
  m_bEditLastControl = FALSE;
  return hWndCtrl;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
  HWND hWndCtrl = PrepareCtrl(nIDC);
  m_bEditLastControl = TRUE;
  return hWndCtrl;
}

void CDataExchange::Fail() {
  if (m_bSaveAndValidate && m_hWndLastControl) {
    ::SetFocus(m_hWndLastControl);
    if (m_bEditLastControl) ::SendMessageA(m_hWndLastControl, EM_SETSEL, 0, -1);
  }
  AfxThrowUserException();
}

// ---- helpers ----------------------------------------------------------------------------------

namespace {

CString text_of(HWND hWnd) {
  CString text;
  int n = ::GetWindowTextLengthA(hWnd);
  int got = ::GetWindowTextA(hWnd, text.GetBufferSetLength(n), n + 1);
  text.ReleaseBuffer(got < 0 ? 0 : (got > n ? n : got));
  return text;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A whole decimal number between blanks; false for anything else or a value out of range.
bool parse_integer(const char* text, long long min, long long max, long long* out) {
  const char* p = text;
  while (is_blank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  unsigned long long value = 0;
  const unsigned long long limit = negative ? static_cast<unsigned long long>(-(min + 1)) + 1 : static_cast<unsigned long long>(max);
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + static_cast<unsigned>(*p - '0');
    if (value > limit) return false;
  }
  while (is_blank(*p)) ++p;
  if (*p) return false;
  if (negative && min >= 0 && value != 0) return false;
  *out = negative ? -static_cast<long long>(value) : static_cast<long long>(value);
  return true;
}

bool parse_real(const char* text, double* out) {
  const char* p = text;
  while (is_blank(*p)) ++p;
  if (!*p) return false;
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(p, &end);
  if (end == p || errno == ERANGE) return false;
  while (is_blank(*end)) ++end;
  if (*end) return false;
  *out = value;
  return true;
}

[[noreturn]] void fail_with(CDataExchange* pDX, UINT nIDPrompt) {
  AfxMessageBox(qv::mfc::class_library_string(nIDPrompt), MB_ICONEXCLAMATION, nIDPrompt);
  pDX->Fail();
}

// DDX_Text for the integer types: parse within [min, max] or fail with the prompt.
template <class T>
void exchange_integer(CDataExchange* pDX, int nIDC, T& value, long long min, long long max, UINT nIDPrompt) {
  HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    long long parsed = 0;
    if (!parse_integer(text_of(hWndCtrl), min, max, &parsed)) fail_with(pDX, nIDPrompt);
    value = static_cast<T>(parsed);
  } else {
    char buffer[32];
    if (min < 0) std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    else std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(value));
    AfxSetWindowText(hWndCtrl, buffer);
  }
}

// The prompt of a range check, with the bounds in it.
[[noreturn]] void fail_range(CDataExchange* pDX, const char* minText, const char* maxText, UINT nIDPrompt) {
  CString prompt;
  AfxFormatString2(prompt, nIDPrompt, minText, maxText);
  AfxMessageBox(prompt, MB_ICONEXCLAMATION, nIDPrompt);
  pDX->Fail();
}

template <class T>
void check_range(CDataExchange* pDX, T value, T minVal, T maxVal, UINT nIDPrompt) {
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  char minText[32], maxText[32];
  if constexpr (std::is_floating_point_v<T>) {
    std::snprintf(minText, sizeof minText, "%.*g", DBL_DIG, static_cast<double>(minVal));
    std::snprintf(maxText, sizeof maxText, "%.*g", DBL_DIG, static_cast<double>(maxVal));
  } else if constexpr (std::is_signed_v<T>) {
    std::snprintf(minText, sizeof minText, "%lld", static_cast<long long>(minVal));
    std::snprintf(maxText, sizeof maxText, "%lld", static_cast<long long>(maxVal));
  } else {
    std::snprintf(minText, sizeof minText, "%llu", static_cast<unsigned long long>(minVal));
    std::snprintf(maxText, sizeof maxText, "%llu", static_cast<unsigned long long>(maxVal));
  }
  fail_range(pDX, minText, maxText, nIDPrompt);
}

// Replaces %1..%9 with the texts there are; other placeholders stay.
CString format_strings(const CString& format, LPCTSTR const* texts, int count) {
  CString out;
  LPCTSTR p = format;
  while (*p) {
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && p[1] - '1' < count) {
      out += texts[p[1] - '1'] ? texts[p[1] - '1'] : "";
      p += 2;
    } else {
      out += *p++;
    }
  }
  return out;
}

}  // namespace

void AFXAPI AfxFormatString1(CString& rString, UINT nIDS, LPCTSTR lpsz1) {
  rString = format_strings(qv::mfc::class_library_string(nIDS), &lpsz1, 1);
}

void AFXAPI AfxFormatString2(CString& rString, UINT nIDS, LPCTSTR lpsz1, LPCTSTR lpsz2) {
  LPCTSTR texts[2] = {lpsz1, lpsz2};
  rString = format_strings(qv::mfc::class_library_string(nIDS), texts, 2);
}

void AFXAPI AfxSetWindowText(HWND hWndCtrl, LPCTSTR lpszNew) {
  if (!lpszNew) lpszNew = "";
  if (text_of(hWndCtrl) != lpszNew) ::SetWindowTextA(hWndCtrl, lpszNew);
}

BOOL AFXAPI AfxExtractSubString(CString& rString, LPCTSTR lpszFullString, int iSubString, TCHAR chSep) {
  rString.Empty();
  if (!lpszFullString || iSubString < 0) return FALSE;
  LPCTSTR p = lpszFullString;
  for (; iSubString > 0; --iSubString) {
    while (*p && *p != chSep) ++p;
    if (!*p) return FALSE;
    ++p;
  }
  LPCTSTR end = p;
  while (*end && *end != chSep) ++end;
  rString = CString(p, static_cast<int>(end - p));
  return TRUE;
}

// ---- DDX ----------------------------------------------------------------------------------------

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) value = text_of(hWndCtrl);
  else AfxSetWindowText(hWndCtrl, value);
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
  exchange_integer(pDX, nIDC, value, INT_MIN, INT_MAX, AFX_IDP_PARSE_INT);
}
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
  exchange_integer(pDX, nIDC, value, 0, UINT_MAX, AFX_IDP_PARSE_UINT);
}
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, long& value) {
  exchange_integer(pDX, nIDC, value, INT32_MIN, INT32_MAX, AFX_IDP_PARSE_INT);
}
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, short& value) {
  exchange_integer(pDX, nIDC, value, SHRT_MIN, SHRT_MAX, AFX_IDP_PARSE_INT);
}
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value) {
  exchange_integer(pDX, nIDC, value, 0, 255, AFX_IDP_PARSE_BYTE);
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, double& value) {
  HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    if (!parse_real(text_of(hWndCtrl), &value)) fail_with(pDX, AFX_IDP_PARSE_REAL);
  } else {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", DBL_DIG, value);
    AfxSetWindowText(hWndCtrl, buffer);
  }
}

void AFXAPI DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    value = static_cast<int>(::SendMessageA(hWndCtrl, BM_GETCHECK, 0, 0));
  } else {
    if (value < 0 || value > 2) value = 0;
    ::SendMessageA(hWndCtrl, BM_SETCHECK, static_cast<WPARAM>(value), 0);
  }
}

void AFXAPI DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
  HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) value = -1;
  int iButton = 0;
  do {
    if (::SendMessageA(hWndCtrl, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
      if (pDX->m_bSaveAndValidate) {
        if (::SendMessageA(hWndCtrl, BM_GETCHECK, 0, 0) != 0) value = iButton;
      } else {
        ::SendMessageA(hWndCtrl, BM_SETCHECK, iButton == value, 0);
      }
      ++iButton;
    }
    hWndCtrl = ::GetWindow(hWndCtrl, GW_HWNDNEXT);
  } while (hWndCtrl && !(::GetWindowLongA(hWndCtrl, GWL_STYLE) & WS_GROUP));
}

void AFXAPI DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
  HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) index = static_cast<int>(::SendMessageA(hWndCtrl, CB_GETCURSEL, 0, 0));
  else ::SendMessageA(hWndCtrl, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

namespace {
// The text of a combo box: its edit field, or the selected item of a drop-down list.
CString combo_text(HWND hWndCtrl) {
  CString text = text_of(hWndCtrl);
  if (!text.IsEmpty()) return text;
  LRESULT sel = ::SendMessageA(hWndCtrl, CB_GETCURSEL, 0, 0);
  if (sel == CB_ERR) return text;
  LRESULT len = ::SendMessageA(hWndCtrl, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
  if (len <= 0) return text;
  ::SendMessageA(hWndCtrl, CB_GETLBTEXT, static_cast<WPARAM>(sel),
                 reinterpret_cast<LPARAM>(text.GetBufferSetLength(static_cast<int>(len))));
  text.ReleaseBuffer();
  return text;
}
}  // namespace

void AFXAPI DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
  HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    value = combo_text(hWndCtrl);
  } else if (::SendMessageA(hWndCtrl, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(value))) == CB_ERR) {
    AfxSetWindowText(hWndCtrl, value);  // no item starts so: the edit field takes it (a drop-down list ignores it)
  }
}

void AFXAPI DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value) {
  HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    value = combo_text(hWndCtrl);
    return;
  }
  LRESULT i = ::SendMessageA(hWndCtrl, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(value)));
  if (i == CB_ERR) AfxSetWindowText(hWndCtrl, value);
  else ::SendMessageA(hWndCtrl, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

void AFXAPI DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
  HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) index = static_cast<int>(::SendMessageA(hWndCtrl, LB_GETCURSEL, 0, 0));
  else ::SendMessageA(hWndCtrl, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

namespace {
CString list_selection(HWND hWndCtrl) {
  CString text;
  LRESULT sel = ::SendMessageA(hWndCtrl, LB_GETCURSEL, 0, 0);
  if (sel == LB_ERR) return text;
  LRESULT len = ::SendMessageA(hWndCtrl, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0);
  if (len <= 0) return text;
  ::SendMessageA(hWndCtrl, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text.GetBufferSetLength(static_cast<int>(len))));
  text.ReleaseBuffer();
  return text;
}
}  // namespace

void AFXAPI DDX_LBString(CDataExchange* pDX, int nIDC, CString& value) {
  HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) value = list_selection(hWndCtrl);
  else ::SendMessageA(hWndCtrl, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(value)));
}

void AFXAPI DDX_LBStringExact(CDataExchange* pDX, int nIDC, CString& value) {
  HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    value = list_selection(hWndCtrl);
    return;
  }
  LRESULT i = ::SendMessageA(hWndCtrl, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(value)));
  if (i != LB_ERR) ::SendMessageA(hWndCtrl, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

void AFXAPI DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  if (rControl.m_hWnd) return;
  HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
  if (!rControl.SubclassWindow(hWndCtrl)) AfxThrowNotSupportedException();
}

// ---- DDV ----------------------------------------------------------------------------------------

void AFXAPI DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
  if (pDX->m_bSaveAndValidate && value.GetLength() > nChars) {
    char count[16];
    std::snprintf(count, sizeof count, "%d", nChars);
    CString prompt;
    AfxFormatString1(prompt, AFX_IDP_PARSE_STRING_SIZE, count);
    AfxMessageBox(prompt, MB_ICONEXCLAMATION, AFX_IDP_PARSE_STRING_SIZE);
    pDX->Fail();
  } else if (!pDX->m_bSaveAndValidate && pDX->m_hWndLastControl && pDX->m_bEditLastControl) {
    ::SendMessageA(pDX->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
  }
}

void AFXAPI DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
  check_range(pDX, value, minVal, maxVal, AFX_IDP_PARSE_INT_RANGE);
}
void AFXAPI DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
  check_range(pDX, value, minVal, maxVal, AFX_IDP_PARSE_INT_RANGE);
}
void AFXAPI DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal) {
  check_range(pDX, value, minVal, maxVal, AFX_IDP_PARSE_INT_RANGE);
}
void AFXAPI DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal) {
  check_range(pDX, value, minVal, maxVal, AFX_IDP_PARSE_INT_RANGE);
}
void AFXAPI DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal) {
  check_range(pDX, value, minVal, maxVal, AFX_IDP_PARSE_INT_RANGE);
}
void AFXAPI DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal) {
  check_range(pDX, value, minVal, maxVal, AFX_IDP_PARSE_REAL_RANGE);
}

// ---- the class library's texts -------------------------------------------------------------

CString qv::mfc::class_library_string(UINT nID) {
  CString text;
  if (text.LoadString(nID)) return text;
  switch (nID) {
    case AFX_IDP_PARSE_INT: return "Please enter an integer.";
    case AFX_IDP_PARSE_UINT: return "Please enter a positive integer.";
    case AFX_IDP_PARSE_BYTE: return "Please enter an integer between 0 and 255.";
    case AFX_IDP_PARSE_REAL: return "Please enter a number.";
    case AFX_IDP_PARSE_INT_RANGE: return "Please enter an integer between %1 and %2.";
    case AFX_IDP_PARSE_REAL_RANGE: return "Please enter a number between %1 and %2.";
    case AFX_IDP_PARSE_STRING_SIZE: return "Please enter no more than %1 characters.";
    case AFX_IDP_PARSE_RADIO_BUTTON: return "Please select a button.";
    case AFX_IDP_INTERNAL_FAILURE: return "An unexpected error occurred.";
    case AFX_IDP_COMMAND_FAILURE: return "The command failed.";
    default: return text;
  }
}
