// The background painters as loops of single drawing calls: a FillRect per band or column, a
// 45-degree line per diagonal step, a Draw per tile. The window paints the same pixels with
// batched calls; these loops are the reference they are tested against, and the way taken where
// a batch declines.
#pragma once
#include "nimbhint/NimbHint.h"

namespace nimbhint::detail {

void FillGradUpDownByCalls(vcl::TCanvas& canvas, vcl::TColor startColor, vcl::TColor endColor, int width,
                           int height);
void FillGradLeftRightByCalls(vcl::TCanvas& canvas, vcl::TColor startColor, vcl::TColor endColor, int width,
                              int height);
void FillGradDiagonal1ByCalls(vcl::TCanvas& canvas, vcl::TColor startColor, vcl::TColor endColor, int width,
                              int height);
void FillGradDiagonal2ByCalls(vcl::TCanvas& canvas, vcl::TColor startColor, vcl::TColor endColor, int width,
                              int height);
// graphic at (c * w, r * h) for c < columns, r < rows, w x h its size.
void TileByCalls(vcl::TCanvas& canvas, vcl::TGraphic* graphic, int columns, int rows);

}  // namespace nimbhint::detail
