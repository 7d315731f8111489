// Paths: what text output records between BeginPath and EndPath, and its conversion to a region.
//
// A path is a list of figures (gdi_internal.h): glyphs with their pens on whole pixels, and
// rectangles of whole pixels (opaque cells, underlines). Within a figure the non-zero winding
// rule applies, as when the glyph is rendered, so contours that a font lets overlap stay solid;
// the figures combine under the even-odd rule, so a pixel is in the region when an odd number of
// figures cover its centre (letters cut out of the opaque cell rectangle, a counter a hole, two
// copies of a letter cancelling).
//
// The region is put together from the region each glyph fills with its pen at the origin, kept
// with the face (glyph_path.cpp), moved to the glyph's pen, and the rectangles, in one sweep
// (region_parity.cpp). That is exact because the scan below is translation invariant: moved by
// whole pixels, a figure covers the same pixels moved alike. ScanPathRegion, the reference, scans
// the polygons of all figures at once instead.
//
// The scan. The polygons are in 26.6 fixed point. An edge from y0 to y1 (y0 < y1) is crossed by
// the sample line of row y when y0 <= y + 0.5 < y1, so shared vertices and horizontal edges count
// once or not at all. A crossing at x covers from the first pixel whose centre is at or right of
// x, ceil((x - 32) / 64) in 26.6 units; that pixel is computed exactly, as the quotient of two
// integers stepped from row to row with its remainder. Along a row the crossings are sorted by
// that pixel (the order among crossings at one pixel changes nothing: a pixel is inside when the
// parity after all crossings up to it is odd); the parity of covered figures changes at some of
// them, and the stretches of odd parity give the row's spans. Consecutive rows with the same
// spans become one band, and the bands are handed to pixman in y-x order.
#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "draw/nearly_sorted.h"
#include "draw/path_internal.h"
#include "draw/text_internal.h"

namespace gdi::detail {

namespace {

using I128 = __int128;

// Floor of n / d for d > 0.
I128 FloorDiv(I128 n, I128 d) {
  const I128 q = n / d;
  return (n % d != 0 && n < 0) ? q - 1 : q;
}

struct Edge {
  std::int32_t rowStart, rowEnd;  // rows whose sample line crosses the edge: [rowStart, rowEnd)
  // On the current row the crossing covers from pixel x on: x * den - rem is the crossing's
  // numerator, 0 <= rem < den. A row down adds stepX * den + stepRem to the numerator.
  std::int64_t x, rem, den, stepX, stepRem;
  std::uint32_t figure;  // dense figure number
  int dir;               // +1 running down, -1 running up

  void NextRow() {
    x += stepX;
    rem -= stepRem;
    if (rem < 0) {
      rem += den;
      ++x;
    }
  }
};

// An edge crossing the current row, and the first pixel its crossing covers.
struct Active {
  std::int64_t x;
  Edge* edge;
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

// Smallest row whose sample line (row * 64 + 32) is at or below y (26.6).
std::int32_t FirstRowAtOrBelow(std::int64_t y) {
  const std::int64_t v = y - 32;
  return std::int32_t(v >= 0 ? (v + 63) / 64 : -((-v) / 64));
}

// The edge from a to b (a.y < b.y) on its first row.
Edge MakeEdge(POINT a, POINT b, std::int32_t r0, std::int32_t r1, std::uint32_t figure, int dir) {
  // The crossing of row r lies at x = a.x + (64 r + 32 - a.y) dx / dy; its first pixel is
  // ceil((x - 32) / 64) = ceil(num / den) with num = (a.x - 32) dy + (64 r + 32 - a.y) dx and
  // den = 64 dy.
  const std::int64_t dx = std::int64_t(b.x) - a.x, dy = std::int64_t(b.y) - a.y;
  const I128 den = I128(64) * dy;
  const I128 num = I128(std::int64_t(a.x) - 32) * dy + I128(std::int64_t(r0) * 64 + 32 - a.y) * dx;
  const I128 x = -FloorDiv(-num, den);
  const I128 step = I128(64) * dx, stepX = FloorDiv(step, den);
  Edge e{};
  e.rowStart = r0;
  e.rowEnd = r1;
  e.x = std::int64_t(x);
  e.rem = std::int64_t(x * den - num);
  e.den = std::int64_t(den);
  e.stepX = std::int64_t(stepX);
  e.stepRem = std::int64_t(step - stepX * den);
  e.figure = figure;
  e.dir = dir;
  return e;
}

struct Span {
  std::int32_t x1, x2;
  friend bool operator==(const Span&, const Span&) = default;
};

std::int32_t ClampPixel(std::int64_t x) {
  return std::int32_t(std::clamp<std::int64_t>(x, INT32_MIN, INT32_MAX));
}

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
      edges.push_back(MakeEdge(a, b, r0, r1, figure, dir));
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
  auto addSpan = [&](std::int64_t xa, std::int64_t xb) {
    const std::int32_t x1 = ClampPixel(xa), x2 = ClampPixel(xb);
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
    // The active edges stay sorted by x from row to row; their order changes only where they cross.
    SortNearlySorted(std::span(active), byX);
    incoming.clear();
    for (; next < edges.size() && edges[next].rowStart == row; ++next)
      incoming.push_back({edges[next].x, &edges[next]});
    if (!incoming.empty()) {
      std::sort(incoming.begin(), incoming.end(), byX);
      merged.resize(active.size() + incoming.size());
      std::merge(active.begin(), active.end(), incoming.begin(), incoming.end(), merged.begin(), byX);
      active.swap(merged);
    }

    spans.clear();
    // Odd parity of figures with a non-zero winding number is inside.
    bool inside = false;
    std::int64_t start = 0;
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
    for (Active& a : active) {
      a.edge->NextRow();
      a.x = a.edge->x;
    }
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

std::vector<POINT> RectPolygon(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  return {POINT{LONG(x0 * 64), LONG(y0 * 64)}, POINT{LONG(x1 * 64), LONG(y0 * 64)},
          POINT{LONG(x1 * 64), LONG(y1 * 64)}, POINT{LONG(x0 * 64), LONG(y1 * 64)}};
}

std::vector<PathPolygon> PathPolygons(std::span<const PathFigure> figures) {
  std::vector<PathPolygon> polygons;
  for (std::size_t i = 0; i < figures.size(); ++i) {
    const PathFigure& f = figures[i];
    if (f.face)
      AppendGlyphPolygons(*f.face, f.byte, f.x, f.y, std::uint32_t(i), polygons);
    else
      polygons.push_back({RectPolygon(f.x, f.y, f.x1, f.y1), std::uint32_t(i)});
  }
  return polygons;
}

bool ScanPathRegion(std::span<const PathFigure> figures, pixman_region32_t* out) {
  return FillPolygonsEvenOdd(PathPolygons(figures), out);
}

bool CombinePathRegion(std::span<const PathFigure> figures, pixman_region32_t* out) {
  std::vector<PlacedBoxes> pieces;
  pieces.reserve(figures.size());
  std::vector<pixman_box32_t> rects;  // reserved: the pieces point into it
  rects.reserve(figures.size());
  std::vector<std::vector<pixman_box32_t>> built;  // regions too large to keep, made for this call
  for (const PathFigure& f : figures) {
    if (!f.face) {
      if (f.x >= f.x1 || f.y >= f.y1) continue;
      rects.push_back({f.x, f.y, f.x1, f.y1});
      pieces.push_back({std::span(&rects.back(), 1), 0, 0});
      continue;
    }
    const std::vector<pixman_box32_t>* boxes = f.face->KeptPathRegion(f.byte);
    if (!boxes) {
      built.emplace_back();
      if (!f.face->BuildPathRegion(f.byte, built.back())) {
        SetEmpty(*out);
        return false;
      }
      boxes = &built.back();
    }
    if (!boxes->empty()) pieces.push_back({*boxes, f.x, f.y});
  }
  std::vector<pixman_box32_t> result;
  ParityOfRegions(pieces, result);
  return AssignCanonical(*out, result.data(), result.size());
}

}  // namespace gdi::detail

namespace gdi {

using namespace detail;

bool BeginPath(HDC hdc) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return false;
  dc->path.clear();
  dc->pathFaces.clear();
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
  dc->pathFaces.clear();
  dc->inPath = false;
  dc->pathClosed = false;
  return true;
}

HRGN PathToRegion(HDC hdc) {
  DCObj* dc = AsDC(hdc);
  if (!dc || dc->inPath || !dc->pathClosed) return nullptr;
  const std::vector<PathFigure> figures = std::move(dc->path);
  const std::vector<std::shared_ptr<FontFace>> faces = std::move(dc->pathFaces);
  dc->path.clear();
  dc->pathFaces.clear();
  dc->pathClosed = false;
  if (figures.empty()) return nullptr;
  auto* rgn = new RegionObj;
  if (!CombinePathRegion(figures, &rgn->r)) {
    delete rgn;
    return nullptr;
  }
  CheckRegion(rgn->r);
  return rgn;
}

}  // namespace gdi
