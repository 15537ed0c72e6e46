// Regions as sets of non-overlapping rectangles, sorted top to bottom, left to right (internal).
#pragma once

#include <vector>

#include "kernel/types.h"
#include "object_table.h"

namespace qv::gdi {

class RectSet {
 public:
  RectSet() = default;
  explicit RectSet(const RECT& r);

  bool empty() const { return rects_.empty(); }
  const std::vector<RECT>& rects() const { return rects_; }
  RECT bounds() const;
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int complexity() const;
  bool contains(int x, int y) const;
  bool intersects(const RECT& r) const;
  void offset(int dx, int dy);

  // mode is RGN_AND, RGN_OR, RGN_XOR or RGN_DIFF.
  static RectSet combine(const RectSet& a, const RectSet& b, int mode);
  RectSet intersected(const RECT& r) const { return combine(*this, RectSet(r), RGN_AND); }

  bool operator==(const RectSet& other) const;

 private:
  std::vector<RECT> rects_;
};

class Region : public GdiObject {
 public:
  Region() : GdiObject(Kind::Region) {}
  RectSet area;
};

}  // namespace qv::gdi
