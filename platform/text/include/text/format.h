// Formatting and scanning with Windows' argument widths: wsprintf, FormatMessage, and the C++
// formatter and scanner behind CString::Format and the libraries' sscanf uses.
//
// Widths, for every formatter here: no modifier and `l` read 32 bits (`%ld`, `%lu`, `%lx` take a
// LONG or DWORD, never a 64-bit long), `h` 16, `hh` 8, `ll` and `I64` 64 bits, `I`, `z` and `t` a
// pointer-sized value. `%s`/`%c` are ANSI, `%S`, `%ls`, `%ws`, `%C`, `%lc` take WCHAR. `%p` prints
// the pointer in upper-case hex zero-filled to its width. `%n` is never written through. A conversion
// the formatter does not know prints its character and reads no argument. Widths and precisions are
// cut to 65536. Do not declare these with a printf format attribute: the compiler's widths differ.
#pragma once

#include <cstdarg>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "kernel/types.h"
#include "text/locale.h"

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

// wsprintf: at most 1023 characters and the NUL (the 1024-byte limit of Windows), no floating point
// and no %o (their characters print as text). Returns the characters stored, without the NUL.
int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);

// Message text with numbered inserts %1..%99, each `%n!spec!` with a printf conversion without
// its '%' (`%1!d!`, `%2!02d!`, `%3!ld!`; no spec means `!s!`; floating point is not supported); in
// `!*.*s!` the stars take the next insert numbers. Escapes: %0 ends the message, %n is a hard line
// break (CR LF), %% %. %! and "% " give the character. With ARGUMENT_ARRAY, Arguments points to
// DWORD_PTR values; else to a va_list. Neither form carries a count, so the function reads exactly up
// to the highest insert the text names; qv::text::format_message below checks the count.
// FROM_SYSTEM knows the common error codes; FROM_HMODULE finds no message tables. With
// ALLOCATE_BUFFER, lpBuffer receives a LocalAlloc block (at least nSize bytes) that the caller frees
// with LocalFree. Returns the characters stored without the NUL; 0 and GetLastError on failure.
DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                            DWORD nSize, va_list* Arguments);

#define wsprintf wsprintfA
#define wvsprintf wvsprintfA
#define FormatMessage FormatMessageA

namespace qv::text {

// The whole printf set (floating point included) with the widths above; for CString::Format.
std::string vformat(const char* fmt, va_list args);
std::string format(const char* fmt, ...);

// Whether fmt, as a format for the formatters above, reads no more arguments than kinds names,
// each as its kind: 'd' an int (%d %i %u %x %X %o %c, with h, hh or l), 's' an ANSI text (%s
// without a length). No '*', %n, %p, floating point or 64-bit lengths; a lone '%' at the end fails.
bool format_fits(const char* fmt, std::string_view kinds);

// sscanf with the widths above: `%d`, `%i`, `%u`, `%x`, `%o` store through int* / `%ld` through a
// 32-bit LONG*, `%hd` a short*, `%lld`/`%I64d` a 64-bit one; `%s`, `%c`, `%[...]` store ANSI bytes
// (`%s` and `%[` add a NUL) and are bounded only by their width, so give one; `%n` stores the
// bytes read so far; `%*` reads without storing. Returns the fields stored, or -1 when the input
// ends before the first conversion.
int scan(const char* input, const char* fmt, ...);
int vscan(const char* input, const char* fmt, va_list args);

// FormatMessage over a message text with inserts taken from args (as with ARGUMENT_ARRAY). Flags:
// FORMAT_MESSAGE_IGNORE_INSERTS and FORMAT_MESSAGE_MAX_WIDTH_MASK. False, with ERROR_INVALID_PARAMETER,
// for an insert beyond args.size() or a malformed insert; out then holds nothing.
bool format_message(std::string& out, std::string_view text, std::span<const DWORD_PTR> args, DWORD flags = 0);

// One argument as FormatMessage's DWORD_PTR: integers and enums by value (sign-extended), pointers
// and texts (anything convertible to const char*, such as CString) by address.
template <class T>
DWORD_PTR message_arg(const T& value) {
  static_assert(!std::is_floating_point_v<T>, "message inserts have no floating point");
  if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
    return static_cast<DWORD_PTR>(value);
  else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
    return reinterpret_cast<DWORD_PTR>(value);
  else
    return reinterpret_cast<DWORD_PTR>(static_cast<const char*>(value));
}

// format_message with the arguments counted by the compiler: the safe form of a variadic
// FormatMessage call.
template <class... Args>
bool format_message_with(std::string& out, std::string_view text, const Args&... args) {
  const DWORD_PTR values[] = {message_arg(args)..., 0};
  return format_message(out, text, std::span<const DWORD_PTR>(values, sizeof...(Args)), 0);
}

}  // namespace qv::text
