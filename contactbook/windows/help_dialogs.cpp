// The help-aware dialog bases.
#include "contactbook/help_dialogs.h"

#include <cstring>
#include <vector>

#include "contactbook/trace.h"
#include "kernel/memory.h"
#include "resources/lookup.h"
#include "user/dialog_origin.h"

namespace {

// Gives dialogs, property pages and property sheets context help through WinHelp, and lets a
// dialog template be used as a child page. Dialogs and pages answer WM_HELP with the table from
// GetHelpIDs, and a dialog falls back to its own help topic. A sheet has no table here and hands
// the message to its active page. WM_CONTEXTMENU is swallowed by dialogs and pages. Child dialogs
// are created from a modified copy of their template.
LPCTSTR help_file() {
  CWinApp* app = AfxGetApp();
  return app ? app->m_pszHelpFilePath : nullptr;
}

// DS_CONTROL set in a template's style: the first DWORD of a plain template, the fourth of an
// extended one (which begins with its version and signature).
bool set_control_style(std::uint8_t* bytes, DWORD size) {
  if (size < sizeof(DLGTEMPLATE)) return false;
  WORD signature;
  std::memcpy(&signature, bytes + 2, sizeof signature);
  // An extended template holds version and signature WORDs, a help id and an extended style before
  // its style: 2 + 2 + 4 + 4 = 12.
  const std::size_t at = signature == 0xFFFF ? 12 : 0;
  if (at + sizeof(DWORD) > size) return false;
  DWORD style;
  // Copied through memcpy because the bytes need not be aligned for a DWORD.
  std::memcpy(&style, bytes + at, sizeof style);
  style |= DS_CONTROL;
  std::memcpy(bytes + at, &style, sizeof style);
  return true;
}

}  // namespace

// ---- CHelpDialog --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CHelpDialog, CDialog)
  ON_MESSAGE(WM_HELP, OnHelp)
  ON_MESSAGE(WM_CONTEXTMENU, OnContextMenu)
END_MESSAGE_MAP()

CHelpDialog::CHelpDialog(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(nIDTemplate, pParentWnd) {}
CHelpDialog::CHelpDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd) : CDialog(lpszTemplateName, pParentWnd) {}
CHelpDialog::CHelpDialog() = default;

BOOL CHelpDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  ModifyStyleEx(0, WS_EX_CONTEXTHELP);
  // TRUE leaves setting the initial focus to Windows.
  return TRUE;
}

LRESULT CHelpDialog::OnHelp(WPARAM, LPARAM lParam) {
  const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
  if (const DWORD* table = GetHelpIDs(); table && info) {
    // The table is pairs of control id and help id, ended by a pair of zeros. With {100, 5001, 0,
    // 0}, control 100 gets its own help, while control 101 falls through to the dialog's topic.
    for (const DWORD* pair = table; pair[0] != 0 || pair[1] != 0; pair += 2) {
      if (pair[0] == static_cast<DWORD>(info->iCtrlId)) {
        ::WinHelpA(static_cast<HWND>(info->hItemHandle), help_file(), HELP_WM_HELP,
                   reinterpret_cast<ULONG_PTR>(GetHelpIDs()));
        return 1;
      }
    }
  }
  ::WinHelpA(m_hWnd, help_file(), HELP_CONTEXT, GetDialogHelpID());
  return 1;
}

// A right click shows no context-help menu and goes no further.
LRESULT CHelpDialog::OnContextMenu(WPARAM, LPARAM) { return 0; }

// ---- CChildDlg ----------------------------------------------------------------------------------

CChildDlg::CChildDlg(UINT nIDTemplate, CWnd* pParentWnd) : CHelpDialog(nIDTemplate, pParentWnd) {
  DebugOutputString(4, "CChildDlg::CChildDlg %p\n", static_cast<void*>(this));
}

// Stands in for creation by id because DS_CONTROL has to be added to the style first. FALSE comes
// back when the template is absent or empty, or when the copy or the dialog cannot be made.
BOOL CChildDlg::CreateIndirect(UINT nIDTemplate, CWnd* pParentWnd) {
  HINSTANCE hInst = AfxGetResourceHandle();
  HRSRC hResource = ::FindResourceA(hInst, MAKEINTRESOURCE(LOWORD(nIDTemplate)), RT_DIALOG);
  HGLOBAL hTemplate = hResource ? ::LoadResource(hInst, hResource) : nullptr;
  const auto* source = static_cast<const std::uint8_t*>(hTemplate ? ::LockResource(hTemplate) : nullptr);
  const DWORD size = hResource ? ::SizeofResource(hInst, hResource) : 0;
  if (!source || size == 0) {
    if (!hResource) qv::resources::report_unusable_resource(hInst, RT_DIALOG, MAKEINTRESOURCE(LOWORD(nIDTemplate)), {}, "");
    return FALSE;
  }

  BOOL created = FALSE;
  // The dialog is made from a copy: what it finds wrong with its template names the module.
  const qv::user::TemplateOrigin origin(hInst, qv::user::dialog_resource_name(hInst, MAKEINTRESOURCE(LOWORD(nIDTemplate))));
  // Resource memory is not to be written, so the style is changed in a copy, which is needed only
  // until the create call returns.
  if (HGLOBAL hCopy = ::GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size)) {
    auto* copy = static_cast<std::uint8_t*>(::GlobalLock(hCopy));
    if (copy) {
      std::memcpy(copy, source, size);
      if (set_control_style(copy, size))
        created = CDialog::CreateIndirect(reinterpret_cast<LPCDLGTEMPLATE>(copy), pParentWnd, nullptr, hInst);
      ::GlobalUnlock(hCopy);
    }
    ::GlobalFree(hCopy);
  }
  // FreeResource returns zero on success, so a nonzero result is the failure to trace.
  if (::FreeResource(hTemplate))
    DebugOutputString(4, "CChildDialog::CreateIndirect, FreeResource failed %p.\n", static_cast<void*>(hTemplate));
  return created;
}

// ---- CHelpPropertyPage --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CHelpPropertyPage, CPropertyPage)
  ON_MESSAGE(WM_HELP, OnHelp)
  ON_MESSAGE(WM_CONTEXTMENU, OnContextMenu)
END_MESSAGE_MAP()

CHelpPropertyPage::CHelpPropertyPage(UINT nIDTemplate, UINT nIDCaption) : CPropertyPage(nIDTemplate, nIDCaption) {}
CHelpPropertyPage::CHelpPropertyPage(LPCTSTR lpszTemplateName, UINT nIDCaption)
    : CPropertyPage(lpszTemplateName, nIDCaption) {}

// Unlike CHelpDialog, the table is not searched first: WinHelp gets it whole, with the control, or
// with the page itself when no HELPINFO came.
LRESULT CHelpPropertyPage::OnHelp(WPARAM, LPARAM lParam) {
  const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
  ::WinHelpA(info ? static_cast<HWND>(info->hItemHandle) : m_hWnd, help_file(), HELP_WM_HELP,
             reinterpret_cast<ULONG_PTR>(GetHelpIDs()));
  return 0;
}

LRESULT CHelpPropertyPage::OnContextMenu(WPARAM, LPARAM) { return 0; }

// ---- CHelpPropertySheet -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CHelpPropertySheet, CPropertySheet)
  ON_MESSAGE(WM_HELP, OnHelp)
  ON_MESSAGE(WM_CONTEXTMENU, OnContextMenu)
END_MESSAGE_MAP()

CHelpPropertySheet::CHelpPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : CPropertySheet(nIDCaption, pParentWnd, iSelectPage) {}
CHelpPropertySheet::CHelpPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : CPropertySheet(pszCaption, pParentWnd, iSelectPage) {}

BOOL CHelpPropertySheet::PreCreateWindow(CREATESTRUCT& cs) {
  // Puts the question-mark button in the caption; its clicks arrive as WM_HELP.
  cs.dwExStyle |= WS_EX_CONTEXTHELP;
  return CWnd::PreCreateWindow(cs);
}

// Sends the message to the active page and drops its answer. A page that is not there or has no
// window yet is skipped.
LRESULT CHelpPropertySheet::ToActivePage(UINT message, WPARAM wParam, LPARAM lParam) {
  // A page that does not answer passes the message to its parent, this sheet: it ends here.
  if (m_bForwarding) return 0;
  CPropertyPage* page = GetActivePage();
  if (!page || !page->m_hWnd) return 0;
  // SendMessage returns only after the page has finished, so the flag covers exactly the time in
  // which the message can bounce back. Without it, sheet and page would pass the message to each
  // other endlessly.
  m_bForwarding = true;
  page->SendMessage(message, wParam, lParam);
  m_bForwarding = false;
  return 0;
}

LRESULT CHelpPropertySheet::OnHelp(WPARAM wParam, LPARAM lParam) { return ToActivePage(WM_HELP, wParam, lParam); }
LRESULT CHelpPropertySheet::OnContextMenu(WPARAM wParam, LPARAM lParam) {
  return ToActivePage(WM_CONTEXTMENU, wParam, lParam);
}
