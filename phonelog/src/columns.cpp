// The call log's columns, and the date, time and duration texts.
#include "columns.h"

#include <cstddef>
#include <algorithm>
#include <cstring>
#include <memory>

#include "resource_text.h"
#include "text/format.h"
#include "text/locale.h"

namespace {

// The 32-bit field at nOffset of the record (which is byte-packed, so it is copied out).
LONG FieldAt(const tagCLOGINFO* pInfo, LONG nOffset) {
  // Nothing here checks nOffset: the callers must pass the offset of a 4-byte number inside the
  // record.
  LONG value;
  std::memcpy(&value, reinterpret_cast<const BYTE*>(pInfo) + nOffset, sizeof value);
  return value;
}

}  // namespace

// strnlen stops at the first NUL or at width, whichever comes first: "abc" in a field of 8 gives 3
// characters, eight letters without a NUL give all 8.
CString FieldText(const char* field, size_t width) {
  return CString(field, static_cast<int>(strnlen(field, width)));
}

CString FormatDateTime(CTime time, BOOL bShortDate) {
  if (time.GetTime() < 0) return CString();
  struct tm tm {};
  if (!time.GetLocalTm(&tm)) return CString();
  SYSTEMTIME st{};
  // struct tm counts years from 1900 and months from 0, SYSTEMTIME takes the full year and months
  // from 1: 124 and 0 become 2024 and 1.
  st.wYear = static_cast<WORD>(tm.tm_year + 1900);
  st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st.wDay = static_cast<WORD>(tm.tm_mday);
  st.wHour = static_cast<WORD>(tm.tm_hour);
  st.wMinute = static_cast<WORD>(tm.tm_min);
  st.wSecond = static_cast<WORD>(tm.tm_sec);
  char szTime[256] = "", szDate[256] = "";
  // If one half cannot be formatted it becomes empty, and the text still carries the other half.
  if (!GetTimeFormat(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, NULL, szTime, sizeof szTime)) szTime[0] = '\0';
  if (!GetDateFormat(LOCALE_USER_DEFAULT, bShortDate ? DATE_SHORTDATE : DATE_LONGDATE, &st, NULL, szDate,
                     sizeof szDate))
    szDate[0] = '\0';
  CString text;
  text.Format("%s %s", szTime, szDate);
  return text;
}

CString FormatDuration(CTimeSpan span, BOOL bFixed, BOOL bMinutesOnly) {
  const LONG seconds = span.GetTotalSeconds();
  if (seconds < 0) return CString();
  CString text;
  // A count with its singular or plural string; nothing for 0.
  auto append = [&text](LONG n, UINT singular, UINT plural) {
    // A count of 0 adds nothing, so in words 3600 seconds is the hour string alone.
    if (n > 0) text += FormatResInt(n > 1 ? plural : singular, n);
  };
  if (bMinutesOnly) {
    // The division drops the rest: 119 seconds count as 1 minute, and 59 count as 0, which leaves
    // the text to the fallback at the end.
    append(seconds / 60, IDS_CLOG_MINUTE, IDS_CLOG_MINUTES);
  } else {
    const LONG h = seconds / 3600;
    // Worked for 3725 seconds: h is 1, m is 62 - 60 = 2 and s is 3725 - 3600 - 120 = 5.
    const LONG m = seconds / 60 - 60 * h;
    const LONG s = seconds - 3600 * h - 60 * m;
    if (bFixed) {
      CString separator;
      LoadResString(IDS_CLOG_SEPARATOR, separator);
      CString fixed;
      // Zero parts are kept here, so 5 seconds show as 00, 00 and 05 between the separators, and
      // the fallback below is not reached.
      fixed.Format("%.2d%s%.2d%s%.2d", h, static_cast<LPCTSTR>(separator), m, static_cast<LPCTSTR>(separator), s);
      text += fixed;
    } else {
      append(h, IDS_CLOG_HOUR, IDS_CLOG_HOURS);
      append(m, IDS_CLOG_MINUTE, IDS_CLOG_MINUTES);
      append(s, IDS_CLOG_SECOND, IDS_CLOG_SECONDS);
    }
  }
  // Reached when every count was 0: no seconds at all in words, or less than a minute when only
  // minutes are asked for.
  if (text.IsEmpty()) return FormatResInt(IDS_CLOG_MINUTES, 0);
  return text;
}

namespace {

// Without a buffer or room nothing is written and the result is 0, the same result an empty text
// gives.
int CopyToBuffer(const CString& text, LPTSTR lpszBuffer, int cchBuffer) {
  if (!lpszBuffer || cchBuffer <= 0) return 0;
  // One place is kept for the NUL: 12 characters into a buffer of 8 copy 7 and return 7.
  const int length = std::min(text.GetLength(), cchBuffer - 1);
  std::memcpy(lpszBuffer, static_cast<LPCTSTR>(text), static_cast<size_t>(length));
  lpszBuffer[length] = '\0';
  return length;
}

}  // namespace

int FormatDateTime(CTime time, BOOL bShortDate, LPTSTR lpszBuffer, int cchBuffer) {
  return CopyToBuffer(FormatDateTime(time, bShortDate), lpszBuffer, cchBuffer);
}

int FormatDuration(CTimeSpan seconds, BOOL bFixed, BOOL bMinutesOnly, LPTSTR lpszBuffer, int cchBuffer) {
  return CopyToBuffer(FormatDuration(seconds, bFixed, bMinutesOnly), lpszBuffer, cchBuffer);
}

// A title id of 0 loads nothing; the icon columns are made that way.
CCLogColumn::CCLogColumn(LONG nOffset, UINT nTitleId) : m_nOffset(nOffset) {
  if (nTitleId) LoadResString(nTitleId, m_strTitle);
}

CCLogColumn::~CCLogColumn() = default;

// -1 means no image. The text columns keep this answer; the direction and activity columns
// override it.
int CCLogColumn::GetImage(CCLogInfo*) { return -1; }

int CCLogDirectionColumn::GetImage(CCLogInfo* pCall) {
  if (!pCall) return -1;
  return FieldAt(pCall->GetInfo(), m_nOffset) == 0 ? 5 : 6;
}

int CCLogActivityColumn::GetImage(CCLogInfo* pCall) {
  // Without a call the answer is the column's plain image, not -1 as in the direction column.
  if (!pCall) return m_nImage;
  if (!pCall->HasActivity(m_dwBits)) return -1;
  const tagCLOGINFO* pInfo = pCall->GetInfo();
  // Such a result highlights by itself, and the loop below is then not entered.
  BOOL bHighlighted = pInfo->Result != 0 && pInfo->Result != 4;
  CObList& activities = pCall->GetActivityList();
  // The search covers all of the call's activities, not just those behind m_dwBits, so an activity
  // of another kind can highlight this column too. It stops at the first with Status 1.
  for (POSITION pos = activities.GetHeadPosition(); pos && !bHighlighted;) {
    auto* pActivity = static_cast<CCLogActivityInfo*>(activities.GetNext(pos));
    bHighlighted = pActivity->GetActivityInfo()->Status == 1;
  }
  return bHighlighted ? m_nHighlightedImage : m_nImage;
}

CString CCLogTextColumn::GetText(tagCLOGINFO* pInfo, CString*) {
  const char* field = reinterpret_cast<const char*>(pInfo) + m_nOffset;
  return FieldText(field, static_cast<size_t>(m_nWidth));
}

LPCTSTR CCLogTextColumn::GetTextPtr(tagCLOGINFO* pInfo, CString* pComments) {
  const char* field = reinterpret_cast<const char*>(pInfo) + m_nOffset;
  if (std::memchr(field, '\0', static_cast<size_t>(m_nWidth))) return field;
  // The text now lives in the column, so the pointer holds only until the next over-full field is
  // read through it; the pointer returned above lives as long as the record.
  m_strText = GetText(pInfo, pComments);
  return m_strText;
}

CString CCLogDateTimeColumn::GetText(tagCLOGINFO* pInfo, CString*) {
  // The field holds seconds as a signed 32-bit number; a negative one shows as an empty cell.
  return FormatDateTime(CTime(static_cast<time_t>(FieldAt(pInfo, m_nOffset))), TRUE);
}

CString CCLogDurationColumn::GetText(tagCLOGINFO* pInfo, CString*) {
  return FormatDuration(CTimeSpan(static_cast<time_t>(FieldAt(pInfo, m_nOffset))), TRUE, FALSE);
}

LPCTSTR CCLogMadeTextColumn::GetTextPtr(tagCLOGINFO* pInfo, CString* pComments) {
  // The column has one such string, so asking it for another record replaces the text behind a
  // pointer it gave out before. Copy the text to keep it longer.
  m_strText = GetText(pInfo, pComments);
  return m_strText;
}

CString CCLogResultColumn::GetText(tagCLOGINFO* pInfo, CString*) {
  return LoadIndexedString(m_nBaseId, FieldAt(pInfo, m_nOffset));
}

LPCTSTR CCLogResultColumn::GetTextPtr(tagCLOGINFO* pInfo, CString* pComments) {
  CString text = GetText(pInfo, pComments);
  // Emptied first, so a text that is too long does not show the previous call's result.
  m_szText[0] = '\0';
  // The terminator is copied with the text: 99 characters fill all 100 bytes, and 100 characters
  // are refused.
  if (text.GetLength() < static_cast<int>(sizeof m_szText))
    std::memcpy(m_szText, static_cast<LPCTSTR>(text), static_cast<size_t>(text.GetLength()) + 1);
  return m_szText;
}

void AddCallLogColumns(CObList& columns) {
  // The columns are held by smart pointers until all are made, so an exception halfway frees those
  // already built. The order here is the order on screen and of the exported fields.
  std::unique_ptr<CCLogColumn> made[] = {
      std::make_unique<CCLogDirectionColumn>(offsetof(tagCLOGINFO, Direction), 0),
      std::make_unique<CCLogActivityColumn>(offsetof(tagCLOGINFO, Activities), 0, 1 | 8, 1, 8),
      std::make_unique<CCLogActivityColumn>(offsetof(tagCLOGINFO, Activities), 0, 2 | 4, 3, 10),
      std::make_unique<CCLogActivityColumn>(offsetof(tagCLOGINFO, Activities), 0, 32, 4, 11),
      std::make_unique<CCLogTextColumn>(offsetof(tagCLOGINFO, TextB), sizeof(tagCLOGINFO::TextB), IDS_CLOG_TITLE_TEXTB),
      std::make_unique<CCLogTextColumn>(offsetof(tagCLOGINFO, TextA), sizeof(tagCLOGINFO::TextA), IDS_CLOG_TITLE_TEXTA),
      std::make_unique<CCLogDateTimeColumn>(offsetof(tagCLOGINFO, CallTime), IDS_CLOG_TITLE_TIME),
      std::make_unique<CCLogDurationColumn>(offsetof(tagCLOGINFO, Duration), IDS_CLOG_TITLE_DURATION),
      std::make_unique<CCLogResultColumn>(offsetof(tagCLOGINFO, Result), IDS_CLOG_TITLE_RESULT, IDS_CLOG_RESULT_BASE),
      std::make_unique<CCLogTextColumn>(offsetof(tagCLOGINFO, TextC), sizeof(tagCLOGINFO::TextC), IDS_CLOG_TITLE_TEXTC),
      std::make_unique<CCLogCommentsColumn>(IDS_CLOG_TITLE_COMMENTS),
  };
  // From here the list holds plain pointers. A CObList does not delete its elements, so the owner
  // of the list must.
  for (auto& column : made) columns.AddTail(column.release());
}
