// Pens, brushes, fonts and palettes as the object table holds them (internal). They do not change
// after creation, except palette entries.
#pragma once

#include <mutex>
#include <vector>

#include "gdi/objects.h"
#include "object_table.h"

namespace qv::gdi {

class Pen : public GdiObject {
 public:
  explicit Pen(const LOGPEN& lp) : GdiObject(Kind::Pen), log(lp) {}
  const LOGPEN log;
  bool dc_pen = false;  // DC_PEN: draws in the DC's pen colour
  int style() const { return static_cast<int>(log.lopnStyle & PS_STYLE_MASK); }
};

class Brush : public GdiObject {
 public:
  explicit Brush(const LOGBRUSH& lb) : GdiObject(Kind::Brush), log(lb) {}
  const LOGBRUSH log;
  bool dc_brush = false;  // DC_BRUSH: paints in the DC's brush colour
};

class Font : public GdiObject {
 public:
  explicit Font(const LOGFONTA& lf) : GdiObject(Kind::Font), log(lf) {}
  const LOGFONTA log;
};

class Palette : public GdiObject {
 public:
  explicit Palette(std::vector<PALETTEENTRY> entries) : GdiObject(Kind::Palette), entries_(std::move(entries)) {}
  std::vector<PALETTEENTRY> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  UINT get(UINT start, UINT count, PALETTEENTRY* out) const;
  UINT set(UINT start, UINT count, const PALETTEENTRY* in);

 private:
  mutable std::mutex mutex_;
  std::vector<PALETTEENTRY> entries_;
};

// The stock objects' fonts.
LOGFONTA stock_logfont(int index);

}  // namespace qv::gdi
