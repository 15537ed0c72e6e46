// The common dialogs of the class library: CFileDialog (open and save) and CPrintDialog over
// the user area's dialogs, which the automation interface answers. A CPrintDialog is the
// dialog's window while it runs: its hook subclasses the window on WM_INITDIALOG, so a derived
// class gets OnInitDialog, its message map (command handlers) and data exchange; OK and Cancel
// go on to the common dialog, which reads its controls (commdlg.h) back into m_pd.
#pragma once

#include <string>

#include "gdi/dc.h"
#include "mfc/dialog.h"
#include "user/commdlg.h"

class CCommonDialog : public CDialog {
  DECLARE_DYNAMIC(CCommonDialog)
 public:
  explicit CCommonDialog(CWnd* pParentWnd) : CDialog(static_cast<UINT>(0), pParentWnd) { m_lpszTemplateName = nullptr; }

  // UpdateData(TRUE), then the common dialog's own OK (which may keep it open).
  void OnOK() override;
  // The common dialog's own Cancel.
  void OnCancel() override;

 protected:
  // The owner the dialog runs over: the parent's top-level window, else the main window's last
  // active popup.
  HWND PreModal() const { return CWnd::GetSafeOwner_(m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, nullptr); }
};

class CFileDialog : public CCommonDialog {
  DECLARE_DYNAMIC(CFileDialog)
 public:
  // lpszFilter: pairs "description|patterns|" ending with "|", as the class library writes them.
  explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = NULL, LPCTSTR lpszFileName = NULL,
                       DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = NULL,
                       CWnd* pParentWnd = NULL);

  // IDOK when a file was chosen, else IDCANCEL.
  INT_PTR DoModal() override;

  CString GetPathName() const;   // the full path chosen
  CString GetFileName() const;   // its last component
  CString GetFileExt() const;    // the extension without the dot
  CString GetFileTitle() const;  // the file name without the extension
  BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
  // With OFN_ALLOWMULTISELECT: the chosen paths one by one.
  void* GetStartPosition() const;
  CString GetNextPathName(void*& pos) const;

  OPENFILENAME m_ofn{};

 protected:
  BOOL m_bOpenFileDialog;
  char m_szFileTitle[64] = "";
  char m_szFileName[MAX_PATH] = "";
  std::string m_filter;  // the filter with NULs between the fields
  CString m_strDefExt;
};

class CPrintDialog : public CCommonDialog {
  DECLARE_DYNAMIC(CPrintDialog)
 public:
  explicit CPrintDialog(BOOL bPrintSetupOnly,
                        DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                        PD_NOSELECTION,
                        CWnd* pParentWnd = NULL);
  ~CPrintDialog() override;

  // IDOK when the user chose to print (or set up), else IDCANCEL.
  INT_PTR DoModal() override;
  // The default printer's settings without a dialog.
  BOOL GetDefaults();

  // What was chosen.
  int GetCopies() const;
  BOOL PrintCollate() const { return (m_pd.Flags & PD_COLLATE) != 0; }
  BOOL PrintSelection() const { return (m_pd.Flags & PD_SELECTION) != 0; }
  BOOL PrintAll() const { return !PrintRange() && !PrintSelection(); }
  BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
  BOOL PrintToFile() const { return (m_pd.Flags & PD_PRINTTOFILE) != 0; }
  int GetFromPage() const { return PrintRange() ? m_pd.nFromPage : -1; }
  int GetToPage() const { return PrintRange() ? m_pd.nToPage : -1; }
  // The chosen printer's DEVMODE (valid while the dialog object lives), or NULL.
  LPDEVMODEA GetDevMode() const;
  CString GetDriverName() const;
  CString GetDeviceName() const;
  CString GetPortName() const;
  // The device context PrintDlg made (PD_RETURNDC), else NULL; the caller deletes it.
  HDC GetPrinterDC() const { return (m_pd.Flags & PD_RETURNDC) ? m_pd.hDC : nullptr; }
  // A new device context for the chosen printer; the caller deletes it.
  HDC CreatePrinterDC();

  PRINTDLG m_pd{};

 private:
  CString DevNamesField(int which) const;
};
