// Drawing on device contexts: rectangle and region fills, region frames, lines, figures.
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <utility>
#include <vector>
#include "dc_fixture.h"
#include "fast_slow.h"
#include "nimbhint/gdi.h"

using namespace gdi;
using namespace dctest;

namespace {

// The two colours differ in every channel, so a painted pixel cannot be taken for background.
constexpr COLORREF kBg = RGB(10, 20, 30);
constexpr COLORREF kInk = RGB(200, 40, 90);

using Fill = GdiTest;

TEST_F(Fill, FillRectCoversLeftTopInclusiveRightBottomExclusiveThroughTheClip) {
  // Clips in device coordinates: an L of two rectangles, and a staircase of one-row bands with
  // two boxes each, where a rectangle lower down must skip the bands above it and no others.
  std::vector<RECT> stairs;
  // Row y gets two boxes with a two-pixel gap: row 5 has columns 2 to 5 and 8 to 15. Rows 0 and 15
  // have none, so a fill of the whole surface must also leave those rows untouched.
  for (int y = 1; y < 15; ++y) {
    stairs.push_back({y / 2, y, y / 2 + 4, y + 1});
    stairs.push_back({y / 2 + 6, y, 16, y + 1});
  }
  const std::vector<std::vector<RECT>> clipSets{{{2, 2, 14, 6}, {2, 6, 6, 14}}, stairs};
  const RECT cases[] = {
      {3, 3, 9, 12},         // ordinary
      {0, 0, 16, 16},        // whole surface
      {5, 5, 5, 9},          // empty: zero width
      {5, 5, 9, 5},          // empty: zero height
      {9, 9, 4, 4},          // inverted
      {-10, -10, 3, 3},      // partly outside
      {100, 100, 200, 200},  // outside
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
      {13, 5, 14, 6},   // one pixel
      {7, 9, 8, 16},    // a one-pixel column from the middle down
      {0, 11, 16, 12},  // one row low down
      {4, 13, 11, 40},  // the last bands and beyond
  };
  const POINT origins[] = {{0, 0}, {3, -2}};
  Obj<HBRUSH> brush(CreateSolidBrush(kInk));
  for (const std::vector<RECT>& clipRects : clipSets)
    for (POINT org : origins)
      for (bool clipped : {false, true})
        for (const RECT& rc : cases) {
          // A new bitmap for each combination, so that nothing painted by one case can hide a miss
          // in the next.
          MemDC m(16, 16, kBg);
          Obj<HRGN> clip(CreateRegionFromRects(clipRects));
          if (clipped) SelectClipRgn(m.dc(), clip);
          SetViewportOrgEx(m.dc(), org.x, org.y, nullptr);
          // Success does not mean that pixels changed: empty, inverted and fully outside
          // rectangles return nonzero too.
          EXPECT_NE(FillRect(m.dc(), &rc, brush), 0);
          const std::string diff = dctest::Mismatches(m, [&](int x, int y) {
            // The pixel is moved into logical coordinates, not the rectangle into device ones:
            // adding the origin to edges at INT_MIN or INT_MAX could overflow. With origin (3,
            // -2), logical column 3 is seen at device column 6.
            const long long lx = (long long)x - org.x, ly = (long long)y - org.y;
            // For the inverted rectangle no pixel satisfies both lx >= 9 and lx < 4, so the
            // expectation is an untouched surface; the corners are not put in order as Rectangle
            // does.
            const bool inRect = lx >= rc.left && lx < rc.right && ly >= rc.top && ly < rc.bottom;
            const bool inClip = !clipped || InRects(clipRects, x, y);
            return inRect && inClip ? kInk : kBg;
          });
          EXPECT_EQ(diff, "") << "FillRect " << RectTable({rc}) << " origin " << org.x << "," << org.y
                              << (clipped ? " clip " + RectTable(clipRects) : std::string(" no clip"));
        }
}

TEST_F(Fill, HollowBrushAndSystemColourBrushes) {
  MemDC m(6, 6, kBg);
  const RECT all{0, 0, 6, 6};
  EXPECT_NE(FillRect(m.dc(), &all, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))), 0);
  EXPECT_EQ(dctest::Mismatches(m, [](int, int) { return kBg; }), "");
  // A system colour index + 1 stands for that colour's brush.
  EXPECT_NE(FillRect(m.dc(), &all, reinterpret_cast<HBRUSH>(std::uintptr_t(COLOR_WINDOWTEXT + 1))), 0);
  // The colour is asked for at run time, so the test does not depend on the value the system
  // colour has.
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  EXPECT_EQ(dctest::Mismatches(m, [&](int, int) { return text; }), "");
}

TEST_F(Fill, FillRgnPaintsTheRegionInLogicalCoordinates) {
  MemDC m(20, 20, kBg);
  // The first piece stands alone, the third overlaps the second in column 8, and the last sticks
  // out past the left and bottom edges. The region must be painted as one set of pixels, cut at
  // the surface.
  const std::vector<RECT> rects{{1, 1, 5, 3}, {8, 0, 12, 20}, {3, 10, 9, 12}, {-5, 15, 2, 25}};
  Obj<HRGN> rgn(CreateRegionFromRects(rects));
  Obj<HBRUSH> brush(CreateSolidBrush(kInk));
  SetViewportOrgEx(m.dc(), 2, 1, nullptr);
  EXPECT_TRUE(FillRgn(m.dc(), rgn, brush));
  EXPECT_EQ(dctest::Mismatches(m, [&](int x, int y) { return InRects(rects, x - 2, y - 1) ? kInk : kBg; }),
            "")
      << RectTable(rects);
  // The region itself is unchanged, and a hollow brush paints nothing.
  EXPECT_EQ(dctest::RectTable(RegionRects(rgn)),
            dctest::RectTable(RegionRects(Obj<HRGN>(CreateRegionFromRects(rects)))));
  // A second bitmap, since the first one already holds ink and could not show that the hollow
  // brush paints nothing.
  MemDC n(20, 20, kBg);
  EXPECT_TRUE(FillRgn(n.dc(), rgn, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))));
  EXPECT_EQ(dctest::Mismatches(n, [](int, int) { return kBg; }), "");
}

TEST_F(Fill, PaintRgnUsesTheSelectedBrushAndTheMix) {
  MemDC m(8, 8, RGB(0x0F, 0xF0, 0x33));
  Obj<HRGN> rgn(CreateRectRgn(2, 2, 6, 6));
  SelectObject(m.dc(), GetStockObject(BLACK_BRUSH));
  EXPECT_TRUE(PaintRgn(m.dc(), rgn));
  EXPECT_EQ(m.at(3, 3), RGB(0, 0, 0));
  // R2_NOT ignores the brush and inverts what is there, so the black square turns white. A pixel
  // visited twice would be black again, so the comparison also proves that each pixel of the
  // region is touched once.
  SetROP2(m.dc(), R2_NOT);
  EXPECT_TRUE(PaintRgn(m.dc(), rgn));
  EXPECT_EQ(dctest::Mismatches(m,
                               [](int x, int y) {
                                 const bool in = x >= 2 && x < 6 && y >= 2 && y < 6;
                                 return in ? RGB(255, 255, 255) : RGB(0x0F, 0xF0, 0x33);
                               }),
            "");
  SelectObject(m.dc(), GetStockObject(WHITE_BRUSH));
}

// Regions filled through every kind of clip (none, one box around everything, one box cutting
// in, many boxes, the region's own boxes) at the origin and away from it, with the brush and with a mix: each
// pixel painted exactly when the region and the clip hold it, and the drawn area exactly those pixels.
TEST_F(Fill, RegionsThroughEveryKindOfClipMatchThePixelRule) {
  // The seed is fixed, so repeated runs of one build see the same shapes; the failure text adds
  // the round and the region's rectangles.
  std::mt19937 rng(2718);
  std::uniform_int_distribution<int> coord(-8, 40);
  // Joins an ellipse and a box. With XOR their overlap becomes a hole, so rows with several
  // separate runs occur. The returned region belongs to the caller, which wraps it in Obj.
  auto randomRegion = [&]() -> HRGN {
    HRGN r = CreateEllipticRgn(coord(rng), coord(rng), coord(rng) + 10, coord(rng) + 8);
    Obj<HRGN> box(CreateRectRgn(coord(rng), coord(rng), coord(rng) + 12, coord(rng) + 6));
    CombineRgn(r, r, box, rng() % 2 ? RGN_XOR : RGN_OR);
    return r;
  };
  // The complement of a byte c is 255 - c, so this is what R2_NOT must make of the background.
  constexpr COLORREF kNotBg = RGB(255 - 10, 255 - 20, 255 - 30);
  for (int round = 0; round < 400; ++round) {
    Obj<HRGN> shape(randomRegion());
    // Kind 0 is no clip, 1 a box around the whole surface, 2 a box cutting in, 3 a random region,
    // and 4 the shape's own boxes. Clip kind, origin and mix repeat every 5, 3 and 7 rounds, so
    // their combinations recur every 105 rounds and 400 rounds meet each of them at least three
    // times.
    const int clipKind = round % 5;
    Obj<HRGN> clip(clipKind == 1   ? CreateRectRgn(-5, -5, 60, 60)
                   : clipKind == 2 ? CreateRectRgn(coord(rng), coord(rng), coord(rng) + 15, coord(rng) + 15)
                   : clipKind == 3 ? randomRegion()
                                   : CreateRectRgn(0, 0, 0, 0));
    const POINT org = round % 3 == 0 ? POINT{coord(rng) / 4, coord(rng) / 4} : POINT{0, 0};
    if (clipKind == 4) {  // the region's own boxes, where the origin puts them
      CombineRgn(clip, shape, nullptr, RGN_COPY);
      // The clip is in device coordinates and the shape in logical ones. Without this shift the
      // two would not coincide on the surface whenever the origin has moved.
      OffsetRgn(clip, org.x, org.y);
    }
    const bool mix = round % 7 == 0;
    MemDC m(32, 28, kBg);
    if (clipKind) SelectClipRgn(m.dc(), clip);
    SetViewportOrgEx(m.dc(), org.x, org.y, nullptr);
    // Cleared just before painting, so that the recorded area can come from the one call under
    // test.
    detail::AsDC(m.dc())->drawnAny = false;
    Obj<HBRUSH> brush(CreateSolidBrush(kInk));
    if (mix) {
      SetROP2(m.dc(), R2_NOT);
      ASSERT_TRUE(PaintRgn(m.dc(), shape));
    } else {
      ASSERT_TRUE(FillRgn(m.dc(), shape, brush));
    }
    // Starts inside out, so the first painted pixel sets all four sides. If left is still INT_MAX
    // afterwards, no pixel was due to be painted.
    RECT painted{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    // Besides answering, this grows the painted rectangle. The comparison below asks it about
    // every pixel of the surface, so that comparison has to run before the drawn area is checked.
    // The shape is tested in logical coordinates, the clip in device ones.
    auto in = [&](int x, int y) {
      const bool hit = PtInRegion(shape, x - org.x, y - org.y) && (!clipKind || PtInRegion(clip, x, y));
      if (hit)
        painted = {std::min<LONG>(painted.left, x), std::min<LONG>(painted.top, y),
                   std::max<LONG>(painted.right, x + 1), std::max<LONG>(painted.bottom, y + 1)};
      return hit;
    };
    const std::string what = "round " + std::to_string(round) + ": " + RectTable(RegionRects(shape));
    ASSERT_EQ(dctest::Mismatches(m, [&](int x, int y) { return in(x, y) ? (mix ? kNotBg : kInk) : kBg; }), "")
        << what;
    const detail::DCObj* d = detail::AsDC(m.dc());
    // A region that meets the clip or the surface nowhere must leave the flag down, even though
    // the call itself succeeded.
    ASSERT_EQ(d->drawnAny, painted.left != INT_MAX) << what;
    // The bounds are compared only when something was drawn. They must be tight and half-open: a
    // single pixel at (4, 7) gives 4, 7, 5, 8.
    if (d->drawnAny) {
      EXPECT_EQ(d->drawnBounds.left, painted.left) << what;
      EXPECT_EQ(d->drawnBounds.top, painted.top) << what;
      EXPECT_EQ(d->drawnBounds.right, painted.right) << what;
      EXPECT_EQ(d->drawnBounds.bottom, painted.bottom) << what;
    }
  }
}

TEST_F(Fill, FrameRectIsOnePixelInsideTheRectangle) {
  MemDC m(10, 10, kBg);
  Obj<HBRUSH> brush(CreateSolidBrush(kInk));
  const RECT rc{2, 3, 8, 7};
  EXPECT_NE(FrameRect(m.dc(), &rc, brush), 0);
  EXPECT_EQ(dctest::Mismatches(m,
                               [&](int x, int y) {
                                 // The frame lies in columns 2 and 7 and rows 3 and 6, the last
                                 // ones inside the exclusive right and bottom edges.
                                 const bool in = x >= 2 && x < 8 && y >= 3 && y < 7;
                                 const bool edge = x == 2 || x == 7 || y == 3 || y == 6;
                                 return in && edge ? kInk : kBg;
                               }),
            "");
}

// The frame rule: a pixel of the region with a pixel outside it at horizontal distance 1..w or
// vertical distance 1..h.
bool FramePixel(const std::vector<RECT>& rects, int x, int y, int w, int h) {
  if (!InRects(rects, x, y)) return false;
  // Each distance is tried, not just w, because a gap narrower than w would otherwise be stepped
  // over. A width of 0 skips the loop, so that direction adds nothing. Huge widths end early: from
  // x = 5 in a box starting at 3, d = 3 is already outside.
  for (int d = 1; d <= w; ++d)
    if (!InRects(rects, x - d, y) || !InRects(rects, x + d, y)) return true;
  for (int d = 1; d <= h; ++d)
    if (!InRects(rects, x, y - d) || !InRects(rects, x, y + d)) return true;
  return false;
}

// Paints one frame on a fresh surface and compares it with FramePixel at each pixel. The shape
// should fit into size x size, since anything beyond the surface goes unchecked.
void ExpectFrame(const std::vector<RECT>& rects, int w, int h, int size = 24) {
  MemDC m(size, size, kBg);
  Obj<HRGN> rgn(CreateRegionFromRects(rects));
  Obj<HBRUSH> brush(CreateSolidBrush(kInk));
  EXPECT_TRUE(FrameRgn(m.dc(), rgn, brush, w, h));
  EXPECT_EQ(dctest::Mismatches(m, [&](int x, int y) { return FramePixel(rects, x, y, w, h) ? kInk : kBg; }),
            "")
      << "FrameRgn w=" << w << " h=" << h << " of " << RectTable(rects);
}

using Frame = GdiTest;

TEST_F(Frame, ConcaveCornerKeepsTheDiagonalPixel) {
  // An L: the region pixel (3, 3) touches the outside only diagonally, at (4, 4).
  const std::vector<RECT> ell{{2, 2, 8, 4}, {2, 4, 4, 8}};
  ExpectFrame(ell, 1, 1);
  MemDC m(10, 10, kBg);
  Obj<HRGN> rgn(CreateRegionFromRects(ell));
  Obj<HBRUSH> brush(CreateSolidBrush(kInk));
  FrameRgn(m.dc(), rgn, brush, 1, 1);
  // All four direct neighbours of (3, 3) are in the region; a frame made by testing diagonals as
  // well would wrongly ink it.
  EXPECT_EQ(m.at(3, 3), kBg);
  EXPECT_EQ(m.at(2, 2), kInk);
  EXPECT_EQ(m.at(7, 3), kInk);
  EXPECT_EQ(m.at(3, 7), kInk);
}

TEST_F(Frame, ShapesAndWidthsAgainstThePixelRule) {
  const std::vector<std::vector<RECT>> shapes{
      {{2, 2, 8, 4}, {2, 4, 4, 8}},                     // L
      {{1, 1, 5, 5}, {9, 2, 12, 4}, {14, 14, 15, 15}},  // disjoint pieces, one a single pixel
      {{2, 2, 12, 4}, {2, 4, 4, 10}, {10, 4, 12, 10}, {2, 10, 12, 12}},  // ring with a hole
      {{3, 3, 20, 4}},                                                   // one row
      {{5, 1, 6, 20}},                                                   // one column
      {{1, 1, 6, 6}, {6, 6, 11, 11}},                                    // touching at a corner only
      {{0, 0, 24, 24}},                                                  // edges at the surface border
      {{4, 4, 10, 10}, {10, 6, 16, 8}, {16, 2, 18, 20}},                 // steps and a T
  };
  // Includes a zero in either direction, where just the horizontal or just the vertical edges are
  // framed, and 4 x 4, which swallows the thin shapes whole.
  const std::pair<int, int> widths[] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 2}, {0, 1}, {1, 0}, {4, 4}};
  // The 24 x 24 square fills the surface, so its outside neighbours lie beyond the bitmap. Its
  // edge still has to be framed, because the rule looks at the region and not at the surface.
  for (const auto& shape : shapes)
    for (auto [w, h] : widths) ExpectFrame(shape, w, h);
}

TEST_F(Frame, RandomRegionsAgainstThePixelRule) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> coord(0, 22), count(1, 5), width(1, 4);
  for (int round = 0; round < 120; ++round) {
    std::vector<RECT> rects;
    for (int i = count(rng); i > 0; --i) {
      int l = coord(rng), t = coord(rng), r = coord(rng), b = coord(rng);
      if (l > r) std::swap(l, r);
      if (t > b) std::swap(t, b);
      // The added 1 turns inclusive corners into exclusive ones, so equal corners still make a
      // rectangle one pixel wide. With coordinates up to 22 the edges reach at most 23 and stay
      // within the 24-pixel surface.
      rects.push_back({l, t, r + 1, b + 1});
    }
    ExpectFrame(rects, width(rng), width(rng));
  }
}

TEST_F(Frame, WideFramesAndDegenerateArguments) {
  const std::vector<RECT> box{{3, 3, 9, 9}};
  ExpectFrame(box, 100000, 1);  // wider than the region: all of it
  // With widths this large, adding the width to a coordinate in int would overflow.
  ExpectFrame(box, INT_MAX, INT_MAX);
  MemDC m(12, 12, kBg);
  Obj<HRGN> rgn(CreateRegionFromRects(box));
  Obj<HBRUSH> brush(CreateSolidBrush(kInk));
  // Zero and negative widths succeed and paint nothing, as does framing an empty region.
  EXPECT_TRUE(FrameRgn(m.dc(), rgn, brush, 0, 0));
  EXPECT_TRUE(FrameRgn(m.dc(), rgn, brush, -3, -3));
  Obj<HRGN> empty(CreateRectRgn(0, 0, 0, 0));
  EXPECT_TRUE(FrameRgn(m.dc(), empty, brush, 1, 1));
  EXPECT_EQ(dctest::Mismatches(m, [](int, int) { return kBg; }), "");
  // A region reaching the ends of the coordinate range frames without overflow.
  Obj<HRGN> huge(CreateRectRgn(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
  // The frame of this region lies at the far ends of the coordinate range, so none of it reaches
  // the surface and the background must survive.
  EXPECT_TRUE(FrameRgn(m.dc(), huge, brush, 2, 2));
  EXPECT_EQ(dctest::Mismatches(m, [](int, int) { return kBg; }), "");
}

TEST_F(Frame, FollowsTheViewportAndTheClip) {
  const std::vector<RECT> shape{{0, 0, 6, 6}};
  MemDC m(12, 12, kBg);
  Obj<HRGN> rgn(CreateRegionFromRects(shape));
  Obj<HRGN> clip(CreateRectRgn(0, 0, 12, 6));
  Obj<HBRUSH> brush(CreateSolidBrush(kInk));
  SelectClipRgn(m.dc(), clip);
  SetViewportOrgEx(m.dc(), 3, 3, nullptr);
  EXPECT_TRUE(FrameRgn(m.dc(), rgn, brush, 1, 1));
  // The shape sits at device (3, 3)-(9, 9) and the clip ends at row 6. The cut must not become an
  // edge of the frame: row 5 shows ink in its two side columns and background between them.
  EXPECT_EQ(dctest::Mismatches(
                m, [&](int x, int y) { return y < 6 && FramePixel(shape, x - 3, y - 3, 1, 1) ? kInk : kBg; }),
            "");
}

// The pixels of a region with a left, right, upper or lower neighbour outside it: the shape less
// its interior, the shape moved by one pixel each way, all intersected with the shape.
HRGN OnePixelBorder(HRGN shape) {
  // Starts as a copy of the shape and is intersected with four shifted copies. The copy moved by
  // (1, 0) holds (x, y) when the shape holds (x - 1, y), so what survives are the pixels with all
  // four neighbours in the shape.
  Obj<HRGN> interior(CreateRectRgn(0, 0, 0, 0));
  CombineRgn(interior, shape, nullptr, RGN_COPY);
  for (const POINT d : {POINT{1, 0}, POINT{-1, 0}, POINT{0, 1}, POINT{0, -1}}) {
    // A fresh copy for each direction, because OffsetRgn moves a region in place and the shifts
    // must not add up.
    Obj<HRGN> moved(CreateRectRgn(0, 0, 0, 0));
    CombineRgn(moved, shape, nullptr, RGN_COPY);
    OffsetRgn(moved, d.x, d.y);
    CombineRgn(interior, interior, moved, RGN_AND);
  }
  // Returned as a plain handle that the caller must delete; the callers here wrap it in Obj.
  HRGN border = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(border, shape, interior, RGN_DIFF);
  return border;
}

// Clips of as many boxes as the region, around all of it, that differ from its own boxes in one
// edge: the region is painted through them, not past them, as through any other clip.
TEST_F(Frame, ClipsAlmostTheRegionsOwnBoxesCutFillsAndFrames) {
  const std::vector<RECT> own{{2, 2, 20, 6}, {4, 6, 14, 9}, {2, 12, 20, 16}};
  // Entry 0 is the region itself. Each of the others pulls in a single edge: left 4 to 6, top 6 to
  // 7, right 14 to 12, bottom 9 to 8, and the third box's top 12 to 13. Comparing the number of
  // boxes, or just some of their edges, would not tell them all from entry 0.
  const std::vector<std::vector<RECT>> clips{
      own,
      {{2, 2, 20, 6}, {6, 6, 14, 9}, {2, 12, 20, 16}},
      {{2, 2, 20, 6}, {4, 7, 14, 9}, {2, 12, 20, 16}},
      {{2, 2, 20, 6}, {4, 6, 12, 9}, {2, 12, 20, 16}},
      {{2, 2, 20, 6}, {4, 6, 14, 8}, {2, 12, 20, 16}},
      {{2, 2, 20, 6}, {4, 6, 14, 9}, {2, 13, 20, 16}},
  };
  Obj<HRGN> shape(CreateRegionFromRects(own));
  Obj<HRGN> border(OnePixelBorder(shape));
  Obj<HBRUSH> brush(CreateSolidBrush(kInk));
  for (std::size_t i = 0; i < clips.size(); ++i)
    for (const POINT org : {POINT{0, 0}, POINT{3, 2}}) {
      Obj<HRGN> clip(CreateRegionFromRects(clips[i]));
      OffsetRgn(clip, org.x, org.y);
      const std::string what =
          "clip " + std::to_string(i) + " at (" + std::to_string(org.x) + ", " + std::to_string(org.y) + ")";
      // Two DCs with the same size, background, clip and origin. The fast one receives the call
      // under test; the slow one gets the border built from region calls, filled as an ordinary
      // region.
      dctest::FastSlowDCs frame(24, 20, kBg, clip, org);
      ASSERT_TRUE(FrameRgn(frame.fast.dc(), shape, brush, 1, 1));
      ASSERT_TRUE(FillRgn(frame.slow.dc(), border, brush));
      EXPECT_EQ(dctest::Mismatches(frame.fast, [&](int x, int y) { return frame.slow.at(x, y); }), "")
          << what;
      // The macro stops the test if the helper records a fatal failure. Without it, a failed
      // ASSERT inside the helper would just return from the helper.
      ASSERT_NO_FATAL_FAILURE(frame.ExpectSameDrawnArea(what));
      dctest::FastSlowDCs fill(24, 20, kBg, clip, org);
      ASSERT_TRUE(FillRgn(fill.fast.dc(), shape, brush));
      EXPECT_EQ(dctest::Mismatches(fill.fast,
                                   [&](int x, int y) {
                                     // Both lists are tested in logical coordinates. The clip was
                                     // moved by the origin when it was selected, so taking the
                                     // origin off again brings it back to the listed boxes.
                                     return InRects(own, x - org.x, y - org.y) &&
                                                    InRects(clips[i], x - org.x, y - org.y)
                                                ? kInk
                                                : kBg;
                                   }),
                "")
          << what;
    }
}

// The one-pixel frame, painted row by row, through clips of many bands (ellipses, unions with
// gaps, the shape itself and more) and moved viewports, against the frame rule built with region
// calls: the region less the pixels whose four neighbours all lie in it, filled through the same
// clip. The drawn area too.
TEST_F(Frame, OnePixelFramesThroughBandedClipsMatchTheRegionRule) {
  std::mt19937 rng(4711);
  std::uniform_int_distribution<int> coord(-6, 46), count(1, 6), kind(0, 2);
  auto randomRegion = [&]() -> HRGN {
    // About a third of the regions are a single ellipse, whose rows mostly differ from one another
    // and so form many thin bands.
    if (kind(rng) == 0) return CreateEllipticRgn(coord(rng), coord(rng), coord(rng) + 20, coord(rng) + 12);
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    // The parts are counted down: odd ones are boxes, even ones ellipses, and parts 6 and 3 are
    // joined by XOR, which can cut holes and gaps into what came before.
    for (int i = count(rng); i > 0; --i) {
      int l = coord(rng), t = coord(rng), rr = coord(rng), b = coord(rng);
      if (l > rr) std::swap(l, rr);
      if (t > b) std::swap(t, b);
      Obj<HRGN> part(i % 2 ? CreateRectRgn(l, t, rr + 1, b + 1) : CreateEllipticRgn(l, t, rr + 3, b + 3));
      CombineRgn(r, r, part, i % 3 == 0 ? RGN_XOR : RGN_OR);
    }
    return r;
  };
  for (int round = 0; round < 300; ++round) {
    Obj<HRGN> shape(randomRegion());
    Obj<HRGN> clip(randomRegion());
    // Some clips hold the whole shape, as a shaped window's own region holds its frame.
    if (round % 5 == 1) CombineRgn(clip, shape, nullptr, RGN_COPY);
    if (round % 5 == 2) CombineRgn(clip, clip, shape, RGN_OR);
    // Every fourth round runs without a clip, whatever region was prepared for it.
    const bool clipped = round % 4 != 0;
    const POINT org{round % 3 == 0 ? coord(rng) / 4 : 0, round % 3 == 0 ? coord(rng) / 4 : 0};
    // Comes after the choices by fives and replaces them, so in these rounds the clip coincides
    // with the shape on the surface even when the origin has moved.
    if (round % 4 == 1) {  // the shape's own region, where the DC's origin puts the shape
      CombineRgn(clip, shape, nullptr, RGN_COPY);
      OffsetRgn(clip, org.x, org.y);
    }
    Obj<HRGN> border(OnePixelBorder(shape));

    dctest::FastSlowDCs dcs(40, 40, kBg, clipped ? static_cast<HRGN>(clip) : nullptr, org);
    const MemDC& fast = dcs.fast;
    const MemDC& slow = dcs.slow;
    Obj<HBRUSH> brush(CreateSolidBrush(kInk));
    ASSERT_TRUE(FrameRgn(fast.dc(), shape, brush, 1, 1));
    ASSERT_TRUE(FillRgn(slow.dc(), border, brush));
    const std::string what = "round " + std::to_string(round) + ": " + RectTable(RegionRects(shape));
    // The slow bitmap serves as the expected picture, so both DCs must agree on each pixel of the
    // surface and not just within the shape.
    ASSERT_EQ(dctest::Mismatches(fast, [&](int x, int y) { return slow.at(x, y); }), "") << what;
    ASSERT_NO_FATAL_FAILURE(dcs.ExpectSameDrawnArea(what));
  }
}

// Independent reference: at step i along the major axis the exact minor coordinate, in absolute
// terms, is (start * major + sign * i * minor) / major; it is rounded to the nearest pixel, and an
// exact half to the smaller coordinate whichever way the line runs. End point excluded.
std::vector<POINT> ReferenceLine(POINT a, POINT b) {
  // Works from the formula at each step and carries no error term along, so rounding cannot build
  // up over a long line. Equal end points give major = 0: the loop does not run and nothing is
  // divided by zero.
  std::vector<POINT> out;
  // Widened before subtracting, as INT_MAX - INT_MIN does not fit in an int.
  const long long dx = (long long)b.x - a.x, dy = (long long)b.y - a.y;
  const long long adx = std::llabs(dx), ady = std::llabs(dy);
  const bool xMajor = adx >= ady;
  const long long major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
  const long long from = xMajor ? a.y : a.x, sign = (xMajor ? dy : dx) < 0 ? -1 : 1;
  // Integer division in C++ cuts towards zero, which would round negative coordinates the other
  // way. For -1 / 2 it gives 0, and this takes one off to reach -1. The operands need 128 bits
  // because a coordinate times a length can reach 2^63, and it is doubled below.
  auto floorDiv = [](__int128 n, __int128 d) { return n / d - (n % d != 0 && (n < 0) != (d < 0)); };
  for (long long i = 0; i < major; ++i) {
    const __int128 n = __int128(from) * major + sign * __int128(i) * minor;
    // Adding major - 1 instead of major sends an exact half down. For (0, 0) to (4, 2) at step 1,
    // n = 2 and (4 + 3) / 8 = 0, so the half stays on row 0; at step 2, n = 4 and (8 + 3) / 8 = 1.
    const long long m = (long long)floorDiv(2 * n + major - 1, 2 * __int128(major));
    const long long along = (xMajor ? a.x : a.y) + (xMajor ? (dx < 0 ? -i : i) : (dy < 0 ? -i : i));
    if (xMajor)
      out.push_back({int(along), int(m)});
    else
      out.push_back({int(m), int(along)});
  }
  return out;
}

// Point lists are compared as text, so a failed expectation prints both lists in full.
std::string PointList(const std::vector<POINT>& pts) {
  std::ostringstream out;
  for (const POINT& p : pts) out << "(" << p.x << "," << p.y << ")";
  return out.str();
}

// Scans row by row from the top, so its result is in (y, x) order and not in the order of drawing.
// Sorted puts an expected list into that same order.
std::vector<POINT> Painted(const MemDC& m, COLORREF ink) {
  std::vector<POINT> pts;
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x)
      if (m.at(x, y) == ink) pts.push_back({x, y});
  return pts;
}

std::vector<POINT> Sorted(std::vector<POINT> pts) {
  std::sort(pts.begin(), pts.end(),
            [](POINT a, POINT b) { return std::pair(a.y, a.x) < std::pair(b.y, b.x); });
  return pts;
}

// A MemDC with a solid pen already selected, so a test can go straight to MoveToEx and LineTo.
class PenDC : public MemDC {
 public:
  PenDC(int w, int h, COLORREF ink = kInk, int width = 1)
      : MemDC(w, h, kBg), pen_(CreatePen(PS_SOLID, width, ink)) {
    old_ = SelectObject(dc(), pen_);
  }
  // The body runs before the members are destroyed, so the pen has left the DC by the time pen_
  // deletes it, and the DC itself goes last with the base class.
  ~PenDC() { SelectObject(dc(), old_); }

 private:
  Obj<HPEN> pen_;
  // Holds the previous pen. It is separate from MemDC's private member of the same name, which
  // holds the previous bitmap.
  HGDIOBJ old_;
};

using Lines = GdiTest;

TEST_F(Lines, EndPointsExactPixelLists) {
  struct Case {
    POINT from, to;
    std::vector<POINT> want;
  };
  // The expected points are in walking order and leave out the end point. They are sorted for
  // comparison with the bitmap, but compared unsorted with ReferenceLine, which checks the
  // reference used by the random tests below.
  const Case cases[] = {
      {{2, 3}, {7, 3}, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
      {{7, 3}, {2, 3}, {{7, 3}, {6, 3}, {5, 3}, {4, 3}, {3, 3}}},
      {{4, 1}, {4, 5}, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
      {{4, 5}, {4, 1}, {{4, 5}, {4, 4}, {4, 3}, {4, 2}}},
      {{1, 1}, {4, 4}, {{1, 1}, {2, 2}, {3, 3}}},
      {{4, 0}, {0, 4}, {{4, 0}, {3, 1}, {2, 2}, {1, 3}}},
      {{0, 6}, {3, 9}, {{0, 6}, {1, 7}, {2, 8}}},
      {{5, 5}, {2, 2}, {{5, 5}, {4, 4}, {3, 3}}},
      {{0, 0}, {1, 0}, {{0, 0}}},
      {{3, 3}, {3, 3}, {}},
      {{0, 0}, {4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {{0, 0}, {2, 4}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      // Exact halves go up or left, whichever way the line runs, as GDI has them.
      {{4, 2}, {0, 0}, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},
      {{2, 4}, {0, 0}, {{2, 4}, {1, 3}, {1, 2}, {0, 1}}},
      {{0, 2}, {4, 0}, {{0, 2}, {1, 1}, {2, 1}, {3, 0}}},
      {{4, 1}, {0, 0}, {{4, 1}, {3, 1}, {2, 0}, {1, 0}}},
      {{0, 4}, {1, 0}, {{0, 4}, {0, 3}, {0, 2}, {1, 1}}},
  };
  for (const Case& c : cases) {
    PenDC m(10, 10);
    POINT prev{-1, -1};
    EXPECT_TRUE(MoveToEx(m.dc(), c.from.x, c.from.y, &prev));
    EXPECT_TRUE(LineTo(m.dc(), c.to.x, c.to.y));
    POINT pos{};
    GetCurrentPositionEx(m.dc(), &pos);
    // The position moves to the end point although that pixel is not painted. The next LineTo then
    // starts by painting it, so joined lines neither skip nor repeat a pixel.
    EXPECT_EQ(pos, c.to);
    EXPECT_EQ(PointList(Painted(m, kInk)), PointList(Sorted(c.want)))
        << "line (" << c.from.x << "," << c.from.y << ") -> (" << c.to.x << "," << c.to.y << ")";
    EXPECT_EQ(PointList(ReferenceLine(c.from, c.to)), PointList(c.want)) << "reference walk disagrees";
  }
}

// A pen selected for one gradient step, as the painters set a new pen colour per step.
class StepPen {
 public:
  // Members are initialised in the order they are declared, so pen_ must stay ahead of old_: the
  // pen has to exist before it is selected.
  StepPen(HDC dc, COLORREF c) : dc_(dc), pen_(CreatePen(PS_SOLID, 1, c)), old_(SelectObject(dc, pen_)) {}
  StepPen(const StepPen&) = delete;
  StepPen& operator=(const StepPen&) = delete;
  ~StepPen() {
    // Puts the previous pen back first, so that the step's pen is no longer in use when it is
    // deleted.
    SelectObject(dc_, old_);
    DeleteObject(pen_);
  }

 private:
  HDC dc_;
  HPEN pen_;
  HGDIOBJ old_;
};

COLORREF StepColour(int k) {
  // Red and green hold the low and high byte of k, so each step up to 65535 has its own colour.
  // Blue 0x40 keeps them all apart from the background.
  return RGB(BYTE(k), BYTE(k >> 8), 0x40);
}

TEST_F(Lines, DiagonalGradientFamilies) {
  for (auto [w, h] : {std::pair{13, 7}, std::pair{5, 19}, std::pair{1, 1}, std::pair{30, 30}}) {
    // Top edge to left edge: (k, 0) -> (0, k) covers (k, 0) ... (1, k - 1); column 0 stays.
    {
      MemDC m(w, h, kBg);
      // The largest x + y on the surface is w + h - 2, so the range reaches past the far corner.
      // Step 0 has equal end points and draws nothing.
      for (int k = 0; k <= w + h; ++k) {
        StepPen pen(m.dc(), StepColour(k));
        MoveToEx(m.dc(), k, 0, nullptr);
        LineTo(m.dc(), 0, k);
      }
      // Pixel (x, y) lies on the line of step x + y and on no other, so a gap or a stray pixel in
      // any line shows as a wrong colour. Column 0 holds the end points, which are not painted.
      EXPECT_EQ(dctest::Mismatches(m, [](int x, int y) { return x == 0 ? kBg : StepColour(x + y); }), "")
          << "first family, " << w << "x" << h;
    }
    // Left edge to bottom edge: (0, H - k) -> (k, H) covers (0, H - k) ... (k - 1, H - 1).
    {
      MemDC m(w, h, kBg);
      for (int k = 0; k <= w + h; ++k) {
        StepPen pen(m.dc(), StepColour(k));
        MoveToEx(m.dc(), 0, h - k, nullptr);
        LineTo(m.dc(), k, h);
      }
      // Here the lines satisfy k = h - y + x. Column 0 is painted this time because the start
      // points lie there; the end points fall on row h, just below the surface.
      EXPECT_EQ(dctest::Mismatches(m, [&](int x, int y) { return StepColour(h - y + x); }), "")
          << "second family, " << w << "x" << h;
    }
  }
}

TEST_F(Lines, ClippedLinesMatchTheUnclippedWalk) {
  // Lines with far-away end points on a small surface paint exactly the reference pixels that fall
  // on it, with and without a viewport origin and a clip region.
  std::mt19937 rng(777);
  std::uniform_int_distribution<int> far(-3000, 3000), near(-5, 25);
  const std::vector<RECT> clipRects{{0, 0, 20, 8}, {0, 8, 7, 20}, {12, 12, 20, 20}};
  for (int round = 0; round < 400; ++round) {
    const bool farEnds = round % 2 == 0, clipped = round % 3 == 0;
    POINT a{farEnds ? far(rng) : near(rng), farEnds ? far(rng) : near(rng)};
    POINT b{near(rng), near(rng)};
    // Lets the far point be the end of the line as well as its start, so lines both enter and
    // leave the surface.
    if (round % 5 == 0) std::swap(a, b);
    // The moved origin falls on odd rounds, so it is combined with lines whose ends are both near.
    const POINT org{round % 4 == 1 ? 3 : 0, round % 4 == 1 ? -2 : 0};
    PenDC m(20, 20);
    Obj<HRGN> clip(CreateRegionFromRects(clipRects));
    if (clipped) SelectClipRgn(m.dc(), clip);
    SetViewportOrgEx(m.dc(), org.x, org.y, nullptr);
    MoveToEx(m.dc(), a.x, a.y, nullptr);
    LineTo(m.dc(), b.x, b.y);
    std::vector<POINT> want;
    for (POINT p : ReferenceLine(a, b)) {
      // The reference walk is in logical coordinates. Adding the origin gives the device pixel,
      // which is what the surface bounds and the clip are tested against.
      const POINT d{p.x + org.x, p.y + org.y};
      if (d.x >= 0 && d.x < 20 && d.y >= 0 && d.y < 20 && (!clipped || InRects(clipRects, d.x, d.y)))
        want.push_back(d);
    }
    EXPECT_EQ(PointList(Painted(m, kInk)), PointList(Sorted(want)))
        << "MoveToEx(" << a.x << ", " << a.y << ") LineTo(" << b.x << ", " << b.y << ") origin " << org.x
        << "," << org.y << (clipped ? " clip " + RectTable(clipRects) : std::string());
  }
}

TEST_F(Lines, DiagonalsThroughOneRowBands) {
  // 45-degree lines in all four directions through clips made of one-row bands (an ellipse; a
  // staircase with two boxes per row), against the reference walk filtered by the clip.
  std::vector<RECT> stairs;
  // Row y has five columns, a gap of three, then the rest: row 10 has columns 5 to 9 and 13 to 19.
  // A diagonal can thus leave the clip and enter it again.
  for (int y = 0; y < 20; ++y) {
    stairs.push_back({y / 2, y, y / 2 + 5, y + 1});
    stairs.push_back({y / 2 + 8, y, 20, y + 1});
  }
  Obj<HRGN> ellipse(CreateEllipticRgn(1, 2, 19, 17));
  Obj<HRGN> stairsRgn(CreateRegionFromRects(stairs));
  for (HRGN clipRgn : {static_cast<HRGN>(ellipse), static_cast<HRGN>(stairsRgn)})
    for (int k = -20; k <= 40; k += 3)
      for (int dir = 0; dir < 4; ++dir) {
        // Bit 0 of dir mirrors x and bit 1 mirrors y. The length varies from 5 to 27, so some
        // lines stop inside the surface and others cross it.
        const int sx = dir & 1 ? -1 : 1, sy = dir & 2 ? -1 : 1, len = 5 + (k + 20) % 23;
        // Downward lines start at row -2 and upward ones at row 21, so each has to be cut at the
        // top or bottom edge before its first visible pixel.
        const POINT a{k, sy > 0 ? -2 : 21}, b{a.x + sx * len, a.y + sy * len};
        PenDC m(20, 20);
        SelectClipRgn(m.dc(), clipRgn);
        MoveToEx(m.dc(), a.x, a.y, nullptr);
        LineTo(m.dc(), b.x, b.y);
        std::vector<POINT> want;
        for (POINT p : ReferenceLine(a, b))
          if (p.x >= 0 && p.x < 20 && p.y >= 0 && p.y < 20 && PtInRegion(clipRgn, p.x, p.y))
            want.push_back(p);
        EXPECT_EQ(PointList(Painted(m, kInk)), PointList(Sorted(want)))
            << "MoveToEx(" << a.x << ", " << a.y << ") LineTo(" << b.x << ", " << b.y << ")";
      }
}

TEST_F(Lines, LongLinesAtTheCoordinateLimits) {
  PenDC m(16, 16);
  MoveToEx(m.dc(), INT_MIN, INT_MIN, nullptr);
  // The line is 4294967295 steps long, more than an int holds, yet 16 of them are visible. It has
  // to be cut to the surface by calculation, as walking it pixel by pixel would take far too long.
  EXPECT_TRUE(LineTo(m.dc(), INT_MAX, INT_MAX));
  std::vector<POINT> diag;
  for (int i = 0; i < 16; ++i) diag.push_back({i, i});
  EXPECT_EQ(PointList(Painted(m, kInk)), PointList(diag));
  MemDC n(16, 16, kBg);
  MoveToEx(n.dc(), INT_MIN, 3, nullptr);
  LineTo(n.dc(), INT_MAX, 3);
  MoveToEx(n.dc(), 5, INT_MAX, nullptr);
  LineTo(n.dc(), 5, INT_MIN);
  // Black, because this DC keeps its default pen. The second line runs upwards, so both directions
  // along the full range are covered.
  EXPECT_EQ(dctest::Mismatches(n, [](int x, int y) { return y == 3 || x == 5 ? RGB(0, 0, 0) : kBg; }), "");
}

TEST_F(Lines, PolylineNullPenAndMixes) {
  {
    PenDC m(10, 10);
    const POINT pts[] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}};
    EXPECT_TRUE(Polyline(m.dc(), pts, 4));
    // A single point makes no segment and is refused.
    EXPECT_FALSE(Polyline(m.dc(), pts, 1));
    // Three segments of four pixels each. Every corner is painted by the segment that starts
    // there, and the last point, (1, 5), stays unpainted.
    std::vector<POINT> want{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {5, 2},
                            {5, 3}, {5, 4}, {5, 5}, {4, 5}, {3, 5}, {2, 5}};
    EXPECT_EQ(PointList(Painted(m, kInk)), PointList(Sorted(want)));
    POINT pos{};
    GetCurrentPositionEx(m.dc(), &pos);
    EXPECT_EQ(pos, (POINT{0, 0})) << "Polyline leaves the current position";
  }
  {
    MemDC m(10, 10, kBg);
    SelectObject(m.dc(), GetStockObject(NULL_PEN));
    MoveToEx(m.dc(), 0, 0, nullptr);
    EXPECT_TRUE(LineTo(m.dc(), 9, 9));
    POINT pos{};
    GetCurrentPositionEx(m.dc(), &pos);
    // A null pen paints nothing but still moves the current position.
    EXPECT_EQ(pos, (POINT{9, 9}));
    EXPECT_EQ(dctest::Mismatches(m, [](int, int) { return kBg; }), "");
    SelectObject(m.dc(), GetStockObject(BLACK_PEN));
  }
  {
    // XOR twice restores; NOT inverts whatever is there.
    const COLORREF base = RGB(0x12, 0x34, 0x56);
    PenDC m(10, 10, RGB(0xF0, 0x0F, 0xFF));
    m.surface().fill(PixelFromColorRef(base));
    SetROP2(m.dc(), R2_XORPEN);
    for (int pass = 0; pass < 2; ++pass) {
      MoveToEx(m.dc(), 0, 4, nullptr);
      LineTo(m.dc(), 10, 4);
      if (pass == 0) {
        // XOR acts on each bit alone, so the expected value can be worked out on COLORREFs
        // although the surface orders the channels differently.
        EXPECT_EQ(m.at(3, 4), base ^ RGB(0xF0, 0x0F, 0xFF));
      }
    }
    EXPECT_EQ(dctest::Mismatches(m, [&](int, int) { return base; }), "");
    SetROP2(m.dc(), R2_NOT);
    MoveToEx(m.dc(), 2, 0, nullptr);
    LineTo(m.dc(), 2, 10);
    EXPECT_EQ(m.at(2, 7), base ^ 0xFFFFFF);
    EXPECT_EQ(m.at(3, 7), base);
  }
}

TEST_F(Lines, WidePenDrawsSquaresAlongTheLine) {
  PenDC m(12, 12, kInk, 3);
  MoveToEx(m.dc(), 2, 5, nullptr);
  LineTo(m.dc(), 8, 5);
  // Each of the line's pixels, x = 2 to 7, becomes a 3 x 3 square centred on it, so the result
  // spans columns 1 to 8 and rows 4 to 6.
  EXPECT_EQ(
      dctest::Mismatches(m, [](int x, int y) { return x >= 1 && x < 9 && y >= 4 && y < 7 ? kInk : kBg; }),
      "");
  // XOR with a wide pen still touches each pixel once.
  SetROP2(m.dc(), R2_XORPEN);
  MoveToEx(m.dc(), 2, 5, nullptr);
  LineTo(m.dc(), 8, 5);
  // Neighbouring squares overlap, and a pixel combined twice would be back at the ink colour. Ink
  // XOR ink is 0, so black throughout proves that the squares were merged before painting.
  EXPECT_EQ(dctest::Mismatches(m, [](int x, int y) { return x >= 1 && x < 9 && y >= 4 && y < 7 ? 0 : kBg; }),
            "");
}

using Figures = GdiTest;

TEST_F(Figures, RectangleOutlineInteriorAndNullObjects) {
  const COLORREF pen = RGB(255, 0, 0), fill = RGB(0, 255, 0);
  Obj<HPEN> hpen(CreatePen(PS_SOLID, 1, pen));
  Obj<HBRUSH> hbrush(CreateSolidBrush(fill));
  struct Case {
    bool nullPen, nullBrush;
  };
  for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    MemDC m(10, 10, kBg);
    HGDIOBJ oldPen = SelectObject(m.dc(), c.nullPen ? GetStockObject(NULL_PEN) : hpen.get());
    HGDIOBJ oldBrush = SelectObject(m.dc(), c.nullBrush ? GetStockObject(NULL_BRUSH) : hbrush.get());
    EXPECT_TRUE(Rectangle(m.dc(), 6, 5, 1, 1));  // inverted corners are put in order
    EXPECT_EQ(dctest::Mismatches(m,
                                 [&](int x, int y) {
                                   // Without a pen the figure loses its last column and row:
                                   // columns 1 to 4 and rows 1 to 3, where the outlined one covers
                                   // columns 1 to 5 and rows 1 to 4.
                                   if (c.nullPen)  // one pixel smaller, all brush
                                     return !c.nullBrush && x >= 1 && x < 5 && y >= 1 && y < 4 ? fill : kBg;
                                   if (x < 1 || x >= 6 || y < 1 || y >= 5) return kBg;
                                   if (x == 1 || x == 5 || y == 1 || y == 4) return pen;
                                   return c.nullBrush ? kBg : fill;
                                 }),
              "")
        << "null pen " << c.nullPen << ", null brush " << c.nullBrush;
    SelectObject(m.dc(), oldPen);
    SelectObject(m.dc(), oldBrush);
  }
}

TEST_F(Figures, HugeFigures) {
  MemDC m(8, 8, kBg);
  // The outline lies at the ends of the coordinate range, so the surface shows nothing but the
  // interior.
  EXPECT_TRUE(Rectangle(m.dc(), INT_MIN, INT_MIN, INT_MAX, INT_MAX));
  EXPECT_EQ(dctest::Mismatches(m, [](int, int) { return RGB(255, 255, 255); }), "")
      << "the white stock brush inside";
  MemDC n(8, 8, kBg);
  // The refusal has to come before any painting, which the next check on the background confirms.
  EXPECT_FALSE(Ellipse(n.dc(), INT_MIN, INT_MIN, INT_MAX, INT_MAX)) << "too large to build";
  EXPECT_EQ(dctest::Mismatches(n, [](int, int) { return kBg; }), "");
}

TEST_F(Figures, EllipseStaysInItsBoxAndIsSymmetric) {
  const COLORREF pen = RGB(255, 0, 0), fill = RGB(0, 255, 0);
  Obj<HPEN> hpen(CreatePen(PS_SOLID, 1, pen));
  Obj<HBRUSH> hbrush(CreateSolidBrush(fill));
  // Odd and even sizes, so the centre falls on a pixel as well as between two, then a tiny box and
  // a flat one.
  for (RECT box : {RECT{1, 1, 10, 8}, RECT{2, 2, 14, 14}, RECT{0, 0, 3, 3}, RECT{1, 2, 17, 6}}) {
    MemDC m(18, 16, kBg);
    HGDIOBJ oldPen = SelectObject(m.dc(), hpen);
    HGDIOBJ oldBrush = SelectObject(m.dc(), hbrush);
    EXPECT_TRUE(Ellipse(m.dc(), box.left, box.top, box.right, box.bottom));
    SelectObject(m.dc(), oldPen);
    SelectObject(m.dc(), oldBrush);
    // Neighbours are asked about at x - 1 and y - 1 too. The box at (0, 0) touches the surface's
    // border, so pixels off the surface must count as unpainted without being read.
    auto painted = [&](int x, int y) {
      return x >= 0 && y >= 0 && x < m.width() && y < m.height() && m.at(x, y) != kBg;
    };
    const std::string where = "Ellipse " + RectTable({box});
    for (int y = 0; y < m.height(); ++y) {
      int runs = 0;
      for (int x = 0; x < m.width(); ++x) {
        const bool inBox = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
        if (!inBox) {
          EXPECT_FALSE(painted(x, y)) << where << " paints (" << x << "," << y << ") outside its box";
          continue;
        }
        // Counts the pixels at which a run begins. One per row means that the figure has no hole
        // or gap between pen and brush.
        if (painted(x, y) && !painted(x - 1, y)) ++runs;
        // Mirror images about the box centre.
        const int mx = box.left + box.right - 1 - x, my = box.top + box.bottom - 1 - y;
        // For columns 1 to 9 the mirror of x is 10 - x, so 1 pairs with 9. Comparing colours and
        // not just painted pixels makes the outline symmetric as well.
        EXPECT_EQ(m.at(x, y), m.at(mx, y)) << where << " at " << x << "," << y;
        EXPECT_EQ(m.at(x, y), m.at(x, my)) << where << " at " << x << "," << y;
        if (!painted(x, y)) continue;
        const bool edge =
            !painted(x - 1, y) || !painted(x + 1, y) || !painted(x, y - 1) || !painted(x, y + 1);
        // The same rule as for a one-pixel frame: a pixel with an unpainted direct neighbour
        // belongs to the pen, all others to the brush.
        EXPECT_EQ(m.at(x, y), edge ? pen : fill) << where << " at " << x << "," << y;
      }
      const bool rowInBox = y >= box.top && y < box.bottom;
      EXPECT_EQ(runs, rowInBox ? 1 : 0) << where << " row " << y;
    }
    // The box's extreme rows and columns are reached; its corners are not painted.
    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    EXPECT_TRUE(painted(cx, box.top)) << where;
    EXPECT_TRUE(painted(cx, box.bottom - 1)) << where;
    EXPECT_TRUE(painted(box.left, cy)) << where;
    EXPECT_TRUE(painted(box.right - 1, cy)) << where;
    // In boxes of four pixels or fewer either way a corner may belong to the figure, so the 3 x 3
    // and the 16 x 4 box make no claim about it.
    if (box.right - box.left > 4 && box.bottom - box.top > 4) {
      EXPECT_FALSE(painted(box.left, box.top)) << where;
    }
  }
}

TEST_F(Figures, EllipseWithoutPenMatchesTheEllipticRegion) {
  MemDC m(20, 20, kBg);
  Obj<HBRUSH> hbrush(CreateSolidBrush(kInk));
  HGDIOBJ oldPen = SelectObject(m.dc(), GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(m.dc(), hbrush);
  EXPECT_TRUE(Ellipse(m.dc(), 2, 3, 17, 12));
  SelectObject(m.dc(), oldPen);
  SelectObject(m.dc(), oldBrush);
  Obj<HRGN> rgn(CreateEllipticRgn(2, 3, 17, 12));
  // Without a pen the ellipse covers the whole elliptic region of the same corners. It does not
  // shrink by a column and a row as Rectangle does.
  EXPECT_EQ(dctest::Mismatches(m, [&](int x, int y) { return PtInRegion(rgn, x, y) ? kInk : kBg; }), "");
}

}  // namespace

namespace {

using WindowDC = GdiTest;

TEST_F(WindowDC, DrawingStaysInsideTheWindowRegionAndOutOfChildren) {
  ManualClock clock;
  Desktop desk(clock);
  WindowParams p;
  p.style = WS_POPUP | WS_VISIBLE;
  p.x = 100, p.y = 50, p.width = 40, p.height = 30;
  HWND top = desk.CreateWindowExA(p);
  ASSERT_NE(top, nullptr);
  // A window region passes to the window when it is set, so it is not wrapped in Obj, which would
  // delete it as well.
  ASSERT_NE(SetWindowRgn(top, CreateEllipticRgn(0, 0, 40, 30), false), 0);
  WindowParams c;
  c.style = WS_CHILD | WS_VISIBLE;
  c.parent = top;
  c.x = 6, c.y = 8, c.width = 10, c.height = 9;
  HWND child = desk.CreateWindowExA(c);
  ASSERT_NE(child, nullptr);

  const COLORREF inkChild = RGB(1, 200, 3), inkTop = RGB(250, 5, 6), inkClip = RGB(7, 8, 255);
  Obj<HBRUSH> childBrush(CreateSolidBrush(inkChild)), topBrush(CreateSolidBrush(inkTop)),
      clipBrush(CreateSolidBrush(inkClip));
  // Taken before any drawing, as the expected content for the pixels outside the elliptic region.
  const Surface before = desk.CaptureWindow(top);
  // Reaches past the windows on all sides, so any limit on the painting must come from the DC's
  // clipping.
  const RECT everything{-100, -100, 100, 100};
  HDC cdc = GetDC(child);
  ASSERT_NE(cdc, nullptr);
  EXPECT_NE(FillRect(cdc, &everything, childBrush), 0);
  // The DC's own clip is in the child's coordinates.
  Obj<HRGN> corner(CreateRectRgn(0, 0, 3, 2));
  // Child (0, 0)-(3, 2) is (6, 8)-(9, 10) in the top window, which is the corner checked at the
  // end. Selecting it later than the first fill leaves the rest of the child in its own colour.
  SelectClipRgn(cdc, corner);
  EXPECT_NE(FillRect(cdc, &everything, clipBrush), 0);
  EXPECT_EQ(GetPixel(cdc, 0, 0), inkClip);
  EXPECT_EQ(GetPixel(cdc, 5, 5), CLR_INVALID) << "outside the DC's clip";
  ReleaseDC(child, cdc);
  HDC tdc = GetDC(top);
  // The parent is painted last on purpose: if its DC did not leave out the child, this fill would
  // cover the colours painted there.
  EXPECT_NE(FillRect(tdc, &everything, topBrush), 0);
  EXPECT_EQ(GetPixel(tdc, 0, 0), CLR_INVALID) << "outside the window region";
  ReleaseDC(top, tdc);

  const Surface after = desk.CaptureWindow(top);
  ASSERT_EQ(after.width(), 40);
  ASSERT_EQ(after.height(), 30);
  // A second ellipse with the same corners, because the first was handed over to the window.
  Obj<HRGN> shape(CreateEllipticRgn(0, 0, 40, 30));
  std::ostringstream diff;
  int bad = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool inShape = PtInRegion(shape, x, y);
      const bool inChild = x >= 6 && x < 16 && y >= 8 && y < 17;
      const bool inCorner = x >= 6 && x < 9 && y >= 8 && y < 10;
      // Tested from the strongest rule down: outside the region nothing changes, then the clipped
      // corner, then the rest of the child, then the parent. The corner lies inside the child, so
      // it must be asked about first.
      const std::uint32_t want = !inShape   ? before.at(x, y)
                                 : inCorner ? PixelFromColorRef(inkClip)
                                 : inChild  ? PixelFromColorRef(inkChild)
                                            : PixelFromColorRef(inkTop);
      // The counter rises on each wrong pixel, but just the first 20 are written out, which keeps
      // a large failure readable.
      if (after.at(x, y) != want && bad++ < 20)
        diff << "(" << x << "," << y << "): got " << std::hex << after.at(x, y) << " want " << want
             << std::dec << "\n";
    }
  EXPECT_EQ(bad, 0) << diff.str();
}

}  // namespace
