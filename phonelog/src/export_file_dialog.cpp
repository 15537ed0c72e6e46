// The export of the call list to a delimited text file.
#include "export_file_dialog.h"

#include "call_list_ctrl.h"
#include "columns.h"
#include "delimited_file.h"
#include "kernel/files.h"
#include "message_boxes.h"
#include "mfc/app.h"
#include "mfc/commdlg.h"
#include "resource_text.h"
#include "user/ctl3d.h"

namespace {

constexpr DWORD kAllControls = 0xFFFF;

// An empty resource string gives an empty result, not an error.
CString FirstCharacter(UINT id) {
  CString text;
  LoadResString(id, text);
  return text.Left(1);
}

bool IsDirectory(const CString& path) {
  const DWORD attributes = ::GetFileAttributesA(path);
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled out
  // first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Existence is judged by opening the file for reading. The sharing flags let it open while another
// program that shares reading is writing to it.
bool FileExists(const CString& path) {
  HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

CString CurrentDirectory() {
  char buffer[MAX_PATH] = "";
  const DWORD length = ::GetCurrentDirectoryA(sizeof buffer, buffer);
  // 0 means failure, and a length of the buffer's size or more means that the path did not fit;
  // both give an empty text.
  return length > 0 && length < sizeof buffer ? CString(buffer) : CString();
}

// A root such as "C:\" already ends in a backslash and gets no second one; "C:\data" does.
CString Joined(const CString& directory, const CString& name) {
  return directory.IsEmpty() || directory.Right(1) != "\\" ? directory + "\\" + name : directory + name;
}

}  // namespace

BEGIN_MESSAGE_MAP(CExportFileDialog, CDialog)
  ON_WM_DESTROY()
  ON_WM_ACTIVATE()
  ON_BN_CLICKED(IDC_EXPORT_FINISH, OnFinish)
  ON_BN_CLICKED(IDC_EXPORT_NEXT, OnNext)
  ON_BN_CLICKED(IDC_EXPORT_BACK, OnBack)
  ON_BN_CLICKED(IDC_EXPORT_BROWSE, OnBrowse)
  ON_BN_CLICKED(IDC_EXPORT_DELIM_FIRST, OnDelimFirst)
  ON_BN_CLICKED(IDC_EXPORT_DELIM_OTHER, OnDelimOther)
  ON_BN_CLICKED(IDC_EXPORT_DELIM_SECOND, OnDelimSecond)
  ON_BN_CLICKED(IDC_EXPORT_DELIM_THIRD, OnDelimThird)
  ON_BN_CLICKED(IDC_EXPORT_DELIM_TAB, OnDelimTab)
  ON_EN_CHANGE(IDC_EXPORT_OTHER_TEXT, OnOptionChange)
  ON_CBN_SELCHANGE(IDC_EXPORT_QUALIFIER, OnOptionChange)
  ON_EN_CHANGE(IDC_EXPORT_FILE, OnFileChange)
END_MESSAGE_MAP()

CExportFileDialog::CExportFileDialog(CWnd* pParent) : CDialog(IDD_CLOG_EXPORT, pParent) {}

void CExportFileDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // Filling an edit control sends its change notification at once. The flag keeps OnOptionChange
  // and OnFileChange from starting another exchange, or reading a member back, in the middle of
  // this one.
  m_bExchanging = TRUE;
  DDX_Control(pDX, IDC_EXPORT_BACK, m_btnBack);
  DDX_Control(pDX, IDC_EXPORT_NEXT, m_btnNext);
  DDX_Control(pDX, IDC_EXPORT_FINISH, m_btnFinish);
  // These controls belong to the options page and exist only while it is created. Without the test
  // the exchange would fail on missing controls; with it the members keep their values.
  if (GetDlgItem(IDC_EXPORT_FILE)) {
    DDX_Control(pDX, IDC_EXPORT_FILE, m_editFile);
    DDX_Control(pDX, IDC_EXPORT_QUALIFIER, m_boxQualifier);
    DDX_Check(pDX, IDC_EXPORT_DELIM_FIRST, m_bDelimiter[kDelimFirst]);
    DDX_Check(pDX, IDC_EXPORT_DELIM_SECOND, m_bDelimiter[kDelimSecond]);
    DDX_Check(pDX, IDC_EXPORT_DELIM_THIRD, m_bDelimiter[kDelimThird]);
    DDX_Check(pDX, IDC_EXPORT_DELIM_TAB, m_bDelimiter[kDelimTab]);
    DDX_Check(pDX, IDC_EXPORT_DELIM_OTHER, m_bDelimiter[kDelimOther]);
    DDX_Text(pDX, IDC_EXPORT_OTHER_TEXT, m_strOtherDelimiter);
    DDX_CBString(pDX, IDC_EXPORT_QUALIFIER, m_strQualifier);
    DDX_Text(pDX, IDC_EXPORT_FILE, m_strFileName);
  }
  m_bExchanging = FALSE;
}

BOOL CExportFileDialog::OnInitDialog() {
  auto page = std::make_unique<CDialogTemplateControls>(IDD_CLOG_EXPORT_OPTIONS);
  page->SetAnchorID(IDC_EXPORT_ANCHOR);
  m_Pages.push_back(std::move(page));
  // The page's controls must exist before CDialog::OnInitDialog, whose first exchange binds them
  // to the members and fills them.
  m_Pages[0]->CreateControls(this, FALSE);

  CDialog::OnInitDialog();
  ::Ctl3dSubclassDlgEx(m_hWnd, kAllControls);

  if (m_boxQualifier.m_hWnd) {
    for (UINT id : {IDS_EXPORT_QUALIFIER_NONE, IDS_EXPORT_QUALIFIER_SINGLE, IDS_EXPORT_QUALIFIER_DOUBLE}) {
      CString entry;
      LoadResString(id, entry);
      m_boxQualifier.AddString(entry);
    }
    // The first exchange ran before these entries were added, so the choice is made here. Index 2
    // is the double quote when the box keeps the order of adding, and matches the initial
    // m_strQualifier.
    m_boxQualifier.SetCurSel(2);
  }
  // Limits typing to one character, so the other delimiter is a single character like the rest.
  if (CWnd* pOther = GetDlgItem(IDC_EXPORT_OTHER_TEXT)) pOther->SendMessage(EM_LIMITTEXT, 1);

  UpdateStepButtons();
  BOOL focusSet = FALSE;
  // With no file name preset this fails without a message, and the focus goes to the name field.
  if (!ComposeExportPath()) {
    FocusFileName();
    focusSet = TRUE;
  }
  EnablePageControls();
  // FALSE tells the dialog manager that the focus is already set; TRUE would let it move the focus
  // to its default control.
  return !focusSet;
}

void CExportFileDialog::UpdateStepButtons() {
  if (m_btnBack.m_hWnd) m_btnBack.EnableWindow(m_nStep > 0);
  // With the one page made in OnInitDialog both buttons are off: 0 > 0 and 0 + 1 < 1 are false.
  if (m_btnNext.m_hWnd) m_btnNext.EnableWindow(m_nStep + 1 < static_cast<int>(m_Pages.size()));
}

void CExportFileDialog::EnablePageControls() {
  for (std::unique_ptr<CDialogTemplateControls>& page : m_Pages) {
    for (UINT n = 0; n < page->GetItemCount(); ++n) {
      if (CWnd* pControl = page->FindControl(n, this)) pControl->EnableWindow(TRUE);
    }
  }
}

void CExportFileDialog::FocusFileName() {
  if (!m_editFile.m_hWnd) return;
  GotoDlgCtrl(&m_editFile);
  // Selects the whole name, so that typing replaces it.
  m_editFile.SetSel(0, -1);
}

// With no choice on, the result is empty and ExportLine puts nothing between the fields.
CString CExportFileDialog::Delimiter() const {
  CString delimiter;
  // Should several be on, the last in this order wins.
  if (m_bDelimiter[kDelimFirst]) delimiter = FirstCharacter(IDS_EXPORT_DELIM_FIRST);
  if (m_bDelimiter[kDelimOther]) delimiter = m_strOtherDelimiter;
  if (m_bDelimiter[kDelimSecond]) delimiter = FirstCharacter(IDS_EXPORT_DELIM_SECOND);
  if (m_bDelimiter[kDelimThird]) delimiter = FirstCharacter(IDS_EXPORT_DELIM_THIRD);
  if (m_bDelimiter[kDelimTab]) delimiter = "\t";
  return delimiter;
}

CString CExportFileDialog::Qualifier() const {
  CString none;
  LoadResString(IDS_EXPORT_QUALIFIER_NONE, none);
  // The entry for no qualifier is recognised by comparing with the same resource string that
  // filled the box; any other entry counts by its first character.
  if (m_strQualifier.IsEmpty() || m_strQualifier == none) return CString();
  return m_strQualifier.Left(1);
}

// Works on m_strFileName, so a caller must first bring the typed name into it. The member and the
// edit control change only after every check has passed; on FALSE they stay as the user left them.
BOOL CExportFileDialog::ComposeExportPath() {
  if (m_strFileName.IsEmpty()) return FALSE;
  CString extension;
  LoadResString(IDS_EXPORT_DEFAULT_EXT, extension);
  CString path;
  const int lastSlash = m_strFileName.ReverseFind('\\');
  if (lastSlash < 0) {
    CString name = m_strFileName;
    // A dot anywhere in the name counts as an extension: "calls" gets the default one, "calls.old"
    // stays.
    if (name.Find('.') < 0) name += "." + extension;
    // A drive without a backslash means its root here: "D:calls.txt" splits into "D:" and
    // "calls.txt" and becomes "D:\calls.txt".
    if (name.Find(':') == 1) path = name.Left(2) + "\\" + name.Mid(2);
    else path = Joined(CurrentDirectory(), name);
  } else {
    CString name = m_strFileName.Mid(lastSlash + 1);
    // The text ended in a backslash, so it names a directory and no file.
    if (name.IsEmpty()) {
      MsgBoxCaptionId(this, FormatResTexts(IDS_EXPORT_NO_NAME, name), 0, MB_ICONEXCLAMATION);
      return FALSE;
    }
    if (name.Find('.') < 0) name += "." + extension;
    CString directory = m_strFileName.Left(lastSlash);
    // "C:\calls.txt" leaves "C:", which alone would mean the drive's current directory, not its
    // root.
    if (directory.Right(1) == ":") directory += "\\";
    // The directory is checked where it is: the process's current directory stays as it was.
    if (!IsDirectory(directory)) {
      MsgBoxCaptionId(this, FormatResTexts(IDS_EXPORT_NO_DIRECTORY, directory), 0, MB_ICONEXCLAMATION);
      return FALSE;
    }
    path = Joined(directory, name);
  }
  // The path keeps the case the user gave it: here file names are matched by case only when
  // no file of that exact name exists, so upper-casing would name another file.
  if (!m_bOverwrite && FileExists(path)) {
    CString question, caption;
    LoadResString(IDS_EXPORT_REPLACE, question);
    LoadResString(IDS_CLOG_QUESTION_CAPTION, caption);
    if (MsgBox(this, question, caption, MB_YESNO) != IDYES) return FALSE;
  }
  m_strFileName = path;
  if (m_editFile.m_hWnd) {
    // This triggers OnFileChange, which reads the same path back into m_strFileName.
    m_editFile.SetWindowText(path);
    m_editFile.SetSel(0, -1);
  }
  return TRUE;
}

void CExportFileDialog::OnOK() {
  // The members must hold what is on screen before the name is checked. The dialog closes only
  // when the check succeeds, so a refused replacement returns the user to the name.
  UpdateData(TRUE);
  if (ComposeExportPath()) EndDialog(IDOK);
  else FocusFileName();
}

// Finish checks the name whichever control has the focus, so no file is replaced unasked.
void CExportFileDialog::OnFinish() { OnOK(); }

// The order matters: the values are read before the old page's controls are destroyed, and the
// exchange after the new ones are created binds and fills them. A step out of range, or the
// current one, is ignored.
void CExportFileDialog::ShowStep(int nStep) {
  if (nStep < 0 || nStep >= static_cast<int>(m_Pages.size()) || nStep == m_nStep) return;
  UpdateData(TRUE);
  m_Pages[static_cast<size_t>(m_nStep)]->DestroyControls(this);
  m_nStep = nStep;
  m_Pages[static_cast<size_t>(m_nStep)]->CreateControls(this, TRUE);
  UpdateData(FALSE);
  UpdateStepButtons();
}

void CExportFileDialog::OnNext() { ShowStep(m_nStep + 1); }
void CExportFileDialog::OnBack() { ShowStep(m_nStep - 1); }

void CExportFileDialog::OnBrowse() {
  CString extension, name, filter;
  LoadResString(IDS_EXPORT_DEFAULT_EXT, extension);
  LoadResString(IDS_EXPORT_BROWSE_NAME, name);
  LoadResString(IDS_EXPORT_FILTER, filter);
  if (extension.IsEmpty() || name.IsEmpty() || filter.IsEmpty()) return;
  // The file dialog is not asked to confirm overwriting; ComposeExportPath puts that question, so
  // the user sees it once.
  CFileDialog dialog(FALSE, extension, name, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, filter, this);
  if (dialog.DoModal() != IDOK) return;
  m_strFileName = dialog.GetPathName();
  UpdateData(FALSE);
  if (!ComposeExportPath()) FocusFileName();
}

// Keeps at most one box on. With the first on, a click on Tab clears all and sets Tab; a second
// click on Tab leaves none on. The new state is taken before the loop clears the old one.
void CExportFileDialog::ToggleDelimiter(int nChoice) {
  const BOOL on = !m_bDelimiter[nChoice];
  for (int n = 0; n < kDelimiterChoices; ++n) m_bDelimiter[n] = FALSE;
  m_bDelimiter[nChoice] = on;
  UpdateData(FALSE);
}

void CExportFileDialog::OnDelimFirst() { ToggleDelimiter(kDelimFirst); }
void CExportFileDialog::OnDelimOther() { ToggleDelimiter(kDelimOther); }
void CExportFileDialog::OnDelimSecond() { ToggleDelimiter(kDelimSecond); }
void CExportFileDialog::OnDelimThird() { ToggleDelimiter(kDelimThird); }
void CExportFileDialog::OnDelimTab() { ToggleDelimiter(kDelimTab); }

void CExportFileDialog::OnOptionChange() {
  if (!m_bExchanging) UpdateData(TRUE);
}

void CExportFileDialog::OnFileChange() {
  // Only the name is read, not the whole dialog. m_editFile has no window until the first exchange
  // has bound it.
  if (!m_bExchanging && m_editFile.m_hWnd) m_editFile.GetWindowText(m_strFileName);
}

void CExportFileDialog::OnDestroy() {
  m_Pages.clear();
  CDialog::OnDestroy();
}

void CExportFileDialog::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
  // While the dialog is active, resources come from the log's module; when another window takes
  // over, the host's own handle is put back for it.
  AfxSetResourceHandle(nState != WA_INACTIVE ? m_hResourceModule : m_hSavedResource);
  CDialog::OnActivate(nState, pWndOther, bMinimized);
}

namespace qv::phonelog {

// Columns that show only an icon return an empty text but still take a field. With the columns of
// AddCallLogColumns, a comma and no qualifier, a line therefore begins with four commas before the
// first text.
std::string ExportLine(CCallLog& log, CCLogInfo* pCall, const CString& delimiter, const CString& qualifier) {
  std::string line;
  const TCHAR chQualifier = qualifier.IsEmpty() ? 0 : qualifier[0];
  CObList& columns = log.GetColumnList();
  for (POSITION at = columns.GetHeadPosition(); at;) {
    auto* pColumn = static_cast<CCLogColumn*>(columns.GetNext(at));
    const CString field = CDelimitedFile::QuoteField(pColumn->GetText(pCall->GetInfo(), pCall->GetComments()), chQualifier);
    // The delimiter goes before every field but the first, so none trails the last.
    if (pColumn != columns.GetHead()) line += static_cast<LPCTSTR>(delimiter);
    line.append(static_cast<LPCTSTR>(field), static_cast<size_t>(field.GetLength()));
  }
  return line + "\r\n";
}

}  // namespace qv::phonelog

// Returns 0 only when the file could not be created or written; a cancelled dialog counts as 1,
// like a finished export.
int CCallLog::Export(HWND hWndParent) {
  CWnd* pParent = hWndParent ? CWnd::FromHandle(hWndParent) : nullptr;
  const HINSTANCE saved = AfxGetResourceHandle();
  const HINSTANCE module = GetResourceModule();
  // Set before the dialog is built and run, so that its template and strings are looked for in the
  // log's module.
  AfxSetResourceHandle(module);
  CExportFileDialog dialog(pParent);
  dialog.m_hResourceModule = module;
  dialog.m_hSavedResource = saved;
  const INT_PTR result = dialog.DoModal();
  // OnActivate may have left either handle in place, so the host's is restored whatever the
  // outcome.
  AfxSetResourceHandle(saved);
  if (result != IDOK) return 1;

  CWaitCursor wait;
  const CString delimiter = dialog.Delimiter(), qualifier = dialog.Qualifier();
  // The lines are gathered and moved in whole over the file, so a failed export leaves the file
  // that was there before.
  CDelimitedFile file;
  UINT failure = 0;
  if (!file.OpenForReplace(dialog.m_strFileName)) {
    failure = IDS_EXPORT_CANNOT_CREATE;
  } else {
    try {
      for (POSITION pos = m_CallList.GetHeadPosition(); pos;) {
        const std::string line =
            qv::phonelog::ExportLine(*this, static_cast<CCLogInfo*>(m_CallList.GetNext(pos)), delimiter, qualifier);
        file.Write(line.data(), static_cast<UINT>(line.size()));
      }
      // Only this step puts the gathered lines in the file's place; an exception before it ends in
      // Abort.
      if (!file.CommitReplace()) failure = IDS_EXPORT_CANNOT_WRITE;
    } catch (CException* e) {
      e->Delete();
      file.Abort();
      failure = IDS_EXPORT_CANNOT_WRITE;
    }
  }
  if (!failure) return 1;
  // The host's handle is back by now, so the module's is set again while the message is loaded and
  // shown.
  AfxSetResourceHandle(module);
  CString text;
  LoadResString(failure, text);
  MsgBoxCaptionId(pParent, text, 0, MB_ICONEXCLAMATION);
  AfxSetResourceHandle(saved);
  return 0;
}
