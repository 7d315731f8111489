// Smooth hints on a real X server with a compositing manager (xcompmgr) in the test's own Xvfb:
// the hint window gets a 32-bit ARGB visual, the screen shows its antialiased rim and its shadow;
// when the compositor stops, the next hint is the binary window again, and when it starts again
// the next hint is smooth again.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Unit1.h"
#include "xvfb_fixture.h"

namespace {

using namespace x11test;
using gdi::RECT;
using gdi::Surface;
using vcl::Application;
using vcl::TControl;
using vcl::TPoint;

constexpr TPoint kEmptyFormPoint{560, 240};
constexpr int kHintTimeoutMs = 5000;

std::string Which(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string file = dirs.substr(start, end - start) + "/" + program;
    if (end > start && access(file.c_str(), X_OK) == 0) return file;
    start = end + 1;
  }
  return {};
}

double Luma(std::uint32_t px) {
  return 0.299 * ((px >> 16) & 0xFF) + 0.587 * ((px >> 8) & 0xFF) + 0.114 * (px & 0xFF);
}

struct Hint {
  XWindow xid = 0;
  RECT box{};
  std::vector<RECT> region;  // window coordinates
  Surface before, screen;
};

class SmoothOnX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xcompmgr"})
      if (!InPath(tool))
        GTEST_SKIP() << tool << " is not installed (scripts/bootstrap); smooth X11 tests skipped";
    std::string why;
    if (!server_.Start(&why)) GTEST_SKIP() << "cannot start Xvfb: " << why;
    probe_ = std::make_unique<Probe>(server_.display());
    ASSERT_TRUE(probe_->ok());
    StartCompositor();
    if (HasFatalFailure()) return;
    std::string error;
    auto backend = gdi::CreateX11Backend(server_.display().c_str(), &error);
    ASSERT_NE(backend, nullptr) << error;
    desktop_ = std::make_unique<gdi::Desktop>(clock_, std::move(backend));
    vcl::StartUp(*desktop_);
    started_ = true;
    demo::RegisterUnit1();
    Application->Initialize();
    Application->CreateForm(demo::Form1);
    ASSERT_NE(demo::Form1, nullptr);
    demo::Form1->NimbH->SetSmooth(true);
    demo::Form1->Show();
    const std::uint32_t face = gdi::PixelFromColorRef(gdi::GetSysColor(gdi::COLOR_BTNFACE));
    const TPoint empty = demo::Form1->ClientToScreen(kEmptyFormPoint);
    ASSERT_TRUE(Pump([&] {
      Surface px = probe_->Grab({empty.X, empty.Y, empty.X + 1, empty.Y + 1});
      return !px.empty() && px.at(0, 0) == face;
    })) << "the form did not appear";
  }
  void TearDown() override {
    if (started_) {
      vcl::ShutDown();
      demo::Form1 = nullptr;
    }
    desktop_.reset();
    compositor_.reset();
    probe_.reset();
    server_.Stop();
  }

  void StartCompositor() {
    compositor_ = std::make_unique<ChildProgram>();
    ASSERT_TRUE(compositor_->Start(Which("xcompmgr"), server_.display()));
    const std::uint64_t end = NowMs() + 5000;
    while (!probe_->SelectionOwned("_NET_WM_CM_S0") && NowMs() < end) usleep(20000);
    ASSERT_TRUE(probe_->SelectionOwned("_NET_WM_CM_S0"))
        << "xcompmgr did not start: " << compositor_->Stderr();
  }
  void StopCompositor() {
    compositor_.reset();
    const std::uint64_t end = NowMs() + 5000;
    while (probe_->SelectionOwned("_NET_WM_CM_S0") && NowMs() < end) usleep(20000);
    ASSERT_FALSE(probe_->SelectionOwned("_NET_WM_CM_S0"));
  }

  bool Pump(const std::function<bool()>& done, int timeoutMs = 3000) {
    const std::uint64_t end = NowMs() + std::uint64_t(timeoutMs);
    for (;;) {
      Application->ProcessMessages();
      if (done()) return true;
      if (NowMs() >= end) return false;
      desktop_->backend().WaitForEvents(clock_.NowMs() + 10);
    }
  }
  void Xdo(const std::string& args) {
    const std::string cmd = "DISPLAY=" + server_.display() + " xdotool " + args + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  void MovePointer(TPoint p) { Xdo("mousemove --sync " + std::to_string(p.X) + " " + std::to_string(p.Y)); }
  bool HintVisible() const {
    vcl::THintWindow* w = Application->HintWindow();
    return w && w->HandleAllocated() && gdi::IsWindowVisible(w->Handle());
  }
  void LeaveToEmptyArea() {
    MovePointer(demo::Form1->ClientToScreen(kEmptyFormPoint));
    ASSERT_TRUE(Pump([&] { return !HintVisible(); }));
    Pump([] { return false; }, 300);  // the form repaints, the compositor follows
  }

  // Rests on the control until its hint shows on the server: inside the window region the
  // screen shows the hint's own pixels (opaque there, binary or smooth).
  Hint RestOn(const TControl* c) {
    Hint h;
    MovePointer(c->ClientToScreen(vcl::Point(c->Width() / 2, c->Height() / 2)));
    Pump([] { return false; }, 100);
    h.before = probe_->GrabScreen();
    const bool ok = Pump(
        [&] {
          if (!HintVisible()) return false;
          const gdi::HWND hwnd = Application->HintWindow()->Handle();
          gdi::GetWindowRect(hwnd, &h.box);
          gdi::HRGN rgn = gdi::CreateRectRgn(0, 0, 0, 0);
          h.region = gdi::GetWindowRgn(hwnd, rgn) == gdi::ERROR ? std::vector<RECT>{} : gdi::RegionRects(rgn);
          h.xid = probe_->FindPopupAt(h.box);
          if (!h.xid || !probe_->Viewable(h.xid) || h.region.empty()) {
            gdi::DeleteObject(rgn);
            return false;
          }
          const Surface own = desktop_->CaptureWindow(hwnd);
          h.screen = probe_->GrabScreen();
          bool shows = true;
          for (const RECT& r : h.region)
            for (int y = r.top; y < r.bottom && shows; ++y)
              for (int x = r.left; x < r.right && shows; ++x)
                shows = h.screen.at(h.box.left + x, h.box.top + y) == (own.at(x, y) & 0xFFFFFF);
          gdi::DeleteObject(rgn);
          return shows;
        },
        kHintTimeoutMs);
    EXPECT_TRUE(ok) << "the hint over " << c->Name() << " did not show on the server";
    return h;
  }

  static bool InRegion(const Hint& h, int x, int y) {
    for (const RECT& r : h.region)
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
  }

  Xvfb server_;
  std::unique_ptr<Probe> probe_;
  std::unique_ptr<ChildProgram> compositor_;
  gdi::SteadyClock clock_;
  std::unique_ptr<gdi::Desktop> desktop_;
  bool started_ = false;
};

TEST_F(SmoothOnX11Test, EllipseHintIsAnArgbWindowWithARimAndAShadowOnTheScreen) {
  LeaveToEmptyArea();
  const Hint h = RestOn(demo::Form1->Button5);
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
  const std::string dir = env && *env ? env : NIMBHINT_BINARY_DIR "/x11-screenshots";
  std::filesystem::create_directories(dir);
  RECT form{};
  gdi::GetWindowRect(demo::Form1->Handle(), &form);
  const TControl* group = demo::Form1->rgShapeKind;
  const TPoint g = group->ClientToScreen(vcl::Point(0, 0));
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(names[i]);
    const TControl* item = demo::Form1->rgShapeKind->Buttons(i);
    MovePointer(item->ClientToScreen(vcl::Point(item->Width() / 2, item->Height() / 2)));
    Xdo("click 1");
    ASSERT_TRUE(Pump([&] { return demo::Form1->rgShapeKind->ItemIndex() == i; }));
    LeaveToEmptyArea();
    const Hint h = RestOn(demo::Form1->btnHasFrame);
    if (HasFailure()) return;
    EXPECT_EQ(probe_->Info(h.xid)->depth, 32);
    const int pad = 8;
    const RECT crop{form.left, form.top,
                    std::min<int>(form.right, std::max<int>(g.X + group->Width(), h.box.right) + pad),
                    std::min<int>(form.bottom, std::max<int>(g.Y + group->Height(), h.box.bottom) + pad)};
    std::string error;
    EXPECT_TRUE(gdi::WritePng(probe_->Grab(crop), dir + "/hint-smooth-" + names[i] + ".png", &error))
        << error;
    LeaveToEmptyArea();
  }
}

TEST_F(SmoothOnX11Test, TheNextHintFollowsTheCompositorStoppingAndStarting) {
  LeaveToEmptyArea();
  Hint h = RestOn(demo::Form1->Button5);
  if (HasFailure()) return;
  EXPECT_EQ(probe_->Info(h.xid)->depth, 32);
  LeaveToEmptyArea();

  StopCompositor();
  Pump([] { return false; }, 300);  // the pointer stays on the empty area
  h = RestOn(demo::Form1->Button5);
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
  LeaveToEmptyArea();

  StartCompositor();
  Pump([] { return false; }, 300);
  h = RestOn(demo::Form1->Button5);
  if (HasFailure()) return;
  EXPECT_EQ(probe_->Info(h.xid)->depth, 32) << "the compositor is back";
}

// The fade-in: only while an XSETTINGS manager asks for animations, as the window's opacity rising
// to full after the first paint.
TEST_F(SmoothOnX11Test, FadesInOnlyWhereXSettingsAskForAnimations) {
  for (bool animations : {true, false}) {
    SCOPED_TRACE(animations ? "Net/EnableAnimations 1" : "Net/EnableAnimations 0");
    probe_->PublishAnimations(animations);
    LeaveToEmptyArea();
    const TControl* c = demo::Form1->Button5;
    MovePointer(c->ClientToScreen(vcl::Point(c->Width() / 2, c->Height() / 2)));
    unsigned long lowest = ~0ul;
    XWindow xid = 0;
    ASSERT_TRUE(Pump(
        [&] {
          if (!HintVisible()) return false;
          RECT box{};
          gdi::GetWindowRect(Application->HintWindow()->Handle(), &box);
          xid = probe_->FindPopupAt(box);
          if (!xid) return false;
          if (auto o = probe_->Opacity(xid)) lowest = std::min(lowest, *o);
          return probe_->Viewable(xid);
        },
        kHintTimeoutMs));
    Pump(
        [&] {
          if (auto o = probe_->Opacity(xid)) lowest = std::min(lowest, *o);
          return false;
        },
        400);
    if (animations) {
      EXPECT_LT(lowest, 0x80000000ul) << "the hint begins faint";
    } else {
      EXPECT_EQ(lowest, ~0ul) << "no opacity below full";
    }
    EXPECT_EQ(probe_->Opacity(xid), std::nullopt) << "fully opaque once the fade is over";
  }
}

}  // namespace
