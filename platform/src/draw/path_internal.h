// Paths as the DC records them, and the two ways a recorded path becomes a region: scanning its
// polygons, or putting together the regions its glyphs fill, kept with their faces.
#pragma once
#include <pixman.h>

#include <cstdint>
#include <span>
#include <vector>

#include "draw/gdi_internal.h"

namespace gdi::detail {

// Closed polygons in 1/64 pixel units (26.6 fixed). The polygons of one figure fill by the
// non-zero winding rule among themselves; different figures combine under the even-odd rule.
struct PathPolygon {
  std::vector<POINT> pts;
  std::uint32_t figure = 0;
};

// Fills closed polygons (26.6 coordinates) into a region: non-zero winding within each figure,
// even-odd between figures; pixel (x, y) belongs to the region when its centre (x + 0.5, y + 0.5)
// is inside. Exact: integer arithmetic throughout, so a polygon moved by whole pixels fills the
// same pixels moved alike. Replaces the contents of the initialised region *out; false when out
// of memory.
bool FillPolygonsEvenOdd(const std::vector<PathPolygon>& polygons, pixman_region32_t* out);

// The rectangle [x0, x1) x [y0, y1) of pixels as a polygon.
std::vector<POINT> RectPolygon(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);

// Appends the polygons of a glyph with its pen at whole pixel (penX, penY): the outline of an
// outline face, the pixels TextOutA paints (coverage above 0) as rectangles for a strike.
void AppendGlyphPolygons(FontFace& face, unsigned char byte, std::int64_t penX, std::int64_t penY,
                         std::uint32_t figure, std::vector<PathPolygon>& out);

// The polygons of recorded figures, figure i numbered i.
std::vector<PathPolygon> PathPolygons(std::span<const PathFigure> figures);

// The region of recorded figures by scanning all their polygons at once: the reference.
bool ScanPathRegion(std::span<const PathFigure> figures, pixman_region32_t* out);
// The same region from each glyph's region at the origin, moved to its pen, and the rectangles,
// combined under the even-odd rule in one sweep.
bool CombinePathRegion(std::span<const PathFigure> figures, pixman_region32_t* out);

// One region, given as canonical boxes, moved by (dx, dy).
struct PlacedBoxes {
  std::span<const pixman_box32_t> boxes;
  std::int32_t dx = 0, dy = 0;
};
// The pixels an odd number of the pieces cover, as canonical boxes appended to *out.
void ParityOfRegions(std::span<const PlacedBoxes> pieces, std::vector<pixman_box32_t>& out);

}  // namespace gdi::detail
