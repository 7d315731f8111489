// The demo under a real stacking window manager (Openbox on the test's own Xvfb): the form framed
// and placed as stored, the hint above everything and outside the window manager's care, modal
// dialogs, closing, iconifying, the hint hiding when the application loses the focus, and the
// program's end with a hint up or the server gone.
#include <sys/stat.h>
#include <algorithm>
#include "demo_fixture.h"

namespace {

using namespace x11test;

bool Contains(const std::vector<unsigned long>& v, unsigned long x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}
bool Contains(const std::vector<std::string>& v, const std::string& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

ServerSetup WithWindowManager() {
  ServerSetup s;
  s.windowManager = true;
  return s;
}

class DemoUnderWmTest : public DemoOnX11Test {
 protected:
  ServerSetup Setup() const override { return WithWindowManager(); }

  std::vector<unsigned long> ClientList() const {
    return probe_->Cardinals(probe_->Root(), "_NET_CLIENT_LIST", "WINDOW");
  }
  XWindow ActiveWindow() const {
    const std::vector<unsigned long> v = probe_->Cardinals(probe_->Root(), "_NET_ACTIVE_WINDOW", "WINDOW");
    return v.empty() ? 0 : v[0];
  }
  // Until the application's hint is hidden in the desktop and unmapped on the server.
  bool HintGone(XWindow xid) {
    return Pump([&] { return !HintVisible() && !probe_->Viewable(xid); });
  }
};

TEST_F(DemoUnderWmTest, FormIsFramedTitledAndPlacedWhereItIsStored) {
  const std::vector<unsigned long> extents = probe_->Cardinals(formX_, "_NET_FRAME_EXTENTS", "CARDINAL");
  ASSERT_EQ(extents.size(), 4u) << "Openbox put no frame around the form";
  const int l = int(extents[0]), r = int(extents[1]), t = int(extents[2]), b = int(extents[3]);
  EXPECT_GT(t, 0) << "no title bar";
  // The frame's outer box is the stored place and size; the client window lies inside it.
  ASSERT_TRUE(Pump([&] {
    return probe_->RootBox(probe_->TopLevelOf(formX_)) == RECT{215, 144, 800, 419};
  })) << "frame "
      << RectsText({probe_->RootBox(probe_->TopLevelOf(formX_))});
  EXPECT_EQ(probe_->RootBox(formX_), (RECT{215 + l, 144 + t, 800 - r, 419 - b}));
  EXPECT_EQ(probe_->Name(formX_), "Form1");
  EXPECT_TRUE(Contains(ClientList(), formX_));
  // The class library's meaning: Left, Top, Width and Height the whole window, the client area
  // inside the frame, and the controls placed in it.
  EXPECT_EQ(Form()->BoundsRect(), vcl::Bounds(215, 144, 585, 275));
  EXPECT_EQ(Form()->ClientWidth(), 585 - l - r);
  EXPECT_EQ(Form()->ClientHeight(), 275 - t - b);
  const TPoint button = Form()->Button5->ClientToScreen({0, 0});
  EXPECT_EQ(button.X, 215 + l + 8);
  EXPECT_EQ(button.Y, 144 + t + 16);
  const std::uint32_t face = gdi::PixelFromColorRef(gdi::GetSysColor(gdi::COLOR_BTNFACE));
  const TPoint inside = Form()->ClientToScreen({2, 2});
  EXPECT_EQ(PixelText(probe_->Grab({inside.X, inside.Y, inside.X + 1, inside.Y + 1}).at(0, 0)),
            PixelText(face));
}

TEST_F(DemoUnderWmTest, HintIsAboveEverythingUnframedUnfocusedAndInNoTaskList) {
  const XWindow active = ActiveWindow();
  const ShownHint h = RestFor(Form()->Button5);
  ASSERT_FALSE(HasFailure());
  auto info = probe_->Info(h.xid);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->overrideRedirect);
  EXPECT_EQ(probe_->TopLevelOf(h.xid), h.xid) << "the window manager framed the hint";
  EXPECT_TRUE(Contains(probe_->AtomNames(h.xid, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_TOOLTIP"));
  EXPECT_FALSE(Contains(ClientList(), h.xid));
  const std::vector<XWindow> order = probe_->TopLevels();  // bottom first
  const auto frame = std::find(order.begin(), order.end(), probe_->TopLevelOf(formX_));
  const auto hint = std::find(order.begin(), order.end(), h.xid);
  ASSERT_NE(frame, order.end());
  EXPECT_GT(hint, frame) << "the hint lies below the form's frame";
  EXPECT_EQ(ActiveWindow(), active) << "showing the hint changed the active window";
  EXPECT_EQ(desktop_->GetActiveWindow(), Form()->Handle());
}

TEST_F(DemoUnderWmTest, HintHidesOnKeysButtonsAndWhenTheApplicationLosesTheFocus) {
  ShownHint h = RestFor(Form()->Button6);
  ASSERT_FALSE(HasFailure());
  Xdo("key shift");
  EXPECT_TRUE(HintGone(h.xid)) << "a key press left the hint up";

  LeaveToEmptyArea();
  h = RestFor(Form()->Button6);
  ASSERT_FALSE(HasFailure());
  Xdo("mousedown 3");
  Xdo("mouseup 3");
  EXPECT_TRUE(HintGone(h.xid)) << "a mouse button left the hint up";

  LeaveToEmptyArea();
  h = RestFor(Form()->Button6);
  ASSERT_FALSE(HasFailure());
  const XWindow other = probe_->CreateOtherWindow("Other program", 900, 500, 200, 150);
  ASSERT_NE(other, 0u);
  ASSERT_TRUE(Pump([&] { return probe_->Viewable(other); }));
  probe_->RequestActivate(other);
  EXPECT_TRUE(Pump([&] { return ActiveWindow() == other; })) << "Openbox did not activate the other window";
  EXPECT_TRUE(HintGone(h.xid)) << "another program became active and the hint stayed";
}

TEST_F(DemoUnderWmTest, IconifyingAndRestoringKeepsTheFormsState) {
  SelectShape(2);
  std::string why;
  ASSERT_TRUE(Pump([&] { return (why = OwnPixelsMismatch()).empty(); })) << "the click's repaint: " << why;
  const RECT client = probe_->RootBox(formX_);
  const Surface before = probe_->Grab(client);
  probe_->RequestIconify(formX_);
  ASSERT_TRUE(Pump([&] { return probe_->Iconic(formX_) && !probe_->Viewable(formX_); }))
      << "the form did not iconify\n"
      << probe_->Seen();
  Settle();
  EXPECT_TRUE(Form()->Visible());
  probe_->RequestActivate(formX_);
  ASSERT_TRUE(Pump([&] { return !probe_->Iconic(formX_) && probe_->Viewable(formX_); }))
      << "the form did not come back\n"
      << probe_->Seen();
  // Openbox animates the way back; the form ends where it was.
  EXPECT_TRUE(Pump([&] { return probe_->RootBox(formX_) == client; }))
      << RectsText({probe_->RootBox(formX_)}) << ", was " << RectsText({client});
  EXPECT_EQ(Form()->BoundsRect(), vcl::Bounds(215, 144, 585, 275));
  EXPECT_TRUE(Pump([&] {
    const Surface now = probe_->Grab(client);
    for (int y = 0; y < now.height(); ++y)
      for (int x = 0; x < now.width(); ++x)
        if (now.at(x, y) != before.at(x, y)) {
          why = "(" + std::to_string(x) + "," + std::to_string(y) + ") " + PixelText(now.at(x, y)) +
                ", was " + PixelText(before.at(x, y));
          return false;
        }
    return true;
  })) << "the restored form differs: "
      << why;
  EXPECT_EQ(Form()->rgShapeKind->ItemIndex(), 2);
  EXPECT_EQ(Settings()->ShapeKind(), nimbhint::skRectangle);
}

TEST_F(DemoUnderWmTest, DialogsAreTransientForTheFormAndModal) {
  XWindow dialog = 0;
  std::vector<std::string> state, type;
  XWindow transientFor = 0;
  bool formEnabled = true;
  vcl::SetDialogResponder([&](vcl::TCommonDialog&, vcl::TCustomForm& f) {
    Pump([&] {
      dialog = probe_->FindNamed(f.Caption());
      return dialog && probe_->Viewable(dialog);
    });
    if (dialog) {
      state = probe_->AtomNames(dialog, "_NET_WM_STATE");
      type = probe_->AtomNames(dialog, "_NET_WM_WINDOW_TYPE");
      transientFor = probe_->TransientFor(dialog);
      formEnabled = gdi::IsWindowEnabled(Form()->Handle());
    }
    f.SetModalResult(vcl::mrCancel);
  });
  Click(Form()->Button5);  // the font dialog
  const bool shown = Pump([&] { return dialog != 0; });
  vcl::SetDialogResponder(nullptr);
  ASSERT_TRUE(shown) << "the font dialog did not show";
  EXPECT_EQ(transientFor, formX_);
  EXPECT_TRUE(Contains(type, "_NET_WM_WINDOW_TYPE_DIALOG"));
  EXPECT_TRUE(Contains(state, "_NET_WM_STATE_MODAL"));
  EXPECT_FALSE(formEnabled) << "the form took input while its dialog was up";
  EXPECT_TRUE(Pump([&] { return gdi::IsWindowEnabled(Form()->Handle()) && !probe_->Viewable(dialog); }));
}

TEST_F(DemoUnderWmTest, HintNearTheScreensEdgeStaysOnTheScreen) {
  // The form at the bottom right corner: the hint of the last button would reach past both edges.
  Form()->SetBounds(Xvfb::kWidth - 585, Xvfb::kHeight - 275, 585, 275);
  std::string why;
  ASSERT_TRUE(Pump([&] {
    why = PlacementMismatch();
    return why.empty() && probe_->RootBox(probe_->TopLevelOf(formX_)) ==
                              RECT{Xvfb::kWidth - 585, Xvfb::kHeight - 275, Xvfb::kWidth, Xvfb::kHeight};
  })) << "the frame is at "
      << RectsText({probe_->RootBox(probe_->TopLevelOf(formX_))}) << "; " << why << "\n"
      << probe_->Seen();
  for (const TControl* c : {static_cast<const TControl*>(Form()->btnPicture),
                            static_cast<const TControl*>(Form()->btnHasFrame)}) {
    SCOPED_TRACE(c->Name());
    const ShownHint h = RestFor(c);
    ASSERT_FALSE(HasFailure());
    EXPECT_GE(h.box.left, 0);
    EXPECT_LE(h.box.right, Xvfb::kWidth) << RectsText({h.box});
    EXPECT_LE(h.box.bottom, Xvfb::kHeight) << RectsText({h.box});
    EXPECT_EQ(probe_->RootBox(h.xid), h.box);
    LeaveToEmptyArea();
  }
}

// In this process: the class library's exit while a hint shows takes the hint's window off the
// server, before the display connection closes.
TEST_F(DemoUnderWmTest, ExitWhileAHintShowsTakesTheHintAway) {
  const ShownHint h = RestFor(Form()->Button5);
  ASSERT_FALSE(HasFailure());
  vcl::ShutDown();
  demo::Form1 = nullptr;
  started_ = false;
  desktop_->backend().Flush();
  // The connection stays open: only the program itself can have taken the windows away.
  EXPECT_TRUE(probe_->Await([&] { return !probe_->Info(h.xid).has_value(); }))
      << "the hint's X window outlived the program's end\n"
      << probe_->Seen();
  EXPECT_TRUE(probe_->Await([&] { return probe_->FindNamed("Form1") == 0; })) << probe_->Seen();
}

// The built program as a child under the window manager.
class ProgramUnderWmTest : public XvfbTest {
 protected:
  ServerSetup Setup() const override { return WithWindowManager(); }
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string program = NIMBHINT_BINARY_DIR "/demo/Project1";
    struct stat st {};
    if (stat(program.c_str(), &st) != 0)
      GTEST_SKIP() << program << " is not built (build the Project1 target)";
    ASSERT_TRUE(child_.Start(program, Display()));
    std::optional<int> early;
    // Framed at its stored place and in the normal state: the window manager is done with it,
    // and the program has the events that tell it where its controls are before any later one.
    ASSERT_TRUE(probe_->Await(
        [&] {
          if ((early = child_.Exited())) return true;
          form_ = probe_->FindNamed("Form1");
          if (!form_) return false;
          const auto state = probe_->Cardinals(form_, "WM_STATE", "WM_STATE");
          return probe_->Viewable(form_) && !state.empty() && state[0] == 1 &&
                 probe_->Cardinals(form_, "_NET_FRAME_EXTENTS", "CARDINAL").size() == 4 &&
                 probe_->RootBox(probe_->TopLevelOf(form_)) == RECT{215, 144, 800, 419};
        },
        child_.ExitFd()))
        << "Project1's Form1 was not framed and shown at its stored place: "
        << (form_ ? RectsText({probe_->RootBox(probe_->TopLevelOf(form_))}) : std::string("no window"))
        << "\n"
        << probe_->Seen() << "\nits stderr:\n"
        << child_.Stderr();
    ASSERT_FALSE(early) << "Project1 ended with status " << *early << " before it showed Form1; its stderr:\n"
                        << child_.Stderr();
  }
  // Rests the pointer on the Font button until a hint window is mapped; returns it.
  XWindow RestOnFontButton() {
    const RECT client = probe_->RootBox(form_);
    Xdo("mousemove --sync " + std::to_string(client.left + 45) + " " + std::to_string(client.top + 28));
    XWindow hint = 0;
    probe_->Await(
        [&] {
          if (child_.Exited()) return true;
          for (XWindow w : probe_->TopLevels()) {
            auto a = probe_->Info(w);
            if (a && a->overrideRedirect && a->viewable && a->width > 20) hint = w;
          }
          return hint != 0;
        },
        child_.ExitFd());
    return hint;
  }

  ChildProgram child_;
  XWindow form_ = 0;
};

TEST_F(ProgramUnderWmTest, TheWindowManagersCloseEndsTheProgramAndTakesTheHintAlong) {
  const XWindow hint = RestOnFontButton();
  ASSERT_NE(hint, 0u) << "no hint showed over the Font button\n"
                      << probe_->Seen() << "\nstderr:\n"
                      << child_.Stderr();
  probe_->RequestClose(form_);
  const std::optional<int> status = child_.WaitExit();
  ASSERT_TRUE(status.has_value()) << "Project1 still runs long after the window manager closed it; stderr:\n"
                                  << child_.Stderr();
  EXPECT_EQ(*status, 0) << child_.Stderr();
  EXPECT_TRUE(probe_->Await([&] { return !probe_->Info(hint).has_value(); }))
      << "the hint's window stayed on the server\n"
      << probe_->Seen();
  EXPECT_TRUE(probe_->Await([&] { return probe_->FindNamed("Form1") == 0; })) << probe_->Seen();
}

TEST_F(ProgramUnderWmTest, ALostServerEndsTheProgramWithAMessageAndStatusOne) {
  ASSERT_NE(RestOnFontButton(), 0u) << "no hint showed over the Font button\n"
                                    << probe_->Seen() << "\nstderr:\n"
                                    << child_.Stderr();
  probe_.reset();
  server_->Kill();
  const std::optional<int> status = child_.WaitExit();
  ASSERT_TRUE(status.has_value()) << "Project1 still runs long after its server died";
  EXPECT_EQ(*status, 1);
  const std::string err = child_.Stderr();
  EXPECT_NE(err.find("lost the connection to the X display"), std::string::npos) << err;
  EXPECT_NE(err.find("the program ends"), std::string::npos) << err;
}

}  // namespace
