// CFileDialog and CPrintDialog.
#include "mfc/commdlg.h"

#include <cstring>

#include "kernel/memory.h"
#include "text/strings.h"

IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)
IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CPrintDialog, CCommonDialog)

// ---- CCommonDialog ----------------------------------------------------------------------------

namespace {

// The class library's dialog being run on this thread, until its hook sees the dialog window.
thread_local CCommonDialog* t_running = nullptr;

// The hook of the class library's common dialogs: on WM_INITDIALOG the object being run
// subclasses the dialog and gets OnInitDialog; every later message reaches the object through
// its window procedure first, so the hook leaves them to the common dialog. (The object is
// attached here, not while the dialog's controls are made, so no control can take it.)
UINT_PTR CALLBACK common_dialog_hook(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_INITDIALOG) return 0;
  if (CCommonDialog* pDialog = t_running; pDialog && !pDialog->m_hWnd && !CWnd::FromHandlePermanent(hWnd)) {
    t_running = nullptr;
    if (!pDialog->SubclassWindow(hWnd)) return TRUE;
  }
  return static_cast<UINT_PTR>(AfxDlgProc(hWnd, message, wParam, lParam));
}

}  // namespace

void CCommonDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  Default();
}

void CCommonDialog::OnCancel() { Default(); }

// ---- CFileDialog ------------------------------------------------------------------------------

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_bOpenFileDialog(bOpenFileDialog), m_strDefExt(lpszDefExt) {
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.lpstrFile = m_szFileName;
  m_ofn.nMaxFile = sizeof m_szFileName;
  m_ofn.lpstrFileTitle = m_szFileTitle;
  m_ofn.nMaxFileTitle = sizeof m_szFileTitle;
  m_ofn.Flags = dwFlags;
  if (lpszDefExt) m_ofn.lpstrDefExt = m_strDefExt;
  if (lpszFileName) ::lstrcpynA(m_szFileName, lpszFileName, static_cast<int>(sizeof m_szFileName));
  if (lpszFilter) {
    // "|" separates the fields; it is never taken from inside a double-byte character.
    m_filter = lpszFilter;
    for (std::size_t i = 0; i < m_filter.size();) {
      char* p = m_filter.data() + i;
      const std::size_t next = static_cast<std::size_t>(::CharNextA(p) - m_filter.data());
      if (*p == '|') *p = '\0';
      i = next > i ? next : i + 1;
    }
    m_filter.push_back('\0');  // the list ends with an empty field
    m_ofn.lpstrFilter = m_filter.c_str();
  }
}

INT_PTR CFileDialog::DoModal() {
  m_ofn.hwndOwner = PreModal();
  const BOOL chosen = m_bOpenFileDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
  return chosen ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const {
  if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT)) return CString(m_ofn.lpstrFile);
  void* pos = GetStartPosition();
  return pos ? GetNextPathName(pos) : CString();
}

namespace {
// The offset of the last path component (after the last "\", "/" or ":").
int file_name_start(const CString& path) {
  int start = 0;
  for (LPCTSTR p = path; *p; p = ::CharNextA(p)) {
    if (*p == '\\' || *p == '/' || *p == ':') start = static_cast<int>(p - static_cast<LPCTSTR>(path)) + 1;
  }
  return start;
}
}  // namespace

CString CFileDialog::GetFileName() const {
  CString path = GetPathName();
  return path.Mid(file_name_start(path));
}

CString CFileDialog::GetFileExt() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot < 0 ? name : name.Left(dot);
}

void* CFileDialog::GetStartPosition() const {
  return m_ofn.lpstrFile && *m_ofn.lpstrFile ? static_cast<void*>(m_ofn.lpstrFile) : nullptr;
}

CString CFileDialog::GetNextPathName(void*& pos) const {
  // One name: the whole path. Several: the directory, then the names, each NUL-ended, then a NUL.
  LPCTSTR buffer = m_ofn.lpstrFile;
  LPCTSTR end = buffer + m_ofn.nMaxFile;
  auto* p = static_cast<LPCTSTR>(pos);
  const std::size_t dir_length = strnlen(buffer, m_ofn.nMaxFile);
  LPCTSTR first_name = buffer + dir_length + 1;
  if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT) || first_name >= end || *first_name == '\0') {
    pos = nullptr;
    return CString(buffer, static_cast<int>(dir_length));
  }
  if (p == buffer) p = first_name;
  const std::size_t length = strnlen(p, static_cast<std::size_t>(end - p));
  CString path(buffer, static_cast<int>(dir_length));
  if (!path.IsEmpty() && path[path.GetLength() - 1] != '\\') path += '\\';
  path += CString(p, static_cast<int>(length));
  LPCTSTR next = p + length + 1;
  pos = (next < end && *next) ? const_cast<char*>(next) : nullptr;
  return path;
}

// ---- CPrintDialog -------------------------------------------------------------------------------

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd) : CCommonDialog(pParentWnd) {
  m_pd.lStructSize = sizeof m_pd;
  m_pd.Flags = dwFlags;
  if (bPrintSetupOnly) m_pd.Flags |= PD_PRINTSETUP;
  else m_pd.Flags |= PD_RETURNDC;
  m_pd.Flags &= ~static_cast<DWORD>(PD_RETURNIC);
  m_pd.nCopies = 1;
  m_pd.nFromPage = m_pd.nToPage = 1;
  m_pd.nMinPage = 1;
  m_pd.nMaxPage = 0xFFFF;
}

CPrintDialog::~CPrintDialog() {
  if (m_pd.hDevMode) ::GlobalFree(m_pd.hDevMode);
  if (m_pd.hDevNames) ::GlobalFree(m_pd.hDevNames);
}

INT_PTR CPrintDialog::DoModal() {
  m_pd.hwndOwner = PreModal();
  m_pd.lpfnPrintHook = &common_dialog_hook;
  m_pd.lpfnSetupHook = &common_dialog_hook;
  m_pd.Flags |= PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK;
  CCommonDialog* const outer = t_running;
  t_running = this;
  const BOOL chosen = ::PrintDlgA(&m_pd);
  t_running = outer;
  return chosen ? IDOK : IDCANCEL;
}

BOOL CPrintDialog::GetDefaults() {
  m_pd.Flags |= PD_RETURNDEFAULT;
  BOOL result = ::PrintDlgA(&m_pd);
  m_pd.Flags &= ~static_cast<DWORD>(PD_RETURNDEFAULT);
  return result;
}

LPDEVMODEA CPrintDialog::GetDevMode() const {
  if (!m_pd.hDevMode || ::GlobalSize(m_pd.hDevMode) < sizeof(DEVMODEA)) return nullptr;
  // Blocks never move here, so the address stays good without holding a lock.
  auto* dm = static_cast<LPDEVMODEA>(::GlobalLock(m_pd.hDevMode));
  ::GlobalUnlock(m_pd.hDevMode);
  return dm;
}

int CPrintDialog::GetCopies() const {
  if (m_pd.Flags & PD_USEDEVMODECOPIES) {
    if (LPDEVMODEA dm = GetDevMode()) return dm->dmCopies;
  }
  return m_pd.nCopies;
}

CString CPrintDialog::DevNamesField(int which) const {
  if (!m_pd.hDevNames) return CString();
  const SIZE_T size = ::GlobalSize(m_pd.hDevNames);
  auto* base = static_cast<const char*>(::GlobalLock(m_pd.hDevNames));
  if (!base || size < sizeof(DEVNAMES)) {
    if (base) ::GlobalUnlock(m_pd.hDevNames);
    return CString();
  }
  DEVNAMES names;
  std::memcpy(&names, base, sizeof names);
  const WORD offsets[] = {names.wDriverOffset, names.wDeviceOffset, names.wOutputOffset};
  const std::size_t at = offsets[which];
  CString field;
  if (at >= sizeof(DEVNAMES) && at < size) field = CString(base + at, static_cast<int>(strnlen(base + at, size - at)));
  ::GlobalUnlock(m_pd.hDevNames);
  return field;
}

CString CPrintDialog::GetDriverName() const { return DevNamesField(0); }
CString CPrintDialog::GetDeviceName() const { return DevNamesField(1); }
CString CPrintDialog::GetPortName() const { return DevNamesField(2); }

HDC CPrintDialog::CreatePrinterDC() {
  CString device = GetDeviceName();
  if (device.IsEmpty()) return nullptr;
  LPDEVMODEA dm = GetDevMode();
  return ::CreateDCA(GetDriverName(), device, GetPortName(), dm);
}
