#include <cstring>
#include <vector>
#include "nimbhint/NimbHint.h"

namespace nimbhint {

using namespace vcl;

const TClassInfo& TNimbHintWindow::StaticClass() {
  static const TClassInfo info{"TNimbHintWindow", &THintWindow::StaticClass(),
                               [](TComponent* owner) -> TComponent* { return new TNimbHintWindow(owner); }, {}, {}, {}};
  return info;
}

// ---------------------------------------------------------------------------------------------
// Life.
//
// The window refers to the settings component and to its very Font object (FShapeFont), owning
// neither. A window that finds no settings, or whose settings go away, behaves as the standard
// hint window: its measuring, shape and painting.

TNimbHintWindow::TNimbHintWindow(TComponent* owner) : THintWindow(owner) {
  FSettings = FindSettings();
  if (FSettings) {
    FSettings->FreeNotification(this);
    FShapeFont = FSettings->Font();
    if (!IsTrueTypeFont(FShapeFont)) {
      // The text shapes need letter outlines; this rewrites the settings component's own font.
      FShapeFont->SetName("Arial");
      FShapeFont->SetStyle({fsBold});
      FShapeFont->SetSize(16);
    }
  }
  SetHint("TNimbHint");
}

TNimbHintWindow::~TNimbHintWindow() {
  FreeRegions();
  // The window system deletes the installed region when it is replaced by none.
  if (HandleAllocated()) gdi::SetWindowRgn(Handle(), nullptr, true);
  if (FSettings) FSettings->RemoveFreeNotification(this);
}

void TNimbHintWindow::Notification(TComponent* component, TOperation op) {
  THintWindow::Notification(component, op);
  if (op == TOperation::opRemove && component == FSettings) {
    FSettings = nullptr;
    FShapeFont = nullptr;
  }
}

TNimbHint* TNimbHintWindow::FindSettings() const {
  if (!Application) return nullptr;
  TCustomForm* form = Application->MainForm();
  if (!form) return nullptr;
  for (int i = 0; i < form->ComponentCount(); ++i) {
    TComponent* c = form->Components(i);
    if (Is<TNimbHint>(c)) return static_cast<TNimbHint*>(c);
  }
  return nullptr;
}

void TNimbHintWindow::CreateParams(TCreateParams& params) {
  THintWindow::CreateParams(params);
  // The outline comes from the window region alone.
  if (FSettings) params.Style &= ~gdi::WS_BORDER;
}

void TNimbHintWindow::FreeRegions() {
  for (gdi::HRGN* rgn : {&FShapeRgn, &FFrameRgn, &FShadowRgn}) {
    if (*rgn) {
      gdi::DeleteObject(*rgn);
      *rgn = nullptr;
    }
  }
}

bool TNimbHintWindow::IsTrueTypeFont(TFont* font) {
  Canvas().Font().Assign(font);
  gdi::TEXTMETRICA tm{};
  if (!gdi::GetTextMetricsA(Canvas().Handle(), &tm)) return false;
  return (tm.tmPitchAndFamily & gdi::TMPF_TRUETYPE) != 0;
}

gdi::SIZE TNimbHintWindow::MeasureText(const std::string& text) {
  const std::size_t n = std::min(text.size(), std::strlen(text.c_str()));
  gdi::SIZE extent{};
  gdi::GetTextExtentPoint32A(Canvas().Handle(), text.data(), int(n), &extent);
  return extent;
}

gdi::HRGN TNimbHintWindow::CopyRegion(gdi::HRGN rgn) {
  const gdi::DWORD size = gdi::GetRegionData(rgn, 0, nullptr);
  if (size == 0) return nullptr;
  std::vector<std::uint64_t> buffer((size + 7) / 8);  // RGNDATA is read through aligned fields
  auto* data = reinterpret_cast<gdi::RGNDATA*>(buffer.data());
  if (gdi::GetRegionData(rgn, size, data) == 0) return nullptr;
  return gdi::ExtCreateRegion(nullptr, size, data);
}

// ---------------------------------------------------------------------------------------------
// Activation.

void TNimbHintWindow::ActivateHint(TRect rect, const std::string& hint) {
  if (!FSettings) {
    THintWindow::ActivateHint(rect, hint);
    return;
  }
  TRect r = rect;
  FHintText = hint;
  r.Right += 6;
  r.Bottom += 4;
  FreeRegions();

  const TShapeKind kind = FSettings->ShapeKind();
  switch (kind) {
    case skEllipse:
    case skCircle:
    case skRectangle:
    case skRoundRectangle: {
      Canvas().Font().Assign(FSettings->Font());
      const gdi::SIZE extent = MeasureText(FHintText);
      SetWidth(extent.cx);
      SetHeight(extent.cy);
      r.Right += 6;
      r.Bottom += 6;
      UpdateBoundsRect(r);
      BuildGeometricRegions(kind, Width(), Height());
      Canvas().Font().SetSize(FSettings->Font()->Size() - 1);
      Repaint();
      break;
    }
    case skText:
    case skNotText: {
      Canvas().Font().Assign(FShapeFont);
      const gdi::SIZE extent = MeasureText(FHintText);
      SetWidth(extent.cx + 6);
      SetHeight(extent.cy + 6);
      BuildTextRegions(kind);
      break;
    }
  }

  if (gdi::SetWindowRgn(Handle(), FShapeRgn, true) != 0) FShapeRgn = nullptr;
  THintWindow::ActivateHint(r, hint);
}

void TNimbHintWindow::BuildGeometricRegions(TShapeKind kind, int w, int h) {
  if (kind == skCircle) {
    // Two lobes, each about two thirds of the width, overlapping in the middle third.
    const int a = w / 6;
    const int b = w / 2;
    FShapeRgn = gdi::CreateEllipticRgn(0, 0, b + a, h);
    FFrameRgn = gdi::CreateEllipticRgn(b - a, 0, w, h);
    gdi::CombineRgn(FShapeRgn, FShapeRgn, FFrameRgn, gdi::RGN_OR);
    gdi::DeleteObject(FFrameRgn);
    FFrameRgn = nullptr;
    FFrameRgn = CopyRegion(FShapeRgn);
    FShadowRgn = CopyRegion(FShapeRgn);
  } else {
    auto make = [&]() -> gdi::HRGN {
      switch (kind) {
        case skEllipse: return gdi::CreateEllipticRgn(0, 0, w, h);
        case skRectangle: return gdi::CreateRectRgn(0, 0, w, h);
        default: return gdi::CreateRoundRectRgn(0, 0, w, h, 25, 25);
      }
    };
    FShapeRgn = make();
    FFrameRgn = make();
    FShadowRgn = make();
  }
  // The shadow is the part of the shape moved 2 left and 2 down that lies outside the shape.
  gdi::OffsetRgn(FShadowRgn, -2, 2);
  gdi::CombineRgn(FShadowRgn, FShadowRgn, FShapeRgn, gdi::RGN_DIFF);
}

void TNimbHintWindow::BuildTextRegions(TShapeKind kind) {
  const gdi::HDC dc = Canvas().Handle();
  gdi::BeginPath(dc);
  // skNotText always adds the text's background rectangle, so the letters come out as holes in a
  // block from the very first hint; skText adds the letters alone.
  gdi::SetBkMode(dc, kind == skText ? gdi::TRANSPARENT : gdi::OPAQUE);
  gdi::TextOutA(dc, 0, 0, FHintText.data(), int(FHintText.size()));
  gdi::EndPath(dc);
  FShapeRgn = gdi::PathToRegion(dc);
  FFrameRgn = CopyRegion(FShapeRgn);
  FShadowRgn = CopyRegion(FShapeRgn);
  if (kind == skText) gdi::OffsetRgn(FShadowRgn, -2, 2);
}

// ---------------------------------------------------------------------------------------------
// Painting.

void TNimbHintWindow::Paint() {
  if (!FSettings) {
    THintWindow::Paint();
    return;
  }
  TCanvas& canvas = Canvas();
  const TShapeKind kind = FSettings->ShapeKind();
  const bool geometric = kind == skEllipse || kind == skCircle || kind == skRectangle || kind == skRoundRectangle;
  const bool text = kind == skText || kind == skNotText;
  if (!geometric && !text) return;

  if (geometric) FillGradUpDown(clGray, clGray, Width(), Height());
  canvas.Brush().SetColor(geometric ? FSettings->TextColor() : clBlack);
  gdi::HDC dc = canvas.Handle();
  gdi::FillRgn(dc, FShadowRgn, canvas.Brush().Handle());
  PaintBackground(Width(), Height());
  if (geometric) {
    // Nothing may re-apply a brush between here and the text, or the background turns opaque.
    gdi::SetBkMode(canvas.Handle(), gdi::TRANSPARENT);
    canvas.Font().SetColor(FSettings->TextColor());
    canvas.TextOut(8, 5, FHintText);
  }
  if (FSettings->HasFrame()) {
    canvas.Brush().SetColor(FSettings->FrameColor());
    dc = canvas.Handle();
    gdi::FrameRgn(dc, FFrameRgn, canvas.Brush().Handle(), 1, 1);
  }
}

namespace {
// MulDiv(a, b, C) for a constant positive divisor C: the 64-bit product divided with rounding to
// the nearest, halves away from zero, exactly as the platform's MulDiv does; the constant lets
// the compiler divide by multiplying. The results here always fit in 32 bits.
template <int C>
int MulDivBy(std::int64_t a, std::int64_t b) {
  const std::int64_t p = a * b;
  return int(p >= 0 ? (p + C / 2) / C : -((-p + C / 2) / C));
}

// A two-colour ramp: the start colour's channels and the signed differences to the end colour's.
// Both colours are resolved first, so system colours take their current RGB value.
struct Ramp {
  int r, g, b, dr, dg, db;
  Ramp(TColor from, TColor to) {
    const TColor s = ColorToRGB(from), e = ColorToRGB(to);
    r = GetRValue(s), g = GetGValue(s), b = GetBValue(s);
    dr = GetRValue(e) - r, dg = GetGValue(e) - g, db = GetBValue(e) - b;
  }
  // Step k of 255, each channel's share of its difference rounded as MulDiv rounds.
  TColor Rounded255(int k) const {
    return RGB(std::uint8_t(r + MulDivBy<255>(k, dr)), std::uint8_t(g + MulDivBy<255>(k, dg)),
               std::uint8_t(b + MulDivBy<255>(k, db)));
  }
  // Step k of n, truncated toward zero.
  TColor Truncated(int k, int n) const {
    return RGB(std::uint8_t(r + k * dr / n), std::uint8_t(g + k * dg / n), std::uint8_t(b + k * db / n));
  }
};
}  // namespace

void TNimbHintWindow::FillGradUpDown(TColor startColor, TColor endColor, int width, int height) {
  const Ramp ramp(startColor, endColor);
  TCanvas& canvas = Canvas();
  canvas.Pen().SetStyle(psSolid);
  canvas.Pen().SetMode(pmCopy);
  for (int k = 0; k <= 255; ++k) {
    canvas.Brush().SetColor(ramp.Rounded255(k));
    canvas.FillRect({0, MulDivBy<256>(k, height), width, MulDivBy<256>(k + 1, height)});
  }
}

void TNimbHintWindow::FillGradLeftRight(TColor startColor, TColor endColor, int width, int height) {
  const Ramp ramp(startColor, endColor);
  TCanvas& canvas = Canvas();
  canvas.Pen().SetStyle(psSolid);
  canvas.Pen().SetMode(pmCopy);
  if (width <= 0) return;  // a zero width would divide by zero: nothing to draw
  for (int k = 0; k <= width; ++k) {
    canvas.Brush().SetColor(ramp.Truncated(k, width));
    canvas.FillRect({k, 0, k + 1, height});
  }
}

// The diagonal painters resolve system colours like the other two; their steps run along
// width + height, one 45-degree line each.
void TNimbHintWindow::FillGradDiagonal1(TColor startColor, TColor endColor, int width, int height) {
  const int n = width + height;
  if (n <= 0) return;
  const Ramp ramp(startColor, endColor);
  TCanvas& canvas = Canvas();
  for (int k = 0; k <= n; ++k) {
    canvas.Pen().SetColor(ramp.Truncated(k, n));
    // From (k, 0) down to (0, k) inclusive: the line's excluded end point lies one step beyond,
    // so pixel column 0 takes the colour of its own step too.
    canvas.MoveTo(k, 0);
    canvas.LineTo(-1, k + 1);
  }
}

void TNimbHintWindow::FillGradDiagonal2(TColor startColor, TColor endColor, int width, int height) {
  const int n = width + height;
  if (n <= 0) return;
  const Ramp ramp(startColor, endColor);
  TCanvas& canvas = Canvas();
  for (int k = 0; k <= n; ++k) {
    canvas.Pen().SetColor(ramp.Truncated(k, n));
    canvas.MoveTo(0, height - k);
    canvas.LineTo(k, height);
  }
}

void TNimbHintWindow::PaintBackground(int width, int height) {
  switch (FSettings->BackgroundKind()) {
    case bkPicture: {
      TPicture* picture = FSettings->Picture();
      if (picture->Bitmap()->Empty()) {
        FSettings->FBackgroundKind = bkFill;
        return;
      }
      TGraphic* graphic = picture->Graphic();
      const int pw = graphic->Width(), ph = graphic->Height();
      if (pw <= 0 || ph <= 0) return;
      const int columns = width / pw, rows = height / ph;
      if (columns < 0) return;
      for (int c = 0; c <= columns; ++c)
        for (int r = 0; r <= rows; ++r) Canvas().Draw(c * pw, r * ph, graphic);
      break;
    }
    case bkFill: {
      const TColor s = FSettings->StartColor(), e = FSettings->EndColor();
      switch (FSettings->FillMode()) {
        case GradUpDown: FillGradUpDown(s, e, width, height); break;
        case GradLeftRight: FillGradLeftRight(s, e, width, height); break;
        case GradDiagonal1: FillGradDiagonal1(s, e, width, height); break;
        case GradDiagonal2: FillGradDiagonal2(s, e, width, height); break;
      }
      break;
    }
  }
}

}  // namespace nimbhint
