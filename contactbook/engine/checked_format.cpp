// The check of a printf format against the arguments a caller gives it.
#include "checked_format.h"

#include <string>

#include "text/format.h"

namespace qv::contactbook {

bool FormatFits(const char* fmt, std::initializer_list<FormatArg> args) {
  std::string kinds;
  for (FormatArg arg : args) kinds += arg == FormatArg::Int ? 'd' : 's';
  return fmt && qv::text::format_fits(fmt, kinds);
}

}  // namespace qv::contactbook
