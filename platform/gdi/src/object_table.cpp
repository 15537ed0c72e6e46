// The GDI object table and the stock objects.
#include "object_table.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "bitmap.h"
#include "drawing_objects.h"
#include "gdi/testing.h"
#include "region.h"

namespace qv::gdi {
namespace {

// Keeps the process's GDI objects in one map from handle to shared pointer, with free functions
// that forward to a single instance. Building that instance creates the stock objects and gives
// them the first handles. One mutex guards the map, the handle counter, the live count and the
// objects' selection counts and pending flags. Deletion and deselection work together: deleting a
// selected pen only marks it, and its last deselection erases it.
constexpr int kStockCount = 20;

class ObjectTable {
 public:
  ObjectTable() {
    auto brush = [](COLORREF c, UINT style = BS_SOLID) {
      return std::make_shared<Brush>(LOGBRUSH{style, c, 0});
    };
    auto pen = [](COLORREF c, UINT style = PS_SOLID) {
      return std::make_shared<Pen>(LOGPEN{style, POINT{0, 0}, c});
    };
    stock_[WHITE_BRUSH] = brush(0xFFFFFF);
    stock_[LTGRAY_BRUSH] = brush(0xC0C0C0);
    stock_[GRAY_BRUSH] = brush(0x808080);
    stock_[DKGRAY_BRUSH] = brush(0x404040);
    stock_[BLACK_BRUSH] = brush(0x000000);
    stock_[NULL_BRUSH] = brush(0, BS_NULL);
    stock_[WHITE_PEN] = pen(0xFFFFFF);
    stock_[BLACK_PEN] = pen(0x000000);
    stock_[NULL_PEN] = pen(0, PS_NULL);
    for (int f : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                  SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT})
      stock_[f] = std::make_shared<Font>(stock_logfont(f));
    stock_[DEFAULT_PALETTE] = std::make_shared<Palette>(default_palette());
    auto dc_brush = brush(0xFFFFFF);
    // Set before add() publishes the brush; set_brush_source then reads the colour from the DC's
    // state, not the white stored here.
    dc_brush->dc_brush = true;
    stock_[DC_BRUSH] = dc_brush;
    auto dc_pen = pen(0x000000);
    dc_pen->dc_pen = true;
    stock_[DC_PEN] = dc_pen;
    // Slot 9 has no stock object and stays null. The white brush goes in first and gets handle
    // 0x10004.
    for (auto& object : stock_)
      if (object) add(object, true);
    // Registered as stock so that several memory DCs can hold it at once.
    default_bitmap_ = Bitmap::make_ddb(1, 1, true);
    add(default_bitmap_, true);
  }

  HGDIOBJ add(std::shared_ptr<GdiObject> object, bool stock = false) {
    std::lock_guard lock(mutex_);
    next_ += 4;
    auto handle = reinterpret_cast<HGDIOBJ>(next_);
    // Written under the lock and before the move empties the pointer, so find() cannot return an
    // object without its handle.
    object->handle = handle;
    object->stock = stock;
    objects_.emplace(next_, std::move(object));
    if (!stock) ++live_;
    return handle;
  }

  std::shared_ptr<GdiObject> find(HGDIOBJ handle) {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
    // The copied pointer keeps the object alive for the caller even if another thread erases the
    // entry.
    return it == objects_.end() ? nullptr : it->second;
  }

  bool selected(GdiObject& object) {
    std::lock_guard lock(mutex_);
    // Only a non-stock bitmap is exclusive; a pen held by three DCs just has a count of 3.
    if (object.kind == Kind::Bitmap && !object.stock && object.selections > 0) return false;
    ++object.selections;
    return true;
  }

  void deselected(GdiObject& object) {
    std::lock_guard lock(mutex_);
    // Erasing may destroy the object, so nothing here touches it afterwards.
    if (--object.selections <= 0 && object.delete_pending) erase(object.handle);
  }

  bool remove(HGDIOBJ handle, bool dc) {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == objects_.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    GdiObject& object = *it->second;
    // A DC passed to DeleteObject, or a pen passed to DeleteDC, counts as an invalid handle.
    if ((object.kind == Kind::DC) != dc) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    if (object.stock) return true;
    if (object.selections > 0) {
      if (object.kind == Kind::Bitmap) return false;
      // The handle keeps resolving until the last deselection, and deleting it again meanwhile
      // also succeeds.
      object.delete_pending = true;
      return true;
    }
    erase(handle);
    return true;
  }

  std::shared_ptr<GdiObject> stock(int index) {
    // Needs no lock: the slots are filled in the constructor and not written again.
    return index >= 0 && index < kStockCount ? stock_[index] : nullptr;
  }
  std::shared_ptr<GdiObject> default_bitmap() { return default_bitmap_; }

  size_t live() {
    std::lock_guard lock(mutex_);
    return live_;
  }

 private:
  // Lock held.
  void erase(HGDIOBJ handle) {
    // Stock objects do not get this far, so the count matches add(). A destructor run from here
    // must not call back into the table, whose lock is held and not recursive.
    if (objects_.erase(reinterpret_cast<uintptr_t>(handle))) --live_;
  }

  static std::vector<PALETTEENTRY> default_palette() {
    static const COLORREF colors[20] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                                        0xC0C0C0, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF,
                                        0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    std::vector<PALETTEENTRY> entries;
    // COLORREF keeps red in its low byte: 0x0000FF becomes red 255, green 0, blue 0.
    for (COLORREF c : colors) entries.push_back(PALETTEENTRY{GetRValue(c), GetGValue(c), GetBValue(c), 0});
    return entries;
  }

  std::mutex mutex_;
  std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects_;
  uintptr_t next_ = 0x10000;
  size_t live_ = 0;
  std::shared_ptr<GdiObject> stock_[kStockCount];
  std::shared_ptr<GdiObject> default_bitmap_;
};

ObjectTable& table() {
  // The constructor calls add() directly, because re-entering table() while this is being
  // initialised is undefined.
  static ObjectTable instance;
  return instance;
}

}  // namespace

HGDIOBJ register_object(std::shared_ptr<GdiObject> object) { return table().add(std::move(object)); }
std::shared_ptr<GdiObject> lookup(HGDIOBJ handle) { return handle ? table().find(handle) : nullptr; }
bool note_selected(GdiObject& object) { return table().selected(object); }
void note_deselected(GdiObject& object) { table().deselected(object); }
bool delete_object(HGDIOBJ handle) { return table().remove(handle, false); }
bool remove_dc(HGDIOBJ handle) { return table().remove(handle, true); }
std::shared_ptr<GdiObject> stock_object(int index) { return table().stock(index); }
std::shared_ptr<GdiObject> default_bitmap() { return table().default_bitmap(); }

namespace testing {
std::size_t live_object_count() { return table().live(); }
}  // namespace testing

}  // namespace qv::gdi
