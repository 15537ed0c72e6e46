// The call log's access to the product resource library: the module its strings come from, and
// the resource strings that are used as format texts.
#pragma once

#include "kernel/types.h"
#include <string_view>

#include "mfc/string.h"

class CMenu;

// The module remembered by SetResourceModule, else the class library's current resource handle.
HINSTANCE GetResourceModule();
// Remembers hModule (NULL forgets); returns the module remembered before.
HINSTANCE SetResourceModule(HINSTANCE hModule);

// String id from GetResourceModule() (through the class library's resource chain, with the
// current resource handle switched to that module for the load); empty and 0 when missing.
BOOL LoadResString(UINT id, CString& text);
// Menu id from GetResourceModule(), attached to menu; the result of the attach.
BOOL LoadResMenu(UINT id, CMenu& menu);
// String baseId + index; empty when missing.
CString LoadIndexedString(UINT baseId, LONG index);

// String id used as a printf-style format with one integer. A text whose conversions are not at
// most one integer conversion is shown as it stands, unformatted, so no resource text can read
// an argument that is not there.
CString FormatResInt(UINT id, LONG value);
// String id used as a printf-style format with ANSI texts: a format whose conversions are not at
// most that many plain %s is shown as it stands. The result is cut to 255 characters.
CString FormatResTexts(UINT id, LPCTSTR first, LPCTSTR second = "");
// The same with a text and an integer.
CString FormatResTextInt(UINT id, LPCTSTR text, LONG value);

namespace qv::phonelog {

// Whether fmt, used as a printf format, reads at most one argument and that one an int.
bool reads_at_most_one_int(const char* fmt);
// Whether fmt, used as a printf format, reads at most as many arguments as kinds names, each of
// its kind: 's' an ANSI text (%s without a length), 'd' an int.
bool conversions_fit(const char* fmt, std::string_view kinds);

}  // namespace qv::phonelog
