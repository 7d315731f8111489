// The application's hint machinery on the headless desktop: when the standard hint window shows,
// where, for which control, when it hides, and how the window is made and replaced.
#include <cstring>
#include <functional>
#include "vcl_fixture.h"

namespace vcltest {
namespace {

struct Activation {
  TRect rect;
  std::string hint;
};

// A hint window class of the test's own, made through HintWindowClass like any other.
class TCountingHintWindow : public THintWindow {
  NIMBHINT_DECLARE_CLASS(TCountingHintWindow)
 public:
  explicit TCountingHintWindow(TComponent* owner) : THintWindow(owner) { ++made; }
  ~TCountingHintWindow() override { ++freed; }
  void ActivateHint(TRect rect, const std::string& hint) override {
    activations.push_back({rect, hint});
    THintWindow::ActivateHint(rect, hint);
  }
  static inline int made = 0, freed = 0;
  std::vector<Activation> activations;
  TCreateParams params;
  bool throwOnText = false;

 protected:
  void CreateParams(TCreateParams& p) override {
    THintWindow::CreateParams(p);
    params = p;
  }
  void TextChanged() override {
    if (throwOnText) throw EInvalidOperation("caption refused");
    THintWindow::TextChanged();
  }
};

const TClassInfo& TCountingHintWindow::StaticClass() {
  static const TClassInfo info{
      "TCountingHintWindow",
      &THintWindow::StaticClass(),
      [](TComponent* owner) -> TComponent* { return new TCountingHintWindow(owner); },
      {},
      {},
      {}};
  return info;
}

class HintTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    TCountingHintWindow::made = TCountingHintWindow::freed = 0;
    Build();
  }

  // A form at (100, 100) with a button at (10, 10, 80 x 25) in it, whose hint is on.
  void Build() {
    form = MakeForm(100, 100, 400, 300);
    button = AddControl<TProbe>(form, 10, 10, 80, 25);
    button->SetHint("Hello");
    button->SetShowHint(true);
    Pump();
  }

  gdi::HWND HintHandle() { return Application->HintWindow() ? Application->HintWindow()->Handle() : nullptr; }
  bool HintVisible() {
    THintWindow* w = Application->HintWindow();
    return w && w->HandleAllocated() && gdi::IsWindowVisible(w->Handle());
  }
  std::string HintCaption() { return Application->HintWindow() ? Application->HintWindow()->Caption() : ""; }

  // The text's extent in the screen's hint font, word-wrapped to the screen width, measured
  // here on a DC of our own.
  gdi::RECT Measured(const std::string& text) {
    gdi::HDC dc = gdi::GetDC(nullptr);
    gdi::HGDIOBJ old = gdi::SelectObject(dc, Screen->HintFont().Handle());
    gdi::RECT r{0, 0, Screen->Width(), 0};
    gdi::DrawTextA(dc, text.c_str(), int(text.size()), &r,
                   gdi::DT_CALCRECT | gdi::DT_WORDBREAK | gdi::DT_NOPREFIX);
    gdi::SelectObject(dc, old);
    gdi::ReleaseDC(nullptr, dc);
    return r;
  }

  // From the cursor's hot spot down to the lowest row of its image that shows.
  int CursorMargin() {
    const gdi::CursorInfo c = desktop_->Cursor();
    for (int y = c.height - 1; y >= 0; --y)
      for (int x = 0; x < c.width; ++x)
        if (c.alpha[std::size_t(y) * c.width + x]) return y - c.hotSpot.y + 1;
    return -1;
  }

  // Rests the mouse at (x, y) until the standard pause has passed.
  void Rest(int x, int y) {
    MoveTo(x, y);
    Advance(std::uint64_t(Application->HintPause()));
  }

  TForm* form = nullptr;
  TProbe* button = nullptr;
};

// ---- the standard hint ------------------------------------------------------------------------

TEST_F(HintTest, StandardHintAppearsAfterHintPauseBelowTheCursor) {
  EXPECT_EQ(Application->HintPause(), 500);
  EXPECT_EQ(Application->HintShortPause(), 50);
  EXPECT_EQ(Application->HintHidePause(), 2500);
  EXPECT_EQ(Application->HintColor(), clInfoBk);
  MoveTo(130, 120);
  EXPECT_FALSE(HintVisible());
  Advance(499);
  EXPECT_FALSE(HintVisible());
  Advance(1);
  ASSERT_TRUE(HintVisible());
  EXPECT_EQ(HintCaption(), "Hello");

  const gdi::RECT text = Measured("Hello");
  const int m = CursorMargin();
  ASSERT_GT(m, 0);
  // (X, Y + M, X + tw + 6, Y + M + th + 2), grown by 4 at the bottom by the base activation.
  const gdi::RECT want{130, 120 + m, 130 + text.right + 6, 120 + m + text.bottom + 2 + 4};
  EXPECT_EQ(WindowRect(HintHandle()), want) << Str(WindowRect(HintHandle())) << " want " << Str(want);
  THintWindow* w = Application->HintWindow();
  EXPECT_EQ(w->BoundsRect(), TRect::From(want));
  EXPECT_EQ(w->Color(), clInfoBk);
  EXPECT_FALSE(w->Activating());

  // Top-most, a tool window, not activated: the form stays the active window.
  EXPECT_TRUE(gdi::GetWindowExStyle(HintHandle()) & gdi::WS_EX_TOPMOST);
  EXPECT_TRUE(gdi::GetWindowExStyle(HintHandle()) & gdi::WS_EX_TOOLWINDOW);
  EXPECT_EQ(gdi::GetWindowStyle(HintHandle()) & (gdi::WS_POPUP | gdi::WS_BORDER | gdi::WS_CHILD),
            gdi::WS_POPUP | gdi::WS_BORDER);
  EXPECT_EQ(gdi::GetParent(HintHandle()), nullptr);
  EXPECT_EQ(gdi::GetOwner(HintHandle()), nullptr);
  EXPECT_EQ(desktop_->GetActiveWindow(), form->Handle());
}

TEST_F(HintTest, StandardHintPaintsBorderBackgroundAndCaption) {
  Rest(130, 120);
  ASSERT_TRUE(HintVisible());
  Pump();
  const gdi::Surface s = desktop_->CaptureWindow(HintHandle());
  ASSERT_FALSE(s.empty());
  const std::uint32_t frame = gdi::PixelFromColorRef(gdi::GetSysColor(gdi::COLOR_WINDOWFRAME));
  const std::uint32_t back = gdi::PixelFromColorRef(gdi::GetSysColor(gdi::COLOR_INFOBK));
  const int w = s.width(), h = s.height();
  int border = 0, text = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      if (edge) {
        EXPECT_EQ(s.at(x, y), frame) << "border pixel " << x << "," << y;
        ++border;
      } else if (x < 2 || y < 2) {
        EXPECT_EQ(s.at(x, y), back) << "margin pixel " << x << "," << y;
      } else if (s.at(x, y) != back) {
        ++text;
      }
    }
  EXPECT_GT(border, 0);
  EXPECT_GT(text, 10) << "the caption left no mark";
}

TEST_F(HintTest, HintIsKeptOnTheVirtualScreen) {
  Restart(gdi::CreateHeadlessBackend({640, 480}));
  form = MakeForm(500, 380, 140, 100);
  auto* corner = AddControl<TProbe>(form, 0, 0, 140, 100);
  corner->SetHint("A hint near the corner");
  corner->SetShowHint(true);
  Pump();
  Rest(630, 470);
  ASSERT_TRUE(HintVisible());
  const gdi::RECT r = WindowRect(HintHandle());
  const gdi::RECT text = Measured("A hint near the corner");
  EXPECT_EQ(r.right, 640) << Str(r);
  EXPECT_EQ(r.bottom, 480) << Str(r);
  EXPECT_EQ(r.right - r.left, text.right + 6) << Str(r);
  EXPECT_EQ(r.bottom - r.top, text.bottom + 6) << Str(r);

  // Only the edges that would be crossed move the hint.
  Rest(505, 385);  // still the same control: the hint stays where it is
  MoveTo(10, 10);
  Rest(505, 385);
  ASSERT_TRUE(HintVisible());
  const gdi::RECT r2 = WindowRect(HintHandle());
  EXPECT_EQ(r2.left, 505) << Str(r2);
  EXPECT_EQ(r2.top, 385 + CursorMargin()) << Str(r2);
}

TEST_F(HintTest, LongHintsWrapToTheScreenWidth) {
  Restart(gdi::CreateHeadlessBackend({320, 480}));
  form = MakeForm(0, 0, 320, 200);
  auto* wide = AddControl<TProbe>(form, 0, 0, 320, 200);
  std::string hint;
  for (int i = 0; i < 12; ++i) hint += "word" + std::to_string(i) + " ";
  wide->SetHint(hint);
  wide->SetShowHint(true);
  Pump();
  Rest(5, 5);
  ASSERT_TRUE(HintVisible());
  const gdi::RECT r = WindowRect(HintHandle());
  const gdi::RECT oneLine = Measured("word0");
  EXPECT_LE(r.right - r.left, 320) << Str(r);
  EXPECT_GE(r.bottom - r.top, 2 * oneLine.bottom + 6) << Str(r);
}

// ---- which control ----------------------------------------------------------------------------

TEST_F(HintTest, TheHintComesFromTheFirstControlUpTheParentChainWithShowHint) {
  auto* panel = AddControl<TWinControl>(form, 100, 100, 200, 150);
  panel->SetHint("Panel");
  panel->SetShowHint(true);
  auto* quiet = AddControl<TProbe>(panel, 10, 10, 50, 20);  // ShowHint false of its own
  quiet->SetHint("Quiet");
  quiet->SetShowHint(false);
  auto* inherits = AddControl<TProbe>(panel, 10, 40, 50, 20);  // takes the panel's ShowHint
  inherits->SetHint("Inherits");
  auto* graphic = AddControl<TGraphicProbe>(panel, 100, 10, 50, 20);
  graphic->SetHint("Graphic");
  graphic->SetShowHint(true);
  auto* noHint = AddControl<TProbe>(form, 10, 200, 50, 20);  // the form's ShowHint is false
  noHint->SetHint("None");
  Pump();

  struct Case {
    int x, y;  // screen
    const char* shows;
  };
  const Case cases[] = {
      {100 + 100 + 15, 100 + 100 + 15, "Panel"},     // over quiet: the panel's hint
      {100 + 100 + 15, 100 + 100 + 45, "Inherits"},  // its own hint, ShowHint from the panel
      {100 + 100 + 105, 100 + 100 + 15, "Graphic"},  // a control without a window
      {100 + 100 + 150, 100 + 100 + 100, "Panel"},   // the panel itself
      {100 + 15, 100 + 205, ""},                     // no control up the chain shows hints
      {100 + 300, 100 + 10, ""},                     // the form's own area
  };
  for (const Case& c : cases) {
    MoveTo(1000, 1000);  // off every window
    Rest(c.x, c.y);
    if (*c.shows) {
      EXPECT_TRUE(HintVisible()) << c.x << "," << c.y;
      EXPECT_EQ(HintCaption(), c.shows) << c.x << "," << c.y;
    } else {
      EXPECT_FALSE(HintVisible()) << c.x << "," << c.y << " shows " << HintCaption();
    }
  }
}

TEST_F(HintTest, EmptyHintShowsNothingAndTheShortHintIsShown) {
  button->SetHint("");
  Rest(130, 120);
  EXPECT_FALSE(HintVisible());
  button->SetHint("Short|The long one for a status line");
  MoveTo(300, 300);
  Rest(130, 120);
  ASSERT_TRUE(HintVisible());
  EXPECT_EQ(HintCaption(), "Short");
}

// ---- hiding -------------------------------------------------------------------------------------

TEST_F(HintTest, LeavingTheControlHidesTheHintAndKeepsTheWindow) {
  Rest(130, 120);
  ASSERT_TRUE(HintVisible());
  THintWindow* w = Application->HintWindow();
  gdi::HWND h = HintHandle();
  MoveTo(300, 300);  // the form, whose hints are off
  EXPECT_FALSE(HintVisible());
  EXPECT_EQ(Application->HintWindow(), w);
  EXPECT_TRUE(desktop_->IsWindow(h));

  // Leaving every window of the program hides it too.
  Rest(130, 120);
  ASSERT_TRUE(HintVisible());
  MoveTo(1500, 900);
  EXPECT_FALSE(HintVisible());
  // No late show after the mouse has gone.
  Advance(1000);
  EXPECT_FALSE(HintVisible());
}

TEST_F(HintTest, HintHidesAfterHintHidePauseAndStaysHiddenWhileTheMouseRests) {
  Rest(130, 120);
  ASSERT_TRUE(HintVisible());
  Advance(2499);
  EXPECT_TRUE(HintVisible());
  Advance(1);
  EXPECT_FALSE(HintVisible());
  MoveTo(131, 121);
  Advance(5000);
  EXPECT_FALSE(HintVisible());
  // Away and back: shown again after the pause.
  MoveTo(300, 300);
  Rest(130, 120);
  EXPECT_TRUE(HintVisible());
}

TEST_F(HintTest, ClickAndKeyHideTheHint) {
  Rest(130, 120);
  ASSERT_TRUE(HintVisible());
  desktop_->InjectMouseButton(0, true);
  Pump();
  EXPECT_FALSE(HintVisible());
  desktop_->InjectMouseButton(0, false);
  Pump();
  Advance(600);
  EXPECT_FALSE(HintVisible());  // buttons do not start a new wait, movement does
  MoveTo(131, 121);
  Advance(500);
  ASSERT_TRUE(HintVisible());
  Key('A');
  EXPECT_FALSE(HintVisible());
}

// Activation moves away from the form: to another program, or to another form of this one.
TEST_F(HintTest, TheHintHidesWhenItsFormIsDeactivated) {
  TForm* other = MakeForm(600, 100, 200, 150);
  Pump();
  struct Case {
    const char* name;
    std::function<void()> deactivate;
  };
  const Case cases[] = {
      {"another program becomes active", [&] { desktop_->NoteExternalActivate(nullptr); }},
      {"another form of the program becomes active",
       [&] { desktop_->NoteExternalActivate(other->Handle()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktop_->NoteExternalActivate(form->Handle());
    MoveTo(20, 20);
    Rest(130, 120);
    ASSERT_TRUE(HintVisible());
    c.deactivate();
    Pump();
    EXPECT_FALSE(HintVisible());
    Advance(600);
    EXPECT_FALSE(HintVisible()) << "the pointer rests where it was: no new wait";
  }
}

TEST_F(HintTest, MovingToAnotherHintControlWhileShowingUsesTheShortPause) {
  // Beside the button, clear of the hint below the cursor.
  auto* other = AddControl<TProbe>(form, 100, 10, 80, 25);
  other->SetHint("Other");
  other->SetShowHint(true);
  Pump();
  Rest(130, 120);
  ASSERT_TRUE(HintVisible());
  MoveTo(250, 120);
  EXPECT_FALSE(HintVisible());
  Advance(50);
  ASSERT_TRUE(HintVisible());
  EXPECT_EQ(HintCaption(), "Other");
  // The mouse on the hint window itself is on no hint control.
  const gdi::RECT shown = WindowRect(HintHandle());
  MoveTo(shown.left + 2, shown.top + 2);
  EXPECT_FALSE(HintVisible());
  // From nothing the full pause applies again.
  MoveTo(300, 300);
  MoveTo(130, 120);
  Advance(50);
  EXPECT_FALSE(HintVisible());
  Advance(450);
  EXPECT_TRUE(HintVisible());
}

TEST_F(HintTest, HintsOffShowNothing) {
  Application->SetShowHint(false);
  Rest(130, 120);
  EXPECT_EQ(Application->HintWindow(), nullptr);
  Application->SetShowHint(true);
  MoveTo(300, 300);
  Rest(130, 120);
  EXPECT_TRUE(HintVisible());
}

TEST_F(HintTest, AControlDestroyedWhileItsHintIsPendingIsForgotten) {
  MoveTo(130, 120);
  delete button;
  Advance(600);
  EXPECT_FALSE(HintVisible());
}

// ---- the window and its class ---------------------------------------------------------------

TEST_F(HintTest, ShowHintTogglesFreeAndCreateWindowsThroughHintWindowClass) {
  THintWindow* standard = Application->HintWindow();
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(standard->ClassType(), &THintWindow::StaticClass());
  EXPECT_EQ(standard->Owner(), Application);
  EXPECT_EQ(standard->Color(), clInfoBk);
  const int owned = Application->ComponentCount();

  HintWindowClass = &TCountingHintWindow::StaticClass();
  Application->SetShowHint(true);  // unchanged: nothing happens
  EXPECT_EQ(TCountingHintWindow::made, 0);
  EXPECT_EQ(Application->HintWindow(), standard);

  Application->SetShowHint(false);
  EXPECT_EQ(Application->HintWindow(), nullptr);
  EXPECT_EQ(Application->ComponentCount(), owned - 1);
  Application->SetShowHint(false);
  EXPECT_EQ(TCountingHintWindow::freed, 0);

  Application->SetShowHint(true);
  ASSERT_EQ(TCountingHintWindow::made, 1);
  auto* counting = dynamic_cast<TCountingHintWindow*>(Application->HintWindow());
  ASSERT_NE(counting, nullptr);
  EXPECT_EQ(counting->Owner(), Application);
  EXPECT_EQ(counting->Color(), clInfoBk);  // the constructor's $80FFFF is overwritten
  Application->SetHintColor(clYellow);
  EXPECT_EQ(counting->Color(), clYellow);

  Application->SetShowHint(false);
  EXPECT_EQ(TCountingHintWindow::freed, 1);
  EXPECT_EQ(Application->HintWindow(), nullptr);
}

TEST_F(HintTest, ANewWindowStartsAsTheBaseWindowLeavesIt) {
  HintWindowClass = &TCountingHintWindow::StaticClass();
  Application->RecreateHintWindow();
  auto* w = dynamic_cast<TCountingHintWindow*>(Application->HintWindow());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Canvas().Brush().Style(), bsClear);
  EXPECT_EQ(w->Canvas().Font().Name(), Screen->HintFont().Name());
  EXPECT_EQ(w->Canvas().Font().Height(), Screen->HintFont().Height());
  EXPECT_NE(&w->Canvas().Font(), &Screen->HintFont());  // a copy
  EXPECT_FALSE(w->Visible());
  EXPECT_FALSE(w->HandleAllocated());
  // Its window parameters.
  w->HandleNeeded();
  EXPECT_EQ(w->params.Style, gdi::WS_POPUP | gdi::WS_BORDER);
  EXPECT_TRUE(w->params.WindowClassStyle & gdi::CS_SAVEBITS);
  EXPECT_TRUE(w->params.ExStyle & gdi::WS_EX_TOOLWINDOW);
  EXPECT_EQ(w->params.WndParent, nullptr);
}

TEST_F(HintTest, AWindowOfAnotherClassIsReplacedBeforeAHint) {
  THintWindow* standard = Application->HintWindow();
  HintWindowClass = &TCountingHintWindow::StaticClass();
  EXPECT_EQ(Application->HintWindow(), standard);  // nothing until a hint is due
  Rest(130, 120);
  auto* w = dynamic_cast<TCountingHintWindow*>(Application->HintWindow());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(TCountingHintWindow::made, 1);
  ASSERT_EQ(w->activations.size(), 1u);
  EXPECT_EQ(w->activations[0].hint, "Hello");
  EXPECT_TRUE(HintVisible());
  // The next hint uses the same window.
  MoveTo(300, 300);
  Rest(130, 120);
  EXPECT_EQ(TCountingHintWindow::made, 1);
  EXPECT_EQ(w->activations.size(), 2u);
}

TEST_F(HintTest, HintFontChangesAndSettingChangesRecreateTheWindow) {
  HintWindowClass = &TCountingHintWindow::StaticClass();
  Application->RecreateHintWindow();
  ASSERT_EQ(TCountingHintWindow::made, 1);
  Screen->HintFont().SetSize(12);
  EXPECT_EQ(TCountingHintWindow::made, 2);
  EXPECT_EQ(TCountingHintWindow::freed, 1);
  EXPECT_EQ(Application->HintWindow()->Canvas().Font().Size(), 12);

  desktop_->BroadcastSettingChange();
  Pump();
  EXPECT_EQ(TCountingHintWindow::made, 3);
  EXPECT_EQ(TCountingHintWindow::freed, 2);

  // With hints off nothing is made.
  Application->SetShowHint(false);
  Screen->HintFont().SetSize(9);
  desktop_->BroadcastSettingChange();
  Pump();
  EXPECT_EQ(TCountingHintWindow::made, 3);
  EXPECT_EQ(Application->HintWindow(), nullptr);
}

TEST_F(HintTest, CalcHintRectMeasuresInTheCanvasFont) {
  THintWindow* w = Application->HintWindow();
  const TRect small = w->CalcHintRect(1000, "Measure me", nullptr);
  const gdi::RECT text = Measured("Measure me");
  EXPECT_EQ(small, Rect(0, 0, text.right + 6, text.bottom + 2));
  w->Canvas().Font().SetSize(20);
  const TRect big = w->CalcHintRect(1000, "Measure me", nullptr);
  EXPECT_GT(big.Width(), small.Width());
  EXPECT_GT(big.Height(), small.Height());
  // The text ends at its first NUL, as the classic string calls read it.
  EXPECT_EQ(w->CalcHintRect(1000, std::string("Measure me\0and more", 19), nullptr), big);
}

TEST_F(HintTest, CaptionChangesOutsideActivationSizeTheWindow) {
  THintWindow* w = Application->HintWindow();
  w->SetCaption("A caption of some width");
  EXPECT_EQ(w->Width(), w->Canvas().TextWidth("A caption of some width") + 6);
  EXPECT_EQ(w->Height(), w->Canvas().TextHeight("A caption of some width") + 4);
  // During activation the caption leaves the size to the rectangle.
  w->ActivateHintData(Rect(10, 10, 300, 60), "x", nullptr);
  EXPECT_EQ(WindowRect(w->Handle()), (gdi::RECT{10, 10, 300, 64}));
}

TEST_F(HintTest, AFailingActivationClearsTheFlagAndReachesTheDisplay) {
  HintWindowClass = &TCountingHintWindow::StaticClass();
  Application->RecreateHintWindow();
  auto* w = static_cast<TCountingHintWindow*>(Application->HintWindow());
  w->throwOnText = true;
  testing::internal::CaptureStderr();
  Rest(130, 120);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(w->Activating());
  ASSERT_EQ(Application->ExceptionLog().size(), 1u);
  EXPECT_EQ(Application->ExceptionLog()[0], "caption refused");
  EXPECT_NE(err.find("Exception: EInvalidOperation: caption refused"), std::string::npos) << err;
  // The machinery goes on.
  w->throwOnText = false;
  MoveTo(300, 300);
  Rest(130, 120);
  EXPECT_TRUE(HintVisible());
}

}  // namespace
}  // namespace vcltest
