// Resource texts used as printf formats: filled only when their conversions take, in order, the
// kinds of the arguments given (integers and texts), so that no text can read past them.
#pragma once

#include <initializer_list>
#include <string>
#include <type_traits>

#include "mfc/resource_strings.h"
#include "mfc/string.h"

namespace qv::xbase {
class Relation;
}

namespace qv::contactbook {

enum class FormatArg { Int, Text };

// Whether fmt reads no more arguments than given, each as its kind: %d %i %u %x %X %o %c (with
// h, hh or l) for an integer, %s for a text; no '*', no %n, %p or floating point.
bool FormatFits(const char* fmt, std::initializer_list<FormatArg> args);

template <class T>
constexpr FormatArg FormatArgOf() {
  if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) return FormatArg::Int;
  else return FormatArg::Text;
}

template <class T>
auto FormatPass(const T& value) {
  if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) return static_cast<int>(value);
  else return static_cast<const char*>(value);
}

template <class... Args>
std::string FormatKinds() {
  return {(FormatArgOf<Args>() == FormatArg::Int ? 'd' : 's')...};
}

// The resource string nID as a format for arguments of `kinds`, each of them in order; empty when
// it does not take them, which names the resource module, the id and what is wrong.
CString LoadFormat(UINT nID, std::initializer_list<FormatArg> kinds);

// LoadFormat for the kinds of Args; with `every` false the text may leave out arguments from the
// end (a singular "one line was cut" that does not print its count).
template <class... Args>
CString LoadFormatFor(UINT nID, bool every = true) {
  CString fmt;
  qv::mfc::LoadFormatString(nID, FormatKinds<Args...>(), fmt, every);
  return fmt;
}

// The resource string nID filled with args: FALSE with out emptied when it does not take exactly
// those arguments, in order (its module named with the id and what is wrong).
template <class... Args>
BOOL FormatChecked(CString& out, UINT nID, const Args&... args) {
  out.Empty();
  CString fmt;
  if (!qv::mfc::LoadFormatString(nID, FormatKinds<Args...>(), fmt)) return FALSE;
  out.Format(fmt, FormatPass(args)...);
  return TRUE;
}

// A query the table refused that was made from resource string nID: the outside texts in it stay
// inside their literals, so the string is damaged; names its module with the id and the query.
void ReportRefusedQuery(UINT nID, const CString& query);

// Sets the relation's query made from resource string nID: FALSE, with the string named by
// ReportRefusedQuery, when the table refuses it (the relation then visits no row).
BOOL SetQueryFromString(qv::xbase::Relation& relation, const CString& query, UINT nID);

// A format the code holds already (its own, or one LoadFormat gave): FALSE with out emptied when
// the text does not fit the arguments.
template <class... Args>
BOOL FormatChecked(CString& out, const char* fmt, const Args&... args) {
  out.Empty();
  if (fmt == nullptr || !FormatFits(fmt, {FormatArgOf<Args>()...})) return FALSE;
  out.Format(fmt, FormatPass(args)...);
  return TRUE;
}

}  // namespace qv::contactbook
