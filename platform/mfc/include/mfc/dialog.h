// CDialog: modal and modeless dialogs from dialog templates (by resource name, or in memory),
// and dialog data exchange (DDX_ and DDV_ functions, CDataExchange).
//
// A modal dialog is created as a modeless one and run by the class library's own modal loop,
// which delivers its messages through PreTranslateMessage (IsDialogMessage) and hands the dialog
// to the user area's automation, so a test answers it; without an answer it is cancelled.
#pragma once

#include "mfc/wnd.h"

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog();
  CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd = NULL);
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = NULL);
  ~CDialog() override;

  // Modeless: TRUE when the window exists; FALSE, with no window left, also when OnInitDialog
  // ended or destroyed the dialog. The template comes from the current resource
  // handle or the resource chain.
  virtual BOOL Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd = NULL);
  virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = NULL) { return Create(MAKEINTRESOURCE(nIDTemplate), pParentWnd); }
  // lpDialogTemplate must hold a complete template.
  BOOL CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd = NULL, void* lpDialogInit = NULL,
                      HINSTANCE hInst = NULL);
  BOOL CreateIndirect(HGLOBAL hDialogTemplate, CWnd* pParentWnd = NULL, HINSTANCE hInst = NULL);

  // Modal: EndDialog's result (IDOK, IDCANCEL, ...), -1 when the dialog could not be made or a
  // class-library exception left its loop (the exception is deleted; the owner is enabled again
  // and the window destroyed as after any end).
  virtual INT_PTR DoModal();
  // A modal dialog from a template in memory (DoModal then uses it).
  BOOL InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd = NULL, void* lpDialogInit = NULL);
  BOOL InitModalIndirect(HGLOBAL hDialogTemplate, CWnd* pParentWnd = NULL);
  void EndDialog(int nResult);

  // UpdateData(FALSE); TRUE so that the dialog manager focuses the first control.
  virtual BOOL OnInitDialog();
  virtual void OnSetFont(CFont* pFont) { (void)pFont; }
  // UpdateData(TRUE), then EndDialog(IDOK) when it passed.
  virtual void OnOK();
  virtual void OnCancel();
  // Keyboard input goes through IsDialogMessage.
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // Commands the dialog does not handle go to its parent, then to the application.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  void MapDialogRect(LPRECT lpRect) const { ::MapDialogRect(m_hWnd, lpRect); }
  void SetHelpID(UINT nIDR) { m_nIDHelp = nIDR; }
  void SetDefID(UINT nID) { SendMessage(DM_SETDEFID, nID); }
  DWORD GetDefID() const { return static_cast<DWORD>(SendMessage(DM_GETDEFID)); }
  void NextDlgCtrl() const { SendMessage(WM_NEXTDLGCTL, 0, 0); }
  void PrevDlgCtrl() const { SendMessage(WM_NEXTDLGCTL, 1, 0); }
  void GotoDlgCtrl(CWnd* pWndCtrl) { if (pWndCtrl) SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), 1); }

  LPCTSTR m_lpszTemplateName = nullptr;  // MAKEINTRESOURCE id or a name kept by the object
  UINT m_nIDHelp = 0;
  LPCDLGTEMPLATE m_lpDialogTemplate = nullptr;
  HGLOBAL m_hDialogTemplate = nullptr;
  void* m_lpDialogInit = nullptr;
  CWnd* m_pParentWnd = nullptr;

 protected:
  // The template's bytes from the resources (or memory); NULL when there is none.
  LPCDLGTEMPLATE LoadTemplate(HINSTANCE* phInst) const;

  DECLARE_MESSAGE_MAP()

 private:
  CString m_strTemplateName;  // backs m_lpszTemplateName when it is a name
  // While a modeless dialog is being made: whether its OnInitDialog ended it.
  bool m_bCreatingModeless = false;
  bool m_bEndedWhileCreating = false;
  void SetTemplateName(LPCTSTR lpszTemplateName);
};

// ---- data exchange ----------------------------------------------------------------------------

// One run of DoDataExchange: the direction and the control the last exchange used, so that a
// failed check can put the focus back on it.
class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  HWND m_hWndLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;

  // The control's window; a missing control throws CNotSupportedException.
  HWND PrepareCtrl(int nIDC);
  HWND PrepareEditCtrl(int nIDC);
  // Focuses the last control (selecting an edit's text) and throws CUserException: the check
  // that calls it has told the user already.
  [[noreturn]] void Fail();
};

// Text: the control's whole text; numbers in decimal, with a message box and Fail() for text
// that is not a number of the type.
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);  // DWORD too
// Within LONG's range, as on Windows.
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, long& value);
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, short& value);
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value);
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, double& value);
// A check box's state (0, 1, 2).
void AFXAPI DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// The index of the checked radio button of the group starting at nIDC; -1 when none is.
void AFXAPI DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
void AFXAPI DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
// Loading selects the first item starting with the text (else sets the edit's text).
void AFXAPI DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
void AFXAPI DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value);
void AFXAPI DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
void AFXAPI DDX_LBString(CDataExchange* pDX, int nIDC, CString& value);
void AFXAPI DDX_LBStringExact(CDataExchange* pDX, int nIDC, CString& value);
// Binds the control to rControl (subclassing it) while rControl has no window.
void AFXAPI DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

// Checks when saving; loading limits an edit control to nChars instead.
void AFXAPI DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);
void AFXAPI DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void AFXAPI DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
void AFXAPI DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal);
void AFXAPI DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal);
void AFXAPI DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal);
void AFXAPI DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal);

// Replaces %1 (and %2) in the string resource nIDS with the texts; a placeholder without a text
// stays as it is.
void AFXAPI AfxFormatString1(CString& rString, UINT nIDS, LPCTSTR lpsz1);
void AFXAPI AfxFormatString2(CString& rString, UINT nIDS, LPCTSTR lpsz1, LPCTSTR lpsz2);
// Sets a window's text only when it differs (no flicker, no change notification).
void AFXAPI AfxSetWindowText(HWND hWndCtrl, LPCTSTR lpszNew);
// The nth field of a text split at chSep; FALSE when there are fewer.
BOOL AFXAPI AfxExtractSubString(CString& rString, LPCTSTR lpszFullString, int iSubString, TCHAR chSep = '\n');
