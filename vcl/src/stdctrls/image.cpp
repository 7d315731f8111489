// Images: a picture drawn at its own size, centred or stretched over the control.
#include "nimbhint/vcl/stdctrls.h"
#include "stdctrls/stdctrls_internal.h"

namespace vcl {

using namespace stdctrls_detail;

const TClassInfo& TImage::StaticClass() {
  static const TClassInfo info = [] {
    TClassInfo ci = MakeClassInfo("TImage", &TGraphicControl::StaticClass(),
                                  [](TComponent* owner) -> TComponent* { return new TImage(owner); });
    // An image paints no background of its own, so its colour is not worth storing.
    ci.props = {
        NotStored(ColorProp("Color", &TControl::Color, &TControl::SetColor)),
        WithDefault(BoolProp("Center", &TImage::Center, &TImage::SetCenter), 0),
        StoredWhen(ObjProp("Picture", TPropKind::Class, &TImage::Picture),
                   [](TObject* o) { return static_cast<TImage*>(o)->Picture().Graphic() != nullptr; }),
        WithDefault(BoolProp("Stretch", &TImage::Stretch, &TImage::SetStretch), 0),
    };
    return ci;
  }();
  return info;
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
  SetBounds(0, 0, 105, 105);
  // A new graphic, or a change inside the current one, reaches the control through this event and
  // repaints it.
  picture_->OnChange = TNotifyEvent([this](TObject*) { Invalidate(); });
}

TImage::~TImage() {
  Destroying();
  // The handler captures this control, so it is removed before the picture is torn down with the
  // members.
  picture_->OnChange = TNotifyEvent();
}

void TImage::SetStretch(bool v) {
  if (v == stretch_) return;
  stretch_ = v;
  Invalidate();
}

void TImage::SetCenter(bool v) {
  if (v == center_) return;
  center_ = v;
  Invalidate();
}

// An absent or empty graphic gives an empty rectangle. Stretch wins over Center, and the graphic
// then fills the client area without keeping its proportions.
TRect TImage::DestRect() const {
  const TGraphic* g = picture_->Graphic();
  if (!g || g->Empty()) return {};
  if (stretch_) return ClientRect();
  const int w = g->Width(), h = g->Height();
  if (center_) {
    // A graphic larger than the control gets a negative origin and loses about as much on each
    // side: 200 wide in 105 starts at -47.
    const int x = (Width() - w) / 2, y = (Height() - h) / 2;
    return {x, y, x + w, y + h};
  }
  return {0, 0, w, h};
}

void TImage::Paint() {
  TCanvas& c = Canvas();
  // While designing, a dashed outline keeps an image without a picture visible. It is drawn first,
  // so the graphic covers it where they meet.
  if (HasState(csDesigning)) {
    c.Pen().SetStyle(psDash);
    c.Pen().SetColor(clBlack);
    c.Brush().SetStyle(bsClear);
    c.Rectangle(ClientRect());
    c.Pen().SetStyle(psSolid);
  }
  TGraphic* g = picture_->Graphic();
  if (!g || g->Empty()) return;
  const TRect r = DestRect();
  // Stretching needs the whole rectangle; otherwise the corner is enough, as the graphic is drawn
  // at its own size.
  if (stretch_)
    c.StretchDraw(r, g);
  else
    c.Draw(r.Left, r.Top, g);
}

}  // namespace vcl
