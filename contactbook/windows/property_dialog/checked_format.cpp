// The checked formatter of resource texts.
#include "checked_format.h"

// Copies the format while taking the inserts in order: "%s-%s%%" with the single insert "a" gives
// "a-%", and a null format gives an empty text.
std::string FormatTextInsertions(const char* lpszFormat, std::initializer_list<std::string> inserts) {
  std::string out;
  auto next = inserts.begin();
  for (const char* p = lpszFormat ? lpszFormat : ""; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      if (next != inserts.end()) out += *next++;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

