// TPanel: a container framed by bevels, with its caption in the middle.
#include <algorithm>

#include "nimbhint/vcl/stdctrls.h"
#include "stdctrls/stdctrls_internal.h"

namespace vcl {

using namespace stdctrls_detail;

namespace {

// Paints a container as nested frames, working inward from the client edge: border line, outer
// bevel, a gap of BorderWidth, then the inner bevel. Each frame shrinks the rectangle that the
// next one starts from, so the order of the calls in Paint is the order on screen. InnerRect adds
// up the same parts in numbers to place the caption. The setters ignore an unchanged value and
// otherwise ask for a repaint.
constexpr const char* kAlignmentNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};
constexpr const char* kBevelNames[] = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
constexpr const char* kBorderNames[] = {"bsNone", "bsSingle"};

// One bevel of `width` pixels; r shrinks by it.
void Bevel(TCanvas& c, TRect& r, TPanelBevel bevel, int width, TColor face) {
  // Each pass draws one ring and moves r inward, so a width of 3 gives three nested rings. bvSpace
  // draws in the face colour and so takes up room without showing, while bvNone takes no room.
  for (int i = 0; i < width && bevel != bvNone; ++i) {
    if (bevel == bvRaised)
      Frame3D(c, r, clBtnHighlight, clBtnShadow);
    else if (bevel == bvLowered)
      Frame3D(c, r, clBtnShadow, clBtnHighlight);
    else
      Frame3D(c, r, face, face);
  }
}

}  // namespace

const TClassInfo& TPanel::StaticClass() {
  using C = TPanel;
  static const TClassInfo info = MakeClassInfo(
      "TPanel", &TCustomControl::StaticClass(),
      [](TComponent* owner) -> TComponent* { return new TPanel(owner); },
      {
          WithDefault(EnumProp("Alignment", kAlignmentNames, &C::Alignment, &C::SetAlignment), taCenter),
          WithDefault(EnumProp("BevelInner", kBevelNames, &C::BevelInner, &C::SetBevelInner), bvNone),
          WithDefault(EnumProp("BevelOuter", kBevelNames, &C::BevelOuter, &C::SetBevelOuter), bvRaised),
          WithDefault(IntProp("BevelWidth", &C::BevelWidth, &C::SetBevelWidth), 1),
          WithDefault(IntProp("BorderWidth", &C::BorderWidth, &C::SetBorderWidth), 0),
          WithDefault(EnumProp("BorderStyle", kBorderNames, &C::BorderStyle, &C::SetBorderStyle), cbNone),
          StrProp("Caption", &C::Caption, &C::SetText),
          ParentColorProp(false),
      });
  return info;
}

TPanel::TPanel(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
  // Matches the default that StaticClass gives for ParentColor; keep the two in step.
  SetParentColor(false);
}

void TPanel::SetAlignment(TAlignment v) {
  if (v == alignment_) return;
  alignment_ = v;
  Invalidate();
}

void TPanel::SetBevelInner(TPanelBevel v) {
  if (v == bevelInner_) return;
  bevelInner_ = v;
  Invalidate();
}

void TPanel::SetBevelOuter(TPanelBevel v) {
  if (v == bevelOuter_) return;
  bevelOuter_ = v;
  Invalidate();
}

void TPanel::SetBevelWidth(int v) {
  // A bevel is switched off by its style, not by a width of 0. Clamping before the comparison
  // means that 0 on a panel of width 1 changes nothing.
  v = std::max(1, v);
  if (v == bevelWidth_) return;
  bevelWidth_ = v;
  Invalidate();
}

void TPanel::SetBorderWidth(int v) {
  // A negative width would make Inflate grow the rectangle outward instead of leaving a gap.
  v = std::max(0, v);
  if (v == borderWidth_) return;
  borderWidth_ = v;
  Invalidate();
}

void TPanel::SetBorderStyle(TControlBorder v) {
  if (v == borderStyle_) return;
  borderStyle_ = v;
  Invalidate();
}

TRect TPanel::InnerRect() const {
  // With no border, a raised outer bevel of 1, a border width of 4 and no inner bevel, the edge is
  // 5, which turns 185 by 41 into 175 by 31.
  const int edge = (borderStyle_ != cbNone ? 1 : 0) + (bevelOuter_ != bvNone ? bevelWidth_ : 0) +
                   borderWidth_ + (bevelInner_ != bvNone ? bevelWidth_ : 0);
  TRect r = Inflate(ClientRect(), -edge, -edge);
  // When the frames are wider than the panel the sides would cross: a width of 6 and an edge of 5
  // give left 5 and right 1. The rectangle is then collapsed to zero size.
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}

void TPanel::Paint() {
  TCanvas& c = Canvas();
  TRect r = ClientRect();
  FillSolid(c, r, Color());
  if (borderStyle_ != cbNone) Frame3D(c, r, clWindowFrame, clWindowFrame);
  Bevel(c, r, bevelOuter_, bevelWidth_, Color());
  r = Inflate(r, -borderWidth_, -borderWidth_);
  Bevel(c, r, bevelInner_, bevelWidth_, Color());
  if (Caption().empty()) return;
  c.Font().Assign(&Font());
  const gdi::UINT align = alignment_ == taCenter         ? gdi::DT_CENTER
                          : alignment_ == taRightJustify ? gdi::DT_RIGHT
                                                         : gdi::DT_LEFT;
  // Vertical centring in DrawText works for single-line text, so both flags are needed.
  DrawCaption(c, InnerRect(), Caption(), align | gdi::DT_VCENTER | gdi::DT_SINGLELINE, Enabled(),
              Font().Color());
}

}  // namespace vcl
