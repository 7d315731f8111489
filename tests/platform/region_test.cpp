// Regions: construction, the curved shapes, the algebra against a bitmap model, the query
// functions and the region data format.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "draw/gdi_internal.h"
#include "nimbhint/gdi.h"
#include "region_model.h"

using namespace gdi;
using region_model::Bitmap;
using region_model::EllipseModel;
using region_model::RectTable;
using region_model::RoundRectModel;
using region_model::Rows;

namespace {

// Every test must leave exactly as many GDI objects alive as it found.
class RegionTest : public ::testing::Test {
 protected:
  // The count is taken before the test body and compared in TearDown, after the body's local Rgn
  // handles have been destroyed. A handle still open at that point, such as a raw HRGN from a
  // creation call that was never wrapped, shows up as a difference.
  void SetUp() override { before_ = LiveObjectCount(); }
  void TearDown() override { EXPECT_EQ(LiveObjectCount(), before_) << "GDI objects leaked by the test"; }

 private:
  std::size_t before_ = 0;
};

// Lets unique_ptr own a handle. unique_ptr skips its deleter for a null pointer, so wrapping the
// result of a failed creation call is harmless, and tests can go on to ASSERT_TRUE the Rgn.
struct RgnDeleter {
  void operator()(HRGN__* r) const { DeleteObject(r); }
};
using Rgn = std::unique_ptr<HRGN__, RgnDeleter>;

Rgn Rect(int l, int t, int r, int b) {
  return Rgn(CreateRectRgn(l, t, r, b));
}
Rgn FromRects(const std::vector<RECT>& rects) {
  return Rgn(CreateRegionFromRects(rects));
}

// Returns only the kind of region. The box is thrown away but must still be supplied, because
// GetRgnBox with a null box is expected to give ERROR.
int Type(HRGN rgn) {
  RECT box;
  return GetRgnBox(rgn, &box);
}

// A non-empty pixel set is one rectangle exactly when it fills its bounding box, so comparing two
// areas is enough. Rectangles {0,0,4,2} and {0,2,2,4} have a 4x4 bounding box of 16 pixels but
// cover only 8 + 4 = 12, so COMPLEXREGION is expected.
int ExpectedType(const Bitmap& b) {
  if (b.empty()) return NULLREGION;
  const RECT bb = b.bounds();
  return long(bb.right - bb.left) * (bb.bottom - bb.top) == b.area() ? SIMPLEREGION : COMPLEXREGION;
}

// ---------------------------------------------------------------------------------------------
// Handles

TEST_F(RegionTest, ZeroAndDeletedHandlesDoNothing) {
  Rgn live = Rect(0, 0, 4, 4);  // made first, so it cannot take the deleted one's address
  HRGN dead = CreateRectRgn(0, 0, 5, 5);
  ASSERT_TRUE(dead);
  ASSERT_TRUE(DeleteObject(dead));
  const RECT rc{0, 0, 2, 2};
  for (HRGN bad : {HRGN(nullptr), dead}) {
    SCOPED_TRACE(bad ? "deleted handle" : "zero handle");
    // Starts with four distinct non-zero values, so a failing GetRgnBox that cleared or partly
    // wrote the box would be noticed by the comparison after it.
    RECT box{1, 2, 3, 4};
    EXPECT_EQ(GetRgnBox(bad, &box), ERROR);
    EXPECT_EQ(box, (RECT{1, 2, 3, 4}));
    EXPECT_EQ(OffsetRgn(bad, 1, 1), ERROR);
    EXPECT_FALSE(PtInRegion(bad, 0, 0));
    EXPECT_FALSE(RectInRegion(bad, &rc));
    EXPECT_FALSE(EqualRgn(bad, live.get()));
    EXPECT_FALSE(EqualRgn(live.get(), bad));
    EXPECT_FALSE(SetRectRgn(bad, 0, 0, 1, 1));
    EXPECT_EQ(GetRegionData(bad, 0, nullptr), 0u);
    EXPECT_TRUE(RegionRects(bad).empty());
    EXPECT_FALSE(DeleteObject(bad));
    // Walking from RGN_AND to RGN_COPY relies on the five modes being consecutive integers, 1 to
    // 5, which ModeName relies on too. The bad handle is tried as destination and as first source;
    // both must give ERROR in each mode.
    for (int mode = RGN_AND; mode <= RGN_COPY; ++mode) {
      EXPECT_EQ(CombineRgn(bad, live.get(), live.get(), mode), ERROR) << mode;
      EXPECT_EQ(CombineRgn(live.get(), bad, live.get(), mode), ERROR) << mode;
    }
    // Stops at RGN_DIFF because RGN_COPY does not look at the second source, so a bad handle there
    // is no error. The null second operand near the end of this test covers that case.
    for (int mode = RGN_AND; mode <= RGN_DIFF; ++mode)
      EXPECT_EQ(CombineRgn(live.get(), live.get(), bad, mode), ERROR) << mode;
  }
  // Nothing above touched the live region.
  EXPECT_EQ(RegionRects(live.get()), (std::vector<RECT>{{0, 0, 4, 4}}));
  // RGN_COPY ignores the second operand.
  Rgn copy = Rect(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(copy.get(), live.get(), nullptr, RGN_COPY), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(copy.get(), live.get()));
}

TEST_F(RegionTest, UnknownCombineModeLeavesTheDestination) {
  Rgn a = Rect(0, 0, 4, 4), d = Rect(10, 10, 12, 12);
  // 0 and 6 are the values just outside the valid range 1 to 5, so they catch an off-by-one in the
  // mode check; -1 and 100 lie further out. The destination is distinct from the source so that
  // any write to it is visible.
  for (int mode : {0, 6, -1, 100}) EXPECT_EQ(CombineRgn(d.get(), a.get(), a.get(), mode), ERROR) << mode;
  EXPECT_EQ(RegionRects(d.get()), (std::vector<RECT>{{10, 10, 12, 12}}));
}

// ---------------------------------------------------------------------------------------------
// Rectangles

TEST_F(RegionTest, RectRegionsNormaliseAndExcludeRightAndBottom) {
  struct Case {
    RECT in;
    std::vector<RECT> want;
  };
  // The want column is the exact rectangle list: inverted corners are swapped per axis, a box with
  // no width or no height gives no rectangles, and the last row spans the whole int range, where
  // right - left no longer fits in an int.
  const Case cases[] = {
      {{0, 0, 3, 2}, {{0, 0, 3, 2}}},
      {{3, 2, 0, 0}, {{0, 0, 3, 2}}},
      {{3, 0, 0, 2}, {{0, 0, 3, 2}}},
      {{-5, -7, -1, -2}, {{-5, -7, -1, -2}}},
      {{4, 4, 4, 9}, {}},
      {{4, 4, 9, 4}, {}},
      {{0, 0, 0, 0}, {}},
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(RectTable({c.in}));
    Rgn r = Rect(c.in.left, c.in.top, c.in.right, c.in.bottom);
    ASSERT_TRUE(r);
    EXPECT_EQ(RegionRects(r.get()), c.want);
    RECT box;
    EXPECT_EQ(GetRgnBox(r.get(), &box), c.want.empty() ? NULLREGION : SIMPLEREGION);
    // An empty region must report an all-zero box, not the position of the degenerate input:
    // {4,4,4,9} is expected to give {0,0,0,0}.
    EXPECT_EQ(box, c.want.empty() ? RECT{} : c.want[0]);
    Rgn ind(CreateRectRgnIndirect(&c.in));
    EXPECT_TRUE(EqualRgn(ind.get(), r.get()));
  }
  // A 3x2 rectangle covers x 0 to 2 and y 0 to 1. Point (2,1) is therefore the last one inside,
  // while (3,1) and (2,2) sit on the excluded right and bottom edges.
  Rgn r = Rect(0, 0, 3, 2);
  EXPECT_TRUE(PtInRegion(r.get(), 0, 0));
  EXPECT_TRUE(PtInRegion(r.get(), 2, 1));
  EXPECT_FALSE(PtInRegion(r.get(), 3, 1));
  EXPECT_FALSE(PtInRegion(r.get(), 2, 2));
  EXPECT_FALSE(PtInRegion(r.get(), -1, 0));
  EXPECT_EQ(CreateRectRgnIndirect(nullptr), nullptr);
}

TEST_F(RegionTest, CreateRegionFromRectsTakesAnyOrderAndOverlap) {
  // The seed is fixed and the standard defines this generator's output, so each run sees the same
  // rectangles and a failure can be repeated.
  std::mt19937 rng(7);
  for (int iter = 0; iter < 200; ++iter) {
    std::vector<RECT> rects;
    const int n = int(rng() % 12);
    for (int i = 0; i < n; ++i) {
      // Gives -8 to 31, well within the model window of -10 to 49, so the bitmap never clips an
      // input. The four calls stand in a braced list, which is evaluated left to right, so the
      // order of the draws is fixed.
      auto c = [&] { return int(rng() % 40) - 8; };
      rects.push_back({c(), c(), c(), c()});  // inverted ones are normalised
    }
    Rgn r = FromRects(rects);
    ASSERT_TRUE(r);
    const Bitmap want = Bitmap::fromRects(-10, -10, 60, 60, rects);
    // Compares the whole rectangle list with the canonical bands, not just the covered pixels, so
    // a region with the right area but split or unmerged bands fails as well.
    EXPECT_EQ(RegionRects(r.get()), want.bands()) << "rects " << RectTable(rects);
  }
}

// ---------------------------------------------------------------------------------------------
// Ellipses and rounded rectangles

TEST_F(RegionTest, EllipseTenByFiveIsExact) {
  // The 10x5 box leaves 9x4 pixels. With the walk in region_model.h, a = 8 and b = 3, starting at
  // (8,1). The values 188, 324, 576 for left, diagonal and up choose left to (6,1); then 368, 144,
  // 324 choose the diagonal to (4,3). The outer rows thus have X = 4 and an inset of (8 - 4) / 2 =
  // 2, covering x 2 to 6, and the middle rows are full. The window starts at (-1,-1), so the
  // picture has a blank margin above and to the left.
  Rgn e(CreateEllipticRgn(0, 0, 10, 5));
  EXPECT_EQ(Rows(e.get(), -1, -1, 12, 7), (std::vector<std::string>{
                                              "............",
                                              "...#####....",
                                              ".#########..",
                                              ".#########..",
                                              "...#####....",
                                              "............",
                                              "............",
                                          }));
  EXPECT_EQ(Type(e.get()), COMPLEXREGION);
  // Inverted corners give the same region.
  Rgn inv(CreateEllipticRgn(10, 5, 0, 0));
  EXPECT_TRUE(EqualRgn(e.get(), inv.get()));
  RECT box{0, 0, 10, 5};
  Rgn ind(CreateEllipticRgnIndirect(&box));
  EXPECT_TRUE(EqualRgn(e.get(), ind.get()));
}

TEST_F(RegionTest, SmallEllipsesAndDegenerateBoxes) {
  struct Case {
    RECT box;
    std::vector<RECT> want;
  };
  // The shape occupies the box less one column and one row. A box side of 0 or 1 therefore leaves
  // nothing, a 2x2 box leaves the single pixel {0,0,1,1}, and a 2x5 box leaves a straight column 1
  // pixel wide and 4 high.
  const Case cases[] = {
      {{0, 0, 1, 1}, {}},
      {{0, 0, 1, 50}, {}},
      {{0, 0, 50, 1}, {}},
      {{5, 5, 5, 5}, {}},
      {{0, 0, 0, 9}, {}},
      {{0, 0, 2, 2}, {{0, 0, 1, 1}}},
      {{3, 4, 5, 6}, {{3, 4, 4, 5}}},
      {{0, 0, 2, 5}, {{0, 0, 1, 4}}},
      {{0, 0, 3, 3}, {{0, 0, 2, 2}}},
      // 3x3 pixels: from (2, 0) the walk's diagonal lands on the top centre, where F = 0, so
      // the corners stay out; 5x5: the corners are cut as well.
      {{0, 0, 4, 4}, {{1, 0, 2, 1}, {0, 1, 3, 2}, {1, 2, 2, 3}}},
      {{0, 0, 6, 6}, {{1, 0, 4, 1}, {0, 1, 5, 4}, {1, 4, 4, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(RectTable({c.box}));
    Rgn e(CreateEllipticRgn(c.box.left, c.box.top, c.box.right, c.box.bottom));
    ASSERT_TRUE(e);
    EXPECT_EQ(RegionRects(e.get()), c.want) << RectTable(RegionRects(e.get()));
  }
}

// Symmetric about both axes of the reduced box, inside it, one span per row, and matching the
// model pixel for pixel.
void CheckCurve(HRGN rgn, const Bitmap& model, const RECT& box, const std::string& what) {
  // For a box with no width or height these are -1, so the loops below do not run and only the
  // final comparison with the model is left to judge the region.
  const int W = box.right - box.left - 1, H = box.bottom - box.top - 1;
  bool outside = false;
  const Bitmap got = Bitmap::fromRegion(model.x0(), model.y0(), model.width(), model.height(), rgn, &outside);
  // Pixels beyond the window are dropped by the bitmap, so without this check a region reaching
  // too far could still equal the model. A failing ASSERT returns from CheckCurve only; the
  // calling test goes on to its next shape.
  ASSERT_FALSE(outside) << what << ": the region leaves the test window";
  RECT bb;
  if (GetRgnBox(rgn, &bb) != NULLREGION) {
    EXPECT_GE(bb.left, box.left) << what;
    EXPECT_GE(bb.top, box.top) << what;
    EXPECT_LE(bb.right, box.left + W) << what;
    EXPECT_LE(bb.bottom, box.top + H) << what;
  }
  for (int y = box.top; y < box.top + H; ++y) {
    int spans = 0;
    for (int x = box.left; x < box.left + W; ++x) {
      // A span begins at a covered pixel whose left neighbour is not covered, so counting those
      // pixels counts the spans of the row.
      if (got.get(x, y) && !got.get(x - 1, y)) ++spans;
      // Mirrors the pixel about the centre of the reduced box. With box.left = -7 and W = 9 the
      // columns are -7 to 1, and x = -7 gives mx = -14 + 9 - 1 + 7 = 1, the opposite end.
      const int mx = 2 * box.left + W - 1 - x, my = 2 * box.top + H - 1 - y;
      ASSERT_EQ(got.get(x, y), got.get(mx, y)) << what << ": not symmetric left-right at " << x << "," << y;
      ASSERT_EQ(got.get(x, y), got.get(x, my)) << what << ": not symmetric top-bottom at " << x << "," << y;
    }
    ASSERT_LE(spans, 1) << what << ": row " << y << " has " << spans << " spans\n" << got.picture();
  }
  // Compares the whole window, which also catches pixels inside the window but outside the box.
  // The symmetry and span checks come first because their messages say more about what went wrong
  // than two pictures do.
  EXPECT_TRUE(got == model) << what << "\ngot:\n" << got.picture() << "want:\n" << model.picture();
}

TEST_F(RegionTest, EllipsesFollowTheResidualWalk) {
  for (int w = 0; w <= 34; ++w)
    for (int h = 0; h <= 34; h += (h < 12 ? 1 : 5)) {
      // The three origins put the shape at zero, across the y axis and at coordinates that are
      // mostly negative, where a division that rounds towards zero would give a different result.
      // The largest box reaches from -20 to 34 overall, inside the model window of -25 to 39.
      for (auto [l, t] : {std::pair{0, 0}, std::pair{-7, 3}, std::pair{-20, -20}}) {
        const RECT box{l, t, l + w, t + h};
        Rgn e(CreateEllipticRgn(box.left, box.top, box.right, box.bottom));
        ASSERT_TRUE(e);
        const Bitmap model = EllipseModel(box.left, box.top, box.right, box.bottom, -25, -25, 65, 65);
        CheckCurve(e.get(), model, box, "ellipse " + RectTable({box}));
      }
    }
}

TEST_F(RegionTest, EllipseAreaIsCloseToTheTrueEllipse) {
  const int sizes[][2] = {{11, 11}, {12, 40}, {40, 12}, {118, 26}, {100, 100}, {333, 77}, {1000, 999}};
  for (auto [w, h] : sizes) {
    Rgn e(CreateEllipticRgn(0, 0, w, h));
    double area = 0;
    for (const RECT& r : RegionRects(e.get())) area += double(r.right - r.left) * (r.bottom - r.top);
    // The area of an ellipse with axes w - 1 and h - 1, the size of the reduced box. For 118x26
    // this is pi * 117 * 25 / 4, about 2297 pixels. The 5% tolerance leaves room for whole pixels
    // on small shapes; the test is a check that does not depend on the walk model.
    const double want = M_PI * (w - 1) * (h - 1) / 4;
    EXPECT_NEAR(area / want, 1.0, 0.05) << w << "x" << h << ": area " << area << ", ellipse " << want;
  }
}

TEST_F(RegionTest, FarAndWideEllipses) {
  // Coordinates near the ends of the int range must not overflow the row arithmetic.
  Rgn wide(CreateEllipticRgn(INT_MIN, 0, INT_MAX, 6));
  ASSERT_TRUE(wide);
  const auto rects = RegionRects(wide.get());
  ASSERT_FALSE(rects.empty());
  for (const RECT& r : rects) {
    // Each row must be as far from the left edge of the box as from its reduced right edge,
    // INT_MAX - 1. The sums are done in 64 bits because r.left - INT_MIN does not fit in an int
    // once r.left is 0 or more.
    EXPECT_EQ(std::int64_t(r.left) - INT_MIN, std::int64_t(INT_MAX) - 1 - r.right) << RectTable(rects);
  }
  RECT box;
  GetRgnBox(wide.get(), &box);
  EXPECT_EQ(box.left, INT_MIN);
  EXPECT_EQ(box.right, INT_MAX - 1);
  EXPECT_EQ(box.bottom, 5);
  Rgn far(CreateEllipticRgn(INT_MAX - 10, INT_MAX - 5, INT_MAX, INT_MAX));
  Rgn near(CreateEllipticRgn(0, 0, 10, 5));
  ASSERT_TRUE(far);
  // The far ellipse has the same 10x5 box moved to the end of the int range, so building a shape
  // there and moving a finished one there must agree. The offset itself stays in range because the
  // reduced shape ends at x = 9 and y = 4.
  ASSERT_EQ(OffsetRgn(near.get(), INT_MAX - 10, INT_MAX - 5), COMPLEXREGION);
  EXPECT_TRUE(EqualRgn(far.get(), near.get()));
  // A box taller than the row limit fails cleanly rather than taking seconds; small corners on
  // such a box are fine, since only the corner rows are built one by one.
  EXPECT_EQ(CreateEllipticRgn(0, INT_MIN, 10, INT_MAX), nullptr);
  Rgn tall(CreateRoundRectRgn(0, INT_MIN, 10, INT_MAX, 5, 5));
  ASSERT_TRUE(tall);
  const auto tallRects = RegionRects(tall.get());
  // A 5x5 corner has row insets 1, 0, 0, 0, 1, so only the first and last rows of the shape are
  // narrower than the rest. All rows between them merge into one rectangle, which leaves three in
  // total. The reduced box ends at INT_MAX - 1, so the last row starts at INT_MAX - 2.
  ASSERT_EQ(tallRects.size(), 3u) << RectTable(tallRects);
  EXPECT_EQ(tallRects[0], (RECT{1, INT_MIN, 8, INT_MIN + 1})) << RectTable(tallRects);
  EXPECT_EQ(tallRects[1], (RECT{0, INT_MIN + 1, 9, INT_MAX - 2})) << RectTable(tallRects);
  EXPECT_EQ(tallRects[2], (RECT{1, INT_MAX - 2, 8, INT_MAX - 1})) << RectTable(tallRects);
}

// Boxes far larger than any test window, row by row against the walk: flat and tall ones, where
// a row's span jumps by thousands of pixels, wide corners on a tall box and tall corners on a
// wide one, at negative and inverted coordinates.
TEST_F(RegionTest, HugeBoxesFollowTheWalk) {
  struct Case {
    int l, t, w, h, ew, eh;  // ew == 0: an ellipse
  };
  const Case cases[] = {
      {0, 0, 100001, 7, 0, 0},
      {-5000, 3, 7, 100000, 0, 0},
      {-30000, -20000, 20001, 20000, 0, 0},
      {0, -9, 300000, 40, 0, 0},
      {7, 7, 40, 300000, 0, 0},
      {-100, -100, 60000, 900, 50001, 77},
      {-3, 0, 900, 60000, 13, 40000},
      {0, 0, 100000, 50000, 99999, 49999},
  };
  for (const Case& c : cases) {
    for (bool inverted : {false, true}) {
      const int r = c.l + c.w, b = c.t + c.h;
      // The inverted run swaps both corner points and, for round rectangles, negates the corner
      // width as well. It is compared with the same want list as the plain run.
      Rgn rgn(c.ew == 0 ? (inverted ? CreateEllipticRgn(r, b, c.l, c.t) : CreateEllipticRgn(c.l, c.t, r, b))
                        : (inverted ? CreateRoundRectRgn(r, b, c.l, c.t, -c.ew, c.eh)
                                    : CreateRoundRectRgn(c.l, c.t, r, b, c.ew, c.eh)));
      ASSERT_TRUE(rgn);
      const long long W = c.w - 1, H = c.h - 1;
      // The corner ellipse is limited to the reduced box; an ellipse is treated as a corner that
      // fills it completely. The sizes in the table are positive, so no absolute value is needed
      // here, unlike in RoundRectModel.
      const long long a = c.ew == 0 ? W : std::min<long long>(c.ew, W),
                      bb = c.ew == 0 ? H : std::min<long long>(c.eh, H);
      const std::vector<long long> corner = region_model::EllipseWalkRows(a, bb);
      std::vector<RECT> want;
      for (long long y = 0; y < H; ++y) {
        // Maps a row of the box to a row of the corner ellipse: the first bb / 2 rows map
        // directly, the last bb / 2 shift up by H - bb, and -1 marks the full-width rows between.
        // With H = 899 and bb = 77, rows 0 to 37 are used as they are, row 861 becomes 39, and
        // corner row 38 is not needed because the middle row of an odd height is full width.
        const long long cy = y < bb / 2 ? y : y >= H - bb / 2 ? y - (H - bb) : -1;
        const long long inset = cy < 0 ? 0 : (a - 1 - corner[std::size_t(cy)]) / 2;
        const RECT row{int(c.l + inset), int(c.t + y), int(c.l + W - inset), int(c.t + y + 1)};
        // Neighbouring rows with the same span are joined, which gives the canonical banded list
        // that RegionRects is compared with. Without this each row would remain a separate
        // rectangle and the comparison would fail.
        if (!want.empty() && want.back().left == row.left && want.back().right == row.right)
          want.back().bottom = row.bottom;
        else
          want.push_back(row);
      }
      const std::vector<RECT> got = RegionRects(rgn.get());
      // Tall cases can hold thousands of rectangles, so the message quotes only the first 12 of
      // each list. The std::min keeps the iterator in range when a list is shorter.
      EXPECT_EQ(got, want) << (c.ew == 0 ? "ellipse " : "round rect ") << RectTable({{c.l, c.t, r, b}})
                           << " corner " << c.ew << "x" << c.eh << (inverted ? " inverted" : "") << "\ngot  "
                           << RectTable(std::vector<RECT>(
                                  got.begin(), got.begin() + std::min<std::size_t>(got.size(), 12)))
                           << "\nwant "
                           << RectTable(std::vector<RECT>(
                                  want.begin(), want.begin() + std::min<std::size_t>(want.size(), 12)));
    }
  }
}

TEST_F(RegionTest, RoundRectsMatchTheSlidEllipse) {
  for (int w = 0; w <= 22; w += 1)
    for (int h = 0; h <= 22; h += 3)
      for (int ew : {0, 1, 2, 3, 5, 8, 25, -6})
        for (int eh : {0, 2, 4, 7, 25, -3}) {
          // The largest box reaches x = 19 and y = 24, inside the model window of -10 to 29. The
          // corner sizes in the loops include zero, one, negative values and 25, which is larger
          // than any box here and so tests the limiting to the box.
          const RECT box{-3, 2, -3 + w, 2 + h};
          Rgn rr(CreateRoundRectRgn(box.left, box.top, box.right, box.bottom, ew, eh));
          ASSERT_TRUE(rr);
          const Bitmap model =
              RoundRectModel(box.left, box.top, box.right, box.bottom, ew, eh, -10, -10, 40, 40);
          CheckCurve(
              rr.get(), model, box,
              "round rect " + RectTable({box}) + " corner " + std::to_string(ew) + "x" + std::to_string(eh));
        }
}

TEST_F(RegionTest, RoundRectSpecialCorners) {
  // The last box is one pixel wide, so its reduced width is 0 and each shape built from it is
  // empty. The comparisons then check that the ellipse, the round rectangle and the plain
  // rectangle agree on being empty too.
  const RECT boxes[] = {{0, 0, 10, 5}, {0, 0, 118, 26}, {-4, 7, 31, 19}, {5, 5, 6, 30}};
  for (const RECT& b : boxes) {
    SCOPED_TRACE(RectTable({b}));
    const int w = b.right - b.left, h = b.bottom - b.top;
    Rgn ellipse(CreateEllipticRgn(b.left, b.top, b.right, b.bottom));
    Rgn reduced = Rect(b.left, b.top, b.right - 1, b.bottom - 1);
    // A corner as large as the box, or larger, is the ellipse.
    for (auto [ew, eh] :
         {std::pair{w, h}, std::pair{w + 5, h + 100}, std::pair{-w, -h}, std::pair{INT_MAX, INT_MIN}}) {
      // The pair INT_MAX and INT_MIN matters because the magnitude of INT_MIN does not fit in an
      // int, so a corner size negated in 32 bits would overflow.
      Rgn rr(CreateRoundRectRgn(b.left, b.top, b.right, b.bottom, ew, eh));
      EXPECT_TRUE(EqualRgn(rr.get(), ellipse.get())) << ew << "x" << eh;
    }
    // Negative corner sizes act as positive ones.
    Rgn pos(CreateRoundRectRgn(b.left, b.top, b.right, b.bottom, 6, 4));
    Rgn neg(CreateRoundRectRgn(b.left, b.top, b.right, b.bottom, -6, -4));
    EXPECT_TRUE(EqualRgn(pos.get(), neg.get()));
    // No corner, or a one-pixel corner: the box less its right column and bottom row.
    for (auto [ew, eh] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{0, 9}, std::pair{9, 1}}) {
      // A 9x1 corner is a single full row of 9 pixels, and sliding that over the box covers each
      // pixel, so nothing is cut off. A zero in either dimension means there is no corner at all.
      Rgn rr(CreateRoundRectRgn(b.left, b.top, b.right, b.bottom, ew, eh));
      EXPECT_TRUE(EqualRgn(rr.get(), reduced.get())) << ew << "x" << eh;
    }
  }
  // The reduced box is 29x11 and the 9x9 corner has row insets 3, 1, 1 and then 0. Row 0 therefore
  // covers x 3 to 25, which is 29 - 2 * 3 = 23 pixels, and the last column and row of the picture
  // stay empty.
  Rgn hint(CreateRoundRectRgn(0, 0, 30, 12, 9, 9));
  EXPECT_EQ(Rows(hint.get(), 0, 0, 30, 12), (std::vector<std::string>{
                                                "...#######################....",
                                                ".###########################..",
                                                ".###########################..",
                                                "#############################.",
                                                "#############################.",
                                                "#############################.",
                                                "#############################.",
                                                "#############################.",
                                                ".###########################..",
                                                ".###########################..",
                                                "...#######################....",
                                                "..............................",
                                            }));
}

// ---------------------------------------------------------------------------------------------
// Algebra

std::vector<RECT> RandomRects(std::mt19937& rng, int maxCount) {
  std::vector<RECT> rects;
  // The count runs from 0 to maxCount inclusive, so empty regions turn up among the random inputs.
  const int n = int(rng() % (maxCount + 1));
  for (int i = 0; i < n; ++i) {
    // Left and top lie in -6 to 29 and each side is 1 to 14 long, so no rectangle is empty or
    // inverted and none goes past 43. Callers depend on this when they use a model window of -10
    // to 49.
    const int l = int(rng() % 36) - 6, t = int(rng() % 36) - 6;
    rects.push_back({l, t, l + 1 + int(rng() % 14), t + 1 + int(rng() % 14)});
  }
  return rects;
}

// Says whether a pixel is covered after the operation, given its state in each operand. RGN_DIFF
// keeps a without b, so operand order matters there. RGN_COPY takes the default branch and ignores
// b.
bool ModelOp(int mode, bool a, bool b) {
  switch (mode) {
    case RGN_AND:
      return a && b;
    case RGN_OR:
      return a || b;
    case RGN_XOR:
      return a != b;
    case RGN_DIFF:
      return a && !b;
    default:
      return a;
  }
}

const char* ModeName(int mode) {
  static const char* names[] = {"?", "RGN_AND", "RGN_OR", "RGN_XOR", "RGN_DIFF", "RGN_COPY"};
  // Indexed directly by the mode without a range check, so callers must pass a value from 0 to 5.
  return names[mode];
}

TEST_F(RegionTest, CombineMatchesTheBitmapModelInEveryMode) {
  constexpr int X0 = -10, Y0 = -10, N = 60;
  for (int mode = RGN_AND; mode <= RGN_COPY; ++mode) {
    // Each mode has its own seed, so adding or changing one mode does not alter the inputs that
    // the others see.
    std::mt19937 rng(1000 + mode);
    for (int iter = 0; iter < 300; ++iter) {
      const std::vector<RECT> ra = RandomRects(rng, 8), rb = RandomRects(rng, 8);
      const Bitmap ma = Bitmap::fromRects(X0, Y0, N, N, ra), mb = Bitmap::fromRects(X0, Y0, N, N, rb);
      const Bitmap want = ma.combine(mb, [&](bool a, bool b) { return ModelOp(mode, a, b); });
      const std::string inputs =
          std::string(ModeName(mode)) + "\n  a = " + RectTable(ra) + "\n  b = " + RectTable(rb);
      // Into a third region, and into each operand.
      for (int into = 0; into < 3; ++into) {
        // All three regions are rebuilt for each destination, because combining into a or b
        // overwrites an operand that the next round needs. The separate destination starts with a
        // rectangle outside the model window, so old content left behind would show in the exact
        // comparison.
        Rgn a = FromRects(ra), b = FromRects(rb), d = Rect(100, 100, 120, 130);
        HRGN dst = into == 0 ? d.get() : into == 1 ? a.get() : b.get();
        const int type = CombineRgn(dst, a.get(), b.get(), mode);
        EXPECT_EQ(type, ExpectedType(want)) << inputs;
        EXPECT_EQ(RegionRects(dst), want.bands()) << inputs << "\n  into "
                                                  << (into == 0   ? "a third region"
                                                      : into == 1 ? "a"
                                                                  : "b")
                                                  << "\n  got " << RectTable(RegionRects(dst));
        // Ends the test at the first failing input, so the log shows one reproducible case instead
        // of hundreds that probably share a cause.
        if (HasFailure()) return;
      }
    }
  }
}

TEST_F(RegionTest, CombineWithItself) {
  std::mt19937 rng(5);
  for (int iter = 0; iter < 50; ++iter) {
    const auto rects = RandomRects(rng, 6);
    const Bitmap m = Bitmap::fromRects(-10, -10, 60, 60, rects);
    for (int mode = RGN_AND; mode <= RGN_COPY; ++mode) {
      Rgn a = FromRects(rects);
      const int type = CombineRgn(a.get(), a.get(), a.get(), mode);
      // A set combined with itself is unchanged by AND, OR and COPY and becomes empty under XOR
      // and DIFF. Source and destination are all one handle here, so an implementation that
      // cleared the destination before reading the sources would lose the data.
      const bool keeps = mode == RGN_AND || mode == RGN_OR || mode == RGN_COPY;
      EXPECT_EQ(RegionRects(a.get()), keeps ? m.bands() : std::vector<RECT>{})
          << ModeName(mode) << " of a = " << RectTable(rects) << " with itself";
      EXPECT_EQ(type, keeps ? ExpectedType(m) : NULLREGION);
    }
  }
}

TEST_F(RegionTest, ShadowOfTheHintShapesLiesOutsideTheShape) {
  // The shape moved 2 left and 2 down, less the shape: disjoint from the shape, and together
  // with it the union of shape and moved shape.
  auto check = [&](HRGN shape) {
    Rgn shadow(CreateRectRgn(0, 0, 0, 0));
    // Passing null as the second source is allowed for RGN_COPY. The copy matters because shape is
    // used again below, so the offset must act on the copy and not on the caller's region.
    ASSERT_NE(CombineRgn(shadow.get(), shape, nullptr, RGN_COPY), ERROR);
    Rgn moved(CreateRectRgn(0, 0, 0, 0));
    CombineRgn(moved.get(), shape, nullptr, RGN_COPY);
    OffsetRgn(moved.get(), -2, 2);
    OffsetRgn(shadow.get(), -2, 2);
    CombineRgn(shadow.get(), shadow.get(), shape, RGN_DIFF);
    Rgn both(CreateRectRgn(0, 0, 0, 0));
    // These checks pin the result from both sides: an empty AND proves that no shape pixel is left
    // in the shadow, and the OR matching want proves that no pixel of the moved shape was lost
    // beyond those under the shape.
    EXPECT_EQ(CombineRgn(both.get(), shadow.get(), shape, RGN_AND), NULLREGION);
    CombineRgn(both.get(), shadow.get(), shape, RGN_OR);
    Rgn want(CreateRectRgn(0, 0, 0, 0));
    CombineRgn(want.get(), moved.get(), shape, RGN_OR);
    EXPECT_TRUE(EqualRgn(both.get(), want.get()));
  };
  Rgn e(CreateEllipticRgn(0, 0, 118, 26));
  check(e.get());
  Rgn rr(CreateRoundRectRgn(0, 0, 118, 26, 25, 25));
  check(rr.get());
  // Two 78-wide ellipses set 40 apart overlap in the middle, giving an outline with notches at top
  // and bottom where they meet. This tries the subtraction on a shape that is not convex.
  Rgn lobes(CreateEllipticRgn(0, 0, 78, 26)), right(CreateEllipticRgn(40, 0, 118, 26));
  ASSERT_EQ(CombineRgn(lobes.get(), lobes.get(), right.get(), RGN_OR), COMPLEXREGION);
  check(lobes.get());
}

// ---------------------------------------------------------------------------------------------
// Queries and edits

TEST_F(RegionTest, OffsetMovesEveryRectangle) {
  std::mt19937 rng(11);
  for (int iter = 0; iter < 100; ++iter) {
    const auto rects = RandomRects(rng, 7);
    Rgn r = FromRects(rects);
    const int dx = int(rng() % 21) - 10, dy = int(rng() % 21) - 10;
    // Moving a region keeps the order of its bands and spans, so shifting each rectangle of the
    // earlier list gives the exact list expected afterwards, with no sorting or merging.
    auto want = RegionRects(r.get());
    for (RECT& rc : want) rc = {rc.left + dx, rc.top + dy, rc.right + dx, rc.bottom + dy};
    const int type = OffsetRgn(r.get(), dx, dy);
    EXPECT_EQ(type, want.empty() ? NULLREGION : want.size() == 1 ? SIMPLEREGION : COMPLEXREGION);
    EXPECT_EQ(RegionRects(r.get()), want) << RectTable(rects) << " by " << dx << "," << dy;
  }
  // An empty region stays empty with an all-zero box.
  Rgn empty = Rect(5, 5, 5, 5);
  EXPECT_EQ(OffsetRgn(empty.get(), 7, 9), NULLREGION);
  RECT box{1, 1, 1, 1};
  EXPECT_EQ(GetRgnBox(empty.get(), &box), NULLREGION);
  EXPECT_EQ(box, RECT{});
  // A move past the coordinate range fails and leaves the region.
  Rgn r = Rect(0, 0, 10, 10);
  // The right edge, 10, would become 10 + INT_MAX and overflow, so the whole move must be refused.
  // The next move, by INT_MIN, just fits because the top edge is 0; after it there is no room for
  // one more step up. The final comparison shows that neither failed move changed anything.
  EXPECT_EQ(OffsetRgn(r.get(), INT_MAX, 0), ERROR);
  EXPECT_EQ(OffsetRgn(r.get(), 0, INT_MIN), SIMPLEREGION);
  EXPECT_EQ(OffsetRgn(r.get(), 0, -1), ERROR);
  EXPECT_EQ(RegionRects(r.get()), (std::vector<RECT>{{0, INT_MIN, 10, INT_MIN + 10}}));
}

TEST_F(RegionTest, PointAndRectangleTestsMatchTheModel) {
  std::mt19937 rng(13);
  for (int iter = 0; iter < 60; ++iter) {
    const auto rects = RandomRects(rng, 6);
    const Bitmap m = Bitmap::fromRects(-10, -10, 60, 60, rects);
    Rgn r = FromRects(rects);
    // The random rectangles cover at most -6 to 42, so this range also probes a border of
    // uncovered points on each side.
    for (int y = -8; y < 45; y += 1)
      for (int x = -8; x < 45; x += 1) ASSERT_EQ(PtInRegion(r.get(), x, y), m.get(x, y)) << RectTable(rects);
    for (int k = 0; k < 40; ++k) {
      // The query corners are drawn independently, so inverted and empty queries occur. The model
      // swaps inverted corners and gives no pixels for an empty query, so the region call is held
      // to the same answers.
      RECT q{int(rng() % 50) - 8, int(rng() % 50) - 8, int(rng() % 50) - 8, int(rng() % 50) - 8};
      Bitmap qm = Bitmap::fromRects(-10, -10, 60, 60, {q});
      // The rectangle meets the region when at least one pixel belongs to both. Merely touching an
      // excluded right or bottom edge does not count.
      const bool want = !qm.combine(m, [](bool a, bool b) { return a && b; }).empty();
      ASSERT_EQ(RectInRegion(r.get(), &q), want) << RectTable(rects) << " query " << RectTable({q});
    }
    RECT box;
    const int type = GetRgnBox(r.get(), &box);
    EXPECT_EQ(type, ExpectedType(m));
    EXPECT_EQ(box, m.bounds());
  }
  Rgn r = Rect(0, 0, 5, 5);
  EXPECT_FALSE(RectInRegion(r.get(), nullptr));
  EXPECT_EQ(GetRgnBox(r.get(), nullptr), ERROR);
}

TEST_F(RegionTest, EqualityIsByArea) {
  // The same pixels built in different ways compare equal; empty regions are all equal.
  Rgn a = FromRects({{0, 0, 10, 5}, {0, 5, 10, 10}});
  Rgn b = Rect(0, 0, 10, 10);
  // The two rectangles share column 5 and are listed right to left, yet together cover exactly the
  // 10x10 square, so equality must not depend on how a region was put together.
  Rgn c = FromRects({{5, 0, 10, 10}, {0, 0, 6, 10}});
  EXPECT_TRUE(EqualRgn(a.get(), b.get()));
  EXPECT_TRUE(EqualRgn(c.get(), b.get()));
  Rgn e1 = Rect(0, 0, 0, 0), e2 = Rect(50, 50, 50, 90), far = Rect(30, 30, 40, 40);
  EXPECT_TRUE(EqualRgn(e1.get(), e2.get()));
  // An empty result of an operation on far-away regions is the same empty region.
  ASSERT_EQ(CombineRgn(e2.get(), far.get(), b.get(), RGN_AND), NULLREGION);
  EXPECT_TRUE(EqualRgn(e1.get(), e2.get()));
  RECT box{1, 1, 1, 1};
  EXPECT_EQ(GetRgnBox(e2.get(), &box), NULLREGION);
  EXPECT_EQ(box, RECT{});
  EXPECT_FALSE(EqualRgn(e1.get(), b.get()));
  Rgn d = Rect(0, 0, 10, 11);
  EXPECT_FALSE(EqualRgn(d.get(), b.get()));
}

TEST_F(RegionTest, SetRectRgnReplacesTheArea) {
  Rgn r(CreateEllipticRgn(0, 0, 50, 50));
  // The corners are given inverted, and the target holds a curved region of many bands, so the
  // call must both normalise the input and discard all the old rectangles.
  ASSERT_TRUE(SetRectRgn(r.get(), 9, 8, 3, 2));
  EXPECT_EQ(RegionRects(r.get()), (std::vector<RECT>{{3, 2, 9, 8}}));
  ASSERT_TRUE(SetRectRgn(r.get(), 3, 3, 3, 10));
  EXPECT_EQ(Type(r.get()), NULLREGION);
}

// ---------------------------------------------------------------------------------------------
// Region data

std::vector<unsigned char> DataOf(HRGN rgn) {
  // The usual two calls: with no buffer the function returns the size needed, 32 bytes of header
  // plus 16 for each rectangle, and the second call fills a buffer of that size and returns the
  // same number.
  const DWORD n = GetRegionData(rgn, 0, nullptr);
  std::vector<unsigned char> buf(n);
  EXPECT_EQ(GetRegionData(rgn, n, reinterpret_cast<RGNDATA*>(buf.data())), n);
  return buf;
}

TEST_F(RegionTest, RegionDataLayout) {
  Rgn r = FromRects({{0, 0, 4, 2}, {6, 0, 9, 2}, {1, 2, 3, 5}});
  const DWORD n = GetRegionData(r.get(), 0, nullptr);
  ASSERT_EQ(n, 32u + 3 * 16);
  // The 8 extra bytes and the 0xEE filler act as a marker. They show that the refused call left
  // the start of the buffer alone and that the successful one stopped at byte n = 32 + 3 * 16 =
  // 80.
  std::vector<unsigned char> buf(n + 8, 0xEE);
  auto* data = reinterpret_cast<RGNDATA*>(buf.data());
  EXPECT_EQ(GetRegionData(r.get(), n - 1, data), 0u);
  EXPECT_EQ(buf[0], 0xEE) << "a too small buffer must stay untouched";
  // The buffer is declared 8 bytes larger than needed, and the result must still be the bytes
  // used, not the buffer size.
  EXPECT_EQ(GetRegionData(r.get(), n + 8, data), n);
  RGNDATAHEADER h;
  std::memcpy(&h, buf.data(), sizeof h);
  EXPECT_EQ(h.dwSize, 32u);
  EXPECT_EQ(h.iType, RDH_RECTANGLES);
  EXPECT_EQ(h.nCount, 3u);
  EXPECT_EQ(h.nRgnSize, 48u);
  EXPECT_EQ(h.rcBound, (RECT{0, 0, 9, 5}));
  RECT rects[3];
  std::memcpy(rects, buf.data() + 32, sizeof rects);
  EXPECT_EQ(rects[0], (RECT{0, 0, 4, 2}));
  EXPECT_EQ(rects[1], (RECT{6, 0, 9, 2}));
  EXPECT_EQ(rects[2], (RECT{1, 2, 3, 5}));
  EXPECT_EQ(buf[n], 0xEE) << "nothing written past the data";
  // An empty region is a bare header with a zero box.
  Rgn e = Rect(3, 3, 3, 3);
  const auto ed = DataOf(e.get());
  ASSERT_EQ(ed.size(), 32u);
  std::memcpy(&h, ed.data(), sizeof h);
  EXPECT_EQ(h.nCount, 0u);
  EXPECT_EQ(h.rcBound, RECT{});
}

TEST_F(RegionTest, RegionDataRoundTripGivesAnEqualIndependentRegion) {
  std::mt19937 rng(17);
  std::vector<Rgn> shapes;
  shapes.emplace_back(CreateEllipticRgn(0, 0, 118, 26));
  shapes.emplace_back(CreateRoundRectRgn(-5, -5, 60, 31, 25, 25));
  shapes.emplace_back(CreateRectRgn(0, 0, 0, 0));
  for (int i = 0; i < 60; ++i) shapes.push_back(FromRects(RandomRects(rng, 10)));
  for (const Rgn& s : shapes) {
    const auto data = DataOf(s.get());
    // An exactly sized heap copy, so reading past `size` would be caught by the sanitizers.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[data.size()]);
    std::memcpy(exact.get(), data.data(), data.size());
    Rgn copy(ExtCreateRegion(nullptr, DWORD(data.size()), reinterpret_cast<RGNDATA*>(exact.get())));
    ASSERT_TRUE(copy) << RectTable(RegionRects(s.get()));
    EXPECT_TRUE(EqualRgn(copy.get(), s.get())) << RectTable(RegionRects(s.get()));
    EXPECT_NE(copy.get(), s.get());
    OffsetRgn(copy.get(), 3, 3);
    const auto again = DataOf(s.get());
    // The data of the source is read again after the copy has moved. If the two handles shared
    // storage, the moved coordinates would show up here.
    EXPECT_EQ(again, data) << "changing the copy changed the original";
  }
}

TEST_F(RegionTest, MalformedRegionDataGivesNoRegion) {
  // Four 4-byte fields and a 16-byte rectangle give the 32 bytes that are copied in front of the
  // rectangles below, so the layout must stay as it is. rcBound is left zero in each case,
  // including the accepted ones with rectangles, so a bounding box that does not match is not a
  // reason to refuse the data.
  struct Header {
    DWORD dwSize = 32, iType = RDH_RECTANGLES, nCount = 0, nRgnSize = 0;
    RECT rcBound{};
  };
  struct Case {
    const char* what;
    Header h;
    std::vector<RECT> rects;
    int sizeDelta = 0;  // bytes added to (negative: removed from) the exact size
  };
  // All ones as rgnSize stands for the matching size, n * 16, so most cases need to name only the
  // field they break.
  auto hdr = [](DWORD n, DWORD dwSize = 32, DWORD iType = RDH_RECTANGLES, DWORD rgnSize = DWORD(-1)) {
    Header h;
    h.dwSize = dwSize;
    h.iType = iType;
    h.nCount = n;
    h.nRgnSize = rgnSize == DWORD(-1) ? n * 16 : rgnSize;
    return h;
  };
  // Each entry spoils one rule of the format. In the overflow case, 0x10000001 * 16 wraps to 16 in
  // 32 bits, which is just the size of the one rectangle supplied. A length check done in 32 bits
  // would accept it and then read far past the buffer.
  const Case bad[] = {
      {"header cut short", hdr(0), {}, -1},
      {"rectangle cut short", hdr(1), {{0, 0, 1, 1}}, -1},
      {"dwSize 40", hdr(0, 40), {}},
      {"dwSize 0", hdr(0, 0), {}},
      {"iType 0", hdr(0, 32, 0), {}},
      {"iType 2", hdr(0, 32, 2), {}},
      {"count past the size", hdr(3), {{0, 0, 1, 1}, {2, 0, 3, 1}}},
      {"count that overflows 32 bits", hdr(0x10000001u, 32, 1, 16), {{0, 0, 1, 1}}},
      {"count of all ones", hdr(0xFFFFFFFFu, 32, 1, 0), {{0, 0, 1, 1}}},
      {"nRgnSize past the size", hdr(1, 32, 1, 1000), {{0, 0, 1, 1}}},
      {"nRgnSize too small", hdr(2, 32, 1, 16), {{0, 0, 1, 1}, {2, 0, 3, 1}}},
      {"inverted rectangle", hdr(1), {{5, 0, 1, 1}}},
      {"upside-down rectangle", hdr(1), {{0, 5, 1, 1}}},
      {"bands out of order", hdr(2), {{0, 5, 1, 6}, {0, 0, 1, 1}}},
      {"overlapping bands", hdr(2), {{0, 0, 4, 4}, {0, 2, 4, 6}}},
      {"x out of order in a band", hdr(2), {{5, 0, 6, 1}, {0, 0, 1, 1}}},
      {"overlap in a band", hdr(2), {{0, 0, 4, 1}, {3, 0, 6, 1}}},
      {"band with two bottoms", hdr(2), {{0, 0, 4, 1}, {5, 0, 6, 2}}},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.what);
    const std::size_t exact = 32 + c.rects.size() * 16;
    const std::size_t size = std::size_t(std::int64_t(exact) + c.sizeDelta);
    // The buffer is allocated at the exact size passed to the call, so a memory checker can notice
    // a read of even one byte past a shortened input. The complete data is put together in full
    // first, and only the first size bytes are copied over.
    std::unique_ptr<unsigned char[]> buf(new unsigned char[std::max<std::size_t>(size, 1)]);
    std::vector<unsigned char> full(exact);
    std::memcpy(full.data(), &c.h, 32);
    if (!c.rects.empty()) std::memcpy(full.data() + 32, c.rects.data(), c.rects.size() * 16);
    std::memcpy(buf.get(), full.data(), size);
    HRGN r = ExtCreateRegion(nullptr, DWORD(size), reinterpret_cast<RGNDATA*>(buf.get()));
    EXPECT_EQ(r, nullptr);
    // The check above does not stop the test, so if a case were wrongly accepted this frees the
    // region and keeps the leak check from adding a second failure.
    DeleteObject(r);
  }
  // Well-formed neighbours of the cases above are accepted.
  const Case good[] = {
      {"touching in a band", hdr(2), {{0, 0, 4, 1}, {4, 0, 6, 1}}},
      {"touching bands", hdr(2), {{0, 0, 4, 1}, {0, 1, 4, 2}}},
      {"nRgnSize zero", hdr(1, 32, 1, 0), {{0, 0, 1, 1}}},
      {"empty rectangle", hdr(2), {{0, 0, 4, 1}, {9, 9, 9, 12}}},
      {"slack at the end", hdr(1), {{0, 0, 1, 1}}, 7},
      {"no rectangles", hdr(0), {}},
  };
  for (const Case& c : good) {
    SCOPED_TRACE(c.what);
    const std::size_t exact = 32 + c.rects.size() * 16, size = exact + std::size_t(c.sizeDelta);
    std::vector<unsigned char> buf(size);
    std::memcpy(buf.data(), &c.h, 32);
    if (!c.rects.empty()) std::memcpy(buf.data() + 32, c.rects.data(), c.rects.size() * 16);
    Rgn r(ExtCreateRegion(nullptr, DWORD(size), reinterpret_cast<RGNDATA*>(buf.data())));
    ASSERT_TRUE(r);
    // Accepted input need not be canonical, but the resulting region must be. The rectangles
    // {0,0,4,1} and {4,0,6,1} come back as {0,0,6,1}, two equal touching bands become one, and an
    // empty rectangle disappears.
    EXPECT_EQ(RegionRects(r.get()), Bitmap::fromRects(-10, -10, 40, 40, c.rects).bands());
  }
  // No data, too short a size, and any transformation.
  Rgn src = Rect(0, 0, 3, 3);
  auto data = DataOf(src.get());
  const auto* rd = reinterpret_cast<const RGNDATA*>(data.data());
  EXPECT_EQ(ExtCreateRegion(nullptr, 48, nullptr), nullptr);
  EXPECT_EQ(ExtCreateRegion(nullptr, 0, rd), nullptr);
  EXPECT_EQ(ExtCreateRegion(nullptr, 31, rd), nullptr);
  // Even a transformation that would change nothing is refused, so the test fixes the rule that
  // the first argument has to be null.
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  EXPECT_EQ(ExtCreateRegion(reinterpret_cast<const XFORM*>(identity), DWORD(data.size()), rd), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The invariant checker that debug builds run after every region operation

// A pixman region holding exactly the given boxes and extents, bypassing pixman's own operations.
struct RawRegion {
  pixman_region32_t r;
  RawRegion(const std::vector<pixman_box32_t>& boxes, pixman_box32_t extents) {
    pixman_region32_init(&r);
    // pixman keeps a lone rectangle in the extents, with a null data pointer and no box array. The
    // extents are overwritten at the end of the constructor, so a one-rectangle case must pass the
    // same values for both.
    if (boxes.size() == 1) {
      r.extents = boxes[0];
      r.data = nullptr;
    } else if (!boxes.empty()) {
      // pixman expects the boxes directly after the data header in one block, hence the combined
      // size here and the copy to d + 1. The block comes from malloc because pixman_region32_fini
      // releases it with free, which it does only when the size field is not zero.
      auto* d = static_cast<pixman_region32_data_t*>(
          std::malloc(sizeof(pixman_region32_data_t) + boxes.size() * sizeof(pixman_box32_t)));
      d->size = long(boxes.size());
      d->numRects = long(boxes.size());
      std::memcpy(d + 1, boxes.data(), boxes.size() * sizeof(pixman_box32_t));
      r.data = d;
    }
    r.extents = extents;
  }
  ~RawRegion() { pixman_region32_fini(&r); }
};

TEST(RegionInvariants, CheckerRejectsEveryBrokenForm) {
  struct Case {
    const char* what;
    std::vector<pixman_box32_t> boxes;
    pixman_box32_t extents;
  };
  // Each entry breaks one rule of the stored form, which is stricter than what ExtCreateRegion
  // takes: spans that touch are accepted there and merged, but are an error here. In the
  // uncoalesced case both bands have spans 0-2 and 4-6 and meet at y = 2, so they should be a
  // single band.
  const Case bad[] = {
      {"empty rectangle", {{0, 0, 0, 2}, {3, 0, 5, 2}}, {0, 0, 5, 2}},
      {"touching in a band", {{0, 0, 2, 2}, {2, 0, 5, 2}}, {0, 0, 5, 2}},
      {"overlapping in a band", {{0, 0, 3, 2}, {2, 0, 5, 2}}, {0, 0, 5, 2}},
      {"unsorted in a band", {{4, 0, 5, 2}, {0, 0, 2, 2}}, {0, 0, 5, 2}},
      {"two bottoms in a band", {{0, 0, 2, 2}, {3, 0, 5, 3}}, {0, 0, 5, 3}},
      {"overlapping bands", {{0, 0, 2, 2}, {0, 1, 2, 3}}, {0, 0, 2, 3}},
      {"bands out of order", {{0, 4, 2, 5}, {0, 0, 2, 2}}, {0, 0, 2, 5}},
      {"uncoalesced bands", {{0, 0, 2, 2}, {4, 0, 6, 2}, {0, 2, 2, 3}, {4, 2, 6, 3}}, {0, 0, 6, 3}},
      {"extents too large", {{0, 0, 2, 2}, {4, 0, 6, 2}}, {0, 0, 7, 2}},
      {"extents too small", {{0, 0, 2, 2}, {4, 0, 6, 2}}, {0, 0, 6, 1}},
      {"empty with extents", {}, {3, 3, 3, 3}},
  };
  for (const Case& c : bad) {
    RawRegion raw(c.boxes, c.extents);
    std::string why;
    EXPECT_FALSE(gdi::detail::RegionWellFormed(raw.r, &why)) << c.what;
    // A rejection must also give a reason, since that text is what a maintainer has to go on when
    // a check fails.
    EXPECT_FALSE(why.empty()) << c.what;
  }
  // These sit close to the rejected forms. Bands with equal spans are fine when a gap separates
  // them, here y 2 to 3, and bands that touch are fine when their spans differ, since neither pair
  // can be merged.
  const Case good[] = {
      {"empty", {}, {0, 0, 0, 0}},
      {"one rectangle", {{1, 2, 3, 4}}, {1, 2, 3, 4}},
      {"two bands with gaps", {{0, 0, 2, 2}, {4, 0, 6, 2}, {0, 3, 2, 4}, {4, 3, 6, 4}}, {0, 0, 6, 4}},
      {"touching bands that differ", {{0, 0, 2, 2}, {0, 2, 3, 4}}, {0, 0, 3, 4}},
  };
  for (const Case& c : good) {
    RawRegion raw(c.boxes, c.extents);
    std::string why;
    EXPECT_TRUE(gdi::detail::RegionWellFormed(raw.r, &why)) << c.what << ": " << why;
  }
}

}  // namespace
