// TBevel: a lowered or raised box, frame or line.
#include "nimbhint/vcl/stdctrls.h"
#include "stdctrls/stdctrls_internal.h"

namespace vcl {

using namespace stdctrls_detail;

namespace {

constexpr const char* kShapeNames[] = {"bsBox",      "bsFrame",     "bsTopLine", "bsBottomLine",
                                       "bsLeftLine", "bsRightLine", "bsSpacer"};
constexpr const char* kStyleNames[] = {"bsLowered", "bsRaised"};

}  // namespace

const TClassInfo& TBevel::StaticClass() {
  static const TClassInfo info = MakeClassInfo(
      "TBevel", &TGraphicControl::StaticClass(),
      [](TComponent* owner) -> TComponent* { return new TBevel(owner); },
      {
          WithDefault(EnumProp("Shape", kShapeNames, &TBevel::Shape, &TBevel::SetShape), bsBox),
          WithDefault(EnumProp("Style", kStyleNames, &TBevel::Style, &TBevel::SetStyle), bsLowered),
      });
  return info;
}

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape v) {
  if (v == shape_) return;
  shape_ = v;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle v) {
  if (v == style_) return;
  style_ = v;
  Invalidate();
}

// Draws the shape from two colours that swap with the style. For a raised bevel dark is therefore
// the highlight colour and light the shadow, and the shapes below need no case for the style.
void TBevel::Paint() {
  TCanvas& c = Canvas();
  const TColor dark = style_ == bsLowered ? clBtnShadow : clBtnHighlight;
  const TColor light = style_ == bsLowered ? clBtnHighlight : clBtnShadow;
  const int w = Width(), h = Height();
  switch (shape_) {
    case bsBox: {
      TRect r = ClientRect();
      Frame3D(c, r, dark, light);
      break;
    }
    case bsFrame: {
      // Etched: a dark frame with a light one a pixel right and down.
      c.Brush().SetColor(light);
      // The two frames overlap, and the second one wins where they cross, so the light frame has
      // to come first. At 50 by 50 it spans 1 to 50 and the dark one 0 to 49.
      c.FrameRect({1, 1, w, h});
      c.Brush().SetColor(dark);
      c.FrameRect({0, 0, w - 1, h - 1});
      break;
    }
    case bsTopLine:
      // A line is two strips one pixel thick, dark above light, or dark left of light for the
      // vertical ones.
      FillSolid(c, {0, 0, w, 1}, dark);
      FillSolid(c, {0, 1, w, 2}, light);
      break;
    case bsBottomLine:
      // Measured from the lower edge: with a height of 50 the dark strip is row 48 and the light
      // one row 49.
      FillSolid(c, {0, h - 2, w, h - 1}, dark);
      FillSolid(c, {0, h - 1, w, h}, light);
      break;
    case bsLeftLine:
      FillSolid(c, {0, 0, 1, h}, dark);
      FillSolid(c, {1, 0, 2, h}, light);
      break;
    case bsRightLine:
      // The same from the right edge, so a width of 50 uses columns 48 and 49.
      FillSolid(c, {w - 2, 0, w - 1, h}, dark);
      FillSolid(c, {w - 1, 0, w, h}, light);
      break;
    case bsSpacer:
      // A spacer takes up room in the layout and paints nothing.
      break;
  }
}

}  // namespace vcl
