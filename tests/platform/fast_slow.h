// A fast drawing path checked against its reference: two memory DCs alike in size, clip and
// viewport origin, which must end with the same drawn area.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include "dc_fixture.h"
#include "draw/gdi_internal.h"
#include "nimbhint/gdi.h"

namespace dctest {

struct FastSlowDCs {
  MemDC fast, slow;
  FastSlowDCs(int width, int height, gdi::COLORREF background, gdi::HRGN clip, gdi::POINT org)
      : fast(width, height, background), slow(width, height, background) {
    for (gdi::HDC dc : {fast.dc(), slow.dc()}) {
      if (clip) gdi::SelectClipRgn(dc, clip);
      gdi::SetViewportOrgEx(dc, org.x, org.y, nullptr);
      gdi::detail::AsDC(dc)->drawnAny = false;
    }
  }
  void ExpectSameDrawnArea(const std::string& what) const {
    const gdi::detail::DCObj* a = gdi::detail::AsDC(fast.dc());
    const gdi::detail::DCObj* b = gdi::detail::AsDC(slow.dc());
    ASSERT_EQ(a->drawnAny, b->drawnAny) << what;
    if (a->drawnAny) {
      EXPECT_EQ(a->drawnBounds.left, b->drawnBounds.left) << what;
      EXPECT_EQ(a->drawnBounds.top, b->drawnBounds.top) << what;
      EXPECT_EQ(a->drawnBounds.right, b->drawnBounds.right) << what;
      EXPECT_EQ(a->drawnBounds.bottom, b->drawnBounds.bottom) << what;
    }
  }
};

}  // namespace dctest
