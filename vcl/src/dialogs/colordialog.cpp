// The colour dialog: the 48 basic colours as swatches, a custom colour typed as a colour value,
// and a sample.
#include <array>
#include <cctype>
#include <cstdio>
#include <optional>
#include "dialogs/dialogs_internal.h"
#include "stdctrls/stdctrls_internal.h"

namespace vcl {

using namespace stdctrls_detail;
using namespace dialogs_detail;

namespace {

// The classic basic colours, row by row (as 0xRRGGBB).
constexpr std::array<std::uint32_t, 48> kBasicColors = {
    0xFF8080, 0xFFFF80, 0x80FF80, 0x00FF80, 0x80FFFF, 0x0080FF, 0xFF80C0, 0xFF80FF,  //
    0xFF0000, 0xFFFF00, 0x80FF00, 0x00FF40, 0x00FFFF, 0x0080C0, 0x8080C0, 0xFF00FF,  //
    0x804040, 0xFF8040, 0x00FF00, 0x008080, 0x004080, 0x8080FF, 0x800040, 0xFF0080,  //
    0x800000, 0xFF8000, 0x008000, 0x008040, 0x0000FF, 0x0000A0, 0x800080, 0x8000FF,  //
    0x400000, 0x804000, 0x004000, 0x004040, 0x000080, 0x000040, 0x400040, 0x400080,  //
    0x000000, 0x808000, 0x808040, 0x808080, 0x408080, 0xC0C0C0, 0x400040, 0xFFFFFF,
};

// The table holds red in the high byte while a TColor holds it in the low one, so the bytes are
// taken apart and put together again by RGB: entry 8, 0xFF0000, gives the TColor $0000FF. The
// index is not checked here and must be 0 to 47.
TColor BasicColor(int i) {
  const std::uint32_t v = kBasicColors[std::size_t(i)];
  return RGB(std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v));
}

// Accepts a value with an empty top byte, or one from 0x80000000 to 0x8000001E. 0x8000001F (31) is
// refused, and so is any other top byte.
bool IsUsableColor(std::uint32_t v) {
  return (v & 0xFF000000u) == 0 || ((v & 0xFFFFFF00u) == 0x80000000u && (v & 0xFF) <= 30);
}

// "$BBGGRR" (the TColor value in hexadecimal), or "$800000nn" for a system colour.
std::string ColorText(TColor c) {
  char buf[16];
  const auto v = std::uint32_t(c);
  // A system colour has its top bit set and needs all eight digits to be read back as the same
  // value. A plain colour is padded to six, so 0xFF becomes "$0000FF".
  std::snprintf(buf, sizeof buf, (v & 0xFF000000u) ? "$%08X" : "$%06X", v);
  return buf;
}

// A TColor value: $ or 0x hexadecimal, decimal, or a colour identifier such as clRed. Values that
// are neither plain colours nor system colours are refused.
std::optional<TColor> ParseColor(const std::string& text) {
  const std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  std::uint32_t v = 0;
  std::string digits;
  if (t[0] == '$')
    digits = t.substr(1);
  else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
    digits = t.substr(2);
  // The second test catches a lone "$", which leaves digits empty and would otherwise fall through
  // to the decimal branch. A bare "0x" is too short to count as hexadecimal and goes on to the
  // other two forms.
  if (!digits.empty() || t[0] == '$') {
    // Eight digits fill the 32 bits exactly, so the shifts below cannot push a digit out.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    for (char ch : digits) {
      const int d = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0'
                    : (ch >= 'a' && ch <= 'f')                   ? ch - 'a' + 10
                    : (ch >= 'A' && ch <= 'F')                   ? ch - 'A' + 10
                                                                 : -1;
      if (d < 0) return std::nullopt;
      v = (v << 4) | std::uint32_t(d);
    }
  } else if (auto n = ParseInteger(t)) {
    // The range covers both ways of writing 32 bits. A system colour is negative as a signed
    // number: -2147483633 becomes 0x8000000F.
    if (*n < -2147483648LL || *n > 4294967295LL) return std::nullopt;
    v = std::uint32_t(*n);
  } else {
    TColor c = 0;
    if (!IdentToColor(t, c)) return std::nullopt;
    v = std::uint32_t(c);
  }
  // All three notations meet here, so a number that fits 32 bits, such as 4294967295, is still
  // refused when it is no colour.
  if (!IsUsableColor(v)) return std::nullopt;
  return TColor(v);
}

// A basic colour: a button painted as a swatch of its Color, framed while it is the choice.
class TColorSwatch : public TButton {
  NIMBHINT_DECLARE_CLASS(TColorSwatch)
 public:
  explicit TColorSwatch(TComponent* owner) : TButton(owner) {}
  bool Selected() const { return selected_; }
  void SetSelected(bool v) {
    // The dialog calls this on every swatch at each colour change. Leaving early when nothing
    // changes limits the repainting to the swatch that loses the frame and the one that gets it.
    if (v == selected_) return;
    selected_ = v;
    Invalidate();
  }

 protected:
  void Paint() override {
    TCanvas& c = Canvas();
    TRect r = ClientRect();
    FillSolid(c, r, clBtnFace);
    // The choice gets two rings of one pixel, dark outside and window-coloured inside, so its
    // colour starts two pixels in. The other swatches keep a one-pixel margin of button face
    // around a bevel.
    if (selected_) {
      c.Brush().SetColor(cl3DDkShadow);
      c.FrameRect(r);
      r = Inflate(r, -1, -1);
      c.Brush().SetColor(clWindow);
      c.FrameRect(r);
      r = Inflate(r, -1, -1);
    } else {
      r = Inflate(r, -1, -1);
      Frame3D(c, r, clBtnShadow, clBtnHighlight);
    }
    FillSolid(c, r, Color());
    // Drawn last, because the fills and frames above would paint over it.
    if (Focused()) c.DrawFocusRect(ClientRect());
  }
  // Enter is the dialog's: it confirms instead of choosing the swatch again.
  void KeyDown(gdi::WORD& key, TShiftState shift) override {
    if (key == gdi::VK_RETURN) return;
    TButton::KeyDown(key, shift);
  }

 private:
  bool selected_ = false;
};

// Built once, at the first call. No creator function is passed, unlike for TColorDialog below.
const TClassInfo& TColorSwatch::StaticClass() {
  static const TClassInfo info = MakeClassInfo("TColorSwatch", &TButton::StaticClass(), nullptr);
  return info;
}

// The chosen colour in a sunken box.
class TColorSample : public TGraphicControl {
  NIMBHINT_DECLARE_CLASS(TColorSample)
 public:
  explicit TColorSample(TComponent* owner) : TGraphicControl(owner) {}
  void Paint() override {
    TCanvas& c = Canvas();
    TRect r = ClientRect();
    SunkenEdge(c, r);
    FillSolid(c, r, Color());
  }
};

const TClassInfo& TColorSample::StaticClass() {
  static const TClassInfo info = MakeClassInfo("TColorSample", &TGraphicControl::StaticClass(), nullptr);
  return info;
}

}  // namespace

const TClassInfo& TColorDialog::StaticClass() {
  // The base class registers Ctl3D with a default of 1; this list registers it again without one.
  static const TClassInfo info = [] {
    // Stored always here, as the colour dialog's descriptions keep it.
    std::vector<TPropInfo> props{
        BoolProp("Ctl3D", &TCommonDialog::Ctl3D, &TCommonDialog::SetCtl3D),
        WithDefault(ColorProp("Color", &TColorDialog::Color, &TColorDialog::SetColor), clBlack),
    };
    return MakeClassInfo(
        "TColorDialog", &TCommonDialog::StaticClass(),
        [](TComponent* owner) -> TComponent* { return new TColorDialog(owner); }, std::move(props));
  }();
  return info;
}

TColorDialog::TColorDialog(TComponent* owner) : TCommonDialog(owner) {}

// The text box is the path a choice takes: a swatch click writes the colour's text, the change
// handler parses it, and show updates the sample and the frames. The color_ field is written only
// after the form was confirmed.
bool TColorDialog::Execute() {
  constexpr int kLeft = 8, kTop = 24, kStepX = 25, kStepY = 22, kSwatchW = 22, kSwatchH = 19;
  DialogFormPtr form = MakeDialogForm(*this, "Color", 214, 246);
  TDialogForm& f = *form;
  f.AddLabel("BasicLabel", &f, 8, 8, 196, "Basic colors:");
  std::array<TColorSwatch*, 48> swatches{};
  for (int i = 0; i < 48; ++i) {
    const std::string name = "BasicColor" + std::to_string(i);
    // Eight columns by six rows, so swatch 10 is in column 2 of row 1, at left 58 and top 46
    // before scaling.
    swatches[std::size_t(i)] = f.Add<TColorSwatch>(name.c_str(), &f, kLeft + (i % 8) * kStepX,
                                                   kTop + (i / 8) * kStepY, kSwatchW, kSwatchH);
    swatches[std::size_t(i)]->SetColor(BasicColor(i));
  }
  f.AddLabel("CustomLabel", &f, 8, 163, 100, "Custom color:");
  auto* edit = f.Add<TEdit>("CustomEdit", &f, 8, 179, 96, 21);
  auto* sample = f.Add<TColorSample>("ColorSample", &f, 112, 163, 93, 37);
  f.PlaceButtons(8, 212, 47, 0);

  // The handlers below hold references to this and the other locals, so they depend on Execute
  // still running; the modal Run keeps it on the stack.
  TColor current = color_;
  auto show = [&](TColor c) {
    current = c;
    sample->SetColor(c);
    bool found = false;
    for (TColorSwatch* s : swatches) {
      // The table contains 0x400040 twice, at 38 and 46. Stopping at the first match keeps a
      // single swatch framed.
      const bool mine = !found && s->Color() == c;
      found = found || mine;
      s->SetSelected(mine);
    }
  };
  // Text that does not parse yet, such as a lone "$", leaves the sample and the frame at the last
  // colour that did.
  edit->OnChange = TNotifyEvent([&](TObject*) {
    if (auto c = ParseColor(edit->Text())) show(*c);
  });
  for (TColorSwatch* s : swatches)
    s->OnClick = TNotifyEvent([&, s](TObject*) { edit->SetText(ColorText(s->Color())); });
  edit->SetText(ColorText(color_));
  // Called directly as well, so that the sample and the frame are set even when the text of color_
  // is one ParseColor refuses.
  show(color_);
  TColorSwatch* initial = nullptr;
  for (TColorSwatch* s : swatches)
    if (s->Selected()) initial = s;
  // The focus starts on the framed swatch, or in the text box when the colour is not a basic one.
  f.SetActiveControl(initial ? static_cast<TWinControl*>(initial) : edit);

  f.OnAccept = [&] {
    // The text is parsed again instead of trusting current, which still holds the previous valid
    // colour after the text has become invalid.
    if (auto c = ParseColor(edit->Text())) {
      current = *c;
      return true;
    }
    std::string message = "'";
    message += Trim(edit->Text());
    message += "' is not a valid color: type it as $BBGGRR or as a decimal number.";
    MessageBox(message, "Color", MB_OK);
    edit->SetFocus();
    return false;
  };
  if (!f.Run()) return false;
  color_ = current;
  return true;
}

}  // namespace vcl
