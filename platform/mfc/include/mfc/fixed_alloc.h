// Fixed-size allocation for classes made and deleted in large numbers: slots are carved from
// blocks of about 64 KiB and reused, so making many objects costs no heap call per object.
// Blocks are kept until the allocator is destroyed (as the class library's fixed allocator
// keeps them). Under AddressSanitizer a free slot is poisoned, so a use after delete is caught.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define QV_MFC_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_MFC_ASAN 1
#endif
#endif
#if QV_MFC_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace qv::mfc {

// Marks memory that the class library keeps for reuse as closed to the program, or open again.
inline void poison_memory(const void* p, size_t n) {
#if QV_MFC_ASAN
  __asan_poison_memory_region(p, n);
#else
  (void)p, (void)n;
#endif
}
inline void unpoison_memory(const void* p, size_t n) {
#if QV_MFC_ASAN
  __asan_unpoison_memory_region(p, n);
#else
  (void)p, (void)n;
#endif
}

class FixedAlloc {
 public:
  explicit FixedAlloc(size_t nAllocSize, size_t nBlockBytes = 64 * 1024);
  FixedAlloc(const FixedAlloc&) = delete;
  FixedAlloc& operator=(const FixedAlloc&) = delete;
  ~FixedAlloc();

  size_t GetAllocSize() const { return m_nAllocSize; }
  // A slot of GetAllocSize() bytes, aligned for any object; throws std::bad_alloc.
  void* Alloc() {
    std::lock_guard<SpinLock> hold(m_lock);
    if (!m_free) Grow();
    Slot* slot = m_free;
    unpoison_memory(slot, m_nAllocSize);
    m_free = slot->next;
    return slot;
  }
  // p came from Alloc of this allocator, or is null.
  void Free(void* p) {
    if (!p) return;
    std::lock_guard<SpinLock> hold(m_lock);
    Slot* slot = static_cast<Slot*>(p);
    slot->next = m_free;
    m_free = slot;
    poison_memory(slot, m_nAllocSize);
  }

 private:
  struct Slot {
    Slot* next;
  };
  // The free list is held for a few instructions (a new block at most), far less than a mutex
  // costs to take and give back.
  class SpinLock {
   public:
    void lock() {
      while (m_held.exchange(true, std::memory_order_acquire)) {
        while (m_held.load(std::memory_order_relaxed)) std::this_thread::yield();
      }
    }
    void unlock() { m_held.store(false, std::memory_order_release); }

   private:
    std::atomic<bool> m_held{false};
  };
  void Grow();

  const size_t m_nAllocSize;
  const size_t m_nPerBlock;
  SpinLock m_lock;
  Slot* m_free = nullptr;
  std::vector<std::unique_ptr<std::byte[]>> m_blocks;
};

}  // namespace qv::mfc

// Gives class_name an operator new and delete from a FixedAlloc of its own size. A derived class
// of another size (or an array) takes the ordinary heap.
#define DECLARE_FIXED_ALLOC(class_name)                                   \
 public:                                                                  \
  static void* operator new(std::size_t size);                            \
  static void operator delete(void* p, std::size_t size);                 \
  static void* operator new(std::size_t, void* where) { return where; } \
  static void operator delete(void*, void*) {}

#define IMPLEMENT_FIXED_ALLOC(class_name)                                            \
  namespace {                                                                         \
  ::qv::mfc::FixedAlloc& qv_fixed_alloc_##class_name() {                              \
    /* never destroyed: objects may be deleted by static destructors of any order */  \
    static ::qv::mfc::FixedAlloc* alloc = new ::qv::mfc::FixedAlloc(sizeof(class_name)); \
    return *alloc;                                                                    \
  }                                                                                   \
  }                                                                                   \
  void* class_name::operator new(std::size_t size) {                                  \
    return size == sizeof(class_name) ? qv_fixed_alloc_##class_name().Alloc() : ::operator new(size); \
  }                                                                                   \
  void class_name::operator delete(void* p, std::size_t size) {                       \
    if (size == sizeof(class_name)) {                                                 \
      qv_fixed_alloc_##class_name().Free(p);                                          \
    } else {                                                                          \
      ::operator delete(p);                                                           \
    }                                                                                 \
  }
