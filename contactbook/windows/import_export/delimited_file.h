// CDelimitedFile: a text file of delimited records (one line a record, CR LF line ends), read
// forward and backward line by line and split into fields; export files written whole.
// Built into the address book and the call log (the static target qv_delimited_file).
#pragma once

#include "mfc/collections.h"
#include "mfc/file.h"

// The trace line writer of the library that links the file: the address book defines it over its
// trace facility (level 4); without a definition of its own a library gets one that writes
// nothing. Hidden, so each library keeps its own.
__attribute__((visibility("hidden"))) void DelimitedFileTrace(LPCSTR lpszLine);

class CDelimitedFile : public CStdioFile {
  DECLARE_DYNAMIC(CDelimitedFile)
 public:
  // A line is read whole up to this many characters. A longer one keeps its first characters up
  // to a character boundary (never half of a double-byte character) and loses the rest up to its
  // line end; ReadLine then reports the cut through WasLineCut and a trace line.
  static constexpr int kMaxLineLength = 1 << 20;

  CDelimitedFile();
  // Opens through CStdioFile (throws CFileException), then counts the lines.
  CDelimitedFile(LPCTSTR lpszFileName, UINT nOpenFlags);
  ~CDelimitedFile() override;

  // Counts the lines from the current position to the end (a last line without line end counts);
  // leaves the file at its end. A file open for writing only counts 0.
  void CountLines();
  int GetLineCount() const { return m_nLineCount; }

  // One line at the current position, CR and LF kept: 1, or -1 at the end of the file or on a
  // memory failure.
  int ReadLine(CString& rLine);
  // TRUE when the last ReadLine cut its line at kMaxLineLength.
  BOOL WasLineCut() const { return m_bLineCut; }
  // The line at lPos (-1: the current position); the position after it, or -1.
  LONG ReadRecord(CString& rLine, LONG lPos = -1);
  // The line before the one that starts at lPos (-1: the current position); its start, or -1.
  // From the first or second line it reads the first line and returns 0.
  LONG GetPreviousRecord(CString& rLine, LONG lPos = -1);

  // Cuts the first field off rLine; FALSE when the record has no more fields (rLine empty or
  // starting with CR LF). While quoting is on the quote character opens and closes quoted text,
  // in which delimiters belong to the field and a doubled quote character stands for one.
  BOOL GetNextField(CString& rLine, CString& rField);

  BOOL IsDelimiter(TCHAR ch) const;
  BOOL IsQuoteChar(TCHAR ch) const { return ch == m_chQuote; }
  CByteArray& GetDelimiters() { return m_delimiters; }
  void ClearDelimiters() { m_delimiters.RemoveAll(); }
  void AddDelimiter(BYTE b) { m_delimiters.Add(b); }
  // Sets the quote character and switches quoting on.
  void SetQuoteChar(TCHAR ch) {
    m_chQuote = ch;
    m_bQuotes = TRUE;
  }
  void EnableQuotes(BOOL bEnable) { m_bQuotes = bEnable; }
  CString GetQuoteChar() const { return CString(m_chQuote); }

  // A field as an export writes it: the value between two qualifiers, each qualifier inside it
  // doubled, so that this class and other readers get the value back. Qualifier 0: the value as
  // it stands.
  static CString QuoteField(const CString& strValue, TCHAR chQualifier);

  // Writing a file whole. OpenForReplace checks that the file can be written (CFileException
  // causes in *pError) and changes nothing on disk; Write then gathers the bytes, and
  // CommitReplace moves them in whole over the file (written beside it, then renamed), so an
  // export that fails or is abandoned (closed, destroyed) leaves the previous file as it was.
  BOOL OpenForReplace(LPCTSTR lpszFileName, CFileException* pError = NULL);
  BOOL CommitReplace(CFileException* pError = NULL);
  BOOL IsReplacing() const { return m_bReplacing; }

  void Write(const void* lpBuf, UINT nCount) override;
  void Close() override;
  void Abort() override;

 private:
  void EndReplace();

  CByteArray m_delimiters;
  BOOL m_bQuotes = FALSE;
  TCHAR m_chQuote = '0';
  int m_nLineCount = 0;
  BOOL m_bWriteOnly = FALSE;
  BOOL m_bLineCut = FALSE;
  BOOL m_bReplacing = FALSE;
  CString m_strReplaceTarget;
  std::string m_replaceBytes;
};
