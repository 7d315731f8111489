// Sorting values that come nearly in order: the crossings of a scan line from one row to the next,
// the span ends of a row of letters gathered left to right.
#pragma once
#include <algorithm>
#include <cstddef>
#include <span>

namespace gdi::detail {

// Insertion sort, linear when only a few values are out of place; once the exchanges pass a
// budget proportional to the length it finishes with a full sort instead.
template <class T, class Less>
void SortNearlySorted(std::span<T> v, Less less) {
  std::size_t budget = 4 * v.size() + 64;
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (!less(v[i], v[i - 1])) continue;
    const T x = v[i];
    std::size_t j = i;
    while (j > 0 && less(x, v[j - 1])) {
      v[j] = v[j - 1];
      --j;
      if (--budget == 0) {
        v[j] = x;
        std::sort(v.begin(), v.end(), less);
        return;
      }
    }
    v[j] = x;
  }
}

}  // namespace gdi::detail
