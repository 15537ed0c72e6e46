// The check of a printf format against the arguments a caller gives it.
#include "checked_format.h"

#include <cstring>

namespace qv::contactbook {

bool FormatFits(const char* fmt, std::initializer_list<FormatArg> args) {
  const FormatArg* next = args.begin();
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    bool sized = false;
    if (*p == 'h') {
      sized = true;
      if (*++p == 'h') ++p;
    } else if (*p == 'l') {
      sized = true;
      ++p;
    }
    FormatArg kind;
    if (*p != '\0' && std::strchr("diuxXoc", *p)) kind = FormatArg::Int;
    else if (*p == 's' && !sized) kind = FormatArg::Text;
    else return false;
    if (next == args.end() || *next != kind) return false;
    ++next;
  }
  return true;
}

}  // namespace qv::contactbook
