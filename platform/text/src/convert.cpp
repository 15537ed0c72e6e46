// MultiByteToWideChar and WideCharToMultiByte over the layer's code pages and UTF-8.
#include <cstring>

#include "codepage_internal.h"
#include "text/strings.h"

namespace {

// The checks both directions share: an input of -1 or a positive length, an output that exists when
// it has a size, and a code page the layer knows.
bool valid_arguments(UINT code_page, const void* in, int in_len, const void* out, int out_len) {
  // An output size of 0 may come with a null buffer, since the caller then only asks for the
  // needed size. The code page lookup in this test is also what lets both converters dereference
  // find_code_page's result later without testing it again.
  const bool ok = in && in_len != 0 && in_len >= -1 && out_len >= 0 && (out_len == 0 || out) &&
                  (code_page == CP_UTF8 || qv::text::detail::find_code_page(code_page) != nullptr);
  if (!ok) SetLastError(ERROR_INVALID_PARAMETER);
  return ok;
}

// A template because one direction counts bytes and the other UTF-16 units. The string must end in
// a NUL, as nothing else stops the scan.
template <class C>
size_t terminated_length(const C* s) {
  // For "abc" the loop stops at n = 3 and the result is 4.
  size_t n = 0;
  while (s[n]) ++n;
  return n + 1;  // -1 lengths convert the NUL too
}

}  // namespace

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
  if (!valid_arguments(CodePage, lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar)) return 0;
  // UTF-8 takes a single flag here; the composition and glyph flags pass only for the other code
  // pages.
  const DWORD allowed = CodePage == CP_UTF8 ? MB_ERR_INVALID_CHARS
                                            : MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
  // Precomposed and composite ask for opposite forms, so the pair is refused even where each alone
  // is allowed.
  if ((dwFlags & ~allowed) || ((dwFlags & MB_PRECOMPOSED) && (dwFlags & MB_COMPOSITE))) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // A positive length is taken as it stands: NULs inside it are converted like other characters,
  // and none is added at the end.
  const size_t length = cbMultiByte == -1 ? terminated_length(lpMultiByteStr) : static_cast<size_t>(cbMultiByte);
  const std::string_view in(lpMultiByteStr, length);
  const bool strict = dwFlags & MB_ERR_INVALID_CHARS;
  // The whole text is converted into a local string first, so a failed conversion returns before
  // the caller's buffer is passed on.
  std::u16string out;
  bool ok = CodePage == CP_UTF8 ? qv::text::detail::utf8_to_utf16(in, out, strict)
                                : qv::text::detail::decode_ansi(*qv::text::detail::find_code_page(CodePage), in, out, strict);
  if (!ok) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return qv::text::detail::deliver<char16_t>(out, lpWideCharStr, cchWideChar);
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
  if (!valid_arguments(CodePage, lpWideCharStr, cchWideChar, lpMultiByteStr, cbMultiByte)) return 0;
  const size_t length = cchWideChar == -1 ? terminated_length(lpWideCharStr) : static_cast<size_t>(cchWideChar);
  const std::u16string_view in(lpWideCharStr, length);
  std::string out;
  if (CodePage == CP_UTF8) {
    if (dwFlags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // Under UTF-8 both default-character arguments must be null; they have a meaning only in the
    // code page branch.
    if (lpDefaultChar || lpUsedDefaultChar) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (!qv::text::detail::utf16_to_utf8(in, out, dwFlags & WC_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    const DWORD allowed = WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;
    if (dwFlags & ~allowed) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // The dereference relies on valid_arguments having found this code page above.
    const qv::text::detail::CodePage& cp = *qv::text::detail::find_code_page(CodePage);
    // The default character is one character of the target code page: one byte, or a lead and
    // its trail byte.
    std::string_view default_char = "?";
    // A null or empty default string leaves "?" in place.
    if (lpDefaultChar && lpDefaultChar[0]) {
      // A lead byte followed directly by the NUL counts as one byte, so the view never takes in
      // the terminator.
      const bool pair = cp.is_lead_byte(static_cast<unsigned char>(lpDefaultChar[0])) && lpDefaultChar[1];
      default_char = std::string_view(lpDefaultChar, pair ? 2 : 1);
    }
    bool used_default = false;
    qv::text::detail::encode_ansi(cp, in, out, default_char, &used_default);
    // Written before delivery, so the caller gets the answer for a size query too.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = used_default ? TRUE : FALSE;
  }
  return qv::text::detail::deliver<char>(out, lpMultiByteStr, cbMultiByte);
}
