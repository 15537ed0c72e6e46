// The production index file (".MDX"): one B+tree per tag in 4096-byte pages. The layout is ours
// and documented in platform/xbase/README.md. Entries are fixed-size per tag: the key in a form
// that orders with memcmp, then the record number big-endian, so duplicate keys stay in record
// order and every entry is unique.
//
// Several processes share the file: structural changes happen under an exclusive lock on
// kMutateLock, reads under a shared one, and a change counter in the header tells every reader
// when its cached pages are no longer current.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "os_file.h"

namespace qv::xbase::detail {

struct TagDef {
  std::string name;  // upper case
  std::string expression;
  std::string filter;
  bool unique = false;
  bool descending = false;
  char key_type = 'C';  // 'C' (also dates), 'N', 'L'
  std::uint16_t key_length = 0;
  std::uint32_t root = 0;
  std::size_t entry_size() const { return std::size_t(key_length) + 4; }
};

inline constexpr std::uint32_t kPageSize = 4096;
inline constexpr std::uint16_t kMaxKeyLength = 480;

struct IndexHeader {
  std::uint32_t directory_pages = 1;
  std::uint32_t page_count = 1;
  std::uint32_t flags = 0;  // bit 0: a change is under way (or was interrupted)
  std::uint64_t counter = 0;
  std::uint32_t table_count = 0;
  std::vector<TagDef> tags;
};

// Parses the directory (the first directory_pages pages). 0, or kErrFormat.
int parse_index_directory(std::span<const std::uint8_t> bytes, IndexHeader& out);
// Bytes of the header prefix that hold the page counts and the change counter.
inline constexpr std::size_t kIndexPrefix = 48;
int parse_index_prefix(std::span<const std::uint8_t> bytes, IndexHeader& out);
std::vector<std::uint8_t> serialize_index_directory(const IndexHeader& h);

// Key forms.
void encode_number(double v, std::uint8_t* out8);
double decode_number(const std::uint8_t* in8);

// Sorted entries for a bulk build, one at a time.
class EntrySource {
 public:
  virtual ~EntrySource() = default;
  // 0 and the next entry (valid until the next call), or null past the last; or an error.
  virtual int next(const std::uint8_t*& entry) = 0;
};

class IndexFile {
 public:
  IndexFile() = default;
  ~IndexFile();
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;

  struct Cursor {
    std::uint32_t page = 0;  // 0: no entry
    int slot = 0;
    std::uint64_t counter = 0;
  };

  // Opens an index of ours. A file whose change-under-way mark is set opens whatever its trees
  // hold: it is rebuilt from its tag list before anything reads it.
  int open(const std::filesystem::path& path, bool writable, std::uint64_t* bytes_counter);
  void set_env(const FileEnv* env);
  // Opens or makes the file, takes the change lock and resets it to empty trees of the tags
  // (finish with end_mutation).
  int create(const std::filesystem::path& path, std::vector<TagDef> tags, std::uint32_t table_count);

  const std::vector<TagDef>& tags() const { return header_.tags; }
  const IndexHeader& header() const { return header_; }
  bool writable() const { return os_.writable(); }
  // The file this object holds open (device and inode); false when it cannot be asked.
  bool identity(std::uint64_t& device, std::uint64_t& inode) const { return os_.identity(device, inode); }
  // The mark as last read: a change is under way, or its writer died (or failed) part way.
  bool interrupted() const { return (header_.flags & 1) != 0; }
  // Moves whenever the tag list read from the file changes.
  std::uint64_t tags_version() const { return tags_version_; }

  // Re-reads the header; another writer's change drops the cache. 0 or an error.
  int refresh();

  // Readers hold a shared guard around a sequence of calls; writers the change lock.
  class ReadGuard {
   public:
    explicit ReadGuard(IndexFile& f);
    ~ReadGuard();
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;
    int status() const { return status_; }
    bool outermost() const { return locked_; }  // took the lock and refreshed

   private:
    IndexFile& f_;
    bool counted_ = false;
    bool locked_ = false;
    int status_ = 0;
  };
  // A change: lock_change (exclusive lock, refresh), then mark (the mark on disk), the changes,
  // and end_mutation (mark cleared, counter + 1, unlock). The mark is only ever cleared by the
  // change that set it, or by a rebuild (reset .. finish) under the same lock.
  int lock_change();
  // lock_change without waiting: kLocked when another holds the lock; kErrState inside a read
  // or a change of this object.
  int try_lock_change();
  // Whether the mapped head shows a change under way (or one whose writer died part way).
  bool marked_in_head() const { return head_ && (head_[20] & 1) != 0; }
  bool reading() const { return read_depth_ > 0; }
  int mark();
  // With the change lock held: the file marked, with the tags and one empty tree each.
  int reset(std::vector<TagDef> tags, std::uint32_t table_count);
  int finish(std::uint32_t table_count);  // clears our mark, counter + 1; the lock stays
  void unlock_change();                   // releases the lock, writing nothing
  int end_mutation(std::uint32_t table_count);  // finish, then unlock
  void abort_mutation();  // unlock; a mark set stays set: the next access rebuilds
  bool in_mutation() const { return mutating_; }
  // Within a change: the change stays open over the mutations that follow (their end_mutation
  // only notes the table's count, their mark is already on disk) and changed pages stay in
  // memory; release_hold writes them and ends the change. Until then the file is marked, so a
  // writer killed meanwhile leaves an index the next access rebuilds.
  void hold();
  int release_hold();
  bool held() const { return held_; }

  int insert(int tag, const std::uint8_t* entry);
  int erase(int tag, const std::uint8_t* entry);
  // Replaces the tag's tree by one built from sorted, unique entries.
  int build(int tag, EntrySource& entries);
  int build(int tag, const std::vector<std::uint8_t>& entries, std::size_t count);

  int lower_bound(int tag, const std::uint8_t* entry, Cursor& c);
  int first(int tag, Cursor& c);
  int last(int tag, Cursor& c);
  int next(int tag, Cursor& c);  // c.page becomes 0 past the end
  int prev(int tag, Cursor& c);
  // The entry under a cursor that is current (cursor's counter equals counter()); null otherwise.
  // It points into the page cache: valid until the next call on this index.
  const std::uint8_t* entry(int tag, const Cursor& c);
  // Without the lock: from the entry at c, which must name record `recno`, to its neighbour in the
  // same leaf, answering the neighbour's record. Only from the cache, and only while the file's
  // head still shows the directory the cache was read under with no change marked, so that what
  // it reads is what a locked read would have read before any change now under way. False, with
  // c as it was, when any of that does not hold.
  bool step_cached(int tag, std::uint32_t recno, Cursor& c, bool forward, std::uint32_t& next);
  // Whether the file's head still shows the directory the cache was read under, unmarked; read
  // again after what a cached step led to, so that a head read while a change ended is not taken.
  bool head_as_cached() const;
  // With no change of the file possible meanwhile (its writers are locked out): whether no
  // change is under way here, nor marked in the mapped head, which shows the directory held now
  // and the table's count, so that the cache may be read without the lock.
  bool settled_as_cached(std::uint32_t table_count) const;
  // Whether a head read from the file names the directory held now.
  bool same_directory(const IndexHeader& h) const;
  std::uint64_t counter() const { return header_.counter; }

 private:
  struct Page {
    std::uint8_t b[kPageSize];
    bool in_dirty = false;  // in dirty_: changed under the hold and not written yet
  };
  using PagePtr = std::shared_ptr<Page>;

  int load(std::uint32_t no, int tag, PagePtr& out);
  int write(std::uint32_t no, const PagePtr& p);
  int write_directory();
  int write_prefix();
  PagePtr fresh(std::uint32_t& no, std::uint8_t kind, int tag);
  void drop_cache();
  // The directory's first bytes as the file holds them now (read under the lock).
  int read_prefix(std::uint8_t* out);
  void unmap_head();
  int step_leaf(int tag, Cursor& c, bool forward);
  // From the tag's root to a leaf, each branch page choosing its child through route(page).
  template <class Route>
  int descend(int tag, Route route, std::uint32_t& no, PagePtr& p);

  OsFile os_;
  std::filesystem::path path_;
  // Names the file and the page that does not read, once per page; answers kErrFormat.
  int damaged_page(std::uint32_t no, const char* why);
  // Names the file and what does not read in it, once; `remade` when the index is made anew from
  // the table without the user's help. Answers kErrFormat.
  int damaged(const std::string& what, bool remade);
  // Whether the file is long enough for the pages the header counts; its size in size_out.
  bool holds_its_pages(const IndexHeader& h, long long* size_out) const;
  // The change lock found the file marked by a writer that died (or its header damaged): only a
  // reset (the rebuild) may change it, since its header's page count is not to be trusted.
  bool foreign_mark_ = false;
  // Damage a read found (outside a change, which marks the file itself): the file is marked when
  // no read of this object holds the lock any more, so that the next access rebuilds it.
  bool damage_found_ = false;
  void condemn();
  // Copies the file's bytes as found to a free "<index>.unread-N"; its path, or "" when none was made.
  std::string keep_damaged_copy() const;
  // Page 0 mapped, so that the check of every access reads the directory's first bytes without
  // a read call; the file never shrinks below its directory.
  const std::uint8_t* head_ = nullptr;
  std::uint64_t* bytes_counter_ = nullptr;
  IndexHeader header_;
  std::uint64_t tags_version_ = 0;
  bool mutating_ = false;
  // The prefix as the file held it before this change marked it, so that the bytes of a damaged
  // index are kept as they were found (damaged_page).
  std::array<std::uint8_t, kIndexPrefix> unmarked_prefix_{};
  bool marked_here_ = false;
  bool held_ = false;
  std::uint32_t held_count_ = 0;
  std::map<std::uint32_t, PagePtr> dirty_;  // pages changed under a hold, by page number
  void clear_dirty();
  // Per tag, the last leaf of its tree where an insert last found it (0: not known): an entry
  // past every other goes there without a descent. Forgotten whenever the trees may have changed
  // under this object (drop_cache) or a tree is made anew.
  std::vector<std::uint32_t> tail_;
  int read_depth_ = 0;
  // Pages held in memory, by page number, and the numbers of those held in a ring. When the cache
  // is full a clock over the ring drops one: it passes over pages used since it last came by (and
  // forgets that they were) and over pages changed under a hold, which stay until the hold
  // writes them. A cache full of such pages grows until the hold ends.
  struct Slot {
    PagePtr page;
    bool used = false;
  };
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> ring_;
  std::size_t hand_ = 0;
  bool all_held_ = false;
  void keep(std::uint32_t no, PagePtr page);
};

}  // namespace qv::xbase::detail
