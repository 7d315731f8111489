// The demo on an X server of 192 pixels per inch, as a desktop publishes it (Xvfb -dpi 192 and the
// Xft.dpi resource): the form and a hint of every shape are twice what they are at 96, and the
// text is drawn at the larger size, not stretched.
#include <map>
#include "demo_fixture.h"

namespace {

using namespace x11test;

struct Figures {
  RECT form{};                  // the form on the server
  std::map<int, RECT> hints;    // shape item -> the hint window's box
  std::map<int, int> textRows;  // rows of the hint that hold the text colour
  std::map<int, bool> crisp;    // the server shows the hint's own pixels through its shape
};

class DensityOnX11Test : public DemoOnX11Test {
 protected:
  ServerSetup Setup() const override { return At(192); }

  static ServerSetup At(int dpi) {
    ServerSetup s;
    s.screen = {2560, 1600, dpi};
    s.resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
    return s;
  }

  // The form and the hint over the HasFrame button for every shape, as the server shows them.
  Figures Measure() {
    Figures f;
    f.form = probe_->RootBox(formX_);
    for (int item = 0; item < 6; ++item) {
      SCOPED_TRACE(item);
      SelectShape(item);
      LeaveToEmptyArea();
      const ShownHint h = RestFor(Form()->btnHasFrame);
      if (HasFailure()) return f;
      f.hints[item] = h.box;
      f.crisp[item] = MaskMismatch(h, probe_->GrabScreen()).empty();
      // The text colour (maroon) blended into the background keeps red above green.
      int rows = 0;
      for (int y = h.box.top; y < h.box.bottom; ++y) {
        bool ink = false;
        for (int x = h.box.left; x < h.box.right && !ink; ++x) {
          const std::uint32_t p = h.screen.at(x, y);
          ink = int((p >> 16) & 0xFF) - int((p >> 8) & 0xFF) >= 40 && p != h.before.at(x, y);
        }
        rows += ink;
      }
      f.textRows[item] = rows;
      LeaveToEmptyArea();
    }
    return f;
  }
};

TEST_F(DensityOnX11Test, FormAndHintsAreTwiceTheirSizeAt96) {
  EXPECT_EQ(vcl::Screen->PixelsPerInch(), 192);
  const Figures big = Measure();
  ASSERT_FALSE(HasFailure());
  StopDemo();
  StopServer();
  StartServer(At(96));
  StartDemo();
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(vcl::Screen->PixelsPerInch(), 96);
  const Figures small = Measure();
  ASSERT_FALSE(HasFailure());

  auto width = [](const RECT& r) { return r.right - r.left; };
  auto height = [](const RECT& r) { return r.bottom - r.top; };
  EXPECT_EQ(width(big.form), 2 * width(small.form));
  EXPECT_EQ(height(big.form), 2 * height(small.form));
  for (int item = 0; item < 6; ++item) {
    SCOPED_TRACE(Form()->rgShapeKind->Items().Get(item));
    const RECT a = small.hints.at(item), b = big.hints.at(item);
    // Every hint after the first is measured in the font the previous one left on the canvas, the
    // settings font one point smaller: 7 points are 9.33 pixels at 96 and 18.67 at 192, whole
    // pixels 9 and 19, so the text of those hints comes out a little more than twice as wide.
    EXPECT_NEAR(width(b), 2 * width(a), 2) << RectsText({a}) << " -> " << RectsText({b});
    EXPECT_NEAR(height(b), 2 * height(a), 1) << RectsText({a}) << " -> " << RectsText({b});
    EXPECT_TRUE(big.crisp.at(item)) << "the server does not show the hint's own pixels";
    if (item < 4) {
      // Drawn at the larger size: twice as many rows of letters, not the same letters stretched
      // (which the exact match with the window's own pixels above rules out too).
      EXPECT_GT(small.textRows.at(item), 0);
      EXPECT_NEAR(big.textRows.at(item), 2 * small.textRows.at(item), 2);
    }
  }
}

}  // namespace
