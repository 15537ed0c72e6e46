// Room for large tables that are read and written at random, asked of the system in large pages.
#pragma once

#include <cstddef>
#include <new>

namespace qv::kernel {

// Room for a large table read and written at random (a hash table of many thousand entries): from
// 2 MiB up it is mapped on its own, starting on a 2 MiB boundary and asked of the system in large
// pages, so that each step into it seldom misses the processor's cache of address translations;
// smaller room comes from the heap. The room is zero-filled. Null when out of memory.
void* allocate_large_room(std::size_t bytes);
// Room from allocate_large_room of the same size, or null.
void free_large_room(void* room, std::size_t bytes);

// An allocator for std::vector over allocate_large_room.
template <class T>
struct LargeRoomAllocator {
  using value_type = T;
  LargeRoomAllocator() = default;
  template <class U>
  LargeRoomAllocator(const LargeRoomAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* room = allocate_large_room(n * sizeof(T));
    if (!room) throw std::bad_alloc();
    return static_cast<T*>(room);
  }
  void deallocate(T* p, std::size_t n) { free_large_room(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargeRoomAllocator<U>&) const {
    return true;
  }
};

}  // namespace qv::kernel
