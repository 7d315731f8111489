// TStaticText: a caption in a window of its own.
#include <algorithm>

#include "nimbhint/vcl/stdctrls.h"
#include "stdctrls/stdctrls_internal.h"

namespace vcl {

using namespace stdctrls_detail;

namespace {

// Shows a one-line caption, underlines its accelerator character and, with AutoSize on, fits the
// window to the text. Shown turns the stored caption into the visible string, and both Fit and
// Paint use it, so the measured text is the drawn text. Changes to the text, font, border or
// accelerator option run Fit. Fit does nothing while a form loads, and Loaded makes up for that
// once the properties are in.
constexpr const char* kAlignmentNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};
constexpr const char* kBorderNames[] = {"sbsNone", "sbsSingle", "sbsSunken"};

// The room Fit reserves on each side of the text; styles other than none and single take 2 pixels.
int BorderOf(TControlBorder b) {
  return b == cbNone ? 0 : b == cbSingle ? 1 : 2;
}

}  // namespace

const TClassInfo& TStaticText::StaticClass() {
  using C = TStaticText;
  static const TClassInfo info = MakeClassInfo(
      "TStaticText", &TCustomControl::StaticClass(),
      [](TComponent* owner) -> TComponent* { return new TStaticText(owner); },
      {
          WithDefault(EnumProp("Alignment", kAlignmentNames, &C::Alignment, &C::SetAlignment), taLeftJustify),
          WithDefault(BoolProp("AutoSize", &C::AutoSize, &C::SetAutoSize), 1),
          WithDefault(EnumProp("BorderStyle", kBorderNames, &C::BorderStyle, &C::SetBorderStyle), cbNone),
          StrProp("Caption", &C::Caption, &C::SetText),
          ParentColorProp(true),
          WithDefault(BoolProp("ShowAccelChar", &C::ShowAccelChar, &C::SetShowAccelChar), 1),
      });
  return info;
}

TStaticText::TStaticText(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 65, 17);
  SetParentColor(true);
}

void TStaticText::SetAlignment(TAlignment v) {
  if (v == alignment_) return;
  alignment_ = v;
  Invalidate();
}

void TStaticText::SetAutoSize(bool v) {
  if (v == autoSize_) return;
  autoSize_ = v;
  // Turning the option on resizes at once; turning it off leaves the present size, as Fit then
  // returns early.
  Fit();
}

void TStaticText::SetBorderStyle(TControlBorder v) {
  if (v == borderStyle_) return;
  borderStyle_ = v;
  Fit();
  // Fit may leave the bounds alone, for instance with AutoSize off, so the new border needs its
  // own repaint.
  Invalidate();
}

void TStaticText::SetShowAccelChar(bool v) {
  if (v == showAccelChar_) return;
  showAccelChar_ = v;
  Fit();
  Invalidate();
}

void TStaticText::Loaded() {
  // The base class finishes first, so that Fit no longer sees the loading state and can measure.
  TCustomControl::Loaded();
  Fit();
}

void TStaticText::TextChanged() {
  Fit();
  Invalidate();
}

void TStaticText::FontChanged() {
  TCustomControl::FontChanged();
  Fit();
}

// The caption as shown: an & marks the next character as the accelerator and is not shown
// itself ("&&" shows one); accel is the index of that character in the result, or npos.
std::string TStaticText::Shown(std::size_t& accel) const {
  accel = std::string::npos;
  const std::string& caption = Caption();
  if (!showAccelChar_) return caption;
  std::string shown;
  for (std::size_t k = 0; k < caption.size(); ++k) {
    // "Save && &Exit" becomes "Save & Exit" with accel 7. An & at the very end has nothing to mark
    // and is kept as a character.
    if (caption[k] == '&' && k + 1 < caption.size()) {
      ++k;
      // The first marked character wins; later marks are removed from the text but not underlined.
      // The size is read before the character is appended, so it is that character's index.
      if (caption[k] != '&' && accel == std::string::npos) accel = shown.size();
    }
    shown += caption[k];
  }
  return shown;
}

// Sized to the caption on one line, the border included.
void TStaticText::Fit() {
  if (!autoSize_ || HasState(csLoading) || HasState(csDestroying)) return;
  std::size_t accel = 0;
  const std::string shown = Shown(accel);
  const int edge = 2 * BorderOf(borderStyle_);
  // The position stays and the size follows the text: 60 by 13 pixels with a sunken border becomes
  // 64 by 17.
  SetBounds(Left(), Top(), FontTextWidth(Font(), shown) + edge, FontCellHeight(Font()) + edge);
}

void TStaticText::Paint() {
  TCanvas& c = Canvas();
  TRect r = ClientRect();
  FillSolid(c, r, Color());
  if (borderStyle_ == cbSingle) Frame3D(c, r, clWindowFrame, clWindowFrame);
  if (borderStyle_ == cbSunken) Frame3D(c, r, clBtnShadow, clBtnHighlight);
  c.Font().Assign(&Font());
  std::size_t accel = 0;
  const std::string shown = Shown(accel);
  const gdi::UINT align = alignment_ == taCenter         ? gdi::DT_CENTER
                          : alignment_ == taRightJustify ? gdi::DT_RIGHT
                                                         : gdi::DT_LEFT;
  // Shown has already resolved the marks, so an & left in the string is plain text and DrawText
  // must not read it as a prefix.
  DrawCaption(c, r, shown, align | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX, Enabled(), Font().Color());
  if (accel == std::string::npos) return;
  // The accelerator is underlined below the text's ascent.
  const int total = c.TextWidth(shown);
  // The underline is drawn by hand, so the start of the text is worked out again to match the
  // alignment flag: text 40 wide centred in 0 to 100 starts at 30.
  const int left = alignment_ == taCenter         ? r.Left + (r.Width() - total) / 2
                   : alignment_ == taRightJustify ? r.Right - total
                                                  : r.Left;
  // The width of the text before the accelerator gives the start of the line, and the character's
  // own width gives its length.
  const int x = left + c.TextWidth(shown.substr(0, accel));
  const int w = c.TextWidth(shown.substr(accel, 1));
  const int y = r.Top + c.TextHeight("Wg") - 1;
  FillSolid(c, {x, y, x + w, y + 1}, Enabled() ? Font().Color() : clGrayText);
}

}  // namespace vcl
