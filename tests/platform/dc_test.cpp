// Device-context state, object selection, clipping, pixels, blits and MulDiv.
#include <gtest/gtest.h>
#include <climits>
#include "dc_fixture.h"
#include "nimbhint/gdi.h"

using namespace gdi;
using dctest::GdiTest;
using dctest::MemDC;
using dctest::Obj;

namespace {

using DCState = GdiTest;

// The stock objects are compared by handle, so the DC must hold the very handles GetStockObject
// returns. The default bitmap is reached through the DC itself and measured as 1 x 1, which is why
// reading (1, 0) further down is already off the surface.
TEST_F(DCState, NewMemoryDCHasStockDefaults) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
  HGDIOBJ stockBmp = GetCurrentObject(dc, OBJ_BITMAP);
  ASSERT_NE(stockBmp, nullptr);
  BITMAP bm{};
  // GetObjectA returns the number of bytes it wrote, so equality with the struct size shows that
  // all of bm was filled before its width and height are read.
  ASSERT_EQ(GetObjectA(stockBmp, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmHeight, 1);
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  // Starts away from the expected answer, so that (0, 0) must have been written by the call and
  // cannot be left over from the initialiser.
  POINT pos{7, 7};
  EXPECT_TRUE(GetCurrentPositionEx(dc, &pos));
  EXPECT_EQ(pos, (POINT{0, 0}));
  // The stock bitmap takes one pixel of drawing; nothing beyond it.
  EXPECT_EQ(SetPixel(dc, 0, 0, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(dc, 1, 0), CLR_INVALID);
  EXPECT_TRUE(DeleteDC(dc));
}

// The count rises by exactly two, so the bitmap a new DC starts with adds nothing to it. Deleting
// a before b also shows that b does not depend on the DC it was made compatible with.
TEST_F(DCState, DCsCountAsLiveObjects) {
  const std::size_t before = LiveObjectCount();
  HDC a = CreateCompatibleDC(nullptr);
  HDC b = CreateCompatibleDC(a);
  EXPECT_EQ(LiveObjectCount(), before + 2);
  EXPECT_TRUE(DeleteDC(a));
  EXPECT_TRUE(DeleteDC(b));
  EXPECT_EQ(LiveObjectCount(), before);
}

// Runs the same calls on a null handle and on the handle of a deleted DC. Each call has its own
// failure value: null, FALSE, 0, CLR_INVALID or ERROR. The second half keeps the DC valid and
// passes deleted or null objects instead.
TEST_F(DCState, InvalidHandlesDoNothing) {
  HDC dead = CreateCompatibleDC(nullptr);
  ASSERT_TRUE(DeleteDC(dead));
  Obj<HBRUSH> brush(CreateSolidBrush(RGB(1, 1, 1)));
  Obj<HRGN> rgn(CreateRectRgn(0, 0, 4, 4));
  RECT rc{0, 0, 4, 4};
  for (HDC dc : {HDC(nullptr), dead}) {
    EXPECT_FALSE(DeleteDC(dc));
    // Null is a valid argument here and yields a new DC, which would leak. The null round
    // therefore passes a made-up handle, and the other round passes the deleted one.
    EXPECT_EQ(CreateCompatibleDC(dc == dead ? dead : reinterpret_cast<HDC>(0x1234)), nullptr);
    EXPECT_EQ(SelectObject(dc, brush), nullptr);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), nullptr);
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), 0);
    EXPECT_EQ(GetBkMode(dc), 0);
    EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
    EXPECT_EQ(SetBkColor(dc, 0), CLR_INVALID);
    EXPECT_EQ(SetROP2(dc, R2_NOT), 0);
    EXPECT_FALSE(MoveToEx(dc, 1, 1, nullptr));
    EXPECT_FALSE(LineTo(dc, 5, 5));
    EXPECT_EQ(FillRect(dc, &rc, brush), 0);
    EXPECT_FALSE(FillRgn(dc, rgn, brush));
    EXPECT_FALSE(FrameRgn(dc, rgn, brush, 1, 1));
    EXPECT_EQ(SetPixel(dc, 0, 0, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
    EXPECT_EQ(SelectClipRgn(dc, rgn), ERROR);
    EXPECT_EQ(GetClipBox(dc, &rc), ERROR);
    EXPECT_EQ(SaveDC(dc), 0);
    EXPECT_EQ(DCSurface(dc), nullptr);
  }
  // Valid DC, invalid objects.
  MemDC m(4, 4);
  // These two stay outside Obj because they are deleted at once and used afterwards as stale
  // handles. An Obj would delete them a second time at the end of the test.
  HBRUSH deadBrush = CreateSolidBrush(RGB(9, 9, 9));
  HRGN deadRgn = CreateRectRgn(0, 0, 2, 2);
  DeleteObject(deadBrush);
  DeleteObject(deadRgn);
  EXPECT_EQ(SelectObject(m.dc(), deadBrush), nullptr);
  EXPECT_EQ(FillRect(m.dc(), &rc, deadBrush), 0);
  EXPECT_FALSE(FillRgn(m.dc(), rgn, deadBrush));
  EXPECT_FALSE(FillRgn(m.dc(), deadRgn, brush));
  EXPECT_FALSE(FillRgn(m.dc(), nullptr, brush));
  EXPECT_FALSE(FrameRgn(m.dc(), nullptr, brush, 1, 1));
  EXPECT_EQ(SelectClipRgn(m.dc(), deadRgn), ERROR);
  // The refused calls must not have painted anything: the bitmap still shows the default
  // background that MemDC filled in.
  EXPECT_EQ(dctest::Mismatches(m, [](int, int) { return RGB(10, 20, 30); }), "");
}

// Pen, brush, font and bitmap occupy separate slots. Each expected return value is the object that
// an earlier call put into the same slot, whatever was selected into the others in between.
TEST_F(DCState, SelectObjectReturnsThePreviousObjectOfItsKind) {
  MemDC m(8, 8);
  Obj<HPEN> pen(CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));
  Obj<HBRUSH> brush(CreateSolidBrush(RGB(0, 255, 0)));
  LOGFONTA lf{};
  lf.lfHeight = -12;
  Obj<HFONT> font(CreateFontIndirectA(&lf));
  ASSERT_NE(font.get(), nullptr);

  EXPECT_EQ(SelectObject(m.dc(), pen), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(m.dc(), brush), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectObject(m.dc(), font), GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(GetCurrentObject(m.dc(), OBJ_PEN), pen.get());
  EXPECT_EQ(GetCurrentObject(m.dc(), OBJ_BRUSH), brush.get());
  EXPECT_EQ(GetCurrentObject(m.dc(), OBJ_FONT), font.get());
  // Stock objects go back in before the test ends. The Obj owners are declared after m and so are
  // destroyed before it, while its DC still exists.
  EXPECT_EQ(SelectObject(m.dc(), GetStockObject(NULL_PEN)), pen.get());
  EXPECT_EQ(SelectObject(m.dc(), GetStockObject(BLACK_BRUSH)), brush.get());
  EXPECT_EQ(SelectObject(m.dc(), GetStockObject(DEFAULT_GUI_FONT)), font.get());
  EXPECT_EQ(SelectObject(m.dc(), GetStockObject(BLACK_PEN)), GetStockObject(NULL_PEN));

  Obj<HBITMAP> other(CreateBitmap(3, 3, 1, 32, nullptr));
  EXPECT_EQ(SelectObject(m.dc(), other), m.bitmap());
  EXPECT_EQ(GetCurrentObject(m.dc(), OBJ_BITMAP), other.get());
  // MemDC's own bitmap must be back before other is destroyed, since a bitmap that is still
  // selected cannot be deleted and would count as a leak.
  EXPECT_EQ(SelectObject(m.dc(), m.bitmap()), other.get());
}

// For a region SelectObject returns a complexity code cast to a handle, not the previous object.
// There is thus nothing to select back, and the clip is taken off with a null SelectClipRgn.
TEST_F(DCState, SelectingARegionSetsTheClipAndReturnsItsComplexity) {
  MemDC m(20, 20);
  Obj<HRGN> simple(CreateRectRgn(2, 3, 10, 12));
  Obj<HRGN> complex(CreateRectRgn(0, 0, 2, 2));
  Obj<HRGN> second(CreateRectRgn(5, 5, 7, 7));
  // The two squares, (0, 0)-(2, 2) and (5, 5)-(7, 7), do not touch, so their union needs two
  // rectangles and counts as COMPLEXREGION.
  CombineRgn(complex, complex, second, RGN_OR);
  Obj<HRGN> empty(CreateRectRgn(0, 0, 0, 0));
  EXPECT_EQ(SelectObject(m.dc(), simple), reinterpret_cast<HGDIOBJ>(std::uintptr_t(SIMPLEREGION)));
  RECT box{};
  EXPECT_EQ(GetClipBox(m.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{2, 3, 10, 12}));
  // The DC holds a copy: changing the region afterwards changes nothing.
  OffsetRgn(simple, 5, 5);
  EXPECT_EQ(GetClipBox(m.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{2, 3, 10, 12}));
  EXPECT_EQ(SelectObject(m.dc(), complex), reinterpret_cast<HGDIOBJ>(std::uintptr_t(COMPLEXREGION)));
  // An empty region is still a clip: it shuts out all drawing and gives a box of zeros. It is not
  // the same as a null region, which removes the clip.
  EXPECT_EQ(SelectObject(m.dc(), empty), reinterpret_cast<HGDIOBJ>(std::uintptr_t(NULLREGION)));
  EXPECT_EQ(GetClipBox(m.dc(), &box), NULLREGION);
  EXPECT_EQ(box, (RECT{}));
  // A clip larger than the bitmap is cut to the bitmap; removing it gives the whole bitmap.
  Obj<HRGN> big(CreateRectRgn(-50, -50, 50, 50));
  EXPECT_EQ(SelectClipRgn(m.dc(), big), SIMPLEREGION);
  EXPECT_EQ(GetClipBox(m.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{0, 0, 20, 20}));
  EXPECT_EQ(SelectClipRgn(m.dc(), nullptr), SIMPLEREGION);
  EXPECT_EQ(GetClipBox(m.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{0, 0, 20, 20}));
}

// Walks one bitmap through two DCs: held by a, refused by b and by DeleteObject, freed when a is
// deleted, then accepted by b.
TEST_F(DCState, BitmapIsSelectedIntoOneDCAtATime) {
  HDC a = CreateCompatibleDC(nullptr);
  HDC b = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
  HGDIOBJ stockA = SelectObject(a, bmp);
  EXPECT_NE(stockA, nullptr);
  EXPECT_EQ(SelectObject(b, bmp), nullptr);
  EXPECT_FALSE(DeleteObject(bmp)) << "a selected bitmap must not be deleted";
  // Deleting the DC releases the bitmap.
  EXPECT_TRUE(DeleteDC(a));
  EXPECT_NE(SelectObject(b, bmp), nullptr);
  // The default bitmap taken from a still works after a is gone. Selecting it here pushes bmp out
  // of b, without which the DeleteObject below would be refused as it was above.
  EXPECT_EQ(SelectObject(b, stockA), bmp);
  EXPECT_TRUE(DeleteObject(bmp));
  EXPECT_TRUE(DeleteDC(b));
}

// Setters return the previous value, so each expectation names what an earlier call left behind. A
// refused value returns 0 and leaves the setting alone, which the following getter confirms.
TEST_F(DCState, BackgroundModeAndColours) {
  MemDC m(2, 2);
  EXPECT_EQ(GetBkMode(m.dc()), OPAQUE);
  EXPECT_EQ(SetBkMode(m.dc(), TRANSPARENT), OPAQUE);
  EXPECT_EQ(GetBkMode(m.dc()), TRANSPARENT);
  EXPECT_EQ(SetBkMode(m.dc(), 0), 0) << "unknown modes are refused";
  // The two modes are 1 and 2, so 0 and 3 are the nearest values outside the range.
  EXPECT_EQ(SetBkMode(m.dc(), 3), 0);
  EXPECT_EQ(GetBkMode(m.dc()), TRANSPARENT);
  // Selecting brushes does not touch the mode at this level.
  SelectObject(m.dc(), GetStockObject(BLACK_BRUSH));
  SelectObject(m.dc(), GetStockObject(NULL_BRUSH));
  EXPECT_EQ(GetBkMode(m.dc()), TRANSPARENT);
  EXPECT_EQ(SetBkMode(m.dc(), OPAQUE), TRANSPARENT);
  EXPECT_EQ(GetBkMode(m.dc()), OPAQUE);

  EXPECT_EQ(SetTextColor(m.dc(), RGB(1, 2, 3)), RGB(0, 0, 0));
  EXPECT_EQ(SetTextColor(m.dc(), RGB(4, 5, 6)), RGB(1, 2, 3));
  EXPECT_EQ(GetTextColor(m.dc()), RGB(4, 5, 6));
  EXPECT_EQ(SetBkColor(m.dc(), RGB(7, 8, 9)), RGB(255, 255, 255));
  EXPECT_EQ(GetBkColor(m.dc()), RGB(7, 8, 9));
  EXPECT_EQ(SetROP2(m.dc(), R2_XORPEN), R2_COPYPEN);
  // Mix codes run from 1 to 16, so 17 is the first one past the end.
  EXPECT_EQ(SetROP2(m.dc(), 17), 0);
  EXPECT_EQ(GetROP2(m.dc()), R2_XORPEN);
}

// Level 1 holds the defaults with the position at (3, 4); level 2 holds the transparent mode, the
// pen, the clip and the moved origin. Restoring a level also discards it, which is why level 2
// cannot be restored twice.
TEST_F(DCState, SaveAndRestore) {
  MemDC m(4, 4);
  Obj<HPEN> pen(CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));
  Obj<HRGN> clip(CreateRectRgn(1, 1, 2, 2));
  MoveToEx(m.dc(), 3, 4, nullptr);
  const int level1 = SaveDC(m.dc());
  EXPECT_EQ(level1, 1);
  SetBkMode(m.dc(), TRANSPARENT);
  SetTextColor(m.dc(), RGB(9, 9, 9));
  SelectObject(m.dc(), pen);
  SelectClipRgn(m.dc(), clip);
  SetViewportOrgEx(m.dc(), 5, 6, nullptr);
  MoveToEx(m.dc(), 7, 8, nullptr);
  EXPECT_EQ(SaveDC(m.dc()), 2);
  SetBkMode(m.dc(), OPAQUE);
  // A negative argument counts back from the newest save, so -1 is level 2 here. A positive one,
  // as used below, names the level itself, and 0 names none.
  EXPECT_TRUE(RestoreDC(m.dc(), -1));
  EXPECT_EQ(GetBkMode(m.dc()), TRANSPARENT);
  EXPECT_FALSE(RestoreDC(m.dc(), 2)) << "level 2 was consumed";
  EXPECT_FALSE(RestoreDC(m.dc(), 0));
  EXPECT_TRUE(RestoreDC(m.dc(), level1));
  EXPECT_EQ(GetBkMode(m.dc()), OPAQUE);
  EXPECT_EQ(GetTextColor(m.dc()), RGB(0, 0, 0));
  EXPECT_EQ(GetCurrentObject(m.dc(), OBJ_PEN), GetStockObject(BLACK_PEN));
  POINT pt{};
  GetCurrentPositionEx(m.dc(), &pt);
  EXPECT_EQ(pt, (POINT{3, 4}));
  RECT box{};
  EXPECT_EQ(GetClipBox(m.dc(), &box), SIMPLEREGION);
  // Shows that both the clip and the origin came back. GetClipBox answers in logical coordinates,
  // so a leftover origin of (5, 6) would have moved the box to (-5, -6).
  EXPECT_EQ(box, (RECT{0, 0, 4, 4}));
  EXPECT_FALSE(RestoreDC(m.dc(), -1)) << "nothing left to restore";
}

TEST_F(DCState, ViewportOriginMovesDrawingButNotTheClip) {
  MemDC m(10, 10);
  Obj<HRGN> clip(CreateRectRgn(0, 0, 5, 10));
  SelectClipRgn(m.dc(), clip);
  POINT prev{1, 1};
  EXPECT_TRUE(SetViewportOrgEx(m.dc(), 3, 2, &prev));
  EXPECT_EQ(prev, (POINT{0, 0}));
  // Logical (0, 0) is device (3, 2); the clip stays at device x < 5, i.e. logical x < 2.
  EXPECT_EQ(SetPixel(m.dc(), 0, 0, RGB(255, 0, 0)), RGB(255, 0, 0));
  EXPECT_EQ(m.at(3, 2), RGB(255, 0, 0));
  // Logical (2, 0) lands on device (5, 2), the first column past the clip's right edge.
  EXPECT_EQ(SetPixel(m.dc(), 2, 0, RGB(255, 0, 0)), CLR_INVALID);
  RECT box{};
  GetClipBox(m.dc(), &box);
  // The device box (0, 0, 5, 10) less the origin (3, 2) gives (-3, -2, 2, 8).
  EXPECT_EQ(box, (RECT{-3, -2, 2, 8}));
  POINT origin{};
  Surface* s = DCSurface(m.dc(), &origin);
  EXPECT_EQ(s, &m.surface());
  EXPECT_EQ(origin, (POINT{3, 2}));
}

using Pixels = GdiTest;

TEST_F(Pixels, SetAndGetPixelHonourSurfaceAndClip) {
  MemDC m(6, 4);
  EXPECT_EQ(SetPixel(m.dc(), 5, 3, RGB(0x12, 0x34, 0x56)), RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(GetPixel(m.dc(), 5, 3), RGB(0x12, 0x34, 0x56));
  // A COLORREF keeps red in its low byte and the surface keeps it in bits 16 to 23. The same
  // colour is therefore 0x563412 as a COLORREF and 0x123456 in the bitmap.
  EXPECT_EQ(m.surface().at(5, 3), 0x123456u) << "surface pixels are 0x00RRGGBB";
  EXPECT_EQ(SetPixel(m.dc(), 1, 1, 0xFF0000FF), RGB(0xFF, 0, 0)) << "the top byte is not a colour";
  // One step past each of the four edges of the 6 x 4 bitmap, then the extremes of int.
  for (POINT p : {POINT{-1, 0}, POINT{6, 0}, POINT{0, 4}, POINT{0, -1}, POINT{INT_MIN, INT_MAX}}) {
    EXPECT_EQ(GetPixel(m.dc(), p.x, p.y), CLR_INVALID) << p.x << "," << p.y;
    EXPECT_EQ(SetPixel(m.dc(), p.x, p.y, 0), CLR_INVALID) << p.x << "," << p.y;
  }
  Obj<HRGN> clip(CreateRectRgn(0, 0, 2, 2));
  SelectClipRgn(m.dc(), clip);
  // The clip governs reading as well as writing: this pixel was set above and is still in the
  // bitmap, but the DC no longer reports it.
  EXPECT_EQ(GetPixel(m.dc(), 5, 3), CLR_INVALID);
  EXPECT_EQ(SetPixel(m.dc(), 3, 3, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(m.dc(), 1, 1), RGB(0xFF, 0, 0));
  EXPECT_EQ(m.at(3, 3), RGB(10, 20, 30));
}

using Blit = GdiTest;

// Source pattern: a pixel's colour encodes its position.
COLORREF Pattern(int x, int y) {
  // Red carries x and green carries y, so a wrong pixel in a failure message names the source
  // position it came from. Positions stay distinct up to 255, where BYTE wraps. Blue 0x80 differs
  // from the blue of the default background.
  return RGB(BYTE(x), BYTE(y), 0x80);
}

// Writes to the surface directly, so a clip or origin on the DC has no influence on the pattern.
void FillPattern(MemDC& m) {
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x) m.surface().set(x, y, PixelFromColorRef(Pattern(x, y)));
}

TEST_F(Blit, BitBltCopiesThroughTheDestinationClip) {
  MemDC src(8, 8), dst(12, 12);
  FillPattern(src);
  const COLORREF bg = RGB(10, 20, 30);
  Obj<HRGN> clip(CreateRectRgn(0, 0, 12, 12));
  Obj<HRGN> hole(CreateRectRgn(5, 5, 7, 7));
  CombineRgn(clip, clip, hole, RGN_DIFF);
  SelectClipRgn(dst.dc(), clip);
  // Source rectangle (-2, 1)..(6, 9) lies partly outside the source: those pixels stay untouched.
  ASSERT_TRUE(BitBlt(dst.dc(), 3, 2, 8, 8, src.dc(), -2, 1, SRCCOPY));
  EXPECT_EQ(dctest::Mismatches(dst,
                               [&](int x, int y) {
                                 // Maps a destination pixel back to its source. Column 3 gives sx
                                 // = -2 and column 5 gives sx = 0, so painting starts at column 5;
                                 // row 9 gives sy = 8, one past the source's last row.
                                 const int sx = x - 3 - 2, sy = y - 2 + 1;
                                 const bool inDst = x >= 3 && x < 11 && y >= 2 && y < 10;
                                 const bool inSrc = sx >= 0 && sx < 8 && sy >= 0 && sy < 8;
                                 const bool clipped = x >= 5 && x < 7 && y >= 5 && y < 7;
                                 return inDst && inSrc && !clipped ? Pattern(sx, sy) : bg;
                               }),
            "");
  EXPECT_FALSE(BitBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, 0x00EE0086 /* SRCPAINT */));
  EXPECT_FALSE(BitBlt(dst.dc(), 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
}

TEST_F(Blit, OverlappingBlitWithinOneBitmap) {
  // Scrolls in all four directions; the result must equal a copy from an untouched original.
  for (POINT d : {POINT{2, 1}, POINT{-2, -1}, POINT{0, 3}, POINT{3, 0}, POINT{-1, 2}}) {
    MemDC m(10, 10);
    FillPattern(m);
    // Source and destination share pixels. With shift (2, 1), a plain top-left-first copy would
    // overwrite (3, 2) with (1, 1) before reading it for (5, 3). A shift of 3 also pushes the last
    // row or column of the block off the bitmap.
    ASSERT_TRUE(BitBlt(m.dc(), 1 + d.x, 1 + d.y, 7, 7, m.dc(), 1, 1, SRCCOPY));
    EXPECT_EQ(dctest::Mismatches(m,
                                 [&](int x, int y) {
                                   const bool moved =
                                       x >= 1 + d.x && x < 8 + d.x && y >= 1 + d.y && y < 8 + d.y;
                                   return moved ? Pattern(x - d.x, y - d.y) : Pattern(x, y);
                                 }),
              "")
        << "shift " << d.x << "," << d.y;
  }
}

TEST_F(Blit, StretchBltNearestNeighbourAndMirror) {
  MemDC src(4, 2), dst(8, 4);
  FillPattern(src);
  ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 8, 4, src.dc(), 0, 0, 4, 2, SRCCOPY));
  EXPECT_EQ(dctest::Mismatches(dst, [](int x, int y) { return Pattern(x / 2, y / 2); }), "");
  // A negative source width reads leftwards from column 3, that column included: destination
  // columns 0 and 1 take source column 3, and columns 6 and 7 take column 0.
  ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 8, 4, src.dc(), 3, 0, -4, 2, SRCCOPY));
  EXPECT_EQ(dctest::Mismatches(dst, [](int x, int y) { return Pattern(3 - x / 2, y / 2); }), "");
  // Shrinking samples pixel centres: columns 0..3 of 8 map to 1, 3, 5, 7.
  MemDC wide(8, 1), narrow(4, 1);
  FillPattern(wide);
  ASSERT_TRUE(StretchBlt(narrow.dc(), 0, 0, 4, 1, wide.dc(), 0, 0, 8, 1, SRCCOPY));
  // Destination column 1 has its centre at (1 + 0.5) * 2 = 3 in the source, hence 2 * x + 1.
  EXPECT_EQ(dctest::Mismatches(narrow, [](int x, int) { return Pattern(2 * x + 1, 0); }), "");
}

TEST(MulDiv, RoundsHalvesAwayFromZero) {
  struct Case {
    int a, b, c, want;
  };
  // The first rows are gradient steps, such as 2 * 100 / 255 = 0.78, giving 1. Next come signs and
  // exact halves: 5 / -2 = -2.5 gives -3. The last rows test the range: the product may exceed int
  // as long as the quotient fits. A zero divisor or a quotient that does not fit gives -1, as with
  // 46341 squared, which is just over INT_MAX.
  const Case cases[] = {
      {0, 100, 255, 0},
      {1, 100, 255, 0},
      {2, 100, 255, 1},
      {3, 100, 255, 1},
      {127, 100, 255, 50},
      {128, 100, 255, 50},
      {254, 100, 255, 100},
      {255, 100, 255, 100},
      {1, -200, 255, -1},
      {2, -200, 255, -2},
      {3, -200, 255, -2},
      {127, -200, 255, -100},
      {128, -200, 255, -100},
      {254, -200, 255, -199},
      {255, -200, 255, -200},
      {1, 1, 2, 1},
      {-1, 1, 2, -1},
      {1, -1, 2, -1},
      {1, 1, -2, -1},
      {-1, -1, -2, -1},
      {3, 1, 2, 2},
      {5, 1, -2, -3},
      {-5, 1, 2, -3},
      {-5, -1, -2, -3},
      {7, 1, 3, 2},
      {8, 1, 3, 3},
      {-7, 1, 3, -2},
      {-8, 1, 3, -3},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {INT_MIN, 1, 1, INT_MIN},
      {INT_MIN, -1, 1, -1},
      {INT_MAX, 2, 1, -1},
      {INT_MAX, INT_MAX, 1, -1},
      {1, 1, 0, -1},
      {0, 0, 0, -1},
      {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
      {INT_MIN, -1, -1, INT_MIN},
      {46341, 46341, 1, -1},
      {65536, 65536, 65536, 65536},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << "MulDiv(" << c.a << ", " << c.b << ", " << c.c << ")";
}

TEST(MulDiv, GradientChannels) {
  // Red rising 0 -> 100 and falling 200 -> 0 over the 256 bands of a vertical gradient.
  const int rising[] = {0, 0, 1, 1};
  // Step 1 is -200 / 255 = -0.78, rounded to -1, so 199. Steps 2 and 3 are -1.57 and -2.35, which
  // both round to -2, so 198 appears twice.
  const int falling[] = {200, 199, 198, 198};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(0 + MulDiv(k, 100, 255), rising[k]) << "band " << k;
    EXPECT_EQ(200 + MulDiv(k, -200, 255), falling[k]) << "band " << k;
  }
  EXPECT_EQ(MulDiv(127, 100, 255), 50);
  EXPECT_EQ(MulDiv(128, 100, 255), 50);
  EXPECT_EQ(MulDiv(254, 100, 255), 100);
  EXPECT_EQ(MulDiv(255, 100, 255), 100);
  EXPECT_EQ(200 + MulDiv(127, -200, 255), 100);
  EXPECT_EQ(200 + MulDiv(128, -200, 255), 100);
  EXPECT_EQ(200 + MulDiv(254, -200, 255), 1);
  EXPECT_EQ(200 + MulDiv(255, -200, 255), 0);
}

TEST(MulDiv, GradientBandsCoverEachRowOnce) {
  // Band k spans rows MulDiv(k, H, 256) up to MulDiv(k + 1, H, 256).
  auto bandOfRow = [](int row, int h) {
    // Stays -1 if no band holds the row. The check inside the loop catches the opposite error, a
    // row claimed by two bands.
    int found = -1;
    for (int k = 0; k < 256; ++k)
      if (MulDiv(k, h, 256) <= row && row < MulDiv(k + 1, h, 256)) {
        EXPECT_EQ(found, -1) << "row " << row << " of " << h << " in two bands";
        found = k;
      }
    return found;
  };
  // With 10 rows most of the 256 bands are empty. Band 12 is the one holding row 0, because 12 *
  // 10 / 256 = 0.47 rounds to 0 and 13 * 10 / 256 = 0.51 rounds to 1.
  const int ten[] = {12, 38, 63, 89, 115, 140, 166, 191, 217, 243};
  for (int y = 0; y < 10; ++y) EXPECT_EQ(bandOfRow(y, 10), ten[y]) << "row " << y;
  // Band 255 is empty at this height: it would start at 255 * 128 / 256 = 127.5, which rounds up
  // to 128, the end of the surface. From height 129 on the start rounds down and the last row
  // falls into band 255.
  EXPECT_EQ(bandOfRow(127, 128), 254);
  for (int h : {129, 200, 256, 300, 1080}) {
    EXPECT_EQ(bandOfRow(0, h), 0) << h;
    EXPECT_EQ(bandOfRow(h - 1, h), 255) << h;
  }
  for (int h = 1; h <= 600; ++h) {
    int total = 0;
    for (int k = 0; k < 256; ++k) total += MulDiv(k + 1, h, 256) - MulDiv(k, h, 256);
    // The sum telescopes to MulDiv(256, h, 256) - MulDiv(0, h, 256), that is h - 0, so the bands
    // together are as tall as the surface.
    EXPECT_EQ(total, h);
  }
}

}  // namespace
