// The styled hint component: TNimbHint holds the style of every hint of the application and
// installs TNimbHintWindow, which draws each hint in a shaped window (an ellipse, two lobes, a
// rectangle, a rounded rectangle, the text's letters, or a block with the letters cut out) over a
// gradient or a tiled picture.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "nimbhint/vcl.h"

namespace nimbhint {

using vcl::TColor;
using vcl::TComponent;
using vcl::TFont;
using vcl::TPicture;
using vcl::TRect;

enum TShapeKind : std::uint8_t { skEllipse, skCircle, skRectangle, skRoundRectangle, skText, skNotText };
enum TBackgroundKind : std::uint8_t { bkPicture, bkFill };
enum TFillType : std::uint8_t { GradUpDown, GradLeftRight, GradDiagonal1, GradDiagonal2 };

// Identifiers of the enumerations in ordinal order, as form descriptions store them.
std::span<const char* const> ShapeKindNames();
std::span<const char* const> BackgroundKindNames();
std::span<const char* const> FillTypeNames();

class TNimbHintWindow;
class SmoothHint;

class TNimbHint : public vcl::TComponent {
  NIMBHINT_DECLARE_CLASS(TNimbHint)
 public:
  // The defaults go straight into the fields; constructing never touches the hint machinery.
  explicit TNimbHint(TComponent* owner);
  ~TNimbHint() override;

  TFont* Font() const { return FFont; }
  void SetFont(TFont* value);  // copies into the owned font
  TColor TextColor() const { return FTextColor; }
  void SetTextColor(TColor value);
  bool Enabled() const { return FEnabled; }
  // Installs TNimbHintWindow (True) or THintWindow (False) as the application's hint window, on
  // every write at run time; in design mode it stays False.
  void SetEnabled(bool value);
  bool HasFrame() const { return FHasFrame; }
  void SetHasFrame(bool value);
  TShapeKind ShapeKind() const { return FShapeKind; }
  void SetShapeKind(TShapeKind value);
  TColor StartColor() const { return FStartColor; }
  void SetStartColor(TColor value);
  TColor EndColor() const { return FEndColor; }
  void SetEndColor(TColor value);
  TColor FrameColor() const { return FFrameColor; }
  void SetFrameColor(TColor value);
  TFillType FillMode() const { return FFillMode; }
  void SetFillMode(TFillType value);
  TBackgroundKind BackgroundKind() const { return FBackgroundKind; }
  void SetBackgroundKind(TBackgroundKind value);
  TPicture* Picture() const { return FPicture; }
  void SetPicture(vcl::TPersistent* value);  // a picture or a graphic, copied; nil empties
  // Antialiased edges and a soft shadow where the desktop composites windows with an alpha
  // channel; elsewhere the hint stays binary. Read at each activation.
  bool Smooth() const { return FSmooth; }
  void SetSmooth(bool value);

  // Fired when the hint window changed BackgroundKind itself (a picture background with an empty
  // picture paints as bkFill, and the settings hold bkFill from then on), at the end of that
  // paint. The setter does not fire it.
  vcl::TNotifyEvent OnBackgroundKindChange;

 private:
  friend class TNimbHintWindow;  // an empty picture switches FBackgroundKind to bkFill
  TFont* FFont;
  TColor FTextColor;
  bool FEnabled;
  bool FHasFrame;
  TShapeKind FShapeKind;
  TColor FStartColor;
  TColor FEndColor;
  TColor FFrameColor;
  TBackgroundKind FBackgroundKind;
  TFillType FFillMode;
  TPicture* FPicture;
  bool FSmooth = false;
};

struct HintRegions;
struct FillKinds;

class TNimbHintWindow : public vcl::THintWindow {
  NIMBHINT_DECLARE_CLASS(TNimbHintWindow)
  friend struct FillKinds;  // the fill table's rows are the FillGrad painters

 public:
  explicit TNimbHintWindow(TComponent* owner);
  ~TNimbHintWindow() override;
  void ActivateHint(TRect rect, const std::string& hint) override;

  // Read access for tools and tests; the window owns FFrameRgn and FShadowRgn.
  gdi::HRGN ShapeRgn() const { return FShapeRgn; }
  gdi::HRGN FrameRgn() const { return FFrameRgn; }
  gdi::HRGN ShadowRgn() const { return FShadowRgn; }
  TFont* ShapeFont() const { return FShapeFont; }
  TNimbHint* Settings() const { return FSettings; }
  const std::string& HintText() const { return FHintText; }

 protected:
  void CreateParams(vcl::TCreateParams& params) override;
  void Paint() override;
  // Everything Paint draws, for a shape's box of width x height.
  void PaintShape(int width, int height);
  // No background erase where Paint covers the whole window; the smooth hint's fade timer.
  void WndProc(vcl::TMessage& msg) override;
  // The settings component going away makes the window a standard hint window in full at once:
  // no window region, the border back (the handle is made again, so a hint showing at that
  // moment goes), the regions freed, the canvas brush clear and the font the hint font again.
  void Notification(TComponent* component, vcl::TOperation op) override;

  void FillGradUpDown(TColor startColor, TColor endColor, int width, int height);
  void FillGradLeftRight(TColor startColor, TColor endColor, int width, int height);
  void FillGradDiagonal1(TColor startColor, TColor endColor, int width, int height);
  void FillGradDiagonal2(TColor startColor, TColor endColor, int width, int height);
  void PaintBackground(int width, int height);

 private:
  TNimbHint* FindSettings() const;
  void FreeRegions();
  void BecomeStandard();
  bool IsTrueTypeFont(TFont* font);
  gdi::SIZE MeasureText(const std::string& text);
  void AdoptRegions(const HintRegions& regions);
  bool BackgroundCovers(int width, int height);

  gdi::HRGN FShapeRgn = nullptr;
  gdi::HRGN FFrameRgn = nullptr;
  gdi::HRGN FShadowRgn = nullptr;
  TFont* FShapeFont = nullptr;
  TNimbHint* FSettings = nullptr;
  std::string FHintText;
  bool FBackgroundSwitched = false;  // PaintBackground switched the settings to bkFill
  friend class SmoothHint;  // paints the shape into its own buffer
  std::unique_ptr<SmoothHint> FSmooth;
};

// Registers the unit's classes with the class library (for form descriptions).
void Register();

}  // namespace nimbhint
