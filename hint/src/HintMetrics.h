// The pixel measures of a styled hint, each as designed at 96 pixels per inch and scaled by the
// screen's density through vcl::ScalePixels, so that a hint at 192 is twice the hint at 96 and at
// 96 every pixel stays where it was. The frame is not among them: it stays one pixel wide.
#pragma once
#include <initializer_list>
#include "nimbhint/vcl/scaling.h"

namespace nimbhint {

struct THintMetrics {
  int GrowRight = 6;      // the incoming rectangle's first growth, right
  int GrowBottom = 4;     //   and bottom
  int GeometricGrow = 6;  // the geometric shapes' second growth, right and bottom (the 6 + 6)
  int TextShapeGrow = 6;  // the text shapes' size beyond the text extent
  int Corner = 25;        // the rounded rectangle's corner ellipse, width and height
  int ShadowLeft = 2;     // the shadow's offset to the left
  int ShadowDown = 2;     //   and down
  int TextLeft = 8;       // the geometric hints' text origin
  int TextTop = 5;

  // The measures at the screen's current density.
  static THintMetrics ForScreen() {
    THintMetrics m;
    for (int* v : {&m.GrowRight, &m.GrowBottom, &m.GeometricGrow, &m.TextShapeGrow, &m.Corner, &m.ShadowLeft,
                   &m.ShadowDown, &m.TextLeft, &m.TextTop})
      *v = vcl::ScreenPixels(*v);
    return m;
  }
};

}  // namespace nimbhint
