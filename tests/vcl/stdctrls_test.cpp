// Standard controls driven through the headless desktop: buttons, check boxes, radio groups,
// edits, list boxes and images, their painting and their stored properties.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "nimbhint/vcl.h"
#include "vcl_fixture.h"

namespace vcltest {
namespace {

// Drives controls the way a user would: input is injected into the headless desktop, Pump delivers
// it, and results are read from the control or from captured screen pixels. Each test gets its own
// fixture, and so a fresh form_.
class StdCtrlsTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = MakeForm(100, 100, 460, 320);
  }

  TPoint Center(TControl* c) const { return c->ClientToScreen({c->Width() / 2, c->Height() / 2}); }
  void ClickOn(TControl* c) {
    const TPoint p = Center(c);
    ClickAt(p.X, p.Y);
  }
  void ClickOn(TControl* c, int x, int y) {
    const TPoint p = c->ClientToScreen({x, y});
    ClickAt(p.X, p.Y);
  }
  // Press and release are separate so that a test can look at the state in between, such as a
  // button held down by Space.
  void KeyDown(gdi::UINT vk) {
    desktop_->InjectKey(vk, true);
    Pump();
  }
  void KeyUp(gdi::UINT vk) {
    desktop_->InjectKey(vk, false);
    Pump();
  }
  // Counts OnClick of a control.
  static void Count(TControl* c, int& n) {
    // The handler keeps a reference to n, so the counter must live as long as clicks can arrive.
    // It replaces an earlier OnClick.
    c->OnClick = TNotifyEvent([&n](TObject*) { ++n; });
  }
  // The pixel a client point of a control shows on the screen.
  std::uint32_t ScreenPixel(TControl* c, int x, int y) {
    // Handles pending messages first; without this the capture could show the control as it was
    // before the last change.
    Pump();
    const TPoint p = c->ClientToScreen({x, y});
    return desktop_->Capture().at(p.X, p.Y);
  }
  // Resolves system colours such as clBtnFace to RGB and converts them to the pixel layout of the
  // captured surface, so that both sides of a comparison have the same form.
  static std::uint32_t Px(TColor c) {
    return std::uint32_t(gdi::PixelFromColorRef(gdi::COLORREF(ColorToRGB(c))));
  }
  // How many pixels of a control's client rectangle show the colour.
  int CountPixels(TControl* c, TColor color, TRect area = {}) {
    Pump();
    // One capture serves the whole loop. An area left out means the whole client rectangle; right
    // and bottom are exclusive, so {2, 2, 48, 48} covers 46 x 46 points.
    const gdi::Surface s = desktop_->Capture();
    if (area == TRect{}) area = c->ClientRect();
    int n = 0;
    for (int y = area.Top; y < area.Bottom; ++y)
      for (int x = area.Left; x < area.Right; ++x) {
        const TPoint p = c->ClientToScreen({x, y});
        if (s.at(p.X, p.Y) == Px(color)) ++n;
      }
    return n;
  }

  TRadioGroup* ShapeGroup() {
    auto* g = AddControl<TRadioGroup>(form_, 96, 24, 113, 169);
    g->SetCaption(" ShapeKind: ");
    g->SetHint("Changes shape of the component");
    for (const char* s : {"skEllipse", "skCircle,", "skRectangle", "skRoundRectangle", "skText", "skNotText"})
      g->Items().Add(s);
    Pump();
    return g;
  }

  TForm* form_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Buttons.

TEST_F(StdCtrlsTest, ButtonIsClickedByPressAndReleaseInside) {
  auto* b = AddControl<TButton>(form_, 10, 10, 75, 25);
  int clicks = 0;
  Count(b, clicks);
  ClickOn(b);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(b->Focused()) << "a click focuses the button";

  // Pressed inside, released outside: no click; the button is drawn up again.
  const TPoint in = Center(b);
  MoveTo(in.X, in.Y);
  desktop_->InjectMouseButton(0, true);
  Pump();
  EXPECT_TRUE(b->Pressed());
  // The button is 75 wide, so 200 to the right of its centre is well outside, with the mouse
  // button still held down.
  MoveTo(in.X + 200, in.Y);
  EXPECT_FALSE(b->Pressed()) << "moving off the held button raises it";
  desktop_->InjectMouseButton(0, false);
  Pump();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(b->Pressed());
}

TEST_F(StdCtrlsTest, FocusedButtonIsClickedBySpaceOnKeyUpAndByEnter) {
  auto* b = AddControl<TButton>(form_, 10, 10, 75, 25);
  auto* other = AddControl<TButton>(form_, 10, 40, 75, 25);
  int clicks = 0, otherClicks = 0;
  Count(b, clicks);
  Count(other, otherClicks);
  // This makes the other button the default, so Enter would reach it if the focus did not take
  // precedence.
  other->SetDefault(true);
  b->SetFocus();
  Pump();
  ASSERT_TRUE(b->Focused());
  KeyDown(gdi::VK_SPACE);
  EXPECT_EQ(clicks, 0) << "Space clicks when it is released";
  EXPECT_TRUE(b->Pressed());
  KeyUp(gdi::VK_SPACE);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(b->Pressed());
  Key(gdi::VK_RETURN);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(otherClicks, 0) << "Enter presses the focused button, not the default one";
}

TEST_F(StdCtrlsTest, DisabledButtonIsNotClicked) {
  auto* b = AddControl<TButton>(form_, 10, 10, 75, 25);
  int clicks = 0;
  Count(b, clicks);
  // Focus is given before disabling, so the keys are aimed at a button that had it; a disabled one
  // must ignore them as it ignores the click.
  b->SetFocus();
  Pump();
  b->SetEnabled(false);
  Pump();
  ClickOn(b);
  Key(gdi::VK_SPACE);
  Key(gdi::VK_RETURN);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(b->CanFocus());
}

TEST_F(StdCtrlsTest, DefaultAndCancelButtonsAnswerEnterAndEscapeOnTheirForm) {
  auto* edit = AddControl<TEdit>(form_, 10, 80, 100, 21);
  auto* ok = AddControl<TButton>(form_, 10, 10, 75, 25);
  auto* cancel = AddControl<TButton>(form_, 10, 40, 75, 25);
  int oks = 0, cancels = 0;
  Count(ok, oks);
  Count(cancel, cancels);
  ok->SetDefault(true);
  cancel->SetCancel(true);
  EXPECT_EQ(form_->DefaultButton, ok);
  EXPECT_EQ(form_->CancelButton, cancel);
  // Focus is in an edit, so neither button gets the keys directly; Enter and Escape have to find
  // them through the form's DefaultButton and CancelButton.
  edit->SetFocus();
  Pump();
  Key(gdi::VK_RETURN);
  Key(gdi::VK_ESCAPE);
  EXPECT_EQ(oks, 1);
  EXPECT_EQ(cancels, 1);

  ok->SetDefault(false);
  EXPECT_EQ(form_->DefaultButton, nullptr);
  delete cancel;
  EXPECT_EQ(form_->CancelButton, nullptr) << "a freed button is no longer the form's cancel button";

  // Moving to another form moves the registration along.
  auto* b = AddControl<TButton>(form_, 10, 120, 75, 25);
  b->SetDefault(true);
  TForm* second = nullptr;
  Application->CreateForm(second);
  // Only the parent changes. The old form must drop b and the new one take it up, or the old form
  // would keep pointing at a button that is no longer on it.
  b->SetParent(second);
  EXPECT_EQ(form_->DefaultButton, nullptr);
  EXPECT_EQ(second->DefaultButton, b);
}

TEST_F(StdCtrlsTest, ButtonModalResultGoesToItsForm) {
  auto* b = AddControl<TButton>(form_, 10, 10, 75, 25);
  int clicks = 0;
  Count(b, clicks);
  b->SetModalResult(mrRetry);
  // Click() is called directly, without input: the modal result is passed to the form and OnClick
  // still fires.
  b->Click();
  EXPECT_EQ(form_->ModalResult(), mrRetry);
  EXPECT_EQ(clicks, 1);
}

TEST_F(StdCtrlsTest, ButtonClickHandlerErrorReachesTheExceptionDisplayOnce) {
  auto* b = AddControl<TButton>(form_, 10, 10, 75, 25);
  b->OnClick = TNotifyEvent([](TObject*) { throw EInvalidOperation("handler failed"); });
  // The log may hold earlier entries, so the test compares with its present size; exactly one more
  // shows that the error was neither lost nor reported twice.
  const std::size_t before = Application->ExceptionLog().size();
  ClickOn(b);
  ASSERT_EQ(Application->ExceptionLog().size(), before + 1);
  EXPECT_NE(Application->ExceptionLog().back().find("handler failed"), std::string::npos);
  // The program goes on: the button still works.
  int clicks = 0;
  Count(b, clicks);
  ClickOn(b);
  EXPECT_EQ(clicks, 1);
}

TEST_F(StdCtrlsTest, ButtonPaintsAClassicBevelAndGreyTextWhenDisabled) {
  auto* b = AddControl<TButton>(form_, 10, 10, 75, 25);
  b->SetCaption("Font");
  auto* focus = AddControl<TButton>(form_, 10, 40, 75, 25);
  // Focus goes to the second button because a focused one draws a dark outer frame, which would
  // replace the highlight expected at (0, 0) of b.
  focus->SetFocus();
  Pump();
  EXPECT_EQ(ScreenPixel(b, 0, 0), Px(clBtnHighlight));
  EXPECT_EQ(ScreenPixel(b, 74, 24), Px(cl3DDkShadow));
  EXPECT_EQ(ScreenPixel(b, 73, 23), Px(clBtnShadow));
  EXPECT_EQ(ScreenPixel(b, 5, 12), Px(clBtnFace));
  EXPECT_EQ(ScreenPixel(focus, 0, 0), Px(cl3DDkShadow)) << "the focused button has the dark frame";
  // Lies inside the bevel, so that the text colours found here come from the caption. The checks
  // ask only for more than 10 pixels, as the exact number depends on the glyphs.
  const TRect text{4, 4, 71, 21};
  EXPECT_GT(CountPixels(b, clWindowText, text), 10);
  EXPECT_EQ(CountPixels(b, clGrayText, text), 0);
  b->SetEnabled(false);
  EXPECT_EQ(CountPixels(b, clWindowText, text), 0);
  EXPECT_GT(CountPixels(b, clGrayText, text), 10);
}

// ---------------------------------------------------------------------------------------------
// Check boxes.

TEST_F(StdCtrlsTest, CheckBoxTogglesByClickAndSpace) {
  auto* c = AddControl<TCheckBox>(form_, 10, 10, 97, 17);
  c->SetCaption("Bold");
  int clicks = 0;
  Count(c, clicks);
  // The 7 x 7 pixels inside the check box square, where the tick is drawn.
  const TRect box{3, 5, 10, 12};
  EXPECT_EQ(CountPixels(c, clWindowText, box), 0);
  ClickOn(c);
  EXPECT_TRUE(c->Checked());
  EXPECT_GT(CountPixels(c, clWindowText, box), 10) << "the tick";
  Key(gdi::VK_SPACE);
  EXPECT_FALSE(c->Checked());
  c->SetChecked(true);
  c->SetChecked(true);
  // The click, Space and the first SetChecked(true) make 3; the second SetChecked(true) changes
  // nothing.
  EXPECT_EQ(clicks, 3) << "OnClick for every change, none for an unchanged value";
}

// ---------------------------------------------------------------------------------------------
// Radio groups.

TEST_F(StdCtrlsTest, RadioGroupStartsWithNoItemAndOwnsNamelessButtons) {
  const int before = form_->ComponentCount();
  TRadioGroup* g = ShapeGroup();
  EXPECT_EQ(g->ItemIndex(), -1);
  ASSERT_EQ(g->ButtonCount(), 6);
  EXPECT_EQ(form_->ComponentCount(), before + 1) << "only the group is among the form's components";
  for (int i = 0; i < g->ButtonCount(); ++i) {
    TRadioButton* b = g->Buttons(i);
    SCOPED_TRACE(i);
    // The group owns its buttons, which keeps them out of the form's component list;
    // RadioGroupFromADescriptionShowsItsItemsAndIndex checks that they stay out of the stored text
    // too.
    EXPECT_EQ(b->Owner(), g);
    EXPECT_EQ(b->Parent(), g);
    EXPECT_TRUE(b->Name().empty());
    EXPECT_FALSE(b->ParentShowHint());
    EXPECT_FALSE(b->ShowHint());
    EXPECT_FALSE(b->Checked());
    EXPECT_EQ(b->Caption(), g->Items().Get(i));
  }
}

TEST_F(StdCtrlsTest, RadioGroupFiresOnClickOnlyWhenTheSelectionChanges) {
  TRadioGroup* g = ShapeGroup();
  std::vector<int> seen;
  g->OnClick = TNotifyEvent([&](TObject* sender) {
    EXPECT_EQ(sender, g);
    // The event belongs to the group, and ItemIndex already has the new value when it fires.
    seen.push_back(g->ItemIndex());
  });
  ClickOn(g->Buttons(1));
  ClickOn(g->Buttons(1));  // already selected
  ClickOn(g->Buttons(4));
  // Clicks on the group itself, outside its buttons, must neither select nor fire.
  ClickOn(g, 1, g->Height() / 2);  // the frame
  ClickOn(g, 12, 3);               // the caption
  ClickOn(g, g->Width() - 5, g->Height() - 3);
  EXPECT_EQ(seen, (std::vector<int>{1, 4}));
  EXPECT_EQ(g->ItemIndex(), 4);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(g->Buttons(i)->Checked(), i == 4) << i;
}

TEST_F(StdCtrlsTest, RadioGroupItemIndexInCode) {
  TRadioGroup* g = ShapeGroup();
  int clicks = 0;
  Count(g, clicks);
  g->SetItemIndex(2);
  EXPECT_EQ(clicks, 1) << "a new index in code fires OnClick as a click would";
  EXPECT_TRUE(g->Buttons(2)->Checked());
  g->SetItemIndex(2);
  EXPECT_EQ(clicks, 1);
  g->SetItemIndex(-1);
  EXPECT_EQ(clicks, 1) << "deselecting fires nothing";
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(g->Buttons(i)->Checked());
  // The last item is 5, so 17 is out of range and gives -1 without an event.
  g->SetItemIndex(17);
  EXPECT_EQ(g->ItemIndex(), -1);
  EXPECT_EQ(clicks, 1);
}

TEST_F(StdCtrlsTest, RadioGroupItemsRebuildTheButtons) {
  TRadioGroup* g = ShapeGroup();
  g->SetItemIndex(5);
  // Buttons(i) is asked again after each change to Items, since a button fetched earlier may no
  // longer exist.
  g->Items().Delete(5);
  EXPECT_EQ(g->ButtonCount(), 5);
  EXPECT_EQ(g->ItemIndex(), -1) << "the selected item is gone";
  g->Items().Put(0, "first");
  EXPECT_EQ(g->Buttons(0)->Caption(), "first");
  TStringList other;
  other.Add("bkPicture");
  other.Add("bkFill");
  g->Items().Assign(&other);
  ASSERT_EQ(g->ButtonCount(), 2);
  EXPECT_EQ(g->Buttons(1)->Caption(), "bkFill");
}

TEST_F(StdCtrlsTest, RadioGroupLaysItemsOutColumnMajorBelowTheCaption) {
  auto* g = AddControl<TRadioGroup>(form_, 10, 10, 200, 100);
  g->SetCaption("Two columns");
  for (const char* s : {"a", "b", "c", "d", "e"}) g->Items().Add(s);
  // Five items in two columns need three rows, so items 0 to 2 fill the first column and items 3
  // and 4 the second.
  g->SetColumns(2);
  // A font height may be negative, which gives the character height instead of the cell height, so
  // the absolute value is taken.
  const int caption = std::abs(g->Font().Height());
  std::string layout;
  for (int i = 0; i < g->ButtonCount(); ++i) {
    const TRect r = g->Buttons(i)->BoundsRect();
    layout += Str(gdi::RECT{r.Left, r.Top, r.Right, r.Bottom}) + ",";
  }
  SCOPED_TRACE(layout);
  const TRect b0 = g->Buttons(0)->BoundsRect(), b2 = g->Buttons(2)->BoundsRect(),
              b3 = g->Buttons(3)->BoundsRect();
  EXPECT_EQ(g->Buttons(1)->Left(), b0.Left);
  EXPECT_EQ(b2.Left, b0.Left) << "three items in the first column";
  // Right is exclusive, so this allows the second column to start exactly where the first one
  // ends.
  EXPECT_GT(b3.Left, b0.Right - 1) << "then the second column";
  EXPECT_EQ(b3.Top, b0.Top);
  for (int i = 0; i < g->ButtonCount(); ++i) {
    const TRect r = g->Buttons(i)->BoundsRect();
    EXPECT_GE(r.Top, caption) << i;
    EXPECT_GT(r.Left, 1) << i;
    EXPECT_LE(r.Right, g->Width() - 2) << i;
    EXPECT_LE(r.Bottom, g->Height() - 2) << i;
  }
  for (int i = 1; i < 3; ++i)
    EXPECT_GE(g->Buttons(i)->Top(), g->Buttons(i - 1)->Top() + g->Buttons(i - 1)->Height());
}

TEST_F(StdCtrlsTest, RadioGroupArrowKeysMoveTheSelection) {
  TRadioGroup* g = ShapeGroup();
  std::vector<int> seen;
  g->OnClick = TNotifyEvent([&](TObject*) { seen.push_back(g->ItemIndex()); });
  ClickOn(g->Buttons(4));
  EXPECT_TRUE(g->Buttons(4)->Focused());
  // The arrows treat the six items as a ring: from 4, Down gives 5 and then 0, Up gives 5 again
  // and Left gives 4. Each step selects, fires OnClick and carries the focus along.
  Key(gdi::VK_DOWN);
  Key(gdi::VK_DOWN);  // wraps to the first item
  Key(gdi::VK_UP);
  Key(gdi::VK_LEFT);
  EXPECT_EQ(seen, (std::vector<int>{4, 5, 0, 5, 4}));
  EXPECT_TRUE(g->Buttons(4)->Focused());
}

TEST_F(StdCtrlsTest, RadioGroupFromADescriptionShowsItsItemsAndIndex) {
  // ItemIndex stands before Items here, so when it is read there is no item 1 yet. The group has
  // to hold on to the value until the strings have arrived, not turn it into -1 as it does for a
  // bad index set in code.
  const char* text =
      "object Form1: TForm\n"
      "  object rg: TRadioGroup\n"
      "    Left = 8\n    Top = 8\n    Width = 120\n    Height = 80\n"
      "    Caption = 'Kind'\n"
      "    ItemIndex = 1\n"
      "    Items.Strings = (\n      'one'\n      'two'\n      'three')\n"
      "  end\n"
      "end\n";
  TComponent* root = CreateComponentFromText(text, Application);
  auto* g = dynamic_cast<TRadioGroup*>(root->FindComponent("rg"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->ItemIndex(), 1);
  ASSERT_EQ(g->ButtonCount(), 3);
  EXPECT_EQ(g->Buttons(2)->Caption(), "three");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g->Buttons(i)->Checked(), i == 1) << i;
  const std::string written = WriteComponentToText(root);
  EXPECT_NE(written.find("ItemIndex = 1"), std::string::npos) << written;
  EXPECT_NE(written.find("Items.Strings = ("), std::string::npos) << written;
  EXPECT_EQ(written.find("TRadioButton"), std::string::npos) << "the group's buttons are not stored\n"
                                                             << written;
  delete root;
}

TEST_F(StdCtrlsTest, OverARadioButtonTheGroupsHintShows) {
  TRadioGroup* g = ShapeGroup();
  // The buttons have ShowHint off, so the hint shown over one of them has to be found on the
  // group, their parent.
  g->SetShowHint(true);
  const TPoint p = Center(g->Buttons(2));
  MoveTo(p.X, p.Y);
  Advance(Application->HintPause() + 20);
  THintWindow* w = Application->HintWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->HandleAllocated() && gdi::IsWindowVisible(w->Handle())) << "no hint over the radio button";
  EXPECT_EQ(w->Caption(), "Changes shape of the component");
}

// ---------------------------------------------------------------------------------------------
// Edits and list boxes.

TEST_F(StdCtrlsTest, EditTypingAndCaretKeys) {
  auto* e = AddControl<TEdit>(form_, 10, 10, 120, 21);
  int changes = 0;
  e->OnChange = TNotifyEvent([&](TObject*) { ++changes; });
  ClickOn(e);
  ASSERT_TRUE(e->Focused());
  for (char ch : std::string("abd")) desktop_->InjectChar(ch);
  Pump();
  EXPECT_EQ(e->Text(), "abd");
  Key(gdi::VK_LEFT);
  // The caret has moved from 3 to 2, so c goes between b and d and leaves it at 3.
  desktop_->InjectChar('c');
  Pump();
  EXPECT_EQ(e->Text(), "abcd");
  EXPECT_EQ(e->CaretPos(), 3);
  Key(gdi::VK_HOME);
  Key(gdi::VK_DELETE);
  EXPECT_EQ(e->Text(), "bcd");
  Key(gdi::VK_END);
  Key(gdi::VK_BACK);
  EXPECT_EQ(e->Text(), "bc");
  Key(gdi::VK_HOME);
  Key(gdi::VK_BACK);  // nothing before the caret
  Key(gdi::VK_RIGHT);
  Key(gdi::VK_RIGHT);
  Key(gdi::VK_RIGHT);  // stops at the end
  EXPECT_EQ(e->CaretPos(), 2);
  desktop_->InjectChar('\b');  // a control character is no text
  Pump();
  EXPECT_EQ(e->Text(), "bc");
  // Four typed characters, one Delete and one Backspace. The Backspace at the start, the caret
  // keys and the control character change no text and are not counted.
  EXPECT_EQ(changes, 6);
  e->SetText("14");
  EXPECT_EQ(e->CaretPos(), 2) << "a new text puts the caret at its end";
}

TEST_F(StdCtrlsTest, ListBoxSelectsByClickAndKeysAndScrolls) {
  // Allows 2 pixels of border at top and bottom plus five rows of 13. The item height may differ,
  // so the test asks for ItemHeight and VisibleRows and computes from them.
  auto* l = AddControl<TListBox>(form_, 10, 10, 120, 4 + 13 * 5);
  for (int i = 0; i < 20; ++i) l->Items().Add("item " + std::to_string(i));
  std::vector<int> clicks;
  int doubles = 0;
  l->OnClick = TNotifyEvent([&](TObject*) { clicks.push_back(l->ItemIndex()); });
  l->OnDblClick = TNotifyEvent([&](TObject*) { ++doubles; });
  const int ih = l->ItemHeight();
  ASSERT_GT(ih, 0);
  const int rows = l->VisibleRows();
  // The vertical middle of the third row: 2 for the border, two full rows and half of one.
  ClickOn(l, 10, 2 + ih * 2 + ih / 2);
  EXPECT_EQ(l->ItemIndex(), 2);
  ClickOn(l, 10, 2 + ih * 2 + ih / 2);  // a second click on it within the double-click time
  EXPECT_EQ(doubles, 1);
  clock_.Advance(1000);
  Key(gdi::VK_DOWN);
  EXPECT_EQ(l->ItemIndex(), 3);
  Key(gdi::VK_END);
  EXPECT_EQ(l->ItemIndex(), 19);
  EXPECT_EQ(l->TopIndex(), 20 - rows) << "the selected item scrolled into view";
  // Page Up goes back one less than the number of visible rows: with 5 rows, from 19 to 15.
  Key(gdi::VK_PRIOR);
  EXPECT_EQ(l->ItemIndex(), 19 - (rows - 1));
  Key(gdi::VK_HOME);
  EXPECT_EQ(l->ItemIndex(), 0);
  EXPECT_EQ(l->TopIndex(), 0);
  Key(gdi::VK_UP);  // stays on the first
  // The double-click adds no second 2, and Up on the first item adds no second 0.
  EXPECT_EQ(clicks, (std::vector<int>{2, 3, 19, 19 - (rows - 1), 0}));
  l->SetItemIndex(42);
  EXPECT_EQ(l->ItemIndex(), -1);
  EXPECT_EQ(l->ItemAtPos({10, 2 + ih / 2}), 0);
  EXPECT_EQ(l->ItemAtPos({10, l->Height() + 5}), -1);
}

// ---------------------------------------------------------------------------------------------
// Images.

TEST_F(StdCtrlsTest, ImageIsEmptyAndDrawsNothingUntilItHoldsAPicture) {
  auto* img = AddControl<TImage>(form_, 40, 40, 105, 105);
  EXPECT_EQ(img->Picture().Graphic(), nullptr);
  EXPECT_FALSE(img->Stretch());
  EXPECT_FALSE(img->Center());
  EXPECT_EQ(CountPixels(img, clBtnFace), 105 * 105) << "an empty image shows its parent";
  const std::string written = WriteComponentToText(form_);
  EXPECT_EQ(written.find("Picture"), std::string::npos) << written;

  TBitmap bmp;
  bmp.SetSize(10, 6);
  bmp.Canvas().Brush().SetColor(clRed);
  bmp.Canvas().FillRect({0, 0, 10, 6});
  img->Picture().Assign(&bmp);
  EXPECT_EQ(CountPixels(img, clRed), 60);
  EXPECT_EQ(ScreenPixel(img, 0, 0), Px(clRed)) << "at the top-left corner";
  // The 10 x 6 picture now starts near (47, 49) in the 105 x 105 control, so (52, 52) is inside it
  // and the corner shows the parent again.
  img->SetCenter(true);
  EXPECT_EQ(CountPixels(img, clRed), 60);
  EXPECT_EQ(ScreenPixel(img, 52, 52), Px(clRed));
  EXPECT_EQ(ScreenPixel(img, 0, 0), Px(clBtnFace));
  // Stretch wins over Center, which is still set: the whole control turns red.
  img->SetStretch(true);
  EXPECT_EQ(CountPixels(img, clRed), 105 * 105);
  EXPECT_NE(WriteComponentToText(form_).find("Picture.Data"), std::string::npos);
}

TEST_F(StdCtrlsTest, ImageDrawsItsDashedFrameOnlyAtDesignTime) {
  auto* img = AddControl<TImage>(form_, 40, 40, 50, 50);
  EXPECT_EQ(CountPixels(img, clBlack), 0);
  img->SetDesigning(true);
  // Asks for a repaint, which the Pump inside CountPixels then carries out.
  img->Invalidate();
  const int frame = CountPixels(img, clBlack);
  EXPECT_GT(frame, 0);
  EXPECT_LT(frame, 4 * 50) << "dashed, not solid";
  EXPECT_EQ(CountPixels(img, clBlack, {2, 2, 48, 48}), 0) << "only the frame";
}

// ---------------------------------------------------------------------------------------------
// Stored properties.

TEST_F(StdCtrlsTest, ControlsStoreOnlyWhatDiffersFromTheirDefaults) {
  auto* b = AddControl<TButton>(form_, 8, 16, 75, 25);
  b->SetName("Button5");
  b->SetCaption("Font");
  auto* g = AddControl<TRadioGroup>(form_, 96, 24, 113, 169);
  g->SetName("rg");
  auto* img = AddControl<TImage>(form_, 400, 64, 105, 105);
  img->SetName("Image1");
  const std::string all = WriteComponentToText(form_);
  // Cuts off the form's own properties, which could contain the same words. It relies on Button5
  // being written before the group and the image, so that all three controls are searched.
  const std::string written = all.substr(all.find("object Button5"));
  for (const char* absent : {"TabStop", "Default", "Cancel", "ModalResult", "Columns", "ItemIndex",
                             "ParentColor", "Stretch", "Center", "Color = clBtnFace", "Color = clWindow"})
    EXPECT_EQ(written.find(absent), std::string::npos) << absent << "\n" << written;

  b->SetDefault(true);
  b->SetModalResult(mrOk);
  g->SetColumns(2);
  const std::string again = WriteComponentToText(form_);
  for (const char* present : {"Default = True", "ModalResult = 1", "Columns = 2"})
    EXPECT_NE(again.find(present), std::string::npos) << present << "\n" << again;

  // Read back into a new form: the same values.
  TComponent* copy = CreateComponentFromText(again, Application);
  auto* b2 = dynamic_cast<TButton*>(copy->FindComponent("Button5"));
  ASSERT_NE(b2, nullptr);
  EXPECT_TRUE(b2->Default());
  EXPECT_EQ(b2->ModalResult(), mrOk);
  EXPECT_EQ(b2->Caption(), "Font");
  // Reading Default = True must also register the button with its new form.
  EXPECT_EQ(dynamic_cast<TCustomForm*>(copy)->DefaultButton, b2);
  delete copy;
}

}  // namespace
}  // namespace vcltest
