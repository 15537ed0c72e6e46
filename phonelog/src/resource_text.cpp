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

namespace {

// The conversion characters of fmt, with 'L' standing for any conversion given a length or a '*'
// that reads more than one int.
std::string conversions_of(const char* fmt) {
  std::string conversions;
  for (const char* p = std::strchr(fmt, '%'); p; p = std::strchr(p, '%')) {
    ++p;
    if (*p == '%') {
      ++p;
      continue;
    }
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    bool sized = false;
    // Lengths that stay within an int's 32 bits; '*', "ll" and "I64" would read more.
    if (*p == 'h') {
      ++p, sized = true;
      if (*p == 'h') ++p;
    } else if (*p == 'l') {
      ++p, sized = true;
    }
    if (*p == '\0') return conversions + 'L';
    conversions += sized && *p == 's' ? 'L' : *p;
    ++p;
  }
  return conversions;
}

}  // namespace

bool conversions_fit(const char* fmt, std::string_view kinds) {
  const std::string conversions = conversions_of(fmt);
  if (conversions.size() > kinds.size()) return false;
  for (size_t n = 0; n < conversions.size(); ++n) {
    const bool fits = kinds[n] == 's' ? conversions[n] == 's' : std::strchr("diouxXc", conversions[n]) != nullptr;
    if (!fits) return false;
  }
  return true;
}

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
