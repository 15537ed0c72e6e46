// The check of a printf format against the arguments a caller gives it.
#include "checked_format.h"

#include <string>

#include "text/format.h"
#include "xbase/relation.h"

namespace qv::contactbook {
namespace {

// Writes argument kinds as letters, so an integer followed by a text is "ds", and has the text
// library check a format against them; it also reports resource strings whose query the table
// refuses.
std::string Letters(std::initializer_list<FormatArg> args) {
  std::string kinds;
  for (FormatArg arg : args) kinds += arg == FormatArg::Int ? 'd' : 's';
  return kinds;
}

}  // namespace

bool FormatFits(const char* fmt, std::initializer_list<FormatArg> args) {
  return fmt && qv::text::format_fits(fmt, Letters(args));
}

CString LoadFormat(UINT nID, std::initializer_list<FormatArg> kinds) {
  CString format;
  qv::mfc::LoadFormatString(nID, Letters(kinds), format);
  return format;
}

void ReportRefusedQuery(UINT nID, const CString& query) {
  std::string text(static_cast<LPCSTR>(query));
  // Limits the quoted query: one of 130 characters is shown as its first 120 and three dots, 123
  // in all.
  if (text.size() > 120) text = text.substr(0, 120) + "...";
  qv::mfc::ReportDamagedString(nID, "makes the query \"" + text + "\", which does not parse: the string is damaged");
}

BOOL SetQueryFromString(qv::xbase::Relation& relation, const CString& query, UINT nID) {
  if (relation.set_query(static_cast<LPCSTR>(query)) == 0) return TRUE;
  ReportRefusedQuery(nID, query);
  return FALSE;
}

}  // namespace qv::contactbook
