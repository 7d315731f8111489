#include "nimbhint/NimbHint.h"

namespace nimbhint {

using namespace vcl;

namespace {
constexpr const char* kShapeKindNames[] = {"skEllipse", "skCircle", "skRectangle", "skRoundRectangle", "skText", "skNotText"};
constexpr const char* kBackgroundKindNames[] = {"bkPicture", "bkFill"};
constexpr const char* kFillTypeNames[] = {"GradUpDown", "GradLeftRight", "GradDiagonal1", "GradDiagonal2"};

TNimbHint* Self(TObject* o) { return static_cast<TNimbHint*>(o); }

TPropInfo ColorProp(const char* name, TColor (TNimbHint::*get)() const, void (TNimbHint::*set)(TColor)) {
  TPropInfo p{name, TPropKind::Color};
  p.getOrd = [get](TObject* o) -> std::int64_t { return (Self(o)->*get)(); };
  p.setOrd = [set](TObject* o, std::int64_t v) { (Self(o)->*set)(TColor(v)); };
  return p;
}
TPropInfo BoolProp(const char* name, bool (TNimbHint::*get)() const, void (TNimbHint::*set)(bool)) {
  TPropInfo p{name, TPropKind::Boolean};
  p.getOrd = [get](TObject* o) -> std::int64_t { return (Self(o)->*get)() ? 1 : 0; };
  p.setOrd = [set](TObject* o, std::int64_t v) { (Self(o)->*set)(v != 0); };
  return p;
}
template <class E>
TPropInfo EnumProp(const char* name, std::span<const char* const> names, E (TNimbHint::*get)() const,
                   void (TNimbHint::*set)(E)) {
  TPropInfo p{name, TPropKind::Enum, names};
  p.getOrd = [get](TObject* o) -> std::int64_t { return (Self(o)->*get)(); };
  p.setOrd = [set](TObject* o, std::int64_t v) { (Self(o)->*set)(E(std::uint8_t(v))); };
  return p;
}
}  // namespace

std::span<const char* const> ShapeKindNames() { return kShapeKindNames; }
std::span<const char* const> BackgroundKindNames() { return kBackgroundKindNames; }
std::span<const char* const> FillTypeNames() { return kFillTypeNames; }

const TClassInfo& TNimbHint::StaticClass() {
  static const TClassInfo info = [] {
    TClassInfo c{"TNimbHint", &TComponent::StaticClass(),
                 [](TComponent* owner) -> TComponent* { return new TNimbHint(owner); }, {}, {}, {}};
    // Type-information order: FillMode comes before BackgroundKind. No property declares a
    // default, so a stored form always holds all nine ordinal ones.
    TPropInfo font{"Font", TPropKind::Class};
    font.getObj = [](TObject* o) -> TPersistent* { return Self(o)->Font(); };
    c.props.push_back(font);
    c.props.push_back(ColorProp("TextColor", &TNimbHint::TextColor, &TNimbHint::SetTextColor));
    c.props.push_back(BoolProp("Enabled", &TNimbHint::Enabled, &TNimbHint::SetEnabled));
    c.props.push_back(BoolProp("HasFrame", &TNimbHint::HasFrame, &TNimbHint::SetHasFrame));
    c.props.push_back(EnumProp("ShapeKind", ShapeKindNames(), &TNimbHint::ShapeKind, &TNimbHint::SetShapeKind));
    c.props.push_back(ColorProp("StartColor", &TNimbHint::StartColor, &TNimbHint::SetStartColor));
    c.props.push_back(ColorProp("EndColor", &TNimbHint::EndColor, &TNimbHint::SetEndColor));
    c.props.push_back(ColorProp("FrameColor", &TNimbHint::FrameColor, &TNimbHint::SetFrameColor));
    c.props.push_back(EnumProp("FillMode", FillTypeNames(), &TNimbHint::FillMode, &TNimbHint::SetFillMode));
    c.props.push_back(
        EnumProp("BackgroundKind", BackgroundKindNames(), &TNimbHint::BackgroundKind, &TNimbHint::SetBackgroundKind));
    TPropInfo picture{"Picture", TPropKind::Class};
    picture.getObj = [](TObject* o) -> TPersistent* { return Self(o)->Picture(); };
    picture.stored = [](TObject* o) { return Self(o)->Picture()->Graphic() != nullptr; };
    c.props.push_back(picture);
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

void TNimbHint::SetFont(TFont* value) { FFont->Assign(value); }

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
void TNimbHint::SetPicture(TPersistent* value) { FPicture->Assign(value); }

void Register() {
  RegisterClass(&TNimbHint::StaticClass());
  RegisterClass(&TNimbHintWindow::StaticClass());
}

}  // namespace nimbhint
