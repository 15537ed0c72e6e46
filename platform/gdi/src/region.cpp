// Region arithmetic and the region API.
#include "region.h"

#include <algorithm>

#include "gdi/objects.h"
#include "kernel/errors.h"

namespace qv::gdi {
namespace {

// Performs set arithmetic on pixel areas and serves it through the GDI region calls. An area is a
// list of half-open rectangles in horizontal bands, and the boolean operations all pass through
// one band sweep that writes such a list afresh. The API functions turn a handle into a shared
// region object, act on its area and report a complexity code or a truth value. A rectangle
// without width or height adds nothing to a set, so an empty area is an empty list.
bool is_empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The x-intervals a set covers within the band [top, bottom), sorted and merged.
std::vector<std::pair<LONG, LONG>> spans_in_band(const std::vector<RECT>& rects, LONG top, LONG bottom) {
  std::vector<std::pair<LONG, LONG>> spans;
  // Since combine cuts bands at every top and bottom edge of both sets, a rectangle that overlaps
  // a band spans its full height, and its x-range alone is enough here.
  for (const RECT& r : rects)
    if (r.top < bottom && r.bottom > top) spans.emplace_back(r.left, r.right);
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<LONG, LONG>> merged;
  for (auto s : spans) {
    // The <= also joins spans that merely touch: {0,5} and {5,9} become {0,9}. The sort by left
    // edge means that only the last merged span can be extended.
    if (!merged.empty() && s.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, s.second);
    else
      merged.push_back(s);
  }
  return merged;
}

bool covered(const std::vector<std::pair<LONG, LONG>>& spans, LONG x) {
  for (auto s : spans)
    if (x >= s.first && x < s.second) return true;
  return false;
}

bool apply(int mode, bool a, bool b) {
  switch (mode) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
    default: return a;
  }
}

}  // namespace

RectSet::RectSet(const RECT& r) {
  if (!is_empty(r)) rects_.push_back(r);
}

RECT RectSet::bounds() const {
  if (rects_.empty()) return RECT{0, 0, 0, 0};
  RECT b = rects_.front();
  for (const RECT& r : rects_) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

// Comparing the lists decides equality of area because combine gives an area one form, with bands
// as tall and spans as wide as possible. Code that filled rects_ in another form would make equal
// areas compare unequal.
bool RectSet::operator==(const RectSet& other) const {
  return std::equal(rects_.begin(), rects_.end(), other.rects_.begin(), other.rects_.end(),
                    [](const RECT& a, const RECT& b) {
                      return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
                    });
}

int RectSet::complexity() const {
  if (rects_.empty()) return NULLREGION;
  return rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool RectSet::contains(int x, int y) const {
  for (const RECT& r : rects_)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

bool RectSet::intersects(const RECT& q) const {
  for (const RECT& r : rects_)
    if (std::max(r.left, q.left) < std::min(r.right, q.right) &&
        std::max(r.top, q.top) < std::min(r.bottom, q.bottom))
      return true;
  return false;
}

void RectSet::offset(int dx, int dy) {
  for (RECT& r : rects_) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

// Cuts the plane into bands at every top and bottom edge, decides each cell of a band between
// consecutive left and right edges, and merges bands whose spans are equal.
RectSet RectSet::combine(const RectSet& a, const RectSet& b, int mode) {
  std::vector<LONG> ys;
  for (const auto* set : {&a, &b})
    for (const RECT& r : set->rects_) {
      ys.push_back(r.top);
      ys.push_back(r.bottom);
    }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

  RectSet out;
  std::vector<std::pair<LONG, LONG>> previous;
  size_t previous_first = 0;  // index in out.rects_ of the previous band's rectangles
  // With a = [0,10) x [0,10), b = [5,15) x [5,15) and RGN_OR, ys is 0, 5, 10, 15 and the bands get
  // the spans [0,10), [0,15) and [5,15): three rectangles. Two empty sets leave ys empty and the
  // loop is not entered.
  for (size_t j = 0; j + 1 < ys.size(); ++j) {
    LONG top = ys[j], bottom = ys[j + 1];
    auto sa = spans_in_band(a.rects_, top, bottom);
    auto sb = spans_in_band(b.rects_, top, bottom);
    std::vector<LONG> xs;
    for (auto s : sa) xs.insert(xs.end(), {s.first, s.second});
    for (auto s : sb) xs.insert(xs.end(), {s.first, s.second});
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::vector<std::pair<LONG, LONG>> spans;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      // Neither set changes between neighbouring x edges, so testing a cell's left end decides the
      // whole cell.
      if (!apply(mode, covered(sa, xs[i]), covered(sb, xs[i]))) continue;
      if (!spans.empty() && spans.back().second == xs[i])
        spans.back().second = xs[i + 1];
      else
        spans.emplace_back(xs[i], xs[i + 1]);
    }
    // Equal spans directly below each other grow the earlier rectangles instead of adding new
    // ones; otherwise one area could be held as different lists and operator== would fail.
    bool continues = !spans.empty() && spans == previous && out.rects_.size() > previous_first &&
                     out.rects_[previous_first].bottom == top;
    if (continues) {
      for (size_t k = previous_first; k < out.rects_.size(); ++k) out.rects_[k].bottom = bottom;
    } else {
      // An empty band also moves previous_first to the end of the list, so a later band cannot
      // stretch rectangles from above the gap.
      previous_first = out.rects_.size();
      for (auto s : spans) out.rects_.push_back(RECT{s.first, top, s.second, bottom});
    }
    previous = std::move(spans);
  }
  return out;
}

namespace {

std::shared_ptr<Region> new_region(const RECT& r, HRGN* handle) {
  auto region = std::make_shared<Region>();
  // Swapped corners are put in order first, as RectSet would take a negative width for an empty
  // area. Equal corners still register a region, with an empty area.
  RECT n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
         std::max(r.top, r.bottom)};
  region->area = RectSet(n);
  *handle = static_cast<HRGN>(register_object(region));
  return region;
}

}  // namespace
}  // namespace qv::gdi

using qv::gdi::Region;
using qv::gdi::RectSet;
using qv::gdi::lookup_as;

HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2) {
  HRGN handle = nullptr;
  qv::gdi::new_region(RECT{x1, y1, x2, y2}, &handle);
  return handle;
}

HRGN WINAPI CreateRectRgnIndirect(const RECT* lprect) {
  if (!lprect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

BOOL WINAPI SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom) {
  auto region = lookup_as<Region>(hrgn);
  if (!region) return FALSE;
  region->area = RectSet(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                              std::max(top, bottom)});
  return TRUE;
}

int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) {
  auto dst = lookup_as<Region>(hrgnDst);
  auto a = lookup_as<Region>(hrgnSrc1);
  if (!dst || !a) return ERROR;
  // Handled before the second source is looked up, so a copy works with hrgnSrc2 null.
  if (iMode == RGN_COPY) {
    dst->area = a->area;
    return dst->area.complexity();
  }
  auto b = lookup_as<Region>(hrgnSrc2);
  if (!b || iMode < RGN_AND || iMode > RGN_DIFF) return ERROR;
  // combine builds a new set before the assignment, so hrgnDst may be the same region as either
  // source.
  dst->area = RectSet::combine(a->area, b->area, iMode);
  return dst->area.complexity();
}

int WINAPI OffsetRgn(HRGN hrgn, int x, int y) {
  auto region = lookup_as<Region>(hrgn);
  if (!region) return ERROR;
  region->area.offset(x, y);
  return region->area.complexity();
}

int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc) {
  auto region = lookup_as<Region>(hrgn);
  if (!region || !lprc) return ERROR;
  *lprc = region->area.bounds();
  return region->area.complexity();
}

BOOL WINAPI PtInRegion(HRGN hrgn, int x, int y) {
  auto region = lookup_as<Region>(hrgn);
  return region && region->area.contains(x, y);
}

BOOL WINAPI RectInRegion(HRGN hrgn, const RECT* lprect) {
  auto region = lookup_as<Region>(hrgn);
  return region && lprect && region->area.intersects(*lprect);
}

BOOL WINAPI EqualRgn(HRGN hrgn1, HRGN hrgn2) {
  auto a = lookup_as<Region>(hrgn1);
  auto b = lookup_as<Region>(hrgn2);
  // ERROR is 0 in the Windows headers, so a bad handle gives the caller the same answer as unequal
  // regions.
  if (!a || !b) return ERROR;
  return a->area == b->area;
}
