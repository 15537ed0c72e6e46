// Rich Text Format to plain text and back, for the rich edit control. The reader keeps the document's
// characters and paragraph breaks and reads past every formatting word; the writer produces a small
// document in one font that the reader (and other RTF readers) give back character for character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::user::rtf {

enum class ReadError {
  none,
  not_rtf,          // the bytes do not begin with "{\rtf"
  truncated,        // the data ends inside a group or a control word
  unbalanced,       // a '}' with no group open
  too_deep,         // groups nested deeper than kMaxDepth
  bad_control,      // a control word or parameter over its length bound, or a bad \'hh
  bad_binary,       // \binN running past the end of the data
};

// Bounds that hostile documents run into; real documents stay far below them.
inline constexpr int kMaxDepth = 128;
inline constexpr std::size_t kMaxWordLength = 32;  // letters of one control word
inline constexpr std::size_t kMaxParamDigits = 10;

struct ReadResult {
  std::string text;  // ANSI text of the current code page; paragraph breaks as "\r\n"
  ReadError error = ReadError::none;
};

// True when the data begins with the RTF signature "{\rtf" (case-sensitive).
bool has_signature(std::string_view data);

// Reads a whole document. On an error the text read so far is returned with the error set.
// Characters given as \'hh or as raw bytes are in the document's \ansicpg code page (the current
// ANSI code page when it names none or one the text layer lacks); \uN characters are converted, with
// the \ucN fallback characters skipped.
ReadResult read(std::string_view data);

// Writes text (line breaks "\r\n", "\r" or "\n") as a document in the current ANSI code page.
std::string write(std::string_view text);

// Plain text as the control keeps it: NULs dropped, every "\r\n", lone "\r" and lone "\n" made "\r\n".
std::string normalize_breaks(std::string_view text);

}  // namespace qv::user::rtf
