// Fixed-size allocation for classes made and deleted in large numbers: slots are carved from
// blocks of about 64 KiB and reused, so making many objects costs no heap call per object.
// Blocks are kept until the allocator is destroyed (as the class library's fixed allocator
// keeps them). Under AddressSanitizer a free slot is poisoned, so a use after delete is caught.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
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
  void* Alloc();
  // p came from Alloc of this allocator, or is null.
  void Free(void* p);

 private:
  struct Slot {
    Slot* next;
  };
  void Grow();

  const size_t m_nAllocSize;
  const size_t m_nPerBlock;
  std::mutex m_lock;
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
