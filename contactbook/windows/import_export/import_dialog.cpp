// The import wizard: its steps, options, field list and column templates. The run of its Import
// command is in import_run.cpp.
#include "import_dialog.h"

#include "../dialog_template_controls.h"
#include "contactbook/address_book.h"
#include "contactbook/engine_helpers.h"
#include "contactbook/features.h"
#include "contactbook/tables.h"
#include "delimited_file.h"
#include "grid.h"
#include "mfc/commdlg.h"

namespace {

// Runs a three-step import wizard in one dialog over one file viewer. m_nStep says which step's
// controls exist: OnNext and OnBack destroy the old ones and change it, then ShowStep creates the
// new ones. UpdateData goes through DoDataExchange, whose saving direction does the work: it opens
// the file in step 0, applies delimiters and qualifier in step 1 and stores the template as the
// selected column's title in step 2. The field labels refer to the address table that OnInitDialog
// gets by registering, so they are built after it.
UINT g_nProgressCancelledMessage = 0;

struct LabelSpec {
  qv::xbase::Field ADDRESS::*field;
  UINT nStringID;
};

constexpr int kLastStep = 2;

}  // namespace

// Appends without clearing the list first. Each label is given the address of a field in table, so
// table must outlive the use of those fields.
void AppendFieldLabels(CPtrList& labels, ADDRESS& table, BOOL bBracketed, BOOL bWithNotes) {
  auto add = [&](qv::xbase::Field& field, UINT nID) { labels.AddTail(new CFieldLabel(&field, nID, bBracketed)); };
  if (IsLastNameFirst()) {
    add(table.LAST_NAME, 40047);
    add(table.FIRST_NAME, 40046);
  } else {
    add(table.FIRST_NAME, 40046);
    add(table.LAST_NAME, 40047);
  }
  if (IsSortTextEnabled()) add(table.SORT, 40081);
  add(table.COMPANY, 40049);
  add(table.TITLE, 40048);
  if (IsAddressCountryFirst()) {
    for (const LabelSpec& s : {LabelSpec{&ADDRESS::COUNTRY, 40055}, LabelSpec{&ADDRESS::ZIP, 40054},
                               LabelSpec{&ADDRESS::STATE, 40053}, LabelSpec{&ADDRESS::CITY, 40052},
                               LabelSpec{&ADDRESS::ADDR1, 40050}, LabelSpec{&ADDRESS::ADDR2, 40051}})
      add(table.*s.field, s.nStringID);
  } else {
    for (const LabelSpec& s : {LabelSpec{&ADDRESS::ADDR1, 40050}, LabelSpec{&ADDRESS::ADDR2, 40051},
                               LabelSpec{&ADDRESS::CITY, 40052}, LabelSpec{&ADDRESS::STATE, 40053},
                               LabelSpec{&ADDRESS::ZIP, 40054}, LabelSpec{&ADDRESS::COUNTRY, 40055}})
      add(table.*s.field, s.nStringID);
  }
  // Three consecutive ids a slot, in the order country, area, number: slot 0 takes 40056 to 40058
  // and slot 7 takes 40077 to 40079, just below the notes' 40080. Changing the order of the calls
  // would mix up the captions.
  UINT nID = 40056;
  for (int slot = 0; slot < 8; ++slot) {
    add(table.NumCtry(slot), nID++);
    add(table.NumArea(slot), nID++);
    add(table.Num(slot), nID++);
  }
  if (bWithNotes) add(table.NOTES, 40080);
}

void DeleteFieldLabels(CPtrList& labels) {
  for (POSITION pos = labels.GetHeadPosition(); pos;) delete static_cast<CFieldLabel*>(labels.GetNext(pos));
  labels.RemoveAll();
}

bool MakeStepPages(CPtrArray& steps, std::initializer_list<UINT> templates) {
  bool whole = true;
  for (UINT nTemplate : templates) {
    auto* page = new CDialogTemplateControls(nTemplate);
    page->SetAnchorID(IDC_WIZARD_ANCHOR);
    // IsReadWhole stands first so that it runs for every page, also after one has failed. A failed
    // page is still added, and DeleteStepPages frees it.
    whole = page->IsReadWhole() && whole;
    steps.Add(page);
  }
  return whole;
}

void DeleteStepPages(CPtrArray& steps) {
  for (INT_PTR i = 0; i < steps.GetSize(); ++i) delete static_cast<CDialogTemplateControls*>(steps[i]);
  steps.RemoveAll();
}

void CreateStep(CPtrArray& steps, int nStep, CWnd* pParent) {
  static_cast<CDialogTemplateControls*>(steps[nStep])->CreateControls(pParent, FALSE);
}

void DestroyStep(CPtrArray& steps, int nStep, CWnd* pParent) {
  static_cast<CDialogTemplateControls*>(steps[nStep])->DestroyControls(pParent);
}

void ShowHelpContext(HWND hWnd, DWORD dwContext) {
  CWinApp* app = AfxGetApp();
  ::WinHelpA(hWnd, app ? app->m_pszHelpFilePath : nullptr, HELP_CONTEXT, dwContext);
}

BOOL RouteEnterToOnOK(CDialog* pDialog, const MSG* pMsg) {
  if (pMsg->message != WM_KEYDOWN || pMsg->wParam != VK_RETURN) return FALSE;
  const HWND focus = ::GetFocus();
  if (focus == nullptr || !::IsChild(pDialog->m_hWnd, focus)) return FALSE;
  // Asks the focused control which keys it wants, passing the message along as IsDialogMessage
  // does. A multi-line edit or a push button keeps its Enter.
  const LRESULT code = ::SendMessageA(focus, WM_GETDLGCODE, pMsg->wParam, reinterpret_cast<LPARAM>(pMsg));
  if (code & (DLGC_WANTALLKEYS | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) return FALSE;
  // Sent as IDOK, which the dialog's command routing takes to OnOK. TRUE then marks the key as
  // used, so the dialog's default button does not see it.
  pDialog->SendMessage(WM_COMMAND, IDOK);
  return TRUE;
}

BOOL LoadFileDialogStrings(CString& strExtension, CString& strName, CString& strFilter) {
  strExtension.LoadString(39);
  strName.LoadString(40);
  strFilter.LoadString(41);
  return !strExtension.IsEmpty() && !strName.IsEmpty() && !strFilter.IsEmpty();
}

void DelimiterOptions::Exchange(CDataExchange* pDX, CComboBox& rQualifier) {
  DDX_Control(pDX, IDC_QUALIFIER, rQualifier);
  DDX_Text(pDX, IDC_OTHER_DELIMITER, strOtherDelimiter);
  DDX_Check(pDX, IDC_DELIM_49, bDelim49);
  DDX_Check(pDX, IDC_DELIM_OTHER, bDelimOther);
  DDX_Check(pDX, IDC_DELIM_50, bDelim50);
  DDX_Check(pDX, IDC_DELIM_51, bDelim51);
  DDX_Check(pDX, IDC_DELIM_TAB, bDelimTab);
  DDX_CBString(pDX, IDC_QUALIFIER, strQualifier);
}

// ON_REGISTERED_MESSAGE keeps the address of the variable, so the number set later in OnInitDialog
// is the one compared.
BEGIN_MESSAGE_MAP(CImportDlg, CHelpDialog)
  ON_REGISTERED_MESSAGE(g_nProgressCancelledMessage, OnProgressCancelled)
  ON_WM_DESTROY()
  ON_COMMAND(IDC_WIZARD_FINISH, OnImport)
  ON_COMMAND(ID_HELP, OnHelpButton)
  ON_COMMAND(IDC_WIZARD_NEXT, OnNext)
  ON_COMMAND(IDC_WIZARD_BACK, OnBack)
  ON_COMMAND(IDC_BROWSE, OnBrowse)
  ON_BN_CLICKED(IDC_DELIM_49, OnOptionChanged)
  ON_BN_CLICKED(IDC_DELIM_OTHER, OnOptionChanged)
  ON_BN_CLICKED(IDC_DELIM_50, OnOptionChanged)
  ON_BN_CLICKED(IDC_DELIM_51, OnOptionChanged)
  ON_BN_CLICKED(IDC_DELIM_TAB, OnOptionChanged)
  ON_CBN_SELCHANGE(IDC_QUALIFIER, OnOptionChanged)
  ON_EN_CHANGE(IDC_OTHER_DELIMITER, OnOptionChanged)
  ON_BN_CLICKED(IDC_VIEWER, OnColumnChanged)
  ON_LBN_DBLCLK(IDC_FIELD_LIST, OnFieldDoubleClick)
  ON_EN_KILLFOCUS(IDC_TEMPLATE, OnTemplateKillFocus)
END_MESSAGE_MAP()

CImportDlg::CImportDlg(CAddressBook* pAddressBook, CWnd* pParent)
    : CHelpDialog(IDD_IMPORT, pParent), m_wndViewer(nullptr, nullptr), m_pAddressBook(pAddressBook),
      m_lstLabels(10) {}

CImportDlg::~CImportDlg() {
  DeleteStepPages(m_arrSteps);
  DeleteFieldLabels(m_lstLabels);
}

const DWORD* CImportDlg::GetHelpIDs() {
  static const DWORD ids[] = {0, 0};
  return ids;
}

CGrid& CImportDlg::Grid() { return m_wndViewer.m_grid; }

CColumn* CImportDlg::SelectedColumn() { return m_wndViewer.m_pSelectedColumn; }

BOOL CImportDlg::OnInitDialog() {
  g_nProgressCancelledMessage = ::RegisterWindowMessageA("quorvaneProgressDialogCancelled");
  // Key 0 means no registration: m_pADDRESS stays null, BuildLabels leaves the list empty and
  // Import stays disabled, yet the wizard still opens.
  m_wKey = m_pAddressBook ? m_pAddressBook->Register(m_hWnd, WINDOW_TYPE, nullptr, nullptr) : 0;
  m_pADDRESS = m_wKey ? m_pAddressBook->GetAddressTable(m_wKey) : nullptr;

  m_arrNamedDelimiters.RemoveAll();
  // The order fixes the indexes used elsewhere: 0 to 2 for strings 49 to 51, 3 for the tab. A
  // missing string adds 0, so the tab keeps its index.
  for (UINT nID : {49u, 50u, 51u}) {
    CString text;
    text.LoadString(nID);
    m_arrNamedDelimiters.Add(static_cast<BYTE>(text.IsEmpty() ? 0 : text[0]));
  }
  m_arrNamedDelimiters.Add('\t');

  BuildLabels();
  if (!MakeStepPages(m_arrSteps, {IDD_IMPORT_FILE, IDD_IMPORT_DELIMITERS, IDD_IMPORT_TEMPLATES})) {
    // A step without its controls cannot be gone through; what its template lacks is named.
    EndDialog(IDABORT);
    return FALSE;
  }
  // The step's controls must exist before the base OnInitDialog, as that runs UpdateData(FALSE)
  // and step 0's exchange binds the file name edit.
  CreateStep(m_arrSteps, m_nStep, this);

  CHelpDialog::OnInitDialog();
  ModifyStyleEx(0, WS_EX_CONTEXTHELP);

  m_wndViewer.m_pLabels = &m_lstLabels;
  if (!m_wndViewer.CreateOverPlaceholder(this, "Import File")) {
    // Without the viewer no file opens: Import stays disabled.
    UpdateButtons();
    return FALSE;
  }
  m_wndViewer.SetSelectionEnabled(FALSE);
  UpdateButtons();
  return TRUE;
}

void CImportDlg::BuildLabels() {
  DeleteFieldLabels(m_lstLabels);
  if (m_pADDRESS) AppendFieldLabels(m_lstLabels, *m_pADDRESS, FALSE, TRUE);
}

void CImportDlg::UpdateButtons() {
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_WIZARD_BACK), m_nStep > 0);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_WIZARD_NEXT), m_nStep < kLastStep);
  ::EnableWindow(::GetDlgItem(m_hWnd, ID_HELP), TRUE);
  // Without a registration the dialog has no table of its own: nothing can be imported.
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_WIZARD_FINISH), m_wndViewer.GetFile() != nullptr && m_pADDRESS != nullptr);
  // The edit exists in step 1 only and is new each time. One character is the limit because
  // ApplyOptionsToFile uses only the first.
  if (m_nStep == 1) ::SendDlgItemMessageA(m_hWnd, IDC_OTHER_DELIMITER, EM_LIMITTEXT, 1, 0);
}

void CImportDlg::DoDataExchange(CDataExchange* pDX) {
  CHelpDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_WIZARD_BACK, m_btnBack);
  DDX_Control(pDX, IDC_WIZARD_NEXT, m_btnNext);
  DDX_Control(pDX, ID_HELP, m_btnHelp);
  DDX_Control(pDX, IDC_WIZARD_FINISH, m_btnImport);
  switch (m_nStep) {
    case 0:
      DDX_Control(pDX, IDC_IMPORT_FILE_NAME, m_editFileName);
      DDX_Text(pDX, IDC_IMPORT_FILE_NAME, m_strFileName);
      if (pDX->m_bSaveAndValidate) {
        const BOOL opened = m_wndViewer.AssignFile(m_strFileName, CFile::typeBinary);
        // The file takes the options step 1 shows, so that what it shows is what the import
        // applies, whether or not the user visits it.
        if (opened) {
          ApplyOptionsToFile();
          m_wndViewer.AdjustColumnWidths();
        }
        // Fail throws, so the buttons are updated before it. UpdateData catches the exception and
        // returns FALSE, which keeps OnNext in step 0 and OnBrowse from laying out the viewer.
        UpdateButtons();
        if (!opened) pDX->Fail();
      }
      break;
    case 1: {
      CDelimitedFile* file = m_wndViewer.GetFile();
      // Before showing, the choices are read back from the file, so the controls show what it uses
      // rather than what was last typed.
      if (!pDX->m_bSaveAndValidate && file) {
        // Quoting off shows as no qualifier: the character the file keeps then does nothing.
        if (file->IsQuoting()) {
          m_options.strQualifier = file->GetQuoteChar();
        } else {
          m_options.strQualifier.LoadString(81);
        }
        const CByteArray& set = file->GetDelimiters();
        auto holds = [&](BYTE c) {
          for (INT_PTR i = 0; i < set.GetSize(); ++i)
            if (set[i] == c) return TRUE;
          return FALSE;
        };
        m_options.bDelim49 = holds(m_arrNamedDelimiters[0]);
        m_options.bDelim50 = holds(m_arrNamedDelimiters[1]);
        m_options.bDelim51 = holds(m_arrNamedDelimiters[2]);
        m_options.bDelimTab = holds(m_arrNamedDelimiters[3]);
        m_options.strOtherDelimiter.Empty();
        // Delimiters that are none of the four named ones go into the edit. If '|' is not among
        // them, a set of tab and '|' checks the tab, puts '|' in the edit and checks bDelimOther.
        for (INT_PTR i = 0; i < set.GetSize(); ++i) {
          bool named = false;
          for (INT_PTR j = 0; j < m_arrNamedDelimiters.GetSize(); ++j) named = named || set[i] == m_arrNamedDelimiters[j];
          if (!named) m_options.strOtherDelimiter += static_cast<char>(set[i]);
        }
        m_options.bDelimOther = !m_options.strOtherDelimiter.IsEmpty();
      }
      m_options.Exchange(pDX, m_cbQualifier);
      if (pDX->m_bSaveAndValidate) {
        ApplyOptionsToFile();
        // UpdateMaxWidth never narrows a column, so widths from the old splitting are reset before
        // the new measuring.
        Grid().ResetColumnWidths();
        m_wndViewer.AdjustColumnWidths();
      }
      break;
    }
    case 2:
      DDX_Control(pDX, IDC_TEMPLATE, m_editTemplate);
      DDX_Text(pDX, IDC_TEMPLATE, m_strTemplate);
      DDX_Control(pDX, IDC_FIELD_LIST, m_lbFields);
      if (pDX->m_bSaveAndValidate && SelectedColumn()) {
        SelectedColumn()->m_strTitle = m_strTemplate;
        // RefreshFieldList empties the list box and loses the selection, so the index is kept. If
        // the field at index 3 was just used, index 3 now selects the one after it; a list with
        // only 3 entries left gets no selection.
        const int selected = m_lbFields.GetCurSel();
        RefreshFieldList();
        if (selected >= 0 && m_lbFields.GetCount() > selected) m_lbFields.SetCurSel(selected);
      }
      break;
    default:
      break;
  }
}

void CImportDlg::ApplyOptionsToFile() {
  CDelimitedFile* file = m_wndViewer.GetFile();
  if (file == nullptr) return;
  file->ClearDelimiters();
  if (m_options.bDelim49) file->AddDelimiter(m_arrNamedDelimiters[0]);
  if (m_options.bDelimOther && !m_options.strOtherDelimiter.IsEmpty()) file->AddDelimiter(static_cast<BYTE>(m_options.strOtherDelimiter[0]));
  if (m_options.bDelim50) file->AddDelimiter(m_arrNamedDelimiters[1]);
  if (m_options.bDelim51) file->AddDelimiter(m_arrNamedDelimiters[2]);
  if (m_options.bDelimTab) file->AddDelimiter(m_arrNamedDelimiters[3]);
  CString none;
  none.LoadString(81);
  if (!m_options.strQualifier.IsEmpty() && m_options.strQualifier != none) {
    file->SetQuoteChar(m_options.strQualifier[0]);
  } else {
    file->EnableQuotes(FALSE);
  }
}

void CImportDlg::ShowStep() {
  CreateStep(m_arrSteps, m_nStep, this);
  UpdateData(FALSE);
  m_wndViewer.SetSelectionEnabled(m_nStep == 2);
  if (m_nStep == 2) RefreshFieldList();
  if (m_nStep == 1) {
    m_cbQualifier.ResetContent();
    for (UINT nID : {79u, 80u, 81u}) {
      CString text;
      text.LoadString(nID);
      m_cbQualifier.AddString(text);
    }
    CString none;
    none.LoadString(81);
    m_cbQualifier.SelectString(-1, none);
    // The first UpdateData met a combo without entries and could select nothing in it. Now that
    // they are there, this one selects the qualifier in use.
    UpdateData(FALSE);
  }
  m_wndViewer.Invalidate(TRUE);
  UpdateButtons();
}

void CImportDlg::OnNext() {
  if (m_nStep >= kLastStep) return;
  // Only step 0 is saved on leaving: step 1 is saved at each change by OnOptionChanged, step 2 by
  // OnTemplateKillFocus, OnFieldDoubleClick and Enter. A file that does not open keeps the wizard
  // here.
  if (m_nStep == 0 && !UpdateData(TRUE)) return;
  DestroyStep(m_arrSteps, m_nStep, this);
  ++m_nStep;
  if (m_nStep == kLastStep) {
    SetDefID(IDC_WIZARD_FINISH);
    GotoDlgCtrl(GetDlgItem(IDC_WIZARD_FINISH));
  }
  ShowStep();
}

// Nothing is saved here, and m_options lives on: when step 0 is saved again, the file is opened
// anew and gets the same delimiters and qualifier.
void CImportDlg::OnBack() {
  if (m_nStep <= 0) return;
  DestroyStep(m_arrSteps, m_nStep, this);
  --m_nStep;
  if (m_nStep == 0) {
    SetDefID(IDC_WIZARD_NEXT);
    GotoDlgCtrl(GetDlgItem(IDC_WIZARD_NEXT));
  }
  ShowStep();
}

void CImportDlg::OnBrowse() {
  CString ext, name, filter;
  if (!LoadFileDialogStrings(ext, name, filter)) return;
  CFileDialog dialog(TRUE, ext, name, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter, this);
  // The file dialog's loop runs the host's code, which may close this wizard with its owner.
  const HWND hSelf = m_hWnd;
  if (dialog.DoModal() != IDOK || !::IsWindow(hSelf)) return;
  ::SetDlgItemTextA(m_hWnd, IDC_IMPORT_FILE_NAME, dialog.GetPathName());
  m_wndViewer.SetStartOffset(0);
  if (UpdateData(TRUE)) LayoutViewer();
}

void CImportDlg::LayoutViewer() {
  CRect before;
  m_wndViewer.GetClientRect(&before);
  Grid().SetViewRect(before.left, before.top, before.right, before.bottom);
  Grid().BuildRows();
  Grid().OnSize(before);
  // Setting the ranges can show or hide scroll bars and so change the client area. If a width of
  // 300 pixels shrinks to 283, say, the layout, view rectangle and ranges are done once more for
  // 283.
  m_wndViewer.UpdateScrollRanges(0);
  CRect after;
  m_wndViewer.GetClientRect(&after);
  if (after != before) {
    Grid().OnSize(after);
    Grid().SetViewRect(after.left, after.top, after.right, after.bottom);
    m_wndViewer.UpdateScrollRanges(0);
  }
  m_wndViewer.Invalidate(TRUE);
  m_wndViewer.UpdateWindow();
  m_wndViewer.SetScrollPos(SB_HORZ, 0, TRUE);
  m_wndViewer.SetScrollPos(SB_VERT, 0, TRUE);
}

// The base OnOK is not called, as it would end the dialog. With the focus on another control,
// nothing happens.
void CImportDlg::OnOK() {
  const int focus = ::GetDlgCtrlID(::GetFocus());
  if (m_nStep == 2 && focus == IDC_TEMPLATE) {
    m_wndViewer.SetStartOffset(0);
    if (UpdateData(TRUE)) LayoutViewer();
  } else if (m_nStep == 0 && focus == IDC_IMPORT_FILE_NAME) {
    UpdateData(TRUE);
  }
}

BOOL CImportDlg::PreTranslateMessage(MSG* pMsg) {
  return RouteEnterToOnOK(this, pMsg) || CHelpDialog::PreTranslateMessage(pMsg);
}

void CImportDlg::OnHelpButton() { ShowHelpContext(m_hWnd, 70); }

void CImportDlg::OnOptionChanged() { UpdateData(TRUE); }

void CImportDlg::OnColumnChanged() {
  CColumn* column = SelectedColumn();
  m_strTemplate = column ? column->m_strTitle : CString();
  UpdateData(FALSE);
}

void CImportDlg::OnFieldDoubleClick() {
  const int index = m_lbFields.GetCurSel();
  if (index < 0 || SelectedColumn() == nullptr) return;
  CString caption;
  m_lbFields.GetText(index, caption);
  m_strTemplate += "[" + caption + "]";
  // The first call shows the new text in the edit; the second reads it back, which stores it as
  // the column's title and refreshes the field list. A template "[A]" and the caption B give
  // "[A][B]".
  UpdateData(FALSE);
  UpdateData(TRUE);
}

// Saves what was typed when the focus leaves by mouse or Tab, as changing the step does not.
void CImportDlg::OnTemplateKillFocus() {
  if (SelectedColumn() && UpdateData(TRUE)) SelectedColumn()->m_strTitle = m_strTemplate;
}

void CImportDlg::RefreshFieldList() {
  // A copy of the pointers only: m_lstLabels keeps owning the labels, so what is taken out of
  // unused is not deleted.
  CPtrList unused;
  for (POSITION pos = m_lstLabels.GetHeadPosition(); pos;) unused.AddTail(m_lstLabels.GetNext(pos));
  Grid().RemoveUsedLabels(unused);
  m_lbFields.ResetContent();
  for (POSITION pos = unused.GetHeadPosition(); pos;) {
    auto* label = static_cast<CFieldLabel*>(unused.GetNext(pos));
    // AddString returns where the entry landed, which in a sorted list box need not be the end;
    // the field pointer has to go to that index.
    const int index = m_lbFields.AddString(label->m_strCaption);
    m_lbFields.SetItemDataPtr(index, label->m_pField);
  }
}

void CImportDlg::OnDestroy() {
  // A run going on below this (the host closed the wizard inside one of its loops) still holds
  // the registration's tables: the run ends it as it stops.
  if (!m_bRunning) {
    if (m_wKey && m_pAddressBook) m_pAddressBook->UnRegister(m_wKey);
    // Key and table are cleared together, so that nothing later uses a registration already given
    // back.
    m_wKey = 0;
    m_pADDRESS = nullptr;
  }
  CHelpDialog::OnDestroy();
  DeleteStepPages(m_arrSteps);
  DeleteFieldLabels(m_lstLabels);
}
