#include "nimbhint/vcl/scaling.h"
#include "nimbhint/vcl/application.h"
#include "nimbhint/vcl/forms.h"

namespace vcl {

int ScalePixels(int pixels, int pixelsPerInch) {
  return pixelsPerInch == kDesignPixelsPerInch ? pixels
                                               : gdi::MulDiv(pixels, pixelsPerInch, kDesignPixelsPerInch);
}

int ScreenPixels(int pixels) {
  return ScalePixels(pixels, Screen ? Screen->PixelsPerInch() : kDesignPixelsPerInch);
}

namespace {

// The limits before the bounds, so that the old limits do not hold the scaled bounds back; quietly,
// so that the new limits do not act on the bounds not yet scaled.
void ScaleConstraints(TSizeConstraints& c, int m, int d) {
  TSizeConstraints scaled;
  scaled.SetMinWidth(gdi::MulDiv(c.MinWidth(), m, d));
  scaled.SetMinHeight(gdi::MulDiv(c.MinHeight(), m, d));
  scaled.SetMaxWidth(gdi::MulDiv(c.MaxWidth(), m, d));
  scaled.SetMaxHeight(gdi::MulDiv(c.MaxHeight(), m, d));
  TNotifyEvent changed = std::move(c.OnChange);
  c.OnChange = {};
  c.Assign(&scaled);
  c.OnChange = std::move(changed);
}

void ScaleFont(TFont& font, int m, int d) {
  font.SetHeight(gdi::MulDiv(font.Height(), m, d));
}

// Every font a component publishes (a settings component's Font, a dialog's Font).
void ScalePublishedFonts(TComponent& c, int m, int d) {
  for (const TPropInfo* p : c.ClassType()->AllProps())
    if (p->kind == TPropKind::Class && p->getObj)
      if (auto* font = dynamic_cast<TFont*>(p->getObj(&c))) ScaleFont(*font, m, d);
}

}  // namespace

void ScaleFormToScreen(TCustomForm& form) {
  const int m = Screen ? Screen->PixelsPerInch() : kDesignPixelsPerInch;
  const int d = form.PixelsPerInch();
  if (!form.Scaled() || d <= 0 || d == m) return;
  auto scale = [&](int v) { return gdi::MulDiv(v, m, d); };
  ScaleConstraints(form.Constraints(), m, d);
  form.SetBounds(form.Left(), form.Top(), scale(form.Width()), scale(form.Height()));
  // The form's font first: controls that take their parent's font follow it by themselves.
  ScaleFont(form.Font(), m, d);
  for (int i = 0; i < form.ComponentCount(); ++i) {
    TComponent* c = form.Components(i);
    if (auto* control = dynamic_cast<TControl*>(c)) {
      ScaleConstraints(control->Constraints(), m, d);
      control->SetBounds(scale(control->Left()), scale(control->Top()), scale(control->Width()),
                         scale(control->Height()));
      if (!control->ParentFont()) ScaleFont(control->Font(), m, d);
    } else {
      ScalePublishedFonts(*c, m, d);
    }
  }
  form.SetTextHeight(scale(form.TextHeight()));
  form.SetPixelsPerInch(m);
}

}  // namespace vcl
