// 45-degree lines drawn in runs per clip box: the pixels match the plain diagonal walk through
// clips with several boxes per band and gaps between bands, in every direction and mix.
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <vector>
#include "dc_fixture.h"
#include "nimbhint/gdi.h"

using namespace gdi;
using namespace dctest;

namespace {

// Draws 600 random diagonals, each on a fresh 24 by 24 DC, and compares the whole surface with a
// model that steps one pixel at a time. Clip, viewport origin and raster operation vary from round
// to round, and the fixed seed makes a failing round repeatable.
constexpr COLORREF kBack = RGB(10, 20, 30);
constexpr COLORREF kPen = RGB(200, 40, 90);

using DiagonalLines = GdiTest;

TEST_F(DiagonalLines, RunsThroughABandedClipMatchTheDiagonalWalk) {
  constexpr int kSize = 24;
  // Two boxes in some bands, a gap of rows between bands, a box reaching the surface edge.
  const std::vector<RECT> clipRects{{0, 0, 6, 3},   {9, 0, 24, 3},   {2, 3, 20, 4},   {0, 7, 5, 12},
                                    {8, 7, 11, 12}, {14, 7, 24, 12}, {3, 15, 21, 16}, {0, 18, 24, 24}};
  std::mt19937 rng(4545);
  std::uniform_int_distribution<int> start(-40, 60), length(1, 70), sign(0, 1), mix(0, 2);
  for (int round = 0; round < 600; ++round) {
    // Starts range well beyond the surface, so many lines enter, leave or miss it.
    const POINT a{start(rng), start(rng)};
    const int n = length(rng), sx = sign(rng) ? 1 : -1, sy = sign(rng) ? 1 : -1;
    const POINT b{a.x + sx * n, a.y + sy * n};
    const bool clipped = round % 3 != 0;
    const POINT org{round % 4 == 1 ? 3 : 0, round % 4 == 1 ? -2 : 0};
    // About one round in three uses XOR, where a pixel painted twice would return to the
    // background and show up as missing.
    const int rop = mix(rng) == 0 ? R2_XORPEN : R2_COPYPEN;

    MemDC m(kSize, kSize, kBack);
    Obj<HPEN> pen(CreatePen(PS_SOLID, 1, kPen));
    HGDIOBJ old = SelectObject(m.dc(), pen);
    Obj<HRGN> clip(CreateRectRgn(0, 0, 0, 0));
    for (const RECT& r : clipRects) {
      Obj<HRGN> part(CreateRectRgnIndirect(&r));
      CombineRgn(clip, clip, part, RGN_OR);
    }
    if (clipped) SelectClipRgn(m.dc(), clip);
    SetViewportOrgEx(m.dc(), org.x, org.y, nullptr);
    SetROP2(m.dc(), rop);
    MoveToEx(m.dc(), a.x, a.y, nullptr);
    LineTo(m.dc(), b.x, b.y);
    SelectObject(m.dc(), old);

    std::vector<bool> on(kSize * kSize, false);
    // LineTo leaves out its end point: from (2, 3) with n = 3, going right and up, the pixels are
    // (2, 3), (3, 2) and (4, 1), not (5, 0).
    for (int i = 0; i < n; ++i) {
      // The origin is added before the clip test because clip regions are in device coordinates
      // and do not move with the viewport.
      const int x = a.x + sx * i + org.x, y = a.y + sy * i + org.y;
      if (x >= 0 && x < kSize && y >= 0 && y < kSize && (!clipped || InRects(clipRects, x, y)))
        on[y * kSize + x] = true;
    }
    // XOR of the two colours channel by channel gives RGB(194, 60, 68).
    const COLORREF ink = rop == R2_XORPEN ? COLORREF((kPen ^ kBack) & 0xFFFFFF) : kPen;
    std::ostringstream bad;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if (m.at(x, y) != (on[y * kSize + x] ? ink : kBack)) bad << "(" << x << "," << y << ")";
    EXPECT_EQ(bad.str(), "") << "MoveToEx(" << a.x << ", " << a.y << ") LineTo(" << b.x << ", " << b.y
                             << ") origin " << org.x << "," << org.y << (rop == R2_XORPEN ? " xor" : "")
                             << (clipped ? " clip " + RectTable(clipRects) : std::string());
  }
}

}  // namespace
