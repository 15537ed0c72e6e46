// The process's kernel object table (internal to the kernel area).
#pragma once

#include <memory>

#include "kernel/types.h"

namespace qv::kernel {

// Base of every object a HANDLE can name.
class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

// Adds an object and returns its new handle (NULL when the table is full).
HANDLE add_handle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null.
std::shared_ptr<KernelObject> find_handle(HANDLE handle);
// Removes a handle; the object lives on while other handles or users hold it.
bool remove_handle(HANDLE handle);

void set_invalid_handle_error();

// The object behind a handle if it has type T; otherwise null with ERROR_INVALID_HANDLE set.
template <class T>
std::shared_ptr<T> handle_as(HANDLE handle) {
  auto typed = std::dynamic_pointer_cast<T>(find_handle(handle));
  if (!typed) set_invalid_handle_error();
  return typed;
}

}  // namespace qv::kernel
