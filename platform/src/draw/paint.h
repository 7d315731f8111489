// What dc.cpp, fill.cpp and lines.cpp share: the raster operations on pixels, painting a clipped
// region, the selected pen, and moving a region within the coordinate range.
#pragma once
#include <pixman.h>
#include <cstdint>
#include "draw/gdi_internal.h"

namespace gdi::detail {

constexpr std::uint32_t kPixelMask = 0x00FFFFFF;

// Moves a region, first dropping whatever would leave the 32-bit coordinate range (dc.cpp).
void TranslateRegion(pixman_region32_t* r, std::int64_t dx, std::int64_t dy);

// Binary raster operation over pen P and destination D: rop - 1 is the truth table, bit
// (2 * P + D) giving the result for that combination of bits.
inline std::uint32_t ApplyRop2(int rop, std::uint32_t p, std::uint32_t d) {
  const unsigned t = unsigned(rop - 1);
  std::uint32_t r = 0;
  if (t & 1) r |= ~p & ~d;
  if (t & 2) r |= ~p & d;
  if (t & 4) r |= p & ~d;
  if (t & 8) r |= p & d;
  return r & kPixelMask;
}

// Paints a region that is already in surface coordinates and inside the clip (fill.cpp).
void PaintClipped(DCObj* dc, Surface& s, const pixman_region32_t& rgn, std::uint32_t px, int rop);

// The selected pen, the stock black pen when none is (lines.cpp); `draw` is false for a null pen.
struct PenInfo {
  bool draw = false;
  int width = 1;
  std::uint32_t px = 0;
};
PenInfo ResolvePen(DCObj* dc);

}  // namespace gdi::detail
