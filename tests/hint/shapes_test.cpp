// Activation: sizes, the three regions of every shape kind, ownership of the installed region.
#include <map>
#include <sstream>
#include <utility>

#include "hint_fixture.h"

namespace nimbhint::testing {
namespace {

constexpr TShapeKind kGeometric[] = {skEllipse, skCircle, skRectangle, skRoundRectangle};
// The order matters to the live-object test, which walks this table with a literal 6; a kind added
// here needs that number changed too.
constexpr TShapeKind kAll[] = {skEllipse, skCircle, skRectangle, skRoundRectangle, skText, skNotText};

class ShapesTest : public HintTest {
 protected:
  void SetUp() override {
    HintTest::SetUp();
    window_ = Enable();
  }
  // The kind is written before the window is shown because the regions are built during
  // activation. The default rectangle is 106 by 16, the size behind the 118 by 26 shapes expected
  // below.
  TNimbHintWindow* Activate(TShapeKind kind, const std::string& text, TRect r = Rect(100, 100, 206, 116)) {
    settings_->SetShapeKind(kind);
    Show(window_, r, text);
    return window_;
  }
  TNimbHintWindow* window_ = nullptr;
};

// CombineRgn needs an existing region as its destination, so an empty one is made first. Its
// return value tells the kind of result, and NULLREGION means the two share no pixel.
bool Disjoint(gdi::HRGN a, gdi::HRGN b) {
  gdi::HRGN x = gdi::CreateRectRgn(0, 0, 0, 0);
  const int type = gdi::CombineRgn(x, a, b, gdi::RGN_AND);
  gdi::DeleteObject(x);
  return type == gdi::NULLREGION;
}

TEST_F(ShapesTest, GeometricSizesFromA106By16Rectangle) {
  for (TShapeKind kind : kGeometric) {
    SCOPED_TRACE(ShapeKindNames()[kind]);
    Activate(kind, "Sized hint");
    gdi::RECT box{};
    gdi::GetRgnBox(window_->FrameRgn(), &box);
    // Only the rectangle fills its box exactly. GDI's curved shapes stop short of the right and
    // bottom edges, as the lobe tables show: 118 wide ends at column 117. The other kinds are
    // therefore held to an upper bound.
    if (kind == skRectangle) {
      EXPECT_EQ(box, (gdi::RECT{0, 0, 118, 26}));
    }
    EXPECT_LE(box.right, 118);
    EXPECT_LE(box.bottom, 26);
    // The window is 4 taller than the shape's box: 16 + 10 gives 26 for the shape, and 4 more
    // gives 30, so the bottom is 130. The width is 106 + 12 = 118.
    EXPECT_EQ(WindowRect(window_), (gdi::RECT{100, 100, 218, 130}));
  }
}

TEST_F(ShapesTest, TwoLobesFollowTheWidth) {
  struct Case {
    int inWidth, W, leftRight, rightLeft;
  };
  // The incoming rectangle is 12 narrower than W.
  for (Case c : {Case{106, 118, 78, 40}, Case{88, 100, 66, 34}, Case{-5, 7, 4, 2}}) {
    SCOPED_TRACE(c.W);
    Activate(skCircle, "Lobes", Rect(50, 50, 50 + c.inWidth, 66));
    const int h = 26;
    gdi::HRGN expected = gdi::CreateEllipticRgn(0, 0, c.leftRight, h);
    gdi::HRGN right = gdi::CreateEllipticRgn(c.rightLeft, 0, c.W, h);
    gdi::CombineRgn(expected, expected, right, gdi::RGN_OR);
    EXPECT_TRUE(gdi::EqualRgn(window_->FrameRgn(), expected))
        << "got " << RectTable(window_->FrameRgn()) << "\nwant " << RectTable(expected);
    gdi::DeleteObject(expected);
    gdi::DeleteObject(right);
  }
}

using RowSpans = std::map<int, std::vector<std::pair<int, int>>>;

// Breaks a region into pixel rows so that two regions can be compared as tables. Spans are
// half-open: a rectangle with top 2 and bottom 5 adds its span to rows 2, 3 and 4. Rows the region
// does not touch get no entry, and the order of spans within a row counts in the comparison.
RowSpans SpansOf(gdi::HRGN rgn) {
  RowSpans rows;
  for (const gdi::RECT& r : gdi::RegionRects(rgn))
    for (int y = r.top; y < r.bottom; ++y) rows[y].push_back({r.left, r.right});
  return rows;
}

// Prints the rows in the brace form of the expected tables, so a failed comparison can be read
// against them directly.
std::string Text(const RowSpans& rows) {
  std::ostringstream os;
  for (const auto& [y, spans] : rows) {
    os << "{" << y << ", {";
    for (auto [a, b] : spans) os << "{" << a << ", " << b << "}";
    os << "}}, ";
  }
  return os.str();
}

TEST_F(ShapesTest, TwoLobePixelsAndShadowAsGdiMakesThem) {
  // Rows of the lobes CreateEllipticRgn(0, 0, W/2 + W/6, 26) and (W/2 - W/6, 0, W, 26) as GDI's
  // ellipse walk makes them (the lobes' top rows stay apart: 7 wide, the left lobe's top is its
  // middle pixel, the right lobe's its middle pair), and the shadow: the shape moved 2 left and
  // 2 down, less the shape. The frame is the shape.
  struct Case {
    int W;
    // A shadow row comes from the shape two rows higher. At W = 118, shape row 16 is 2 to 115;
    // moved left it is 0 to 113 and lands in row 18, where the shape covers 5 to 112, leaving 0 to
    // 5 and 112 to 113. Rows 25 and 26 lie below the shape, so there the moved rows stay whole.
    RowSpans shape, shadow;
  };
  // Where the lobes do not meet, the gap between them catches shadow too: at W = 118, row 23 has
  // 57 to 60 between its outer spans. Negative columns are expected, since the shadow reaches 2
  // pixels left of the window's origin.
  const Case cases[] = {
      {118,
       {{0, {{28, 49}, {68, 89}}}, {1, {{20, 57}, {60, 97}}}, {2, {{15, 102}}},  {3, {{12, 105}}},
        {4, {{9, 108}}},           {5, {{7, 110}}},           {6, {{5, 112}}},   {7, {{3, 114}}},
        {8, {{2, 115}}},           {9, {{1, 116}}},           {10, {{1, 116}}},  {11, {{0, 117}}},
        {12, {{0, 117}}},          {13, {{0, 117}}},          {14, {{1, 116}}},  {15, {{1, 116}}},
        {16, {{2, 115}}},          {17, {{3, 114}}},          {18, {{5, 112}}},  {19, {{7, 110}}},
        {20, {{9, 108}}},          {21, {{12, 105}}},         {22, {{15, 102}}}, {23, {{20, 57}, {60, 97}}},
        {24, {{28, 49}, {68, 89}}}},
       {{10, {{0, 1}}},
        {11, {{-1, 0}}},
        {12, {{-1, 0}}},
        {13, {{-2, 0}}},
        {14, {{-2, 1}}},
        {15, {{-2, 1}}},
        {16, {{-1, 2}}},
        {17, {{-1, 3}}},
        {18, {{0, 5}, {112, 113}}},
        {19, {{1, 7}, {110, 112}}},
        {20, {{3, 9}, {108, 110}}},
        {21, {{5, 12}, {105, 108}}},
        {22, {{7, 15}, {102, 106}}},
        {23, {{10, 20}, {57, 60}, {97, 103}}},
        {24, {{13, 28}, {49, 68}, {89, 100}}},
        {25, {{18, 55}, {58, 95}}},
        {26, {{26, 47}, {66, 87}}}}},
      {100,
       {{0, {{23, 42}, {57, 76}}},
        {1, {{17, 48}, {51, 82}}},
        {2, {{13, 86}}},
        {3, {{10, 89}}},
        {4, {{8, 91}}},
        {5, {{6, 93}}},
        {6, {{4, 95}}},
        {7, {{3, 96}}},
        {8, {{2, 97}}},
        {9, {{1, 98}}},
        {10, {{0, 99}}},
        {11, {{0, 99}}},
        {12, {{0, 99}}},
        {13, {{0, 99}}},
        {14, {{0, 99}}},
        {15, {{1, 98}}},
        {16, {{2, 97}}},
        {17, {{3, 96}}},
        {18, {{4, 95}}},
        {19, {{6, 93}}},
        {20, {{8, 91}}},
        {21, {{10, 89}}},
        {22, {{13, 86}}},
        {23, {{17, 48}, {51, 82}}},
        {24, {{23, 42}, {57, 76}}}},
       {{11, {{-1, 0}}},
        {12, {{-2, 0}}},
        {13, {{-2, 0}}},
        {14, {{-2, 0}}},
        {15, {{-2, 1}}},
        {16, {{-2, 2}}},
        {17, {{-1, 3}}},
        {18, {{0, 4}}},
        {19, {{1, 6}, {93, 94}}},
        {20, {{2, 8}, {91, 93}}},
        {21, {{4, 10}, {89, 91}}},
        {22, {{6, 13}, {86, 89}}},
        {23, {{8, 17}, {48, 51}, {82, 87}}},
        {24, {{11, 23}, {42, 57}, {76, 84}}},
        {25, {{15, 46}, {49, 80}}},
        {26, {{21, 40}, {55, 74}}}}},
      {7,
       {{0, {{1, 2}, {3, 5}}}, {1, {{1, 2}, {3, 5}}},  {2, {{1, 2}, {3, 5}}},  {3, {{1, 2}, {3, 5}}},
        {4, {{0, 5}}},         {5, {{0, 6}}},          {6, {{0, 6}}},          {7, {{0, 6}}},
        {8, {{0, 6}}},         {9, {{0, 6}}},          {10, {{0, 6}}},         {11, {{0, 6}}},
        {12, {{0, 6}}},        {13, {{0, 6}}},         {14, {{0, 6}}},         {15, {{0, 6}}},
        {16, {{0, 6}}},        {17, {{0, 6}}},         {18, {{0, 6}}},         {19, {{0, 6}}},
        {20, {{0, 5}}},        {21, {{1, 2}, {3, 5}}}, {22, {{1, 2}, {3, 5}}}, {23, {{1, 2}, {3, 5}}},
        {24, {{1, 2}, {3, 5}}}},
       {{2, {{-1, 0}, {2, 3}}},  {3, {{-1, 0}, {2, 3}}},  {4, {{-1, 0}}},          {5, {{-1, 0}}},
        {6, {{-2, 0}}},          {7, {{-2, 0}}},          {8, {{-2, 0}}},          {9, {{-2, 0}}},
        {10, {{-2, 0}}},         {11, {{-2, 0}}},         {12, {{-2, 0}}},         {13, {{-2, 0}}},
        {14, {{-2, 0}}},         {15, {{-2, 0}}},         {16, {{-2, 0}}},         {17, {{-2, 0}}},
        {18, {{-2, 0}}},         {19, {{-2, 0}}},         {20, {{-2, 0}}},         {21, {{-2, 1}, {2, 3}}},
        {22, {{-2, 1}, {2, 3}}}, {23, {{-1, 0}, {2, 3}}}, {24, {{-1, 0}, {2, 3}}}, {25, {{-1, 0}, {1, 3}}},
        {26, {{-1, 0}, {1, 3}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.W);
    // Activation adds 12 to the width and 10 to the height, so W - 12 by 16 arrives at the W by 26
    // of the tables.
    Activate(skCircle, "Lobes", Rect(50, 50, 50 + c.W - 12, 66));
    EXPECT_EQ(SpansOf(window_->FrameRgn()), c.shape) << "got " << Text(SpansOf(window_->FrameRgn()));
    EXPECT_EQ(SpansOf(window_->ShadowRgn()), c.shadow) << "got " << Text(SpansOf(window_->ShadowRgn()));
  }
}

TEST_F(ShapesTest, RegionsPerKind) {
  for (TShapeKind kind : kAll) {
    SCOPED_TRACE(ShapeKindNames()[kind]);
    Activate(kind, "Hello, o");
    EXPECT_EQ(window_->ShapeRgn(), nullptr) << "the installed shape belongs to the window system";
    // The handle received here is the test's to delete, so each case has to reach the DeleteObject
    // after the switch.
    gdi::HRGN installed = InstalledRegion(window_);
    ASSERT_NE(installed, nullptr);
    EXPECT_TRUE(gdi::EqualRgn(installed, window_->FrameRgn())) << "frame must equal the shape";
    gdi::HRGN shadow = window_->ShadowRgn();
    switch (kind) {
      case skText: {
        EXPECT_FALSE(Disjoint(shadow, installed)) << "the letters' shadow overlaps them";
        gdi::HRGN moved = gdi::CreateRectRgn(0, 0, 0, 0);
        // RGN_COPY reads only the first source, so the second may be null. The offset below
        // changes a region in place, hence the copy: installed is still needed and must not move.
        gdi::CombineRgn(moved, installed, nullptr, gdi::RGN_COPY);
        gdi::OffsetRgn(moved, -2, 2);
        EXPECT_TRUE(gdi::EqualRgn(moved, shadow));
        gdi::DeleteObject(moved);
        break;
      }
      // Here the shadow is the block itself, neither moved nor reduced.
      case skNotText: EXPECT_TRUE(gdi::EqualRgn(shadow, installed)); break;
      // For the geometric kinds the shape has been subtracted from its moved copy, so no shadow
      // pixel may lie under the shape, yet some shadow must remain.
      default:
        EXPECT_TRUE(Disjoint(shadow, installed)) << "shadow " << RectTable(shadow);
        EXPECT_NE(gdi::GetRgnBox(shadow, nullptr), gdi::NULLREGION);
        break;
    }
    gdi::DeleteObject(installed);
  }
}

TEST_F(ShapesTest, TextShapeHasHolesAndNotTextCutsTheLettersOut) {
  const std::string text = "oOo";
  Activate(skText, text);
  gdi::HRGN letters = InstalledRegion(window_);
  ASSERT_NE(letters, nullptr);
  gdi::RECT box{};
  gdi::GetRgnBox(letters, &box);
  // The middle of the first "o" is its counter: not part of the letters.
  gdi::SIZE first{};
  // Measured on the window's canvas after activation, when it carries the font the letters were
  // made with; another font would put the probe point elsewhere.
  gdi::GetTextExtentPoint32A(window_->Canvas().Handle(), "o", 1, &first);
  gdi::TEXTMETRICA tm{};
  gdi::GetTextMetricsA(window_->Canvas().Handle(), &tm);
  // tmAscent is the baseline's distance from the top, and a quarter of the letter height above it
  // falls inside a small "o". With an ascent of 15 and an internal leading of 3, that is 15 - 12 /
  // 4 = 12.
  const int cx = first.cx / 2, cy = tm.tmAscent - (tm.tmAscent - tm.tmInternalLeading) / 4;
  EXPECT_FALSE(gdi::PtInRegion(letters, cx, cy)) << RectTable(letters);

  Activate(skNotText, text);
  gdi::HRGN block = InstalledRegion(window_);
  ASSERT_NE(block, nullptr);
  gdi::SIZE extent{};
  gdi::GetTextExtentPoint32A(window_->Canvas().Handle(), text.data(), int(text.size()), &extent);
  gdi::HRGN cell = gdi::CreateRectRgn(0, 0, extent.cx, extent.cy);
  gdi::HRGN expected = gdi::CreateRectRgn(0, 0, 0, 0);
  // The letters lie inside the cell, so XOR amounts to cutting them out. letters is read here
  // after a second activation has installed another region, so the handle has to be independent of
  // the window.
  gdi::CombineRgn(expected, cell, letters, gdi::RGN_XOR);
  EXPECT_TRUE(gdi::EqualRgn(block, expected)) << RectTable(block);
  EXPECT_TRUE(gdi::PtInRegion(block, cx, cy)) << "counters are filled again";
  for (gdi::HRGN r : {letters, block, cell, expected}) gdi::DeleteObject(r);
}

TEST_F(ShapesTest, ABitmapFaceChosenLaterShowsItsLettersInThatFace) {
  // The font dialog offers bitmap faces; chosen after the window was made, they stay as chosen,
  // and the text shapes are the pixels TextOutA paints for the text in that face.
  settings_->Font()->SetName("MS Sans Serif");
  settings_->Font()->SetSize(10);
  const std::string text = "Hi, bitmap";
  Activate(skText, text);
  EXPECT_EQ(settings_->Font()->Name(), "MS Sans Serif");
  gdi::TEXTMETRICA tm{};
  gdi::GetTextMetricsA(window_->Canvas().Handle(), &tm);
  // If the canvas had fallen back to a TrueType face, the comparison below would no longer test
  // bitmap letters.
  ASSERT_EQ(tm.tmPitchAndFamily & gdi::TMPF_TRUETYPE, 0) << "the canvas draws with the bitmap face";
  gdi::HRGN letters = InstalledRegion(window_);
  ASSERT_NE(letters, nullptr);

  gdi::HDC mem = gdi::CreateCompatibleDC(nullptr);
  gdi::HBITMAP bmp = gdi::CreateBitmap(200, 40, 1, 32, nullptr);
  gdi::HGDIOBJ oldBmp = gdi::SelectObject(mem, bmp);
  // The same font handle as the canvas uses, so that both sides draw with one face and size.
  gdi::HGDIOBJ oldFont = gdi::SelectObject(mem, window_->Canvas().Font().Handle());
  gdi::BitmapSurface(bmp)->fill(gdi::PixelFromColorRef(gdi::RGB(255, 255, 255)));
  gdi::SetBkMode(mem, gdi::TRANSPARENT);
  gdi::SetTextColor(mem, gdi::RGB(0, 0, 0));
  gdi::TextOutA(mem, 0, 0, text.data(), int(text.size()));
  std::vector<gdi::RECT> px;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x)
      if (gdi::BitmapSurface(bmp)->at(x, y) != gdi::PixelFromColorRef(gdi::RGB(255, 255, 255)))
        px.push_back({x, y, x + 1, y + 1});
  // The old objects go back first: GDI does not delete a bitmap while it is selected into a device
  // context, and the font belongs to the canvas.
  gdi::SelectObject(mem, oldFont);
  gdi::SelectObject(mem, oldBmp);
  gdi::DeleteObject(bmp);
  gdi::DeleteDC(mem);
  // An empty list would mean that no text was drawn, leaving nothing to compare the letters with.
  ASSERT_FALSE(px.empty());
  gdi::HRGN painted = gdi::CreateRegionFromRects(px);
  EXPECT_TRUE(gdi::EqualRgn(letters, painted)) << RectTable(letters) << "\nwant " << RectTable(painted);

  // skNotText: the cell with those pixels cut out.
  Activate(skNotText, text);
  gdi::HRGN block = InstalledRegion(window_);
  ASSERT_NE(block, nullptr);
  gdi::SIZE extent{};
  gdi::GetTextExtentPoint32A(window_->Canvas().Handle(), text.data(), int(text.size()), &extent);
  gdi::HRGN expected = gdi::CreateRectRgn(0, 0, extent.cx, extent.cy);
  gdi::CombineRgn(expected, expected, painted, gdi::RGN_XOR);
  EXPECT_TRUE(gdi::EqualRgn(block, expected)) << RectTable(block);
  for (gdi::HRGN r : {letters, painted, block, expected}) gdi::DeleteObject(r);
}

TEST_F(ShapesTest, FirstNotTextHintOfANewWindowIsAlreadyABlock) {
  // A fresh window has never painted, so its brush is still clear.
  settings_->SetShapeKind(skNotText);
  // Enable replaces the window that SetUp made, so window_ is not used from here on. The kind is
  // already set, which makes this window's very first hint a block.
  TNimbHintWindow* w = Enable();
  Show(w, Rect(10, 10, 80, 26), "Block");
  gdi::HRGN block = InstalledRegion(w);
  ASSERT_NE(block, nullptr);
  gdi::SIZE extent{};
  gdi::GetTextExtentPoint32A(w->Canvas().Handle(), "Block", 5, &extent);
  EXPECT_TRUE(gdi::PtInRegion(block, 0, 0)) << "the cell's corner belongs to the block";
  // The extent is exclusive, so the last pixel of the cell is one less in each direction.
  EXPECT_TRUE(gdi::PtInRegion(block, extent.cx - 1, extent.cy - 1));
  gdi::DeleteObject(block);
}

TEST_F(ShapesTest, TextShapesFinalSize) {
  for (TShapeKind kind : {skText, skNotText}) {
    // The first activation gives the canvas this kind's font before AppRect is asked for the
    // text's rectangle.
    Activate(kind, "Text size");
    const TRect r = AppRect(window_, "Text size", 30, 40);
    // Takes the padding of 6 and 2 off again to get the bare text size. A text of 50 by 14 arrives
    // as 56 by 16 and must end as a window of 62 by 24.
    const int tw = r.Width() - 6, th = r.Height() - 2;
    Show(window_, r, "Text size");
    const gdi::RECT rc = WindowRect(window_);
    EXPECT_EQ(rc.right - rc.left, tw + 12);
    EXPECT_EQ(rc.bottom - rc.top, th + 10);
    EXPECT_EQ(rc.left, 30);
    EXPECT_EQ(rc.top, 40);
  }
}

TEST_F(ShapesTest, CanvasFontStaysOnePointSmallerAfterGeometricHints) {
  settings_->Font()->SetSize(12);
  // The point is taken off the settings' size each time, not off the canvas's last size: five
  // hints give 12 - 1 = 11, where a running reduction would reach 7. A text hint then uses the
  // full 12.
  for (int i = 0; i < 5; ++i) Activate(skRectangle, "Again");
  EXPECT_EQ(window_->Canvas().Font().Size(), 11);
  Activate(skText, "Letters");
  EXPECT_EQ(window_->Canvas().Font().Size(), 12);
}

TEST_F(ShapesTest, VirtualScreenClampMovesWindowAndRegionTogether) {
  Activate(skEllipse, "Edge");
  gdi::HRGN inside = InstalledRegion(window_);
  const int sw = Screen->DesktopWidth(), sh = Screen->DesktopHeight();
  // Unclamped, the window would be 118 by 30 from this corner and end 68 past the right edge and
  // 20 past the bottom. It has to be moved back by that much, not cut, so the region stays equal
  // to the earlier one.
  Activate(skEllipse, "Edge", Rect(sw - 50, sh - 10, sw + 56, sh + 6));
  const gdi::RECT rc = WindowRect(window_);
  EXPECT_EQ(rc.right, sw);
  EXPECT_EQ(rc.bottom, sh);
  gdi::HRGN clamped = InstalledRegion(window_);
  EXPECT_TRUE(gdi::EqualRgn(inside, clamped)) << "regions are window-relative";
  // What the screen shows of the window is the region moved to the window's place.
  const gdi::Surface screen = desktop_->Capture();
  gdi::RECT box{};
  gdi::GetRgnBox(clamped, &box);
  const int midY = (box.top + box.bottom) / 2;
  // The region's box is relative to the window, so the window's corner is added to reach the
  // screen pixel in the middle of the ellipse.
  EXPECT_NE(screen.at(rc.left + (box.left + box.right) / 2, rc.top + midY), gdi::Desktop::kBackgroundPixel);
  EXPECT_EQ(screen.at(rc.left, rc.top), gdi::Desktop::kBackgroundPixel) << "an ellipse's corner shows the desktop";
  gdi::DeleteObject(inside);
  gdi::DeleteObject(clamped);
}

TEST_F(ShapesTest, LiveObjectsStayLevelAcrossManyActivations) {
  // The baseline is taken after one hint, so objects made on first use are already counted.
  Activate(skEllipse, "warm up");
  const std::size_t start = gdi::LiveObjectCount();
  for (int i = 0; i < 1000; ++i) {
    // Consecutive hints differ in both kind and text, so each activation has to replace the
    // regions of another shape. The count is compared after each full walk through the kinds,
    // first at i = 5.
    Activate(kAll[i % 6], i % 2 ? "Odd hint" : "Even");
    if (i % 6 == 5) {
      EXPECT_EQ(gdi::LiveObjectCount(), start) << "after activation " << i;
    }
  }
  // The loop ends at i = 999 on the rounded rectangle, so the starting kind is shown again before
  // the last count.
  Activate(skEllipse, "warm up");
  EXPECT_EQ(gdi::LiveObjectCount(), start);
}

TEST_F(ShapesTest, DestroyingTheWindowReturnsEveryObject) {
  // Both counts are taken while a standard window is in place, so only what the styled window
  // created or freed can make them differ. Disabling destroys w, which must not be used after
  // that.
  settings_->SetEnabled(false);
  const std::size_t base = gdi::LiveObjectCount();
  TNimbHintWindow* w = Enable();
  for (TShapeKind kind : kAll) {
    settings_->SetShapeKind(kind);
    Show(w, Rect(10, 10, 90, 26), "Count me");
  }
  settings_->SetEnabled(false);
  EXPECT_EQ(gdi::LiveObjectCount(), base);
}

TEST_F(ShapesTest, DestroyingAWindowThatNeverShowedDeletesNothing) {
  settings_->SetEnabled(false);
  const std::size_t base = gdi::LiveObjectCount();
  Enable();
  settings_->SetEnabled(false);
  // This window never built any regions. A count above base would mean something was left behind,
  // one below it that something not its own was deleted.
  EXPECT_EQ(gdi::LiveObjectCount(), base);
}

}  // namespace
}  // namespace nimbhint::testing
