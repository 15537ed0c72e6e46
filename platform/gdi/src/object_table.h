// The process's GDI object table (internal to the GDI area): every pen, brush, font, palette,
// region, bitmap and DC has a handle here. Handles are pointer-sized, never reused, and safe to
// look up from any thread.
#pragma once

#include <memory>

#include "gdi/objects.h"
#include "kernel/errors.h"
#include "kernel/types.h"

namespace qv::gdi {

enum class Kind { Pen, Brush, Font, Palette, Region, Bitmap, DC };

class GdiObject {
 public:
  explicit GdiObject(Kind kind) : kind(kind) {}
  virtual ~GdiObject() = default;
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;

  const Kind kind;
  HGDIOBJ handle = nullptr;  // set once by the table
  bool stock = false;

  // Guarded by the table's lock.
  int selections = 0;
  bool delete_pending = false;
};

// Adds an object and returns its handle.
HGDIOBJ register_object(std::shared_ptr<GdiObject> object);

std::shared_ptr<GdiObject> lookup(HGDIOBJ handle);

// The object behind a handle if it has type T; otherwise null with ERROR_INVALID_HANDLE set.
template <class T>
std::shared_ptr<T> lookup_as(HGDIOBJ handle) {
  auto object = lookup(handle);
  auto typed = std::dynamic_pointer_cast<T>(object);
  if (!typed) SetLastError(ERROR_INVALID_HANDLE);
  return typed;
}

// Selection bookkeeping for objects held by a DC's current state. A bitmap can be selected into
// one DC at a time: selecting it a second time fails. Deselecting an object whose deletion was
// asked for while it was selected deletes it.
bool note_selected(GdiObject& object);
void note_deselected(GdiObject& object);

// DeleteObject's rule: stock objects stay; selected bitmaps cannot be deleted; other selected
// objects go when deselected.
bool delete_object(HGDIOBJ handle);
// Removes a DC's handle (DeleteDC).
bool remove_dc(HGDIOBJ handle);

// Stock objects by GetStockObject index (nullptr for an unknown index).
std::shared_ptr<GdiObject> stock_object(int index);
// The 1x1 monochrome bitmap that a new memory DC holds.
std::shared_ptr<GdiObject> default_bitmap();

}  // namespace qv::gdi
