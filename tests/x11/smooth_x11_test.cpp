// Smooth hints on a real X server with a compositing manager (xcompmgr) in the test's own Xvfb:
// the hint window gets a 32-bit ARGB visual, the screen shows its antialiased rim and its shadow;
// when the compositor stops, the next hint is the binary window again, and when it starts again
// the next hint is smooth again. The fade-in runs on the program's manual clock.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "demo_fixture.h"
#include "scratch_dir.h"

namespace {

using namespace x11test;

double Luma(std::uint32_t px) {
  return 0.299 * ((px >> 16) & 0xFF) + 0.587 * ((px >> 8) & 0xFF) + 0.114 * (px & 0xFF);
}

// The demo with Smooth on from the start, on a server with a compositing manager.
class SmoothOnX11Test : public DemoOnX11Test {
 protected:
  ServerSetup Setup() const override {
    ServerSetup s;
    s.compositor = true;
    return s;
  }
  void BeforeShow() override { Settings()->SetSmooth(true); }

  // The pointer on the empty form area, no hint up, and the screen (the compositor following the
  // form's repaint) showing the form's own pixels.
  void Leave() { LeaveToEmptyArea(); }

  // Rests on the control until its hint shows on the server: inside the window region the
  // screen shows the hint's own pixels (opaque there, binary or smooth); outside it the rim and
  // the shadow, which the binary fixture's check would take for a fault.
  ShownHint RestOn(const TControl* c) {
    ShownHint h;
    MovePointer(CentreOf(c));
    std::string why;
    EXPECT_TRUE(Pump([&] { return (why = OwnPixelsMismatch()).empty(); }))
        << "the form did not settle: " << why;
    h.before = probe_->GrabScreen();
    clock_.Advance(std::uint64_t(Application->HintPause()));
    std::optional<std::uint64_t> shownAt;
    const bool ok = Pump([&] {
      // Time passes while the pointer rests (a wait that the server's doings ended starts again),
      // and after the hint showed for twice a fade-in's length; then it stands still.
      if (!HintVisible()) {
        clock_.Advance(kLookAgainMs);
        return false;
      }
      if (!shownAt) shownAt = clock_.NowMs();
      if (clock_.NowMs() < *shownAt + 200) clock_.Advance(kLookAgainMs);
      if (!ReadHintWindow(h) || h.region.empty()) return false;
      const Surface own = desktop_->CaptureWindow(h.hwnd);
      h.screen = probe_->GrabScreen();
      for (const RECT& r : h.region)
        for (int y = r.top; y < r.bottom; ++y)
          for (int x = r.left; x < r.right; ++x)
            if (h.screen.at(h.box.left + x, h.box.top + y) != (own.at(x, y) & 0xFFFFFF)) return false;
      return true;
    });
    EXPECT_TRUE(ok) << "the hint over " << c->Name() << " did not show on the server\n" << probe_->Seen();
    return h;
  }

  static bool InRegion(const ShownHint& h, int x, int y) {
    for (const RECT& r : h.region)
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
  }
};

TEST_F(SmoothOnX11Test, EllipseHintIsAnArgbWindowWithARimAndAShadowOnTheScreen) {
  Leave();
  const ShownHint h = RestOn(Form()->Button5);
  if (HasFailure()) return;
  auto info = probe_->Info(h.xid);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->depth, 32) << "a 32-bit ARGB visual";
  EXPECT_EQ(RectsText(probe_->Shape(h.xid, ShapeKind::Input)), RectsText(h.region))
      << "the input shape is binary";
  const int w = h.box.right - h.box.left, ht = h.box.bottom - h.box.top;
  EXPECT_EQ(RectsText(probe_->Shape(h.xid, ShapeKind::Bounding)), RectsText({RECT{0, 0, w, ht}}))
      << "what shows comes from the alpha channel";

  int shapeLeft = w, shapeRight = 0, shapeBottom = 0;
  for (const RECT& r : h.region) {
    shapeLeft = std::min<int>(shapeLeft, r.left);
    shapeRight = std::max<int>(shapeRight, r.right);
    shapeBottom = std::max<int>(shapeBottom, r.bottom);
  }
  int rim = 0, shadow = 0;
  for (int y = 0; y < ht; ++y)
    for (int x = 0; x < w; ++x) {
      if (InRegion(h, x, y)) continue;
      const std::uint32_t got = h.screen.at(h.box.left + x, h.box.top + y);
      const std::uint32_t under = h.before.at(h.box.left + x, h.box.top + y);
      if (x > shapeRight) {
        EXPECT_EQ(got, under) << "nothing right of the shape at " << x << "," << y;
      }
      const bool nextToShape =
          InRegion(h, x - 1, y) || InRegion(h, x + 1, y) || InRegion(h, x, y - 1) || InRegion(h, x, y + 1);
      // An edge pixel between the screen beneath and the hint beside it.
      if (nextToShape && got != under) {
        const std::uint32_t inside = InRegion(h, x - 1, y)   ? h.screen.at(h.box.left + x - 1, h.box.top + y)
                                     : InRegion(h, x + 1, y) ? h.screen.at(h.box.left + x + 1, h.box.top + y)
                                     : InRegion(h, x, y - 1) ? h.screen.at(h.box.left + x, h.box.top + y - 1)
                                                             : h.screen.at(h.box.left + x, h.box.top + y + 1);
        rim += got != inside;
      }
      if (y >= shapeBottom && x >= shapeLeft && x < shapeRight - 4 && Luma(got) < Luma(under) - 8) ++shadow;
    }
  EXPECT_GT(rim, 20) << "intermediate edge colours";
  EXPECT_GT(shadow, 20) << "the shadow below the shape";
}

// The pictures of docs/x11.md, framed as the binary ones: each shape smooth, resting on the
// HasFrame button.
TEST_F(SmoothOnX11Test, ScreenshotOfEverySmoothShape) {
  const char* names[] = {"ellipse", "circle", "rectangle", "roundrectangle", "text", "nottext"};
  const char* env = std::getenv("NIMBHINT_SCREENSHOT_DIR");
  const testutil::ScratchDir scratch;  // where they go unless asked for
  const std::string dir = env && *env ? env : scratch.path().string();
  std::filesystem::create_directories(dir);
  RECT form{};
  gdi::GetWindowRect(Form()->Handle(), &form);
  const TControl* group = Form()->rgShapeKind;
  const TPoint g = group->ClientToScreen(vcl::Point(0, 0));
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(names[i]);
    const TControl* item = Form()->rgShapeKind->Buttons(i);
    MovePointer(CentreOf(item));
    Xdo("click 1");
    ASSERT_TRUE(Pump([&] { return Form()->rgShapeKind->ItemIndex() == i; }));
    Leave();
    const ShownHint h = RestOn(Form()->btnHasFrame);
    if (HasFailure()) return;
    EXPECT_EQ(probe_->Info(h.xid)->depth, 32);
    const int pad = 8;
    const RECT crop{form.left, form.top,
                    std::min<int>(form.right, std::max<int>(g.X + group->Width(), h.box.right) + pad),
                    std::min<int>(form.bottom, std::max<int>(g.Y + group->Height(), h.box.bottom) + pad)};
    std::string error;
    EXPECT_TRUE(gdi::WritePng(probe_->Grab(crop), dir + "/hint-smooth-" + names[i] + ".png", &error))
        << error;
    Leave();
  }
}

TEST_F(SmoothOnX11Test, TheNextHintFollowsTheCompositorStoppingAndStarting) {
  Leave();
  ShownHint h = RestOn(Form()->Button5);
  if (HasFailure()) return;
  EXPECT_EQ(probe_->Info(h.xid)->depth, 32);
  Leave();

  StopCompositor();
  h = RestOn(Form()->Button5);
  if (HasFailure()) return;
  EXPECT_EQ(probe_->Info(h.xid)->depth, 24) << "without a compositor: the ordinary visual";
  EXPECT_EQ(RectsText(probe_->Shape(h.xid, ShapeKind::Bounding)), RectsText(h.region))
      << "today's binary shape";
  EXPECT_EQ(RectsText(probe_->Shape(h.xid, ShapeKind::Input)), RectsText(h.region));
  for (int y = 0; y < h.box.bottom - h.box.top; ++y)
    for (int x = 0; x < h.box.right - h.box.left; ++x)
      if (!InRegion(h, x, y)) {
        ASSERT_EQ(h.screen.at(h.box.left + x, h.box.top + y), h.before.at(h.box.left + x, h.box.top + y))
            << "outside the shape the screen beneath, at " << x << "," << y;
      }
  Leave();

  StartCompositor();
  h = RestOn(Form()->Button5);
  if (HasFailure()) return;
  EXPECT_EQ(probe_->Info(h.xid)->depth, 32) << "the compositor is back";
}

// The fade-in: only while an XSETTINGS manager asks for animations, as the window's opacity rising
// to full after the first paint.
TEST_F(SmoothOnX11Test, FadesInOnlyWhereXSettingsAskForAnimations) {
  for (bool animations : {true, false}) {
    SCOPED_TRACE(animations ? "Net/EnableAnimations 1" : "Net/EnableAnimations 0");
    probe_->PublishAnimations(animations);
    Leave();
    const TControl* c = Form()->Button5;
    MovePointer(CentreOf(c));
    unsigned long lowest = ~0ul;
    XWindow xid = 0;
    clock_.Advance(std::uint64_t(Application->HintPause()));
    ASSERT_TRUE(Pump([&] {
      if (!HintVisible()) {
        clock_.Advance(kLookAgainMs);  // the pointer rests on
        return false;
      }
      RECT box{};
      gdi::GetWindowRect(Application->HintWindow()->Handle(), &box);
      xid = probe_->FindPopupAt(box);
      if (!xid) return false;
      const std::optional<unsigned long> o = probe_->Opacity(xid);
      if (o) lowest = std::min(lowest, *o);
      return probe_->Viewable(xid) && (o || !animations);
    })) << "no hint showed\n"
        << probe_->Seen();
    // The fade runs on the program's clock: well past its length, the window is fully opaque.
    probe_->Watch(xid);
    const std::uint64_t past = clock_.NowMs() + 1000;
    EXPECT_TRUE(Pump([&] {
      const std::optional<unsigned long> o = probe_->Opacity(xid);
      if (o) lowest = std::min(lowest, *o);
      if (clock_.NowMs() < past) clock_.Advance(kLookAgainMs);
      return !o && clock_.NowMs() >= past;
    })) << "the hint did not become fully opaque\n"
        << probe_->Seen();
    if (animations) {
      EXPECT_LT(lowest, 0x80000000ul) << "the hint begins faint";
    } else {
      EXPECT_EQ(lowest, ~0ul) << "no opacity below full";
    }
  }
}

}  // namespace
