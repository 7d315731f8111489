// Controls on the headless desktop: window handles, bounds, painting, mouse, keys and focus, the
// hint flags and the canvas of a custom control.
#include "vcl_fixture.h"

namespace vcltest {
namespace {

class ControlsTest : public VclTest {};

// ---- window handles ---------------------------------------------------------------------------

TEST_F(ControlsTest, HandleOnDemandMakesParentsFirstAndMapsBack) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  auto* panel = AddControl<TWinControl>(form, 10, 10, 200, 100);
  auto* probe = AddControl<TProbe>(panel, 5, 6, 50, 20);
  form->DestroyHandle();  // CreateForm made the main form's window; start from none
  ASSERT_FALSE(form->HandleAllocated());
  ASSERT_FALSE(panel->HandleAllocated());
  ASSERT_FALSE(probe->HandleAllocated());
  const int made = probe->createParamsCalls;

  gdi::HWND h = probe->Handle();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(form->HandleAllocated());
  EXPECT_TRUE(panel->HandleAllocated());
  EXPECT_EQ(probe->createParamsCalls, made + 1);
  EXPECT_EQ(gdi::GetParent(h), panel->Handle());
  EXPECT_EQ(gdi::GetParent(panel->Handle()), form->Handle());
  EXPECT_TRUE(gdi::GetWindowStyle(h) & gdi::WS_CHILD);
  EXPECT_FALSE(gdi::GetWindowStyle(form->Handle()) & gdi::WS_CHILD);
  EXPECT_EQ(TWinControl::FromHandle(h), probe);
  EXPECT_EQ(TWinControl::FromHandle(form->Handle()), form);

  // Position relative to the parent's client area.
  gdi::RECT r = WindowRect(h);
  gdi::RECT pr = WindowRect(panel->Handle());
  EXPECT_EQ(r.left - pr.left, 5);
  EXPECT_EQ(r.top - pr.top, 6);
  EXPECT_EQ(r.right - r.left, 50);

  delete probe;
  EXPECT_FALSE(desktop_->IsWindow(h));
  EXPECT_EQ(TWinControl::FromHandle(h), nullptr);
  EXPECT_EQ(panel->ControlCount(), 0);
}

TEST_F(ControlsTest, DestroyingAParentDestroysChildWindowsAndControls) {
  TForm* form = MakeForm();
  auto* panel = AddControl<TWinControl>(form, 10, 10, 200, 100);
  auto* probe = AddControl<TProbe>(form, 5, 5, 50, 20);
  probe->SetParent(panel);
  probe->SetName("Probe");
  gdi::HWND ph = panel->Handle(), h = probe->Handle();
  ASSERT_EQ(form->FindComponent("Probe"), probe);
  delete panel;  // the probe is owned by the form, parented to the panel
  EXPECT_FALSE(desktop_->IsWindow(ph));
  EXPECT_FALSE(desktop_->IsWindow(h));
  EXPECT_EQ(form->FindComponent("Probe"), nullptr);
  EXPECT_EQ(form->ControlCount(), 0);
}

TEST_F(ControlsTest, FromHandleIgnoresWindowsOfOthers) {
  gdi::WindowParams p;
  int dummy = 0;
  p.userData = &dummy;
  gdi::HWND foreign = desktop_->CreateWindowExA(p);
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(TWinControl::FromHandle(foreign), nullptr);
  EXPECT_EQ(TWinControl::FromHandle(nullptr), nullptr);
  desktop_->DestroyWindow(foreign);
}

// ---- bounds -------------------------------------------------------------------------------------

TEST_F(ControlsTest, WidthAndHeightWritesResizeTheWindowAtOnce) {
  TForm* form = MakeForm();
  auto* probe = AddControl<TProbe>(form, 10, 20, 50, 30);
  gdi::HWND h = probe->Handle();
  probe->SetWidth(123);
  gdi::RECT r = WindowRect(h);
  EXPECT_EQ(r.right - r.left, 123) << Str(r);
  probe->SetHeight(45);
  r = WindowRect(h);
  EXPECT_EQ(r.bottom - r.top, 45) << Str(r);

  // UpdateBoundsRect stores only; the window stays where it is.
  probe->UpdateBoundsRect(Rect(1, 2, 301, 202));
  EXPECT_EQ(probe->Width(), 300);
  EXPECT_EQ(probe->Left(), 1);
  r = WindowRect(h);
  EXPECT_EQ(r.right - r.left, 123) << Str(r);
  EXPECT_EQ(r.bottom - r.top, 45) << Str(r);

  // A later write brings the window to the bounds, also the parts that only the fields held.
  probe->SetHeight(50);
  r = WindowRect(h);
  EXPECT_EQ(r.right - r.left, 300) << Str(r);
  EXPECT_EQ(r.bottom - r.top, 50) << Str(r);
}

TEST_F(ControlsTest, TopLevelBoundsAreScreenCoordinatesAndFollowTheWindow) {
  TForm* form = MakeForm(100, 50, 300, 200);
  gdi::RECT r = WindowRect(form->Handle());
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right - r.left, 300);
  // The window moved by the window system: the control's bounds follow.
  gdi::SetWindowPos(form->Handle(), nullptr, 7, 8, 90, 80, gdi::SWP_NOZORDER | gdi::SWP_NOACTIVATE);
  EXPECT_EQ(form->BoundsRect(), Rect(7, 8, 97, 88));
  EXPECT_EQ(form->ClientOrigin(), Point(7, 8));
  EXPECT_EQ(form->ClientToScreen(Point(3, 4)), Point(10, 12));
}

// ---- painting -----------------------------------------------------------------------------------

TEST_F(ControlsTest, RepaintPaintsAtOnceInvalidateWaitsForTheLoop) {
  TForm* form = MakeForm();
  auto* probe = AddControl<TProbe>(form, 10, 10, 50, 20);
  Pump();
  const int before = probe->paints;
  ASSERT_GE(before, 1);

  probe->Repaint();
  EXPECT_EQ(probe->paints, before + 1);

  probe->Invalidate();
  EXPECT_EQ(probe->paints, before + 1);
  Pump();
  EXPECT_EQ(probe->paints, before + 2);

  // Hidden: Repaint only invalidates.
  probe->Hide();
  Pump();
  const int hidden = probe->paints;
  probe->Repaint();
  EXPECT_EQ(probe->paints, hidden);
}

TEST_F(ControlsTest, GraphicChildrenArePaintedByTheirParent) {
  TForm* form = MakeForm();
  auto* g = AddControl<TGraphicProbe>(form, 20, 30, 10, 5);
  Pump();
  ASSERT_GE(g->paints, 1);
  gdi::Surface s = desktop_->CaptureWindow(form->Handle());
  // The child paints red inside its bounds and nowhere else.
  for (int y = 25; y < 40; ++y)
    for (int x = 15; x < 35; ++x) {
      const bool inside = x >= 20 && x < 30 && y >= 30 && y < 35;
      const bool red = s.at(x, y) == gdi::PixelFromColorRef(0x0000FF);
      EXPECT_EQ(red, inside) << "pixel " << x << "," << y;
    }
  const int before = g->paints;
  g->Repaint();
  EXPECT_EQ(g->paints, before + 1);
}

TEST_F(ControlsTest, PaintDetachesAndUnlocksTheCanvasWhenPaintRaises) {
  TForm* form = MakeForm();
  auto* probe = AddControl<TProbe>(form, 10, 10, 50, 20);
  Pump();
  probe->throwInPaint = true;
  testing::internal::CaptureStderr();
  probe->Repaint();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(probe->Canvas().LockCount(), 0);
  EXPECT_FALSE(probe->Canvas().HandleAllocated());
  ASSERT_EQ(Application->ExceptionLog().size(), 1u);
  EXPECT_EQ(Application->ExceptionLog()[0], "paint failed");
  EXPECT_NE(err.find("Exception: EInvalidOperation: paint failed"), std::string::npos) << err;
  // The update region was validated: no endless paint loop, and the control paints again.
  probe->throwInPaint = false;
  Pump();
  probe->Repaint();
  EXPECT_EQ(Application->ExceptionLog().size(), 1u);
}

TEST_F(ControlsTest, CanvasOutsidePaintingUsesAKeptWindowDC) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  auto* probe = AddControl<TProbe>(form, 10, 10, 50, 20);
  form->DestroyHandle();
  ASSERT_FALSE(probe->HandleAllocated());
  const int made = probe->createParamsCalls;
  gdi::HDC dc = probe->Canvas().Handle();  // makes the window handle first
  ASSERT_NE(dc, nullptr);
  EXPECT_TRUE(probe->HandleAllocated());
  EXPECT_EQ(probe->createParamsCalls, made + 1);
  EXPECT_EQ(probe->Canvas().Handle(), dc);
  // The canvas font is selected into the DC.
  EXPECT_EQ(gdi::GetCurrentObject(dc, gdi::OBJ_FONT), probe->Canvas().Font().Handle());

  // A paint in between attaches the paint DC and leaves the window DC for later use.
  form->Show();
  Pump();
  EXPECT_GE(probe->paints, 1);
  EXPECT_EQ(probe->Canvas().Handle(), dc);

  // When the window goes, so does the DC.
  probe->DestroyHandle();
  EXPECT_FALSE(probe->Canvas().HandleAllocated());
  EXPECT_NE(probe->Canvas().Handle(), nullptr);  // a new window, a new DC
  EXPECT_EQ(probe->createParamsCalls, made + 2);
}

// ---- mouse --------------------------------------------------------------------------------------

TEST_F(ControlsTest, ClickIsPressAndReleaseInside) {
  TForm* form = MakeForm(100, 100);
  auto* probe = AddControl<TProbe>(form, 10, 10, 50, 20);
  int clicks = 0;
  probe->OnClick = TNotifyEvent([&](TObject* sender) {
    EXPECT_EQ(sender, probe);
    ++clicks;
  });
  Pump();
  ClickAt(120, 115);
  EXPECT_EQ(clicks, 1);

  // Pressed inside, released outside: no click (the control holds the mouse meanwhile).
  MoveTo(120, 115);
  desktop_->InjectMouseButton(0, true);
  Pump();
  MoveTo(300, 300);
  desktop_->InjectMouseButton(0, false);
  Pump();
  EXPECT_EQ(clicks, 1);

  // Pressed outside, released inside: no click either.
  MoveTo(300, 300);
  desktop_->InjectMouseButton(0, true);
  Pump();
  MoveTo(120, 115);
  desktop_->InjectMouseButton(0, false);
  Pump();
  EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, MouseOverAGraphicChildGoesToTheChild) {
  TForm* form = MakeForm(100, 100);
  auto* g = AddControl<TGraphicProbe>(form, 40, 40, 30, 20);
  int childClicks = 0, formClicks = 0;
  g->OnClick = TNotifyEvent([&](TObject*) { ++childClicks; });
  form->OnClick = TNotifyEvent([&](TObject*) { ++formClicks; });
  Pump();
  ClickAt(100 + 45, 100 + 45);
  EXPECT_EQ(childClicks, 1);
  EXPECT_EQ(formClicks, 0);
  ClickAt(100 + 5, 100 + 5);
  EXPECT_EQ(childClicks, 1);
  EXPECT_EQ(formClicks, 1);
  // A disabled graphic child lets the click through to its parent.
  g->SetEnabled(false);
  ClickAt(100 + 45, 100 + 45);
  EXPECT_EQ(childClicks, 1);
  EXPECT_EQ(formClicks, 2);
}

// ---- hint flags ---------------------------------------------------------------------------------

TEST_F(ControlsTest, ParentShowHintTakesTheParentsValueNowAndLater) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  auto* panel = AddControl<TWinControl>(form, 0, 0, 100, 100);
  auto* child = AddControl<TProbe>(panel, 0, 0, 10, 10);
  auto* graphic = AddControl<TGraphicProbe>(panel, 20, 0, 10, 10);
  EXPECT_TRUE(child->ParentShowHint());
  EXPECT_FALSE(child->ShowHint());

  form->SetShowHint(true);  // reaches the grandchildren through the panel
  EXPECT_FALSE(form->ParentShowHint());
  EXPECT_TRUE(panel->ShowHint());
  EXPECT_TRUE(child->ShowHint());
  EXPECT_TRUE(graphic->ShowHint());
  EXPECT_TRUE(child->ParentShowHint());

  child->SetShowHint(false);  // explicit: cuts the link
  EXPECT_FALSE(child->ParentShowHint());
  form->SetShowHint(false);
  form->SetShowHint(true);
  EXPECT_FALSE(child->ShowHint());
  EXPECT_TRUE(graphic->ShowHint());

  // Writing the value it already has still makes it the control's own.
  graphic->SetShowHint(true);
  EXPECT_FALSE(graphic->ParentShowHint());

  child->SetParentShowHint(true);  // back to the parent's value at once
  EXPECT_TRUE(child->ShowHint());

  // A control put on a parent takes the parent's value when it follows the parent.
  auto* late = new TProbe(form);
  late->SetParent(panel);
  EXPECT_TRUE(late->ShowHint());
  auto* own = new TProbe(form);
  own->SetParentShowHint(false);
  own->SetParent(panel);
  EXPECT_FALSE(own->ShowHint());
}

TEST_F(ControlsTest, ParentFontAndParentColorFollowTheParent) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  auto* probe = AddControl<TProbe>(form, 0, 0, 10, 10);
  probe->SetParentColor(true);
  EXPECT_EQ(probe->Color(), form->Color());
  form->Font().SetName("Arial");
  form->SetColor(clYellow);
  EXPECT_EQ(probe->Font().Name(), "Arial");
  EXPECT_TRUE(probe->ParentFont());
  EXPECT_EQ(probe->Color(), clYellow);
  EXPECT_TRUE(probe->ParentColor());

  probe->Font().SetSize(14);  // its own font from now on
  EXPECT_FALSE(probe->ParentFont());
  form->Font().SetName("Courier New");
  EXPECT_EQ(probe->Font().Name(), "Arial");
  probe->SetColor(clBlue);
  EXPECT_FALSE(probe->ParentColor());
  form->SetColor(clGreen);
  EXPECT_EQ(probe->Color(), clBlue);
}

// ---- keys and focus -----------------------------------------------------------------------------

class FocusTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    form = MakeForm();
    for (int i = 0; i < 3; ++i) {
      probes[i] = AddControl<TProbe>(form, 10, 10 + 30 * i, 50, 20);
      probes[i]->SetTabStop(true);
    }
    form->Hide();
    form->Show();  // focuses the first control in tab order
    Pump();
  }
  TWinControl* Focused() { return TWinControl::FromHandle(desktop_->GetFocus()); }
  TForm* form = nullptr;
  TProbe* probes[3] = {};
};

TEST_F(FocusTest, TabAndShiftTabWalkTheTabOrder) {
  ASSERT_EQ(Focused(), probes[0]);
  EXPECT_EQ(form->ActiveControl(), probes[0]);
  Key(gdi::VK_TAB);
  EXPECT_EQ(Focused(), probes[1]);
  EXPECT_EQ(form->ActiveControl(), probes[1]);
  Key(gdi::VK_TAB);
  Key(gdi::VK_TAB);
  EXPECT_EQ(Focused(), probes[0]);  // wraps around
  desktop_->InjectKey(gdi::VK_SHIFT, true);
  Key(gdi::VK_TAB);
  desktop_->InjectKey(gdi::VK_SHIFT, false);
  Pump();
  EXPECT_EQ(Focused(), probes[2]);

  // Tab order, not creation order; disabled and non-tab-stop controls are passed over.
  probes[2]->SetTabOrder(0);
  EXPECT_EQ(probes[2]->TabOrder(), 0);
  EXPECT_EQ(probes[0]->TabOrder(), 1);
  Key(gdi::VK_TAB);
  EXPECT_EQ(Focused(), probes[0]);
  probes[1]->SetEnabled(false);
  Key(gdi::VK_TAB);
  EXPECT_EQ(Focused(), probes[2]);
  probes[0]->SetTabStop(false);
  Key(gdi::VK_TAB);
  EXPECT_EQ(Focused(), probes[2]);
}

TEST_F(FocusTest, EnterAndEscapePressTheDefaultAndCancelButtons) {
  auto* ok = AddControl<TProbe>(form, 100, 10, 50, 20);
  auto* cancel = AddControl<TProbe>(form, 100, 40, 50, 20);
  int okClicks = 0, cancelClicks = 0;
  ok->OnClick = TNotifyEvent([&](TObject*) { ++okClicks; });
  cancel->OnClick = TNotifyEvent([&](TObject*) { ++cancelClicks; });
  form->DefaultButton = ok;
  form->CancelButton = cancel;
  Key(gdi::VK_RETURN);
  EXPECT_EQ(okClicks, 1);
  Key(gdi::VK_ESCAPE);
  EXPECT_EQ(cancelClicks, 1);
  // The focused control saw the keys first.
  EXPECT_EQ(probes[0]->keys, (std::vector<gdi::WORD>{gdi::VK_RETURN, gdi::VK_ESCAPE}));

  // A control that wants Enter keeps it.
  probes[0]->wantsEnter = true;
  Key(gdi::VK_RETURN);
  EXPECT_EQ(okClicks, 1);
  // A disabled default button is not pressed.
  probes[0]->wantsEnter = false;
  ok->SetEnabled(false);
  Key(gdi::VK_RETURN);
  EXPECT_EQ(okClicks, 1);
}

TEST_F(FocusTest, FocusGivenWhileTheFormIsHiddenArrivesWhenItShows) {
  form->Hide();
  Pump();
  probes[2]->SetFocus();
  EXPECT_EQ(form->ActiveControl(), probes[2]);
  form->Show();
  Pump();
  EXPECT_EQ(Focused(), probes[2]);
  probes[1]->Hide();
  EXPECT_THROW(probes[1]->SetFocus(), EInvalidOperation);
}

TEST_F(FocusTest, ClickingATabStopControlFocusesIt) {
  ClickAt(100 + 20, 100 + 70 + 5);
  EXPECT_EQ(Focused(), probes[2]);
}

// ---- type information ---------------------------------------------------------------------------

TEST_F(ControlsTest, PublishedPropertiesAndTheirDefaults) {
  struct Case {
    const char* name;
    TPropKind kind;
    bool hasDefault;
    std::int64_t value;
  };
  using K = TPropKind;
  const Case cases[] = {
      {"Left", K::Integer, false, 0},      {"Top", K::Integer, false, 0},
      {"Width", K::Integer, false, 0},     {"Height", K::Integer, false, 0},
      {"Caption", K::String, false, 0},    {"Color", K::Color, false, 0},
      {"Enabled", K::Boolean, true, 1},    {"Font", K::Class, false, 0},
      {"Hint", K::String, false, 0},       {"ParentColor", K::Boolean, true, 0},
      {"ParentFont", K::Boolean, true, 1}, {"ParentShowHint", K::Boolean, true, 1},
      {"ShowHint", K::Boolean, false, 0},  {"Visible", K::Boolean, true, 1},
      {"OnClick", K::Event, false, 0},     {"TabOrder", K::Integer, true, -1},
      {"TabStop", K::Boolean, true, 0},
  };
  const TClassInfo& info = TWinControl::StaticClass();
  TForm* form = nullptr;
  Application->CreateForm(form);
  auto* w = new TWinControl(form);
  auto* g = new TGraphicProbe(form);
  for (const Case& c : cases) {
    const TPropInfo* p = info.FindProp(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->kind, c.kind) << c.name;
    EXPECT_EQ(p->hasDefault, c.hasDefault) << c.name;
    if (!c.hasDefault) continue;
    EXPECT_EQ(p->defaultValue, c.value) << c.name;
    // What the writer leaves out must be what a new control holds.
    EXPECT_EQ(p->getOrd(w), c.value) << c.name;
    if (TGraphicControl::StaticClass().FindProp(c.name)) {
      EXPECT_EQ(p->getOrd(g), c.value) << c.name;
    }
  }
  for (const char* name :
       {"BorderStyle", "ClientHeight", "ClientWidth", "KeyPreview", "OldCreateOrder", "PixelsPerInch",
        "Position", "TextHeight", "OnCreate", "OnDestroy", "OnHide", "OnShow", "Caption", "Color", "Font"})
    EXPECT_NE(TForm::StaticClass().FindProp(name), nullptr) << name;
  // A new form differs from a control in these; a stored form leaves them out.
  for (const char* name : {"ParentFont", "Visible", "BorderStyle", "Position", "KeyPreview", "TabOrder"}) {
    const TPropInfo* p = TForm::StaticClass().FindProp(name);
    ASSERT_TRUE(p && p->hasDefault) << name;
    EXPECT_EQ(p->getOrd(form), p->defaultValue) << name;
  }
  const TPropInfo* border = TForm::StaticClass().FindProp("BorderStyle");
  ASSERT_EQ(border->enumNames.size(), 6u);
  EXPECT_STREQ(border->enumNames[bsDialog], "bsDialog");
  EXPECT_EQ(border->defaultValue, bsSizeable);
  EXPECT_EQ(border->getOrd(form), bsSizeable);
}

TEST_F(ControlsTest, StoredFormKeepsTheShowHintLink) {
  std::unique_ptr<TForm> src(Create<TForm>(nullptr));
  src->SetName("Stored");
  auto* linked = new TWinControl(src.get());
  linked->SetName("Linked");
  linked->SetParent(src.get());
  auto* own = new TWinControl(src.get());
  own->SetName("Own");
  own->SetParent(src.get());
  own->SetShowHint(false);
  auto* font = new TWinControl(src.get());
  font->SetName("OwnFont");
  font->SetParent(src.get());
  font->Font().SetName("Arial");
  src->SetShowHint(true);
  src->Font().SetName("Courier New");
  const std::string text = WriteComponentToText(src.get());

  std::unique_ptr<TForm> dst(Create<TForm>(nullptr));
  ReadComponentFromText(dst.get(), text, "stored form");
  auto* l = dynamic_cast<TWinControl*>(dst->FindComponent("Linked"));
  auto* o = dynamic_cast<TWinControl*>(dst->FindComponent("Own"));
  auto* f = dynamic_cast<TWinControl*>(dst->FindComponent("OwnFont"));
  ASSERT_TRUE(l && o && f) << text;
  EXPECT_TRUE(l->ParentShowHint()) << text;
  EXPECT_TRUE(l->ShowHint()) << text;
  EXPECT_FALSE(o->ParentShowHint()) << text;
  EXPECT_FALSE(o->ShowHint()) << text;
  dst->SetShowHint(false);
  EXPECT_FALSE(l->ShowHint()) << text;
  EXPECT_TRUE(l->ParentFont()) << text;
  EXPECT_EQ(l->Font().Name(), "Courier New") << text;
  EXPECT_FALSE(f->ParentFont()) << text;
  EXPECT_EQ(f->Font().Name(), "Arial") << text;
}

}  // namespace
}  // namespace vcltest

namespace vcltest {
namespace {

// Size constraints: SetBounds keeps within them, a change acts on the current size at once, a
// maximum below the minimum gives way, and forms store only the limits that are set.
TEST_F(ControlsTest, SizeConstraintsLimitEveryResize) {
  TForm* form = MakeForm();
  auto* c = AddControl<TWinControl>(form, 10, 10, 100, 50);
  c->Constraints().SetMinWidth(60);
  c->Constraints().SetMaxHeight(40);
  EXPECT_EQ(c->BoundsRect(), Bounds(10, 10, 100, 40));
  c->SetBounds(0, 0, 20, 90);
  EXPECT_EQ(c->BoundsRect(), Bounds(0, 0, 60, 40));
  gdi::RECT wr{};
  gdi::GetWindowRect(c->Handle(), &wr);
  EXPECT_EQ(wr.right - wr.left, 60);
  c->Constraints().SetMaxWidth(30);  // below the minimum
  c->SetWidth(200);
  EXPECT_EQ(c->Width(), 60);
  c->Constraints().SetMinWidth(-5);
  EXPECT_EQ(c->Constraints().MinWidth(), 0);
  EXPECT_EQ(c->Width(), 30);

  c->Constraints().SetMaxWidth(0);
  form->SetName("Limited");
  form->Constraints().SetMinHeight(120);
  const std::string text = WriteComponentToText(form);
  EXPECT_NE(text.find("Constraints.MinHeight = 120"), std::string::npos) << text;
  EXPECT_EQ(text.find("Constraints.MaxWidth"), std::string::npos) << text;
  std::unique_ptr<TForm> read(Create<TForm>(nullptr));
  ReadComponentFromText(read.get(), text, "limited.dfm");
  EXPECT_EQ(read->Constraints().MinHeight(), 120);
  read->SetHeight(10);
  EXPECT_EQ(read->Height(), 120);
}

}  // namespace
}  // namespace vcltest
