// The settings component: the style of every hint, its published properties, and the switch that
// installs the styled hint window.
#include "nimbhint/NimbHint.h"
#include "nimbhint/vcl/published.h"

namespace nimbhint {

using namespace vcl;
using namespace vcl::published;

namespace {
constexpr const char* kBackgroundKindNames[] = {"bkPicture", "bkFill"};
}  // namespace

std::span<const char* const> BackgroundKindNames() {
  return kBackgroundKindNames;
}

const TClassInfo& TNimbHint::StaticClass() {
  static const TClassInfo info = [] {
    TClassInfo c{"TNimbHint",
                 &TComponent::StaticClass(),
                 [](TComponent* owner) -> TComponent* { return new TNimbHint(owner); },
                 {},
                 {},
                 {}};
    // Type-information order: FillMode comes before BackgroundKind. No property but Smooth
    // declares a default, so a stored form always holds all nine other ordinal ones.
    using H = TNimbHint;
    c.props = {
        ObjProp("Font", TPropKind::Class, &H::Font),
        ColorProp("TextColor", &H::TextColor, &H::SetTextColor),
        BoolProp("Enabled", &H::Enabled, &H::SetEnabled),
        BoolProp("HasFrame", &H::HasFrame, &H::SetHasFrame),
        EnumProp("ShapeKind", ShapeKindNames(), &H::ShapeKind, &H::SetShapeKind),
        ColorProp("StartColor", &H::StartColor, &H::SetStartColor),
        ColorProp("EndColor", &H::EndColor, &H::SetEndColor),
        ColorProp("FrameColor", &H::FrameColor, &H::SetFrameColor),
        EnumProp("FillMode", FillTypeNames(), &H::FillMode, &H::SetFillMode),
        EnumProp("BackgroundKind", BackgroundKindNames(), &H::BackgroundKind, &H::SetBackgroundKind),
        StoredWhen(ObjProp("Picture", TPropKind::Class, &H::Picture),
                   [](TObject* o) { return static_cast<H*>(o)->Picture()->Graphic() != nullptr; }),
        // Added later than the others: stored only when True, so older form descriptions read
        // and write unchanged.
        WithDefault(BoolProp("Smooth", &H::Smooth, &H::SetSmooth), 0),
    };
    return c;
  }();
  return info;
}

TNimbHint::TNimbHint(TComponent* owner) : TComponent(owner) {
  FTextColor = clMaroon;
  FEnabled = false;
  FFont = new TFont();
  FFont->SetName("Arial");
  FShapeKind = skEllipse;
  FStartColor = clRed;
  FEndColor = clGray;
  FFrameColor = clGray;
  FBackgroundKind = bkFill;
  FFillMode = GradUpDown;
  FPicture = new TPicture();
  FHasFrame = true;
}

TNimbHint::~TNimbHint() {
  delete FFont;
  delete FPicture;
}

void TNimbHint::SetFont(TFont* value) {
  FFont->Assign(value);
}

void TNimbHint::SetTextColor(TColor value) {
  if (value != FTextColor) FTextColor = value;
}

void TNimbHint::SetEnabled(bool value) {
  if (value != FEnabled) FEnabled = value;
  if (HasState(csDesigning)) {
    if (FEnabled) FEnabled = false;
    return;
  }
  // Both branches run on every write, the current value included, and leave hints on.
  Application->SetShowHint(false);
  HintWindowClass = FEnabled ? &TNimbHintWindow::StaticClass() : &THintWindow::StaticClass();
  Application->SetShowHint(true);
}

void TNimbHint::SetHasFrame(bool value) {
  if (value != FHasFrame) FHasFrame = value;
}
void TNimbHint::SetShapeKind(TShapeKind value) {
  if (value != FShapeKind) FShapeKind = value;
}
void TNimbHint::SetStartColor(TColor value) {
  if (value != FStartColor) FStartColor = value;
}
void TNimbHint::SetEndColor(TColor value) {
  if (value != FEndColor) FEndColor = value;
}
void TNimbHint::SetFrameColor(TColor value) {
  if (value != FFrameColor) FFrameColor = value;
}
void TNimbHint::SetFillMode(TFillType value) {
  if (value != FFillMode) FFillMode = value;
}
void TNimbHint::SetBackgroundKind(TBackgroundKind value) {
  if (value != FBackgroundKind) FBackgroundKind = value;
}
void TNimbHint::SetPicture(TPersistent* value) {
  FPicture->Assign(value);
}
void TNimbHint::SetSmooth(bool value) {
  if (value != FSmooth) FSmooth = value;
}

void Register() {
  RegisterClass(&TNimbHint::StaticClass());
  RegisterClass(&TNimbHintWindow::StaticClass());
}

}  // namespace nimbhint
