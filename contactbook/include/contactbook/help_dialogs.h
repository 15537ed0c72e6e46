// The help-aware bases of the address book's dialogs: F1 and the "?" button open the help topic
// of the control asked about (from the dialog class's table {control id, help id}, ended by
// {0, 0}), or the dialog's own topic; a right click shows no context-help menu. CChildDlg makes
// a dialog template into a borderless pane inside another dialog.
#pragma once

#include "mfc/windows.h"

class CHelpDialog : public CDialog {
 public:
  CHelpDialog(UINT nIDTemplate, CWnd* pParentWnd);
  CHelpDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd);
  CHelpDialog();

 protected:
  // The class's help-id table (pairs of DWORDs ending with {0, 0}), or NULL.
  virtual const DWORD* GetHelpIDs() = 0;
  // The dialog's own help context.
  virtual DWORD GetDialogHelpID() const = 0;
  // Adds WS_EX_CONTEXTHELP; TRUE whatever the base answered.
  BOOL OnInitDialog() override;

  afx_msg LRESULT OnHelp(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnContextMenu(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};

class CChildDlg : public CHelpDialog {
 public:
  CChildDlg(UINT nIDTemplate, CWnd* pParentWnd);

  // The template nIDTemplate of the current resource module as a modeless child pane of
  // pParentWnd (DS_CONTROL set, so it joins the parent's tab order); FALSE without a window.
  virtual BOOL CreateIndirect(UINT nIDTemplate, CWnd* pParentWnd);
};

class CHelpPropertyPage : public CPropertyPage {
 public:
  CHelpPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
  CHelpPropertyPage(LPCTSTR lpszTemplateName, UINT nIDCaption = 0);

 protected:
  virtual const DWORD* GetHelpIDs() = 0;

  afx_msg LRESULT OnHelp(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnContextMenu(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};

class CHelpPropertySheet : public CPropertySheet {
 public:
  CHelpPropertySheet(UINT nIDCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0);
  CHelpPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0);

 protected:
  // Adds WS_EX_CONTEXTHELP.
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

  // Both go to the active page; the sheet answers 0.
  afx_msg LRESULT OnHelp(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnContextMenu(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  LRESULT ToActivePage(UINT message, WPARAM wParam, LPARAM lParam);
  bool m_bForwarding = false;
};
