// The export wizard: its steps, the file name's check, the options and the columns' templates.
// The run of its Finish command is in export_dialog_run.cpp.
#include "export_dialog.h"

#include "../message_boxes.h"
#include "checked_format.h"
#include "contactbook/engine_helpers.h"
#include "contactbook/tables.h"
#include "grid.h"
#include "import_dialog.h"
#include "kernel/files.h"
#include "mfc/commdlg.h"
#include "user/ctl3d.h"

namespace {

// Runs a two-step wizard whose step pages are created and destroyed inside one dialog, with the
// column viewer staying in place for both. The current step number decides which controls take
// part in the data exchange, so a page has to exist and the number be set before data moves. A
// typed name is completed to a full path, its directory tested and an existing file asked about; a
// flag records that the name passed, so the question waits for a new name. On the second step
// edits go into the selected column's title, which the Finish run reads as that column's template.
constexpr int kLastStep = 1;

CString LoadText(UINT nID) {
  CString text;
  text.LoadString(nID);
  return text;
}

void Subclass3D(HWND hDlg, std::initializer_list<int> ids) {
  for (int id : ids)
    if (HWND control = ::GetDlgItem(hDlg, id)) Ctl3dSubclassCtl(control);
}

void EnableItems(HWND hDlg, std::initializer_list<int> ids, BOOL bEnable) {
  for (int id : ids) ::EnableWindow(::GetDlgItem(hDlg, id), bEnable);
}

bool IsDirectory(const CString& path) {
  const DWORD attributes = ::GetFileAttributesA(path);
  // A missing path gives INVALID_FILE_ATTRIBUTES, which has every bit set, the directory bit too,
  // so it must be ruled out before that bit is tested.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The message of a format string with one text; an unfit format shows as an empty text.
void ShowFormatted(CWnd* pWnd, UINT nFormatID, const CString& strArgument) {
  CString text;
  qv::contactbook::FormatChecked(text, nFormatID, strArgument);
  MsgBoxCaptionId(pWnd, text, 0, MB_ICONEXCLAMATION);
}

}  // namespace

// The viewer reports a newly selected column as a BN_CLICKED of its own. The delimiter boxes share
// one handler by id range, so no other button may get an id between IDC_DELIM_TAB and
// IDC_DELIM_49.
BEGIN_MESSAGE_MAP(CExportDlg, CHelpDialog)
  ON_WM_DESTROY()
  ON_COMMAND(IDC_WIZARD_FINISH, ExportRecords)
  ON_COMMAND(ID_HELP, OnHelpButton)
  ON_COMMAND(IDC_WIZARD_NEXT, OnNext)
  ON_COMMAND(IDC_WIZARD_BACK, OnBack)
  ON_COMMAND(IDC_BROWSE, OnBrowse)
  ON_CONTROL_RANGE(BN_CLICKED, IDC_DELIM_TAB, IDC_DELIM_49, OnDelimiterClicked)
  ON_CBN_SELCHANGE(IDC_QUALIFIER, OnOptionChanged)
  ON_EN_CHANGE(IDC_OTHER_DELIMITER, OnOptionChanged)
  ON_BN_CLICKED(IDC_VIEWER, OnColumnChanged)
  ON_LBN_DBLCLK(IDC_FIELD_LIST, OnFieldDoubleClick)
  ON_EN_KILLFOCUS(IDC_TEMPLATE, OnTemplateKillFocus)
END_MESSAGE_MAP()

CExportDlg::CExportDlg(CWnd* pParent, ADDRESS* pTable)
    : CHelpDialog(IDD_EXPORT, pParent), m_wndViewer(nullptr, nullptr), m_pADDRESS(pTable), m_lstLabels(10) {}

CExportDlg::~CExportDlg() {
  DeleteStepPages(m_arrSteps);
  DeleteFieldLabels(m_lstLabels);
}

const DWORD* CExportDlg::GetHelpIDs() {
  static const DWORD ids[] = {0, 0};
  return ids;
}

CColumn* CExportDlg::SelectedColumn() { return m_wndViewer.m_pSelectedColumn; }

BOOL CExportDlg::OnInitDialog() {
  DeleteFieldLabels(m_lstLabels);
  // The notes are offered for a column of their own ([Notes]); the columns the export starts
  // with leave them out, so a file written with those columns is what it always was.
  if (m_pADDRESS) AppendFieldLabels(m_lstLabels, *m_pADDRESS, TRUE, TRUE);
  if (!MakeStepPages(m_arrSteps, {IDD_EXPORT_FILE, IDD_EXPORT_TEMPLATES})) {
    // A step without its controls cannot be gone through; what its template lacks is named.
    EndDialog(IDABORT);
    return FALSE;
  }
  // The first page must be there before the base class's OnInitDialog, whose data exchange
  // attaches the members to the page's controls.
  CreateStep(m_arrSteps, m_nStep, this);

  CHelpDialog::OnInitDialog();
  ModifyStyleEx(0, WS_EX_CONTEXTHELP);
  if (m_nStep == 0) {
    FillQualifiers({81, 80, 79}, 79);
    m_wndViewer.SetSelectionEnabled(FALSE);
  }

  // The viewer borrows the table and the label list. Both are set before its window is created,
  // and the list must stay alive as long as the viewer uses it.
  m_wndViewer.m_recADDRESS = m_pADDRESS;
  m_wndViewer.m_pLabels = &m_lstLabels;
  if (!m_wndViewer.CreateOverPlaceholder(this, "Export File")) {
    // Without the viewer there are no columns to write: nothing may replace a file.
    EnableItems(m_hWnd, {IDC_WIZARD_NEXT, IDC_WIZARD_FINISH}, FALSE);
    return FALSE;
  }
  Ctl3dSubclassDlgEx(m_hWnd, 0xFFFF);
  if (m_nStep == 0) ::SendDlgItemMessageA(m_hWnd, IDC_OTHER_DELIMITER, EM_LIMITTEXT, 1, 0);

  // UpdateButtons goes through ComposeExportPath, which would complain about the still empty name
  // as soon as the wizard opens. With the flag down that check returns TRUE at once; the flag goes
  // up again afterwards, so the first Next does check the name.
  m_bFileChanged = FALSE;
  UpdateButtons();
  EnableControls();
  m_bFileChanged = TRUE;
  return TRUE;
}

void CExportDlg::FillQualifiers(std::initializer_list<UINT> ids, UINT nSelect) {
  // The combo box is attached only while the first step's page exists.
  if (m_cbQualifier.m_hWnd == nullptr) return;
  m_cbQualifier.ResetContent();
  for (UINT nID : ids) m_cbQualifier.AddString(LoadText(nID));
  m_cbQualifier.SelectString(-1, LoadText(nSelect));
}

void CExportDlg::DoDataExchange(CDataExchange* pDX) {
  CHelpDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_WIZARD_BACK, m_btnBack);
  DDX_Control(pDX, IDC_WIZARD_NEXT, m_btnNext);
  DDX_Control(pDX, ID_HELP, m_btnHelp);
  DDX_Control(pDX, IDC_WIZARD_FINISH, m_btnFinish);
  // The exchange follows m_nStep because DDX fails on a control that does not exist, and only the
  // current page's controls do.
  if (m_nStep == 0) {
    DDX_Control(pDX, IDC_EXPORT_FILE_NAME, m_editFileName);
    // The old name is kept to notice an edit: text in the box that differs from the member raises
    // the flag, and the next ComposeExportPath checks again. Writing to the controls never raises
    // it.
    const CString before = m_strFileName;
    DDX_Text(pDX, IDC_EXPORT_FILE_NAME, m_strFileName);
    if (pDX->m_bSaveAndValidate && m_strFileName != before) m_bFileChanged = TRUE;
    m_options.Exchange(pDX, m_cbQualifier);
  } else {
    DDX_Control(pDX, IDC_TEMPLATE, m_editTemplate);
    DDX_Text(pDX, IDC_TEMPLATE, m_strTemplate);
    DDX_Control(pDX, IDC_FIELD_LIST, m_lbFields);
  }
}

void CExportDlg::EnableControls() {
  if (m_nStep == 0) {
    EnableItems(m_hWnd,
                {IDC_EXPORT_FILE_NAME, IDC_OTHER_DELIMITER, IDC_DELIM_49, IDC_DELIM_OTHER, IDC_DELIM_50, IDC_DELIM_51,
                 IDC_DELIM_TAB, IDC_QUALIFIER, IDC_EXPORT_FILE_LABEL, IDC_BROWSE},
                TRUE);
  } else {
    // A template belongs to a column, so without a selected one there is nothing to edit and the
    // items are greyed.
    EnableItems(m_hWnd, {IDC_EXPORT_TEMPLATE_LABEL, IDC_FIELD_LIST, IDC_TEMPLATE}, SelectedColumn() != nullptr);
  }
}

void CExportDlg::UpdateButtons() {
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_WIZARD_BACK), m_nStep > 0);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_WIZARD_NEXT), m_nStep < kLastStep);
  ::EnableWindow(::GetDlgItem(m_hWnd, ID_HELP), TRUE);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_WIZARD_FINISH), ComposeExportPath());
}

// Has side effects beyond its answer: it may show messages, it replaces m_strFileName with the
// full path or empties it, and it lowers m_bFileChanged only on success. A FALSE can also mean
// that the window is gone, so callers test IsWindow before they touch a control.
BOOL CExportDlg::ComposeExportPath() {
  if (!m_bFileChanged) return TRUE;
  if (m_strFileName.IsEmpty()) {
    MsgBoxCaptionId(this, LoadText(40026), 0, MB_ICONEXCLAMATION);
    return FALSE;
  }
  const CString extension = LoadText(39);
  CString path;
  const int slash = m_strFileName.ReverseFind('\\');
  if (slash < 0) {
    CString name = m_strFileName;
    // The extension is added only when the name has no dot at all, so "list.old" stays as typed.
    if (name.Find('.') < 0) name += "." + extension;
    // A drive without a backslash is taken from the drive's root: "d:list.txt" becomes
    // "d:\list.txt", whatever directory is current on that drive.
    if (name.Find(':') == 1) {
      path = name.Left(2) + "\\" + name.Mid(2);
    } else {
      char current[MAX_PATH] = "";
      ::GetCurrentDirectoryA(sizeof current, current);
      path = current;
      // A root such as "C:\" already ends in a backslash, other directories do not.
      if (path.IsEmpty() || path.Right(1) != "\\") path += "\\";
      path += name;
    }
  } else {
    CString name = m_strFileName.Mid(slash + 1);
    // A path that ends in a backslash names a directory and no file, so it is refused.
    if (name.IsEmpty()) {
      m_strFileName.Empty();
      ShowFormatted(this, 31018, name);
      return FALSE;
    }
    if (name.Find('.') < 0) name += "." + extension;
    CString directory = m_strFileName.Left(slash);
    // For "d:\list.txt" the part before the slash is "d:", which would mean the drive's current
    // directory; the backslash makes it the root.
    if (directory.Right(1) == ":") directory += "\\";
    // Asked of the file system: the current directory stays (the fax print thread runs beside).
    if (!IsDirectory(directory)) {
      m_strFileName.Empty();
      ShowFormatted(this, 31016, directory);
      return FALSE;
    }
    path = directory;
    if (path.Right(1) != "\\") path += "\\";
    path += name;
  }
  m_strFileName = path;
  if (::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
    // The question's loop runs the host's code, which may close this wizard with its owner: the
    // name then counts as not checked, so nothing goes on with it.
    const int answer = MsgBoxIds(this, 31017, 0, MB_YESNO);
    if (!::IsWindow(m_hWnd)) return FALSE;
    if (answer != IDNO) {
      m_bFileChanged = FALSE;
      return TRUE;
    }
    // The other controls are read first, so that writing the emptied name back does not reset
    // options chosen in the meantime. The flag stays up, as no name has been accepted.
    UpdateData(TRUE);
    m_strFileName.Empty();
    UpdateData(FALSE);
    return FALSE;
  }
  m_bFileChanged = FALSE;
  return TRUE;
}

void CExportDlg::ShowStep() {
  if (m_nStep == 0) {
    Subclass3D(m_hWnd, {IDC_DELIM_49, IDC_EXPORT_QUALIFIER_LABEL, IDC_EXPORT_DELIMITER_FRAME, IDC_DELIM_OTHER,
                        IDC_DELIM_50, IDC_DELIM_51, IDC_DELIM_TAB, IDC_OTHER_DELIMITER, IDC_QUALIFIER,
                        IDC_EXPORT_FILE_NAME});
    FillQualifiers({79, 80, 81}, 81);
    // Refilling the combo box drops its selection and sets a default, so the stored options are
    // written to the controls after it.
    UpdateData(FALSE);
    m_wndViewer.SetSelectionEnabled(FALSE);
    ::SendDlgItemMessageA(m_hWnd, IDC_OTHER_DELIMITER, EM_LIMITTEXT, 1, 0);
    ::SendDlgItemMessageA(m_hWnd, IDC_EXPORT_FILE_NAME, EM_SETSEL, 0, -1);
  } else {
    Subclass3D(m_hWnd, {IDC_TEMPLATE, IDC_FIELD_LIST});
    m_wndViewer.SetSelectionEnabled(TRUE);
    m_lbFields.ResetContent();
    for (POSITION pos = m_lstLabels.GetHeadPosition(); pos;) {
      auto* label = static_cast<CFieldLabel*>(m_lstLabels.GetNext(pos));
      // AddString returns the place the item got, which in a sorted list box differs from the
      // label list's order. The item data points at labels that m_lstLabels owns.
      const int index = m_lbFields.AddString(label->m_strCaption);
      m_lbFields.SetItemDataPtr(index, label);
    }
  }
}

// The order matters: the old page is destroyed under its own number, then the number changes and
// the new page is created. UpdateData attaches the members to the new controls, which ShowStep
// then fills.
void CExportDlg::ChangeStep(int nStep) {
  DestroyStep(m_arrSteps, m_nStep, this);
  m_nStep = nStep;
  CreateStep(m_arrSteps, m_nStep, this);
  m_wndViewer.Invalidate(TRUE);
  UpdateData(FALSE);
  EnableControls();
  ShowStep();
  UpdateButtons();
}

void CExportDlg::OnNext() {
  // Reading the controls first lets DoDataExchange notice an edited name, which ComposeExportPath
  // would otherwise take as already checked.
  if (m_nStep >= kLastStep || !UpdateData(TRUE)) return;
  if (!ComposeExportPath()) {
    if (::IsWindow(m_hWnd)) GotoDlgCtrl(GetDlgItem(IDC_EXPORT_FILE_NAME));
    return;
  }
  ChangeStep(m_nStep + 1);
  if (m_nStep == kLastStep) {
    SetDefID(IDC_WIZARD_FINISH);
    GotoDlgCtrl(GetDlgItem(IDC_WIZARD_FINISH));
  }
}

void CExportDlg::OnBack() {
  if (m_nStep <= 0) return;
  ChangeStep(m_nStep - 1);
  if (m_nStep == 0) {
    SetDefID(IDC_WIZARD_NEXT);
    GotoDlgCtrl(GetDlgItem(IDC_WIZARD_NEXT));
  }
}

// Makes the boxes exclude each other: all are read, every flag but the clicked one's is cleared,
// and the result is shown. The clicked box keeps the state that was read.
void CExportDlg::OnDelimiterClicked(UINT nID) {
  UpdateData(TRUE);
  const struct {
    UINT id;
    BOOL* choice;
  } choices[] = {{IDC_DELIM_49, &m_options.bDelim49}, {IDC_DELIM_OTHER, &m_options.bDelimOther}, {IDC_DELIM_50, &m_options.bDelim50},
                 {IDC_DELIM_51, &m_options.bDelim51}, {IDC_DELIM_TAB, &m_options.bDelimTab}};
  for (const auto& c : choices)
    if (c.id != nID) *c.choice = FALSE;
  UpdateData(FALSE);
}

void CExportDlg::OnOptionChanged() { UpdateData(TRUE); }

void CExportDlg::OnBrowse() {
  CString extension, name, filter;
  if (!LoadFileDialogStrings(extension, name, filter)) return;
  CFileDialog dialog(FALSE, extension, name, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, filter, this);
  // The file dialog's loop runs the host's code, which may close this wizard with its owner.
  const HWND hSelf = m_hWnd;
  if (dialog.DoModal() != IDOK || !::IsWindow(hSelf)) return;
  const CString chosen = dialog.GetPathName();
  // A different name raises the flag, so the UpdateButtons call below checks it at once, including
  // the question about an existing file.
  m_bFileChanged = chosen != m_strFileName;
  m_strFileName = chosen;
  UpdateData(FALSE);
  UpdateButtons();
  ::SendDlgItemMessageA(m_hWnd, IDC_EXPORT_FILE_NAME, EM_SETSEL, 0, -1);
}

// Leaves out the base class's OnOK, which would close the dialog. In the template box Enter does
// the same as leaving the box; in the name box it reads and checks the name.
void CExportDlg::OnOK() {
  const int focus = ::GetDlgCtrlID(::GetFocus());
  if (focus == IDC_TEMPLATE) {
    OnTemplateKillFocus();
  } else if (focus == IDC_EXPORT_FILE_NAME && UpdateData(TRUE)) {
    EnableControls();
    UpdateButtons();
  }
}

BOOL CExportDlg::PreTranslateMessage(MSG* pMsg) {
  return RouteEnterToOnOK(this, pMsg) || CHelpDialog::PreTranslateMessage(pMsg);
}

void CExportDlg::OnHelpButton() { ShowHelpContext(m_hWnd, 71); }

void CExportDlg::OnColumnChanged() {
  if (m_pLastColumn) UpdateData(TRUE);
  CColumn* column = SelectedColumn();
  // The box shows the new column's title, or nothing when no column is selected. The title is the
  // template itself, so no other copy has to be kept in step.
  m_strTemplate = column ? column->m_strTitle : CString();
  m_pLastColumn = column;
  EnableControls();
  UpdateData(FALSE);
}

void CExportDlg::OnFieldDoubleClick() {
  const int index = m_lbFields.GetCurSel();
  CColumn* column = SelectedColumn();
  if (index < 0 || column == nullptr) return;
  CString caption;
  m_lbFields.GetText(index, caption);
  // The click on the list took the focus from the template box, so OnTemplateKillFocus has already
  // stored what was typed. The caption goes to the end, spelled exactly as CTemplateFill later
  // searches for it.
  m_strTemplate += caption;
  column->m_strTitle = m_strTemplate;
  UpdateData(FALSE);
  m_wndViewer.AdjustColumnWidths();
}

void CExportDlg::OnTemplateKillFocus() {
  CColumn* column = SelectedColumn();
  if (column && UpdateData(TRUE)) {
    column->m_strTitle = m_strTemplate;
    // The title is also what the viewer shows, so a changed template can need another column
    // width.
    m_wndViewer.AdjustColumnWidths();
  }
}

// The destructor makes the same two calls, so both helpers must leave their containers empty for
// the second call to find nothing.
void CExportDlg::OnDestroy() {
  CHelpDialog::OnDestroy();
  DeleteStepPages(m_arrSteps);
  DeleteFieldLabels(m_lstLabels);
}
