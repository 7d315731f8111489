// Blending a line's glyphs in the text colour into a surface, through a clip. The reference builds
// one coverage mask for the line, where overlapping glyphs (and underline or strike-out bars) take
// the larger coverage, and blends it; where no two glyphs' boxes overlap and there are no bars,
// blending glyph by glyph paints the same pixels without the mask.
#pragma once
#include <pixman.h>
#include <cstdint>
#include <span>
#include "nimbhint/gdi/surface.h"

namespace gdi::detail {

// One glyph's coverage: rows of `width` bytes whose top-left pixel lies at (x, y) on the surface;
// `box` is the part of it to draw (inside the coverage and the ink box), empty for none.
struct GlyphInk {
  pixman_box32_t box;
  const std::uint8_t* coverage;
  std::int64_t x, y;
  int width;
};

// `clip` is the clip within the ink box, which covers every glyph's box and every bar. Both return
// whether any coverage inside the clip was non-zero.
bool BlendThroughMask(Surface& s, const pixman_region32_t& clip, const pixman_box32_t& ink,
                      std::span<const GlyphInk> glyphs, std::span<const pixman_box32_t> bars,
                      std::uint32_t colour);
bool BlendGlyphByGlyph(Surface& s, const pixman_region32_t& clip, std::span<const GlyphInk> glyphs,
                       std::uint32_t colour);
// True when the non-empty boxes come left to right without overlapping: BlendGlyphByGlyph then
// paints what BlendThroughMask paints.
bool GlyphsApart(std::span<const GlyphInk> glyphs);

}  // namespace gdi::detail
