// The graphics objects a canvas draws with: fonts, pens and brushes, each a platform resource
// made on demand and announced when it changes.
#include <algorithm>
#include <cstring>
#include "nimbhint/vcl/graphics.h"
#include "nimbhint/vcl/published.h"

namespace vcl {

using namespace published;

// ---------------------------------------------------------------------------------------------
// Graphics objects

const TClassInfo& TGraphicsObject::StaticClass() {
  // A function-local static is built on the first call, and the parent is reached through a call
  // as well, so a class description can be asked for during start-up without relying on the
  // initialisation order of source files.
  static const TClassInfo info{"TGraphicsObject", &TPersistent::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

void TGraphicsObject::Changed() {
  OnChange(this);
}

namespace {

// These tables are handed to the property descriptions without values beside them, so only the
// position ties a name to its enumerator. A new enumerator needs its name at the same place.
constexpr const char* kFontPitchNames[] = {"fpDefault", "fpVariable", "fpFixed"};
constexpr const char* kFontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
constexpr const char* kPenStyleNames[] = {"psSolid",      "psDash",  "psDot",        "psDashDot",
                                          "psDashDotDot", "psClear", "psInsideFrame"};
constexpr const char* kPenModeNames[] = {"pmBlack",       "pmWhite",      "pmNop",         "pmNot",
                                         "pmCopy",        "pmNotCopy",    "pmMergePenNot", "pmMaskPenNot",
                                         "pmMergeNotPen", "pmMaskNotPen", "pmMerge",       "pmNotMerge",
                                         "pmMask",        "pmNotMask",    "pmXor",         "pmNotXor"};
constexpr const char* kBrushStyleNames[] = {"bsSolid",     "bsClear",     "bsHorizontal", "bsVertical",
                                            "bsFDiagonal", "bsBDiagonal", "bsCross",      "bsDiagCross"};

// Deletes a handle after the change was announced, so canvases deselect it first.
template <class H>
void ReleaseAfter(H& handle, auto&& announce) {
  H old = handle;
  // The member is cleared before the announcement. A listener that calls Handle() in response then
  // gets a resource built from the new settings, while the old one is still alive to be
  // deselected.
  handle = nullptr;
  announce();
  if (old) gdi::DeleteObject(old);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFont

const TClassInfo& TFont::StaticClass() {
  static const TClassInfo info = [] {
    TClassInfo ci{"TFont", &TGraphicsObject::StaticClass(), nullptr, {}, {}, {}};
    using F = TFont;
    // Height and Size are two views of height_. Size is marked as not stored because it can be
    // worked out again from the height.
    ci.props = {
        CharsetProp("Charset", &F::Charset, &F::SetCharset),
        ColorProp("Color", &F::Color, &F::SetColor),
        IntProp("Height", &F::Height, &F::SetHeight),
        StrProp("Name", &F::Name, &F::SetName),
        WithDefault(EnumProp("Pitch", kFontPitchNames, &F::Pitch, &F::SetPitch), fpDefault),
        NotStored(IntProp("Size", &F::Size, &F::SetSize)),
        SetProp("Style", kFontStyleNames, &F::Style, &F::SetStyle),
    };
    return ci;
  }();
  return info;
}

namespace {
int g_screenLogPixels = 96;
}  // namespace

int ScreenLogPixels() {
  return g_screenLogPixels;
}
void SetScreenLogPixels(int pixelsPerInch) {
  // Zero or a negative density would break the divisions by ppi_ later, so such values fall back
  // to 96. Fonts that already exist keep the density they were built with.
  g_screenLogPixels = pixelsPerInch > 0 ? pixelsPerInch : 96;
}

// The default is 8 points, turned into pixels at the current screen density. At 96 pixels per inch
// that is 8 * 96 / 72 = 10.67, rounded to 11 and stored as -11.
TFont::TFont() : height_(-gdi::MulDiv(8, g_screenLogPixels, 72)), ppi_(g_screenLogPixels) {}

// Deletes the resource directly instead of through FreeHandle, so no change is announced for an
// object that is going away.
TFont::~TFont() {
  if (handle_) gdi::DeleteObject(handle_);
}

// The announcement is made even when no resource exists yet, so the setters can rely on this one
// call both to drop the handle and to tell listeners.
void TFont::FreeHandle() {
  ReleaseAfter(handle_, [this] { Changed(); });
}

void TFont::Assign(TPersistent* source) {
  // A null or foreign source fails the cast and is left to the base class.
  if (auto* f = dynamic_cast<TFont*>(source)) {
    if (f == this) return;
    name_ = f->name_;
    // The density stays the target's own, so between fonts of different density the point size is
    // kept instead of the pixel height. A height of -11 at 96 is 8 points, which becomes -13 at
    // 120.
    height_ = f->ppi_ == ppi_ ? f->height_ : -gdi::MulDiv(f->Size(), ppi_, 72);
    style_ = f->style_;
    charset_ = f->charset_;
    color_ = f->color_;
    pitch_ = f->pitch_;
    // The fields are written directly, not through the setters, so the whole assignment causes a
    // single announcement, made when all of them are consistent.
    FreeHandle();
    return;
  }
  TGraphicsObject::Assign(source);
}

void TFont::SetName(const std::string& v) {
  if (v == name_) return;
  name_ = v;
  FreeHandle();
}

int TFont::Size() const {
  // The inverse of SetSize, rounded to whole points: -11 at 96 pixels per inch gives 8.25, so 8. A
  // positive height comes out as a negative size.
  return -gdi::MulDiv(height_, 72, ppi_);
}

void TFont::SetSize(int points) {
  // Points become a negative height, which the platform reads as character height without internal
  // leading; 12 points at 96 pixels per inch give -16. SetHeight then does the comparison and the
  // release.
  SetHeight(-gdi::MulDiv(points, ppi_, 72));
}

void TFont::SetHeight(int pixels) {
  if (pixels == height_) return;
  height_ = pixels;
  FreeHandle();
}

void TFont::SetStyle(TFontStyles v) {
  if (v == style_) return;
  style_ = v;
  FreeHandle();
}

void TFont::SetCharset(TFontCharset v) {
  if (v == charset_) return;
  charset_ = v;
  FreeHandle();
}

// The colour is not part of the font resource: only listeners hear of it.
void TFont::SetColor(TColor v) {
  if (v == color_) return;
  color_ = v;
  Changed();
}

void TFont::SetPitch(TFontPitch v) {
  if (v == pitch_) return;
  pitch_ = v;
  FreeHandle();
}

gdi::LOGFONTA TFont::LogFont() const {
  // Zeroing the structure leaves width, escapement and orientation at their defaults, so only the
  // fields that differ are set below.
  gdi::LOGFONTA lf{};
  lf.lfHeight = height_;
  lf.lfWeight = style_.Contains(fsBold) ? gdi::FW_BOLD : gdi::FW_NORMAL;
  lf.lfItalic = style_.Contains(fsItalic) ? 1 : 0;
  lf.lfUnderline = style_.Contains(fsUnderline) ? 1 : 0;
  lf.lfStrikeOut = style_.Contains(fsStrikeOut) ? 1 : 0;
  lf.lfCharSet = charset_;
  lf.lfQuality = gdi::DEFAULT_QUALITY;
  switch (pitch_) {
    case fpFixed:
      lf.lfPitchAndFamily = gdi::FIXED_PITCH;
      break;
    case fpVariable:
      lf.lfPitchAndFamily = gdi::VARIABLE_PITCH;
      break;
    default:
      lf.lfPitchAndFamily = gdi::DEFAULT_PITCH;
      break;
  }
  // The face name field has a fixed size, so a longer name is cut to leave room for the
  // terminator.
  const std::size_t n = std::min(name_.size(), std::size_t(gdi::LF_FACESIZE - 1));
  std::memcpy(lf.lfFaceName, name_.data(), n);
  lf.lfFaceName[n] = '\0';
  return lf;
}

// The resource is made at the first request and stays owned by the font. A handle obtained here
// must not be kept across a change, because setters other than SetColor delete it.
gdi::HFONT TFont::Handle() {
  if (!handle_) {
    const gdi::LOGFONTA lf = LogFont();
    handle_ = gdi::CreateFontIndirectA(&lf);
  }
  return handle_;
}

// ---------------------------------------------------------------------------------------------
// TPen

const TClassInfo& TPen::StaticClass() {
  static const TClassInfo info = [] {
    TClassInfo ci{"TPen", &TGraphicsObject::StaticClass(), nullptr, {}, {}, {}};
    ci.props = {
        WithDefault(ColorProp("Color", &TPen::Color, &TPen::SetColor), clBlack),
        WithDefault(EnumProp("Mode", kPenModeNames, &TPen::Mode, &TPen::SetMode), pmCopy),
        WithDefault(EnumProp("Style", kPenStyleNames, &TPen::Style, &TPen::SetStyle), psSolid),
        WithDefault(IntProp("Width", &TPen::Width, &TPen::SetWidth), 1),
    };
    return ci;
  }();
  return info;
}

TPen::~TPen() {
  if (handle_) gdi::DeleteObject(handle_);
}

void TPen::FreeHandle() {
  ReleaseAfter(handle_, [this] { Changed(); });
}

void TPen::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TPen*>(source)) {
    if (p == this) return;
    color_ = p->color_;
    width_ = p->width_;
    style_ = p->style_;
    mode_ = p->mode_;
    FreeHandle();
    return;
  }
  TGraphicsObject::Assign(source);
}

void TPen::SetColor(TColor v) {
  if (v == color_) return;
  color_ = v;
  // An existing pen is recoloured in place, which keeps its handle valid for whoever holds it.
  // Negative colour values, a pen without a handle and a refused recolouring take the FreeHandle
  // path instead.
  if (handle_ && v >= 0 && gdi::SetPenColor(handle_, gdi::COLORREF(ColorToRGB(color_)))) {
    Changed();
    return;
  }
  FreeHandle();
}

void TPen::SetWidth(int v) {
  // Clamping comes before the comparison, so setting -3 on a pen of width 0 counts as no change.
  if (v < 0) v = 0;
  if (v == width_) return;
  width_ = v;
  FreeHandle();
}

void TPen::SetStyle(TPenStyle v) {
  if (v == style_) return;
  style_ = v;
  FreeHandle();
}

// The mode is a state of the device context, not of the pen resource.
void TPen::SetMode(TPenMode v) {
  if (v == mode_) return;
  mode_ = v;
  Changed();
}

gdi::HPEN TPen::Handle() {
  // The resource is built from the style, width and colour of this moment. Setters that alter them
  // must therefore either patch the handle or free it.
  if (!handle_) {
    // TPenStyle's ordinals are the PS_ style numbers.
    handle_ = gdi::CreatePen(int(style_), width_, gdi::COLORREF(ColorToRGB(color_)));
  }
  return handle_;
}

// ---------------------------------------------------------------------------------------------
// TBrush

const TClassInfo& TBrush::StaticClass() {
  static const TClassInfo info = [] {
    TClassInfo ci{"TBrush", &TGraphicsObject::StaticClass(), nullptr, {}, {}, {}};
    ci.props = {
        WithDefault(ColorProp("Color", &TBrush::Color, &TBrush::SetColor), clWhite),
        WithDefault(EnumProp("Style", kBrushStyleNames, &TBrush::Style, &TBrush::SetStyle), bsSolid),
    };
    return ci;
  }();
  return info;
}

TBrush::~TBrush() {
  if (handle_) gdi::DeleteObject(handle_);
}

void TBrush::FreeHandle() {
  ReleaseAfter(handle_, [this] { Changed(); });
}

void TBrush::Assign(TPersistent* source) {
  if (auto* b = dynamic_cast<TBrush*>(source)) {
    if (b == this) return;
    color_ = b->color_;
    style_ = b->style_;
    FreeHandle();
    return;
  }
  TGraphicsObject::Assign(source);
}

void TBrush::SetColor(TColor v) {
  // On a clear brush even the same colour has an effect, since setting a colour makes the brush
  // solid, so the early return is limited to other styles.
  if (v == color_ && style_ != bsClear) return;
  color_ = v;
  // A clear brush holds the stock null brush, which has no colour to patch. The style is switched
  // and the handle dropped, so the next Handle() creates a solid brush.
  if (style_ == bsClear) {
    style_ = bsSolid;
  } else if (handle_ && v >= 0 && gdi::SetSolidBrushColor(handle_, gdi::COLORREF(ColorToRGB(color_)))) {
    Changed();
    return;
  }
  FreeHandle();
}

void TBrush::SetStyle(TBrushStyle v) {
  if (v == style_) return;
  style_ = v;
  FreeHandle();
}

// Hatched styles paint solid: the platform has no hatch patterns.
gdi::HBRUSH TBrush::Handle() {
  if (!handle_) {
    // The clear style borrows a stock object shared by the process, whereas the other styles get a
    // brush created for this object.
    if (style_ == bsClear)
      handle_ = static_cast<gdi::HBRUSH>(gdi::GetStockObject(gdi::NULL_BRUSH));
    else
      handle_ = gdi::CreateSolidBrush(gdi::COLORREF(ColorToRGB(color_)));
  }
  return handle_;
}

}  // namespace vcl
