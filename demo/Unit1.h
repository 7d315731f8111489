// The demo's main form: buttons and radio groups that restyle the application's hints.
#pragma once
#include "nimbhint/NimbHint.h"
#include "nimbhint/vcl.h"

namespace demo {

using namespace vcl;
using nimbhint::TNimbHint;

class TForm1 : public TForm {
  NIMBHINT_DECLARE_CLASS(TForm1)
 public:
  explicit TForm1(TComponent* owner) : TForm(owner) {}

  // Bound by name to the components of the form description, in declaration order.
  TButton* Button5 = nullptr;
  TFontDialog* FontDialog1 = nullptr;
  TColorDialog* ColorDialog1 = nullptr;
  TButton* Button6 = nullptr;
  TRadioGroup* rgShapeKind = nullptr;
  TButton* Button7 = nullptr;
  TButton* Button8 = nullptr;
  TButton* Button9 = nullptr;
  TRadioGroup* rgBackgroundKind = nullptr;
  TRadioGroup* rgFillType = nullptr;
  TButton* btnPicture = nullptr;
  TImage* Image1 = nullptr;
  TOpenPictureDialog* OpenPictureDialog1 = nullptr;
  TButton* btnHasFrame = nullptr;
  TNimbHint* NimbH = nullptr;

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void FormDestroy(TObject* sender);
  void Button5Click(TObject* sender);
  void Button6Click(TObject* sender);
  void Button7Click(TObject* sender);
  void Button8Click(TObject* sender);
  void Button9Click(TObject* sender);
  void rgShapeKindClick(TObject* sender);
  void rgBackgroundKindClick(TObject* sender);
  void rgFillTypeClick(TObject* sender);
  void btnPictureClick(TObject* sender);
  void btnHasFrameClick(TObject* sender);

 private:
  // Shared by the four colour buttons: runs the colour dialog and writes a confirmed colour.
  void PickColor(void (TNimbHint::*write)(TColor));
};

extern TForm1* Form1;

// Registers the form description resource TFORM1 and the classes the demo needs.
void RegisterUnit1();

// The program entry: initialise, create the main form, run. Returns the exit status.
int RunProject1(bool smooth = false);

}  // namespace demo
