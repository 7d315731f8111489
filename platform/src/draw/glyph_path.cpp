// Glyphs in paths: the polygons a glyph adds to a path, and the region they fill with the pen at
// the origin, kept with the glyph in its face.
//
// The kept region belongs to the face because the face fixes everything that shapes a glyph's
// outline (file, size, hinting, rendering mode) and is shared by the logical fonts that resolve
// alike; it lives and goes with the glyph's outline and coverage. It is bounded as the coverage
// is: a region of more than kMaxKeptPathRegionBoxes boxes (a glyph of several hundred pixels) is built
// again on each use instead, so a face keeps at most 256 such regions of at most 16 KB.
#include <cstdint>
#include <vector>

#include "draw/path_internal.h"
#include "draw/text_internal.h"

namespace gdi::detail {

namespace {

// A strike's glyph: the pixels TextOutA paints (coverage above 0) as rectangles, one figure. A run
// of set pixels continues the rectangle above it when the row above had the same run, so a stem
// is one tall rectangle.
void AppendPixelRects(const std::uint8_t* cov, int width, int height, std::int64_t gx, std::int64_t gy,
                      std::uint32_t figure, std::vector<PathPolygon>& out) {
  struct Open {
    int x0, x1, y0;
  };
  std::vector<Open> open, next;
  auto close = [&](const Open& o, int y1) {
    out.push_back({RectPolygon(gx + o.x0, gy + o.y0, gx + o.x1, gy + y1), figure});
  };
  for (int y = 0; y <= height; ++y) {
    next.clear();
    std::size_t k = 0;  // open rectangles lie left to right, as the runs do
    for (int x = 0; y < height && x < width;) {
      if (cov[std::size_t(y) * std::size_t(width) + std::size_t(x)] == 0) {
        ++x;
        continue;
      }
      int e = x;
      while (e < width && cov[std::size_t(y) * std::size_t(width) + std::size_t(e)] != 0) ++e;
      while (k < open.size() && open[k].x0 < x) close(open[k++], y);
      if (k < open.size() && open[k].x0 == x && open[k].x1 == e)
        next.push_back(open[k++]);
      else
        next.push_back({x, e, y});
      x = e;
    }
    while (k < open.size()) close(open[k++], y);
    open.swap(next);
  }
}

}  // namespace

void AppendGlyphPolygons(FontFace& face, unsigned char byte, std::int64_t penX, std::int64_t penY,
                         std::uint32_t figure, std::vector<PathPolygon>& out) {
  const Glyph& g = face.GlyphFor(byte);
  if (face.outline) {
    const LONG dx = LONG(penX * 64), dy = LONG(penY * 64);
    for (const std::vector<POINT>& contour : g.contours) {
      PathPolygon poly;
      poly.figure = figure;
      poly.pts.reserve(contour.size());
      for (const POINT& p : contour) poly.pts.push_back(POINT{p.x + dx, p.y + dy});
      out.push_back(std::move(poly));
    }
    return;
  }
  if (g.width <= 0 || g.height <= 0) return;
  std::vector<std::uint8_t> scratch;
  const std::uint8_t* cov = g.coverage.data();
  if (!g.coverageKept) {
    if (!face.RenderCoverage(byte, scratch)) return;
    cov = scratch.data();
  }
  AppendPixelRects(cov, g.width, g.height, penX + g.left, penY + g.top, figure, out);
}

bool FontFace::BuildPathRegion(unsigned char byte, std::vector<pixman_box32_t>& out) {
  out.clear();
  std::vector<PathPolygon> polygons;
  AppendGlyphPolygons(*this, byte, 0, 0, 0, polygons);
  pixman_region32_t r;
  pixman_region32_init(&r);
  const bool ok = FillPolygonsEvenOdd(polygons, &r);
  if (ok && pixman_region32_not_empty(&r)) {
    int n = 0;
    const pixman_box32_t* boxes = RegionBoxes(r, n);
    out.assign(boxes, boxes + n);
  }
  pixman_region32_fini(&r);
  return ok;
}

const std::vector<pixman_box32_t>* FontFace::KeptPathRegion(unsigned char byte) {
  GlyphFor(byte);
  Glyph& g = *glyphs_[byte];
  if (g.pathRegionState == Glyph::PathRegion::NotBuilt) {
    if (!BuildPathRegion(byte, g.pathRegion)) return nullptr;
    if (g.pathRegion.size() <= kMaxKeptPathRegionBoxes) {
      g.pathRegion.shrink_to_fit();
      g.pathRegionState = Glyph::PathRegion::Kept;
    } else {
      g.pathRegion = {};
      g.pathRegionState = Glyph::PathRegion::TooLarge;
    }
  }
  return g.pathRegionState == Glyph::PathRegion::Kept ? &g.pathRegion : nullptr;
}

}  // namespace gdi::detail
