// The canvas on a memory device context: what Handle applies, the brush and background-mode
// coupling, fills, text position, pixels and graphic drawing.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "nimbhint/vcl.h"

using namespace vcl;

namespace {

// Bitmap size in pixels. The rectangles painted below, apart from empty ones, lie inside it, so
// clipping at the bitmap's edge plays no part in the results.
constexpr int kW = 40, kH = 24;

// A canvas attached to a memory DC with a white kW x kH bitmap.
class CanvasTest : public ::testing::Test {
 protected:
  // An ASSERT that fails here ends the setup and keeps the test body from running, so the tests
  // may use dc_ and canvas_ without checking them.
  void SetUp() override {
    dc_ = gdi::CreateCompatibleDC(nullptr);
    ASSERT_NE(dc_, nullptr);
    bmp_ = gdi::CreateBitmap(kW, kH, 1, 32, nullptr);
    ASSERT_NE(bmp_, nullptr);
    // White marks a pixel as untouched: later checks compare against 0xFFFFFF to show that nothing
    // was painted there.
    gdi::BitmapSurface(bmp_)->fill(0xFFFFFF);
    // The bitmap that was selected before is kept because it must go back into the context before
    // bmp_ can be deleted.
    oldBmp_ = gdi::SelectObject(dc_, bmp_);
    canvas_ = std::make_unique<TCanvas>();
    canvas_->SetHandle(dc_);
  }
  // The order matters: the canvas goes while its context still exists, then the old bitmap is
  // selected again so that bmp_ is free, and the context and the bitmap are deleted last.
  void TearDown() override {
    canvas_.reset();
    gdi::SelectObject(dc_, oldBmp_);
    gdi::DeleteDC(dc_);
    gdi::DeleteObject(bmp_);
  }
  TCanvas& canvas() { return *canvas_; }
  // Reads straight from the context and not through the canvas, so a check never applies a pending
  // brush, pen or font by itself. A COLORREF holds red in its low byte, so pure red reads as
  // 0x0000FF.
  gdi::COLORREF Px(int x, int y) const { return gdi::GetPixel(dc_, x, y); }

  // Every pixel inside r has colour `in`, every other one `out`; reports the first few that differ
  // as (x, y) pairs.
  void ExpectOnly(const TRect& r, gdi::COLORREF in, gdi::COLORREF out) const {
    std::ostringstream bad;
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // PtInRect leaves out the right and bottom edges: Rect(3, 2, 11, 7) takes in x 3 to 10 and
        // y 2 to 6, 40 pixels. With an empty rectangle the whole bitmap must have colour `out`,
        // and `in` plays no part.
        const gdi::COLORREF want = PtInRect(r, Point(x, y)) ? in : out;
        // n grows on a mismatch alone, since && stops before n++ when the colours agree. It counts
        // all mismatches, while the text lists no more than eight.
        if (Px(x, y) != want && n++ < 8)
          bad << " (" << x << ", " << y << ")=" << std::hex << Px(x, y) << std::dec;
      }
    EXPECT_EQ(n, 0) << "rect {" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom
                    << "}:" << bad.str();
  }

  gdi::HDC dc_ = nullptr;
  gdi::HBITMAP bmp_ = nullptr;
  gdi::HGDIOBJ oldBmp_ = nullptr;
  // Held by pointer so that TearDown can destroy the canvas before the context it is attached to.
  std::unique_ptr<TCanvas> canvas_;
};

// Colour changes of the brush and pen in a run of fills and lines, as a gradient makes them:
// every step paints its own colour, no objects pile up, and the background mode follows the
// brush as it is applied again after each change.
constexpr int kSteps = 16, kSpan = 8;

TEST_F(CanvasTest, EveryColumnTakesItsOwnColourAndNoObjectsPileUp) {
  canvas().Brush().SetColor(TColor(0x000000));
  // Column 0 is filled before the objects are counted, so the baseline already includes the brush
  // in use. Later colours may replace that brush but not add to it.
  canvas().FillRect(Rect(0, 0, 1, kSpan));
  const std::size_t live = gdi::LiveObjectCount();
  for (int x = 1; x < kSteps; ++x) {
    // The three channels move at different rates: column 1 is RGB(10, 254, 1) and column 15 is
    // RGB(150, 240, 15). A column painted with its neighbour's colour would show.
    canvas().Brush().SetColor(TColor(RGB(x * 10, 255 - x, x)));
    canvas().FillRect(Rect(x, 0, x + 1, kSpan));
    EXPECT_EQ(gdi::LiveObjectCount(), live) << "column " << x;
  }
  // Read back after the last fill, so a fill that spilled into an earlier column is caught too.
  // The top and bottom rows stand for the whole column.
  for (int x = 1; x < kSteps; ++x)
    for (int y : {0, kSpan - 1}) EXPECT_EQ(Px(x, y), RGB(x * 10, 255 - x, x)) << "pixel " << x << ", " << y;
}

TEST_F(CanvasTest, SystemColourAfterPlainColourResolvesWhenApplied) {
  canvas().Brush().SetColor(TColor(RGB(1, 2, 3)));
  canvas().FillRect(Rect(0, 0, 1, 1));
  // A system colour names an entry of the system palette and has to be turned into RGB before it
  // can paint. Placing it between two plain colours checks both changes of kind.
  canvas().Brush().SetColor(clBtnFace);
  canvas().FillRect(Rect(1, 0, 2, 1));
  canvas().Brush().SetColor(TColor(RGB(4, 5, 6)));
  canvas().FillRect(Rect(2, 0, 3, 1));
  EXPECT_EQ(Px(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(Px(1, 0), gdi::COLORREF(ColorToRGB(clBtnFace)));
  EXPECT_EQ(Px(2, 0), RGB(4, 5, 6));
}

TEST_F(CanvasTest, BackgroundModeFollowsEachApplicationOfTheBrush) {
  canvas().Brush().SetColor(TColor(RGB(10, 10, 10)));
  canvas().FillRect(Rect(0, 0, 1, 1));
  // Handle() applies the brush before it returns, so the mode set here comes after that and
  // overrides it.
  gdi::SetBkMode(canvas().Handle(), gdi::TRANSPARENT);
  canvas().FillRect(Rect(0, 0, 1, 1));  // same colour: the brush is not applied again
  EXPECT_EQ(gdi::GetBkMode(dc_), gdi::TRANSPARENT);
  canvas().Brush().SetColor(TColor(RGB(20, 20, 20)));
  EXPECT_EQ(gdi::GetBkMode(dc_), gdi::TRANSPARENT);  // only a later use applies it
  canvas().FillRect(Rect(0, 0, 0, 0));               // an empty fill applies it all the same
  EXPECT_EQ(gdi::GetBkMode(dc_), gdi::OPAQUE);
  EXPECT_EQ(gdi::GetBkColor(dc_), RGB(20, 20, 20));
  EXPECT_EQ(Px(0, 0), RGB(10, 10, 10));
  // A clear brush paints nothing, so the pixel keeps its old colour, and applying it makes the
  // background transparent.
  canvas().Brush().SetStyle(bsClear);
  canvas().FillRect(Rect(0, 0, 1, 1));
  EXPECT_EQ(gdi::GetBkMode(dc_), gdi::TRANSPARENT);
  EXPECT_EQ(Px(0, 0), RGB(10, 10, 10));
  canvas().Brush().SetColor(TColor(RGB(20, 20, 20)));  // same colour, but the brush turns solid
  canvas().FillRect(Rect(0, 0, 1, 1));
  EXPECT_EQ(gdi::GetBkMode(dc_), gdi::OPAQUE);
  EXPECT_EQ(Px(0, 0), RGB(20, 20, 20));
}

TEST_F(CanvasTest, PenLinesTakeEachNewColour) {
  canvas().MoveTo(0, 0);
  // One line with the initial pen brings the pen's object into the count taken next.
  canvas().LineTo(1, 0);
  const std::size_t live = gdi::LiveObjectCount();
  for (int y = 0; y < kSpan; ++y) {
    canvas().Pen().SetColor(TColor(RGB(y * 30, 0, 255 - y)));
    canvas().MoveTo(0, y);
    canvas().LineTo(kSteps, y);
    EXPECT_EQ(gdi::LiveObjectCount(), live) << "row " << y;
  }
  // Sampled in the middle of the lines, at x = 8. The colours run from RGB(0, 0, 255) in row 0 to
  // RGB(210, 0, 248) in row 7.
  for (int y = 0; y < kSpan; ++y) EXPECT_EQ(Px(kSteps / 2, y), RGB(y * 30, 0, 255 - y)) << "row " << y;
}

}  // namespace

TEST_F(CanvasTest, HandleAppliesFontPenAndBrush) {
  canvas().Brush().SetColor(clInfoBk);
  canvas().Font().SetColor(clWindowText);
  canvas().Pen().SetMode(pmXor);
  // This call does the work: the three settings above reach the context when the handle is asked
  // for. What is checked below is the state it leaves behind.
  ASSERT_EQ(canvas().Handle(), dc_);
  EXPECT_EQ(gdi::GetCurrentObject(dc_, gdi::OBJ_BRUSH), canvas().Brush().Handle());
  EXPECT_EQ(gdi::GetCurrentObject(dc_, gdi::OBJ_PEN), canvas().Pen().Handle());
  EXPECT_EQ(gdi::GetCurrentObject(dc_, gdi::OBJ_FONT), canvas().Font().Handle());
  EXPECT_EQ(gdi::GetBkColor(dc_), gdi::GetSysColor(gdi::COLOR_INFOBK));
  EXPECT_EQ(gdi::GetTextColor(dc_), gdi::GetSysColor(gdi::COLOR_WINDOWTEXT));
  EXPECT_EQ(gdi::GetROP2(dc_), gdi::R2_XORPEN);
  EXPECT_EQ(gdi::GetBkMode(dc_), gdi::OPAQUE);
}

TEST_F(CanvasTest, ClearBrushGivesTransparentBackground) {
  canvas().Brush().SetStyle(bsClear);
  // The result is dropped on purpose; the call is made for its effect of applying the brush.
  canvas().Handle();
  EXPECT_EQ(gdi::GetBkMode(dc_), gdi::TRANSPARENT);
}

TEST_F(CanvasTest, ModeSetAfterHandleHoldsUntilTheBrushIsAppliedAgain) {
  gdi::HDC dc = canvas().Handle();
  ASSERT_EQ(gdi::GetBkMode(dc), gdi::OPAQUE);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  // Text, a fill and a plain Handle() all need the context, yet none may put the mode back to
  // opaque while the brush is unchanged.
  canvas().TextOut(1, 1, "Hint");
  canvas().FillRect(Rect(0, 0, 2, 2));
  canvas().Handle();
  canvas().Brush().SetColor(canvas().Brush().Color());  // the current colour: no change
  canvas().Font().SetColor(clRed);                      // another part changes
  canvas().Pen().SetColor(clBlue);
  canvas().Handle();
  EXPECT_EQ(gdi::GetBkMode(dc), gdi::TRANSPARENT);
  EXPECT_EQ(gdi::GetTextColor(dc), gdi::RGB(255, 0, 0));

  canvas().Brush().SetColor(clYellow);
  EXPECT_EQ(gdi::GetBkMode(dc), gdi::TRANSPARENT) << "applied only when the context is needed";
  canvas().Handle();
  EXPECT_EQ(gdi::GetBkMode(dc), gdi::OPAQUE);
  EXPECT_EQ(gdi::GetBkColor(dc), gdi::RGB(255, 255, 0));
}

TEST_F(CanvasTest, ColourOnAClearBrushFillsInThatColour) {
  canvas().Brush().SetStyle(bsClear);
  canvas().FillRect(Rect(0, 0, kW, kH));
  // The clear brush has filled the whole bitmap and left it white.
  ExpectOnly(Rect(0, 0, 0, 0), 0, gdi::RGB(255, 255, 255));
  canvas().Brush().SetColor(clRed);
  EXPECT_EQ(canvas().Brush().Style(), bsSolid);
  canvas().FillRect(Rect(3, 2, 11, 7));
  ExpectOnly(Rect(3, 2, 11, 7), gdi::RGB(255, 0, 0), gdi::RGB(255, 255, 255));
  canvas().FillRect(Rect(5, 5, 5, 9));  // empty
  ExpectOnly(Rect(3, 2, 11, 7), gdi::RGB(255, 0, 0), gdi::RGB(255, 255, 255));
}

TEST_F(CanvasTest, FrameRectPaintsTheBorderOnly) {
  canvas().Brush().SetColor(clBlack);
  canvas().FrameRect(Rect(2, 2, 8, 6));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool inside = PtInRect(Rect(2, 2, 8, 6), Point(x, y));
      // The frame is one pixel wide and lies inside the rectangle, whose right and bottom edges
      // are exclusive: 8 gives column 7 and 6 gives row 5. Of the 6 x 4 pixels, 16 are border and
      // 8 stay white.
      const bool border = inside && (x == 2 || x == 7 || y == 2 || y == 5);
      EXPECT_EQ(Px(x, y), border ? 0u : 0xFFFFFFu) << x << ", " << y;
    }
}

TEST_F(CanvasTest, TextOutMovesThePenPositionPastTheText) {
  canvas().Font().SetName("Arial");
  canvas().Font().SetSize(10);
  const int width = canvas().TextWidth("Hint");
  EXPECT_GT(width, 0);
  EXPECT_GT(canvas().TextHeight("Hint"), 0);
  canvas().MoveTo(0, 0);
  canvas().TextOut(3, 4, "Hint");
  // The position moves right by the measured width and keeps the y passed to TextOut.
  EXPECT_EQ(canvas().PenPos(), Point(3 + width, 4));
  canvas().MoveTo(7, 9);
  EXPECT_EQ(canvas().PenPos(), Point(7, 9));
}

TEST_F(CanvasTest, TextRectStaysInsideItsRectangle) {
  canvas().Font().SetName("Arial");
  canvas().Font().SetSize(14);
  canvas().Font().SetColor(clBlack);
  canvas().Brush().SetColor(clAqua);
  // Ten pixels wide, far too narrow for six wide letters at size 14, so the text has to be clipped
  // to pass.
  const TRect r = Rect(4, 4, 14, 12);
  canvas().TextRect(r, 2, 0, "WWWWWW");
  int inked = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (PtInRect(r, Point(x, y))) {
        inked += Px(x, y) != gdi::RGB(0, 255, 255);
      } else {
        EXPECT_EQ(Px(x, y), 0xFFFFFFu) << x << ", " << y;
      }
    }
  EXPECT_GT(inked, 0);
}

TEST_F(CanvasTest, PixelsReadAndWriteResolvedColours) {
  canvas().SetPixels(1, 2, clRed);
  EXPECT_EQ(canvas().Pixels(1, 2), clRed);
  canvas().SetPixels(3, 2, clBtnFace);
  // A system colour doesn't read back as the symbolic value that was written, but as the RGB it
  // stood for.
  EXPECT_EQ(canvas().Pixels(3, 2), ColorToRGB(clBtnFace));
  EXPECT_EQ(canvas().Pixels(0, 0), clWhite);
}

TEST_F(CanvasTest, LinesAndShapesUseThePen) {
  canvas().Pen().SetColor(clBlue);
  canvas().MoveTo(0, 1);
  canvas().LineTo(5, 1);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(Px(x, 1), gdi::RGB(0, 0, 255)) << x;
  EXPECT_EQ(Px(5, 1), 0xFFFFFFu) << "the end point is not drawn";
  canvas().Brush().SetColor(clRed);
  // The pen draws the outline and the brush fills the inside. Right and bottom are exclusive, so x
  // = 16 stays white.
  canvas().Rectangle(10, 10, 16, 14);
  EXPECT_EQ(Px(10, 10), gdi::RGB(0, 0, 255));
  EXPECT_EQ(Px(12, 12), gdi::RGB(255, 0, 0));
  EXPECT_EQ(Px(16, 12), 0xFFFFFFu);
}

TEST_F(CanvasTest, DrawPutsAGraphicAtItsOwnSize) {
  TBitmap b;
  b.SetSize(3, 2);
  b.Canvas().Brush().SetColor(clGreen);
  b.Canvas().FillRect(Rect(0, 0, 3, 2));
  canvas().Draw(5, 4, &b);
  // Bounds takes a position and a size, so this is the rectangle from (5, 4) to (8, 6).
  ExpectOnly(Bounds(5, 4, 3, 2), gdi::RGB(0, 128, 0), 0xFFFFFF);
  // The 3 x 2 graphic is doubled to 6 x 4. Its last column is 25, and 26 must stay white.
  canvas().StretchDraw(Rect(20, 10, 26, 14), &b);
  EXPECT_EQ(Px(25, 13), gdi::RGB(0, 128, 0));
  EXPECT_EQ(Px(26, 13), 0xFFFFFFu);

  // A bitmap without a size and a null graphic are both accepted and draw nothing.
  TBitmap empty;
  canvas().Draw(0, 0, &empty);
  canvas().Draw(0, 0, nullptr);
  EXPECT_EQ(Px(0, 0), 0xFFFFFFu);
}

TEST_F(CanvasTest, DrawingLeavesTheBackgroundModeAlone) {
  TBitmap b;
  b.SetSize(2, 2);
  gdi::HDC dc = canvas().Handle();
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  canvas().Draw(0, 0, &b);
  EXPECT_EQ(gdi::GetBkMode(dc), gdi::TRANSPARENT);
}

TEST_F(CanvasTest, DetachingRestoresTheContextsObjects) {
  // Taken before the first Handle() call, while the context still has its own objects. These are
  // the ones that must come back.
  const gdi::HGDIOBJ brush = gdi::GetCurrentObject(dc_, gdi::OBJ_BRUSH);
  const gdi::HGDIOBJ pen = gdi::GetCurrentObject(dc_, gdi::OBJ_PEN);
  const gdi::HGDIOBJ font = gdi::GetCurrentObject(dc_, gdi::OBJ_FONT);
  canvas().Handle();
  EXPECT_NE(gdi::GetCurrentObject(dc_, gdi::OBJ_BRUSH), brush);
  canvas().Brush().SetColor(clRed);  // deselects the brush being replaced
  EXPECT_EQ(gdi::GetCurrentObject(dc_, gdi::OBJ_BRUSH), brush);
  // Applies the new brush, so that detaching has canvas objects to take out of the context again.
  canvas().Handle();
  canvas().SetHandle(nullptr);
  EXPECT_FALSE(canvas().HandleAllocated());
  EXPECT_EQ(gdi::GetCurrentObject(dc_, gdi::OBJ_BRUSH), brush);
  EXPECT_EQ(gdi::GetCurrentObject(dc_, gdi::OBJ_PEN), pen);
  EXPECT_EQ(gdi::GetCurrentObject(dc_, gdi::OBJ_FONT), font);
}

TEST_F(CanvasTest, ChangeEventsAndLockCount) {
  int changing = 0, changed = 0;
  canvas().OnChanging = TNotifyEvent([&](TObject*) { ++changing; });
  canvas().OnChange = TNotifyEvent([&](TObject* s) {
    EXPECT_EQ(s, &canvas());
    ++changed;
  });
  canvas().FillRect(Rect(0, 0, 1, 1));
  EXPECT_EQ(changing, 1);
  EXPECT_EQ(changed, 1);
  canvas().Lock();
  canvas().Lock();
  EXPECT_EQ(canvas().LockCount(), 2);
  canvas().Unlock();
  canvas().Unlock();
  // One Unlock more than there were locks: the count stops at 0 and does not go negative.
  canvas().Unlock();
  EXPECT_EQ(canvas().LockCount(), 0);
}

TEST_F(CanvasTest, FocusRectanglesCancelOut) {
  canvas().Brush().SetColor(clTeal);
  canvas().FillRect(Rect(0, 0, kW, kH));
  canvas().DrawFocusRect(Rect(2, 3, 12, 9));
  // (3, 3) lies on the top edge of the focus rectangle and is inverted, while (5, 5) lies inside
  // and keeps its colour.
  EXPECT_NE(Px(3, 3), gdi::RGB(0, 128, 128));
  EXPECT_EQ(Px(5, 5), gdi::RGB(0, 128, 128));
  // Focus rectangles are drawn by XOR, so the same one drawn again restores the pixels under it.
  canvas().DrawFocusRect(Rect(2, 3, 12, 9));
  ExpectOnly(Rect(0, 0, kW, kH), gdi::RGB(0, 128, 128), 0);
}

TEST(CanvasPlain, ACanvasWithoutAContextRefusesToDraw) {
  TCanvas c;
  EXPECT_FALSE(c.HandleAllocated());
  // Without a context, asking for the handle throws, and so does drawing, which needs the handle.
  EXPECT_THROW(c.Handle(), EInvalidOperation);
  EXPECT_THROW(c.FillRect(Rect(0, 0, 1, 1)), EInvalidOperation);
}

TEST(CanvasPlain, CanvasLifetimeLeaksNoObjects) {
  gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
  // Counted with the context already made, and compared before it is deleted, so the context
  // itself doesn't change the result.
  const std::size_t before = gdi::LiveObjectCount();
  {
    // The inner scope destroys the canvas while dc still exists. Font, brush and pen are each
    // changed and then used, so that each has an object to release. The canvas doesn't delete dc;
    // the test does.
    TCanvas c;
    c.SetHandle(dc);
    c.Font().SetName("Arial");
    c.TextOut(0, 0, "x");
    c.Brush().SetColor(clRed);
    c.FillRect(Rect(0, 0, 1, 1));
    c.Pen().SetWidth(2);
    c.LineTo(1, 1);
  }
  EXPECT_EQ(gdi::LiveObjectCount(), before);
  gdi::DeleteDC(dc);
}
