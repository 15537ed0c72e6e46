// Resource strings the code fills as printf formats or builds queries from: checked before use,
// and named with their module and id when they are damaged.
#pragma once

#include <string>
#include <string_view>

#include "kernel/types.h"
#include "mfc/string.h"

namespace qv::mfc {

// A string of the resource chain (found as CString::LoadString finds it) that the code fills as a
// printf format with arguments of `kinds` in order ('d' an integer, 's' a text), every one of them
// unless `every` is false. FALSE, with `format` emptied, when the string is missing or does not
// take them: that is damage of the module the string was looked for in, which is named on the
// debug output with the string's id and what is wrong.
BOOL LoadFormatString(UINT nID, std::string_view kinds, CString& format, bool every = true);

// Names the module that holds (or should hold) string nID on the debug output: "the string <id>
// <what>", for a string whose use shows it damaged (a query made from it that does not parse).
void ReportDamagedString(UINT nID, const std::string& what);

}  // namespace qv::mfc
