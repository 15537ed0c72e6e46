// Table handles: opening and creating, row movement, fields, memo text, tags and locks.
#include "xbase/table.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "bytes.h"
#include "engine.h"
#include "index_file.h"
#include "kernel/debug.h"
#include "kernel/paths.h"
#include "temp_file.h"
#include "text/codepage.h"
#include "xbase/context.h"

namespace qv::xbase {

using detail::DataFile;
using detail::Handle;
using detail::IndexFile;

namespace {

// Filled by resolve. After a call without `all`, memo and index are empty, and open_file completes
// them from stem when it has to open the table anew.
struct Paths {
  std::filesystem::path table, memo, index;
  std::string base;
  std::string stem;  // the path given, without extension
  struct stat found{};  // of the table file, when its path exists as given (st_mode 0 otherwise)
};

// The table's native path; the memo's and index's only with `all` (a file already held knows them).
bool resolve(std::string_view path, Paths& out, bool all = true) {
  std::string p(path);
  std::size_t sep = p.find_last_of("\\/");
  // The last dot starts an extension only when it comes after the last separator. For
  // "data.v2/orders" the dot lies in the folder name, so the stem stays the whole path and the
  // name is "orders"; for "data/orders.dbf" the stem is "data/orders".
  std::size_t dot = p.find_last_of('.');
  std::string stem = p;
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) stem = p.substr(0, dot);
  std::string name = stem.substr(sep == std::string::npos ? 0 : sep + 1);
  // A path that ends in a separator, or whose last part is only an extension such as "data/.dbf",
  // leaves no name and is refused before any path is mapped.
  if (name.empty()) return false;
  out.base.clear();
  for (char c : name) out.base.push_back(char(qv::kernel::fold_upper(static_cast<unsigned char>(c))));
  // An extension that was given is kept ("orders.dat" stays so); only a path without one gets
  // ".DBF". The stat result saved here lets held_file look for the file without a second stat in
  // the usual case.
  out.table = detail::native_path(stem == p ? p + ".DBF" : p, &out.found);
  out.stem = std::move(stem);
  if (out.table.empty()) return false;
  if (!all) return true;
  out.memo = detail::native_path(out.stem + ".DBT");
  out.index = detail::native_path(out.stem + ".MDX");
  return !out.memo.empty() && !out.index.empty();
}

// The path names the file that an object holds open; a missing file matches no object.
bool names_held_file(const std::filesystem::path& path, bool held, std::uint64_t device, std::uint64_t inode) {
  struct stat st{};
  // When no file is held, only ENOENT counts as a match. Any other failure, such as a folder that
  // may not be searched, leaves it unknown whether a file is there, so the answer is false.
  if (::stat(path.c_str(), &st) != 0) return !held && errno == ENOENT;
  return held && std::uint64_t(st.st_dev) == device && std::uint64_t(st.st_ino) == inode;
}

// A kept file is taken up again only while its header is the one it was opened with (but for the
// date and count) and its memo and index paths still name the files it holds, with the memo's
// block size unchanged: what a fresh open would find. An index made since is attached as a fresh
// open would.
bool still_current(DataFile& f, long long size) {
  // The header as opened, but for its date and row count, which writers change; read through
  // the mapping when it covers the header (the file holds at least that much).
  const std::size_t hl = f.header_image.size();
  // A header image under 8 bytes, or a file now shorter than the image, cannot be compared by the
  // ranges used below, so the file counts as changed.
  if (hl < 8 || size < static_cast<long long>(hl)) return false;
  std::vector<std::uint8_t> read;
  const std::uint8_t* now = nullptr;
  if (f.map && f.map_length >= hl) {
    now = f.map;
  } else {
    read.resize(hl);
    if (f.os.read_at(0, read.data(), hl, f.bytes_counter()) != static_cast<long long>(hl)) return false;
    now = read.data();
  }
  // Byte 0 and the bytes from 8 on must match. Bytes 1 to 7, the date and the row count, are
  // passed over, since ordinary appends change them and must not cost a fresh open.
  if (now[0] != f.header_image[0] || !std::equal(now + 8, now + hl, f.header_image.begin() + 8)) return false;
  // The rows the header counts are there, as a fresh open checks; the mapping only covers bytes
  // the file holds now.
  std::uint64_t need = f.layout.header_length + std::uint64_t(detail::get_le32(now + 4)) * f.layout.record_length;
  // With a 129-byte header and 10 rows of 50 bytes the file must hold at least 629 bytes. More is
  // accepted, less means that counted rows are missing.
  if (size < 0 || std::uint64_t(size) < need) return false;
  f.map_valid = std::min<std::uint64_t>(f.map_valid, std::uint64_t(size));
  std::uint64_t dev = 0, ino = 0;
  if (f.layout.has_memo_fields()) {
    if (!f.memo || !f.memo->identity(dev, ino) || !names_held_file(f.memo_path, true, dev, ino) ||
        !f.memo->header_unchanged())
      return false;
  }
  if (f.index) {
    if (!f.index->identity(dev, ino) || !names_held_file(f.index_path, true, dev, ino)) return false;
  } else if (!names_held_file(f.index_path, false, 0, 0)) {
    // Reached when no index was attached and the index path now names something, or its absence
    // could not be confirmed. The kept file stays usable either way, so the result still is true.
    f.attach_index();
  }
  return true;
}

// The idle list owns its files, while ctx.files holds weak references. Removing the entry may
// therefore drop the last owner, so a caller that still needs the file must have its own shared
// pointer, as held_file has.
void forget_idle(Context::Impl& ctx, const DataFile* f) {
  auto& idle = ctx.idle;
  idle.erase(std::remove_if(idle.begin(), idle.end(), [&](const auto& k) { return k.get() == f; }), idle.end());
}

// A file this context holds (open by another handle, or kept since its last close) is shared
// without opening it again.
std::shared_ptr<DataFile> held_file(Context::Impl& ctx, const Paths& paths) {
  // The mapping found the file itself (a link is followed here).
  struct stat st = paths.found;
  // When the path as given was not found to be a regular file, the mapped path is asked instead.
  // The search below goes by device and inode, so two spellings of a path, or a link and its
  // target, lead to one DataFile.
  if (!S_ISREG(st.st_mode) && ::stat(paths.table.c_str(), &st) != 0) return nullptr;
  for (auto it = ctx.files.begin(); it != ctx.files.end();) {
    auto f = it->lock();
    if (!f) {
      // The weak reference has expired: the file was dropped from the idle list and no handle is
      // left. Such entries are cleared whenever a search passes them.
      it = ctx.files.erase(it);
      continue;
    }
    if (f->device == std::uint64_t(st.st_dev) && f->inode == std::uint64_t(st.st_ino)) {
      // Only a file without handles is checked for being current or for the read-only setting. One
      // that other handles use is shared as it stands, because two DataFile objects for one file
      // would keep separate lock owners and row counts.
      const bool kept = f->handles.empty();
      if (kept && (f->read_only != ctx.settings.read_only || !still_current(*f, static_cast<long long>(st.st_size)))) {
        // The stale object leaves both lists, so the caller's fresh open does not find it again.
        // The local pointer keeps it alive until this function returns.
        ctx.files.erase(it);
        forget_idle(ctx, f.get());
        return nullptr;
      }
      // The file leaves the idle list before it is handed out. From here on the returned pointer,
      // and then the new handle, keeps it alive.
      forget_idle(ctx, f.get());
      return f;
    }
    ++it;
  }
  return nullptr;
}

// Tries the files already held first, and otherwise opens the table, checks its header and size,
// opens the memo and attaches the index. On an error nothing has been added to ctx.files, and the
// half-made object goes away with its last pointer.
int open_file(Context::Impl& ctx, Paths& paths, std::shared_ptr<DataFile>& out) {
  if ((out = held_file(ctx, paths))) return 0;
  // Table::open resolves without the memo and index paths, so their lookup is paid for only when a
  // real open is needed.
  if (paths.memo.empty()) {
    paths.memo = detail::native_path(paths.stem + ".DBT");
    paths.index = detail::native_path(paths.stem + ".MDX");
    if (paths.memo.empty() || paths.index.empty()) return kErrOpen;
  }
  detail::OsFile os;
  bool read_only = ctx.settings.read_only;
  if (os.open(paths.table, read_only ? detail::OsFile::Mode::ReadOnly : detail::OsFile::Mode::ReadWrite) != 0)
    return kErrOpen;
  std::uint64_t dev = 0, ino = 0;
  if (!os.identity(dev, ino)) return kErrOpen;
  // A second search, now by the identity of the file that was really opened. The path may have
  // come to name another file since held_file looked, and that one may be held already.
  for (auto it = ctx.files.begin(); it != ctx.files.end();) {
    auto f = it->lock();
    if (!f) {
      it = ctx.files.erase(it);
      continue;
    }
    if (f->device == dev && f->inode == ino) {
      out = std::move(f);
      return 0;
    }
    ++it;
  }
  auto f = std::make_shared<DataFile>();
  f->ctx = &ctx;
  f->native = paths.table;
  f->memo_path = paths.memo;
  f->index_path = paths.index;
  f->base = paths.base;
  f->device = dev;
  f->inode = ino;
  f->read_only = read_only;
  // The header's length is found in its fixed prefix, so the prefix is read first and then the
  // whole header, which parse_header needs in one piece.
  std::uint8_t prefix[detail::kHeaderPrefix];
  if (os.read_at(0, prefix, sizeof prefix, &ctx.stats.bytes_read) != long(sizeof prefix)) return kErrFormat;
  std::size_t hl = detail::header_length_of(prefix);
  if (!hl) return kErrFormat;
  std::vector<std::uint8_t> header(hl);
  if (os.read_at(0, header.data(), hl, &ctx.stats.bytes_read) != static_cast<long long>(hl)) return kErrFormat;
  if (detail::parse_header(header, f->layout) != 0) return kErrFormat;
  f->header_image = header;
  long long size = os.size();
  std::uint64_t need = f->layout.header_length + std::uint64_t(f->layout.record_count) * f->layout.record_length;
  // A file shorter than its own row count demands is refused here, so that rows within the count
  // lie inside the file at the time of opening.
  if (size < 0 || std::uint64_t(size) < need) return kErrFormat;
  f->count = f->layout.record_count;
  f->os = std::move(os);
  f->os.set_env(&ctx.env);
  f->cover(f->layout.header_length);  // the row count is then read without a read call
  if (f->layout.has_memo_fields()) {
    f->memo = std::make_unique<detail::MemoStore>();
    f->memo->set_env(&ctx.env);
    if (int rc = f->memo->open(paths.memo, !read_only, f->layout.dbase3_memo(), &ctx.stats.bytes_read)) return rc;
  }
  // Leftover temporary files are removed only when the context may write; a read-only open changes
  // nothing in the folder.
  if (!read_only)
    for (const auto* p : {&paths.table, &paths.memo, &paths.index}) detail::remove_leftovers(*p);
  f->attach_index();
  // Registered as the last step, so a search of ctx.files meets only files that were opened
  // completely.
  ctx.files.push_back(f);
  out = std::move(f);
  return 0;
}

// The first handle on ORDERS gets the plain name, the next ones ORDERS_2, ORDERS_3 and so on. The
// search ends because there are finitely many handles, and names freed by closed handles are used
// again.
std::string unique_alias(Context::Impl& ctx, const std::string& base, const Handle* self) {
  for (int n = 1;; ++n) {
    std::string a = n == 1 ? base : base + "_" + std::to_string(n);
    bool taken = false;
    for (const Handle* h : ctx.handles) taken = taken || (h != self && qv::kernel::equal_nocase(h->alias, a));
    if (!taken) return a;
  }
}

bool is_member_of(const std::set<std::uint32_t>& s, std::uint32_t r) { return s.count(r) != 0; }

// The tags of a new index, checked against the table's fields. 0, or the error.
int tag_defs(detail::DataFile& f, std::span<const TagSpec> tags, std::vector<detail::TagDef>& defs) {
  defs.clear();
  for (const TagSpec& s : tags) {
    detail::TagDef d;
    if (s.name.empty() || s.name.size() > 10) return kErrArgument;
    // The name is folded to upper case before the duplicate check, so "Name" and "NAME" in one
    // list are refused as the same tag.
    for (char c : s.name) d.name.push_back(char(qv::kernel::fold_upper(static_cast<unsigned char>(c))));
    for (const auto& other : defs)
      if (other.name == d.name) return kErrArgument;
    if (s.expression.size() > 1000 || s.filter.size() > 1000) return kErrArgument;
    d.expression = s.expression;
    d.filter = s.filter;
    d.unique = s.unique;
    d.descending = s.descending;
    defs.push_back(std::move(d));
  }
  if (defs.size() > 250) return kErrArgument;
  // The compile is a trial that shows whether the expressions and filters fit this table. The
  // compiled tags and the typed copy are thrown away; the caller gets defs as built above.
  std::vector<detail::CompiledTag> probe;
  std::vector<detail::TagDef> typed = defs;
  return f.compile_tags(defs, probe, &typed);
}

// Makes a new table under temporary names and moves it into place, the table file last, under
// the folder's creation lock: a table is there whole or not at all, and a creator that finds one
// there knows it is whole.
int create_files(Context::Impl& ctx, const Paths& paths, detail::TableLayout layout,
                 std::span<const TagSpec> tags) {
  detail::DataFile scratch;
  scratch.ctx = &ctx;
  scratch.layout = layout;
  scratch.base = paths.base;
  scratch.index_path = paths.index;
  std::vector<detail::TagDef> defs;
  // The tags are checked before the folder lock and before any file is made, so a bad expression
  // leaves the disk untouched.
  if (int rc = tag_defs(scratch, tags, defs)) return rc;
  // A field carries the flag when a tag has exactly its name, whatever that tag's expression is.
  // The flags must be set before serialize_header turns the layout into bytes.
  for (auto& f : layout.fields) {
    f.tag_flag = false;
    for (const auto& d : defs) f.tag_flag = f.tag_flag || d.name == f.name;
  }
  detail::FolderLock lock;
  if (int rc = lock.take(paths.table.parent_path(), &ctx.env)) return rc;
  struct stat st{};
  // lstat looks at the name itself, so a link that leads nowhere also counts as taken. The test
  // stands under the folder lock, so a second creator that takes the same lock cannot slip in
  // between it and the final move.
  if (lstat(paths.table.c_str(), &st) == 0) return kErrCreate;
  for (const auto* p : {&paths.table, &paths.memo, &paths.index}) detail::remove_leftovers(*p);
  detail::TempFile table, memo, index;
  if (int rc = table.make(paths.table, &ctx.env)) return rc;
  std::vector<std::uint8_t> bytes = detail::serialize_header(layout);
  bytes.push_back(0x1A);
  if (!table.file().write_at(0, bytes.data(), bytes.size())) return kErrWrite;
  if (layout.has_memo_fields()) {
    if (int rc = memo.make(paths.memo, &ctx.env)) return rc;
    if (int rc = detail::MemoStore::create(memo.file(), paths.base)) return rc;
  }
  if (!defs.empty()) {
    if (int rc = index.make(paths.index, &ctx.env)) return rc;
    // build_index reads its rows through scratch, so scratch is opened on the temporary table,
    // whose header has just been written and which has no rows.
    if (scratch.os.open(table.path(), detail::OsFile::Mode::ReadOnly) != 0) return kErrCreate;
    if (int rc = scratch.build_index(defs, index.path())) return rc;
    // Lets go of the index object while its file still has the temporary name, before the moves
    // below.
    scratch.index.reset();
  }
  // A memo or index file without its table belongs to nothing: the new table's replace them.
  if (layout.has_memo_fields())
    if (int rc = memo.move_to(paths.memo, true)) return rc;
  if (!defs.empty())
    if (int rc = index.move_to(paths.index, true)) return rc;
  // If the work stops before this move, no table stands at the path. The next creator then finds
  // the name free, and its own memo and index replace the ones moved above.
  return table.move_to(paths.table, false);
}

}  // namespace

namespace detail {

// The tag that orders row movement, or -1 for plain record order. An open index with no valid
// selection falls back to tag 0, so "nothing selected" still means the first tag's order; record
// order needs a closed index or one without tags.
int Handle::order_tag() const {
  if (!index_open || !file || !file->index) return -1;
  if (selected_tag >= 0 && std::size_t(selected_tag) < file->tags.size()) return selected_tag;
  return file->tags.empty() ? -1 : 0;
}

// Blanks the buffer only; recno, eof and the cursor are left to the caller. Byte 0 becomes a blank
// as well, which means a row that is not deleted.
void Handle::set_blank() {
  std::fill(record.begin(), record.end(), std::uint8_t(' '));
  view = record.data();
  pending_memo.clear();
  changed = false;
}

// Copy on first write. After load, view may point straight into the file's mapping; the row is
// copied to the handle's own buffer before a change, and view is turned to it so that later reads
// see the change. Code that alters a row must get its pointer from here.
std::uint8_t* Handle::writable() {
  if (view != record.data()) {
    std::memcpy(record.data(), view, record.size());
    view = record.data();
  }
  return record.data();
}

// Gives back kEof so that movement code can leave with "return set_eof()". Row number 0 goes with
// this state, and flush and the field setters rely on it to know that no row is there to be
// written.
int Handle::set_eof() {
  set_blank();
  recno = 0;
  eof = true;
  bof = false;
  blank_row = false;
  cursor = {};
  return kEof;
}

// Answers whether the buffer may be altered, 0 meaning yes. It does not ask whether there is a
// current row: at the end of the table the buffer can still be filled, for instance before
// append_start copies it into a new row.
int Handle::writable_row() const {
  if (!open) return kErrState;
  if (blank_row) return kErrState;
  if (file->read_only) return kErrReadOnly;
  return 0;
}

// Makes row r current. The caller has already checked that r lies between 1 and the count and has
// dealt with unsaved changes, which this would discard. The index cursor is not touched:
// position_tag sets it afterwards, and after a plain go() tag_step finds out that it belongs to
// another row.
int Handle::load(std::uint32_t r) {
  // The row this handle holds unchanged in its buffer, under its own lock (as after its append),
  // is what the file holds: nobody else can have written it.
  const bool held = file_lock || is_member_of(record_locks, r);
  if (r == recno && view == record.data() && !changed && !appending && !blank_row && held) {
    eof = bof = false;
    pending_memo.clear();
    return 0;
  }
  // A row the mapping covers is shown in place without copying. A null answer means it has to be
  // read into the handle's own buffer.
  if (const std::uint8_t* v = file->view_record(r)) {
    view = v;
  } else {
    if (int rc = file->read_record(r, record.data())) return rc;
    view = record.data();
  }
  recno = r;
  eof = bof = false;
  blank_row = false;
  changed = false;
  pending_memo.clear();
  return 0;
}

// Turns the pending texts into memo blocks and puts the block numbers into the row buffer. The row
// itself is not stored here; flush or Table::append does that next.
int Handle::write_memos() {
  for (auto& [field, text] : pending_memo) {
    const FieldLayout& f = file->layout.fields[std::size_t(field)];
    std::uint8_t* p = writable() + f.offset;
    // The field is blanked first, so an empty text leaves it all blanks, which Field::memo reads
    // as "no memo", and no block is written for it.
    std::memset(p, ' ', std::size_t(f.width));
    if (text.empty()) continue;
    if (!file->memo) return kErrFormat;
    std::uint32_t block = 0;
    if (int rc = file->memo->write(text, block)) return rc;
    std::string digits = std::to_string(block);
    // The number is right-aligned: block 42 in a field of width 10 becomes eight blanks and then
    // "42".
    std::memcpy(p + f.width - int(digits.size()), digits.data(), digits.size());
  }
  // Cleared only when all texts are written. An error on the way returns earlier and keeps the
  // whole list pending.
  pending_memo.clear();
  return 0;
}

// Writes the current row if it was changed. Movement, unlock and close all pass through here, so
// an edit reaches the file without an explicit call.
int Handle::flush() {
  if (!open) return kErrState;
  // A row being appended has no place in the file yet, so it is left alone here; only
  // Table::append writes it.
  if (!changed || appending) return 0;
  // Without a real row behind the buffer there is nowhere to store the change. It is forgotten and
  // the call succeeds.
  if (blank_row || recno == 0) {
    changed = false;
    return 0;
  }
  if (file->read_only) return kErrReadOnly;
  // Writing needs the row locked; a lock taken only for this write is released after it.
  bool transient = !file_lock && !is_member_of(record_locks, recno);
  if (transient) {
    if (int rc = lock_record(recno)) return rc;
  }
  // Memos go first, because the stored row must carry the numbers of blocks that are already
  // written. If a memo fails, the row is not stored at all.
  int rc = write_memos();
  if (!rc) rc = file->store(recno, writable());
  // The passing lock is given back whether or not the write succeeded; the result is looked at
  // only afterwards.
  if (transient) {
    file->record_owner.erase(recno);
    record_locks.erase(recno);
    file->os.unlock(kLockBase + recno, 1);
  }
  // On failure the row stays marked as changed, so the next flush or move tries again, and that
  // move fails with the same kind of error instead of losing the edit.
  if (rc) return rc;
  changed = false;
  return 0;
}

// Has to run before anything replaces the row buffer. An unfinished append is dropped, which also
// clears the changed mark, so the flush after it writes nothing in that case.
int Handle::leave_row() {
  if (appending) abandon_append();
  return flush();
}

// A new row that is not appended leaves nothing behind; the buffer is the row it started from.
void Handle::abandon_append() {
  appending = false;
  changed = false;
  pending_memo.clear();
  // append_start left recno as it was, so it still names the row the append began from, and that
  // row can be shown from the file again. Otherwise the copy made at the start is put back below.
  if (original_in_file) {
    original_in_file = false;
    if (const std::uint8_t* v = file->view_record(recno)) {
      view = v;
      return;
    }
    if (file->read_record(recno, record.data()) == 0) {
      view = record.data();
      return;
    }
  }
  record = original;
  view = record.data();
}

// Loads the row that an index entry points to and remembers the cursor. The callers hold an
// IndexRead guard, so the entry cannot change between finding and reading it.
int Handle::position_tag(const IndexFile::Cursor& c) {
  int tag = order_tag();
  const std::uint8_t* e = file->index->entry(tag, c);
  if (!e) return set_eof();
  // An entry is the key followed by the row number in four big-endian bytes. Big-endian order
  // makes a plain byte comparison sort equal keys by row number.
  std::uint32_t r = get_be32(e + file->index->tags()[std::size_t(tag)].key_length);
  // The index may already name a row that another process appended after the count was last read.
  // The count is refreshed once; a number still outside it means index and table do not belong
  // together.
  if (r < 1 || r > file->count) {
    if (int rc = file->refresh_count()) return rc;
    if (r < 1 || r > file->count) return kErrFormat;
  }
  if (int rc = load(r)) return rc;
  // Set only after the row is loaded, so after a failed load the cursor keeps the place it had.
  cursor = c;
  cursor_tag = tag;
  return 0;
}

// Unsaved work is settled first, since it can still fail and may change the index. With a tag the
// first entry decides; without one it is row 1.
int Handle::top() {
  if (!open) return kErrState;
  if (int rc = leave_row()) return rc;
  if (int rc = file->refresh_count()) return rc;
  int tag = order_tag();
  if (tag < 0) {
    if (file->count == 0) return set_eof();
    return load(1);
  }
  detail::IndexRead guard(*file);
  if (guard.status()) return guard.status();
  if ((tag = order_tag()) < 0) return kErrTag;  // another process may have made the tags anew
  IndexFile::Cursor c;
  if (int rc = file->index->first(tag, c)) return rc;
  // Page 0 in a cursor means there is no entry, here a tag that is empty, for example because its
  // filter lets no row through.
  if (!c.page) return set_eof();
  return position_tag(c);
}

int Handle::bottom() {
  if (!open) return kErrState;
  if (int rc = leave_row()) return rc;
  int injected = 0;
  // take_fault can put a preset result in place of the real one. This comes after leave_row, so
  // changes are saved even when the move then reports the injected code.
  if (take_fault(*ctx, Fault::Bottom, injected)) return injected;
  // The last row is only final when nobody else is appending; a handle that holds the append or
  // the file lock knows that without asking.
  if ((file->append_owner && file->append_owner != this) || (file->file_owner && file->file_owner != this))
    return kLocked;
  // Handles that share this DataFile are told apart by the owner fields above; other holders show
  // up as a lock on the byte at kLockBase. lock_append takes that byte and lock_file a span that
  // starts with it, so this one probe notices both.
  if (!append_lock && !file_lock && file->os.locked_elsewhere(kLockBase, 1)) return kLocked;
  if (int rc = file->refresh_count()) return rc;
  int tag = order_tag();
  if (tag < 0) {
    if (file->count == 0) return set_eof();
    return load(file->count);
  }
  detail::IndexRead guard(*file);
  if (guard.status()) return guard.status();
  if ((tag = order_tag()) < 0) return kErrTag;  // another process may have made the tags anew
  IndexFile::Cursor c;
  if (int rc = file->index->last(tag, c)) return rc;
  if (!c.page) return set_eof();
  return position_tag(c);
}

// One step in tag order from the current row, which may have left the tag or changed its key.
int Handle::tag_step(int dir) {
  int tag = order_tag();
  IndexFile& ix = *file->index;
  IndexFile::Cursor c;
  // From the end, a step back gives the last entry, and a step forward stays at the end without
  // loading anything.
  if (eof) {
    if (dir > 0) return kEof;
    if (int rc = ix.last(tag, c)) return rc;
    if (!c.page) return set_eof();
    return position_tag(c);
  }
  // The remembered cursor is of use only for the same tag; entry() may still give null for it, and
  // then the row's place is searched by key.
  const std::uint8_t* at = (cursor_tag == tag) ? ix.entry(tag, cursor) : nullptr;
  const TagDef& def = ix.tags()[std::size_t(tag)];
  std::size_t es = def.entry_size();
  std::vector<std::uint8_t> mine;
  bool on_entry = false;
  // A cursor that is current (no change of the index since it was set) and names this row is on
  // the row's entry: every change of a row changes the index with it.
  if (at && get_be32(at + def.key_length) == recno) {
    c = cursor;
    on_entry = true;
  } else if (at && file->make_entry(tag, view, recno, mine) && std::memcmp(at, mine.data(), es) == 0) {
    c = cursor;
    on_entry = true;
  } else {
    // The row's key, also outside a filtered tag: order the row by its key all the same.
    mine.clear();
    CompiledTag& ct = file->tags[std::size_t(tag)];
    // With the filter in place make_entry would give no key for a row the tag leaves out. It is
    // taken off for this one call and put back at once, since the compiled tag is shared by all
    // handles of the file.
    std::unique_ptr<Node> saved = std::move(ct.filter);
    file->make_entry(tag, view, recno, mine);
    ct.filter = std::move(saved);
    // Finds the first entry not below the row's own one. If the row is in the tag this is its
    // entry, and if not, the entry that would follow it.
    if (int rc = ix.lower_bound(tag, mine.data(), c)) return rc;
    const std::uint8_t* e = c.page ? ix.entry(tag, c) : nullptr;
    on_entry = e && std::memcmp(e, mine.data(), es) == 0;
  }
  if (dir > 0) {
    // When the row has no entry, c already stands on its successor and moving on would skip one.
    // With entries A and C and a row whose key is B, c is at C: forward takes C as it is, backward
    // steps to A.
    if (on_entry) {
      if (int rc = ix.next(tag, c)) return rc;
    }
    if (!c.page) return set_eof();
    return position_tag(c);
  }
  // Page 0 means that all entries sort below this row, so the one before it is simply the last
  // entry of the tag.
  if (c.page) {
    if (int rc = ix.prev(tag, c)) return rc;
  } else {
    if (int rc = ix.last(tag, c)) return rc;
  }
  if (!c.page) {
    // Only the mark is set here and the old row stays loaded; skip() then moves to the first entry
    // and sets the mark again.
    bof = true;
    return kBof;
  }
  return position_tag(c);
}

// A step to the neighbour of the current row's entry in the same leaf page, from the cache,
// while the index is as it was when the row was reached and keeps up with the table.
bool Handle::cached_step(int tag, int dir) {
  // A false result is no error: it means the shortcut does not apply, and skip() goes on under the
  // index lock. That is why the state must be unchanged, or restored, on each false return.
  if (eof || blank_row || appending || cursor_tag != tag || file->tags_version != file->index->tags_version() ||
      file->index_behind())
    return false;
  IndexFile::Cursor c = cursor;
  std::uint32_t r = 0;
  if (!file->index->step_cached(tag, recno, c, dir > 0, r)) return false;
  // skip() refreshed the count just before. A row number beyond it is left to the locked way,
  // where position_tag can refresh once more.
  if (r < 1 || r > file->count) return false;
  const std::uint32_t from = recno;
  const bool was_bof = bof;
  if (load(r) != 0) return false;
  // The row is loaded without a lock, so the index is checked after the load. If its head is still
  // the cached one, the neighbour found in the cache was the right one.
  if (!file->index->head_as_cached()) {
    // The index changed meanwhile: the locked way steps from the row this one came from.
    load(from);
    // load() clears bof, so the mark is restored by hand to match the row put back.
    bof = was_bof;
    return false;
  }
  cursor = c;
  return true;
}

int Handle::skip(std::int32_t n) {
  if (!open) return kErrState;
  if (int rc = leave_row()) return rc;
  if (int rc = file->refresh_count()) return rc;
  int tag = order_tag();
  if (tag < 0) {
    if (blank_row) return kEof;
    // The end counts as one place past the last row: with 10 rows, skip(-1) from the end goes to
    // 11 - 1 = 10. The sum is made in 64 bits, because a row number plus n need not fit in 32.
    std::int64_t from = eof ? std::int64_t(file->count) + 1 : std::int64_t(recno);
    std::int64_t target = from + n;
    if (target > std::int64_t(file->count)) return set_eof();
    if (target < 1) {
      // Reached by stepping back in an empty table, which has no row 1 to stay on, so it is the
      // end and not the beginning that is reported.
      if (file->count == 0) return set_eof();
      if (int rc = load(1)) return rc;
      bof = true;
      return kBof;
    }
    return load(std::uint32_t(target));
  }
  if ((n == 1 || n == -1) && cached_step(tag, n)) return 0;
  detail::IndexRead guard(*file);
  if (guard.status()) return guard.status();
  if ((tag = order_tag()) < 0) return kErrTag;  // another process may have made the tags anew
  int dir = n >= 0 ? 1 : -1;
  // Widened before the sign is turned: -2147483648 has no positive counterpart in 32 bits.
  std::int64_t steps = n >= 0 ? n : -std::int64_t(n);
  // In tag order a skip of 0 leaves the row as it is and only reports the state; in record order
  // above it loads the same row again.
  if (steps == 0) return eof ? kEof : 0;
  // The steps are taken one by one, and each loads its row, since the next step starts from the
  // current row's key. An error or either end stops the loop early.
  for (std::int64_t i = 0; i < steps; ++i) {
    int rc = tag_step(dir);
    if (rc == kBof) {
      // Before the first entry: the first row stays current.
      IndexFile::Cursor c;
      if (int r2 = file->index->first(tag, c)) return r2;
      if (!c.page) return set_eof();
      if (int r2 = position_tag(c)) return r2;
      // Comes after position_tag, because loading the first row clears the mark.
      bof = true;
      return kBof;
    }
    if (rc) return rc;
  }
  return 0;
}

// Goes to a row by number, whatever tag is selected. Row 0 or one past the end is no error but
// gives the end state with a blank buffer.
int Handle::go(std::uint32_t r) {
  if (!open) return kErrState;
  if (int rc = leave_row()) return rc;
  // The count is read again only when the row lies beyond the known one, so jumps among known rows
  // do without it.
  if (r > file->count)
    if (int rc = file->refresh_count()) return rc;
  if (r < 1 || r > file->count) return set_eof();
  return load(r);
}

// Takes a key in the index's own byte form, already padded to the tag's key length and inverted
// for a descending tag; both seek() overloads prepare it so. An exact hit gives kOk, the next
// higher entry kAfter, and no entry at or after the key gives the end.
int Handle::seek_entry(const std::vector<std::uint8_t>& key) {
  int tag = order_tag();
  IndexFile& ix = *file->index;
  detail::IndexRead guard(*file);
  if (guard.status()) return guard.status();
  if ((tag = order_tag()) < 0) return kErrTag;  // another process may have made the tags anew
  if (int rc = file->refresh_count()) return rc;
  const TagDef& def = ix.tags()[std::size_t(tag)];
  std::vector<std::uint8_t> low(key);
  // The row number part is filled with zeros, which is below any real row number. With the same
  // key on rows 5 and 9, the search for key plus 0 therefore lands on row 5, the first of the
  // equal ones.
  low.resize(def.entry_size(), 0);
  IndexFile::Cursor c;
  if (int rc = ix.lower_bound(tag, low.data(), c)) return rc;
  if (!c.page) return set_eof();
  const std::uint8_t* e = ix.entry(tag, c);
  // Only the key bytes are compared, since the row number in the entry found can never be the 0
  // that was searched for.
  bool exact = e && std::memcmp(e, low.data(), def.key_length) == 0;
  if (int rc = position_tag(c)) return rc;
  return exact ? kOk : kAfter;
}

int Handle::lock_record(std::uint32_t r) {
  // Row r is locked by the byte at kLockBase + r, so row 0 would be the byte that stands for the
  // append lock.
  if (r < 1) return kErrState;
  if (file_lock || is_member_of(record_locks, r)) return 0;
  // Handles on one table share a DataFile and its OsFile, so the owner records decide between them
  // before the operating system is asked, which then decides between this file and other holders.
  if (file->file_owner && file->file_owner != this) return kLocked;
  auto it = file->record_owner.find(r);
  if (it != file->record_owner.end() && it->second != this) return kLocked;
  // The owner records are written only after the byte is locked, so a refused lock leaves no trace
  // in them.
  if (int rc = lock_attempts(*ctx, file->os, kLockBase + r, 1)) return rc;
  file->record_owner[r] = this;
  record_locks.insert(r);
  return 0;
}

// Locks the whole span, the append byte and the row bytes together. A handle's own row and append
// locks do not stand in its way; those of another handle do.
int Handle::lock_file() {
  if (file_lock) return 0;
  if (file->file_owner && file->file_owner != this) return kLocked;
  if (file->append_owner && file->append_owner != this) return kLocked;
  for (const auto& [r, owner] : file->record_owner)
    if (owner != this) return kLocked;
  if (int rc = lock_attempts(*ctx, file->os, kLockBase, kLockSpan)) return rc;
  file->file_owner = this;
  file_lock = true;
  // A number not used before in this context marks each new file lock, so two separate periods of
  // holding the lock can be told apart.
  file_lock_epoch = ++ctx->file_locks_taken;
  return 0;
}

int Handle::lock_append() {
  // The file lock already covers the append byte, so nothing more is asked of the operating system
  // and only the ownership is noted.
  if (append_lock || file_lock) {
    append_lock = true;
    if (!file->append_owner) file->append_owner = this;
    return 0;
  }
  if (file->file_owner && file->file_owner != this) return kLocked;
  if (file->append_owner && file->append_owner != this) return kLocked;
  if (int rc = lock_attempts(*ctx, file->os, kLockBase, 1)) return rc;
  file->append_owner = this;
  append_lock = true;
  return 0;
}

// Saves or abandons the current row while its locks still hold, then gives up all of them. The
// locks are released even if the saving failed, and the first error is what comes back.
int Handle::unlock() {
  if (!open) return kErrState;
  int rc = leave_row();
  // Index changes held back by hold_index_changes are released before any lock is dropped. An
  // error from this counts only when leave_row had none.
  if (index_held) {
    index_held = false;
    if (int held = file->release_index(); !rc) rc = held;
  }
  for (std::uint32_t r : record_locks) {
    file->record_owner.erase(r);
    file->os.unlock(kLockBase + r, 1);
  }
  record_locks.clear();
  if (append_lock) {
    if (file->append_owner == this) file->append_owner = nullptr;
    file->os.unlock(kLockBase, 1);
    append_lock = false;
  }
  if (file_lock) {
    if (file->file_owner == this) file->file_owner = nullptr;
    file->os.unlock(kLockBase, kLockSpan);
    file_lock = false;
  }
  file_lock_epoch = 0;
  return rc;
}

// The unlock saves the row, but its result is not passed on; Table::close flushes beforehand to
// get the code. After this the handle may live on in Field and Tag objects, which see `open` as
// false.
void Handle::close() {
  if (!open) return;
  unlock();
  auto& hs = file->handles;
  // Both lists hold raw pointers, so the handle must be taken out of them before it can be
  // destroyed.
  hs.erase(std::remove(hs.begin(), hs.end(), this), hs.end());
  if (ctx) {
    auto& all = ctx->handles;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
  }
  if (ctx && hs.empty()) {
    auto& idle = ctx->idle;
    // When the last handle goes, the file is kept open at the back of the idle list for a quick
    // reopening. The earlier entry is removed first so that the file is listed once; past
    // kIdleFiles the one at the front, closed longest ago, is let go.
    idle.erase(std::remove(idle.begin(), idle.end(), file), idle.end());
    idle.push_back(file);
    if (idle.size() > Context::Impl::kIdleFiles) idle.erase(idle.begin());
  }
  file.reset();
  open = false;
  record.assign(record.size(), ' ');
  // view may have pointed into the file's mapping, which this handle no longer keeps alive, so it
  // is turned back to the handle's own buffer.
  view = record.data();
}

}  // namespace detail

// ---- Table ----

Table::Table() = default;
Table::~Table() { close(); }

bool Table::is_open() const { return handle_ && handle_->open; }
std::filesystem::path Table::native_file() const {
  return is_open() && handle_->file ? handle_->file->native : std::filesystem::path();
}
// Asks the disk whether the path still leads to the file held open. It turns false when the file
// was renamed, deleted or replaced by another one under the same name.
bool Table::names_its_file() const {
  return is_open() && handle_->file && names_held_file(handle_->file->native, true, handle_->file->device,
                                                       handle_->file->inode);
}
Context* Table::context() const { return is_open() && handle_->ctx ? handle_->ctx->owner : nullptr; }
std::string Table::path() const { return handle_ ? handle_->path : std::string(); }

// Closes what was open before, then shares or opens the file and goes to the first row. Nothing is
// left registered on failure, and the Table is then closed.
int Table::open(Context& context, std::string_view path) {
  close();
  Context::Impl& ctx = context.impl();
  Paths paths;
  if (!resolve(path, paths, false)) return ctx.fail(kErrOpen);
  std::shared_ptr<DataFile> file;
  if (int rc = open_file(ctx, paths, file)) return ctx.fail(rc);
  auto h = std::make_shared<Handle>();
  h->ctx = &ctx;
  h->file = file;
  h->path = std::string(path);
  h->open = true;
  h->record.assign(file->layout.record_length, ' ');
  h->view = h->record.data();
  h->alias = unique_alias(ctx, paths.base, h.get());
  // The file and the context both list the handle before top() runs; close() undoes both entries
  // if that fails.
  file->handles.push_back(h.get());
  ctx.handles.push_back(h.get());
  handle_ = std::move(h);
  int rc = handle_->top();
  // Only a negative code counts as a failure to open; other results of top() are accepted.
  if (rc < 0) {
    close();
    return ctx.fail(rc);
  }
  return 0;
}

int Table::create(Context& context, std::string_view path, std::span<const FieldSpec> fields,
                  std::span<const TagSpec> tags) {
  close();
  Context::Impl& ctx = context.impl();
  if (ctx.settings.read_only) return ctx.fail(kErrReadOnly);
  detail::TableLayout layout;
  if (detail::layout_fields(fields, layout)) return ctx.fail(kErrArgument);
  Paths paths;
  if (!resolve(path, paths)) return ctx.fail(kErrCreate);
  if (int rc = create_files(ctx, paths, layout, tags)) return ctx.fail(rc);
  // The new files are opened the same way as existing ones, so the header just written is read
  // back and checked before the caller gets the table.
  if (int rc = open(context, path)) return rc;
  if (!tags.empty()) return open_index();
  return 0;
}

int Table::close() {
  if (!handle_) return 0;
  // The flush comes first so that a failed write can be reported, since Handle::close gives no
  // result. A row begun with append_start but not appended is not written; it is dropped during
  // the close.
  int rc = handle_->open ? handle_->flush() : 0;
  handle_->close();
  handle_.reset();
  return rc;
}

std::string Table::alias() const { return handle_ ? handle_->alias : std::string(); }

int Table::set_alias(std::string_view alias) {
  if (!is_open()) return kErrState;
  if (alias.empty()) return kErrArgument;
  // The handle's own alias is left out of the comparison, so a table may take its present name
  // again in other letter case.
  for (const Handle* h : handle_->ctx->handles)
    if (h != handle_.get() && qv::kernel::equal_nocase(h->alias, alias)) return kErrArgument;
  handle_->alias = std::string(alias);
  return 0;
}

int Table::open_index() {
  if (!is_open()) return kErrState;
  Handle& h = *handle_;
  DataFile& f = *h.file;
  Context::Impl& ctx = *h.ctx;
  if (!f.index) {
    f.attach_index();
    if (!f.index) {
      // attach_index does not say why it attached nothing, so a second, separate open finds the
      // reason. Anything other than a failure to open is reported as a format error.
      detail::IndexFile probe;
      int rc = probe.open(f.index_path, false, nullptr);
      return ctx.fail(rc == kErrOpen ? kErrOpen : kErrFormat);
    }
  }
  {
    // Checked against the table under the index's lock, and rebuilt when it lags.
    detail::IndexRead read(f);
    if (read.status()) return ctx.fail(read.status());
  }
  // The guard above may have led to a rebuilt index, so the remembered places of all handles on
  // this file are dropped. tag_step then searches by key instead.
  for (Handle* other : f.handles) other->cursor = {};
  h.index_open = true;
  return 0;
}

namespace {

// An index file that is there but does not read as one is made anew from the table, which loses
// nothing; its bytes are first kept beside it as "<index>.unread-N" (a name that was free), and
// the host is told which file, why and where its bytes went. False when they could not be kept.
bool keep_unreadable_index(const std::filesystem::path& index) {
  struct stat st{};
  // With no file there, or something other than a regular file, there are no bytes to keep, and
  // true lets the caller carry on and meet any error in the build itself.
  if (lstat(index.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  detail::IndexFile probe;
  const int rc = probe.open(index, false, nullptr);
  if (rc != kErrFormat) return true;
  std::error_code ec;
  for (int n = 1; n <= 1000; ++n) {
    const std::filesystem::path kept = index.string() + ".unread-" + std::to_string(n);
    if (std::filesystem::exists(kept, ec) || ec) continue;
    // Copying without the overwrite option fails if the name was taken since the check, so an
    // earlier kept copy is not overwritten.
    if (!std::filesystem::copy_file(index, kept, std::filesystem::copy_options::none, ec)) {
      const std::string note = "xbase: " + index.string() + ": not an index this engine reads (" +
                               std::to_string(st.st_size) + " bytes), and it cannot be kept aside (" +
                               ec.message() + "); it is not made anew\n";
      OutputDebugStringA(note.c_str());
      return false;
    }
    const std::string note = "xbase: " + index.string() + ": not an index this engine reads (" +
                             std::to_string(st.st_size) + " bytes: cut short or damaged); kept as " + kept.string() +
                             "; made anew from the table, which loses nothing\n";
    OutputDebugStringA(note.c_str());
    return true;
  }
  // All 1000 names were passed over, so the bytes could not be kept and the caller must not build
  // over them.
  return false;
}

}  // namespace

// Replaces the file's whole set of tags under the file lock. The index belongs to the shared
// DataFile, so other handles on the table are affected too, though only this one gets its index
// opened here.
int Table::create_index(std::span<const TagSpec> tags) {
  if (!is_open()) return kErrState;
  Handle& h = *handle_;
  DataFile& f = *h.file;
  Context::Impl& ctx = *h.ctx;
  if (f.read_only) return ctx.fail(kErrReadOnly);
  std::vector<detail::TagDef> defs;
  if (int rc = tag_defs(f, tags, defs)) return ctx.fail(rc);
  // The index is built from the rows in the file, so an edit still in the buffer has to be written
  // first.
  if (int rc = h.flush()) return ctx.fail(rc);
  // A lock the caller already held must outlast this call; only one taken here is given back. It
  // is released by hand, because unlock() would also leave the row and drop the record locks.
  bool had_lock = h.file_lock;
  if (int rc = h.lock_file()) return ctx.fail(rc);
  if (!f.index && !keep_unreadable_index(f.index_path)) {
    if (!had_lock) {
      f.file_owner = nullptr;
      h.file_lock = false;
      f.os.unlock(detail::kLockBase, detail::kLockSpan);
    }
    return ctx.fail(kErrFormat);
  }
  // An existing file is made anew in place, so that every process keeps the one file; a new one
  // appears whole, so that a writer killed part way leaves no index that cannot be rebuilt.
  struct stat st{};
  int rc = 0;
  if (lstat(f.index_path.c_str(), &st) == 0) {
    rc = f.build_index(defs, f.index_path);
  } else {
    detail::TempFile fresh;
    rc = fresh.make(f.index_path, &ctx.env);
    if (!rc) rc = f.build_index(defs, fresh.path());
    if (!rc) rc = fresh.move_to(f.index_path, false);
  }
  if (!had_lock) {
    f.file_owner = nullptr;
    h.file_lock = false;
    f.os.unlock(detail::kLockBase, detail::kLockSpan);
  }
  // After a failed build the shared index and its tags are dropped, so has_index() turns false for
  // all handles on the file and movement falls back to record order.
  if (rc) {
    f.index.reset();
    f.tags.clear();
    std::error_code ec;
    const std::string why = std::filesystem::is_directory(f.index_path, ec)
                                ? "a directory stands where the index belongs"
                                : "the index cannot be made (dBASE code " + std::to_string(rc) + ")";
    const std::string note = "xbase: " + f.index_path.string() + ": " + why + "; its table cannot be used\n";
    OutputDebugStringA(note.c_str());
    return ctx.fail(rc);
  }
  f.update_tag_flags();
  // Tag numbers are positions in the old list and cursors are places in the old pages. All handles
  // therefore lose their selection, and those with an open index go on in the order of the new
  // first tag.
  for (Handle* other : f.handles) {
    other->selected_tag = -1;
    other->cursor = {};
    other->cursor_tag = -1;
  }
  h.index_open = true;
  return 0;
}

// Two conditions: this handle has opened the index, and the shared file still has one. The second
// can end through another handle, as when create_index fails.
bool Table::has_index() const { return is_open() && handle_->index_open && handle_->file->index; }

int Table::tag_count() const { return has_index() ? int(handle_->file->tags.size()) : 0; }

Tag Table::tag_at(int i) const {
  Tag t;
  if (i < 0 || i >= tag_count()) return t;
  t.handle_ = handle_;
  t.index_ = i;
  return t;
}

namespace {
// False when two names of one length cannot be equal ignoring case: an ASCII byte that differs
// other than by the case of a letter.
bool may_equal_nocase(std::string_view a, std::string_view b) {
  for (std::size_t k = 0; k < a.size(); ++k) {
    unsigned x = static_cast<unsigned char>(a[k]), y = static_cast<unsigned char>(b[k]);
    if (x == y || x >= 0x80 || y >= 0x80) continue;
    // Setting bit 0x20 joins the two cases of a letter, 0x41 and 0x61 for A and a. It also joins
    // pairs like "@" and "`", hence the check that the result is a letter. Bytes from 0x80 up are
    // left for equal_nocase to judge.
    unsigned lx = x | 0x20, ly = y | 0x20;
    if (lx != ly || lx < 'a' || lx > 'z') return false;
  }
  return true;
}
}  // namespace

Tag Table::tag(std::string_view name) const {
  const int n = tag_count();
  for (int i = 0; i < n; ++i) {
    const std::string& t = handle_->file->index->tags()[std::size_t(i)].name;
    // The length must be compared first, since may_equal_nocase reads both names up to the length
    // of the first.
    if (t.size() == name.size() && may_equal_nocase(t, name) && qv::kernel::equal_nocase(t, name)) return tag_at(i);
  }
  return Tag();
}

void Table::select_tag(const Tag& tag) {
  if (!is_open()) return;
  // An invalid tag, or one taken from another Table, clears the selection. With an open index that
  // means the order of tag 0, not record order.
  handle_->selected_tag = (tag.valid() && tag.handle_ == handle_) ? tag.index_ : -1;
  handle_->cursor = {};
}

Tag Table::selected_tag() const {
  if (!is_open() || handle_->selected_tag < 0) return Tag();
  return tag_at(handle_->selected_tag);
}

int Table::field_count() const { return is_open() ? int(handle_->file->layout.fields.size()) : 0; }

Field Table::field_at(int i) const {
  Field f;
  if (i < 0 || i >= field_count()) return f;
  f.handle_ = handle_;
  f.index_ = i;
  return f;
}

Field Table::field(std::string_view name) const {
  if (!is_open()) return Field();
  return field_at(handle_->file->layout.find(name));
}

// Reads the count anew, so rows appended by other processes are included. This is why it is not
// const, unlike recno().
std::uint32_t Table::record_count() {
  if (!is_open()) return 0;
  handle_->file->refresh_count();
  return handle_->file->count;
}

std::uint32_t Table::recno() const { return is_open() ? handle_->recno : 0; }
// A closed table counts as being at its end, so a loop that runs until eof() stops at once.
bool Table::eof() const { return !is_open() || handle_->eof; }
bool Table::bof() const { return is_open() && handle_->bof; }

int Table::top() { return is_open() ? handle_->top() : kErrState; }
int Table::bottom() { return is_open() ? handle_->bottom() : kErrState; }
int Table::skip(std::int32_t count) { return is_open() ? handle_->skip(count) : kErrState; }
int Table::go(std::uint32_t recno) { return is_open() ? handle_->go(recno) : kErrState; }

int Table::seek(double key) {
  if (!is_open()) return kErrState;
  Handle& h = *handle_;
  if (int rc = h.leave_row()) return rc;
  int tag = h.order_tag();
  if (tag < 0) return kErrTag;
  const detail::TagDef& def = h.file->index->tags()[std::size_t(tag)];
  if (def.key_type != 'N') return kErrType;
  std::vector<std::uint8_t> entry(8);
  detail::encode_number(key, entry.data());
  // Entries are compared as bytes, so inverting all bits reverses the order: 0x41 and 0x42 become
  // 0xBE and 0xBD. The key must get the same treatment as the entries of a descending tag.
  if (def.descending)
    for (auto& b : entry) b = std::uint8_t(~b);
  return h.seek_entry(entry);
}

int Table::seek(std::string_view key) {
  if (!is_open()) return kErrState;
  Handle& h = *handle_;
  if (int rc = h.leave_row()) return rc;
  int tag = h.order_tag();
  if (tag < 0) return kErrTag;
  const detail::TagDef& def = h.file->index->tags()[std::size_t(tag)];
  // A text key for a numeric tag is parsed and passed to the other overload, which saves the row
  // again to no effect and does its own checks.
  if (def.key_type == 'N') return seek(detail::parse_number(key));
  if (def.key_type != 'C') return kErrType;
  // A key longer than the tag's can equal no entry: seek its prefix, which is then only "after".
  std::vector<std::uint8_t> entry(def.key_length, ' ');
  std::memcpy(entry.data(), key.data(), std::min<std::size_t>(key.size(), def.key_length));
  bool too_long = false;
  // Surplus blanks do not make a key too long. In a tag of length 5 "SMITH " can still match
  // exactly, while "SMITHS" finds SMITH but is reported as kAfter.
  for (std::size_t i = def.key_length; i < key.size(); ++i) too_long = too_long || key[i] != ' ';
  if (def.descending)
    for (auto& b : entry) b = std::uint8_t(~b);
  int rc = h.seek_entry(entry);
  return (rc == kOk && too_long) ? kAfter : rc;
}

bool Table::deleted() const { return is_open() && !handle_->blank_row && handle_->view[0] == '*'; }

namespace {
int set_deletion_flag(const std::shared_ptr<Handle>& h, std::uint8_t flag) {
  if (!h || !h->open) return kErrState;
  if (int rc = h->writable_row()) return rc;
  if (h->recno == 0 && !h->appending) return kErrState;
  // Setting the flag a row already has changes nothing, so it causes no lock and no write later.
  if (h->view[0] != flag) {
    h->writable()[0] = flag;
    h->changed = true;
  }
  return 0;
}
}  // namespace

int Table::mark_deleted() { return set_deletion_flag(handle_, '*'); }
int Table::recall() { return set_deletion_flag(handle_, ' '); }

// Empties the whole row, its deletion mark and unsaved memo texts included. The row counts as
// changed only if there is one behind the buffer, stored or being appended.
void Table::blank() {
  if (!is_open() || handle_->writable_row()) return;
  std::fill(handle_->record.begin(), handle_->record.end(), std::uint8_t(' '));
  handle_->view = handle_->record.data();
  handle_->pending_memo.clear();
  if (handle_->recno || handle_->appending) handle_->changed = true;
}

// The bytes are those of the current view, not a copy. The span is good only until the next call
// that moves, alters or closes the table.
std::span<const std::uint8_t> Table::row_bytes() const {
  if (!is_open()) return {};
  return {handle_->view, handle_->record.size()};
}

int Table::assign_row_bytes(std::span<const std::uint8_t> bytes) {
  if (!is_open()) return kErrState;
  Handle& h = *handle_;
  if (int rc = h.writable_row()) return rc;
  if (bytes.size() != h.record.size()) return kErrArgument;
  // Bytes for memo fields must be blank: a block number carried over from another row would tie
  // this row to a memo that was not written for it. Memo texts go through set_memo instead.
  for (const auto& f : h.file->layout.fields)
    if (f.type == 'M' && std::any_of(bytes.begin() + f.offset, bytes.begin() + f.offset + f.width,
                                     [](std::uint8_t b) { return b != ' '; }))
      return kErrArgument;
  std::memcpy(h.writable(), bytes.data(), bytes.size());
  h.pending_memo.clear();
  if (h.recno || h.appending) h.changed = true;
  return 0;
}

// Opens a new row in the buffer only; the file gets it with append(). Moving, unlocking or closing
// before that abandons it. recno keeps naming the row the new one was started from.
int Table::append_start() {
  if (!is_open()) return kErrState;
  Handle& h = *handle_;
  if (h.file->read_only) return kErrReadOnly;
  if (h.blank_row) return kErrState;
  if (int rc = h.leave_row()) return rc;
  int injected = 0;
  if (detail::take_fault(*h.ctx, Fault::Lock, injected)) return injected;
  if (int rc = h.lock_append()) return rc;
  // The new row starts from the current buffer, with memos of its own (none yet). The row it
  // started from is kept: a row shown from the file is found there again.
  h.original_in_file =
      h.recno != 0 && (h.view != h.record.data() || h.file_lock || is_member_of(h.record_locks, h.recno));
  // Taken before writable() and the blanking of memo fields, which would already have altered what
  // abandon_append is to bring back.
  if (!h.original_in_file) h.original.assign(h.view, h.view + h.record.size());
  std::uint8_t* w = h.writable();
  for (const auto& f : h.file->layout.fields)
    if (f.type == 'M') std::memset(w + f.offset, ' ', std::size_t(f.width));
  // The new row must not take over the deletion mark of the row it was copied from.
  w[0] = ' ';
  h.pending_memo.clear();
  h.appending = true;
  h.changed = false;
  return 0;
}

int Table::append() {
  if (!is_open()) return kErrState;
  Handle& h = *handle_;
  if (!h.appending) return kErrState;
  int injected = 0;
  if (detail::take_fault(*h.ctx, Fault::Append, injected)) {
    h.abandon_append();
    return injected;
  }
  // Returns at once when the lock from append_start is still held.
  if (int rc = h.lock_append()) return rc;
  int rc = h.write_memos();
  std::uint32_t r = 0;
  if (!rc) rc = h.file->append(h.writable(), r);
  // The buffer goes back to the row the append started from, so a failed append is over and needs
  // a new append_start.
  if (rc) {
    h.abandon_append();
    return rc;
  }
  h.appending = false;
  h.recno = r;
  h.eof = h.bof = false;
  h.changed = false;
  // The old cursor belongs to the row the append began from. Clearing it makes the next step in
  // tag order search by the new row's key.
  h.cursor = {};
  // The new row stays locked with the append lock until unlock().
  if (!h.file_lock && detail::lock_attempts(*h.ctx, h.file->os, detail::kLockBase + r, 1) == 0) {
    h.file->record_owner[r] = &h;
    h.record_locks.insert(r);
  }
  return 0;
}

int Table::flush() { return is_open() ? handle_->flush() : kErrState; }

std::string Table::memo_problem() const {
  return is_open() && handle_->file->memo ? handle_->file->memo->last_problem() : std::string();
}

// 0 clears the mark, a positive flag sets it, and a negative one only asks; the earlier state is
// returned each time. Clearing it keeps the edited bytes in the buffer but stops flush from
// writing them.
int Table::changed(int flag) {
  if (!is_open()) return 0;
  int was = handle_->changed ? 1 : 0;
  if (flag == 0) handle_->changed = false;
  if (flag > 0 && !handle_->writable_row() && (handle_->recno || handle_->appending)) handle_->changed = true;
  return was;
}

int Table::lock_record(std::uint32_t recno) {
  if (!is_open()) return kErrState;
  int injected = 0;
  if (detail::take_fault(*handle_->ctx, Fault::Lock, injected)) return injected;
  // Row 0 stands for the current row. At the end of the table that is 0 as well, which
  // Handle::lock_record refuses with kErrState.
  return handle_->lock_record(recno ? recno : handle_->recno);
}

int Table::lock_file() {
  if (!is_open()) return kErrState;
  int injected = 0;
  if (detail::take_fault(*handle_->ctx, Fault::Lock, injected)) return injected;
  return handle_->lock_file();
}

int Table::lock_append() {
  if (!is_open()) return kErrState;
  int injected = 0;
  if (detail::take_fault(*handle_->ctx, Fault::Lock, injected)) return injected;
  return handle_->lock_append();
}

int Table::unlock() { return is_open() ? handle_->unlock() : kErrState; }

// 0 when the file lock is not held. The same nonzero value seen twice tells a caller that the lock
// was not given up in between.
std::uint64_t Table::file_lock_epoch() const { return is_open() && handle_->file_lock ? handle_->file_lock_epoch : 0; }

int Table::hold_index_changes() {
  if (!is_open()) return kErrState;
  Handle& h = *handle_;
  // The hold ends in unlock(), together with the locks, so it is allowed only to a handle that has
  // the append or the file lock to give up.
  if (!h.append_lock && !h.file_lock) return kErrState;
  if (h.index_held) return 0;
  if (int rc = h.file->hold_index()) return rc;
  h.index_held = true;
  return 0;
}

// ---- Field ----

namespace {

// The common check behind the Field methods: null when the handle is gone or closed, or the number
// is out of range. A Field kept after its table was closed therefore gives empty results instead
// of touching the released file.
const detail::FieldLayout* layout_of(const std::shared_ptr<Handle>& h, int index) {
  if (!h || !h->open || index < 0 || std::size_t(index) >= h->file->layout.fields.size()) return nullptr;
  return &h->file->layout.fields[std::size_t(index)];
}

}  // namespace

bool Field::valid() const { return layout_of(handle_, index_) != nullptr; }

std::string Field::name() const {
  auto* f = layout_of(handle_, index_);
  return f ? f->name : std::string();
}
char Field::type() const {
  auto* f = layout_of(handle_, index_);
  return f ? f->type : 0;
}
int Field::width() const {
  auto* f = layout_of(handle_, index_);
  return f ? f->width : 0;
}
int Field::decimals() const {
  auto* f = layout_of(handle_, index_);
  return f ? f->decimals : 0;
}

// The field's bytes as they stand in the row, blanks included. The view points into the row and
// does not outlive the next move, change or close.
std::string_view Field::raw() const {
  auto* f = layout_of(handle_, index_);
  if (!f) return {};
  handle_->file->note_field_read(index_);
  return std::string_view(reinterpret_cast<const char*>(handle_->view + f->offset), std::size_t(f->width));
}

std::string Field::text() const {
  std::string_view r = raw();
  // Text fields are mostly blanks at their end: eight at a time.
  constexpr std::uint64_t kBlanks = 0x2020202020202020ull;
  // A field of width 20 holding "ABC" loses two blocks of eight here and the last single blank in
  // the loop below. The bytes are copied out with memcpy because they need not be aligned for a
  // 64-bit read.
  while (r.size() >= 8) {
    std::uint64_t tail;
    std::memcpy(&tail, r.data() + r.size() - 8, 8);
    if (tail != kBlanks) break;
    r.remove_suffix(8);
  }
  while (!r.empty() && r.back() == ' ') r.remove_suffix(1);
  return std::string(r);
}

int Field::assign(std::string_view text) {
  auto* f = layout_of(handle_, index_);
  if (!f) return kErrState;
  if (int rc = handle_->writable_row()) return rc;
  // A memo field's bytes are a block number, so text meant for it goes to the pending memos and
  // not into the row.
  if (f->type == 'M') return set_memo(text);
  std::uint8_t* p = handle_->writable() + f->offset;
  // Text too long for the field is cut without an error, unlike numbers, which assign_double
  // refuses when they do not fit.
  std::size_t n = qv::text::fitting_prefix(text, std::size_t(f->width));
  std::memcpy(p, text.data(), n);
  std::memset(p + n, ' ', std::size_t(f->width) - n);
  handle_->changed = true;
  return 0;
}

std::int32_t Field::as_long() const {
  // A whole number of blanks and up to nine digits, as keys and counts are written: read as it is.
  if (auto* f = layout_of(handle_, index_); f && f->type == 'N') {
    const std::string_view r = raw();
    std::size_t i = 0;
    while (i < r.size() && r[i] == ' ') ++i;
    const bool minus = i < r.size() && r[i] == '-';
    std::size_t digits = i + minus, end = digits;
    std::int32_t whole = 0;
    while (end < r.size() && end - digits < 9 && r[end] >= '0' && r[end] <= '9') whole = whole * 10 + (r[end++] - '0');
    // Nine digits are at most 999999999, which fits in 32 bits, so the sum cannot overflow. "
    // -42" gives -42 here; "12.50", a tenth digit or trailing blanks leave end short of the
    // field's end, and the slower way through as_double takes over.
    if (end > digits && end == r.size()) return minus ? -whole : whole;
  }
  double v = as_double();
  // The negated form also turns away NaN. The bounds are those of the truncated value, so
  // 2147483647.9 still gives 2147483647, and anything beyond gives 0.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
  return std::int32_t(v);
}

double Field::as_double() const {
  std::string_view r = raw();
  if (r.empty() || type() == 'M') return 0;
  return detail::parse_number(r);
}

int Field::assign_double(double value) {
  auto* f = layout_of(handle_, index_);
  if (!f) return kErrState;
  if (f->type != 'N') return kErrField;
  if (int rc = handle_->writable_row()) return rc;
  if (!std::isfinite(value)) return kErrWidth;
  char buf[400];
  // Rounds to the field's decimals, independent of the locale. 12.5 with two decimals becomes
  // "12.50", and in a field of width 8 three blanks go before it.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, f->decimals);
  if (r.ec != std::errc()) return kErrWidth;
  std::string s(buf, r.ptr);
  // A small negative value can round to zero: -0.001 with two decimals gives "-0.00", which is
  // stored as "0.00".
  if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  // Checked before the row is touched, so a number that is too wide leaves the old value in place.
  if (int(s.size()) > f->width) return kErrWidth;
  std::uint8_t* p = handle_->writable() + f->offset;
  std::memset(p, ' ', std::size_t(f->width));
  std::memcpy(p + f->width - int(s.size()), s.data(), s.size());
  handle_->changed = true;
  return 0;
}

int Field::assign_long(std::int32_t value) { return assign_double(double(value)); }

bool Field::as_logical() const {
  std::string_view r = raw();
  // Only the first byte is looked at, and anything but T or Y in either case is false, a blank
  // field included.
  return !r.empty() && (r[0] == 'T' || r[0] == 't' || r[0] == 'Y' || r[0] == 'y');
}

int Field::assign_logical(bool value) {
  auto* f = layout_of(handle_, index_);
  if (!f) return kErrState;
  if (f->type != 'L') return kErrField;
  if (int rc = handle_->writable_row()) return rc;
  handle_->writable()[std::size_t(f->offset)] = value ? 'T' : 'F';
  handle_->changed = true;
  return 0;
}

// An error is not passed on here; a caller that must tell an empty memo from a failed read needs
// the other overload.
std::string Field::memo() const {
  std::string out;
  (void)memo(out);
  return out;
}

int Field::memo(std::string& out) const {
  out.clear();
  auto* f = layout_of(handle_, index_);
  if (!f) return kErrState;
  if (f->type != 'M') return kErrField;
  if (handle_->blank_row) return 0;
  auto it = handle_->pending_memo.find(index_);
  // A text set but not yet written comes before the stored one, as the field still holds the old
  // block number until write_memos runs.
  if (it != handle_->pending_memo.end()) {
    out = it->second;
    return 0;
  }
  std::string_view r = raw();
  std::size_t i = 0;
  while (i < r.size() && r[i] == ' ') ++i;
  if (i == r.size()) return 0;  // blank: no memo
  std::uint32_t block = 0;
  // Reads the digits after the leading blanks and stops at the first other character, so blanks
  // behind the number do no harm. Failure means there is no digit at the start or the number does
  // not fit in 32 bits.
  auto res = std::from_chars(r.data() + i, r.data() + r.size(), block);
  if (res.ec != std::errc()) {
    std::string note = "xbase: " + handle_->file->native.string() + ": record " + std::to_string(handle_->recno) +
                       ": the memo field " + f->name + " holds \"" + std::string(r) + "\", no block number\n";
    OutputDebugStringA(note.c_str());
    return kErrFormat;
  }
  if (block == 0) return 0;
  if (!handle_->file->memo) return kErrFormat;
  return handle_->file->memo->read(block, out);
}

std::size_t Field::memo_length() const { return memo().size(); }

int Field::set_memo(std::string_view text) {
  auto* f = layout_of(handle_, index_);
  if (!f) return kErrState;
  if (f->type != 'M') return kErrField;
  if (int rc = handle_->writable_row()) return rc;
  // The text waits here until flush or append writes it. Setting it again before that replaces it,
  // so only the last text gets a block.
  handle_->pending_memo[index_] = std::string(text);
  handle_->changed = true;
  return 0;
}

int Field::set_memo_length(std::size_t length) {
  if (type() != 'M') return kErrField;
  std::string m = memo();
  // Cuts the memo or fills it up with blanks, then queues the whole text again as a change, even
  // if the length was already right.
  m.resize(length, ' ');
  return set_memo(m);
}

// ---- Tag ----

namespace {
// A Tag is only a position, looked up anew at each call. After create_index an older Tag object
// describes whichever tag now stands at that position, or becomes invalid when the list is
// shorter.
const detail::TagDef* tag_of(const std::shared_ptr<Handle>& h, int i) {
  if (!h || !h->open || !h->file->index || i < 0 || std::size_t(i) >= h->file->index->tags().size()) return nullptr;
  return &h->file->index->tags()[std::size_t(i)];
}
}  // namespace

bool Tag::valid() const { return tag_of(handle_, index_) != nullptr; }
std::string Tag::name() const {
  auto* t = tag_of(handle_, index_);
  return t ? t->name : std::string();
}
std::string Tag::expression() const {
  auto* t = tag_of(handle_, index_);
  return t ? t->expression : std::string();
}
std::string Tag::filter() const {
  auto* t = tag_of(handle_, index_);
  return t ? t->filter : std::string();
}
bool Tag::unique() const {
  auto* t = tag_of(handle_, index_);
  return t && t->unique;
}
bool Tag::descending() const {
  auto* t = tag_of(handle_, index_);
  return t && t->descending;
}

}  // namespace qv::xbase
