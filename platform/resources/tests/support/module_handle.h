// Frees a loaded module when a test is done with it.
#pragma once

#include <utility>

#include "kernel/modules.h"
#include "kernel/types.h"

namespace qv::test {

class ModuleHandle {
 public:
  explicit ModuleHandle(HMODULE module) : module_(module) {}
  ModuleHandle(ModuleHandle&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}
  ModuleHandle& operator=(ModuleHandle&&) = delete;
  ~ModuleHandle() {
    if (module_) FreeLibrary(module_);
  }
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

}  // namespace qv::test
