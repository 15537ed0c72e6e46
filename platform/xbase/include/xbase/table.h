// Table handles over dBASE IV files, their fields and the tags of their production index.
// Many handles may stand on one file: in one context they share the file, its memo and its index,
// each with its own current row, record buffer, selected tag, changed flag and alias.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "xbase/codes.h"

namespace qv::xbase {

class Context;
class Table;
namespace detail {
struct Handle;
}

// A field of an open table, bound by name. Reads and writes the handle's current record buffer;
// a change reaches the file when the row is flushed. Invalid once its table is closed.
class Field {
 public:
  Field() = default;
  bool valid() const;

  std::string name() const;
  char type() const;  // 'C', 'N', 'D', 'L', 'M'; 0 when invalid
  int width() const;
  int decimals() const;

  // The field's bytes in the current record, blank-padded, not terminated.
  std::string_view raw() const;
  // The text without its trailing blanks.
  std::string text() const;
  // Writes text blank-padded, cut at the width (never inside a double-byte character).
  int assign(std::string_view text);

  // Numbers: leading blanks are allowed, a blank field reads 0. A value too wide is refused (kErrWidth).
  std::int32_t as_long() const;
  double as_double() const;
  int assign_long(std::int32_t value);
  int assign_double(double value);

  bool as_logical() const;  // 'T', 't', 'Y', 'y'
  int assign_logical(bool value);

  // Memo fields: the text exactly as stored (trailing blanks and line breaks kept).
  std::string memo() const;  // "" for no memo, and for one that does not read (see below)
  // The memo text and 0; kErrFormat for a pointer that is no block number, a block past the end
  // of the memo file or a memo that does not read whole (out is then empty; OutputDebugString
  // names the file and the block).
  int memo(std::string& out) const;
  std::size_t memo_length() const;  // 0 = empty
  int set_memo(std::string_view text);
  int set_memo_length(std::size_t length);  // cuts, or pads with blanks

 private:
  friend class Table;
  std::shared_ptr<detail::Handle> handle_;  // one open of the table; outlives a close, never reused
  int index_ = -1;
};

// A tag of the index of an open table.
class Tag {
 public:
  Tag() = default;
  bool valid() const;
  std::string name() const;
  std::string expression() const;
  std::string filter() const;
  bool unique() const;
  bool descending() const;
  bool operator==(const Tag& other) const { return handle_ == other.handle_ && index_ == other.index_; }

 private:
  friend class Table;
  friend class Relation;
  std::shared_ptr<detail::Handle> handle_;
  int index_ = -1;
};

class Table {
 public:
  Table();
  ~Table();  // closes
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Opens the table at a Windows or native path without extension (".DBF" is added), without its
  // index. Answers 0 or an error code, which is also left in the context.
  int open(Context& context, std::string_view path);
  // Creates a new table file (never replacing one: kErrCreate when it exists) and opens it; with
  // tags, also its production index.
  int create(Context& context, std::string_view path, std::span<const FieldSpec> fields,
             std::span<const TagSpec> tags = {});
  // Flushes the row, releases the handle's locks and closes. The handle may be opened again.
  int close();
  bool is_open() const;
  // Whether the open table's file is still the one its path names (not removed or replaced since
  // it was opened): one look at the file system.
  bool names_its_file() const;
  // The table file as this machine names it; empty when closed.
  std::filesystem::path native_file() const;
  Context* context() const;
  std::string path() const;  // as given to open or create, without extension

  // The alias names this handle in "ALIAS->FIELD". It starts as the file's base name in upper case,
  // with "_2", "_3", ... added when another handle of the context already has it.
  std::string alias() const;
  int set_alias(std::string_view alias);  // kErrArgument when another handle has it

  // Production index (base name + ".MDX").
  int open_index();  // kErrOpen when missing, kErrFormat when not ours; rebuilt when stale
  int create_index(std::span<const TagSpec> tags);  // replaces an index file of that name
  bool has_index() const;
  int tag_count() const;
  Tag tag_at(int i) const;
  Tag tag(std::string_view name) const;  // invalid when there is none
  // Orders movement and seeks by a tag; an invalid tag means the index's first tag (record
  // order without an index).
  void select_tag(const Tag& tag);
  Tag selected_tag() const;  // the tag explicitly selected (invalid when none)

  // Fields.
  int field_count() const;
  Field field_at(int i) const;
  Field field(std::string_view name) const;  // invalid when there is none

  // Rows. Record numbers count from 1.
  std::uint32_t record_count();
  std::uint32_t recno() const;  // 0 on a blank row
  bool eof() const;
  bool bof() const;
  int top();     // kOk; kEof on an empty table (blank row)
  int bottom();  // kOk; kLocked when an append or file lock is held elsewhere; kEof when empty
  int skip(std::int32_t count = 1);
  int go(std::uint32_t recno);
  int seek(double key);
  int seek(std::string_view key);
  bool deleted() const;
  int mark_deleted();
  int recall();
  void blank();  // the record buffer becomes blank (numbers read 0), memos empty
  // The current row's bytes as the file lays them out (the new row's while appending), and the
  // buffer set to such bytes whole, memos empty: a row made once given to many appends. kErrArgument
  // for bytes of another length or with a memo field that is not blank.
  std::span<const std::uint8_t> row_bytes() const;
  int assign_row_bytes(std::span<const std::uint8_t> bytes);

  // Appending: append_start takes the append lock and starts a new row from the current buffer
  // (memos emptied); append writes it at the end of the file. Both locks stay until unlock().
  int append_start();
  int append();

  // Writes a pending change of the current row. A row is also written when the handle moves off it,
  // releases its locks or closes.
  int flush();
  // What the table's memo file last told as damage (its file, the block and what is wrong), for
  // a message after a failed write or read; empty when it told none.
  std::string memo_problem() const;
  // -1 only reads; 0 clears; 1 sets. Answers the flag as it was (nonzero = changed).
  int changed(int flag = -1);

  // Locks held by this handle; kLocked when another handle or process holds a conflicting one.
  int lock_record(std::uint32_t recno = 0);  // 0 = the current row
  int lock_file();
  int lock_append();
  int unlock();  // writes a pending change, then releases every lock of this handle
  // While this handle holds the file lock, a number for this taking of it (another for every
  // taking, in this context); 0 without the file lock. Under it no other handle or program
  // changes the table: what this handle learnt of the table since then still holds.
  std::uint64_t file_lock_epoch() const;
  // With the append or file lock held: the index's changes of the appends and writes that follow
  // stay in memory and are written at unlock(), once for all of them. Each row and the table's
  // count still reach the file at once; until unlock the index is marked as changing (another
  // program waits for it, a reader after a kill rebuilds it).
  int hold_index_changes();

  // The state of the current open (null while closed); for the engine's own parts.
  const std::shared_ptr<detail::Handle>& handle() const { return handle_; }

 private:
  std::shared_ptr<detail::Handle> handle_;
};

}  // namespace qv::xbase
