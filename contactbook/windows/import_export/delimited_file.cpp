// CDelimitedFile: line reading forward and backward, the field parser, and whole-file writing.
#include "delimited_file.h"

#include <unistd.h>

#include <algorithm>
#include <new>
#include <string>

#include "kernel/errors.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "kernel/whole_file.h"
#include "text/strings.h"

IMPLEMENT_DYNAMIC(CDelimitedFile, CStdioFile)

namespace {

constexpr UINT kBlock = 4096;

// The length of the longest prefix of s that ends on a character boundary: a lead byte at the end
// lost its trail byte to the cut.
size_t CharacterBoundary(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t step = ::IsDBCSLeadByte(static_cast<BYTE>(s[i])) ? 2 : 1;
    if (i + step > s.size()) break;
    i += step;
  }
  return i;
}

void SetError(CFileException* pError, DWORD dwError, LPCTSTR lpszFileName) {
  ::SetLastError(dwError);
  if (!pError) return;
  pError->m_cause = CFileException::OsErrorToException(static_cast<LONG>(dwError));
  pError->m_lOsError = static_cast<LONG>(dwError);
  pError->m_strFileName = lpszFileName;
}

// ERROR_SUCCESS when a file of that name could be written now: its directory exists and takes new
// files, and an existing file opens for writing (not read-only, not held against writers).
DWORD CheckWritable(const CString& strName, std::string* pNative) {
  std::optional<std::string> full = qv::kernel::full_windows_path(static_cast<LPCTSTR>(strName));
  if (!full) return ERROR_PATH_NOT_FOUND;
  size_t slash = full->find_last_of('\\');
  if (slash == std::string::npos || slash + 1 == full->size()) return ERROR_PATH_NOT_FOUND;
  std::string directory = full->substr(0, slash == 2 ? 3 : slash);
  DWORD attributes = ::GetFileAttributesA(directory.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_PATH_NOT_FOUND;
  DWORD error = ERROR_SUCCESS;
  std::filesystem::path native = qv::kernel::to_native(*full, &error);
  if (native.empty()) return error ? error : ERROR_PATH_NOT_FOUND;
  if (::access(native.parent_path().c_str(), W_OK | X_OK) != 0) return ERROR_ACCESS_DENIED;
  attributes = ::GetFileAttributesA(full->c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_ACCESS_DENIED;
    CFile probe;  // opening for writing without creating truncates nothing
    CFileException error_of_open;
    if (!probe.Open(full->c_str(), CFile::modeWrite | CFile::shareDenyNone, &error_of_open))
      return error_of_open.m_lOsError > 0 ? static_cast<DWORD>(error_of_open.m_lOsError) : ERROR_ACCESS_DENIED;
    probe.Close();
  }
  *pNative = native.string();
  return ERROR_SUCCESS;
}

}  // namespace

CDelimitedFile::CDelimitedFile() = default;

CDelimitedFile::CDelimitedFile(LPCTSTR lpszFileName, UINT nOpenFlags) : CStdioFile(lpszFileName, nOpenFlags) {
  m_bWriteOnly = (nOpenFlags & 3) == modeWrite;
  CountLines();
}

CDelimitedFile::~CDelimitedFile() { EndReplace(); }

void CDelimitedFile::CountLines() {
  m_nLineCount = 0;
  if (m_bWriteOnly || m_bReplacing || m_hFile == hFileNull) return;
  char buffer[kBlock];
  UINT n;
  char last = '\n';
  bool any = false;
  while ((n = Read(buffer, kBlock)) > 0) {
    m_nLineCount += static_cast<int>(std::count(buffer, buffer + n, '\n'));
    last = buffer[n - 1];
    any = true;
  }
  if (any && last != '\n') ++m_nLineCount;
}

int CDelimitedFile::ReadLine(CString& rLine) {
  rLine.Empty();
  m_bLineCut = FALSE;
  try {
    std::string line;
    bool complete = false;
    char ch;
    while (line.size() < static_cast<size_t>(kMaxLineLength) && Read(&ch, 1) == 1) {
      line += ch;
      if (ch == '\n') {
        complete = true;
        break;
      }
    }
    if (!complete && line.size() == static_cast<size_t>(kMaxLineLength)) {
      // Cut: drop the rest up to and including the line end, and any half character at the cut.
      bool more = false;
      while (Read(&ch, 1) == 1) {
        more = true;
        if (ch == '\n') break;
      }
      if (more) {
        line.resize(CharacterBoundary(line));
        m_bLineCut = TRUE;
        CString trace;
        trace.Format("CDelimitedFile::ReadLine, line cut at %d characters\n", static_cast<int>(line.size()));
        DelimitedFileTrace(trace);
      }
    }
    if (line.empty()) return -1;
    rLine = CString(line.data(), static_cast<int>(line.size()));
    return 1;
  } catch (const std::bad_alloc&) {
    rLine.Empty();
    return -1;
  } catch (CMemoryException* e) {
    e->Delete();
    rLine.Empty();
    return -1;
  }
}

LONG CDelimitedFile::ReadRecord(CString& rLine, LONG lPos) {
  rLine.Empty();
  try {
    if (lPos == -1) lPos = static_cast<LONG>(GetPosition());
    Seek(lPos, begin);
    if (ReadLine(rLine) == -1) return -1;
    return static_cast<LONG>(GetPosition());
  } catch (CFileException* e) {
    e->Delete();
    rLine.Empty();
    return -1;
  }
}

LONG CDelimitedFile::GetPreviousRecord(CString& rLine, LONG lPos) {
  try {
    if (lPos == -1) lPos = static_cast<LONG>(GetPosition());
    // Scan backward for the second CR LF pair before the position, a block at a time.
    std::string block;
    LONG blockStart = 0;
    auto byteAt = [&](LONG p) -> int {
      if (p < blockStart || p >= blockStart + static_cast<LONG>(block.size())) {
        blockStart = std::max<LONG>(0, p + 2 - static_cast<LONG>(kBlock));
        block.resize(kBlock);
        Seek(blockStart, begin);
        block.resize(Read(block.data(), kBlock));
        if (p < blockStart || p >= blockStart + static_cast<LONG>(block.size())) return -1;
      }
      return static_cast<unsigned char>(block[static_cast<size_t>(p - blockStart)]);
    };
    LONG start = 0;
    for (int pairs = 2; pairs != 0;) {
      if (lPos < 2) {
        start = 0;
        break;
      }
      --lPos;
      if (byteAt(lPos) == '\r' && byteAt(lPos + 1) == '\n' && --pairs == 0) start = lPos + 2;
    }
    Seek(start, begin);
    rLine.Empty();
    ReadLine(rLine);
    return start;
  } catch (CFileException* e) {
    e->Delete();
    DelimitedFileTrace("GetPreviousRecordFailed\n");
    return -1;
  }
}

BOOL CDelimitedFile::IsDelimiter(TCHAR ch) const {
  for (INT_PTR i = 0; i < m_delimiters.GetSize(); ++i)
    if (m_delimiters[i] == static_cast<BYTE>(ch)) return TRUE;
  return FALSE;
}

BOOL CDelimitedFile::GetNextField(CString& rLine, CString& rField) {
  rField.Empty();
  const int n = rLine.GetLength();
  if (n == 0) return FALSE;
  if (n > 1 && rLine[0] == '\r' && rLine[1] == '\n') return FALSE;
  std::string field;
  int i = 0;
  bool inQuotes = false;
  if (m_bQuotes && rLine[0] == m_chQuote) {
    inQuotes = true;
    i = 1;
  }
  while (i < n) {
    TCHAR c = rLine[i];
    if (c == '\r' && i + 1 < n && rLine[i + 1] == '\n') break;  // the line end closes every field
    if (m_bQuotes && c == m_chQuote) {
      if (inQuotes && i + 1 < n && rLine[i + 1] == m_chQuote) {
        field += c;
        i += 2;
      } else {
        inQuotes = !inQuotes;
        ++i;
      }
      continue;
    }
    if (!inQuotes && IsDelimiter(c)) break;
    field += c;
    ++i;
  }
  // The delimiter after a field belongs to no field; a line end stays for the next call.
  if (i < n && IsDelimiter(rLine[i])) ++i;
  rField = CString(field.data(), static_cast<int>(field.size()));
  rLine = i < n ? rLine.Mid(i) : CString();
  return TRUE;
}

CString CDelimitedFile::QuoteField(const CString& strValue, TCHAR chQualifier) {
  if (chQualifier == 0) return strValue;
  std::string out(1, chQualifier);
  LPCTSTR p = strValue;
  for (int i = 0, n = strValue.GetLength(); i < n; ++i) {
    if (::IsDBCSLeadByte(static_cast<BYTE>(p[i])) && i + 1 < n) {
      out += p[i];
      out += p[++i];
      continue;
    }
    out += p[i];
    if (p[i] == chQualifier) out += p[i];
  }
  out += chQualifier;
  return CString(out.data(), static_cast<int>(out.size()));
}

BOOL CDelimitedFile::OpenForReplace(LPCTSTR lpszFileName, CFileException* pError) {
  if (m_hFile != hFileNull) Abort();
  EndReplace();
  std::string native;
  DWORD error = CheckWritable(lpszFileName ? lpszFileName : "", &native);
  if (error != ERROR_SUCCESS) {
    SetError(pError, error, lpszFileName);
    return FALSE;
  }
  m_bReplacing = TRUE;
  m_bWriteOnly = TRUE;
  m_strReplaceTarget = lpszFileName;
  m_strFileName = lpszFileName;
  m_nLineCount = 0;
  return TRUE;
}

BOOL CDelimitedFile::CommitReplace(CFileException* pError) {
  if (!m_bReplacing) {
    SetError(pError, ERROR_INVALID_HANDLE, m_strFileName);
    return FALSE;
  }
  std::string native;
  DWORD error = CheckWritable(m_strReplaceTarget, &native);
  if (error == ERROR_SUCCESS && !qv::kernel::replace_file_atomically(native, m_replaceBytes)) {
    error = ::GetLastError();
    if (error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
  }
  CString target = m_strReplaceTarget;
  EndReplace();
  if (error != ERROR_SUCCESS) {
    SetError(pError, error, target);
    return FALSE;
  }
  return TRUE;
}

void CDelimitedFile::Write(const void* lpBuf, UINT nCount) {
  if (!m_bReplacing) {
    CStdioFile::Write(lpBuf, nCount);
    return;
  }
  try {
    m_replaceBytes.append(static_cast<const char*>(lpBuf), nCount);
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  }
}

void CDelimitedFile::Close() {
  EndReplace();
  if (m_hFile != hFileNull) CStdioFile::Close();
}

void CDelimitedFile::Abort() {
  EndReplace();
  if (m_hFile != hFileNull) CStdioFile::Abort();
}

void CDelimitedFile::EndReplace() {
  m_bReplacing = FALSE;
  m_strReplaceTarget.Empty();
  std::string().swap(m_replaceBytes);
}
