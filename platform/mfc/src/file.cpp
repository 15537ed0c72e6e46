// CFile over the kernel's file handles.
#include <cstring>

#include "kernel/errors.h"
#include "kernel/files.h"
#include "mfc/file.h"
#include "mbcs.h"

// Wraps a kernel file handle in an object that turns failed kernel calls into CFileException
// throws, while Open reports failure by its return value. A successful Open sets the handle and
// the flag that makes the destructor close it. Reads, writes and seeks then share the kernel's own
// file position, as no position is kept here. The stored full path serves error reports, the name
// methods and the attribute lookup in GetStatus. Close and Abort both return the object to the
// unopened state, but only Close reports a failure.
IMPLEMENT_DYNAMIC(CFile, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {

// Reads GetLastError itself, so call it straight after the failed call, before anything else can
// change that value.
[[noreturn]] void throw_last_error(const CString& name) {
  CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), name);
}

// The full path of a name, or the name itself when it cannot be resolved.
CString full_path(LPCTSTR name) {
  // GetFullPathNameA returns 0 on failure and the size it needs when the buffer is too small, so a
  // result of sizeof buf or more means buf holds no usable path.
  char buf[MAX_PATH];
  DWORD n = GetFullPathNameA(name, sizeof buf, buf, nullptr);
  return (n > 0 && n < sizeof buf) ? CString(buf) : CString(name);
}

// Drops every attribute bit outside these five, so that the rest fits the BYTE field of
// CFileStatus.
BYTE to_attribute_bits(DWORD attributes) {
  return static_cast<BYTE>(attributes & (CFile::readOnly | CFile::hidden | CFile::system | CFile::directory | CFile::archive));
}

}  // namespace

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

// The caller keeps ownership: the destructor leaves this handle open, though an explicit Close or
// Abort still closes it. No path is known, so m_strFileName stays empty.
CFile::CFile(HANDLE hFile) : m_hFile(hFile), m_bCloseOnDelete(FALSE) {}

// Open fills a local exception object, and its cause, OS error and name are then thrown, since a
// constructor has no return value to report failure with.
CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) : CFile() {
  CFileException error;
  if (!Open(lpszFileName, nOpenFlags, &error)) AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CFile::~CFile() {
  if (m_hFile != hFileNull && m_bCloseOnDelete) Abort();
}

// Reports failure by returning FALSE, with details in pError when it is not null. The handle and
// the close flag are set only once CreateFileA has succeeded, so a failed Open leaves the object
// unopened, though with its path already stored.
BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  m_bCloseOnDelete = FALSE;
  m_hFile = hFileNull;
  m_strFileName = full_path(lpszFileName);

  DWORD access = 0;
  // The low two bits hold the access mode. The fourth value, 3, matches no mode and is refused
  // before the file system is touched.
  switch (nOpenFlags & 3) {
    case modeRead: access = GENERIC_READ; break;
    case modeWrite: access = GENERIC_WRITE; break;
    case modeReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    default:
      if (pError) {
        pError->m_cause = CFileException::generic;
        pError->m_lOsError = ERROR_INVALID_PARAMETER;
        pError->m_strFileName = lpszFileName;
      }
      return FALSE;
  }
  DWORD share = 0;  // shareCompat as shareExclusive
  // The flags name what others are denied, while the kernel wants what they are allowed: denying
  // write therefore becomes FILE_SHARE_READ.
  switch (nOpenFlags & 0x70) {
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: break;
  }
  DWORD disposition = OPEN_EXISTING;
  // modeNoTruncate counts only together with modeCreate: OPEN_ALWAYS keeps an existing file's
  // contents, CREATE_ALWAYS empties it. Without modeCreate a missing file is an error.
  if (nOpenFlags & modeCreate) disposition = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;

  HANDLE h = CreateFileA(lpszFileName, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (pError) {
      // Taken before the other fields are filled, so that no later call can replace the error
      // code.
      LONG os = static_cast<LONG>(GetLastError());
      pError->m_lOsError = os;
      pError->m_cause = CFileException::OsErrorToException(os);
      pError->m_strFileName = lpszFileName;
    }
    return FALSE;
  }
  m_hFile = h;
  m_bCloseOnDelete = TRUE;
  return TRUE;
}

// May return less than nCount, and returns 0 at the end of the file; neither is an error.
UINT CFile::Read(void* lpBuf, UINT nCount) {
  if (nCount == 0) return 0;
  DWORD got = 0;
  if (!ReadFile(m_hFile, lpBuf, nCount, &got, nullptr)) throw_last_error(m_strFileName);
  return got;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;
  DWORD written = 0;
  if (!WriteFile(m_hFile, lpBuf, nCount, &written, nullptr)) throw_last_error(m_strFileName);
  // A write that succeeds but stores too few bytes is reported as a full disk, so a normal return
  // means that all nCount bytes were accepted.
  if (written < nCount) AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName);
}

LONG CFile::Seek(LONG lOff, UINT nFrom) {
  DWORD method = nFrom == begin ? FILE_BEGIN : (nFrom == current ? FILE_CURRENT : FILE_END);
  // INVALID_SET_FILE_POINTER can also be the low half of a real position. Clearing the error first
  // lets the check below tell the two apart.
  SetLastError(NO_ERROR);
  DWORD pos = SetFilePointer(m_hFile, lOff, nullptr, method);
  if (pos == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) throw_last_error(m_strFileName);
  return static_cast<LONG>(pos);
}

DWORD CFile::GetPosition() const {
  SetLastError(NO_ERROR);
  DWORD pos = SetFilePointer(m_hFile, 0, nullptr, FILE_CURRENT);
  if (pos == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) throw_last_error(m_strFileName);
  return pos;
}

DWORD CFile::SeekToEnd() { return static_cast<DWORD>(Seek(0, end)); }
void CFile::SeekToBegin() { Seek(0, begin); }

DWORD CFile::GetLength() const {
  SetLastError(NO_ERROR);
  DWORD size = GetFileSize(m_hFile, nullptr);
  if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) throw_last_error(m_strFileName);
  return size;
}

// Moves the file pointer to the new length and cuts or extends the file there, so the position
// afterwards is the new end, not the earlier one.
void CFile::SetLength(DWORD dwNewLen) {
  Seek(static_cast<LONG>(dwNewLen), begin);
  if (!SetEndOfFile(m_hFile)) throw_last_error(m_strFileName);
}

void CFile::Flush() {
  if (m_hFile == hFileNull) return;
  if (!FlushFileBuffers(m_hFile)) throw_last_error(m_strFileName);
}

void CFile::Close() {
  BOOL ok = TRUE;
  if (m_hFile != hFileNull) ok = CloseHandle(m_hFile);
  // The state is cleared before the result is checked, so a failed close still leaves the object
  // closed and the handle is not closed twice. The name is emptied last because the exception
  // needs it.
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  if (!ok) throw_last_error(m_strFileName);
  m_strFileName.Empty();
}

// Like Close, but ignores a failed CloseHandle and does not throw, which is why the destructor
// uses it.
void CFile::Abort() {
  if (m_hFile != hFileNull) CloseHandle(m_hFile);
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  m_strFileName.Empty();
}

CString CFile::GetFilePath() const { return m_strFileName; }
void CFile::SetFilePath(LPCTSTR lpszNewName) { m_strFileName = lpszNewName; }

// Walks whole characters from the front, since a double-byte trail byte can have the value of a
// backslash. For "C:\dir\a.txt" start moves to 2, 3 and then 7, giving "a.txt".
CString CFile::GetFileName() const {
  std::string_view path(static_cast<LPCTSTR>(m_strFileName));
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); i += qv::mfc::char_size(path, i)) {
    char c = path[i];
    if (qv::mfc::char_size(path, i) == 1 && (c == '\\' || c == '/' || c == ':')) start = i + 1;
  }
  return m_strFileName.Mid(static_cast<int>(start));
}

// Cuts at the last dot only: "a.tar.gz" gives "a.tar", and a name without a dot is returned whole.
CString CFile::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot < 0 ? name : name.Left(dot);
}

BOOL CFile::GetStatus(CFileStatus& rStatus) const {
  rStatus = CFileStatus{};
  // The structure was zeroed just above, so copying at most MAX_PATH - 1 bytes leaves a
  // terminating NUL even for a long path.
  std::strncpy(rStatus.m_szFullName, m_strFileName, MAX_PATH - 1);
  if (m_hFile == hFileNull) return FALSE;
  FILETIME created{}, accessed{}, written{};
  if (!GetFileTime(m_hFile, &created, &accessed, &written)) return FALSE;
  rStatus.m_ctime = CTime(created);
  rStatus.m_atime = CTime(accessed);
  rStatus.m_mtime = CTime(written);
  DWORD size = GetFileSize(m_hFile, nullptr);
  rStatus.m_size = static_cast<LONG>(size == INVALID_FILE_SIZE ? 0 : size);
  // Attributes are looked up by path, not by handle, so an object built from a bare handle reports
  // 0 here.
  DWORD attributes = m_strFileName.IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(m_strFileName);
  rStatus.m_attribute = attributes == INVALID_FILE_ATTRIBUTES ? 0 : to_attribute_bits(attributes);
  return TRUE;
}

BOOL PASCAL CFile::GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus) {
  rStatus = CFileStatus{};
  if (!lpszFileName || !*lpszFileName) return FALSE;
  CString path = full_path(lpszFileName);
  std::strncpy(rStatus.m_szFullName, path, MAX_PATH - 1);
  WIN32_FIND_DATAA data;
  // Takes times, size and attributes from the directory entry, so the file need not be opened. The
  // search handle is closed at once because only the first entry is used.
  HANDLE find = FindFirstFileA(lpszFileName, &data);
  if (find == INVALID_HANDLE_VALUE) return FALSE;
  FindClose(find);
  rStatus.m_ctime = CTime(data.ftCreationTime);
  rStatus.m_atime = CTime(data.ftLastAccessTime);
  rStatus.m_mtime = CTime(data.ftLastWriteTime);
  rStatus.m_size = static_cast<LONG>(data.nFileSizeLow);
  rStatus.m_attribute = to_attribute_bits(data.dwFileAttributes);
  return TRUE;
}

void PASCAL CFile::Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName) {
  if (!MoveFileA(lpszOldName, lpszNewName)) throw_last_error(lpszOldName);
}

void PASCAL CFile::Remove(LPCTSTR lpszFileName) {
  if (!DeleteFileA(lpszFileName)) throw_last_error(lpszFileName);
}
