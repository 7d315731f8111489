// Blending glyph by glyph against the line's coverage mask: for glyphs that do not overlap, on
// random coverage (runs of 0 and 255 among the shades), glyph sizes and gaps, clips and colours,
// both paint the same pixels and report painting alike.
#include "draw/glyph_blend.h"
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include "draw/gdi_internal.h"

using namespace gdi;
using namespace gdi::detail;

namespace {

struct Line {
  std::vector<std::vector<std::uint8_t>> coverage;
  std::vector<GlyphInk> glyphs;
  pixman_box32_t ink{};
};

Line RandomLine(std::mt19937& rng, int w, int h) {
  std::uniform_int_distribution<int> size(1, 9), gap(-1, 4), shade(0, 5), value(1, 254), top(-3, 6);
  Line line;
  bool any = false;
  for (int x = int(rng() % 4) - 2; x < w + 2;) {
    const int gw = size(rng), gh = size(rng), gy = top(rng);
    auto& cov = line.coverage.emplace_back(std::size_t(gw * gh));
    for (std::uint8_t& c : cov) {
      const int s = shade(rng);
      c = s <= 1 ? 0 : s == 2 ? 255 : std::uint8_t(value(rng));
    }
    const pixman_box32_t b = Intersect({x, gy, x + gw, gy + gh}, {0, 0, w, h});
    if (!BoxEmpty(b)) {
      line.glyphs.push_back({b, cov.data(), x, gy, gw});
      UnionBox(line.ink, any, b);
    }
    x += gw + std::max(0, gap(rng));
  }
  return line;
}

TEST(GlyphBlend, GlyphByGlyphPaintsWhatTheLineMaskPaints) {
  std::mt19937 rng(909);
  std::uniform_int_distribution<int> dim(4, 60), coord(-5, 65), parts(1, 5);
  for (int round = 0; round < 500; ++round) {
    const int w = dim(rng), h = dim(rng) / 3 + 2;
    const Line line = RandomLine(rng, w, h);
    ASSERT_TRUE(GlyphsApart(line.glyphs));
    if (line.glyphs.empty()) continue;
    // A clip of a few boxes, some of them ellipses (a band per row), within the ink box.
    pixman_region32_t clip;
    pixman_region32_init(&clip);
    for (int i = parts(rng); i > 0; --i) {
      int l = coord(rng), t = coord(rng) / 3, r = coord(rng), b = coord(rng) / 3;
      if (l > r) std::swap(l, r);
      if (t > b) std::swap(t, b);
      pixman_region32_union_rect(&clip, &clip, l, t, unsigned(r - l + 1), unsigned(b - t + 1));
    }
    if (round % 5 == 0) pixman_region32_reset(&clip, &line.ink);
    pixman_region32_intersect_rect(&clip, &clip, line.ink.x1, line.ink.y1,
                                   unsigned(line.ink.x2 - line.ink.x1), unsigned(line.ink.y2 - line.ink.y1));
    Surface byGlyph(w, h, 0x00123456), byMask(w, h, 0x00123456);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        byGlyph.set(x, y, std::uint32_t(rng()) | 0xFF000000u), byMask.set(x, y, byGlyph.at(x, y));
    const std::uint32_t colour = std::uint32_t(rng()) & 0xFFFFFF;
    const bool a = BlendGlyphByGlyph(byGlyph, clip, line.glyphs, colour);
    const bool b = BlendThroughMask(byMask, clip, line.ink, line.glyphs, {}, colour);
    pixman_region32_fini(&clip);
    EXPECT_EQ(a, b) << "round " << round;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(byGlyph.at(x, y), byMask.at(x, y)) << "round " << round << " at " << x << "," << y;
  }
}

TEST(GlyphBlend, OverlappingOrEmptyGlyphsAreNotApart) {
  std::uint8_t cov[4] = {255, 255, 255, 255};
  const GlyphInk a{{0, 0, 3, 2}, cov, 0, 0, 2}, b{{2, 0, 5, 2}, cov, 2, 0, 2}, c{{3, 0, 5, 2}, cov, 3, 0, 2};
  const GlyphInk empty{{4, 0, 4, 2}, cov, 4, 0, 2};
  EXPECT_TRUE(GlyphsApart(std::vector<GlyphInk>{a, c}));
  EXPECT_FALSE(GlyphsApart(std::vector<GlyphInk>{a, b}));      // one column shared
  EXPECT_FALSE(GlyphsApart(std::vector<GlyphInk>{c, a}));      // right to left
  EXPECT_FALSE(GlyphsApart(std::vector<GlyphInk>{a, empty}));  // nothing to draw: not for this path
}

}  // namespace
