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
#include <functional>
#include <vector>

#include "draw/nearly_sorted.h"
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

// The distinct values of v, sorted, with a table from value to rank when they span few values.
struct Heights {
  std::vector<std::int32_t> sorted;
  std::vector<std::uint32_t> rank;  // rank[y - lo], when not empty
  std::int32_t lo = 0;

  explicit Heights(std::vector<std::int32_t>& v) {
    const auto [mn, mx] = std::minmax_element(v.begin(), v.end());
    const std::int64_t range = std::int64_t(*mx) - *mn + 1;
    if (range > std::int64_t(v.size()) * 4 + 1024) {
      std::sort(v.begin(), v.end());
      v.erase(std::unique(v.begin(), v.end()), v.end());
      sorted.swap(v);
      return;
    }
    lo = *mn;
    rank.assign(std::size_t(range), 0);
    for (std::int32_t y : v) rank[std::size_t(y - lo)] = 1;
    for (std::size_t i = 0; i < rank.size(); ++i)
      if (rank[i]) {
        rank[i] = std::uint32_t(sorted.size());
        sorted.push_back(std::int32_t(i + std::size_t(lo)));
      }
  }
  std::uint32_t RankOf(std::int32_t y) const {
    if (!rank.empty()) return rank[std::size_t(y - lo)];
    return std::uint32_t(std::lower_bound(sorted.begin(), sorted.end(), y) - sorted.begin());
  }
};

}  // namespace

void ParityOfRegions(std::span<const PlacedBoxes> pieces, std::vector<pixman_box32_t>& out) {
  std::size_t boxCount = 0;
  for (const PlacedBoxes& p : pieces) boxCount += p.boxes.size();
  if (boxCount == 0) return;
  std::vector<Band> bands;
  bands.reserve(boxCount);
  std::vector<std::int32_t> ys;
  ys.reserve(2 * boxCount);
  for (const PlacedBoxes& p : pieces) {
    const std::span<const pixman_box32_t> b = p.boxes;
    for (std::size_t i = 0; i < b.size();) {
      std::size_t j = i + 1;
      while (j < b.size() && b[j].y1 == b[i].y1) ++j;
      bands.push_back({b[i].y1 + p.dy, b[i].y2 + p.dy, &b[i], std::uint32_t(j - i), p.dx});
      ys.push_back(bands.back().y1);
      ys.push_back(bands.back().y2);
      i = j;
    }
  }
  const Heights heights(ys);
  const std::vector<std::int32_t>& h = heights.sorted;
  const std::size_t stretches = h.size() - 1;

  // The span ends of every stretch of heights, gathered stretch by stretch in piece order.
  std::vector<std::uint32_t> start(stretches + 2, 0);
  for (Band& b : bands) {
    // From here on y1 and y2 are the band's first and last stretch, plus one.
    b.y1 = std::int32_t(heights.RankOf(b.y1));
    b.y2 = std::int32_t(heights.RankOf(b.y2));
    for (std::int32_t s = b.y1; s < b.y2; ++s) start[std::size_t(s) + 2] += 2 * b.count;
  }
  for (std::size_t s = 2; s < start.size(); ++s) start[s] += start[s - 1];
  std::vector<std::int32_t> ends(start.back());
  for (const Band& b : bands) {
    for (std::int32_t s = b.y1; s < b.y2; ++s) {
      std::uint32_t& at = start[std::size_t(s) + 1];
      std::int32_t* e = ends.data() + at;
      for (std::uint32_t k = 0; k < b.count; ++k) {
        *e++ = b.first[k].x1 + b.dx;
        *e++ = b.first[k].x2 + b.dx;
      }
      at += 2 * b.count;
    }
  }
  // Now stretch s has the ends [start[s], start[s + 1]); each pair of them gives a box at most.
  const std::size_t base = out.size();
  out.resize(base + ends.size() / 2);
  pixman_box32_t* const first = out.data() + base;
  pixman_box32_t* o = first;
  pixman_box32_t* above = nullptr;  // the band above, when it touches this one
  std::size_t aboveCount = 0;
  for (std::size_t s = 0; s < stretches; ++s) {
    const std::span<std::int32_t> row(ends.data() + start[s], ends.data() + start[s + 1]);
    SortNearlySorted(row, std::less<>());
    const std::int32_t y1 = h[s], y2 = h[s + 1];
    pixman_box32_t* const band = o;
    for (std::size_t k = 0; k + 1 < row.size(); k += 2) {
      const std::int32_t x1 = row[k], x2 = row[k + 1];
      if (x1 >= x2) continue;
      if (o != band && o[-1].x2 == x1)
        o[-1].x2 = x2;
      else
        *o++ = {x1, y1, x2, y2};
    }
    const std::size_t count = std::size_t(o - band);
    if (count == 0) {
      above = nullptr;
      continue;
    }
    if (above && aboveCount == count && above->y2 == y1 &&
        std::equal(band, o, above, [](const pixman_box32_t& p, const pixman_box32_t& q) {
          return p.x1 == q.x1 && p.x2 == q.x2;
        })) {
      for (pixman_box32_t* k = above; k != band; ++k) k->y2 = y2;
      o = band;
      continue;
    }
    above = band;
    aboveCount = count;
  }
  out.resize(base + std::size_t(o - first));
}

}  // namespace gdi::detail
