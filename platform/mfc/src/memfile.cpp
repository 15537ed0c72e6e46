// CMemFile.
#include <cstdlib>
#include <cstring>

#include "kernel/errors.h"
#include "mfc/file.h"

// Implements the CFile operations over a block of memory. The position, the file size and the
// buffer size are tracked apart: the buffer may be larger than the file, and the position may lie
// beyond the file's end. Write and SetLength call GrowFile when the buffer is too small, and zero
// any gap they expose. A flag records whether the block is freed here or belongs to whoever
// attached it.
IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(UINT nGrowBytes) : m_nGrowBytes(nGrowBytes) {}

CMemFile::CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) : m_nGrowBytes(nGrowBytes) {
  Attach(lpBuffer, nBufferSize, nGrowBytes);
}

CMemFile::~CMemFile() {
  if (m_lpBuffer) Close();
}

// Frees a block this object owns, then takes the new one without owning it. With a nonzero
// nGrowBytes the file starts empty and the buffer is only room to write in; such a buffer may
// later be passed to Realloc, so it must come from a matching allocator.
void CMemFile::Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) {
  if (m_lpBuffer && m_bAutoDelete) Free(m_lpBuffer);
  m_nGrowBytes = nGrowBytes;
  m_nPosition = 0;
  m_nBufferSize = nBufferSize;
  m_nFileSize = nGrowBytes == 0 ? nBufferSize : 0;  // a fixed buffer holds its data already
  m_lpBuffer = lpBuffer;
  m_bAutoDelete = FALSE;
}

// Hands the block to the caller, who must now free it, and leaves an empty file.
BYTE* CMemFile::Detach() {
  BYTE* buffer = m_lpBuffer;
  m_lpBuffer = nullptr;
  m_nFileSize = m_nBufferSize = m_nPosition = 0;
  return buffer;
}

BYTE* CMemFile::Alloc(DWORD nBytes) { return static_cast<BYTE*>(std::malloc(nBytes)); }
BYTE* CMemFile::Realloc(BYTE* lpMem, DWORD nBytes) { return static_cast<BYTE*>(std::realloc(lpMem, nBytes)); }
void CMemFile::Free(BYTE* lpMem) { std::free(lpMem); }

void CMemFile::GrowFile(DWORD dwNewLen) {
  if (dwNewLen <= m_nBufferSize) return;
  if (m_nGrowBytes == 0) AfxThrowMemoryException();  // a fixed buffer cannot grow
  // Sums in 64 bits so that the steps cannot wrap before the limit check. With steps of 1024 and
  // an empty buffer, a need of 1500 gives 2048.
  ULONGLONG size = m_nBufferSize;
  while (size < dwNewLen) size += m_nGrowBytes;
  if (size > 0xFFFFFFFFull) AfxThrowMemoryException();
  BYTE* grown = m_lpBuffer ? Realloc(m_lpBuffer, static_cast<DWORD>(size)) : Alloc(static_cast<DWORD>(size));
  // The old pointer is still in place here, and realloc leaves the old block intact on failure, so
  // the contents survive the throw.
  if (!grown) AfxThrowMemoryException();
  m_lpBuffer = grown;
  m_nBufferSize = static_cast<DWORD>(size);
}

// The target must fit the LONG result. Going past the file's end is allowed and changes no size
// until something is written.
LONG CMemFile::Seek(LONG lOff, UINT nFrom) {
  long long base = nFrom == begin ? 0 : (nFrom == current ? m_nPosition : m_nFileSize);
  long long target = base + lOff;
  if (nFrom > end || target < 0 || target > 0x7FFFFFFF)
    AfxThrowFileException(CFileException::badSeek, ERROR_NEGATIVE_SEEK, m_strFileName);
  m_nPosition = static_cast<DWORD>(target);
  return static_cast<LONG>(target);
}

void CMemFile::SetLength(DWORD dwNewLen) {
  if (dwNewLen > m_nBufferSize) GrowFile(dwNewLen);
  if (dwNewLen > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, dwNewLen - m_nFileSize);
  if (dwNewLen < m_nPosition) m_nPosition = dwNewLen;
  m_nFileSize = dwNewLen;
}

UINT CMemFile::Read(void* lpBuf, UINT nCount) {
  // This check also keeps the unsigned subtraction below from wrapping when the position is past
  // the end.
  if (m_nPosition >= m_nFileSize || nCount == 0) return 0;
  UINT n = std::min<UINT>(nCount, m_nFileSize - m_nPosition);
  std::memcpy(lpBuf, m_lpBuffer + m_nPosition, n);
  m_nPosition += n;
  return n;
}

void CMemFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;
  ULONGLONG end_pos = static_cast<ULONGLONG>(m_nPosition) + nCount;
  if (end_pos > 0xFFFFFFFFull) AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName);
  if (end_pos > m_nBufferSize) GrowFile(static_cast<DWORD>(end_pos));
  // Fills the gap left by a seek past the end: with size 10 and position 20, bytes 10 to 19 become
  // zero instead of showing old buffer contents.
  if (m_nPosition > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
  std::memcpy(m_lpBuffer + m_nPosition, lpBuf, nCount);
  m_nPosition = static_cast<DWORD>(end_pos);
  if (m_nPosition > m_nFileSize) m_nFileSize = m_nPosition;
}

void CMemFile::Close() {
  if (m_lpBuffer && m_bAutoDelete) Free(m_lpBuffer);
  m_lpBuffer = nullptr;
  m_nFileSize = m_nBufferSize = m_nPosition = 0;
  // Any block allocated after this is the object's own, even if the last one was attached.
  m_bAutoDelete = TRUE;
}
