// The smooth hint's pictures against their definitions: the outline's coverage against counting
// every sample of every pixel, the fast composition against the pixel-by-pixel one, over random
// outlines, regions, sizes, colours, rims and shadows.
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <string>
#include "SmoothHintRender.h"

namespace nimbhint::smooth {
namespace {

// Whether the sample at (sx, sy) lies inside or on one of the boxes.
bool Inside(std::span<const RoundedBox> outline, double sx, double sy) {
  for (const RoundedBox& b : outline) {
    if (sy < b.top || sy > b.bottom || b.right <= b.left) continue;
    double d = 0;
    if (b.ry > 0 && sy < b.top + b.ry)
      d = (b.top + b.ry - sy) / b.ry;
    else if (b.ry > 0 && sy > b.bottom - b.ry)
      d = (sy - (b.bottom - b.ry)) / b.ry;
    const double inset = b.rx - b.rx * std::sqrt(std::max(0.0, 1.0 - d * d));
    if (sx >= b.left + inset && sx <= b.right - inset) return true;
  }
  return false;
}

AlphaMask CountedCoverage(std::span<const RoundedBox> outline, int dx, int dy, int w, int h) {
  AlphaMask m(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int n = 0;
      for (int j = 0; j < kCoverageSamples; ++j)
        for (int i = 0; i < kCoverageSamples; ++i)
          n += Inside(outline, x + (i + 0.5) / kCoverageSamples - dx, y + (j + 0.5) / kCoverageSamples - dy);
      m.at(x, y) = AlphaOfSamples(n);
    }
  return m;
}

std::string FirstDifference(const AlphaMask& got, const AlphaMask& want) {
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x)
      if (got.at(x, y) != want.at(x, y))
        return "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got.at(x, y)) +
               ", counted " + std::to_string(want.at(x, y));
  return {};
}

// The figures' outlines in the sizes hints have, and random boxes: fractional corners, corners
// larger than the box, boxes reaching out of the mask, several boxes overlapping or apart.
TEST(SmoothRenderTest, CoverageEqualsCountingEverySample) {
  struct Case {
    std::string name;
    std::vector<RoundedBox> outline;
    int dx, dy, w, h;
  };
  std::vector<Case> cases = {
      {"ellipse", {EllipseOutline(0, 0, 185, 29)}, 3, 1, 190, 33},
      {"two lobes", {EllipseOutline(0, 0, 123, 29), EllipseOutline(62, 0, 185, 29)}, 3, 1, 190, 33},
      {"round rectangle", {RoundRectOutline(0, 0, 120, 40, 9, 9)}, 1, 1, 124, 44},
      {"tall round rectangle", {RoundRectOutline(0, 0, 30, 90, 12, 20)}, 2, 1, 35, 95},
      {"small circle", {EllipseOutline(0, 0, 4, 4)}, 1, 1, 6, 6},
      {"cut by the mask", {EllipseOutline(-7, -3, 40, 30)}, 0, 0, 30, 20},
      {"empty", {EllipseOutline(0, 0, 1, 1)}, 1, 1, 4, 4},
  };
  std::mt19937 rng(15);
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto whole = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int k = 0; k < 60; ++k) {
    Case c{"random " + std::to_string(k), {}, whole(-3, 3), whole(-3, 3), whole(1, 70), whole(1, 50)};
    const int boxes = whole(1, 3);
    const bool grid = k % 3 == 0;      // whole-pixel tops and bottoms
    const bool level = grid && k % 2;  // and the same for every box: the mirrored rows
    for (int b = 0; b < boxes; ++b) {
      const double l = grid ? whole(-5, 40) : real(-5, 40), r = l + (grid ? whole(0, 40) : real(0, 40));
      double t = grid ? whole(-5, 30) : real(-5, 30), bt = t + (grid ? whole(0, 30) : real(0, 30));
      if (level && b > 0) t = c.outline[0].top, bt = c.outline[0].bottom;
      const double rx = whole(0, 4) == 0 ? 0 : real(0, (r - l) / 2);
      const double ry = rx == 0 ? 0 : real(0.1, (bt - t) / 2 + 0.1);
      c.outline.push_back({l, t, r, bt, rx, ry});
    }
    cases.push_back(c);
  }
  CoverageScratch scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlphaMask got(c.w, c.h);
    std::fill(got.a.begin(), got.a.end(), std::uint8_t(77));  // whatever the last hint left
    OutlineCoverage(c.outline, c.dx, c.dy, got, scratch);
    EXPECT_EQ(FirstDifference(got, CountedCoverage(c.outline, c.dx, c.dy, c.w, c.h)), "");
  }
}

std::string FirstDifference(const gdi::Surface& got, const gdi::Surface& want, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (got.at(x, y) != want.at(x, y)) {
        char s[96];
        std::snprintf(s, sizeof s, "at %d,%d: %08x, by definition %08x", x, y, got.at(x, y), want.at(x, y));
        return s;
      }
  return {};
}

// Random figures and letter-like regions over random paint (some as boxes overlapping their
// neighbours), with and without a frame and a shadow, the box at its place in the window or reaching past it;
// one scratch for all, as the window keeps one across hints of every size.
TEST(SmoothRenderTest, ComposeEqualsTheDefinitionPixelForPixel) {
  std::mt19937 rng(1515);
  auto whole = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  ComposeScratch scratch;
  CoverageScratch coverageScratch;
  for (int k = 0; k < 120; ++k) {
    SCOPED_TRACE("case " + std::to_string(k));
    const int bw = whole(1, 90), bh = whole(1, 40);  // the shape's box
    const bool frame = k % 2 == 1, shadow = k % 4 < 2;
    const gdi::POINT offset{shadow ? whole(-3, 3) : 0, shadow ? whole(-3, 3) : 0};
    const Margins m = MarginsFor(shadow, offset);
    const int w = bw + m.left + m.right, h = bh + m.top + m.bottom;

    gdi::HRGN shape = nullptr;
    std::vector<RoundedBox> outline;
    switch (k % 3) {
      case 0:
        shape = gdi::CreateEllipticRgn(0, 0, bw, bh);
        outline = {EllipseOutline(0, 0, bw, bh)};
        break;
      case 1:
        shape = gdi::CreateRoundRectRgn(0, 0, bw, bh, 9, 9);
        outline = {RoundRectOutline(0, 0, bw, bh, 9, 9)};
        break;
      default:  // scattered blocks with holes, some past the box, as letters give
        shape = gdi::CreateRectRgn(0, 0, 0, 0);
        for (int i = whole(1, 12); i > 0; --i) {
          const int x = whole(-4, bw), y = whole(-4, bh);
          gdi::HRGN part = gdi::CreateRectRgn(x, y, x + whole(1, 20), y + whole(1, 15));
          gdi::CombineRgn(shape, shape, part, whole(0, 3) ? gdi::RGN_OR : gdi::RGN_DIFF);
          gdi::DeleteObject(part);
        }
    }
    std::vector<gdi::RECT> binary = gdi::RegionRects(shape);
    gdi::DeleteObject(shape);
    // Boxes in band order that are not a region's own: neighbours overlapping in their rows.
    if (k % 3 == 2 && k % 5 < 2)
      for (gdi::RECT& rc : binary) rc.right += whole(0, 4);

    AlphaMask edge(w, h);
    if (!outline.empty()) {
      OutlineCoverage(outline, m.left, m.top, edge, coverageScratch);
    } else {
      for (auto& a : edge.a) a = std::uint8_t(whole(0, 3) ? 0 : whole(0, 255));  // antialiased letters
    }
    // The paint: larger than the box at times (the bitmaps are kept), its alpha byte anything.
    gdi::Surface painted(bw + whole(0, 3), bh + whole(0, 3));
    for (int y = 0; y < painted.height(); ++y)
      for (int x = 0; x < painted.width(); ++x) painted.set(x, y, std::uint32_t(rng()));

    ComposeInput in;
    in.painted = &painted;
    in.paintedSize = {bw, bh};
    in.origin = {m.left, m.top};
    in.binary = binary;
    if (frame) in.edgePixel = std::uint32_t(rng()) & 0xFFFFFF;
    in.shadow = shadow;
    in.shadowOffset = offset;
    in.shadowPixel = std::uint32_t(rng());

    gdi::Surface want(w, h, 0xDEADBEEF), got(w + whole(0, 2), h + whole(0, 2), 0x12345678);
    ComposeReference(in, edge, want);
    Compose(in, edge, scratch, got);
    ASSERT_EQ(FirstDifference(got, want, w, h), "")
        << bw << " x " << bh << (frame ? ", frame" : "") << (shadow ? ", shadow " : "") << offset.x << ","
        << offset.y;
  }
}

}  // namespace
}  // namespace nimbhint::smooth
