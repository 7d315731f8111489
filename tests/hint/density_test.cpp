// Hints on screens of other densities: every shape grows with its text and with its measures, so a
// hint at 192 pixels per inch is twice the hint at 96, drawn in a font twice as large.
#include <cstdlib>
#include <map>
#include "hint_fixture.h"

namespace nimbhint::testing {
namespace {

constexpr TShapeKind kAll[] = {skEllipse, skCircle, skRectangle, skRoundRectangle, skText, skNotText};
constexpr int kDensities[] = {96, 120, 144, 192};
const std::string kText = "Changes shape of the component";

// What one hint of a kind looks like at one density.
struct Shown {
  gdi::RECT window{};  // screen
  gdi::RECT shape{};   // the installed region's box
  gdi::RECT shadow{};  // the shadow region's box
  int textLeft = -1;   // the first column, and row, painted in the text colour
  int textTop = -1;
  int textRows = 0;                 // rows that hold text pixels
  int appWidth = 0, appHeight = 0;  // the application's rectangle, from CalcHintRect
  int tw = 0, th = 0;               // the text as DrawText measures it
};

int Width(const gdi::RECT& r) {
  return r.right - r.left;
}
int Height(const gdi::RECT& r) {
  return r.bottom - r.top;
}

// A whole class library session on a headless screen of the given density, with the settings
// font as a form stored at 96 and read at that density would have it.
class DensitySession {
 public:
  explicit DensitySession(int ppi) : desktop_(clock_, gdi::CreateHeadlessBackend({1920, 1080}, ppi)) {
    vcl::StartUp(desktop_);
    nimbhint::Register();
    Application->CreateForm(form_);
    form_->SetBounds(0, 0, 400, 300);
    settings_ = new TNimbHint(form_);
    settings_->Font()->SetName("Arial");
    settings_->Font()->SetHeight(gdi::MulDiv(-11, ppi, 96));
    settings_->SetTextColor(clMaroon);
    settings_->SetStartColor(clWhite);
    settings_->SetEndColor(clWhite);
    settings_->SetEnabled(true);
    window_ = dynamic_cast<TNimbHintWindow*>(Application->HintWindow());
  }
  ~DensitySession() { vcl::ShutDown(); }

  // The first hint of a new window (measured in the settings font) or, with again, the one after
  // it (measured in the font the first left on the canvas, as every later hint is).
  Shown Show(TShapeKind kind, bool again) {
    Shown s;
    settings_->SetShapeKind(kind);
    Application->RecreateHintWindow();
    window_ = dynamic_cast<TNimbHintWindow*>(Application->HintWindow());
    for (int i = 0; i < (again ? 2 : 1); ++i) {
      TRect r = window_->CalcHintRect(Screen->Width(), kText, nullptr);
      s.appWidth = r.Width();
      s.appHeight = r.Height();
      gdi::RECT measured{0, 0, Screen->Width(), 0};
      gdi::DrawTextA(window_->Canvas().Handle(), kText.c_str(), int(kText.size()), &measured,
                     gdi::DT_CALCRECT | gdi::DT_WORDBREAK | gdi::DT_NOPREFIX);
      s.tw = measured.right;
      s.th = measured.bottom;
      OffsetRect(r, 100, 100);
      window_->ActivateHintData(r, kText, nullptr);
      Application->ProcessMessages();
    }
    gdi::GetWindowRect(window_->Handle(), &s.window);
    gdi::HRGN shape = gdi::CreateRectRgn(0, 0, 0, 0);
    if (gdi::GetWindowRgn(window_->Handle(), shape) == gdi::ERROR) ADD_FAILURE() << "no window region";
    gdi::GetRgnBox(shape, &s.shape);
    if (kind == skRoundRectangle) {
      const int corner = vcl::ScalePixels(25, Ppi());
      // Built for the window's size before the class library added its bottom rows.
      gdi::HRGN expected = gdi::CreateRoundRectRgn(
          0, 0, Width(s.window), Height(s.window) - vcl::ScalePixels(4, Ppi()), corner, corner);
      EXPECT_TRUE(gdi::EqualRgn(shape, expected)) << RectTable(shape) << "\n" << RectTable(expected);
      gdi::DeleteObject(expected);
    }
    gdi::GetRgnBox(window_->ShadowRgn(), &s.shadow);
    const gdi::Surface pixels = desktop_.CaptureWindow(window_->Handle());
    for (int y = 0; y < pixels.height(); ++y) {
      bool row = false;
      for (int x = 0; x < pixels.width(); ++x) {
        // Letters are maroon blended into the white background by their coverage: red stays
        // above green. The shadow, in the text colour too, lies outside the shape.
        const std::uint32_t p = pixels.at(x, y);
        if (int((p >> 16) & 0xFF) - int((p >> 8) & 0xFF) < 40 || !gdi::PtInRegion(shape, x, y)) continue;
        row = true;
        if (s.textLeft < 0 || x < s.textLeft) s.textLeft = x;
        if (s.textTop < 0) s.textTop = y;
      }
      s.textRows += row;
    }
    gdi::DeleteObject(shape);
    return s;
  }

  int Ppi() const { return Screen->PixelsPerInch(); }

 private:
  gdi::ManualClock clock_;
  gdi::Desktop desktop_;
  TForm* form_ = nullptr;
  TNimbHint* settings_ = nullptr;
  TNimbHintWindow* window_ = nullptr;
};

std::map<TShapeKind, Shown> ShowAll(int ppi, bool again) {
  DensitySession session(ppi);
  EXPECT_EQ(session.Ppi(), ppi);
  std::map<TShapeKind, Shown> out;
  for (TShapeKind kind : kAll) out[kind] = session.Show(kind, again);
  return out;
}

// The measures around the text are exact: the class library's +6 / +2 and +4 and the component's
// 6 + 6, each scaled as one value.
TEST(HintDensity, MarginsAroundTheTextScaleAsSingleMeasures) {
  for (int ppi : kDensities) {
    SCOPED_TRACE(ppi);
    const auto px = [ppi](int v) { return vcl::ScalePixels(v, ppi); };
    const std::map<TShapeKind, Shown> shown = ShowAll(ppi, true);
    for (TShapeKind kind : kAll) {
      SCOPED_TRACE(ShapeKindNames()[kind]);
      const Shown& s = shown.at(kind);
      EXPECT_EQ(s.appWidth, s.tw + px(6));
      EXPECT_EQ(s.appHeight, s.th + px(2));
      const bool geometric = kind != skText && kind != skNotText;
      EXPECT_EQ(Width(s.window), s.appWidth + px(6) + (geometric ? px(6) : 0));
      EXPECT_EQ(Height(s.window), s.appHeight + px(4) + (geometric ? px(6) : 0) + px(4));
      if (kind == skText) {
        // The shadow is the shape moved left and down by the scaled offset.
        EXPECT_EQ(s.shadow.left, s.shape.left - px(2));
        EXPECT_EQ(s.shadow.top, s.shape.top + px(2));
      }
      if (geometric) {
        EXPECT_GE(s.textTop, px(5));
      }
    }
  }
}

// Against the hint at 96: twice at 192 (the font is exactly twice as high; the width may fall short
// by a pixel in a hundred, as glyph advances are whole pixels at every size), drawn in the larger
// font (twice the rows of letters) at the scaled origin. At 120 and 144 the fonts round up
// (13.75 -> 14, 16.5 -> 17 pixels), so the hints come out up to 8 % above the proportion.
TEST(HintDensity, EveryShapeGrowsWithTheDensity) {
  const std::map<TShapeKind, Shown> base = ShowAll(96, false);
  for (int ppi : {120, 144, 192}) {
    SCOPED_TRACE(ppi);
    const std::map<TShapeKind, Shown> shown = ShowAll(ppi, false);
    const auto near = [ppi](int at96, int got, int slack) {
      const int want = gdi::MulDiv(at96, ppi, 96);
      if (ppi == 192) return std::abs(want - got) <= slack;
      return got >= want - 1 && got <= want + want * 8 / 100;
    };
    for (TShapeKind kind : kAll) {
      SCOPED_TRACE(ShapeKindNames()[kind]);
      const Shown& a = base.at(kind);
      const Shown& b = shown.at(kind);
      const int widthSlack = std::max(1, Width(b.window) / 100);
      EXPECT_TRUE(near(Width(a.window), Width(b.window), widthSlack))
          << Width(a.window) << " -> " << Width(b.window);
      EXPECT_TRUE(near(Height(a.window), Height(b.window), 1))
          << Height(a.window) << " -> " << Height(b.window);
      EXPECT_TRUE(near(Width(a.shape), Width(b.shape), widthSlack))
          << Width(a.shape) << " -> " << Width(b.shape);
      EXPECT_TRUE(near(Height(a.shape), Height(b.shape), 1)) << Height(a.shape) << " -> " << Height(b.shape);
      if (kind != skText && kind != skNotText) {
        EXPECT_TRUE(near(a.textRows, b.textRows, 1)) << a.textRows << " -> " << b.textRows;
        EXPECT_TRUE(near(a.textLeft, b.textLeft, 1)) << a.textLeft << " -> " << b.textLeft;
        EXPECT_TRUE(near(a.textTop, b.textTop, 1)) << a.textTop << " -> " << b.textTop;
      }
    }
  }
}

}  // namespace
}  // namespace nimbhint::testing
