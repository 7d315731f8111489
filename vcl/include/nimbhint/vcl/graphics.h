// Geometry, colours, fonts, pens, brushes and the canvas.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>
#include "nimbhint/gdi.h"
#include "nimbhint/vcl/classes.h"

namespace vcl {

// ---------------------------------------------------------------------------------------------
// Geometry.
struct TPoint {
  int X = 0, Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
  gdi::RECT ToRECT() const { return {Left, Top, Right, Bottom}; }
  static TRect From(const gdi::RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
};
inline TRect Rect(int l, int t, int r, int b) { return {l, t, r, b}; }
inline TRect Bounds(int l, int t, int w, int h) { return {l, t, l + w, t + h}; }
inline TPoint Point(int x, int y) { return {x, y}; }
bool PtInRect(const TRect& r, TPoint p);
bool OffsetRect(TRect& r, int dx, int dy);

// ---------------------------------------------------------------------------------------------
// Colours. Plain values hold red in bits 0-7, green 8-15, blue 16-23; a value with the top bit
// set is a system colour, $80000000 plus its index.
using TColor = std::int32_t;
constexpr TColor clSystemColor = TColor(0x80000000u);
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clLtGray = 0xC0C0C0,
                 clDkGray = 0x808080, clWhite = 0xFFFFFF, clMoneyGreen = 0xC0DCC0,
                 clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF, clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF, clDefault = 0x20000000;
constexpr TColor SysColor(int index) { return TColor(0x80000000u | std::uint32_t(index)); }
constexpr TColor clScrollBar = SysColor(0), clBackground = SysColor(1), clActiveCaption = SysColor(2),
                 clInactiveCaption = SysColor(3), clMenu = SysColor(4), clWindow = SysColor(5),
                 clWindowFrame = SysColor(6), clMenuText = SysColor(7), clWindowText = SysColor(8),
                 clCaptionText = SysColor(9), clActiveBorder = SysColor(10),
                 clInactiveBorder = SysColor(11), clAppWorkSpace = SysColor(12),
                 clHighlight = SysColor(13), clHighlightText = SysColor(14), clBtnFace = SysColor(15),
                 clBtnShadow = SysColor(16), clGrayText = SysColor(17), clBtnText = SysColor(18),
                 clInactiveCaptionText = SysColor(19), clBtnHighlight = SysColor(20),
                 cl3DDkShadow = SysColor(21), cl3DLight = SysColor(22), clInfoText = SysColor(23),
                 clInfoBk = SysColor(24), clHotLight = SysColor(26),
                 clGradientActiveCaption = SysColor(27), clGradientInactiveCaption = SysColor(28),
                 clMenuHighlight = SysColor(29), clMenuBar = SysColor(30);

// A system colour becomes its current RGB value (the platform's system colour table); any other
// value is returned unchanged.
TColor ColorToRGB(TColor c);
constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return TColor(std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16));
}
constexpr std::uint8_t GetRValue(TColor c) { return std::uint8_t(std::uint32_t(c) & 0xFF); }
constexpr std::uint8_t GetGValue(TColor c) { return std::uint8_t((std::uint32_t(c) >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(TColor c) { return std::uint8_t((std::uint32_t(c) >> 16) & 0xFF); }
// Colour identifiers for streaming: "clMaroon" <-> 128. False when there is none.
bool ColorToIdent(TColor c, std::string& ident);
bool IdentToColor(std::string_view ident, TColor& c);
std::span<const char* const> ColorIdents();

// ---------------------------------------------------------------------------------------------
enum TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
// A set of TFontStyle.
class TFontStyles {
 public:
  constexpr TFontStyles() = default;
  constexpr TFontStyles(std::initializer_list<TFontStyle> s) {
    for (auto f : s) bits_ |= std::uint8_t(1u << f);
  }
  constexpr bool Contains(TFontStyle f) const { return (bits_ >> f) & 1u; }
  constexpr TFontStyles& Include(TFontStyle f) { bits_ |= std::uint8_t(1u << f); return *this; }
  constexpr TFontStyles& Exclude(TFontStyle f) { bits_ &= std::uint8_t(~(1u << f)); return *this; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr std::uint8_t Bits() const { return bits_; }
  static constexpr TFontStyles FromBits(std::uint8_t b) { TFontStyles s; s.bits_ = b & 0xF; return s; }
  friend constexpr bool operator==(TFontStyles, TFontStyles) = default;

 private:
  std::uint8_t bits_ = 0;
};
enum TFontPitch : std::uint8_t { fpDefault, fpVariable, fpFixed };
using TFontCharset = std::uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2;
// Charset identifiers for streaming: "DEFAULT_CHARSET" <-> 1. False when there is none.
bool CharsetToIdent(int charset, std::string& ident);
bool IdentToCharset(std::string_view ident, int& charset);

// Resources behind fonts, pens and brushes are made on demand and re-made after a change;
// OnChange fires after every change.
class TGraphicsObject : public TPersistent {
  NIMBHINT_DECLARE_CLASS(TGraphicsObject)
 public:
  TNotifyEvent OnChange;

 protected:
  void Changed();
};

// The screen's density, which new fonts take as their PixelsPerInch: 96 until the screen object
// of the class library's start-up sets it from the display, and again after it goes.
int ScreenLogPixels();
void SetScreenLogPixels(int pixelsPerInch);

class TFont : public TGraphicsObject {
  NIMBHINT_DECLARE_CLASS(TFont)
 public:
  // A new font: "MS Sans Serif", 8 points at ScreenLogPixels (Height -11 at 96 pixels per inch,
  // -21 at 192), clWindowText, DEFAULT_CHARSET, no style, fpDefault.
  TFont();
  ~TFont() override;
  void Assign(TPersistent* source) override;  // from a TFont

  const std::string& Name() const { return name_; }
  void SetName(const std::string& v);
  // Size in points: -MulDiv(Height, 72, PixelsPerInch) for negative heights; Height in pixels:
  // -MulDiv(Size, PixelsPerInch, 72) (negative: character height without internal leading).
  int Size() const;
  void SetSize(int points);
  int Height() const { return height_; }
  void SetHeight(int pixels);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles v);
  TFontCharset Charset() const { return charset_; }
  void SetCharset(TFontCharset v);
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch v);
  int PixelsPerInch() const { return ppi_; }
  void SetPixelsPerInch(int v) { ppi_ = v; }

  gdi::HFONT Handle();  // made on demand, owned by the font
  gdi::LOGFONTA LogFont() const;

 private:
  void FreeHandle();
  std::string name_ = "MS Sans Serif";
  int height_ = -11;
  TFontStyles style_{};
  TFontCharset charset_ = DEFAULT_CHARSET;
  TColor color_ = clWindowText;
  TFontPitch pitch_ = fpDefault;
  int ppi_ = 96;
  gdi::HFONT handle_ = nullptr;
};

enum TPenStyle : std::uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode : std::uint8_t {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen,
  pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
class TPen : public TGraphicsObject {
  NIMBHINT_DECLARE_CLASS(TPen)
 public:
  TPen() = default;  // black, 1 pixel, psSolid, pmCopy
  ~TPen() override;
  void Assign(TPersistent* source) override;
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  int Width() const { return width_; }
  void SetWidth(int v);
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle v);
  TPenMode Mode() const { return mode_; }
  void SetMode(TPenMode v);
  gdi::HPEN Handle();

 private:
  void FreeHandle();
  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = psSolid;
  TPenMode mode_ = pmCopy;
  gdi::HPEN handle_ = nullptr;
};

enum TBrushStyle : std::uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
class TBrush : public TGraphicsObject {
  NIMBHINT_DECLARE_CLASS(TBrush)
 public:
  TBrush() = default;  // white, bsSolid
  ~TBrush() override;
  void Assign(TPersistent* source) override;
  TColor Color() const { return color_; }
  // Setting the colour makes a clear brush solid.
  void SetColor(TColor v);
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle v);
  gdi::HBRUSH Handle();

 private:
  void FreeHandle();
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
  gdi::HBRUSH handle_ = nullptr;
};

class TGraphic;

// ---------------------------------------------------------------------------------------------
// The canvas: a device context with a font, a pen and a brush applied on demand. Reading Handle
// makes the context (CreateHandle) and applies font, pen and brush; applying the brush sets the
// background mode (opaque for a solid brush, transparent for bsClear) and background colour, so
// a mode set with SetBkMode holds until the brush is applied again (after a brush change).
class TCanvas : public TPersistent {
  NIMBHINT_DECLARE_CLASS(TCanvas)
 public:
  TCanvas();
  ~TCanvas() override;

  gdi::HDC Handle();              // made on demand; all of font, pen, brush applied
  void SetHandle(gdi::HDC hdc);   // attach an existing context (0 detaches, deselecting ours)
  bool HandleAllocated() const { return handle_ != nullptr; }

  TFont& Font() { return *font_; }
  TPen& Pen() { return *pen_; }
  TBrush& Brush() { return *brush_; }
  void SetFont(TFont* f) { font_->Assign(f); }

  void FillRect(const TRect& r);
  void FrameRect(const TRect& r);
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void Ellipse(int x1, int y1, int x2, int y2);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  TPoint PenPos();
  void TextOut(int x, int y, const std::string& text);
  void TextRect(const TRect& r, int x, int y, const std::string& text);
  gdi::SIZE TextExtent(const std::string& text);
  int TextWidth(const std::string& text);
  int TextHeight(const std::string& text);
  void Draw(int x, int y, TGraphic* graphic);
  void StretchDraw(const TRect& r, TGraphic* graphic);
  void DrawFocusRect(const TRect& r);
  TColor Pixels(int x, int y);
  void SetPixels(int x, int y, TColor c);
  void CopyRect(const TRect& dst, TCanvas* src, const TRect& srcRect);

  void Lock();
  void Unlock();
  int LockCount() const { return lockCount_; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  enum StateBits : unsigned { csHandleValid = 1, csFontValid = 2, csPenValid = 4, csBrushValid = 8 };
  // Makes the device context; the base canvas has none to make (raises EInvalidOperation
  // "Canvas does not allow drawing").
  virtual void CreateHandle();
  // Applies whatever of font, pen and brush is not valid yet (and the handle).
  void RequiredState(unsigned state);
  // Deselects our objects and forgets the context (what a control canvas does on release).
  void DeselectHandles();
  void Changing();
  void Changed();

 private:
  void FontChanged();
  void PenChanged();
  void BrushChanged();
  gdi::HDC handle_ = nullptr;
  unsigned state_ = 0;
  std::unique_ptr<TFont> font_;
  std::unique_ptr<TPen> pen_;
  std::unique_ptr<TBrush> brush_;
  gdi::HGDIOBJ oldFont_ = nullptr, oldPen_ = nullptr, oldBrush_ = nullptr;
  int lockCount_ = 0;
};

}  // namespace vcl
