// Layered windows on the headless desktop: nothing shows before the first UpdateLayeredWindow,
// then the premultiplied pixels blend over what lies beneath at the constant alpha; their DCs
// draw nothing; their region decides only what the mouse hits; bad calls fail and change nothing.
#include <gtest/gtest.h>
#include <memory>
#include "nimbhint/gdi.h"

using namespace gdi;

namespace {

// Drives UpdateLayeredWindow on a headless desktop and judges it by captured pixels and mouse
// hits. SetUp places a 4 by 2 layered popup at (10, 20) and selects a bitmap of the same size into
// a memory DC, so window pixel (x, 0) shows at screen (10 + x, 20). A test paints the bitmap with
// FillSource and hands it over with Update. Capture then gives the blended screen, while
// CaptureWindow gives the window's own pixels in window coordinates.
class LayeredTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Compositing has to be asked for: a desktop made without it reports no alpha channel, as the
    // last test checks.
    desk_ = std::make_unique<Desktop>(clock_, CreateHeadlessBackend({200, 150}, 96, {.compositing = true}));
    WindowParams p;
    p.style = WS_POPUP | WS_VISIBLE;
    p.exStyle = WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    p.x = 10, p.y = 20, p.width = 4, p.height = 2;
    w_ = desk_->CreateWindowExA(p);
    ASSERT_NE(w_, nullptr);
    src_ = CreateCompatibleDC(nullptr);
    bmp_ = CreateBitmap(4, 2, 1, 32, nullptr);
    old_ = SelectObject(src_, bmp_);
  }
  void TearDown() override {
    // The bitmap leaves the DC first, because DeleteObject refuses a bitmap that is still
    // selected.
    SelectObject(src_, old_);
    DeleteObject(bmp_);
    DeleteDC(src_);
    desk_.reset();
  }
  // The source pixels, premultiplied ARGB: opaque red, half-transparent white, transparent, and
  // a quarter-covered green; the second row all transparent.
  void FillSource() {
    Surface& s = *BitmapSurface(bmp_);
    // Premultiplied means each colour channel is already scaled by alpha: white at alpha 0x80 is
    // stored as 0x80808080, not 0x80FFFFFF.
    s.fill(0);
    s.set(0, 0, 0xFFFF0000u);
    s.set(1, 0, 0x80808080u);
    s.set(3, 0, 0x40004000u);
  }
  // With a null DC the size and source point are null too, so the call changes the opacity alone;
  // otherwise it takes the full 4 by 2 pixels from (0, 0). The position is never passed, so the
  // window stays where it is.
  bool Update(BYTE opacity, HDC from) {
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, opacity, AC_SRC_ALPHA};
    const SIZE size{4, 2};
    const POINT zero{0, 0};
    return UpdateLayeredWindow(w_, nullptr, nullptr, from ? &size : nullptr, from, from ? &zero : nullptr, 0,
                               &blend, ULW_ALPHA);
  }

  ManualClock clock_;
  std::unique_ptr<Desktop> desk_;
  HWND w_ = nullptr;
  HDC src_ = nullptr;
  HBITMAP bmp_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

constexpr std::uint32_t kBg = Desktop::kBackgroundPixel;  // 0x008080

TEST_F(LayeredTest, ShowsNothingUntilItsFirstPixelsThenBlendsThemOverTheScreen) {
  EXPECT_EQ(desk_->Capture().at(10, 20), kBg);
  EXPECT_FALSE(Update(255, nullptr)) << "only the opacity, before any pixels";
  FillSource();
  ASSERT_TRUE(Update(255, src_));
  const Surface s = desk_->Capture();
  EXPECT_EQ(s.at(10, 20), 0xFF0000u) << "opaque";
  // Green is 0x80 + 0x80 * 127 / 255, about 192 or 0xC0; red has nothing beneath it and stays
  // 0x80.
  EXPECT_EQ(s.at(11, 20), 0x80C0C0u) << "half white over teal";
  EXPECT_EQ(s.at(12, 20), kBg) << "transparent";
  // Green is 64 + 128 * 191 / 255, about 160 or 0xA0; blue keeps only the 96 (0x60) from the teal.
  EXPECT_EQ(s.at(13, 20), 0x00A060u) << "a quarter green";
  EXPECT_EQ(desk_->CaptureWindow(w_).at(1, 0), 0x80808080u) << "the window keeps its premultiplied pixels";

  ASSERT_TRUE(Update(128, nullptr)) << "the opacity alone";
  const Surface half = desk_->Capture();
  // Opacity 128 scales both red and its alpha to 128, so 127 / 255 of the teal's 0x80 shows
  // through, about 0x40.
  EXPECT_EQ(half.at(10, 20), 0x804040u) << "opaque red at half opacity";
  EXPECT_EQ(half.at(12, 20), kBg);
}

TEST_F(LayeredTest, DrawsNothingThroughDCsAndHitsOnlyThroughItsRegion) {
  FillSource();
  ASSERT_TRUE(Update(255, src_));
  HDC dc = GetDC(w_);
  HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
  RECT all{0, 0, 4, 2};
  FillRect(dc, &all, b);
  DeleteObject(b);
  ReleaseDC(w_, dc);
  EXPECT_EQ(desk_->CaptureWindow(w_).at(0, 0), 0xFFFF0000u) << "the DC drew nothing";

  // This pixel is fully transparent, so the hit shows that alpha plays no part in finding the
  // window.
  EXPECT_EQ(desk_->WindowFromPoint({12, 20}), w_) << "without a region the whole window is hit";
  // The region holds only window pixel (0, 0), which is screen (10, 20). SetWindowRgn takes the
  // region over, so the test does not delete it.
  ASSERT_NE(SetWindowRgn(w_, CreateRectRgn(0, 0, 1, 1), true), 0);
  EXPECT_EQ(desk_->WindowFromPoint({10, 20}), w_);
  EXPECT_NE(desk_->WindowFromPoint({11, 20}), w_) << "outside the region the mouse passes through";
  EXPECT_EQ(desk_->Capture().at(11, 20), 0x80C0C0u) << "and the region does not cut what shows";
}

TEST_F(LayeredTest, BadCallsFailAndChangeNothing) {
  FillSource();
  ASSERT_TRUE(Update(255, src_));
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  const SIZE wrong{3, 2};
  // Four columns read from x = 1 would need column 4, one past the bitmap's last.
  const POINT zero{0, 0}, beyond{1, 0};
  EXPECT_FALSE(UpdateLayeredWindow(w_, nullptr, nullptr, &wrong, src_, &zero, 0, &blend, ULW_ALPHA))
      << "size";
  EXPECT_FALSE(UpdateLayeredWindow(w_, nullptr, nullptr, nullptr, src_, &beyond, 0, &blend, ULW_ALPHA))
      << "source beyond its bitmap";
  EXPECT_FALSE(UpdateLayeredWindow(w_, nullptr, nullptr, nullptr, src_, nullptr, 0, nullptr, ULW_ALPHA))
      << "blend";
  EXPECT_FALSE(UpdateLayeredWindow(w_, nullptr, nullptr, nullptr, src_, nullptr, 0, &blend, 0)) << "flags";
  EXPECT_FALSE(UpdateLayeredWindow(reinterpret_cast<HWND>(0x1234), nullptr, nullptr, nullptr, src_, nullptr,
                                   0, &blend, ULW_ALPHA))
      << "a forged handle";
  WindowParams p;
  p.style = WS_POPUP;
  p.width = 4, p.height = 2;
  HWND plain = desk_->CreateWindowExA(p);
  EXPECT_FALSE(UpdateLayeredWindow(plain, nullptr, nullptr, nullptr, src_, nullptr, 0, &blend, ULW_ALPHA))
      << "a window that is not layered";
  // Checked once after all the refusals: the half-white pixel still has its first blended value.
  EXPECT_EQ(desk_->Capture().at(11, 20), 0x80C0C0u) << "the pixels stay";
}

TEST_F(LayeredTest, CompositingIsTheHeadlessDesktopsOptionAndMayChange) {
  EXPECT_TRUE(desk_->backend().Capabilities().alphaChannel);
  EXPECT_FALSE(desk_->backend().DesktopAnimations());
  // The options are changed on a running desktop, and both reported values must follow at once.
  ASSERT_TRUE(SetHeadlessOptions(desk_->backend(), {.compositing = false, .animations = true}));
  EXPECT_FALSE(desk_->backend().Capabilities().alphaChannel);
  EXPECT_TRUE(desk_->backend().DesktopAnimations());
  Desktop plain(clock_);
  EXPECT_FALSE(plain.backend().Capabilities().alphaChannel) << "not compositing unless asked";
}

}  // namespace
