// Recolouring pens and brushes in place: what is accepted, and that a DC they are selected into
// draws with the new colour at once.
#include <gtest/gtest.h>

#include "nimbhint/gdi.h"

using namespace gdi;

namespace {

class Recolour : public ::testing::Test {
 protected:
  void SetUp() override {
    dc_ = CreateCompatibleDC(nullptr);
    bmp_ = CreateBitmap(8, 8, 1, 32, nullptr);
    ASSERT_TRUE(dc_ && bmp_);
    oldBmp_ = SelectObject(dc_, bmp_);
  }
  void TearDown() override {
    SelectObject(dc_, oldBmp_);
    DeleteDC(dc_);
    DeleteObject(bmp_);
  }
  HDC dc_ = nullptr;
  HBITMAP bmp_ = nullptr;
  HGDIOBJ oldBmp_ = nullptr;
};

TEST_F(Recolour, SelectedBrushAndPenDrawInTheNewColour) {
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  HGDIOBJ oldBrush = SelectObject(dc_, brush), oldPen = SelectObject(dc_, pen);
  ASSERT_TRUE(SetSolidBrushColor(brush, RGB(0, 200, 0)));
  ASSERT_TRUE(SetPenColor(pen, RGB(10, 20, 30)));
  const RECT r{0, 0, 8, 4};
  FillRect(dc_, &r, static_cast<HBRUSH>(GetCurrentObject(dc_, OBJ_BRUSH)));
  EXPECT_EQ(GetPixel(dc_, 3, 2), RGB(0, 200, 0));
  MoveToEx(dc_, 0, 6, nullptr);
  LineTo(dc_, 8, 6);
  EXPECT_EQ(GetPixel(dc_, 3, 6), RGB(10, 20, 30));
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_BRUSH), brush);
  SelectObject(dc_, oldBrush);
  SelectObject(dc_, oldPen);
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(pen));
}

TEST_F(Recolour, RefusesWhatTheCallerDoesNotOwnOrIsNotSolid) {
  const std::size_t live = LiveObjectCount();
  auto* white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  auto* black = static_cast<HPEN>(GetStockObject(BLACK_PEN));
  EXPECT_FALSE(SetSolidBrushColor(white, RGB(1, 2, 3)));
  EXPECT_FALSE(SetPenColor(black, RGB(1, 2, 3)));
  LOGBRUSH hollow{BS_NULL, RGB(1, 1, 1), 0};
  HBRUSH clear = CreateBrushIndirect(&hollow);
  EXPECT_FALSE(SetSolidBrushColor(clear, RGB(1, 2, 3)));
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  EXPECT_FALSE(SetSolidBrushColor(reinterpret_cast<HBRUSH>(pen), RGB(1, 2, 3)));  // a pen
  EXPECT_FALSE(SetPenColor(reinterpret_cast<HPEN>(clear), RGB(1, 2, 3)));         // a brush
  EXPECT_FALSE(SetSolidBrushColor(nullptr, 0));
  EXPECT_FALSE(SetPenColor(nullptr, 0));
  DeleteObject(clear);
  DeleteObject(pen);
  // A handle deleted just after use (still among the recently seen ones) is refused too.
  HBRUSH gone = CreateSolidBrush(0);
  EXPECT_TRUE(SetSolidBrushColor(gone, 1));
  DeleteObject(gone);
  EXPECT_FALSE(SetSolidBrushColor(gone, 2));
  EXPECT_EQ(LiveObjectCount(), live);
  // The stock brush keeps its colour.
  const RECT r{0, 0, 1, 1};
  FillRect(dc_, &r, white);
  EXPECT_EQ(GetPixel(dc_, 0, 0), RGB(255, 255, 255));
}

}  // namespace
