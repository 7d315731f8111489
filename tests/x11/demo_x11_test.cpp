// The demo on a real X server: each test starts its own Xvfb, runs Project1's form on it (in this
// process, or the built program as a child), moves the real pointer with xdotool and reads back
// from the server what a user would see: the hint window's shape and the pixels of the screen.
#include "demo_fixture.h"
#include "scratch_dir.h"

namespace {

using namespace x11test;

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
  MovePointer(Form()->ClientToScreen(EmptyFormPoint()));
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
// NIMBHINT_SCREENSHOT_DIR chooses where they go (docs/images to refresh them); without it they go
// to a scratch directory of the test's own, to show that they can be written.
TEST_F(DemoOnX11Test, ScreenshotOfEveryShape) {
  const char* names[] = {"ellipse", "circle", "rectangle", "roundrectangle", "text", "nottext"};
  const char* env = std::getenv("NIMBHINT_SCREENSHOT_DIR");
  const testutil::ScratchDir scratch;
  const std::string dir = env && *env ? env : scratch.path().string();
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
    ASSERT_TRUE(child.Start(program, Display()));
    XWindow form = 0;
    std::optional<int> early;
    ASSERT_TRUE(probe_->Await(
        [&] {
          return (early = child.Exited()) || ((form = probe_->FindNamed("Form1")) && probe_->Viewable(form));
        },
        child.ExitFd()))
        << "Project1 showed no window named Form1\n"
        << probe_->Seen() << "\nits stderr:\n"
        << child.Stderr();
    ASSERT_FALSE(early) << "Project1 ended with status " << *early << " before it showed Form1; its stderr:\n"
                        << child.Stderr();
    ((*probe_).*way.act)(form);
    const std::optional<int> status = child.WaitExit();
    ASSERT_TRUE(status.has_value()) << "Project1 still runs long after " << way.name << "; its stderr:\n"
                                    << child.Stderr();
    EXPECT_EQ(*status, 0) << "its stderr:\n" << child.Stderr();
  }
}

}  // namespace
