// The stable merge sort of common.h: bottom-up, so an inconsistent comparison can only give an
// odd order, never a read outside the vector.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qv::user::controls {

template <class T, class Less>
void safe_stable_sort(std::vector<T>& v, Less less) {
  const std::size_t n = v.size();
  if (n < 2) return;
  // Items in strictly falling order (a list sorted the other way) are only turned round, which
  // keeps a stable order since no two are equal.
  std::size_t falling = 1;
  while (falling < n && less(v[falling], v[falling - 1])) ++falling;
  if (falling == n) {
    std::reverse(v.begin(), v.end());
    return;
  }
  std::vector<T> buffer(v);
  std::vector<T>* from = &v;
  std::vector<T>* to = &buffer;
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n);
      const std::size_t hi = std::min(lo + 2 * width, n);
      std::size_t i = lo, j = mid, k = lo;
      // Two runs already in order (the last of the left not after the first of the right) are
      // copied with one comparison.
      if (mid < hi && !less((*from)[mid], (*from)[mid - 1])) {
        std::copy(from->begin() + lo, from->begin() + hi, to->begin() + lo);
        continue;
      }
      while (i < mid && j < hi) {
        // Which side goes next without a branch: the comparison's result is as good as random.
        const bool right = less((*from)[j], (*from)[i]);
        (*to)[k++] = right ? (*from)[j] : (*from)[i];
        j += right;
        i += !right;
      }
      while (i < mid) (*to)[k++] = (*from)[i++];
      while (j < hi) (*to)[k++] = (*from)[j++];
    }
    std::swap(from, to);
  }
  if (from != &v) v = std::move(*from);
}

}  // namespace qv::user::controls
