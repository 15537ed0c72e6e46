// The hive file format: REGEDIT4 text, read and written here and nowhere else.
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Varnex Corporation\Phone]
//   "DefaultDir"="C:\\QUORVANE"                 REG_SZ stored with its NUL (the NUL is not shown)
//   @="text"                                    the default value
//   "Count"=dword:0000001f                      REG_DWORD of exactly 4 bytes, little-endian
//   "Record"=hex:01,02,03                       REG_BINARY
//   ; "Greeting" (REG_SZ, no NUL): Hello
//   "Greeting"=hex(1):48,65,6c,6c,6f            any other type or byte layout: hex(T), T in hex
//
// Writing. The header, the head mark `; hive written whole: its last line is "; end of hive"`, a
// blank line, then every key (empty ones too, so they persist) as a
// section "[ROOT\path]" followed by its values in creation order and a blank line; keys in
// depth-first order, subkeys sorted case-insensitively. The root's own section is written only
// when the root holds values. Quoted text is the value's bytes as they are (ANSI, bytes >= 0x80
// unchanged) with `\` written `\\` and `"` written `\"`; these are the only escapes. The quoted
// form is used only for a REG_SZ whose bytes are a text plus exactly one final NUL, with no NUL,
// CR or LF inside. Every other text value — a REG_SZ stored without its NUL (as the helper
// library writes them), a text holding a NUL, CR or LF, every REG_EXPAND_SZ and REG_MULTI_SZ —
// is written as hex(T) bytes, which keep it exactly, preceded by a comment line that shows it
// readably:
//   ; <name or @> (<type>[, no NUL]): <text>
// where the text leaves out the final NUL and shows NUL as \0, CR as \r, LF as \n, a backslash as
// \\ and other bytes below 0x20 as \xNN. The comment is for people only; reading ignores it.
// A hex list longer than a line wraps after a comma with a trailing '\' and continues on the next
// line after two spaces, so no line exceeds 80 columns. The last line is the end mark
// `; end of hive`. Both marks are comments, which REGEDIT4 readers pass over.
//
// Reading is lenient and never fails: lines may end in LF or CRLF; blank lines and lines starting
// with ';' are skipped; a missing "REGEDIT4" header is tolerated. Leading blanks and trailing
// blanks of a line are ignored. A section's path is split like an API path (empty components
// dropped); a section under another root than the hive's, or one whose path breaks a name or
// path limit, is skipped together with its values. A value line reads `"name"` (the same escapes;
// a backslash before any other character stays as it is) or `@`, then `=`, then `"text"`
// (REG_SZ: the text plus a NUL), `dword:` with 1 to 8 hex digits, `hex:` or `hex(T):` with
// comma-separated bytes of 1 or 2 hex digits (a line ending in '\' continues on the next).
// Anything else — a malformed line, a value before the first section, a name beyond the limits —
// is skipped and counted; everything that parses is kept. A value named twice keeps its first
// place and the last data.
//
// A hive is whole when nothing of it was dropped: no line was skipped, no section of another root
// was read, the last value line ends with its line end (every line the writer makes does; one
// without may have been cut), and, when the head mark stands before the first section, the end
// mark follows (a file cut at a line end parses line by line; only the mark tells). A file whose
// last line, without its line end, is the head mark cut short was cut there. In a file
// with the head mark, a key's section or a value's line within one section stands once, as the
// writer makes them: a second one is a name damaged into another's (one flipped bit turns
// "Ring1" into "Ring0"), which would overwrite that one in silence. A text value's comment line
// that holds, after its text, the line of the value it shows has lost its line end: the value
// would be read as part of the comment. A file without the head mark — written by hand, by
// another program or by an earlier writer — is judged by its lines alone, but for the comment
// that swallowed its value. The journal's records carry no marks: each ends with its own blank
// line, and one key's records follow each other. A hive that is not whole is damaged: the
// registry never writes it back, as that would lose what could not be read.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "key_tree.h"

namespace qv::registry {

struct ParsedHive {
  Key root;
  size_t skipped_lines = 0;  // lines that were neither blank, comment, section nor value
  size_t first_bad_line = 0;       // 1-based line of the first thing dropped; 0 when whole
  const char* problem = nullptr;   // what was wrong there
  bool whole() const { return first_bad_line == 0; }
};

// root_name is the hive's root as written in section headers ("HKEY_LOCAL_MACHINE"). A text that
// `continues` others of its file (the journal's records read from where a reader left off) has no
// header: a "REGEDIT4" line there is damage, as it is for a reader of the whole file.
ParsedHive parse_hive(std::string_view text, std::string_view root_name, bool continues = false);
std::string write_hive(const Key& root, std::string_view root_name);
// One value as a section of its own: "[ROOT\path]", the value's lines and a blank line, as the
// hive's journal holds it. Read back with parse_hive.
std::string write_value_record(std::span<const std::string> path, const Value& v, std::string_view root_name);

}  // namespace qv::registry
