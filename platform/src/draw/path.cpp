// Paths: what text output records between BeginPath and EndPath, and its conversion to a region.
//
// A path is a list of closed polygons in DC coordinates, 26.6 fixed point, grouped into figures:
// the contours of one glyph form one figure, each rectangle another. PathToRegion fills all of
// them in one scanline pass, sampling each pixel at its centre. Within a figure the non-zero
// winding rule applies, as when the glyph is rendered, so contours that a font lets overlap stay
// solid; the figures combine under the even-odd rule, so a pixel is in the region when an odd
// number of figures cover its centre (letters cut out of the opaque cell rectangle, a counter a
// hole, two copies of a letter cancelling).
//
// An edge from y0 to y1 (y0 < y1) is crossed by the sample line of row y when
// y0 <= y + 0.5 < y1, so shared vertices and horizontal edges count once or not at all. Along a
// row the crossings are sorted; the parity of covered figures changes at some of them, and the
// stretches of odd parity [xa, xb) cover the pixels [ceil(xa - 0.5), ceil(xb - 0.5)). Consecutive
// rows with the same spans become one band, and the bands are handed to pixman in y-x order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "draw/text_internal.h"

namespace gdi::detail {

namespace {

struct Edge {
  std::int32_t rowStart, rowEnd;  // rows whose sample line crosses the edge: [rowStart, rowEnd)
  double x0, y0, slope;           // x at height y: x0 + (y - y0) * slope, 26.6 units
  std::uint32_t figure;           // dense figure number
  int dir;                        // +1 running down, -1 running up
};

// An edge crossing the current row, at x.
struct Active {
  double x;
  const Edge* edge;
};

// Orders edges by their first row, with a counting sort when the rows are few (text is a few
// dozen rows high).
void SortByFirstRow(std::vector<Edge>& edges) {
  std::int32_t lo = edges.front().rowStart, hi = lo;
  for (const Edge& e : edges) {
    lo = std::min(lo, e.rowStart);
    hi = std::max(hi, e.rowStart);
  }
  const std::int64_t rows = std::int64_t(hi) - lo + 1;
  if (rows > std::int64_t(edges.size()) * 4 + 1024) {
    std::stable_sort(edges.begin(), edges.end(),
                     [](const Edge& a, const Edge& b) { return a.rowStart < b.rowStart; });
    return;
  }
  std::vector<std::uint32_t> start(std::size_t(rows) + 1, 0);
  for (const Edge& e : edges) ++start[std::size_t(e.rowStart - lo) + 1];
  for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  std::vector<Edge> sorted(edges.size());
  for (const Edge& e : edges) sorted[start[std::size_t(e.rowStart - lo)]++] = e;
  edges.swap(sorted);
}

// Insertion sort, linear for the few exchanges between one row and the next; falls back to a
// full sort when edges cross in numbers.
void SortNearlySorted(std::vector<Active>& a) {
  std::size_t budget = 4 * a.size() + 64;
  for (std::size_t i = 1; i < a.size(); ++i) {
    const Active v = a[i];
    std::size_t j = i;
    while (j > 0 && a[j - 1].x > v.x) {
      a[j] = a[j - 1];
      --j;
      if (--budget == 0) {
        a[j] = v;
        std::sort(a.begin(), a.end(), [](const Active& p, const Active& q) { return p.x < q.x; });
        return;
      }
    }
    a[j] = v;
  }
}

// Smallest row whose sample line (row * 64 + 32) is at or below y (26.6).
std::int32_t FirstRowAtOrBelow(std::int64_t y) {
  const std::int64_t v = y - 32;
  return std::int32_t(v >= 0 ? (v + 63) / 64 : -((-v) / 64));
}

// First pixel whose centre is at or right of x (26.6).
std::int32_t FirstPixelAtOrRight(double x) {
  return std::int32_t(std::ceil((x - 32.0) / 64.0));
}

struct Span {
  std::int32_t x1, x2;
  friend bool operator==(const Span&, const Span&) = default;
};

}  // namespace

bool FillPolygonsEvenOdd(const std::vector<PathPolygon>& polygons, pixman_region32_t* out) {
  std::vector<Edge> edges;
  std::size_t total = 0;
  for (const PathPolygon& p : polygons) total += p.pts.size();
  edges.reserve(total);
  std::unordered_map<std::uint32_t, std::uint32_t> dense;
  for (const PathPolygon& p : polygons) {
    const std::size_t n = p.pts.size();
    if (n < 3) continue;
    const std::uint32_t figure = dense.try_emplace(p.figure, std::uint32_t(dense.size())).first->second;
    for (std::size_t i = 0; i < n; ++i) {
      POINT a = p.pts[i], b = p.pts[i + 1 == n ? 0 : i + 1];
      if (a.y == b.y) continue;
      int dir = 1;
      if (a.y > b.y) {
        std::swap(a, b);
        dir = -1;
      }
      const std::int32_t r0 = FirstRowAtOrBelow(a.y), r1 = FirstRowAtOrBelow(b.y);
      if (r0 >= r1) continue;
      edges.push_back({r0, r1, double(a.x), double(a.y), double(b.x - a.x) / double(b.y - a.y), figure, dir});
    }
  }
  pixman_region32_fini(out);
  if (edges.empty()) {
    pixman_region32_init(out);
    return true;
  }
  SortByFirstRow(edges);

  std::vector<pixman_box32_t> boxes;
  std::vector<Active> active, incoming, merged;
  std::vector<int> winding(dense.size(), 0);
  std::vector<Span> spans, band;
  std::int32_t bandTop = 0, bandBottom = 0;
  auto flush = [&] {
    for (const Span& s : band) boxes.push_back({s.x1, bandTop, s.x2, bandBottom});
    band.clear();
  };
  auto addSpan = [&](double xa, double xb) {
    const std::int32_t x1 = FirstPixelAtOrRight(xa), x2 = FirstPixelAtOrRight(xb);
    if (x1 >= x2) return;
    if (!spans.empty() && spans.back().x2 >= x1)
      spans.back().x2 = std::max(spans.back().x2, x2);
    else
      spans.push_back({x1, x2});
  };
  auto byX = [](const Active& a, const Active& b) { return a.x < b.x; };

  std::size_t next = 0;
  std::int32_t row = edges.front().rowStart;
  while (next < edges.size() || !active.empty()) {
    if (active.empty() && edges[next].rowStart > row) row = edges[next].rowStart;
    const double ys = double(std::int64_t(row) * 64 + 32);
    // The active edges stay sorted by x from row to row; their order changes only where they cross.
    for (Active& a : active) a.x = a.edge->x0 + (ys - a.edge->y0) * a.edge->slope;
    SortNearlySorted(active);
    incoming.clear();
    for (; next < edges.size() && edges[next].rowStart == row; ++next) {
      const Edge& e = edges[next];
      incoming.push_back({e.x0 + (ys - e.y0) * e.slope, &e});
    }
    if (!incoming.empty()) {
      std::sort(incoming.begin(), incoming.end(), byX);
      merged.resize(active.size() + incoming.size());
      std::merge(active.begin(), active.end(), incoming.begin(), incoming.end(), merged.begin(), byX);
      active.swap(merged);
    }

    spans.clear();
    // Odd parity of figures with a non-zero winding number is inside.
    bool inside = false;
    double start = 0;
    for (const Active& a : active) {
      int& w = winding[a.edge->figure];
      const bool was = w != 0;
      w += a.edge->dir;
      if (was == (w != 0)) continue;
      inside = !inside;
      if (inside)
        start = a.x;
      else
        addSpan(start, a.x);
    }
    if (!band.empty() && (spans != band || bandBottom != row)) flush();
    if (!spans.empty()) {
      if (band.empty()) {
        band = spans;
        bandTop = row;
      }
      bandBottom = row + 1;
    }

    ++row;
    std::erase_if(active, [row](const Active& a) { return a.edge->rowEnd <= row; });
  }
  flush();
  if (boxes.empty()) {
    pixman_region32_init(out);
    return true;
  }
  if (!pixman_region32_init_rects(out, boxes.data(), int(boxes.size()))) {
    pixman_region32_init(out);
    return false;
  }
  return true;
}

}  // namespace gdi::detail

namespace gdi {

using namespace detail;

bool BeginPath(HDC hdc) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return false;
  dc->path.clear();
  dc->inPath = true;
  dc->pathClosed = false;
  return true;
}

bool EndPath(HDC hdc) {
  DCObj* dc = AsDC(hdc);
  if (!dc || !dc->inPath) return false;
  dc->inPath = false;
  dc->pathClosed = true;
  return true;
}

bool AbortPath(HDC hdc) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return false;
  dc->path.clear();
  dc->inPath = false;
  dc->pathClosed = false;
  return true;
}

HRGN PathToRegion(HDC hdc) {
  DCObj* dc = AsDC(hdc);
  if (!dc || dc->inPath || !dc->pathClosed) return nullptr;
  std::vector<PathPolygon> polygons = std::move(dc->path);
  dc->path.clear();
  dc->pathClosed = false;
  if (polygons.empty()) return nullptr;
  auto* rgn = new RegionObj;
  if (!FillPolygonsEvenOdd(polygons, &rgn->r)) {
    delete rgn;
    return nullptr;
  }
  CheckRegion(rgn->r);
  return rgn;
}

}  // namespace gdi
