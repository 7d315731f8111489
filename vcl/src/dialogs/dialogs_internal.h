// What the common dialogs share: the modal form each one builds, its OK and Cancel buttons and
// the call of the dialog responder.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "nimbhint/vcl/application.h"
#include "nimbhint/vcl/dialogs.h"
#include "nimbhint/vcl/scaling.h"
#include "nimbhint/vcl/stdctrls.h"

namespace vcl::dialogs_detail {

// Posted to a dialog's form when it is shown; its handling calls the responder.
constexpr gdi::UINT CM_DIALOGRESPOND = CM_BASE + 0x100;

class TDialogForm : public TForm {
  NIMBHINT_DECLARE_CLASS(TDialogForm)
 public:
  // A bsDialog form centred over the main form, with OkButton (the default button) and
  // CancelButton (Escape) at the given places. Every size and place given to the form, to Add,
  // AddLabel and PlaceButtons is designed at 96 pixels per inch and scaled to the screen's.
  TDialogForm(TCommonDialog& dialog, const std::string& caption, int width, int height);

  // A control owned by the form and named, on parent.
  template <class T>
  T* Add(const char* name, TWinControl* parent, int left, int top, int width, int height) {
    auto* c = new T(this);
    if (name && *name) c->SetName(name);
    c->SetBounds(ScreenPixels(left), ScreenPixels(top), ScreenPixels(width), ScreenPixels(height));
    c->SetParent(parent);
    return c;
  }
  TLabel* AddLabel(const char* name, TWinControl* parent, int left, int top, int width,
                   const std::string& text);
  void PlaceButtons(int left, int top, int gapX, int gapY);
  TButton* OkButton() const { return ok_; }
  TButton* CancelButton() const { return cancel_; }

  // Runs when OkButton is clicked (or Enter reaches it): true confirms and ends the dialog.
  std::function<bool()> OnAccept;
  // Runs the form modally; true when it was confirmed.
  bool Run();

 protected:
  void DoShow() override;
  void WndProc(TMessage& msg) override;

 private:
  TCommonDialog& dialog_;
  TButton* ok_ = nullptr;
  TButton* cancel_ = nullptr;
  bool responded_ = false;
};

struct FormDeleter {
  void operator()(TDialogForm* f) const { Free(f); }
};
using DialogFormPtr = std::unique_ptr<TDialogForm, FormDeleter>;
DialogFormPtr MakeDialogForm(TCommonDialog& dialog, const std::string& caption, int width, int height);

std::string Trim(const std::string& s);
// A decimal integer, optionally signed, nothing else around it but blanks.
std::optional<long long> ParseInteger(const std::string& text);

}  // namespace vcl::dialogs_detail
