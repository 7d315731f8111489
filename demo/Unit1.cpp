/*
 * Turns clicks on the main form into property writes on the form's TNimbHint, and holds the class
 * information through which a form description reaches those handlers and fields by name.
 * RegisterUnit1 supplies the class and the description, and RunProject1 does not call it, so it
 * has to run before RunProject1 creates the form. From then on control comes in through the
 * handlers, which act on the bound fields; most of them do nothing while NimbH is null.
 */
#include "Unit1.h"
#include <memory>

namespace demo {

TForm1* Form1 = nullptr;

extern const char* const kUnit1Dfm;  // Unit1.dfm, linked in by the build

namespace {
// The handler is a template argument, so each instance has one common signature and fits the name
// table below. The cast is unchecked: self must be a TForm1.
template <auto Handler>
void Invoke(TObject* self, TObject* sender) {
  (static_cast<TForm1*>(self)->*Handler)(sender);
}
// Stores a component in the field of its name. A value of another class, say a TButton arriving
// for NimbH, leaves the field null instead of holding a pointer of the wrong type.
template <class T, T* TForm1::*Field>
void Bind(TObject* self, TComponent* value) {
  static_cast<TForm1*>(self)->*Field = Is<T>(value) ? static_cast<T*>(value) : nullptr;
}
}  // namespace

// Built on the first call and shared afterwards. The strings are what a description is matched
// against, so a new handler or component needs its entry here as well as its declaration in the
// header.
const TClassInfo& TForm1::StaticClass() {
  static const TClassInfo info{
      "TForm1",
      &TForm::StaticClass(),
      [](TComponent* owner) -> TComponent* { return new TForm1(owner); },
      {},
      {
          {"FormCreate", &Invoke<&TForm1::FormCreate>},
          {"FormShow", &Invoke<&TForm1::FormShow>},
          {"FormDestroy", &Invoke<&TForm1::FormDestroy>},
          {"Button5Click", &Invoke<&TForm1::Button5Click>},
          {"Button6Click", &Invoke<&TForm1::Button6Click>},
          {"Button7Click", &Invoke<&TForm1::Button7Click>},
          {"Button8Click", &Invoke<&TForm1::Button8Click>},
          {"Button9Click", &Invoke<&TForm1::Button9Click>},
          {"rgShapeKindClick", &Invoke<&TForm1::rgShapeKindClick>},
          {"rgBackgroundKindClick", &Invoke<&TForm1::rgBackgroundKindClick>},
          {"rgFillTypeClick", &Invoke<&TForm1::rgFillTypeClick>},
          {"btnPictureClick", &Invoke<&TForm1::btnPictureClick>},
          {"btnHasFrameClick", &Invoke<&TForm1::btnHasFrameClick>},
      },
      {
          {"Button5", &Bind<TButton, &TForm1::Button5>},
          {"FontDialog1", &Bind<TFontDialog, &TForm1::FontDialog1>},
          {"ColorDialog1", &Bind<TColorDialog, &TForm1::ColorDialog1>},
          {"Button6", &Bind<TButton, &TForm1::Button6>},
          {"rgShapeKind", &Bind<TRadioGroup, &TForm1::rgShapeKind>},
          {"Button7", &Bind<TButton, &TForm1::Button7>},
          {"Button8", &Bind<TButton, &TForm1::Button8>},
          {"Button9", &Bind<TButton, &TForm1::Button9>},
          {"rgBackgroundKind", &Bind<TRadioGroup, &TForm1::rgBackgroundKind>},
          {"rgFillType", &Bind<TRadioGroup, &TForm1::rgFillType>},
          {"btnPicture", &Bind<TButton, &TForm1::btnPicture>},
          {"Image1", &Bind<TImage, &TForm1::Image1>},
          {"OpenPictureDialog1", &Bind<TOpenPictureDialog, &TForm1::OpenPictureDialog1>},
          {"btnHasFrame", &Bind<TButton, &TForm1::btnHasFrame>},
          {"NimbH", &Bind<TNimbHint, &TForm1::NimbH>},
      }};
  return info;
}

// Needs Button5, Button6 and rgShapeKind bound already, as it uses them at once.
void TForm1::FormCreate(TObject*) {
  Button5->SetShowHint(true);
  Button6->SetShowHint(true);
  rgShapeKind->SetShowHint(true);
  // A picture background without a picture falls back to the fill: the group shows what the
  // settings now hold.
  if (NimbH)
    NimbH->OnBackgroundKindChange = TNotifyEvent([this](TObject*) {
      // The event fires long after the test outside, so the field is tested again.
      if (NimbH) rgBackgroundKind->SetItemIndex(int(NimbH->BackgroundKind()));
    });
}

void TForm1::FormShow(TObject*) { NimbH->SetEnabled(true); }

// Empty, but listed in the class table, so a description that names it still finds a method.
void TForm1::FormDestroy(TObject*) {}

void TForm1::Button5Click(TObject*) {
  // A cancelled dialog leaves the settings' font as it was.
  if (!FontDialog1->Execute()) return;
  if (NimbH) NimbH->SetFont(&FontDialog1->Font());
}

// The member pointer selects the property to write. Without a NimbH the dialog does not open, and
// a cancelled dialog leaves the colour as it was.
void TForm1::PickColor(void (TNimbHint::*write)(TColor)) {
  if (!NimbH) return;
  if (!ColorDialog1->Execute()) return;
  (NimbH->*write)(ColorDialog1->Color());
}

void TForm1::Button6Click(TObject*) { PickColor(&TNimbHint::SetTextColor); }
void TForm1::Button7Click(TObject*) { PickColor(&TNimbHint::SetStartColor); }
void TForm1::Button8Click(TObject*) { PickColor(&TNimbHint::SetEndColor); }
void TForm1::Button9Click(TObject*) { PickColor(&TNimbHint::SetFrameColor); }

// The groups list their enumeration's identifiers in ordinal order; the low byte of the index is
// the ordinal.
void TForm1::rgShapeKindClick(TObject*) {
  if (NimbH) NimbH->SetShapeKind(nimbhint::TShapeKind(std::uint8_t(rgShapeKind->ItemIndex())));
}
void TForm1::rgBackgroundKindClick(TObject*) {
  if (NimbH) NimbH->SetBackgroundKind(nimbhint::TBackgroundKind(std::uint8_t(rgBackgroundKind->ItemIndex())));
}
void TForm1::rgFillTypeClick(TObject*) {
  if (NimbH) NimbH->SetFillMode(nimbhint::TFillType(std::uint8_t(rgFillType->ItemIndex())));
}

void TForm1::btnPictureClick(TObject*) {
  if (!NimbH) return;
  if (!OpenPictureDialog1->Execute()) return;
  // The bitmap is a temporary, freed on return. Loading it before the Assign means that a load
  // that throws leaves the current picture in place.
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->LoadFromFile(OpenPictureDialog1->FileName());
  NimbH->Picture()->Assign(bitmap.get());
}

void TForm1::btnHasFrameClick(TObject*) {
  if (NimbH) NimbH->SetHasFrame(!NimbH->HasFrame());
}

void RegisterUnit1() {
  nimbhint::Register();
  RegisterClass(&TForm1::StaticClass());
  RegisterFormResource("TFORM1", kUnit1Dfm);
}

int RunProject1(bool smooth) {
  Application->Initialize();
  Application->CreateForm(Form1);
  // CreateForm has filled Form1 through its argument by now. Smoothing must be set before Run,
  // which returns only when the program ends.
  if (smooth && Form1->NimbH) Form1->NimbH->SetSmooth(true);  // the stored form stays as it is
  Application->Run();
  return 0;
}

}  // namespace demo
