// CPropertySheet and CPropertyPage: a dialog of pages, each made from its own dialog template
// as a child pane of the sheet, one shown at a time.
//
// The sheet is the class library's own dialog: the page area (as large as the largest page
// template) with OK, Cancel, Apply and Help below it for a modal sheet; a modeless sheet has
// no buttons. Changing the page asks the old page (OnKillActive, which validates) and the new
// one (OnSetActive); OK and Apply validate the active page, then ask every page that was shown
// to apply (OnApply); Cancel asks the active page (OnQueryCancel), then resets every page shown
// (OnReset). Pages are created when first shown. The pages' tabs (a tab control of id
// AFX_IDC_TAB_CONTROL above the page area, one tab per page with its title) switch pages when
// clicked, as do Ctrl+Tab and Ctrl+Shift+Tab; PSM_SETCURSEL switches them too.
#pragma once

#include <cstdint>
#include <vector>

#include "mfc/controls.h"
#include "mfc/dialog.h"

#ifndef AFX_IDC_TAB_CONTROL
#define AFX_IDC_TAB_CONTROL 0x3020
#endif

#ifndef PSP_DEFAULT
#define PSP_DEFAULT 0x00000000
#define PSP_DLGINDIRECT 0x00000001
#define PSP_USEHICON 0x00000002
#define PSP_USEICONID 0x00000004
#define PSP_USETITLE 0x00000008
#define PSP_RTLREADING 0x00000010
#define PSP_HASHELP 0x00000020

#define PSH_DEFAULT 0x00000000
#define PSH_PROPTITLE 0x00000001
#define PSH_USEHICON 0x00000002
#define PSH_USEICONID 0x00000004
#define PSH_PROPSHEETPAGE 0x00000008
#define PSH_WIZARD 0x00000020
#define PSH_USEPSTARTPAGE 0x00000040
#define PSH_NOAPPLYNOW 0x00000080
#define PSH_USECALLBACK 0x00000100
#define PSH_HASHELP 0x00000200
#define PSH_MODELESS 0x00000400

#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_REMOVEPAGE (WM_USER + 102)
#define PSM_ADDPAGE (WM_USER + 103)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_CANCELTOCLOSE (WM_USER + 107)
#define PSM_QUERYSIBLINGS (WM_USER + 108)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_APPLY (WM_USER + 110)
#define PSM_SETTITLEA (WM_USER + 111)
#define PSM_PRESSBUTTON (WM_USER + 113)
#define PSM_SETCURSELID (WM_USER + 114)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)

#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6

// What a page is made from.
typedef struct _PROPSHEETPAGEA {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  LPCSTR pszTemplate;
  LPCSTR pszTitle;
  LPARAM lParam;
} PROPSHEETPAGEA, *LPPROPSHEETPAGEA;
typedef PROPSHEETPAGEA PROPSHEETPAGE;

// What the sheet is made from.
typedef struct _PROPSHEETHEADERA {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  LPCSTR pszCaption;
  UINT nPages;
  UINT nStartPage;
} PROPSHEETHEADERA, *LPPROPSHEETHEADERA;
typedef PROPSHEETHEADERA PROPSHEETHEADER;
#endif

class CPropertySheet;

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
 public:
  CPropertyPage();
  explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
  explicit CPropertyPage(LPCTSTR lpszTemplateName, UINT nIDCaption = 0);
  void Construct(UINT nIDTemplate, UINT nIDCaption = 0);
  void Construct(LPCTSTR lpszTemplateName, UINT nIDCaption = 0);

  // Tells the sheet the page has changes to apply (Apply is enabled while some page has).
  void SetModified(BOOL bChanged = TRUE);
  // OK becomes Close and Cancel is disabled.
  void CancelToClose();
  // Sends PSM_QUERYSIBLINGS to the other pages until one answers nonzero.
  LRESULT QuerySiblings(WPARAM wParam, LPARAM lParam);

  // Each time the page is shown; the first time OnInitDialog loaded the controls, later times
  // UpdateData(FALSE) does. FALSE keeps the page from being shown.
  virtual BOOL OnSetActive();
  // Before another page is shown and before OK or Apply: UpdateData(TRUE). FALSE keeps the page.
  virtual BOOL OnKillActive();
  // Apply (and OK): OnOK, TRUE. FALSE keeps the sheet open on this page.
  virtual BOOL OnApply();
  void OnOK() override {}
  // Cancel: OnCancel.
  virtual void OnReset();
  void OnCancel() override {}
  // TRUE lets Cancel close the sheet.
  virtual BOOL OnQueryCancel() { return TRUE; }

  PROPSHEETPAGE m_psp{};
  CString m_strCaption;
  BOOL m_bFirstSetActive = TRUE;

  BOOL PreTranslateMessage(MSG* pMsg) override;

 private:
  friend class CPropertySheet;
  // The template as a child pane (WS_CHILD | DS_CONTROL, no frame), NULL when it is missing
  // or malformed; cx, cy its size in dialog units.
  bool child_template(std::vector<std::uint8_t>& bytes, HINSTANCE* phInst, short* cx, short* cy) const;
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)
 public:
  CPropertySheet();
  explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0);
  explicit CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0);
  ~CPropertySheet() override;
  void Construct(UINT nIDCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0);
  void Construct(LPCTSTR pszCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0);

  // IDOK or IDCANCEL; -1 when no page template could be loaded.
  virtual INT_PTR DoModal();
  // Modeless, without buttons; dwStyle (DWORD)-1 gives a captioned popup with a system menu.
  virtual BOOL Create(CWnd* pParentWnd = NULL, DWORD dwStyle = static_cast<DWORD>(-1), DWORD dwExStyle = 0);
  // Creates the window of the first page shown; TRUE (the focus is set on that page).
  virtual BOOL OnInitDialog();

  void AddPage(CPropertyPage* pPage);
  void RemovePage(CPropertyPage* pPage);
  void RemovePage(int nPage);
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int nPage) const;
  // The page shown (the start page before the window exists).
  CPropertyPage* GetActivePage() const;
  // The pages' tabs; no window before the sheet's.
  CTabCtrl* GetTabControl() { return &m_tabCtrl; }
  int GetActiveIndex() const;
  int GetPageIndex(CPropertyPage* pPage) const;
  BOOL SetActivePage(int nPage);
  BOOL SetActivePage(CPropertyPage* pPage) { return SetActivePage(GetPageIndex(pPage)); }
  void SetTitle(LPCTSTR lpszText, UINT nStyle = 0);
  // Ends a modal sheet with the result; destroys a modeless one.
  void EndDialog(int nEndID);
  // PSBTN_OK, PSBTN_APPLYNOW, PSBTN_CANCEL, PSBTN_HELP as if the button were clicked.
  BOOL PressButton(int nButton);

  BOOL PreTranslateMessage(MSG* pMsg) override;

  PROPSHEETHEADER m_psh{};
  CWnd* m_pParentWnd = nullptr;
  CString m_strCaption;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  afx_msg void OnClose();
  afx_msg LRESULT OnSetCurSel(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnChanged(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnUnchanged(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnPressButton(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnGetCurrentPageHwnd(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnQuerySiblings(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnCancelToClose(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnApplyMessage(WPARAM wParam, LPARAM lParam);
  afx_msg void OnNcDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  bool BuildTemplate(bool modal);
  bool CreateSheet(HWND hWndParent, bool modal);
  bool ActivatePage(int nPage);
  bool CreatePage(CPropertyPage* pPage);
  void CreateTabs();
  CString PageTitle(CPropertyPage* pPage) const;
  bool ApplyAll();
  void CancelAll();
  void UpdateApply();

  std::vector<CPropertyPage*> m_pages;
  CTabCtrl m_tabCtrl;
  std::vector<HWND> m_changed;  // pages with changes to apply
  std::vector<std::uint8_t> m_template;
  HINSTANCE m_hInstTemplate = nullptr;
  CRect m_rectPage;             // the page area in the sheet's client coordinates
  int m_nCurPage = -1;
  bool m_bModeless = false;
  DWORD m_dwModelessStyle = 0;
  DWORD m_dwModelessExStyle = 0;
};
