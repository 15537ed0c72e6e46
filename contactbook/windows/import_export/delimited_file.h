// CDelimitedFile: a text file of delimited records, read forward and backward record by record and
// split into fields as RFC 4180 files are written; export files written whole.
// Built into the address book and the call log (the static target qv_delimited_file).
#pragma once

#include "mfc/collections.h"
#include "mfc/file.h"

#include <string>
#include <string_view>
#include <vector>

// The trace line writer of the library that links the file: the address book defines it over its
// trace facility (level 4); without a definition of its own a library gets one that writes
// nothing. Hidden, so each library keeps its own.
__attribute__((visibility("hidden"))) void DelimitedFileTrace(LPCSTR lpszLine);

class CDelimitedFile : public CStdioFile {
  DECLARE_DYNAMIC(CDelimitedFile)
 public:
  // A record is read whole up to this many characters. A longer one keeps its first characters up
  // to a character boundary (never half of a double-byte character) and loses the rest up to the
  // end of the line where it was cut; ReadRecord then reports the cut through WasLineCut and a
  // trace line.
  static constexpr int kMaxLineLength = 1 << 20;

  CDelimitedFile();
  // Opens through CStdioFile (throws CFileException), then counts the records.
  CDelimitedFile(LPCTSTR lpszFileName, UINT nOpenFlags);
  ~CDelimitedFile() override;

  // Records: a record ends at CR LF, LF or CR, except inside quoted text while quoting is on,
  // where line breaks belong to the value. A UTF-8 byte-order mark at the start of the file is no
  // part of the first record, and the records of such a file are read in the ANSI code page.

  // Counts the records from the current position to the end (a last one without line end counts);
  // leaves the file at its end. A file open for writing only counts 0.
  void CountLines();
  // The number of records under the current delimiter and quote settings (counted again when the
  // quote settings changed since the last count).
  int GetLineCount() const;

  // One record at the current position, its line ends kept: 1, or -1 at the end of the file or on
  // a memory failure.
  int ReadLine(CString& rLine);
  // TRUE when the last record read was cut at kMaxLineLength.
  BOOL WasLineCut() const { return m_bLineCut; }
  // TRUE when the last record read opened a qualifier that the file never closes: the record
  // then ends at its first line end, and its fields read the qualifier as text.
  BOOL WasQualifierUnclosed() const { return m_bUnclosed; }
  // The characters of the last record read (from a UTF-8 file) that have no form in the ANSI
  // code page: each is stored as "?".
  int GetUnmappedCount() const { return m_nUnmapped; }
  // The record at lPos (-1: the current position); the position after it, or -1.
  LONG ReadRecord(CString& rLine, LONG lPos = -1);
  // The record before the one that holds lPos (-1: the current position; the end of a file whose
  // last record has its line end starts an empty record); its start, or -1. From the first or
  // second record it reads the first record and returns 0.
  LONG GetPreviousRecord(CString& rLine, LONG lPos = -1);

  // Cuts the first field off rLine; FALSE when the record has no more fields (rLine empty or
  // starting with its line end). While quoting is on the quote character opens and closes quoted
  // text, in which delimiters and line breaks belong to the field and a doubled quote character
  // stands for one. Control characters other than tab and line breaks are dropped and counted.
  BOOL GetNextField(CString& rLine, CString& rField);
  // The control characters GetNextField dropped since the last reset.
  int GetDroppedCount() const { return m_nDropped; }
  void ResetDroppedCount() { m_nDropped = 0; }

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
  BOOL IsQuoting() const { return m_bQuotes; }
  // Whether the file began with a UTF-8 byte-order mark.
  BOOL IsUtf8() const { return m_bUtf8; }
  CString GetQuoteChar() const { return CString(m_chQuote); }

  // A field as an export writes it: the value between two qualifiers, each qualifier inside it
  // doubled, so that this class and other readers get the value back. Qualifier 0: the value as
  // it stands, unless it holds a line break: then it is qualified with the double quote, or its
  // reader would take the break for the end of the record.
  static CString QuoteField(const CString& strValue, TCHAR chQualifier);
  // The same, appended to out.
  static void AppendQuotedField(std::string& out, std::string_view value, TCHAR chQualifier);

  // Writing a file whole. OpenForReplace checks that the file can be written (CFileException
  // causes in *pError) and changes nothing on disk; Write then gathers the bytes, and
  // CommitReplace moves them in whole over the file (written beside it, then renamed), so an
  // export that fails or is abandoned (closed, destroyed) leaves the previous file as it was.
  BOOL OpenForReplace(LPCTSTR lpszFileName, CFileException* pError = NULL);
  BOOL CommitReplace(CFileException* pError = NULL);
  BOOL IsReplacing() const { return m_bReplacing; }

  // The position after the last record read is the file's position, though the file is only
  // moved there when something else reads or writes through it.
  DWORD GetPosition() const override;
  LONG Seek(LONG lOff, UINT nFrom) override;
  UINT Read(void* lpBuf, UINT nCount) override;
  LPTSTR ReadString(LPTSTR lpsz, UINT nMax);
  BOOL ReadString(CString& rString);
  void Flush() override;
  void Write(const void* lpBuf, UINT nCount) override;
  void Close() override;
  void Abort() override;

 private:
  void EndReplace();
  // Moves the file to the position a record read left, if it is not there yet.
  void SyncPosition();
  // The byte at a file position through a read-ahead block (-1 beyond the end); the stream's
  // position is left where it was.
  int ByteAt(LONG lPos);
  // One record from lPos: its bytes go to *pOut (when given, up to kMaxLineLength); answers the
  // number of bytes it takes in the file (0 at the end). *pCut: the record was cut.
  // *pUnclosed: a qualifier it opened is never closed, so the record ends at its line end.
  LONG ScanRecord(LONG lPos, std::string* pOut, bool* pCut, bool* pUnclosed = nullptr);
  // The start of every record, and whether the last one has its line end, under the current
  // quote settings; made again when they changed.
  void IndexRecords();
  bool IndexIsCurrent() const { return m_bIndexed && m_bIndexQuotes == m_bQuotes && m_chIndexQuote == m_chQuote; }

  CByteArray m_delimiters;
  BOOL m_bQuotes = FALSE;
  TCHAR m_chQuote = '0';
  int m_nLineCount = 0;
  BOOL m_bWriteOnly = FALSE;
  BOOL m_bLineCut = FALSE;
  BOOL m_bUnclosed = FALSE;
  int m_nUnmapped = 0;
  BOOL m_bReplacing = FALSE;
  BOOL m_bUtf8 = FALSE;
  int m_nDropped = 0;
  CString m_strReplaceTarget;
  std::string m_replaceBytes;
  std::string m_block;  // read-ahead bytes from m_lBlockStart
  LONG m_lBlockStart = 0;
  LONG m_lPosition = -1;  // where the last record read ended, not yet the file's position (-1: none)
  std::vector<LONG> m_starts;
  bool m_bIndexed = false;
  bool m_bLastHasBreak = false;
  BOOL m_bIndexQuotes = FALSE;
  TCHAR m_chIndexQuote = 0;
};
