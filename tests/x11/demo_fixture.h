// The demo on a real X server: each test starts its own Xvfb (with Openbox when a test asks for a
// window manager, with xcompmgr when it asks for a compositing manager), runs Project1's form on
// it in this process, moves the real pointer with xdotool and reads back from the server what a
// user would see.
//
// The program's clock is a manual one: the hint pause passes when a test says so, and no hint
// hides on its own while a test looks at it, however slowly a loaded machine runs the test.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Unit1.h"
#include "window_manager.h"
#include "xvfb_fixture.h"

namespace x11test {

using gdi::HRGN;
using gdi::HWND;
using gdi::RECT;
using gdi::Surface;
using nimbhint::TNimbHintWindow;
using vcl::Application;
using vcl::TControl;
using vcl::TPoint;

// Empty form area at 96 pixels per inch (see EmptyFormPoint).
constexpr TPoint kEmptyFormPoint{560, 240};

inline std::string PixelText(std::uint32_t px) {
  char s[16];
  std::snprintf(s, sizeof s, "0x%06x", px & 0xFFFFFF);
  return s;
}

// Everything the tests need of one shown hint.
struct ShownHint {
  HWND hwnd = nullptr;
  XWindow xid = 0;
  RECT box{};                // the window on the screen
  std::vector<RECT> region;  // the window region, window coordinates
  Surface before;            // the whole screen before the hint showed
  Surface screen;            // the whole screen with the hint
  int width() const { return box.right - box.left; }
  int height() const { return box.bottom - box.top; }
};

// Owns a region handle for the length of a scope.
struct Rgn {
  HRGN h;
  explicit Rgn(HRGN r) : h(r) {}
  Rgn(const Rgn&) = delete;
  Rgn& operator=(const Rgn&) = delete;
  ~Rgn() {
    if (h) gdi::DeleteObject(h);
  }
};

// The row colour of a top-to-bottom gradient of `height` rows: 256 bands, band k covering rows
// MulDiv(k, height, 256) up to MulDiv(k + 1, height, 256), each channel start + MulDiv(k, d, 255).
inline std::uint32_t UpDownGradientPixel(vcl::TColor start, vcl::TColor end, int height, int y) {
  const gdi::COLORREF s = gdi::COLORREF(vcl::ColorToRGB(start)), e = gdi::COLORREF(vcl::ColorToRGB(end));
  for (int k = 0; k < 256; ++k) {
    if (gdi::MulDiv(k, height, 256) <= y && y < gdi::MulDiv(k + 1, height, 256)) {
      auto ch = [k](int a, int b) { return gdi::BYTE(a + gdi::MulDiv(k, b - a, 255)); };
      return gdi::PixelFromColorRef(gdi::RGB(ch(gdi::GetRValue(s), gdi::GetRValue(e)),
                                             ch(gdi::GetGValue(s), gdi::GetGValue(e)),
                                             ch(gdi::GetBValue(s), gdi::GetBValue(e))));
    }
  }
  return 0xFFFFFFFF;
}

// Pixels of a w x h box that the region leaves out and that are enclosed by it, cut off from the
// box's outside: the counters of letters such as o, e, g and A.
inline std::vector<gdi::POINT> EnclosedHoles(HRGN rgn, int w, int h) {
  const int W = w + 2, H = h + 2;  // a one-pixel margin joins every open gap to the outside
  std::vector<std::uint8_t> state(std::size_t(W) * H, 0);  // 0 unknown, 1 region, 2 outside
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (gdi::PtInRegion(rgn, x, y)) state[std::size_t(y + 1) * W + x + 1] = 1;
  std::vector<int> stack{0};
  state[0] = 2;
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    const int x = i % W, y = i / W;
    const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (const auto& n : next) {
      if (n[0] < 0 || n[1] < 0 || n[0] >= W || n[1] >= H) continue;
      const int j = n[1] * W + n[0];
      if (state[std::size_t(j)] == 0) {
        state[std::size_t(j)] = 2;
        stack.push_back(j);
      }
    }
  }
  std::vector<gdi::POINT> holes;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (state[std::size_t(y + 1) * W + x + 1] == 0) holes.push_back({x, y});
  return holes;
}

// A private server and a connection to it; with a window manager when the test asks for one.
struct ServerSetup {
  Xvfb::Options screen;
  std::string resources;  // the root's RESOURCE_MANAGER ("Xft.dpi:\t192\n"), written before anything connects
  bool windowManager = false;
  bool compositor = false;  // a compositing manager owning _NET_WM_CM_S0
};

class XvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!InPath("Xvfb"))
      GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb); demo X11 tests skipped";
    if (!InPath("xdotool"))
      GTEST_SKIP() << "xdotool is not installed (apt-get install xdotool); demo X11 tests skipped";
    if (Setup().windowManager && !WindowManager::Installed())
      GTEST_SKIP() << "openbox is not installed (apt-get install openbox); window manager tests skipped";
    if (Setup().compositor && !InPath("xcompmgr"))
      GTEST_SKIP() << "xcompmgr is not installed (apt-get install xcompmgr); compositor tests skipped";
    StartServer(Setup());
  }
  void TearDown() override { StopServer(); }

  // What the test's server runs; the plain Xvfb without a window manager unless overridden.
  virtual ServerSetup Setup() const { return {}; }

  void StartServer(const ServerSetup& setup) {
    server_ = std::make_unique<Xvfb>(setup.screen);
    std::string why;
    ASSERT_TRUE(server_->Start(&why)) << "cannot start Xvfb: " << why;
    probe_ = std::make_unique<Probe>(server_->display());
    ASSERT_TRUE(probe_->ok()) << "cannot connect to " << server_->display();
    if (!setup.resources.empty()) probe_->SetResources(setup.resources);
    if (setup.windowManager) {
      wm_ = std::make_unique<WindowManager>();
      ASSERT_TRUE(wm_->Start(server_->display(), *probe_, &why)) << why;
    }
    if (setup.compositor) StartCompositor();
  }
  void StopServer() {
    compositor_.reset();
    wm_.reset();
    probe_.reset();
    server_.reset();
  }
  const std::string& Display() const { return server_->display(); }

  // The compositing manager, started or stopped while the test runs; each returns once the
  // selection shows it.
  void StartCompositor() {
    compositor_ = std::make_unique<ChildProgram>();
    probe_->WatchSelection("_NET_WM_CM_S0");
    ASSERT_TRUE(compositor_->Start(PathOf("xcompmgr"), Display()));
    ASSERT_TRUE(
        probe_->Await([&] { return compositor_->Exited() || probe_->SelectionOwned("_NET_WM_CM_S0"); },
                      compositor_->ExitFd()) &&
        !compositor_->Exited())
        << "xcompmgr did not start: " << compositor_->Stderr() << "\n"
        << probe_->Seen();
  }
  void StopCompositor() {
    probe_->WatchSelection("_NET_WM_CM_S0");
    compositor_.reset();
    ASSERT_TRUE(probe_->Await([&] { return !probe_->SelectionOwned("_NET_WM_CM_S0"); }))
        << "xcompmgr did not stop\n"
        << probe_->Seen();
  }

  void Xdo(const std::string& args) {
    const std::string cmd = "DISPLAY=" + Display() + " xdotool " + args + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  std::unique_ptr<Xvfb> server_;
  std::unique_ptr<Probe> probe_;
  std::unique_ptr<WindowManager> wm_;
  std::unique_ptr<ChildProgram> compositor_;
};

// Project1's start-up in this process, on the X11 backend: the class library, the form unit, the
// main form shown (its show handler switches the styled hints on).
class DemoOnX11Test : public XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    StartDemo();
  }
  void TearDown() override {
    StopDemo();
    XvfbTest::TearDown();
  }

  void StartDemo() {
    std::string error;
    auto backend = gdi::CreateX11Backend(Display().c_str(), &error);
    ASSERT_NE(backend, nullptr) << error;
    desktop_ = std::make_unique<gdi::Desktop>(clock_, std::move(backend));
    vcl::StartUp(*desktop_);
    started_ = true;
    demo::RegisterUnit1();
    Application->Initialize();
    Application->CreateForm(demo::Form1);
    ASSERT_NE(demo::Form1, nullptr);
    ASSERT_EQ(Application->MainForm(), demo::Form1);
    BeforeShow();
    if (HasFatalFailure()) return;
    demo::Form1->Show();
    const std::uint32_t face = gdi::PixelFromColorRef(gdi::GetSysColor(gdi::COLOR_BTNFACE));
    const TPoint empty = Form()->ClientToScreen(EmptyFormPoint());
    std::string why = "no window named Form1";
    ASSERT_TRUE(Pump([&] {
      formX_ = probe_->FindNamed("Form1");
      if (!formX_ || !probe_->Viewable(formX_)) return false;
      if (wm_) {
        // Framed, and the program knows the frame: the controls have their final places on the
        // screen.
        why = "not framed yet";
        if (probe_->Cardinals(formX_, "_NET_FRAME_EXTENTS", "CARDINAL").size() != 4) return false;
        why = PlacementMismatch();
        if (!why.empty()) return false;
      }
      const TPoint at = Form()->ClientToScreen(EmptyFormPoint());
      Surface px = probe_->Grab({at.X, at.Y, at.X + 1, at.Y + 1});
      why = "the pixel at the empty form area is not the form's colour";
      if (px.empty() || px.at(0, 0) != face) return false;
      why = OwnPixelsMismatch();
      return why.empty();
    })) << "the form \"Form1\" did not appear painted in its colour "
        << PixelText(face) << " at " << empty.X << "," << empty.Y << ": " << why << "; "
        << (formX_ ? RectsText({probe_->RootBox(formX_)}) : std::string("no window")) << " viewable "
        << (formX_ && probe_->Viewable(formX_)) << " pixel "
        << PixelText(probe_->Grab({empty.X, empty.Y, empty.X + 1, empty.Y + 1}).at(0, 0)) << "\n"
        << probe_->Seen();
  }
  void StopDemo() {
    if (started_) {
      vcl::ShutDown();
      demo::Form1 = nullptr;
      started_ = false;
    }
    desktop_.reset();
  }

  // The form is made and not yet shown: settings a test wants from the start go here.
  virtual void BeforeShow() {}

  // Empty form area (client coordinates): no control lies under it, and the form's own ShowHint
  // is false. The form's layout grows with the screen's density.
  static TPoint EmptyFormPoint() {
    const int ppi = vcl::Screen ? vcl::Screen->PixelsPerInch() : 96;
    return {gdi::MulDiv(kEmptyFormPoint.X, ppi, 96), gdi::MulDiv(kEmptyFormPoint.Y, ppi, 96)};
  }

  demo::TForm1* Form() const { return demo::Form1; }
  nimbhint::TNimbHint* Settings() const { return demo::Form1->NimbH; }

  // Runs the application's message loop until done(); false only when the safety net ran out.
  // The loop wakes on the program's own X events; what only the onlooker sees (other clients'
  // windows, the pixels on the screen) is looked at again every few milliseconds.
  bool Pump(const std::function<bool()>& done) {
    const std::uint64_t end = NowMs() + kSafetyNetMs;
    for (;;) {
      Application->ProcessMessages();
      if (done()) return true;
      if (NowMs() >= end) return false;
      probe_->Drain();
      desktop_->backend().WaitForEvents(clock_.NowMs() + kLookAgainMs);
    }
  }
  // The program handles what came so far, for checks that something did not happen.
  void Settle() {
    const std::uint64_t end = NowMs() + kLookAgainMs * 10;
    Pump([&] { return NowMs() >= end; });
  }
  static constexpr int kLookAgainMs = 10;

  // Empty when the window manager's frame lies where the program has the whole form and the
  // client window where it has the client area; else what differs.
  std::string PlacementMismatch() const {
    RECT whole{};
    gdi::GetWindowRect(Form()->Handle(), &whole);
    const TPoint origin = Form()->ClientToScreen({0, 0});
    const RECT client{origin.X, origin.Y, origin.X + Form()->ClientWidth(),
                      origin.Y + Form()->ClientHeight()};
    const RECT frame = probe_->RootBox(probe_->TopLevelOf(formX_)), shown = probe_->RootBox(formX_);
    if (frame == whole && shown == client) return {};
    return "the frame is at " + RectsText({frame}) + ", the form at " + RectsText({whole}) +
           "; the client window at " + RectsText({shown}) + ", the client area at " + RectsText({client});
  }

  // Empty when the server shows the form's own pixels wherever its client window is visible:
  // painted, and repainted where a hint uncovered it. Else the first pixel that differs.
  std::string OwnPixelsMismatch() const {
    const Surface own = desktop_->CaptureWindow(Form()->Handle());
    const Surface shown = probe_->Grab(probe_->RootBox(formX_));
    if (shown.empty()) return "the form's client window is not on the screen";
    for (int y = 0; y < std::min(own.height(), shown.height()); ++y)
      for (int x = 0; x < std::min(own.width(), shown.width()); ++x)
        if (shown.at(x, y) != own.at(x, y))
          return "form pixel (" + std::to_string(x) + "," + std::to_string(y) + "): server " +
                 PixelText(shown.at(x, y)) + ", the form's own " + PixelText(own.at(x, y));
    return {};
  }

  TPoint CentreOf(const TControl* c) const {
    return c->ClientToScreen(vcl::Point(c->Width() / 2, c->Height() / 2));
  }
  // Moves the pointer on the server, until the program has seen it there: a later check or a
  // passing hint pause then follows the program's handling of the move.
  void MovePointer(TPoint p) {
    Xdo("mousemove --sync " + std::to_string(p.X) + " " + std::to_string(p.Y));
    EXPECT_TRUE(PointerReached(p)) << "the program did not see the pointer at " << p.X << "," << p.Y;
  }
  void Click(const TControl* c) {
    MovePointer(CentreOf(c));
    Xdo("click 1");
  }
  // Until the program has the pointer at p (screen coordinates).
  bool PointerReached(TPoint p) {
    return Pump([&] {
      const gdi::POINT at = desktop_->GetCursorPos();
      return at.x == p.X && at.y == p.Y;
    });
  }

  bool HintVisible() const {
    vcl::THintWindow* w = Application->HintWindow();
    return w && w->HandleAllocated() && gdi::IsWindowVisible(w->Handle());
  }

  // The pointer on the empty part of the form (or at `at`, client coordinates), until no hint
  // shows, neither in the desktop nor on the server (no pop-up of this program is mapped; a window
  // manager may have pop-ups of its own).
  void LeaveToEmptyArea(std::optional<TPoint> at = std::nullopt) {
    MovePointer(Form()->ClientToScreen(at ? *at : EmptyFormPoint()));
    const unsigned long pid = (unsigned long)getpid();
    std::string shown;
    ASSERT_TRUE(Pump([&] {
      if (HintVisible()) {
        shown = "in the desktop";
        return false;
      }
      for (XWindow w : probe_->TopLevels()) {
        auto a = probe_->Info(w);
        if (a && a->overrideRedirect && a->viewable &&
            probe_->Cardinals(w, "_NET_WM_PID", "CARDINAL") == std::vector<unsigned long>{pid}) {
          shown = "on the server at " + RectsText({probe_->RootBox(w)});
          return false;
        }
      }
      return true;
    })) << "a hint still shows "
        << shown << " with the pointer on the empty form area\n"
        << probe_->Seen();
    std::string why;
    ASSERT_TRUE(Pump([&] { return (why = OwnPixelsMismatch()).empty(); }))
        << "the form did not repaint what the hint uncovered: " << why;
  }

  // Inside the window region the server shows the hint window's own pixels; outside it, what the
  // screen showed before. Empty when so; else the first pixel that differs.
  std::string MaskMismatch(const ShownHint& h, const Surface& screen) const {
    const Surface own = desktop_->CaptureWindow(h.hwnd);
    Rgn rgn(gdi::CreateRegionFromRects(h.region));
    if (own.width() < h.width() || own.height() < h.height()) return "the hint window has no surface";
    for (int y = 0; y < h.height(); ++y)
      for (int x = 0; x < h.width(); ++x) {
        const int sx = h.box.left + x, sy = h.box.top + y;
        if (sx < 0 || sy < 0 || sx >= screen.width() || sy >= screen.height()) continue;
        const bool in = gdi::PtInRegion(rgn.h, x, y);
        const std::uint32_t want = in ? own.at(x, y) : h.before.at(sx, sy), got = screen.at(sx, sy);
        if (got != want)
          return "window pixel (" + std::to_string(x) + "," + std::to_string(y) + ") " +
                 (in ? "inside" : "outside") + " the region: server " + PixelText(got) + ", want " +
                 PixelText(want) + (in ? " (the hint's own pixel)" : " (the screen beneath)");
      }
    return {};
  }

  // Rests the pointer on the control, lets the hint pause pass and waits for the hint: shown in
  // the desktop, mapped on the server with its shape, and the server's screen showing it through
  // that shape.
  // The showing hint's window, box and region as the program has them, and its X window on the
  // server; false while that X window is not mapped at the hint's place.
  bool ReadHintWindow(ShownHint& h) {
    h.hwnd = Application->HintWindow()->Handle();
    gdi::GetWindowRect(h.hwnd, &h.box);
    Rgn rgn(gdi::CreateRectRgn(0, 0, 0, 0));
    h.region = gdi::GetWindowRgn(h.hwnd, rgn.h) == gdi::ERROR ? std::vector<RECT>{} : gdi::RegionRects(rgn.h);
    h.xid = probe_->FindPopupAt(h.box);
    return h.xid && probe_->Viewable(h.xid);
  }

  ShownHint RestFor(const TControl* control) {
    ShownHint h;
    const TPoint centre = CentreOf(control);
    MovePointer(centre);
    std::string why;
    EXPECT_FALSE(HintVisible()) << "a hint showed before the hint pause";
    EXPECT_TRUE(Pump([&] { return (why = OwnPixelsMismatch()).empty(); }))
        << "the form did not settle: " << why;
    h.before = probe_->GrabScreen();
    clock_.Advance(std::uint64_t(Application->HintPause()));
    why = "no hint window showed";
    const bool ok = Pump([&] {
      if (!HintVisible()) {
        // The pointer rests on: a wait that the window manager's doings ended (a grab's crossing
        // events, the focus passing through) starts again, and time passes until the hint shows.
        clock_.Advance(kLookAgainMs);
        return false;
      }
      if (!ReadHintWindow(h)) {
        why = "the hint's X window is not mapped at its place";
        return false;
      }
      h.screen = probe_->GrabScreen();
      why = MaskMismatch(h, h.screen);
      return why.empty();
    });
    EXPECT_TRUE(ok) << "hint over \"" << control->Name() << "\" at " << centre.X << "," << centre.Y
                    << " (the form's client window on the server at " << RectsText({probe_->RootBox(formX_)})
                    << "): " << why << "\nwindow " << RectsText({h.box}) << "\nregion " << RectsText(h.region)
                    << "\nthe form active: " << (desktop_->GetActiveWindow() == Form()->Handle())
                    << "\nserver shape "
                    << (h.xid ? RectsText(probe_->Shape(h.xid, ShapeKind::Bounding)) : "none");
    return h;
  }

  void ExpectServerShapeIs(const ShownHint& h, const std::vector<RECT>& want) {
    EXPECT_EQ(RectsText(probe_->Shape(h.xid, ShapeKind::Bounding)), RectsText(want)) << "bounding shape";
    EXPECT_EQ(RectsText(probe_->Shape(h.xid, ShapeKind::Input)), RectsText(want)) << "input shape";
  }

  void SelectShape(int item) {
    Click(Form()->rgShapeKind->Buttons(item));
    EXPECT_TRUE(Pump([&] { return Form()->rgShapeKind->ItemIndex() == item; }))
        << "clicking item " << item << " did not select it";
    EXPECT_EQ(int(Settings()->ShapeKind()), item);
  }

  gdi::ManualClock clock_;
  std::unique_ptr<gdi::Desktop> desktop_;
  bool started_ = false;
  XWindow formX_ = 0;
};

}  // namespace x11test
