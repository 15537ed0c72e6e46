// Resource texts used as printf formats: filled only when their conversions take, in order, the
// kinds of the arguments given (integers and texts), so that no text can read past them.
#pragma once

#include <initializer_list>
#include <type_traits>

#include "mfc/string.h"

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

// FALSE with out emptied when the text does not fit the arguments.
template <class... Args>
BOOL FormatChecked(CString& out, const char* fmt, const Args&... args) {
  out.Empty();
  if (fmt == nullptr || !FormatFits(fmt, {FormatArgOf<Args>()...})) return FALSE;
  out.Format(fmt, FormatPass(args)...);
  return TRUE;
}

}  // namespace qv::contactbook
