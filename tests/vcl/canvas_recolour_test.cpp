// Colour changes of the canvas brush and pen in a run of fills and lines, as a gradient makes
// them: every step paints its own colour, no objects pile up, and the background mode follows the
// brush as it is applied again after each change.
#include <gtest/gtest.h>

#include <memory>

#include "nimbhint/vcl.h"

using namespace vcl;

namespace {

constexpr int kW = 16, kH = 8;

class CanvasRecolour : public ::testing::Test {
 protected:
  void SetUp() override {
    dc_ = gdi::CreateCompatibleDC(nullptr);
    bmp_ = gdi::CreateBitmap(kW, kH, 1, 32, nullptr);
    ASSERT_TRUE(dc_ && bmp_);
    oldBmp_ = gdi::SelectObject(dc_, bmp_);
    canvas_ = std::make_unique<TCanvas>();
    canvas_->SetHandle(dc_);
  }
  void TearDown() override {
    canvas_.reset();
    gdi::SelectObject(dc_, oldBmp_);
    gdi::DeleteDC(dc_);
    gdi::DeleteObject(bmp_);
  }
  TCanvas& canvas() { return *canvas_; }
  gdi::COLORREF Px(int x, int y) const { return gdi::GetPixel(dc_, x, y); }

  gdi::HDC dc_ = nullptr;
  gdi::HBITMAP bmp_ = nullptr;
  gdi::HGDIOBJ oldBmp_ = nullptr;
  std::unique_ptr<TCanvas> canvas_;
};

TEST_F(CanvasRecolour, EveryColumnTakesItsOwnColourAndNoObjectsPileUp) {
  canvas().Brush().SetColor(TColor(0x000000));
  canvas().FillRect(Rect(0, 0, 1, kH));
  const std::size_t live = gdi::LiveObjectCount();
  for (int x = 1; x < kW; ++x) {
    canvas().Brush().SetColor(TColor(RGB(x * 10, 255 - x, x)));
    canvas().FillRect(Rect(x, 0, x + 1, kH));
    EXPECT_EQ(gdi::LiveObjectCount(), live) << "column " << x;
  }
  for (int x = 1; x < kW; ++x)
    for (int y : {0, kH - 1}) EXPECT_EQ(Px(x, y), RGB(x * 10, 255 - x, x)) << "pixel " << x << ", " << y;
}

TEST_F(CanvasRecolour, SystemColourAfterPlainColourResolvesWhenApplied) {
  canvas().Brush().SetColor(TColor(RGB(1, 2, 3)));
  canvas().FillRect(Rect(0, 0, 1, 1));
  canvas().Brush().SetColor(clBtnFace);
  canvas().FillRect(Rect(1, 0, 2, 1));
  canvas().Brush().SetColor(TColor(RGB(4, 5, 6)));
  canvas().FillRect(Rect(2, 0, 3, 1));
  EXPECT_EQ(Px(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(Px(1, 0), gdi::COLORREF(ColorToRGB(clBtnFace)));
  EXPECT_EQ(Px(2, 0), RGB(4, 5, 6));
}

TEST_F(CanvasRecolour, BackgroundModeFollowsEachApplicationOfTheBrush) {
  canvas().Brush().SetColor(TColor(RGB(10, 10, 10)));
  canvas().FillRect(Rect(0, 0, 1, 1));
  gdi::SetBkMode(canvas().Handle(), gdi::TRANSPARENT);
  canvas().FillRect(Rect(0, 0, 1, 1));  // same colour: the brush is not applied again
  EXPECT_EQ(gdi::GetBkMode(dc_), gdi::TRANSPARENT);
  canvas().Brush().SetColor(TColor(RGB(20, 20, 20)));
  EXPECT_EQ(gdi::GetBkMode(dc_), gdi::TRANSPARENT);  // only a later use applies it
  canvas().FillRect(Rect(0, 0, 0, 0));               // an empty fill applies it all the same
  EXPECT_EQ(gdi::GetBkMode(dc_), gdi::OPAQUE);
  EXPECT_EQ(gdi::GetBkColor(dc_), RGB(20, 20, 20));
  EXPECT_EQ(Px(0, 0), RGB(10, 10, 10));
  canvas().Brush().SetStyle(bsClear);
  canvas().FillRect(Rect(0, 0, 1, 1));
  EXPECT_EQ(gdi::GetBkMode(dc_), gdi::TRANSPARENT);
  EXPECT_EQ(Px(0, 0), RGB(10, 10, 10));
  canvas().Brush().SetColor(TColor(RGB(20, 20, 20)));  // same colour, but the brush turns solid
  canvas().FillRect(Rect(0, 0, 1, 1));
  EXPECT_EQ(gdi::GetBkMode(dc_), gdi::OPAQUE);
  EXPECT_EQ(Px(0, 0), RGB(20, 20, 20));
}

TEST_F(CanvasRecolour, PenLinesTakeEachNewColour) {
  canvas().MoveTo(0, 0);
  canvas().LineTo(1, 0);
  const std::size_t live = gdi::LiveObjectCount();
  for (int y = 0; y < kH; ++y) {
    canvas().Pen().SetColor(TColor(RGB(y * 30, 0, 255 - y)));
    canvas().MoveTo(0, y);
    canvas().LineTo(kW, y);
    EXPECT_EQ(gdi::LiveObjectCount(), live) << "row " << y;
  }
  for (int y = 0; y < kH; ++y) EXPECT_EQ(Px(kW / 2, y), RGB(y * 30, 0, 255 - y)) << "row " << y;
}

}  // namespace
