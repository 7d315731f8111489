// The common dialogs: font, colour and open-picture, each a real modal window made of the class
// library's own controls; Execute returns true only when the user confirms.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include "nimbhint/vcl/forms.h"
#include "nimbhint/vcl/graphics.h"

namespace vcl {

class TCommonDialog : public TComponent {
  NIMBHINT_DECLARE_CLASS(TCommonDialog)
 public:
  explicit TCommonDialog(TComponent* owner);
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool v) { ctl3D_ = v; }
  // Builds the dialog's form, runs it modally and takes the result over on confirm.
  virtual bool Execute() = 0;

 private:
  bool ctl3D_ = true;
};

// Answers a dialog while its modal window is up, instead of a person: a test or a scripted run
// works the dialog's form (choose, then confirm or cancel) through its named controls or through
// input on the desktop. The controls every dialog form has: "OkButton" and "CancelButton".
// TFontDialog: "FaceList" (TListBox), "SizeEdit" (TEdit), "BoldCheck", "ItalicCheck",
// "UnderlineCheck", "StrikeOutCheck" (TCheckBox), "Sample" (TLabel).
// TColorDialog: "BasicColor0".."BasicColor47" (the basic grid, clickable), "CustomEdit" (TEdit
// taking a colour as $BBGGRR or decimal), "ColorSample".
// TOpenPictureDialog: "FolderEdit" (TEdit, the folder shown), "FileList" (TListBox of folders,
// shown as "[name]", and files matching the filter), "FileNameEdit" (TEdit), "FilterList"
// (TListBox of filter entries), "Preview" (TImage).
// The responder runs once the dialog's window is shown, from the first message of the modal
// loop; a dialog it leaves open goes on with the loop as usual. OkButton's Click confirms only
// a valid choice (a size, a colour, an existing file); a loop that ends because no more input
// can come (a headless run with nothing left to do) cancels.
using TDialogResponder = std::function<void(TCommonDialog& dialog, TCustomForm& form)>;
void SetDialogResponder(TDialogResponder responder);  // empty: none
const TDialogResponder& DialogResponder();

class TFontDialog : public TCommonDialog {
  NIMBHINT_DECLARE_CLASS(TFontDialog)
 public:
  explicit TFontDialog(TComponent* owner);
  ~TFontDialog() override;
  TFont& Font() { return *font_; }
  void SetFont(TFont* f) { font_->Assign(f); }
  int MinFontSize() const { return minFontSize_; }
  void SetMinFontSize(int v) { minFontSize_ = v; }
  int MaxFontSize() const { return maxFontSize_; }
  void SetMaxFontSize(int v) { maxFontSize_ = v; }
  // Initialised from Font; on confirm Font takes the chosen name, size and style (its colour and
  // charset stay). A size outside MinFontSize..MaxFontSize (each when non-zero) is refused.
  bool Execute() override;

 private:
  std::unique_ptr<TFont> font_;
  int minFontSize_ = 0, maxFontSize_ = 0;
};

class TColorDialog : public TCommonDialog {
  NIMBHINT_DECLARE_CLASS(TColorDialog)
 public:
  explicit TColorDialog(TComponent* owner);
  TColor Color() const { return color_; }  // black at first
  void SetColor(TColor c) { color_ = c; }
  bool Execute() override;

 private:
  TColor color_ = clBlack;
};

class TOpenDialog : public TCommonDialog {
  NIMBHINT_DECLARE_CLASS(TOpenDialog)
 public:
  explicit TOpenDialog(TComponent* owner);
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& v) { fileName_ = v; }
  // "Description|*.ext;*.ext2|..." pairs; FilterIndex counts them from 1.
  const std::string& Filter() const { return filter_; }
  void SetFilter(const std::string& v) { filter_ = v; }
  int FilterIndex() const { return filterIndex_; }
  void SetFilterIndex(int v) { filterIndex_ = v; }
  const std::string& InitialDir() const { return initialDir_; }
  void SetInitialDir(const std::string& v) { initialDir_ = v; }
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& v) { title_ = v; }
  // Opens in InitialDir, else the folder of FileName, else the working directory. On confirm
  // FileName is the chosen file's full path and FilterIndex the filter in use.
  bool Execute() override;

 protected:
  virtual bool HasPreview() const { return false; }

 private:
  std::string fileName_, filter_, initialDir_, title_;
  int filterIndex_ = 1;
};

// The open dialog with a picture preview; its filter offers every picture kind the class library
// knows (bitmap, icon, enhanced metafile, metafile): GraphicFilter() at first.
class TOpenPictureDialog : public TOpenDialog {
  NIMBHINT_DECLARE_CLASS(TOpenPictureDialog)
 public:
  explicit TOpenPictureDialog(TComponent* owner);

 protected:
  bool HasPreview() const override { return true; }
};

}  // namespace vcl
