// INI files as the profile functions see them: a line-preserving parser and editor, and the
// file operations (name resolution, read, atomic replace) that the API and CWinApp build on.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/types.h"

namespace qv::profile {

// One INI file as its lines. Lines an edit does not touch come back byte for byte, with their own
// line endings; lines an edit adds take the file's line ending (the first one found, CRLF when the
// file has none).
//
// How a line is read (leading blanks are skipped first; blanks are space, tab, CR, VT, FF):
//   - empty                   blank line.
//   - starts with ';'         comment. Only here: a ';' later in a line is part of the value.
//   - starts with '['         section header; the name runs to the first ']' (or the end of the line)
//                             and is trimmed. Text after ']' is ignored.
//   - holds '='               key: the name is the text before the first '=', the value the text
//                             after it, both trimmed; a value wrapped in a matching pair of '"'
//                             or '\'' loses that pair when read.
//   - anything else           not a key. A line without '=' (some Windows versions list such a
//                             line as a key with an empty value; here it is not one), a line whose
//                             name is empty ("=x"), a line holding a NUL byte, and every line
//                             before the first header are never found, listed or returned; edits
//                             keep them where they are.
// Section and key names compare case-insensitively in the ANSI code page, after the names asked
// for are trimmed like the names read. A section that appears more than once reads as one (the
// first line of a key wins); so does a key that appears twice.
class IniDocument {
 public:
  IniDocument() = default;
  static IniDocument parse(std::string_view bytes);
  std::string serialize() const;

  // The value as read (trimmed, quotes removed); nullopt when the section or key is missing.
  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  // Names in file order, each once, empty names left out.
  std::vector<std::string> section_names() const;
  std::vector<std::string> key_names(std::string_view section) const;
  // Each key of the section as "name=value", the value as written (trimmed, quotes kept), so that
  // replace_section takes back what this gives.
  std::vector<std::string> section_entries(std::string_view section) const;
  bool has_section(std::string_view section) const;

  // Edits; each returns whether the document changed. Names and values must satisfy
  // valid_section_name / valid_key_name / valid_value (the API checks before calling).
  //
  // set_value rewrites the key's first line as "name=value" (keeping the name's spelling), or adds
  // the key after the last key of the section (after the header when it has none), or appends the
  // section at the end of the file, after a blank line.
  bool set_value(std::string_view section, std::string_view key, std::string_view value);
  // Removes every line of that key in every section of that name.
  bool remove_key(std::string_view section, std::string_view key);
  // Removes every section of that name: header and body. A run of comments and blank lines that
  // ends the body right before the next header stays, as it usually describes the next section.
  bool remove_section(std::string_view section);
  // Replaces the keys of the section by the entries ("name=value"; an entry without '=' is a key
  // with an empty value), placed where its first key was. Comments and other lines stay.
  bool replace_section(std::string_view section, const std::vector<std::string>& entries);

 private:
  enum class Kind { kOther, kBlank, kComment, kSection, kKey };
  struct Line {
    std::string text;  // without the line ending
    std::string eol;   // "\r\n", "\n", or "" for a last line without one
    Kind kind = Kind::kOther;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed, quotes kept
  };
  struct Range {
    size_t header;
    size_t end;  // one past the last body line
  };

  static Line classify(std::string text, std::string eol);
  std::vector<Range> sections(std::string_view name) const;
  void insert_line(size_t at, std::string text);
  void append_section(std::string_view section, std::vector<std::string> texts);
  // Removes the key lines of the ranges (all of them when key is nullopt).
  bool erase_keys(const std::vector<Range>& ranges, std::optional<std::string_view> key);
  // Ensures a line can follow the current last line.
  void end_last_line();

  std::vector<Line> lines_;
  std::string eol_ = "\r\n";
};

// What writes accept. A name or value that would change the file's structure when written (a line
// break anywhere; ']' in a section name; '=' in a key name, or a key name that is empty or starts
// with '[' or ';') is refused, so outside text cannot add sections or keys of its own.
bool valid_section_name(std::string_view name);
bool valid_key_name(std::string_view name);
bool valid_value(std::string_view value);
// An entry for replace_section: "name=value" or a bare name.
bool valid_entry(std::string_view entry);

// The number GetPrivateProfileInt reads from a value: optional blanks, an optional sign, decimal
// digits, anything after them ignored; 0 when no digit follows. Wraps to 32 bits like the platform.
// An empty value reads as nullopt (the caller's default, as on Windows).
std::optional<INT> parse_int(std::string_view value);

// Where an INI file name lives: a name without '\', '/' or ':' in the Windows directory
// (<platform root>/drive_c/windows), anything else as a Windows path through the kernel's path
// mapping. Either way an existing file is found whatever the case of its name. nullopt, with the
// last error set, for an empty or unmappable name.
std::optional<std::filesystem::path> resolve_file(std::string_view file_name);

// Reads a file's lines; a missing file reads as an empty document. Never fails on content.
IniDocument load_file(std::string_view file_name);

// Reads, edits and writes back one file under the writers' lock of its directory (shared with
// other processes; qv::kernel::WholeFileLock). The edit returns whether it changed
// the document; nothing is written when it did not. The file is replaced atomically (temporary
// file beside it, fsync, rename): on failure the old file is untouched, the result is FALSE and
// GetLastError says why.
BOOL edit_file(std::string_view file_name, const std::function<bool(IniDocument&)>& edit);

// File-level forms for the class library (CWinApp's profile members) and other C++ callers: no
// buffer limits. write_value with nullopt deletes the key.
std::optional<std::string> read_value(std::string_view file_name, std::string_view section,
                                      std::string_view key);
BOOL write_value(std::string_view file_name, std::string_view section, std::string_view key,
                 std::optional<std::string_view> value);

}  // namespace qv::profile
