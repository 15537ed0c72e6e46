// Fuzzes the code page decoders and encoders, character stepping and the collation keys.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "text/codepage.h"
#include "text/strings.h"

// Runs one input through code page conversion both ways, then through character stepping,
// comparison and upper-casing under each ANSI code page. Results are not compared, so a fault
// shows only as a crash, a hang or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0x10000) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  const int n = static_cast<int>(size);
  for (UINT cp : {1252u, 932u, static_cast<UINT>(CP_UTF8)}) {
    for (DWORD flags : {0u, static_cast<DWORD>(MB_ERR_INVALID_CHARS)}) {
      const int wide_size = MultiByteToWideChar(cp, flags, bytes, n, nullptr, 0);
      // With MB_ERR_INVALID_CHARS, malformed input gives 0 and there is nothing to convert back.
      if (wide_size <= 0) continue;
      std::vector<WCHAR> wide(wide_size);
      MultiByteToWideChar(cp, flags, bytes, n, wide.data(), wide_size);
      const int back_size = WideCharToMultiByte(cp, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
      std::vector<char> back(back_size > 0 ? back_size : 1);
      WideCharToMultiByte(cp, 0, wide.data(), wide_size, back.data(), back_size, nullptr, nullptr);
    }
  }
  // The bytes read as UTF-16 too, odd byte included in nothing.
  if (size >= 2) {
    std::u16string units(size / 2, u'\0');
    // Low byte first: 41 30 becomes U+3041. Unpaired surrogates can arise and are passed on.
    for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    // At most 0x8000 units at three UTF-8 bytes each need 98304 bytes, well within these 262144.
    char out[0x10000 * 4];
    WideCharToMultiByte(CP_UTF8, 0, units.data(), static_cast<int>(units.size()), out, sizeof out, nullptr, nullptr);
    WideCharToMultiByte(932, 0, units.data(), static_cast<int>(units.size()), out, sizeof out, nullptr, nullptr);
  }
  const std::string text(bytes, size);
  // The cut may fall between a lead byte and its trail byte; for one byte the first half is empty.
  const size_t half = size / 2;
  for (UINT cp : {1252u, 932u}) {
    qv::text::set_code_page(cp);
    for (const char* p = text.c_str(); *p; p = CharNextA(p)) CharPrevA(text.c_str(), p);
    for (DWORD flags : {0u, static_cast<DWORD>(NORM_IGNORECASE | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH),
                        static_cast<DWORD>(SORT_STRINGSORT)})
      CompareStringA(LOCALE_USER_DEFAULT, flags, bytes, static_cast<int>(half), bytes + half, n - static_cast<int>(half));
    qv::text::to_upper(text);
    qv::text::compare_nocase(text.substr(0, half), text.substr(half));
  }
  // The setting is process-wide and the loop leaves it at 932.
  qv::text::set_code_page(1252);
  return 0;
}
