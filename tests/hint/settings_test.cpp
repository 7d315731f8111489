// The settings component: defaults, property writes and the Enabled switch.
#include "hint_fixture.h"

namespace nimbhint::testing {
namespace {

// Watches a component and records when it goes away.
class Watcher : public TComponent {
 public:
  Watcher() : TComponent(nullptr) {}
  void Watch(TComponent* c) { c->FreeNotification(this); }
  int removed = 0;

 protected:
  // Registering with FreeNotification makes the watched component report its destruction here as
  // opRemove. Each opRemove counts, whichever component it names, so a test reads 1 after the
  // watched component is destroyed and 0 while it lives.
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    if (op == TOperation::opRemove) ++removed;
  }
};

// Adds nothing but a distinct type: a search for the exact class TNimbHint would miss it, while
// one that accepts descendants finds it.
class TNimbHintChild : public TNimbHint {
 public:
  using TNimbHint::TNimbHint;
};

using SettingsTest = HintTest;

TEST_F(SettingsTest, ConstructorDefaultsTouchNothing) {
  THintWindow* before = Application->HintWindow();
  TNimbHint fresh(nullptr);
  EXPECT_EQ(fresh.TextColor(), 128);
  EXPECT_FALSE(fresh.Enabled());
  EXPECT_EQ(fresh.Font()->Name(), "Arial");
  EXPECT_EQ(fresh.Font()->Size(), 8);
  EXPECT_EQ(fresh.Font()->Color(), clWindowText);
  EXPECT_EQ(fresh.Font()->Charset(), DEFAULT_CHARSET);
  EXPECT_TRUE(fresh.Font()->Style().Empty());
  EXPECT_EQ(fresh.ShapeKind(), skEllipse);
  EXPECT_EQ(fresh.StartColor(), 255);
  EXPECT_EQ(fresh.EndColor(), 0x808080);
  EXPECT_EQ(fresh.FrameColor(), 0x808080);
  EXPECT_EQ(fresh.BackgroundKind(), bkFill);
  EXPECT_EQ(fresh.FillMode(), GradUpDown);
  // The picture object exists from the start and only its graphic is missing, so Picture() can be
  // dereferenced before anything is loaded.
  EXPECT_EQ(fresh.Picture()->Graphic(), nullptr);
  EXPECT_TRUE(fresh.HasFrame());
  EXPECT_EQ(Application->HintWindow(), before);
  EXPECT_EQ(HintWindowClass, &THintWindow::StaticClass());
}

TEST_F(SettingsTest, PublishedPropertiesInTypeInformationOrderOnlySmoothWithADefault) {
  std::vector<std::string> names;
  for (const TPropInfo& p : TNimbHint::StaticClass().props) {
    names.push_back(p.name);
    // names.back() is the name pushed just above, so the flag is expected for Smooth and for no
    // other property.
    EXPECT_EQ(p.hasDefault, names.back() == "Smooth") << p.name;
    if (p.hasDefault) {
      EXPECT_EQ(p.defaultValue, 0);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Font", "TextColor", "Enabled", "HasFrame", "ShapeKind", "StartColor",
                                             "EndColor", "FrameColor", "FillMode", "BackgroundKind", "Picture",
                                             "Smooth"}));
}

TEST_F(SettingsTest, SmoothIsStoredOnlyWhenTrueAndReadsBack) {
  EXPECT_FALSE(settings_->Smooth());
  const std::string plain = WriteComponentToText(settings_);
  EXPECT_EQ(plain.find("Smooth"), std::string::npos) << plain;
  settings_->SetSmooth(true);
  const std::string smooth = WriteComponentToText(settings_);
  EXPECT_NE(smooth.find("Smooth = True"), std::string::npos) << smooth;
  std::unique_ptr<TComponent> copy(CreateComponentFromText(smooth, nullptr, "copy"));
  auto* s = dynamic_cast<TNimbHint*>(copy.get());
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->Smooth());
  // Writing the copy again must give the same text, so nothing else in the description may be lost
  // or altered by the round trip.
  EXPECT_EQ(WriteComponentToText(s), smooth);
  std::unique_ptr<TComponent> old(CreateComponentFromText(plain, nullptr, "old"));
  EXPECT_FALSE(dynamic_cast<TNimbHint*>(old.get())->Smooth()) << "a description without it reads as False";
}

TEST_F(SettingsTest, EnabledTrueTwiceRecreatesTheStyledWindow) {
  TNimbHintWindow* first = Enable();
  Watcher watch;
  watch.Watch(first);
  // This call destroys first, which must not be dereferenced afterwards. The watcher's count
  // proves the replacement; comparing the two pointers would not, since the new window may get the
  // old address.
  TNimbHintWindow* second = Enable();
  EXPECT_EQ(watch.removed, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Settings(), settings_);
  EXPECT_EQ(second->ShapeFont(), settings_->Font());
  EXPECT_EQ(HintWindowClass, &TNimbHintWindow::StaticClass());
}

TEST_F(SettingsTest, EnabledFalseRecreatesAStandardWindowEvenWhenAlreadyFalse) {
  Watcher watch;
  watch.Watch(Application->HintWindow());
  // The write acts although the value stays False, so the setter cannot return early on an
  // unchanged value.
  settings_->SetEnabled(false);
  EXPECT_EQ(watch.removed, 1);
  ASSERT_NE(Application->HintWindow(), nullptr);
  // The exact class is compared because a cast to THintWindow would also accept the styled window,
  // which descends from it.
  EXPECT_EQ(Application->HintWindow()->ClassType(), &THintWindow::StaticClass());
  EXPECT_EQ(HintWindowClass, &THintWindow::StaticClass());
}

TEST_F(SettingsTest, EnabledLeavesShowHintOnWhateverItWas) {
  for (bool value : {true, false}) {
    // Switched off again in each round; otherwise the first write would leave it on and the second
    // would prove nothing.
    Application->SetShowHint(false);
    settings_->SetEnabled(value);
    EXPECT_TRUE(Application->ShowHint());
    EXPECT_NE(Application->HintWindow(), nullptr);
  }
}

TEST_F(SettingsTest, DesignModeKeepsEnabledFalseAndTheMachineryUntouched) {
  THintWindow* before = Application->HintWindow();
  Watcher watch;
  watch.Watch(before);
  // The design flag has to be set before the write, because SetEnabled consults it at that moment.
  // The unchanged pointer and the count of 0 together rule out a window recreated at the same
  // address.
  settings_->SetDesigning(true);
  settings_->SetEnabled(true);
  EXPECT_FALSE(settings_->Enabled());
  EXPECT_EQ(Application->HintWindow(), before);
  EXPECT_EQ(watch.removed, 0);
  EXPECT_EQ(HintWindowClass, &THintWindow::StaticClass());
}

TEST_F(SettingsTest, FirstSettingsInComponentOrderWinsAndDescendantsCount) {
  // A descendant placed before the plain component governs, whichever one is enabled.
  delete settings_;
  // Creation order on the form is what decides, so the fixture's own settings had to go first.
  // Enabling plain makes the window, yet the window binds to child.
  auto* child = new TNimbHintChild(form_);
  auto* plain = new TNimbHint(form_);
  plain->SetEnabled(true);
  auto* w = dynamic_cast<TNimbHintWindow*>(Application->HintWindow());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Settings(), child);
  // The object settings_ pointed to was deleted above, so it is given a live one.
  settings_ = plain;
}

TEST_F(SettingsTest, NonTrueTypeFontIsRewrittenWhenTheWindowIsMade) {
  settings_->Font()->SetName("MS Sans Serif");
  settings_->Font()->SetStyle({fsItalic});
  TNimbHintWindow* w = Enable();
  // The rewrite goes into the settings' own font: bold replaces italic and the size becomes 16.
  // The window's canvas keeps the face chosen before, so the two fonts differ here.
  EXPECT_EQ(settings_->Font()->Name(), "Arial");
  EXPECT_EQ(settings_->Font()->Style(), TFontStyles({fsBold}));
  EXPECT_EQ(settings_->Font()->Size(), 16);
  EXPECT_EQ(w->Canvas().Font().Name(), "MS Sans Serif");
  EXPECT_TRUE(w->HandleAllocated());
}

TEST_F(SettingsTest, TrueTypeFontIsLeftAlone) {
  settings_->Font()->SetSize(11);
  Enable();
  EXPECT_EQ(settings_->Font()->Name(), "Arial");
  EXPECT_EQ(settings_->Font()->Size(), 11);
  EXPECT_TRUE(settings_->Font()->Style().Empty());
}

TEST_F(SettingsTest, FontAndPictureWritesCopy) {
  TFont* own = settings_->Font();
  {
    TFont f;
    f.SetName("Courier New");
    f.SetSize(14);
    settings_->SetFont(&f);
  }
  // The source font is gone by now, so its values must have been copied into the font the
  // component already owned; a kept pointer would dangle.
  EXPECT_EQ(settings_->Font(), own);
  EXPECT_EQ(own->Name(), "Courier New");
  EXPECT_EQ(own->Size(), 14);
  // A null font throws and leaves the old values in place, whereas a null picture further down is
  // accepted and clears the graphic.
  EXPECT_THROW(settings_->SetFont(nullptr), EConvertError);
  EXPECT_EQ(own->Name(), "Courier New");

  TPicture* ownPicture = settings_->Picture();
  {
    TBitmap bmp;
    bmp.SetSize(3, 2);
    settings_->SetPicture(&bmp);
  }
  EXPECT_EQ(settings_->Picture(), ownPicture);
  ASSERT_NE(ownPicture->Graphic(), nullptr);
  EXPECT_EQ(ownPicture->Width(), 3);
  settings_->SetPicture(nullptr);
  EXPECT_EQ(ownPicture->Graphic(), nullptr);
}

TEST_F(SettingsTest, TheWindowsOwnHintReadsTNimbHint) {
  TNimbHintWindow* w = Enable();
  EXPECT_EQ(w->Hint(), "TNimbHint");
  EXPECT_EQ(gdi::GetWindowStyle(w->Handle()) & gdi::WS_BORDER, 0u);
}

TEST_F(SettingsTest, WindowWithoutSettingsBehavesAsTheStandardWindow) {
  delete settings_;
  settings_ = nullptr;
  HintWindowClass = &TNimbHintWindow::StaticClass();
  // With no settings component to write Enabled, the class is set by hand, and switching ShowHint
  // off and on makes the application build its window from that class.
  Application->SetShowHint(false);
  Application->SetShowHint(true);
  auto* w = dynamic_cast<TNimbHintWindow*>(Application->HintWindow());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Settings(), nullptr);
  Show(w, Rect(10, 10, 60, 26), "Plain");
  // Standard activation only adds 4 to the bottom, 26 to 30; the styled growth in width is absent.
  EXPECT_EQ(WindowRect(w), (gdi::RECT{10, 10, 60, 30}));
  EXPECT_EQ(InstalledRegion(w), nullptr);
  EXPECT_NE(gdi::GetWindowStyle(w->Handle()) & gdi::WS_BORDER, 0u);
  // The class variable is global and outlives the test, so it is put back.
  HintWindowClass = &THintWindow::StaticClass();
}

TEST_F(SettingsTest, DestroyingTheSettingsLeavesNoDanglingReference) {
  TNimbHintWindow* w = Enable();
  delete settings_;
  settings_ = nullptr;
  // The window outlives its settings, so both borrowed pointers must be cleared; ShapeFont pointed
  // at a font the settings owned.
  EXPECT_EQ(w->Settings(), nullptr);
  EXPECT_EQ(w->ShapeFont(), nullptr);
  Show(w, Rect(10, 10, 60, 26), "After");
  EXPECT_EQ(WindowRect(w), (gdi::RECT{10, 10, 60, 30}));
}

TEST_F(SettingsTest, DestroyingTheSettingsMakesTheWindowAStandardOneAtOnce) {
  settings_->SetShapeKind(skEllipse);
  TNimbHintWindow* w = Enable();
  Show(w, Rect(10, 10, 90, 26), "Styled first");
  gdi::HRGN styled = InstalledRegion(w);
  ASSERT_NE(styled, nullptr);
  gdi::DeleteObject(styled);
  // Without this precondition the border found after the deletion could have been there all along.
  ASSERT_EQ(gdi::GetWindowStyle(w->Handle()) & gdi::WS_BORDER, 0u);

  delete settings_;
  settings_ = nullptr;
  ASSERT_TRUE(w->HandleAllocated());
  EXPECT_EQ(InstalledRegion(w), nullptr) << "the old shape would clip the next hints";
  EXPECT_NE(gdi::GetWindowStyle(w->Handle()) & gdi::WS_BORDER, 0u);
  EXPECT_EQ(w->FrameRgn(), nullptr);
  EXPECT_EQ(w->ShadowRgn(), nullptr);
  EXPECT_EQ(w->Canvas().Brush().Style(), bsClear);

  // Its next hint is a standard window's, pixel for pixel.
  const TRect r = Rect(30, 40, 150, 56);
  // Returns the window's rectangle and the screen pixels inside it. For r, 120 by 16, the standard
  // 4 extra rows give 120 by 20, so 2400 pixels are compared.
  auto look = [&](THintWindow* hw) {
    Show(hw, r, "Plain again");
    const gdi::RECT rc = WindowRect(hw);
    const gdi::Surface screen = desktop_->Capture();
    std::vector<std::uint32_t> px;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) px.push_back(screen.at(x, y));
    return std::pair{rc, px};
  };
  const auto got = look(w);
  // The plain window is shown in the same place, so the first one must be off the screen before
  // the second capture.
  w->ReleaseHandle();
  auto* plain = new THintWindow(Application);
  plain->SetColor(w->Color());
  const auto want = look(plain);
  delete plain;
  EXPECT_EQ(got.first, want.first);
  EXPECT_TRUE(got.second == want.second) << "the hint differs from a standard window's";
}

}  // namespace
}  // namespace nimbhint::testing
