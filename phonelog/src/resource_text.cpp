// Resource strings of the call log.
#include "resource_text.h"

#include <cstring>
#include <string>
#include <string_view>

#include "mfc/app.h"
#include "mfc/menu.h"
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

CString FormatResInt(UINT id, LONG value) {
  CString format;
  LoadResString(id, format);
  if (!qv::phonelog::reads_at_most_one_int(format)) return format;
  return CString(qv::text::format(format, static_cast<int>(value)).c_str());
}

CString FormatResTexts(UINT id, LPCTSTR first, LPCTSTR second) {
  CString format;
  LoadResString(id, format);
  CString text = qv::phonelog::conversions_fit(format, "ss")
                     ? CString(qv::text::format(format, first ? first : "", second ? second : "").c_str())
                     : format;
  return text.Left(255);
}

CString FormatResTextInt(UINT id, LPCTSTR text, LONG value) {
  CString format;
  LoadResString(id, format);
  if (!qv::phonelog::conversions_fit(format, "sd")) return format;
  return CString(qv::text::format(format, text ? text : "", static_cast<int>(value)).c_str());
}
