// Background fills and painting: exact gradient arithmetic, tiling, the empty-picture switch,
// and what the screen shows of every shape kind.
#include <filesystem>
#include <sstream>
#include "hint_fixture.h"

namespace nimbhint::testing {
namespace {

// Exposes the painters of the window for direct calls.
class PainterWindow : public TNimbHintWindow {
 public:
  using TNimbHintWindow::TNimbHintWindow;
  using TNimbHintWindow::FillGradDiagonal1;
  using TNimbHintWindow::FillGradDiagonal2;
  using TNimbHintWindow::FillGradLeftRight;
  using TNimbHintWindow::FillGradUpDown;
  using TNimbHintWindow::PaintBackground;
};

// Tests on this fixture call the painters directly on a 300 x 300 window that is not shown as a
// hint. The window reads the fixture's settings_, so tests of PaintBackground set picture and
// background kind there.
class FillTest : public HintTest {
 protected:
  void SetUp() override {
    HintTest::SetUp();
    w_ = vcl::Create<PainterWindow>(nullptr);
    w_->SetBounds(0, 0, 300, 300);
  }
  void TearDown() override {
    // The window has no owner, so the test frees it, and before the base class shuts the class
    // library down underneath it.
    delete w_;
    HintTest::TearDown();
  }
  // Lays a known colour over the whole window first, so untouched pixels can be told apart.
  void Clear(TColor c = 0x123456) {
    w_->Canvas().Brush().SetColor(c);
    w_->Canvas().FillRect(Rect(0, 0, 300, 300));
  }
  int Red(int x, int y) { return GetRValue(w_->Canvas().Pixels(x, y)); }
  PainterWindow* w_ = nullptr;
};

TEST_F(FillTest, UpDownBandsOfAHeightOf10) {
  Clear();
  // With red running from 0 to 255 the row's red names its band. Band k covers rows MulDiv(k, 10,
  // 256) up to but not including MulDiv(k + 1, 10, 256). Band 12 is the first that is not empty,
  // from 120/256, rounded to 0, to 130/256, rounded to 1, so row 0 has red 12. Both end colours
  // fall into empty bands.
  w_->FillGradUpDown(RGB(0, 0, 0), RGB(255, 0, 0), 5, 10);  // red of band k is k
  const int want[] = {12, 38, 63, 89, 115, 140, 166, 191, 217, 243};
  for (int y = 0; y < 10; ++y) EXPECT_EQ(Red(2, y), want[y]) << "row " << y;
  EXPECT_EQ(w_->Canvas().Pixels(2, 10), 0x123456) << "nothing below the height";
  EXPECT_EQ(w_->Canvas().Pixels(5, 0), 0x123456) << "nothing right of the width";
}

TEST_F(FillTest, UpDownRounding) {
  struct Case {
    int from, to, band, red;
  };
  // The offset MulDiv(band, to - from, 255) is rounded to nearest in both directions. Rising, band
  // 1 gives 0.39, so 0, and band 2 gives 0.78, so 1. Falling from 200, band 1 gives -0.78, so 199,
  // and band 3 gives -2.35, so 198.
  const Case cases[] = {{0, 100, 0, 0},    {0, 100, 1, 0},     {0, 100, 2, 1},     {0, 100, 3, 1},
                        {0, 100, 127, 50}, {0, 100, 128, 50},  {0, 100, 254, 100}, {0, 100, 255, 100},
                        {200, 0, 0, 200},  {200, 0, 1, 199},   {200, 0, 2, 198},   {200, 0, 3, 198},
                        {200, 0, 127, 100}, {200, 0, 128, 100}, {200, 0, 254, 1},  {200, 0, 255, 0}};
  for (const Case& c : cases) {
    Clear();
    w_->FillGradUpDown(RGB(c.from, 7, 9), RGB(c.to, 7, 9), 3, 256);  // one row per band
    EXPECT_EQ(Red(1, c.band), c.red) << c.from << "->" << c.to << " band " << c.band;
    // Green has the same value at both ends, so its offset is zero in whichever band is read.
    EXPECT_EQ(GetGValue(w_->Canvas().Pixels(1, c.band)), 7);
  }
}

// The end colour needs a row for band 255. At height 129 that band starts at 255 * 129 / 256 =
// 128.5 less a little, rounded to 128, and ends at 129. At height 128 it starts at 127.5, rounded
// to 128, which is already the end, so band 254 paints the last row.
TEST_F(FillTest, UpDownEndsExactFromHeight129) {
  for (int h : {128, 129, 200, 300}) {
    Clear();
    w_->FillGradUpDown(RGB(10, 20, 30), RGB(250, 0, 100), 4, h);
    EXPECT_EQ(w_->Canvas().Pixels(0, 0), RGB(10, 20, 30)) << h;
    const TColor last = w_->Canvas().Pixels(0, std::min(h, 300) - 1);
    if (h == 128) {
      EXPECT_EQ(GetRValue(last), 10 + gdi::MulDiv(254, 240, 255));
    } else {
      EXPECT_EQ(last, RGB(250, 0, 100)) << h;
    }
  }
}

// Column x gets from + (to - from) * x / width, with the quotient cut towards zero. For 200 to 0
// over 3, column 1 is 200 - 66 = 134, where rounding would give 133. Columns 0 to width are
// painted, so the exact end colour lands in column 3, one past the width.
TEST_F(FillTest, LeftRightTruncatesAndPaintsOneColumnBeyond) {
  struct Case {
    int from, to;
    int want[4];
  };
  for (const Case& c : {Case{200, 0, {200, 134, 67, 0}}, Case{0, 100, {0, 33, 66, 100}}}) {
    Clear();
    w_->FillGradLeftRight(RGB(c.from, 0, 0), RGB(c.to, 0, 0), 3, 5);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Red(x, 2), c.want[x]) << c.from << "->" << c.to << " column " << x;
    EXPECT_EQ(w_->Canvas().Pixels(4, 2), 0x123456);
    EXPECT_EQ(w_->Canvas().Pixels(1, 5), 0x123456);
  }
}

// A red range equal to the W + H steps makes red equal the step number. The first diagonal counts
// x + y from the top left and reaches 28 of 30 in the far corner. The second counts H - y + x from
// the bottom left, so the rectangle shows steps 1 to 29.
TEST_F(FillTest, DiagonalStepsAtTheCorners) {
  const int W = 20, H = 10;  // N = 30; red of step k is k
  Clear();
  w_->FillGradDiagonal1(RGB(0, 0, 0), RGB(W + H, 0, 0), W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(Red(x, y), x + y) << "first diagonal at " << x << "," << y;
  EXPECT_EQ(Red(W - 1, H - 1), W + H - 2);

  Clear();
  w_->FillGradDiagonal2(RGB(0, 0, 0), RGB(W + H, 0, 0), W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(Red(x, y), H - y + x) << "second diagonal at " << x << "," << y;
  EXPECT_EQ(Red(0, H - 1), 1);
  EXPECT_EQ(Red(W - 1, 0), W + H - 1);
}

// Pixels returns plain RGB values, while clBtnFace is a system colour index. Comparing through
// ColorToRGB therefore checks that the painter resolved the index before splitting it into
// channels.
TEST_F(FillTest, EqualColoursGiveAUniformFillAndSystemColoursResolve) {
  for (int painter = 0; painter < 4; ++painter) {
    for (TColor c : {TColor(0x808080), clBtnFace}) {
      SCOPED_TRACE(painter);
      Clear();
      switch (painter) {
        case 0: w_->FillGradUpDown(c, c, 40, 12); break;
        case 1: w_->FillGradLeftRight(c, c, 40, 12); break;
        case 2: w_->FillGradDiagonal1(c, c, 40, 12); break;
        default: w_->FillGradDiagonal2(c, c, 40, 12); break;
      }
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(w_->Canvas().Pixels(x, y), ColorToRGB(c)) << x << "," << y;
    }
  }
}

// The left-right fill divides by the width and the diagonals by width + height. The up-down fill
// is absent because its divisors are the constants 256 and 255. A negative width must draw nothing
// either.
TEST_F(FillTest, ZeroDivisorsDrawNothing) {
  Clear();
  w_->FillGradLeftRight(clRed, clBlue, 0, 10);
  w_->FillGradDiagonal1(clRed, clBlue, 0, 0);
  w_->FillGradDiagonal2(clRed, clBlue, 0, 0);
  w_->FillGradLeftRight(clRed, clBlue, -3, 10);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(w_->Canvas().Pixels(x, y), 0x123456) << x << "," << y;
}

// A 30 x 30 bitmap whose pixel (x, y) has red x and green y.
void FillCoordinates(TBitmap& bmp, int size) {
  bmp.SetSize(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) bmp.Canvas().SetPixels(x, y, RGB(x, y, 77));
}

// Tiles are drawn whole, not cut at the requested extent. An extent of 100 x 40 with tiles of 30
// takes four columns and two rows, so pixels up to x = 119 and y = 59 are painted.
TEST_F(FillTest, TilesCoverTheWindowFromTheTopLeft) {
  TBitmap bmp;
  FillCoordinates(bmp, 30);
  settings_->Picture()->Assign(&bmp);
  settings_->SetBackgroundKind(bkPicture);
  Clear();
  w_->PaintBackground(100, 40);
  // The samples sit on both sides of the tile seams (29 and 30, 59 and 60) and of the requested
  // extent (99 and 100, 39 and 40).
  for (int y : {0, 29, 30, 39, 40, 59})
    for (int x : {0, 29, 30, 59, 60, 89, 90, 99, 100, 119})
      EXPECT_EQ(w_->Canvas().Pixels(x, y), RGB(x % 30, y % 30, 77)) << x << "," << y;
  EXPECT_EQ(w_->Canvas().Pixels(120, 10), 0x123456) << "four columns only";
  EXPECT_EQ(w_->Canvas().Pixels(10, 60), 0x123456) << "two rows only";
  EXPECT_EQ(settings_->BackgroundKind(), bkPicture);
}

// An icon file of one 2 x 2 image, 32 bits per pixel.
std::string TinyIcon() {
  std::string s;
  // Icon files are little-endian: low byte first, and in u32 the low half first.
  auto u16 = [&](int v) { s += char(v & 255); s += char((v >> 8) & 255); };
  auto u32 = [&](std::uint32_t v) { u16(int(v & 0xFFFF)); u16(int(v >> 16)); };
  u16(0); u16(1); u16(1);  // ICONDIR
  // The directory entry gives the size of the image data, 40 header bytes, 16 of pixels and 8 of
  // mask, and its offset, 22, which is the 6-byte ICONDIR plus this 16-byte entry.
  s += char(2); s += char(2); s += char(0); s += char(0); u16(1); u16(32); u32(40 + 16 + 8); u32(22);
  // The bitmap header states a height of 4 for a 2-row image because an icon counts the colour
  // rows and the mask rows together.
  u32(40); u32(2); u32(4); u16(1); u16(32); u32(0); u32(16 + 8); u32(0); u32(0); u32(0); u32(0);
  for (int i = 0; i < 4; ++i) u32(0xFF00FF00u);
  // A mask row holds one bit per pixel but is padded to 4 bytes, hence one u32 per row.
  for (int i = 0; i < 2; ++i) u32(0);  // AND mask rows
  return s;
}

TEST_F(FillTest, EmptyOrNonBitmapPictureSwitchesToFillAndDrawsItInThatPaint) {
  // What a paint with bkFill draws, for comparison.
  settings_->SetBackgroundKind(bkFill);
  settings_->SetFillMode(GradDiagonal1);
  Clear();
  w_->PaintBackground(50, 20);
  std::vector<TColor> fill;
  // Two columns and rows more than the painted extent are read, so that anything drawn past the
  // edge is compared too.
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 52; ++x) fill.push_back(w_->Canvas().Pixels(x, y));
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "no graphic" : "an icon");
    settings_->Picture()->Assign(nullptr);
    if (variant == 1) {
      TIcon icon;
      std::istringstream in(TinyIcon());
      icon.LoadFromStream(in);
      settings_->Picture()->Assign(&icon);
      // Without this check the second variant could pass on an empty picture and test the same
      // case as the first.
      ASSERT_TRUE(Is<TIcon>(settings_->Picture()->Graphic()));
    }
    // The previous variant's paint left the kind at bkFill, so it has to be set again for each
    // variant.
    settings_->SetBackgroundKind(bkPicture);
    Clear();
    w_->PaintBackground(50, 20);
    // PaintBackground changes the setting itself. Afterwards the picture holds a bitmap in both
    // variants, so the icon has been replaced.
    EXPECT_EQ(settings_->BackgroundKind(), bkFill);
    EXPECT_TRUE(Is<TBitmap>(settings_->Picture()->Graphic()));
    std::vector<TColor> got;
    for (int y = 0; y < 22; ++y)
      for (int x = 0; x < 52; ++x) got.push_back(w_->Canvas().Pixels(x, y));
    EXPECT_TRUE(got == fill) << "the switching paint draws the fill, pixel for pixel";
    // Equality alone would also hold if neither paint drew anything. Index 10 * 52 + 10 is pixel
    // (10, 10), well inside the extent.
    EXPECT_NE(got[10 * 52 + 10], 0x123456);
  }
}

TEST_F(HintTest, TheSwitchToFillIsAnnouncedAfterThePaint) {
  int calls = 0;
  // The handler already sees the new kind, so code that reacts to the event can read the settings
  // as they now stand.
  settings_->OnBackgroundKindChange = TNotifyEvent([&](TObject* sender) {
    ++calls;
    EXPECT_EQ(sender, settings_);
    EXPECT_EQ(settings_->BackgroundKind(), bkFill);
  });
  settings_->SetShapeKind(skRectangle);
  TNimbHintWindow* w = Enable();
  settings_->SetBackgroundKind(bkPicture);
  // Shows the hint at a fixed place and returns the screen pixels of its window rectangle, row by
  // row, so that two showings can be compared directly.
  auto look = [&] {
    Show(w, Rect(10, 10, 90, 26), "Empty picture");
    const gdi::RECT rc = WindowRect(w);
    const gdi::Surface screen = desktop_->Capture();
    std::vector<std::uint32_t> px;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) px.push_back(screen.at(x, y));
    return px;
  };
  const std::vector<std::uint32_t> switching = look();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(settings_->BackgroundKind(), bkFill);
  // A hint shown once gets that one paint: it already shows the fill.
  EXPECT_TRUE(switching == look()) << "the switching paint differs from a paint with bkFill";
  settings_->SetBackgroundKind(bkFill);
  EXPECT_EQ(calls, 1) << "the setter and later paints announce nothing";
}

// ---------------------------------------------------------------------------------------------
// What the screen shows.

struct Look {
  TShapeKind kind;
  bool picture;
  bool frame;
};

// The colours are chosen to be told apart by blue alone: text 200, frame 240, gradient 0 to 100,
// tiles 77. A pixel on the screen can thus be traced to what drew it.
class ScreenTest : public HintTest {
 protected:
  void SetUp() override {
    HintTest::SetUp();
    settings_->SetTextColor(RGB(20, 40, 200));
    settings_->SetFrameColor(RGB(250, 10, 240));
    settings_->SetStartColor(RGB(255, 255, 0));
    settings_->SetEndColor(RGB(0, 200, 100));
    settings_->Font()->SetSize(12);
    FillCoordinates(tile_, 30);
    window_ = Enable();
  }
  TBitmap tile_;
  TNimbHintWindow* window_ = nullptr;
};

// The colour the up-down gradient gives row y of a window h rows high.
TColor UpDownAt(TColor s, TColor e, int y, int h) {
  // The bands run without gaps or overlaps from row 0 to h, so a row inside the window matches
  // exactly one. With h = 20, row 0 belongs to band 6, and the fixture's gradient gives RGB(249,
  // 254, 2) there. A row outside yields -1, which no pixel equals.
  for (int k = 0; k <= 255; ++k)
    if (y >= gdi::MulDiv(k, h, 256) && y < gdi::MulDiv(k + 1, h, 256))
      return RGB(GetRValue(s) + gdi::MulDiv(k, GetRValue(e) - GetRValue(s), 255),
                 GetGValue(s) + gdi::MulDiv(k, GetGValue(e) - GetGValue(s), 255),
                 GetBValue(s) + gdi::MulDiv(k, GetBValue(e) - GetBValue(s), 255));
  return -1;
}

TEST_F(ScreenTest, EveryKindShowsItsShapeBackgroundFrameAndText) {
  const std::filesystem::path out = std::filesystem::path(NIMBHINT_BINARY_DIR) / "hint-captures";
  std::filesystem::create_directories(out);
  const std::string text = "Styled hint o";
  // Smooth changes nothing on a desktop without an alpha channel.
  for (bool smooth : {false, true})
  for (TShapeKind kind : {skEllipse, skCircle, skRectangle, skRoundRectangle, skText, skNotText})
    for (bool picture : {false, true})
      for (bool frame : {true, false}) {
        const std::string name = std::string(ShapeKindNames()[kind]) + (picture ? "-picture" : "-gradient") + (frame ? "-frame" : "");
        SCOPED_TRACE(name + (smooth ? " smooth" : ""));
        settings_->SetSmooth(smooth);
        settings_->SetShapeKind(kind);
        settings_->SetHasFrame(frame);
        if (picture) settings_->SetPicture(&tile_); else settings_->SetPicture(nullptr);
        // Set after the picture and on each pass, since a paint that finds no bitmap changes the
        // kind.
        settings_->SetBackgroundKind(picture ? bkPicture : bkFill);
        // The first showing leaves this kind's font on the canvas. The second is measured in it,
        // so the rectangle and the extent read below fit the text as drawn.
        Show(window_, AppRect(window_, text, 600, 500), text);
        Show(window_, AppRect(window_, text, 600, 500), text);  // measured in this kind's font
        const gdi::Surface screen = desktop_->Capture();
        // One capture per kind and background is written. Names carry no smooth suffix, so saving
        // the smooth pass as well would overwrite the first.
        if (!frame && !smooth) gdi::WritePng(screen, (out / (name + ".png")).string());
        const gdi::RECT rc = WindowRect(window_);
        gdi::HRGN shape = InstalledRegion(window_);
        ASSERT_NE(shape, nullptr);
        const int w = rc.right - rc.left, h = rc.bottom - rc.top;
        gdi::SIZE extent{};
        gdi::GetTextExtentPoint32A(window_->Canvas().Handle(), text.data(), int(text.size()), &extent);
        // Relies on the four geometric kinds being declared before skText.
        const bool geometric = kind < skText;
        int textPixels = 0, checked = 0;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const std::uint32_t px = screen.at(rc.left + x, rc.top + y);
            const TColor c = TColor(gdi::ColorRefFromPixel(px));
            if (!gdi::PtInRegion(shape, x, y)) {
              ASSERT_EQ(px, gdi::Desktop::kBackgroundPixel) << "outside the shape at " << x << "," << y;
              continue;
            }
            // An edge pixel has at least one of its four direct neighbours outside the region.
            // With a frame it must show the frame colour; without one it falls through to the
            // background check.
            const bool edge = !gdi::PtInRegion(shape, x - 1, y) || !gdi::PtInRegion(shape, x + 1, y) ||
                              !gdi::PtInRegion(shape, x, y - 1) || !gdi::PtInRegion(shape, x, y + 1);
            if (frame && edge) {
              ASSERT_EQ(c, settings_->FrameColor()) << "frame at " << x << "," << y;
              continue;
            }
            // The text starts at (8, 5), and the box adds a pixel on each side. For an extent of
            // 70 x 19 it spans x 7 to 78 and y 4 to 24. Blended letter edges make exact colours
            // unpredictable here, so pure text pixels are just counted. In skText and skNotText no
            // box is left out.
            const bool inText = geometric && x >= 7 && x < 8 + extent.cx + 1 && y >= 4 && y < 5 + extent.cy + 1;
            if (inText) {
              textPixels += c == settings_->TextColor();
              continue;
            }
            // Tiles and gradient are both anchored at the window's top left corner, and the
            // gradient spans the full window height, not that of the shape.
            const TColor want = picture ? RGB(x % 30, y % 30, 77) : UpDownAt(settings_->StartColor(), settings_->EndColor(), y, h);
            ASSERT_EQ(c, want) << "background at " << x << "," << y;
            ++checked;
          }
        EXPECT_GT(checked, 0);
        if (geometric) {
          EXPECT_GT(textPixels, 0) << "the text in its colour near (8, 5)";
        }
        gdi::DeleteObject(shape);
      }
}

// The window skips the background erase (and the geometric kinds their grey base) where the
// paint covers every pixel anyway. Whatever the surface held before a repaint must be gone from
// the whole shape afterwards, covering or not: poisoned pixels would show the skip was wrong.
TEST_F(ScreenTest, ARepaintLeavesNothingOfTheOldPixels) {
  // No background here can produce this colour: the gradient's green stays at 200 or above and the
  // tiles' blue is 77.
  constexpr gdi::COLORREF kPoison = gdi::RGB(1, 2, 3);
  TBitmap empty;
  struct Background {
    const char* name;
    TBackgroundKind kind;
    TFillType fill;
    TBitmap* picture;
    TPenStyle pen;
  };
  // The clear pen draws no lines, so a painter that relies on the canvas pen would leave poison
  // visible unless the erase ran. The empty picture makes the paint switch to the fill in the same
  // row, here GradUpDown.
  const Background backgrounds[] = {{"up-down", bkFill, GradUpDown, nullptr, psSolid},
                                    {"left-right", bkFill, GradLeftRight, nullptr, psSolid},
                                    {"diagonal 1", bkFill, GradDiagonal1, nullptr, psSolid},
                                    {"diagonal 2", bkFill, GradDiagonal2, nullptr, psSolid},
                                    {"diagonal 1, clear pen", bkFill, GradDiagonal1, nullptr, psClear},
                                    {"tiles", bkPicture, GradUpDown, &tile_, psSolid},
                                    {"empty picture", bkPicture, GradUpDown, &empty, psSolid}};
  for (TShapeKind kind : {skEllipse, skCircle, skRectangle, skRoundRectangle, skText, skNotText})
    for (const Background& b : backgrounds) {
      SCOPED_TRACE(std::string(ShapeKindNames()[kind]) + " / " + b.name);
      settings_->SetShapeKind(kind);
      settings_->SetFillMode(b.fill);
      settings_->SetPicture(b.picture);
      settings_->SetBackgroundKind(b.kind);
      const std::string text = "Poisoned hint";
      Show(window_, AppRect(window_, text, 200, 200), text);
      // Set after the hint is up, so that it affects the forced repaint. The window is shared by
      // all passes, so the solid pen is restored at the end of each.
      window_->Canvas().Pen().SetStyle(b.pen);
      const gdi::HWND h = window_->Handle();
      gdi::HDC dc = gdi::GetDC(h);
      gdi::HBRUSH poison = gdi::CreateSolidBrush(kPoison);
      const gdi::RECT all{0, 0, window_->Width(), window_->Height()};
      gdi::FillRect(dc, &all, poison);
      gdi::DeleteObject(poison);
      gdi::ReleaseDC(h, dc);
      // Asks for a repaint with erase, and UpdateWindow carries it out at once, before the screen
      // is captured.
      gdi::InvalidateRect(h, nullptr, true);
      gdi::UpdateWindow(h);
      const gdi::Surface screen = desktop_->Capture();
      const gdi::RECT rc = WindowRect(window_);
      gdi::HRGN shape = InstalledRegion(window_);
      ASSERT_NE(shape, nullptr);
      int inside = 0;
      for (const gdi::RECT& r : gdi::RegionRects(shape))
        for (int y = r.top; y < r.bottom; ++y)
          for (int x = r.left; x < r.right; ++x, ++inside)
            ASSERT_NE(screen.at(rc.left + x, rc.top + y), gdi::PixelFromColorRef(kPoison)) << x << "," << y;
      // An empty region would let the loop above pass without looking at a single pixel.
      EXPECT_GT(inside, 0);
      gdi::DeleteObject(shape);
      window_->Canvas().Pen().SetStyle(psSolid);
    }
}

// The shadow region is in window coordinates, hence the offset by rc. Its pixels must show the
// bare desktop, and the count proves that the region exists at all, so the check cannot pass on an
// empty one.
TEST_F(ScreenTest, ShadowOfGeometricKindsNeverShows) {
  for (TShapeKind kind : {skEllipse, skCircle, skRectangle, skRoundRectangle}) {
    SCOPED_TRACE(ShapeKindNames()[kind]);
    settings_->SetShapeKind(kind);
    Show(window_, Rect(300, 300, 406, 316), "Shadow");
    const gdi::Surface screen = desktop_->Capture();
    const gdi::RECT rc = WindowRect(window_);
    int shadowPixels = 0;
    for (const gdi::RECT& r : gdi::RegionRects(window_->ShadowRgn()))
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x, ++shadowPixels)
          ASSERT_EQ(screen.at(rc.left + x, rc.top + y), gdi::Desktop::kBackgroundPixel) << x << "," << y;
    EXPECT_GT(shadowPixels, 0);
  }
}

}  // namespace
}  // namespace nimbhint::testing
