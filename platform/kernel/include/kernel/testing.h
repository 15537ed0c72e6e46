// Hooks for tests: allocation failure, the tick clock, live-object counts for leak checks, lock
// waits, the steps of an atomic replace and the Windows version reported.
// Layer-internal C++ interface.
#pragma once

#include <chrono>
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

// Sets the longest lock wait (kernel/file_lock.h); 0 restores the default.
void set_lock_wait_limit(std::chrono::milliseconds limit);

// The steps of replace_file_atomically (kernel/whole_file.h): the temporary file made, its bytes
// written, flushed to disk, renamed over the target. The hook runs after each; crash tests kill
// the process there. An empty hook removes it.
enum class ReplaceStep { created, written, synced, renamed };
void set_replace_step_hook(std::function<void(ReplaceStep)> hook);

// Makes GetVersion and GetVersionEx report another Windows version (still of the NT platform);
// a major version of 0 restores the default, NT 4.0 build 1381.
void set_windows_version(BYTE major, BYTE minor = 0, WORD build = 0);

}  // namespace qv::kernel::testing
