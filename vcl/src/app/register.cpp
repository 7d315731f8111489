// The class library's class registry at start-up: every class a form description may name.
// Component units add their own classes through their Register functions.
#include "nimbhint/vcl/application.h"
#include "nimbhint/vcl/classes.h"
#include "nimbhint/vcl/controls.h"
#include "nimbhint/vcl/dialogs.h"
#include "nimbhint/vcl/forms.h"
#include "nimbhint/vcl/graphics.h"
#include "nimbhint/vcl/pictures.h"
#include "nimbhint/vcl/stdctrls.h"

namespace vcl {

// Fills the class registry by passing the TClassInfo record of one library class after another to
// RegisterClass, after which FindClass and GetClass can resolve those names, ignoring ASCII case.
// The sequence is for reading only: RegisterClass does not look at a record's parent, and
// InheritsFrom follows parent pointers, not the registry. A record that is already registered is
// skipped, while a different record under a taken name raises EFilerError and leaves the calls
// after it undone.
void RegisterStandardClasses() {
  // Objects and components.
  RegisterClass(&TPersistent::StaticClass());
  // TPersistent and TComponent carry no factory, so GetClass finds them but CreateInstance on them
  // raises EInvalidOperation.
  RegisterClass(&TComponent::StaticClass());
  RegisterClass(&TStrings::StaticClass());
  RegisterClass(&TStringList::StaticClass());
  // The collection classes have no factory either; items are made by the ItemFactory given to
  // their TCollection.
  RegisterClass(&TCollection::StaticClass());
  RegisterClass(&TCollectionItem::StaticClass());
  // Graphics.
  RegisterClass(&TGraphicsObject::StaticClass());
  RegisterClass(&TFont::StaticClass());
  RegisterClass(&TSizeConstraints::StaticClass());
  RegisterClass(&TPen::StaticClass());
  RegisterClass(&TBrush::StaticClass());
  RegisterClass(&TCanvas::StaticClass());
  RegisterClass(&TGraphic::StaticClass());
  RegisterClass(&TBitmap::StaticClass());
  RegisterClass(&TIcon::StaticClass());
  RegisterClass(&TMetafile::StaticClass());
  RegisterClass(&TPicture::StaticClass());
  // Controls and forms.
  RegisterClass(&TControl::StaticClass());
  RegisterClass(&TWinControl::StaticClass());
  RegisterClass(&TControlCanvas::StaticClass());
  RegisterClass(&TGraphicControl::StaticClass());
  RegisterClass(&TCustomControl::StaticClass());
  RegisterClass(&TCustomForm::StaticClass());
  RegisterClass(&TForm::StaticClass());
  RegisterClass(&TControlScrollBar::StaticClass());
  // This record has a factory, so a hint window can also be made by name through CreateInstance.
  RegisterClass(&THintWindow::StaticClass());
  RegisterClass(&TScreen::StaticClass());
  RegisterClass(&TApplication::StaticClass());
  // Standard controls.
  RegisterClass(&TButton::StaticClass());
  RegisterClass(&TCheckBox::StaticClass());
  RegisterClass(&TRadioButton::StaticClass());
  RegisterClass(&TLabel::StaticClass());
  RegisterClass(&TEdit::StaticClass());
  RegisterClass(&TListBox::StaticClass());
  RegisterClass(&TGroupBox::StaticClass());
  RegisterClass(&TRadioGroup::StaticClass());
  RegisterClass(&TImage::StaticClass());
  RegisterClass(&TPanel::StaticClass());
  RegisterClass(&TBevel::StaticClass());
  RegisterClass(&TMemo::StaticClass());
  RegisterClass(&TStaticText::StaticClass());
  // Common dialogs.
  RegisterClass(&TCommonDialog::StaticClass());
  RegisterClass(&TFontDialog::StaticClass());
  RegisterClass(&TColorDialog::StaticClass());
  RegisterClass(&TOpenDialog::StaticClass());
  RegisterClass(&TOpenPictureDialog::StaticClass());
}

}  // namespace vcl
