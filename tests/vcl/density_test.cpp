// Screens of other densities: fonts in points, forms read from descriptions designed at another
// density, and the standard hint window's measures.
#include "vcl_fixture.h"

namespace vcltest {
namespace {

constexpr int kDensities[] = {96, 120, 144, 192};

class DensityTest : public VclTest {
 protected:
  void StartAt(int ppi) { Restart(gdi::CreateHeadlessBackend({1920, 1080}, ppi)); }
};

// A form designed at 96 (as the demo's is): a button with a font of its own, a label taking the
// form's font, a radio group, and a non-visual component with a font.
constexpr const char* kStoredAt96 = R"(object Stored: TForm
  Left = 215
  Top = 144
  Width = 585
  Height = 275
  Constraints.MinWidth = 400
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  PixelsPerInch = 96
  TextHeight = 13
  object Own: TButton
    Left = 8
    Top = 16
    Width = 75
    Height = 25
    Constraints.MaxWidth = 80
    Font.Height = -13
    Font.Name = 'Arial'
    ParentFont = False
  end
  object Inherits: TLabel
    Left = 10
    Top = 50
    Width = 41
    Height = 13
  end
  object Group: TRadioGroup
    Left = 96
    Top = 24
    Width = 113
    Height = 169
    Items.Strings = (
      'one'
      'two'
      'three')
  end
  object Dialog: TFontDialog
    Font.Height = -11
    Font.Name = 'Arial'
  end
end
)";

std::unique_ptr<TForm> ReadStored(const std::string& text) {
  std::unique_ptr<TForm> form(Create<TForm>(nullptr));
  ReadComponentFromText(form.get(), text, "stored.dfm");
  return form;
}

TEST_F(DensityTest, FontsInPointsFollowTheScreen) {
  struct Case {
    int ppi, size8, size16;
  };
  // -MulDiv(size, ppi, 72): 8 points are 11, 13, 16 and 21 pixels.
  for (Case c : {Case{96, -11, -21}, Case{120, -13, -27}, Case{144, -16, -32}, Case{192, -21, -43}}) {
    SCOPED_TRACE(c.ppi);
    StartAt(c.ppi);
    EXPECT_EQ(Screen->PixelsPerInch(), c.ppi);
    TFont f;
    EXPECT_EQ(f.PixelsPerInch(), c.ppi);
    EXPECT_EQ(f.Height(), c.size8);
    EXPECT_EQ(f.Size(), 8);
    f.SetSize(16);
    EXPECT_EQ(f.Height(), c.size16);
    // Heights stay pixels.
    f.SetHeight(-11);
    EXPECT_EQ(f.Height(), -11);
    EXPECT_EQ(Screen->HintFont().Height(), c.size8);
  }
  Stop();
  // Without a screen, fonts are at 96 again.
  EXPECT_EQ(TFont().Height(), -11);
  Start(nullptr);
}

TEST_F(DensityTest, FormsDesignedAt96ScaleToTheScreen) {
  for (int ppi : kDensities) {
    SCOPED_TRACE(ppi);
    StartAt(ppi);
    const auto px = [ppi](int v) { return gdi::MulDiv(v, ppi, 96); };
    std::unique_ptr<TForm> form = ReadStored(kStoredAt96);
    auto* own = dynamic_cast<TButton*>(form->FindComponent("Own"));
    auto* inherits = dynamic_cast<TLabel*>(form->FindComponent("Inherits"));
    auto* group = dynamic_cast<TRadioGroup*>(form->FindComponent("Group"));
    auto* dialog = dynamic_cast<TFontDialog*>(form->FindComponent("Dialog"));
    ASSERT_TRUE(own && inherits && group && dialog);
    // The form keeps its place on the screen and grows.
    EXPECT_EQ(form->BoundsRect(), Bounds(215, 144, px(585), px(275)));
    EXPECT_EQ(own->BoundsRect(), Bounds(px(8), px(16), px(75), px(25)));
    EXPECT_EQ(form->Constraints().MinWidth(), px(400));
    EXPECT_EQ(own->Constraints().MaxWidth(), px(80));
    own->SetWidth(px(100));
    EXPECT_EQ(own->Width(), px(80));
    own->SetWidth(px(75));
    EXPECT_EQ(inherits->BoundsRect(), Bounds(px(10), px(50), px(41), px(13)));
    EXPECT_EQ(group->BoundsRect(), Bounds(px(96), px(24), px(113), px(169)));
    EXPECT_EQ(form->Font().Height(), px(-11));
    EXPECT_EQ(own->Font().Height(), px(-13));
    EXPECT_TRUE(inherits->ParentFont());
    EXPECT_EQ(inherits->Font().Height(), px(-11));
    EXPECT_EQ(dialog->Font().Height(), px(-11));
    EXPECT_EQ(form->PixelsPerInch(), ppi);
    EXPECT_EQ(form->TextHeight(), px(13));
    // The group lays its buttons out in Loaded, after the scaling: they fill the scaled group.
    ASSERT_EQ(group->ControlCount(), 3);
    TControl* last = group->Controls(2);
    EXPECT_GT(last->Top() + last->Height(), group->Height() / 2);
    EXPECT_LE(last->Top() + last->Height(), group->Height());
    // Written back, the form says the density it now has; read again at that density it stays.
    const std::string again = WriteComponentToText(form.get());
    std::unique_ptr<TForm> reread = ReadStored(again);
    EXPECT_EQ(reread->BoundsRect(), form->BoundsRect()) << again;
    EXPECT_EQ(reread->Font().Height(), form->Font().Height());
  }
}

TEST_F(DensityTest, ScaledOffOrTheScreensDensityLeavesTheForm) {
  StartAt(192);
  std::string off = kStoredAt96;
  off.replace(off.find("  PixelsPerInch = 96"), 0, "  Scaled = False\n");
  std::unique_ptr<TForm> kept = ReadStored(off);
  EXPECT_FALSE(kept->Scaled());
  EXPECT_EQ(kept->BoundsRect(), Bounds(215, 144, 585, 275));
  EXPECT_EQ(kept->PixelsPerInch(), 96);
  EXPECT_EQ(kept->Font().Height(), -11);
  EXPECT_EQ(dynamic_cast<TFontDialog*>(kept->FindComponent("Dialog"))->Font().Height(), -11);
  EXPECT_NE(WriteComponentToText(kept.get()).find("Scaled = False"), std::string::npos);

  // Designed at 192 and read at 192: nothing to do.
  std::string at192 = kStoredAt96;
  at192.replace(at192.find("PixelsPerInch = 96"), 18, "PixelsPerInch = 192");
  std::unique_ptr<TForm> same = ReadStored(at192);
  EXPECT_EQ(same->BoundsRect(), Bounds(215, 144, 585, 275));

  // Designed at 192 and read at 96: it shrinks, rounding as MulDiv does (585 / 2 = 292.5 -> 293).
  StartAt(96);
  std::unique_ptr<TForm> shrunk = ReadStored(at192);
  EXPECT_EQ(shrunk->BoundsRect(), Bounds(215, 144, 293, 138));
  EXPECT_EQ(shrunk->Font().Height(), -6);
  EXPECT_EQ(shrunk->PixelsPerInch(), 96);
}

// The standard hint window: CalcHintRect's +6 / +2 and ActivateHint's +4 scale with the screen,
// and the hint shows below the cursor by the cursor's own height, drawn at the screen's density.
TEST_F(DensityTest, StandardHintMeasuresScale) {
  for (int ppi : kDensities) {
    SCOPED_TRACE(ppi);
    StartAt(ppi);
    const auto px = [ppi](int v) { return gdi::MulDiv(v, ppi, 96); };
    Application->SetShowHint(true);
    THintWindow* w = Application->HintWindow();
    ASSERT_NE(w, nullptr);
    gdi::RECT measured{0, 0, 1000, 0};
    gdi::DrawTextA(w->Canvas().Handle(), "Hint text", 9, &measured,
                   gdi::DT_CALCRECT | gdi::DT_WORDBREAK | gdi::DT_NOPREFIX);
    const TRect r = w->CalcHintRect(1000, "Hint text", nullptr);
    EXPECT_EQ(r, Rect(0, 0, measured.right + px(6), measured.bottom + px(2)));
    w->ActivateHint(Rect(100, 100, 100 + r.Width(), 100 + r.Height()), "Hint text");
    EXPECT_EQ(w->Height(), r.Height() + px(4));
    // The arrow is enlarged pixel by pixel: 21 at 96, 42 at 192, in proportion between.
    EXPECT_NEAR(Screen->CursorHeightMargin(), px(21), 1);
    if (ppi == 192) {
      EXPECT_EQ(Screen->CursorHeightMargin(), 42);
    }
  }
}

}  // namespace
}  // namespace vcltest

namespace vcltest {
namespace {

// What a control shows on the screen, in its own coordinates.
gdi::Surface Shot(gdi::Desktop& desktop, TControl* c) {
  const TPoint o = c->ClientToScreen({0, 0});
  const gdi::Surface screen = desktop.Capture();
  gdi::Surface out(c->Width(), c->Height(), 0);
  for (int y = 0; y < c->Height(); ++y)
    for (int x = 0; x < c->Width(); ++x) out.set(x, y, screen.at(o.X + x, o.Y + y));
  return out;
}

struct Marks {
  gdi::Surface check, radio, button;
  TRect dialog, ok;
};

// A checked check box, a checked radio button and a button at one density, and the font
// dialog's form and OK button as they show.
class DensityControlsTest : public DensityTest {
 protected:
  Marks At(int ppi) {
    StartAt(ppi);
    const auto px = [ppi](int v) { return gdi::MulDiv(v, ppi, 96); };
    TForm* form = MakeForm(10, 10, px(300), px(200));
    auto* check = AddControl<TCheckBox>(form, px(8), px(8), px(97), px(17));
    check->SetChecked(true);
    auto* radio = AddControl<TRadioButton>(form, px(8), px(32), px(113), px(17));
    radio->SetChecked(true);
    auto* button = AddControl<TButton>(form, px(8), px(56), px(75), px(25));
    Pump();
    Marks m;
    m.check = Shot(*desktop_, check);
    m.radio = Shot(*desktop_, radio);
    m.button = Shot(*desktop_, button);
    TFontDialog dialog(form);
    SetDialogResponder([&m](TCommonDialog&, TCustomForm& f) {
      m.dialog = f.BoundsRect();
      if (auto* ok = dynamic_cast<TControl*>(f.FindComponent("OkButton"))) m.ok = ok->BoundsRect();
      f.SetModalResult(mrCancel);
    });
    dialog.Execute();
    SetDialogResponder(nullptr);
    return m;
  }
};

// At 192 the check box is the one at 96 with every pixel doubled: its sunken edges two pixels
// wide, the tick in 2 x 2 blocks. The radio button's rings and dot grow the same way (drawn by
// distance, so their rims may differ by a pixel); the button's edges are twice as wide.
TEST_F(DensityControlsTest, MarksAndEdgesAreDrawnAtTheScreensDensity) {
  const Marks small = At(96), big = At(192);
  ASSERT_EQ(big.check.width(), 2 * small.check.width());
  int checkDiff = 0;
  for (int y = 0; y < big.check.height(); ++y)
    for (int x = 0; x < 2 * 13; ++x) checkDiff += big.check.at(x, y) != small.check.at(x / 2, y / 2);
  EXPECT_EQ(checkDiff, 0);
  auto count = [](const gdi::Surface& s, int width, std::uint32_t px) {
    int n = 0;
    for (int y = 0; y < s.height(); ++y)
      for (int x = 0; x < width; ++x) n += s.at(x, y) == px;
    return n;
  };
  const std::uint32_t ink = gdi::PixelFromColorRef(gdi::GetSysColor(gdi::COLOR_WINDOWTEXT));
  const std::uint32_t dark = gdi::PixelFromColorRef(gdi::GetSysColor(gdi::COLOR_3DDKSHADOW));
  for (std::uint32_t px : {ink, dark}) {
    const int a = count(small.radio, 12, px), b = count(big.radio, 24, px);
    EXPECT_GT(a, 0);
    EXPECT_NEAR(b, 4 * a, a) << a << " -> " << b;
  }
  const std::uint32_t light = gdi::PixelFromColorRef(gdi::GetSysColor(gdi::COLOR_BTNHIGHLIGHT));
  const int mid = big.button.height() / 2;
  EXPECT_EQ(small.button.at(0, mid / 2), light);
  EXPECT_NE(small.button.at(1, mid / 2), light);
  EXPECT_EQ(big.button.at(0, mid), light);
  EXPECT_EQ(big.button.at(1, mid), light);
  EXPECT_NE(big.button.at(2, mid), light);
  // The dialogs are laid out at the screen's density.
  EXPECT_EQ(big.dialog.Width(), 2 * small.dialog.Width());
  EXPECT_EQ(big.dialog.Height(), 2 * small.dialog.Height());
  EXPECT_EQ(big.ok, Rect(2 * small.ok.Left, 2 * small.ok.Top, 2 * small.ok.Right, 2 * small.ok.Bottom));
}

}  // namespace
}  // namespace vcltest
