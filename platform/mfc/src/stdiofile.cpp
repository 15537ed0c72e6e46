// CStdioFile: text lines over CFile, with CR LF translation in text mode.
#include <string>

#include "mfc/file.h"

// Adds line reading and newline translation to CFile by way of a read-ahead buffer. ReadByte fills
// the buffer and both forms of ReadString, as well as Read, draw from it. The kernel's position
// therefore runs ahead of the caller's by the unread bytes. Write, Seek and Flush call
// DropReadAhead first to bring the two back together, and GetPosition subtracts the difference.
IMPLEMENT_DYNAMIC(CStdioFile, CFile)

namespace {
constexpr UINT kReadAhead = 4096;
}

CStdioFile::CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags) {
  CFileException error;
  if (!Open(lpszFileName, nOpenFlags, &error)) AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CStdioFile::~CStdioFile() {
  if (m_hFile != hFileNull && m_bCloseOnDelete) Abort();
}

// Text mode is the default unless typeBinary is given. Both type bits are removed before the call
// because they concern this class alone.
BOOL CStdioFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  m_bText = !(nOpenFlags & typeBinary);
  m_readAhead.clear();
  m_nReadPos = 0;
  return CFile::Open(lpszFileName, nOpenFlags & ~static_cast<UINT>(typeText | typeBinary), pError);
}

// Steps the kernel position back over the bytes not yet consumed: after 100 of 4096 buffered bytes
// it seeks by -3996.
void CStdioFile::DropReadAhead() {
  size_t unread = m_readAhead.size() - m_nReadPos;
  m_readAhead.clear();
  m_nReadPos = 0;
  if (unread) CFile::Seek(-static_cast<LONG>(unread), current);
}

// Returns a byte as 0 to 255, or -1 at the end of the file, so that byte 0xFF is not taken for the
// end. In text mode CR LF comes back as a single LF, while a lone CR is returned unchanged.
int CStdioFile::ReadByte() {
  if (m_nReadPos == m_readAhead.size()) {
    m_readAhead.resize(kReadAhead);
    m_readAhead.resize(CFile::Read(m_readAhead.data(), kReadAhead));
    m_nReadPos = 0;
    if (m_readAhead.empty()) return -1;
  }
  int c = static_cast<unsigned char>(m_readAhead[m_nReadPos++]);
  if (m_bText && c == '\r') {
    // The CR was the last buffered byte, so one more is fetched to see whether LF follows. If it
    // is something else it stays in the buffer as the next unread byte.
    if (m_nReadPos == m_readAhead.size()) {  // look at the next byte without losing it
      std::string next(1, '\0');
      next.resize(CFile::Read(next.data(), 1));
      m_readAhead = next;
      m_nReadPos = 0;
    }
    if (m_nReadPos < m_readAhead.size() && m_readAhead[m_nReadPos] == '\n') {
      ++m_nReadPos;
      return '\n';
    }
  }
  return c;
}

UINT CStdioFile::Read(void* lpBuf, UINT nCount) {
  char* out = static_cast<char*>(lpBuf);
  UINT n = 0;
  for (int c; n < nCount && (c = ReadByte()) >= 0;) out[n++] = static_cast<char>(c);
  return n;
}

// Keeps the LF and stores at most nMax - 1 bytes plus the NUL. With nMax 5, "abcdefg" and LF
// arrive as "abcd", then "efg" with the LF. Null means the end came before any byte.
LPTSTR CStdioFile::ReadString(LPTSTR lpsz, UINT nMax) {
  if (!lpsz || nMax == 0) return nullptr;
  UINT n = 0;
  int c = 0;
  while (n + 1 < nMax && (c = ReadByte()) >= 0) {
    lpsz[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  lpsz[n] = '\0';
  return (n == 0 && c < 0) ? nullptr : lpsz;
}

// Drops the LF. An empty line gives TRUE with an empty string, which sets it apart from the end of
// the file; a last line without LF is still returned.
BOOL CStdioFile::ReadString(CString& rString) {
  std::string line;
  int c = ReadByte();
  if (c < 0) {
    rString.Empty();
    return FALSE;
  }
  for (; c >= 0 && c != '\n'; c = ReadByte()) line += static_cast<char>(c);
  rString = CString(line.data(), static_cast<int>(line.size()));
  return TRUE;
}

void CStdioFile::Write(const void* lpBuf, UINT nCount) {
  DropReadAhead();
  if (!m_bText) {
    CFile::Write(lpBuf, nCount);
    return;
  }
  const char* in = static_cast<const char*>(lpBuf);
  std::string out;
  // Leaves room for one added CR per 16 bytes; more newlines merely make the string grow.
  out.reserve(nCount + nCount / 16);
  for (UINT i = 0; i < nCount; ++i) {
    if (in[i] == '\n') out += '\r';
    out += in[i];
  }
  CFile::Write(out.data(), static_cast<UINT>(out.size()));
}

void CStdioFile::WriteString(LPCTSTR lpsz) {
  if (lpsz) Write(lpsz, static_cast<UINT>(std::char_traits<char>::length(lpsz)));
}

DWORD CStdioFile::GetPosition() const {
  return CFile::GetPosition() - static_cast<DWORD>(m_readAhead.size() - m_nReadPos);
}

LONG CStdioFile::Seek(LONG lOff, UINT nFrom) {
  // Must come first, or an offset relative to the current position would count from the end of the
  // read-ahead.
  DropReadAhead();
  return CFile::Seek(lOff, nFrom);
}

DWORD CStdioFile::GetLength() const { return CFile::GetLength(); }

void CStdioFile::Flush() {
  DropReadAhead();
  CFile::Flush();
}

void CStdioFile::Close() {
  // Unread bytes are simply discarded, with no seek back, because the handle is about to close.
  m_readAhead.clear();
  m_nReadPos = 0;
  CFile::Close();
}

void CStdioFile::Abort() {
  m_readAhead.clear();
  m_nReadPos = 0;
  CFile::Abort();
}
