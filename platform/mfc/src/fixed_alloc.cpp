// The fixed-size allocator: a free list of slots over blocks that are never returned early.
#include "mfc/fixed_alloc.h"

#include <algorithm>
#include <new>

namespace qv::mfc {

namespace {
constexpr size_t kAlign = alignof(std::max_align_t);
size_t slot_size(size_t n) { return (std::max(n, sizeof(void*)) + kAlign - 1) / kAlign * kAlign; }
}  // namespace

FixedAlloc::FixedAlloc(size_t nAllocSize, size_t nBlockBytes)
    : m_nAllocSize(slot_size(nAllocSize)), m_nPerBlock(std::max<size_t>(1, nBlockBytes / slot_size(nAllocSize))) {}

FixedAlloc::~FixedAlloc() {
  for (auto& block : m_blocks) unpoison_memory(block.get(), m_nAllocSize * m_nPerBlock);
}

void FixedAlloc::Grow() {
  std::unique_ptr<std::byte[]> block(new std::byte[m_nAllocSize * m_nPerBlock]);
  m_blocks.reserve(m_blocks.size() + 1);
  // Slots are handed out in address order, so objects made one after another lie together.
  for (size_t i = m_nPerBlock; i-- > 0;) {
    Slot* slot = reinterpret_cast<Slot*>(block.get() + i * m_nAllocSize);
    slot->next = m_free;
    m_free = slot;
    poison_memory(slot, m_nAllocSize);
  }
  m_blocks.push_back(std::move(block));
}

}  // namespace qv::mfc
