// The demo on a real X server: each test starts its own Xvfb, runs Project1's form on it (in this
// process, or the built program as a child), moves the real pointer with xdotool and reads back
// from the server what a user would see: the hint window's shape and the pixels of the screen.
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
#include "xvfb_fixture.h"

namespace {

using namespace x11test;
using gdi::HRGN;
using gdi::HWND;
using gdi::RECT;
using gdi::Surface;
using nimbhint::TNimbHintWindow;
using vcl::Application;
using vcl::TControl;
using vcl::TPoint;

// Empty form area: no control lies under it, and the form's own ShowHint is false.
constexpr TPoint kEmptyFormPoint{560, 240};
constexpr int kHintTimeoutMs = 5000;  // the 500 ms pause, a busy machine and a sanitized build

std::string PixelText(std::uint32_t px) {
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
std::uint32_t UpDownGradientPixel(vcl::TColor start, vcl::TColor end, int height, int y) {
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
std::vector<gdi::POINT> EnclosedHoles(HRGN rgn, int w, int h) {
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

// A private server and a connection to it.
class XvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!InPath("Xvfb"))
      GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb); demo X11 tests skipped";
    if (!InPath("xdotool"))
      GTEST_SKIP() << "xdotool is not installed (apt-get install xdotool); demo X11 tests skipped";
    std::string why;
    if (!server_.Start(&why)) GTEST_SKIP() << "cannot start Xvfb: " << why;
    probe_ = std::make_unique<Probe>(server_.display());
    ASSERT_TRUE(probe_->ok()) << "cannot connect to " << server_.display();
  }
  void TearDown() override {
    probe_.reset();
    server_.Stop();
  }

  void Xdo(const std::string& args) {
    const std::string cmd = "DISPLAY=" + server_.display() + " xdotool " + args + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  Xvfb server_;
  std::unique_ptr<Probe> probe_;
};

// Project1's start-up in this process, on the X11 backend: the class library, the form unit, the
// main form shown (its show handler switches the styled hints on).
class DemoOnX11Test : public XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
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
    ASSERT_EQ(Application->MainForm(), demo::Form1);
    demo::Form1->Show();
    const std::uint32_t face = gdi::PixelFromColorRef(gdi::GetSysColor(gdi::COLOR_BTNFACE));
    const TPoint empty = Form()->ClientToScreen(kEmptyFormPoint);
    ASSERT_TRUE(Pump([&] {
      formX_ = probe_->FindNamed("Form1");
      if (!formX_ || !probe_->Viewable(formX_)) return false;
      Surface px = probe_->Grab({empty.X, empty.Y, empty.X + 1, empty.Y + 1});
      return !px.empty() && px.at(0, 0) == face;
    })) << "the form \"Form1\" did not appear painted in its colour "
        << PixelText(face);
  }

  void TearDown() override {
    if (started_) {
      vcl::ShutDown();
      demo::Form1 = nullptr;
    }
    desktop_.reset();
    XvfbTest::TearDown();
  }

  demo::TForm1* Form() const { return demo::Form1; }
  nimbhint::TNimbHint* Settings() const { return demo::Form1->NimbH; }

  // Runs the application's message loop until done() or the time is up.
  bool Pump(const std::function<bool()>& done, int timeoutMs = 3000) {
    const std::uint64_t end = NowMs() + std::uint64_t(timeoutMs);
    for (;;) {
      Application->ProcessMessages();
      if (done()) return true;
      if (NowMs() >= end) return false;
      desktop_->backend().WaitForEvents(clock_.NowMs() + 10);
    }
  }
  void Settle(int ms) {
    Pump([] { return false; }, ms);
  }

  TPoint CentreOf(const TControl* c) const {
    return c->ClientToScreen(vcl::Point(c->Width() / 2, c->Height() / 2));
  }
  void MovePointer(TPoint p) { Xdo("mousemove --sync " + std::to_string(p.X) + " " + std::to_string(p.Y)); }
  void Click(const TControl* c) {
    MovePointer(CentreOf(c));
    Xdo("click 1");
  }

  bool HintVisible() const {
    vcl::THintWindow* w = Application->HintWindow();
    return w && w->HandleAllocated() && gdi::IsWindowVisible(w->Handle());
  }

  // The pointer on the empty part of the form, until no hint shows there, neither in the
  // desktop nor on the server.
  void LeaveToEmptyArea() {
    MovePointer(Form()->ClientToScreen(kEmptyFormPoint));
    ASSERT_TRUE(Pump([&] {
      if (HintVisible()) return false;
      for (XWindow w : probe_->TopLevels()) {
        auto a = probe_->Info(w);
        if (a && a->overrideRedirect && a->viewable) return false;
      }
      return true;
    })) << "a hint still shows with the pointer on the empty form area";
    Settle(100);  // the form repaints what the hint uncovered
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

  // Rests the pointer on the control and waits for the hint: shown in the desktop, mapped on the
  // server with its shape, and the server's screen showing it through that shape.
  ShownHint RestFor(const TControl* control) {
    ShownHint h;
    MovePointer(CentreOf(control));
    Settle(100);
    EXPECT_FALSE(HintVisible()) << "a hint showed before the hint pause";
    h.before = probe_->GrabScreen();
    std::string why = "no hint window showed";
    const bool ok = Pump(
        [&] {
          if (!HintVisible()) return false;
          h.hwnd = Application->HintWindow()->Handle();
          gdi::GetWindowRect(h.hwnd, &h.box);
          Rgn rgn(gdi::CreateRectRgn(0, 0, 0, 0));
          h.region =
              gdi::GetWindowRgn(h.hwnd, rgn.h) == gdi::ERROR ? std::vector<RECT>{} : gdi::RegionRects(rgn.h);
          h.xid = probe_->FindPopupAt(h.box);
          if (!h.xid || !probe_->Viewable(h.xid)) {
            why = "the hint's X window is not mapped at its place";
            return false;
          }
          h.screen = probe_->GrabScreen();
          why = MaskMismatch(h, h.screen);
          return why.empty();
        },
        kHintTimeoutMs);
    EXPECT_TRUE(ok) << "hint over \"" << control->Name() << "\": " << why << "\nwindow " << RectsText({h.box})
                    << "\nregion " << RectsText(h.region) << "\nserver shape "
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

  gdi::SteadyClock clock_;
  std::unique_ptr<gdi::Desktop> desktop_;
  bool started_ = false;
  XWindow formX_ = 0;
};

TEST_F(DemoOnX11Test, FormOpensAtItsStoredPlaceWithTheStyledHintsOn) {
  auto a = probe_->Info(formX_);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->x, 215);
  EXPECT_EQ(a->y, 144);
  EXPECT_EQ(a->width, 585);
  EXPECT_EQ(a->height, 275);
  EXPECT_FALSE(a->overrideRedirect);
  EXPECT_TRUE(Settings()->Enabled());
  EXPECT_NE(dynamic_cast<TNimbHintWindow*>(Application->HintWindow()), nullptr);
  EXPECT_EQ(Application->HintPause(), 500);
}

// The stored shape: the box's centre shows the gradient, its corners what lies beneath, and the
// server's shape is the window region.
TEST_F(DemoOnX11Test, EllipseHintShowsTheGradientInsideAndTheFormAtTheCorners) {
  ASSERT_EQ(Settings()->ShapeKind(), nimbhint::skEllipse);
  const ShownHint h = RestFor(Form()->Button5);
  ASSERT_FALSE(HasFailure());
  const int W = h.width(), H = h.height() - 4;  // the bottom 4 rows lie below the ellipse
  ASSERT_GT(H, 8) << "hint box " << RectsText({h.box});

  Rgn ellipse(gdi::CreateEllipticRgn(0, 0, W, H));
  EXPECT_EQ(RectsText(h.region), RectsText(gdi::RegionRects(ellipse.h))) << "window region";
  ExpectServerShapeIs(h, h.region);

  const int cx = h.box.left + W / 2, cy = h.box.top + H / 2;
  EXPECT_NE(h.screen.at(cx, cy), h.before.at(cx, cy)) << "the box's centre still shows what lay beneath";
  // The text lies across the centre; between its letters the row shows its gradient band.
  const std::uint32_t band =
      UpDownGradientPixel(Settings()->StartColor(), Settings()->EndColor(), h.height(), H / 2);
  int found = -1;
  for (int d = 0; d <= W / 4 && found < 0; ++d) {
    if (h.screen.at(cx - d, cy) == band)
      found = cx - d;
    else if (h.screen.at(cx + d, cy) == band)
      found = cx + d;
  }
  EXPECT_GE(found, 0) << "no pixel near the centre of row " << H / 2 << " has its gradient colour "
                      << PixelText(band) << "; centre pixel " << PixelText(h.screen.at(cx, cy));
  EXPECT_NE(band, h.before.at(cx, cy));

  const gdi::POINT corners[] = {{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}};
  for (const gdi::POINT& c : corners) {
    const int sx = h.box.left + c.x, sy = h.box.top + c.y;
    EXPECT_EQ(PixelText(h.screen.at(sx, sy)), PixelText(h.before.at(sx, sy)))
        << "corner (" << c.x << "," << c.y << ") of the box " << RectsText({h.box});
  }
}

// The letters are the window: the inside of a letter's counter shows the screen beneath.
TEST_F(DemoOnX11Test, TextHintShowsWhatLiesBeneathItsCounters) {
  Settings()->SetShapeKind(nimbhint::skText);
  const ShownHint h = RestFor(Form()->Button5);
  ASSERT_FALSE(HasFailure());
  ExpectServerShapeIs(h, h.region);
  Rgn rgn(gdi::CreateRegionFromRects(h.region));
  const std::vector<gdi::POINT> holes = EnclosedHoles(rgn.h, h.width(), h.height());
  ASSERT_FALSE(holes.empty()) << "no enclosed counter in the region of \""
                              << static_cast<TNimbHintWindow*>(Application->HintWindow())->HintText()
                              << "\": " << RectsText(h.region);
  int wrong = 0;
  for (const gdi::POINT& p : holes) {
    const int sx = h.box.left + p.x, sy = h.box.top + p.y;
    if (h.screen.at(sx, sy) != h.before.at(sx, sy) && ++wrong <= 5)
      ADD_FAILURE() << "counter pixel (" << p.x << "," << p.y << "): server "
                    << PixelText(h.screen.at(sx, sy)) << ", beneath " << PixelText(h.before.at(sx, sy));
  }
  EXPECT_EQ(wrong, 0) << "of " << holes.size() << " counter pixels";
}

// A radio item clicked on the server sets the shape, and the next hint has it.
TEST_F(DemoOnX11Test, ClickingAShapeItemChangesTheNextHintsShape) {
  struct Case {
    int item;
    std::function<HRGN(int w, int h)> shape;
  };
  const Case cases[] = {
      {2, [](int w, int h) { return gdi::CreateRectRgn(0, 0, w, h); }},
      {1,
       [](int w, int h) {
         const int a = w / 6, b = w / 2;
         HRGN left = gdi::CreateEllipticRgn(0, 0, b + a, h), right = gdi::CreateEllipticRgn(b - a, 0, w, h);
         gdi::CombineRgn(left, left, right, gdi::RGN_OR);
         gdi::DeleteObject(right);
         return left;
       }},
      {3, [](int w, int h) { return gdi::CreateRoundRectRgn(0, 0, w, h, 25, 25); }},
      {0, [](int w, int h) { return gdi::CreateEllipticRgn(0, 0, w, h); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("item " + std::to_string(c.item) + " " + Form()->rgShapeKind->Items().Get(c.item));
    SelectShape(c.item);
    LeaveToEmptyArea();
    const ShownHint h = RestFor(Form()->Button5);
    if (HasFailure()) return;
    Rgn want(c.shape(h.width(), h.height() - 4));
    EXPECT_EQ(RectsText(h.region), RectsText(gdi::RegionRects(want.h))) << "window region";
    ExpectServerShapeIs(h, gdi::RegionRects(want.h));
    LeaveToEmptyArea();
  }
}

TEST_F(DemoOnX11Test, HintHidesWhenThePointerLeaves) {
  const ShownHint h = RestFor(Form()->Button6);
  ASSERT_FALSE(HasFailure());
  MovePointer(Form()->ClientToScreen(kEmptyFormPoint));
  EXPECT_TRUE(Pump([&] { return !HintVisible(); }))
      << "the hint stays with the pointer on the empty form area";
  EXPECT_TRUE(Pump([&] { return !probe_->Viewable(h.xid); })) << "the hint's X window stays mapped";
  std::string why;
  EXPECT_TRUE(Pump([&] {
    const Surface now = probe_->Grab(h.box);
    for (int y = 0; y < now.height(); ++y)
      for (int x = 0; x < now.width(); ++x)
        if (now.at(x, y) != h.before.at(h.box.left + x, h.box.top + y)) {
          why = "(" + std::to_string(x) + "," + std::to_string(y) + ") " + PixelText(now.at(x, y)) +
                ", beneath " + PixelText(h.before.at(h.box.left + x, h.box.top + y));
          return false;
        }
    return true;
  })) << "the screen still differs where the hint was "
      << RectsText({h.box}) << ": " << why;
}

// Pictures of every shape for the documentation: the buttons, the shape group with the item
// just clicked, and the hint over the empty form below them, as the server shows them.
// NIMBHINT_SCREENSHOT_DIR chooses where they go (docs/images to refresh them).
TEST_F(DemoOnX11Test, ScreenshotOfEveryShape) {
  const char* names[] = {"ellipse", "circle", "rectangle", "roundrectangle", "text", "nottext"};
  const char* env = std::getenv("NIMBHINT_SCREENSHOT_DIR");
  const std::string dir = env && *env ? env : NIMBHINT_BINARY_DIR "/x11-screenshots";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  RECT form{};
  gdi::GetWindowRect(Form()->Handle(), &form);
  auto screenRect = [](const TControl* c) {
    const TPoint p = c->ClientToScreen(vcl::Point(0, 0));
    return RECT{p.X, p.Y, p.X + c->Width(), p.Y + c->Height()};
  };
  const RECT group = screenRect(Form()->rgShapeKind);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(names[i]);
    SelectShape(i);
    LeaveToEmptyArea();
    const ShownHint h = RestFor(Form()->btnHasFrame);
    if (HasFailure()) return;
    ExpectServerShapeIs(h, h.region);
    const int pad = 8;
    const RECT crop{form.left, form.top, std::min(form.right, std::max(group.right, h.box.right) + pad),
                    std::min(form.bottom, std::max(group.bottom, h.box.bottom) + pad)};
    const Surface shot = probe_->Grab(crop);
    const std::string path = dir + "/hint-" + names[i] + ".png";
    std::string error;
    EXPECT_TRUE(gdi::WritePng(shot, path, &error)) << error;
    LeaveToEmptyArea();
  }
}

// The built program on the server: closing its window the way a window manager does, or another
// client destroying it, ends the program with status 0.
TEST_F(XvfbTest, ClosingOrDestroyingTheFormEndsTheProgramWithStatusZero) {
  const std::string program = NIMBHINT_BINARY_DIR "/demo/Project1";
  struct stat st {};
  if (stat(program.c_str(), &st) != 0) GTEST_SKIP() << program << " is not built (build the Project1 target)";
  struct Way {
    const char* name;
    void (Probe::*act)(XWindow) const;
  };
  for (const Way& way :
       {Way{"WM_DELETE_WINDOW", &Probe::SendDeleteWindow}, Way{"XDestroyWindow", &Probe::DestroyWindow}}) {
    SCOPED_TRACE(way.name);
    ChildProgram child;
    ASSERT_TRUE(child.Start(program, server_.display()));
    XWindow form = 0;
    const std::uint64_t end = NowMs() + 10000;
    while (NowMs() < end && !((form = probe_->FindNamed("Form1")) && probe_->Viewable(form))) {
      if (const std::optional<int> early = child.WaitExit(0))
        FAIL() << "Project1 ended with status " << *early << " before it showed Form1; its stderr:\n"
               << child.Stderr();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(form, 0u) << "Project1 showed no window named Form1; its stderr:\n" << child.Stderr();
    ASSERT_TRUE(probe_->Viewable(form));
    ((*probe_).*way.act)(form);
    const std::optional<int> status = child.WaitExit(10000);
    ASSERT_TRUE(status.has_value()) << "Project1 still runs 10 s after " << way.name << "; its stderr:\n"
                                    << child.Stderr();
    EXPECT_EQ(*status, 0) << "its stderr:\n" << child.Stderr();
  }
}

}  // namespace
