// The fixed-size allocator: slots reused, objects of other sizes on the heap, and a freed slot
// closed to the address sanitizer.
#include "mfc/fixed_alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

struct Pooled {
  DECLARE_FIXED_ALLOC(Pooled)
  virtual ~Pooled() = default;
  char bytes[40] = {};
};
IMPLEMENT_FIXED_ALLOC(Pooled)

struct Larger : Pooled {
  char more[100] = {};
};

TEST(FixedAlloc, SlotsAreDistinctAlignedAndReusedAcrossBlocks) {
  qv::mfc::FixedAlloc alloc(40, 256);  // a few slots per block, so it grows
  std::vector<void*> slots;
  std::set<void*> distinct;
  for (int i = 0; i < 50; ++i) {
    void* p = alloc.Alloc();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
    std::memset(p, 0xAB, 40);
    slots.push_back(p);
    distinct.insert(p);
  }
  EXPECT_EQ(distinct.size(), 50u);
  for (void* p : slots) alloc.Free(p);
  alloc.Free(nullptr);
  // Freed slots are handed out again before any new block.
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(distinct.count(alloc.Alloc())) << i;
}

TEST(FixedAlloc, ClassOfItsSizeUsesSlotsAndDerivedOfOtherSizeTheHeap) {
  Pooled* a = new Pooled;
  delete a;
  Pooled* b = new Pooled;
  EXPECT_EQ(a, b);  // the slot just freed
  Pooled* c = new Larger;  // deleted through the base, with its own size
  EXPECT_NE(c, b);
  delete c;
  delete b;
}

#if QV_MFC_ASAN
TEST(FixedAlloc, FreedSlotIsPoisoned) {
  qv::mfc::FixedAlloc alloc(64);
  void* p = alloc.Alloc();
  EXPECT_FALSE(__asan_region_is_poisoned(p, 64));
  alloc.Free(p);
  EXPECT_TRUE(__asan_address_is_poisoned(p));
  EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(p) + 63));
}
#endif

}  // namespace
