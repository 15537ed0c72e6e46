// The class library's exceptions and their messages.
#include "mfc/exceptions.h"

#include <cstring>
#include <string>

#include "kernel/errors.h"
#include "mfc/app.h"

// Defines the library's exception classes at run time, turns their causes into message text and
// provides the functions that throw them. Exceptions travel as pointers, so a handler catches a
// pointer and ends with Delete, which frees the object only if it was made to be freed. File and
// archive exceptions pick their text from a table by cause and put the file name into it.
// ReportError shows whatever text GetErrorMessage supplies, with fallbacks when there is none.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace {

// Copies text cut to nMax - 1 characters; FALSE when there is no room at all.
BOOL copy_message(const std::string& text, LPTSTR out, UINT nMax) {
  // A zero nMax has to be caught first, since nMax - 1 would wrap to a huge length.
  if (!out || nMax == 0) return FALSE;
  // With nMax 5, "Out of memory." is cut to the four characters "Out " plus the terminator.
  std::size_t n = std::min<std::size_t>(text.size(), nMax - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return TRUE;
}

std::string with_file(const char* pattern, const CString& file) {
  std::string text(pattern);
  std::string name = file.IsEmpty() ? std::string("an unnamed file") : std::string(file);
  // Only the first %1 is replaced, so a file name that itself contains %1 is left as it is.
  std::size_t at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

// The text for a cause (generic for an unknown one), with the file name in it.
template <std::size_t N>
BOOL cause_message(const char* const (&texts)[N], int cause, const CString& file, LPTSTR out, UINT nMax,
                   UINT* pnHelpContext) {
  if (pnHelpContext) *pnHelpContext = 0;
  // Entry 1 of each table has to be the general text, because causes outside the table land there.
  // With the 15 file texts, both -1 and 15 select it.
  std::size_t index = (cause >= 0 && static_cast<std::size_t>(cause) < N) ? static_cast<std::size_t>(cause) : 1;
  return copy_message(with_file(texts[index], file), out, nMax);
}

}  // namespace

// Handlers call this instead of deleting the pointer, because the shared out-of-memory exception
// must survive. The pointer must not be used afterwards.
void CException::Delete() {
  if (m_bAutoDelete) delete this;
}

// The base class has no text of its own. It empties the buffer and returns FALSE, which sends
// ReportError on to its fallbacks.
BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) {
  if (pnHelpContext) *pnHelpContext = 0;
  if (lpszError && nMaxError) *lpszError = '\0';
  return FALSE;
}

// Tries the exception's own text first, then the caller's message ID, then a fixed sentence. Text
// beyond 511 characters is cut by the buffer, and the result is that of the message box.
int CException::ReportError(UINT nType, UINT nMessageID) {
  char text[512];
  if (GetErrorMessage(text, sizeof text)) return AfxMessageBox(text, nType);
  if (nMessageID) return AfxMessageBox(nMessageID, nType);
  return AfxMessageBox("An unknown error has occurred.", nType);
}

BOOL CMemoryException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) {
  if (pnHelpContext) *pnHelpContext = 0;
  return copy_message("Out of memory.", lpszError, nMaxError);
}

BOOL CNotSupportedException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) {
  if (pnHelpContext) *pnHelpContext = 0;
  return copy_message("An unsupported operation was attempted.", lpszError, nMaxError);
}

BOOL CResourceException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) {
  if (pnHelpContext) *pnHelpContext = 0;
  return copy_message("A required resource was unavailable.", lpszError, nMaxError);
}

// Folds many system codes into few causes, so the cause alone does not tell them apart:
// ERROR_FILE_EXISTS and ERROR_WRITE_PROTECT both become accessDenied. ThrowOsError passes the
// original code along for that reason. Unlisted codes become generic.
int PASCAL CFileException::OsErrorToException(LONG lOsError) {
  switch (lOsError) {
    case NO_ERROR: return none;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_HANDLE:
    case ERROR_NO_MORE_FILES:
      return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return accessDenied;
    case ERROR_BAD_FORMAT:
    case ERROR_INVALID_DATA:
      return invalidFile;
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_DIR_NOT_EMPTY:
      return removeCurrentDir;
    case ERROR_CANNOT_MAKE: return directoryFull;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
      return badSeek;
    case ERROR_NOT_READY:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
      return hardIO;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    default: return generic;
  }
}

void PASCAL CFileException::ThrowOsError(LONG lOsError, LPCTSTR lpszFileName) {
  // A code of 0 would map to none and report "No error occurred." for a failure, so it skips the
  // mapping and is thrown as generic. Neither path returns.
  if (lOsError != 0) AfxThrowFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
  AfxThrowFileException(generic, lOsError, lpszFileName);
}

BOOL CFileException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) {
  // m_cause is the index into this table, so the order has to follow the values of the cause
  // constants. A new cause needs its text at the matching position, or it is reported with the
  // general one.
  static const char* const kTexts[] = {
      "No error occurred.",
      "An unexpected error occurred while accessing %1.",
      "%1 was not found.",
      "%1 contains an incorrect path.",
      "%1 could not be opened because there are too many open files.",
      "Access to %1 was denied.",
      "An incorrect file handle was associated with %1.",
      "%1 could not be removed because it is the current directory.",
      "%1 could not be created because the directory is full.",
      "Seek failed on %1.",
      "A hardware I/O error was reported while accessing %1.",
      "A sharing violation occurred while accessing %1.",
      "A locking violation occurred while accessing %1.",
      "Disk full while accessing %1.",
      "An attempt was made to access %1 past its end.",
  };
  return cause_message(kTexts, m_cause, m_strFileName, lpszError, nMaxError, pnHelpContext);
}

BOOL CArchiveException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) {
  // Indexed by cause like the file table. Entry 2 answers a write to a loading archive, which
  // CheckStoring throws as readOnly, and entry 4 a read from a storing one.
  static const char* const kTexts[] = {
      "No error occurred.",
      "An unexpected error occurred while accessing %1.",
      "An attempt was made to write to %1 while it was being read.",
      "An attempt was made to access %1 past its end.",
      "An attempt was made to read from %1 while it was being written.",
      "%1 has an incorrect format.",
      "%1 contained an unexpected object.",
      "%1 contains an incorrect schema.",
  };
  return cause_message(kTexts, m_cause, m_strFileName, lpszError, nMaxError, pnHelpContext);
}

// Each throw hands out the same object. FALSE turns off auto-delete, so Delete in a handler leaves
// it in place for the next throw.
void AFXAPI AfxThrowMemoryException() {
  // Preallocated: when memory has run out, making a new exception object could fail too.
  static CMemoryException s_exception(FALSE);
  throw &s_exception;
}

// Allocated with new for each throw, so the handler that catches the pointer has to release it
// through Delete.
void AFXAPI AfxThrowNotSupportedException() { throw new CNotSupportedException; }
void AFXAPI AfxThrowResourceException() { throw new CResourceException; }
void AFXAPI AfxThrowUserException() { throw new CUserException; }

// Takes the cause as given, without deriving it from lOsError; ThrowOsError does that mapping
// before it calls here.
void AFXAPI AfxThrowFileException(int cause, LONG lOsError, LPCTSTR lpszFileName) {
  throw new CFileException(cause, lOsError, lpszFileName);
}

// CArchive passes its m_strFileName here, which is how the file name reaches the message text.
void AFXAPI AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName) {
  throw new CArchiveException(cause, lpszArchiveName);
}
