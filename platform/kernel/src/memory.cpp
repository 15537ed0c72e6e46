// Heaps and global/local memory blocks, with their bookkeeping and the allocation-failure hook.
// Every block is tracked in a table, so a stale or foreign pointer or handle is refused instead
// of being freed.
#include "kernel/memory.h"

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
    return static_cast<std::size_t>((handle >> 4) ^ (handle >> 20) ^ (handle >> 36)) & (slots_.size() - 1);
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
  std::unordered_map<const void*, std::uintptr_t> movable_by_data;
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
  void* data = (!movable || bytes) ? raw_alloc(capacity, zero) : nullptr;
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
  t.by_handle.insert(handle, GlobalBlock{data, bytes, data ? capacity : 0, movable,
                                         (flags & family.discardable) != 0, 0});
  return reinterpret_cast<HANDLE>(handle);
}

// Runs fn on the block of a handle under the table lock (the reference is good until the table
// changes); ERROR_INVALID_HANDLE and `fallback`
// when there is none.
template <class Fn, class R>
R with_block(HANDLE handle, R fallback, Fn fn) {
  GlobalTable& t = globals();
  std::lock_guard lock(t.mutex);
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
    void* fresh = move_block(old, b.size, bytes, capacity, zero);
    if (!fresh) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    b.data = fresh;
    b.size = bytes;
    b.capacity = capacity;
    if (b.movable) {
      if (old) t.movable_by_data.erase(old);
      t.movable_by_data.emplace(fresh, reinterpret_cast<std::uintptr_t>(handle));
      return handle;
    }
    const GlobalBlock moved = b;  // a fixed block's handle is its address
    t.by_handle.erase(&b);
    t.by_handle.insert(reinterpret_cast<std::uintptr_t>(fresh), moved);
    return fresh;
  });
}

HANDLE block_free(HANDLE handle) {
  if (!handle) return nullptr;
  return with_block(handle, handle, [](GlobalTable& t, GlobalBlock& b) -> HANDLE {
    if (b.movable && b.data) t.movable_by_data.erase(b.data);
    std::free(b.data);
    t.by_handle.erase(&b);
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
  return t.by_handle.size();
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
