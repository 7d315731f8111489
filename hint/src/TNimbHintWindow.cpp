// The styled hint window: its life beside the settings component, activation (size and shape
// from the shape table), and painting (shadow, background from the fill table, text, frame).
#include <cstring>
#include <typeinfo>
#include "HintMetrics.h"
#include "SmoothHint.h"
#include "kinds.h"
#include "painters_by_calls.h"

namespace nimbhint {

using namespace vcl;

const TClassInfo& TNimbHintWindow::StaticClass() {
  static const TClassInfo info{"TNimbHintWindow",
                               &THintWindow::StaticClass(),
                               [](TComponent* owner) -> TComponent* { return new TNimbHintWindow(owner); },
                               {},
                               {},
                               {}};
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
    FSmooth = std::make_unique<SmoothHint>(*this);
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
    if (FSmooth) FSmooth->SettingsGone();  // before the window is made again
    BecomeStandard();
  }
}

// Undoes what styled hints left behind, so that the next hint is a standard window's, pixel for
// pixel: the shape installed as window region (which would clip it), the missing border, the
// regions, and the canvas brush and font the styled painting changed.
void TNimbHintWindow::BecomeStandard() {
  FreeRegions();
  TBrush clear;
  clear.SetStyle(bsClear);
  Canvas().Brush().Assign(&clear);
  if (Screen) Canvas().Font().Assign(&Screen->HintFont());
  if (!HandleAllocated()) return;
  gdi::SetWindowRgn(Handle(), nullptr, true);
  RecreateWnd();  // CreateParams, now without settings, puts WS_BORDER back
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
  if (FSmooth && FSmooth->Layered()) params.ExStyle |= gdi::WS_EX_LAYERED;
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

void TNimbHintWindow::AdoptRegions(const HintRegions& regions) {
  FShapeRgn = regions.shape;
  FFrameRgn = regions.frame;
  FShadowRgn = regions.shadow;
}

// ---------------------------------------------------------------------------------------------
// Activation.

void TNimbHintWindow::ActivateHint(TRect rect, const std::string& hint) {
  if (!FSettings) {
    THintWindow::ActivateHint(rect, hint);
    return;
  }
  const THintMetrics m = THintMetrics::ForScreen();
  FSmooth->BeginActivation();
  TRect r = rect;
  FHintText = hint;
  r.Right += m.GrowRight;
  r.Bottom += m.GrowBottom;
  FreeRegions();

  const ShapeKindRow* shape = FindShapeKind(FSettings->ShapeKind());
  if (shape) {
    if (shape->fromText) {
      Canvas().Font().Assign(FShapeFont);
      const gdi::SIZE extent = MeasureText(FHintText);
      SetWidth(extent.cx + m.TextShapeGrow);
      SetHeight(extent.cy + m.TextShapeGrow);
      AdoptRegions(shape->build({Canvas(), FHintText, Width(), Height()}));
    } else {
      Canvas().Font().Assign(FSettings->Font());
      const gdi::SIZE extent = MeasureText(FHintText);
      SetWidth(extent.cx);
      SetHeight(extent.cy);
      r.Right += m.GeometricGrow;
      r.Bottom += m.GeometricGrow;
      UpdateBoundsRect(r);
      AdoptRegions(shape->build({Canvas(), FHintText, Width(), Height()}));
      Canvas().Font().SetSize(FSettings->Font()->Size() - 1);
      Repaint();
    }
  }

  FSmooth->Place(shape, FShapeRgn, r);
  if (gdi::SetWindowRgn(Handle(), FShapeRgn, true) != 0) FShapeRgn = nullptr;
  THintWindow::ActivateHint(r, hint);
}

// ---------------------------------------------------------------------------------------------
// Painting.

void TNimbHintWindow::Paint() {
  if (!FSettings) {
    THintWindow::Paint();
    return;
  }
  if (FSmooth->Paint()) return;
  PaintShape(Width(), Height());
}

void TNimbHintWindow::PaintShape(int width, int height) {
  FBackgroundSwitched = false;
  TCanvas& canvas = Canvas();
  const ShapeKindRow* shape = FindShapeKind(FSettings->ShapeKind());
  if (!shape) return;
  const bool geometric = !shape->fromText;

  if (geometric) {
    // The grey base shows only where the background leaves pixels unpainted; where it leaves
    // none, only the base's pen settings remain of it.
    canvas.Pen().SetStyle(psSolid);
    canvas.Pen().SetMode(pmCopy);
    if (!BackgroundCovers(width, height)) FillGradUpDown(clGray, clGray, width, height);
  }
  canvas.Brush().SetColor(geometric ? FSettings->TextColor() : clBlack);
  gdi::HDC dc = canvas.Handle();
  // A background that covers paints over every pixel of the window, the shadow's among them.
  const bool covered = BackgroundCovers(width, height);
  if (!covered) gdi::FillRgn(dc, FShadowRgn, canvas.Brush().Handle());
  PaintBackground(width, height);
  if (geometric) {
    // Nothing may re-apply a brush between here and the text, or the background turns opaque.
    gdi::SetBkMode(canvas.Handle(), gdi::TRANSPARENT);
    canvas.Font().SetColor(FSettings->TextColor());
    const THintMetrics m = THintMetrics::ForScreen();
    canvas.TextOut(m.TextLeft, m.TextTop, FHintText);
  }
  if (FSettings->HasFrame()) {
    canvas.Brush().SetColor(FSettings->FrameColor());
    dc = canvas.Handle();
    gdi::FrameRgn(dc, FFrameRgn, canvas.Brush().Handle(), 1, 1);
  }
  if (FBackgroundSwitched) {
    FBackgroundSwitched = false;
    FSettings->OnBackgroundKindChange(FSettings);  // last: the handler may change anything
  }
}

// Paint covers every pixel of the window (the geometric kinds with their grey base, the text
// kinds with a background that covers), so erasing the background first would only be painted over.
void TNimbHintWindow::WndProc(TMessage& msg) {
  if (FSmooth && FSmooth->HandleMessage(msg)) return;  // the fade's timer
  if (msg.Msg == gdi::WM_ERASEBKGND && FSettings) {
    if (const ShapeKindRow* shape = FindShapeKind(FSettings->ShapeKind());
        shape && (!shape->fromText || BackgroundCovers(Width(), Height()))) {
      msg.Result = 1;
      return;
    }
  }
  THintWindow::WndProc(msg);
}

// Whether PaintBackground(width, height) paints every pixel of the rectangle: the fills do (the
// diagonal ones with a solid pen in copy mode), and so do tiles of a plain bitmap.
bool TNimbHintWindow::BackgroundCovers(int width, int height) {
  if (!FSettings || width <= 0 || height <= 0) return false;
  switch (FSettings->BackgroundKind()) {
    case bkFill:
      switch (FSettings->FillMode()) {
        case GradUpDown:
        case GradLeftRight:
          return true;
        case GradDiagonal1:
        case GradDiagonal2:
          return Canvas().Pen().Style() == psSolid && Canvas().Pen().Mode() == pmCopy;
      }
      return false;
    case bkPicture: {
      TPicture* picture = FSettings->Picture();
      if (picture->Bitmap()->Empty()) return false;
      auto* bitmap = dynamic_cast<TBitmap*>(picture->Graphic());
      if (!bitmap || typeid(*bitmap) != typeid(TBitmap) || bitmap->Empty()) return false;
      const gdi::Surface* pixels = bitmap->Surface();
      return pixels && pixels->width() >= bitmap->Width() && pixels->height() >= bitmap->Height();
    }
  }
  return false;
}

void TNimbHintWindow::PaintBackground(int width, int height) {
  switch (FSettings->BackgroundKind()) {
    case bkPicture: {
      TPicture* picture = FSettings->Picture();
      if (picture->Bitmap()->Empty()) {
        // Nothing to tile: the settings fill from now on, and this paint already shows the fill.
        FSettings->FBackgroundKind = bkFill;
        FBackgroundSwitched = true;
        PaintBackground(width, height);
        return;
      }
      TGraphic* graphic = picture->Graphic();
      const int pw = graphic->Width(), ph = graphic->Height();
      if (pw <= 0 || ph <= 0) return;
      const int columns = width / pw + 1, rows = height / ph + 1;
      if (columns <= 0) return;
      // A plain bitmap tiles in one batched copy; other graphics draw tile by tile.
      auto* bitmap = dynamic_cast<TBitmap*>(graphic);
      if (bitmap && typeid(*bitmap) == typeid(TBitmap) && !bitmap->Empty() && rows > 0 &&
          gdi::TileBlt(Canvas().Handle(), 0, 0, columns, rows, pw, ph, bitmap->Canvas().Handle()))
        return;
      detail::TileByCalls(Canvas(), graphic, columns, rows);
      break;
    }
    case bkFill: {
      const TColor s = FSettings->StartColor(), e = FSettings->EndColor();
      if (const FillKindRow* fill = FindFillKind(FSettings->FillMode()))
        (this->*fill->paint)(s, e, width, height);
      break;
    }
  }
}

namespace detail {

void TileByCalls(TCanvas& canvas, TGraphic* graphic, int columns, int rows) {
  const int pw = graphic->Width(), ph = graphic->Height();
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r) canvas.Draw(c * pw, r * ph, graphic);
}

}  // namespace detail

}  // namespace nimbhint
