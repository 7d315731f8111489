// Geometry helpers, colours, fonts, pens, brushes and the canvas.
#include "nimbhint/vcl/graphics.h"
#include "nimbhint/vcl/pictures.h"

#include <algorithm>
#include <array>
#include <cstring>
#include "nimbhint/vcl/published.h"

namespace vcl {

// The test is half-open on both axes. For a rectangle from 5 to 8, coordinates 5, 6 and 7 are
// inside and 8 is not, which matches its width of 3. If Right is not greater than Left, no point
// passes.
bool PtInRect(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

// Moves both edges of each axis by the same amount, so width and height are kept. The result is
// true in every case and tells the caller nothing.
bool OffsetRect(TRect& r, int dx, int dy) {
  r.Left += dx;
  r.Right += dx;
  r.Top += dy;
  r.Bottom += dy;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Colours

static_assert(sizeof(TColor) == sizeof(gdi::COLORREF), "TColor and COLORREF share one layout");

// The sign decides: a negative colour is an index into the system colours, held in the low byte,
// so 0x80000005 looks up index 5. Code that hands a colour to the device interface has to pass it
// through here first, because a COLORREF has no such indirect form.
TColor ColorToRGB(TColor c) {
  if (c < 0) return TColor(gdi::GetSysColor(int(std::uint32_t(c) & 0xFF)));
  return c;
}

namespace {

using namespace published;

struct ColorIdent {
  TColor value;
  const char* name;
};

// The order decides which name a value gets when two share it.
constexpr ColorIdent kColorIdents[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuBar, "clMenuBar"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
};
// Accepted when reading, never written.
constexpr ColorIdent kColorAliases[] = {{clLtGray, "clLtGray"}, {clDkGray, "clDkGray"}};

// Takes its length and order from kColorIdents during compilation, which keeps the two from
// drifting apart.
constexpr auto kColorNames = [] {
  std::array<const char*, std::size(kColorIdents)> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kColorIdents[i].name;
  return names;
}();

struct CharsetIdent {
  int value;
  const char* name;
};
constexpr CharsetIdent kCharsetIdents[] = {
    {0, "ANSI_CHARSET"},      {1, "DEFAULT_CHARSET"},    {2, "SYMBOL_CHARSET"},
    {77, "MAC_CHARSET"},      {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"},
    {130, "JOHAB_CHARSET"},   {134, "GB2312_CHARSET"},   {136, "CHINESEBIG5_CHARSET"},
    {161, "GREEK_CHARSET"},   {162, "TURKISH_CHARSET"},  {163, "VIETNAMESE_CHARSET"},
    {177, "HEBREW_CHARSET"},  {178, "ARABIC_CHARSET"},   {186, "BALTIC_CHARSET"},
    {204, "RUSSIAN_CHARSET"}, {222, "THAI_CHARSET"},     {238, "EASTEUROPE_CHARSET"},
    {255, "OEM_CHARSET"},
};

}  // namespace

// A linear search in table order; the first match wins, which is why the order of the rows
// matters. On false, ident is not written.
bool ColorToIdent(TColor c, std::string& ident) {
  for (const ColorIdent& e : kColorIdents)
    if (e.value == c) {
      ident = e.name;
      return true;
    }
  return false;
}

// Accepts the names ColorToIdent can produce and also the aliases. An alias that is read and then
// written again comes out under a main-table name if its value has one there.
bool IdentToColor(std::string_view ident, TColor& c) {
  for (const ColorIdent& e : kColorIdents)
    if (SameText(e.name, ident)) {
      c = e.value;
      return true;
    }
  for (const ColorIdent& e : kColorAliases)
    if (SameText(e.name, ident)) {
      c = e.value;
      return true;
    }
  return false;
}

// Lists the main names only, without the aliases. The array is static, so the view never dangles.
std::span<const char* const> ColorIdents() {
  return kColorNames;
}

bool CharsetToIdent(int charset, std::string& ident) {
  for (const CharsetIdent& e : kCharsetIdents)
    if (e.value == charset) {
      ident = e.name;
      return true;
    }
  return false;
}

// Writes charset only on success, so a caller can preload a fallback value and ignore the result.
bool IdentToCharset(std::string_view ident, int& charset) {
  for (const CharsetIdent& e : kCharsetIdents)
    if (SameText(e.name, ident)) {
      charset = e.value;
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Graphics objects

const TClassInfo& TGraphicsObject::StaticClass() {
  static const TClassInfo info{"TGraphicsObject", &TPersistent::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

// The one place where fonts, pens and brushes tell their listener of a change. A canvas uses this
// call to deselect the tool.
void TGraphicsObject::Changed() {
  OnChange(this);
}

namespace {

// EnumProp and SetProp receive these arrays without any values, so a name's position is all that
// ties it to an enum value. Keep each array in the order of its enum.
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
  // Cleared before the announcement, so a listener that asks for the handle gets a newly made
  // object and not the one about to be deleted.
  handle = nullptr;
  announce();
  // Comes last because GDI does not properly delete an object that is still selected in a context;
  // the listeners have taken it out by now.
  if (old) gdi::DeleteObject(old);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFont

const TClassInfo& TFont::StaticClass() {
  // The local static is built once, on the first call, and that call also builds the parent's
  // record through its own StaticClass. This avoids any dependence on the order in which source
  // files are initialised.
  static const TClassInfo info = [] {
    TClassInfo ci{"TFont", &TGraphicsObject::StaticClass(), nullptr, {}, {}, {}};
    using F = TFont;
    // Size is another view of Height, calculated through ppi_, so it is marked NotStored and
    // Height alone carries the value.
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

TFont::TFont() = default;

TFont::~TFont() {
  if (handle_) gdi::DeleteObject(handle_);
}

void TFont::FreeHandle() {
  ReleaseAfter(handle_, [this] { Changed(); });
}

// Copies the properties but neither the handle nor the resolution; the handle is made again on
// demand. A source that is null or not a font goes to the inherited Assign.
void TFont::Assign(TPersistent* source) {
  if (auto* f = dynamic_cast<TFont*>(source)) {
    if (f == this) return;
    name_ = f->name_;
    // Between different resolutions the point size is kept, not the pixel height. A height of -13
    // at 96 is 10 points, and at 144 that becomes -20.
    height_ = f->ppi_ == ppi_ ? f->height_ : -gdi::MulDiv(f->Size(), ppi_, 72);
    style_ = f->style_;
    charset_ = f->charset_;
    color_ = f->color_;
    pitch_ = f->pitch_;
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

// Heights are negative for ordinary sizes, hence the minus sign: -13 at 96 pixels per inch gives
// 9.75, rounded to 10. A positive height reads back as a negative size.
int TFont::Size() const {
  return -gdi::MulDiv(height_, 72, ppi_);
}

// Goes through SetHeight, so asking for a size that rounds to the current height changes nothing
// and announces nothing. At 96 pixels per inch, 10 points give 13.33 and are stored as -13.
void TFont::SetSize(int points) {
  SetHeight(-gdi::MulDiv(points, ppi_, 72));
}

void TFont::SetHeight(int pixels) {
  if (pixels == height_) return;
  height_ = pixels;
  FreeHandle();
}

// Setters for attributes that are part of the font resource end in FreeHandle, which announces the
// change and lets Handle build a new font later. The early return spares listeners a needless
// redraw.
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

// Describes the font from the current fields without touching the handle. The structure starts
// zeroed, so members not set here keep the default meaning of zero.
gdi::LOGFONTA TFont::LogFont() const {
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
  // The face name is a fixed array, so a longer name is cut to leave room for the terminating
  // zero.
  const std::size_t n = std::min(name_.size(), std::size_t(gdi::LF_FACESIZE - 1));
  std::memcpy(lf.lfFaceName, name_.data(), n);
  lf.lfFaceName[n] = '\0';
  return lf;
}

// Creates the font on first use and keeps it until FreeHandle. The font object remains the owner,
// so callers must not delete the result or hold it across a property change.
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

// Width, style, mode and colour are copied as they are. FreeHandle runs even if nothing differs,
// so listeners hear of every assignment from another pen.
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
  // An existing pen is recoloured in place when the colour is a plain one and the call succeeds,
  // which saves making a new object. System colours and failures take the slower path through
  // FreeHandle. Changed is needed in both cases, so that canvases select the pen again.
  if (handle_ && v >= 0 && gdi::SetPenColor(handle_, gdi::COLORREF(ColorToRGB(color_)))) {
    Changed();
    return;
  }
  FreeHandle();
}

void TPen::SetWidth(int v) {
  // Negative widths count as 0, so setting -3 on a pen of width 0 changes nothing. The clamp has
  // to come before the comparison for that to hold.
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

// The colour is resolved when the pen is made, so a pen with a system colour keeps the shade of
// that moment until its handle is freed.
gdi::HPEN TPen::Handle() {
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

// Setting a colour also turns a clear brush solid, even if the colour is the same as before; this
// is why the early return also checks the style.
void TBrush::SetColor(TColor v) {
  if (v == color_ && style_ != bsClear) return;
  color_ = v;
  // A clear brush falls through to FreeHandle, since its handle stands for the null brush and has
  // no colour to change in place.
  if (style_ == bsClear) {
    style_ = bsSolid;
  } else if (handle_ && v >= 0 && gdi::SetSolidBrushColor(handle_, gdi::COLORREF(ColorToRGB(color_)))) {
    Changed();
    return;
  }
  FreeHandle();
}

// The colour is kept when the brush becomes clear, so going back to bsSolid through this method
// paints with it again.
void TBrush::SetStyle(TBrushStyle v) {
  if (v == style_) return;
  style_ = v;
  FreeHandle();
}

// Hatched styles paint solid: the platform has no hatch patterns.
gdi::HBRUSH TBrush::Handle() {
  if (!handle_) {
    if (style_ == bsClear)
      handle_ = static_cast<gdi::HBRUSH>(gdi::GetStockObject(gdi::NULL_BRUSH));
    else
      handle_ = gdi::CreateSolidBrush(gdi::COLORREF(ColorToRGB(color_)));
  }
  return handle_;
}

// ---------------------------------------------------------------------------------------------
// TCanvas

const TClassInfo& TCanvas::StaticClass() {
  static const TClassInfo info{"TCanvas", &TPersistent::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

// The canvas owns its three tools and listens to each, so that changing a property between two
// drawing calls takes effect on the second one.
TCanvas::TCanvas()
    : font_(std::make_unique<TFont>()), pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>()) {
  font_->OnChange = TNotifyEvent([this](TObject*) { FontChanged(); });
  pen_->OnChange = TNotifyEvent([this](TObject*) { PenChanged(); });
  brush_->OnChange = TNotifyEvent([this](TObject*) { BrushChanged(); });
}

TCanvas::~TCanvas() {
  // Must come before the tools go: their destructors delete handles that would otherwise still be
  // selected.
  if (handle_) DeselectHandles();
  font_->OnChange = {};
  pen_->OnChange = {};
  brush_->OnChange = {};
}

gdi::HDC TCanvas::Handle() {
  Changing();
  RequiredState(csHandleValid | csFontValid | csPenValid | csBrushValid);
  return handle_;
}

void TCanvas::SetHandle(gdi::HDC hdc) {
  if (hdc == handle_) return;
  // The old context is restored before the new one is stored, because DeselectHandles works on
  // handle_ and clears it.
  if (handle_) DeselectHandles();
  if (hdc) {
    handle_ = hdc;
    state_ = csHandleValid;
  }
}

// Always throws here, so a canvas using this version can draw only after SetHandle has given it a
// context.
void TCanvas::CreateHandle() {
  throw EInvalidOperation("Canvas does not allow drawing");
}

void TCanvas::RequiredState(unsigned state) {
  // With only csHandleValid set in state_, a request for handle, font and brush leaves font and
  // brush to do; a repeat of that request finds nothing left and returns at once.
  const unsigned needed = state & ~state_;
  if (!needed) return;
  if (needed & csHandleValid) {
    CreateHandle();
    if (!handle_) throw EInvalidOperation("Canvas does not allow drawing");
    state_ |= csHandleValid;
  }
  if (needed & csFontValid) {
    gdi::HGDIOBJ prev = gdi::SelectObject(handle_, font_->Handle());
    if (!oldFont_) oldFont_ = prev;
    gdi::SetTextColor(handle_, gdi::COLORREF(ColorToRGB(font_->Color())));
    state_ |= csFontValid;
  }
  if (needed & csPenValid) {
    static constexpr int kRop2[] = {1, 16, 11, 6, 13, 4, 14, 5, 12, 3, 15, 2, 9, 8, 7, 10};
    gdi::HGDIOBJ prev = gdi::SelectObject(handle_, pen_->Handle());
    if (!oldPen_) oldPen_ = prev;
    const unsigned mode = pen_->Mode();
    gdi::SetROP2(handle_, mode < std::size(kRop2) ? kRop2[mode] : gdi::R2_COPYPEN);
    state_ |= csPenValid;
  }
  if (needed & csBrushValid) {
    gdi::HGDIOBJ prev = gdi::SelectObject(handle_, brush_->Handle());
    if (!oldBrush_) oldBrush_ = prev;
    gdi::SetBkColor(handle_, gdi::COLORREF(ColorToRGB(brush_->Color())));
    // Only a solid brush makes text backgrounds opaque. With a clear or hatched one, the picture
    // shows through between the letters.
    gdi::SetBkMode(handle_, brush_->Style() == bsSolid ? gdi::OPAQUE : gdi::TRANSPARENT);
    state_ |= csBrushValid;
  }
}

void TCanvas::DeselectHandles() {
  if (handle_) {
    if (oldFont_) gdi::SelectObject(handle_, oldFont_);
    if (oldPen_) gdi::SelectObject(handle_, oldPen_);
    if (oldBrush_) gdi::SelectObject(handle_, oldBrush_);
  }
  // All three are cleared along with the state, or the next context would later be handed objects
  // that belong to this one.
  oldFont_ = oldPen_ = oldBrush_ = nullptr;
  handle_ = nullptr;
  state_ = 0;
}

void TCanvas::FontChanged() {
  if (state_ & csFontValid) {
    state_ &= ~unsigned(csFontValid);
    if (oldFont_) gdi::SelectObject(handle_, oldFont_);
    oldFont_ = nullptr;
  }
}

// Does nothing if the pen is not applied at the moment. Otherwise the earlier pen goes back into
// the context, which frees the canvas's own pen for deletion by the FreeHandle that announced the
// change.
void TCanvas::PenChanged() {
  if (state_ & csPenValid) {
    state_ &= ~unsigned(csPenValid);
    if (oldPen_) gdi::SelectObject(handle_, oldPen_);
    oldPen_ = nullptr;
  }
}

// Dropping the bit also makes the background colour and mode be set again, so this matters even
// when the brush was recoloured in place and its handle is the same.
void TCanvas::BrushChanged() {
  if (state_ & csBrushValid) {
    state_ &= ~unsigned(csBrushValid);
    if (oldBrush_) gdi::SelectObject(handle_, oldBrush_);
    oldBrush_ = nullptr;
  }
}

void TCanvas::Changing() {
  OnChanging(this);
}
void TCanvas::Changed() {
  OnChange(this);
}

// An empty rectangle still applies the brush (and its background mode) but paints nothing.
void TCanvas::FillRect(const TRect& r) {
  // Raised before the tools are applied, so anything a listener does to the handle or the tools is
  // still picked up by RequiredState.
  Changing();
  RequiredState(csHandleValid | csBrushValid);
  const gdi::RECT rc = r.ToRECT();
  if (rc.left < rc.right && rc.top < rc.bottom) gdi::FillRect(handle_, &rc, brush_->Handle());
  Changed();
}

void TCanvas::FrameRect(const TRect& r) {
  Changing();
  RequiredState(csHandleValid | csBrushValid);
  const gdi::RECT rc = r.ToRECT();
  // The frame is painted with the brush; the pen has no part in it and is not applied.
  gdi::FrameRect(handle_, &rc, brush_->Handle());
  Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  gdi::Rectangle(handle_, x1, y1, x2, y2);
  Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  gdi::Ellipse(handle_, x1, y1, x2, y2);
  Changed();
}

// Paints nothing, so it needs no tools and raises no change events.
void TCanvas::MoveTo(int x, int y) {
  RequiredState(csHandleValid);
  gdi::MoveToEx(handle_, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  gdi::LineTo(handle_, x, y);
  Changed();
}

TPoint TCanvas::PenPos() {
  RequiredState(csHandleValid);
  gdi::POINT p{};
  gdi::GetCurrentPositionEx(handle_, &p);
  return {p.x, p.y};
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  gdi::TextOutA(handle_, x, y, text.data(), int(text.size()));
  gdi::SIZE sz{};
  // The measurement uses the font already selected by RequiredState, so the pen lands where a
  // following TextOut should continue.
  gdi::GetTextExtentPoint32A(handle_, text.data(), int(text.size()), &sz);
  gdi::MoveToEx(handle_, x + sz.cx, y, nullptr);
  Changed();
}

// Clipped to r; a brush that is not clear fills r with the background colour first. The clip
// intersects r with the bounds of the context's own clip.
void TCanvas::TextRect(const TRect& r, int x, int y, const std::string& text) {
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  gdi::RECT clip = r.ToRECT();
  gdi::RECT box{};
  if (gdi::GetClipBox(handle_, &box) != gdi::ERROR) {
    clip.left = std::max(clip.left, box.left);
    clip.top = std::max(clip.top, box.top);
    clip.right = std::min(clip.right, box.right);
    clip.bottom = std::min(clip.bottom, box.bottom);
  }
  // Nothing would be visible, so drawing is skipped, but Changed is still raised to match the
  // earlier Changing.
  if (clip.right <= clip.left || clip.bottom <= clip.top) {
    Changed();
    return;
  }
  const int saved = gdi::SaveDC(handle_);
  gdi::HRGN rgn = gdi::CreateRectRgnIndirect(&clip);
  gdi::SelectClipRgn(handle_, rgn);
  // SelectClipRgn works with a copy of the region, so this one can be deleted at once.
  gdi::DeleteObject(rgn);
  if (brush_->Style() != bsClear) {
    // RequiredState has set the background colour from the brush, so this fill uses the brush's
    // colour even for hatched styles.
    gdi::HBRUSH bk = gdi::CreateSolidBrush(gdi::GetBkColor(handle_));
    gdi::FillRect(handle_, &clip, bk);
    gdi::DeleteObject(bk);
  }
  gdi::TextOutA(handle_, x, y, text.data(), int(text.size()));
  gdi::RestoreDC(handle_, saved);
  Changed();
}

// Measuring changes no pixels, so no events are raised, but the font has to be selected or the
// size would belong to another one.
gdi::SIZE TCanvas::TextExtent(const std::string& text) {
  RequiredState(csHandleValid | csFontValid);
  gdi::SIZE sz{};
  gdi::GetTextExtentPoint32A(handle_, text.data(), int(text.size()), &sz);
  return sz;
}

int TCanvas::TextWidth(const std::string& text) {
  return TextExtent(text).cx;
}
int TCanvas::TextHeight(const std::string& text) {
  return TextExtent(text).cy;
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  // A missing or empty graphic is skipped before Changing, so listeners are not told of a drawing
  // that does not take place.
  if (!graphic || graphic->Empty()) return;
  Changing();
  RequiredState(csHandleValid);
  graphic->Draw(this, Rect(x, y, x + graphic->Width(), y + graphic->Height()));
  Changed();
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  Changing();
  RequiredState(csHandleValid);
  graphic->Draw(this, r);
  Changed();
}

// A dotted frame that inverts every other pixel, so drawing it twice restores the picture.
void TCanvas::DrawFocusRect(const TRect& r) {
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  Changing();
  RequiredState(csHandleValid);
  auto invert = [this](int x, int y) {
    if (((x + y) & 1) != 0) return;
    const gdi::COLORREF c = gdi::GetPixel(handle_, x, y);
    // The mask keeps the top byte zero, so inverting twice gives exactly the first colour. Points
    // where no pixel can be read are left alone.
    if (c != gdi::CLR_INVALID) gdi::SetPixel(handle_, x, y, ~c & 0xFFFFFF);
  };
  for (int x = r.Left; x < r.Right; ++x) {
    invert(x, r.Top);
    if (r.Bottom - 1 > r.Top) invert(x, r.Bottom - 1);
  }
  // The rows at Top and Bottom - 1 are already done. For a 3 by 3 square at 0,0 the four corners
  // are inverted and the middle of each side is skipped.
  for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
    invert(r.Left, y);
    if (r.Right - 1 > r.Left) invert(r.Right - 1, y);
  }
  Changed();
}

TColor TCanvas::Pixels(int x, int y) {
  RequiredState(csHandleValid);
  return TColor(gdi::GetPixel(handle_, x, y));
}

void TCanvas::SetPixels(int x, int y, TColor c) {
  Changing();
  RequiredState(csHandleValid | csPenValid);
  gdi::SetPixel(handle_, x, y, gdi::COLORREF(ColorToRGB(c)));
  Changed();
}

void TCanvas::CopyRect(const TRect& dst, TCanvas* src, const TRect& srcRect) {
  if (!src) return;
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  // Asking the source for its handle applies the source's tools and raises its Changing event,
  // although the source is only read.
  gdi::HDC from = src->Handle();
  gdi::StretchBlt(handle_, dst.Left, dst.Top, dst.Width(), dst.Height(), from, srcRect.Left, srcRect.Top,
                  srcRect.Width(), srcRect.Height(), gdi::SRCCOPY);
  Changed();
}

void TCanvas::Lock() {
  ++lockCount_;
}

void TCanvas::Unlock() {
  // The check keeps unmatched calls from driving the count negative, which would make a later Lock
  // appear to have no effect.
  if (lockCount_ > 0) --lockCount_;
}

}  // namespace vcl
