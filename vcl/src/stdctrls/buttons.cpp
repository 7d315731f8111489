// Push buttons, check boxes and radio buttons.
#include <algorithm>
#include <cmath>
#include "nimbhint/vcl/stdctrls.h"
#include "stdctrls/stdctrls_internal.h"

namespace vcl {

using namespace stdctrls_detail;

// ---------------------------------------------------------------------------------------------
// TButton

const TClassInfo& TButton::StaticClass() {
  static const TClassInfo info = [] {
    TClassInfo ci = MakeClassInfo("TButton", &TCustomControl::StaticClass(),
                                  [](TComponent* owner) -> TComponent* { return new TButton(owner); });
    // A button's face is clBtnFace; only another colour is worth storing.
    ci.props = {
        StoredWhen(ColorProp("Color", &TControl::Color, &TControl::SetColor),
                   [](TObject* o) {
                     auto* c = static_cast<TControl*>(o);
                     return !c->ParentColor() && c->Color() != clBtnFace;
                   }),
        TabStopProp(true),
        WithDefault(BoolProp("Cancel", &TButton::Cancel, &TButton::SetCancel), 0),
        WithDefault(BoolProp("Default", &TButton::Default, &TButton::SetDefault), 0),
        WithDefault(IntProp("ModalResult", &TButton::ModalResult, &TButton::SetModalResult), 0),
    };
    return ci;
  }();
  return info;
}

TButton::TButton(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
  SetColor(clBtnFace);
}

TButton::~TButton() {
  // Destroying() comes first so that Register already sees the control as going away.
  // Register(false) then takes this button out of the form's pointers, which would otherwise be
  // left dangling.
  Destroying();
  Register(false);
}

// The form's DefaultButton and CancelButton point at this button while Default or Cancel is set.
// A form being taken down is no longer a form here, so nothing touches it then.
void TButton::Register(bool on) {
  // With on set, this brings the form in line with both flags: a set flag claims the pointer, even
  // from another button, and a cleared one gives it up. With on false both are given up. A pointer
  // is cleared just when it still names this button, so another button's claim survives.
  TCustomForm* form = GetParentForm(this);
  if (!form) return;
  if (on && default_) form->DefaultButton = this;
  if (on && cancel_) form->CancelButton = this;
  if (!on || !default_)
    if (form->DefaultButton == this) form->DefaultButton = nullptr;
  if (!on || !cancel_)
    if (form->CancelButton == this) form->CancelButton = nullptr;
}

void TButton::SetDefault(bool v) {
  if (v == default_) return;
  default_ = v;
  // Register(true) serves for switching off as well, since it releases the pointer when the flag
  // is false.
  Register(true);
  Invalidate();
}

void TButton::SetCancel(bool v) {
  if (v == cancel_) return;
  cancel_ = v;
  Register(true);
}

void TButton::SetParent(TWinControl* parent) {
  if (parent == Parent()) return;
  // The form is found through the parent, so the button must leave the old form before the parent
  // changes and join the new one after. The other order would leave the old form pointing at it.
  Register(false);
  TCustomControl::SetParent(parent);
  Register(true);
}

void TButton::Click() {
  // The modal result is set before the inherited click, so code run by the click finds it in place
  // and can still change it.
  if (modalResult_ != mrNone)
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(modalResult_);
  TCustomControl::Click();
}

void TButton::SetPressed(bool v) {
  if (v == pressed_) return;
  pressed_ = v;
  Invalidate();
}

void TButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  // tracking_ marks a press made with the mouse. It stays set while the pointer is dragged
  // outside, whereas pressed_ follows the pointer, and KeyUp uses it to tell the two kinds of
  // press apart.
  tracking_ = true;
  SetPressed(true);
}

void TButton::MouseMove(TShiftState shift, int x, int y) {
  TCustomControl::MouseMove(shift, x, y);
  // Dragging off the button with the mouse held shows it released, and dragging back shows it
  // pressed again.
  if (tracking_) SetPressed(PtInRect(ClientRect(), {x, y}));
}

// The click itself comes from the control's mouse handling: press and release inside.
void TButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseUp(button, shift, x, y);
  if (button != mbLeft) return;
  tracking_ = false;
  SetPressed(false);
}

// Space just presses the button in, and the click follows in KeyUp; Enter clicks at once. Setting
// key to 0 marks the key as used.
void TButton::KeyDown(gdi::WORD& key, TShiftState shift) {
  if (!Enabled()) return;
  switch (key) {
    case gdi::VK_SPACE:
      SetPressed(true);
      key = 0;
      return;
    case gdi::VK_RETURN:
      // Enter presses the focused button itself, not the form's default button.
      key = 0;
      Click();
      return;
    default:
      TCustomControl::KeyDown(key, shift);
  }
}

void TButton::KeyUp(gdi::WORD& key, TShiftState shift) {
  // Space clicks when its press still stands. DoExit clears pressed_, so moving the focus away
  // before the release cancels the click, and during a mouse press the release of space does
  // nothing here.
  if (key == gdi::VK_SPACE && pressed_ && !tracking_ && Enabled()) {
    key = 0;
    SetPressed(false);
    Click();
    return;
  }
  TCustomControl::KeyUp(key, shift);
}

void TButton::DoEnter() {
  Invalidate();
  // The default frame depends on which button has the focus, so the form's default button has to
  // be repainted along with this one.
  if (TCustomForm* f = GetParentForm(this); f && f->DefaultButton && f->DefaultButton != this)
    f->DefaultButton->Invalidate();
}

void TButton::DoExit() {
  SetPressed(false);
  Invalidate();
  if (TCustomForm* f = GetParentForm(this); f && f->DefaultButton && f->DefaultButton != this)
    f->DefaultButton->Invalidate();
}

// A focused button shows the frame. The default button shows it too, unless another button has the
// focus: with the focus in an edit box OK has the frame, and with the focus on Cancel it moves
// there.
bool TButton::ShowsDefaultFrame() {
  if (Focused()) return true;
  if (!default_) return false;
  TCustomForm* form = GetParentForm(this);
  TWinControl* active = form ? form->ActiveControl() : nullptr;
  return !(active && active != this && Is<TButton>(active) && active->Focused());
}

void TButton::Paint() {
  TCanvas& c = Canvas();
  TRect r = ClientRect();
  FillSolid(c, r, Color());
  const int t = ScreenPixels(1);
  // Draws t nested one-pixel frames and shrinks r by one each time, so whatever is drawn next fits
  // inside them.
  auto frame = [&](TColor color) {
    c.Brush().SetColor(color);
    for (int i = 0; i < t; ++i) {
      c.FrameRect(r);
      r = Inflate(r, -1, -1);
    }
  };
  if (ShowsDefaultFrame()) frame(cl3DDkShadow);
  if (pressed_)
    frame(clBtnShadow);
  else
    RaisedEdge(c, r);
  c.Font().Assign(&Font());
  // Starts again from the client area rather than the shrunken r, so the caption does not move
  // when the default frame appears. It shifts by t right and down while the button is pressed.
  TRect text = ClientRect();
  if (pressed_) OffsetRect(text, t, t);
  DrawCaption(c, text, Caption(), gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE, Enabled(),
              Font().Color());
  if (Focused()) c.DrawFocusRect(Inflate(ClientRect(), -ScreenPixels(4), -ScreenPixels(4)));
}

// ---------------------------------------------------------------------------------------------
// Check and radio marks.

namespace {

// The marks as designed at 96 pixels per inch; they are drawn at the screen's density.
constexpr int kCheckSize = 13, kRadioSize = 12, kMarkGap = 4;

// The caption to the right of a mark, with the focus rectangle around it when focused.
void PaintMarkCaption(TCanvas& c, TControl& control, int left, bool focused) {
  c.Font().Assign(&control.Font());
  const TRect area{left, 0, control.Width(), control.Height()};
  DrawCaption(c, area, control.Caption(), gdi::DT_LEFT | gdi::DT_VCENTER | gdi::DT_SINGLELINE,
              control.Enabled(), control.Font().Color());
  // An empty caption gets no focus rectangle, as there is no text to put it around.
  if (focused && !control.Caption().empty()) {
    TRect ext = CaptionExtent(c, area, control.Caption(), gdi::DT_LEFT | gdi::DT_SINGLELINE);
    const int h = ext.Height();
    // The extent is measured without vertical centring, so it is centred here to match the drawn
    // text. In a control 17 high, text 13 high runs from 2 to 15.
    ext.Top = (control.Height() - h) / 2;
    ext.Bottom = ext.Top + h;
    // Leaves room for the widening below: at 96 pixels per inch a control 97 wide limits the text
    // to 96 and the rectangle to 97.
    ext.Right = std::min(ext.Right, control.Width() - 1);
    c.DrawFocusRect(Inflate(ext, ScreenPixels(1), ScreenPixels(1)));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCheckBox

const TClassInfo& TCheckBox::StaticClass() {
  static const TClassInfo info =
      MakeClassInfo("TCheckBox", &TCustomControl::StaticClass(),
                    [](TComponent* owner) -> TComponent* { return new TCheckBox(owner); },
                    {
                        ParentColorProp(true),
                        TabStopProp(true),
                        WithDefault(BoolProp("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked), 0),
                    });
  return info;
}

TCheckBox::TCheckBox(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 97, 17);
  SetTabStop(true);
  SetParentColor(true);
}

void TCheckBox::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  Invalidate();
  // Setting the property from code raises a click too, except while loading. It must be the
  // inherited Click: this class's own would toggle the state again and never end.
  if (!HasState(csLoading)) TCustomControl::Click();
}

// A click just toggles; the inherited click, with whatever it triggers, comes out of SetChecked.
void TCheckBox::Click() {
  SetChecked(!checked_);
}

void TCheckBox::KeyDown(gdi::WORD& key, TShiftState shift) {
  if (key == gdi::VK_SPACE && Enabled()) {
    key = 0;
    // Unlike a push button, the box changes when space goes down, not when it is released.
    Click();
    return;
  }
  TCustomControl::KeyDown(key, shift);
}

void TCheckBox::Paint() {
  TCanvas& c = Canvas();
  FillSolid(c, ClientRect(), Color());
  const int size = ScreenPixels(kCheckSize);
  // Centres the mark, giving 2 for a height of 17 at 96 pixels per inch. A control lower than the
  // mark starts it at 0, so the bottom is cut and not the top.
  const int top = std::max(0, (Height() - size) / 2);
  TRect box{0, top, size, top + size};
  SunkenEdge(c, box);
  FillSolid(c, box, Enabled() ? clWindow : clBtnFace);
  if (checked_) {
    // A tick three pixels thick at 96: down from the left for three columns, then up to the right;
    // each of its pixels a square block at other densities.
    const TColor ink = Enabled() ? clWindowText : clGrayText;
    for (int i = 0; i < 7; ++i) {
      // The columns run from x = 3 to 9 with the top at y = 5, 6, 7, then 6, 5, 4, 3.
      const int x = 3 + i, y = i <= 2 ? 5 + i : 9 - i;
      // Each edge is scaled from its own design position, so one column ends exactly where the
      // next begins and rounding leaves no gaps.
      FillSolid(c, {ScreenPixels(x), top + ScreenPixels(y), ScreenPixels(x + 1), top + ScreenPixels(y + 3)},
                ink);
    }
  }
  PaintMarkCaption(c, *this, size + ScreenPixels(kMarkGap), Focused());
}

// ---------------------------------------------------------------------------------------------
// TRadioButton

const TClassInfo& TRadioButton::StaticClass() {
  static const TClassInfo info = MakeClassInfo(
      "TRadioButton", &TCustomControl::StaticClass(),
      [](TComponent* owner) -> TComponent* { return new TRadioButton(owner); },
      {
          ParentColorProp(true),
          TabStopProp(true),
          WithDefault(BoolProp("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked), 0),
      });
  return info;
}

TRadioButton::TRadioButton(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 113, 17);
  SetTabStop(true);
  SetParentColor(true);
}

// Radio buttons with the same parent form a group. Checking one unchecks the others; unchecking
// one from code leaves the group with none checked and raises no click.
void TRadioButton::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  Invalidate();
  if (!v) return;
  if (TWinControl* p = Parent())
    for (int i = 0; i < p->ControlCount(); ++i)
      if (auto* other = dynamic_cast<TRadioButton*>(p->Controls(i)); other && other != this)
        other->SetChecked(false);
  if (!HasState(csLoading)) TCustomControl::Click();
}

void TRadioButton::Click() {
  // Clicking a button that is already checked changes nothing, so SetChecked returns early and no
  // click is raised.
  SetChecked(true);
}

void TRadioButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // Buttons of a radio group are no tab stops of their own, yet a click focuses them.
  if (button == mbLeft && !Focused() && CanFocus()) SetFocus();
  TCustomControl::MouseDown(button, shift, x, y);
}

void TRadioButton::KeyDown(gdi::WORD& key, TShiftState shift) {
  if (!Enabled()) return;
  // Inside a TRadioGroup the arrow keys move the selection, up and left by -1, down and right by
  // 1. With any other parent they go on to the inherited handler.
  if (auto* group = dynamic_cast<TRadioGroup*>(Parent())) {
    switch (key) {
      case gdi::VK_UP:
      case gdi::VK_LEFT:
        key = 0;
        group->MoveSelection(-1);
        return;
      case gdi::VK_DOWN:
      case gdi::VK_RIGHT:
        key = 0;
        group->MoveSelection(1);
        return;
      default:
        break;
    }
  }
  if (key == gdi::VK_SPACE && Enabled()) {
    key = 0;
    Click();
    return;
  }
  TCustomControl::KeyDown(key, shift);
}

void TRadioButton::Paint() {
  TCanvas& c = Canvas();
  FillSolid(c, ClientRect(), Color());
  const int size = ScreenPixels(kRadioSize);
  const int top = std::max(0, (Height() - size) / 2);
  // Rings by the distance of each pixel's centre from the middle: the outer ring is shadowed on
  // its upper left half, the inner one darker there; the dot when checked. Ring widths and the
  // dot's radius are those at 96 times the screen's scale.
  const double mid = size / 2.0, ring = double(size) / kRadioSize;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // The 0.5 takes the pixel's centre. Pixel (0, 5) gives dx = -5.5 and dy = -0.5, a distance
      // of about 5.52, so it lies in the outer ring on the shadowed side. Pixel (0, 0) is about
      // 7.78 away and keeps the background.
      const double dx = x + 0.5 - mid, dy = y + 0.5 - mid;
      const double d = std::sqrt(dx * dx + dy * dy);
      const bool upperLeft = dx + dy < 0;
      TColor col;
      if (d > mid)
        continue;
      else if (d > mid - ring)
        col = upperLeft ? clBtnShadow : clBtnHighlight;
      else if (d > mid - 2 * ring)
        col = upperLeft ? cl3DDkShadow : cl3DLight;
      else if (checked_ && d <= 2.0 * ring)
        col = Enabled() ? clWindowText : clGrayText;
      else
        col = Enabled() ? clWindow : clBtnFace;
      c.SetPixels(x, top + y, col);
    }
  // The extra 1 makes up for the smaller mark: 12 + 5 and 13 + 4 both put the caption at 17, so
  // radio buttons and check boxes line up.
  PaintMarkCaption(c, *this, size + ScreenPixels(kMarkGap + 1), Focused());
}

}  // namespace vcl
