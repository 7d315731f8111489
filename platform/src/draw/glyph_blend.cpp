// The two ways of blending a line's glyphs: through the line's coverage mask, or glyph by glyph.
#include "draw/glyph_blend.h"

#include <algorithm>
#include <vector>
#include "draw/blend.h"
#include "draw/gdi_internal.h"

namespace gdi::detail {

// Combines the glyphs and bars into one byte per pixel of `ink`, then blends that mask once
// through the clip boxes. Offsets are taken from ink's corner without bounds checks, so a glyph
// box, bar or clip box reaching outside `ink` would index outside the mask.
bool BlendThroughMask(Surface& s, const pixman_region32_t& clip, const pixman_box32_t& ink,
                      std::span<const GlyphInk> glyphs, std::span<const pixman_box32_t> bars,
                      std::uint32_t colour) {
  const int mw = ink.x2 - ink.x1, mh = ink.y2 - ink.y1;
  if (mw <= 0 || mh <= 0) return false;
  std::vector<std::uint8_t> mask(std::size_t(mw) * std::size_t(mh), 0);
  for (const GlyphInk& g : glyphs) {
    const pixman_box32_t& b = g.box;
    for (int py = b.y1; py < b.y2; ++py) {
      const std::uint8_t* src =
          g.coverage + std::size_t(py - g.y) * std::size_t(g.width) + std::size_t(b.x1 - g.x);
      std::uint8_t* dst =
          mask.data() + std::size_t(py - ink.y1) * std::size_t(mw) + std::size_t(b.x1 - ink.x1);
      // The larger value, not the sum: coverages 100 and 180 on one pixel give 180, whatever the
      // glyph order.
      for (int px = 0; px < b.x2 - b.x1; ++px) dst[px] = std::max(dst[px], src[px]);
    }
  }
  // Plain overwriting equals taking the larger coverage here, as 255 is the most a byte holds.
  for (const pixman_box32_t& b : bars)
    for (int py = b.y1; py < b.y2; ++py)
      std::fill_n(mask.data() + std::size_t(py - ink.y1) * std::size_t(mw) + std::size_t(b.x1 - ink.x1),
                  std::max(0, b.x2 - b.x1), std::uint8_t(255));
  int n = 0;
  const pixman_box32_t* boxes = RegionBoxes(clip, n);
  bool painted = false;
  for (int i = 0; i < n; ++i) {
    const pixman_box32_t& b = boxes[i];
    for (int py = b.y1; py < b.y2; ++py) {
      const std::uint8_t* m =
          mask.data() + std::size_t(py - ink.y1) * std::size_t(mw) + std::size_t(b.x1 - ink.x1);
      if (BlendSpan(s.row(py) + b.x1, m, b.x2 - b.x1, colour)) painted = true;
    }
  }
  return painted;
}

// Blends straight from each glyph's own coverage, so a pixel shared by two glyphs would be blended
// twice; callers need GlyphsApart to hold first.
bool BlendGlyphByGlyph(Surface& s, const pixman_region32_t& clip, std::span<const GlyphInk> glyphs,
                       std::uint32_t colour) {
  int n = 0;
  const pixman_box32_t* boxes = RegionBoxes(clip, n);
  bool painted = false;
  for (int i = 0; i < n; ++i) {
    const pixman_box32_t& c = boxes[i];
    // The glyphs run left to right: start at the first that reaches into the clip box.
    auto g = std::partition_point(glyphs.begin(), glyphs.end(),
                                  [&](const GlyphInk& k) { return k.box.x2 <= c.x1; });
    // With clip columns [20, 30) and glyphs at [5, 12), [14, 22), [25, 33), [34, 40), the search
    // skips the first and the loop stops at the fourth.
    for (; g != glyphs.end() && g->box.x1 < c.x2; ++g) {
      const pixman_box32_t b = Intersect(g->box, c);
      if (BoxEmpty(b)) continue;
      for (int py = b.y1; py < b.y2; ++py) {
        const std::uint8_t* m =
            g->coverage + std::size_t(py - g->y) * std::size_t(g->width) + std::size_t(b.x1 - g->x);
        if (BlendSpan(s.row(py) + b.x1, m, b.x2 - b.x1, colour)) painted = true;
      }
    }
  }
  return painted;
}

// Touching boxes pass: after [5, 12), a box starting at 12 is accepted, one starting at 11 is not.
// Only columns are compared.
bool GlyphsApart(std::span<const GlyphInk> glyphs) {
  int right = INT32_MIN;
  for (const GlyphInk& g : glyphs) {
    // An empty box's columns could break the left-to-right order that the binary search relies on.
    if (BoxEmpty(g.box)) return false;
    if (g.box.x1 < right) return false;
    right = g.box.x2;
  }
  return true;
}

}  // namespace gdi::detail
