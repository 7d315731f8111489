// What the standard controls and the common dialogs share: the classic 3-D drawing, text
// measurement without a window, and small builders for property tables.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "nimbhint/vcl/classes.h"
#include "nimbhint/vcl/graphics.h"
#include "nimbhint/vcl/published.h"
#include "nimbhint/vcl/scaling.h"

namespace vcl::stdctrls_detail {

// The top and left edges of r in topLeft, the bottom and right edges in bottomRight, one pixel
// wide at 96 pixels per inch and scaled with the screen (ScreenPixels(1)); r shrinks by as much
// on every side.
void Frame3D(TCanvas& canvas, TRect& r, TColor topLeft, TColor bottomRight);
// Double edges (two pixels at 96): raised as a button, sunken as an edit, a list or a check box.
void RaisedEdge(TCanvas& canvas, TRect& r);
void SunkenEdge(TCanvas& canvas, TRect& r);
void FillSolid(TCanvas& canvas, const TRect& r, TColor color);
// Text in r with DrawText format flags, in the canvas font; disabled text is embossed in
// clBtnHighlight under clGrayText. The brush is left clear.
void DrawCaption(TCanvas& canvas, TRect r, const std::string& text, gdi::UINT format, bool enabled,
                 TColor color);
// The rectangle DrawCaption would cover (DT_CALCRECT), at r's top-left.
TRect CaptionExtent(TCanvas& canvas, const TRect& r, const std::string& text, gdi::UINT format);
// The cell height of a font (ascent plus descent), measured on a memory DC; for layout before a
// control has a window.
int FontCellHeight(TFont& font);
int FontTextWidth(TFont& font, const std::string& text);

inline TRect Inflate(TRect r, int dx, int dy) {
  return {r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy};
}

// A class's type information with its own published properties.
inline TClassInfo MakeClassInfo(const char* name, TClass parent, TComponent* (*factory)(TComponent*),
                                std::vector<TPropInfo> props = {}) {
  return TClassInfo{name, parent, factory, std::move(props), {}, {}};
}

// Properties several standard controls publish, with their own defaults.
using namespace published;
TPropInfo ParentColorProp(bool defaultValue);
TPropInfo TabStopProp(bool defaultValue);

}  // namespace vcl::stdctrls_detail
