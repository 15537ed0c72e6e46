// The file object a context's handles share: records, the memo store, index upkeep and locks.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <sys/mman.h>
#include <thread>

#include "bytes.h"
#include "engine.h"
#include "kernel/debug.h"
#include "kernel/paths.h"
#include "temp_file.h"

namespace qv::xbase::detail {

std::filesystem::path native_path(std::string_view windows_path, struct ::stat* found) {
  return qv::kernel::to_native(windows_path, nullptr, found);
}

bool take_fault(Context::Impl& ctx, Fault where, int& result) {
  auto& slot = ctx.faults[static_cast<int>(where)];
  if (!slot.armed) return false;
  if (slot.skip > 0) {
    --slot.skip;
    return false;
  }
  slot.armed = false;
  result = slot.result;
  return true;
}

int lock_attempts(Context::Impl& ctx, const OsFile& os, std::uint64_t start, std::uint64_t length) {
  int attempts = ctx.settings.lock_attempts;
  for (int i = 0;; ++i) {
    if (os.try_lock(start, length)) return 0;
    if (attempts > 0 && i + 1 >= attempts) return kLocked;
    std::this_thread::sleep_for(std::chrono::milliseconds(ctx.settings.lock_retry_ms > 0 ? ctx.settings.lock_retry_ms : 1));
  }
}

std::uint64_t* DataFile::bytes_counter() { return ctx ? &ctx->stats.bytes_read : nullptr; }

DataFile::~DataFile() {
  if (map) munmap(const_cast<std::uint8_t*>(map), map_length);
}

bool DataFile::cover(std::uint64_t end) {
  if (end <= map_valid) return true;
  long long size = os.size();
  if (size < 0 || std::uint64_t(size) < end) return false;
  if (std::uint64_t(size) > map_length) {
    // Room for growth, so appends do not remap every time; only bytes up to map_valid are read.
    std::uint64_t want = std::uint64_t(size) + std::max<std::uint64_t>(std::uint64_t(size) / 2, 1u << 20);
    want = (want + 0xFFFF) & ~std::uint64_t(0xFFFF);
    void* m = mmap(nullptr, std::size_t(want), PROT_READ, MAP_SHARED, os.fd(), 0);
    if (m == MAP_FAILED) return false;
    const auto* fresh = static_cast<const std::uint8_t*>(m);
    for (Handle* h : handles)
      if (map && h->view >= map && h->view < map + map_length) h->view = fresh + (h->view - map);
    if (map) munmap(const_cast<std::uint8_t*>(map), map_length);
    map = fresh;
    map_length = std::size_t(want);
  }
  map_valid = std::uint64_t(size);
  return true;
}

const std::uint8_t* DataFile::view_record(std::uint32_t recno) {
  if (recno < 1 || recno > count) return nullptr;
  std::uint64_t end = record_offset(recno) + layout.record_length;
  if (!cover(end)) return nullptr;
  if (std::uint64_t* c = bytes_counter()) *c += layout.record_length;
  return map + record_offset(recno);
}

void DataFile::prefetch_record(std::uint32_t recno) const {
  if (map == nullptr || recno < 1 || recno > count) return;
  const std::uint64_t at = record_offset(recno);
  if (at + layout.record_length > map_valid) return;
  __builtin_prefetch(map + at);  // the deletion flag
  if (fields_read.empty()) {
    const std::uint64_t length = std::min<std::uint64_t>(layout.record_length, 1024);
    for (std::uint64_t off = 64; off < length; off += 64) __builtin_prefetch(map + at + off);
    return;
  }
  // Once rows were read through fields, only those fields: a wide record's few fields read each
  // cost a miss of their own, and asking for more lines than are read crowds out those that are.
  for (std::size_t word = 0; word < fields_read.size(); ++word) {
    for (std::uint64_t bits = fields_read[word]; bits; bits &= bits - 1) {
      const std::size_t index = word * 64 + std::size_t(__builtin_ctzll(bits));
      if (index >= layout.fields.size()) break;
      const FieldLayout& f = layout.fields[index];
      const std::uint64_t first = at + std::uint64_t(f.offset), last = first + std::uint64_t(f.width) - 1;
      for (std::uint64_t line = first / 64; line <= last / 64; ++line) __builtin_prefetch(map + line * 64);
    }
  }
}

int DataFile::refresh_count() {
  if (count_unwritten) return 0;  // this process appends, and the header shows its count later
  settle_dead_writer();
  std::uint8_t b[4];
  if (map && map_valid >= 8) {
    std::memcpy(b, map + 4, 4);
  } else if (os.read_at(4, b, 4, bytes_counter()) != 4) {
    return kErrRead;
  }
  std::uint32_t n = get_le32(b);
  if (n == count) return 0;
  // Another writer changed the count, and may have cut the file: the mapping reads no further
  // than the file holds now.
  long long size = os.size();
  if (size < 0) return kErrRead;
  map_valid = std::min<std::uint64_t>(map_valid, std::uint64_t(size));
  std::uint64_t need = layout.header_length + std::uint64_t(n) * layout.record_length;
  if (cover(need)) {
    count = n;
    return 0;
  }
  // A count beyond the file's bytes comes from damage: keep the rows that are really there.
  std::uint64_t room = std::uint64_t(size) > layout.header_length
                           ? (std::uint64_t(size) - layout.header_length) / layout.record_length
                           : 0;
  count = std::uint32_t(std::min<std::uint64_t>(n, room));
  return 0;
}

int DataFile::write_count(std::uint32_t n) {
  std::uint8_t head[8];
  stamp_date(head + 1);
  put_le32(head + 4, n);
  if (!os.write_at(1, head + 1, 7)) return kErrWrite;
  count = n;
  count_unwritten = false;
  return 0;
}

// An append writes its row and the end mark after it in one write, and the header's count after
// that; under a held index change the count only when the hold ends. A writer that died on the
// way leaves whole rows past the count: each starts with its deletion flag, and is followed by
// the end mark, or by the flag of a row written after it. The first row without either, or
// cut short, ends them. Rows from a live writer are never taken in: every writer of the index
// holds its change lock while it appends, and a writer without the index holds the append lock,
// which this takes (or its own handle holds) for the header's new count.
int DataFile::take_in_uncounted_rows() {
  if (read_only || count_unwritten) return 0;
  std::uint8_t b[4];
  if (os.read_at(4, b, 4, bytes_counter()) != 4) return kErrRead;
  const std::uint32_t counted = get_le32(b);
  const long long size = os.size();
  if (size < 0) return kErrRead;
  const std::uint64_t rl = layout.record_length;
  auto whole = [&](std::uint32_t recno) {
    const std::uint64_t at = record_offset(recno);
    if (at + rl >= std::uint64_t(size)) return false;
    const std::uint8_t flag = map[at], after = map[at + rl];
    return (flag == ' ' || flag == '*') && (after == 0x1A || after == ' ' || after == '*');
  };
  if (counted >= 0xFFFFFFFEu || record_offset(counted + 1) + rl >= std::uint64_t(size)) return 0;
  if (!cover(std::uint64_t(size))) return kErrRead;
  std::uint32_t n = counted;
  while (n < 0xFFFFFFFEu && whole(n + 1)) ++n;
  if (n == counted) return 0;
  const bool own = file_owner != nullptr || append_owner != nullptr;
  if (!own && !os.try_lock(kLockBase, 1)) return kLocked;
  const int rc = write_count(n);
  if (!own) os.unlock(kLockBase, 1);
  return rc;
}

// Outside every read and change of the index: a mark on it that no live writer holds is a dead
// writer's, whose uncounted rows are taken in now (the index is rebuilt at its next access).
void DataFile::settle_dead_writer() {
  if (read_only || !index || !index->marked_in_head() || index->in_mutation() || index->reading()) return;
  if (index->try_lock_change() != 0) return;
  if (index->interrupted()) take_in_uncounted_rows();
  index->unlock_change();
}

int DataFile::read_record(std::uint32_t recno, std::uint8_t* out) {
  if (recno < 1 || recno > count) return kErrState;
  long long n = os.read_at(record_offset(recno), out, layout.record_length, bytes_counter());
  return n == layout.record_length ? 0 : kErrRead;
}

void key_bytes(const TagDef& def, const Value& v, std::vector<std::uint8_t>& out) {
  out.assign(def.entry_size(), 0);
  switch (def.key_type) {
    case 'N':
      encode_number(v.num, out.data());
      break;
    case 'L':
      out[0] = v.log ? 'T' : 'F';
      break;
    default: {
      std::size_t n = std::min<std::size_t>(v.str.size(), def.key_length);
      std::memcpy(out.data(), v.str.data(), n);
      std::memset(out.data() + n, ' ', def.key_length - n);
    }
  }
  if (def.descending)
    for (std::size_t i = 0; i < def.key_length; ++i) out[i] = std::uint8_t(~out[i]);
}

bool DataFile::make_entry(int tag, const std::uint8_t* rec, std::uint32_t recno, std::vector<std::uint8_t>& out) {
  const TagDef& def = index->tags()[std::size_t(tag)];
  CompiledTag& ct = tags[std::size_t(tag)];
  EvalEnv env;
  env.subject = rec;
  env.subject_recno = recno;
  if (ct.filter && !ct.filter->eval(env).log) {
    out.clear();
    return false;
  }
  key_bytes(def, ct.key->eval(env), out);
  put_be32(out.data() + def.key_length, recno);
  return true;
}

namespace {

// Resolves the names of a tag's key or filter against the table's own fields.
class SubjectBinder : public Binder {
 public:
  SubjectBinder(const TableLayout& layout, const std::string& base) : layout_(layout), base_(base) {}
  int field(std::string_view alias, std::string_view name, std::unique_ptr<Node>& out) override {
    if (!alias.empty() && !qv::kernel::equal_nocase(alias, base_)) return kErrField;
    int i = layout_.find(name);
    if (i < 0) return kErrField;
    if (layout_.fields[std::size_t(i)].type == 'M') return kErrType;
    out = make_subject_field(layout_.fields[std::size_t(i)], i);
    return 0;
  }
  int calc(std::string_view, std::unique_ptr<Node>&) override { return kErrCalc; }
  int deleted(std::unique_ptr<Node>& out) override {
    out = make_deleted(nullptr);
    return 0;
  }
  int recno(std::unique_ptr<Node>& out) override {
    out = make_recno(nullptr);
    return 0;
  }

 private:
  const TableLayout& layout_;
  const std::string& base_;
};

}  // namespace

int DataFile::compile_tags(const std::vector<TagDef>& defs, std::vector<CompiledTag>& out, std::vector<TagDef>* typed) {
  out.clear();
  SubjectBinder binder(layout, base);
  for (std::size_t i = 0; i < defs.size(); ++i) {
    CompiledTag ct;
    if (int rc = compile(defs[i].expression, binder, ct.key)) return rc;
    if (!defs[i].filter.empty()) {
      if (int rc = compile(defs[i].filter, binder, ct.filter)) return rc;
      if (ct.filter->type != 'L') return kErrType;
    }
    char type = ct.key->type == 'N' ? 'N' : ct.key->type == 'L' ? 'L' : 'C';
    int length = type == 'N' ? 8 : type == 'L' ? 1 : ct.key->width;
    if (length < 1 || length > kMaxKeyLength) return kErrType;
    if (typed) {
      (*typed)[i].key_type = type;
      (*typed)[i].key_length = std::uint16_t(length);
    } else if (defs[i].key_type != type || defs[i].key_length != length) {
      return kErrFormat;
    }
    out.push_back(std::move(ct));
  }
  return 0;
}

const FileEnv* DataFile::env() const { return ctx ? &ctx->env : nullptr; }

void DataFile::attach_index() {
  index.reset();
  tags.clear();
  auto f = std::make_unique<IndexFile>();
  f->set_env(env());
  if (f->open(index_path, !read_only, nullptr) != 0) return;
  std::vector<CompiledTag> compiled;
  if (compile_tags(f->tags(), compiled, nullptr) != 0) return;
  index = std::move(f);
  tags = std::move(compiled);
  tags_version = index->tags_version();
}

bool DataFile::index_behind() const { return index->interrupted() || index->header().table_count != count; }

// Another process may have made the index anew with other tags.
int DataFile::sync_tags() {
  if (index->tags_version() == tags_version) return 0;
  std::vector<CompiledTag> compiled;
  if (int rc = compile_tags(index->tags(), compiled, nullptr)) return rc;
  tags = std::move(compiled);
  tags_version = index->tags_version();
  return 0;
}

int DataFile::lock_current_index() {
  if (int rc = index->lock_change()) return rc;
  int rc = refresh_count();
  if (!rc && index->interrupted()) rc = take_in_uncounted_rows();
  if (!rc) rc = index_behind() ? rebuild_locked() : sync_tags();
  if (rc) index->abort_mutation();
  return rc;
}

int DataFile::begin_index_change() {
  if (index->held()) return 0;  // the held change is open and marked; its count is ours
  if (int rc = lock_current_index()) return rc;
  if (int rc = index->mark()) {
    index->abort_mutation();
    return rc;
  }
  return 0;
}

int DataFile::hold_index() {
  if (read_only) return kErrReadOnly;
  if (!index) attach_index();
  if (!index_usable() || index->held()) return 0;
  if (int rc = begin_index_change()) return rc;
  index->hold();
  return 0;
}

int DataFile::release_index() {
  // The count goes out before the index is finished: an index that counts rows the header does
  // not would be taken as lagging and made anew without them. The mark stays when it fails.
  if (count_unwritten)
    if (int rc = write_count(count)) {
      if (index && index->held()) index->abort_mutation();
      return rc;
    }
  return index && index->held() ? index->release_hold() : 0;
}

int DataFile::recover_index() {
  if (read_only) return kErrStale;
  // Every other change of the index is made under a lock of the table (a record, the append or
  // the file lock); a rebuild by a reader holds the table's rebuild byte, so that a holder of
  // the file lock sees the index stand still. A handle of this context holding the file lock
  // (or that byte as its record) holds it already, and its lock must not be released here.
  const bool own = file_owner != nullptr || record_owner.count(std::uint32_t(kRebuildLock - kLockBase)) != 0;
  if (!own)
    if (int rc = os.wait_lock(kRebuildLock, 1)) return rc;
  int rc = lock_current_index();
  if (!rc) index->unlock_change();
  if (!own) os.unlock(kRebuildLock, 1);
  if (rc) return rc;
  for (Handle* h : handles) h->cursor = {};
  return 0;
}

IndexRead::IndexRead(DataFile& f) {
  // Under this context's file lock of the table no other process changes the index (see
  // recover_index); one that shows, unmarked, the directory and the count this process holds is
  // read as it is, without its lock.
  if (f.file_owner && f.refresh_count() == 0 && f.tags_version == f.index->tags_version() &&
      f.index->settled_as_cached(f.count))
    return;
  // Another process may append past the index again between a rebuild and the read after it:
  // the read tries again until the context's wait for another process's change has passed.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(f.ctx ? std::max(0, f.ctx->settings.change_wait_ms) : 0);
  for (int attempt = 0;; ++attempt) {
    guard_.emplace(*f.index);
    status_ = guard_->status();
    if (status_ || !guard_->outermost()) return;
    status_ = f.refresh_count();
    if (!status_) status_ = f.sync_tags();
    if (!status_ && f.index_behind()) status_ = kErrStale;
    if (status_ != kErrStale || f.read_only || (attempt > 0 && std::chrono::steady_clock::now() >= deadline)) return;
    // The shared lock goes first: two readers that both found the index lagging must not wait
    // for each other's upgrade.
    guard_.reset();
    if ((status_ = f.recover_index()) != 0) return;
  }
}

namespace {

// One tag's entries during a rebuild: up to `room` of them in memory in record order, the rest
// already written to the scratch file as sorted runs.
struct TagSort {
  const TagDef* def = nullptr;
  std::size_t es = 0;
  std::vector<std::uint8_t> buffer;
  struct Run {
    std::uint64_t offset;
    std::uint64_t count;
  };
  std::vector<Run> runs;
  std::size_t count() const { return buffer.size() / es; }
};

std::vector<std::uint32_t> sorted_order(const TagSort& t) {
  std::vector<std::uint32_t> order(t.count());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = std::uint32_t(i);
  const std::uint8_t* base = t.buffer.data();
  const std::size_t es = t.es;
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return std::memcmp(base + std::size_t(a) * es, base + std::size_t(b) * es, es) < 0;
  });
  return order;
}

// A tag's entries in order: from memory, or merged from its runs. A unique tag keeps the first row
// of each key.
class SortedEntries : public EntrySource {
 public:
  SortedEntries(TagSort& t, OsFile* scratch, std::size_t room, std::uint64_t* counter)
      : t_(t), scratch_(scratch), counter_(counter) {
    if (t_.runs.empty()) {
      order_ = sorted_order(t_);
      return;
    }
    std::size_t per_run = std::max<std::size_t>(1, std::min(room / t_.runs.size(), (std::size_t(64) << 10) / t_.es));
    for (const auto& r : t_.runs) readers_.push_back({r.offset, r.count, {}, 0, per_run});
  }

  int next(const std::uint8_t*& e) override {
    for (;;) {
      if (int rc = step(e)) return rc;
      if (!e || !t_.def->unique) break;
      if (have_last_ && std::memcmp(last_.data(), e, t_.def->key_length) == 0) continue;
      break;
    }
    if (e && t_.def->unique) {
      last_.assign(e, e + t_.es);
      have_last_ = true;
    }
    return 0;
  }

 private:
  struct Reader {
    std::uint64_t offset, left;
    std::vector<std::uint8_t> chunk;
    std::size_t at;
    std::size_t per_read;
    const std::uint8_t* head() const { return chunk.data() + at; }
  };

  // Orders the heap with the smallest head entry first.
  auto later() {
    return [this](std::size_t a, std::size_t b) {
      return std::memcmp(readers_[a].head(), readers_[b].head(), t_.es) > 0;
    };
  }

  int fill(Reader& r) {
    std::size_t n = std::size_t(std::min<std::uint64_t>(r.left, r.per_read));
    r.chunk.resize(n * t_.es);
    r.at = 0;
    if (!n) return 0;
    if (scratch_->read_at(r.offset, r.chunk.data(), r.chunk.size(), counter_) != static_cast<long long>(r.chunk.size()))
      return kErrRead;
    r.offset += r.chunk.size();
    r.left -= n;
    return 0;
  }

  int step(const std::uint8_t*& e) {
    e = nullptr;
    if (t_.runs.empty()) {
      if (pos_ < order_.size()) e = t_.buffer.data() + std::size_t(order_[pos_++]) * t_.es;
      return 0;
    }
    if (!started_) {
      started_ = true;
      for (std::size_t i = 0; i < readers_.size(); ++i) {
        if (int rc = fill(readers_[i])) return rc;
        if (!readers_[i].chunk.empty()) heap_.push_back(i);
      }
      std::make_heap(heap_.begin(), heap_.end(), later());
    } else if (!heap_.empty()) {
      // The entry handed out last is consumed now: the caller has copied it.
      std::pop_heap(heap_.begin(), heap_.end(), later());
      Reader& r = readers_[heap_.back()];
      r.at += t_.es;
      if (r.at >= r.chunk.size())
        if (int rc = fill(r)) return rc;
      if (r.chunk.empty()) heap_.pop_back();
      else std::push_heap(heap_.begin(), heap_.end(), later());
    }
    if (!heap_.empty()) e = readers_[heap_.front()].head();
    return 0;
  }

  TagSort& t_;
  OsFile* scratch_;
  std::uint64_t* counter_;
  std::vector<std::uint32_t> order_;
  std::size_t pos_ = 0;
  std::vector<Reader> readers_;
  std::vector<std::size_t> heap_;
  bool started_ = false;
  std::vector<std::uint8_t> last_;
  bool have_last_ = false;
};

}  // namespace

// Keys of every row, read in large runs of rows. Each tag keeps at most `room` entries in memory,
// `room` chosen so that all of them together with one sort order fit the context's budget.
int DataFile::fill_index() {
  const std::size_t n_tags = tags.size();
  if (n_tags == 0) return 0;
  std::vector<TagSort> sorts(n_tags);
  std::size_t per_entry = 0;
  for (std::size_t t = 0; t < n_tags; ++t) {
    sorts[t].def = &index->tags()[t];
    sorts[t].es = sorts[t].def->entry_size();
    per_entry += sorts[t].es + 4;
  }
  std::size_t budget = std::max<std::size_t>(ctx ? ctx->settings.sort_memory : 0, std::size_t(64) << 10);
  const std::size_t room = std::max<std::size_t>(1, budget / per_entry);
  for (auto& s : sorts) s.buffer.reserve(std::min<std::size_t>(room, count) * s.es);
  TempFile scratch;
  std::uint64_t scratch_end = 0;
  std::uint64_t* peak = ctx ? &ctx->stats.sort_peak : nullptr;
  auto note_peak = [&](std::size_t extra) {
    std::size_t held = extra;
    for (const auto& s : sorts) held += s.buffer.size();
    if (peak && held > *peak) *peak = held;
  };
  auto spill = [&](TagSort& s) -> int {
    if (s.buffer.empty()) return 0;
    if (!scratch.file().is_open())
      if (int rc = scratch.make_anonymous(index_path, env())) return rc;
    std::vector<std::uint32_t> order = sorted_order(s);
    note_peak(order.size() * 4);
    std::vector<std::uint8_t> out;
    out.reserve(std::min<std::size_t>(s.buffer.size(), std::size_t(64) << 10));
    std::uint64_t at = scratch_end;
    for (std::uint32_t i : order) {
      const std::uint8_t* p = s.buffer.data() + std::size_t(i) * s.es;
      out.insert(out.end(), p, p + s.es);
      if (out.size() + s.es > out.capacity()) {
        if (!scratch.file().write_at(at, out.data(), out.size())) return kErrWrite;
        at += out.size();
        out.clear();
      }
    }
    if (!out.empty() && !scratch.file().write_at(at, out.data(), out.size())) return kErrWrite;
    s.runs.push_back({scratch_end, s.count()});
    scratch_end += s.buffer.size();
    s.buffer.clear();
    return 0;
  };
  const std::size_t rl = layout.record_length;
  const std::uint32_t per_read = std::uint32_t(std::max<std::size_t>(1, (1u << 20) / rl));
  std::vector<std::uint8_t> rows(std::size_t(std::min<std::uint32_t>(per_read, std::max<std::uint32_t>(count, 1))) * rl);
  std::vector<std::uint8_t> e;
  for (std::uint32_t r = 1; r <= count; r += per_read) {
    std::uint32_t take = std::min<std::uint32_t>(per_read, count - r + 1);
    if (os.read_at(record_offset(r), rows.data(), std::size_t(take) * rl, bytes_counter()) !=
        static_cast<long long>(std::size_t(take) * rl))
      return kErrRead;
    for (std::uint32_t k = 0; k < take; ++k)
      for (std::size_t t = 0; t < n_tags; ++t) {
        if (!make_entry(int(t), rows.data() + std::size_t(k) * rl, r + k, e)) continue;
        TagSort& s = sorts[t];
        if (s.count() >= room)
          if (int rc = spill(s)) return rc;
        s.buffer.insert(s.buffer.end(), e.begin(), e.end());
      }
    if (r > count - take) break;  // the last rows: r + per_read would wrap
  }
  note_peak(0);
  for (std::size_t t = 0; t < n_tags; ++t) {
    TagSort& s = sorts[t];
    if (!s.runs.empty())
      if (int rc = spill(s)) return rc;
    if (s.runs.empty()) note_peak(s.count() * 4);
    SortedEntries source(s, &scratch.file(), room, bytes_counter());
    if (int rc = index->build(int(t), source)) return rc;
    s.buffer = {};
  }
  return 0;
}

// Under the change lock: the index made anew from its own tag list and every row. A failure
// leaves the mark set, so that a later access tries again.
int DataFile::rebuild_locked() {
  try {
    std::vector<TagDef> defs = index->tags();
    std::vector<CompiledTag> compiled;
    if (int rc = compile_tags(defs, compiled, &defs)) return rc;
    if (int rc = index->reset(defs, count)) return rc;
    tags = std::move(compiled);
    tags_version = index->tags_version();
    if (int rc = fill_index()) return rc;
    return index->finish(count);
  } catch (const std::bad_alloc&) {
    return kErrMemory;
  }
}

int DataFile::build_index(std::vector<TagDef> defs, const std::filesystem::path& where) {
  try {
    std::vector<CompiledTag> compiled;
    if (int rc = compile_tags(defs, compiled, &defs)) return rc;
    if (int rc = refresh_count()) return rc;
    auto f = std::make_unique<IndexFile>();
    f->set_env(env());
    if (int rc = f->create(where, defs, count)) {
      f->abort_mutation();
      return rc;
    }
    index = std::move(f);
    tags = std::move(compiled);
    tags_version = index->tags_version();
    int rc = fill_index();
    if (!rc) rc = index->end_mutation(count);
    if (rc) index->abort_mutation();
    return rc;
  } catch (const std::bad_alloc&) {
    if (index) index->abort_mutation();
    return kErrMemory;
  }
}

void DataFile::update_tag_flags() {
  if (read_only) return;
  std::vector<std::uint8_t> flags(layout.fields.size(), 0);
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    bool tagged = false;
    if (index)
      for (const TagDef& t : index->tags()) tagged = tagged || t.name == layout.fields[i].name;
    layout.fields[i].tag_flag = tagged;
    std::uint8_t b = tagged ? 1 : 0;
    os.write_at(kHeaderPrefix + 32 * i + 31, &b, 1);
    if (kHeaderPrefix + 32 * i + 31 < header_image.size()) header_image[kHeaderPrefix + 32 * i + 31] = b;
  }
}

int DataFile::store(std::uint32_t recno, const std::uint8_t* rec) {
  if (read_only) return kErrReadOnly;
  // An index that another process made after this one opened the table is kept up too.
  if (!index) attach_index();
  // The keys to replace are those of the row as it is on disk now (the writer holds its lock),
  // not as the writer once read it: another handle may have changed it since.
  std::vector<std::uint8_t> disk(layout.record_length);
  if (int rc = read_record(recno, disk.data())) return rc;
  const std::uint8_t* before = disk.data();
  struct Change {
    int tag;
    std::vector<std::uint8_t> old_entry, new_entry;
    bool had, has;
  };
  std::vector<Change> changes;
  auto find_changes = [&] {
    changes.clear();
    if (!index_usable()) return;
    for (std::size_t t = 0; t < tags.size(); ++t) {
      Change c{int(t), {}, {}, false, false};
      c.had = make_entry(int(t), before, recno, c.old_entry);
      c.has = make_entry(int(t), rec, recno, c.new_entry);
      if (c.had != c.has || (c.had && c.old_entry != c.new_entry)) changes.push_back(std::move(c));
    }
  };
  find_changes();
  if (changes.empty()) return os.write_at(record_offset(recno), rec, layout.record_length) ? 0 : kErrWrite;
  if (int rc = begin_index_change()) return rc;
  find_changes();  // the tags may have been made anew meanwhile
  if (!os.write_at(record_offset(recno), rec, layout.record_length)) {
    index->abort_mutation();
    return kErrWrite;
  }
  for (Change& c : changes) {
    const TagDef& def = index->tags()[std::size_t(c.tag)];
    int rc = 0;
    if (c.had) rc = index->erase(c.tag, c.old_entry.data());
    if (!rc && c.has) {
      bool skip = false;
      if (def.unique) {
        std::vector<std::uint8_t> low(c.new_entry.begin(), c.new_entry.end());
        std::memset(low.data() + def.key_length, 0, 4);
        IndexFile::Cursor cur;
        rc = index->lower_bound(c.tag, low.data(), cur);
        const std::uint8_t* at = rc ? nullptr : index->entry(c.tag, cur);
        skip = at && std::memcmp(at, low.data(), def.key_length) == 0;
      }
      if (!rc && !skip) rc = index->insert(c.tag, c.new_entry.data());
    }
    if (rc) {
      index->abort_mutation();
      return rc;
    }
  }
  return index->end_mutation(count);
}

int DataFile::append(const std::uint8_t* rec, std::uint32_t& recno) {
  if (read_only) return kErrReadOnly;
  if (!index) attach_index();
  bool indexed = index_usable();
  if (indexed) {
    if (int rc = begin_index_change()) return rc;
  } else if (int rc = refresh_count()) {
    return rc;
  }
  auto fail = [&](int rc) {
    if (indexed) index->abort_mutation();
    return rc;
  };
  auto refuse = [&](int rc) {
    if (indexed) {
      index->finish(count);  // nothing changed: our own mark goes again
      index->unlock_change();
    }
    return rc;
  };
  // Record numbers stay below 0xFFFFFFFF, so that the count after the append never wraps.
  if (count >= 0xFFFFFFFEu) return refuse(kErrFull);
  std::uint32_t r = count + 1;
  // A file cut short since it was opened no longer holds the rows it counts: a row written after
  // them would leave a hole of zero bytes read as rows. The damage is told and left as it is.
  const long long size = os.size();
  if (size < 0) return refuse(kErrRead);
  if (std::uint64_t(size) < record_offset(r)) {
    map_valid = std::min<std::uint64_t>(map_valid, std::uint64_t(size));
    const std::string note = "xbase: " + native.string() + ": cut short: its " + std::to_string(size) +
                             " bytes no longer hold the " + std::to_string(count) +
                             " rows it counts; nothing is appended\n";
    OutputDebugStringA(note.c_str());
    return refuse(kErrFormat);
  }
  // The row and the end mark first, the count last: an interrupted append leaves the rows before
  // it as they were and the new bytes beyond the count.
  static constexpr std::uint8_t kEnd = 0x1A;
  const OsFile::Piece row[] = {{rec, layout.record_length}, {&kEnd, 1}};
  if (!os.write_pieces(record_offset(r), row)) return fail(kErrWrite);
  // The mapping, where it reaches, shows the new row without asking the file's size again.
  const std::uint64_t end = record_offset(r) + layout.record_length + 1;
  if (map && end <= map_length) map_valid = std::max(map_valid, end);
  // Under a held index change the header's count is written when the hold ends: the index is
  // marked until then, and whoever next finds that mark takes in the rows past the count.
  if (indexed && index->held()) {
    count = r;
    count_unwritten = true;
  } else if (int rc = write_count(r)) {
    return fail(rc);
  }
  if (indexed) {
    std::vector<std::uint8_t> e;
    for (std::size_t t = 0; t < tags.size(); ++t) {
      if (!make_entry(int(t), rec, r, e)) continue;
      const TagDef& def = index->tags()[t];
      if (def.unique) {
        std::vector<std::uint8_t> low(e);
        std::memset(low.data() + def.key_length, 0, 4);
        IndexFile::Cursor cur;
        if (int rc = index->lower_bound(int(t), low.data(), cur)) return fail(rc);
        const std::uint8_t* at = index->entry(int(t), cur);
        if (at && std::memcmp(at, low.data(), def.key_length) == 0) continue;
      }
      if (int rc = index->insert(int(t), e.data())) return fail(rc);
    }
    if (int rc = index->end_mutation(count)) return rc;
  }
  recno = r;
  return 0;
}

}  // namespace qv::xbase::detail
