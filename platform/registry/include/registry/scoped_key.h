// An owning key handle: closes the key when it goes out of scope.
#pragma once

#include "registry/registry.h"

namespace qv::registry {

class ScopedKey {
 public:
  ScopedKey() = default;
  explicit ScopedKey(HKEY key) : key_(key) {}
  ~ScopedKey() {
    if (key_) RegCloseKey(key_);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  HKEY get() const { return key_; }
  // For the functions that return a key through a pointer; the key must be empty.
  PHKEY out() { return &key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace qv::registry
