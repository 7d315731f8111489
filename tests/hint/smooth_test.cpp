// Smooth hints on a compositing desktop: the binary hint unchanged inside its shape, an
// antialiased rim outside it, a soft shadow on its side, the binary input shape, the fade-in, and
// the binary window wherever the desktop has no alpha channel.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include "hint_fixture.h"

namespace nimbhint::testing {
namespace {

double Luma(std::uint32_t px) {
  return 0.299 * ((px >> 16) & 0xFF) + 0.587 * ((px >> 8) & 0xFF) + 0.114 * (px & 0xFF);
}

// The colour the up-down gradient gives row y of a box h rows high.
std::uint32_t UpDownPixel(TColor s, TColor e, int y, int h) {
  for (int k = 0; k <= 255; ++k)
    if (y >= gdi::MulDiv(k, h, 256) && y < gdi::MulDiv(k + 1, h, 256))
      return gdi::PixelFromColorRef(RGB(GetRValue(s) + gdi::MulDiv(k, GetRValue(e) - GetRValue(s), 255),
                                        GetGValue(s) + gdi::MulDiv(k, GetGValue(e) - GetGValue(s), 255),
                                        GetBValue(s) + gdi::MulDiv(k, GetBValue(e) - GetBValue(s), 255)));
  return 0;
}

// Samples of the 16 x 16 grid of pixel (x, y) that lie inside or on the ellipse inscribed in a
// box of `columns` x `rows` pixels at (0, 0).
int EllipseSamples(int x, int y, int columns, int rows) {
  const double cx = columns / 2.0, cy = rows / 2.0, rx = cx, ry = cy;
  int n = 0;
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 16; ++i) {
      const double u = (x + (i + 0.5) / 16 - cx) / rx, v = (y + (j + 0.5) / 16 - cy) / ry;
      n += u * u + v * v <= 1.0;
    }
  return n;
}

int ChannelDistance(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int shift : {0, 8, 16}) d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return d;
}

class SmoothTest : public HintTest {
 protected:
  SmoothTest() { headless_.compositing = true; }
  void SetUp() override {
    HintTest::SetUp();
    settings_->SetTextColor(RGB(20, 40, 200));
    settings_->SetStartColor(RGB(255, 255, 0));
    settings_->SetEndColor(RGB(0, 200, 100));
    settings_->SetFrameColor(RGB(250, 10, 240));
    settings_->SetHasFrame(false);
    settings_->Font()->SetSize(12);
    window_ = Enable();
  }
  struct Shot {
    gdi::Surface screen;
    gdi::RECT rect{};
  };
  Shot ShowAndCapture(bool smooth, const std::string& text = "Smooth hint o") {
    settings_->SetSmooth(smooth);
    Show(window_, AppRect(window_, text, 600, 500), text);
    Show(window_, AppRect(window_, text, 600, 500), text);  // measured in this kind's font
    return {desktop_->Capture(), WindowRect(window_)};
  }
  bool Layered() { return (gdi::GetWindowExStyle(window_->Handle()) & gdi::WS_EX_LAYERED) != 0; }

  TNimbHintWindow* window_ = nullptr;
};

TEST_F(SmoothTest, EllipseRimBlendsByCoverageInsideUnchangedShadowOnItsSide) {
  // With a frame the rim takes the frame's colour: an antialiased line along the outline.
  for (bool frame : {false, true}) {
    SCOPED_TRACE(frame ? "frame" : "no frame");
    settings_->SetHasFrame(frame);
    const Shot binary = ShowAndCapture(false);
    EXPECT_FALSE(Layered());
    const Shot smooth = ShowAndCapture(true);
    ASSERT_TRUE(Layered());
    const int bx = binary.rect.left, by = binary.rect.top;
    const int w = binary.rect.right - bx, h = binary.rect.bottom - by - 4;  // the shape's W x H
    EXPECT_LT(smooth.rect.left, bx) << "the window grows around the shape on the shadow's side";
    EXPECT_GT(smooth.rect.bottom, binary.rect.bottom);
    EXPECT_LE(smooth.rect.top, by);
    EXPECT_GE(smooth.rect.right, binary.rect.right);
    gdi::HRGN shape = window_->FrameRgn();  // equals the shape, box coordinates
    ASSERT_NE(shape, nullptr);

    const std::uint32_t bg = gdi::Desktop::kBackgroundPixel;
    const int columns = w - 1, rows = h - 1;  // the curve's pixel box, GDI's one smaller
    int rim = 0, shadow = 0, inside = 0;
    for (int y = -6; y < h + 10; ++y)
      for (int x = -6; x < w + 6; ++x) {
        SCOPED_TRACE(::testing::Message() << "at " << x << "," << y);
        const std::uint32_t px = smooth.screen.at(bx + x, by + y);
        if (gdi::PtInRegion(shape, x, y)) {
          ASSERT_EQ(px, binary.screen.at(bx + x, by + y)) << "inside the binary shape";
          ++inside;
          continue;
        }
        const int n = EllipseSamples(x, y, columns, rows);
        if (x >= w - 1 || y < 0) {
          ASSERT_EQ(px, bg) << "nothing right of or above the shape";
        }
        if (2 * x > columns && 2 * y < rows) {  // the quarter the shadow stays away from
          const unsigned alpha = (n * 255 + 128) / 256;
          const std::uint32_t c = frame
                                      ? gdi::PixelFromColorRef(settings_->FrameColor())
                                      : UpDownPixel(settings_->StartColor(), settings_->EndColor(), y, h + 4);
          auto blend = [&](int shift) {
            return ((((c >> shift) & 0xFF) * alpha + ((bg >> shift) & 0xFF) * (255 - alpha) + 127) / 255)
                   << shift;
          };
          const std::uint32_t want = blend(16) | blend(8) | blend(0);
          ASSERT_LE(ChannelDistance(px, want), 1)
              << std::hex << px << " want " << want << std::dec << " samples " << n;
          rim += n > 0 && n < 256;
        } else if (n == 0 && px != bg) {
          ASSERT_LT(Luma(px), Luma(bg)) << "the shadow darkens";
          ASSERT_TRUE(x < w / 2 || y >= h / 2) << "the shadow lies left and below";
          ++shadow;
        }
      }
    EXPECT_GT(inside, w * h / 2);
    EXPECT_GT(rim, 20);
    EXPECT_GT(shadow, 40);

    // The pointer hits exactly the binary shape; the rim and the shadow let it through.
    gdi::HRGN input = InstalledRegion(window_);
    ASSERT_NE(input, nullptr);
    gdi::OffsetRgn(input, smooth.rect.left - bx, smooth.rect.top - by);
    EXPECT_TRUE(gdi::EqualRgn(input, shape)) << RectTable(input) << " vs " << RectTable(shape);
    gdi::DeleteObject(input);
    EXPECT_EQ(desktop_->WindowFromPoint({bx + w / 2, by + h / 2}), window_->Handle());
    EXPECT_NE(desktop_->WindowFromPoint({bx, by + h}), window_->Handle()) << "the shadow's corner";
    EXPECT_NE(desktop_->WindowFromPoint({bx + w - 1, by}), window_->Handle()) << "a transparent corner";
  }
}

TEST_F(SmoothTest, EveryKindKeepsItsBinaryPixelsAndGainsARim) {
  const std::filesystem::path out = std::filesystem::path(NIMBHINT_BINARY_DIR) / "hint-captures";
  std::filesystem::create_directories(out);
  for (bool frame : {false, true})
    for (TShapeKind kind : {skEllipse, skCircle, skRectangle, skRoundRectangle, skText, skNotText}) {
      const std::string name = std::string(ShapeKindNames()[kind]) + (frame ? "-frame" : "");
      SCOPED_TRACE(name);
      settings_->SetShapeKind(kind);
      settings_->SetHasFrame(frame);
      const Shot binary = ShowAndCapture(false);
      gdi::HRGN shape = InstalledRegion(window_);
      ASSERT_NE(shape, nullptr);
      const Shot smooth = ShowAndCapture(true);
      ASSERT_TRUE(Layered());
      gdi::WritePng(smooth.screen, (out / ("smooth-" + name + ".png")).string());
      const int bx = binary.rect.left, by = binary.rect.top;
      int changedOutside = 0, partial = 0;
      for (int y = smooth.rect.top - 2; y < smooth.rect.bottom + 2; ++y)
        for (int x = smooth.rect.left - 2; x < smooth.rect.right + 2; ++x) {
          const std::uint32_t px = smooth.screen.at(x, y);
          if (gdi::PtInRegion(shape, x - bx, y - by)) {
            ASSERT_EQ(px, binary.screen.at(x, y)) << "inside at " << x - bx << "," << y - by;
            continue;
          }
          const bool inWindow = x >= smooth.rect.left && x < smooth.rect.right && y >= smooth.rect.top &&
                                y < smooth.rect.bottom;
          if (!inWindow) {
            ASSERT_EQ(px, gdi::Desktop::kBackgroundPixel) << "outside the window at " << x << "," << y;
            continue;
          }
          changedOutside += px != gdi::Desktop::kBackgroundPixel;
          // A rim pixel next to the binary shape with a colour of its own.
          const bool nextToShape =
              gdi::PtInRegion(shape, x - bx + 1, y - by) || gdi::PtInRegion(shape, x - bx - 1, y - by) ||
              gdi::PtInRegion(shape, x - bx, y - by + 1) || gdi::PtInRegion(shape, x - bx, y - by - 1);
          partial += nextToShape && px != gdi::Desktop::kBackgroundPixel;
        }
      EXPECT_GT(changedOutside, 0) << "rim or shadow";
      if (kind != skRectangle) {
        EXPECT_GT(partial, 5) << "antialiased edge pixels";
      }
      gdi::DeleteObject(shape);
    }
}

TEST_F(SmoothTest, CompositorStoppingAndStartingTheNextHintFollows) {
  settings_->SetShapeKind(skRoundRectangle);
  const Shot binary = ShowAndCapture(false);
  ShowAndCapture(true);
  EXPECT_TRUE(Layered());
  ASSERT_TRUE(gdi::SetHeadlessOptions(desktop_->backend(), {}));
  const Shot stopped = ShowAndCapture(true);
  EXPECT_FALSE(Layered());
  EXPECT_EQ(stopped.rect.left, binary.rect.left);
  EXPECT_EQ(stopped.rect.bottom, binary.rect.bottom);
  for (int y = 0; y < binary.screen.height(); y += 1)
    for (int x = binary.rect.left - 8; x < binary.rect.right + 8; ++x)
      ASSERT_EQ(stopped.screen.at(x, y), binary.screen.at(x, y)) << x << "," << y;
  ASSERT_TRUE(gdi::SetHeadlessOptions(desktop_->backend(), {.compositing = true}));
  ShowAndCapture(true);
  EXPECT_TRUE(Layered());
  gdi::HRGN input = InstalledRegion(window_);
  EXPECT_NE(input, nullptr);
  gdi::DeleteObject(input);
}

TEST_F(SmoothTest, FadesInOnlyWhereTheDesktopAnimatesAfterAFullFirstPaint) {
  const Shot binary = ShowAndCapture(false);
  const int cx = (binary.rect.left + binary.rect.right) / 2,
            cy = (binary.rect.top + binary.rect.bottom) / 2 + 1;
  const std::uint32_t full = binary.screen.at(cx, cy);
  ASSERT_TRUE(gdi::SetHeadlessOptions(desktop_->backend(), {.compositing = true, .animations = true}));
  ShowAndCapture(true);
  const std::uint32_t early = desktop_->Capture().at(cx, cy);
  EXPECT_NE(early, full) << "the fade has begun";
  EXPECT_NE(early, gdi::Desktop::kBackgroundPixel) << "and shows the hint at once";
  // The window's own pixels are complete from the first paint on; only their opacity rises.
  const gdi::Surface own = desktop_->CaptureWindow(window_->Handle());
  const gdi::RECT rc = WindowRect(window_);
  EXPECT_EQ(own.at(cx - rc.left, cy - rc.top), full | 0xFF000000u);
  clock_.Advance(50);
  Application->ProcessMessages();
  const std::uint32_t mid = desktop_->Capture().at(cx, cy);
  EXPECT_NE(mid, early);
  EXPECT_NE(mid, full);
  clock_.Advance(60);
  Application->ProcessMessages();
  EXPECT_EQ(desktop_->Capture().at(cx, cy), full);

  // Switched off by the environment.
  ::setenv("NIMBHINT_NO_ANIMATION", "1", 1);
  ShowAndCapture(true);
  EXPECT_EQ(desktop_->Capture().at(cx, cy), full);
  ::unsetenv("NIMBHINT_NO_ANIMATION");
  // And by a desktop that does not ask for animations.
  ASSERT_TRUE(gdi::SetHeadlessOptions(desktop_->backend(), {.compositing = true}));
  ShowAndCapture(true);
  EXPECT_EQ(desktop_->Capture().at(cx, cy), full);
}

// The letters' coverage is kept while text and font stay: each text, shown after another of the
// same width or after a change of font and back, gives the pixels it gave the first time.
TEST_F(SmoothTest, LettersShownAgainOrInTurnKeepTheirOwnPixels) {
  const std::string a = "Smooth hint o", b = "o tnih htoomS";  // the same letters: the same width
  auto pixels = [&](const std::string& text) {
    ShowAndCapture(true, text);
    return desktop_->CaptureWindow(window_->Handle());
  };
  auto same = [](const gdi::Surface& x, const gdi::Surface& y) {
    if (x.width() != y.width() || x.height() != y.height()) return false;
    for (int r = 0; r < x.height(); ++r)
      for (int c = 0; c < x.width(); ++c)
        if (x.at(c, r) != y.at(c, r)) return false;
    return true;
  };
  for (TShapeKind kind : {skText, skNotText}) {
    SCOPED_TRACE(ShapeKindNames()[kind]);
    settings_->SetShapeKind(kind);
    const gdi::Surface first = pixels(a);
    const gdi::Surface other = pixels(b);
    ASSERT_EQ(other.width(), first.width());
    EXPECT_FALSE(same(other, first)) << "the other text drew its own letters";
    settings_->Font()->SetSize(16);
    const gdi::Surface larger = pixels(a);
    EXPECT_FALSE(same(larger, first));
    settings_->Font()->SetSize(12);
    EXPECT_TRUE(same(pixels(b), other)) << "after a change of font and back";
    EXPECT_TRUE(same(pixels(a), first)) << "after the other text";
    EXPECT_TRUE(same(pixels(a), first)) << "shown again";
  }
}

TEST_F(SmoothTest, ObjectsStayLevelAndTheWindowGoesCleanly) {
  ShowAndCapture(true);
  const auto before = gdi::LiveObjectCount();
  for (TShapeKind kind : {skEllipse, skText, skCircle, skNotText}) {
    settings_->SetShapeKind(kind);
    ShowAndCapture(true);
  }
  settings_->SetShapeKind(skEllipse);
  ShowAndCapture(true);
  EXPECT_EQ(gdi::LiveObjectCount(), before);
}

// At 192 pixels per inch the shadow lies twice as far (the hint's metrics scale it), and the
// window grows by that much more on the shadow's side; the rim stays one pixel.
class SmoothAt192Test : public SmoothTest {
 protected:
  SmoothAt192Test() { pixelsPerInch_ = 192; }
};

TEST_F(SmoothAt192Test, TheShadowsReachScalesTheRimStaysAPixel) {
  const Shot binary = ShowAndCapture(false);
  const Shot smooth = ShowAndCapture(true);
  ASSERT_TRUE(Layered());
  EXPECT_EQ(binary.rect.left - smooth.rect.left, 4 + 2) << "the doubled shadow offset and its blur and rim";
  EXPECT_EQ(smooth.rect.right - binary.rect.right, 1) << "the rim alone on the other side";
  EXPECT_EQ(binary.rect.top - smooth.rect.top, 1);
  EXPECT_EQ(smooth.rect.bottom - binary.rect.bottom, 4 + 2);
  // The shape's lowest row, as the binary hint shows it.
  const int bx = binary.rect.left, w = binary.rect.right - bx;
  int bottom = binary.rect.top;
  for (int y = binary.rect.top; y < binary.rect.bottom; ++y)
    if (binary.screen.at(bx + w / 2, y) != gdi::Desktop::kBackgroundPixel) bottom = y + 1;
  int shadow = 0;
  for (int y = bottom; y < bottom + 4; ++y)
    for (int x = 0; x < w; ++x)
      shadow += Luma(smooth.screen.at(bx + x, y)) < Luma(gdi::Desktop::kBackgroundPixel);
  EXPECT_GT(shadow, w / 2) << "the shadow below the shape";
}

}  // namespace
}  // namespace nimbhint::testing
