// CFile over the kernel's file handles (Windows paths, share modes that hold between handles and
// processes), CStdioFile for text lines, and CMemFile in memory. Failures throw CFileException
// with the cause of the Windows error; Open reports them instead.
#pragma once

#include "mfc/exceptions.h"
#include "mfc/object.h"
#include "mfc/string.h"
#include "mfc/time.h"

struct CFileStatus {
  CTime m_ctime;  // creation
  CTime m_mtime;  // last write
  CTime m_atime;  // last access
  LONG m_size;
  BYTE m_attribute;  // CFile::Attribute bits
  BYTE _m_padding;
  TCHAR m_szFullName[MAX_PATH];
};

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  enum OpenFlags {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,  // as shareExclusive
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,  // CStdioFile only
    typeBinary = (int)0x8000
  };
  enum Attribute { normal = 0x00, readOnly = 0x01, hidden = 0x02, system = 0x04, volume = 0x08, directory = 0x10, archive = 0x20 };
  enum SeekPosition { begin = 0x0, current = 0x1, end = 0x2 };

  static const HANDLE hFileNull;

  CFile();
  explicit CFile(HANDLE hFile);  // the object does not close a handle it was given
  CFile(LPCTSTR lpszFileName, UINT nOpenFlags);  // throws CFileException
  ~CFile() override;  // closes without throwing

  virtual DWORD GetPosition() const;
  BOOL GetStatus(CFileStatus& rStatus) const;
  virtual CString GetFileName() const;   // "CALL.LOG"
  virtual CString GetFileTitle() const;  // "CALL"
  virtual CString GetFilePath() const;   // the full path
  virtual void SetFilePath(LPCTSTR lpszNewName);

  // FALSE on failure, with the cause, the Windows error and the name in *pError.
  virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = NULL);

  static void PASCAL Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName);
  static void PASCAL Remove(LPCTSTR lpszFileName);
  // FALSE when the file or directory does not exist.
  static BOOL PASCAL GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus);

  DWORD SeekToEnd();
  void SeekToBegin();

  virtual LONG Seek(LONG lOff, UINT nFrom);
  virtual void SetLength(DWORD dwNewLen);
  virtual DWORD GetLength() const;
  virtual UINT Read(void* lpBuf, UINT nCount);
  virtual void Write(const void* lpBuf, UINT nCount);
  // Closes, ignoring every error.
  virtual void Abort();
  virtual void Flush();
  virtual void Close();

  HANDLE m_hFile;

 protected:
  BOOL m_bCloseOnDelete;
  CString m_strFileName;
};

// Text files: in text mode (unless typeBinary) "\r\n" reads as "\n" and "\n" writes as "\r\n".
class CStdioFile : public CFile {
  DECLARE_DYNAMIC(CStdioFile)
 public:
  CStdioFile() = default;
  CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags);
  ~CStdioFile() override;

  BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = NULL) override;

  void WriteString(LPCTSTR lpsz);
  // Up to nMax - 1 characters of the next line, with its "\n"; NULL at the end of the file.
  LPTSTR ReadString(LPTSTR lpsz, UINT nMax);
  // The next line without its "\n"; FALSE at the end of the file.
  BOOL ReadString(CString& rString);

  DWORD GetPosition() const override;
  LONG Seek(LONG lOff, UINT nFrom) override;
  DWORD GetLength() const override;
  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void* lpBuf, UINT nCount) override;
  void Flush() override;
  void Close() override;
  void Abort() override;

 private:
  int ReadByte();  // -1 at the end
  void DropReadAhead();

  BOOL m_bText = TRUE;
  std::string m_readAhead;  // bytes read from the file and not handed out yet
  size_t m_nReadPos = 0;
};

// A file in memory that grows by nGrowBytes (a fixed, attached buffer when nGrowBytes is 0).
// Memory is taken with malloc; Detach hands the buffer to the caller, who frees it with free().
class CMemFile : public CFile {
  DECLARE_DYNAMIC(CMemFile)
 public:
  explicit CMemFile(UINT nGrowBytes = 1024);
  CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
  ~CMemFile() override;

  void Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
  BYTE* Detach();

  DWORD GetPosition() const override { return m_nPosition; }
  LONG Seek(LONG lOff, UINT nFrom) override;
  void SetLength(DWORD dwNewLen) override;
  DWORD GetLength() const override { return m_nFileSize; }
  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void* lpBuf, UINT nCount) override;
  void Abort() override { Close(); }
  void Flush() override {}
  void Close() override;
  BOOL Open(LPCTSTR, UINT, CFileException* = NULL) override { return FALSE; }

 protected:
  virtual BYTE* Alloc(DWORD nBytes);
  virtual BYTE* Realloc(BYTE* lpMem, DWORD nBytes);
  virtual void Free(BYTE* lpMem);
  virtual void GrowFile(DWORD dwNewLen);

  UINT m_nGrowBytes;
  DWORD m_nPosition = 0;
  DWORD m_nBufferSize = 0;
  DWORD m_nFileSize = 0;
  BYTE* m_lpBuffer = nullptr;
  BOOL m_bAutoDelete = TRUE;
};
