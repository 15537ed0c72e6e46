// Result codes of the dBASE engine and the descriptors that tables and indexes are created from.
// Nothing in the engine throws: every operation answers one of these codes.
#pragma once

#include <string>

namespace qv::xbase {

// Row movement, seeks and relation walks.
inline constexpr int kOk = 0;       // on a row (seek: the key was found exactly)
inline constexpr int kAfter = 2;    // seek: the key is absent; the row with the next larger key is current
inline constexpr int kEof = 3;      // past the last row (or a seek past every key); the row is blank
inline constexpr int kBof = 4;      // a backward move passed the first row; the first row stays current
inline constexpr int kLocked = 50;  // another handle, in this process or another, holds a conflicting lock
                                    // (or another process's change outlasted Settings::change_wait_ms)

// Relation types.
inline constexpr int kRelateExact = 108;  // one composite row per master row; a blank slave without a match
inline constexpr int kRelateScan = 109;   // one composite row per matching slave row; one blank row without

// Errors are negative. Opens, creates and index operations also leave them in the context.
inline constexpr int kErrOpen = -10;       // missing file, or it cannot be opened
inline constexpr int kErrCreate = -11;     // the table file exists already, or cannot be made
inline constexpr int kErrRead = -12;
inline constexpr int kErrWrite = -13;
inline constexpr int kErrFull = -14;       // the table's row count cannot grow: the append is refused
inline constexpr int kErrMemory = -15;     // memory ran out (an index rebuild; the index is rebuilt later)
inline constexpr int kErrFormat = -20;     // truncated, inconsistent or foreign table, memo or index file
inline constexpr int kErrStale = -21;      // the index lags the table (a change left unfinished, rows missing)
                                           // and may not be rebuilt here (read-only context)
inline constexpr int kErrField = -30;      // unknown field name, or a field of the wrong kind for the call
inline constexpr int kErrTag = -31;        // unknown tag, or no index to order by
inline constexpr int kErrExpr = -40;       // expression refused: syntax, unknown name
inline constexpr int kErrType = -41;       // expression refused: operand types do not fit
inline constexpr int kErrCalc = -42;       // unknown, refused or dead named calculation
inline constexpr int kErrWidth = -50;      // a number does not fit its field (it is never cut)
inline constexpr int kErrState = -60;      // closed table, no current row, blank slave row, no append started
inline constexpr int kErrArgument = -61;   // bad descriptor, name or argument
inline constexpr int kErrReadOnly = -62;   // a write on a table opened read-only

// One field of a table to create. Types: 'C' text, 'N' number, 'D' date, 'L' logical, 'M' memo.
struct FieldSpec {
  std::string name;  // 1 to 10 characters: letters, digits, underscore; stored in upper case
  char type = 'C';
  int width = 0;     // D is 8, L is 1, M is 10 whatever is given
  int decimals = 0;
};

// One tag of a production index.
struct TagSpec {
  std::string name;        // 1 to 10 characters, as field names
  std::string expression;  // dBASE expression over the table's fields: the key
  std::string filter;      // empty, or a logical expression: rows for which it is false stay out
  bool unique = false;     // only the first row of each key is kept
  bool descending = false;
};

// Points where the test hook makes the next operation of that kind fail (Context::inject_fault).
enum class Fault { Lock, Append, Bottom, Parse };

}  // namespace qv::xbase
