// Relations: composite rows of a master and nested slaves, the query over them, a stable sort,
// and the answer of tagged-field comparisons through the master's tags instead of a scan.
#include "xbase/relation.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "bytes.h"
#include "engine.h"

namespace qv::xbase {

using detail::Handle;
using detail::IndexFile;
using detail::Node;
using detail::NodeKind;

// How many rows ahead a sorted walk asks for its master's record.
constexpr std::ptrdiff_t kPrefetchRows = 8;

struct Relation::Impl {
  struct Member {
    int parent = -1;
    std::shared_ptr<Handle> table;
    std::unique_ptr<Node> join;  // over the parent's row
    int tag = -1;                // in the slave's index
    int type = kRelateExact;
  };
  std::vector<Member> members;
  std::unique_ptr<Node> query;
  std::unique_ptr<Node> sort;
  bool refused = false;
  std::vector<Handle*> locked;  // handles whose file lock this relation took

  // The walk. A composite row is one record number per member (0 = blank slave), stored flat:
  // row i is rows[i * width() ...].
  using Row = std::vector<std::uint32_t>;
  bool started = false;
  std::vector<std::uint32_t> masters;  // master records to visit, in order
  std::vector<std::uint32_t> rows;     // sorted walk: every row; else the current master's rows
  std::size_t width() const { return members.size(); }
  std::ptrdiff_t row_count() const { return std::ptrdiff_t(rows.size() / members.size()); }
  const std::uint32_t* row(std::ptrdiff_t i) const { return rows.data() + std::size_t(i) * members.size(); }
  std::ptrdiff_t master_at = -1;
  std::ptrdiff_t row_at = -1;
  bool sorted = false;
  bool at_end = false;
  std::uint64_t examined = 0;
  int error = 0;

  Handle& master() { return *members[0].table; }
  bool alive() const {
    for (const Member& m : members)
      if (!m.table->open) return false;
    return true;
  }

  int position(Handle& h, std::uint32_t r) {
    if (r == 0) {
      if (int rc = h.leave_row()) return rc;
      h.set_blank();
      h.recno = 0;
      h.eof = false;
      h.bof = false;
      h.blank_row = true;
      return 0;
    }
    if (h.recno == r && !h.blank_row && !h.eof && !h.appending) return 0;
    if (int rc = h.leave_row()) return rc;
    return h.load(r);
  }

  int position_row(const std::uint32_t* r) {
    for (std::size_t i = 0; i < members.size(); ++i)
      if (int rc = position(*members[i].table, r[i])) return rc;
    return 0;
  }

  // Records of the slave's tag whose key equals the join value of the parent's current row.
  int matches(Member& m, std::vector<std::uint32_t>& out) {
    out.clear();
    detail::DataFile& f = *m.table->file;
    if (!f.index_usable() || m.tag < 0 || std::size_t(m.tag) >= f.tags.size()) return kErrTag;
    detail::EvalEnv env;
    const detail::Value& v = m.join->eval(env);
    if (env.error) return env.error;
    const detail::TagDef& def = f.index->tags()[std::size_t(m.tag)];
    std::vector<std::uint8_t> key;
    detail::key_bytes(def, v, key);
    detail::IndexRead guard(f);
    if (guard.status()) return guard.status();
    if (int rc = f.refresh_count()) return rc;
    IndexFile::Cursor c;
    if (int rc = f.index->lower_bound(m.tag, key.data(), c)) return rc;
    while (c.page) {
      const std::uint8_t* e = f.index->entry(m.tag, c);
      if (!e || std::memcmp(e, key.data(), def.key_length) != 0) break;
      std::uint32_t r = detail::get_be32(e + def.key_length);
      if (r >= 1 && r <= f.count) out.push_back(r);
      if (m.type == kRelateExact && !out.empty()) break;
      if (int rc = f.index->next(m.tag, c)) return rc;
    }
    return 0;
  }

  int qualifies(bool& yes) {
    ++examined;
    if (Context::Impl* ctx = master().ctx) ++ctx->stats.rows_examined;
    yes = true;
    if (!query) return 0;
    detail::EvalEnv env;
    yes = query->eval(env).log;
    return env.error;
  }

  // The composite rows of the master row now current, in join order, that pass the query.
  int expand(std::size_t i, Row& row, std::vector<std::uint32_t>& out) {
    if (i == members.size()) {
      bool yes = false;
      if (int rc = qualifies(yes)) return rc;
      if (yes) out.insert(out.end(), row.begin(), row.end());
      return 0;
    }
    Member& m = members[i];
    std::vector<std::uint32_t> found;
    if (int rc = matches(m, found)) return rc;
    if (found.empty()) found.push_back(0);
    for (std::uint32_t r : found) {
      if (int rc = position(*m.table, r)) return rc;
      row[i] = r;
      if (int rc = expand(i + 1, row, out)) return rc;
    }
    return 0;
  }

  // Appends the qualifying composite rows of master record r.
  int rows_of_master(std::uint32_t r, std::vector<std::uint32_t>& out) {
    if (int rc = position(master(), r)) return rc;
    scratch.assign(members.size(), 0);
    scratch[0] = r;
    return expand(1, scratch, out);
  }
  Row scratch;

  int candidates(const Node& n, std::vector<std::uint32_t>& out, int depth);
  int compare_candidates(const Node& n, std::vector<std::uint32_t>& out);
  std::vector<std::uint8_t> key_scratch;  // the key a comparison looks up

  int start() {
    started = true;
    sorted = false;
    at_end = false;
    rows.clear();
    masters.clear();
    master_at = row_at = -1;
    examined = 0;
    error = 0;
    if (refused) return kErrExpr;
    if (!alive()) return kErrState;
    Handle& m = master();
    if (int rc = m.leave_row()) return rc;
    if (int rc = m.file->refresh_count()) return rc;
    std::vector<std::uint32_t> picked;
    int found = 1;
    if (query) {
      // One read lock of the master's index for every tag the query is answered through.
      std::unique_ptr<detail::IndexRead> guard;
      if (m.file->index_usable()) {
        guard = std::make_unique<detail::IndexRead>(*m.file);
        if (guard->status()) return guard->status();
      }
      found = candidates(*query, picked, 0);
    }
    if (found < 0) return found;
    if (found == 0) {
      masters = std::move(picked);
    } else {
      masters.resize(m.file->count);
      for (std::uint32_t r = 1; r <= m.file->count; ++r) masters[r - 1] = r;
    }
    if (!sort) return 0;
    return sort_rows();
  }

  // A sorted walk knows every row and its key before the first move. Keys are laid out in
  // fixed-size slots that order with memcmp (texts blank-padded, numbers as index keys); equal
  // keys keep the order the rows were found in.
  int sort_rows() {
    sorted = true;
    const std::size_t w = width();
    std::vector<std::uint32_t> all;
    std::vector<std::uint8_t> keys;
    std::vector<std::size_t> ends;  // text keys: where each one ends in `keys`
    const char t = sort->type;
    std::size_t slot = t == 'N' ? 8 : t == 'L' ? 1 : 0;
    for (std::uint32_t r : masters) {
      std::size_t before = all.size();
      if (int rc = rows_of_master(r, all)) return rc;
      for (std::size_t at = before; at < all.size(); at += w) {
        if (w > 1)
          if (int rc = position_row(all.data() + at)) return rc;
        detail::EvalEnv env;
        const detail::Value& v = sort->eval(env);
        if (env.error) return env.error;
        if (t == 'N') {
          keys.resize(keys.size() + 8);
          detail::encode_number(v.num, keys.data() + keys.size() - 8);
        } else if (t == 'L') {
          keys.push_back(v.log ? 1 : 0);
        } else {
          keys.insert(keys.end(), v.str.begin(), v.str.end());
          ends.push_back(keys.size());
          slot = std::max(slot, v.str.size());
        }
      }
    }
    const std::size_t n = all.size() / w;
    if (t != 'N' && t != 'L') {
      if (slot == 0) slot = 1;
      std::vector<std::uint8_t> padded(n * slot, ' ');
      for (std::size_t i = 0, from = 0; i < n; from = ends[i++])
        std::memcpy(padded.data() + i * slot, keys.data() + from, ends[i] - from);
      keys.swap(padded);
    }
    const std::uint8_t* k = keys.data();
    // The rows by key, equal keys in the order they were found: one sort of the positions, each
    // with its key's first eight bytes as one number, which decide most comparisons.
    struct Item {
      std::uint64_t head;
      std::uint32_t at;
    };
    std::vector<Item> order(n);
    const std::size_t head = std::min<std::size_t>(slot, 8);
    for (std::size_t i = 0; i < n; ++i) {
      std::uint64_t h = 0;
      for (std::size_t j = 0; j < 8; ++j) h = h << 8 | (j < head ? k[i * slot + j] : 0);
      order[i] = Item{h, std::uint32_t(i)};
    }
    std::sort(order.begin(), order.end(), [&](const Item& a, const Item& b) {
      if (a.head != b.head) return a.head < b.head;
      if (slot > 8) {
        const int c = std::memcmp(k + std::size_t(a.at) * slot + 8, k + std::size_t(b.at) * slot + 8, slot - 8);
        if (c != 0) return c < 0;
      }
      return a.at < b.at;
    });
    rows.resize(all.size());
    for (std::size_t i = 0; i < n; ++i)
      std::memcpy(rows.data() + i * w, all.data() + std::size_t(order[i].at) * w, w * sizeof(std::uint32_t));
    return 0;
  }

  int finish_at_end() {
    at_end = true;
    row_at = -1;
    if (alive()) {
      master().leave_row();
      master().set_eof();
      for (std::size_t i = 1; i < members.size(); ++i) position(*members[i].table, 0);
    }
    return kEof;
  }

  // Moves to the next (dir 1) or previous (dir -1) composite row.
  int step(int dir) {
    if (!alive()) return kErrState;
    if (sorted) {
      std::ptrdiff_t next = row_at + dir;
      if (next >= row_count()) return finish_at_end();
      if (next < 0) return row_at < 0 ? finish_at_end() : kBof;
      row_at = next;
      // The master's rows of a sorted walk lie anywhere in the file: the one a few steps on is
      // asked for now, so that it is at hand when the walk comes to it.
      if (const std::ptrdiff_t ahead = row_at + dir * kPrefetchRows; ahead >= 0 && ahead < row_count())
        master().file->prefetch_record(row(ahead)[0]);
      return position_row(row(row_at));
    }
    std::ptrdiff_t r = row_at + dir;
    if (master_at >= 0 && r >= 0 && r < row_count()) {
      row_at = r;
      return position_row(row(row_at));
    }
    std::ptrdiff_t mi = master_at;
    for (;;) {
      mi += dir;
      if (mi < 0) {
        if (master_at < 0 || master_at >= std::ptrdiff_t(masters.size())) return finish_at_end();
        // Stay on the first row.
        rows.clear();
        if (int rc = rows_of_master(masters[std::size_t(master_at)], rows)) return rc;
        if (row_at < row_count()) position_row(row(row_at));
        return kBof;
      }
      if (mi >= std::ptrdiff_t(masters.size())) return finish_at_end();
      // A walk in file order reads a few fields of each record: the hardware does not foresee
      // records larger than its stride, so the one a few steps on is asked for now.
      if (const std::ptrdiff_t ahead = mi + dir * kPrefetchRows; ahead >= 0 && ahead < std::ptrdiff_t(masters.size()))
        master().file->prefetch_record(masters[std::size_t(ahead)]);
      rows.clear();
      if (int rc = rows_of_master(masters[std::size_t(mi)], rows)) return rc;
      if (rows.empty()) continue;
      master_at = mi;
      row_at = dir > 0 ? 0 : row_count() - 1;
      return position_row(row(row_at));
    }
  }
};

namespace {

// The field a comparison side stands for: a field of the master handle, or TRIM/RTRIM of a text field.
const Node* field_side(const Node& n, const Handle& master) {
  const Node* f = &n;
  if (f->kind == NodeKind::Trim && f->kids.size() == 1) f = f->kids[0].get();
  if (f->kind != NodeKind::HandleField || f->handle.get() != &master) return nullptr;
  if (f != &n && f->field_type != 'C') return nullptr;
  if (f->field_type == 'L' || f->field_type == 'M') return nullptr;
  return f;
}

detail::CompareOp flipped(detail::CompareOp op) {
  using detail::CompareOp;
  switch (op) {
    case CompareOp::Lt: return CompareOp::Gt;
    case CompareOp::Le: return CompareOp::Ge;
    case CompareOp::Gt: return CompareOp::Lt;
    case CompareOp::Ge: return CompareOp::Le;
    default: return op;
  }
}

// Most terms of a query over several fields find nothing: an empty side costs no new list.
void unite(std::vector<std::uint32_t>& a, std::vector<std::uint32_t>& b) {
  if (b.empty()) return;
  if (a.empty()) {
    a.swap(b);
    return;
  }
  std::vector<std::uint32_t> out;
  out.reserve(a.size() + b.size());
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  a.swap(out);
}

void intersect(std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.empty()) return;
  if (b.empty()) {
    a.clear();
    return;
  }
  std::vector<std::uint32_t> out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  a.swap(out);
}

}  // namespace

// Rows that can satisfy n, found through tags: 0 with the sorted records, 1 when n cannot be
// answered that way, or an error.
int Relation::Impl::candidates(const Node& n, std::vector<std::uint32_t>& out, int depth) {
  out.clear();
  if (depth > 64) return 1;
  switch (n.kind) {
    case NodeKind::Or: {
      std::vector<std::uint32_t> b;
      int ra = candidates(*n.kids[0], out, depth + 1);
      if (ra) return ra;
      int rb = candidates(*n.kids[1], b, depth + 1);
      if (rb) return rb;
      unite(out, b);
      return 0;
    }
    case NodeKind::And: {
      std::vector<std::uint32_t> b;
      int ra = candidates(*n.kids[0], out, depth + 1);
      if (ra < 0) return ra;
      int rb = candidates(*n.kids[1], b, depth + 1);
      if (rb < 0) return rb;
      if (ra == 0 && rb == 0) intersect(out, b);
      else if (rb == 0) out.swap(b);
      return (ra == 0 || rb == 0) ? 0 : 1;
    }
    case NodeKind::Call:
      if (!n.calc->alive) return kErrCalc;
      return candidates(*n.calc->expression.impl()->root, out, depth + 1);
    case NodeKind::Compare:
      return compare_candidates(n, out);
    default:
      return 1;
  }
}

int Relation::Impl::compare_candidates(const Node& n, std::vector<std::uint32_t>& out) {
  using detail::CompareOp;
  Handle& m = master();
  detail::DataFile& f = *m.file;
  if (n.op == CompareOp::Ne || !f.index_usable()) return 1;
  const Node* field = field_side(*n.kids[0], m);
  const Node* constant = n.kids[1].get();
  CompareOp op = n.op;
  if (!field) {
    field = field_side(*n.kids[1], m);
    constant = n.kids[0].get();
    op = flipped(op);
  }
  if (!field || !detail::is_constant(*constant)) return 1;
  // A plain tag on the bare field: every row is in it, once, under the field's own value.
  int tag = -1;
  for (std::size_t t = 0; t < f.tags.size() && tag < 0; ++t) {
    const detail::TagDef& def = f.index->tags()[t];
    const Node* key = f.tags[t].key.get();
    if (!def.unique && !def.descending && !f.tags[t].filter && key->kind == NodeKind::SubjectField &&
        key->field == field->field)
      tag = int(t);
  }
  if (tag < 0) return 1;
  const detail::TagDef& def = f.index->tags()[std::size_t(tag)];
  detail::EvalEnv env;
  const detail::Value& v = const_cast<Node*>(constant)->eval(env);
  if (def.key_type == 'C') {
    std::size_t len = v.str.size();
    while (len && v.str[len - 1] == ' ') --len;
    if (len > def.key_length) {
      // Wider than the field: equality can never hold; an order comparison is left to the scan.
      if (op == CompareOp::Eq) return 0;
      return 1;
    }
  }
  std::vector<std::uint8_t>& key = key_scratch;
  detail::key_bytes(def, v, key);
  const std::size_t kl = def.key_length;
  detail::IndexRead guard(f);
  if (guard.status()) return guard.status();
  if (int rc = f.refresh_count()) return rc;
  IndexFile::Cursor c;
  if (op == CompareOp::Lt || op == CompareOp::Le) {
    if (int rc = f.index->first(tag, c)) return rc;
  } else {
    if (int rc = f.index->lower_bound(tag, key.data(), c)) return rc;
  }
  while (c.page) {
    const std::uint8_t* e = f.index->entry(tag, c);
    if (!e) return kErrFormat;
    int order = std::memcmp(e, key.data(), kl);
    bool take = false, stop = false;
    switch (op) {
      case CompareOp::Eq: take = order == 0; stop = order > 0; break;
      case CompareOp::Gt: take = order > 0; break;
      case CompareOp::Ge: take = true; break;
      case CompareOp::Lt: take = order < 0; stop = order >= 0; break;
      case CompareOp::Le: take = order <= 0; stop = order > 0; break;
      default: break;
    }
    if (stop) break;
    if (take) {
      std::uint32_t r = detail::get_be32(e + kl);
      if (r >= 1 && r <= f.count) out.push_back(r);
    }
    if (int rc = f.index->next(tag, c)) return rc;
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return 0;
}

// ---- public ----

Relation::Relation() = default;
Relation::~Relation() { free(); }

int Relation::init(Table& master) {
  free();
  const auto& h = master.handle();
  if (!h || !h->open) return kErrState;
  impl_ = std::make_unique<Impl>();
  Impl::Member m;
  m.table = h;
  impl_->members.push_back(std::move(m));
  return 0;
}

bool Relation::valid() const { return impl_ && impl_->alive(); }

int Relation::add_slave(int parent, Table& slave, std::string_view master_expression, const Tag& slave_tag) {
  if (!impl_) return kErrState;
  if (parent < 0 || std::size_t(parent) >= impl_->members.size()) return kErrArgument;
  const auto& h = slave.handle();
  if (!h || !h->open) return kErrState;
  for (const auto& m : impl_->members)
    if (m.table == h) return kErrArgument;
  if (!slave_tag.valid() || slave_tag.handle_ != h) return kErrTag;
  Impl::Member m;
  m.parent = parent;
  m.table = h;
  m.tag = slave_tag.index_;
  if (int rc = detail::compile_for(impl_->members[std::size_t(parent)].table, master_expression, m.join)) return rc;
  char key_type = h->file->index->tags()[std::size_t(m.tag)].key_type;
  char t = m.join->type == 'D' ? 'C' : m.join->type;
  if (t != key_type) return kErrType;
  impl_->members.push_back(std::move(m));
  impl_->started = false;
  return int(impl_->members.size()) - 1;
}

int Relation::set_type(int node, int type) {
  if (!impl_) return kErrState;
  if (type != kRelateExact && type != kRelateScan) return kErrArgument;
  if (node < 0 || std::size_t(node) >= impl_->members.size()) return kErrArgument;
  impl_->members[std::size_t(node)].type = type;
  impl_->started = false;
  return 0;
}

namespace {
bool blank_text(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }
}  // namespace

int Relation::set_query(std::string_view query) {
  if (!impl_) return kErrState;
  impl_->started = false;
  impl_->query.reset();
  impl_->refused = false;
  if (blank_text(query)) return 0;
  std::unique_ptr<Node> q;
  int rc = detail::compile_for(impl_->members[0].table, query, q);
  if (!rc && q->type != 'L') rc = kErrType;
  if (rc) {
    impl_->refused = true;
    return rc;
  }
  impl_->query = std::move(q);
  return 0;
}

int Relation::set_sort(std::string_view sort) {
  if (!impl_) return kErrState;
  impl_->started = false;
  impl_->sort.reset();
  if (blank_text(sort)) return 0;
  std::unique_ptr<Node> s;
  if (int rc = detail::compile_for(impl_->members[0].table, sort, s)) {
    impl_->refused = true;
    return rc;
  }
  impl_->sort = std::move(s);
  return 0;
}

int Relation::lock() {
  if (!valid()) return kErrState;
  int injected = 0;
  Handle& m = impl_->master();
  if (m.ctx && detail::take_fault(*m.ctx, Fault::Lock, injected)) return injected;
  std::vector<Handle*> taken;
  for (auto& member : impl_->members) {
    Handle& h = *member.table;
    if (h.file_lock) continue;
    int rc = h.lock_file();
    if (rc) {
      for (Handle* t : taken) t->unlock();
      return rc;
    }
    taken.push_back(&h);
  }
  impl_->locked.insert(impl_->locked.end(), taken.begin(), taken.end());
  return 0;
}

int Relation::unlock() {
  if (!impl_) return kErrState;
  int result = 0;
  for (auto& member : impl_->members)
    if (member.table->open) {
      int rc = member.table->unlock();
      if (rc && !result) result = rc;
    }
  impl_->locked.clear();
  return result;
}

int Relation::top() {
  if (!impl_) return kErrState;
  if (int rc = impl_->start()) return rc;
  return impl_->step(1);
}

int Relation::bottom() {
  if (!impl_) return kErrState;
  if (int rc = impl_->start()) return rc;
  if (impl_->sorted) {
    impl_->row_at = impl_->row_count();
  } else {
    impl_->master_at = std::ptrdiff_t(impl_->masters.size());
    impl_->rows.clear();
  }
  return impl_->step(-1);
}

int Relation::skip(std::int32_t count) {
  if (!impl_) return kErrState;
  if (!impl_->started) return top();
  if (impl_->refused) return kErrExpr;
  int dir = count >= 0 ? 1 : -1;
  std::int64_t n = count >= 0 ? count : -std::int64_t(count);
  int rc = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    if (impl_->at_end) {
      if (dir > 0) return kEof;
      return bottom();
    }
    rc = impl_->step(dir);
    if (rc) return rc;
  }
  return rc;
}

int Relation::free() {
  if (!impl_) return 0;
  for (Handle* h : impl_->locked)
    for (auto& member : impl_->members)
      if (member.table.get() == h && h->open) h->unlock();
  impl_.reset();
  return 0;
}

std::uint64_t Relation::rows_examined() const { return impl_ ? impl_->examined : 0; }

}  // namespace qv::xbase
