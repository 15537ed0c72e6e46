// Advisory locks with a bounded wait, for the files that several processes on one platform root
// write (registry hives, INI files, the call log). Layer-internal C++ interface.
#pragma once

#include <chrono>
#include <filesystem>

#include "kernel/types.h"

namespace qv::kernel {

enum class LockMode { shared, exclusive };

// The longest a lock wait lasts: 30 s, unless a test set another (testing::set_lock_wait_limit).
std::chrono::milliseconds lock_wait_limit();

// Takes flock(mode) on fd. While another holder keeps it, tries again after sleeps that grow from
// 1 ms to 32 ms, until limit has passed: a wait never spins and never lasts for ever.
// ERROR_SUCCESS; ERROR_TIMEOUT when the lock stayed taken; else flock's error.
DWORD lock_with_limit(int fd, LockMode mode, std::chrono::milliseconds limit = lock_wait_limit());

// Whether someone holds flock(LOCK_EX) on the file now (another process, or another descriptor
// of this one): false for a file that nobody holds or that cannot be opened.
bool held_exclusively(const std::filesystem::path& native);

}  // namespace qv::kernel
