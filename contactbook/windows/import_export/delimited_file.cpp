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

// The characters of UTF-16 text that have no form in the ANSI code page (each became its "?").
int UnmappedCharacters(const std::vector<WCHAR>& text) {
  int count = 0;
  for (size_t i = 0; i < text.size();) {
    const bool pair = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                      text[i + 1] < 0xE000;
    const int units = pair ? 2 : 1;
    char out[8];
    BOOL used = FALSE;
    ::WideCharToMultiByte(CP_ACP, 0, text.data() + i, units, out, sizeof out, nullptr, &used);
    if (used) ++count;
    i += static_cast<size_t>(units);
  }
  return count;
}

// A record of a UTF-8 file in the ANSI code page; bytes that are no UTF-8 stay as they are.
// *pUnmapped: the characters that have no form in the code page and became "?".
std::string FromUtf8(const std::string& bytes, int* pUnmapped) {
  *pUnmapped = 0;
  if (bytes.empty()) return bytes;
  const int n = static_cast<int>(bytes.size());
  const int wide = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), n, nullptr, 0);
  if (wide <= 0) return bytes;
  std::vector<WCHAR> text(static_cast<size_t>(wide));
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), n, text.data(), wide);
  const int narrow = ::WideCharToMultiByte(CP_ACP, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
  if (narrow <= 0) return bytes;
  std::string out(static_cast<size_t>(narrow), '\0');
  BOOL used = FALSE;
  ::WideCharToMultiByte(CP_ACP, 0, text.data(), wide, out.data(), narrow, nullptr, &used);
  if (used) *pUnmapped = UnmappedCharacters(text);
  return out;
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

int CDelimitedFile::ByteAt(LONG lPos) {
  if (lPos < m_lBlockStart || lPos >= m_lBlockStart + static_cast<LONG>(m_block.size())) {
    if (lPos < 0) return -1;
    constexpr UINT kReadAhead = 1 << 16;
    const LONG keep = static_cast<LONG>(GetPosition());
    m_lBlockStart = lPos;
    m_block.resize(kReadAhead);
    Seek(lPos, begin);
    m_block.resize(Read(m_block.data(), kReadAhead));
    Seek(keep, begin);
    if (m_block.empty()) return -1;
  }
  return static_cast<unsigned char>(m_block[static_cast<size_t>(lPos - m_lBlockStart)]);
}

LONG CDelimitedFile::ScanRecord(LONG lPos, std::string* pOut, bool* pCut, bool* pUnclosed) {
  if (pUnclosed) *pUnclosed = false;
  const size_t outStart = pOut ? pOut->size() : 0;
  // Quoted text spans line breaks; a qualifier that is still open at the end of the file was never
  // closed, and the record is read again as ending at its first line end.
  for (bool quotesSpanLines = m_bQuotes != FALSE;; quotesSpanLines = false) {
    *pCut = false;
    if (pOut) pOut->resize(outStart);
    LONG p = lPos;
    if (p == 0 && ByteAt(0) == 0xEF && ByteAt(1) == 0xBB && ByteAt(2) == 0xBF) {
      m_bUtf8 = TRUE;
      p = 3;
    }
    bool inQuotes = false;
    size_t taken = 0;
    int c;
    while ((c = ByteAt(p)) != -1) {
      if (*pCut) {  // past a cut the record ends with its line, whatever its quotes
        ++p;
        if (c == '\n') break;
        if (c == '\r') {
          if (ByteAt(p) == '\n') ++p;
          break;
        }
        continue;
      }
      if (taken == static_cast<size_t>(kMaxLineLength)) {
        *pCut = true;
        continue;
      }
      ++p;
      ++taken;
      if (pOut) *pOut += static_cast<char>(c);
      if (!inQuotes && c == '\n') break;
      if (!inQuotes && c == '\r') {
        if (ByteAt(p) == '\n') {
          ++p;
          if (pOut) *pOut += '\n';
        }
        break;
      }
      if (quotesSpanLines && static_cast<TCHAR>(c) == m_chQuote) inQuotes = !inQuotes;
    }
    if (c == -1 && inQuotes && !*pCut) {
      if (pUnclosed) *pUnclosed = true;
      continue;
    }
    if (taken == 0) return 0;  // the end of the file (after a byte-order mark alone, too)
    return p - lPos;
  }
}

void CDelimitedFile::IndexRecords() {
  m_starts.clear();
  m_bLastHasBreak = false;
  m_bIndexed = true;
  m_bIndexQuotes = m_bQuotes;
  m_chIndexQuote = m_chQuote;
  m_nLineCount = 0;
  if (m_bWriteOnly || m_bReplacing || m_hFile == hFileNull) return;
  bool cut = false;
  for (LONG at = 0, n; (n = ScanRecord(at, nullptr, &cut)) > 0; at += n) {
    m_starts.push_back(at);
    const int last = ByteAt(at + n - 1);
    m_bLastHasBreak = last == '\n' || last == '\r';
  }
  m_nLineCount = static_cast<int>(m_starts.size());
}

void CDelimitedFile::CountLines() {
  m_nLineCount = 0;
  m_bIndexed = false;
  if (m_bWriteOnly || m_bReplacing || m_hFile == hFileNull) return;
  std::string().swap(m_block);
  IndexRecords();
  SeekToEnd();
}

int CDelimitedFile::GetLineCount() const {
  if (!IndexIsCurrent() && !m_bWriteOnly && !m_bReplacing && m_hFile != hFileNull) {
    try {
      const_cast<CDelimitedFile*>(this)->IndexRecords();
    } catch (CFileException* e) {
      e->Delete();
    }
  }
  return m_nLineCount;
}

int CDelimitedFile::ReadLine(CString& rLine) { return ReadRecord(rLine, -1) == -1 ? -1 : 1; }

LONG CDelimitedFile::ReadRecord(CString& rLine, LONG lPos) {
  rLine.Empty();
  m_bLineCut = FALSE;
  m_bUnclosed = FALSE;
  m_nUnmapped = 0;
  try {
    if (lPos == -1) lPos = static_cast<LONG>(GetPosition());
    std::string record;
    bool cut = false, unclosed = false;
    const LONG n = ScanRecord(lPos, &record, &cut, &unclosed);
    m_bUnclosed = unclosed;
    // The next record is read from there; the file itself moves only when it is used otherwise.
    m_lPosition = lPos + n;
    if (record.empty()) return n == 0 ? -1 : lPos + n;
    if (cut) {
      record.resize(CharacterBoundary(record));
      m_bLineCut = TRUE;
      CString trace;
      trace.Format("CDelimitedFile::ReadLine, line cut at %d characters\n", static_cast<int>(record.size()));
      DelimitedFileTrace(trace);
    }
    if (m_bUtf8) record = FromUtf8(record, &m_nUnmapped);
    rLine = CString(record.data(), static_cast<int>(record.size()));
    return lPos + n;
  } catch (const std::bad_alloc&) {
    rLine.Empty();
    return -1;
  } catch (CMemoryException* e) {
    e->Delete();
    rLine.Empty();
    return -1;
  } catch (CFileException* e) {
    e->Delete();
    rLine.Empty();
    return -1;
  }
}

LONG CDelimitedFile::GetPreviousRecord(CString& rLine, LONG lPos) {
  try {
    if (lPos == -1) lPos = static_cast<LONG>(GetPosition());
    if (!IndexIsCurrent()) IndexRecords();
    // The record that holds the position, then the one before it.
    size_t holding = static_cast<size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), lPos) - m_starts.begin());
    if (m_bLastHasBreak && lPos >= static_cast<LONG>(GetLength())) holding = m_starts.size() + 1;
    const LONG start = holding >= 2 ? m_starts[holding - 2] : 0;
    ReadRecord(rLine, start);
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
  if (rLine[0] == '\r' || rLine[0] == '\n') return FALSE;  // the record's line end
  std::string field;
  int i = 0;
  bool inQuotes = false;
  const int droppedBefore = m_nDropped;
  if (m_bQuotes && rLine[0] == m_chQuote) {
    inQuotes = true;
    i = 1;
  }
  while (i < n) {
    TCHAR c = rLine[i];
    if (!inQuotes && (c == '\r' || c == '\n')) break;  // the line end closes the record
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
    ++i;
    const BYTE b = static_cast<BYTE>(c);
    if ((b < 0x20 && c != '\t' && c != '\r' && c != '\n') || b == 0x7F) {
      ++m_nDropped;  // no value of a person holds one; a damaged or binary file does
      continue;
    }
    field += c;
  }
  if (inQuotes) {
    // A qualifier that is never closed stands for itself: the field is read again as unqualified
    // text, up to its delimiter.
    m_nDropped = droppedBefore;
    m_bQuotes = FALSE;
    const BOOL more = GetNextField(rLine, rField);
    m_bQuotes = TRUE;
    return more;
  }
  // The delimiter after a field belongs to no field; a line end stays for the next call.
  if (i < n && IsDelimiter(rLine[i])) ++i;
  rField = CString(field.data(), static_cast<int>(field.size()));
  rLine = i < n ? rLine.Mid(i) : CString();
  return TRUE;
}

CString CDelimitedFile::QuoteField(const CString& strValue, TCHAR chQualifier) {
  std::string out;
  AppendQuotedField(out, std::string_view(strValue, static_cast<size_t>(strValue.GetLength())), chQualifier);
  return CString(out.data(), static_cast<int>(out.size()));
}

void CDelimitedFile::AppendQuotedField(std::string& out, std::string_view value, TCHAR chQualifier) {
  if (chQualifier == 0) {
    if (value.find_first_of("\r\n") == std::string_view::npos) {
      out += value;
      return;
    }
    chQualifier = '"';
  }
  out += chQualifier;
  if (value.find(chQualifier) == std::string_view::npos) {
    out += value;
  } else {
    for (size_t i = 0, n = value.size(); i < n; ++i) {
      if (::IsDBCSLeadByte(static_cast<BYTE>(value[i])) && i + 1 < n) {
        out += value[i];
        out += value[++i];
        continue;
      }
      out += value[i];
      if (value[i] == chQualifier) out += value[i];
    }
  }
  out += chQualifier;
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

void CDelimitedFile::SyncPosition() {
  if (m_lPosition < 0) return;
  const LONG at = m_lPosition;
  m_lPosition = -1;
  if (m_hFile != hFileNull) CStdioFile::Seek(at, begin);
}

DWORD CDelimitedFile::GetPosition() const {
  return m_lPosition >= 0 ? static_cast<DWORD>(m_lPosition) : CStdioFile::GetPosition();
}

LONG CDelimitedFile::Seek(LONG lOff, UINT nFrom) {
  if (m_lPosition >= 0 && nFrom == current) {
    lOff += m_lPosition;
    nFrom = begin;
  }
  m_lPosition = -1;
  return CStdioFile::Seek(lOff, nFrom);
}

UINT CDelimitedFile::Read(void* lpBuf, UINT nCount) {
  SyncPosition();
  return CStdioFile::Read(lpBuf, nCount);
}

LPTSTR CDelimitedFile::ReadString(LPTSTR lpsz, UINT nMax) {
  SyncPosition();
  return CStdioFile::ReadString(lpsz, nMax);
}

BOOL CDelimitedFile::ReadString(CString& rString) {
  SyncPosition();
  return CStdioFile::ReadString(rString);
}

void CDelimitedFile::Flush() {
  SyncPosition();
  CStdioFile::Flush();
}

void CDelimitedFile::Write(const void* lpBuf, UINT nCount) {
  SyncPosition();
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
  m_lPosition = -1;
  EndReplace();
  if (m_hFile != hFileNull) CStdioFile::Close();
}

void CDelimitedFile::Abort() {
  m_lPosition = -1;
  EndReplace();
  if (m_hFile != hFileNull) CStdioFile::Abort();
}

void CDelimitedFile::EndReplace() {
  m_bReplacing = FALSE;
  m_strReplaceTarget.Empty();
  std::string().swap(m_replaceBytes);
}
