// B+trees of the production index: pages, cache, search, insertion, deletion and bulk building.
#include "index_file.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <sys/mman.h>

#include "bytes.h"
#include "kernel/debug.h"
#include "xbase/codes.h"

namespace qv::xbase::detail {

namespace {

// Pages of kPageSize bytes make up the index: the leading directory pages hold a fixed prefix and
// one record per tag, and the pages after them are the leaves and branches of the tags' trees.
// Readers descend from a tag's root to a leaf and then follow the leaf links. A change runs under
// an exclusive lock, sets bit 0 of the flags before it touches pages, and ends by writing the
// directory with a higher counter. Caches are judged by that counter, so a process that sees it
// move drops its pages and reads the directory again.
constexpr char kMagic[8] = {'Q', 'V', 'X', 'B', 'M', 'D', 'X', '1'};
// A page head holds the kind in byte 0, the tag number in byte 1, the entry count in bytes 2-3 and
// two page links in bytes 4-11; entries start at byte 16.
constexpr std::size_t kPageHead = 16;
constexpr std::uint8_t kLeaf = 1;
constexpr std::uint8_t kBranch = 2;
// A limit on clean pages only: keep lets the cache grow past it while every page in it waits to be
// written.
constexpr std::size_t kCachePages = 4096;
constexpr int kMaxDepth = 40;

// Entries have a fixed size per tag, so a slot is found by multiplication. A branch slot is a
// whole entry followed by a 4-byte child page number, which is why fewer of them fit in a page.
std::size_t leaf_capacity(const TagDef& t) { return (kPageSize - kPageHead) / t.entry_size(); }
std::size_t branch_capacity(const TagDef& t) { return (kPageSize - kPageHead) / (t.entry_size() + 4); }

std::uint16_t count_of(const std::uint8_t* p) { return get_le16(p + 2); }
void set_count(std::uint8_t* p, std::size_t n) { put_le16(p + 2, std::uint16_t(n)); }
std::uint32_t link_a(const std::uint8_t* p) { return get_le32(p + 4); }  // leaf: prev; branch: first child
std::uint32_t link_b(const std::uint8_t* p) { return get_le32(p + 8); }  // leaf: next
void set_a(std::uint8_t* p, std::uint32_t v) { put_le32(p + 4, v); }
void set_b(std::uint8_t* p, std::uint32_t v) { put_le32(p + 8, v); }

// The caller keeps i within the page. Slot count_of(p) is a valid target only while the page is
// below its capacity.
std::uint8_t* leaf_entry(std::uint8_t* p, const TagDef& t, std::size_t i) { return p + kPageHead + i * t.entry_size(); }
std::uint8_t* branch_entry(std::uint8_t* p, const TagDef& t, std::size_t i) {
  return p + kPageHead + i * (t.entry_size() + 4);
}
std::uint32_t branch_child(std::uint8_t* p, const TagDef& t, std::size_t i) {
  return get_le32(branch_entry(p, t, i) + t.entry_size());
}

// memcmp's order over n bytes, eight at a time: the keys of a descent are short, and a call into
// the library for each of the few dozen comparisons a lookup makes costs more than the compare.
inline int cmp(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  // The words are loaded in machine order, so they must be byte-swapped before they are ordered.
  // For the bytes 01 00 ... against 00 02 ..., the raw little-endian words are 1 and 512 and would
  // say less, while the first byte decides and says greater.
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) {
      x = __builtin_bswap64(x);
      y = __builtin_bswap64(y);
      return x < y ? -1 : 1;
    }
  }
  // The last n % 8 bytes are compared singly, so nothing past either buffer is read.
  for (; n > 0; ++a, ++b, --n)
    if (*a != *b) return *a < *b ? -1 : 1;
  return 0;
}

// First slot in a leaf whose entry is >= e.
std::size_t leaf_lower(std::uint8_t* p, const TagDef& t, const std::uint8_t* e) {
  // With entries 10, 20, 30 and e = 20, mid 1 is not less, so hi becomes 1; mid 0 is less, so lo
  // becomes 1, the slot of 20. When every entry is smaller the result is the count, one past the
  // last slot.
  std::size_t lo = 0, hi = count_of(p);
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    if (cmp(leaf_entry(p, t, mid), e, t.entry_size()) < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The child a branch sends e to: the last separator <= e, else the first child. pos is the slot
// of that separator, -1 for the first child.
std::uint32_t branch_route(std::uint8_t* p, const TagDef& t, const std::uint8_t* e, int& pos) {
  // An equal separator sends e to the right, because a separator is a copy of the first entry of
  // the page it leads to. With separators 10, 20, 30 and e = 20, lo ends at 2 and pos at 1, the
  // child of 20; with e = 5, pos is -1 and the first child is taken.
  std::size_t lo = 0, hi = count_of(p);
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    if (cmp(branch_entry(p, t, mid), e, t.entry_size()) <= 0) lo = mid + 1;
    else hi = mid;
  }
  pos = int(lo) - 1;
  return pos < 0 ? link_a(p) : branch_child(p, t, std::size_t(pos));
}

// The result is at least old + 1, so a file made anew never shows the counter that caches of its
// former content hold. The clocks usually lift it far higher, which also separates it from a file
// whose old counter could not be read.
std::uint64_t fresh_counter(std::uint64_t old) {
  auto now = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  std::uint64_t wall = std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
  std::uint64_t c = old + 1;
  std::uint64_t t = (wall ^ (now << 1)) | 1;
  return c > t ? c : t;
}

}  // namespace

void encode_number(double v, std::uint8_t* out) {
  if (v == 0) v = 0;  // one key for -0 and +0
  std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  bits = (bits & 0x8000000000000000ull) ? ~bits : bits ^ 0x8000000000000000ull;
  for (int i = 0; i < 8; ++i) out[i] = std::uint8_t(bits >> (56 - 8 * i));
}

// The inverse of encode_number: a set top bit now means a number that was not negative. A key made
// from -0 comes back as +0.
double decode_number(const std::uint8_t* in) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | in[i];
  bits = (bits & 0x8000000000000000ull) ? bits ^ 0x8000000000000000ull : ~bits;
  return std::bit_cast<double>(bits);
}

// Checks the fixed prefix alone, which is enough to tell whether a cached directory is still
// current. On an error h may already be partly filled, so callers must not use it then.
int parse_index_prefix(std::span<const std::uint8_t> b, IndexHeader& h) {
  if (b.size() < kIndexPrefix || std::memcmp(b.data(), kMagic, 8) != 0) return kErrFormat;
  if (get_le32(b.data() + 8) != kPageSize) return kErrFormat;
  h.directory_pages = get_le32(b.data() + 12);
  h.page_count = get_le32(b.data() + 16);
  h.flags = get_le32(b.data() + 20);
  h.counter = get_le64(b.data() + 24);
  h.table_count = get_le32(b.data() + 32);
  // The limit of 64 pages also bounds the buffer that open and refresh allocate from this number
  // before the directory itself has been checked.
  if (h.directory_pages < 1 || h.directory_pages > 64 || h.page_count < h.directory_pages) return kErrFormat;
  return 0;
}

// Parses into a local header and moves it to out at the very end, so a failure leaves the caller's
// header as it was.
int parse_index_directory(std::span<const std::uint8_t> b, IndexHeader& out) {
  IndexHeader h;
  if (int rc = parse_index_prefix(b, h)) return rc;
  if (b.size() < std::size_t(h.directory_pages) * kPageSize) return kErrFormat;
  std::size_t end = std::size_t(h.directory_pages) * kPageSize;
  std::size_t n = get_le16(b.data() + 36);
  if (n > 255) return kErrFormat;
  std::size_t pos = kIndexPrefix;
  for (std::size_t i = 0; i < n; ++i) {
    if (pos + 22 > end) return kErrFormat;
    const std::uint8_t* e = b.data() + pos;
    std::size_t size = get_le16(e);
    // The fixed part of a tag record takes 26 bytes: size 2, name 12, key type 1, flags 1, key
    // length 2, root 4, expression length 2 and filter length 2. With at least that much inside
    // the directory, the fixed fields can be read without further checks.
    if (size < 26 || pos + size > end) return kErrFormat;
    TagDef t;
    // The name ends at its first zero byte or after 12 bytes.
    for (int k = 0; k < 12 && e[2 + k]; ++k) t.name.push_back(char(e[2 + k]));
    t.key_type = char(e[14]);
    t.unique = e[15] & 1;
    t.descending = e[15] & 2;
    t.key_length = get_le16(e + 16);
    t.root = get_le32(e + 18);
    std::size_t el = get_le16(e + 22);
    // The expression length has to be checked before the filter length is read, since the filter
    // length lies right behind the expression. In a record of 40 bytes the expression can have at
    // most 14.
    if (24 + el + 2 > size) return kErrFormat;
    t.expression.assign(reinterpret_cast<const char*>(e + 24), el);
    std::size_t fl = get_le16(e + 24 + el);
    if (24 + el + 2 + fl > size) return kErrFormat;
    t.filter.assign(reinterpret_cast<const char*>(e + 26 + el), fl);
    if (t.name.empty() || t.expression.empty()) return kErrFormat;
    if (t.key_type != 'C' && t.key_type != 'N' && t.key_type != 'L') return kErrFormat;
    if (t.key_length < 1 || t.key_length > kMaxKeyLength) return kErrFormat;
    // Numeric keys are the 8 bytes of encode_number and can have no other length.
    if (t.key_type == 'N' && t.key_length != 8) return kErrFormat;
    // A root inside the directory or past the counted pages could never be loaded as a tree page.
    if (t.root < h.directory_pages || t.root >= h.page_count) return kErrFormat;
    h.tags.push_back(std::move(t));
    pos += size;
  }
  out = std::move(h);
  return 0;
}

// Writes the layout that parse_index_directory reads. The result is always whole pages, padded
// with zeros.
std::vector<std::uint8_t> serialize_index_directory(const IndexHeader& h) {
  std::vector<std::uint8_t> b(kIndexPrefix, 0);
  std::memcpy(b.data(), kMagic, 8);
  put_le32(&b[8], kPageSize);
  put_le32(&b[16], h.page_count);
  put_le32(&b[20], h.flags);
  put_le64(&b[24], h.counter);
  put_le32(&b[32], h.table_count);
  put_le16(&b[36], std::uint16_t(h.tags.size()));
  for (const TagDef& t : h.tags) {
    // An expression of 4 bytes without a filter makes a record of 30 bytes. Records follow one
    // another without padding, and each one's size field leads to the next.
    std::size_t size = 26 + t.expression.size() + t.filter.size();
    std::size_t at = b.size();
    b.resize(at + size, 0);
    std::uint8_t* e = &b[at];
    put_le16(e, std::uint16_t(size));
    // At most 11 characters are written, so the 12-byte field always keeps a closing zero.
    for (std::size_t k = 0; k < t.name.size() && k < 11; ++k) e[2 + k] = std::uint8_t(t.name[k]);
    e[14] = std::uint8_t(t.key_type);
    e[15] = std::uint8_t((t.unique ? 1 : 0) | (t.descending ? 2 : 0));
    put_le16(e + 16, t.key_length);
    put_le32(e + 18, t.root);
    put_le16(e + 22, std::uint16_t(t.expression.size()));
    std::memcpy(e + 24, t.expression.data(), t.expression.size());
    put_le16(e + 24 + t.expression.size(), std::uint16_t(t.filter.size()));
    std::memcpy(e + 26 + t.expression.size(), t.filter.data(), t.filter.size());
  }
  std::uint32_t pages = std::uint32_t((b.size() + kPageSize - 1) / kPageSize);
  // The directory never shrinks below the pages it already has: tree pages are numbered from its
  // end, so a smaller count would shift what the page numbers stand for.
  if (pages < h.directory_pages) pages = h.directory_pages;
  put_le32(&b[12], pages);
  b.resize(std::size_t(pages) * kPageSize, 0);
  return b;
}

// ---- file ----

void IndexFile::set_env(const FileEnv* env) {
  os_.set_env(env);
  // A counter given earlier stays in use when the new environment brings none.
  if (env && env->bytes_read) bytes_counter_ = env->bytes_read;
}

IndexFile::~IndexFile() { unmap_head(); }

// Has to run before another file is opened, since read_prefix keeps using a mapping that exists
// and would go on showing the former file. Calling it twice does no harm.
void IndexFile::unmap_head() {
  if (head_) munmap(const_cast<std::uint8_t*>(head_), kPageSize);
  head_ = nullptr;
}

// Maps the first page once and from then on copies the prefix out of the mapping, which spares a
// system call on each access. A file that cannot be mapped is read the ordinary way.
int IndexFile::read_prefix(std::uint8_t* out) {
  if (!head_) {
    long long size = os_.size();
    // A file shorter than a page is not mapped, because touching mapped memory past the end of a
    // file raises a signal instead of returning an error.
    if (size >= static_cast<long long>(kPageSize)) {
      void* m = mmap(nullptr, kPageSize, PROT_READ, MAP_SHARED, os_.fd(), 0);
      if (m != MAP_FAILED) head_ = static_cast<const std::uint8_t*>(m);
    }
  }
  if (head_) {
    std::memcpy(out, head_, kIndexPrefix);
    if (bytes_counter_) *bytes_counter_ += kIndexPrefix;
    return 0;
  }
  return os_.read_at(0, out, kIndexPrefix, bytes_counter_) == long(kIndexPrefix) ? 0 : kErrFormat;
}

// A damaged page is told once per file, page and reason, and the index's bytes as they were found
// are kept beside it as "<index>.unread-N" (unless a copy holds them already). A change under way
// has marked the file already; damage a read finds marks it once the read lets go of its lock.
// Either way the next access makes it anew from the table, which loses nothing.
int IndexFile::damaged_page(std::uint32_t no, const char* why) {
  // The second argument says whether the file is or will be marked for rebuilding: this object's
  // own change has marked it, or a read may mark it because the file is writable.
  return damaged("page " + std::to_string(no) + " " + why, marked_here_ || (os_.writable() && !mutating_));
}

// Every path returns kErrFormat, so callers can return the result directly. Here `remade` only
// chooses the advice in the message.
int IndexFile::damaged(const std::string& what, bool remade) {
  static std::mutex mutex;
  static std::set<std::string> told;
  const std::string problem = path_.string() + ": " + what;
  // Leaves a note for condemn, which may have to wait until the read's lock is gone. Inside a
  // change nothing is noted.
  if (!mutating_) damage_found_ = true;
  {
    // The lock covers the copying too, so two threads of this process cannot pick the same free
    // name for their copies.
    std::lock_guard lock(mutex);
    if (told.insert(problem).second) {
      std::string kept = keep_damaged_copy();
      const std::string note =
          "xbase: " + problem + ": the index is damaged" +
          (kept.empty() ? std::string("; delete it and the table's next open makes it anew")
                        : "; kept as " + kept +
                              (remade ? "; the table's next open makes it anew from the table, which loses nothing"
                                      : "; delete it and the table's next open makes it anew")) +
          "\n";
      OutputDebugStringA(note.c_str());
    }
  }
  // Without an open read guard this object holds no shared lock, so the file can be marked at
  // once. Otherwise the outermost ReadGuard does it when it ends.
  if (read_depth_ == 0) condemn();
  return kErrFormat;
}

// Marks the file as a change that never ended would have, unless another process has made it
// anew meanwhile: every access then rebuilds it from the table before it reads.
void IndexFile::condemn() {
  if (!damage_found_) return;
  // Cleared before anything can fail, so one finding leads to one attempt.
  damage_found_ = false;
  if (mutating_ || !os_.writable()) return;
  if (os_.wait_lock(kMutateLock, 1)) return;
  std::uint8_t prefix[kIndexPrefix];
  IndexHeader h;
  // The prefix is read again under the exclusive lock. If the counter or a page count has moved,
  // the damage belonged to an earlier state of the file, and marking the new one would force a
  // needless rebuild.
  if (os_.read_at(0, prefix, sizeof prefix, nullptr) == long(sizeof prefix) && parse_index_prefix(prefix, h) == 0 &&
      !(h.flags & 1) && same_directory(h)) {
    std::uint8_t flags[4];
    put_le32(flags, h.flags | 1);
    // Only the 4 flag bytes at offset 20 are written. The counter stays, which is why refresh
    // takes over the flags even when the directory looks the same.
    if (os_.write_at(20, flags, sizeof flags)) header_.flags |= 1;
  }
  os_.unlock(kMutateLock, 1);
  drop_cache();
}

// Returns the path of the copy, or an empty string when none could be kept. Empty files and files
// over 1 GiB are not copied.
std::string IndexFile::keep_damaged_copy() const {
  const long long size = os_.size();
  if (size <= 0 || size > (1ll << 30)) return "";
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (os_.read_at(0, bytes.data(), bytes.size(), nullptr) != size) return "";
  // This object's own change has already put its mark in the file. The prefix saved by mark goes
  // back into the copy, so that the copy shows the file as it was before.
  if (marked_here_ && bytes.size() >= kIndexPrefix) std::memcpy(bytes.data(), unmarked_prefix_.data(), kIndexPrefix);
  std::error_code ec;
  for (int n = 1; n <= 1000; ++n) {
    const std::filesystem::path copy = path_.string() + ".unread-" + std::to_string(n);
    // A copy with the same size and bytes is reused; any other existing file is left alone and the
    // next number is tried, up to 1000.
    if (std::filesystem::exists(copy, ec)) {
      if (std::filesystem::file_size(copy, ec) == bytes.size()) {
        std::ifstream in(copy, std::ios::binary);
        std::vector<std::uint8_t> held(bytes.size());
        if (in.read(reinterpret_cast<char*>(held.data()), static_cast<std::streamsize>(held.size())) && held == bytes)
          return copy.string();
      }
      continue;
    }
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      // A copy that was only partly written is removed, so no later search takes its name for a
      // usable one.
      std::filesystem::remove(copy, ec);
      return "";
    }
    return copy.string();
  }
  return "";
}

// Reads the prefix to learn how long the directory is, then the whole directory, all under one
// shared lock so that no change can fall between the two reads.
int IndexFile::open(const std::filesystem::path& path, bool writable, std::uint64_t* bytes_counter) {
  path_ = path;
  if (bytes_counter) bytes_counter_ = bytes_counter;
  unmap_head();
  tail_.clear();
  // Taken before the file is opened and set again afterwards, so that the environment outlasts the
  // reopening.
  const FileEnv* env = os_.env();
  if (os_.open(path, writable ? OsFile::Mode::ReadWrite : OsFile::Mode::ReadOnly) != 0) return kErrOpen;
  os_.set_env(env);
  // On a first open header_ has no tags yet, so the guard takes the lock without a refresh, which
  // would have nothing to compare with.
  ReadGuard guard(*this);
  if (guard.status()) return guard.status();
  std::uint8_t prefix[kIndexPrefix];
  if (os_.read_at(0, prefix, sizeof prefix, bytes_counter_) != long(sizeof prefix)) return kErrFormat;
  IndexHeader h;
  if (int rc = parse_index_prefix(prefix, h)) return rc;
  std::vector<std::uint8_t> dir(std::size_t(h.directory_pages) * kPageSize);
  if (os_.read_at(0, dir.data(), dir.size(), bytes_counter_) != static_cast<long long>(dir.size())) return kErrFormat;
  if (int rc = parse_index_directory(dir, header_)) return rc;
  ++tags_version_;
  // A marked file opens without a check of its length: a change that was cut off may have left it
  // short, and it is rebuilt from its tags before it is read.
  if (interrupted()) return 0;
  return holds_its_pages(header_, nullptr) ? 0 : kErrFormat;
}

// The product is computed in 64 bits, since page_count * kPageSize can exceed 32. A file longer
// than its count is accepted; one whose size cannot be read is not.
bool IndexFile::holds_its_pages(const IndexHeader& h, long long* size_out) const {
  const long long size = os_.size();
  if (size_out) *size_out = size;
  return size >= 0 && std::uint64_t(size) >= std::uint64_t(h.page_count) * kPageSize;
}

// On success the exclusive lock stays held and the file stays marked, ready for build or insert;
// end_mutation completes it. Existing content is replaced only after the lock has been obtained.
int IndexFile::create(const std::filesystem::path& path, std::vector<TagDef> tags, std::uint32_t table_count) {
  path_ = path;
  unmap_head();
  const FileEnv* env = os_.env();
  if (os_.open(path, OsFile::Mode::CreateOrOpen) != 0) return kErrCreate;
  os_.set_env(env);
  if (int rc = os_.wait_lock(kMutateLock, 1)) return rc;
  mutating_ = true;
  std::uint8_t prefix[kIndexPrefix];
  IndexHeader old;
  // The counter of a former index under this path is carried over, so that reset picks a higher
  // one and processes that cached the former pages notice the change.
  if (os_.read_at(0, prefix, sizeof prefix, bytes_counter_) == long(sizeof prefix) &&
      parse_index_prefix(prefix, old) == 0)
    header_.counter = old.counter;
  return reset(std::move(tags), table_count);
}

// Starts the index over with one empty leaf per tag. It needs the exclusive lock and leaves the
// file marked until finish.
int IndexFile::reset(std::vector<TagDef> tags, std::uint32_t table_count) {
  if (!mutating_) return kErrState;
  // The content that an unfinished change left behind is being discarded, so the refusal it caused
  // in insert, erase and mark can end.
  foreign_mark_ = false;
  drop_cache();
  std::uint64_t counter = header_.counter;
  header_ = IndexHeader{};
  header_.tags = std::move(tags);
  ++tags_version_;
  header_.counter = fresh_counter(counter);
  header_.table_count = table_count;
  header_.flags = 1;
  // The roots are still 0 here, but they take 4 bytes whatever their value, so the length computed
  // now holds for the final directory as well.
  header_.directory_pages = std::uint32_t(serialize_index_directory(header_).size() / kPageSize);
  header_.page_count = header_.directory_pages;
  std::vector<std::pair<std::uint32_t, PagePtr>> leaves;
  for (std::size_t i = 0; i < header_.tags.size(); ++i) {
    std::uint32_t no = 0;
    // Tree pages are numbered from the end of the directory: with one directory page and three
    // tags the roots are 1, 2 and 3 and page_count ends at 4.
    PagePtr p = fresh(no, kLeaf, int(i));
    header_.tags[i].root = no;
    leaves.emplace_back(no, std::move(p));
  }
  // The marked directory first: from here on a writer killed part way leaves a file that says
  // it must be rebuilt, and from which tags.
  if (int rc = write_directory()) return rc;
  for (const auto& [no, p] : leaves)
    if (int rc = write(no, p)) return rc;
  // Cuts off pages of the former content and makes the file as long as its header says.
  if (!os_.truncate(std::uint64_t(header_.page_count) * kPageSize)) return kErrWrite;
  return 0;
}

// Pages are shared pointers, so a caller that still holds one keeps it alive. The tail hints go as
// well, since the pages they name may no longer be the last leaves. Changed pages in dirty_ are
// not touched.
void IndexFile::drop_cache() {
  tail_.clear();
  slots_.clear();
  ring_.clear();
  hand_ = 0;
  all_held_ = false;
}

// Puts a page in the cache, which is a table by page number plus a ring of the cached numbers.
// When the ring is full, a hand goes round it: a page used since the last pass gets another
// chance, an unused one gives up its place. With three pages all in use, the first three steps
// clear their marks and the fourth evicts the page the hand began at.
void IndexFile::keep(std::uint32_t no, PagePtr page) {
  if (no >= slots_.size()) slots_.resize(std::size_t(no) + 1);
  if (slots_[no].page) {  // kept already: the page stays as it was
    slots_[no].used = true;
    return;
  }
  slots_[no] = Slot{std::move(page), true};
  if (ring_.size() < kCachePages || all_held_) {
    ring_.push_back(no);
    return;
  }
  // Two rounds at most: the first forgets every use it passes.
  for (std::size_t step = 0; step < 2 * ring_.size(); ++step) {
    if (hand_ >= ring_.size()) hand_ = 0;
    std::uint32_t& at = ring_[hand_++];
    Slot& old = slots_[at];
    // A page with unwritten changes must stay, because the file still holds its older bytes.
    if (old.page->in_dirty) continue;
    if (old.used) {
      old.used = false;
      continue;
    }
    old.page.reset();
    at = no;
    return;
  }
  // A full double round found only unwritten pages. The flag lets later calls append at once
  // instead of repeating the search, until clear_dirty or drop_cache resets it.
  all_held_ = true;
  ring_.push_back(no);
}

// Brings the cached header up to date; the caller holds the shared or the exclusive lock. If the
// counter and page counts have not moved, the cached pages stay valid and only the prefix is read.
int IndexFile::refresh() {
  std::uint8_t prefix[kIndexPrefix];
  if (int rc = read_prefix(prefix)) return rc;
  IndexHeader h;
  if (int rc = parse_index_prefix(prefix, h)) return rc;
  // A writer that died set the mark without moving the counter.
  header_.flags = h.flags;
  if (same_directory(h)) return 0;
  std::vector<std::uint8_t> dir(std::size_t(h.directory_pages) * kPageSize);
  if (os_.read_at(0, dir.data(), dir.size(), bytes_counter_) != static_cast<long long>(dir.size())) return kErrFormat;
  IndexHeader fresh_header;
  if (int rc = parse_index_directory(dir, fresh_header)) return rc;
  // Roots are left out of the comparison: they move when a tree grows, while tags_version_ should
  // rise only when a tag's definition changes.
  bool same_tags = fresh_header.tags.size() == header_.tags.size();
  for (std::size_t i = 0; same_tags && i < header_.tags.size(); ++i) {
    const TagDef& x = fresh_header.tags[i];
    const TagDef& y = header_.tags[i];
    same_tags = x.name == y.name && x.expression == y.expression && x.filter == y.filter && x.unique == y.unique &&
                x.descending == y.descending && x.key_type == y.key_type && x.key_length == y.key_length;
  }
  if (!same_tags) ++tags_version_;
  header_ = std::move(fresh_header);
  drop_cache();
  // A file marked by a dead writer is made anew from its tags, whatever it counts. One that is
  // not marked and counts pages it does not hold is damaged: a change marks it here (it holds the
  // lock) and its caller makes it anew at once; a read lets its guard mark it.
  long long size = 0;
  if (interrupted() || holds_its_pages(header_, &size)) return 0;
  const int rc = damaged("the header counts " + std::to_string(header_.page_count) + " pages and the file holds " +
                             std::to_string(size < 0 ? 0 : size / kPageSize),
                         os_.writable());
  if (!mutating_) return rc;
  // Set in memory only. lock_change and try_lock_change turn it into foreign_mark_, which bars
  // entry-by-entry changes until reset.
  header_.flags |= 1;
  return 0;
}

IndexFile::ReadGuard::ReadGuard(IndexFile& f) : f_(f) {
  // This object's own change already holds the exclusive lock. Since counted_ stays false, the
  // destructor does nothing either.
  if (f_.mutating_) return;
  counted_ = true;
  // Only the outermost guard takes the lock and refreshes; inner ones rely on it, so the header
  // cannot change in the middle of an operation.
  if (f_.read_depth_++ > 0) return;
  if (int rc = f_.os_.wait_shared(kMutateLock, 1)) {
    status_ = rc;
    return;
  }
  locked_ = true;
  if (!f_.header_.tags.empty()) status_ = f_.refresh();
}

IndexFile::ReadGuard::~ReadGuard() {
  if (!counted_) return;
  if (--f_.read_depth_ > 0) return;
  // The shared lock has to go first, because condemn asks for the same lock exclusively.
  if (locked_) f_.os_.unlock(kMutateLock, 1);
  f_.condemn();
}

// Starts a change, waiting for the lock. Calling it again inside a change succeeds without a
// second lock, and one unlock_change ends them all.
int IndexFile::lock_change() {
  if (!os_.writable()) return kErrReadOnly;
  if (mutating_) return 0;
  if (int rc = os_.wait_lock(kMutateLock, 1)) return rc;
  mutating_ = true;
  // mutating_ is already set, so that refresh treats damage as found by a change and
  // abort_mutation gives the lock back.
  if (int rc = refresh()) {
    abort_mutation();
    return rc;
  }
  // A mark found at this moment was left by someone else, and the trees may be half changed.
  // insert, erase and mark then answer kErrState until reset starts the content over.
  foreign_mark_ = interrupted();
  return 0;
}

// Like lock_change, but it answers kLocked instead of waiting, and kErrState while this object is
// already changing or reading.
int IndexFile::try_lock_change() {
  if (!os_.writable()) return kErrReadOnly;
  if (mutating_ || read_depth_ > 0) return kErrState;
  if (!os_.try_lock(kMutateLock, 1)) return kLocked;
  mutating_ = true;
  if (int rc = refresh()) {
    abort_mutation();
    return rc;
  }
  foreign_mark_ = interrupted();
  return 0;
}

// Has to be called before the first page of a change is written, so that a process that dies part
// way leaves a file known to need rebuilding.
int IndexFile::mark() {
  if (!mutating_ || foreign_mark_) return kErrState;
  // Under a hold one mark covers all the changes collected, so the prefix is written only once.
  if (held_ && (header_.flags & 1)) return 0;
  // Saves the prefix as it was before the mark, for keep_damaged_copy. A second call must not
  // overwrite it with a marked one.
  if (!marked_here_) marked_here_ = os_.read_at(0, unmarked_prefix_.data(), kIndexPrefix, nullptr) == long(kIndexPrefix);
  header_.flags |= 1;
  return write_prefix();
}

// Clears the mark, raises the counter so that other caches reload, and writes the directory with
// the present roots. All pages must have been written before, since the file counts as complete
// from here on. The lock stays held.
int IndexFile::finish(std::uint32_t table_count) {
  if (!mutating_) return kErrState;
  marked_here_ = false;
  header_.flags &= ~1u;
  header_.counter += 1;
  header_.table_count = table_count;
  return write_directory();
}

void IndexFile::unlock_change() {
  marked_here_ = false;
  if (!mutating_) return;
  os_.unlock(kMutateLock, 1);
  mutating_ = false;
}

int IndexFile::end_mutation(std::uint32_t table_count) {
  if (!mutating_) return 0;
  // Under a hold the change stays open: only the row count is remembered, and release_hold does
  // the real ending.
  if (held_) {
    held_count_ = table_count;
    return 0;
  }
  int rc = finish(table_count);
  if (rc) {
    // When the directory cannot be written the lock is still released and the cache dropped, so
    // the next access judges the file by what it holds.
    abort_mutation();
    return rc;
  }
  unlock_change();
  return 0;
}

// From here on write collects changed pages in memory, so a page that many inserts touch goes to
// the file once. It has an effect only inside a change.
void IndexFile::hold() {
  if (!mutating_ || held_) return;
  held_ = true;
  held_count_ = header_.table_count;
}

int IndexFile::release_hold() {
  if (!held_) return 0;
  // Cleared first, because end_mutation would otherwise only note the count again instead of
  // finishing.
  held_ = false;
  // Pages that follow one another in the file go out in one write.
  std::vector<OsFile::Piece> run;
  std::uint32_t first = 0;
  auto flush = [&] {
    const bool ok = run.empty() || os_.write_pieces(std::uint64_t(first) * kPageSize, run);
    run.clear();
    return ok;
  };
  for (const auto& [no, page] : dirty_) {
    // Pages 5, 6, 7 and 9, met in that order, go out as two writes: 5 to 7 at 5 * kPageSize, then
    // 9. The pieces point into the pages themselves, which dirty_ keeps alive until clear_dirty.
    if (!run.empty() && no != first + run.size() && !flush()) {
      abort_mutation();
      return kErrWrite;
    }
    if (run.empty()) first = no;
    run.push_back({page->b, kPageSize});
  }
  if (!flush()) {
    abort_mutation();
    return kErrWrite;
  }
  clear_dirty();
  // The directory goes out after all the pages, so the mark is not cleared before the trees it
  // vouches for are written.
  return end_mutation(held_count_);
}

void IndexFile::clear_dirty() {
  for (auto& [no, page] : dirty_) page->in_dirty = false;
  dirty_.clear();
  // The pages can be evicted again, so keep may resume its search.
  all_held_ = false;
}

// Ends a change without finishing it. Nothing on disk is undone: a mark already written stays
// there and causes the rebuild. The cached pages may carry changes that never reached the file, so
// they are dropped.
void IndexFile::abort_mutation() {
  marked_here_ = false;
  held_ = false;
  clear_dirty();
  if (!mutating_) return;
  os_.unlock(kMutateLock, 1);
  mutating_ = false;
  drop_cache();
  header_.counter = 0;  // forces a reload at the next refresh
}

int IndexFile::write_prefix() {
  std::vector<std::uint8_t> dir = serialize_index_directory(header_);
  // Only the prefix goes out. The tag records on disk keep their former roots until
  // write_directory runs.
  return os_.write_at(0, dir.data(), kIndexPrefix) ? 0 : kErrWrite;
}

int IndexFile::write_directory() {
  std::vector<std::uint8_t> dir = serialize_index_directory(header_);
  // A directory that no longer matches its reserved pages would overwrite the tree pages behind
  // it, so it is refused.
  if (dir.size() / kPageSize != header_.directory_pages) return kErrWrite;
  return os_.write_at(0, dir.data(), dir.size()) ? 0 : kErrWrite;
}

// Fetches a page from the cache, from the unwritten changes or from the file, in that order, and
// checks its head on every call, even for a cached page. After a success, callers may rely on the
// tag, the kind, the entry count and, for a leaf, links that lie within the file.
int IndexFile::load(std::uint32_t no, int tag, PagePtr& out) {
  if (no < header_.directory_pages || no >= header_.page_count) return damaged_page(no, "is named but lies outside the file's pages");
  if (no < slots_.size() && slots_[no].page) {
    slots_[no].used = true;
    out = slots_[no].page;
  } else {
    PagePtr p;
    if (auto d = dirty_.find(no); d != dirty_.end()) {
      p = d->second;  // changed under a hold and not written yet
    } else {
      p = std::make_shared<Page>();
      if (os_.read_at(std::uint64_t(no) * kPageSize, p->b, kPageSize, bytes_counter_) != long(kPageSize))
        return damaged_page(no, "lies past the end of the file (cut short)");
    }
    keep(no, p);
    out = std::move(p);
  }
  const TagDef& t = header_.tags[std::size_t(tag)];
  const std::uint8_t* b = out->b;
  if (b[1] != tag) return damaged_page(no, "belongs to another tag");
  if (b[0] == kLeaf) {
    if (count_of(b) > leaf_capacity(t)) return damaged_page(no, "holds more keys than fit");
    // A link of 0 means that there is no neighbour; page 0 always belongs to the directory, so it
    // cannot be mistaken for a leaf.
    for (std::uint32_t link : {link_a(b), link_b(b)})
      if (link && (link < header_.directory_pages || link >= header_.page_count))
        return damaged_page(no, "links to a page outside the file");
  } else if (b[0] == kBranch) {
    if (count_of(b) > branch_capacity(t)) return damaged_page(no, "holds more keys than fit");
  } else {
    return damaged_page(no, "is neither a leaf nor a branch");
  }
  return 0;
}

// Without a hold the page goes to the file at once. Under a hold it is only noted, once, and since
// dirty_ shares the page, later changes to it need no further noting.
int IndexFile::write(std::uint32_t no, const PagePtr& p) {
  if (held_) {
    if (!p->in_dirty) {
      p->in_dirty = true;
      dirty_.emplace(no, p);
    }
    return 0;
  }
  return os_.write_at(std::uint64_t(no) * kPageSize, p->b, kPageSize) ? 0 : kErrWrite;
}

// Takes the next number at the end of the file. The page exists only in memory until write is
// called, and the raised page_count reaches the disk with the prefix or directory.
IndexFile::PagePtr IndexFile::fresh(std::uint32_t& no, std::uint8_t kind, int tag) {
  auto p = std::make_shared<Page>();
  std::memset(p->b, 0, kPageSize);
  p->b[0] = kind;
  p->b[1] = std::uint8_t(tag);
  no = header_.page_count++;
  keep(no, p);
  return p;
}

// ---- reading ----

// Each page reached from a branch holds only keys within the separators that chose it: at least
// the one that sent the descent there, below the next. A page of the tree read in place of another
// (a damaged file whose pages repeat) holds other keys, or is one already passed on the way down.
template <class Route>
int IndexFile::descend(int tag, Route route, std::uint32_t& no, PagePtr& p) {
  // On success no and p are the leaf that the route led to. The route is called on each branch and
  // gives the child and the slot of the separator that chose it, or -1 for the first child.
  const TagDef& t = header_.tags[std::size_t(tag)];
  const std::size_t es = t.entry_size();
  no = header_.tags[std::size_t(tag)].root;
  std::uint32_t passed[kMaxDepth + 1];
  // The bounds point into pages held here, so that they stay while the descent goes on.
  PagePtr low_page, high_page;
  const std::uint8_t* low = nullptr;
  const std::uint8_t* high = nullptr;
  for (int depth = 0;; ++depth) {
    if (depth > kMaxDepth) return damaged_page(no, "lies deeper than any tree of the index goes");
    for (int k = 0; k < depth; ++k)
      if (passed[k] == no) return damaged_page(no, "is reached twice on one way down its tree");
    passed[depth] = no;
    if (int rc = load(no, tag, p)) return rc;
    const std::uint8_t* b = p->b;
    const bool leaf = b[0] == kLeaf;
    if (const std::size_t n = count_of(b); n > 0 && (low || high)) {
      const std::uint8_t* first = b + kPageHead;
      const std::uint8_t* last = leaf ? b + kPageHead + (n - 1) * es : b + kPageHead + (n - 1) * (es + 4);
      // With separators 10, 20, 30 and slot 1 chosen, the child's keys must be at least 20 and
      // below 30. Entries are sorted, so checking the first and last is enough.
      if ((low && cmp(first, low, es) < 0) || (high && cmp(last, high, es) >= 0))
        return damaged_page(no, "holds keys outside the range its branch gives it");
    }
    if (leaf) return 0;
    int pos = -1;
    const std::uint32_t child = route(p->b, pos);
    const std::size_t n = count_of(b);
    // A first child has no separator of its own and keeps the lower bound inherited from above; in
    // the same way a last child keeps the inherited upper bound.
    if (pos >= 0) {
      low_page = p;
      low = branch_entry(p->b, t, std::size_t(pos));
    }
    if (std::size_t(pos + 1) < n) {
      high_page = p;
      high = branch_entry(p->b, t, std::size_t(pos + 1));
    }
    no = child;
  }
}

// Puts the cursor on the first entry at or above e. If there is none it returns 0 with c.page at
// 0, so callers have to test the page as well as the result.
int IndexFile::lower_bound(int tag, const std::uint8_t* e, Cursor& c) {
  c = Cursor{};
  const TagDef& t = header_.tags[std::size_t(tag)];
  std::uint32_t no = 0;
  PagePtr p;
  if (int rc = descend(tag, [&](std::uint8_t* b, int& at) { return branch_route(b, t, e, at); }, no, p)) return rc;
  std::size_t slot = leaf_lower(p->b, t, e);
  c.page = no;
  c.counter = header_.counter;
  if (slot < count_of(p->b)) {
    c.slot = int(slot);
    return 0;
  }
  // Past this leaf's entries (or an empty leaf): the answer starts in a later leaf.
  c.slot = int(count_of(p->b)) - 1;
  // The slot was set to the last entry, so the step forward leaves this leaf: with 3 entries it
  // goes from 2 to 3, which is past the end. An empty leaf gives -1, then 0, with the same effect.
  return step_leaf(tag, c, true);
}

int IndexFile::first(int tag, Cursor& c) {
  // An entry of zero bytes sorts at or below every other, so the search ends at the tree's first
  // entry.
  std::vector<std::uint8_t> low(header_.tags[std::size_t(tag)].entry_size(), 0);
  return lower_bound(tag, low.data(), c);
}

int IndexFile::last(int tag, Cursor& c) {
  c = Cursor{};
  const TagDef& t = header_.tags[std::size_t(tag)];
  std::uint32_t no = 0;
  PagePtr p;
  // Follows the last separator on each level, or the first child where a branch has no separators.
  auto rightmost = [&](std::uint8_t* b, int& at) {
    std::size_t n = count_of(b);
    at = int(n) - 1;
    return n ? branch_child(b, t, n - 1) : link_a(b);
  };
  if (int rc = descend(tag, rightmost, no, p)) return rc;
  c.page = no;
  c.counter = header_.counter;
  // One past the last entry, so the step back lands on it, or goes on to an earlier leaf when
  // erase has emptied this one.
  c.slot = int(count_of(p->b));
  return step_leaf(tag, c, false);
}

// Moves from slot c.slot by one in the direction, across leaves; keys must keep their order
// across the chain, which also ends any cycle in a damaged file.
int IndexFile::step_leaf(int tag, Cursor& c, bool forward) {
  const TagDef& t = header_.tags[std::size_t(tag)];
  PagePtr p;
  if (int rc = load(c.page, tag, p)) return rc;
  int n = count_of(p->b);
  int slot = forward ? c.slot + 1 : c.slot - 1;
  if (slot >= 0 && slot < n) {
    c.slot = slot;
    return 0;
  }
  std::vector<std::uint8_t> edge;
  // The entry at the edge is copied, because p is replaced on the way. An empty leaf has no edge,
  // so the order check is skipped.
  if (n > 0) {
    const std::uint8_t* e = leaf_entry(p->b, t, forward ? std::size_t(n - 1) : 0);
    edge.assign(e, e + t.entry_size());
  }
  std::uint32_t steps = 0;
  std::uint32_t no = c.page;
  for (;;) {
    // Each leaf links back to the one before it: a leaf reached that does not was read in place
    // of another.
    const std::uint32_t from = no;
    no = forward ? link_b(p->b) : link_a(p->b);
    if (!no) {
      // The end of the chain is not an error: the cursor is cleared and the result is 0.
      c = Cursor{};
      return 0;
    }
    if (++steps > header_.page_count) return damaged_page(no, "is on a chain of leaves that never ends");
    if (int rc = load(no, tag, p)) return rc;
    if (p->b[0] != kLeaf) return damaged_page(no, "is linked as a leaf but is a branch");
    if ((forward ? link_a(p->b) : link_b(p->b)) != from) return damaged_page(no, "does not link back to the leaf before it");
    n = count_of(p->b);
    // erase leaves empty leaves in the chain; they are passed over, and the edge of the starting
    // leaf still serves for the order check.
    if (n == 0) continue;
    const std::uint8_t* e = leaf_entry(p->b, t, forward ? 0 : std::size_t(n - 1));
    if (!edge.empty()) {
      int order = cmp(e, edge.data(), t.entry_size());
      if (forward ? order <= 0 : order >= 0) return damaged_page(no, "holds keys out of order with the leaf before it");
    }
    c.page = no;
    c.slot = forward ? 0 : n - 1;
    c.counter = header_.counter;
    return 0;
  }
}

int IndexFile::next(int tag, Cursor& c) {
  // A cursor that has run off the end stays there.
  if (!c.page) return 0;
  return step_leaf(tag, c, true);
}

int IndexFile::prev(int tag, Cursor& c) {
  if (!c.page) return 0;
  return step_leaf(tag, c, false);
}

// Gives null for a cleared cursor or one from an earlier state of the file. The pointer leads into
// the cached page and does not keep it alive, so the entry has to be used or copied before further
// loads or changes.
const std::uint8_t* IndexFile::entry(int tag, const Cursor& c) {
  if (!c.page || c.counter != header_.counter) return nullptr;
  PagePtr p;
  if (load(c.page, tag, p)) return nullptr;
  if (p->b[0] != kLeaf || c.slot < 0 || c.slot >= count_of(p->b)) return nullptr;
  return leaf_entry(p->b, header_.tags[std::size_t(tag)], std::size_t(c.slot));
}

// Looks at the shared mapping without taking a lock: an unmarked prefix with the same counter and
// page counts means that the cached pages still match the file. Any doubt, including a prefix not
// yet mapped, answers no.
bool IndexFile::head_as_cached() const {
  if (!head_) return false;
  std::atomic_thread_fence(std::memory_order_acquire);
  IndexHeader h;
  std::uint8_t prefix[kIndexPrefix];
  std::memcpy(prefix, head_, sizeof prefix);
  std::atomic_thread_fence(std::memory_order_acquire);
  return parse_index_prefix(prefix, h) == 0 && !(h.flags & 1) && same_directory(h);
}

// Says without a lock or a read whether the index is unmarked, matches the cached header and was
// finished for table_count rows. It answers no while this object is reading or changing, or holds
// changes back.
bool IndexFile::settled_as_cached(std::uint32_t table_count) const {
  if (mutating_ || held_ || read_depth_ > 0 || !head_ || header_.tags.empty() || (header_.flags & 1) ||
      header_.table_count != table_count)
    return false;
  IndexHeader h;
  if (parse_index_prefix(std::span<const std::uint8_t>(head_, kIndexPrefix), h) != 0) return false;
  return !(h.flags & 1) && h.table_count == table_count && same_directory(h);
}

// The flags are not compared, because a mark can be set without moving the counter; callers look
// at the mark themselves.
bool IndexFile::same_directory(const IndexHeader& h) const {
  return h.counter == header_.counter && h.page_count == header_.page_count &&
         h.directory_pages == header_.directory_pages;
}

// A shortcut for a step inside one cached leaf, taken without a lock. False leaves the cursor
// unmoved and means that the ordinary step has to be used: from slot 4 of 10 a step forward gives
// 5, while from slot 9 it would leave the leaf.
bool IndexFile::step_cached(int tag, std::uint32_t recno, Cursor& c, bool forward, std::uint32_t& next) {
  if (mutating_ || !c.page || c.counter != header_.counter) return false;
  if (tag < 0 || std::size_t(tag) >= header_.tags.size() || !head_as_cached()) return false;
  if (c.page >= slots_.size() || !slots_[c.page].page) return false;
  std::uint8_t* b = slots_[c.page].page->b;
  const TagDef& t = header_.tags[std::size_t(tag)];
  const int n = int(count_of(b));
  const int slot = forward ? c.slot + 1 : c.slot - 1;
  if (b[0] != kLeaf || b[1] != tag || n > int(leaf_capacity(t)) || c.slot < 0 || c.slot >= n || slot < 0 || slot >= n)
    return false;
  // The record number follows the key, high byte first, so entries with equal keys sort by record.
  // The cursor is trusted only if its entry still belongs to the record the caller stands on.
  if (get_be32(leaf_entry(b, t, std::size_t(c.slot)) + t.key_length) != recno) return false;
  next = get_be32(leaf_entry(b, t, std::size_t(slot)) + t.key_length);
  c.slot = slot;
  return true;
}

// ---- changing ----

int IndexFile::insert(int tag, const std::uint8_t* e) {
  if (!mutating_ || foreign_mark_) return kErrState;
  TagDef& t = header_.tags[std::size_t(tag)];
  const std::size_t es = t.entry_size();
  const std::size_t cap = leaf_capacity(t);
  // 0 means that the last leaf is not known; a descent that ends there fills it in.
  if (tail_.size() != header_.tags.size()) tail_.assign(header_.tags.size(), 0);
  std::uint32_t& tail = tail_[std::size_t(tag)];
  // An entry past every other (a rising key, or a key that every row shares, in record order)
  // belongs at the end of the tree's last leaf: every separator above that leaf is at most its
  // first entry. While the leaf has room it goes there without a descent.
  if (tail) {
    PagePtr p;
    // The hint is checked again before use: the page must still be a leaf without a right
    // neighbour. If it cannot be used, the ordinary descent follows.
    if (load(tail, tag, p) == 0 && p->b[0] == kLeaf && !link_b(p->b)) {
      const std::size_t n = count_of(p->b);
      // An empty leaf cannot show that e belongs at the end, and an equal last entry must not be
      // added twice, so both cases go through the descent.
      if (n > 0 && n < cap && cmp(leaf_entry(p->b, t, n - 1), e, es) < 0) {
        std::memcpy(leaf_entry(p->b, t, n), e, es);
        set_count(p->b, n + 1);
        return write(tail, p);
      }
    }
  }
  struct Step {
    std::uint32_t no;
    PagePtr page;
    int pos;
  };
  std::vector<Step> path;
  std::uint32_t no = 0;
  PagePtr p;
  auto route = [&](std::uint8_t*, int& pos) {
    // no and p are the very variables that descend fills, so at this moment they name the branch
    // being left. The path thus collects each branch with its slot, for the way back up.
    std::uint32_t child = branch_route(p->b, t, e, pos);
    path.push_back({no, p, pos});
    return child;
  };
  if (int rc = descend(tag, route, no, p)) return rc;
  std::size_t n = count_of(p->b);
  std::size_t slot = leaf_lower(p->b, t, e);
  if (slot < n && cmp(leaf_entry(p->b, t, slot), e, es) == 0) return 0;
  if (n < cap) {
    std::memmove(leaf_entry(p->b, t, slot + 1), leaf_entry(p->b, t, slot), (n - slot) * es);
    std::memcpy(leaf_entry(p->b, t, slot), e, es);
    set_count(p->b, n + 1);
    if (!link_b(p->b)) tail = no;
    return write(no, p);
  }
  // Split the leaf: the upper half moves to a new right sibling. An entry past the end of the
  // last leaf starts a new last leaf on its own and the full one stays full, so that a tree
  // that grows at its end (record order, rising keys) fills its pages instead of leaving them
  // half empty; its branches split the same way.
  const bool at_end = slot == n && !link_b(p->b);
  std::vector<std::uint8_t> all((n + 1) * es);
  std::memcpy(all.data(), leaf_entry(p->b, t, 0), slot * es);
  std::memcpy(all.data() + slot * es, e, es);
  std::memcpy(all.data() + (slot + 1) * es, leaf_entry(p->b, t, slot), (n - slot) * es);
  // With 4 entries in a full leaf and a new one in the middle, 5 are shared out as 2 and 3. At the
  // end of the tree they are shared out as 4 and 1.
  std::size_t left = at_end ? n : (n + 1) / 2;
  std::uint32_t rno = 0;
  PagePtr r = fresh(rno, kLeaf, tag);
  std::memcpy(leaf_entry(p->b, t, 0), all.data(), left * es);
  set_count(p->b, left);
  std::memcpy(leaf_entry(r->b, t, 0), all.data() + left * es, (n + 1 - left) * es);
  set_count(r->b, n + 1 - left);
  std::uint32_t after = link_b(p->b);
  set_a(r->b, no);
  set_b(r->b, after);
  set_b(p->b, rno);
  if (after) {
    PagePtr a;
    if (int rc = load(after, tag, a)) return rc;
    // The old right neighbour must link back to the new leaf, or step_leaf would report the chain
    // as damaged.
    set_a(a->b, rno);
    if (int rc = write(after, a)) return rc;
  }
  if (int rc = write(no, p)) return rc;
  if (int rc = write(rno, r)) return rc;
  if (!after) tail = rno;
  // The separator is the first entry of the right page, which is why branch_route sends an equal
  // entry to the right.
  std::vector<std::uint8_t> sep(leaf_entry(r->b, t, 0), leaf_entry(r->b, t, 0) + es);
  std::uint32_t child = rno;
  // Carry the separator up.
  const std::size_t bs = es + 4;
  const std::size_t bcap = branch_capacity(t);
  while (!path.empty()) {
    Step s = path.back();
    path.pop_back();
    std::uint8_t* b = s.page->b;
    std::size_t bn = count_of(b);
    // The new page belongs directly behind the child that was split; for the first child, pos -1
    // gives slot 0.
    std::size_t at = std::size_t(s.pos + 1);
    std::vector<std::uint8_t> ent(bs);
    std::memcpy(ent.data(), sep.data(), es);
    put_le32(ent.data() + es, child);
    if (bn < bcap) {
      std::memmove(branch_entry(b, t, at + 1), branch_entry(b, t, at), (bn - at) * bs);
      std::memcpy(branch_entry(b, t, at), ent.data(), bs);
      set_count(b, bn + 1);
      return write(s.no, s.page);
    }
    std::vector<std::uint8_t> ball((bn + 1) * bs);
    std::memcpy(ball.data(), branch_entry(b, t, 0), at * bs);
    std::memcpy(ball.data() + at * bs, ent.data(), bs);
    std::memcpy(ball.data() + (at + 1) * bs, branch_entry(b, t, at), (bn - at) * bs);
    // A full branch of 4 has 5 slots with the new one: mid 2 leaves two on the left, moves one up
    // and puts two on the right. When growing at the end, mid is 3 and the right one starts with a
    // single slot.
    std::size_t mid = at_end && at == bn ? bn - 1 : (bn + 1) / 2;  // this entry moves up
    std::uint32_t r2no = 0;
    PagePtr r2 = fresh(r2no, kBranch, tag);
    std::memcpy(branch_entry(b, t, 0), ball.data(), mid * bs);
    set_count(b, mid);
    // The entry that moves up leaves its child behind as the first child of the right branch,
    // since that child's keys start at this separator.
    set_a(r2->b, get_le32(ball.data() + mid * bs + es));
    std::memcpy(branch_entry(r2->b, t, 0), ball.data() + (mid + 1) * bs, (bn - mid) * bs);
    set_count(r2->b, bn - mid);
    if (int rc = write(s.no, s.page)) return rc;
    if (int rc = write(r2no, r2)) return rc;
    sep.assign(ball.data() + mid * bs, ball.data() + mid * bs + es);
    child = r2no;
  }
  // The root split: a new root above it.
  std::uint32_t rootno = 0;
  PagePtr root = fresh(rootno, kBranch, tag);
  set_a(root->b, t.root);
  std::memcpy(branch_entry(root->b, t, 0), sep.data(), es);
  put_le32(branch_entry(root->b, t, 0) + es, child);
  set_count(root->b, 1);
  // The new root is known only in memory until finish writes the directory.
  t.root = rootno;
  return write(rootno, root);
}

// Removes exactly this entry; if it is absent nothing changes and the result is 0.
int IndexFile::erase(int tag, const std::uint8_t* e) {
  if (!mutating_ || foreign_mark_) return kErrState;
  const TagDef& t = header_.tags[std::size_t(tag)];
  Cursor c;
  if (int rc = lower_bound(tag, e, c)) return rc;
  if (!c.page) return 0;
  PagePtr p;
  if (int rc = load(c.page, tag, p)) return rc;
  std::size_t n = count_of(p->b);
  std::size_t slot = std::size_t(c.slot);
  // lower_bound may have stopped at a larger entry, which must stay.
  if (cmp(leaf_entry(p->b, t, slot), e, t.entry_size()) != 0) return 0;
  std::memmove(leaf_entry(p->b, t, slot), leaf_entry(p->b, t, slot + 1), (n - slot - 1) * t.entry_size());
  // Pages are not merged, and an emptied leaf stays in the tree. Separators need no change, as
  // they are bounds and need not exist as entries.
  set_count(p->b, n - 1);
  return write(c.page, p);
}

// Builds a tag's tree from the bottom up. The source must deliver entries in rising order without
// repeats, as the order is not checked here. The tree gets new pages and takes over as root at the
// end.
int IndexFile::build(int tag, EntrySource& entries) {
  if (!mutating_) return kErrState;
  // The known last leaf belongs to the tree being replaced.
  if (std::size_t(tag) < tail_.size()) tail_[std::size_t(tag)] = 0;
  TagDef& t = header_.tags[std::size_t(tag)];
  const std::size_t es = t.entry_size();
  // Leaves filled to about 90%, so the first inserts do not split at once.
  std::size_t per_leaf = leaf_capacity(t) * 9 / 10;
  if (per_leaf < 1) per_leaf = 1;
  struct Child {
    std::uint32_t no;
    std::vector<std::uint8_t> low;
  };
  std::vector<Child> level;
  PagePtr prev;
  std::uint32_t prev_no = 0;
  const std::uint8_t* e = nullptr;
  if (int rc = entries.next(e)) return rc;
  // Runs at least once, so that a source without entries still yields one empty leaf as the root.
  do {
    std::uint32_t no = 0;
    PagePtr p = fresh(no, kLeaf, tag);
    Child child{no, {}};
    std::size_t take = 0;
    for (; e && take < per_leaf; ++take) {
      if (take == 0) child.low.assign(e, e + es);
      // The entry is copied before the source is asked for the next one, so a source may reuse its
      // buffer.
      std::memcpy(leaf_entry(p->b, t, take), e, es);
      if (int rc = entries.next(e)) return rc;
    }
    set_count(p->b, take);
    set_a(p->b, prev_no);
    if (prev) {
      // A leaf is written only when its right neighbour has a number; the last one is written
      // after the loop with no link.
      set_b(prev->b, no);
      if (int rc = write(prev_no, prev)) return rc;
    }
    level.push_back(std::move(child));
    prev = p;
    prev_no = no;
  } while (e);
  if (int rc = write(prev_no, prev)) return rc;
  std::size_t per_branch = branch_capacity(t) * 9 / 10;
  if (per_branch < 2) per_branch = 2;
  // Each round puts one level of branches above the last, until a single page is left. With 200
  // leaves and 90 separators per branch, the branches take 91, 91 and 18 children, and a root goes
  // above the three.
  while (level.size() > 1) {
    std::vector<Child> up;
    for (std::size_t k = 0; k < level.size();) {
      std::uint32_t no = 0;
      PagePtr b = fresh(no, kBranch, tag);
      // The first child needs no separator. Its lowest entry passes up instead, as the separator
      // that may lead to this branch from the level above.
      set_a(b->b, level[k].no);
      Child c{no, std::move(level[k].low)};
      ++k;
      std::size_t m = 0;
      while (k < level.size() && m < per_branch) {
        std::memcpy(branch_entry(b->b, t, m), level[k].low.data(), es);
        put_le32(branch_entry(b->b, t, m) + es, level[k].no);
        ++m;
        ++k;
      }
      set_count(b->b, m);
      if (int rc = write(no, b)) return rc;
      up.push_back(std::move(c));
    }
    level = std::move(up);
  }
  t.root = level[0].no;
  return 0;
}

int IndexFile::build(int tag, const std::vector<std::uint8_t>& entries, std::size_t count) {
  class Laid : public EntrySource {
   public:
    Laid(const std::vector<std::uint8_t>& e, std::size_t n, std::size_t es) : e_(e), n_(n), es_(es) {}
    int next(const std::uint8_t*& entry) override {
      // Ends at count or where the next entry would not fit in the bytes: 30 bytes with entries of
      // 12 yield two, even if the count says three.
      entry = i_ < n_ && (i_ + 1) * es_ <= e_.size() ? e_.data() + i_++ * es_ : nullptr;
      return 0;
    }

   private:
    const std::vector<std::uint8_t>& e_;
    std::size_t n_, es_, i_ = 0;
  } laid(entries, count, header_.tags[std::size_t(tag)].entry_size());
  return build(tag, laid);
}

}  // namespace qv::xbase::detail
