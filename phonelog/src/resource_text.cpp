// Resource strings of the call log.
#include "resource_text.h"

#include <cstring>
#include <string>
#include <string_view>

#include "kernel/errors.h"
#include "mfc/app.h"
#include "mfc/menu.h"
#include "mfc/resource_strings.h"
#include "resources/lookup.h"
#include "resources/resources.h"
#include "text/format.h"

namespace {

// The module SetResourceModule remembers; the library's one process-wide value.
HINSTANCE g_hResourceModule = nullptr;

}  // namespace

HINSTANCE GetResourceModule() { return g_hResourceModule ? g_hResourceModule : AfxGetResourceHandle(); }

HINSTANCE SetResourceModule(HINSTANCE hModule) {
  HINSTANCE previous = g_hResourceModule;
  g_hResourceModule = hModule;
  return previous;
}

BOOL LoadResString(UINT id, CString& text) {
  HINSTANCE saved = AfxGetResourceHandle();
  AfxSetResourceHandle(GetResourceModule());
  BOOL found = text.LoadString(id);
  AfxSetResourceHandle(saved);
  if (!found) text.Empty();
  return found;
}

BOOL LoadResMenu(UINT id, CMenu& menu) {
  HINSTANCE saved = AfxGetResourceHandle();
  AfxSetResourceHandle(GetResourceModule());
  HMENU hMenu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
  // Every menu of the log is one a command needs: one its library lacks names the library (a
  // damaged one was named as it was read).
  if (!hMenu && (GetLastError() == ERROR_RESOURCE_NAME_NOT_FOUND || GetLastError() == ERROR_RESOURCE_TYPE_NOT_FOUND))
    qv::resources::report_unusable_resource(AfxGetResourceHandle(), RT_MENU, MAKEINTRESOURCE(id), {}, "");
  AfxSetResourceHandle(saved);
  return menu.Attach(hMenu);
}

CString LoadIndexedString(UINT baseId, LONG index) {
  CString text;
  LoadResString(baseId + static_cast<UINT>(index), text);
  return text;
}

namespace qv::phonelog {

bool conversions_fit(const char* fmt, std::string_view kinds) { return qv::text::format_fits(fmt, kinds); }

bool reads_at_most_one_int(const char* fmt) { return conversions_fit(fmt, "d"); }

}  // namespace qv::phonelog

namespace {

// The call log's string `id` as a format for arguments of `kinds` (a text may leave the last out:
// a second text is optional). One that does not fit names its module with what is wrong and
// stands as it is, unfilled (`fits` false).
CString LoadResFormat(UINT id, std::string_view kinds, bool& fits) {
  HINSTANCE saved = AfxGetResourceHandle();
  AfxSetResourceHandle(GetResourceModule());
  CString format;
  fits = qv::mfc::LoadFormatString(id, kinds, format, false);
  AfxSetResourceHandle(saved);
  if (!fits) LoadResString(id, format);
  return format;
}

}  // namespace

CString FormatResInt(UINT id, LONG value) {
  bool fits = false;
  const CString format = LoadResFormat(id, "d", fits);
  if (!fits) return format;
  return CString(qv::text::format(format, static_cast<int>(value)).c_str());
}

CString FormatResTexts(UINT id, LPCTSTR first, LPCTSTR second) {
  bool fits = false;
  const CString format = LoadResFormat(id, "ss", fits);
  CString text = fits ? CString(qv::text::format(format, first ? first : "", second ? second : "").c_str()) : format;
  return text.Left(255);
}

CString FormatResTextInt(UINT id, LPCTSTR text, LONG value) {
  bool fits = false;
  const CString format = LoadResFormat(id, "sd", fits);
  if (!fits) return format;
  return CString(qv::text::format(format, text ? text : "", static_cast<int>(value)).c_str());
}
