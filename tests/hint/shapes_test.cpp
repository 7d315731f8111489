// Activation: sizes, the three regions of every shape kind, ownership of the installed region.
#include "hint_fixture.h"

namespace nimbhint::testing {
namespace {

constexpr TShapeKind kGeometric[] = {skEllipse, skCircle, skRectangle, skRoundRectangle};
constexpr TShapeKind kAll[] = {skEllipse, skCircle, skRectangle, skRoundRectangle, skText, skNotText};

class ShapesTest : public HintTest {
 protected:
  void SetUp() override {
    HintTest::SetUp();
    window_ = Enable();
  }
  TNimbHintWindow* Activate(TShapeKind kind, const std::string& text, TRect r = Rect(100, 100, 206, 116)) {
    settings_->SetShapeKind(kind);
    Show(window_, r, text);
    return window_;
  }
  TNimbHintWindow* window_ = nullptr;
};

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
    if (kind == skRectangle) {
      EXPECT_EQ(box, (gdi::RECT{0, 0, 118, 26}));
    }
    EXPECT_LE(box.right, 118);
    EXPECT_LE(box.bottom, 26);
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

TEST_F(ShapesTest, RegionsPerKind) {
  for (TShapeKind kind : kAll) {
    SCOPED_TRACE(ShapeKindNames()[kind]);
    Activate(kind, "Hello, o");
    EXPECT_EQ(window_->ShapeRgn(), nullptr) << "the installed shape belongs to the window system";
    gdi::HRGN installed = InstalledRegion(window_);
    ASSERT_NE(installed, nullptr);
    EXPECT_TRUE(gdi::EqualRgn(installed, window_->FrameRgn())) << "frame must equal the shape";
    gdi::HRGN shadow = window_->ShadowRgn();
    switch (kind) {
      case skText: {
        EXPECT_FALSE(Disjoint(shadow, installed)) << "the letters' shadow overlaps them";
        gdi::HRGN moved = gdi::CreateRectRgn(0, 0, 0, 0);
        gdi::CombineRgn(moved, installed, nullptr, gdi::RGN_COPY);
        gdi::OffsetRgn(moved, -2, 2);
        EXPECT_TRUE(gdi::EqualRgn(moved, shadow));
        gdi::DeleteObject(moved);
        break;
      }
      case skNotText: EXPECT_TRUE(gdi::EqualRgn(shadow, installed)); break;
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
  gdi::GetTextExtentPoint32A(window_->Canvas().Handle(), "o", 1, &first);
  gdi::TEXTMETRICA tm{};
  gdi::GetTextMetricsA(window_->Canvas().Handle(), &tm);
  const int cx = first.cx / 2, cy = tm.tmAscent - (tm.tmAscent - tm.tmInternalLeading) / 4;
  EXPECT_FALSE(gdi::PtInRegion(letters, cx, cy)) << RectTable(letters);

  Activate(skNotText, text);
  gdi::HRGN block = InstalledRegion(window_);
  ASSERT_NE(block, nullptr);
  gdi::SIZE extent{};
  gdi::GetTextExtentPoint32A(window_->Canvas().Handle(), text.data(), int(text.size()), &extent);
  gdi::HRGN cell = gdi::CreateRectRgn(0, 0, extent.cx, extent.cy);
  gdi::HRGN expected = gdi::CreateRectRgn(0, 0, 0, 0);
  gdi::CombineRgn(expected, cell, letters, gdi::RGN_XOR);
  EXPECT_TRUE(gdi::EqualRgn(block, expected)) << RectTable(block);
  EXPECT_TRUE(gdi::PtInRegion(block, cx, cy)) << "counters are filled again";
  for (gdi::HRGN r : {letters, block, cell, expected}) gdi::DeleteObject(r);
}

TEST_F(ShapesTest, FirstNotTextHintOfANewWindowIsAlreadyABlock) {
  // A fresh window has never painted, so its brush is still clear.
  settings_->SetShapeKind(skNotText);
  TNimbHintWindow* w = Enable();
  Show(w, Rect(10, 10, 80, 26), "Block");
  gdi::HRGN block = InstalledRegion(w);
  ASSERT_NE(block, nullptr);
  gdi::SIZE extent{};
  gdi::GetTextExtentPoint32A(w->Canvas().Handle(), "Block", 5, &extent);
  EXPECT_TRUE(gdi::PtInRegion(block, 0, 0)) << "the cell's corner belongs to the block";
  EXPECT_TRUE(gdi::PtInRegion(block, extent.cx - 1, extent.cy - 1));
  gdi::DeleteObject(block);
}

TEST_F(ShapesTest, TextShapesFinalSize) {
  for (TShapeKind kind : {skText, skNotText}) {
    Activate(kind, "Text size");
    const TRect r = AppRect(window_, "Text size", 30, 40);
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
  for (int i = 0; i < 5; ++i) Activate(skRectangle, "Again");
  EXPECT_EQ(window_->Canvas().Font().Size(), 11);
  Activate(skText, "Letters");
  EXPECT_EQ(window_->Canvas().Font().Size(), 12);
}

TEST_F(ShapesTest, VirtualScreenClampMovesWindowAndRegionTogether) {
  Activate(skEllipse, "Edge");
  gdi::HRGN inside = InstalledRegion(window_);
  const int sw = Screen->DesktopWidth(), sh = Screen->DesktopHeight();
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
  EXPECT_NE(screen.at(rc.left + (box.left + box.right) / 2, rc.top + midY), gdi::Desktop::kBackgroundPixel);
  EXPECT_EQ(screen.at(rc.left, rc.top), gdi::Desktop::kBackgroundPixel) << "an ellipse's corner shows the desktop";
  gdi::DeleteObject(inside);
  gdi::DeleteObject(clamped);
}

TEST_F(ShapesTest, LiveObjectsStayLevelAcrossManyActivations) {
  Activate(skEllipse, "warm up");
  const std::size_t start = gdi::LiveObjectCount();
  for (int i = 0; i < 1000; ++i) {
    Activate(kAll[i % 6], i % 2 ? "Odd hint" : "Even");
    if (i % 6 == 5) {
      EXPECT_EQ(gdi::LiveObjectCount(), start) << "after activation " << i;
    }
  }
  Activate(skEllipse, "warm up");
  EXPECT_EQ(gdi::LiveObjectCount(), start);
}

TEST_F(ShapesTest, DestroyingTheWindowReturnsEveryObject) {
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
  EXPECT_EQ(gdi::LiveObjectCount(), base);
}

}  // namespace
}  // namespace nimbhint::testing
