// FillRect of columns a few pixels wide, on either side of the width where rows stop being filled
// pixel by pixel: every pixel inside is painted, none outside.
#include <gtest/gtest.h>

#include "nimbhint/gdi.h"

using namespace gdi;

TEST(NarrowFill, ColumnsCoverExactlyTheirPixels) {
  constexpr int kW = 24, kH = 12;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(kW, kH, 1, 32, nullptr);
  ASSERT_TRUE(dc && bmp);
  HGDIOBJ old = SelectObject(dc, bmp);
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT cases[] = {{0, 0, 1, kH}, {5, 2, 6, 9},        {3, 1, 10, 11}, {7, 0, 15, kH},
                        {9, 3, 18, 4}, {kW - 1, 0, kW, kH}, {20, 5, 30, 7}, {-2, -2, 2, 3}};
  for (const RECT& r : cases) {
    const RECT all{0, 0, kW, kH};
    FillRect(dc, &all, white);
    FillRect(dc, &r, red);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        ASSERT_EQ(GetPixel(dc, x, y), in ? RGB(255, 0, 0) : RGB(255, 255, 255))
            << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "} at " << x << ", "
            << y;
      }
  }
  SelectObject(dc, old);
  DeleteObject(red);
  DeleteObject(bmp);
  DeleteDC(dc);
}
