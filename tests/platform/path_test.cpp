// Paths: recording text, and turning the path into a region under the even-odd rule.
#include <gtest/gtest.h>
#include <climits>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include "dc_fixture.h"
#include "draw/path_internal.h"
#include "draw/text_internal.h"
#include "text_fixture.h"

namespace {

using namespace gdi;
using dctest::GdiTest;
using dctest::MemDC;
using dctest::Obj;
using texttest::Extent;
using texttest::Metrics;
using texttest::Quoted;
using texttest::Selected;

// The region of one TextOutA recorded in a path.
HRGN TextRegion(HDC dc, int x, int y, std::string_view text) {
  EXPECT_TRUE(BeginPath(dc));
  EXPECT_TRUE(TextOutA(dc, x, y, text.data(), int(text.size())));
  EXPECT_TRUE(EndPath(dc));
  return PathToRegion(dc);
}

// The spans of one row of a region.
std::vector<std::pair<int, int>> RowSpans(HRGN rgn, int y) {
  std::vector<std::pair<int, int>> spans;
  for (const RECT& r : RegionRects(rgn))
    if (y >= r.top && y < r.bottom) spans.emplace_back(r.left, r.right);
  return spans;
}

class Path : public GdiTest {
 protected:
  MemDC m{400, 80, RGB(255, 255, 255)};
};

TEST_F(Path, StatesAndEmptyPaths) {
  Selected f(m.dc(), "Arial", -20);
  EXPECT_EQ(PathToRegion(m.dc()), nullptr) << "no path at all";
  EXPECT_FALSE(EndPath(m.dc())) << "no open path";

  ASSERT_TRUE(BeginPath(m.dc()));
  EXPECT_EQ(PathToRegion(m.dc()), nullptr) << "empty path";
  ASSERT_TRUE(EndPath(m.dc()));
  EXPECT_EQ(PathToRegion(m.dc()), nullptr) << "closed but empty";

  ASSERT_TRUE(BeginPath(m.dc()));
  ASSERT_TRUE(TextOutA(m.dc(), 0, 0, "x", 1));
  EXPECT_EQ(PathToRegion(m.dc()), nullptr) << "still open";
  ASSERT_TRUE(EndPath(m.dc()));
  HRGN r = PathToRegion(m.dc());
  ASSERT_NE(r, nullptr);
  DeleteObject(r);
  EXPECT_EQ(PathToRegion(m.dc()), nullptr) << "the path is discarded by the conversion";

  ASSERT_TRUE(BeginPath(m.dc()));
  ASSERT_TRUE(TextOutA(m.dc(), 0, 0, "x", 1));
  ASSERT_TRUE(AbortPath(m.dc()));
  EXPECT_FALSE(EndPath(m.dc()));
  EXPECT_EQ(PathToRegion(m.dc()), nullptr);

  // A new BeginPath starts over.
  ASSERT_TRUE(BeginPath(m.dc()));
  ASSERT_TRUE(TextOutA(m.dc(), 0, 0, "x", 1));
  ASSERT_TRUE(BeginPath(m.dc()));
  ASSERT_TRUE(EndPath(m.dc()));
  EXPECT_EQ(PathToRegion(m.dc()), nullptr);

  // Only spaces: nothing to outline.
  SetBkMode(m.dc(), TRANSPARENT);
  EXPECT_EQ(TextRegion(m.dc(), 0, 0, "   "), nullptr);

  EXPECT_FALSE(BeginPath(nullptr));
  EXPECT_FALSE(EndPath(nullptr));
  EXPECT_FALSE(AbortPath(nullptr));
  EXPECT_EQ(PathToRegion(nullptr), nullptr);
  // Nothing was drawn.
  EXPECT_EQ(dctest::Mismatches(m, [](int, int) { return RGB(255, 255, 255); }), "");
}

TEST_F(Path, TheCounterOfALowerCaseOIsAHole) {
  for (const char* face : {"Arial", "Times New Roman", "Courier New"}) {
    SCOPED_TRACE(face);
    Selected f(m.dc(), face, -40);
    SetBkMode(m.dc(), TRANSPARENT);
    Obj<HRGN> o(TextRegion(m.dc(), 10, 5, "o"));
    ASSERT_NE(o.get(), nullptr);
    RECT box{};
    ASSERT_EQ(GetRgnBox(o, &box), COMPLEXREGION);
    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    EXPECT_FALSE(PtInRegion(o, cx, cy)) << "the counter is filled";
    const auto spans = RowSpans(o, cy);
    ASSERT_EQ(spans.size(), 2u) << "the middle row crosses the left and the right stroke";
    EXPECT_EQ(spans[0].first, box.left);
    EXPECT_EQ(spans[1].second, box.right);
    EXPECT_LT(spans[0].second, cx);
    EXPECT_GT(spans[1].first, cx);
  }
}

TEST_F(Path, OpaqueTextIsTheCellRectangleLessTheLettersWithTheirCountersFilled) {
  Selected f(m.dc(), "Arial", -24, FW_BOLD);
  const SIZE sz = Extent(m.dc(), "Hello");
  SetBkMode(m.dc(), TRANSPARENT);
  Obj<HRGN> letters(TextRegion(m.dc(), 6, 4, "Hello"));
  SetBkMode(m.dc(), OPAQUE);
  Obj<HRGN> block(TextRegion(m.dc(), 6, 4, "Hello"));
  ASSERT_NE(letters.get(), nullptr);
  ASSERT_NE(block.get(), nullptr);

  Obj<HRGN> want(CreateRectRgn(6, 4, 6 + sz.cx, 4 + sz.cy));
  CombineRgn(want, want, letters, RGN_XOR);
  EXPECT_TRUE(EqualRgn(block, want)) << "got " << dctest::RectTable(RegionRects(block));

  RECT box{};
  GetRgnBox(block, &box);
  EXPECT_EQ(box, (RECT{6, 4, 6 + sz.cx, 4 + sz.cy}));
  // The 'o' is the last letter: its counter is inside the block, its strokes are not.
  RECT obox{};
  Obj<HRGN> o(CreateRectRgn(0, 0, 0, 0));
  SetBkMode(m.dc(), TRANSPARENT);
  {
    Obj<HRGN> just(TextRegion(m.dc(), 6 + Extent(m.dc(), "Hell").cx, 4, "o"));
    CombineRgn(o, just, nullptr, RGN_COPY);
  }
  GetRgnBox(o, &obox);
  const int ocx = (obox.left + obox.right) / 2, ocy = (obox.top + obox.bottom) / 2;
  EXPECT_TRUE(PtInRegion(block, ocx, ocy)) << "the counter of the o is filled again";
  EXPECT_FALSE(PtInRegion(block, obox.left + 1, ocy)) << "the stroke of the o is cut out";
  EXPECT_FALSE(PtInRegion(letters, ocx, ocy));
}

// The region of the pixels a transparent TextOutA paints on white, as one-pixel rectangles.
HRGN PaintedRegion(HDC dc, MemDC& m, int x, int y, std::string_view text) {
  m.surface().fill(PixelFromColorRef(RGB(255, 255, 255)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  TextOutA(dc, x, y, text.data(), int(text.size()));
  std::vector<RECT> px;
  for (int py = 0; py < m.height(); ++py)
    for (int qx = 0; qx < m.width(); ++qx)
      if (m.at(qx, py) != RGB(255, 255, 255)) px.push_back({qx, py, qx + 1, py + 1});
  return CreateRegionFromRects(px);
}

TEST_F(Path, RasterFacesAddThePixelsTextOutPaints) {
  for (const char* face : {"MS Sans Serif", "System", "Courier", "MS Serif"}) {
    for (int size : {-12, -24}) {
      SCOPED_TRACE(std::string(face) + " " + std::to_string(size));
      Selected f(m.dc(), face, size, size == -24 ? FW_BOLD : FW_NORMAL);
      ASSERT_EQ(Metrics(m.dc()).tmPitchAndFamily & TMPF_TRUETYPE, 0);
      const std::string text = "Hello, Wog|";
      Obj<HRGN> painted(PaintedRegion(m.dc(), m, 3, 2, text));
      SetBkMode(m.dc(), TRANSPARENT);
      Obj<HRGN> letters(TextRegion(m.dc(), 3, 2, text));
      ASSERT_NE(letters.get(), nullptr);
      EXPECT_TRUE(EqualRgn(letters, painted)) << "got " << dctest::RectTable(RegionRects(letters))
                                              << "\nwant " << dctest::RectTable(RegionRects(painted));
      // Opaque: the cell less the letters.
      SetBkMode(m.dc(), OPAQUE);
      Obj<HRGN> block(TextRegion(m.dc(), 3, 2, text));
      const SIZE sz = Extent(m.dc(), text);
      Obj<HRGN> want(CreateRectRgn(3, 2, 3 + sz.cx, 2 + sz.cy));
      CombineRgn(want, want, painted, RGN_XOR);
      EXPECT_TRUE(EqualRgn(block, want)) << "got " << dctest::RectTable(RegionRects(block));
    }
  }
  // No font selected: the System face, raster as well.
  Obj<HRGN> painted(PaintedRegion(m.dc(), m, 0, 0, "Hello"));
  SetBkMode(m.dc(), TRANSPARENT);
  Obj<HRGN> letters(TextRegion(m.dc(), 0, 0, "Hello"));
  ASSERT_NE(letters.get(), nullptr);
  EXPECT_TRUE(EqualRgn(letters, painted));
}

TEST_F(Path, TheRegionMovesWithThePoint) {
  Selected f(m.dc(), "Times New Roman", -18, FW_NORMAL, true);
  SetBkMode(m.dc(), TRANSPARENT);
  Obj<HRGN> at0(TextRegion(m.dc(), 0, 0, "Wavy g"));
  Obj<HRGN> moved(TextRegion(m.dc(), 37, -5, "Wavy g"));
  OffsetRgn(at0, 37, -5);
  EXPECT_TRUE(EqualRgn(at0, moved));
}

TEST_F(Path, OutputsInOnePathCombineEvenOdd) {
  Selected f(m.dc(), "Arial", -20);
  SetBkMode(m.dc(), TRANSPARENT);
  Obj<HRGN> once(TextRegion(m.dc(), 0, 0, "ab"));
  ASSERT_TRUE(BeginPath(m.dc()));
  TextOutA(m.dc(), 0, 0, "ab", 2);
  TextOutA(m.dc(), 0, 0, "ab", 2);
  TextOutA(m.dc(), 0, 0, "ab", 2);
  ASSERT_TRUE(EndPath(m.dc()));
  Obj<HRGN> thrice(PathToRegion(m.dc()));
  EXPECT_TRUE(EqualRgn(once, thrice)) << "the second copy cancels the first, the third restores it";

  ASSERT_TRUE(BeginPath(m.dc()));
  TextOutA(m.dc(), 0, 0, "ab", 2);
  TextOutA(m.dc(), 0, 0, "ab", 2);
  ASSERT_TRUE(EndPath(m.dc()));
  Obj<HRGN> twice(PathToRegion(m.dc()));
  RECT box{};
  if (twice.get()) {
    EXPECT_EQ(GetRgnBox(twice, &box), NULLREGION);
  }
}

TEST_F(Path, FarAwayTextIsRefusedNotWrapped) {
  Selected f(m.dc(), "Arial", -12);
  SetBkMode(m.dc(), OPAQUE);
  ASSERT_TRUE(BeginPath(m.dc()));
  EXPECT_FALSE(TextOutA(m.dc(), INT_MAX - 10, 0, "abc", 3));
  EXPECT_FALSE(TextOutA(m.dc(), 0, INT_MIN, "abc", 3));
  EXPECT_TRUE(TextOutA(m.dc(), 1'000'000, 2'000'000, "abc", 3));
  ASSERT_TRUE(EndPath(m.dc()));
  Obj<HRGN> r(PathToRegion(m.dc()));
  RECT box{};
  ASSERT_NE(GetRgnBox(r, &box), ERROR);
  EXPECT_EQ(box.left, 1'000'000);
  EXPECT_EQ(box.top, 2'000'000);
}

// FreeType's own monochrome rendering of the same glyphs, each glyph's bitmap combined into the
// mask with exclusive or, as the figures of a path combine.
std::vector<bool> MonoReference(HDC dc, HFONT font, int x, int y, std::string_view text, int width,
                                int height) {
  std::vector<bool> mask(std::size_t(width) * std::size_t(height), false);
  std::shared_ptr<detail::FontFace> face = detail::FaceOfFont(*detail::AsFont(font));
  int pen = x;
  for (char ch : text) {
    const char32_t cp = detail::Cp1252ToUnicode(static_cast<unsigned char>(ch));
    const FT_UInt index = cp == 0 ? 0 : FT_Get_Char_Index(face->ft, cp);
    if (FT_Load_Glyph(face->ft, index, face->loadFlags) == 0 &&
        FT_Render_Glyph(face->ft->glyph, FT_RENDER_MODE_MONO) == 0) {
      const FT_Bitmap& bm = face->ft->glyph->bitmap;
      const int left = pen + face->ft->glyph->bitmap_left,
                top = y + face->tm.tmAscent - face->ft->glyph->bitmap_top;
      for (int r = 0; r < int(bm.rows); ++r)
        for (int c = 0; c < int(bm.width); ++c)
          if (bm.buffer[r * bm.pitch + (c >> 3)] & (0x80 >> (c & 7))) {
            const int px = left + c, py = top + r;
            if (px >= 0 && py >= 0 && px < width && py < height) mask[std::size_t(py) * width + px].flip();
          }
    }
    pen += Extent(dc, std::string_view(&ch, 1)).cx;
  }
  return mask;
}

// The path region against renderings of the same text. Fully covered pixels of the anti-aliased
// rendering are in the region and untouched ones are not. Pixels more than three quarters covered
// lie in it and pixels less than a quarter covered outside it, but for a few whose centres sit in
// the notch between two strokes or within a hair of a curve. FreeType's monochrome rasterizer
// samples pixel centres as the region does, apart from such hairs and from the pixels it adds to
// keep thin features from dropping out.
TEST_F(Path, TheRegionMatchesTheRenderedGlyphs) {
  struct Case {
    const char* face;
    LONG height, weight;
    bool italic;
    std::string text;
  };
  std::string high;
  for (int c = 0xA1; c <= 0xFF; c += 3) high.push_back(char(c));
  const std::vector<Case> cases = {
      {"Arial", -11, FW_NORMAL, false, "Hello, world! @#&%"},
      {"Arial", -16, FW_NORMAL, false, "The quick brown fox"},
      {"Arial", -21, FW_BOLD, false, "jumps over 0123456789"},
      {"Arial", -30, FW_NORMAL, true, "Qg&$%@ wavy"},
      {"Times New Roman", -13, FW_NORMAL, false, "Serif glyphs: fiesta"},
      {"Times New Roman", -24, FW_BOLD, true, "Bold Italic eg"},
      {"Courier New", -15, FW_NORMAL, false, "mono {[()]} ~^*"},
      {"Arial", -18, FW_NORMAL, false, "\x80\x8A\x93\x99\x9F" + high.substr(0, 14)},
      {"Times New Roman", -18, FW_NORMAL, false, high.substr(14)},
  };
  for (const Case& c : cases) {
    MemDC canvas(520, 60, RGB(255, 255, 255));
    Selected f(canvas.dc(), c.face, c.height, c.weight, c.italic);
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), RGB(0, 0, 0));
    ASSERT_TRUE(TextOutA(canvas.dc(), 5, 7, c.text.data(), int(c.text.size())));
    Obj<HRGN> r(TextRegion(canvas.dc(), 5, 7, c.text));
    ASSERT_NE(r.get(), nullptr);
    const std::vector<bool> mono =
        MonoReference(canvas.dc(), f.font(), 5, 7, c.text, canvas.width(), canvas.height());
    std::ostringstream hard, soft;
    int hardFailures = 0, softFailures = 0, regionPixels = 0, onlyRegion = 0, onlyMono = 0;
    for (int y = 0; y < canvas.height(); ++y)
      for (int x = 0; x < canvas.width(); ++x) {
        const int coverage = 255 - GetRValue(canvas.at(x, y));
        const bool in = PtInRegion(r, x, y), monoIn = mono[std::size_t(y) * canvas.width() + x];
        regionPixels += in;
        onlyRegion += in && !monoIn;
        onlyMono += monoIn && !in;
        if ((coverage >= 250 && !in) || (coverage <= 5 && in)) {
          if (++hardFailures <= 10)
            hard << "  (" << x << "," << y << ") coverage " << coverage << (in ? " in\n" : " out\n");
        } else if ((coverage > 191 && !in) || (coverage < 64 && in)) {
          if (++softFailures <= 10)
            soft << "  (" << x << "," << y << ") coverage " << coverage << (in ? " in\n" : " out\n");
        }
      }
    const std::string input = "{\"" + std::string(c.face) + "\", " + std::to_string(c.height) + ", " +
                              std::to_string(c.weight) + ", " + (c.italic ? "true" : "false") + ", " +
                              Quoted(c.text) + "}";
    EXPECT_EQ(hardFailures, 0) << input << "\n" << hard.str();
    EXPECT_LE(softFailures, regionPixels / 100) << input << "\n" << soft.str();
    EXPECT_LE(onlyRegion, regionPixels / 100)
        << input << ": pixels in the region, not in the monochrome rendering";
    EXPECT_LE(onlyMono, regionPixels / 20)
        << input << ": pixels in the monochrome rendering, not in the region";
  }
}

// The fill against a plain count at every pixel centre: each figure's winding number from the
// edges crossed at or left of the centre, and the parity of the figures that cover it. Exact:
// a crossing at x lies at or left of the centre xs when (a.x - xs) dy + (ys - a.y) dx <= 0.
bool InsideReference(const std::vector<detail::PathPolygon>& polys, int px, int py) {
  const std::int64_t xs = px * 64LL + 32, ys = py * 64LL + 32;
  std::map<std::uint32_t, int> winding;
  for (const auto& p : polys)
    for (std::size_t i = 0; i < p.pts.size(); ++i) {
      POINT a = p.pts[i], b = p.pts[(i + 1) % p.pts.size()];
      if (a.y == b.y || p.pts.size() < 3) continue;
      int dir = 1;
      if (a.y > b.y) {
        std::swap(a, b);
        dir = -1;
      }
      if (!(a.y <= ys && ys < b.y)) continue;
      const std::int64_t dx = std::int64_t(b.x) - a.x, dy = std::int64_t(b.y) - a.y;
      if ((a.x - xs) * dy + (ys - a.y) * dx <= 0) winding[p.figure] += dir;
    }
  bool inside = false;
  for (auto [figure, w] : winding) inside ^= w != 0;
  return inside;
}

std::string PolygonTable(const std::vector<detail::PathPolygon>& polys) {
  std::ostringstream out;
  out << "{";
  for (const auto& p : polys) {
    out << "{{";
    for (const POINT& pt : p.pts) out << "{" << pt.x << ", " << pt.y << "}, ";
    out << "}, " << p.figure << "}, ";
  }
  out << "}";
  return out.str();
}

TEST(PolygonFill, SmallCasesFollowThePixelCentreRule) {
  // Every polygon is its own figure unless a case says otherwise.
  using Polys = std::vector<detail::PathPolygon>;
  struct Case {
    const char* what;
    Polys polys;
    std::vector<RECT> rects;
  };
  const std::vector<Case> cases = {
      {"square on pixel centres", {{{{32, 32}, {224, 32}, {224, 160}, {32, 160}}}}, {{0, 0, 3, 2}}},
      {"square on pixel edges", {{{{0, 0}, {192, 0}, {192, 128}, {0, 128}}}}, {{0, 0, 3, 2}}},
      {"square just short of the centres", {{{{33, 33}, {223, 33}, {223, 159}, {33, 159}}}}, {{1, 1, 3, 2}}},
      {"nested squares of two figures make a hole",
       {{{{0, 0}, {320, 0}, {320, 320}, {0, 320}}, 0}, {{{64, 64}, {256, 64}, {256, 256}, {64, 256}}, 1}},
       {{0, 0, 5, 1}, {0, 1, 1, 4}, {4, 1, 5, 4}, {0, 4, 5, 5}}},
      {"a counter winding the other way is a hole within one figure",
       {{{{0, 0}, {320, 0}, {320, 320}, {0, 320}}, 0}, {{{64, 64}, {64, 256}, {256, 256}, {256, 64}}, 0}},
       {{0, 0, 5, 1}, {0, 1, 1, 4}, {4, 1, 5, 4}, {0, 4, 5, 5}}},
      {"nested squares winding alike stay solid within one figure",
       {{{{0, 0}, {320, 0}, {320, 320}, {0, 320}}, 0}, {{{64, 64}, {256, 64}, {256, 256}, {64, 256}}, 0}},
       {{0, 0, 5, 5}}},
      {"overlapping squares of two figures xor",
       {{{{0, 0}, {192, 0}, {192, 64}, {0, 64}}, 0}, {{{128, 0}, {320, 0}, {320, 64}, {128, 64}}, 1}},
       {{0, 0, 2, 1}, {3, 0, 5, 1}}},
      {"overlapping squares of one figure unite",
       {{{{0, 0}, {192, 0}, {192, 64}, {0, 64}}, 7}, {{{128, 0}, {320, 0}, {320, 64}, {128, 64}}, 7}},
       {{0, 0, 5, 1}}},
      {"bow tie",
       {{{{0, 0}, {320, 256}, {320, 0}, {0, 256}}}},
       {{0, 0, 1, 1}, {4, 0, 5, 1}, {0, 1, 2, 3}, {3, 1, 5, 3}, {0, 3, 1, 4}, {4, 3, 5, 4}}},
      {"degenerate", {{{{0, 0}, {256, 256}}}, {{{0, 0}, {64, 0}, {128, 0}}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pixman_region32_t r;
    pixman_region32_init(&r);
    ASSERT_TRUE(detail::FillPolygonsEvenOdd(c.polys, &r));
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&r, &n);
    std::vector<RECT> got;
    for (int i = 0; i < n; ++i) got.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
    EXPECT_EQ(got, c.rects) << "got " << dctest::RectTable(got);
    pixman_region32_fini(&r);
  }
}

TEST(PolygonFill, RandomPolygonsMatchTheCrossingCount) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> coord(-3 * 64, 40 * 64), count(3, 9), polys(1, 4), figure(0, 2);
  for (int iter = 0; iter < 400; ++iter) {
    std::vector<detail::PathPolygon> ps(std::size_t(polys(rng)));
    for (auto& p : ps) {
      p.figure = std::uint32_t(figure(rng));
      const int n = count(rng);
      for (int i = 0; i < n; ++i) {
        // Every third coordinate on the pixel grid or a pixel centre, to meet the edge cases.
        int x = coord(rng), y = coord(rng);
        if (i % 3 == 0) x = x / 32 * 32;
        if (i % 3 == 1) y = y / 32 * 32;
        p.pts.push_back({x, y});
      }
    }
    pixman_region32_t r;
    pixman_region32_init(&r);
    ASSERT_TRUE(detail::FillPolygonsEvenOdd(ps, &r));
    std::string why;
    ASSERT_TRUE(detail::RegionWellFormed(r, &why)) << why << "\n" << PolygonTable(ps);
    for (int y = -4; y < 42; ++y)
      for (int x = -4; x < 42; ++x)
        ASSERT_EQ(pixman_region32_contains_point(&r, x, y, nullptr) != 0, InsideReference(ps, x, y))
            << "pixel (" << x << "," << y << ") of " << PolygonTable(ps);
    pixman_region32_fini(&r);
  }
}

// Edges that pass exactly through a pixel centre on a sample line: a rounding scan puts such a
// crossing a hair to one side or the other, differently at different places. The pixel whose
// centre the left edge meets is inside, the one the right edge meets is not, wherever the figure
// lies.
TEST(PolygonFill, EdgesThroughPixelCentresFillAlikeWhereverTheFigureIs) {
  struct Case {
    POINT a, b;   // the left edge, through a pixel centre
    int row, px;  // the row whose sample line meets it at the centre of pixel px
  };
  const std::vector<Case> cases = {
      {{1612, 697}, {-268, 3463}, 32, 10}, {{1940, 467}, {-1748, 2029}, 19, 1},
      {{1557, 603}, {-469, 2149}, 21, 8},  {{3139, 75}, {125, 2549}, 20, 25},
      {{925, -939}, {35, 2155}, 9, 7},
  };
  for (const Case& c : cases) {
    // A quadrilateral with the edge on its left and a copy of it 6 pixels right on its right.
    const POINT top = c.a.y < c.b.y ? c.a : c.b, bottom = c.a.y < c.b.y ? c.b : c.a;
    const detail::PathPolygon quad{{top, {top.x + 6 * 64, top.y}, {bottom.x + 6 * 64, bottom.y}, bottom}, 0};
    for (const int n : {0, 1, 7, -13, 1000, 123457, 1 << 20}) {
      const std::string what = PolygonTable({quad}) + " moved by " + std::to_string(n);
      detail::PathPolygon moved = quad;
      for (POINT& p : moved.pts) p = {p.x + 64 * n, p.y + 64 * n};
      pixman_region32_t r;
      pixman_region32_init(&r);
      ASSERT_TRUE(detail::FillPolygonsEvenOdd({moved}, &r));
      std::vector<std::pair<int, int>> spans;
      int count = 0;
      const pixman_box32_t* boxes = pixman_region32_rectangles(&r, &count);
      for (int i = 0; i < count; ++i)
        if (boxes[i].y1 <= c.row + n && c.row + n < boxes[i].y2)
          spans.emplace_back(boxes[i].x1 - n, boxes[i].x2 - n);
      EXPECT_EQ(spans, (std::vector<std::pair<int, int>>{{c.px, c.px + 6}})) << what;
      pixman_region32_fini(&r);
    }
  }
}

// Random polygons with vertices on pixel centres and edges, filled where they are and moved by
// whole pixels near and far: the same pixels, moved alike. Kept glyph regions rely on it.
TEST(PolygonFill, MovedByWholePixelsFillsTheSamePixelsMoved) {
  std::mt19937 rng(77);
  std::uniform_int_distribution<int> cell(-2, 30), half(0, 1), count(3, 8), polys(1, 3), figure(0, 1);
  std::uniform_int_distribution<int> shift(-(1 << 22), 1 << 22);
  auto boxesOf = [](const std::vector<detail::PathPolygon>& ps, int n, int m) {
    std::vector<detail::PathPolygon> moved = ps;
    for (auto& p : moved)
      for (POINT& pt : p.pts) pt = {pt.x + 64 * n, pt.y + 64 * m};
    pixman_region32_t r;
    pixman_region32_init(&r);
    EXPECT_TRUE(detail::FillPolygonsEvenOdd(moved, &r));
    pixman_region32_translate(&r, -n, -m);
    int count = 0;
    const pixman_box32_t* b = pixman_region32_rectangles(&r, &count);
    std::vector<RECT> rects;
    for (int i = 0; i < count; ++i) rects.push_back({b[i].x1, b[i].y1, b[i].x2, b[i].y2});
    pixman_region32_fini(&r);
    return rects;
  };
  for (int iter = 0; iter < 300; ++iter) {
    std::vector<detail::PathPolygon> ps(std::size_t(polys(rng)));
    for (auto& p : ps) {
      p.figure = std::uint32_t(figure(rng));
      const int n = count(rng);
      for (int i = 0; i < n; ++i)
        p.pts.push_back({cell(rng) * 64 + 32 * half(rng), cell(rng) * 64 + 32 * half(rng)});
    }
    const std::vector<RECT> at0 = boxesOf(ps, 0, 0);
    for (int k = 0; k < 4; ++k) {
      const int n = shift(rng), m = shift(rng);
      ASSERT_EQ(boxesOf(ps, n, m), at0) << PolygonTable(ps) << " moved by (" << n << ", " << m << ")";
    }
  }
}

// The region of a path put together from the glyphs' kept regions against the scan of all its
// polygons at once, box by box.
struct TextPathCase {
  const char* face;
  LONG height, weight;
  bool italic, underline, opaque;
  int x, y;
  std::string text;
  std::string more = {};  // a second output into the same path, at (moreX, moreY)
  int moreX = 0, moreY = 0;
};

std::string CaseRow(const TextPathCase& c) {
  std::ostringstream out;
  out << "{\"" << c.face << "\", " << c.height << ", " << c.weight << ", " << std::boolalpha << c.italic
      << ", " << c.underline << ", " << c.opaque << ", " << c.x << ", " << c.y << ", " << Quoted(c.text);
  if (!c.more.empty()) out << ", " << Quoted(c.more) << ", " << c.moreX << ", " << c.moreY;
  out << "},";
  return out.str();
}

std::vector<RECT> Boxes(const pixman_region32_t& r) {
  int n = 0;
  const pixman_box32_t* b = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&r), &n);
  std::vector<RECT> rects;
  for (int i = 0; i < n; ++i) rects.push_back({b[i].x1, b[i].y1, b[i].x2, b[i].y2});
  return rects;
}

// Records the case in the DC's path and compares the two conversions; the failing case is
// printed as a row of the table of ThePathRegionIsTheScanOfItsPolygons.
void ExpectCombinedEqualsScan(HDC dc, const TextPathCase& c) {
  LOGFONTA lf = texttest::LogFont(c.face, c.height, c.weight, c.italic);
  lf.lfUnderline = c.underline ? 1 : 0;
  Selected f(dc, lf);
  SetBkMode(dc, c.opaque ? OPAQUE : TRANSPARENT);
  ASSERT_TRUE(BeginPath(dc));
  ASSERT_TRUE(TextOutA(dc, c.x, c.y, c.text.data(), int(c.text.size())));
  if (!c.more.empty()) {
    ASSERT_TRUE(TextOutA(dc, c.moreX, c.moreY, c.more.data(), int(c.more.size())));
  }
  ASSERT_TRUE(EndPath(dc));
  const std::vector<detail::PathFigure>& figures = detail::AsDC(dc)->path;
  pixman_region32_t scanned, combined;
  pixman_region32_init(&scanned);
  pixman_region32_init(&combined);
  ASSERT_TRUE(detail::ScanPathRegion(figures, &scanned));
  ASSERT_TRUE(detail::CombinePathRegion(figures, &combined));
  std::string why;
  EXPECT_TRUE(detail::RegionWellFormed(combined, &why)) << why << "\n" << CaseRow(c);
  const std::vector<RECT> want = Boxes(scanned), got = Boxes(combined);
  EXPECT_EQ(got, want) << CaseRow(c) << "\ngot  " << dctest::RectTable(got) << "\nwant "
                       << dctest::RectTable(want);
  pixman_region32_fini(&scanned);
  pixman_region32_fini(&combined);
  // What PathToRegion hands out is the combined region.
  Obj<HRGN> r(PathToRegion(dc));
  if (!want.empty()) {
    ASSERT_NE(r.get(), nullptr) << CaseRow(c);
    EXPECT_EQ(RegionRects(r), want) << CaseRow(c);
  }
}

TEST(PathRegion, ThePathRegionIsTheScanOfItsPolygons) {
  MemDC m{8, 8, RGB(255, 255, 255)};
  const std::vector<TextPathCase> cases = {
      // The hint's letters, alone and cut out of their cell.
      {"Arial", -11, FW_NORMAL, false, false, false, 0, 0, "Styled hints of exactly forty characters"},
      {"Arial", -11, FW_NORMAL, false, false, true, 0, 0, "Styled hints of exactly forty characters"},
      // Italic letters reach into their neighbours' cells; repeated letters overlap alike.
      {"Times New Roman", -24, FW_NORMAL, true, false, false, 3, -5, "ffffjjj fj//\\\\"},
      {"Times New Roman", -17, FW_BOLD, true, false, true, -9, 4, "VAW\xC6\xDF\xFE fff"},
      // Underlined, opaque, at odd origins; a second output over the first.
      {"Courier New", -13, FW_BOLD, false, true, true, -7, 5, "mm  __ WW", "m_W", -5, 6},
      {"Arial", -16, FW_NORMAL, false, true, false, 250, -40, "Hello", "Hello", 250, -40},
      // Strikes: the painted pixels as rectangles.
      {"MS Sans Serif", -12, FW_NORMAL, false, false, true, 1, 1, "Hello, Wog|"},
      {"System", -16, FW_BOLD, false, true, false, -3, 2, "Raster \x80\xA9"},
      // Far from the origin.
      {"Arial", -13, FW_NORMAL, false, false, true, 1'000'000, -2'000'000, "far away"},
  };
  for (const TextPathCase& c : cases) ExpectCombinedEqualsScan(m.dc(), c);
}

TEST(PathRegion, RandomTextsCombineAsTheyScan) {
  MemDC m{8, 8, RGB(255, 255, 255)};
  std::string printable;  // code page 1252 bytes with a glyph, and the space
  for (int b = 0x20; b <= 0xFF; ++b)
    if (b != 0x7F && b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
      printable.push_back(char(b));
  const char* const faces[] = {"Arial", "Times New Roman", "Courier New", "MS Sans Serif"};
  const LONG heights[] = {-8, -11, -13, -16, -24, -40};
  std::mt19937 rng(2024);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  auto text = [&] {
    std::string t;
    const int n = 1 + pick(50);
    while (int(t.size()) < n) {
      const int k = pick(10);
      if (k == 0)
        t += ' ';
      else if (k == 1 && !t.empty())
        t += std::string(std::size_t(1 + pick(4)), t.back());
      else
        t += printable[std::size_t(pick(int(printable.size())))];
    }
    return t;
  };
  for (int iter = 0; iter < 200; ++iter) {
    TextPathCase c{faces[pick(4)],  heights[pick(6)], pick(3) == 0 ? FW_BOLD : FW_NORMAL,
                   pick(3) == 0,    pick(4) == 0,     pick(2) == 0,
                   pick(400) - 100, pick(200) - 100,  text()};
    if (pick(4) == 0) {
      c.more = text();
      c.moreX = c.x + pick(21) - 10;
      c.moreY = c.y + pick(21) - 10;
    }
    ExpectCombinedEqualsScan(m.dc(), c);
    if (HasFailure()) break;
  }
}

// A glyph whose region has too many boxes to keep is built again for each path, and still comes
// out right.
TEST(PathRegion, GlyphsTooLargeToKeepAreBuiltEachTime) {
  MemDC m{8, 8, RGB(255, 255, 255)};
  {
    Selected f(m.dc(), "Times New Roman", -1000, FW_NORMAL, true);
    std::shared_ptr<detail::FontFace> face = detail::FaceOfFont(*detail::AsFont(f.font()));
    ASSERT_NE(face, nullptr);
    std::vector<pixman_box32_t> built;
    ASSERT_TRUE(face->BuildPathRegion('@', built));
    ASSERT_GT(built.size(), detail::kMaxKeptPathRegionBoxes) << "pick a glyph of more boxes";
    EXPECT_EQ(face->KeptPathRegion('@'), nullptr);
    EXPECT_NE(face->KeptPathRegion('.'), nullptr);
  }
  for (int i = 0; i < 2; ++i)
    ExpectCombinedEqualsScan(m.dc(), {"Times New Roman", -1000, FW_NORMAL, true, false, i == 1, 5, 5, "@.@"});
}

// The sweep that combines regions: pixels covered an odd number of times, in canonical form.
TEST(RegionParity, SmallCases) {
  using Boxes = std::vector<pixman_box32_t>;
  struct Piece {
    Boxes boxes;
    int dx, dy;
  };
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
    Boxes want;
  };
  const std::vector<Case> cases = {
      {"one box", {{{{0, 0, 3, 2}}, 0, 0}}, {{0, 0, 3, 2}}},
      {"moved", {{{{0, 0, 3, 2}}, 5, -7}}, {{5, -7, 8, -5}}},
      {"side by side, touching: one box", {{{{0, 0, 3, 2}}, 0, 0}, {{{0, 0, 3, 2}}, 3, 0}}, {{0, 0, 6, 2}}},
      {"the same box twice cancels", {{{{0, 0, 3, 2}}, 0, 0}, {{{0, 0, 3, 2}}, 0, 0}}, {}},
      {"overlap leaves the two ends",
       {{{{0, 0, 4, 1}}, 0, 0}, {{{0, 0, 4, 1}}, 2, 0}},
       {{0, 0, 2, 1}, {4, 0, 6, 1}}},
      {"a piece that makes two bands alike: they are one",
       {{{{0, 0, 3, 2}, {0, 2, 5, 4}}, 0, 0}, {{{3, 2, 5, 4}}, 0, 0}},
       {{0, 0, 3, 4}}},
      {"stacked pieces touching: one band", {{{{0, 0, 3, 2}}, 0, 0}, {{{0, 0, 3, 2}}, 0, 2}}, {{0, 0, 3, 4}}},
      {"a gap between rows keeps bands apart",
       {{{{0, 0, 3, 2}}, 0, 0}, {{{0, 0, 3, 2}}, 0, 3}},
       {{0, 0, 3, 2}, {0, 3, 3, 5}}},
      {"nothing", {{{}, 4, 4}}, {}},
  };
  for (const Case& c : cases) {
    std::vector<detail::PlacedBoxes> placed;
    for (const Piece& p : c.pieces) placed.push_back({p.boxes, p.dx, p.dy});
    Boxes got;
    detail::ParityOfRegions(placed, got);
    auto text = [](const Boxes& b) {
      std::vector<RECT> r;
      for (const pixman_box32_t& x : b) r.push_back({x.x1, x.y1, x.x2, x.y2});
      return dctest::RectTable(r);
    };
    EXPECT_EQ(text(got), text(c.want)) << c.what;
  }
}

TEST(RegionParity, RandomRegionsMatchAPixelCount) {
  std::mt19937 rng(99);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int iter = 0; iter < 300; ++iter) {
    std::vector<std::vector<pixman_box32_t>> regions(std::size_t(pick(1, 5)));
    std::vector<detail::PlacedBoxes> placed;
    std::ostringstream input;
    for (auto& boxes : regions) {
      pixman_region32_t r;
      pixman_region32_init(&r);
      for (int k = pick(1, 4); k > 0; --k) {
        const int x = pick(0, 10), y = pick(0, 10);
        pixman_region32_union_rect(&r, &r, x, y, unsigned(pick(1, 6)), unsigned(pick(1, 6)));
      }
      int n = 0;
      const pixman_box32_t* b = pixman_region32_rectangles(&r, &n);
      boxes.assign(b, b + n);
      pixman_region32_fini(&r);
      placed.push_back({boxes, pick(-3, 3), pick(-3, 3)});
      input << "{";
      for (const pixman_box32_t& x : boxes)
        input << "{" << x.x1 << ", " << x.y1 << ", " << x.x2 << ", " << x.y2 << "}, ";
      input << "} moved by (" << placed.back().dx << ", " << placed.back().dy << ")\n";
    }
    std::vector<pixman_box32_t> got;
    detail::ParityOfRegions(placed, got);
    std::string why;
    ASSERT_TRUE(detail::BoxesCanonical(got.data(), got.size(), &why)) << why << "\n" << input.str();
    for (int y = -4; y < 20; ++y)
      for (int x = -4; x < 20; ++x) {
        int covers = 0;
        for (const auto& p : placed)
          for (const pixman_box32_t& b : p.boxes)
            covers += x >= b.x1 + p.dx && x < b.x2 + p.dx && y >= b.y1 + p.dy && y < b.y2 + p.dy;
        bool in = false;
        for (const pixman_box32_t& b : got) in |= x >= b.x1 && x < b.x2 && y >= b.y1 && y < b.y2;
        ASSERT_EQ(in, covers % 2 == 1) << "pixel (" << x << "," << y << ") of\n" << input.str();
      }
  }
}

}  // namespace
