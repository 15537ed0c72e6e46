// Handle values for movable memory blocks and modules: addresses inside a PROT_NONE reservation,
// so they cannot equal any live pointer, fault when dereferenced, and are handed out once.
#include "tokens.h"

#include <sys/mman.h>

#include <atomic>

namespace qv::kernel {
namespace {

constexpr std::size_t kReserved = std::size_t{1} << 30;
constexpr std::uintptr_t kStep = 8;

std::uintptr_t reservation() {
  static const std::uintptr_t base = [] {
    void* p = ::mmap(nullptr, kReserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? std::uintptr_t{0} : reinterpret_cast<std::uintptr_t>(p);
  }();
  return base;
}

}  // namespace

std::uintptr_t new_token() {
  static std::atomic<std::uintptr_t> next{1};
  const std::uintptr_t base = reservation();
  const std::uintptr_t n = next.fetch_add(1);
  if (!base || n >= kReserved / kStep) return 0;
  return base + n * kStep;
}

}  // namespace qv::kernel
