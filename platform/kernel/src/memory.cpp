// Heaps and global/local memory blocks, with their bookkeeping and the allocation-failure hook.
// Every block is tracked in a table, so a stale or foreign pointer or handle is refused instead
// of being freed.
#include "kernel/memory.h"
#include "kernel/large_room.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel/errors.h"
#include "kernel/testing.h"
#include "tokens.h"

#if defined(__SANITIZE_ADDRESS__)
#define QV_KERNEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_KERNEL_ASAN 1
#endif
#endif
#if QV_KERNEL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace qv::kernel {
namespace {

// Larger requests fail up front: they cannot be meant, and the sanitizers abort on them.
constexpr std::size_t kMaxBlock = std::size_t{1} << 36;
constexpr std::size_t kBlockOverhead = 16;

struct FailureHook {
  std::mutex mutex;
  testing::AllocationFailureHook hook;
  std::size_t countdown = 0;
  std::atomic<bool> armed{false};  // a hook or a countdown is set: only then is the mutex taken

  void rearm() { armed.store(hook || countdown, std::memory_order_release); }
};

FailureHook& failure() {
  static FailureHook f;
  return f;
}

bool allocation_fails(std::size_t bytes) {
  if (bytes > kMaxBlock) return true;
  FailureHook& f = failure();
  if (!f.armed.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(f.mutex);
  if (f.countdown && --f.countdown == 0) {
    f.rearm();
    return true;
  }
  return f.hook && f.hook(bytes);
}

std::size_t round16(std::size_t n) { return (std::max<std::size_t>(n, 1) + 15) & ~std::size_t{15}; }

void* raw_alloc(std::size_t capacity, bool zero) {
  return zero ? std::calloc(1, capacity) : std::malloc(capacity);
}

// Moves a block to new storage of new_capacity bytes, keeping old_size bytes and zero-filling up
// to new_size when asked. Null when out of memory (the old storage is then untouched).
void* move_block(void* old, std::size_t old_size, std::size_t new_size, std::size_t new_capacity, bool zero) {
  void* fresh = std::malloc(new_capacity);
  if (!fresh) return nullptr;
  if (old) std::memcpy(fresh, old, std::min(old_size, new_size));
  if (zero && new_size > old_size) std::memset(static_cast<char*>(fresh) + old_size, 0, new_size - old_size);
  std::free(old);
  return fresh;
}

// ---- heaps -----------------------------------------------------------------------------------

struct HeapBlock {
  std::size_t size;
  std::size_t capacity;
};

class Heap {
 public:
  Heap(std::size_t initial, std::size_t maximum) : initial(initial), maximum(maximum) {}
  ~Heap() {
    for (auto& [p, b] : blocks) std::free(p);
  }
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  static std::size_t charge(std::size_t capacity) { return capacity + kBlockOverhead; }
  bool fits(std::size_t more) const { return maximum == 0 || (charged + more <= maximum); }

  std::mutex mutex;
  const std::size_t initial;
  const std::size_t maximum;
  std::size_t charged = 0;
  std::unordered_map<void*, HeapBlock> blocks;
};

struct Heaps {
  std::mutex mutex;
  std::unordered_map<HANDLE, std::shared_ptr<Heap>> live;
  HANDLE process = nullptr;
};

Heaps& heaps() {
  static Heaps h;
  return h;
}

std::shared_ptr<Heap> find_heap(HANDLE handle) {
  Heaps& h = heaps();
  std::lock_guard lock(h.mutex);
  auto it = h.live.find(handle);
  if (it == h.live.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

HANDLE register_heap(std::shared_ptr<Heap> heap) {
  HANDLE handle = heap.get();
  Heaps& h = heaps();
  std::lock_guard lock(h.mutex);
  h.live.emplace(handle, std::move(heap));
  return handle;
}

// ---- global and local blocks -----------------------------------------------------------------

struct GlobalBlock {
  void* data;
  std::size_t size;
  std::size_t capacity;
  bool movable;
  bool discardable;
  unsigned locks;
  bool small = false;  // a fixed block in a slab (SmallBlocks), not in the table
};

// Fixed blocks of up to 64 bytes (an entry's ID, a small record: made by the hundred thousand
// and freed together) live in slabs of 256 KiB, one size to a slab, with a byte of bookkeeping
// each beside them: blocks made one after another lie one after another, freeing one touches
// its slab's bookkeeping and no table, and a slab whose blocks are all free starts again from
// its front, so the next filling lies in order too. Slabs stay for the next filling.
class SmallBlocks {
 public:
  static constexpr std::size_t kLargest = 64;
  struct Slab;

  // A live block: its slab and its number there.
  struct Found {
    Slab* slab = nullptr;
    std::uint32_t index = 0;
  };

  std::size_t live() const { return live_; }

  // Room of `capacity` bytes (16, 32, 48 or 64), not cleared; null when out of memory.
  void* allocate(std::size_t capacity, std::size_t size, bool discardable) {
    Class& c = classes_[capacity / 16 - 1];
    while (c.hint < c.slabs.size() && !c.slabs[c.hint]->has_room()) ++c.hint;
    if (c.hint == c.slabs.size() && !add_slab(c, capacity)) return nullptr;
    Slab& slab = *c.slabs[c.hint];
    std::uint32_t i;
    if (slab.free_head) {
      i = slab.free_head - 1;
      slab.free_head = slab.next[i];
    } else {
      i = slab.bump++;
    }
    ++slab.live;
    ++live_;
    slab.tags[i] = tag(size, discardable);
    void* p = slab.block(i);
    poison(p, capacity, false);
    return p;
  }

  // Whether p is the start of a live block.
  bool find(const void* p, Found& found) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    Slab* slab = last_ && a - reinterpret_cast<std::uintptr_t>(last_) < kSlabBytes ? last_ : slab_at(a);
    if (!slab || a < slab->first) return false;
    const std::uintptr_t offset = a - slab->first;
    if (offset % slab->block_size) return false;
    const auto i = static_cast<std::uint32_t>(offset / slab->block_size);
    if (i >= slab->bump || !slab->tags[i]) return false;
    last_ = slab;
    found = Found{slab, i};
    return true;
  }

  GlobalBlock block(const Found& f) const {
    const std::uint8_t t = f.slab->tags[f.index];
    return GlobalBlock{f.slab->block(f.index), static_cast<std::size_t>((t & kSizeBits) - 1), f.slab->block_size,
                       false, (t & kDiscardable) != 0, 0, true};
  }

  void update(const Found& f, const GlobalBlock& b) { f.slab->tags[f.index] = tag(b.size, b.discardable); }

  void release(const Found& f) {
    Slab& slab = *f.slab;
    slab.tags[f.index] = 0;
    poison(slab.block(f.index), slab.block_size);
    --live_;
    if (--slab.live == 0) {
      slab.bump = 0;  // every tag is 0 again
      slab.free_head = 0;
    } else {
      slab.next[f.index] = slab.free_head;
      slab.free_head = f.index + 1;
    }
    // The lowest slab with room serves first.
    Class& c = classes_[slab.block_size / 16 - 1];
    if (c.hint == c.slabs.size() || &slab < c.slabs[c.hint]) {
      c.hint = static_cast<std::size_t>(std::lower_bound(c.slabs.begin(), c.slabs.end(), &slab, by_address) -
                                        c.slabs.begin());
    }
  }

  struct Slab {
    std::uintptr_t first;  // block 0
    std::uint32_t block_size;
    std::uint32_t capacity;
    std::uint32_t bump;       // blocks from here on were never handed out since the slab was empty
    std::uint32_t live;
    std::uint32_t free_head;  // a freed block's number + 1, 0 for none
    std::uint8_t* tags;       // per block: 0 free, else its size + 1 and kDiscardable
    std::uint16_t* next;      // per freed block: the next freed one's number + 1
    bool has_room() const { return free_head || bump < capacity; }
    void* block(std::uint32_t i) const { return reinterpret_cast<void*>(first + std::uintptr_t{i} * block_size); }
  };

 private:
  static constexpr std::size_t kSlabBytes = std::size_t{256} << 10;
  static constexpr std::uint8_t kSizeBits = 0x7F;
  static constexpr std::uint8_t kDiscardable = 0x80;
  struct Class {
    std::vector<Slab*> slabs;  // by address
    std::size_t hint = 0;      // no slab before it has room
  };

  static std::uint8_t tag(std::size_t size, bool discardable) {
    return static_cast<std::uint8_t>((size + 1) | (discardable ? kDiscardable : 0));
  }
  static bool by_address(const Slab* a, const Slab* b) { return a < b; }

  // Closes a free block's bytes to the program under AddressSanitizer, or opens them again.
  static void poison(const void* p, std::size_t n, bool closed = true) {
#if QV_KERNEL_ASAN
    if (closed) {
      __asan_poison_memory_region(p, n);
    } else {
      __asan_unpoison_memory_region(p, n);
    }
#else
    (void)p, (void)n, (void)closed;
#endif
  }

  Slab* slab_at(std::uintptr_t a) const {
    auto* base = reinterpret_cast<Slab*>(a & ~(kSlabBytes - 1));
    auto it = std::lower_bound(all_.begin(), all_.end(), base, by_address);
    return it != all_.end() && *it == base ? base : nullptr;
  }

  // A slab aligned to its size, so that a block's slab follows from its address; its header and
  // bookkeeping at its front, the blocks after them.
  bool add_slab(Class& c, std::size_t block_size) {
    void* mapped = ::mmap(nullptr, 2 * kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return false;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t base = (start + kSlabBytes - 1) & ~(kSlabBytes - 1);
    if (base > start) ::munmap(mapped, base - start);
    if (base + kSlabBytes < start + 2 * kSlabBytes)
      ::munmap(reinterpret_cast<void*>(base + kSlabBytes), start + 2 * kSlabBytes - base - kSlabBytes);
    try {
      all_.reserve(all_.size() + 1);
      c.slabs.reserve(c.slabs.size() + 1);
    } catch (const std::bad_alloc&) {
      ::munmap(reinterpret_cast<void*>(base), kSlabBytes);
      return false;
    }
    auto* slab = reinterpret_cast<Slab*>(base);
    // Per block: its bytes, a tag byte and a 16-bit link.
    const std::size_t header = (sizeof(Slab) + 15) & ~std::size_t{15};
    auto capacity = static_cast<std::uint32_t>((kSlabBytes - header - 64) / (block_size + 3));
    slab->block_size = static_cast<std::uint32_t>(block_size);
    slab->capacity = capacity;
    slab->bump = slab->live = slab->free_head = 0;
    slab->next = reinterpret_cast<std::uint16_t*>(base + header);
    slab->tags = reinterpret_cast<std::uint8_t*>(slab->next + capacity);
    slab->first = (reinterpret_cast<std::uintptr_t>(slab->tags + capacity) + 63) & ~std::uintptr_t{63};
    poison(slab->block(0), std::size_t{capacity} * block_size);
    all_.insert(std::lower_bound(all_.begin(), all_.end(), slab, by_address), slab);
    c.hint = static_cast<std::size_t>(
        c.slabs.insert(std::lower_bound(c.slabs.begin(), c.slabs.end(), slab, by_address), slab) - c.slabs.begin());
    return true;
  }

  Class classes_[kLargest / 16];
  std::vector<Slab*> all_;  // every slab, by address
  Slab* last_ = nullptr;    // the slab find answered last
  std::size_t live_ = 0;
};

// The live blocks by handle, in one open-addressed table (a block costs no allocation of its own
// beyond its data). Handles are never 0.
class BlockTable {
 public:
  std::size_t size() const { return count_; }

  GlobalBlock* find(std::uintptr_t handle) {
    if (!handle || slots_.empty()) return nullptr;
    for (std::size_t i = home(handle);; i = next(i)) {
      if (slots_[i].handle == handle) return &slots_[i].block;
      if (!slots_[i].handle) return nullptr;
    }
  }

  // For a handle not in the table.
  void insert(std::uintptr_t handle, const GlobalBlock& block) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    place(handle, block);
    ++count_;
  }

  // A block that find gave.
  void erase(GlobalBlock* block) {
    auto i = static_cast<std::size_t>(reinterpret_cast<Slot*>(reinterpret_cast<char*>(block) - offsetof(Slot, block)) -
                                      slots_.data());
    // Backward shift: pull later entries of the probe run into the hole where their home allows.
    for (std::size_t j = next(i); slots_[j].handle; j = next(j)) {
      const std::size_t h = home(slots_[j].handle);
      if (i <= j ? (h <= i || h > j) : (h <= i && h > j)) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = Slot{};
    --count_;
  }

 private:
  struct Slot {
    std::uintptr_t handle = 0;
    GlobalBlock block{};
  };

  // Blocks allocated one after another, freed in the same order, use neighbouring slots; the
  // higher bits are folded in so that blocks at a large, even stride still spread.
  std::size_t home(std::uintptr_t handle) const {
    return static_cast<std::size_t>((handle >> 4) + (handle >> 20) + (handle >> 36)) & (slots_.size() - 1);
  }
  std::size_t next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }

  void place(std::uintptr_t handle, const GlobalBlock& block) {
    std::size_t i = home(handle);
    while (slots_[i].handle) i = next(i);
    slots_[i] = Slot{handle, block};
  }

  void grow() {
    const std::size_t size = std::max<std::size_t>(64, slots_.size() * 2);
    std::vector<Slot> old(size);
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.handle) place(slot.handle, slot.block);
  }

  std::vector<Slot> slots_;  // a power of two in size, or empty
  std::size_t count_ = 0;
};

struct GlobalTable {
  std::mutex mutex;
  BlockTable by_handle;
  SmallBlocks small;
  std::unordered_map<const void*, std::uintptr_t> movable_by_data;

  // Room for a block's data: a small fixed block's in a slab, any other from the heap.
  void* storage(std::size_t capacity, bool movable, bool zero, std::size_t size, bool discardable) {
    if (!movable && capacity <= SmallBlocks::kLargest) {
      void* p = small.allocate(capacity, size, discardable);
      if (p && zero) std::memset(p, 0, capacity);
      return p;
    }
    return raw_alloc(capacity, zero);
  }

  // Tracks a block whose storage came from `storage`.
  void track(std::uintptr_t handle, const GlobalBlock& block) {
    if (!block.small) by_handle.insert(handle, block);
  }

  // Frees a block's data and forgets the block (a reference from with_block).
  void drop(GlobalBlock& block) {
    if (block.small) {
      SmallBlocks::Found f;
      if (small.find(block.data, f)) small.release(f);
      block.data = nullptr;
      return;
    }
    if (block.movable && block.data) movable_by_data.erase(block.data);
    std::free(block.data);
    by_handle.erase(&block);
  }
};

GlobalTable& globals() {
  static GlobalTable t;
  return t;
}

// Flag bits that differ between the two families.
struct Family {
  UINT valid;
  UINT discardable;
};
constexpr Family kGlobal{GMEM_VALID_FLAGS, GMEM_DISCARDABLE};
constexpr Family kLocal{LMEM_VALID_FLAGS, LMEM_DISCARDABLE};

HANDLE block_alloc(const Family& family, UINT flags, std::size_t bytes) {
  if (flags & ~family.valid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GlobalTable& t = globals();
  std::lock_guard lock(t.mutex);
  if (allocation_fails(bytes)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const bool zero = flags & GMEM_ZEROINIT;
  const bool movable = flags & GMEM_MOVEABLE;
  const std::size_t capacity = round16(bytes);
  const bool discardable = (flags & family.discardable) != 0;
  void* data = (!movable || bytes) ? t.storage(capacity, movable, zero, bytes, discardable) : nullptr;
  if (!data && (!movable || bytes)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::uintptr_t handle = reinterpret_cast<std::uintptr_t>(data);
  if (movable) {
    handle = new_token();
    if (!handle) {
      std::free(data);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (data) t.movable_by_data.emplace(data, handle);
  }
  t.track(handle, GlobalBlock{data, bytes, data ? capacity : 0, movable, discardable, 0,
                              !movable && capacity <= SmallBlocks::kLargest});
  return reinterpret_cast<HANDLE>(handle);
}

// Runs fn on the block of a handle under the table lock (the reference is good until the table
// changes; a small block's is a copy, whose size and flags are kept after fn unless fn dropped
// it); ERROR_INVALID_HANDLE and `fallback` when there is none.
template <class Fn, class R>
R with_block(HANDLE handle, R fallback, Fn fn) {
  GlobalTable& t = globals();
  std::lock_guard lock(t.mutex);
  if (SmallBlocks::Found f; t.small.find(handle, f)) {
    GlobalBlock block = t.small.block(f);
    R result = fn(t, block);
    if (block.data == handle) t.small.update(f, block);
    return result;
  }
  GlobalBlock* block = t.by_handle.find(reinterpret_cast<std::uintptr_t>(handle));
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return fallback;
  }
  return fn(t, *block);
}

HANDLE block_realloc(HANDLE handle, std::size_t bytes, UINT flags, const Family& family) {
  return with_block(handle, HANDLE{nullptr}, [&](GlobalTable& t, GlobalBlock& b) -> HANDLE {
    if (flags & GMEM_MODIFY) {
      b.discardable = flags & family.discardable;
      return handle;
    }
    const bool zero = flags & GMEM_ZEROINIT;
    if (bytes == 0 && b.movable) {  // discard
      if (b.locks) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      if (b.data) t.movable_by_data.erase(b.data);
      std::free(b.data);
      b.data = nullptr;
      b.size = b.capacity = 0;
      return handle;
    }
    if (bytes > b.size && allocation_fails(bytes)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (bytes <= b.capacity) {
      if (zero && bytes > b.size) std::memset(static_cast<char*>(b.data) + b.size, 0, bytes - b.size);
      b.size = bytes;
      return handle;
    }
    const bool may_move = (flags & GMEM_MOVEABLE) || (b.movable && b.locks == 0);
    if (!may_move) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    const std::size_t capacity = round16(bytes);
    void* old = b.data;
    if (b.movable) {
      void* fresh = move_block(old, b.size, bytes, capacity, zero);
      if (!fresh) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      b.data = fresh;
      b.size = bytes;
      b.capacity = capacity;
      if (old) t.movable_by_data.erase(old);
      t.movable_by_data.emplace(fresh, reinterpret_cast<std::uintptr_t>(handle));
      return handle;
    }
    // A fixed block's handle is its address: the block moves to new storage under a new handle.
    void* fresh = t.storage(capacity, false, false, bytes, b.discardable);
    if (!fresh) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    std::memcpy(fresh, old, std::min(b.size, bytes));
    if (zero && bytes > b.size) std::memset(static_cast<char*>(fresh) + b.size, 0, bytes - b.size);
    GlobalBlock moved = b;
    moved.data = fresh;
    moved.size = bytes;
    moved.capacity = capacity;
    moved.small = capacity <= SmallBlocks::kLargest;
    t.drop(b);
    t.track(reinterpret_cast<std::uintptr_t>(fresh), moved);
    return fresh;
  });
}

HANDLE block_free(HANDLE handle) {
  if (!handle) return nullptr;
  return with_block(handle, handle, [](GlobalTable& t, GlobalBlock& b) -> HANDLE {
    t.drop(b);
    return nullptr;
  });
}

LPVOID block_lock(HANDLE handle) {
  return with_block(handle, LPVOID{nullptr}, [](GlobalTable&, GlobalBlock& b) -> LPVOID {
    if (b.movable && b.data && b.locks < GMEM_LOCKCOUNT) ++b.locks;
    return b.data;
  });
}

BOOL block_unlock(HANDLE handle) {
  return with_block(handle, BOOL{FALSE}, [](GlobalTable&, GlobalBlock& b) -> BOOL {
    if (b.movable && b.locks == 0) {
      SetLastError(ERROR_NOT_LOCKED);
      return FALSE;
    }
    if (b.movable) --b.locks;
    SetLastError(ERROR_SUCCESS);
    return b.locks != 0;
  });
}

HANDLE block_handle(LPCVOID p) {
  GlobalTable& t = globals();
  std::lock_guard lock(t.mutex);
  if (auto m = t.movable_by_data.find(p); m != t.movable_by_data.end())
    return reinterpret_cast<HANDLE>(m->second);
  if (SmallBlocks::Found f; t.small.find(p, f)) return const_cast<LPVOID>(p);
  const GlobalBlock* b = t.by_handle.find(reinterpret_cast<std::uintptr_t>(p));
  if (b && !b->movable) return const_cast<LPVOID>(p);
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

SIZE_T block_size(HANDLE handle) {
  return with_block(handle, SIZE_T{0}, [](GlobalTable&, GlobalBlock& b) -> SIZE_T { return b.size; });
}

UINT block_flags(HANDLE handle, const Family& family) {
  return with_block(handle, UINT{GMEM_INVALID_HANDLE}, [&](GlobalTable&, GlobalBlock& b) -> UINT {
    return b.locks | (b.discardable ? family.discardable : 0) |
           (b.movable && !b.data ? GMEM_DISCARDED : 0);
  });
}

}  // namespace

namespace {
constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr std::size_t kSmallPage = 4096;
// What large room of `bytes` maps: whole small pages.
std::size_t mapped_length(std::size_t bytes) { return (bytes + kSmallPage - 1) & ~(kSmallPage - 1); }
}  // namespace

void* allocate_large_room(std::size_t bytes) {
  if (bytes < kLargePage) return std::calloc(1, std::max<std::size_t>(bytes, 1));
  if (bytes > kMaxBlock) return nullptr;
  const std::size_t length = mapped_length(bytes);
  // Mapped with a large page's worth to spare, then cut to start on its boundary.
  void* mapped = ::mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t base = (start + kLargePage - 1) & ~(kLargePage - 1);
  if (base > start) ::munmap(mapped, base - start);
  const std::uintptr_t end = start + length + kLargePage;
  if (base + length < end) ::munmap(reinterpret_cast<void*>(base + length), end - base - length);
  // Only advice: where the system gives no large pages the room works as well in small ones.
  ::madvise(reinterpret_cast<void*>(base), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(base);
}

void free_large_room(void* room, std::size_t bytes) {
  if (!room) return;
  if (bytes < kLargePage) {
    std::free(room);
    return;
  }
  ::munmap(room, mapped_length(bytes));
}

namespace testing {

void set_allocation_failure_hook(AllocationFailureHook hook) {
  FailureHook& f = failure();
  std::lock_guard lock(f.mutex);
  f.hook = std::move(hook);
  f.rearm();
}

void fail_nth_allocation(std::size_t nth) {
  FailureHook& f = failure();
  std::lock_guard lock(f.mutex);
  f.countdown = nth;
  f.rearm();
}

std::size_t heap_block_count(HANDLE heap) {
  Heaps& h = heaps();
  std::lock_guard lock(h.mutex);
  auto it = h.live.find(heap);
  if (it == h.live.end()) return 0;
  std::lock_guard heap_lock(it->second->mutex);
  return it->second->blocks.size();
}

std::size_t global_block_count() {
  GlobalTable& t = globals();
  std::lock_guard lock(t.mutex);
  return t.by_handle.size() + t.small.live();
}

}  // namespace testing
}  // namespace qv::kernel

using namespace qv::kernel;

HANDLE WINAPI GetProcessHeap() {
  static const HANDLE process = register_heap(std::make_shared<Heap>(0, 0));
  return process;
}

HANDLE WINAPI HeapCreate(DWORD, SIZE_T dwInitialSize, SIZE_T dwMaximumSize) {
  if (dwMaximumSize && dwInitialSize > dwMaximumSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return register_heap(std::make_shared<Heap>(dwInitialSize, dwMaximumSize));
}

BOOL WINAPI HeapDestroy(HANDLE hHeap) {
  if (hHeap == GetProcessHeap()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<Heap> doomed;
  Heaps& h = heaps();
  std::lock_guard lock(h.mutex);
  auto it = h.live.find(hHeap);
  if (it == h.live.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  doomed = std::move(it->second);
  h.live.erase(it);
  return TRUE;
}

LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  auto heap = find_heap(hHeap);
  if (!heap) return nullptr;
  std::lock_guard lock(heap->mutex);
  if (allocation_fails(dwBytes)) {  // first: it refuses the sizes that round16 cannot take
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const std::size_t capacity = round16(dwBytes);
  if (!heap->fits(Heap::charge(capacity))) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* p = raw_alloc(capacity, dwFlags & HEAP_ZERO_MEMORY);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  heap->blocks.emplace(p, HeapBlock{dwBytes, capacity});
  heap->charged += Heap::charge(capacity);
  return p;
}

LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
  auto heap = find_heap(hHeap);
  if (!heap) return nullptr;
  std::lock_guard lock(heap->mutex);
  auto it = heap->blocks.find(lpMem);
  if (it == heap->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HeapBlock& b = it->second;
  const bool zero = dwFlags & HEAP_ZERO_MEMORY;
  if (dwBytes > b.size && allocation_fails(dwBytes)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (dwBytes <= b.capacity) {
    if (zero && dwBytes > b.size) std::memset(static_cast<char*>(lpMem) + b.size, 0, dwBytes - b.size);
    b.size = dwBytes;
    return lpMem;
  }
  const std::size_t capacity = round16(dwBytes);
  if ((dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) ||
      !heap->fits(Heap::charge(capacity) - Heap::charge(b.capacity))) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* fresh = move_block(lpMem, b.size, dwBytes, capacity, zero);
  if (!fresh) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  heap->charged += capacity - b.capacity;
  heap->blocks.erase(it);
  heap->blocks.emplace(fresh, HeapBlock{dwBytes, capacity});
  return fresh;
}

BOOL WINAPI HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
  auto heap = find_heap(hHeap);
  if (!heap) return FALSE;
  if (!lpMem) return TRUE;
  std::lock_guard lock(heap->mutex);
  auto it = heap->blocks.find(lpMem);
  if (it == heap->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  heap->charged -= Heap::charge(it->second.capacity);
  std::free(lpMem);
  heap->blocks.erase(it);
  return TRUE;
}

SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
  auto heap = find_heap(hHeap);
  if (!heap) return static_cast<SIZE_T>(-1);
  std::lock_guard lock(heap->mutex);
  auto it = heap->blocks.find(const_cast<LPVOID>(lpMem));
  if (it == heap->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<SIZE_T>(-1);
  }
  return it->second.size;
}

SIZE_T WINAPI HeapCompact(HANDLE hHeap, DWORD) {
  auto heap = find_heap(hHeap);
  if (!heap) return 0;
  std::lock_guard lock(heap->mutex);
  const std::size_t limit = std::max(heap->initial, heap->maximum);
  SetLastError(ERROR_SUCCESS);
  return limit > heap->charged ? limit - heap->charged : 0;
}

BOOL WINAPI HeapValidate(HANDLE hHeap, DWORD, LPCVOID lpMem) {
  auto heap = find_heap(hHeap);
  if (!heap) return FALSE;
  std::lock_guard lock(heap->mutex);
  return !lpMem || heap->blocks.count(const_cast<LPVOID>(lpMem)) ? TRUE : FALSE;
}

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return block_alloc(kGlobal, uFlags, dwBytes); }
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  return block_realloc(hMem, dwBytes, uFlags, kGlobal);
}
HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) { return block_free(hMem); }
LPVOID WINAPI GlobalLock(HGLOBAL hMem) { return block_lock(hMem); }
BOOL WINAPI GlobalUnlock(HGLOBAL hMem) { return block_unlock(hMem); }
HGLOBAL WINAPI GlobalHandle(LPCVOID pMem) { return block_handle(pMem); }
SIZE_T WINAPI GlobalSize(HGLOBAL hMem) { return block_size(hMem); }
UINT WINAPI GlobalFlags(HGLOBAL hMem) { return block_flags(hMem, kGlobal); }

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) { return block_alloc(kLocal, uFlags, uBytes); }
HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) {
  return block_realloc(hMem, uBytes, uFlags, kLocal);
}
HLOCAL WINAPI LocalFree(HLOCAL hMem) { return block_free(hMem); }
LPVOID WINAPI LocalLock(HLOCAL hMem) { return block_lock(hMem); }
BOOL WINAPI LocalUnlock(HLOCAL hMem) { return block_unlock(hMem); }
HLOCAL WINAPI LocalHandle(LPCVOID pMem) { return block_handle(pMem); }
SIZE_T WINAPI LocalSize(HLOCAL hMem) { return block_size(hMem); }
UINT WINAPI LocalFlags(HLOCAL hMem) { return block_flags(hMem, kLocal); }
