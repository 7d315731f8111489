// Panels, bevels, memos and static text: their painting, typing into a memo, and the stored
// properties of these controls and of forms.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "nimbhint/vcl.h"
#include "vcl_fixture.h"

namespace vcltest {
namespace {

// Checks painting by reading pixels back from a capture of the headless desktop, and checks memo
// editing, stored properties and form activation through the controls' own accessors and events.
// Each test starts with a fresh 460 by 320 form and adds its controls to it or builds further
// forms. The helpers pump messages before they capture and after they inject input, so a test can
// change a property and check the result on the next line. Expected colours go through the same
// system colour lookup as the palette constants, so no RGB values are written down.
class PanelsTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = MakeForm(100, 100, 460, 320);
  }
  // Takes client coordinates of c and reads the pixel at the matching screen position. The pump
  // comes first so that repaints caused by earlier setters are in the capture. The capture is of
  // the whole desktop, so whatever lies on top of c at that point is what gets read.
  std::uint32_t At(TControl* c, int x, int y) {
    Pump();
    const TPoint p = c->ClientToScreen({x, y});
    return desktop_->Capture().at(p.X, p.Y);
  }
  // ColorToRGB comes first because constants such as clBtnFace name a system colour; the result is
  // then put in the pixel format that the capture uses.
  static std::uint32_t Px(TColor c) {
    return std::uint32_t(gdi::PixelFromColorRef(gdi::COLORREF(ColorToRGB(c))));
  }
  // The columns of area (client coordinates of c) where some pixel has the colour.
  std::vector<int> Columns(TControl* c, TColor color, TRect area) {
    // One pump and one capture serve the whole scan, so all columns are judged on the same
    // picture.
    Pump();
    const gdi::Surface s = desktop_->Capture();
    std::vector<int> cols;
    // Right and Bottom are exclusive. Columns are visited left to right and the break adds each at
    // most once, so front() is the leftmost match and back() the rightmost; with no match the
    // result is empty.
    for (int x = area.Left; x < area.Right; ++x)
      for (int y = area.Top; y < area.Bottom; ++y) {
        const TPoint p = c->ClientToScreen({x, y});
        if (s.at(p.X, p.Y) == Px(color)) {
          cols.push_back(x);
          break;
        }
      }
    return cols;
  }
  void Key(gdi::UINT vk) {
    desktop_->InjectKey(vk, true);
    desktop_->InjectKey(vk, false);
    Pump();
  }
  void Type(char ch) {
    desktop_->InjectChar(ch);
    Pump();
  }
  TForm* form_ = nullptr;
};

TEST_F(PanelsTest, PanelDrawsItsBevelsAndBorderAroundTheCentredCaption) {
  auto* p = AddControl<TPanel>(form_, 10, 10, 120, 40);
  p->SetCaption("Panel");
  EXPECT_EQ(At(p, 0, 0), Px(clBtnHighlight)) << "raised outer bevel";
  EXPECT_EQ(At(p, 119, 39), Px(clBtnShadow));
  EXPECT_EQ(At(p, 1, 1), Px(clBtnFace));
  const std::vector<int> text = Columns(p, clWindowText, p->InnerRect());
  ASSERT_FALSE(text.empty());
  // The inner area covers columns 1 to 118, so the two sides are the free space left and right of
  // the text. The tolerance of 2 allows for odd remainders and for blank columns at the glyphs'
  // edges.
  EXPECT_NEAR(text.front() - 1, 118 - text.back(), 2) << "centred across";
  EXPECT_EQ(p->InnerRect(), (TRect{1, 1, 119, 39}));

  p->SetBevelOuter(bvLowered);
  p->SetBevelInner(bvRaised);
  p->SetBevelWidth(2);
  p->SetBorderWidth(3);
  p->SetBorderStyle(cbSingle);
  p->SetAlignment(taLeftJustify);
  EXPECT_EQ(At(p, 0, 0), Px(clWindowFrame)) << "the single border outside";
  EXPECT_EQ(At(p, 1, 1), Px(clBtnShadow)) << "lowered outer bevel, two pixels";
  EXPECT_EQ(At(p, 2, 2), Px(clBtnShadow));
  EXPECT_EQ(At(p, 4, 4), Px(clBtnFace)) << "the border between the bevels";
  EXPECT_EQ(At(p, 6, 6), Px(clBtnHighlight)) << "raised inner bevel";
  EXPECT_EQ(At(p, 7, 7), Px(clBtnHighlight));
  // From the outside in: 1 for the single border, 2 for the outer bevel, 3 for the border width
  // and 2 for the inner bevel make 8, so 120 by 40 leaves 8..112 by 8..32. The pixels checked
  // above fall in these bands: 0, 1 to 2, 3 to 5, and 6 to 7.
  EXPECT_EQ(p->InnerRect(), (TRect{8, 8, 112, 32}));
  const std::vector<int> left = Columns(p, clWindowText, p->InnerRect());
  ASSERT_FALSE(left.empty());
  EXPECT_LE(left.front(), 10) << "left-justified";
}

TEST_F(PanelsTest, BevelShapesAndStyles) {
  auto* b = new TBevel(form_);
  b->SetBounds(10, 60, 40, 30);
  b->SetParent(form_);
  EXPECT_EQ(At(b, 0, 0), Px(clBtnShadow)) << "a lowered box";
  EXPECT_EQ(At(b, 39, 29), Px(clBtnHighlight));
  EXPECT_EQ(At(b, 20, 15), Px(clBtnFace)) << "open inside";
  b->SetStyle(bsRaised);
  EXPECT_EQ(At(b, 0, 0), Px(clBtnHighlight));
  // Back to lowered first, because the style decides which of the two colours comes first in the
  // shapes below.
  b->SetStyle(bsLowered);
  b->SetShape(bsFrame);
  EXPECT_EQ(At(b, 0, 0), Px(clBtnShadow));
  EXPECT_EQ(At(b, 1, 1), Px(clBtnHighlight));
  EXPECT_EQ(At(b, 39, 29), Px(clBtnHighlight));
  b->SetShape(bsTopLine);
  EXPECT_EQ(At(b, 20, 0), Px(clBtnShadow));
  EXPECT_EQ(At(b, 20, 1), Px(clBtnHighlight));
  EXPECT_EQ(At(b, 20, 29), Px(clBtnFace));
  b->SetShape(bsRightLine);
  // The line is two pixels wide against the right edge of the 40 wide control: shadow in column
  // 38, highlight in column 39. The left corner stays the form's face colour.
  EXPECT_EQ(At(b, 38, 15), Px(clBtnShadow));
  EXPECT_EQ(At(b, 39, 15), Px(clBtnHighlight));
  EXPECT_EQ(At(b, 0, 0), Px(clBtnFace));
  b->SetShape(bsSpacer);
  EXPECT_EQ(At(b, 0, 0), Px(clBtnFace));
}

TEST_F(PanelsTest, MemoShowsItsLinesAndTakesTyping) {
  auto* m = AddControl<TMemo>(form_, 10, 100, 150, 60);
  int changes = 0;
  m->OnChange = TNotifyEvent([&](TObject*) { ++changes; });
  m->Lines().Add("first");
  m->Lines().Add("second");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(At(m, 0, 0), Px(clBtnShadow)) << "sunken edge";
  EXPECT_EQ(At(m, 140, 50), Px(clWindow));
  const int lineHeight = m->Canvas().TextHeight("Wg");
  EXPECT_FALSE(Columns(m, clWindowText, {4, 4, 146, 4 + lineHeight}).empty()) << "the first line";
  EXPECT_FALSE(Columns(m, clWindowText, {4, 4 + lineHeight, 146, 4 + 2 * lineHeight}).empty())
      << "the second";

  m->SetFocus();
  Pump();
  Type('x');
  // The typed character lands after "second", so the caret stands at the end of the added text.
  EXPECT_EQ(m->Lines().Get(1), "secondx");
  Key(gdi::VK_RETURN);
  Type('y');
  EXPECT_EQ(m->Lines().ToVector(), (std::vector<std::string>{"first", "secondx", "y"}));
  Key(gdi::VK_BACK);
  // The first Backspace removes the y, the second the line break before it, which takes the empty
  // third line away.
  Key(gdi::VK_BACK);
  EXPECT_EQ(m->Lines().ToVector(), (std::vector<std::string>{"first", "secondx"}));
  m->SetReadOnly(true);
  Type('z');
  EXPECT_EQ(m->Lines().Get(1), "secondx");
  m->SetReadOnly(false);
  // The text now counts 5 + 2 + 7 = 14 characters, the line break being two. The first z brings it
  // to 15 and the second is refused.
  m->SetMaxLength(15);
  Type('z');
  Type('z');
  EXPECT_EQ(m->Lines().Get(1), "secondxz") << "first, CR LF and secondxz are the 15 allowed";
  // Many lines: the last ones stay in view.
  for (int i = 0; i < 20; ++i) m->Lines().Add("line " + std::to_string(i));
  // The band is the last line's height plus 4, ending 4 above the bottom of the 60 high memo.
  EXPECT_FALSE(Columns(m, clWindowText, {4, 52 - lineHeight, 146, 56}).empty());
}

TEST_F(PanelsTest, StaticTextFitsItsCaptionAndDrawsItsBorder) {
  auto* t = AddControl<TStaticText>(form_, 200, 10, 10, 10);
  t->SetCaption("&Static");
  const int fitted = t->Width();
  EXPECT_GT(fitted, 20);
  t->SetBorderStyle(cbSunken);
  // The sunken border adds 2 pixels on each side, and the automatic size follows at once.
  EXPECT_EQ(t->Width(), fitted + 4);
  EXPECT_EQ(At(t, 0, 0), Px(clBtnShadow));
  EXPECT_EQ(At(t, t->Width() - 1, t->Height() - 1), Px(clBtnHighlight));
  t->SetShowAccelChar(false);
  EXPECT_GT(t->Width(), fitted + 4) << "the & shows now";
  t->SetAutoSize(false);
  t->SetBounds(200, 10, 100, 30);
  t->SetCaption("x");
  // With AutoSize off, a caption much narrower than 100 no longer changes the width.
  EXPECT_EQ(t->Width(), 100);
}

// The text is compared as a whole after the round trip, so the order of its properties, the
// indentation and the line ends must be exactly what the writer produces.
TEST_F(PanelsTest, StoredPropertiesOfTheControlsAndTheFormRoundTrip) {
  const std::string text =
      "object Form1: TForm\n"
      "  Left = 10\n"
      "  Top = 20\n"
      "  Width = 300\n"
      "  Height = 200\n"
      "  Caption = 'Stored'\n"
      "  Color = clBtnFace\n"
      "  Font.Charset = DEFAULT_CHARSET\n"
      "  Font.Color = clWindowText\n"
      "  Font.Height = -11\n"
      "  Font.Name = 'MS Sans Serif'\n"
      "  Font.Style = []\n"
      "  AutoScroll = False\n"
      "  BorderIcons = [biSystemMenu]\n"
      "  BorderStyle = bsSingle\n"
      "  HorzScrollBar.Range = 500\n"
      "  HorzScrollBar.Visible = False\n"
      "  VertScrollBar.Increment = 16\n"
      "  KeyPreview = True\n"
      "  OldCreateOrder = False\n"
      "  Position = poScreenCenter\n"
      "  WindowState = wsMaximized\n"
      "  PixelsPerInch = 96\n"
      "  TextHeight = 13\n"
      "  object Panel1: TPanel\n"
      "    Left = 0\n"
      "    Top = 0\n"
      "    Width = 300\n"
      "    Height = 41\n"
      "    Caption = 'Top'\n"
      "    Color = clBtnFace\n"
      "    TabOrder = 0\n"
      "    Alignment = taRightJustify\n"
      "    BevelInner = bvLowered\n"
      "    BevelOuter = bvNone\n"
      "    BevelWidth = 2\n"
      "    BorderWidth = 4\n"
      "    BorderStyle = bsSingle\n"
      "    object Bevel1: TBevel\n"
      "      Left = 4\n"
      "      Top = 4\n"
      "      Width = 20\n"
      "      Height = 20\n"
      "      Color = clWindow\n"
      "      Shape = bsBottomLine\n"
      "      Style = bsRaised\n"
      "    end\n"
      "  end\n"
      "  object Memo1: TMemo\n"
      "    Left = 8\n"
      "    Top = 48\n"
      "    Width = 185\n"
      "    Height = 89\n"
      "    Color = clWindow\n"
      "    TabOrder = 1\n"
      "    Alignment = taCenter\n"
      "    Lines.Strings = (\n"
      "      'one'\n"
      "      'two')\n"
      "    MaxLength = 100\n"
      "    ReadOnly = True\n"
      "    ScrollBars = ssVertical\n"
      "    WantReturns = False\n"
      "    WantTabs = True\n"
      "    WordWrap = False\n"
      "  end\n"
      "  object StaticText1: TStaticText\n"
      "    Left = 8\n"
      "    Top = 150\n"
      "    Width = 60\n"
      "    Height = 17\n"
      "    Caption = 'Static'\n"
      "    TabOrder = 2\n"
      "    AutoSize = False\n"
      "    BorderStyle = sbsSunken\n"
      "    ShowAccelChar = False\n"
      "  end\n"
      "end\n";
  std::unique_ptr<TComponent> root(CreateComponentFromText(text, nullptr, "stored"));
  auto* form = dynamic_cast<TForm*>(root.get());
  ASSERT_NE(form, nullptr);
  // BorderIcons is a bit set indexed by the icon's enum value, so [biSystemMenu] is a single bit.
  EXPECT_EQ(form->BorderIcons(), 1u << biSystemMenu);
  EXPECT_EQ(form->WindowState(), wsMaximized);
  EXPECT_FALSE(form->AutoScroll());
  EXPECT_EQ(form->HorzScrollBar().Range, 500);
  EXPECT_EQ(form->VertScrollBar().Increment, 16);
  auto* memo = dynamic_cast<TMemo*>(form->FindComponent("Memo1"));
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->Lines().Count(), 2);
  // Both writes come before the setters below, which would change the stored BorderIcons line.
  EXPECT_EQ(WriteComponentToText(form), text);
  EXPECT_EQ(WriteComponentToBinary(form), ObjectTextToBinary(text));
  // Without the system menu there are no caption buttons; without maximise, no maximise box.
  EXPECT_EQ(
      gdi::GetWindowStyle(form->Handle()) & (gdi::WS_SYSMENU | gdi::WS_MINIMIZEBOX | gdi::WS_MAXIMIZEBOX),
      gdi::WS_SYSMENU);
  form->SetBorderIcons(1u << biSystemMenu | 1u << biMinimize);
  EXPECT_EQ(
      gdi::GetWindowStyle(form->Handle()) & (gdi::WS_SYSMENU | gdi::WS_MINIMIZEBOX | gdi::WS_MAXIMIZEBOX),
      gdi::WS_SYSMENU | gdi::WS_MINIMIZEBOX);
  form->SetBorderIcons(0);
  EXPECT_EQ(
      gdi::GetWindowStyle(form->Handle()) & (gdi::WS_SYSMENU | gdi::WS_MINIMIZEBOX | gdi::WS_MAXIMIZEBOX),
      0u);
}

TEST_F(PanelsTest, FormActivateAndDeactivateRunWhenTheActiveWindowChanges) {
  std::vector<std::string> events;
  form_->OnActivate = TNotifyEvent([&](TObject*) { events.push_back("activate"); });
  form_->OnDeactivate = TNotifyEvent([&](TObject*) { events.push_back("deactivate"); });
  // Making the second form activates it, which deactivates form_. The handlers were attached after
  // form_ was made, so its own first activation is not in the list.
  TForm* other = MakeForm(300, 300, 100, 100);
  EXPECT_EQ(events, (std::vector<std::string>{"deactivate"}));
  // This point lies in form_, which starts at (100, 100), and clear of the other form, which
  // starts at (300, 300).
  ClickAt(150, 150);
  EXPECT_EQ(events, (std::vector<std::string>{"deactivate", "activate"}));
  (void)other;
}

}  // namespace
}  // namespace vcltest
