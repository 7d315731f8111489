// Standard controls: the classic 3-D drawing they share, labels, one-line edits and group boxes.
#include "nimbhint/vcl/stdctrls.h"
#include <algorithm>
#include "stdctrls/stdctrls_internal.h"

namespace vcl {

// ---------------------------------------------------------------------------------------------
// Shared drawing and property helpers.

namespace stdctrls_detail {

// Provides the fills, 3-D edges and text measuring that the controls share, then builds labels,
// one-line edits and group boxes on them. The frame helpers shrink the rectangle they are given,
// so successive calls nest and the caller is left with the interior. Drawing changes the canvas
// brush and font colour, so callers set what they need. In the edit, typing and deleting go
// through Replace, whose SetText call leads to TextChanged and OnChange. Its Paint then adjusts
// scroll_, which MouseDown uses to turn a click into a caret position.
void FillSolid(TCanvas& canvas, const TRect& r, TColor color) {
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  canvas.Brush().SetColor(color);
  canvas.Brush().SetStyle(bsSolid);
  canvas.FillRect(r);
}

void Frame3D(TCanvas& canvas, TRect& r, TColor topLeft, TColor bottomRight) {
  // An empty rectangle is left as it is, so nested frames in a tiny control do not turn it inside
  // out here.
  if (r.Right - r.Left < 1 || r.Bottom - r.Top < 1) return;
  const int t = ScreenPixels(1);
  // The two light-side strips stop short of the far corners, which belong to the bottom and right
  // strips drawn below.
  FillSolid(canvas, {r.Left, r.Top, r.Right - t, r.Top + t}, topLeft);
  FillSolid(canvas, {r.Left, r.Top, r.Left + t, r.Bottom - t}, topLeft);
  FillSolid(canvas, {r.Right - t, r.Top, r.Right, r.Bottom}, bottomRight);
  FillSolid(canvas, {r.Left, r.Bottom - t, r.Right, r.Bottom}, bottomRight);
  r = Inflate(r, -t, -t);
}

void RaisedEdge(TCanvas& canvas, TRect& r) {
  Frame3D(canvas, r, clBtnHighlight, cl3DDkShadow);
  Frame3D(canvas, r, cl3DLight, clBtnShadow);
}

void SunkenEdge(TCanvas& canvas, TRect& r) {
  Frame3D(canvas, r, clBtnShadow, clBtnHighlight);
  // The second ring starts from the rectangle the first has shrunk, so r comes back two rings
  // smaller.
  Frame3D(canvas, r, cl3DDkShadow, cl3DLight);
}

void DrawCaption(TCanvas& canvas, TRect r, const std::string& text, gdi::UINT format, bool enabled,
                 TColor color) {
  if (text.empty()) return;
  canvas.Brush().SetStyle(bsClear);
  auto draw = [&](const TRect& at, TColor c) {
    canvas.Font().SetColor(c);
    // DrawText may write to the rectangle, so each pass gets its own copy.
    gdi::RECT rc = at.ToRECT();
    gdi::DrawTextA(canvas.Handle(), text.data(), int(text.size()), &rc, format | gdi::DT_NOPREFIX);
  };
  if (enabled) {
    draw(r, color);
  } else {
    // Disabled text looks engraved: a light copy one step down and right, then the grey text over
    // it. In the other order the light copy would cover the grey.
    TRect shifted = r;
    OffsetRect(shifted, ScreenPixels(1), ScreenPixels(1));
    draw(shifted, clBtnHighlight);
    draw(r, clGrayText);
  }
  // The passes above changed the font colour, so the caller's colour is put back.
  canvas.Font().SetColor(color);
}

TRect CaptionExtent(TCanvas& canvas, const TRect& r, const std::string& text, gdi::UINT format) {
  gdi::RECT rc = r.ToRECT();
  // An empty caption is measured as one space, so the result still has the height of a line.
  const std::string t = text.empty() ? std::string(" ") : text;
  // DT_CALCRECT measures without drawing. With word breaking the width passed in is the wrapping
  // limit and the height grows.
  gdi::DrawTextA(canvas.Handle(), t.data(), int(t.size()), &rc, format | gdi::DT_CALCRECT | gdi::DT_NOPREFIX);
  return TRect::From(rc);
}

namespace {
// A memory DC with the font selected, for measuring.
class MeasureDC {
 public:
  explicit MeasureDC(TFont& font) : dc_(gdi::CreateCompatibleDC(nullptr)) {
    // The previous font is remembered because a DC should not be deleted while a font owned
    // elsewhere is still selected in it.
    if (dc_) old_ = gdi::SelectObject(dc_, font.Handle());
  }
  ~MeasureDC() {
    if (!dc_) return;
    gdi::SelectObject(dc_, old_);
    gdi::DeleteDC(dc_);
  }
  // A copy would delete the same DC twice.
  MeasureDC(const MeasureDC&) = delete;
  MeasureDC& operator=(const MeasureDC&) = delete;
  gdi::HDC dc() const { return dc_; }

 private:
  gdi::HDC dc_;
  gdi::HGDIOBJ old_ = nullptr;
};
}  // namespace

int FontCellHeight(TFont& font) {
  MeasureDC m(font);
  gdi::TEXTMETRICA tm{};
  // If measuring fails, the height is estimated from the font: a Height of -11 gives 13. The
  // result is at least 1, which row calculations rely on as a divisor.
  if (!m.dc() || !gdi::GetTextMetricsA(m.dc(), &tm) || tm.tmHeight <= 0)
    return std::max(1, std::abs(font.Height()) + 2);
  return int(tm.tmHeight);
}

int FontTextWidth(TFont& font, const std::string& text) {
  MeasureDC m(font);
  gdi::SIZE size{};
  // A failed measurement counts as zero width, which callers cannot tell from empty text.
  if (!m.dc() || !gdi::GetTextExtentPoint32A(m.dc(), text.data(), int(text.size()), &size)) return 0;
  return int(size.cx);
}

TPropInfo ParentColorProp(bool defaultValue) {
  return WithDefault(BoolProp("ParentColor", &TControl::ParentColor, &TControl::SetParentColor),
                     defaultValue);
}

TPropInfo TabStopProp(bool defaultValue) {
  return WithDefault(BoolProp("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop), defaultValue);
}

}  // namespace stdctrls_detail

using namespace stdctrls_detail;

// ---------------------------------------------------------------------------------------------
// TLabel

const TClassInfo& TLabel::StaticClass() {
  static const TClassInfo info = MakeClassInfo(
      "TLabel", &TGraphicControl::StaticClass(),
      [](TComponent* owner) -> TComponent* { return new TLabel(owner); },
      {
          ParentColorProp(true),
          WithDefault(BoolProp("Transparent", &TLabel::Transparent, &TLabel::SetTransparent), 0),
          WithDefault(BoolProp("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap), 0),
      });
  return info;
}

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 65, 13);
  SetParentColor(true);
}

void TLabel::SetTransparent(bool v) {
  if (v == transparent_) return;
  transparent_ = v;
  Invalidate();
}

void TLabel::SetWordWrap(bool v) {
  if (v == wordWrap_) return;
  wordWrap_ = v;
  Invalidate();
}

void TLabel::Paint() {
  TCanvas& c = Canvas();
  const TRect r = ClientRect();
  if (!transparent_) FillSolid(c, r, Color());
  c.Font().Assign(&Font());
  // Without word wrap the text still breaks at its own line ends, because DT_SINGLELINE is not
  // set.
  DrawCaption(c, r, Caption(), gdi::DT_LEFT | gdi::DT_EXPANDTABS | (wordWrap_ ? gdi::DT_WORDBREAK : 0u),
              Enabled(), Font().Color());
}

// ---------------------------------------------------------------------------------------------
// TEdit

const TClassInfo& TEdit::StaticClass() {
  static const TClassInfo info = [] {
    TClassInfo ci = MakeClassInfo("TEdit", &TCustomControl::StaticClass(),
                                  [](TComponent* owner) -> TComponent* { return new TEdit(owner); });
    // The text is stored as Text; Caption is the same string under its other name.
    ci.props = {
        NotStored(StrProp("Caption", &TEdit::Caption, &TEdit::SetText)),
        TabStopProp(true),
        WithDefault(IntProp("MaxLength", &TEdit::MaxLength, &TEdit::SetMaxLength), 0),
        StrProp("Text", &TEdit::Text, &TEdit::SetText),
        EventProp("OnChange", &TEdit::OnChange),
    };
    return ci;
  }();
  return info;
}

namespace {
// The edge (2) plus a gap before the first character, at 96 pixels per inch.
int EditMargin() {
  return ScreenPixels(4);
}
}  // namespace

TEdit::TEdit(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 121, 21);
  SetTabStop(true);
  SetColor(clWindow);
}

void TEdit::SetCaretPos(int v) {
  // The caret is an offset between characters, from 0 before the first to the text length after
  // the last. The arrow keys rely on this clamp at both ends.
  v = std::clamp(v, 0, int(Text().size()));
  if (v == caret_) return;
  caret_ = v;
  Invalidate();
}

void TEdit::Replace(std::string text, int caret) {
  // The limit refuses growth but not shortening: with a limit of 5 and 8 characters already
  // present, deleting to 7 works and inserting to 9 does not.
  if (maxLength_ > 0 && int(text.size()) > maxLength_ && text.size() > Text().size()) return;
  // Tells TextChanged to keep the caret set here instead of moving it to the end. The caret is set
  // before SetText so that an OnChange handler finds it in place.
  placingCaret_ = true;
  caret_ = caret;
  try {
    SetText(text);
  } catch (...) {
    placingCaret_ = false;
    throw;
  }
  placingCaret_ = false;
  // A handler may have changed the text during SetText, so the wanted position is clamped against
  // what is there now.
  caret_ = std::clamp(caret, 0, int(Text().size()));
  Invalidate();
}

void TEdit::TextChanged() {
  // Text set from outside Replace puts the caret at its end.
  if (!placingCaret_) caret_ = int(Text().size());
  caret_ = std::clamp(caret_, 0, int(Text().size()));
  Invalidate();
  OnChange(this);
}

void TEdit::KeyPress(char& key) {
  const auto ch = static_cast<unsigned char>(key);
  // Control characters (Backspace among them) are handled as keys in KeyDown.
  if (ch < 32 || ch == 127 || !Enabled()) return;
  std::string t = Text();
  t.insert(std::size_t(caret_), 1, key);
  Replace(std::move(t), caret_ + 1);
  // The key counts as used even when Replace refused the character because of the limit.
  key = 0;
}

void TEdit::KeyDown(gdi::WORD& key, TShiftState shift) {
  if (!Enabled()) return;
  const int n = int(Text().size());
  switch (key) {
    case gdi::VK_BACK:
      // At the start of the text there is nothing to erase, but the key is still marked as used
      // below.
      if (caret_ > 0) {
        std::string t = Text();
        t.erase(std::size_t(caret_ - 1), 1);
        Replace(std::move(t), caret_ - 1);
      }
      break;
    case gdi::VK_DELETE:
      if (caret_ < n) {
        std::string t = Text();
        t.erase(std::size_t(caret_), 1);
        Replace(std::move(t), caret_);
      }
      break;
    case gdi::VK_LEFT:
      SetCaretPos(caret_ - 1);
      break;
    case gdi::VK_RIGHT:
      SetCaretPos(caret_ + 1);
      break;
    case gdi::VK_HOME:
      SetCaretPos(0);
      break;
    case gdi::VK_END:
      SetCaretPos(n);
      break;
    default:
      TCustomControl::KeyDown(key, shift);
      return;
  }
  key = 0;
}

void TEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  // The caret goes to the character boundary nearest to the click.
  const std::string& t = Text();
  // Converts the click to a distance from the start of the text: x 50 with a margin of 4 and a
  // scroll of 30 gives 76.
  const int target = x - EditMargin() + scroll_;
  int best = 0, bestDist = std::abs(target);
  for (int i = 1; i <= int(t.size()); ++i) {
    const int w = FontTextWidth(Font(), t.substr(0, std::size_t(i)));
    if (std::abs(w - target) < bestDist) {
      bestDist = std::abs(w - target);
      best = i;
    }
    // The first boundary beyond the click is the last one worth testing. With widths 6, 12 and 18
    // and a target of 10, the loop stops at 12 and picks index 2, which is 2 away rather than 4.
    if (w > target) break;
  }
  SetCaretPos(best);
}

void TEdit::Paint() {
  TCanvas& c = Canvas();
  TRect r = ClientRect();
  SunkenEdge(c, r);
  FillSolid(c, r, Enabled() ? Color() : clBtnFace);
  c.Font().Assign(&Font());
  const std::string& t = Text();
  const int th = c.TextHeight("Wg");
  const int margin = EditMargin();
  const int visible = std::max(1, Width() - 2 * margin);
  const int caretX = c.TextWidth(t.substr(0, std::size_t(caret_)));
  const int total = c.TextWidth(t);
  // Keep the caret in view, and no empty room at the right while text is scrolled off the left.
  if (caretX - scroll_ > visible) scroll_ = caretX - visible;
  if (caretX < scroll_) scroll_ = caretX;
  // The extra pixel leaves room for the caret after the last character: text 200 wide in a view of
  // 113 scrolls by at most 88. Text that fits is pulled back to 0.
  scroll_ = std::max(0, std::min(scroll_, std::max(0, total - visible + 1)));
  // Centres the line, but keeps its top inside the edge when the control is lower than the text.
  const int y = std::max(r.Top, (Height() - th) / 2);
  const int saved = gdi::SaveDC(c.Handle());
  // Scrolled text starts left of the control's interior and may run past the right, so the clip
  // keeps it off the edge.
  gdi::HRGN clip = gdi::CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
  gdi::SelectClipRgn(c.Handle(), clip);
  gdi::DeleteObject(clip);
  DrawCaption(c, {margin - scroll_, y, margin - scroll_ + total + 1, y + th}, t,
              gdi::DT_LEFT | gdi::DT_SINGLELINE | gdi::DT_NOCLIP, Enabled(), Font().Color());
  if (Focused())
    FillSolid(c, {margin - scroll_ + caretX, y, margin - scroll_ + caretX + ScreenPixels(1), y + th},
              Font().Color());
  gdi::RestoreDC(c.Handle(), saved);
}

// ---------------------------------------------------------------------------------------------
// TGroupBox

const TClassInfo& TGroupBox::StaticClass() {
  static const TClassInfo info = MakeClassInfo(
      "TGroupBox", &TCustomControl::StaticClass(),
      [](TComponent* owner) -> TComponent* { return new TGroupBox(owner); }, {ParentColorProp(true)});
  return info;
}

TGroupBox::TGroupBox(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 185, 105);
  SetParentColor(true);
}

void TGroupBox::Paint() {
  TCanvas& c = Canvas();
  const TRect all = ClientRect();
  FillSolid(c, all, Color());
  c.Font().Assign(&Font());
  const int th = c.TextHeight("0");
  // An etched frame: a shadow line with a highlight line just inside and below it.
  const int top = th / 2;
  const int t = ScreenPixels(1), indent = ScreenPixels(8);
  // Each pass frames one pixel, so the loop thickens the lines on dense screens. The highlight
  // goes first and the shadow is drawn over it where they meet.
  for (int i = 0; i < t; ++i) {
    c.Brush().SetColor(clBtnHighlight);
    c.FrameRect({t + i, top + t + i, all.Right - i, all.Bottom - i});
    c.Brush().SetColor(clBtnShadow);
    c.FrameRect({i, top + i, all.Right - t - i, all.Bottom - t - i});
  }
  if (!Caption().empty()) {
    // The caption is measured so that just the stretch of frame behind it is painted over; a long
    // caption is cut at the right indent.
    const TRect text =
        CaptionExtent(c, {indent, 0, all.Right - indent, th}, Caption(), gdi::DT_LEFT | gdi::DT_SINGLELINE);
    FillSolid(c, {text.Left, 0, std::min(text.Right, all.Right - indent), th}, Color());
    DrawCaption(c, {text.Left, 0, all.Right - indent, th}, Caption(), gdi::DT_LEFT | gdi::DT_SINGLELINE,
                Enabled(), Font().Color());
  }
}

}  // namespace vcl
