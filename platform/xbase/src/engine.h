// The engine's shared internal state: contexts, the file objects that handles of one context
// share, handles, calculations and expressions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "dbf_format.h"
#include "expr.h"
#include "index_file.h"
#include "memo.h"
#include "os_file.h"
#include "xbase/context.h"
#include "xbase/expression.h"

namespace qv::xbase {

struct Expression::Impl {
  std::string text;
  int error = 0;
  std::unique_ptr<detail::Node> root;
  std::vector<detail::Node*> literals;  // text literals, in the order written
  detail::EvalEnv env;
};

namespace detail {

struct CalcState {
  std::string name;
  Expression expression;
  bool alive = true;
};

struct Handle;

// A tag's key and filter, compiled against the table's fields; they read the record handed in.
struct CompiledTag {
  std::unique_ptr<Node> key;
  std::unique_ptr<Node> filter;
};

// One table file as a context sees it: every handle on the file shares this object.
struct DataFile {
  Context::Impl* ctx = nullptr;
  OsFile os;
  std::filesystem::path native;  // the table file
  std::filesystem::path index_path;
  std::filesystem::path memo_path;
  std::string base;  // base name, upper case
  std::uint64_t device = 0, inode = 0;
  bool read_only = false;
  TableLayout layout;
  std::uint32_t count = 0;
  // Rows appended under a held index change that the header's count does not show yet: it is
  // written once, when the hold ends (release_index).
  bool count_unwritten = false;
  std::vector<std::uint8_t> header_image;  // the header as opened, to tell whether it was rewritten

  std::unique_ptr<MemoStore> memo;
  std::unique_ptr<IndexFile> index;
  std::vector<CompiledTag> tags;
  std::uint64_t tags_version = 0;  // the index's tag list that `tags` were compiled from

  // Locks between the handles of this context; other contexts and processes meet the OFD locks.
  std::map<std::uint32_t, Handle*> record_owner;
  Handle* file_owner = nullptr;
  Handle* append_owner = nullptr;
  std::vector<Handle*> handles;

  // Rows are read through a shared read-only mapping of the file (views, no copies); writes go
  // through the descriptor, and the page cache keeps both the same. The mapping only ever covers
  // bytes the file was seen to hold.
  const std::uint8_t* map = nullptr;
  std::size_t map_length = 0;
  std::uint64_t map_valid = 0;

  DataFile() = default;
  ~DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  bool cover(std::uint64_t end);
  const std::uint8_t* view_record(std::uint32_t recno);
  // Asks the processor to bring a mapped record's bytes in ahead of its reading (a walk knows the
  // rows it will visit): its first bytes, and the fields read of the rows before; does nothing for
  // a record outside the mapping.
  void prefetch_record(std::uint32_t recno) const;
  // Field indexes read through Field (one bit each): the fields a walk's prefetch brings in.
  std::vector<std::uint64_t> fields_read;
  void note_field_read(int index) {
    const auto word = std::size_t(index) / 64;
    if (word >= fields_read.size()) fields_read.resize(word + 1);
    fields_read[word] |= std::uint64_t(1) << (index % 64);
  }

  std::uint64_t* bytes_counter();
  // The header's row count; rows that a writer killed part way appended past it are counted in
  // first, when its mark shows on the index and no one holds the index's change lock.
  int refresh_count();
  // The header's row count (and date) set to n.
  int write_count(std::uint32_t n);
  // Under the index's change lock, with the mark of a writer that is gone: the rows it appended
  // past the header's count are counted in, as far as each is whole (see data_file.cpp).
  int take_in_uncounted_rows();
  void settle_dead_writer();
  int read_record(std::uint32_t recno, std::uint8_t* out);
  std::uint64_t record_offset(std::uint32_t recno) const {
    return layout.header_length + std::uint64_t(recno - 1) * layout.record_length;
  }
  // The tag's entry for a record; false when the row is outside the tag (filter).
  bool make_entry(int tag, const std::uint8_t* record, std::uint32_t recno, std::vector<std::uint8_t>& out);
  const FileEnv* env() const;
  void attach_index();  // opens an existing index of ours for upkeep, silently
  int compile_tags(const std::vector<TagDef>& defs, std::vector<CompiledTag>& out, std::vector<TagDef>* typed);
  // Makes the index file at `where` (the index path, or a temporary file that becomes it) anew
  // from the tags and every row.
  int build_index(std::vector<TagDef> defs, const std::filesystem::path& where);
  bool index_usable() const { return index != nullptr; }

  // The index lags the table: a change that never finished (its writer died or failed), or rows
  // that a writer without the index appended.
  bool index_behind() const;
  int sync_tags();
  // Takes the index's change lock with the table's current count; an index that lags is rebuilt
  // from its own tags first. Nothing is marked yet.
  int lock_current_index();
  // lock_current_index, then the mark of this process's own change.
  int begin_index_change();
  // The index's change held open over the changes that follow (IndexFile::hold), and ended.
  int hold_index();
  int release_index();
  // Repairs an index that lags (kErrStale on a read-only context).
  int recover_index();
  int rebuild_locked();
  int fill_index();
  // Writes a changed record (recno <= count) with its index entries.
  int store(std::uint32_t recno, const std::uint8_t* record);
  // Appends a record; 0 and its number.
  int append(const std::uint8_t* record, std::uint32_t& recno);
  void update_tag_flags();
};

// A read of the index under its shared lock, on an index that does not lag the table: one that
// does is rebuilt first, or refused (kErrStale) on a read-only context.
class IndexRead {
 public:
  explicit IndexRead(DataFile& f);
  int status() const { return status_; }

 private:
  std::optional<IndexFile::ReadGuard> guard_;
  int status_ = 0;
};

// One handle: an open of a table in a context.
struct Handle : std::enable_shared_from_this<Handle> {
  Context::Impl* ctx = nullptr;
  std::shared_ptr<DataFile> file;
  std::string path;
  std::string alias;
  bool open = false;

  // The current row's bytes: a view into the file's mapping, or `record` once the row is changed
  // (and for blank rows and new rows). writable() makes the copy.
  const std::uint8_t* view = nullptr;
  std::vector<std::uint8_t> record;
  std::vector<std::uint8_t> original;  // the row an append started from
  bool original_in_file = false;       // ... or, instead, the file's row recno
  std::uint32_t recno = 0;
  bool eof = true;
  bool bof = false;
  bool changed = false;
  bool blank_row = false;  // a relation's slave without a match: reads blank, refuses writes
  bool appending = false;
  bool index_open = false;
  int selected_tag = -1;
  std::map<int, std::string> pending_memo;

  std::set<std::uint32_t> record_locks;
  bool file_lock = false;
  bool append_lock = false;
  bool index_held = false;  // this handle holds the index's changes until unlock
  std::uint64_t file_lock_epoch = 0;  // which taking of the file lock this handle holds (0: none)

  IndexFile::Cursor cursor;
  int cursor_tag = -1;

  const std::uint8_t* current_record() const { return open ? view : nullptr; }
  std::uint8_t* writable();
  int order_tag() const;  // the tag that orders movement, -1 for record order

  int flush();
  int leave_row();
  void abandon_append();
  int load(std::uint32_t r);
  void set_blank();
  int set_eof();
  int top();
  int bottom();
  int skip(std::int32_t n);
  int go(std::uint32_t r);
  int seek_entry(const std::vector<std::uint8_t>& key);
  int tag_step(int dir);
  bool cached_step(int tag, int dir);  // false: take the locked way
  int position_tag(const IndexFile::Cursor& c);

  int lock_record(std::uint32_t r);
  int lock_file();
  int lock_append();
  int unlock();
  int write_memos();
  int writable_row() const;
  void close();
};

bool take_fault(Context::Impl& ctx, Fault where, int& result);
// A key of a tag made of a value (the record number part left zero).
void key_bytes(const TagDef& def, const Value& v, std::vector<std::uint8_t>& out);
// Compiles a query, calculation or join expression against a handle (names as Expression::parse).
int compile_for(const std::shared_ptr<Handle>& base, std::string_view text, std::unique_ptr<Node>& root,
                std::vector<Node*>* literals = nullptr);
int lock_attempts(Context::Impl& ctx, const OsFile& os, std::uint64_t start, std::uint64_t length);
// With `found`: the lstat of the path when it exists as given (st_mode 0 otherwise).
std::filesystem::path native_path(std::string_view windows_path, struct ::stat* found = nullptr);

}  // namespace detail

struct Context::Impl {
  Context* owner = nullptr;
  Settings settings;
  int error = 0;
  Stats stats;
  detail::FileEnv env;  // points at stats and settings
  std::vector<detail::Handle*> handles;
  std::vector<std::weak_ptr<detail::DataFile>> files;
  // Files whose last handle closed, kept open (most recent last) so that the next open of the
  // same file takes them up again after checking that the paths still name the same files.
  std::vector<std::shared_ptr<detail::DataFile>> idle;
  static constexpr std::size_t kIdleFiles = 8;
  std::map<std::string, std::shared_ptr<detail::CalcState>> names;
  std::vector<std::unique_ptr<Calculation>> calcs;
  std::uint64_t file_locks_taken = 0;
  struct FaultSlot {
    bool armed = false;
    int result = 0;
    int skip = 0;
  };
  FaultSlot faults[4];

  int fail(int code) {
    if (code < 0 || code == kLocked) error = code;
    return code;
  }
  detail::Handle* find_alias(std::string_view alias) const;
};

struct Calculation::Impl : detail::CalcState {};

}  // namespace qv::xbase
