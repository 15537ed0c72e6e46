// Heaps, global and local blocks: limits, zero-filling, failures and stale handles.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "kernel/errors.h"
#include "kernel/large_room.h"
#include "kernel/memory.h"
#include "kernel/testing.h"

namespace testing_hooks = qv::kernel::testing;

namespace {

// Removes any failure hook a test installed.
struct HookReset {
  ~HookReset() {
    testing_hooks::set_allocation_failure_hook({});
    testing_hooks::fail_nth_allocation(0);
  }
};

bool all_zero(const void* p, std::size_t from, std::size_t to) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = from; i < to; ++i)
    if (b[i]) return false;
  return true;
}

}  // namespace

TEST(Heap, MaximumSizeLimitsTheBlocks) {
  HANDLE heap = HeapCreate(0, 0x1000, 0x2000);
  ASSERT_NE(heap, nullptr);
  std::vector<void*> blocks;
  while (void* p = HeapAlloc(heap, 0, 1000)) blocks.push_back(p);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(blocks.size(), 8u);  // 1008 + 16 bytes charged per block
  EXPECT_EQ(testing_hooks::heap_block_count(heap), 8u);
  EXPECT_EQ(HeapReAlloc(heap, 0, blocks[0], 2000), nullptr);
  ASSERT_TRUE(HeapFree(heap, 0, blocks.back()));
  blocks.pop_back();
  EXPECT_NE(HeapAlloc(heap, 0, 1000), nullptr);
  EXPECT_TRUE(HeapDestroy(heap));  // frees what is left
  EXPECT_EQ(testing_hooks::heap_block_count(heap), 0u);

  EXPECT_EQ(HeapCreate(0, 0x3000, 0x2000), nullptr);
  HANDLE growable = HeapCreate(0, 20480, 0);
  void* big = HeapAlloc(growable, 0, 4 << 20);
  EXPECT_NE(big, nullptr);
  HeapDestroy(growable);
}

TEST(Heap, ZeroFillsOnAllocationAndReallocation) {
  HANDLE heap = HeapCreate(0, 0, 0);
  auto* p = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 40));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(all_zero(p, 0, 40));
  std::memset(p, 0xAA, 40);
  p = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 4));  // shrink in place
  p = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 30));  // grow in place
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[3], 0xAA);
  EXPECT_TRUE(all_zero(p, 4, 30));  // bytes beyond the old size, even ones written before
  p = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 5000));  // moves
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0xAA);
  EXPECT_TRUE(all_zero(p, 4, 5000));
  EXPECT_EQ(HeapSize(heap, 0, p), 5000u);
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 1 << 20), nullptr);
  HeapDestroy(heap);
}

TEST(Heap, InjectedFailureLeavesTheOldBlockIntact) {
  HookReset reset;
  HANDLE heap = GetProcessHeap();
  auto* p = static_cast<char*>(HeapAlloc(heap, 0, 8));
  std::memcpy(p, "intact!", 8);
  testing_hooks::fail_nth_allocation(1);
  EXPECT_EQ(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 64), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_STREQ(p, "intact!");
  EXPECT_EQ(HeapSize(heap, 0, p), 8u);
  p = static_cast<char*>(HeapReAlloc(heap, 0, p, 64));  // only that one failed
  ASSERT_NE(p, nullptr);

  testing_hooks::set_allocation_failure_hook([](std::size_t bytes) { return bytes > 100; });
  EXPECT_EQ(HeapAlloc(heap, 0, 101), nullptr);
  EXPECT_EQ(GlobalAlloc(GHND, 101), nullptr);
  EXPECT_EQ(LocalAlloc(LPTR, 101), nullptr);
  void* small = HeapAlloc(heap, 0, 100);
  EXPECT_NE(small, nullptr);
  HeapFree(heap, 0, small);
  HeapFree(heap, 0, p);
}

TEST(Heap, RefusesForeignAndFreedPointers) {
  HANDLE a = HeapCreate(0, 0, 0);
  HANDLE b = HeapCreate(0, 0, 0);
  void* p = HeapAlloc(a, 0, 16);
  int local = 0;
  EXPECT_FALSE(HeapFree(b, 0, p));
  EXPECT_FALSE(HeapFree(a, 0, &local));
  EXPECT_EQ(HeapSize(b, 0, p), static_cast<SIZE_T>(-1));
  EXPECT_TRUE(HeapValidate(a, 0, p));
  EXPECT_TRUE(HeapFree(a, 0, p));
  EXPECT_FALSE(HeapFree(a, 0, p));
  EXPECT_EQ(testing_hooks::heap_block_count(a), 0u);
  EXPECT_FALSE(HeapDestroy(GetProcessHeap()));
  EXPECT_TRUE(HeapDestroy(a));
  EXPECT_FALSE(HeapDestroy(a));
  EXPECT_EQ(HeapAlloc(a, 0, 1), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  HeapDestroy(b);
}

TEST(GlobalMemory, MovableBlocksLockUnlockAndGrow) {
  const std::size_t before = testing_hooks::global_block_count();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, 16);
  ASSERT_NE(h, nullptr);
  auto* p = static_cast<char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), h);
  EXPECT_TRUE(all_zero(p, 0, 16));
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
  std::strcpy(p, "notes");
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));

  ASSERT_EQ(GlobalReAlloc(h, 4096, GMEM_ZEROINIT), h);  // unlocked movable: may move, same handle
  EXPECT_EQ(GlobalSize(h), 4096u);
  p = static_cast<char*>(GlobalLock(h));
  EXPECT_STREQ(p, "notes");
  EXPECT_TRUE(all_zero(p, 16, 4096));
  EXPECT_EQ(GlobalReAlloc(h, 1 << 16, 0), nullptr);  // locked and not allowed to move
  EXPECT_EQ(GlobalReAlloc(h, 1 << 16, GMEM_MOVEABLE), h);
  GlobalUnlock(GlobalHandle(GlobalLock(h)));
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(testing_hooks::global_block_count(), before);
}

TEST(GlobalMemory, FreedAndForeignHandlesAreRecognised) {
  const std::size_t before = testing_hooks::global_block_count();
  HGLOBAL movable = GlobalAlloc(GHND, 32);
  HGLOBAL fixed = GlobalAlloc(GPTR, 32);
  EXPECT_EQ(GlobalLock(fixed), fixed);  // a fixed block's handle is its address
  EXPECT_EQ(GlobalHandle(fixed), fixed);
  EXPECT_EQ(testing_hooks::global_block_count(), before + 2);

  EXPECT_EQ(GlobalFree(movable), nullptr);
  EXPECT_EQ(GlobalFree(movable), movable);  // never freed twice
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GlobalLock(movable), nullptr);
  EXPECT_EQ(GlobalSize(movable), 0u);
  EXPECT_EQ(GlobalFlags(movable), GMEM_INVALID_HANDLE);
  int stack = 0;
  EXPECT_EQ(GlobalFree(&stack), &stack);
  EXPECT_EQ(GlobalHandle(&stack), nullptr);
  EXPECT_EQ(GlobalFree(nullptr), nullptr);

  void* old_address = fixed;
  EXPECT_EQ(GlobalReAlloc(fixed, 1 << 16, 0), nullptr);  // a fixed block grows only in place
  HGLOBAL moved = GlobalReAlloc(fixed, 1 << 16, GMEM_MOVEABLE);
  ASSERT_NE(moved, nullptr);
  if (moved != old_address) {
    EXPECT_EQ(GlobalFree(old_address), old_address);
  }
  EXPECT_EQ(GlobalFree(moved), nullptr);

  HLOCAL local = LocalAlloc(LHND, 8);  // one table for both families
  EXPECT_EQ(LocalSize(local), 8u);
  EXPECT_NE(LocalLock(local), nullptr);
  EXPECT_FALSE(LocalUnlock(local));
  EXPECT_EQ(LocalFree(local), nullptr);
  EXPECT_EQ(LocalFree(local), local);
  EXPECT_EQ(testing_hooks::global_block_count(), before);
}

// Many blocks of both kinds freed in an order unlike their allocation's: every live block keeps its
// size and contents, and every freed one, fixed or movable, is refused from then on.
TEST(GlobalMemory, ManyBlocksFreedOutOfOrderStayTracked) {
  const std::size_t before = testing_hooks::global_block_count();
  constexpr int kBlocks = 3000;
  std::vector<HGLOBAL> blocks;
  for (int i = 0; i < kBlocks; ++i) {
    HGLOBAL h = GlobalAlloc(i % 3 == 0 ? GHND : GPTR, 24 + i % 7);
    ASSERT_NE(h, nullptr);
    auto* p = static_cast<int*>(GlobalLock(h));
    *p = i;
    GlobalUnlock(h);
    blocks.push_back(h);
  }
  EXPECT_EQ(testing_hooks::global_block_count(), before + kBlocks);
  std::vector<bool> freed(kBlocks, false);
  for (int round : {5, 3, 2, 1}) {
    for (int i = round - 1; i < kBlocks; i += round) {
      if (freed[i]) continue;
      EXPECT_EQ(GlobalFree(blocks[i]), nullptr) << i;
      freed[i] = true;
    }
    for (int i = 0; i < kBlocks; ++i) {
      if (freed[i]) {
        EXPECT_EQ(GlobalSize(blocks[i]), 0u) << i;
        if (i % 3 != 0) {
          EXPECT_EQ(GlobalHandle(blocks[i]), nullptr) << i;
        }
      } else {
        EXPECT_EQ(GlobalSize(blocks[i]), static_cast<SIZE_T>(24 + i % 7)) << i;
        auto* p = static_cast<int*>(GlobalLock(blocks[i]));
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(*p, i);
        EXPECT_EQ(GlobalHandle(p), blocks[i]) << i;
        GlobalUnlock(blocks[i]);
      }
    }
  }
  for (int i = 0; i < kBlocks; i += 97) {
    EXPECT_EQ(GlobalFree(blocks[i]), blocks[i]) << i;  // never freed twice
  }
  EXPECT_EQ(testing_hooks::global_block_count(), before);
}

// An armed countdown fails exactly the nth allocation of any family, once.
TEST(GlobalMemory, CountdownFailsOnlyTheNthAllocation) {
  HookReset reset;
  testing_hooks::fail_nth_allocation(2);
  HGLOBAL first = GlobalAlloc(GPTR, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(LocalAlloc(LPTR, 8), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  HGLOBAL third = GlobalAlloc(GPTR, 8);
  EXPECT_NE(third, nullptr);
  GlobalFree(first);
  GlobalFree(third);
}

// Fixed blocks of up to 64 bytes, made by the thousand (more than one slab's worth of each size):
// each reads back its size, flags and contents; GMEM_ZEROINIT clears a block whose room was used
// before; a pointer into a block, or past the last one made, is no handle; a freed block is
// refused; a block grows in place up to its room, beyond it only when it may move (its contents
// kept, the old handle refused from then on); and blocks made after all were freed lie in the
// order they were made.
TEST(GlobalMemory, SmallFixedBlocksKeepTheirSizeFlagsAndContentsAndRefuseStaleHandles) {
  const std::size_t before = testing_hooks::global_block_count();
  struct Case {
    SIZE_T bytes;
    UINT flags;
  };
  const Case cases[] = {{0, GPTR}, {1, GMEM_FIXED}, {16, GPTR}, {24, GPTR}, {33, GMEM_FIXED | GMEM_DISCARDABLE}, {64, GPTR}};
  constexpr int kEach = 20000;
  std::vector<HGLOBAL> blocks;
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      for (int i = 0; i < kEach; ++i) {
        HGLOBAL h = GlobalAlloc(c.flags, c.bytes);
        ASSERT_NE(h, nullptr);
        if (c.flags & GMEM_ZEROINIT) {
          ASSERT_TRUE(all_zero(h, 0, c.bytes)) << c.bytes << " " << i;
        }
        if (c.bytes) std::memset(h, 0xA5, c.bytes);
        if (c.bytes >= sizeof(int)) std::memcpy(h, &i, sizeof i);
        blocks.push_back(h);
      }
      for (int i = 0; i < kEach; i += 997) {
        HGLOBAL h = blocks[blocks.size() - kEach + i];
        EXPECT_EQ(GlobalSize(h), c.bytes);
        EXPECT_EQ(GlobalFlags(h), (c.flags & GMEM_DISCARDABLE) ? static_cast<UINT>(GMEM_DISCARDABLE) : 0u);
        EXPECT_EQ(GlobalHandle(h), h);
        EXPECT_EQ(GlobalLock(h), h);
        if (c.bytes >= sizeof(int)) {
          int stored = -1;
          std::memcpy(&stored, h, sizeof stored);
          EXPECT_EQ(stored, i);
        }
      }
    }
    EXPECT_EQ(testing_hooks::global_block_count(), before + blocks.size());
    // Inside a block, or where no block was made yet, is no handle.
    HGLOBAL last = blocks.back();
    for (void* wrong : {static_cast<void*>(static_cast<char*>(blocks[0]) + 8),
                        static_cast<void*>(static_cast<char*>(last) + 64),
                        static_cast<void*>(static_cast<char*>(last) + 4096)}) {
      EXPECT_EQ(GlobalSize(wrong), 0u);
      EXPECT_EQ(GlobalHandle(wrong), nullptr);
      EXPECT_EQ(GlobalFree(wrong), wrong);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    // Freed in the order made, out of order in the second round.
    if (round == 0) {
      for (HGLOBAL h : blocks) ASSERT_EQ(GlobalFree(h), nullptr);
    } else {
      for (int step : {3, 1})
        for (std::size_t i = 0; i < blocks.size(); i += step)
          if (blocks[i]) {
            ASSERT_EQ(GlobalFree(blocks[i]), nullptr);
            blocks[i] = nullptr;
          }
    }
    EXPECT_EQ(testing_hooks::global_block_count(), before);
    if (round == 0) {
      for (HGLOBAL h : {blocks[0], blocks[kEach], blocks.back()}) {
        EXPECT_EQ(GlobalFree(h), h) << "never freed twice";
        EXPECT_EQ(GlobalSize(h), 0u);
        EXPECT_EQ(GlobalHandle(h), nullptr);
        EXPECT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);
      }
      // After every block was freed, the next ones lie in the order they are made.
      std::vector<HGLOBAL> again;
      for (int i = 0; i < 1000; ++i) again.push_back(GlobalAlloc(GPTR, 24));
      EXPECT_TRUE(std::is_sorted(again.begin(), again.end(), std::less<>{}));
      for (HGLOBAL h : again) GlobalFree(h);
    }
    blocks.clear();
  }

  // Growing and shrinking, and the discardable flag changed.
  HGLOBAL h = GlobalAlloc(GPTR, 20);
  std::memset(h, 0x5A, 20);
  EXPECT_EQ(GlobalReAlloc(h, 32, GMEM_ZEROINIT), h);  // within its room
  EXPECT_EQ(GlobalSize(h), 32u);
  EXPECT_TRUE(all_zero(h, 20, 32));
  EXPECT_EQ(GlobalReAlloc(h, 8, 0), h);
  EXPECT_EQ(GlobalSize(h), 8u);
  EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MODIFY | GMEM_DISCARDABLE), h);
  EXPECT_EQ(GlobalFlags(h), static_cast<UINT>(GMEM_DISCARDABLE));
  EXPECT_EQ(GlobalSize(h), 8u);
  EXPECT_EQ(GlobalReAlloc(h, 48, 0), nullptr);  // a fixed block grows only in place
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  for (SIZE_T bytes : {48, 4096}) {
    HGLOBAL moved = GlobalReAlloc(h, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_NE(moved, nullptr) << bytes;
    EXPECT_NE(moved, h);
    EXPECT_EQ(GlobalFree(h), h) << "the old handle is gone";
    EXPECT_EQ(GlobalSize(moved), bytes);
    EXPECT_EQ(GlobalFlags(moved), static_cast<UINT>(GMEM_DISCARDABLE));
    EXPECT_EQ(static_cast<unsigned char*>(moved)[0], 0x5A);
    EXPECT_EQ(static_cast<unsigned char*>(moved)[7], 0x5A);
    EXPECT_TRUE(all_zero(moved, 8 + (bytes == 4096 ? 40 : 0), bytes));
    h = moved;
  }
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(testing_hooks::global_block_count(), before);
}

// Room for a large table: zero-filled and writable to its last byte at every size, and from 2 MiB
// up starting on a 2 MiB boundary (where the system can give it large pages). A vector over it
// that grows from heap room into mapped room keeps every element.
TEST(LargeRoom, IsZeroFilledWritableAndLargeRoomStartsOnALargePageBoundary) {
  constexpr std::size_t kTwoMiB = std::size_t{2} << 20;
  struct Case {
    std::size_t bytes;
    bool aligned;
  };
  const Case cases[] = {{1, false},           {4096, false},        {kTwoMiB - 1, false},
                        {kTwoMiB, true},      {kTwoMiB + 1, true},  {262144 * 24, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto* room = static_cast<unsigned char*>(qv::kernel::allocate_large_room(c.bytes));
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(all_zero(room, 0, c.bytes));
    if (c.aligned) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(room) % kTwoMiB, 0u);
    }
    room[0] = 1;
    room[c.bytes - 1] = 2;
    EXPECT_EQ(room[c.bytes - 1], 2);
    qv::kernel::free_large_room(room, c.bytes);
    if (c.aligned) {
      // Freed, none of its pages is mapped any longer, up to the last one it began.
      const std::size_t pages = (c.bytes + 4095) / 4096;
      for (std::size_t page : {std::size_t{0}, pages - 1}) {
        errno = 0;
        EXPECT_NE(::msync(room + page * 4096, 4096, MS_ASYNC), 0) << "page " << page;
        EXPECT_EQ(errno, ENOMEM) << "page " << page;
      }
    }
  }
  qv::kernel::free_large_room(nullptr, kTwoMiB);  // nothing to free
  EXPECT_EQ(qv::kernel::allocate_large_room(std::size_t{1} << 40), nullptr);

  std::vector<std::uint64_t, qv::kernel::LargeRoomAllocator<std::uint64_t>> grown;
  for (std::uint64_t i = 0; i < 600000; ++i) grown.push_back(i * 7);  // 4.8 MB at the end
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(grown.data()) % kTwoMiB, 0u);
  for (std::uint64_t i = 0; i < grown.size(); ++i) ASSERT_EQ(grown[i], i * 7) << i;
  EXPECT_THROW(grown.get_allocator().allocate(std::size_t{1} << 40), std::bad_alloc);
}
