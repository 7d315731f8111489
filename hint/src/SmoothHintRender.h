// The pictures of a smooth hint: how much of each pixel an exact outline covers, and the
// composition of today's binary hint, its antialiased rim and its soft shadow into the
// premultiplied ARGB pixels of a window with an alpha channel.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>
#include "nimbhint/gdi.h"

namespace nimbhint::smooth {

// One alpha value per pixel, rows of `width`.
struct AlphaMask {
  int width = 0, height = 0;
  std::vector<std::uint8_t> a;
  AlphaMask() = default;
  AlphaMask(int w, int h)
      : width(w), height(h), a(std::size_t(w > 0 && h > 0 ? w : 0) * (h > 0 ? h : 0), 0) {}
  std::uint8_t at(int x, int y) const { return a[std::size_t(y) * width + x]; }
  std::uint8_t& at(int x, int y) { return a[std::size_t(y) * width + x]; }
};

// A box with elliptic corners in continuous pixel coordinates (pixel (x, y) is the square from
// (x, y) to (x + 1, y + 1)): rx = ry = 0 is a plain box, corners as large as the box an ellipse.
struct RoundedBox {
  double left, top, right, bottom, rx, ry;
  bool operator==(const RoundedBox&) const = default;
};

// The outlines of the regions of CreateEllipticRgn and CreateRoundRectRgn: the box of pixels the
// region occupies (one column and one row smaller than the one given) with its ellipse (or the
// corner ellipses of CW x CH pixels) inscribed in the pixel boxes. GDI walks its pixels along the
// curve half a pixel further in, through the outermost pixels' centres; that curve leaves almost
// no pixel outside the region partly covered, this one gives the rim its pixels. Corners of 2
// pixels or less cut nothing: the box.
RoundedBox EllipseOutline(int left, int top, int right, int bottom);
RoundedBox RoundRectOutline(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);

// Coverage of the union of the boxes, each pixel sampled on a 16 x 16 grid at the sample
// centres, as alpha 0..255 (count * 255 / 256, rounded); outline coordinates are moved by
// (dx, dy) first. The mask's size is the area computed.
// Samples per pixel in each direction.
constexpr int kCoverageSamples = 16;

// Working memory of OutlineCoverage, kept between calls.
struct CoverageScratch {
  struct Samples {
    int k0, k1;  // the samples of one sub-row's span, inclusive
  };
  std::vector<int> counts, full;
  std::vector<std::array<int, kCoverageSamples>> boxK0, boxK1;  // per box, per sub-row
  std::vector<Samples> rows[kCoverageSamples];                  // one list of spans per sub-row
};
void OutlineCoverage(std::span<const RoundedBox> outline, int dx, int dy, AlphaMask& out,
                     CoverageScratch& scratch);

// Alpha of a count of the 256 samples of a pixel.
constexpr std::uint8_t AlphaOfSamples(int count) {
  return std::uint8_t((count * 255 + 128) / 256);
}

struct ComposeInput {
  const gdi::Surface* painted = nullptr;   // today's paint of the shape's box, unclipped
  gdi::SIZE paintedSize{};                 // the box's size in it (the surface may be larger)
  gdi::POINT origin{};                     // where the box's (0, 0) lies in the output
  std::span<const gdi::RECT> binary;       // today's window region, box coordinates, band order
  std::optional<std::uint32_t> edgePixel;  // the colour of the rim (the frame's), else the paint's
  bool shadow = false;
  gdi::POINT shadowOffset{};
  std::uint32_t shadowPixel = 0;  // 0x00RRGGBB
};

// How far the shadow's soft edge reaches beyond the moved shape, and its strongest opacity.
constexpr int kShadowBlurRadius = 1;
constexpr int kShadowOpacity = 128;
constexpr int kShadowTaps = (2 * kShadowBlurRadius + 1) * (2 * kShadowBlurRadius + 1);

// Working memory of Compose, kept between paints.
struct ComposeScratch {
  std::vector<std::uint8_t> alpha;  // the hint's alpha with a transparent border
  std::vector<int> lo, hi;          // per row, the columns [lo, hi) where the alpha is not 0
  std::vector<std::pair<int, int>> runs;
  std::vector<std::pair<std::size_t, std::size_t>> rowRuns;  // per row, its runs' [begin, end)
  std::vector<std::size_t> rowCounts;
  std::vector<int> columns;               // per column, the moved alpha summed down the blur's rows
  std::uint32_t shadowFor = 0xFFFFFFFFu;  // the shadow colour shadowPixel is for
  // The shadow's premultiplied pixel for each sum of the blur's taps of the moved alpha.
  std::array<std::uint32_t, kShadowTaps * 255 + 1> shadowPixel{};
};

// Room the output needs around the shape's box: one pixel of rim on every side, and the shadow's
// offset and softness on its side.
struct Margins {
  int left = 0, top = 0, right = 0, bottom = 0;
};
Margins MarginsFor(bool shadow, gdi::POINT shadowOffset);

// Writes the smooth hint into the top-left of `out`, as large as `edge` (the window's size): inside
// the binary region the paint at full opacity, outside it the rim colour at the outline's
// coverage `edge`, beneath both the shadow; pixels are 0xAARRGGBB with premultiplied colour.
void Compose(const ComposeInput& in, const AlphaMask& edge, ComposeScratch& scratch, gdi::Surface& out);
// The same picture pixel by pixel, straight from its definition: what Compose must equal.
void ComposeReference(const ComposeInput& in, const AlphaMask& edge, gdi::Surface& out);

}  // namespace nimbhint::smooth
