// The pixels an odd number of regions cover, in one sweep over all of them.
//
// Every band of every piece, moved, is cut at the heights where any band starts or ends; between
// two such heights nothing changes, and the spans of all pieces there are gathered in piece order
// (for text, left to right, so the gathering is nearly sorted). A pixel lies inside when an odd
// number of span ends lie at or left of it: with all the ends sorted, the stretches between the
// first and second, the third and fourth, ... are inside. Stretches that touch join, and a stretch
// of heights whose spans equal the one above it continues its band, so the boxes come out in the
// canonical form of region.cpp.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "draw/path_internal.h"

namespace gdi::detail {

namespace {

// One band of a piece: its boxes and where the piece is moved to.
struct Band {
  std::int32_t y1, y2;
  const pixman_box32_t* first;
  std::uint32_t count;
  std::int32_t dx;
};

// Insertion sort, linear when the values come nearly in order; a full sort when they do not.
void SortNearlySorted(std::vector<std::int32_t>& v) {
  std::size_t budget = 4 * v.size() + 64;
  for (std::size_t i = 1; i < v.size(); ++i) {
    const std::int32_t x = v[i];
    std::size_t j = i;
    while (j > 0 && v[j - 1] > x) {
      v[j] = v[j - 1];
      --j;
      if (--budget == 0) {
        v[j] = x;
        std::sort(v.begin(), v.end());
        return;
      }
    }
    v[j] = x;
  }
}

}  // namespace

void ParityOfRegions(std::span<const PlacedBoxes> pieces, std::vector<pixman_box32_t>& out) {
  std::vector<Band> bands;
  std::vector<std::int32_t> heights;
  for (const PlacedBoxes& p : pieces) {
    const std::span<const pixman_box32_t> b = p.boxes;
    for (std::size_t i = 0; i < b.size();) {
      std::size_t j = i + 1;
      while (j < b.size() && b[j].y1 == b[i].y1) ++j;
      bands.push_back({b[i].y1 + p.dy, b[i].y2 + p.dy, &b[i], std::uint32_t(j - i), p.dx});
      heights.push_back(bands.back().y1);
      heights.push_back(bands.back().y2);
      i = j;
    }
  }
  if (bands.empty()) return;
  std::sort(heights.begin(), heights.end());
  heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
  const std::size_t stretches = heights.size() - 1;
  auto stretchOf = [&](std::int32_t y) {
    return std::size_t(std::lower_bound(heights.begin(), heights.end(), y) - heights.begin());
  };

  // The span ends of every stretch of heights, gathered stretch by stretch in piece order.
  std::vector<std::uint32_t> start(stretches + 1, 0);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> reach(bands.size());
  for (std::size_t i = 0; i < bands.size(); ++i) {
    reach[i] = {std::uint32_t(stretchOf(bands[i].y1)), std::uint32_t(stretchOf(bands[i].y2))};
    for (std::uint32_t s = reach[i].first; s < reach[i].second; ++s) start[s + 1] += 2 * bands[i].count;
  }
  for (std::size_t s = 1; s <= stretches; ++s) start[s] += start[s - 1];
  std::vector<std::int32_t> ends(start.back());
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const Band& b = bands[i];
    for (std::uint32_t s = reach[i].first; s < reach[i].second; ++s) {
      std::int32_t* e = ends.data() + fill[s];
      for (std::uint32_t k = 0; k < b.count; ++k) {
        *e++ = b.first[k].x1 + b.dx;
        *e++ = b.first[k].x2 + b.dx;
      }
      fill[s] += 2 * b.count;
    }
  }

  std::vector<std::int32_t> row;
  std::vector<std::pair<std::int32_t, std::int32_t>> spans, above;
  std::size_t aboveFirst = 0;  // where the band above begins in out
  std::int32_t aboveBottom = 0;
  for (std::size_t s = 0; s < stretches; ++s) {
    row.assign(ends.begin() + start[s], ends.begin() + start[s + 1]);
    SortNearlySorted(row);
    spans.clear();
    for (std::size_t k = 0; k + 1 < row.size(); k += 2) {
      const std::int32_t x1 = row[k], x2 = row[k + 1];
      if (x1 >= x2) continue;
      if (!spans.empty() && spans.back().second == x1)
        spans.back().second = x2;
      else
        spans.emplace_back(x1, x2);
    }
    const std::int32_t y1 = heights[s], y2 = heights[s + 1];
    if (spans.empty()) {
      above.clear();
      continue;
    }
    if (aboveBottom == y1 && spans == above) {
      for (std::size_t k = aboveFirst; k < out.size(); ++k) out[k].y2 = y2;
    } else {
      aboveFirst = out.size();
      for (const auto& [x1, x2] : spans) out.push_back({x1, y1, x2, y2});
      above.swap(spans);
    }
    aboveBottom = y2;
  }
}

}  // namespace gdi::detail
