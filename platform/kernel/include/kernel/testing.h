// Hooks for tests: allocation failure, the tick clock, and live-object counts for leak checks.
// Layer-internal C++ interface.
#pragma once

#include <cstddef>
#include <functional>

#include "kernel/types.h"

namespace qv::kernel::testing {

// Called with the size of every heap, global and local allocation (and reallocation) before it
// happens; returning true makes that allocation fail as if memory were exhausted. An empty hook
// removes it. The hook runs under the allocator's lock: it must not allocate through this API.
using AllocationFailureHook = std::function<bool(std::size_t bytes)>;
void set_allocation_failure_hook(AllocationFailureHook hook);

// Makes the nth allocation from now fail (1 = the next), once; 0 cancels.
void fail_nth_allocation(std::size_t nth);

// Blocks allocated and not yet freed in one heap (0 for an unknown heap).
std::size_t heap_block_count(HANDLE heap);
// Global and local memory blocks allocated and not yet freed.
std::size_t global_block_count();

// Replaces the clock behind GetTickCount; an empty function restores the real one.
void set_tick_source(std::function<DWORD()> source);

}  // namespace qv::kernel::testing
