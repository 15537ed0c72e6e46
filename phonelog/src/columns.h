// The eleven list columns of the call log and the time and duration texts they show.
#pragma once

#include "mfc/time.h"
#include "phonelog/phonelog.h"

// String ids of the resource library that the columns use.
enum : UINT {
  IDS_CLOG_DIRECTION_BASE = 11000,  // + Direction
  IDS_CLOG_RESULT_BASE = 11002,     // + Result
  IDS_CLOG_TITLE_TIME = 11009,
  IDS_CLOG_TITLE_TEXTC = 11010,
  IDS_CLOG_TITLE_TEXTA = 11011,
  IDS_CLOG_TITLE_TEXTB = 11012,
  IDS_CLOG_TITLE_RESULT = 11016,
  IDS_CLOG_TITLE_DURATION = 11024,
  IDS_CLOG_MINUTE = 11025,
  IDS_CLOG_SECOND = 11026,
  IDS_CLOG_SECONDS = 11027,
  IDS_CLOG_TITLE_COMMENTS = 11028,
  IDS_CLOG_HOUR = 11058,
  IDS_CLOG_HOURS = 11059,
  IDS_CLOG_MINUTES = 11060,  // also the text of no time at all
  IDS_CLOG_SEPARATOR = 11077,
};

// A text field of a record, read within its width (a text that fills the field has no NUL).
CString FieldText(const char* field, size_t width);
#define CLOG_FIELD_TEXT(record, field) FieldText((record).field, sizeof (record).field)

// "<time> <date>" in the user's locale, without seconds; the short or the long date. Empty for a
// negative time.
CString FormatDateTime(CTime time, BOOL bShortDate);
// Words ("1 hour 2 minutes 5 seconds", as the resource strings put them), the fixed form
// "01<sep>02<sep>05", or the minutes alone. Empty for a negative duration.
CString FormatDuration(CTimeSpan seconds, BOOL bFixed, BOOL bMinutesOnly);
// The same texts written into a caller's buffer of cchBuffer characters, cut to fit and always
// NUL-terminated; the result is the number of characters written.
int FormatDateTime(CTime time, BOOL bShortDate, LPTSTR lpszBuffer, int cchBuffer);
int FormatDuration(CTimeSpan seconds, BOOL bFixed, BOOL bMinutesOnly, LPTSTR lpszBuffer, int cchBuffer);

class CCLogDirectionColumn : public CCLogColumn {
 public:
  CCLogDirectionColumn(LONG nOffset, UINT nTitleId) : CCLogColumn(nOffset, nTitleId) {}
  CString GetText(tagCLOGINFO*, CString*) override { return CString(); }
  LPCTSTR GetTextPtr(tagCLOGINFO*, CString*) override { return ""; }
  int GetImage(CCLogInfo* pCall) override;
};

// One of the three activity icon columns: the call's Activities bits it answers to and its two
// images (plain, and highlighted when the call's Result is neither 0 nor 4 or one of its
// activities has Status 1).
class CCLogActivityColumn : public CCLogColumn {
 public:
  CCLogActivityColumn(LONG nOffset, UINT nTitleId, DWORD dwBits, int nImage, int nHighlightedImage)
      : CCLogColumn(nOffset, nTitleId), m_dwBits(dwBits), m_nImage(nImage), m_nHighlightedImage(nHighlightedImage) {}
  CString GetText(tagCLOGINFO*, CString*) override { return CString(); }
  LPCTSTR GetTextPtr(tagCLOGINFO*, CString*) override { return ""; }
  int GetImage(CCLogInfo* pCall) override;

 private:
  DWORD m_dwBits;
  int m_nImage;
  int m_nHighlightedImage;
};

// A text field of the record, read within its width.
class CCLogTextColumn : public CCLogColumn {
 public:
  CCLogTextColumn(LONG nOffset, int nWidth, UINT nTitleId) : CCLogColumn(nOffset, nTitleId), m_nWidth(nWidth) {}
  CString GetText(tagCLOGINFO* pInfo, CString*) override;
  // Points into the record when the text ends inside its field; a text that fills the field is
  // copied, so no reader runs past it.
  LPCTSTR GetTextPtr(tagCLOGINFO* pInfo, CString*) override;

 private:
  int m_nWidth;
  CString m_strText;
};

// A column whose text is made for each call and kept until the next.
class CCLogMadeTextColumn : public CCLogColumn {
 public:
  LPCTSTR GetTextPtr(tagCLOGINFO* pInfo, CString* pComments) override;

 protected:
  using CCLogColumn::CCLogColumn;

 private:
  CString m_strText;
};

// FormatDateTime of the field, with the short date.
class CCLogDateTimeColumn : public CCLogMadeTextColumn {
 public:
  CCLogDateTimeColumn(LONG nOffset, UINT nTitleId) : CCLogMadeTextColumn(nOffset, nTitleId) {}
  CString GetText(tagCLOGINFO* pInfo, CString*) override;
};

// FormatDuration of the field, in the fixed form.
class CCLogDurationColumn : public CCLogMadeTextColumn {
 public:
  CCLogDurationColumn(LONG nOffset, UINT nTitleId) : CCLogMadeTextColumn(nOffset, nTitleId) {}
  CString GetText(tagCLOGINFO* pInfo, CString*) override;
};

// The resource string m_nBaseId + the value of the field.
class CCLogResultColumn : public CCLogColumn {
 public:
  CCLogResultColumn(LONG nOffset, UINT nTitleId, UINT nBaseId) : CCLogColumn(nOffset, nTitleId), m_nBaseId(nBaseId) {}
  CString GetText(tagCLOGINFO* pInfo, CString*) override;
  // The text when it is shorter than 100 characters, else the empty text.
  LPCTSTR GetTextPtr(tagCLOGINFO* pInfo, CString* pComments) override;

 private:
  UINT m_nBaseId;
  char m_szText[100] = {};
};

class CCLogCommentsColumn : public CCLogColumn {
 public:
  CCLogCommentsColumn(UINT nTitleId) : CCLogColumn(0, nTitleId) {}
  CString GetText(tagCLOGINFO*, CString* pComments) override { return pComments ? *pComments : CString(); }
  LPCTSTR GetTextPtr(tagCLOGINFO*, CString* pComments) override { return pComments ? static_cast<LPCTSTR>(*pComments) : ""; }
};

// Appends the eleven columns in their order (the column number is the position).
void AddCallLogColumns(CObList& columns);
