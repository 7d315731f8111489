// The batched loops against the loops of single calls they stand for: on random surface sizes,
// clip shapes (rectangle unions with gaps and several boxes per band, ellipses, letters),
// viewport origins, positions and colours, both paint the same pixels, note the same drawn area
// and leave the same current position.
#include <gtest/gtest.h>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include "dc_fixture.h"
#include "draw/gdi_internal.h"
#include "fast_slow.h"
#include "nimbhint/gdi.h"

using namespace gdi;
using dctest::GdiTest;
using dctest::MemDC;
using dctest::Obj;

namespace {

// Each round of a comparison test draws a scene, paints it twice and compares the results.
// ForRandomScenes makes the surface size, viewport origin and clip, and the test body builds a
// Pair from them. The batched call then goes to the fast DC, a loop of single GDI calls with the
// same arguments goes to the slow one, and ExpectSame compares the two. The two refusal tests
// instead check that a batch returning false has left its target untouched.
constexpr COLORREF kBack = RGB(10, 20, 30);

// A random clip shape inside a w x h surface (or none), in DC coordinates.
HRGN RandomClip(std::mt19937& rng, int w, int h, HDC dc) {
  std::uniform_int_distribution<int> kind(0, 4), xs(-4, w + 4), ys(-4, h + 4);
  switch (kind(rng)) {
    // A null handle means no clipping at all, which differs from an empty region, where nothing
    // may be painted.
    case 0:
      return nullptr;
    case 1:
      return CreateEllipticRgn(xs(rng) / 2, ys(rng) / 2, w - xs(rng) / 3, h - ys(rng) / 3);
    case 2: {
      // Between BeginPath and EndPath the text is recorded as outlines rather than painted. The
      // background must be transparent, or the text's background box would join the path.
      BeginPath(dc);
      SetBkMode(dc, TRANSPARENT);
      const char text[] = "Wavy lines, 45 holes";
      TextOutA(dc, xs(rng) / 4, ys(rng) / 4, text, int(sizeof text - 1));
      EndPath(dc);
      HRGN r = PathToRegion(dc);
      // A failed conversion becomes an empty region, so that it is not mistaken for the unclipped
      // case.
      return r ? r : CreateRectRgn(0, 0, 0, 0);
    }
    default: {
      HRGN r = CreateRectRgn(0, 0, 0, 0);
      std::uniform_int_distribution<int> parts(1, 9);
      for (int i = parts(rng); i > 0; --i) {
        int l = xs(rng), t = ys(rng), rr = xs(rng), b = ys(rng);
        if (l > rr) std::swap(l, rr);
        if (t > b) std::swap(t, b);
        Obj<HRGN> part(CreateRectRgn(l, t, rr, b));
        // XOR cuts holes where parts overlap. With 7 parts, i runs from 7 down to 1, so the parts
        // at 6 and 3 are XORed and the others are added.
        CombineRgn(r, r, part, i % 3 == 0 ? RGN_XOR : RGN_OR);
      }
      return r;
    }
  }
}

// The clip may be null and belongs to ForRandomScenes, which deletes it once the callback returns.
struct Scene {
  int w, h;
  POINT org;
  HRGN clip;
};

struct Pair : dctest::FastSlowDCs {
  explicit Pair(const Scene& s) : FastSlowDCs(s.w, s.h, kBack, s.clip, s.org) {}
  void ExpectSame(const std::string& what) const {
    const std::string diff = dctest::Mismatches(fast, [&](int x, int y) { return slow.at(x, y); });
    EXPECT_TRUE(diff.empty()) << what << "\n" << diff;
    ExpectSameDrawnArea(what);
  }
};

class Batches : public GdiTest {
 protected:
  std::mt19937 rng_{1212};
  // Coordinates run past both sides of the largest surface, and a count of 0 gives a batch without
  // colours.
  std::uniform_int_distribution<int> size_{1, 90}, coord_{-30, 100}, count_{0, 160}, channel_{0, 255};

  template <class Fn>
  void ForRandomScenes(int rounds, Fn&& fn) {
    MemDC scratch(8, 8);
    LOGFONTA lf{};
    lf.lfHeight = -11;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Arial");
    Obj<HFONT> font(CreateFontIndirectA(&lf));
    HGDIOBJ old = SelectObject(scratch.dc(), font);
    for (int round = 0; round < rounds; ++round) {
      // Every third round has a shifted origin, between -6 and 20 on each axis. The clip draws its
      // own sizes, so it can be smaller or larger than the surface.
      const Scene s{size_(rng_),
                    size_(rng_),
                    {round % 3 ? 0 : coord_(rng_) / 5, round % 3 ? 0 : coord_(rng_) / 5},
                    RandomClip(rng_, size_(rng_), size_(rng_), scratch.dc())};
      // A failed ASSERT in the callback returns from the lambda only, so the clip is still deleted
      // and the later rounds still run.
      fn(s, "round " + std::to_string(round));
      if (s.clip) DeleteObject(s.clip);
    }
    // The font has to be deselected before its wrapper, destroyed ahead of the scratch DC,
    // releases it.
    SelectObject(scratch.dc(), old);
  }
  std::vector<COLORREF> Colours(int n) {
    std::vector<COLORREF> c(std::size_t(std::max(n, 0)));
    for (COLORREF& v : c) v = RGB(channel_(rng_), channel_(rng_), channel_(rng_));
    return c;
  }
};

TEST_F(Batches, ColumnsPaintWhatAFillRectPerColumnPaints) {
  ForRandomScenes(400, [&](const Scene& s, const std::string& what) {
    Pair p(s);
    // The height is drawn from -30 to 100, so bottom can equal top or lie above it, and both ways
    // must agree there too.
    const int left = coord_(rng_), top = coord_(rng_) - 20, bottom = top + coord_(rng_);
    const std::vector<COLORREF> colours = Colours(count_(rng_));
    ASSERT_TRUE(FillColumns(p.fast.dc(), left, top, bottom, colours));
    for (std::size_t i = 0; i < colours.size(); ++i) {
      Obj<HBRUSH> brush(CreateSolidBrush(colours[i]));
      const RECT r{left + int(i), top, left + int(i) + 1, bottom};
      FillRect(p.slow.dc(), &r, brush);
    }
    p.ExpectSame(what);
  });
}

TEST_F(Batches, RowsPaintWhatAFillRectPerRowPaints) {
  ForRandomScenes(400, [&](const Scene& s, const std::string& what) {
    Pair p(s);
    const int top = coord_(rng_) - 20, left = coord_(rng_) - 20, right = left + coord_(rng_);
    const std::vector<COLORREF> colours = Colours(count_(rng_));
    ASSERT_TRUE(FillRows(p.fast.dc(), left, right, top, colours));
    for (std::size_t i = 0; i < colours.size(); ++i) {
      Obj<HBRUSH> brush(CreateSolidBrush(colours[i]));
      const RECT r{left, top + int(i), right, top + int(i) + 1};
      FillRect(p.slow.dc(), &r, brush);
    }
    p.ExpectSame(what);
  });
}

TEST_F(Batches, DiagonalsPaintWhatALinePerStepPaints) {
  ForRandomScenes(400, [&](const Scene& s, const std::string& what) {
    Pair p(s);
    const auto family = rng_() % 2 ? DiagonalFamily::DownLeft : DiagonalFamily::UpRight;
    const int x = coord_(rng_) - 20, y = coord_(rng_);
    const std::vector<COLORREF> colours = Colours(count_(rng_));
    Obj<HPEN> pen(CreatePen(rng_() % 8 ? PS_SOLID : PS_NULL, 1, RGB(1, 2, 3)));
    HGDIOBJ oldFast = SelectObject(p.fast.dc(), pen);
    ASSERT_TRUE(DrawDiagonals(p.fast.dc(), family, x, y, colours));
    SelectObject(p.fast.dc(), oldFast);
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const int k = int(i);
      // The step pen copies the style of the batch's pen, so with PS_NULL neither side draws a
      // line, though the current position still moves.
      Obj<HPEN> step(CreatePen(detail::AsPen(pen)->style, 1, colours[i]));
      HGDIOBJ old = SelectObject(p.slow.dc(), step);
      if (family == DiagonalFamily::DownLeft) {
        MoveToEx(p.slow.dc(), x + k, y, nullptr);
        // LineTo leaves out its end point, hence the extra step. With x = 10, y = 5, k = 2 the
        // line runs towards (9,8) and paints (12,5), (11,6) and (10,7).
        LineTo(p.slow.dc(), x - 1, y + k + 1);
      } else {
        MoveToEx(p.slow.dc(), x, y - k, nullptr);
        // Here the end point stays unpainted: with x = 10, y = 5, k = 2 only (10,3) and (11,4) are
        // painted, and k = 0 paints nothing.
        LineTo(p.slow.dc(), x + k, y);
      }
      SelectObject(p.slow.dc(), old);
    }
    p.ExpectSame(what);
    // Without colours the slow loop never moves its position, so there is no final step to compare
    // with.
    if (!colours.empty()) {
      POINT a{}, b{};
      GetCurrentPositionEx(p.fast.dc(), &a);
      GetCurrentPositionEx(p.slow.dc(), &b);
      EXPECT_EQ(a.x, b.x) << what;
      EXPECT_EQ(a.y, b.y) << what;
    }
  });
}

TEST_F(Batches, DiagonalsRefuseWidePensAndOtherMixes) {
  MemDC m(10, 10, kBack);
  const COLORREF c[] = {RGB(1, 2, 3), RGB(4, 5, 6)};
  Obj<HPEN> wide(CreatePen(PS_SOLID, 3, 0));
  HGDIOBJ old = SelectObject(m.dc(), wide);
  EXPECT_FALSE(DrawDiagonals(m.dc(), DiagonalFamily::DownLeft, 2, 2, c));
  // Putting the first pen back leaves the XOR mix as the reason for the second refusal.
  SelectObject(m.dc(), old);
  SetROP2(m.dc(), R2_XORPEN);
  EXPECT_FALSE(DrawDiagonals(m.dc(), DiagonalFamily::UpRight, 2, 2, c));
  EXPECT_EQ(dctest::Mismatches(m, [](int, int) { return kBack; }), "");
}

TEST_F(Batches, TilesCopyWhatABitBltPerTileCopies) {
  std::uniform_int_distribution<int> tile(1, 30), grid(0, 9);
  ForRandomScenes(300, [&](const Scene& s, const std::string& what) {
    Pair p(s);
    const int cx = tile(rng_), cy = tile(rng_), columns = grid(rng_), rows = grid(rng_);
    // The source: a bitmap at least as large as the tile, with the tile somewhere on it.
    const int sw = cx + grid(rng_), sh = cy + grid(rng_);
    MemDC source(sw, sh);
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) source.surface().set(x, y, PixelFromColorRef(Colours(1)[0]));
    // The origin moves the tile's logical (0,0) within the spare margin. With cx = 10 and sw = 13
    // it is 0 to 3, so the tile ends at column 13 at most and stays on the bitmap.
    SetViewportOrgEx(source.dc(), int(rng_() % (sw - cx + 1)), int(rng_() % (sh - cy + 1)), nullptr);
    const int x = coord_(rng_) - 30, y = coord_(rng_) - 30;
    ASSERT_TRUE(TileBlt(p.fast.dc(), x, y, columns, rows, cx, cy, source.dc()));
    for (int c = 0; c < columns; ++c)
      for (int r = 0; r < rows; ++r)
        BitBlt(p.slow.dc(), x + c * cx, y + r * cy, cx, cy, source.dc(), 0, 0, SRCCOPY);
    p.ExpectSame(what);
  });
}

TEST_F(Batches, TilesRefuseASourceOffItsSurfaceOrTheTargetItself) {
  MemDC m(20, 20, kBack), source(4, 4);
  EXPECT_FALSE(TileBlt(m.dc(), 0, 0, 2, 2, 5, 4, source.dc()));  // wider than its bitmap
  SetViewportOrgEx(source.dc(), 1, 0, nullptr);
  EXPECT_FALSE(TileBlt(m.dc(), 0, 0, 2, 2, 4, 4, source.dc()));  // moved off its right edge
  // A 4 x 4 tile fits this 20 x 20 surface, so only the shared DC can cause the refusal.
  EXPECT_FALSE(TileBlt(m.dc(), 0, 0, 2, 2, 4, 4, m.dc()));
  EXPECT_EQ(dctest::Mismatches(m, [](int, int) { return kBack; }), "");
}

}  // namespace
