// The file object a context's handles share: records, the memo store, index upkeep and locks.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <sys/mman.h>
#include <thread>

#include "bytes.h"
#include "engine.h"
#include "kernel/paths.h"

namespace qv::xbase::detail {

std::filesystem::path native_path(std::string_view windows_path) { return qv::kernel::to_native(windows_path); }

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

int DataFile::refresh_count() {
  std::uint8_t b[4];
  if (map && map_valid >= 8) {
    std::memcpy(b, map + 4, 4);
  } else if (os.read_at(4, b, 4, bytes_counter()) != 4) {
    return kErrRead;
  }
  std::uint32_t n = get_le32(b);
  if (n == count) return 0;
  std::uint64_t need = layout.header_length + std::uint64_t(n) * layout.record_length;
  if (n < count || cover(need)) {
    count = n;
    return 0;
  }
  // A count beyond the file's bytes comes from damage: keep the rows that are really there.
  long long size = os.size();
  if (size < 0) return kErrRead;
  std::uint64_t room = std::uint64_t(size) > layout.header_length
                           ? (std::uint64_t(size) - layout.header_length) / layout.record_length
                           : 0;
  count = std::uint32_t(std::min<std::uint64_t>(n, room));
  return 0;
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

void DataFile::attach_index() {
  index.reset();
  tags.clear();
  index_stale = false;
  auto f = std::make_unique<IndexFile>();
  if (f->open(index_path, !read_only, bytes_counter()) != 0) return;
  std::vector<CompiledTag> compiled;
  if (compile_tags(f->tags(), compiled, nullptr) != 0) return;
  {
    IndexFile::ReadGuard guard(*f);
    if (guard.status()) return;
    if (refresh_count() != 0) return;
    index_stale = (f->header().flags & 1) || f->header().table_count != count;
  }
  index = std::move(f);
  tags = std::move(compiled);
}

int DataFile::build_index(std::vector<TagDef> defs) {
  std::vector<CompiledTag> compiled;
  if (int rc = compile_tags(defs, compiled, &defs)) return rc;
  auto f = std::make_unique<IndexFile>();
  if (int rc = refresh_count()) return rc;
  if (int rc = f->create(index_path, defs, count)) {
    f->abort_mutation();
    return rc;
  }
  index = std::move(f);
  tags = std::move(compiled);
  index_stale = false;
  // Keys of every row, in record order, read in large runs.
  const std::size_t n_tags = tags.size();
  std::vector<std::vector<std::uint8_t>> entries(n_tags);
  std::vector<std::size_t> counts(n_tags, 0);
  const std::size_t rl = layout.record_length;
  const std::uint32_t per_run = std::uint32_t(std::max<std::size_t>(1, (1u << 20) / rl));
  std::vector<std::uint8_t> run(std::size_t(per_run) * rl);
  std::vector<std::uint8_t> e;
  for (std::uint32_t r = 1; r <= count; r += per_run) {
    std::uint32_t take = std::min<std::uint32_t>(per_run, count - r + 1);
    if (os.read_at(record_offset(r), run.data(), std::size_t(take) * rl, bytes_counter()) !=
        static_cast<long long>(std::size_t(take) * rl)) {
      index->abort_mutation();
      return kErrRead;
    }
    for (std::uint32_t k = 0; k < take; ++k)
      for (std::size_t t = 0; t < n_tags; ++t)
        if (make_entry(int(t), run.data() + std::size_t(k) * rl, r + k, e)) {
          entries[t].insert(entries[t].end(), e.begin(), e.end());
          ++counts[t];
        }
  }
  for (std::size_t t = 0; t < n_tags; ++t) {
    const TagDef& def = index->tags()[t];
    const std::size_t es = def.entry_size();
    // Sort entry indexes, then lay the entries out in order.
    std::vector<std::uint32_t> order(counts[t]);
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = std::uint32_t(i);
    const std::uint8_t* base_ptr = entries[t].data();
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return std::memcmp(base_ptr + std::size_t(a) * es, base_ptr + std::size_t(b) * es, es) < 0;
    });
    std::vector<std::uint8_t> sorted;
    sorted.reserve(entries[t].size());
    std::size_t kept = 0;
    for (std::uint32_t i : order) {
      const std::uint8_t* p = base_ptr + std::size_t(i) * es;
      if (def.unique && kept && std::memcmp(sorted.data() + (kept - 1) * es, p, def.key_length) == 0) continue;
      sorted.insert(sorted.end(), p, p + es);
      ++kept;
    }
    entries[t].clear();
    entries[t].shrink_to_fit();
    if (int rc = index->build(int(t), sorted, kept)) {
      index->abort_mutation();
      return rc;
    }
  }
  return index->end_mutation(count);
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
  }
}

int DataFile::store(std::uint32_t recno, const std::uint8_t* rec) {
  if (read_only) return kErrReadOnly;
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
  if (index_usable()) {
    for (std::size_t t = 0; t < tags.size(); ++t) {
      Change c{int(t), {}, {}, false, false};
      c.had = make_entry(int(t), before, recno, c.old_entry);
      c.has = make_entry(int(t), rec, recno, c.new_entry);
      if (c.had != c.has || (c.had && c.old_entry != c.new_entry)) changes.push_back(std::move(c));
    }
  }
  if (changes.empty()) return os.write_at(record_offset(recno), rec, layout.record_length) ? 0 : kErrWrite;
  if (int rc = index->begin_mutation()) return rc;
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
  bool indexed = index_usable();
  if (indexed) {
    if (int rc = index->begin_mutation()) return rc;
  }
  auto fail = [&](int rc) {
    if (indexed) index->abort_mutation();
    return rc;
  };
  if (int rc = refresh_count()) return fail(rc);
  if (count == 0xFFFFFFFEu) return fail(kErrWrite);
  std::uint32_t r = count + 1;
  // The row and the end mark first, the count last: an interrupted append leaves the rows before
  // it as they were and the new bytes beyond the count.
  std::vector<std::uint8_t> out(rec, rec + layout.record_length);
  out.push_back(0x1A);
  if (!os.write_at(record_offset(r), out.data(), out.size())) return fail(kErrWrite);
  std::uint8_t head[8];
  stamp_date(head + 1);
  put_le32(head + 4, r);
  if (!os.write_at(1, head + 1, 7)) return fail(kErrWrite);
  count = r;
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
